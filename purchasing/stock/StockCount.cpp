/*
 * Creates stock counts and takes one count through opening, importing, saving and accepting. A
 * count is one row of the header table plus a detail table of its own, named after the count's
 * number. CreateCount works out its lines first and then writes both tables under the header's
 * lock. TStockCountEntry::Open has to come before the other steps of an entry: it loads the lines
 * and remembers the header's version and a digest of the stored rows. Save and Accept go through
 * Hold, which compares both again under the lock, so that a count changed elsewhere is refused,
 * not overwritten.
 */
#include "purchasing/stock/StockCount.h"

#include "core/CSVEditor.h"
#include "core/DravikData.h"
#include "core/MoneyHelpers.h"
#include "foundation/LanguageManager.h"
#include "menus/StockRest.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/db/TableFile.h"
#include "products/GroupsList.h"
#include "products/PriceBarCode.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"
#include "products/StockInfo.h"
#include "purchasing/StockTables.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>

namespace StockCount {

namespace {

const QString CreateOperation = QStringLiteral("create the stock count");
const QString SaveOperation = QStringLiteral("save the stock count");
const QString AcceptOperation = QStringLiteral("accept the stock count");

// Opens with EStockCheckError as the error type, which is the one type that TStockCountEntry::Open
// catches around its calls.
void OpenOrFail(TTable &table, const QString &folder, const QString &name, const QString &operation, bool readOnly = false)
{
    StockTables::OpenTable<EStockCheckError>(table, folder, name, QString(), readOnly, operation);
}

// Runs `body`, turning a failure of the table layer into EStockCheckError naming the table.
template <class Body>
void OnTable(const QString &operation, const QString &name, Body body)
{
    try {
        body();
    } catch (const EStockCheckError &) {
        // This error already names its operation and table; going through the handler below would
        // wrap one message in another.
        throw;
    } catch (const std::exception &error) {
        throw EStockCheckError(StockTables::Failure(operation, name, QString::fromUtf8(error.what())));
    }
}

// Reads a number from either a numeric or a text field. Text is trimmed first, so " 42 " gives 42,
// and text that is no number gives 0.
int IntAt(TTable &table, int index)
{
    TField &field = table.Fields(index);
    return field.DataType() == ftString ? field.AsString().trimmed().toInt() : field.AsInteger();
}

Money MoneyAt(TTable &table, int index) { return Money::FromRaw(table.Fields(index).AsCurrencyRaw()); }

// The rows of a count's table as they are stored, deleted ones with their mark: a count's header
// keeps no stamp of a change of its lines, so these stand for it.
QByteArray RowsDigest(TTable &table)
{
    // The table must be open. Records are taken by their position in the file from 1 on, so a
    // moved, added or newly marked row changes the result as much as an edited one. A table
    // without rows still gives a digest that is not null, which Hold relies on to tell "no rows"
    // from "no table seen".
    TTableFile &file = *table.File();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (qint64 recNo = 1, count = file.RecordCount(); recNo <= count; ++recNo)
        hash.addData(QByteArrayView(file.Record(recNo), file.RecordSize()));
    return hash.result();
}

} // namespace

QString HeaderTableName() { return QStringLiteral("rtStockCheck.DBF"); }
// Number 12 gives StkChk_12.DBF. The name is derived and not stored in the header row, so the
// number is the only link between the two tables.
QString DetailTableName(int id) { return QStringLiteral("StkChk_%1.DBF").arg(id); }

QString ChangedMeanwhile(int storedState)
{
    // -1 stands for a header row that is gone and is passed by callers, not read from a table. 2
    // and every other value end in the default.
    switch (storedState) {
    case -1: return Translate(QStringLiteral("the count has been deleted meanwhile"));
    case 0: return Translate(QStringLiteral("the count has been changed meanwhile"));
    case 1: return Translate(QStringLiteral("the count has been accepted meanwhile"));
    default: return Translate(QStringLiteral("the count has been closed meanwhile"));
    }
}

TFolders TFolders::Program()
{
    // Without a data module the folders keep their defaults. Products and Groups are not set here;
    // where they are null, the program's own lists are used instead.
    TFolders folders;
    if (const TDravikData *data = DravikData()) {
        folders.Stock = data->StockPath;
        folders.Data = data->DataPath;
        folders.Retail = data->RetailPath;
    }
    return folders;
}

// --- cost per item

TStockCountCosts::TStockCountCosts(const QString &dataFolder, const QString &retailFolder, TProductsList *products,
                                   TGroupsList *groups)
    : FProducts(products ? products : ProductsList()), FGroups(groups ? groups : GroupsList())
{
    // Reads the whole product table into FRows once, so that later cost questions need no table. A
    // failure here raises, while the table of average costs further down may be absent.
    const QString name = QStringLiteral("PRODUCT.DBF");
    TTable table;
    OpenOrFail(table, dataFolder, name, QStringLiteral("read the products' costs"), true);
    OnTable(QStringLiteral("read the products' costs"), name, [&] {
        // The fields are read by position, not by name, so a table too short for them is refused
        // before its first row is read.
        if (table.FieldCount() <= PR_EX_UPMARK1)
            throw Exception(QStringLiteral("the table has %1 fields").arg(table.FieldCount()));
        for (table.First(); !table.Eof(); table.Next()) {
            TCostRow row;
            row.Group = table.Fields(PR_GROUP).AsString().trimmed();
            row.VatID = IntAt(table, PR_VATID);
            row.FixedCost = MoneyAt(table, PR_FIX_COST);
            // The mode is the field directly behind the fixed cost. Cost() chooses its formula by
            // it.
            row.Mode = IntAt(table, PR_FIX_COST + 1);
            row.JobCost = MoneyAt(table, PR_JOB_COST);
            row.VarCostPercent = MoneyAt(table, PR_VAR_COST);
            row.Upmark = MoneyAt(table, PR_EX_UPMARK1);
            row.Price1 = MoneyAt(table, PR_PRICE1);
            // When a PLU occurs twice the later row replaces the earlier one.
            FRows.insert(IntAt(table, PR_PLU), row);
        }
    });
    TTable average;
    average.SetDatabaseName(retailFolder);
    average.SetTableName(QStringLiteral("rtStockItem.DBF"));
    // Without this table AverageCost stays unset, and products in mode 3 then cost 0.
    if (!average.Exists())
        return;
    OpenOrFail(average, retailFolder, average.TableName(), QStringLiteral("read the products' costs"), true);
    OnTable(QStringLiteral("read the products' costs"), average.TableName(), [&] {
        TField &plu = average.FieldByName(QStringLiteral("PLU"));
        TField &cost = average.FieldByName(QStringLiteral("N_COST"));
        for (average.First(); !average.Eof(); average.Next()) {
            auto found = FRows.find(plu.AsInteger());
            // Here the first row of a PLU counts, and later ones do not overwrite it. Rows for a
            // PLU that the product table lacks are passed over.
            if (found != FRows.end() && !found->AverageCost)
                found->AverageCost = Money::FromRaw(cost.AsCurrencyRaw());
        }
    });
}

Money TStockCountCosts::Cost(int plu, TCostRounding rounding, Money salePrice) const
{
    // Collects what the formula needs from the loaded row, the product list and the group list,
    // then hands over to the overload below. An unknown PLU costs 0 and raises nothing, so callers
    // that care ask Has() first.
    const auto found = FRows.constFind(plu);
    if (found == FRows.cend())
        return Money();
    TProductInfo *product = FProducts ? FProducts->SeekProduct(plu) : nullptr;
    const Money supplierCost = product && product->StockInfo ? product->StockInfo->GetCost() : Money();
    Money groupUpmark;
    bool isNumber = false;
    // The group is kept as text; if it is no number, or no such group exists, the group's upmark
    // stays 0.
    const int group = found->Group.toInt(&isNumber);
    if (isNumber && FGroups)
        if (const TGroupData *data = FGroups->SeekGroup(group))
            groupUpmark = data->n_Upmark;
    // Without a data module amounts are rounded to 2 decimals.
    const TDravikData *data = DravikData();
    return Cost(*found, rounding, salePrice, supplierCost, groupUpmark, data ? data->CurrencyDecimals : 2);
}

// Works on its arguments and the VAT rate alone, without the lists or tables, so the caller has to
// supply the supplier cost and the group's upmark even where the mode ends up ignoring them.
Money TStockCountCosts::Cost(const TCostRow &row, TCostRounding rounding, Money salePrice, Money supplierCost,
                             Money groupUpmark, int currencyDecimals)
{
    const auto round = [&](Money value) {
        // A new count keeps 4 decimals, while a line added during entry is rounded to the decimals
        // of the currency and by another rule. The same product can therefore get slightly
        // different costs on the two paths.
        return rounding == TCostRounding::Creation ? value.Round(4, Money::Rounding::HalfAwayFromZero)
                                                   : value.Round(currencyDecimals, Money::Rounding::AwayFromZero);
    };
    const Money hundred = Money::FromInt(100);
    switch (row.Mode) {
    case 0:
    case 4: {
        // The percentage applies to fixed and job cost together, and only the surcharge is
        // rounded. With 10 fixed, 2 job cost and 5 percent the result is 12 + 0.60 = 12.60.
        const Money base = row.FixedCost + row.JobCost;
        return base + round(base.Mul(row.VarCostPercent, Money::Rounding::HalfAwayFromZero)
                                .Div(hundred, Money::Rounding::HalfAwayFromZero));
    }
    case 3:
        return row.AverageCost.value_or(Money());
    case 5:
    case 7: {
        // At creation the stored first price is used and the salePrice argument is ignored; at
        // entry it is the price of the line itself, so two lines of one product can differ in
        // cost.
        const Money price = rounding == TCostRounding::Creation ? row.Price1 : salePrice;
        // Takes the VAT out of the price, then the upmark as a share of the net price. A price of
        // 11.90 at a rate of 0.19 is 10.00 net, and an upmark of 30 leaves 10 * 70 / 100 = 7.00.
        const Money net = price.Div(Money::FromInt(1) + GetVatPercent(row.VatID), Money::Rounding::HalfAwayFromZero);
        // A product upmark of 0 means "not set" and gives way to the group's.
        const Money percentage = row.Upmark.IsZero() ? groupUpmark : row.Upmark;
        return round(net.Mul(hundred - percentage, Money::Rounding::HalfAwayFromZero)
                         .Div(hundred, Money::Rounding::HalfAwayFromZero));
    }
    default:
        // Takes in each mode not listed above, among them 1, 2 and 6. This cost is passed on
        // unrounded.
        return supplierCost;
    }
}

// --- creating a count

namespace {

// The order-history rows of a location in table order: PLU and the quantity ordered at most.
std::vector<std::pair<int, int>> HistoryOf(const QString &stockFolder, int location)
{
    // Keeps table order and does not merge, so an item listed twice for the location comes back
    // twice.
    std::vector<std::pair<int, int>> rows;
    const QString name = QStringLiteral("StockCheck.DB");
    TTable table;
    OpenOrFail(table, stockFolder, name, CreateOperation, true);
    OnTable(CreateOperation, name, [&] {
        TField &stock = table.FieldByName(QStringLiteral("stockid"));
        TField &item = table.FieldByName(QStringLiteral("ItemID"));
        TField &most = table.FieldByName(QStringLiteral("MAXQTY"));
        for (table.First(); !table.Eof(); table.Next())
            if (stock.AsInteger() == location)
                rows.emplace_back(item.AsInteger(), most.AsInteger());
    });
    return rows;
}

// One line worked out in full before any table is opened for writing. What a fill does not set
// stays 0.
struct TNewLine {
    int PLU = 0, TechStock = 0, StockQty = 0, Qty = 0;
    Money Cost, Price;
};

std::vector<TNewLine> NewLines(const TFolders &folders, int location, TFill fill)
{
    std::vector<TNewLine> lines;
    // Leaves before the costs are read, so an empty count can be made even when the product table
    // does not read.
    if (fill == TFill::Empty)
        return lines;
    const TStockCountCosts costs(folders.Data, folders.Retail, folders.Products, folders.Groups);
    const auto line = [&](int plu) {
        TNewLine made;
        made.PLU = plu;
        made.Cost = costs.Cost(plu, TCostRounding::Creation);
        made.Price = costs.Price1(plu);
        return made;
    };
    if (fill == TFill::History) {
        for (const auto &[plu, most] : HistoryOf(folders.Stock, location))
            if (costs.Has(plu)) {
                // Only the quantity from the history is filled in; StockQty and Qty stay 0. A PLU
                // missing from the product table gets no line, here as in the fill from the stock
                // below.
                lines.push_back(line(plu));
                lines.back().TechStock = most;
            }
        return lines;
    }
    const TStockRest rest(folders.Stock);
    // An unreadable table has to stop the creation, as it would otherwise look like a location
    // without stock.
    if (!rest.Active())
        throw EStockCheckError(StockTables::Failure(CreateOperation, TStockRest::TableName(),
                                                    Translate(QStringLiteral("The table does not read."))));
    for (const auto &[plu, row] : rest.RowsOf(location))
        if (costs.Has(plu)) {
            lines.push_back(line(plu));
            lines.back().TechStock = row.TechStock;
            lines.back().StockQty = row.Value;
            // A recorded difference is carried over as the counted quantity: a value of 10 with a
            // difference of -3 gives 7. Without a difference the quantity starts at 0, not at the
            // value.
            lines.back().Qty = row.Difference != 0 ? row.Value + row.Difference : 0;
        }
    return lines;
}

} // namespace

int CreateCount(const TFolders &folders, int location, const QString &description, TFill fill, const QDate &today)
{
    // Everything that reads comes first, so a table that does not read leaves no trace.
    const std::vector<TNewLine> lines = NewLines(folders, location, fill);

    TTable header;
    OpenOrFail(header, folders.Stock, HeaderTableName(), CreateOperation);
    // The number is read, and the header row written, under the header table's lock, so two
    // programs never make one number; after the highest number, not the last row's, so a row
    // another program appended out of order never makes a number twice.
    TDocumentSaveAs<EStockCheckError> save(CreateOperation, header);
    save.Begin();
    int id = 0;
    save.Step(HeaderTableName(), [&] {
        // Starting from 0, an empty table leads to number 1; with the numbers 3, 9 and 5 stored,
        // the next one asked for is 10.
        TField &number = header.FieldByName(QStringLiteral("ID"));
        for (header.First(); !header.Eof(); header.Next())
            id = std::max(id, number.AsInteger());
    });
    save.UseNewNumber(id + 1);
    id = save.ID();
    // The detail table comes before the header row that names it. No header names this number:
    // a table found under it was left by a creation cut short and is replaced.
    const QString detailName = DetailTableName(id);
    // Declared outside the try block because the handler needs it to close the table and to find
    // the file to remove.
    TTable detail;
    detail.SetDatabaseName(folders.Stock);
    detail.SetTableName(detailName);
    try {
        save.Step(detailName, [&] {
            StockCheck::CreateCountTable(folders.Stock, detailName);
            detail.Open();
            // The lines join the change that also carries the header row. The table can only join
            // once it has been created and opened.
            save.Change().Begin({&detail});
            for (const TNewLine &line : lines) {
                detail.Append();
                detail.FieldByName(QStringLiteral("PLU")).SetAsInteger(line.PLU);
                detail.FieldByName(QStringLiteral("TECHSTOCK")).SetAsInteger(line.TechStock);
                detail.FieldByName(QStringLiteral("STOCKQTY")).SetAsInteger(line.StockQty);
                detail.FieldByName(QStringLiteral("COST")).SetAsCurrencyRaw(line.Cost.Raw());
                detail.FieldByName(QStringLiteral("QTY")).SetAsInteger(line.Qty);
                // Even a line that starts with a quantity has not been confirmed by anyone yet.
                detail.FieldByName(QStringLiteral("CHECKED")).SetAsBoolean(false);
                detail.FieldByName(QStringLiteral("SALEPRICE")).SetAsCurrencyRaw(line.Price.Raw());
                save.Change().Post(detail);
            }
        });
        save.CommitKeepingState([&](TTable &h) {
            h.FieldByName(QStringLiteral("NAME")).SetAsString(description);
            h.FieldByName(QStringLiteral("STOCKID")).SetAsInteger(location);
            h.FieldByName(QStringLiteral("CKDATE")).SetAsDate(today);
        });
    } catch (...) {
        // Nothing of the change was written: the table made for it goes too.
        save.Change().Cancel();
        // Closed before the removal, since Windows does not normally delete a file that is still
        // open.
        detail.Close();
        QFile::remove(detail.FullPath());
        throw;
    }
    return id;
}

QString AcceptingUser(const std::optional<TUserNames> &user, int userID)
{
    // User 0 without a record is the built-in supervisor, whose name is not translated; any other
    // number without a record is reported as unknown.
    if (!user)
        return userID == 0 ? QStringLiteral("Supervisor") : Translate(QStringLiteral("unknown"));
    // Joins the name parts that are present with single spaces, so a missing middle name leaves no
    // gap.
    QString name = user->First.trimmed();
    for (const QString &part : {user->Middle.trimmed(), user->Last.trimmed()})
        if (!part.isEmpty())
            name += QLatin1Char(' ') + part;
    // With an empty first name the loop leaves a space in front, which goes here. If no part is
    // filled, the user's Name field stands in.
    name = name.trimmed();
    return name.isEmpty() ? user->Name.trimmed() : name;
}

QString BackupFolder(const QString &detailFolder, const QDate &today)
{
    // One folder per month, with the month in two digits: March 2024 ends in "2024/03/".
    return QDir(detailFolder).filePath(QStringLiteral("%1/%2/").arg(today.year()).arg(today.month(), 2, 10, QLatin1Char('0')));
}

std::vector<TImportEntry> ReadImportFiles(const QStringList &files, QStringList &log)
{
    std::vector<TImportEntry> entries;
    for (const QString &path : files) {
        QList<TCSVLine> lines;
        QStringList refused;
        if (!ReadQuantityFile(path, lines, &refused))
            continue;
        // Lines without a barcode are left out but still counted, so the numbers follow the list.
        // Numbering starts at 1 because ImportData takes 0 to mean "no line number".
        for (int i = 0; i < lines.size(); ++i)
            if (!lines[i].Barcode.isEmpty())
                entries.push_back({lines[i].Barcode, lines[i].Qty, i + 1});
        for (const QString &reason : std::as_const(refused))
            log << QStringLiteral("%1 : %2").arg(QFileInfo(path).fileName(), reason);
    }
    return entries;
}

} // namespace StockCount

// --- entry


TStockCountEntry::TStockCountEntry(const StockCount::TFolders &folders) : FFolders(folders)
{
    FData = std::make_unique<TStockCheckData>(folders.Retail, folders.Data);
    FData->Products = folders.Products;
    FData->Groups = folders.Groups;
}

TStockCountEntry::~TStockCountEntry() = default;

bool TStockCountEntry::Open(int id)
{
    // Returns false when the header table does not read or has no such count. A detail table in
    // use elsewhere raises instead, so the caller can tell the two apart.
    TTable header;
    try {
        StockCount::OpenOrFail(header, FFolders.Stock, StockCount::HeaderTableName(), QStringLiteral("open the stock count"), true);
        if (!header.Locate(QStringLiteral("ID"), {id}))
            return false;
    } catch (const EStockCheckError &) {
        return false;
    }
    FID = id;
    FLocation = header.FieldByName(QStringLiteral("STOCKID")).AsInteger();
    Description = header.FieldByName(QStringLiteral("NAME")).AsString().trimmed();
    Date = header.FieldByName(QStringLiteral("CKDATE")).AsDate();
    // Accepted and closed counts alike can only be looked at; Save and Accept both return early on
    // this flag.
    FReadOnly = header.FieldByName(QStringLiteral("STATE")).AsInteger() > 0;
    // Hold compares this with the stored row later, so it has to come from the same reading as the
    // fields above.
    FVersion = DocumentSave::ReadVersion(header);
    try {
        FCosts = std::make_unique<StockCount::TStockCountCosts>(FFolders.Data, FFolders.Retail, FFolders.Products, FFolders.Groups);
    } catch (const EStockCheckError &) {
        FCosts.reset();   // lines added then cost 0
    }
    FRest = std::make_unique<TStockRest>(FFolders.Stock);
    ReadBarcodes();

    TTable detail;
    detail.SetDatabaseName(FFolders.Stock);
    detail.SetTableName(StockCount::DetailTableName(id));
    // A count without a detail table opens with no lines and no digest is taken. OpenDetail
    // creates the table when the count is first written.
    if (!detail.Exists())
        return true;
    try {
        // Exclusively: a count another program has open is not taken.
        detail.SetExclusive(true);
        detail.Open();
    } catch (const std::exception &) {
        throw EStockCheckError(Translate(QStringLiteral("Cannot open document: It is being used by another person or program.")));
    }
    FData->LoadItems(detail);
    // Taken from the same open table as the lines, so digest and lines describe one state. The
    // table is local to this method and later commands open it anew, which is why Hold has to
    // compare.
    FRowsSeen = StockCount::RowsDigest(detail);
    return true;
}

void TStockCountEntry::ReadBarcodes()
{
    TTable table;
    table.SetDatabaseName(FFolders.Retail);
    table.SetTableName(QStringLiteral("rtBarcode.DBF"));
    try {
        table.SetReadOnly(true);
        table.Open();
        TField &code = table.FieldByName(QStringLiteral("C_BARCODE"));
        TField &plu = table.FieldByName(QStringLiteral("N_PLU"));
        // This field may be missing from the table; the quantity is then 0 for each barcode.
        TField *qty = table.FindField(QStringLiteral("QTY"));
        for (table.First(); !table.Eof(); table.Next()) {
            // Trimmed as ImportData trims its code; otherwise padded table values would not match.
            // The first row of a barcode wins.
            const QString key = code.AsString().trimmed();
            if (!FBarcodes.contains(key))
                FBarcodes.insert(key, TBarcode{plu.AsInteger(), qty ? qty->AsInteger() : 0});
        }
        // Set only after the last row, so a table that fails halfway never counts as open.
        FBarcodesOpen = true;
    } catch (const std::exception &) {
        FBarcodes.clear();   // the scanner stays off
    }
}

TStockCheckItem *TStockCountEntry::AppendProduct(TProductInfo *product, Money salePrice)
{
    // A line is identified by product and price together, so one product sold at two prices has
    // two lines. A line that exists comes back untouched, with its quantity and cost as they are.
    if (TStockCheckItem *item = FData->FindProduct(product, salePrice))
        return item;
    TStockCheckItem *item = FData->MakeItem(product);
    // Without stock data, both stock quantities start from an empty row.
    const TStockRest::TRow row = FRest ? FRest->Row(FLocation, product->PLU()) : TStockRest::TRow{};
    item->TechQty = row.TechStock;
    item->StockQty = row.Value;
    item->StockCost = FCosts ? FCosts->Cost(product->PLU(), StockCount::TCostRounding::Entry, salePrice) : Money();
    // Later searches by product and price find the line through this value.
    item->SetSalePrice(salePrice);
    return item;
}

QString TStockCountEntry::ImportData(const QString &code, int qty, int line)
{
    const QString prefix = line != 0 ? QStringLiteral("%1 %2:").arg(Translate(QStringLiteral("LINE"))).arg(line) : QString();
    QString decoded = code.trimmed();
    Money price;
    // The decoder works on its own copy of the code, and the search below uses what it leaves
    // there, while messages show the code as it was given. A decoded price of 0 counts as no
    // price, and the product's first price is taken instead.
    const bool priced = PriceBarDecoder().Decode(decoded, &price) && !price.IsZero();
    const auto found = FBarcodes.constFind(decoded);
    if (found == FBarcodes.cend())
        return prefix + Translate(QStringLiteral("Unknown barcode : ")) + code;
    TProductsList *products = FFolders.Products ? FFolders.Products : ProductsList();
    TProductInfo *product = products ? products->SeekProduct(found->PLU) : nullptr;
    if (!product)
        return prefix + Translate(QStringLiteral("Can not add product with PLU = ")) + QString::number(found->PLU);
    if (!priced)
        price = product->GetProductPrice(1);
    // A count the line can not mean (below 0, or more than a count holds) is refused before a
    // line is made for it.
    TStockCheckItem *existing = FData->FindProduct(product, price);
    // Goes in as the present quantity of the line and comes out as the new total, which is why
    // SetQty below replaces and does not add.
    int counted = existing ? existing->Qty() : 0;
    QString reason;
    if (!AddImportUnits(counted, qty, found->Qty, &reason))
        return prefix + reason;
    // Reached only after every refusal is ruled out, so a rejected import leaves no empty line
    // behind.
    AppendProduct(product, price)->SetQty(counted);
    return QString();
}

void TStockCountEntry::OpenDetail(TTable &detail, const QString &operation)
{
    // Accept passes the same table through Hold twice; the second time it is already open.
    if (detail.Active())
        return;
    const QString name = StockCount::DetailTableName(FID);
    detail.SetDatabaseName(FFolders.Stock);
    detail.SetTableName(name);
    if (!detail.Exists())
        StockCount::OnTable(operation, name, [&] { StockCheck::CreateCountTable(FFolders.Stock, name); });
    StockCount::OpenOrFail(detail, FFolders.Stock, name, operation);
}

void TStockCountEntry::OpenHeader(TTable &header, const QString &operation)
{
    StockCount::OpenOrFail(header, FFolders.Stock, StockCount::HeaderTableName(), operation);
}

void TStockCountEntry::Hold(TDocumentSave &save, TTable &detail)
{
    save.Begin();
    // A false result is reported as a deleted count. For other differences in state or version,
    // the function handed over supplies the text.
    if (!save.Hold(FID, FVersion, StockCount::ChangedMeanwhile))
        save.Fail(StockCount::HeaderTableName(), StockCount::ChangedMeanwhile(-1));
    // The detail table after the header: every writer of counts takes the header table's lock
    // first, so the table of a count that is there is made, read and written under it alone.
    OpenDetail(detail, save.Operation());
    // Rows written elsewhere since they were read would be taken by position for other lines.
    QByteArray seen;
    save.Step(detail.TableName(), [&] {
        // The table joins the change before it is digested, so the comparison is made on the rows
        // that the following write will meet.
        save.Change().Begin({&detail});
        seen = StockCount::RowsDigest(detail);
    });
    // A null digest means that Open found no detail table, so there is nothing to compare with.
    if (!FRowsSeen.isNull() && seen != FRowsSeen)
        save.Fail(detail.TableName(), StockCount::ChangedMeanwhile(0));
}

void TStockCountEntry::Save()
{
    // A count that is accepted or closed is left alone without a message.
    if (FReadOnly)
        return;
    TTable detail, header;
    OpenHeader(header, StockCount::SaveOperation);
    // The lines and the description go in as one change, the header last.
    TDocumentSaveAs<EStockCheckError> save(StockCount::SaveOperation, header);
    Hold(save, detail);
    FData->SaveItems(detail, save.Change(), false);
    // The new version has to be kept, or the next Save would take this one for a change from
    // elsewhere. The state is not touched, so the count stays open.
    FVersion = save.CommitKeepingState([&](TTable &h) { h.FieldByName(QStringLiteral("NAME")).SetAsString(Description); });
    // The digest must cover the rows as just written, for the same reason as the version above.
    detail.Refresh();
    FRowsSeen = StockCount::RowsDigest(detail);
}

QString TStockCountEntry::BackUp(TTable &detail, const QDate &today)
{
    // Returns an empty string on success and otherwise the reason, so that Accept can let the user
    // decide whether to go on.
    const QString folder = StockCount::BackupFolder(FFolders.Stock, today);
    const QString name = QFileInfo(detail.FullPath()).fileName();
    const QString target = QDir(folder).filePath(name);
    if (!QDir().mkpath(folder))
        return Translate(QStringLiteral("The folder %1 can not be made.")).arg(folder);
    // QFile::copy does not overwrite, so a backup left by an earlier attempt in the same month
    // would make the copy fail.
    QFile::remove(target);
    QFile file(detail.FullPath());
    if (!file.copy(target))
        return file.errorString();
    // The file copy is enough as soon as the stored table has a row. The lines held in memory are
    // written only when it has none.
    detail.First();
    if (!detail.Eof())
        return QString();
    // A count never saved is backed up with every line.
    try {
        TTable copy;
        copy.SetDatabaseName(folder);
        copy.SetTableName(name);
        copy.Open();
        TTableChange change(QStringLiteral("backup of stock count %1").arg(FID));
        FData->SaveItems(copy, change, false);
        change.Commit();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

bool TStockCountEntry::Accept(const QString &userName, const QDateTime &now,
                              const std::function<bool(const QString &error)> &withoutBackup)
{
    // False also covers a count in which no line is done yet, and nothing has been opened or
    // written by then.
    if (FReadOnly || FData->DoneCount(true) == 0)
        return false;
    TTable detail, header;
    OpenHeader(header, StockCount::AcceptOperation);
    {
        // A count accepted elsewhere meanwhile keeps the backup its acceptance made.
        TDocumentSaveAs<EStockCheckError> look(StockCount::AcceptOperation, header);
        // Only checks. The block ends without a commit, so the header is not held while the backup
        // runs or the question below waits for an answer.
        Hold(look, detail);
    }
    // Has to run before the lines are saved below, because that step drops the lines not counted
    // and the backup is to keep them.
    const QString error = BackUp(detail, now.date());
    // Asked only when the backup failed; true goes on without one, false leaves the count open and
    // unchanged.
    if (!error.isEmpty() && !withoutBackup(error))
        return false;

    // Only the counted lines stay; they and the header go in as one change, the header last as
    // it holds the state the tills act on.
    TDocumentSaveAs<EStockCheckError> save(StockCount::AcceptOperation, header);
    // Checked once more, as the count may have changed elsewhere since the first look.
    Hold(save, detail);
    FData->SaveItems(detail, save.Change(), true);
    // Sets the state to 1, accepted, together with who did it and when. The time is stored as text
    // such as "14:05:09".
    FVersion = save.Commit(1, [&](TTable &h) {
        h.FieldByName(QStringLiteral("NAME")).SetAsString(Description);
        h.FieldByName(QStringLiteral("ACCEPTBY")).SetAsString(userName);
        h.FieldByName(QStringLiteral("ACCEPTDATE")).SetAsDate(now.date());
        h.FieldByName(QStringLiteral("ACCEPTTIME")).SetAsString(now.time().toString(QStringLiteral("hh:mm:ss")));
    });
    // Set only after the commit, so a failed acceptance leaves the entry editable. The digest is
    // not renewed, since no further write gets past this flag.
    FReadOnly = true;
    return true;
}
