#include "products/PurchasePrices.h"

#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/QIni.h"
#include "foundation/TableUtils.h"
#include "platform/db/CodePage.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "products/ProductBase.h"
#include "products/ProductPackages.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <algorithm>

namespace PurchasePricesDetail {

const QString PurchasePriceTable = QStringLiteral("rtPurchasePrice.DBF");
constexpr qint64 MaxPriceFileBytes = 256LL * 1024 * 1024;
// The rows of a price file one change holds at most: a change keeps every row in memory until
// it is written.
constexpr int PriceRowsPerChange = 100000;
// A word longer than this is noise, not an article or a price: the log shows its start only.
constexpr int MaxLoggedWord = 40;
constexpr std::int64_t Hundred = 100 * Money::Scale;

QString ArticleKey(int vendorID, const QString &article)
{
    return QString::number(vendorID) + QLatin1Char('\n') + article;
}

bool IsWordSeparator(QChar c)
{
    return c == QLatin1Char('\t') || c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char(';');
}

QString Logged(const QString &word)
{
    return word.size() > MaxLoggedWord ? word.left(MaxLoggedWord) + QStringLiteral("...") : word;
}

bool AllDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (!c.isDigit())
            return false;
    return true;
}

// An amount of digits with at most one decimal point: "." or the locale's own.
std::optional<Money> ReadAmount(const QString &text)
{
    const QChar localPoint = QLocale().decimalPoint().front();
    QString plain = text;
    if (localPoint != QLatin1Char('.'))
        plain.replace(localPoint, QLatin1Char('.'));
    int points = 0;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const QChar c = plain[i];
        if (c == QLatin1Char('.'))
            ++points;
        else if (!c.isDigit() || c.unicode() > 127)
            return std::nullopt;
    }
    if (points > 1 || plain == QLatin1String(".") || plain.size() > 18)
        return std::nullopt;
    bool ok = false;
    const Money value = Money::Parse(plain, &ok);
    return ok ? std::optional<Money>(value) : std::nullopt;
}

} // namespace PurchasePricesDetail

using namespace PurchasePricesDetail;

TSupplyCondition ReadSupplyCondition(TTable &table)
{
    TSupplyCondition item;
    item.ID = GetAsInteger(table, SC_ID);
    item.PLU = GetAsInteger(table, SC_PLU);
    item.VendorID = GetAsInteger(table, SC_VENDOR);
    item.Descript = GetAsString(table, SC_DESCRIPT).trimmed();
    item.Article = GetAsString(table, SC_ARTICUL).trimmed();
    item.PackageID = GetAsInteger(table, SC_PACKAGE);
    item.PackQty = std::max(1, GetAsInteger(table, SC_PACKQTY));
    item.Price = GetAsCurrency(table, SC_PRICE);
    item.Preferred = GetAsBoolean(table, SC_PREFFERED);
    item.Discount = GetAsCurrency(table, SC_DISCOUNT);
    item.NettoPrice = GetAsCurrency(table, SC_NETPRICE);
    item.OpenBookPrice1 = GetAsCurrency(table, SC_OPENBOOK1);
    item.OpenBookPrice2 = GetAsCurrency(table, SC_OPENBOOK2);
    const auto field = [&table](const char *name) { return table.FindField(QString::fromLatin1(name)); };
    const auto flag = [&field](const char *name) {
        TField *f = field(name);
        return f && !f->IsNull() && f->AsBoolean();
    };
    if (TField *f = field("NETNET"))
        item.NetNetPrice = Money::FromRaw(f->AsCurrencyRaw());
    if (TField *f = field("NETREASON"))
        item.NetReason = f->AsString().trimmed();
    if (TField *f = field("OVERHEADS"))
        item.Overhead = f->AsInteger();
    if (TField *f = field("MIN_QTY"))
        item.MinQty = f->AsInteger();
    if (flag("USE_LIMIT")) {
        if (TField *f = field("LIMIT_FROM"); f && flag("USE_LIFROM"))
            item.LimitFrom = f->AsDate();
        if (TField *f = field("LIMIT_TO"); f && flag("USE_LITO"))
            item.LimitTo = f->AsDate();
    }
    item.Deleted = flag("L_DELETED");
    return item;
}

void TSupplyConditions::Load(const QString &retailFolder)
{
    FItems.clear();
    FById.clear();
    FByArticle.clear();
    TTable table;
    table.SetDatabaseName(retailFolder);
    table.SetTableName(QStringLiteral("rtItemSupply.DBF"));
    table.SetReadOnly(true);
    table.Open();
    for (table.First(); !table.Eof(); table.Next()) {
        TSupplyCondition item = ReadSupplyCondition(table);
        if (item.Deleted)
            continue;
        const int index = int(FItems.size());
        if (!FById.contains(item.ID))
            FById.insert(item.ID, index);
        const QString key = ArticleKey(item.VendorID, item.Article);
        if (!FByArticle.contains(key))
            FByArticle.insert(key, index);
        FItems.push_back(std::move(item));
    }
}

const TSupplyCondition *TSupplyConditions::Find(int id) const
{
    const auto found = FById.constFind(id);
    return found == FById.cend() ? nullptr : &FItems[size_t(*found)];
}

const TSupplyCondition *TSupplyConditions::FindArticle(int vendorID, const QString &article) const
{
    const auto found = FByArticle.constFind(ArticleKey(vendorID, article));
    return found == FByArticle.cend() ? nullptr : &FItems[size_t(*found)];
}

void CreatePurchasePriceTable(const QString &retailFolder)
{
    TTable table;
    table.SetDatabaseName(retailFolder);
    table.SetTableName(PurchasePriceTable);
    auto &defs = table.FieldDefs();
    defs.Add(QStringLiteral("FROMDATE"), ftDate);
    defs.Add(QStringLiteral("CONDITION"), ftInteger);
    for (const char *name : {"PRICE", "DISCOUNT", "NETTOPRICE", "OPNBPRICE1", "OPNBPRICE2"})
        defs.Add(QString::fromLatin1(name), ftCurrency);
    table.IndexDefs().Add(QStringLiteral("FROMDATE"), QStringLiteral("FROMDATE"));
    table.CreateTable();
}

TScheduledPrice ReadScheduledPrice(TTable &table)
{
    const auto money = [&table](const char *name) {
        TField *field = table.FindField(QString::fromLatin1(name));
        return field && !field->IsNull() ? Money::FromRaw(field->AsCurrencyRaw()) : Money();
    };
    TScheduledPrice row;
    row.RecNo = table.RecNo();
    if (TField *date = table.FindField(QStringLiteral("FROMDATE")))
        row.FromDate = date->AsDate();
    if (TField *condition = table.FindField(QStringLiteral("CONDITION")))
        row.Condition = condition->AsInteger();
    row.Price = money("PRICE");
    row.Discount = money("DISCOUNT");
    row.NettoPrice = money("NETTOPRICE");
    row.OpenBookPrice1 = money("OPNBPRICE1");
    row.OpenBookPrice2 = money("OPNBPRICE2");
    return row;
}

void WriteScheduledPrice(TTable &table, const TScheduledPrice &row)
{
    table.FieldByName(QStringLiteral("FROMDATE")).SetAsDate(row.FromDate);
    table.FieldByName(QStringLiteral("CONDITION")).SetAsInteger(row.Condition);
    const auto money = [&table](const char *name, Money value) {
        if (TField *field = table.FindField(QString::fromLatin1(name)))
            field->SetAsCurrencyRaw(value.Raw());
    };
    money("PRICE", row.Price);
    money("DISCOUNT", row.Discount);
    money("NETTOPRICE", row.NettoPrice);
    money("OPNBPRICE1", row.OpenBookPrice1);
    money("OPNBPRICE2", row.OpenBookPrice2);
}

Money NetFromPrice(Money price, Money discount)
{
    return Money::FromRaw(DivideRounded(__int128(price.Raw()) * (Hundred - discount.Raw()), Hundred, Money::Rounding::HalfEven));
}

std::optional<Money> PriceFromNet(Money netto, Money discount)
{
    const std::int64_t factor = Hundred - discount.Raw();
    if (factor == 0)
        return std::nullopt;
    return Money::FromRaw(DivideRounded(__int128(netto.Raw()) * Hundred, factor, Money::Rounding::HalfEven));
}

bool HideOpenBookColumns(const QString &iniFolder)
{
    TQIniFile ini(QDir(iniFolder).filePath(QStringLiteral("Sales.ini")), true);
    return ini.ReadBool(QStringLiteral("SALES"), QStringLiteral("HideOpenBookColumns"), true);
}

QString ReadSupplierPriceLine(const QString &line, TSupplierPriceLine &into)
{
    // The words with where each ends, so that a price written with a decimal comma is seen.
    struct TWord {
        qsizetype Start, End;
    };
    std::vector<TWord> words;
    qsizetype i = 0;
    const qsizetype size = line.size();
    while (i < size && words.size() < 3) {
        while (i < size && IsWordSeparator(line[i]))
            ++i;
        if (i >= size)
            break;
        const qsizetype start = i;
        while (i < size && !IsWordSeparator(line[i]))
            ++i;
        words.push_back({start, i});
    }
    if (words.size() < 2)
        return Translate(QStringLiteral("Bad format of line"));
    into.Article = line.mid(words[0].Start, words[0].End - words[0].Start);
    if (into.Article.isEmpty())
        return Translate(QStringLiteral("ARTICLE CODE IS MISSING"));
    QString priceText = line.mid(words[1].Start, words[1].End - words[1].Start);
    // "12,50" in a comma-separated line is a price with a decimal comma, not 12 and a further
    // word: taking its whole part would schedule a wrong price.
    if (words.size() > 2 && words[2].Start == words[1].End + 1 && line[words[1].End] == QLatin1Char(',') &&
        AllDigits(priceText) && AllDigits(QStringView(line).mid(words[2].Start, words[2].End - words[2].Start)))
        priceText = line.mid(words[1].Start, words[2].End - words[1].Start);
    else if (const std::optional<Money> price = ReadAmount(priceText)) {
        into.Price = *price;
        return {};
    }
    return Translate(QStringLiteral("BAD PRICE VALUE")) + QStringLiteral(" : ") + Logged(priceText);
}

TSupplierImportResult ImportSupplierPrices(const QString &fileName, int supplierID, const QDate &date,
                                           const TSupplyConditions &conditions, TTable &prices)
{
    TSupplierImportResult result;
    QFile file(fileName);
    QByteArray bytes;
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxPriceFileBytes || (bytes = file.readAll()).size() != file.size()) {
        result.ReadError = Translate(QStringLiteral("Can not read file ")) + fileName;
        return result;
    }
    const TCodePage &codePage = TCodePage::Windows1252();
    const QString lineWord = Translate(QStringLiteral("LINE"));
    const QString badArticle = Translate(QStringLiteral("BAD ARTICLE VALUE"));
    // One table lock for the whole file: the header and the index blocks stay in memory from
    // one row to the next, and each changed block is written once, when the lock goes. The rows
    // go in as one change, whole or not at all (a file of more rows than a change holds in
    // blocks of that many, each whole).
    const TTableLock lock(prices);
    TTableChange change(QStringLiteral("supplier prices"));
    int staged = 0;
    const auto commit = [&] {
        change.Commit();
        result.Imported += staged;
        staged = 0;
    };
    int lineNumber = 0;
    qsizetype start = 0;
    TSupplierPriceLine line;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        ++lineNumber;
        const QString text = codePage.Decode(bytes.mid(start, end - start));
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
        if (text.trimmed().isEmpty())
            continue;
        QString message = ReadSupplierPriceLine(text, line);
        if (message.isEmpty()) {
            if (const TSupplyCondition *condition = conditions.FindArticle(supplierID, line.Article)) {
                TScheduledPrice row;
                row.FromDate = date;
                row.Condition = condition->ID;
                row.Price = line.Price;
                StageOrCancel(prices, change, [&] {
                    prices.Append();
                    prices.FieldByName(QStringLiteral("FROMDATE")).SetAsDate(row.FromDate);
                    prices.FieldByName(QStringLiteral("CONDITION")).SetAsInteger(row.Condition);
                    prices.FieldByName(QStringLiteral("PRICE")).SetAsCurrencyRaw(row.Price.Raw());
                });
                if (++staged == PriceRowsPerChange)
                    commit();
                continue;
            }
            message = badArticle + QStringLiteral(" : ") + Logged(line.Article);
        }
        result.Log << QStringLiteral("%1 %2:%3").arg(lineWord).arg(lineNumber).arg(message);
    }
    commit();
    return result;
}

void TPurchaseLookups::Load(const QString &retailFolder, const QString &stockFolder)
{
    Conditions.Load(retailFolder);
    const auto open = [](TTable &table, const QString &folder, const QString &name) {
        table.SetDatabaseName(folder);
        table.SetTableName(name);
        table.SetReadOnly(true);
        table.Open();
    };
    FPackages.clear();
    FDepartments.clear();
    FSuppliers.clear();
    FSupplierList.clear();
    TTable packages;
    open(packages, retailFolder, QStringLiteral("rtProdPack.DBF"));
    for (packages.First(); !packages.Eof(); packages.Next())
        FPackages.insert(GetAsInteger(packages, PP_ID),
                         {GetAsString(packages, PP_NAME).trimmed(), std::max(1, GetAsInteger(packages, PP_IQTY))});
    TTable departments;
    open(departments, retailFolder, QStringLiteral("Departs.DBF"));
    TField *id = departments.FindField(QStringLiteral("ID"));
    TField *descript = departments.FindField(QStringLiteral("DESCRIPT"));
    for (departments.First(); id && descript && !departments.Eof(); departments.Next())
        FDepartments.insert(id->AsInteger(), descript->AsString().trimmed());
    TTable vendors;
    open(vendors, stockFolder, QStringLiteral("Vendors.DB"));
    for (vendors.First(); !vendors.Eof(); vendors.Next()) {
        TSupplierInfo supplier;
        supplier.LoadFromDataSet(vendors);
        FSuppliers.insert(supplier.ID, supplier.Name);
        if (!supplier.Deleted)
            FSupplierList.append({supplier.Name, supplier.ID});
    }
    std::sort(FSupplierList.begin(), FSupplierList.end(),
              [](const auto &a, const auto &b) { return QString::localeAwareCompare(a.first, b.first) < 0; });
}

QString TPurchaseLookups::PackageName(int packageID) const
{
    const auto found = FPackages.constFind(packageID);
    return packageID == 0 || found == FPackages.cend() ? QStringLiteral("STUK") : found->Name;
}

int TPurchaseLookups::PackageQty(int packageID) const
{
    const auto found = FPackages.constFind(packageID);
    return packageID == 0 || found == FPackages.cend() ? 1 : found->ItemsQty;
}
