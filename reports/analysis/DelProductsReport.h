#pragma once
#include "reports/analysis/AnalysisReport.h"
#include "reports/analysis/DelProdCell.h"
#include "reports/framework/CubeDimension.h"
#include "reports/framework/CubeSelection.h"
#include "reports/framework/ReportSettings.h"
#include "tickets/JournalTicket.h"

#include <memory>
#include <vector>

struct TCheckRecordEx;

// The deleted products reports' table of dimensions: 0 none, 1 ticket lines, 2 products, 3 tills,
// 4 users, 5 time.
inline constexpr int DelProductDimensionCount = 6;
const TDimensionClass *DelProductDimensionClass(int number);

// A node of the deleted products cube: deleted lines of the check records, or negative journal
// lines; no totals or shares.
class TDelProdDimension : public TCubeDimension<TDelProdCell, TDelProdDimension> {
public:
    using TCubeDimension::TCubeDimension;

    void ProcessData(int refID, const TCheckRecordEx &checkInfo);
    // Adds a journal line of `ticket` when its quantity is negative; others are passed over.
    void ProcessData(int refID, const TProduct &product, const TTicket &ticket);
};

// Whether a ticket's own journal rows hold a transfer: a row of code 85, or of code 0 with number 5.
bool TicketHoldsTransfer(const TTicket &ticket);

// The settings of the deleted products reports: the plain layout with the two fixed values,
// quantity and price, first in the cells' values. A stored stream names them by their IDs 0 and 1,
// which stand for the fixed values and are not looked up among the installation's values again.
class TDelProductSettings : public TReportSettings {
public:
    explicit TDelProductSettings(bool isCopy = false);
    ~TDelProductSettings() override;

    const std::vector<std::unique_ptr<TReportValue>> &RepValues() const { return FRepValues; }

protected:
    void DoLoadFromStream(TReportStream &stream) override;
    std::unique_ptr<TReportSettings> NewInstance(bool isCopy) const override;

private:
    std::vector<std::unique_ptr<TReportValue>> FRepValues;
};

// The deleted products analysis (report kind 8): the lines deleted at the tills (check records of
// code 14 and 15) of the report period by ticket line, product, till, user and time, with the
// fixed quantity and price. A value titled "Aantal" that a stored layout adds is kept hidden, and
// "Ticket nr." stays empty: a check record knows no ticket number.
class TDelProductsReport : public TAnalysisReport {
public:
    TDelProductsReport(TBaseReport *owner, TSelections *viewList);
    ~TDelProductsReport() override;

    bool DoProcessData(int refID, int dataType, const TReportRecord &data) override;

    const TDelProdDimension *Root() const { return FRoot.get(); }
    const TDelProductSettings &DelSettings() const { return static_cast<const TDelProductSettings &>(LayoutSettings()); }

protected:
    std::unique_ptr<TDimensionHeader> MakeKindHeader(int number, int viewLevel, const QList<int> *labels) override;
    void NewCube(TDimensionHeader *const *headers) override;
    bool HasCube() const override { return FRoot != nullptr; }
    const TPublishedClass &CellClass() const override;
    std::unique_ptr<TAnalysisPage> NewPage() override;

    // The label cell "Ticket nr." of a row as this kind shows it.
    virtual void TicketNumberCell(QVariant &value) const;
    // Adds the negative lines of a journal ticket of the kind's type; `transferTest` marks a ticket
    // holding a transfer as number -1 for this report only.
    bool ProcessTicket(int refID, const TReportRecord &data, int ticketType, bool transferTest);

    std::unique_ptr<TDelProdDimension> FRoot;

private:
    TTicket FMarked;   // a transfer ticket's header with number -1, for this report's keys
};

// The voided products analysis (report kind 9): the negative lines of the sale tickets of every
// period.
class TAnulProductsReport : public TDelProductsReport {
public:
    TAnulProductsReport(TBaseReport *owner, TSelections *viewList);
    bool DoProcessData(int refID, int dataType, const TReportRecord &data) override;

protected:
    void TicketNumberCell(QVariant &value) const override;
};

// The returned products analysis (report kind 10): the negative lines of the order tickets of every
// period; a ticket holding a transfer shows no number.
class TReturnProductsReport : public TDelProductsReport {
public:
    TReturnProductsReport(TBaseReport *owner, TSelections *viewList);
    bool DoProcessData(int refID, int dataType, const TReportRecord &data) override;

protected:
    void TicketNumberCell(QVariant &value) const override;
};

// The layout form of the deleted, voided and returned products reports: only the style page; the
// values are fixed.
class TDelProductSelection : public TCubeSelection {
public:
    explicit TDelProductSelection(QWidget *owner);
};
