#pragma once
#include "core/FormTallricPage.h"
#include "reports/catalogue/ReportBooks.h"

#include <QPersistentModelIndex>
#include <functional>
#include <memory>

class QMenu;
class QTreeView;
class TReportDataPump;
class TReportFrame;
class TReportPeriods;
class TReportTreeRows;
struct TqComputedRow;
class TSelections;
class TTable;

// The report books the user may see, each with its report groups, and above them the selected
// book's periods. Books are added, changed and deleted here and run as a whole into one preview,
// printed or exported; the command line prints or exports a book through PrintBatchReport.
class TReportBookForm : public TFormTallricPage {
public:
    explicit TReportBookForm(QWidget *owner = nullptr);
    ~TReportBookForm() override;

    void Add() override;
    void Change() override;
    void Delete() override;
    void Preview() override;
    void Print() override;
    void OpenView() override;
    bool GetCommandEnable(int command) const override;
    // Erase withheld from the user's group still lets the user drop an own changed copy.
    void DisableCommands(TCommandSet commands) override;
    TCommandSet AccessibleCommands() const override;
    TCommandSet ConfigurableCommands() const override;
    // Prints or exports book `reportID`; a period kind of 0 or more replaces the book's stored
    // report period for this run.
    bool PrintBatchReport(int reportID, int periodID, int printMode) override;

    // 0 preview, 1 print collapsed, 2 print expanded, 3 export; `batch` asks nothing and exports
    // into the results folder.
    bool MakeReport(int toPrinter, bool batch = false);
    bool SelectReport(int bookID);
    // The book whose periods are shown, or null.
    TReportBook *SelectedBook() const;
    // The book's row in the tree (first column); invalid for none.
    QModelIndex BookItem(int bookID) const;
    // The first day in the program's short date form, with " - " and the last day when it differs.
    QString GetReportRange() const;

    TBookList &Books() { return *BookList; }
    const TReportTree &ReportList() const { return FReportList; }
    TReportPeriodArray &PeriodsArray() { return FPeriods; }

    // Makes the data pump of the groups' gatherings; the program's own when empty.
    std::function<std::unique_ptr<TReportDataPump>(QWidget *parent)> CreatePump;
    // Runs on every preview window before the book fills it (print jobs and file openers).
    std::function<void(TReportFrame &frame)> OnPrepareFrame;

    TReportPeriods *ReportPeriods = nullptr;
    // The books, each with its groups in the order they run.
    QTreeView *GroupsTree = nullptr;
    TReportTreeRows *BookRows = nullptr;
    QMenu *PrintPopupMenu = nullptr;
    QAction *PrintItem = nullptr, *PrintExpandedItem = nullptr, *ExportItem = nullptr;

private:
    void AfterConstruction() override;
    void LoadTreeView();
    // The rows of the book's groups the user may see, below `parent`.
    void AddEntryRows(std::vector<TqComputedRow> &rows, int parent, const TReportBook &book) const;
    QModelIndex CreateTreeItem(const TReportBook &book);
    void ChangeTreeItem(const QModelIndex &item, const TReportBook &book);
    void ItemSelected(const QModelIndex &current);
    void LoadRange(const QModelIndex &item);
    void SaveRange(const QModelIndex &item);
    TReportTreeItem *FindGroup(int groupID) const;
    TBaseReport *LoadReport(TReportTreeItem &item);
    void CheckReportLoaded(TReportTreeItem &group);
    TReportBook *BookOf(const QModelIndex &item) const;
    void UpdateItemLook(const QModelIndex &item);
    void FutureDateCheck(int frame);

    std::unique_ptr<TTable> ResultsTable;
    std::unique_ptr<TTable> BooksTable;
    std::unique_ptr<QWidget> FViewOwner;
    std::unique_ptr<TSelections> ViewList;
    std::unique_ptr<TReportTrustList> FReportTrust;
    TReportTree FReportList;
    std::unique_ptr<TBookList> BookList;
    TReportPeriodArray FPeriods;
    QPersistentModelIndex SelectedRootNode;
    bool IsLoading = false;
    bool FBooksOpen = false;
    bool FEraseRight = true;     // the user's group did not withhold Erase
    QStringList FExported;       // the files of the last export
};
