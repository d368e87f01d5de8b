#pragma once
#include "core/FormTallricPage.h"
#include "foundation/qGridModel.h"

#include <QHash>
#include <QList>
#include <QPair>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QMenu;
class QTabWidget;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class TClData;
class TTable;
class TYearPlanner;

// A product of a client group as the grid shows it: its level-1 price and its name. Empty
// (not Known) for no product, or one the product table does not hold.
struct TGroupProductCell {
    bool Known = false;
    Money Price;
    QString Name;
};

// One row of the client groups grid: a group gives four rows (0 its name, 1 membership,
// 2 entrance, 3 entrance on special days).
struct TGroupBufRow {
    int ID = 0;
    int SectionID = 0;
    QString SectionName;
    TGroupProductCell DefValue;
    std::array<TGroupProductCell, 7> Values{};
};

// The rows of the client groups grid, in the order they were written.
class TGroupBufModel : public TqGridModel {
public:
    explicit TGroupBufModel(QObject *parent = nullptr);

    const std::vector<TGroupBufRow> &Rows() const { return FRows; }
    // Writes a group's four rows over its existing ones, or appends them at the end.
    void WriteGroup(const std::array<TGroupBufRow, 4> &rows);
    void Clear();

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    int GridRecordCount() const override { return int(FRows.size()); }
    QVariant GridValue(int record, int itemHandle) const override;
    void GridSetValue(int, int, const QVariant &) override {}

private:
    std::vector<TGroupBufRow> FRows;
};

// Where the client configuration page reads; by default the data module's databases.
struct TClientConfigTables {
    QString ClientsDatabase = QStringLiteral("KMData");
    QString MainDatabase = QStringLiteral("DRAVIK");
};

// The days (month, day) become special days in SpecDays.DB (each stored once), or stop being
// ones: all of them or, when a row can not be written, none. Raises the table layer's error.
void StoreSpecialDays(TTable &table, const QList<QPair<int, int>> &days, bool special);

// Page 70, "Configuration" of the clients: the client groups with their membership and entrance
// products, the mailing items and the eight mailing lists the tills read from Sales.ini, and the
// special days of the year, on which the special-day entrance products apply.
class TClientConfigForm : public TFormTallricPage {
public:
    TClientConfigForm(QWidget *owner, TClData &data, const TClientConfigTables &tables = {});
    ~TClientConfigForm() override;

    // The page as the page table makes it: none (silently) when the client database is not
    // configured; an error box and none when its client table does not open.
    static TTallricForm *Create(QWidget *owner);

    void AfterConstruction() override;
    void Add() override;
    void Change() override;
    bool GetCommandEnable(int command) const override;
    TCommandSet AccessibleCommands() const override;

    enum TTab { tabGroups = 0, tabMailing = 1, tabSpecialDays = 2 };
    QTabWidget *PageControl() const { return FPages; }
    QTreeView *GroupsGrid() const { return FGroupsGrid; }
    TGroupBufModel *GroupBuf() const { return FGroupBuf.get(); }
    QTreeWidget *MailListTree() const { return FMailListTree; }
    TYearPlanner *YearPlanner() const { return FYearPlanner; }
    bool MailingTabShown() const;
    int CurrentMailList() const { return FCurrentMailList; }

    // Shows mailing list `index` (0 default, 1..7 Monday..Sunday; -1 none), storing the shown one
    // first when its checks changed.
    void SwitchMailList(int index);
    // The selected mailing item's description, asked for through QueryItemText.
    void ChangeMailItem();
    // The days selected in the year planner become special days, or stop being ones.
    void MarkSpecialDays();
    void UnmarkSpecialDays();
    // The group of the focused row; 0 for none.
    int FocusedGroup() const;

    // The new description of a mailing item, from `text`; false when the user cancels. By
    // default the input dialog "Mailing item".
    std::function<bool(QString &text)> QueryItemText;

private:
    void FillMailTree();
    void LoadSpecialDays();
    // Each selected day becomes a special day (stored once) or stops being one.
    void ForSelectedDays(bool special, const QString &failureText);
    void FillGroups();
    void WriteGroupRows(TTable &group);
    void ReadProducts(const QList<int> &plus);
    TGroupProductCell ProductCell(int plu) const;
    void ShowGroupsLater(int id);
    bool OpenGroup(int id);

    TClData &FData;
    TClientConfigTables FTables;
    std::unique_ptr<TTable> FClTypeTable, FMailListTable, FSpecDaysTable;
    std::unique_ptr<TGroupBufModel> FGroupBuf;
    QHash<int, TGroupProductCell> FProductCells;   // PLU -> price and name, read from the product table
    int FCurrentMailList = -1;
    bool FRunning = false;
    QTabWidget *FPages = nullptr;
    QTreeView *FGroupsGrid = nullptr;
    QTreeWidget *FMailListTree = nullptr;
    QButtonGroup *FMailButtons = nullptr;
    TYearPlanner *FYearPlanner = nullptr;
};
