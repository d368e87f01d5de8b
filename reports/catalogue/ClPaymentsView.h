#pragma once
#include "reports/catalogue/SelectReportForm.h"
#include "reports/catalogue/DebiteurData.h"
#include "foundation/qComputedRows.h"

#include <QDate>
#include <memory>
#include <vector>

class QCheckBox;
class QMenu;
class QTreeView;

// Page 24, payments per client: the clients' payments of a range of days as a tree of client,
// payment method and optionally month and day; Preview and Print through the report templates,
// and an export to a spreadsheet.
class TClPaymentsView : public TSelectReportForm {
public:
    // The tree's columns: client rows, their payment-method rows and, when the data were gathered
    // by date, month and day rows below each method. A zero shows blank.
    enum TColumn { ClientColumn, TicketsColumn, AmountColumn, RateColumn, EuroAmountColumn, ColumnCount };

    explicit TClPaymentsView(QWidget *owner = nullptr);
    ~TClPaymentsView() override;

    void AfterConstruction() override;
    void Add() override;
    void Preview() override;
    void Print() override;
    void LanguageChanged(int languageIndex) override;

    // Gathers a range (what Add does after the period dialog) and fills the tree.
    void Select(const QDate &start, const QDate &stop);
    // Prints or previews when the grouping box matches the tree; false when nothing went out.
    bool Output(bool toPrinter);
    // Writes the export to `fileName`; false (and no file) for a stopped export or a result without rows.
    bool Export(const QString &fileName);

    TDebiteurData &Data() const { return *FData; }
    TqComputedRows &Tree() const { return *FTree; }
    QTreeView *ResultList() const { return FResultList; }
    QCheckBox *chkGroupOnMonth() const { return FGroupOnMonth; }
    QMenu *PopupMenu1() const { return FPopup; }
    QDate StartDate, StopDate;

private:
    void GroupOnMonthClick();
    void FillTree();
    void CaptionColumns();
    bool GroupingMatches() const;

    std::unique_ptr<TDebiteurData> FData;
    std::unique_ptr<TqComputedRows> FTree;
    QTreeView *FResultList = nullptr;
    QCheckBox *FGroupOnMonth = nullptr;
    QMenu *FPopup = nullptr;
    bool FLastDataWithGroup = false;
};
