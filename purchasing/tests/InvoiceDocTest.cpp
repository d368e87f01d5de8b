/*
 * Exercises the supplier invoice document against real tables in a temporary installation: first
 * its arithmetic in memory, then what reaches the disk. Totals, unit prices and comparisons are
 * checked on lines built by hand, with the expected values written as decimal texts. The store
 * tests save through one document and look at the result through a second document, through Rows
 * or through a separate Python reader, so a mistake that Save and Load share still shows. The
 * later tests disturb the save with spoiled tables, a held row, a value too large for its field or
 * a kill, and check that the stored invoice stays whole.
 */
#include "purchasing/tests/InvoiceFixture.h"
#include "purchasing/tests/KillFixture.h"

#include "purchasing/StockTables.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace InvoiceTesting;

namespace {

// The net price and the VAT percent of one line, as texts that M turns into Money, so no binary
// fraction enters the expected sums.
struct TLineCase {
    const char *Net;
    const char *Vat;
};

// One invoice with its three document discounts in percent, followed by the expected results as
// two-decimal texts. Rates lists only the rates that carry VAT, in rising order, which is the
// order the VAT list is read in.
struct TTotalsCase {
    const char *Name;
    std::vector<TLineCase> Lines;
    const char *Ach, *Inv, *Pay;
    const char *Products, *AchAmount, *InvAmount, *PayAmount, *Discount;
    std::vector<std::array<const char *, 3>> Rates;   // rate, base, VAT
    const char *VatAmount, *Amount, *ToPay;
};

// Comparing the text at two decimals checks the amount as it is shown; digits beyond the cents do
// not fail a test.
QString Money2(Money value) { return value.ToString(2); }

} // namespace

// The document discounts lower the VAT bases (the highest rate takes the remainder); the payment
// discount lowers only the amount to pay.
TEST(InvoiceTotals, DiscountsOverVatRates)
{
    TInvoiceInstallation installation;
    // The discounts chain. In the first case 2 % of 150.00 is 3.00, 3 % of the remaining 147.00 is
    // 4.41, and 1 % of 142.59 is 1.43, together 8.84. The VAT bases must add up to 142.59: the 6 %
    // base is 47.50, so the 21 % base is the rest, 95.09. In the last case the only rate with VAT
    // bears the whole 4.33, also the part that comes from the line at 0 %: 33.33 - 4.33 = 29.00.
    const TTotalsCase cases[] = {
        {"two rates", {{"100.00", "21"}, {"50.00", "6"}}, "2", "3", "1",
         "150.00", "3.00", "4.41", "1.43", "8.84", {{"6", "47.50", "2.85"}, {"21", "95.09", "19.97"}}, "22.82", "172.82", "163.98"},
        {"VAT 0 only", {{"100.00", "0"}, {"50.00", "0"}}, "2", "3", "1",
         "150.00", "3.00", "4.41", "1.43", "8.84", {}, "0.00", "150.00", "141.16"},
        {"one rate takes all", {{"33.33", "21"}, {"10.00", "0"}}, "10", "0", "0",
         "43.33", "4.33", "0.00", "0.00", "4.33", {{"21", "29.00", "6.09"}}, "6.09", "49.42", "45.09"},
    };
    for (const TTotalsCase &c : cases) {
        auto doc = installation.Doc();
        for (const TLineCase &line : c.Lines)
            AddLine(*doc, 100, line.Net, 1, line.Vat);
        // The percentages go in before UpdateTotals, which works out the discount amounts and the
        // VAT bases from them and the lines.
        doc->DiscountInfo().SetAchDiscount(M(c.Ach));
        doc->DiscountInfo().SetInvDiscount(M(c.Inv));
        doc->DiscountInfo().SetPayDiscount(M(c.Pay));
        doc->UpdateTotals();
        const TDiscountInfo &d = doc->DiscountInfo();
        EXPECT_EQ(Money2(doc->GetTotalAmount()), c.Products) << c.Name;
        EXPECT_EQ(Money2(d.FAchAmount), c.AchAmount) << c.Name;
        EXPECT_EQ(Money2(d.FInvAmount), c.InvAmount) << c.Name;
        EXPECT_EQ(Money2(d.FPayAmount), c.PayAmount) << c.Name;
        EXPECT_EQ(Money2(doc->GetTotalDiscount()), c.Discount) << c.Name;
        // The count must match before the loop runs, since the loop fetches each rate by index. A
        // rate of 0 makes no entry, so the second case expects none.
        ASSERT_EQ(doc->VatList().GetVatCount(), int(c.Rates.size())) << c.Name;
        for (size_t i = 0; i < c.Rates.size(); ++i) {
            const TVatObject *rate = doc->VatList().Vat(int(i));
            EXPECT_EQ(rate->FVatRate, M(c.Rates[i][0])) << c.Name;
            EXPECT_EQ(Money2(rate->Amount), c.Rates[i][1]) << c.Name;
            EXPECT_EQ(Money2(rate->GetVatAmount()), c.Rates[i][2]) << c.Name;
        }
        EXPECT_EQ(Money2(doc->GetVatAmount()), c.VatAmount) << c.Name;
        // This sum takes the products before discount, 150.00 + 22.82 = 172.82. The discounts come
        // off only in the amount to pay: 172.82 - 8.84 = 163.98.
        EXPECT_EQ(Money2(doc->GetTotalAmount() + doc->GetVatAmount()), c.Amount) << c.Name;
        EXPECT_EQ(Money2(doc->GetTotalAmountInc()), c.ToPay) << c.Name;
    }
    // The print texts of the rates, one line each.
    auto doc = installation.Doc();
    AddLine(*doc, 100, "100.00", 1, "21");
    AddLine(*doc, 100, "50.00", 1, "6");
    doc->UpdateTotals();
    // The lines were added with 21 % first, yet the texts list the lower rate first. The blank
    // before 6.00% pads it to the width of 21.00%, so the rows line up. The amounts below include
    // VAT: 50.00 + 3.00 and 100.00 + 21.00.
    EXPECT_EQ(doc->VatList().GetBTWCode(), " 6.00%\r\n21.00%");
    EXPECT_EQ(doc->VatList().GetIncBtw(), "53.00\r\n121.00");

    // An amount turns into the percent of its base; with no base nothing changes.
    doc->DiscountInfo().SetInvAmount(M("7.50"));
    // The base is the 150.00 of products, as no earlier discount is set: 7.50 of 150.00 is 5 %.
    EXPECT_EQ(doc->DiscountInfo().FInvDiscount, M("5"));
    auto empty = installation.Doc();
    empty->DiscountInfo().SetAchDiscount(M("2"));
    empty->DiscountInfo().SetAchAmount(M("5"));
    EXPECT_EQ(empty->DiscountInfo().FAchDiscount, M("2"));
    EXPECT_EQ(empty->DiscountInfo().FAchAmount, Money());
}

// Packages and items convert through the package's items per package; a package of 0 items
// gives prices of 0 and counts packages as items.
TEST(InvoiceLine, PackagesItemsAndUnitPrices)
{
    TInvoiceInstallation installation;
    auto doc = installation.Doc();
    TInvoiceItem *cola = doc->AddItem();
    cola->SetPLU(100);
    cola->SetVendorID(1);   // the preferred tray of 6 at 10.00 with 5 % discount
    EXPECT_EQ(cola->GetPackageID(), 11);
    EXPECT_EQ(cola->GetItemsPerPack(), 6);
    EXPECT_EQ(cola->GetPackageName(), "Tray");
    EXPECT_EQ(cola->GetEanCode(), "5400000001118");
    EXPECT_EQ(cola->PackPrice(), M("10"));
    EXPECT_EQ(cola->Discount(), M("5"));
    EXPECT_EQ(cola->GetPackageList(1), (QStringList{"Tray", "Crate"}));
    // The steps build on each other. Setting items rounds the trays up but keeps the item count: 7
    // items need 2 trays of 6 and stay 7. Setting packages overwrites the items with full trays,
    // so 2 trays make 12.
    const struct { bool Items; int Value; int Packages; int ItemsQty; } steps[] = {
        {true, 7, 2, 7}, {true, 12, 2, 12}, {false, 2, 2, 12}, {false, 3, 3, 18}};
    for (const auto &s : steps) {
        s.Items ? cola->SetItemsQty(s.Value) : cola->SetPackQty(s.Value);
        EXPECT_EQ(cola->PackQty(), s.Packages) << s.Value;
        EXPECT_EQ(cola->ItemsQty(), s.ItemsQty) << s.Value;
    }
    // 10.00 less 5 % is 9.50 a tray, 1.5833 an item; 18 items.
    EXPECT_EQ(cola->GetPackNetto(), M("9.50"));
    EXPECT_EQ(cola->GetItemNetto(), M("1.5833"));
    // Three trays: 3 x 10.00 gross, 3 x 9.50 net, and the discount amount is the difference.
    // Taking the rounded item price instead, 18 x 1.5833, would give 28.4994.
    EXPECT_EQ(cola->GetBruttoTotal(), M("30"));
    EXPECT_EQ(cola->GetNettoTotal(), M("28.50"));
    EXPECT_EQ(cola->GetDiscountAmount(), M("1.50"));
    // An item price is stored as a package price, 2.00 x 6 = 12.00. That departs from the 10.00 of
    // the supply condition, which is what the price difference flag reports.
    cola->SetItemPrice(M("2"));
    EXPECT_EQ(cola->PackPrice(), M("12"));
    EXPECT_TRUE(cola->GetPriceDiff());

    TInvoiceItem *milk = doc->AddItem();
    milk->SetPLU(200);
    milk->SetVendorID(3);   // a tray of 0 items
    ASSERT_EQ(milk->GetPackageID(), 11);
    EXPECT_EQ(milk->GetItemsPerPack(), 0);
    // With 0 items per package there is nothing to divide by, so 5 items count as 5 packages and
    // the unit prices come out as zero rather than failing.
    milk->SetItemsQty(5);
    EXPECT_EQ(milk->PackQty(), 5);
    EXPECT_EQ(milk->GetItemPrice(), Money());
    EXPECT_EQ(milk->GetItemNetto(), Money());
    EXPECT_EQ(milk->GetNettoTotal(), Money());
    milk->SetPackageID(99);   // no condition: no package, the prices stay
    EXPECT_EQ(milk->Package(), nullptr);
    EXPECT_EQ(milk->PackPrice(), M("6"));

    // Item net price 1.2345: kept to four decimals, or rounded to money before the items count.
    TInvoiceItem *exact = doc->AddItem();
    exact->SetPLU(500);
    exact->SetVendorID(2);
    exact->SetPackPrice(M("14.814"));   // a tray of 6 at 2.469 an item, 50 % off
    exact->SetDiscount(M("50"));
    exact->SetItemsQty(10);
    ASSERT_EQ(exact->GetItemsPerPack(), 12);
    // 14.814 over 12 items is 1.2345, and half of that is 0.61725, held at four decimals as
    // 0.6172. Doubling the package price below gives 2.469 an item and 1.2345 after the discount.
    EXPECT_EQ(exact->GetItemNetto(), M("0.6172"));
    exact->SetPackPrice(M("29.628"));
    EXPECT_EQ(exact->GetItemNetto(), M("1.2345"));
    // Only the line total is rounded to cents here: 10 x 1.2345 = 12.345 becomes 12.35.
    EXPECT_EQ(exact->GetNettoTotal(), M("12.35"));
    // The switch sits on the document and acts on lines that exist already. The unit price is now
    // rounded first, so 10 x 1.23 gives 12.30, five cents less than before.
    doc->SetRoundUnitPrice(true);
    EXPECT_EQ(exact->GetItemNetto(), M("1.23"));
    EXPECT_EQ(exact->GetNettoTotal(), M("12.30"));
}

// Null or empty sorts first; numbers compare as whole numbers, texts by character code.
TEST(InvoiceLine, CompareRules)
{
    TInvoiceInstallation installation;
    auto doc = installation.Doc();
    TInvoiceItem *a = AddLine(*doc, 100, "1.40", 1, "6");
    TInvoiceItem *b = AddLine(*doc, 100, "1.20", 2, "21");
    // Choosing a vendor brings in the package and price of its supply condition, so the prices
    // that the cases compare are put back after the vendor and package are set.
    a->SetVendorID(1);
    b->SetVendorID(2);
    a->SetPackageID(12);   // "Crate" against "Tray"
    b->SetPackPrice(M("1.20"));
    a->SetPackPrice(M("1.40"));
    TInvoiceItem *none = AddLine(*doc, 300, "2", 1, "0");
    // Index picks the column to compare and Sign is the expected direction. The pair of a line
    // with itself covers two empty values, which must be equal, and 99 stands for a column that
    // does not exist.
    const struct { TInvoiceItem *This, *Other; int Index, Sign; } cases[] = {
        {a, b, 6, 0},        // 1.40 and 1.20 are both 1
        {a, b, 12, -1},      // 1 item against 6
        {a, b, 13, -1},      // 6 % before 21 %
        {a, b, 4, -1},       // "Crate" before "Tray"
        {none, a, 4, -1},    // no package name: first
        {none, none, 4, 0},
        {a, none, 4, 1},
        {a, b, 99, 0},       // no value: equal
    };
    b->SetItemsQty(6);
    for (const auto &c : cases) {
        const int result = c.This->Compare(*c.Other, c.Index);
        // Only the direction counts: the subtraction reduces the result to -1, 0 or 1, so Compare
        // may return a number of another size.
        EXPECT_EQ((result > 0) - (result < 0), c.Sign) << c.Index;
    }
}

namespace {

// Reads the table with a TTable of its own, not through an invoice document, and gives one text
// per row in table order, the trimmed values joined by bars. An empty value still leaves its place
// between two bars.
QStringList Rows(const QString &folder, const char *table, const QStringList &fields)
{
    QStringList rows;
    TTable t;
    t.SetDatabaseName(folder);
    t.SetTableName(QString::fromLatin1(table));
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) {
        QStringList values;
        for (const QString &field : fields)
            values << t.FieldByName(field).AsString().trimmed();
        rows << values.join('|');
    }
    return rows;
}

// Fills a document with two lines that differ in most ways: two trays of Cola at 6 % from delivery
// 4, and three Milk without a package at 21 %. The ID and number are left to Save, and the totals
// are worked out last, when lines and discount are in place.
TInvoiceDoc &FillInvoice(TInvoiceDoc &doc)
{
    doc.SetVendorID(1);
    doc.FDocDate = QDateTime(QDate(2024, 3, 5), QTime(0, 0));
    doc.FReference = QStringLiteral("Fresh 77");
    TInvoiceItem *cola = doc.AddItem();
    cola->SetPLU(100);
    // The vendor has to be set before the package count: it selects the tray of 6, through which 2
    // packages become 12 items.
    cola->SetVendorID(1);
    cola->SetPackQty(2);
    cola->SetVat(M("6"));
    cola->FDeliveryID = 4;
    AddLine(doc, 200, "1.10", 3, "21");
    doc.DiscountInfo().SetAchDiscount(M("2"));
    doc.UpdateTotals();
    return doc;
}

} // namespace

// Saved, loaded and saved again: the same ID, number, GUIDs and lines; an independent reader
// reads both tables.
TEST(InvoiceStore, RoundTripKeepsIdentity)
{
    TInvoiceInstallation installation;
    auto doc = installation.Doc();
    FillInvoice(*doc);
    ASSERT_TRUE(doc->Save());
    const int id = doc->FID;
    ASSERT_GT(id, 0);
    const QStringList header = {"ID", "INV_NR", "VENDORID", "INV_DATE", "REFERENCE", "AMOUNT", "STATE", "ACHDISC", "NETTO", "POSID", "GUID"};
    const QStringList lines = {"ID", "PLU", "PACKAGEID", "QTY", "ITEMSQTY", "PRICE", "DELIVERYID", "VAT", "PACKPRICE", "DISCOUNT", "GUID", "INVGUID"};
    // These pictures are taken before the second save. They include both GUID columns, so a save
    // that dropped the rows and wrote equal ones under new GUIDs would be noticed.
    const QStringList firstHeader = Rows(installation.Stock, "rtSupInv.DBF", header);
    const QStringList firstLines = Rows(installation.Stock, "rtSupInvDtl.dbf", lines);
    ASSERT_EQ(firstHeader.size(), 1);
    ASSERT_EQ(firstLines.size(), 2);
    EXPECT_TRUE(firstHeader[0].startsWith(QStringLiteral("%1|INV%1|1|2024-03-05|Fresh 77|").arg(id))) << firstHeader[0].toStdString();

    auto loaded = installation.Doc();
    ASSERT_TRUE(loaded->Load(id));
    EXPECT_FALSE(loaded->FReadOnly);
    ASSERT_EQ(loaded->Count(), 2);
    EXPECT_EQ(loaded->Item(0)->GetPackageName(), "Tray");
    EXPECT_EQ(loaded->Item(0)->ItemsQty(), 12);
    // The invoice line stores only the delivery's ID; the name comes from the delivery table,
    // where 4 has the number DEL-4.
    EXPECT_EQ(loaded->Item(0)->FDeliveryName, "DEL-4");
    EXPECT_EQ(loaded->GetTotalAmountInc(), doc->GetTotalAmountInc());
    ASSERT_TRUE(loaded->Save());
    EXPECT_EQ(loaded->FID, id);
    EXPECT_EQ(Rows(installation.Stock, "rtSupInv.DBF", header), firstHeader);
    EXPECT_EQ(Rows(installation.Stock, "rtSupInvDtl.dbf", lines), firstLines);
    // An unknown ID makes Load return false; it does not throw.
    EXPECT_FALSE(installation.Doc()->Load(id + 1));

    // Needs python3 with the dbfread module on the machine. Values are turned into text first,
    // because JSON has no form for the dates and decimals that dbfread returns.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral(
                      "import dbfread,json,sys\n"
                      "out={}\n"
                      "for n in sys.argv[1:]:\n"
                      "  out[n.rsplit('/',1)[-1]]=[{k:str(v) for k,v in r.items()} for r in dbfread.DBF(n)]\n"
                      "print(json.dumps(out))\n"),
                  installation.Stock + "/rtSupInv.DBF", installation.Stock + "/rtSupInvDtl.dbf"});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    const QJsonObject read = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    const QJsonObject head = read["rtSupInv.DBF"].toArray()[0].toObject();
    EXPECT_EQ(head["INV_NR"].toString(), QStringLiteral("INV%1").arg(id));
    // NETTO holds the amount to pay, after discounts and with VAT. Both sides are compared as
    // numbers, since the two readers may write trailing zeros differently.
    EXPECT_EQ(head["NETTO"].toString().toDouble(), doc->GetTotalAmountInc().ToString(2).toDouble());
    // A GUID of 36 characters plus its two braces gives 38, the full width of the field.
    EXPECT_EQ(head["GUID"].toString().size(), 38);
    const QJsonArray detail = read["rtSupInvDtl.dbf"].toArray();
    ASSERT_EQ(detail.size(), 2);
    EXPECT_EQ(detail[0].toObject()["INVGUID"].toString(), head["GUID"].toString());
    // The table keeps VAT as a fraction: the line's 21 % is stored as 0.21. The document works
    // with percents, so code that reads this field directly must convert.
    EXPECT_EQ(detail[1].toObject()["VAT"].toString().toDouble(), 0.21);
}


// INV_NR holds 16 characters: where the prefix and the ID do not fit, the prefix gives way at its
// end and the ID stays whole, so no two invoices share a number.
TEST(InvoiceStore, NumbersAreNeverCut)
{
    struct Case { const char *Prefix; QStringList Numbers; };
    // The second prefix is 16 characters long and fills the field alone. With a one-digit ID it
    // loses its last letter, giving 15 + 1 characters.
    const Case cases[] = {
        {"INV", {"INV1", "INV2", "INV3"}},
        {"SUPPLIER-INVOICE", {"SUPPLIER-INVOIC1", "SUPPLIER-INVOIC2", "SUPPLIER-INVOIC3"}},
    };
    for (const Case &c : cases) {
        // Each prefix gets an installation of its own, so the IDs start at 1 again and the
        // expected numbers hold for both cases.
        TInvoiceInstallation installation;
        TInvoiceSetup setup = installation.InvoiceSetup();
        setup.InvoicePrefix = QString::fromLatin1(c.Prefix);
        QStringList numbers;
        for (int i = 0; i < 3; ++i) {
            TInvoiceDoc doc(setup);
            FillInvoice(doc);
            ASSERT_TRUE(doc.Save()) << c.Prefix;
            numbers << doc.FDocNr;
        }
        EXPECT_EQ(numbers, c.Numbers) << c.Prefix;
        // The stored column is read as well, because a number that the document holds whole could
        // still be cut on its way into the field.
        QStringList stored;
        for (const QString &row : Rows(installation.Stock, "rtSupInv.DBF", {"INV_NR"}))
            stored << row;
        EXPECT_EQ(stored, c.Numbers) << c.Prefix;
    }
}

// A table that does not read, a row another program holds, a field of another type and an invoice
// accepted meanwhile each end with "Can not ... Reason: <table>: ..." and leave the stored rows.
TEST(InvoiceStore, BadInputLosesNothing)
{
    // Spoil damages a table before it is opened and is set only where AtOpen is true. The other
    // cases interfere between Load and Save, in the loop below. Expected is the start of the
    // message, as the end can depend on the table reader.
    struct TCase {
        const char *Name;
        std::function<void(TInvoiceInstallation &)> Spoil;
        bool AtOpen;
        const char *Expected;
    };
    const TCase cases[] = {
        {"damaged header", [](TInvoiceInstallation &i) {
             // Bytes 8 and 9 of a DBF header hold its length, low byte first, so two 0xff bytes
             // claim 65535.
             QFile file(i.Stock + "/rtSupInvDtl.dbf");
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(8);
             file.write("\xff\xff", 2);   // a header length past the file
         }, true, "Can not open the supplier invoice tables. Reason: rtSupInvDtl.dbf: "},
        {"field of another type", [](TInvoiceInstallation &i) {
             QFile::remove(i.Stock + "/rtSupInv.DBF");
             std::vector<StockTables::TStockFieldDef> fields = {{"ID", ftFloat}, {"INV_NR", ftFloat}};
             StockTables::CreateTable(i.Stock, "rtSupInv.DBF", fields, {"ID"});
         }, true, "Can not open the supplier invoice tables. Reason: rtSupInv.DBF: the field INV_NR is a number field, not a text field"},
        {"row locked by another program", nullptr, false, "Can not save invoice. Reason: rtSupInvDtl.dbf: Record locked by another user."},
        {"accepted meanwhile", nullptr, false, "Can not save invoice. Reason: rtSupInv.DBF: the invoice has been accepted meanwhile"},
    };
    for (const TCase &c : cases) {
        TInvoiceInstallation installation;
        int id = 0;
        {
            auto doc = installation.Doc();
            FillInvoice(*doc);
            ASSERT_TRUE(doc->Save());
            id = doc->FID;
        }
        const QStringList header = Rows(installation.Stock, "rtSupInv.DBF", {"ID", "STATE", "REFERENCE", "GUID"});
        const QStringList lines = Rows(installation.Stock, "rtSupInvDtl.dbf", {"PLU", "QTY", "GUID"});
        // The constructor opens the tables, so a spoiled one is reported there, before any invoice
        // can be loaded. These cases end here; the comparison of rows further down is for the
        // cases that reach Save.
        if (c.AtOpen) {
            c.Spoil(installation);
            try {
                installation.Doc();
                ADD_FAILURE() << c.Name;
            } catch (const EInvoiceError &error) {
                EXPECT_TRUE(error.Message().startsWith(QString::fromLatin1(c.Expected))) << error.Message().toStdString();
            }
            continue;
        }
        // The document is loaded and changed before the other program steps in, so the save meets
        // a state that it did not see while loading.
        auto doc = installation.Doc();
        ASSERT_TRUE(doc->Load(id));
        doc->FReference = QStringLiteral("changed");
        doc->Item(0)->SetPackQty(5);
        std::unique_ptr<TTillRecordLock> till;
        // The beginning of the case name picks the disturbance: a name that starts with "row" gets
        // the lock, the others the accepted state. Renaming a case can therefore change what it
        // tests.
        if (QString::fromLatin1(c.Name).startsWith("row")) {
            till = std::make_unique<TTillRecordLock>(installation.Stock + "/rtSupInvDtl.dbf", 2);
            ASSERT_TRUE(till->Held);
        } else {
            auto table = installation.Table(installation.Stock, "rtSupInv.DBF");
            table->First();
            table->Edit();
            table->FieldByName("STATE").SetAsInteger(1);
            table->Post();
        }
        try {
            doc->Save();
            ADD_FAILURE() << c.Name;
        } catch (const EInvoiceError &error) {
            EXPECT_TRUE(error.Message().startsWith(QString::fromLatin1(c.Expected))) << error.Message().toStdString();
        }
        // The other program's own change has to survive the refused save. A row such as "1|0|Fresh
        // 77|..." becomes "1|1|Fresh 77|...": the replacement hits STATE alone, because the ID has
        // no bar before it. The reference must still be the old one, not "changed".
        QStringList expected = header;
        if (!till)
            expected[0].replace(QStringLiteral("|0|"), QStringLiteral("|1|"));
        EXPECT_EQ(Rows(installation.Stock, "rtSupInv.DBF", {"ID", "STATE", "REFERENCE", "GUID"}), expected) << c.Name;
        EXPECT_EQ(Rows(installation.Stock, "rtSupInvDtl.dbf", {"PLU", "QTY", "GUID"}), lines) << c.Name;
    }
}

// A line whose package left the supply conditions keeps its stored price and discount.
TEST(InvoiceStore, LineOfAGoneConditionKeepsItsPrice)
{
    TInvoiceInstallation installation;
    auto doc = installation.Doc();
    FillInvoice(*doc);
    ASSERT_TRUE(doc->Save());
    // The first stored row is the Cola line. It gets a package that no condition has and a price
    // unlike the condition's 10.00, so a price fetched afresh on loading could not pass for the
    // stored one.
    auto lines = installation.Table(installation.Stock, "rtSupInvDtl.dbf");
    lines->First();
    lines->Edit();
    lines->FieldByName("PACKAGEID").SetAsInteger(77);
    lines->FieldByName("PACKPRICE").SetAsCurrencyRaw(M("11.11").Raw());
    lines->Post();
    auto loaded = installation.Doc();
    ASSERT_TRUE(loaded->Load(doc->FID));
    const TInvoiceItem *line = loaded->Item(0);
    EXPECT_EQ(line->Package(), nullptr);
    EXPECT_EQ(line->GetItemsPerPack(), 0);
    EXPECT_EQ(line->GetPackageName(), "");
    EXPECT_EQ(line->PackPrice(), M("11.11"));
    EXPECT_EQ(line->Discount(), M("5"));
    // The 12 items come from the stored count. They can not be worked out again, since the items
    // per package are 0 now.
    EXPECT_EQ(line->ItemsQty(), 12);
}

// A value a line field can not hold refuses the save of a stored invoice before anything is
// written: the old header with its totals and the old lines stay, byte for byte.
TEST(InvoiceStore, ARefusedLineLeavesTheStoredInvoiceWhole)
{
    TInvoiceInstallation installation;
    // The line table of an installation whose package counts have six digits.
    for (const QString &file : QDir(installation.Stock).entryList({QStringLiteral("rtSupInvDtl.*")}, QDir::Files))
        QFile::remove(QDir(installation.Stock).filePath(file));
    // QTY is the narrow field here and ITEMSQTY the wide one, so a large package count is refused
    // for QTY.
    StockTables::CreateTable(installation.Stock, QStringLiteral("rtSupInvDtl.dbf"),
                             {{"ID", ftInteger}, {"PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"QTY", ftSmallint}, {"ITEMSQTY", ftInteger},
                              {"PRICE", ftCurrency}, {"DELIVERYID", ftInteger}, {"VAT", ftCurrency}, {"PACKPRICE", ftCurrency},
                              {"OPNBKPR1", ftCurrency}, {"OPNBKPR2", ftCurrency}, {"DISCOUNT", ftCurrency}, {"GUID", ftString, 38},
                              {"INVGUID", ftString, 38}},
                             {"ID"});
    int id = 0;
    {
        auto doc = installation.Doc();
        FillInvoice(*doc);
        ASSERT_TRUE(doc->Save());
        id = doc->FID;
    }
    // Reads both files as raw bytes, so even a header field or a row rewritten with equal values
    // but another layout would show. The checks inside are EXPECT, because ASSERT can not be used
    // in a function that returns a value.
    const auto bytes = [&installation] {
        QByteArray all;
        for (const char *name : {"rtSupInv.DBF", "rtSupInvDtl.dbf"}) {
            QFile file(QDir(installation.Stock).filePath(QString::fromLatin1(name)));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            all += file.readAll();
        }
        return all;
    };
    const QByteArray before = bytes();
    auto doc = installation.Doc();
    ASSERT_TRUE(doc->Load(id));
    // Three changes that a partial save would leave behind: a new reference in the header, an
    // added line, and a count of seven digits on the second line. The first line is still valid,
    // so checking each line only as it is written would come too late.
    doc->FReference = QStringLiteral("changed");
    AddLine(*doc, 500, "4.00", 6, "21");
    doc->Item(1)->SetPackQty(5000000);
    doc->UpdateTotals();
    try {
        doc->Save();
        ADD_FAILURE() << "saved";
    } catch (const EInvoiceError &error) {
        EXPECT_TRUE(error.Message().startsWith("Can not save invoice. Reason: rtSupInvDtl.dbf: ")) << error.what();
    }
    EXPECT_EQ(bytes(), before);
}

// A save of an invoice, new or stored, ended at any write: the old invoice or the new one, never
// new totals over old lines. A new invoice's number is taken for good before its first row:
// after every kill the next new invoice holds its number alone, also where rows that a killed run
// of an earlier program wrote under it are found (they go).
class InvoiceKill : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto doc = Inst.Doc();
        FillInvoice(*doc);
        ASSERT_TRUE(doc->Save());
        Stored = doc->FID;
        // The leftover rows lie under the number right after the stored invoice, the one the next
        // new invoice takes.
        KillTesting::LeaveRowsUnder(Inst.Stock, Stored + 1, "rtSupInv.DBF", "INV_NR", "rtSupInvDtl.dbf", "ID");
    }
    // Points at the same subfolders as the installation but under another root, so that a document
    // can work on a copy and leave Inst alone.
    static TInvoiceSetup SetupAt(const QString &root)
    {
        return InvoiceSetupOf(root + QStringLiteral("/data"), root + QStringLiteral("/retail"), root + QStringLiteral("/stock"));
    }
    // Ends `edit` and the save at every write; then a new invoice on every copy.
    void KillAndSaveNext(const std::function<void(TInvoiceDoc &)> &edit)
    {
        QTemporaryDir work;
        // The callback runs again for other roots, so it builds its document inside and `edit`
        // must start from what is stored under that root, not from an earlier run.
        const auto runs = KillTesting::EveryKillLeavesOldOrNew(Inst.Dir.path(), work.path(), [&](const QString &root) {
            TInvoiceDoc doc(SetupAt(root));
            edit(doc);
            doc.Save();
        });
        KillTesting::NextDocumentHoldsItsNumberAlone(runs, [](const QString &root) {
            // One line from another vendor, unlike the two lines of FillInvoice, so leftover lines
            // under the same number would stand out.
            TInvoiceDoc next(SetupAt(root));
            next.SetVendorID(2);
            AddLine(next, 100, "2.00", 4, "6");
            next.UpdateTotals();
            next.Save();
            return next.FID;
        }, "STOCK/RTSUPINV.DBF", "STOCK/RTSUPINVDTL.DBF", 0, 1, {"100"});
    }

    TInvoiceInstallation Inst;
    // ID of the invoice saved in SetUp. Copies of the installation contain it under the same ID,
    // which is why an edit can load it from there.
    int Stored = 0;
};

TEST_F(InvoiceKill, NewInvoice)
{
    KillAndSaveNext([](TInvoiceDoc &doc) { FillInvoice(doc); });
}

TEST_F(InvoiceKill, StoredInvoiceChanged)
{
    KillAndSaveNext([this](TInvoiceDoc &doc) {
        // Load reports a missing invoice only by its result. Without the throw the edit would go
        // on with an empty document and test something else.
        if (!doc.Load(Stored))
            throw Exception(QStringLiteral("no invoice"));
        doc.FReference = QStringLiteral("changed");
        doc.Item(0)->SetPackQty(5);
        // One line is changed, one removed and two added, so the save has to rewrite, drop and
        // append rows, and ends with three lines where two were stored.
        doc.DeleteObject(doc.Item(1));
        AddLine(doc, 500, "4.00", 6, "21");
        AddLine(doc, 200, "1.20", 2, "21");
        doc.UpdateTotals();
    });
}
