/*
 * Fills an order with advised quantities from planned menus, from the products' stock advice and
 * from stock limits, and takes in single barcode entries. Run drives the advice: AddList merges
 * the menu and history lists, each under its own source letter, so that a later run can take its
 * earlier share out again; GetStocklevels then turns shortages into ImportData entries.
 * CanBePlacedInOrder decides from suppliers and category boxes what may enter. The barcode map is
 * read on the first import and kept. The choices travel to and from the order as JSON text in its
 * AdviseProperties.
 */
#include "purchasing/orders/OrderAdvice.h"

#include "core/CSVEditor.h"

#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "menus/StockRest.h"
#include "platform/db/Table.h"
#include "products/PriceBarCode.h"
#include "products/ProductBase.h"
#include "products/ProductSideTables.h"
#include "products/ProductsList.h"
#include "products/StockFigures.h"
#include "purchasing/orders/MenuOrderData.h"
#include "purchasing/orders/Order.h"
#include "purchasing/orders/OrderConfig.h"
#include "purchasing/orders/OrderData.h"
#include "purchasing/orders/OrderItem.h"
#include "purchasing/stock/StockList.h"
#include "purchasing/stock/Transfer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {

// Units as whole packages, rounded down.
int AdviceFloorPackages(int units, int packQty)
{
    // packQty must not be 0; AddList skips such lines before it calls this. 20 units in packages
    // of 6 give 3.
    return int(std::floor(double(units) / packQty));
}

// The remainder of units over whole packages, as a fraction of a package.
double AdviceRemainder(int units, int packQty)
{
    // The integer division drops the part that is then left over: 20 units in packages of 6 give
    // 3.33 - 3 = 0.33. AddList compares this with the package portion to decide on one package
    // more.
    return double(units) / packQty - double(units / packQty);
}

// Holds the order's line and supplier notices for one phase of a merge, also when it throws.
class TAdviceUpdateBracket {
public:
    explicit TAdviceUpdateBracket(TOrder &order) : FOrder(order)
    {
        FOrder.BeginUpdate();
        FOrder.BeginSupplierUpdate();
    }
    ~TAdviceUpdateBracket()
    {
        FOrder.EndSupplierUpdate();
        FOrder.EndUpdate();
    }
    TAdviceUpdateBracket(const TAdviceUpdateBracket &) = delete;
    TAdviceUpdateBracket &operator=(const TAdviceUpdateBracket &) = delete;

private:
    TOrder &FOrder;
};

void AdviceDebug(const QString &text)
{
    if (TLogger *log = Logger())
        log->DebugLog(text);
}

// The merge adds to the line a product already has when all its packages are taken; the order's
// "already in the order" notice would then come once per advised product, so it goes to the log.
class TAdviceMergeUser : public IOrderUser {
public:
    // The former user is fetched before SetUser puts this object in its place, and the destructor
    // puts it back. The order must therefore outlive this object, and so must the former user.
    explicit TAdviceMergeUser(TOrder &order) : FOrder(order), FUser(order.User()) { FOrder.SetUser(this); }
    ~TAdviceMergeUser() override { FOrder.SetUser(&FUser); }
    TAdviceMergeUser(const TAdviceMergeUser &) = delete;
    TAdviceMergeUser &operator=(const TAdviceMergeUser &) = delete;

    // Only the plain notices are diverted to the log; warnings and errors still reach the real
    // user during a merge.
    void Inform(const QString &text) override { AdviceDebug(text); }
    void Warn(const QString &text) override { FUser.Warn(text); }
    void Error(const QString &text) override { FUser.Error(text); }

private:
    TOrder &FOrder;
    IOrderUser &FUser;
};

// The stored lines are joined again before parsing, because the JSON text may have been split over
// several strings. Text that does not parse, or parses to an array, gives an empty object, so
// callers need no error path.
QJsonObject AdviceJson(const QStringList &properties)
{
    const QJsonDocument document = QJsonDocument::fromJson(properties.join(QStringLiteral("\r\n")).toUtf8());
    return document.isObject() ? document.object() : QJsonObject();
}

} // namespace

// Barcodes is not set here, as it does not come from the configuration; ProgramOrderAdviceSettings
// adds it.
TOrderAdviceSettings TOrderAdviceSettings::FromConfig(const TRtOrderConfig &config, int transSrc, int transDst)
{
    TOrderAdviceSettings settings;
    settings.UseFormerOrders = config.Advise().UseFormerOrders();
    settings.LookFormerOrders = config.Advise().LookFormerOrders();
    settings.UseMenuOrder = config.Advise().UseMenuOrder();
    settings.OrderByCategory = config.OrderByCategory();
    settings.OrderCatFreshID = config.OrderCatFreshID();
    settings.OrderCatLongLifeID = config.OrderCatLongLifeID();
    settings.OrderCatFrozenID = config.OrderCatFrozenID();
    settings.OrderPackagePortion = config.OrderPackagePortion();
    settings.DefaultTransSrc = transSrc;
    settings.DefaultTransDst = transDst;
    return settings;
}

TOrderAdviceSettings ProgramOrderAdviceSettings()
{
    // Without the program's data both stocks are 0, and GetStocklevels then looks up neither a
    // source nor a destination.
    const TDravikData *data = DravikData();
    const int transSrc = data ? data->TransSrc : 0, transDst = data ? data->TransDst : 0;
    TOrderAdviceSettings settings;
    if (const TRtOrderConfig *config = OrderConfig())
        settings = TOrderAdviceSettings::FromConfig(*config, transSrc, transDst);
    else {
        settings.DefaultTransSrc = transSrc;
        settings.DefaultTransDst = transDst;
    }
    // Set after the branch, because the assignment from FromConfig replaces the whole settings
    // object and would drop a loader set earlier.
    settings.Barcodes = BarcodesLoader();
    return settings;
}

TOrderAdvice::TOrderAdvice(TOrderData &data, TProductsList &products, TOrderAdviceSettings settings, IOrderAdviceUser &user)
    : FData(data), FProducts(products), FSettings(settings), FUser(user)
{
}

TOrderAdvice::~TOrderAdvice() = default;

TOrder &TOrderAdvice::Order() const
{
    return FData.Order();
}

const TPackageList &TOrderAdvice::PackageList()
{
    return FData.Packages();
}

std::array<TOrderAdvice::TCategoryBox, 3> TOrderAdvice::CategoryBoxes() const
{
    // Built anew on each call, so the result follows the present state of the controls. Callers
    // should not keep it over a change of the boxes or dates.
    return {{{Controls.DailyFresh, FSettings.OrderCatFreshID, Controls.DailyFreshDate},
             {Controls.LongLife, FSettings.OrderCatLongLifeID, Controls.LongLifeDate},
             {Controls.Frozen, FSettings.OrderCatFrozenID, Controls.FrozenDate}}};
}

// Also true when orders are not split by category at all. The category boxes are then ignored
// everywhere: CanBePlacedInOrder skips them, and one delivery date serves the whole order.
bool TOrderAdvice::IsEmergencyOrder() const
{
    return Controls.ImmediateOrder || !FSettings.OrderByCategory;
}

// Packs the choices into one number, a bit for each, so that two selections can be compared at
// once: daily fresh, frozen and history give 1 + 4 + 8 = 13. A partly checked box counts like a
// checked one. Dates and the number of weeks are not included, so changing only those does not
// lead to the question in LeaveGeneralOptions.
int TOrderAdvice::SaveAdviceChoices() const
{
    int choices = 0;
    if (Controls.DailyFresh != TAdviceBox::Unchecked)
        choices |= 1;
    if (Controls.LongLife != TAdviceBox::Unchecked)
        choices |= 2;
    if (Controls.Frozen != TAdviceBox::Unchecked)
        choices |= 4;
    if (Controls.UseHistory)
        choices |= 8;
    if (Controls.UseMenu)
        choices |= 16;
    if (Controls.ImmediateOrder)
        choices |= 32;
    return choices;
}

bool TOrderAdvice::LeaveGeneralOptions()
{
    const int choices = SaveAdviceChoices();
    TOrder &order = Order();
    // A remembered value of 0 stands for no earlier selection, so lines that are in the order by
    // then are kept without a question.
    if (order.Count() > 0 && CurrentOrderAdvices != 0 && choices != CurrentOrderAdvices) {
        // A refusal returns before anything is changed: the lines stay, and so does the remembered
        // selection, so the next attempt asks again.
        if (!FUser.AskClearLines(Translate(QStringLiteral(
                "Your last productselection is different from the current. The last productlist will be cleared and filled with new data. Continue?"))))
            return false;
        order.BeginUpdate();
        for (int i = order.Count() - 1; i >= 0; --i)
            order.DeleteItem(i, true);
        order.EndUpdate();
    }
    CurrentOrderAdvices = choices;
    return true;
}

bool TOrderAdvice::AdviceDue(int previousStep) const
{
    // An order that already has lines is not advised again just by passing this step; that takes
    // Recalculate.
    return previousStep == 1 && (Order().Count() == 0 || Recalculate);
}

int TOrderAdvice::HistoryWeeks(int orderHistoryWeeks) const
{
    // The configured number is a ceiling: with 4 configured, a request for 10 weeks gives 4 and a
    // request for 2 stays 2.
    return std::min(FSettings.LookFormerOrders, orderHistoryWeeks);
}

// The sources run in a fixed order: menus, history, stock levels. A read-only order, or one for
// which the advice is not shown, skips all of them and goes straight to the delivery dates.
void TOrderAdvice::Run()
{
    TOrder &order = Order();
    FData.LookAtPackagesAgain();
    if (Controls.AdviseVisible && !order.ReadOnly()) {
        // The list holds bare pointers. The menu records belong to menuRecords, which must live
        // until the first AddList has returned; the products of the history list belong to others.
        QList<TProductInfo *> list;
        // The menu records only carry the product number and the units to order.
        std::vector<std::unique_ptr<TProductInfo>> menuRecords;
        if (Controls.UseMenu) {
            TMenuOrderData &menu = order.MenuOrderData();
            menu.Update(Controls.MenuFrom, Controls.MenuUntil, true);
            for (int i = 0; i < menu.Count(); ++i) {
                TMenuOrderItem *item = menu.Items(i);
                if (!CanBePlacedInOrder(item->Product))
                    continue;
                auto record = std::make_unique<TProductInfo>();
                record->SetID(item->ID());
                record->ToOrder = item->GetOrdered();
                list << record.get();
                menuRecords.push_back(std::move(record));
            }
        }
        // The last argument is the box itself: when it is checked, the menu quantities of an
        // earlier run are taken out first. When it is not, the list is empty and nothing is
        // removed, so earlier menu quantities stay in the order.
        AddList(list, QStringLiteral("M"), false, Controls.UseMenu);

        list.clear();
        if (Controls.UseHistory) {
            const auto filter = [this](TProductInfo *product) { return CanBePlacedInOrder(product); };
            // When the SelectAll function is set, it replaces the walk over the products and is
            // handed the filter to apply itself. The stock, need and deleted tests of the loop
            // below are then its own business.
            if (SelectAll)
                SelectAll(list, filter);
            else
                for (int i = 0; i < FProducts.Count(); ++i) {
                    TProductInfo *product = FProducts.Items(i);
                    if (product->StockProduct && StockNeedOrder(*product) && !product->Deleted && filter(product))
                        list << product;
                }
        }
        // Unlike the menu records, these products carry no amount to order, so AddList is told to
        // work it out with StockAdvise.
        AddList(list, QStringLiteral("H"), true, Controls.UseHistory);
        // The category advice ("Y") fills nothing.
        if (Controls.UseStockLevels)
            GetStocklevels();
    }
    SetDeliveryDates();
}

void TOrderAdvice::SetDeliveryDates()
{
    TOrder &order = Order();
    if (IsEmergencyOrder()) {
        order.SetDeliveryDate(-1, Controls.DeliveryDate);
        return;
    }
    // Only fully checked boxes pass on a date. A partly checked one still lets its products in
    // through CanBePlacedInOrder, but leaves the delivery date of its category as it is.
    for (const TCategoryBox &box : CategoryBoxes())
        if (box.Box == TAdviceBox::Checked)
            order.SetDeliveryDate(box.Category, box.Date);
}

// The order of the product's supplier list decides: the first one accepted wins. Without a
// SupplierValid function the first entry that is not null is taken. 0 means no supplier, also for
// an unknown product or one without stock information.
int TOrderAdvice::FirstValidSupplier(const TProductInfo *product) const
{
    if (!product || !product->StockInfo)
        return 0;
    const auto &valid = FData.Setup().SupplierValid;
    for (const TSupplierInfo *supplier : product->StockInfo->Suppliers)
        if (supplier && (!valid || valid(supplier->ID)))
            return supplier->ID;
    return 0;
}

bool TOrderAdvice::CanBePlacedInOrder(const TProductInfo *product) const
{
    // An unknown product is not held back here, so callers have to cope with it: AddList skips it
    // when the order makes no line, and ImportData reports it.
    if (!product)
        return true;
    // A product with suppliers needs at least one that is valid here, in an emergency order too. A
    // product without any listed supplier passes this test.
    if (product->StockInfo && !product->StockInfo->Suppliers.empty()) {
        AdviceDebug(QStringLiteral("Order advice: looking for a supplier of PLU %1 valid here").arg(product->PLU()));
        const bool found = FirstValidSupplier(product) != 0;
        AdviceDebug(QStringLiteral("Order advice: PLU %1 %2").arg(product->PLU()).arg(found ? "has one" : "has none"));
        if (!found)
            return false;
    }
    if (IsEmergencyOrder())
        return true;
    for (const TCategoryBox &box : CategoryBoxes())
        if (box.Box != TAdviceBox::Unchecked && box.Category == product->Category)
            return true;
    return false;
}

// Merges one source's list into the order. Each line remembers under the source letter how many
// units that source asked for, while Qty counts packages; the removal works back from those units.
// With `useAdvise` the amount comes from StockAdvise, otherwise from the record's ToOrder.
void TOrderAdvice::AddList(const QList<TProductInfo *> &list, const QString &source, bool useAdvise, bool removeOld)
{
    TOrder &order = Order();
    const bool history = source == QLatin1String("H");
    const double portion = FSettings.OrderPackagePortion;
    if (removeOld) {
        const TAdviceUpdateBracket bracket(order);
        // Runs from the last line to the first, so that deleting a line does not shift the ones
        // still to be visited.
        for (int i = order.Count() - 1; i >= 0; --i) {
            TedOrderItem *line = order.Items(i);
            const int old = line->GetSourceQty(source);
            const int packQty = line->GetPackageQTY();
            if (old <= 0 || packQty == 0)
                continue;
            // The line holds more than this source's share, from another source or the user, so
            // only the share goes. With 20 old units, packages of 6 and Qty 5, the share rounds to
            // 3; 5 - 3 leaves 2, or 1 for history when the portion is below 0.33. A line with no
            // more than the share is deleted whole.
            if (line->Qty > int(std::nearbyint(double(old) / packQty))) {
                line->Qty -= AdviceFloorPackages(old, packQty);
                if (history && AdviceRemainder(old, packQty) > portion)
                    --line->Qty;
                line->SetSourceQty(source, 0);
            } else
                order.DeleteItem(i, true);
        }
    }

    // The locals below end in reverse order: the rows read ahead are forgotten first, then the
    // former user is put back, and only then do the notices go out for the finished lines. This
    // also holds when an exception ends the merge.
    const TAdviceUpdateBracket bracket(order);
    const TAdviceMergeUser mergeUser(order);
    const bool emergency = IsEmergencyOrder();
    std::vector<int> plus;
    plus.reserve(size_t(list.size()));
    // The product numbers are collected first so that the order can read all their rows in one
    // pass instead of seeking them for each AddItem.
    for (const TProductInfo *product : list)
        if (product)
            plus.push_back(product->PLU());
    order.ReadRowsAhead(std::move(plus));
    struct TForget {
        TOrder &Order;
        ~TForget() { Order.ForgetRowsAhead(); }
    } forget{order};
    for (TProductInfo *product : list) {
        if (!product)
            continue;
        TedOrderItem *line = nullptr;
        // The result is ignored on purpose: the line is set both for a new product and for one
        // already in the order, and the amount is added either way.
        order.AddItem(product->PLU(), 0, emergency, &line);
        if (!line)
            continue;
        const int amount = useAdvise ? StockAdvise(*product) : product->ToOrder;
        // Added to what is there rather than set, because the same product may occur more than
        // once in a list.
        line->SetSourceQty(source, line->GetSourceQty(source) + amount);
        AdviceDebug(QStringLiteral("Order advice: choosing the supplier of PLU %1").arg(product->PLU()));
        const int supplier = FirstValidSupplier(FProducts.SeekProduct(product->PLU()));
        line->SetSupplierID(supplier);
        AdviceDebug(QStringLiteral("Order advice: PLU %1 ordered from supplier %2").arg(product->PLU()).arg(supplier));
        const int packQty = line->GetPackageQTY();
        if (line->GetNotReOrdable() || packQty == 0)
            continue;
        line->Qty += AdviceFloorPackages(amount, packQty);
        // Only history rounds up by the portion. 20 units in packages of 6 give 3 packages, and a
        // remainder of 0.33 makes it 4 when the portion is 0.25; a menu amount of 20 stays at 3.
        if (history && AdviceRemainder(amount, packQty) > portion)
            ++line->Qty;
    }
}

int TOrderAdvice::GetStockValue(int stockID, int plu)
{
    if (!FRest)
        FRest = std::make_unique<TStockRest>(FData.Setup().StockPath);
    return FRest->Value(stockID, plu);
}

// Works out the shortages in a transfer document that serves only as a worksheet here and is not
// stored. Each limit of the destination's stock type becomes a line, and each line that falls
// short is handed to ImportData as if its barcode had been entered.
void TOrderAdvice::GetStocklevels()
{
    if (FSettings.Barcodes && !FSettings.Barcodes->Loaded())
        FSettings.Barcodes->LoadData([this](int maximum, int position) { FUser.Progress(maximum, position); }, &FProducts);
    const QString stockPath = FData.Setup().StockPath;
    TStockList stocks(stockPath);
    // Replaces any figures object left from an earlier run, so GetStockValue does not go on using
    // that one.
    FRest = std::make_unique<TStockRest>(stockPath);
    TTable limits;
    bool limitsOpen = false;
    try {
        limits.SetDatabaseName(stockPath);
        limits.SetTableName(QStringLiteral("rtStockLimits.DBF"));
        limits.SetReadOnly(true);
        limits.Open();
        // All three fields must exist. A table that cannot be opened or lacks one of them leaves
        // this false; the limits are then skipped and the advice goes on without them.
        limitsOpen = limits.FindField(QStringLiteral("PLU")) && limits.FindField(QStringLiteral("LEVEL_ID"))
                     && limits.FindField(QStringLiteral("MAX_QTY"));
    } catch (const std::exception &error) {
        AdviceDebug(QStringLiteral("Order advice: no stock limits: %1").arg(QString::fromUtf8(error.what())));
    }

    TTransDoc doc;
    doc.Products = &FProducts;
    doc.PackageList = &PackageList();
    if (FSettings.DefaultTransSrc != 0)
        if (TStock *source = stocks.Stock(FSettings.DefaultTransSrc)) {
            doc.SrcID = source->ID();
            doc.SrcName = source->Name();
            doc.SrcPath = source->Path;
        }
    if (FSettings.DefaultTransDst != 0)
        if (TStock *destination = stocks.Stock(FSettings.DefaultTransDst)) {
            doc.DstID = destination->ID();
            doc.DstName = destination->Name();
            doc.DstPath = destination->Path;
            doc.DstType = destination->StockType;
        }
    // The limit rows are matched by the destination's stock type, so without a destination or a
    // type there is nothing to compare. A source stock is not required.
    if (doc.DstID != 0 && doc.State == 0 && doc.DstType != 0 && limitsOpen) {
        TField &plu = limits.FieldByName(QStringLiteral("PLU"));
        TField &level = limits.FieldByName(QStringLiteral("LEVEL_ID"));
        TField &maxQty = limits.FieldByName(QStringLiteral("MAX_QTY"));
        for (limits.First(); !limits.Eof(); limits.Next()) {
            if (level.AsInteger() != doc.DstType || maxQty.AsInteger() <= 0)
                continue;
            TTransItem *line = doc.AddItem(plu.AsInteger());
            if (!line)
                continue;
            line->SrcQty = GetStockValue(doc.SrcID, line->ID());
            line->DstQty = GetStockValue(doc.DstID, line->ID());
            line->MaxDst = maxQty.AsInteger();
            // Tops up to the limit: a maximum of 20 with 14 in stock advises 6, and 25 in stock
            // advises 0. The source's quantity is filled in but does not restrict the advice.
            line->Advise = line->MaxDst > line->DstQty ? line->MaxDst - line->DstQty : 0;
        }
    }
    // Cleared on each run, also when there is nothing to import, so the log describes the latest
    // run only.
    FStockLevelLog.clear();
    for (int i = 0; i < doc.Count(); ++i) {
        TTransItem *line = doc.Items(i);
        if (line->Advise < 1)
            continue;
        const QString code = line->Product && line->Product->StockInfo ? line->Product->StockInfo->Barcode : QString();
        // The line number is the position in the transfer document, counting the lines skipped
        // above. Messages go into the log instead of popping up one by one, but ImportData's
        // questions are still put to the user.
        ImportData(code, line->Advise, i + 1, &FStockLevelLog);
    }
}

void TOrderAdvice::ReadBarcodes()
{
    FBarcodesRead = true;
    TTable &table = FData.BarcodeTable();
    TField &code = table.FieldByName(QStringLiteral("C_BARCODE"));
    TField &plu = table.FieldByName(QStringLiteral("N_PLU"));
    // These two columns are optional. Where one is absent its value is 0: no particular package,
    // and a quantity that ImportData reads as 1.
    TField *package = table.FindField(QStringLiteral("PACKAGEID"));
    TField *qty = table.FindField(QStringLiteral("QTY"));
    for (table.First(); !table.Eof(); table.Next()) {
        const QString key = code.AsString().trimmed();
        // The first row of a barcode wins; later duplicates and empty codes are passed over.
        if (!key.isEmpty() && !FBarcodes.contains(key))
            FBarcodes.insert(key, TBarcode{plu.AsInteger(), package ? package->AsInteger() : 0, qty ? qty->AsInteger() : 0});
    }
}

// Takes in one barcode entry: finds the product, checks that it may be ordered, turns the entry
// into units and then into packages on a new or an existing line. Problems go to `log` when there
// is one, otherwise to the user as warnings. A `lineNr` of 0 leaves the line number out of the
// messages.
void TOrderAdvice::ImportData(QString code, int qty, int lineNr, QStringList *log)
{
    const auto report = [&](const QString &text) {
        if (log)
            *log << text;
        else
            FUser.Warn(text);
    };
    const QString prefix = lineNr != 0 ? QStringLiteral("%1 %2:").arg(Translate(QStringLiteral("LINE"))).arg(lineNr) : QString();
    code = code.trimmed();
    PriceBarDecoder().Decode(code);
    if (qty == 0)
        qty = 1;
    if (!FBarcodesRead)
        ReadBarcodes();
    const auto found = FBarcodes.constFind(code);
    if (code.isEmpty() || found == FBarcodes.cend()) {
        report(prefix + Translate(QStringLiteral("Unknown barcode : ")) + code);
        return;
    }
    const int plu = found->PLU, packageID = found->PackageID;
    const int packQty = found->Qty != 0 ? found->Qty : 1;
    TProductInfo *product = FProducts.SeekProduct(plu);
    const QString name = product ? product->LongName : QString();
    if (!CanBePlacedInOrder(product)) {
        report(Translate(QStringLiteral("Product cannot be ordered due to selected categories:")) + u' ' + name);
        return;
    }
    // The units the entry stands for, in 64 bits: one below 0 or beyond a line is refused.
    int units = 0;
    QString refused;
    if (!AddImportUnits(units, qty, packQty, &refused)) {
        report(prefix + name + QStringLiteral(" - ") + refused);
        return;
    }
    TOrder &order = Order();
    TedOrderItem *line = nullptr;
    // Entered units as packages of `items`: half up, at least one.
    const auto packages = [&](int items) {
        // Adding 0.5 and truncating rounds half up: 15 units in packages of 6 give 3, and 14 give
        // 2. 2 units would give 0 and are raised to 1. Without a package size the units are taken
        // as they are.
        const int converted = items > 0 ? int(std::trunc(double(units) / items + 0.5)) : units;
        return converted == 0 ? 1 : converted;
    };
    // Three outcomes: true with a line is a new line, false with a line is one the order already
    // had, and no line means the product could not be added.
    if (order.AddItem(plu, packageID, IsEmergencyOrder(), &line) && line) {
        line->SelectPackage(packageID);
        if (!line->Condition()) {
            // Starts as consent, so that after one "yes to all" the question is skipped. That
            // answer is kept in CreateImportedDelivery and therefore also holds for the entries
            // that follow.
            IOrderAdviceUser::TAnswer answer = IOrderAdviceUser::YesToAll;
            if (!CreateImportedDelivery) {
                answer = FUser.AskCreateCondition(name + u'\n'
                                                  + Translate(QStringLiteral("Product does not have delivery conditions for this suplier"))
                                                  + u'\n' + Translate(QStringLiteral("Do you want to create it?")));
                if (answer == IOrderAdviceUser::YesToAll)
                    CreateImportedDelivery = true;
            }
            if (answer == IOrderAdviceUser::No) {
                // The entry is ignored: the line made for it goes again.
                order.DeleteItem(order.Count() - 1, true);
                report(prefix + name + QStringLiteral(" - ") + Translate(QStringLiteral("No delivery conditions, ignored")));
                return;
            }
            auto condition = std::make_unique<TOrderDeliveryItem>();
            // The condition is made for the order's own supplier and the package of the barcode.
            condition->VendorID = order.SupplierID();
            condition->PackageID = packageID;
            try {
                FData.CreateDeliveryConditions(*line, std::move(condition));
            } catch (const std::exception &error) {
                // The new line is the last one. It is taken out again so that a failed creation
                // leaves no line behind, and the import can go on with the next entry.
                order.DeleteItem(order.Count() - 1, true);
                report(prefix + QString::fromUtf8(error.what()));
                return;
            }
        }
        // The condition is asked for again, as it may have been created just above. QtyProduct is
        // derived from Qty and so has to follow it.
        line->Qty = packages(line->Condition() ? line->Condition()->PackQty : 0);
        line->QtyProduct = line->GetItemsQty();
        FUser.LineChanged();
    } else if (line) {
        if (!FUser.AskAddQuantity(name + u'\n' + Translate(QStringLiteral("Product is already in order")) + u'\n'
                                  + Translate(QStringLiteral("Do you want to add quantity?"))))
            return;
        if (const TOrderDeliveryItem *condition = line->Condition()) {
            const int items = condition->PackQty;
            // Adding to an existing line rounds up, where a new line rounds half up: 13 units in
            // packages of 6 add 3 packages here, but would start a new line with 2. A sum that is
            // refused is reported and the entry ends there.
            if (!AddUnits(line->Qty, items > 0 ? units / items + (units % items != 0 ? 1 : 0) : units, &refused)) {
                report(prefix + name + QStringLiteral(" - ") + refused);
                return;
            }
            line->QtyProduct = line->GetItemsQty();
            FUser.LineChanged();
        }
    } else
        report(prefix + Translate(QStringLiteral("Can not add product with PLU = ")) + QString::number(plu));
}

// Writes the present choices into the order, replacing what was stored. Options switched off in
// the settings are left out, so that reading back does not touch them. Weeks that are not a number
// are stored as 0.
void TOrderAdvice::GetAdviseControls()
{
    QJsonObject json;
    if (FSettings.UseFormerOrders) {
        json.insert(QStringLiteral("UseHistory"), Controls.UseHistory);
        json.insert(QStringLiteral("NumWeeks"), Controls.Weeks.trimmed().toInt());
    }
    if (FSettings.UseMenuOrder) {
        json.insert(QStringLiteral("UseMenu"), Controls.UseMenu);
        json.insert(QStringLiteral("FromDate"), Controls.MenuFrom.toString(QStringLiteral("yyyy-MM-dd")));
        json.insert(QStringLiteral("UntilDate"), Controls.MenuUntil.toString(QStringLiteral("yyyy-MM-dd")));
    }
    if (!IsEmergencyOrder()) {
        for (const TCategoryBox &box : CategoryBoxes())
            if (box.Box != TAdviceBox::Unchecked)
                json.insert(QStringLiteral("CatSavedDate%1").arg(box.Category), box.Date.toString(QStringLiteral("yyyyMMdd")));
    }
    Order().AdviseProperties = QStringList{QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented))};
}

void TOrderAdvice::SetAdviseControls()
{
    // Text that is not a JSON object reads as an empty one: nothing changes.
    const QJsonObject json = AdviceJson(Order().AdviseProperties);
    // The history and menu boxes are restored only for an order that can no longer be edited, to
    // show how it was made. For an open order they stay as they are, while weeks and menu dates
    // are taken over in both cases.
    if (Order().ReadOnly()) {
        if (json.contains(QStringLiteral("UseHistory")))
            Controls.UseHistory = json.value(QStringLiteral("UseHistory")).toBool();
        if (json.contains(QStringLiteral("UseMenu")))
            Controls.UseMenu = json.value(QStringLiteral("UseMenu")).toBool();
    }
    if (json.contains(QStringLiteral("NumWeeks")))
        Controls.Weeks = QString::number(json.value(QStringLiteral("NumWeeks")).toInt());
    const auto date = [&json](const char *key, QDate &target) {
        // A missing or unreadable date leaves the control's present value alone.
        const QDate read = QDate::fromString(json.value(QLatin1String(key)).toString(), QStringLiteral("yyyy-MM-dd"));
        if (read.isValid())
            target = read;
    };
    date("FromDate", Controls.MenuFrom);
    date("UntilDate", Controls.MenuUntil);
}

// Reads back the date that GetAdviseControls stored for a category: four digits of year, two of
// month, two of day. A missing key, a text under eight characters, a part that is not a number or
// an impossible date gives the general delivery date instead.
QDate TOrderAdvice::ReadSavedDelivDate(int catID) const
{
    const QString text = AdviceJson(Order().AdviseProperties).value(QStringLiteral("CatSavedDate%1").arg(catID)).toString();
    bool yearOk = false, monthOk = false, dayOk = false;
    const QDate saved(text.mid(0, 4).toInt(&yearOk), text.mid(4, 2).toInt(&monthOk), text.mid(6, 2).toInt(&dayOk));
    return text.size() >= 8 && yearOk && monthOk && dayOk && saved.isValid() ? saved : Controls.DeliveryDate;
}
