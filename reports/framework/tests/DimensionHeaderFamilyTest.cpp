// The dimensions over the installation's master tables, stations, VAT rates and price levels:
// the cells each lists, the key each reads from every kind of record, and what a missing or
// damaged table does.
#include "reports/framework/DimensionHeader.h"
#include "reports/framework/StdHeaders.h"

#include "platform/os/Exception.h"
#include "products/ProductsList.h"
#include "reports/framework/CheckDataModule.h"
#include "reports/framework/CheckDataModuleEx.h"
#include "reports/framework/EntranceData.h"
#include "reports/framework/StockReportData.h"
#include "reports/framework/tests/DimensionCellsText.h"
#include "reports/framework/tests/FilterItemsFixture.h"

#include <QFile>
#include <gtest/gtest.h>

namespace DimensionFamilyTests {

using namespace TestSupport;

// A null key becomes "-" so that a missing key keeps its column when the keys of one dimension are
// joined into a line; toString would give an empty text there.
QString KeyText(const QVariant &key)
{
    if (key.isNull())
        return QStringLiteral("-");
    // Money is a type of its own to QVariant, so it is turned into text by its own method before
    // the general toString is tried.
    if (key.metaType() == QMetaType::fromType<Money>())
        return key.value<Money>().ToPlainString();
    return key.toString();
}

// Stations 1 Shop and 2 Bistro of North, 3 Bar of South (the fixture); users, tables, rooms,
// cards, payment methods and accounts in the data folder; brands and a damaged departments table
// in the retail folder; two suppliers in the stock folder.
class DimensionFamily : public FilterItemsFixture {
protected:
    // The base fixture goes first, because the paths and tables below build on its Dir, Data and
    // DataFolder. The classes are registered before Make looks one up by number.
    void SetUp() override
    {
        FilterItemsFixture::SetUp();
        RegisterStandardDimensionClasses();
        RetailFolder = Dir.filePath(QStringLiteral("RETAIL"));
        const QString stock = Dir.filePath(QStringLiteral("STOCK"));
        Data.RetailPath = RetailFolder + u'/';
        Data.StockPath = stock + u'/';
        // The rate of zero is a real rate and gets a cell, while the negative one ends the list:
        // the VAT cells expected below hold 0, 6 and 21 but not the 12 that stands behind it.
        Data.VATS = {Money::FromInt(21), Money::FromInt(6), Money(), Money::FromInt(-1), Money::FromInt(12)};
        for (int level = 1; level <= 8; ++level)
            Data.PriceLevel[std::size_t(level - 1)] = QStringLiteral("Level %1").arg(level);

        WriteFixtureTable(DataFolder, "USERGROUP.DBF", {{"ID", ftInteger}, {"C_DESCRIPT", ftString, 20}}, {{1, "Waiters"}});
        // One user for each case of grouping: Zoe in a group that exists, Adam with group 0, which
        // puts him under COMMON, and Lone in group 9, which USERGROUP.DBF does not have. The other
        // master tables below repeat this pattern.
        WriteFixtureTable(DataFolder, "USERS.DBF",
                          {{"N_NR", ftInteger}, {"C_NAME", ftString, 20}, {"N_GROUP", ftInteger}, {"C_SYSNAME", ftString, 10}},
                          {{3, "Zoe", 1, "zoe"}, {4, "Adam", 0, "adam"}, {5, "Lone", 9, "lone"}});
        WriteFixtureTable(DataFolder, "TBLOCATE.DBF", {{"ID", ftInteger}, {"C_NANE", ftString, 20}}, {{1, "Terrace"}});
        // 12.0 and 12.5 share one cell, TABLE 12, since a split table counts as its whole number.
        // Table 7 names location 9, which does not exist, so only the items view lists it.
        WriteFixtureTable(DataFolder, "TABLES.DBF", {{"N_NR", ftBCD, 2}, {"N_LOCATION", ftInteger}},
                          {{12.0, 1}, {12.5, 1}, {3.0, 0}, {7.0, 9}});
        WriteFixtureTable(DataFolder, "ROOMS.DBF", {{"N_NR", ftBCD, 2}}, {{102.0}, {101.0}});
        WriteFixtureTable(DataFolder, "REP_GRP.DBF", {{"N_GROUP", ftInteger}, {"C_DESCRIPT", ftString, 20}}, {{4, "Guides"}});
        WriteFixtureTable(DataFolder, "REP_CARD.DBF", {{"N_CL_NR", ftInteger}, {"C_NAME1", ftString, 20}, {"N_GROUP", ftInteger}},
                          {{8, "Tours Inc", 4}, {9, "Walker", 0}});
        WriteFixtureTable(DataFolder, "STAFFGRP.DBF", {{"N_GROUP", ftInteger}, {"C_DESCRIPT", ftString, 20}}, {{2, "Bar"}});
        // The middle name goes before the surname and the first name comes last, giving "van Dijk
        // Eva". Tom's empty middle name leaves no extra space: "Berg Tom". His group 7 is unknown.
        WriteFixtureTable(DataFolder, "STAFFCRD.DBF",
                          {{"N_ID", ftInteger}, {"C_NAME", ftString, 20}, {"C_MIDNAME", ftString, 10}, {"C_SURNAME", ftString, 20},
                           {"N_GROUP", ftInteger}},
                          {{21, "Eva", "van", "Dijk", 2}, {22, "Tom", "", "Berg", 7}});
        WriteFixtureTable(DataFolder, "PAYGROUP.DBF", {{"ID", ftInteger}, {"C_ABBREV", ftString, 10}}, {{1, "Cards"}});
        WriteFixtureTable(DataFolder, "PAYMENTS.DBF", {{"ID", ftInteger}, {"C_ABBREV", ftString, 10}, {"N_GROUPID", ftInteger}},
                          {{1, "Cash", 0}, {2, "Visa", 1}});
        // Account 12 stands before its parent 11 in the file, so the header has to find groups
        // whatever the order of the rows. Account 13 has no parent and lands under COMMON.
        WriteFixtureTable(DataFolder, "ACC_NR.DBF",
                          {{"N_NR", ftInteger}, {"C_NR", ftString, 10}, {"C_TEXT", ftString, 20}, {"L_GROUP", ftBoolean},
                           {"N_PARENT", ftInteger}},
                          {{12, "700", "Sales", false, 11}, {11, "", "Revenue", true, 0}, {13, "5700", "Cash", false, 0}});
        WriteFixtureTable(RetailFolder, "BRANDS.DBF", {{"ID", ftInteger}, {"DESCRIPT", ftString, 20}}, {{2, "Zenith"}, {1, "Acme"}});
        // QFile creates no folders, so this comes after BRANDS.DBF has been written to the same
        // one.
        Damage(RetailFolder + QStringLiteral("/DEPARTS.DBF"));
        WriteFixtureTable(stock, "Vendors.DB", {{"ID", ftInteger}, {"Vendor Name", ftString, 30}}, {{1, "Snacks"}, {2, "Brewers"}});
    }

    // Overwrites the file with plain text, or creates it when it is not there, which the tests
    // need after moving a table aside. A failed ASSERT leaves only this function, not the calling
    // test.
    static void Damage(const QString &path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("this is not a table");
    }

    // Creates a header through its registered class. ASSERT cannot be used in a function that
    // returns a value, so an unknown number is reported by EXPECT and gives null; loops over many
    // dimensions check for that before they use the header.
    static std::unique_ptr<TDimensionHeader> Make(int number, int viewLevel = vlAll, const QList<int> *labels = nullptr)
    {
        const TDimensionClass *dimension = FindDimensionClass(number);
        EXPECT_TRUE(dimension) << number;
        return dimension ? dimension->Create(viewLevel, labels) : nullptr;
    }

    QString RetailFolder;
};

TEST_F(DimensionFamily, MembersListTheirCells)
{
    // Labels choose the values of a caption and their order: 2 is the system name, 1 the ID and 0
    // the user name. 7 is no label of this dimension, and it leaves an empty value whose
    // separating space still ends the caption, as in "adam 4 Adam ".
    const QList<int> userLabels{2, 1, 0, 7};
    struct TCase {
        int number;
        int level;
        const QList<int> *labels;
        const char *cells;
    };
    // In the full view a member whose group is unknown disappears (Lone, TABLE 7, Berg Tom), while
    // the items view lists it. COMMON holds the members with group 0 and is sorted by caption
    // among the real groups: after Cards, before Guides. NOT DEFINED is sorted among the brands in
    // the same way, and it is all that remains when the departments table is damaged or the table
    // of dimension 12 is absent.
    const TCase cases[] = {
        {2, vlAll, nullptr, "*North,Shop,Bistro,*South,Bar"},
        {3, vlAll, nullptr, "*COMMON,Adam,*Waiters,Zoe"},
        {3, vlItems, &userLabels, "adam 4 Adam ,lone 5 Lone ,zoe 3 Zoe "},
        {4, vlAll, nullptr, "*COMMON,TABLE 3,*Terrace,TABLE 12"},
        {4, vlItems, nullptr, "TABLE 12,TABLE 3,TABLE 7"},
        {6, vlAll, nullptr, "*COMMON,ROOM 101,ROOM 102"},
        {7, vlAll, nullptr, "*COMMON,Walker,*Guides,Tours Inc"},
        {8, vlAll, nullptr, "*Bar,van Dijk Eva"},
        {8, vlItems, nullptr, "Berg Tom,van Dijk Eva"},
        {10, vlAll, nullptr, "Acme,NOT DEFINED,Zenith"},
        {11, vlItems, nullptr, "NOT DEFINED"},   // damaged table
        {12, vlItems, nullptr, "NOT DEFINED"},   // no table
        {18, vlAll, nullptr, "*Cards,Visa,*COMMON,Cash"},
        {19, vlAll, nullptr, "Brewers,Snacks,Unknown"},
        {20, vlAll, nullptr, "  0.00%,  6.00%, 21.00%,NO VAT"},
        {21, vlAll, nullptr, ""},
        {21, vlItems, nullptr, "Level 1,Level 2,Level 3,Level 4,Level 5,Level 6,Level 7,Level 8"},
        {24, vlAll, nullptr, "*COMMON,5700 Cash,*Revenue,700 Sales"},
    };
    for (const TCase &c : cases) {
        const auto header = Make(c.number, c.level, c.labels);
        ASSERT_TRUE(header);
        // The view goes into the message too, since a number such as 3 or 4 occurs with more than
        // one view.
        EXPECT_EQ(TestSupport::DimensionCellsText(*header), c.cells) << c.number << " view " << c.level;
    }

    // VAT code 5 lies past the first free rate.
    const auto vat = Make(20);
    std::vector<int> indexes;
    // The return value is the number of indexes found: one here, as a VAT cell has no group above
    // it. A grouped member would give two.
    EXPECT_EQ(vat->GetValueIndexes(3, indexes), 1);
    EXPECT_EQ(vat->GetValueIndexes(5, indexes), 0);
    EXPECT_EQ(vat->GroupDepth(), 0);
    EXPECT_EQ(Make(3)->GroupDepth(), 1);
}

TEST_F(DimensionFamily, KeysOfEachKindOfRecord)
{
    // Station 2, user 3 and table 12, which come back below as the sale keys of dimensions 2, 3
    // and 4.
    auto ticket = FixtureTicket(2, 3, N_SALETYPE_TABLE, 12);
    ticket->TicketHeader.nPriceLevel = 4;
    auto line = std::make_unique<TProduct>();
    line->nVat = 2;
    line->nSaleAcc = 12;
    line->Brand = 1;
    line->Selector1 = 15;
    line->SupplierID = 2;
    // The ticket takes over the line, so from here on it is reached only through the returned
    // reference, which needs the ticket to stay alive.
    const TProduct &product = ticket->AddProduct(std::move(line));
    // The two payments show where a sale line gets its keys. Its method is 2, from the first
    // payment, but card 9 and staff 21 come from the second, because the first has neither. The
    // payment record itself gives its own method, 1.
    AddPaymentLine(*ticket, {.Method = 2, .Account = 0});
    AddPaymentLine(*ticket, {.Method = 1, .Account = 13, .Whos = 9, .Staff = 21});
    const TPayment &payment = *ticket->Payments().back();
    TCheckRecord check;
    check.UserID = 4;
    check.PosID = 3;
    check.PaymentID = 1;
    TProductInfo info;
    info.Brand = 2;
    info.Selection1 = 25;
    TStockTicket stock;
    // The stock record only points at the product info, so info has to outlive the loop below.
    stock.Product = &info;
    stock.SupplierID = 1;
    // Filled in, yet none of the dimensions listed below has a key for it: the sixth column is "-"
    // in each row.
    TEntranceAction entrance;
    entrance.PLU = 5;
    entrance.ClientId = 6;
    TCheckRecordEx checkEx;
    checkEx.nUser = 5;
    checkEx.nPos = 1;

    struct TCase {
        int number;
        const char *keys;   // sale, fin, check, pers, stock, entr, chkx
    };
    // Reading a key does not depend on the cells: dimension 21 lists none in the full view but
    // still gives price level 4. Dimension 6 gives nothing at all, because this ticket was sold at
    // a table and not to a room. For accounts, the sale key 12 is the line's nSaleAcc and the
    // payment key 13 is the payment's Account.
    const TCase cases[] = {
        {2, "2 2 3 - - - 1"},    {3, "3 3 4 4 - - 5"},    {4, "12 - - - - - -"},  {6, "- - - - - - -"},
        {7, "9 9 - - - - -"},    {8, "21 21 - - - - -"},  {10, "1 - - - 2 - -"},  {14, "15 - - - 25 - -"},
        {18, "2 1 1 - - - -"},   {19, "2 - - - 1 - -"},   {20, "2 - - - - - -"},  {21, "4 - - - - - -"},
        {24, "12 13 - - - - -"},
    };
    for (const TCase &c : cases) {
        const auto header = Make(c.number);
        ASSERT_TRUE(header);
        const QStringList keys{KeyText(header->GetSaleKeyValue(product, *ticket, 0)),
                               KeyText(header->GetFinKeyValue(payment, *ticket, 0)),
                               KeyText(header->GetCheckKeyValue(check, 0)),
                               KeyText(header->GetPerconnelKeyValue(check, 0)),
                               KeyText(header->GetStockKeyValue(stock, 0)),
                               KeyText(header->GetEntranceKeyValue(entrance, 0)),
                               KeyText(header->GetCheckExKeyValue(checkEx, 0))};
        EXPECT_EQ(keys.join(u' '), c.keys) << c.number;
    }
}

TEST_F(DimensionFamily, RecordsWithoutTheirValueFallOutOfTheCube)
{
    // A ticket without payments has no payment, card or staff key.
    auto ticket = FixtureTicket(1);
    AddProductLine(*ticket, 12, 0);
    const TProduct &product = *ticket->Products().front();
    std::vector<int> indexes;
    // Card, staff and payment method are all read from the ticket's payments. The null key must
    // then find no cell, so that the record is left out and not counted under some other member.
    for (int number : {7, 8, 18}) {
        const auto header = Make(number);
        const QVariant key = header->GetSaleKeyValue(product, *ticket, 0);
        EXPECT_TRUE(key.isNull()) << number;
        EXPECT_EQ(header->GetValueIndexes(key, indexes), 0) << number;
    }
    // A payment without a card or staff code has no such key either; a stock figure of an
    // unknown product no classification.
    AddPaymentLine(*ticket, {.Method = 1});
    EXPECT_TRUE(Make(7)->GetFinKeyValue(*ticket->Payments().front(), *ticket, 0).isNull());
    // Unlike in the loop above, a payment is now there to be read, but it carries no staff code.
    EXPECT_TRUE(Make(8)->GetSaleKeyValue(product, *ticket, 0).isNull());
    TStockTicket unknown;
    EXPECT_TRUE(Make(10)->GetStockKeyValue(unknown, 0).isNull());
}

TEST_F(DimensionFamily, SplitTablesAndRoomsKeyToTheirItem)
{
    // The items view is needed for TABLE 7: its location is unknown, so the full view would not
    // list it and the moved ticket would find no cell.
    const auto tables = Make(4, vlItems);
    const auto rooms = Make(6);
    // An empty product is enough, because the table and room keys come from the ticket's header.
    TProduct product;
    struct TCase {
        int saleType;
        const char *typeNr;
        int origTable;
        const char *table;   // the caption keyed, "-" for none
        const char *room;
    };
    // 12.5 is keyed to table 12. The original table counts for a cash ticket only when it is not
    // 0, and a number without a cell, such as 44, gives nothing.
    const TCase cases[] = {
        {N_SALETYPE_TABLE, "12.5", 0, "TABLE 12", "-"},
        {N_SALETYPE_TABLE, "3", 0, "TABLE 3", "-"},
        {N_SALETYPE_CASH, "0", 7, "TABLE 7", "-"},   // the table a ticket was moved from
        {N_SALETYPE_CASH, "0", 0, "-", "-"},
        {N_SALETYPE_TABLE, "44", 0, "-", "-"},        // no such table
        {N_SALETYPE_ROOM, "101", 0, "-", "ROOM 101"},
    };
    // Turns a key into the caption of its cell. Indexes are given out on first use and are no
    // positions in the list: ROOM 101 is the second cell but gets index 0. So the cells are
    // searched for the one that carries the index. The member's own index comes first, before that
    // of its group.
    const auto caption = [](TDimensionHeader &header, const QVariant &key) {
        std::vector<int> indexes;
        if (header.GetValueIndexes(key, indexes) == 0)
            return QStringLiteral("-");
        for (int i = 0; i < header.Count(); ++i)
            if (header.Items(i)->KeyIndex == indexes.front())
                return header.Items(i)->Caption();
        // An index that no cell carries gets a text of its own, so that it cannot pass for "-",
        // the answer expected when there is no key.
        return QStringLiteral("?");
    };
    for (const TCase &c : cases) {
        auto ticket = FixtureTicket(1, 1, c.saleType);
        ticket->TicketHeader.nTypeNr = Money::Parse(QString::fromLatin1(c.typeNr));
        ticket->TicketHeader.nOrigTable = c.origTable;
        EXPECT_EQ(caption(*tables, tables->GetSaleKeyValue(product, *ticket, 0)), c.table) << c.typeNr;
        EXPECT_EQ(caption(*rooms, rooms->GetSaleKeyValue(product, *ticket, 0)), c.room) << c.typeNr;
    }
}

TEST_F(DimensionFamily, CaptionTemplatesOfTheReportsSettings)
{
    // The templates must be in place before a header is made. [X] names no field and leaves
    // nothing behind, so payment 2 becomes "2:Visa".
    Data.ReportsIniData = {"PosTitle=[ID] - [NAME]", "AccountsTitle=[C_TEXT] [C_NR]", "PaymentsTitle=[ID]:[C_ABBREV][X]",
                           "StaffCardsTitle=[C_NAME] [C_SURNAME]", "RepCardsTitle=", "BrandsTitle=#[ID] [DESCRIPT]"};
    struct TCase {
        int number;
        const char *cells;
    };
    // Templates shape the members only: the payment group stays "Cards" and NOT DEFINED keeps its
    // text. The order follows the new captions, so the "#" puts both brands ahead of NOT DEFINED.
    const TCase cases[] = {
        {2, "*North,1 - Shop,2 - Bistro,*South,3 - Bar"},
        {24, "*COMMON,Cash 5700,*Revenue,Sales 700"},
        {18, "*Cards,2:Visa,*COMMON,1:Cash"},
        {8, "*Bar,Eva Dijk"},
        {7, "*COMMON,Walker,*Guides,Tours Inc"},   // an empty template keeps the default
        {10, "#1 Acme,#2 Zenith,NOT DEFINED"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(TestSupport::DimensionCellsText(*Make(c.number)), c.cells) << c.number;
}

// In contrast to the departments above, which fall back to NOT DEFINED, a header over one of these
// tables must raise an error that names the file.
TEST_F(DimensionFamily, MainTablesThatCannotBeReadStopTheHeader)
{
    struct TCase {
        int number;
        const char *table;
    };
    const TCase cases[] = {
        {3, "USERGROUP.DBF"}, {3, "USERS.DBF"},    {4, "TBLOCATE.DBF"}, {4, "TABLES.DBF"}, {6, "ROOMS.DBF"},
        {7, "REP_CARD.DBF"},  {8, "STAFFGRP.DBF"}, {18, "PAYMENTS.DBF"}, {24, "ACC_NR.DBF"},
    };
    // The first round leaves the table missing, the second puts unreadable text in its place.
    for (const bool damaged : {false, true}) {
        for (const TCase &c : cases) {
            const QString path = DataFolder + u'/' + QString::fromLatin1(c.table);
            const QString saved = path + QStringLiteral(".saved");
            // The table is moved aside and not deleted, because later cases need it again:
            // USERS.DBF, for instance, must be whole when the other damaged table is
            // USERGROUP.DBF.
            ASSERT_TRUE(QFile::rename(path, saved)) << c.table;
            if (damaged)
                Damage(path);
            try {
                Make(c.number);
                // Records the failure without leaving the test, so that the table is still put
                // back below.
                ADD_FAILURE() << c.table << " did not raise";
            } catch (const Exception &error) {
                EXPECT_TRUE(error.Message().contains(QString::fromLatin1(c.table))) << error.Message().toStdString();
            }
            // QFile::rename does not overwrite, so the damaged file has to go first. In the round
            // without one there is nothing to remove, and the result is not checked.
            QFile::remove(path);
            ASSERT_TRUE(QFile::rename(saved, path));
        }
    }
}

TEST_F(DimensionFamily, NamesOfTheClasses)
{
    // Settings that rename a dimension: the brand title replaces the name of 10, and entry 3 of
    // ProdSelector, counted from 0, names 17. They are read when Name is called, with no header
    // made.
    Data.BrandTitle = "Makers";
    Data.ProdSelector[3] = "Colour";
    struct TCase {
        int number;
        const char *name;
    };
    const TCase cases[] = {{2, "POS"}, {10, "Makers"}, {12, "CATEGORIES"}, {17, "Colour"}, {21, "PRICE LEVEL"}, {24, "ACCOUNTS"}};
    for (const TCase &c : cases)
        EXPECT_EQ(FindDimensionClass(c.number)->Name(), c.name) << c.number;
    // Compares addresses: a header must refer to the registered class itself, not to an equal
    // copy.
    EXPECT_EQ(&Make(19)->Class(), FindDimensionClass(19));
}

} // namespace DimensionFamilyTests
