/*
 * Builds a report of transfer lines from the stock tables and shows it in a modal grid window.
 * CreateTransferReport makes the form and calls CreateReport, which has the list read headers and
 * lines, then wraps that list in a data source and hands it to the grid. The grid asks the source
 * for values, and the source asks the items. Grid, source and list point at one another in that
 * order, so they are taken apart from the grid downwards before the list is refilled or destroyed.
 */
#include "purchasing/stock/TransReport.h"

#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "platform/ui/GridView.h"
#include "products/ProductsList.h"
#include "purchasing/PrintTables.h"
#include "purchasing/StockTables.h"
#include "purchasing/stock/StockList.h"
#include "purchasing/stock/Transfer.h"

#include <QApplication>
#include <QHash>

namespace TransReportDetail {

QString TransReportTr(const char *text) { return Translate(QString::fromLatin1(text)); }

// Goes into the messages of both the table openings and the reading loop, so a failure reads the
// same wherever it happens.
const QString ReportOperation = QStringLiteral("create the transfer report");

const std::vector<StockTables::TStockFieldDef> ReportHeaderFields = {
    {"ID", ftInteger}, {"FromID", ftInteger}, {"ToID", ftInteger}, {"State", ftInteger}, {"Date", ftDate},
    {"UserID", ftInteger}, {"PosUser", ftBoolean}, {"PosID", ftInteger}, {"ActionTime", ftTime}};
const std::vector<StockTables::TStockFieldDef> ReportLineFields = {
    {"DocID", ftInteger}, {"ItemID", ftInteger}, {"Qty", ftInteger}, {"Filled", ftBoolean}, {"Difference", ftInteger}};

// A null field counts as false, so a row where the flag was never written still loads.
bool ReportBool(TTable &table, const char *name)
{
    TField &field = table.FieldByName(QString::fromLatin1(name));
    return !field.IsNull() && field.AsBoolean();
}

} // namespace TransReportDetail

// --- the lines

QVariant TTransReportItem::GetValue(int valueIndex) const
{
    // Answered in two stages: the columns of the transfer and its line come first because they
    // hold even when the product is unknown. The product columns follow the null check below.
    switch (valueIndex) {
    case trDocID: return DocID;
    case trDate: return DocDate;
    case trSource: return SrcName;
    case trDestination: return DstName;
    case trUser: return UserName;
    case trStation: return Posname;
    case trQty: return Qty;
    case trDifference: return Difference;
    case trFilled: return Filled;
    default: break;
    }
    // Everything below either reads through Product or was filled from it, so an unknown product
    // leaves these cells as empty text.
    if (!Product)
        return QString();
    switch (valueIndex) {
    case trPLU: return Product->PLU();
    case trArticle: return Product->Article;
    case trProduct: return Product->Name();
    case trBrand: return Brand;
    case trDepartment: return Department;
    case trCategory: return Category;
    case trVareity: return Vareity;
    default: return QString();
    }
}

// Works in two passes. The first reads both tables into a local vector; the second looks up names,
// numbers the items and moves them into the list. A read error in the first pass therefore leaves
// the list empty, never half filled.
void TTransReportList::LoadTransfers(const TStockReportSetup &setup, QDate fromDate, QDate untilDate)
{
    using namespace TransReportDetail;
    Clear();
    TTable headers, lines;
    StockTables::OpenTable<ETransferError>(headers, setup.StockPath, QString::fromLatin1(TransferTables::HeaderTableName),
                                           QStringLiteral("ID"), true, ReportOperation, &ReportHeaderFields);
    StockTables::OpenTable<ETransferError>(lines, setup.StockPath, QString::fromLatin1(TransferTables::LinesTableName),
                                           QStringLiteral("DocID;StockID;ItemID"), true, ReportOperation, &ReportLineFields);
    TStockList stocks(setup.StockPath);
    // The catch below puts this name into its message, so the loop switches it when it turns from
    // the headers to the lines.
    QString table = QString::fromLatin1(TransferTables::HeaderTableName);
    std::vector<std::unique_ptr<TTransReportItem>> made;
    try {
        for (headers.First(); !headers.Eof(); headers.Next()) {
            table = QString::fromLatin1(TransferTables::HeaderTableName);
            // Zero and negative states are passed over; a positive state marks an accepted
            // transfer.
            if (PrintTables::PrintedInt(headers, "State") <= 0)
                continue;
            const QDate date = headers.FieldByName(QStringLiteral("Date")).AsDate();
            // A null fromDate switches off the whole date test, so untilDate has no effect then.
            // Otherwise both ends count: from the 1st until the 3rd takes transfers of the 1st,
            // 2nd and 3rd.
            if (!fromDate.isNull() && (date < fromDate || date > untilDate))
                continue;
            const int station = PrintTables::PrintedInt(headers, "PosID");
            // Without a StationShown function no station is filtered out.
            if (setup.StationShown && !setup.StationShown(station))
                continue;
            const int id = PrintTables::PrintedInt(headers, "ID");
            const int from = PrintTables::PrintedInt(headers, "FromID"), to = PrintTables::PrintedInt(headers, "ToID");
            const int user = PrintTables::PrintedInt(headers, "UserID");
            const bool posUser = ReportBool(headers, "PosUser");
            const QTime time = headers.FieldByName(QStringLiteral("ActionTime")).Value().toTime();
            // A missing action time becomes midnight, so the moment still carries the transfer's
            // date.
            const QDateTime moment(date, time.isValid() ? time : QTime(0, 0));
            table = QString::fromLatin1(TransferTables::LinesTableName);
            // RowsOf answers record numbers, so the lines table has to be moved to each one before
            // its fields are read. A transfer without lines adds nothing to the report.
            for (const qint64 row : StockTables::RowsOf(lines, id)) {
                lines.SetRecNo(row);
                auto item = std::make_unique<TTransReportItem>();
                item->DocID = id;
                item->DocDate = moment;
                item->SrcID = from;
                item->DstID = to;
                item->UserID = user;
                item->PosUser = posUser;
                item->PosID = station;
                // Product stays null when the setup has no lookup or the lookup finds nothing; the
                // line is reported all the same.
                item->Product = setup.ProductInfo ? setup.ProductInfo(PrintTables::PrintedInt(lines, "ItemID")) : nullptr;
                item->Qty = PrintTables::PrintedInt(lines, "Qty");
                item->Filled = ReportBool(lines, "Filled");
                item->Difference = PrintTables::PrintedInt(lines, "Difference");
                made.push_back(std::move(item));
            }
        }
    } catch (const std::exception &error) {
        throw ETransferError(StockTables::Failure(ReportOperation, table, QString::fromUtf8(error.what())));
    }
    // Names once per transfer and product are cheap enough: the lists answer from memory.
    QHash<int, QString> paths;
    // Caches the path of each location by its ID, as many lines share the same source and
    // destination. The lambda returns a copy, so a later insert that rearranges the hash can't
    // disturb a path already handed out.
    const auto pathOf = [&](int id) {
        auto found = paths.constFind(id);
        if (found == paths.constEnd())
            found = paths.insert(id, stocks.StockPath(id, u'\\'));
        return *found;
    };
    BeginUpdate();
    for (auto &item : made) {
        // Count() is taken before the item is added, so the first line gets 1 and the numbers run
        // on without gaps.
        item->SetID(Count() + 1);
        item->SrcName = pathOf(item->SrcID);
        item->DstName = pathOf(item->DstID);
        item->UserName = DocumentUserName(setup, item->UserID);
        item->Posname = setup.StationName ? setup.StationName(item->PosID) : QString();
        // The classification names come from the product, so they stay empty without one. Their
        // order in the array is fixed: brand, department, category, vareity.
        if (item->Product) {
            const std::array<QString, 4> names = ClassificationNames(setup, *item->Product);
            item->Brand = names[0];
            item->Department = names[1];
            item->Category = names[2];
            item->Vareity = names[3];
        }
        Add(std::move(item));
    }
    EndUpdate();
}

// --- the grid

TTransReportSource::TTransReportSource(TTransReportList *list, QObject *parent) : TqDataSource(list, parent)
{
    SetNativeCompare(false);
}

// The item keeps the full moment, and only the grid sees it cut to the day: transfers made at
// 09:15 and 16:40 on one date give equal values here and fall into one group. An invalid value
// passes through unchanged.
QVariant TTransReportSource::GetValue(int recordHandle, int itemHandle) const
{
    const QVariant value = TqDataSource::GetValue(recordHandle, itemHandle);
    if (itemHandle == TTransReportItem::trDate && value.isValid())
        return value.toDateTime().date();
    return value;
}

// --- the window

TTransReportForm::TTransReportForm(TStockReportSetup setup, QWidget *parent)
    : TStockReportWindow(QStringLiteral("TransReportForm"), TransReportDetail::TransReportTr("Transfers"),
                         TransReportDetail::TransReportTr("TRANSFERS"), QStringLiteral("Transfers.xlsx"), parent),
      FSetup(std::move(setup))
{
}

// The source and the list are members of this class and go before the base class does, so the grid
// must let go of the source first.
TTransReportForm::~TTransReportForm()
{
    Grid()->SetSourceModel(nullptr);
}

// The order matters when a report is read again: the grid drops the source, the source is
// destroyed, and only then is the list it pointed at emptied and refilled. Without lines it
// returns false and leaves the grid with no source.
bool TTransReportForm::CreateReport(QDate untilDate, QDate fromDate)
{
    Grid()->SetSourceModel(nullptr);
    FReportSource.reset();
    FReportList.LoadTransfers(FSetup, fromDate, untilDate);
    if (FReportList.Count() == 0)
        return false;
    FReportSource = std::make_unique<TTransReportSource>(&FReportList);
    ShowSource(*FReportSource,
               {
                   {TTransReportItem::trDocID, "Doc. ID", TqColumnKind::Integer, 60},
                   {TTransReportItem::trDate, "Date", TqColumnKind::Date, 100},
                   {TTransReportItem::trSource, "Source", TqColumnKind::Text, 140},
                   {TTransReportItem::trDestination, "Destination", TqColumnKind::Text, 140},
                   {TTransReportItem::trUser, "User", TqColumnKind::Text, 100},
                   {TTransReportItem::trStation, "Station", TqColumnKind::Text, 90},
                   {TTransReportItem::trPLU, "PLU", TqColumnKind::Integer, 60},
                   {TTransReportItem::trArticle, "Article", TqColumnKind::Text, 80},
                   {TTransReportItem::trProduct, "Product", TqColumnKind::Text, 160},
                   {TTransReportItem::trBrand, "Brand", TqColumnKind::Text, 90},
                   {TTransReportItem::trDepartment, "Department", TqColumnKind::Text, 90},
                   {TTransReportItem::trCategory, "Category", TqColumnKind::Text, 90},
                   {TTransReportItem::trVareity, "Vareity", TqColumnKind::Text, 90},
                   {TTransReportItem::trQty, "Qty", TqColumnKind::Integer, 60},
                   {TTransReportItem::trDifference, "Difference", TqColumnKind::Integer, 70},
                   {TTransReportItem::trFilled, "Filled", TqColumnKind::Flag, 50},
               },
               QStringLiteral("TTransReportForm"));
    return true;
}

void CreateTransferReport(QDate untilDate, QDate fromDate, QWidget *parent)
{
    TTransReportForm form(ProgramStockReportSetup(), parent);
    // The wait cursor is put back on both paths before anything else is shown, so neither the
    // message box nor the report window appears under it.
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool lines = form.CreateReport(untilDate, fromDate);
        QApplication::restoreOverrideCursor();
        if (!lines)
            return;
    } catch (const Exception &error) {
        QApplication::restoreOverrideCursor();
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return;
    }
    form.setWindowState(form.windowState() | Qt::WindowMaximized);
    form.exec();
}
