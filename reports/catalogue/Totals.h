#pragma once
#include "core/FormTallricPage.h"
#include "reports/catalogue/ReportManager.h"

#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QModelIndex;
class QTreeView;
class TBaseReport;
class TReportDataPump;
class TReportFrame;
class TReportTreeRows;
class TKeyGen;
class TTable;

// The report catalogue: the report groups the user may see with their reports on the left, the
// selected report's selection form on the right. Groups and reports are added, renamed, copied
// and deleted here, changed settings kept or dropped, and a report or a whole group previewed,
// printed or exported; the command line prints or exports a group through PrintBatchReport.
class TTotalReports : public TFormTallricPage {
public:
    explicit TTotalReports(QWidget *owner = nullptr);
    ~TTotalReports() override;

    void Add() override;
    void Change() override;
    void Delete() override;
    void Preview() override;
    void Print() override;
    void Seek() override;
    bool CanNavigate(int direction) const override;
    void Navigate(int direction) override;
    void OpenView() override;
    void CloseView() override;
    void SkinChanging(const QString &skinName) override;
    QString CommandName(int command) const override;
    TCommandSet AccessibleCommands() const override;
    TCommandSet ConfigurableCommands() const override;
    bool GetCommandEnable(int command) const override;
    // Erase withheld from the user's group still lets the user drop an own changed copy.
    void DisableCommands(TCommandSet commands) override;
    // Prints or exports report group `reportID` for period kind `periodID` without asking.
    bool PrintBatchReport(int reportID, int periodID, int printMode) override;

    // The rows below speak of the list's rows by their index in the first column.
    void LoadReportList();
    TBaseReport *LoadReport(const QModelIndex &item);
    // Loads the item's group and every report of it.
    void CheckReportLoaded(const QModelIndex &item);
    void AddReportGroup();
    void ChangeReportGroup();
    void AddReportItem();
    void ChangeReportItem();
    // Saves a report's settings (asking first with `confirmation`); false when nothing was saved.
    bool SaveReport(TBaseReport *report, bool confirmation);
    void CloseReport(TBaseReport *report, bool confirmation);
    QModelIndex LookForReportItem(const TBaseReport *report) const;
    // 0 preview, 1 print collapsed, 2 print expanded, 3 export; `batch` asks nothing and exports
    // into the results folder.
    bool MakeReport(int toPrinter, bool batch = false);
    bool SelectReport(int reportID);
    // The confirmations of a delete; true to go on.
    bool CanDelete(const QModelIndex &item);

    // The tree's context menu: "Save as ...", "Save" and "Default".
    void SaveAsItemClick();
    void SaveItemClick();
    void DefaultItemClick();
    // Enables the context menu's items for the selected item; false when none is enabled.
    bool UpdateTreePopupMenu();
    // Enables the items of the Add (tag 0) or Change (tag 1) menu.
    void UpdateFormPopupMenu(int tag);

    QModelIndex FindItem(int reportID) const;
    // The row in focus; invalid for none.
    QModelIndex CurrentItem() const;
    TReportTreeItem *TreeItem(const QModelIndex &item) const;
    bool IsModifiedMarked(const QModelIndex &item) const;
    TBaseReport *ActiveReport() const { return FActiveReport; }
    TReportManager *ReportManager() const { return FReportManager.get(); }

    // Makes the data pump of the groups' gatherings; the program's own when empty.
    std::function<std::unique_ptr<TReportDataPump>(QWidget *parent)> CreatePump;
    // Runs on every preview window before the report fills it (print jobs and file openers of
    // tests and unattended runs).
    std::function<void(TReportFrame &frame)> OnPrepareFrame;

    // The groups with their reports: the title, and for a group its default trust (hidden).
    QTreeView *ReportsTree = nullptr;
    TReportTreeRows *ReportRows = nullptr;
    QWidget *ViewPanel = nullptr;
    QLabel *NoReportLabel = nullptr;
    QMenu *FormPopupMenu = nullptr, *PrintPopupMenu = nullptr, *TreePopupMenu = nullptr;
    QAction *ReportgroupItem = nullptr, *ReportItem = nullptr;
    QAction *PrintItem = nullptr, *PrintExpandedItem = nullptr, *ExportItem = nullptr;
    QAction *SaveAsItem = nullptr, *SaveItem = nullptr, *DefaultItem = nullptr;

    // The record selected last, kept while the program runs so a reopened page selects it again.
    static int SelectedReportID;

private:
    void AfterConstruction() override;
    void ItemSelected(const QModelIndex &item);
    static QVariantList RowValues(const TReportTreeItem &report);
    // A record just written, as a new group (no `groupItem`) or a report of the group.
    QModelIndex AddRecordItem(int id, int kind, const QString &title, const QString &trusts, const QModelIndex &groupItem);
    void FocusItem(const QModelIndex &item);
    // The record's title and trust shown anew.
    void ShowRecord(const QModelIndex &item, const TReportTreeItem &record);
    // A new record ID, pending until accepted or cancelled; throws when none can be had.
    int NewRecordID();
    // Accepts a pending record ID before its record is written, so the counter never hands out a
    // written ID again (a record that then fails leaves the ID unused); gives it back and throws
    // when the counter can not be written.
    static void AcceptRecordID(TKeyGen &keys, int id);
    void UpdateItemLook(const QModelIndex &item);
    void SetModifiedMark(const QModelIndex &item, bool modified);
    void PrepareGroup(TReportTreeItem &item);
    // Takes an item and its reports out of the page.
    void RemoveItem(const QModelIndex &item);
    TReportTreeItem *FindRecord(int id) const;
    QString UserText() const;
    QString RunText(const TBaseReport &group) const;

    std::unique_ptr<TTable> ResultsTable;
    std::unique_ptr<TSelections> ViewList;
    std::unique_ptr<TReportManager> FReportManager;
    TReportTree FTree;
    TBaseReport *FActiveReport = nullptr;
    bool IsLoading = false;
    bool FEraseRight = true;     // the user's group did not withhold Erase
    bool FDeleteEnabled = false;
    int FMenuTag = 0;
    bool FHasViewer = false;
    QStringList FExported;       // the files of the last export
};
