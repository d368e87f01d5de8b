/*
 * Takes a demo installation, in nearly every test a copy in a temporary folder, and reads it back
 * through the program's own classes, from settings, dictionary and counters to products, journals
 * and personnel groups. Each test has a folder of its own and may change the files there. The data
 * module pointer, the product and group lists, the message box hook and the report value module
 * are process-wide, so a test that sets one of them resets it before it ends. Journal checks count
 * days back from the current date.
 */
#include "tools/demo/DemoInstallation.h"
#include "tools/demo/tests/DemoCopy.h"

#include "core/Accounts.h"
#include "core/DravikData.h"
#include "core/ManualsList.h"
#include "core/MessageBoxes.h"
#include "core/PosList.h"
#include "core/SysDbChangeLoggerU.h"
#include "foundation/QIni.h"
#include "foundation/FileDictionary.h"
#include "foundation/ValidityEx.h"
#include "platform/db/Session.h"
#include "foundation/KeyGen.h"
#include "platform/db/Table.h"
#include "till-config/AccessLists.h"
#include "till-config/UserInfo.h"
#include "core/NavBarStream.h"
#include "core/TallricPages.h"
#include "platform/ui/NavBar.h"
#include <QBuffer>
#include "products/GroupsList.h"
#include "products/ProductBase.h"
#include "products/ProductColumns.h"
#include "products/ProductPackages.h"
#include "products/RtImageLoader.h"
#include "products/ProductSideTables.h"
#include "products/ProductSelections.h"
#include "products/ProductsList.h"
#include "purchasing/orders/OrderConfig.h"
#include "reports/framework/ReportValue.h"
#include "testing/TestSupport.h"
#include "tickets/JournalModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// An unreadable file gives an empty array, just as an empty file does, so two missing files would
// compare as equal. A caller that compares two results should know that one of them holds text.
QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The demo installation written into `dir` and its Sales.ini read as the back office (station 3).
void ReadDemoAsBackOffice(const QTemporaryDir &dir, TDravikData &data)
{
    // A fatal failure leaves only this function. A caller that has to stop as well wraps the call
    // in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    // The station is set before GetIniData, whose results depend on it: station 2 gets warehouse
    // 2, station 3 warehouse 1.
    data.StationID = 3;
    ASSERT_TRUE(data.GetIniData(dir.path()));
}

} // namespace

// Starts the three stations one after another on the same ini file and checks what each of them
// reads from it.
TEST(DemoInstallation, WritesSettingsAndFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    const QString iniName = QDir(dir.path()).filePath("Sales.ini");
    // Taken before any station has read the file. A station that finds a key missing would add it,
    // and the first failure in the loop then names that station.
    const QByteArray written = ReadBytes(iniName);
    EXPECT_TRUE(written.contains("[SALES]\r\n"));

    // Every station starts on it, every key is already there (nothing is written back), and every
    // folder it names exists.
    for (int station : {1, 2, 3}) {
        TDravikData data;
        data.StationID = station;
        ASSERT_TRUE(data.GetIniData(dir.path())) << station;
        EXPECT_EQ(ReadBytes(iniName), written) << "station " << station << " added keys";
        const QString folders[] = {data.DataPath, data.StockPath, data.ClientsPath, data.LogPath, data.FormsPath,
                                   data.ReservationPath, data.DoduZadodPath, data.MailTemplatePath,
                                   data.EMailTemplatePath, data.SMSTemplatePath, data.MailOutputPath,
                                   data.TableTemplatePath, data.ResultsPath, data.ConfigPath, data.ImagePath};
        for (const QString &folder : folders) {
            EXPECT_FALSE(folder.isEmpty());
            EXPECT_TRUE(QFileInfo(folder).isDir()) << qPrintable(folder);
        }
        EXPECT_EQ(data.Warehouse, station == 2 ? 2 : 1);
        EXPECT_EQ(data.PosIDList, QList<int>({1, 2, 3}));
        // Open has to equal the result of the name comparison, so an open BOOK fails just as a
        // closed database of another name does.
        for (const TDatabaseDef &database : data.Databases())
            EXPECT_EQ(database.Open, database.DatabaseName != "BOOK") << qPrintable(database.DatabaseName);
    }
}

// Every kind the start switches on finds its table; the bistro's products are valid on the bistro
// till only, the shop's everywhere.
TEST(DemoInstallation, ValidityTablesServeEveryKind)
{
    QTemporaryDir dir;
    TDravikData data;
    ASSERT_NO_FATAL_FAILURE(ReadDemoAsBackOffice(dir, data));
    for (const auto &kind : Validities().Kinds())
        EXPECT_NO_THROW(kind->GetRecordBits(1)) << qPrintable(kind->ClassName());
    TProductValidity &products = Validities().ProductValidity();
    ASSERT_FALSE(products.Ignore());
    // Product 2100 has to give both answers, so a table that accepts or refuses everything fails
    // here.
    EXPECT_FALSE(products.GetRecordValid(2100, 1));
    EXPECT_TRUE(products.GetRecordValid(2100, 2));
    EXPECT_TRUE(products.GetRecordValid(1100, 1));
}

TEST(DemoInstallation, DictionaryReadsInDutch)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    TFileDictionary dictionary;
    dictionary.SetFileName(QDir(dir.path()).filePath("DATA/Tallric.mld"));
    ASSERT_TRUE(dictionary.Open());
    EXPECT_EQ(dictionary.Languages().size(), 2);
    // The language is chosen before Translate is called, and the English text itself serves as the
    // key.
    dictionary.SetLanguage(2);
    EXPECT_EQ(dictionary.Translate("NO VAT"), "GEEN BTW");
    EXPECT_EQ(dictionary.Translate("Your work time is expired"), "Uw werktijd is verstreken");
}

// After Appearance -> Dutch a demo user meets no English on the bar, nor in the products page's
// columns: every caption of every group's bar, and every column of the page's demo view that is
// not named by Sales.ini (price levels, selectors), has its Dutch text.
TEST(DemoInstallation, DictionaryHoldsTheBarsAndTheProductColumns)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    const QDir root(dir.path());
    // The dictionary is read here as plain tab-separated text and not through TFileDictionary. A
    // line counts if it has at least four fields, starts with "Text" and its fourth field is
    // filled; its second field then goes into the set. A text with an empty fourth field is thus
    // treated as missing.
    QSet<QString> texts;
    QFile file(root.filePath("DATA/Tallric.mld"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    for (const QByteArray &line : file.readAll().split('\n'))
        if (const QList<QByteArray> fields = line.split('\t'); fields.size() >= 4 && fields[0] == "Text" && !fields[3].isEmpty())
            texts.insert(QString::fromUtf8(fields[1]));

    // Missing texts are gathered over all bars and columns and reported together at the end, so
    // one run shows everything still to be translated.
    QStringList missing;
    TPersonnelGroupList groups;
    groups.Load(root.filePath(QStringLiteral("DATA")));
    ASSERT_GT(groups.Count(), 0u);
    for (const auto &group : groups.Items()) {
        TNavBar bar;
        ASSERT_TRUE(LoadNavigationBarFromSream(bar, group->NavBarStream, false)) << qPrintable(group->Name);
        // Links and group headings are both tree items with their caption in column 0, so one loop
        // can check them together.
        QList<QTreeWidgetItem *> items = bar.Links();
        for (int g = 0; g < bar.GroupCount(); ++g)
            items << bar.Group(g);
        for (const QTreeWidgetItem *item : items)
            if (!texts.contains(item->text(0)))
                missing << QStringLiteral("bar of %1: %2").arg(group->Name, item->text(0));
    }

    QFile ini(root.filePath("Sales.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // Only digits and commas are captured, so the match stops at the end of the line. The first
    // ProductView in the file is the one used.
    const QRegularExpressionMatch view = QRegularExpression(QStringLiteral("ProductView=([0-9,]+)")).match(QString::fromLatin1(ini.readAll()));
    ASSERT_TRUE(view.hasMatch());
    // Eight price columns, COL_PRICE1 to COL_PRICE1 + 7, and eight selector columns counted the
    // same way are passed over, because their captions are settings and not dictionary texts.
    for (const int column : ParseProductView(view.captured(1))) {
        if ((column >= COL_PRICE1 && column < COL_PRICE1 + 8) || (column >= COL_SELECOR1 && column < COL_SELECOR1 + 8))
            continue;
        const QString caption = ProductColumnDef(column).Caption;
        if (!texts.contains(caption))
            missing << QStringLiteral("products column %1: %2").arg(column).arg(caption);
    }
    EXPECT_TRUE(missing.isEmpty()) << qPrintable(missing.join(u'\n'));
}

// Looks only at which files exist; JournalTicketsTakeTheirProductData reads the contents of two of
// these days.
TEST(DemoInstallation, CarriesTwoWeeksOfJournalsAndTheRunningDay)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    const QDir data(QDir(dir.path()).filePath("DATA"));
    // Counted over every subfolder of DATA, whatever its name; one without either file adds
    // nothing. With 14 tables and 10 binary journals, at least 4 of the days can be read from
    // their table only.
    int tables = 0, binaries = 0;
    for (const QString &folder : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        tables += QFile::exists(data.filePath(folder + "/SALEDATA.DBF")) ? 1 : 0;
        binaries += QFile::exists(data.filePath(folder + "/SALEDATA.BIN")) ? 1 : 0;
    }
    EXPECT_EQ(tables, 14);
    EXPECT_EQ(binaries, 10);
    // The running day's files lie in DATA itself and not in a folder of their own.
    for (const char *name : {"SALE_1.DBF", "SALE_2.DBF", "SALEDATA.DBF", "VALUES.DBF"})
        EXPECT_TRUE(QFile::exists(data.filePath(name))) << name;
}

// The start that tools/run makes: the back office (station 3) on the demo opens every database it
// names and sees every station by its name, in both business units.
TEST(DemoInstallation, ProgramStartsOnIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Sends the user's INI-format settings to the temporary folder, so the run neither reads nor
    // changes those on this machine. It does not affect QSettings objects that already exist, so
    // it comes before the data module is made.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("registry"));
    CopyDemoInstallation(dir.filePath("demo"));
    QStringList boxes;
    MessageBoxes::SetHook([&boxes](MessageBoxes::TBoxKind, const QString &text, int) {
        boxes << text;
        return 0;
    });
    {
        TDravikData data;
        // The list stands for the command line: the program's name first, then the station and the
        // folder.
        data.DravikDataCreate({"tallric", "-ID=3", "-PATH=" + dir.filePath("demo")});
        EXPECT_FALSE(data.StartupError);
        EXPECT_TRUE(boxes.isEmpty()) << qPrintable(boxes.join('\n'));
        for (const char *name : {"DRAVIK", "KMData", "LOGDATA"})
            EXPECT_NE(TSession::Default().FindDatabase(name), nullptr) << name;
        TPosList *stations = data.PosStations();
        ASSERT_NE(stations, nullptr);
        // Each station becomes one text, so a single comparison covers ID, name, business unit and
        // order. Station 2 gives "2 Bistro till (Bistro)".
        QStringList seen;
        for (int i = 0; i < stations->Count(); ++i) {
            const TPosInfo *station = stations->Items(i);
            seen << QStringLiteral("%1 %2 (%3)").arg(station->ID).arg(station->Name, stations->BussinesUnitName(station->BusinessID));
        }
        EXPECT_EQ(seen, QStringList({"1 Shop till (Shop)", "2 Bistro till (Bistro)", "3 Back office (Shop)"}));
        // Whoever wrote the demo logs on by the login name; "Demo" by its password.
        AttachUsersToDataModule(data);
        EXPECT_EQ(data.CheckSystemUser(), 1);
        EXPECT_EQ(data.CurrentUserName, "Owner");
        EXPECT_TRUE(data.CheckUser("Demo", "demo"));
        EXPECT_FALSE(data.CheckUser("Owner", ""));
        // The data module gives up its user directory while it still exists, before the block
        // ends.
        data.SetUserDirectory(nullptr);
        // The help menu lists the quick-start guide of the manuals folder.
        ASSERT_EQ(TallricManualsList()->size(), 1);
        EXPECT_FALSE(TallricManualsList()->DocumentOf(0).isEmpty());
    }
    MessageBoxes::SetHook({});
}

// Checks that the counters stand past the records the demo already holds, so that new records do
// not take numbers in use.
TEST(DemoInstallation, CounterTableIsFilled)
{
    QTemporaryDir dir;
    TDravikData data;
    ASSERT_NO_FATAL_FAILURE(ReadDemoAsBackOffice(dir, data));
    // The count checked next is KG_LAST + 8: one counter for the report books, three for order and
    // delivery rows, three for promotions and one for the voucher types. A demo table that takes
    // its IDs from a further counter raises it.
    TKeyGen generator(data.DataPath);
    // The fixed counters, the report books' counter that their table's name added, and the
    // counters of the order line, order supplier and delivery line rows that the demo's orders and
    // deliveries added, and those of the
    // promotion rule sets, rules and lines and the voucher types, whose demo records took their IDs.
    EXPECT_EQ(generator.Table().RecordCount(), KG_LAST + 1 + 3 + 3 + 1);
    int ruleCounter = 0;
    // Each key drawn in this test is cancelled at once, as only the number that would come next is
    // of interest.
    const int nextRule = generator.GenerateKey(QStringLiteral("rtPromoRule.DBF"), QStringLiteral("RetailDir"), ruleCounter);
    generator.CancelKey();
    EXPECT_EQ(nextRule, 9);   // past the demo's eight rules
    EXPECT_EQ(generator.GetKeyDescription(KG_INVOICES), QStringLiteral("FCT-"));
    // New products (copies) get numbers past the demo's own.
    const int next = generator.GenerateKey(KG_PRODUCT_ID);
    generator.CancelKey();
    TTable products;
    products.SetDatabaseName(data.DataPath);
    products.SetTableName("PRODUCT.DBF");
    products.SetReadOnly(true);
    products.Open();
    EXPECT_GT(next, 1);
    EXPECT_FALSE(products.Locate("N_PLU", {next}));
    // Together the two lookups pin the counter down: `next` is free and the number right below it
    // is taken. With 2500 as the highest product number, `next` would have to be 2501.
    EXPECT_TRUE(products.Locate("N_PLU", {next - 1}));   // right behind the highest
}

TEST(DemoInstallation, ProductsInAGroupTreeCoverTheJournals)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    const QString data = QDir(dir.path()).filePath("DATA");
    // Both lists are process-wide. They are destroyed at the end in the reverse order of their
    // creation.
    CreateGroupList(data);
    CreateProductsList(data);
    TProductsList *products = ProductsList();
    TGroupsList *groups = GroupsList();
    ASSERT_NE(products, nullptr);
    ASSERT_NE(groups, nullptr);
    EXPECT_GE(products->Count(), 250);
    for (int plu : {1001, 1002, 1003, 1010, 1011, 1020, 1030, 1031, 1040, 1041, 1050, 1051, 1060, 1070, 1071,
                    1080, 1090, 1095, 2001, 2002, 2003, 2010, 2011, 2012, 2020, 2021, 2022, 2030, 2031, 2040,
                    2041, 2042, 2043})
        EXPECT_NE(products->SeekProduct(plu), nullptr) << plu;
    EXPECT_EQ(products->SeekProduct(1001)->GetProductPrice(1), Money::Parse(u"3.80"));
    // Sale units the grid names, and products the shop no longer sells.
    EXPECT_EQ(products->SeekProduct(1030)->UnitsID, 2);
    TUnitsList units;
    units.LoadFromFolder(data);
    EXPECT_EQ(units.UnitName(2), "kg");
    EXPECT_TRUE(products->SeekProduct(1096)->Deleted);
    EXPECT_FALSE(products->SeekProduct(1001)->Deleted);
    // Goes over the whole list and not just the numbers above: a product whose group does not
    // exist would have no place in the tree, and a first price of zero fails too.
    for (int i = 0; i < products->Count(); ++i) {
        const TProductInfo *product = products->Items(i);
        EXPECT_NE(groups->SeekGroup(product->Group), nullptr) << product->PLU();
        EXPECT_GT(product->UnitPrice[0], Money()) << product->PLU();
    }
    // The path runs from the top group down to group 8 itself, joined with the separator passed
    // in.
    EXPECT_EQ(groups->FullPath(8, " • "), "Shop • Drinks • Wine");
    // The product selectors: the four kinds and the two named free selectors.
    TProductSelections selections;
    selections.Load(data, {"Origin", "Allergens", "", ""});
    // The list of a kind is tested for null before isEmpty() is called on it. Kinds 5 and 6 are
    // the two free selectors named above.
    for (int kind = 1; kind <= 6; ++kind)
        EXPECT_TRUE(selections.List(kind) && !selections.List(kind)->isEmpty()) << kind;
    DestroyProductsList();
    DestroyGroupList();
}

// The back office reads the demo's journals with the products' group data, from the binary
// journals and from the tables alike.
TEST(DemoInstallation, JournalTicketsTakeTheirProductData)
{
    QTemporaryDir dir;
    TDravikData data;
    ReadDemoAsBackOffice(dir, data);
    SetDravikData(&data);
    CreateProductsList(data.DataPath);
    TJournalModule module(data.DataPath);
    // The date is read once and captured by the clock, so a run that passes midnight keeps to one
    // day.
    const QDate today = QDate::currentDate();
    module.Clock = [today] { return QDateTime(today, QTime(12, 0)); };
    for (const int back : {2, 13}) {
        const QDate day = today.addDays(-back);
        // Day numbers count from 30 December 1899 as day 0, so daysTo gives the number directly: 1
        // January 2024 is 45292.
        ASSERT_TRUE(module.OpenArchiveDay(false, double(QDate(1899, 12, 30).daysTo(day)))) << back;
        // Two days back has to come from the binary journal and thirteen days back from the
        // tables, so the same checks run over both sources.
        EXPECT_EQ(module.BinarySource(), back == 2);
        auto ticket = module.CreateTicket();
        int products = 0;
        while (module.GetNextTicket(*ticket))
            for (const auto &p : ticket->Products()) {
                // nPlu is a scaled fixed-point value: PLU 1001 is held as 1001 times Money::Scale,
                // and the division brings back the whole number.
                const TProductInfo *info = ProductsList()->SeekProduct(int(p->nPlu.Raw() / Money::Scale));
                ASSERT_NE(info, nullptr);
                EXPECT_EQ(p->cGroup, info->strGroup);
                EXPECT_FALSE(p->cGroup.isEmpty());
                EXPECT_EQ(p->nVat, info->VatID);
                ++products;
            }
        // The checks inside the loop say nothing about a day without products, so a minimum is
        // asked for.
        EXPECT_GT(products, 50) << back;
        EXPECT_TRUE(module.ReadErrors().isEmpty());
    }
    DestroyProductsList();
    SetDravikData(nullptr);
}

// With concepts switched on, the bistro till is a location: the shop's goods are not valid there,
// the bistro's plates made with them are listed, and the shop's drinks carry the bistro's prices.
TEST(DemoInstallation, BistroLocationWithConceptsOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    const QString iniName = QDir(dir.path()).filePath("Sales.ini");
    QByteArray ini = ReadBytes(iniName);
    // QByteArray::replace changes nothing and reports nothing if the text is not found, so the key
    // and its value have to stand in the demo's ini exactly like this.
    ini.replace("DefaultConceptId=-1", "DefaultConceptId=1");
    QFile file(iniName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(ini);
    file.close();
    // Both stations read the same changed ini. Station 3 is the counter-check: there nothing is
    // replaced, the prices stay the shop's and the list of plates is empty.
    for (int station : {2, 3}) {
        TDravikData data;
        data.StationID = station;
        ASSERT_TRUE(data.GetIniData(dir.path()));
        // The data module is in place only while the list is being built; the checks below work on
        // the finished list without it.
        SetDravikData(&data);
        CreateProductsList(data.DataPath);
        TProductsList *products = ProductsList();
        SetDravikData(nullptr);
        ASSERT_NE(products, nullptr);
        ASSERT_GE(products->Count(), 250);
        const bool location = station == 2;
        // A product that is not valid at the location is still found under its number, but as a
        // TNotValidProduct, so the cast tells the two cases apart.
        EXPECT_EQ(dynamic_cast<TNotValidProduct *>(products->SeekProduct(1001)) != nullptr, location);
        EXPECT_EQ(dynamic_cast<TNotValidProduct *>(products->SeekProduct(1070)), nullptr);   // wine: both
        EXPECT_EQ(dynamic_cast<TNotValidProduct *>(products->SeekProduct(2011)), nullptr);
        const TProductInfo *wine = products->SeekProduct(1070);
        // Level 1 is 19.00 on the bistro till and 9.50 in the back office, while level 3 is 9.50
        // on both, so a location price replaces single levels and not the whole row.
        EXPECT_EQ(wine->GetProductPrice(1), Money::Parse(location ? u"19.00" : u"9.50"));
        EXPECT_EQ(wine->GetProductPrice(3), Money::Parse(u"9.50"));   // take-away: the shop's price
        // A null list leaves `plates` empty, which is what station 3 expects. The numbers are
        // sorted because the comparison goes element by element.
        QList<int> plates;
        if (const QList<TProductInfo *> *list = products->PlatesWithNotValidIngredients())
            for (const TProductInfo *plate : *list)
                plates << plate->ID();
        std::sort(plates.begin(), plates.end());
        EXPECT_EQ(plates, location ? QList<int>({2001, 2002, 2010, 2011, 2012, 2020, 2021, 2022, 2030, 2031, 2110, 2128, 2129,
                                                 2130, 2131, 2139, 2140, 2141})
                                   : QList<int>());
        DestroyProductsList();
    }
}

TEST(DemoInstallation, StockProductsHaveSuppliersBarcodesAndStock)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    const QString data = QDir(dir.path()).filePath("DATA");
    // The side lists are process-wide, so they are freed before the test as well as after it;
    // otherwise data from an earlier folder could be met here.
    FreeProductBaseLists();
    CreateProductsList(data);
    TProductsList *products = ProductsList();
    TItemSupplyLoader supply;
    supply.SetFolder(data);
    // Supply data needs a second folder, STOCK, besides DATA; the other two loaders are given DATA
    // alone.
    supply.StockPath = QDir(dir.path()).filePath("STOCK");
    TBarcodesLoader barcodes;
    barcodes.SetFolder(data);
    TStockInfoLoader stock;
    stock.SetFolder(data);
    for (TSideTableLoader *loader : std::initializer_list<TSideTableLoader *>{&supply, &barcodes, &stock}) {
        // WaitLoaded comes before the next loader starts, so the three fill the products one after
        // another, and everything is in place when the checks begin.
        loader->StartLoad(products);
        loader->WaitLoaded();
    }
    const TProductInfo *bread = products->SeekProduct(1001);
    ASSERT_NE(bread, nullptr);
    ASSERT_NE(bread->StockInfo, nullptr);
    ASSERT_NE(bread->StockInfo->Vendor, nullptr);
    EXPECT_FALSE(bread->StockInfo->Vendor->Name.isEmpty());
    EXPECT_GT(bread->StockInfo->Price, Money());
    // The purchase price has to lie above zero and below the first sale price.
    EXPECT_LT(bread->StockInfo->Price, bread->UnitPrice[0]);
    // Thirteen characters is the length of an EAN-13 code.
    EXPECT_EQ(bread->StockInfo->Barcode.size(), 13);
    EXPECT_GT(bread->MaxLevel, 0);
    EXPECT_EQ(products->SeekProduct(2001)->StockInfo, nullptr);   // bistro dishes are not kept in stock

    // Packed in boxes (and crates) of single items; pictures of the first products.
    TPackageList packages(data);
    packages.Load(1001);
    ASSERT_GE(packages.Count(), 2);
    // The first package is the single item. The second refers to it through Contain, by package ID
    // and not by product number, and is also the one the stock data names as its package.
    EXPECT_EQ(packages.Items(0)->ItemsQty, 1);
    EXPECT_EQ(packages.Items(1)->Contain, packages.Items(0)->ID);
    EXPECT_EQ(packages.Items(1)->ID, bread->StockInfo->PackID);
    TRtImageLoader pictures(data);
    QByteArray picture;
    EXPECT_TRUE(pictures.GetRtImage(nullptr, 1001, picture));
    DestroyProductsList();
    FreeProductBaseLists();
}

TEST(DemoInstallation, ChangeLogCanBeSwitchedOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    // The logger is opened before the edit and kept in a variable until the test ends, so it
    // exists when the record is posted.
    auto logger = TSysDbChangeLogger::CreateAndOpen(dir.path());
    EXPECT_EQ(logger->FollowedTables().size(), 17u);
    TTable vendors;
    vendors.SetDatabaseName(QDir(dir.path()).filePath("STOCK"));
    vendors.SetTableName("Vendors.DB");
    vendors.Open();
    vendors.First();
    vendors.Edit();
    vendors.FieldByName("Contact").SetAsString("Anna");
    vendors.Post();
    TTable changeLog;
    changeLog.SetDatabaseName(QDir(dir.path()).filePath("DATA"));
    changeLog.SetTableName("ChangeLog.DBF");
    changeLog.Open();
    // One posted edit has to give exactly one record. It holds the table's number and the ID of
    // the changed row, which is read from the vendor record that is still current.
    ASSERT_EQ(changeLog.RecordCount(), 1);
    EXPECT_EQ(changeLog.FieldByName("TABLEID").AsInteger(), 18);
    EXPECT_EQ(changeLog.FieldByName("RECORDID").AsInteger(), vendors.FieldByName("ID").AsInteger());
}

TEST(DemoInstallation, ShipsTheReportTemplates)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath("FORMS");
    // Written before WriteDemoForms runs: a template already in the folder has to survive, while
    // absent ones such as trInvoice.fr3 are added.
    QFile own(QDir(dir.path()).filePath("FORMS/TicketView.fr3"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("the installation's own");
    own.close();
    WriteDemoForms(QDir(dir.path()).filePath("FORMS"));
    EXPECT_EQ(ReadBytes(QDir(dir.path()).filePath("FORMS/TicketView.fr3")), "the installation's own");
    EXPECT_TRUE(QFileInfo::exists(QDir(dir.path()).filePath("FORMS/trInvoice.fr3")));

    QTemporaryDir fresh;
    CopyDemoInstallation(fresh.path());
    const QByteArray view = ReadBytes(QDir(fresh.path()).filePath("FORMS/TicketView.fr3"));
    EXPECT_TRUE(view.contains("<TfrxReport"));
    // The check for "<TfrxReport" before this rules out that two unreadable files compare as
    // equal.
    EXPECT_EQ(view, ReadBytes(TestSupport::SourceDir() + "/forms/TicketView.fr3"));
}

// The sales report's values come from the demo's RESULTS5.DBF through the data module's database.
TEST(DemoInstallation, SalesReportValues)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("registry"));
    CopyDemoInstallation(dir.filePath("demo"));
    MessageBoxes::SetHook([](MessageBoxes::TBoxKind, const QString &, int) { return 0; });
    {
        TDravikData data;
        data.DravikDataCreate({"tallric", "-ID=1", "-PATH=" + dir.filePath("demo")});
        SetDravikData(&data);
        // Drops a value module left from another data module, so that the ReportValueModule() call
        // below works with this one. It is dropped again further down, before `data` is destroyed.
        SetReportValueModule(nullptr);
        TReportValueList values;
        ReportValueModule()->GetValueList(values, dkSales, false);
        EXPECT_GE(values.Count(), 10);
        EXPECT_TRUE(values.HasValue("Amount", true));
        EXPECT_TRUE(values.HasValue("Qty", true));
        EXPECT_TRUE(values.HasValue("TicketCount", true));
        EXPECT_TRUE(values.HasValue("AmountPercent", true));
        int scripts = 0;
        QString types;
        for (const TReportValue *value : values) {
            // Every value is either a property without Func or a script with one; the next check
            // refuses a mixture of the two.
            scripts += value->IsProperty ? 0 : 1;
            EXPECT_EQ(value->IsProperty, value->Func.isEmpty()) << qPrintable(value->Name);
            // A type letter is added the first time it occurs, so the text compared below fixes
            // both the letters and their order of appearance.
            if (!types.contains(value->DataType))
                types += value->DataType;
        }
        EXPECT_EQ(scripts, 2);
        EXPECT_EQ(types, "$I@");
        SetReportValueModule(nullptr);
        SetDravikData(nullptr);
    }
    MessageBoxes::SetHook({});
}

TEST(DemoInstallation, ChartOfAccountsWithGroups)
{
    QTemporaryDir dir;
    TDravikData data;
    ASSERT_NO_FATAL_FAILURE(ReadDemoAsBackOffice(dir, data));
    TAccountList accounts(data.DataPath);
    accounts.Refresh(true);
    EXPECT_GE(accounts.Count(), 15);
    EXPECT_EQ(accounts.AccountGroups().Count(), 2 + 6);   // the deleted "Old chart" is left out
    EXPECT_EQ(accounts.GetAccountFullName(20), "700000-Sales shop 21%");
    EXPECT_TRUE(accounts.FindAccount(20)->InGroup(1));
    // A deleted account stays in the list and carries a mark, unlike the deleted account group,
    // which is not loaded.
    EXPECT_TRUE(accounts.FindAccount(35)->Deleted);
    // Percentages keep their decimals; new accounts are numbered after the demo's.
    TTable table;
    table.SetDatabaseName(data.DataPath);
    table.SetTableName("ACC_NR.DBF");
    table.Open();
    // Asks the field's own definition in the table file, since the number of decimals there limits
    // what can be stored.
    EXPECT_EQ(table.FieldByName("N_VAT_PERC").Decimals(), 4);
    TKeyGen generator(data.DataPath);
    EXPECT_EQ(generator.GenerateKey(KG_ACCOUNT), 41);   // after the bookkeeping accounts 36 to 40
    generator.CancelKey();
    for (const char *name : {"ACC_TYPE.dbf", "VALUES.DBF", "SUPPLIER.DBF", "STOCK.DBF", "UNITS.dbf", "UserLvl.dbf",
                             "FUNC3.DBF", "funcimg.DBF", "BarCodes.dbf", "ProdDscr.dbf"})
        EXPECT_TRUE(QFileInfo::exists(data.DataPath + name)) << name;
}

TEST(DemoInstallation, CashiersGroupWithJobsSitesAndLocks)
{
    QTemporaryDir dir;
    TDravikData data;
    ASSERT_NO_FATAL_FAILURE(ReadDemoAsBackOffice(dir, data));
    TPersonnelGroupList groups;
    groups.Load(data.DataPath);
    const TPersonnelGroup *cashiers = groups.DBFindKey(2);
    ASSERT_NE(cashiers, nullptr);
    EXPECT_EQ(cashiers->GroupLevel, 20);
    EXPECT_EQ(cashiers->BinJobValidity(), 1);
    TNavBar bar;
    ASSERT_TRUE(LoadNavigationBarFromSream(bar, cashiers->NavBarStream, true));
    EXPECT_EQ(bar.Links().size(), 4);
    TTallricPages pages;
    QBuffer definitions;
    // The bytes are set before the buffer is opened, because QBuffer does not take new data while
    // it is open.
    definitions.setData(cashiers->PageDefStream);
    definitions.open(QIODevice::ReadOnly);
    pages.LoadFromStream(definitions);
    // The whole mask is compared, so an action locked too many fails as well as one missing.
    EXPECT_EQ(pages.GetPage(11)->DisabledActions, CommandBit(CMD_ADD) | CommandBit(CMD_ERASE));
    // The report catalogue: its records and the detail report's tickets stay as they are.
    EXPECT_EQ(pages.GetPage(69)->DisabledActions,
              CommandBit(CMD_ADD) | CommandBit(CMD_CHANGE) | CommandBit(CMD_ERASE) | CommandBit(13) | CommandBit(14) | CommandBit(15));

    EXPECT_EQ(TJobList(data.DataPath).Count(), 5);
    const auto sites = CreateAutoSiteList(data.AutomationPath);
    EXPECT_EQ(sites->Count(), 5);
    // The list hands out a base type, hence the cast before the site's group can be asked for.
    EXPECT_EQ(static_cast<TAccessItem *>(sites->Items(2))->Group()->Name(), "Bistro");
    EXPECT_EQ(CreateAccessLockList(data.AccessPath)->Count(), 5);
    // New groups are numbered after the demo's.
    TKeyGen generator(data.DataPath);
    EXPECT_EQ(generator.GenerateKey(KG_USER_GROUP), 4);   // after the regional managers
    generator.CancelKey();
}

// The ordering settings are complete in the demo's Sales.ini: reading them adds nothing.
TEST(DemoInstallation, SalesIniCarriesTheOrderingSettings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    const QString iniName = QDir(dir.path()).filePath("Sales.ini");
    const QByteArray written = ReadBytes(iniName);
    for (int station : {1, 2, 3}) {
        // A new configuration for each station, so values read for one cannot hide a key that is
        // missing for the next.
        TRtOrderConfig config;
        {
            // Modified() is asked while the ini object lives. Its block ends before the bytes are
            // read again, so anything written on closing would show in the comparison.
            TQIniFile ini(iniName);
            config.loadFromIni(TRtOrderConfig::MainSection(), QStringLiteral("POS%1").arg(station), ini);
            EXPECT_FALSE(ini.Modified()) << station;
        }
        EXPECT_EQ(ReadBytes(iniName), written) << "station " << station << " added keys";
        EXPECT_DOUBLE_EQ(config.OrderPackagePortion(), 0.5);
        EXPECT_TRUE(config.Advise().FormerOrdersWeeksEditable());
        EXPECT_TRUE(config.Plugins().empty());
    }
}

namespace {

// The rows of `table` in `folder` whose integer `field` is at least `from`.
int CountFrom(const QString &folder, const QString &table, const QString &field, int from)
{
    // Walks every row without choosing an index, so the count does not lean on the key files,
    // which GrowsToAScale checks separately.
    TTable t;
    t.SetDatabaseName(folder);
    t.SetTableName(table);
    t.SetReadOnly(true);
    t.Open();
    int count = 0;
    for (t.First(); !t.Eof(); t.Next())
        count += t.FieldByName(field).AsInteger() >= from;
    return count;
}

} // namespace

// The installation grown to a scale (the big shop's, in small): each table holds the rows added,
// the keyed tables written under one lock have key files that match their rows, and the journals
// run over the days asked with the tickets asked.
TEST(DemoInstallation, GrowsToAScale)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The numbers all differ, so rows counted by the wrong setting would show up as a wrong total.
    const TDemoScale scale{.Products = 40, .Clients = 60, .JournalDays = 16, .TicketsPerDay = 8, .RestLocations = 6,
                           .Promotions = 3, .Orders = 4, .YearReports = true};
    // Written here and not copied, since the shared installation does not have these additional
    // rows.
    WriteDemoInstallation(dir.path(), scale);
    const QString data = dir.filePath("DATA"), stock = dir.filePath("STOCK"), clients = dir.filePath("CLIENTS");

    // The lower bounds pick out the added rows: products are counted from 100000 and clients from
    // 10001. Stock has one row for each added product and location, 40 * 6 = 240, while the
    // locations are counted from ID 1, so 6 is their total.
    EXPECT_EQ(CountFrom(data, "PRODUCT.DBF", "N_PLU", 100000), 40);
    EXPECT_EQ(CountFrom(clients, "Cliens.DB", "ClientID", 10001), 60);
    EXPECT_EQ(CountFrom(stock, "StocksRest.DB", "ItemID", 100000), 40 * 6);
    EXPECT_EQ(CountFrom(stock, "Stocks.DB", "ID", 1), 6);
    // The added promotions by their names, the added orders by their days: before the demo's four weeks.
    TTable promos;
    promos.SetDatabaseName(data);
    promos.SetTableName("rtPromo.DBF");
    promos.Open();
    int offers = 0;
    for (promos.First(); !promos.Eof(); promos.Next())
        offers += promos.FieldByName("NAME").AsString().startsWith("Weekly offer");
    EXPECT_EQ(offers, 3);
    TTable orders;
    orders.SetDatabaseName(stock);
    orders.SetTableName("rtOrders.DBF");
    orders.Open();
    // The limit lies 35 days back, a week beyond the demo's own four weeks, so only the added
    // orders are older.
    const QDate fourWeeksBack = QDate::currentDate().addDays(-35);
    int old = 0;
    for (orders.First(); !orders.Eof(); orders.Next())
        old += orders.FieldByName("ORDERDATE").AsDate() < fourWeeksBack;
    EXPECT_EQ(old, 4);
    for (const auto &[folder, table] : {std::pair{data, "PRODUCT.DBF"}, std::pair{clients, "Cliens.DB"}, std::pair{stock, "StocksRest.DB"}}) {
        TTable t;
        t.SetDatabaseName(folder);
        t.SetTableName(QString::fromLatin1(table));
        EXPECT_EQ(t.CheckIndexFiles(), QStringList()) << table;
    }
    TTable client;
    client.SetDatabaseName(clients);
    client.SetTableName("Cliens.DB");
    client.Open();
    // FindKey searches by the field named here, so the lookup goes through the client table's
    // index. The 60 clients from 10001 on end at 10060, the last one added.
    client.SetIndexFieldNames("ClientID");
    EXPECT_TRUE(client.FindKey({10060}));

    // Journals of the 16 days before today and none before; yesterday's with the 8 tickets asked.
    TDravikData folders;
    // The archive folder of a day is built from ResultsPath, so this one setting is enough here.
    folders.ResultsPath = data + u'/';
    const QDate today = QDate::currentDate();
    // Day 17 back has to be absent and day 16 back present, checked at the end, which fixes where
    // the journals begin.
    EXPECT_FALSE(QFileInfo::exists(folders.GetArchiveFolder(today.addDays(-17)) + "SALEDATA.DBF"));
    TTable day;
    day.SetDatabaseName(folders.GetArchiveFolder(today.addDays(-1)));
    day.SetTableName("SALEDATA.DBF");
    day.SetReadOnly(true);
    day.Open();
    // A ticket may take several rows in SALEDATA; the set counts each ticket number once.
    QSet<int> tickets;
    for (day.First(); !day.Eof(); day.Next())
        tickets.insert(day.FieldByName("N_TICKET").AsInteger());
    EXPECT_EQ(tickets.size(), 8);
    EXPECT_TRUE(QFileInfo::exists(folders.GetArchiveFolder(today.addDays(-16)) + "SALEDATA.DBF"));
}
