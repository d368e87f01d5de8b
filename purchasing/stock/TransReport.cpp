#include "purchasing/stock/TransReport.h"

#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "platform/report/GridExport.h"
#include "platform/report/Report.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/GridView.h"
#include "products/ProductsList.h"
#include "purchasing/StockTables.h"
#include "purchasing/deliveries/PrintGrid.h"
#include "purchasing/stock/StockList.h"
#include "purchasing/stock/Transfer.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QHash>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace TransReportDetail {

QString TransReportTr(const char *text) { return Translate(QString::fromLatin1(text)); }

const QString ReportOperation = QStringLiteral("create the transfer report");

const std::vector<StockTables::TStockFieldDef> ReportHeaderFields = {
    {"ID", ftInteger}, {"FromID", ftInteger}, {"ToID", ftInteger}, {"State", ftInteger}, {"Date", ftDate},
    {"UserID", ftInteger}, {"PosUser", ftBoolean}, {"PosID", ftInteger}, {"ActionTime", ftTime}};
const std::vector<StockTables::TStockFieldDef> ReportLineFields = {
    {"DocID", ftInteger}, {"ItemID", ftInteger}, {"Qty", ftInteger}, {"Filled", ftBoolean}, {"Difference", ftInteger}};

int ReportInt(TTable &table, const char *name)
{
    TField &field = table.FieldByName(QString::fromLatin1(name));
    return field.IsNull() ? 0 : field.AsInteger();
}

bool ReportBool(TTable &table, const char *name)
{
    TField &field = table.FieldByName(QString::fromLatin1(name));
    return !field.IsNull() && field.AsBoolean();
}

} // namespace TransReportDetail

// --- the lines

QVariant TTransReportItem::GetValue(int valueIndex) const
{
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
    QString table = QString::fromLatin1(TransferTables::HeaderTableName);
    std::vector<std::unique_ptr<TTransReportItem>> made;
    try {
        for (headers.First(); !headers.Eof(); headers.Next()) {
            table = QString::fromLatin1(TransferTables::HeaderTableName);
            if (ReportInt(headers, "State") <= 0)
                continue;
            const QDate date = headers.FieldByName(QStringLiteral("Date")).AsDate();
            if (!fromDate.isNull() && (date < fromDate || date > untilDate))
                continue;
            const int station = ReportInt(headers, "PosID");
            if (setup.StationShown && !setup.StationShown(station))
                continue;
            const int id = ReportInt(headers, "ID");
            const int from = ReportInt(headers, "FromID"), to = ReportInt(headers, "ToID");
            const int user = ReportInt(headers, "UserID");
            const bool posUser = ReportBool(headers, "PosUser");
            const QTime time = headers.FieldByName(QStringLiteral("ActionTime")).Value().toTime();
            const QDateTime moment(date, time.isValid() ? time : QTime(0, 0));
            table = QString::fromLatin1(TransferTables::LinesTableName);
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
                item->Product = setup.ProductInfo ? setup.ProductInfo(ReportInt(lines, "ItemID")) : nullptr;
                item->Qty = ReportInt(lines, "Qty");
                item->Filled = ReportBool(lines, "Filled");
                item->Difference = ReportInt(lines, "Difference");
                made.push_back(std::move(item));
            }
        }
    } catch (const std::exception &error) {
        throw ETransferError(StockTables::Failure(ReportOperation, table, QString::fromUtf8(error.what())));
    }
    // Names once per transfer and product are cheap enough: the lists answer from memory.
    QHash<int, QString> paths;
    const auto pathOf = [&](int id) {
        auto found = paths.constFind(id);
        if (found == paths.constEnd())
            found = paths.insert(id, stocks.StockPath(id, u'\\'));
        return *found;
    };
    BeginUpdate();
    for (auto &item : made) {
        item->SetID(Count() + 1);
        item->SrcName = pathOf(item->SrcID);
        item->DstName = pathOf(item->DstID);
        item->UserName = DocumentUserName(setup, item->UserID);
        item->Posname = setup.StationName ? setup.StationName(item->PosID) : QString();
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

QVariant TTransReportSource::GetValue(int recordHandle, int itemHandle) const
{
    const QVariant value = TqDataSource::GetValue(recordHandle, itemHandle);
    if (itemHandle == TTransReportItem::trDate && value.isValid())
        return value.toDateTime().date();
    return value;
}

// --- the window

TTransReportForm::TTransReportForm(TStockReportSetup setup, QWidget *parent)
    : TFormTallricDialog(parent), FSetup(std::move(setup))
{
    using namespace TransReportDetail;
    setObjectName(QStringLiteral("TransReportForm"));
    setWindowTitle(TransReportTr("Transfers"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(1000, 600);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *tools = new QToolBar(TransReportTr("Tools"), this);
    tools->setObjectName(QStringLiteral("Tools"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(tools->addAction(TransReportTr("Export")), &QAction::triggered, this, [this] { ExportToExcel(); });
    connect(tools->addAction(TransReportTr("Preview")), &QAction::triggered, this, [this] { PreviewReport(); });
    connect(tools->addAction(TransReportTr("Print")), &QAction::triggered, this, [this] { PrintReport(); });
    auto *spacer = new QWidget(tools);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tools->addWidget(spacer);
    connect(tools->addAction(TransReportTr("Exit")), &QAction::triggered, this, &QDialog::reject);
    layout->addWidget(tools);
    FGrid = new TGridView(this);
    FGrid->setObjectName(QStringLiteral("TransReportGrid"));
    layout->addWidget(FGrid);
}

TTransReportForm::~TTransReportForm()
{
    FGrid->SetSourceModel(nullptr);
    FReportSource.reset();
}

bool TTransReportForm::CreateReport(QDate untilDate, QDate fromDate)
{
    using namespace TransReportDetail;
    FGrid->SetSourceModel(nullptr);
    FReportSource.reset();
    FReportList.LoadTransfers(FSetup, fromDate, untilDate);
    if (FReportList.Count() == 0)
        return false;
    FReportSource = std::make_unique<TTransReportSource>(&FReportList);
    const struct {
        int Tag;
        const char *Caption;
        TqColumnKind Kind;
        int Width;
    } columns[] = {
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
    };
    std::vector<TqColumn> list;
    for (const auto &column : columns)
        list.push_back({.Tag = column.Tag, .Caption = TransReportTr(column.Caption), .Kind = column.Kind});
    FReportSource->SetColumns(std::move(list));
    FGrid->SetSourceModel(FReportSource.get());
    for (size_t i = 0; i < std::size(columns); ++i)
        FGrid->SetColumnWidth(int(i), columns[i].Width);
    FGrid->TreeView()->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->TreeView()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    KeepViewLayout(*FGrid, QStringLiteral("TTransReportForm"));
    return true;
}

void TTransReportForm::ExportTo(const QString &fileName) const
{
    GridExport::Write(*FGrid, fileName, TReportExportFormat::Xlsx, false, TransReportDetail::TransReportTr("Transfers"));
}

void TTransReportForm::BuildPrint(TReport &report) const
{
    TPrintGridModule::BuildReport(report, *FGrid->TreeView(), TransReportDetail::TransReportTr("TRANSFERS"));
}

void TTransReportForm::ExportToExcel()
{
    using namespace TransReportDetail;
    const QString chosen = FileDialogs::SaveFileName(this, FileDialogs::TFileKind::Spreadsheet, TransReportTr("Export"),
                                                     QStringLiteral("Transfers.xlsx"), TransReportTr("Excel file") + QStringLiteral("(*.xlsx)"));
    if (chosen.isEmpty())
        return;
    const QString fileName = chosen.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? chosen : chosen + QStringLiteral(".xlsx");
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ExportTo(fileName);
        QApplication::restoreOverrideCursor();
    } catch (const Exception &error) {
        QApplication::restoreOverrideCursor();
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

void TTransReportForm::PrintReport()
{
    try {
        TReport report;
        BuildPrint(report);
        report.Print(this);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
    }
}

void TTransReportForm::PreviewReport()
{
    PrintGrid(*FGrid->TreeView(), TransReportDetail::TransReportTr("TRANSFERS"), this);
}

void CreateTransferReport(QDate untilDate, QDate fromDate, QWidget *parent)
{
    TTransReportForm form(ProgramStockReportSetup(), parent);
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
