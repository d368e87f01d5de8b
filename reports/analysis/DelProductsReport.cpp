/*
 * Gathers product lines taken off tickets into one kind of cube and shows their quantity and
 * price. The base report reads the till's check records and keeps two line codes; its two
 * subclasses switch to sales data and send tickets of one type each through ProcessTicket, which
 * offers the lines one by one to the cube. The cube itself turns away lines that are not negative.
 * The reports also differ in what TicketNumberCell leaves of a ticket number in the grid.
 */
#include "reports/analysis/DelProductsReport.h"

#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "reports/framework/BaseSelection.h"
#include "reports/framework/CheckDataModuleEx.h"
#include "reports/framework/PosHeader.h"
#include "reports/framework/ProductHeader.h"
#include "reports/framework/StdHeaders.h"
#include "reports/framework/TicketHeader.h"
#include "reports/framework/TimeHeader.h"
#include "tickets/TicketConsts.h"

#include <QTabWidget>
#include <array>
#include <exception>

namespace DelProductsDetail {

// The two nCode values DoProcessData counts; a check record with another code is answered with
// false.
constexpr int DeletedLineCode = 14;
constexpr int ErasedLineCode = 15;
// TicketHoldsTransfer wants this code and the number below in the same row.
constexpr int TransferMarkCode = 0;
constexpr int TransferMarkNumber = 5;
const QString HiddenValueTitle = QStringLiteral("Aantal");
const QString TicketNumberCaption = QStringLiteral("Ticket nr.");

// Gives each header class a plain function of one signature, so the dimension table can hold
// pointers and ask for a class only when it is looked up.
template <class T>
const TDimensionClass *ClassOf()
{
    return &DimensionClassOf<T>();
}

TReportDataTypeSet KindsOf(int kind)
{
    TReportDataTypeSet kinds;
    kinds.set(std::size_t(kind));
    return kinds;
}

TCubeSelectionKind DelProductKind()
{
    TCubeSelectionKind kind;
    kind.Count = DelProductDimensionCount;
    kind.DimensionClass = DelProductDimensionClass;
    kind.DimensionFilter = [](int) { return -1; };
    kind.ValueKind = dkDeleetedProducts;
    kind.GroupLevelEditable = false;
    kind.ContentCaption = QStringLiteral("Context");
    return kind;
}

std::unique_ptr<TReportValue> FixedValue(int id, const QString &title, const QString &name, QChar type,
                                         const QString &format)
{
    auto value = std::make_unique<TReportValue>();
    value->Id = id;
    value->ReportType = dkDeleetedProducts;
    value->Title = title;
    value->Name = name;
    value->IsProperty = true;
    value->DataType = type;
    value->Format = format;
    return value;
}

} // namespace DelProductsDetail

using namespace DelProductsDetail;

const TDimensionClass *DelProductDimensionClass(int number)
{
    // The index is the number the settings keep as Grouped, Detailed or Crossed, so moving an
    // entry would change what saved layouts show. Each number below DelProductDimensionCount needs
    // an entry here: the range check keeps out only slot 0 and numbers outside the table.
    static const std::array<const TDimensionClass *(*)(), DelProductDimensionCount> table{
        nullptr, &ClassOf<TTicketHeader>, &ClassOf<TProductsHeader>, &ClassOf<TPosHeader>, &ClassOf<TUsersHeader>,
        &ClassOf<TTimeHeader>};
    if (number <= 0 || number >= DelProductDimensionCount)
        return nullptr;
    return table[std::size_t(number)]();
}

// ---- the cube ----

void TDelProdDimension::ProcessData(int refID, const TCheckRecordEx &checkInfo)
{
    Accumulate(
        refID, [&](TDimensionHeader &header) { return header.GetCheckExKeyValue(checkInfo, refID); },
        [&](TDelProdCell &cell) { cell.ProcessCheckData(checkInfo); });
}

void TDelProdDimension::ProcessData(int refID, const TProduct &product, const TTicket &ticket)
{
    // ProcessTicket offers every line of a ticket, so the choice is made here: of lines with 3, 0
    // and -1 pieces only the -1 reaches the cells.
    if (product.nNr >= 0)
        return;
    Accumulate(
        refID, [&](TDimensionHeader &header) { return header.GetSaleKeyValue(product, ticket, refID); },
        [&](TDelProdCell &cell) { cell.ProcessSaleData(product, ticket); });
}

bool TicketHoldsTransfer(const TTicket &ticket)
{
    // One matching row is enough, wherever it stands in the ticket.
    for (const TJournalRowCode &row : ticket.RowCodes)
        if (row.nCode == N_CODE_STARTWAIT || (row.nCode == TransferMarkCode && row.nNr == TransferMarkNumber))
            return true;
    return false;
}

// ---- the settings ----

TDelProductSettings::TDelProductSettings(bool isCopy) : TReportSettings(isCopy)
{
    // A copy makes no fixed values of its own, so its FRepValues stays empty.
    if (isCopy)
        return;
    // The names Qty and Price are those TDelProdCell publishes, and IDs 0 and 1 are what
    // DoLoadFromStream filters by.
    FRepValues.push_back(FixedValue(0, QStringLiteral("QTY"), QStringLiteral("Qty"), u'I', QStringLiteral("-0; ")));
    FRepValues.push_back(FixedValue(1, QStringLiteral("Price"), QStringLiteral("Price"), u'$', QStringLiteral("0.00")));
    // The list gets bare pointers; FRepValues owns the values and must keep them as long as the
    // list is used.
    for (const auto &value : FRepValues)
        CelValueList.Add(value.get());
}

TDelProductSettings::~TDelProductSettings() = default;

void TDelProductSettings::DoLoadFromStream(TReportStream &stream)
{
    TReportSettings::DoLoadFromStream(stream);
    // The stored IDs of the fixed values would otherwise bring the installation's values of those
    // IDs in after them, one more at every save and load.
    TReportValueList kept;
    for (TReportValue *value : CelValueList) {
        const bool fixed = std::any_of(FRepValues.begin(), FRepValues.end(),
                                       [value](const auto &own) { return own.get() == value; });
        const bool fixedId = std::any_of(FRepValues.begin(), FRepValues.end(),
                                         [value](const auto &own) { return own->Id == value->Id; });
        // Own values are told by address, strangers by ID: from own 0, own 1, a foreign 1 and a
        // foreign 7, the foreign 1 is dropped. In a copy FRepValues is empty, so both tests are
        // false and everything stays.
        if (fixed || !fixedId)
            kept.Add(value);
    }
    CelValueList = kept;
    if (!IsCopy())
        Update();
}

std::unique_ptr<TReportSettings> TDelProductSettings::NewInstance(bool isCopy) const
{
    return std::make_unique<TDelProductSettings>(isCopy);
}

// ---- the reports ----

TDelProductsReport::TDelProductsReport(TBaseReport *owner, TSelections *viewList)
    : TAnalysisReport(owner, viewList, viewList ? viewList->GetUI<TDelProductSelection>() : nullptr,
                      KindsOf(rdCheckEx), QStringLiteral("Deleted products report"))
{
    // Replaces the plain record the base constructor made, before Open can hand that one to the
    // form.
    UseSettings(std::make_unique<TDelProductSettings>());
    OffersReference = false;
    ExportsGroupCaptions = false;
}

TDelProductsReport::~TDelProductsReport() = default;

std::unique_ptr<TDimensionHeader> TDelProductsReport::MakeKindHeader(int number, int viewLevel, const QList<int> *labels)
{
    const TDimensionClass *dimensionClass = DelProductDimensionClass(number);
    // Null for 0 or an unknown number makes OnStartReport put in its plain header, which takes
    // every record into one node.
    return dimensionClass ? dimensionClass->Create(viewLevel, labels) : nullptr;
}

void TDelProductsReport::NewCube(TDimensionHeader *const *headers)
{
    // The 3 is the length of the header array OnStartReport passes; null headers free the cube.
    FRoot = headers ? std::make_unique<TDelProdDimension>(3, headers) : nullptr;
}

const TPublishedClass &TDelProductsReport::CellClass() const
{
    return TDelProdCell::Published();
}

std::unique_ptr<TAnalysisPage> TDelProductsReport::NewPage()
{
    auto sources = PageSources<TDelProdCell, TDelProdDimension>();
    // A bare pointer: OnStartReport drops the page before it replaces the cube.
    sources.Root = FRoot.get();
    sources.FootersAlways = true;
    // Goes by title, not name, so the fixed value titled QTY stays visible.
    sources.HiddenValue = [](const TReportValue &value) { return value.Title == HiddenValueTitle; };
    sources.LabelValue = [this](const QString &caption, QVariant &value) {
        // The caption arrives translated, so the constant is translated before comparing. The
        // virtual call lets each report decide what its number cells show.
        if (caption == Translate(TicketNumberCaption))
            TicketNumberCell(value);
    };
    return std::make_unique<TAnalysisPageOf<TDelProdCell, TDelProdDimension>>(std::move(sources));
}

void TDelProductsReport::TicketNumberCell(QVariant &value) const
{
    value = QVariant();
}

bool TDelProductsReport::DoProcessData(int refID, int dataType, const TReportRecord &data)
{
    // Valid data means the cube from the last run was kept, and adding to it again would count
    // every line twice. Only period 0 is gathered here.
    if (GetDataValid() || refID != 0 || dataType != rdCheckEx || !FRoot)
        return true;
    const TCheckRecordEx *checkInfo = data.As<TCheckRecordEx>();
    if (!checkInfo)
        return true;
    if (checkInfo->nCode != DeletedLineCode && checkInfo->nCode != ErasedLineCode)
        return false;
    FRoot->ProcessData(refID, *checkInfo);
    return true;
}

// Feeds the lines of one ticket to the cube if it has the wanted type; another type is answered
// with false. With transferTest, a ticket that holds a transfer is keyed under number -1.
bool TDelProductsReport::ProcessTicket(int refID, const TReportRecord &data, int ticketType, bool transferTest)
{
    const TTicket *ticket = data.As<TTicket>();
    if (GetDataValid() || !FRoot || !ticket)
        return true;
    if (ticket->TicketHeader.nType != ticketType)
        return false;
    const TTicket *keyed = ticket;
    for (const auto &line : ticket->Products()) {
        // Caught per line, so a failing line shows its error and the next ones are still counted.
        try {
            // Once keyed points at FMarked the test stops, so the copy is made at most once per
            // ticket, and not at all for a ticket without lines.
            if (transferTest && keyed == ticket && TicketHoldsTransfer(*ticket)) {
                // The mark is this report's: the ticket the pump hands on keeps its number.
                FMarked.FOwner = ticket->FOwner;
                // Only owner and header are copied, so the key functions see the real header apart
                // from the number. The lines still come from the original ticket.
                FMarked.TicketHeader = ticket->TicketHeader;
                FMarked.TicketHeader.nTicket = -1;
                keyed = &FMarked;
            }
            FRoot->ProcessData(refID, *line, *keyed);
        } catch (const std::exception &error) {
            MessageBoxes::ShowError(QString::fromLocal8Bit(error.what()), MessageBoxes::OkButton);
        }
    }
    return true;
}

TAnulProductsReport::TAnulProductsReport(TBaseReport *owner, TSelections *viewList)
    : TDelProductsReport(owner, viewList)
{
    // Replaces the check record kind that the base constructor asked for.
    SetDataTypeSet(KindsOf(rdSales));
}

bool TAnulProductsReport::DoProcessData(int refID, int dataType, const TReportRecord &data)
{
    if (dataType != rdSales)
        return true;
    // Type 0 without the transfer test, so these tickets keep their own numbers as keys.
    return ProcessTicket(refID, data, 0, false);
}

// Leaves the number standing, where the base report would blank it.
void TAnulProductsReport::TicketNumberCell(QVariant &) const
{
}

TReturnProductsReport::TReturnProductsReport(TBaseReport *owner, TSelections *viewList)
    : TDelProductsReport(owner, viewList)
{
    SetDataTypeSet(KindsOf(rdSales));
}

bool TReturnProductsReport::DoProcessData(int refID, int dataType, const TReportRecord &data)
{
    if (dataType != rdSales)
        return true;
    // Type 1 with the transfer test; the -1 it may set is blanked again in TicketNumberCell.
    return ProcessTicket(refID, data, 1, true);
}

void TReturnProductsReport::TicketNumberCell(QVariant &value) const
{
    bool whole = false;
    // The conversion must stand left of the && because it sets whole. A cell of -1 is emptied,
    // while 1234 or a text that is no number stays.
    if (value.toLongLong(&whole) == -1 && whole)
        value = QVariant();
}

// ---- the layout form ----

TDelProductSelection::TDelProductSelection(QWidget *owner) : TCubeSelection(owner, DelProductKind())
{
    setObjectName(QStringLiteral("DelProductSelection"));
    // The values are fixed: only the style page is offered.
    PageControl->setTabVisible(1, false);
    // Set explicitly, so the form opens on tab 0 whichever tab the base constructor left current.
    PageControl->setCurrentIndex(0);
}
