#pragma once
#include "core/PropertiesStore.h"
#include "foundation/qComputedRows.h"
#include "reports/catalogue/SelectReportForm.h"
#include "reports/catalogue/CashRegisterPrint.h"

#include <QDate>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QTabWidget;
class QTreeView;
class TData;

// Page 72, the cash-register report: the user chooses a user or a till and a date or period
// ("Reporter"), the page gathers the check tables and journal of those days and shows six tabs
// (cash flow, user or till summary, drawer openings, deleted products, voided and returned
// products); Preview and Print send the checked ones to the printed report.
class TCashRegisterReport : public TSelectReportForm {
public:
    explicit TCashRegisterReport(QWidget *owner = nullptr);
    ~TCashRegisterReport() override;

    void AfterConstruction() override;
    void Add() override;
    void Preview() override;
    void Print() override;
    void LanguageChanged(int languageIndex) override;

    // The gathered total; none before the first selection.
    const TReporterUser *Result() const { return user.get(); }
    TData &DataModule() const { return *Data; }
    // The tabs in the order cash flow, user report, drawer, deleted, voided, returned.
    enum TTab { tabCashflow, tabUserReport, tabOpenDrawer, tabDeletedProducts, tabAnnulation, tabRetour, TabCount };
    // The rows of a tab, their values as the report shows them; a time or ticket column shows a
    // text only where it differs from the row above.
    TqComputedRows &Rows(TTab tab) const { return *FRows[tab]; }
    QTreeView *View(TTab tab) const { return FViews[tab]; }
    QTabWidget *Pages() const { return FPages; }
    QCheckBox *Choice(TTab tab) const { return FChoices[tab]; }
    QLabel *Title() const { return lblTitle; }
    // A click on a head of the drawer view: 0 "Time", 1 "User".
    void OpenDrawerHeaderClick(int column);

    // The choices of the last selection, for the tests.
    QDate askDateFrom, askDateTo;
    bool AskPeriod = false;
    int userID = 0, PosID = 0;
    bool DetMoneyActions = false;
    QString FName;
    bool IsUser = false;

private:
    void BuildTabs();
    void UpdateTitle();
    void FillScreen();
    void FillCashFlow();
    void FillUserReport();
    void FillOpenDrawer();
    void FillDeletedProducts();
    void CaptionColumns(int tab);
    void FillLines(TTab tab, const std::vector<std::unique_ptr<TRetour>> &lines);
    void ShowReadErrors();
    void Output(bool toPrinter);

    std::unique_ptr<TData> Data;
    std::unique_ptr<TReporterUser> user;
    double StartDate = 0, stopDate = 0;
    Money StartMoney, StopMoney;

    QLabel *lblTitle = nullptr;
    QTabWidget *FPages = nullptr;
    QCheckBox *FChoices[TabCount] = {};
    QTreeView *FViews[TabCount] = {};
    std::unique_ptr<TqComputedRows> FRows[TabCount];
    TPropertiesStore FStore;
};
