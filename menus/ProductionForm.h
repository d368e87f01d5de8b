#pragma once
#include "core/FormTallricPage.h"
#include "foundation/qGridModel.h"

#include <QDate>
#include <QList>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCalendarWidget;
class QMenu;
class QTreeView;
class TProductionList;
class TProductionPrinter;
class TProductionTreeModel;
class TUserInfoList;

// A production document of a day as the page lists it: one row of Production.DBF.
struct TProductionDoc {
    int ID = 0;
    QString Time;
    int CreateBy = 0;
    int State = 0;
};

// The documents of the shown day: "ID", "Time", "Create by" (the creator's log-on name, the
// supervisor for 0) and "Finished"; nothing editable.
class TProductionDocsModel : public TqGridModel {
public:
    explicit TProductionDocsModel(QObject *parent = nullptr);
    void SetDocs(std::vector<TProductionDoc> docs);
    const std::vector<TProductionDoc> &Docs() const { return FDocs; }
    const TProductionDoc *DocOfRow(int row) const;
    // The creator's name; set by the page from the users list.
    std::function<QString(int userID)> UserName;

protected:
    int GridRecordCount() const override { return int(FDocs.size()); }
    QVariant GridValue(int record, int itemHandle) const override;
    void GridSetValue(int, int, const QVariant &) override {}

private:
    std::vector<TProductionDoc> FDocs;
};

// Page 49: the production documents of one day, the focused one as a read-only tree; adds and
// changes documents through the production dialog, erases open ones and prints the production
// report of a document or of one product of it.
class TProductionForm : public TFormTallricPage {
public:
    explicit TProductionForm(QWidget *owner = nullptr);
    ~TProductionForm() override;

    void AfterConstruction() override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    void Add() override;
    void Change() override;
    void Delete() override;
    void Preview() override;
    void Print() override;
    void SkinChanged(const QString &skinName) override;
    void LanguageChanged(int languageIndex) override;

    // Shows the documents of the day and focuses the first.
    void ShowDay(const QDate &day);
    QDate Day() const { return FDay; }
    const TProductionDoc *FocusedDoc() const;
    void FocusDoc(int docID);
    TProductionList &List() const { return *FList; }
    TProductionDocsModel &Docs() const { return *FDocs; }
    // Rebuilds the "Product" submenu from the root lines of the document in the list.
    void BuildProductMenu();
    void PrintDocument();
    void PrintProduct(int plu);

    // The dialog's entry points; tests answer them.
    std::function<int(const QDate &day)> RunAdd;
    std::function<bool(int docID, const QDate &day)> RunChange;
    // Called with each printer made, before it prints (tests send its output to a file).
    std::function<void(TProductionPrinter &printer)> OnPrinterMade;

    QCalendarWidget *DayNavigator;
    QTreeView *Grid;
    QTreeView *Tree;
    QMenu *PrintMenu;
    QAction *MenuAction;
    QMenu *ProductMenu;

private:
    void TranslatePage();
    void ReadDocs();
    // Reads the day's documents again and shows that one.
    void Reread(int docID);
    void DocFocused();
    void SetStyles();
    void RunPrinter(int plu);

    std::unique_ptr<TProductionDocsModel> FDocs;
    std::unique_ptr<TProductionList> FList;
    std::unique_ptr<TProductionTreeModel> FModel;
    TUserInfoList *FUsers = nullptr;
    QDate FDay;
    int FLoadedDoc = 0;
    bool FPrintToPrinter = false;
    bool FBusy = false;
};
