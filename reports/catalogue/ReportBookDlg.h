#pragma once
#include "core/FormTallricDialog.h"
#include "reports/catalogue/ReportManager.h"

#include "reports/catalogue/ReportBooks.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

class QListWidget;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// "Report book": a book's title, its report groups ("Reports") and the users who see it
// ("Trust to"). Trust changes of an existing book are written on OK; a new book's trust rows are
// written by the page with the book's rows (CheckedUserIDs). The book rows are the page's to write.
class TReportBookEditor : public TFormTallricDialog {
public:
    TReportBookEditor(QWidget *owner, bool isNew, int bookID, TBookList &bookList);
    ~TReportBookEditor() override;

    // Lists the groups the books may hold (kept by the caller while the editor is open).
    void LoadReports(const TReportTree &groups);
    // Every report group there is, whether this user sees it or not: an entry of a group the list
    // does not show stays in the book, one of a group that is gone goes. Unset, every entry of a
    // group that is not listed stays.
    void SetExistingGroups(const QSet<int> &groupIDs) { FExistingGroups = groupIDs; }
    // Runs the dialog on `book` (a new, empty one for a new book); on OK the book holds the
    // title, default trust and checked groups, on Cancel it is left as it was.
    bool EditBook(TReportBook &book);
    QList<QTreeWidgetItem *> CheckedUserNodes() const;
    // The users of the checked user nodes: who is trusted with a new book.
    QList<int> CheckedUserIDs() const;

    QString GetTitle() const;
    void SetTitle(const QString &title);
    // "Check all" / "Uncheck all" act on the users only while "Trust to" is shown.
    void CheckAll(bool value);
    void ExpandAll(bool expand);
    QTreeWidgetItem *GroupNode(int groupID) const;
    QTreeWidgetItem *UserNode(int userID) const;
    bool IsReadOnly(const QTreeWidgetItem *node) const;
    // Closes with OK when the title and the groups allow it.
    void TryAccept();

    QLineEdit *TitleEdit = nullptr;
    QTabWidget *pcTrusts = nullptr;
    QListWidget *clbReports = nullptr;
    QTreeWidget *TrustListBox = nullptr;
    QToolButton *btnExpandAll = nullptr, *btnCollapseAll = nullptr, *btnUncheckAll = nullptr, *btnCheckAll = nullptr;
    QPushButton *OKButton = nullptr, *CancelButton = nullptr;

private:
    void LoadTree();
    void SetupControls(const TReportBook &book);
    void GetSelections(TReportBook &book) const;
    void NodeChanged(QTreeWidgetItem *node);
    void DetermineCBState(QTreeWidgetItem *group);
    void SaveChangedTrust();

    TBookList &FBookList;
    std::vector<TReportBookEntry> FLoadedEntries;
    std::optional<QSet<int>> FExistingGroups;
    int FReportBookID = 0;
    bool FIsNew = false;
    bool IsDataLoading = false;
};
