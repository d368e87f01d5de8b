#include "purchasing/orders/MakeOrderByHistory.h"

#include "core/CSVEditor.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/WinPath.h"
#include "products/PriceBarCode.h"
#include "products/ProductsList.h"
#include "products/RetailUtils.h"
#include "purchasing/StockTables.h"
#include "purchasing/orders/Order.h"
#include "purchasing/orders/OrderConfig.h"
#include "purchasing/orders/OrderData.h"
#include "purchasing/orders/OrderItem.h"
#include "purchasing/orders/OrderTables.h"
#include "purchasing/stock/RetailSeekStock.h"
#include "purchasing/stock/StockList.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

// What the order model would tell a user: nobody is there in the batch run, so each message goes
// to the program log and, while an import line is applied, to the import log. Outside a batch run
// (a test, a caller with a screen) the message boxes still hear of it.
class TMakeOrderByHistory::TBatchUser final : public IOrderUser {
public:
    explicit TBatchUser(const TMakeOrderByHistory &batch) : FBatch(batch) {}
    void Inform(const QString &text) override { Tell(text, ltNormal, [&text] { MessageBoxOrderUser().Inform(text); }); }
    void Warn(const QString &text) override { Tell(text, ltWarning, [&text] { MessageBoxOrderUser().Warn(text); }); }
    void Error(const QString &text) override { Tell(text, ltError, [&text] { MessageBoxOrderUser().Error(text); }); }

    // The import line whose messages go into `log`; null: none.
    void SetImportLine(int lineNumber, QStringList *log)
    {
        FLine = lineNumber;
        FLog = log;
    }

private:
    void Tell(const QString &text, TLogType kind, const std::function<void()> &show)
    {
        if (kind == ltError)
            Logger()->LogError(text);
        else
            Logger()->Log(text, kind);
        if (FLog)
            FBatch.Note(text, FLine, *FLog);
        if (!MessageBoxes::BatchRun())
            show();
    }

    const TMakeOrderByHistory &FBatch;
    int FLine = 0;
    QStringList *FLog = nullptr;
};

namespace MakeOrderByHistoryDetail {

QString OrderImportLogName() { return QStringLiteral("OrderImport.log"); }

// The items per package of the line's condition. The supply reader takes a stored 0 (or less) as
// single items, since a package of nothing can not be ordered; the run notes such a row.
int PackageQuantity(TTable &supply, const TedOrderItem &line)
{
    int stored = line.GetPackageQTY();
    if (const int conditionID = line.GetConditionID(); conditionID != 0 && supply.Active()) {
        TField *idField = supply.FindField(QStringLiteral("ID"));
        TField *packField = supply.FindField(QStringLiteral("PACK_QTY"));
        if (idField && packField) {
            supply.SetRange({line.PLU}, {line.PLU});
            for (supply.First(); !supply.Eof(); supply.Next())
                if (idField->AsInteger() == conditionID) {
                    stored = packField->IsNull() ? 0 : packField->AsInteger();
                    break;
                }
            supply.CancelRange();
        }
    }
    if (stored > 0 && line.GetPackageQTY() > 0)
        return line.GetPackageQTY();
    Logger()->Log(Translate(QStringLiteral("The supply condition %1 of PLU %2 has package quantity %3; it is counted as 1."))
                      .arg(line.GetConditionID())
                      .arg(line.PLU)
                      .arg(stored),
                  ltWarning);
    return std::max(1, line.GetPackageQTY());
}

// The order's update brackets over a run of changes: the grids hear once, at the end.
struct TUpdateScope {
    TOrder &Order;
    bool Suppliers;
    TUpdateScope(TOrder &order, bool suppliers) : Order(order), Suppliers(suppliers)
    {
        Order.BeginUpdate();
        if (Suppliers)
            Order.BeginSupplierUpdate();
    }
    ~TUpdateScope()
    {
        if (Suppliers)
            Order.EndSupplierUpdate();
        Order.EndUpdate();
    }
};

} // namespace MakeOrderByHistoryDetail

TMakeOrderByHistory::TMakeOrderByHistory()
    : FOrderData(std::make_unique<TOrderData>(ProgramOrderSetup())), FUser(std::make_unique<TBatchUser>(*this))
{
    FOrderData->Order().SetUser(FUser.get());
}

TMakeOrderByHistory::~TMakeOrderByHistory()
{
    BarTable.reset();
    FSeekStock.reset();   // waits for its package loader
    FOrderData.reset();
}

TOrder &TMakeOrderByHistory::Order()
{
    return FOrderData->Order();
}

TRetailSeekStock &TMakeOrderByHistory::GetSeekDialog()
{
    if (!FSeekStock)
        FSeekStock = std::make_unique<TRetailSeekStock>();
    return *FSeekStock;
}

void TMakeOrderByHistory::Execute()
{
    TMakeOrderByHistory batch;
    QList<TProductInfo *> products;
    batch.GetSeekDialog().SelectAll(products);
    batch.AddList(products, QStringLiteral("H"));

    const TRtOrderConfig *config = OrderConfig();
    const QString setting = config ? config->Advise().AutoImportOrderFile().trimmed() : QString();
    if (!setting.isEmpty()) {
        // Written as the tills write paths: a drive, a share or relative to the folder of Sales.ini.
        const QString file = WinPath::ToLocal(setting, DravikSettings().IniPath);
        if (QFileInfo(file).isFile())
            batch.CSVImport(file);
    }

    const int id = batch.SaveOrder();
    if (id == 0)
        throw EOrderError(StockTables::Failure(QStringLiteral("save the order"), QString::fromLatin1(OrderTables::OrdersTableName),
                                               Translate(QStringLiteral("Orders table is busy."))));
    Logger()->Log(QStringLiteral("The order from history %1 is saved with %2 lines.").arg(batch.Order().OrderNr()).arg(batch.Order().Count()));
}

void TMakeOrderByHistory::AddList(const QList<TProductInfo *> &products, const QString &source)
{
    TOrder &order = Order();
    MakeOrderByHistoryDetail::TUpdateScope update(order, true);
    const TRtOrderConfig *config = OrderConfig();
    const double portion = config ? config->OrderPackagePortion() : 1.0;
    for (TProductInfo *product : products) {
        TedOrderItem *line = nullptr;
        if (!order.AddItem(product->PLU(), 0, true, &line) || !line)
            continue;   // no product row or no supplier valid here
        const int stock = product->TechStock != 0 ? product->TechStock : product->Rest;
        // A technical stock above what the levels ask for advises nothing, not a negative order.
        const int advised = std::max(0, product->History > 0 ? product->History
                                                             : product->MaxLevel + product->Reserv - stock - product->Order);
        line->SetSourceQty(source, line->GetSourceQty(source) + advised);
        line->SetSupplierID(line->GetSupplierID());
        if (line->GetNotReOrdable())
            continue;
        const int packageQty = MakeOrderByHistoryDetail::PackageQuantity(FOrderData->ItemSupTable(), *line);
        line->Qty += advised / packageQty;
        // The remainder as a fraction of a package; above the portion it takes one more package.
        const double remainder = double(advised) / packageQty - advised / packageQty;
        if (remainder > portion)
            ++line->Qty;
    }
}

void TMakeOrderByHistory::Note(const QString &text, int lineNumber, QStringList &log) const
{
    log << (lineNumber != 0 ? Translate(QStringLiteral("LINE")) + u' ' + QString::number(lineNumber) + QStringLiteral(": ") + text
                            : text);
}

void TMakeOrderByHistory::ImportData(const QString &code, int quantity, int lineNumber, QStringList &log)
{
    const TRtOrderConfig *config = OrderConfig();
    const QString key = config ? config->Advise().ImportFileKeyValue() : QStringLiteral("PLU");
    int plu = 0, package = 0, multiplier = 1;
    if (key.compare(QLatin1String("PLU"), Qt::CaseInsensitive) == 0) {
        bool whole = false;
        plu = code.toInt(&whole);
        if (!whole)
            plu = -1;
        package = plu;
    } else {
        QString decoded = code;
        PriceBarDecoder().Decode(decoded);
        bool found = false;
        // An empty code (a refused in-store price barcode) must not find a row without a barcode.
        if (BarTable && !decoded.isEmpty()) {
            found = BarTable->FindKey({decoded});
            if (found) {
                plu = BarTable->FieldByName(QStringLiteral("N_PLU")).AsInteger();
                package = BarTable->FieldByName(QStringLiteral("PACKAGEID")).AsInteger();
                if (TField *items = BarTable->FindField(QStringLiteral("QTY")))
                    multiplier = items->AsInteger() != 0 ? items->AsInteger() : 1;
            }
        }
        if (!found) {
            Note(Translate(QStringLiteral("Unknown PLU or Barcode: ")) + decoded, lineNumber, log);
            return;
        }
    }
    if (!ProductsList()->SeekProduct(plu)) {
        Note(Translate(QStringLiteral("Unknown PLU or Barcode: ")) + QString::number(plu), lineNumber, log);
        return;
    }

    // The units of the entry in 64 bits: one below 0 or beyond a line is refused.
    int items = 0;
    QString refused;
    if (!CountedUnits(quantity, multiplier, items, &refused)) {
        Note(refused, lineNumber, log);
        return;
    }
    TOrder &order = Order();
    TedOrderItem *line = nullptr;
    FUser->SetImportLine(lineNumber, &log);
    bool added = false;
    try {
        added = order.AddItem(plu, package, true, &line);
    } catch (...) {
        FUser->SetImportLine(0, nullptr);
        throw;
    }
    FUser->SetImportLine(0, nullptr);
    if (added && line) {
        line->SelectPackage(package);
        line->Qty = items;
        line->SetSourceQty(QStringLiteral("P"), line->GetItemsQty());
    } else if (line) {
        Note(Translate(QStringLiteral("Product is already in order. Quantity is added. PLU = ")) + QString::number(plu), lineNumber, log);
        if (line->Condition()) {
            const int packageQty = MakeOrderByHistoryDetail::PackageQuantity(FOrderData->ItemSupTable(), *line);
            if (!AddUnits(line->Qty, items / packageQty + (items % packageQty != 0 ? 1 : 0), &refused)) {
                Note(refused, lineNumber, log);
                return;
            }
            line->SetSourceQty(QStringLiteral("P"), line->GetItemsQty());
        }
    } else {
        Note(Translate(QStringLiteral("Can not add product with PLU = ")) + QString::number(plu), lineNumber, log);
    }
}

void TMakeOrderByHistory::CSVImport(const QString &fileName)
{
    QStringList log;
    const TOrderSetup &setup = FOrderData->Setup();
    bool opened = false;
    try {
        BarTable = OpenBarcodeTable(setup.RetailPath.isEmpty() ? setup.DataPath : setup.RetailPath);
        opened = true;
    } catch (const std::exception &error) {
        BarTable.reset();
        log << Translate(QStringLiteral("CSVImport error: ")) + QString::fromUtf8(error.what());
    }
    if (opened) {
        QList<TCSVLine> lines;
        if (!LoadCSVFile(fileName, lines, &log, false)) {
            Logger()->Log(Translate(QStringLiteral("Can not read file ")) + fileName, ltWarning);
            return;
        }
        MakeOrderByHistoryDetail::TUpdateScope update(Order(), false);
        for (int i = 0; i < lines.size(); ++i)
            if (!lines[i].Barcode.isEmpty())
                ImportData(lines[i].Barcode, lines[i].Qty, i + 1, log);
    }
    if (log.isEmpty())
        return;   // an earlier log stays
    log.insert(0, Translate(QStringLiteral("Import")) + u' ' + fileName);
    log.insert(1, QString());
    const QString logFile = QFileInfo(fileName).absoluteDir().filePath(MakeOrderByHistoryDetail::OrderImportLogName());
    QSaveFile file(logFile);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        file.write((log.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
        written = file.commit();
    }
    // The order is still made: the lines the import applied are in it.
    if (!written)
        Logger()->LogError(CanNotText(QStringLiteral("write ") + logFile, file.errorString()));
}

void TMakeOrderByHistory::GetAdviseControls()
{
    const TRtOrderConfig *config = OrderConfig();
    if (!config)
        return;
    const TRtOrderAdviseConfig &advise = config->Advise();
    if (!advise.UseFormerOrders() && !advise.UseMenuOrder())
        return;
    QJsonObject object;
    if (advise.UseFormerOrders()) {
        object.insert(QStringLiteral("UseHistory"), true);
        object.insert(QStringLiteral("NumWeeks"), advise.LookFormerOrders());
    }
    Order().AdviseProperties << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)).trimmed();
}

int TMakeOrderByHistory::GetStockID()
{
    TStockList *stocks = CreateStockList();
    int id = 0;
    const int station = FOrderData->Setup().StationID;
    for (int i = 0; stocks && i < stocks->Count(); ++i) {
        const auto *stock = static_cast<const TStock *>(stocks->Items(i));
        if (StockValidOnStation(stock->PosBits(), station)) {
            id = stock->ID();
            break;
        }
    }
    DestroyStockList();
    return id;
}

int TMakeOrderByHistory::SaveOrder()
{
    GetAdviseControls();
    TOrder &order = Order();
    const TRtOrderConfig *config = OrderConfig();
    const QDate delivery = QDate::currentDate().addDays(config ? config->DeliveryDateOffset() : 1);
    order.SetDeliveryDate(-1, delivery);
    order.SetValue(TOrder::ovWareHouse, GetStockID());
    // Lines without packages stay (their advice is kept); the header is written even for an order
    // without lines; the lines are under no category.
    return order.SaveOrder(true, false, true, false, true);
}
