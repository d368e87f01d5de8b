#pragma once
#include "core/FormTallricDialog.h"
#include "foundation/Money.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QLabel;
class QStandardItemModel;
class QTreeView;
class TProductInfo;
class TSaleItem;
class TTable;

// The products linked to a product (a side dish, a sauce, a drink), offered in choice groups when
// the product is added to a sale document; the chosen ones become sub-lines of its line. An
// editor hooks SelectLink into its document's BeforeAddProduct. See docs/sale-model.md.

// A choice group linked to a product (LinkProd.dbf) with its name from ChoiProd.dbf.
struct TLinkGroup {
    int RecID = 0;
    int ID = 0;          // the choice group's number
    QString Name{};
    int MinQty = 0;      // 0 or less: no minimum
    int MaxQty = 0;      // 0 or less: no maximum
    QStringList Context{};
};

// One product a group offers, at the price the document would sell it.
struct TLinkItem {
    int PLU = 0;
    TProductInfo *Product = nullptr;   // not owned
    Money UnitPrice;
    TLinkGroup *LinkGroup = nullptr;   // not owned
};

// The modal "Link products" dialog.
class TLinkProductSelector : public TFormTallricDialog {
public:
    // Opens LinkProd.dbf of the retail database and ChoiProd.dbf of the main one (a name or a
    // folder each); throws Exception when either cannot be opened.
    explicit TLinkProductSelector(QWidget *parent = nullptr, const QString &retailDatabase = QStringLiteral("RETAIL"),
                                  const QString &dataDatabase = QStringLiteral("DRAVIK"));
    ~TLinkProductSelector() override;

    // The document's BeforeAddProduct: offers the groups linked to the line's product and adds
    // the chosen products to the line; without links, or on Cancel, nothing is added.
    void SelectLink(TSaleItem &mainLine);

    // The steps of SelectLink. ReadLinks fills the groups and the offered items and answers
    // whether anything is offered; GetLinks shows them and adds the choice.
    bool ReadLinks(const TSaleItem &mainLine);
    void GetLinks(TSaleItem &mainLine);
    void SetupView();
    // Whether the checked rows of the group keep its minimum and maximum.
    bool CheckGroup(const TLinkGroup &group) const;
    // The group failed: a beep; the dialog stays open.
    void SelectGroup(const TLinkGroup &group);
    // "OK": closes with OK once every group keeps its bounds.
    void OkButtonClick();
    // The text of a group row: its name, " Min." and " Max." with their bounds when set.
    static QString GroupIDColumnGetDisplayText(const TLinkGroup &group);

    const std::vector<std::unique_ptr<TLinkGroup>> &LinkList() const { return FLinkList; }
    const std::vector<std::unique_ptr<TLinkItem>> &ItemsList() const { return FItemsList; }
    QTreeView *Grid() const { return FGrid; }
    QStandardItemModel *Model() const { return FModel; }
    QLabel *Caption() const { return FCaption; }
    // Ticks or clears the "Selected" box of an offered item (index into ItemsList).
    void SetSelected(int item, bool selected);
    // The unit price of an offered item as the grid holds it now.
    void SetUnitPrice(int item, Money price);

protected:
    // Runs the dialog modally; a test replaces it to work the dialog.
    virtual int ShowModal() { return exec(); }

private:
    QModelIndex ItemIndex(int item, int column) const;
    int CheckedCount(const TLinkGroup &group) const;

    std::unique_ptr<TTable> FLinkTable;
    std::unique_ptr<TTable> FChoiceTable;
    std::vector<std::unique_ptr<TLinkGroup>> FLinkList;
    std::vector<std::unique_ptr<TLinkItem>> FItemsList;
    QLabel *FCaption = nullptr;
    QTreeView *FGrid = nullptr;
    QStandardItemModel *FModel = nullptr;
};
