#pragma once
#include <QDialog>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QTabWidget;
class TTable;

// "Client group": adds or changes one client group of Cltype.DB: its name, its icon, its
// membership product and the entrance products the tills sell to its members, a default and one
// per weekday, on ordinary and on special days. Products are kept by PLU and shown with their
// price and name. The caller makes the dialog, calls AddNewType or ChangeType, and frees it.
class TClientTypeEdit : public QDialog {
public:
    // Edit tags: 0 membership, 1..7 entrance Monday..Sunday, 11..17 special-day entrance
    // Monday..Sunday, 100 default entrance, 200 default special-day entrance.
    static constexpr int MembershipTag = 0, DefPluTag = 100, DefSPluTag = 200, SpecialTagBase = 10;

    explicit TClientTypeEdit(const QString &clientsDatabase = QStringLiteral("KMData"), QWidget *parent = nullptr);
    ~TClientTypeEdit() override;

    // A new group: its ID once OK posted it; 0 after Cancel or a failed post (no message).
    int AddNewType();
    // Changes group `id`: true when OK posted it; false when the group is not there, its row is
    // locked, the user cancels or the post fails.
    bool ChangeType(int id);

    int PLU(int day) const { return FPLU.at(std::size_t(day - 1)); }
    void SetPLU(int day, int plu) { SetTagValue(day, plu); }
    int SPLU(int day) const { return FSPLU.at(std::size_t(day - 1)); }
    void SetSPLU(int day, int plu) { SetTagValue(SpecialTagBase + day, plu); }
    int DefPLU() const { return FDefPLU; }
    void SetDefPLU(int plu) { SetTagValue(DefPluTag, plu); }
    int DefSPLU() const { return FDefSPLU; }
    void SetDefSPLU(int plu) { SetTagValue(DefSPluTag, plu); }
    int Membership() const { return FMembership; }
    void SetMembership(int plu) { SetTagValue(MembershipTag, plu); }

    int TagValue(int tag) const;
    void SetTagValue(int tag, int plu);
    QLineEdit *ProductEdit(int tag) const;
    QLineEdit *NameEdit() const { return FNameEdit; }
    QLabel *IconLabel() const { return FImage; }
    bool HasImageField() const { return FImageField >= 0; }
    // Stores an icon file's bytes as they are; false when the file does not read.
    bool LoadIcon(const QString &fileName);
    void ClearIcon();
    // What OK does: with a name the record takes every value and the dialog closes; an empty
    // name keeps the dialog open (a beep).
    void TryAccept();
    // The product button of an edit: the seek from the edit's product; a pick sets it, a cancel
    // removes it.
    void SeekProduct(int tag);

    // The product seek: true with `plu` set when the user picked one from `startPLU`. By default
    // the program's shared seek window.
    std::function<bool(int startPLU, int &plu)> SeekPlu;
    // The text of a product edit: "price - name", empty for 0 or an unknown product. By default
    // from the product list.
    std::function<QString(int plu)> ProductText;

private:
    void BuildLayout();
    void ShowIcon(const QByteArray &bytes);
    void WriteRecord();

    std::unique_ptr<TTable> FTable;
    int FImageField = -1;
    QByteArray FIcon;
    bool FIconChanged = false;
    std::array<int, 7> FPLU{}, FSPLU{};
    int FDefPLU = 0, FDefSPLU = 0, FMembership = 0;
    QLabel *FImage = nullptr;
    QLineEdit *FNameEdit = nullptr;
    std::array<QLineEdit *, 7> FPluEdits{}, FSPluEdits{};
    QLineEdit *FMembershipEdit = nullptr, *FDefPluEdit = nullptr, *FDefSPluEdit = nullptr;
};

// The text a product edit shows: the price of level 1 with two decimals, " - " and the name.
QString ClientTypeProductText(int plu);
