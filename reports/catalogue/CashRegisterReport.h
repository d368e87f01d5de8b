#pragma once
#include "core/PropertiesStore.h"
#include "reports/catalogue/SelectReportForm.h"
#include "reports/catalogue/CashRegisterPrint.h"

#include <QAbstractTableModel>
#include <QDate>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QTabWidget;
class QTreeView;
class TData;

// The rows of one tab of the cash-register page: texts formatted as the report shows them. A
// merged column shows a text only where it differs from the row above, as one cell over the rows.
class TCashRegisterRows final : public QAbstractTableModel {
public:
    struct TColumn {
        QString Caption;
        int Width = 100;
        bool Right = false;    // right-aligned
        bool Merged = false;
    };
    explicit TCashRegisterRows(std::vector<TColumn> columns, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Replaces every row at once.
    void SetRows(std::vector<QStringList> rows);
    // The whole text of a cell (also where a merged column shows none).
    QString Cell(int row, int column) const;
    const std::vector<TColumn> &Columns() const { return FColumns; }
    void SetCaption(int column, const QString &caption);

private:
    std::vector<TColumn> FColumns;
    std::vector<QStringList> FRows;
};

// Page 72, the cash-register report: the user chooses a user or a till and a date or period
// ("Reporter"), the page gathers the check tables and journal of those days and shows six tabs
// (cash flow, user or till summary, drawer openings, deleted products, voided and returned
// products); Preview and Print send the checked ones to the printed report.
class TCashRegisterReport : public TSelectReportForm {
public:
    explicit TCashRegisterReport(QWidget *owner = nullptr);
    ~TCashRegisterReport() override;

    void Add() override;
    void Preview() override;
    void Print() override;
    void LanguageChanged(int languageIndex) override;

    // The gathered total; none before the first selection.
    const TReporterUser *Result() const { return user.get(); }
    TData &DataModule() const { return *Data; }
    // The tabs in the order cash flow, user report, drawer, deleted, voided, returned.
    enum TTab { tabCashflow, tabUserReport, tabOpenDrawer, tabDeletedProducts, tabAnnulation, tabRetour, TabCount };
    TCashRegisterRows &Rows(TTab tab) const { return *FRows[tab]; }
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
    std::unique_ptr<TCashRegisterRows> FRows[TabCount];
    TPropertiesStore FStore;
};
