#pragma once
#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class TAccessItemList;
class TCardInfo;
class TCardsInfoList;
class TCheckTreeList;
class TCustomValidity;
class TFramePosValidity;

// "Identification": edits one identification card: holder, code, level, kinds, and the stations,
// automation sites and access-control locks it opens. While it is open it is the program's card
// receiver: a card presented to the reader puts its code into "Code :".
class TCardInfoEditor : public QDialog {
public:
    explicit TCardInfoEditor(TCardsInfoList &cards, QWidget *parent = nullptr);
    ~TCardInfoEditor() override;

    // Edits the card modally; true when closed with OK, after the controls were read back into
    // the card (a new card then has its ID) and `save` stored it. A save that raises is shown and
    // the editor stays open with what was entered.
    bool Change(TCardInfo &card, const std::function<void()> &save = {});
    // OK: checks holder and code, saves and closes; a code another live card has is refused.
    void OkButtonClick();
    // A card read while the editor is open: its code goes into "Code :".
    bool OnCard(const QString &cardText);

    QComboBox *HolderCombo = nullptr;
    QLineEdit *CodeEdit = nullptr;
    QComboBox *LevelCombo = nullptr;
    TCheckTreeList *CardTypeList = nullptr;
    TFramePosValidity *Stations = nullptr;
    TCheckTreeList *AutomationTree = nullptr, *AccessTree = nullptr;
    QDialogButtonBox *Buttons = nullptr;

private:
    void FillControls();
    void ReadControls();
    void HolderChosen();
    void LoadStations(TCustomValidity &kind, int recordID);

    TCardsInfoList &FCards;
    TCardInfo *CardInfo = nullptr;
    std::function<void()> FSave;
    std::unique_ptr<TAccessItemList> AutoSiteList, AccessList;
};

// The rights a user holds on his own: the automation sites of Users.DBF and the access-control
// locks of AccUserAccess.db in the access folder. False when the user has no such rows.
bool ReadUserRights(const QString &dataFolder, const QString &accessPath, int userID, qint64 &autoValidity,
                    QByteArray &accessStream);
