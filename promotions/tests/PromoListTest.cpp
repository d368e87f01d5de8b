/*
 * Tests the promotion list on real tables in a temporary folder: storing and loading, filters,
 * overlap checks, the grid models, and failures such as held records or a writer ended between two
 * writes. SetUp builds the products, groups, empty promotion tables and counters; Open then
 * replaces List with one that loads the folder afresh, so a reopened list shows what reached the
 * tables. Promotions and details belong to the list that holds them, so references to them end
 * with the next Open. Rows reads the tables through a handle of its own, which keeps what is
 * stored apart from what the list has in memory.
 */
#include "core/DravikData.h"
#include "core/PosList.h"
#include "foundation/DayNumber.h"
#include "foundation/KeyGen.h"
#include "foundation/ValidityEx.h"
#include "platform/db/tests/DbTestUtil.h"
#include "platform/db/tests/HoldRecordLock.h"
#include "products/GroupsList.h"
#include "products/ProductsList.h"
#include "products/tests/ProductTables.h"
#include "promotions/model/PromoFilters.h"
#include "promotions/model/PromoList.h"
#include "promotions/rules/PromoRuleTables.h"
#include "promotions/tests/PromoKillCheck.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Parses decimal text, so that an amount such as 1.25 does not pass through a double on its way
// into a test.
Money M(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

// Promotion dates are day numbers held as doubles; a calendar day gives a whole number.
double Day(int year, int month, int day)
{
    return double(DateToDayNumber(QDate(year, month, day)));
}

// An invalid value becomes the word "null", so a missing value can not be taken for an empty text.
// Money is a type of its own inside QVariant and is formatted by its own ToString.
QString Text(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("null");
    return value.metaType() == QMetaType::fromType<Money>() ? value.value<Money>().ToString() : value.toString();
}

} // namespace

// Products 1 "Cola" 3.99 (group 2), 2 "Tea" 1.50 (group 4, below 3), 3 "Cake" 2.00 (group 4); groups
// 1 Food > 2 Snacks, 3 Drinks > 4 Cold; the four promotion tables empty, counters at 100.
class TPromoListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pointer is global and Data belongs to the fixture, so TearDown has to set it back to
        // null.
        SetDravikData(&Data);
        // Fills in the first of the eight price levels only; levels 2 to 8 stay 0.
        auto prices = [](const char *level1) { return std::array<const char *, 8>{level1, "0", "0", "0", "0", "0", "0", "0"}; };
        MakeProductTable(Dir.path(), {{1, "Cola", prices("3.99"), "2"}, {2, "Tea", prices("1.50"), "4"}, {3, "Cake", prices("2.00"), "4"}});
        MakeGroupTable(Dir.path(), {{"1", "0", "Food"}, {"2", "1", "Snacks"}, {"3", "0", "Drinks"}, {"4", "3", "Cold"}});
        // The product and group lists are global and made from the tables just written, so the
        // tables come first.
        CreateProductsList(Dir.path());
        CreateGroupList(Dir.path());
        CreatePromoTables(Dir.path());
        CreateKeyGenTable(Dir.path());
        KeyGen = std::make_unique<TKeyGen>(Dir.path());
        for (int def : {int(KG_PROMODETAIL), int(KG_PROMOSETITEM)}) {
            KeyGen->GenerateKey(def);
            // Accepting 100 for both counters makes the next numbers known: the first detail and
            // the first set line of a test get ID 101.
            KeyGen->AcceptKey(100);
        }
        TFieldDefs validity;
        validity.Add(QStringLiteral("ID"), ftInteger);
        validity.Add(QStringLiteral("VALIDITY"), ftString, 64);
        TIndexDefs index;
        index.Add(QStringLiteral("ID"), QStringLiteral("ID"));
        DbTest::CreateTable(Dir.path(), QStringLiteral("PROMOVALID.DBF"), validity, 3, index);
        // 16 stations make four hexadecimal digits, with the low stations in the first byte:
        // "0500" has bits 0 and 2 set, which are stations 1 and 3.
        Validity.SetSize(16);
        Validity.Setup(1, Dir.path());
    }
    void TearDown() override
    {
        // The list goes first because it was given pointers to Validity and KeyGen and its details
        // refer to products and groups. The global data pointer is cleared last, after the global
        // lists have gone.
        List.reset();
        Validity.CloseTable();
        DestroyGroupList();
        DestroyProductsList();
        SetDravikData(nullptr);
    }

    // Loads the folder into a new list. References taken from the earlier list, promotions and
    // details alike, are dead afterwards. Without managerStations no promotion is left out for its
    // stations.
    TPromoList &Open(TCustomValidity *managerStations = nullptr)
    {
        // Assigning alone would build the new list while the old one still existed; dropping it
        // first means that only one of them works on the tables.
        List.reset();
        List = std::make_unique<TPromoList>(TPromoListSetup{Dir.path(), KeyGen.get(), &Validity, managerStations, 0});
        return *List;
    }

    // A promotion from 2026-01-01 to 2026-12-31 valid for the stations of `hex`.
    TPromo &NewPromo(const QString &name, const QString &hex = QStringLiteral("01"))
    {
        auto promo = std::make_unique<TPromo>();
        promo->Name = name;
        promo->FromDate = Day(2026, 1, 1);
        promo->ToDate = Day(2026, 12, 31);
        promo->PosValid = hex;
        // Save takes ownership, so the address is kept before the move; the object stays where it
        // is and the reference remains good until it is erased or the list is replaced. Open must
        // have been called before, as List is used unchecked.
        TPromo *made = promo.get();
        List->Save(std::move(promo));
        return *made;
    }

    // One promotion with a detail of every kind, stored.
    TPromo &StoreEveryKind()
    {
        TPromoList &list = Open();
        TPromo &promo = NewPromo(QStringLiteral("All kinds"));
        // Adds the detail to the promotion in memory only. The rows are written further down,
        // after the fields that belong to a single kind have been set.
        auto add = [&](int kind, int key) {
            TPromoDetail *detail = list.AddItem(promo, kind);
            detail->SetKey(key);
            detail->FValue[0] = M("1.25");
            return detail;
        };
        add(dtProdPrice, 1)->FRuleSetId = 7;
        add(dtProdPercent, 2);
        // For a group discount this flag means that the groups below count too.
        add(dtGroupPercent, 4)->FUseSpecialPrice = true;
        // The key of an amount discount is its threshold in hundredths: 2500 is 25.00.
        add(dtAmountPercent, 2500);
        auto *amountSet = static_cast<TAmountSet *>(add(dtAmountSet, 3));
        amountSet->FDiscount[0] = M("10");
        add(dtVoucherPromoDetail, 5)->FPriority = 2.5;
        for (TPromoDetail *d : promo.DetailsOf(dtProdPrice))
            list.Save(*d);
        // Details get their IDs when saved, so this order fixes them: 101 for the price, then 102
        // to 106 as listed here. The two sets follow with 107 and 108, although their kinds are 3
        // and 4.
        for (int kind : {dtProdPercent, dtGroupPercent, dtAmountPercent, dtAmountSet, dtVoucherPromoDetail})
            list.Save(*promo.DetailsOf(kind)[0]);
        for (int kind : {dtProdSet, dtQtySet}) {
            auto *set = static_cast<TPromoDetailSet *>(list.AddItem(promo, kind));
            set->Name = kind == dtProdSet ? QStringLiteral("Menu") : QStringLiteral("Three for");
            set->FQty = kind == dtQtySet ? 3 : 0;
            TPromoSetItem *main = set->AddLine();
            main->SetKey(1);
            main->FQty = 1;
            // An alternative is linked by hand: it needs its main line and its set as plain
            // pointers, and the main line owns it. Tea thus appears in the sets only as an
            // alternative to Cola.
            auto alternative = std::make_unique<TPromoSetItem>();
            alternative->SetKey(2);
            alternative->FParent = main;
            alternative->FPromoSet = set;
            main->FAlternative.push_back(std::move(alternative));
            set->AddLine()->SetKey(3);
            // Writes the detail, the set's row and its lines. Each set has three lines, two main
            // lines and an alternative, so the line table holds records 1 to 3 for "Menu" and 4 to
            // 6 for "Three for".
            list.SaveSetWithLines(*set);
        }
        return promo;
    }

    // The rows of a table through an independent reader: one line a row, "name=value" pairs of
    // the given fields.
    QStringList Rows(const QString &file, const QStringList &fields) const
    {
        QStringList rows;
        auto table = DbTest::OpenTable(Dir.path(), file);
        for (table->First(); !table->Eof(); table->Next()) {
            QStringList row;
            for (const QString &field : fields) {
                TField *f = table->FindField(field);
                // A field the table does not have reads "null" just like an empty one, so one
                // field list can be used for several tables, as the failure test does.
                row << field + QLatin1Char('=') + (f && !f->IsNull() ? f->AsString().trimmed() : QStringLiteral("null"));
            }
            rows << row.join(QLatin1Char(' '));
        }
        return rows;
    }

    // Declared first and so destroyed last: the members below, which work on files in this folder,
    // go before it is removed.
    QTemporaryDir Dir;
    TDravikData Data;
    std::unique_ptr<TKeyGen> KeyGen;
    TPromoValidity Validity;
    std::unique_ptr<TPromoList> List;
};

// Stores one promotion with a detail of each kind, throws the list away and compares a newly
// loaded one with texts that spell out kind, ID, name, priority and rule set.
TEST_F(TPromoListTest, SavedPromotionsOfEveryKindLoadBackAsTheyWereStored)
{
    StoreEveryKind();
    TPromoList &list = Open();
    ASSERT_EQ(list.Count(), 1);
    TPromo &promo = *list.Items(0);
    EXPECT_EQ(promo.ID, 1);   // the first in an empty table
    ASSERT_EQ(promo.Details.size(), 8u);
    QStringList loaded;
    for (const auto &detail : promo.Details)
        loaded << QStringLiteral("%1:%2 %3 p%4 r%5").arg(detail->FRecType).arg(detail->ID).arg(detail->GetName()).arg(detail->FPriority).arg(detail->FRuleSetId);
    // The details come back in the order of their IDs, not of their kinds: kinds 5, 6 and 7 stand
    // before 3 and 4, since the sets were saved last.
    EXPECT_EQ(loaded.join(QStringLiteral(" | ")),
              QStringLiteral("0:101 PLU: 1 Cola long 3.99 -> 1.25 p1 r7 | 1:102 PLU: 2 Tea long 1.50 - 1.25% p1 r0 | "
                             "2:103 4 Drinks \u2022 Cold 1.25% p1 r0 | 5:104 >= 25.00 - 1.25% p1 r0 | "
                             "6:105 PLU: 3 Cake long >= 1.25 - 10% p1 r0 | 7:106 Voucher type 5 p2.5 r0 | "
                             "3:107 Menu p1 r0 | 4:108 Three for p1 r0"));
    auto *menu = static_cast<TPromoDetailSet *>(promo.DetailsOf(dtProdSet)[0]);
    ASSERT_EQ(menu->FSubitems.size(), 2u);
    EXPECT_EQ(menu->FSubitems[0]->FAlternative.size(), 1u);
    // Tea is only an alternative in this set, so the search has to look below the main lines as
    // well.
    EXPECT_TRUE(menu->ItemExists(2));
    EXPECT_EQ(static_cast<TAmountSet *>(promo.DetailsOf(dtAmountSet)[0])->FDiscount[0], M("10"));
    // Group 4: Tea and Cake.
    EXPECT_EQ(static_cast<TGroupDiscount *>(promo.DetailsOf(dtGroupPercent)[0])->FSubitems.size(), 2u);

    // Set lines as the tills read them: a main line's MASTER_PLU empty, every PRICEn written;
    // a detail without selected prices has empty PRICEn.
    EXPECT_EQ(Rows(QStringLiteral("rtPromoSetDtl.DBF"), {"ID", "SETID", "PLU", "MASTER_PLU", "PRICE1"}),
              QStringList({"ID=101 SETID=1 PLU=1 MASTER_PLU=null PRICE1=0", "ID=102 SETID=1 PLU=2 MASTER_PLU=1 PRICE1=0",
                           "ID=103 SETID=1 PLU=3 MASTER_PLU=null PRICE1=0", "ID=104 SETID=2 PLU=1 MASTER_PLU=null PRICE1=0",
                           "ID=105 SETID=2 PLU=2 MASTER_PLU=1 PRICE1=0", "ID=106 SETID=2 PLU=3 MASTER_PLU=null PRICE1=0"}));
    EXPECT_EQ(Rows(QStringLiteral("rtPromoDetl.DBF"), {"ID", "PRICE1"}).first(), QStringLiteral("ID=101 PRICE1=null"));
}

// The stored rows as the tills read them, through dbfread: details without selected prices have
// empty PRICEn, a detail with them has every level (an amount set has the flag from its creation,
// a group discount uses it for its subgroups); only an amount set writes DISCn; set lines name
// their main line; the stations are a hexadecimal bit set in PROMOVALID.DBF.
TEST_F(TPromoListTest, TillsReadTheStoredRowsWithAnIndependentReader)
{
    TPromo &promo = StoreEveryKind();
    // Changing a stored promotion goes through the Save for a reference, which rewrites its header
    // and its stations row; the table must still hold one promotion afterwards.
    promo.PosValid = QStringLiteral("0500");   // stations 1 and 3 of 16
    List->Save(promo);
    TPromoDetail &selected = *promo.DetailsOf(dtProdPercent)[0];
    // With the flag set every price level is written, also those without a price: row 102 reads 0
    // for PRICE1 and 1.4 for PRICE2, where an unflagged detail has empty fields.
    selected.FUseSpecialPrice = true;
    selected.FSpecialPrice[1] = M("1.40");
    List->Save(selected);
    const QDir dir(Dir.path());
    EXPECT_EQ(DbTest::DbfreadRows(dir.filePath(QStringLiteral("rtPromo.DBF")), QStringLiteral("ID,NAME,FROMDATE,TODATE")),
              QStringList({"1|All kinds|2026-01-01|2026-12-31"}));
    // For the sets, KEYDATA is the ID of the set's row: details 107 and 108 name sets 1 and 2, the
    // numbers that SETID carries in the line table.
    EXPECT_EQ(DbTest::DbfreadRows(dir.filePath(QStringLiteral("rtPromoDetl.DBF")),
                                  QStringLiteral("ID,PROMOID,REC_TYPE,KEYDATA,VALUE1,SPEC_PRICE,PRICE1,PRICE2,DISC1")),
              QStringList({"101|1|0|1|1.25|0|||", "102|1|1|2|1.25|1|0|1.4|", "103|1|2|4|1.25|1|0|0|",
                           "104|1|5|2500|1.25|0|||", "105|1|6|3|1.25|1|0|0|10", "106|1|7|5|1.25|0|||",
                           "107|1|3|1|0|0|||", "108|1|4|2|0|0|||"}));
    EXPECT_EQ(DbTest::DbfreadRows(dir.filePath(QStringLiteral("rtPromoSetDtl.DBF")), QStringLiteral("SETID,PLU,MASTER_PLU")),
              QStringList({"1|1|", "1|2|1", "1|3|", "2|1|", "2|2|1", "2|3|"}));
    EXPECT_EQ(DbTest::DbfreadRows(dir.filePath(QStringLiteral("PROMOVALID.DBF")), QStringLiteral("ID,VALIDITY")),
              QStringList({"1|0500"}));
}

// Writes rows directly into the tables, past the list, and checks which of them survive loading
// and in what form.
TEST_F(TPromoListTest, RowsFromOtherProgramsLoadByTheTablesRules)
{
    // Promotion 1 current, 2 without last day, 3 valid; details: priority 0, an orphan, a kind
    // out of range, a set without set row, a set line whose MASTER_PLU names no main line.
    {
        // The handles live in this block only, so they are gone before the list opens the same
        // tables.
        auto promo = DbTest::OpenTable(Dir.path(), QStringLiteral("rtPromo.DBF"));
        // Invalid values are skipped when the row is filled, which leaves the last day of
        // promotion 2 empty; that promotion is not loaded.
        for (const QVariantList &row : {QVariantList{1, "One", QDate(2026, 1, 1), QDate(2026, 2, 1)}, QVariantList{2, "No end", QDate(2026, 1, 1), QVariant()},
                                        QVariantList{3, "Three", QDate(2026, 1, 1), QDate(2026, 2, 1)}}) {
            promo->Append();
            const char *names[] = {"ID", "NAME", "FROMDATE", "TODATE"};
            for (int i = 0; i < row.size(); ++i)
                if (row[i].isValid())
                    promo->FieldByName(QString::fromLatin1(names[i])).SetValue(row[i]);
            promo->Post();
        }
        auto detail = DbTest::OpenTable(Dir.path(), QStringLiteral("rtPromoDetl.DBF"));
        // The values are ID, PROMOID, REC_TYPE, KEYDATA and PRIORITY. Row 2 belongs to the
        // promotion that is not loaded, row 3 to promotion 9, which does not exist, and row 4 has
        // kind 8 where the kinds end at 7. Row 5 names set 77, which has no row, and row 6 names
        // set 5.
        for (const QVariantList &row : {QVariantList{1, 1, 0, 1, 0.0}, QVariantList{2, 2, 0, 1, 1.0}, QVariantList{3, 9, 0, 1, 1.0},
                                        QVariantList{4, 1, 8, 1, 1.0}, QVariantList{5, 3, 3, 77, 1.0}, QVariantList{6, 3, 4, 5, 1.0}}) {
            detail->Append();
            detail->FieldByName(QStringLiteral("ID")).SetValue(row[0]);
            detail->FieldByName(QStringLiteral("PROMOID")).SetValue(row[1]);
            detail->FieldByName(QStringLiteral("REC_TYPE")).SetValue(row[2]);
            detail->FieldByName(QStringLiteral("KEYDATA")).SetValue(row[3]);
            detail->FieldByName(QStringLiteral("PRIORITY")).SetValue(row[4]);
            detail->Post();
        }
        auto set = DbTest::OpenTable(Dir.path(), QStringLiteral("rtPromoSet.DBF"));
        set->Append();
        set->FieldByName(QStringLiteral("ID")).SetAsInteger(5);
        set->FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Pick"));
        set->FieldByName(QStringLiteral("QTY")).SetAsInteger(2);
        set->Post();
        auto lines = DbTest::OpenTable(Dir.path(), QStringLiteral("rtPromoSetDtl.DBF"));
        // Filled by field position, with MASTER_PLU last. The three lines of set 5 are PLU 1 as a
        // main line, PLU 2 naming 3 and PLU 3 naming 1.
        for (const QVariantList &row : {QVariantList{1, 5, 1, 1, 0}, QVariantList{2, 5, 2, 1, 3}, QVariantList{3, 5, 3, 1, 1}}) {
            lines->Append();
            for (int i = 0; i < row.size(); ++i)
                lines->Fields(i).SetValue(row[i]);
            lines->Post();
        }
    }
    TPromoList &list = Open();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0)->ID, 1);
    EXPECT_EQ(list.Items(1)->ID, 3);
    ASSERT_EQ(list.Items(0)->Details.size(), 1u);
    // A stored priority of 0 is loaded as 1. Only row 1 is left of this promotion's details,
    // because the one with kind 8 is dropped.
    EXPECT_EQ(list.Items(0)->Details[0]->FPriority, 1.0);
    const TPromo &three = *list.Items(1);
    ASSERT_EQ(three.Details.size(), 2u);
    // A set detail without its set row is kept, but it is empty: no name, quantity 0 and no lines.
    const auto &missing = static_cast<const TPromoDetailSet &>(*three.Details[0]);
    EXPECT_EQ(missing.Name, QString());
    EXPECT_EQ(missing.FQty, 0);
    EXPECT_TRUE(missing.FSubitems.empty());
    const auto &pick = static_cast<const TPromoDetailSet &>(*three.Details[1]);
    // PLU 2 names PLU 3 as its main line, which comes later: it is a main line; PLU 3 is PLU 1's alternative.
    ASSERT_EQ(pick.FSubitems.size(), 2u);
    EXPECT_EQ(pick.FSubitems[1]->FKey, 2);
    ASSERT_EQ(pick.FSubitems[0]->FAlternative.size(), 1u);
    EXPECT_EQ(pick.FSubitems[0]->FAlternative[0]->FKey, 3);
    EXPECT_TRUE(list.AmountSetEnabled());

    // Drops the list before its tables are created anew under the same names.
    List.reset();
    CreatePromoTables(Dir.path(), false);
    EXPECT_FALSE(Open().AmountSetEnabled());
}

// Details are asked for their values by number, the same numbers the grid columns carry as tags.
// Most of them are never saved here, since the values are worked out from memory and the product
// list.
TEST_F(TPromoListTest, KindsGiveTheirValueNumbers)
{
    TPromoList &list = Open();
    TPromo &promo = NewPromo(QStringLiteral("Values"));
    auto *percent = static_cast<TDiscountPercent *>(list.AddItem(promo, dtProdPercent));
    percent->SetKey(1);
    percent->FValue[0] = M("12.5");
    auto *qty = static_cast<TQtySet *>(list.AddItem(promo, dtQtySet));
    qty->FQty = 3;
    // Sets the total for three pieces to 10. The unit price is then 3.3333, while reading the
    // total gives 10.00 again and not three times a rounded unit price.
    qty->SetValue(21, QVariant::fromValue(M("10")));
    auto *amount = static_cast<TAmountDiscount *>(list.AddItem(promo, dtAmountPercent));
    amount->SetKey(2500);
    amount->FValue[0] = M("5");
    auto *set = static_cast<TPromoDetailSet *>(list.AddItem(promo, dtProdSet));
    TPromoSetItem *line = set->AddLine();
    line->SetKey(2);
    // Two pieces of Tea at 1.50 make the line price, and as the only main line also the set's
    // total, 3.00.
    line->FQty = 2;
    auto *gone = static_cast<TSpecialPrice *>(list.AddItem(promo, dtProdPrice));
    // No product has this number, so its name and standard price are missing values, not an empty
    // text or 0.
    gone->SetKey(99);
    auto *group = static_cast<TGroupDiscount *>(list.AddItem(promo, dtGroupPercent));
    group->SetKey(3);
    // Taken before the switch below, which changes the product list of the detail. Group 3 holds
    // no product itself; Tea and Cake are in group 4 under it, so the count goes from 0 to 2.
    const size_t withoutSubgroups = group->FSubitems.size();
    group->SetValue(4, true);
    group->FValue[0] = M("10");

    // Got is worked out when the array is built, so changes made to the details after it do not
    // affect these cases.
    struct TCase { const char *What; QString Got; const char *Expected; };
    const TCase cases[] = {
        {"12.5 % off 3.99", Text(percent->GetValue(21)), "3.49"},
        {"quantity set unit price from total 10", qty->Value(1).ToString(4), "3.3333"},
        {"quantity set total", Text(qty->GetValue(21)), "10.00"},
        {"amount threshold", Text(amount->GetValue(1)), "25.00"},
        {"amount discount as percentage", amount->GetName(), ">= 25.00 - 5.00%"},
        {"set line price times quantity", Text(line->GetValue(11)), "3.00"},
        {"product set total of main lines", set->SubitemsTotal(1).ToString(), "3.00"},
        {"product gone: name", Text(gone->GetValue(3)), "null"},
        {"product gone: standard price", Text(gone->GetValue(11)), "null"},
        {"group without subgroups", QString::number(withoutSubgroups), "0"},
        {"group with subgroups", QString::number(group->FSubitems.size()), "2"},
        {"group product discounted", Text(group->FSubitems[0]->GetValue(21)), "1.35"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(c.Got, QString::fromLatin1(c.Expected)) << c.What;
    // Value 2 switches the discount from a percentage to an amount, and the name loses its percent
    // sign.
    amount->SetValue(2, true);
    EXPECT_EQ(amount->GetName(), QStringLiteral(">= 25.00 - 5.00"));

    // The shared lists hold the details of the selected promotion, so a promotion has to be
    // selected before they are read.
    list.SelectPromo(&promo);
    const std::vector<TPromoDetail *> &prices = list.SharedList(dtProdPrice);
    EXPECT_EQ(FindItemByKey(prices, 99, false), gone);
    gone->FUseSpecialPrice = true;
    // With true as last argument, details that have selected prices are passed over: the detail
    // for 99 is found with false, and no longer with true once its flag is set.
    EXPECT_EQ(FindItemByKey(prices, 99, true), nullptr);
    TSpecialPrice probe;
    probe.SetKey(99);
    probe.FUseSpecialPrice = true;
    EXPECT_EQ(FindSameItem(prices, probe), gone);
    // Equal keys and flags are not enough for the same item. A level-1 price of 1 against none
    // makes the two differ.
    probe.FSpecialPrice[0] = M("1");
    EXPECT_EQ(FindSameItem(prices, probe), nullptr);
    list.Save(*percent);
    EXPECT_EQ(list.FindPromotionDetail(percent->ID), percent);
    EXPECT_EQ(list.FindPromotionDetail(9999), nullptr);
}

// Erasing has to empty the header, detail, set and set line tables but leave the row in
// PROMOVALID.DBF.
TEST_F(TPromoListTest, ErasingAPromotionKeepsItsRuleSetsAndStations)
{
    TPromo &promo = StoreEveryKind();
    promo.RuleSetId = 4;
    List->Save(promo);
    // The arguments are the promotion's ID and the station number. The default stations "01" make
    // promotion 1 valid for station 1.
    EXPECT_TRUE(Validity.GetRecordValid(1, 1));
    // The list owns the promotion, so the reference must not be used after this line.
    List->Erase(&promo);
    EXPECT_EQ(List->Count(), 0);
    for (const char *file : {"rtPromo.DBF", "rtPromoDetl.DBF", "rtPromoSet.DBF", "rtPromoSetDtl.DBF"})
        EXPECT_TRUE(Rows(QString::fromLatin1(file), {"ID"}).isEmpty()) << file;
    EXPECT_EQ(Rows(QStringLiteral("PROMOVALID.DBF"), {"ID"}).size(), 1);
    EXPECT_TRUE(Open().Count() == 0);
}

// The manager's set holds station 3 alone, so after reopening with it only the promotion valid
// there is loaded.
TEST_F(TPromoListTest, ARegionalManagerSeesOnlyPromotionsOfHisStations)
{
    Open();
    NewPromo(QStringLiteral("Station 1"), QStringLiteral("01"));
    NewPromo(QStringLiteral("Station 3"), QStringLiteral("04"));
    TRomPosSystems manager;
    manager.SetSize(16);
    manager.SetMode(1);
    // The value 4 is bit 2, and bit 2 is station 3; the "04" of the second promotion says the same
    // in hexadecimal.
    manager.GetBits().SetAsInt64(4);   // station 3
    EXPECT_FALSE(Validity.GetRecordValid(1, 3));
    EXPECT_TRUE(Validity.GetRecordValid(2, 3));
    TPromoList &list = Open(&manager);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0)->Name, QStringLiteral("Station 3"));
}

// Each case makes one step fail, by a closed counter, a record held by another process or a
// damaged file. The error must name the table, and the tables and the set in memory must be as
// before.
TEST_F(TPromoListTest, FailuresNameTheTableAndKeepTheStoredRows)
{
    StoreEveryKind();
    TPromoList &list = Open();
    TPromo &promo = *list.Items(0);
    auto *menu = static_cast<TPromoDetailSet *>(promo.DetailsOf(dtProdSet)[0]);
    // KEYDATA, NAME and PLU are not in every table; Rows shows "null" for the others, so a single
    // field list covers all four.
    const auto snapshot = [&] {
        QStringList all;
        for (const char *file : {"rtPromo.DBF", "rtPromoDetl.DBF", "rtPromoSet.DBF", "rtPromoSetDtl.DBF"})
            all << Rows(QString::fromLatin1(file), {"ID", "KEYDATA", "NAME", "PLU"});
        return all;
    };
    // Damaging a table: the file and its bytes after the damage.
    struct TDamage {
        QString File;
        std::function<QByteArray(QByteArray)> Damage;
    };
    struct TCase {
        const char *Kind;
        std::function<void()> Act;
        QString Expected;
        // 0 means that no record is held. Otherwise a helper process holds this record of
        // LockedFile while Act runs.
        int LockedRecord = 0;
        QString LockedFile = {};
        TDamage Damaged = {};
    };
    // Loads the folder into a second list that lasts for this call only. The error has to come
    // from its constructor, and List keeps what it loaded before the damage.
    const auto loadAgain = [&] { TPromoList again(TPromoListSetup{Dir.path(), KeyGen.get(), &Validity, nullptr, 0}); };
    // The first set row's QTY (after ID and NAME) holds text where the tills write a number.
    const auto wrongType = [](QByteArray bytes) {
        // A DBF header gives its own length in bytes 8 and 9, low byte first. The casts to quint8
        // keep bytes above 127 from turning negative.
        const int header = quint8(bytes[8]) | quint8(bytes[9]) << 8;
        // Field descriptions are 32 bytes each and start at byte 32, with the field's width at
        // offset 16. The leading 1 is the deletion mark of a record, so the sum is where the third
        // field begins.
        const int qty = 1 + quint8(bytes[32 + 16]) + quint8(bytes[64 + 16]);
        const int width = quint8(bytes[96 + 16]);
        // The text is padded to the full width of the field, so the length of the file and the
        // position of later bytes do not change.
        bytes.replace(header + qty, width, QByteArray("many").leftJustified(width, ' '));
        return bytes;
    };
    // The held set line is chosen so that others could be erased with it. Record 4 is the first
    // line of the second set, record 3 the last line of "Menu", and record 1 a main line with an
    // alternative. An erase that simply stopped there could leave half of its rows gone. The first
    // case closes the counters and the later ones run without them, so none of those may need a
    // new ID.
    const std::vector<TCase> cases = {
        {"no record ID", [&] {
             KeyGen->Close();
             TPromoDetail *detail = list.AddItem(promo, dtProdPrice);
             detail->SetKey(2);
             list.Save(*detail);
         }, "Can not save rtPromoDetl.DBF. Reason: "},
        {"detail row held by another program", [&] { list.Save(*promo.Details[0]); },
         "Can not save rtPromoDetl.DBF. Reason: Record locked by another user.", 1, "rtPromoDetl.DBF"},
        {"set line held while erasing the promotion", [&] { list.Erase(&promo); },
         "Can not delete from rtPromoSetDtl.DBF. Reason: Record locked by another user.", 4, "rtPromoSetDtl.DBF"},
        {"last line held while erasing the set", [&] { list.EraseSet(menu); },
         "Can not delete from rtPromoSetDtl.DBF. Reason: Record locked by another user.", 3, "rtPromoSetDtl.DBF"},
        {"main line held while erasing it with its alternative", [&] { list.EraseSetLine(*menu->FSubitems[0]); },
         "Can not delete from rtPromoSetDtl.DBF. Reason: Record locked by another user.", 1, "rtPromoSetDtl.DBF"},
        {"detail table whose header does not read", loadAgain, "Can not open rtPromoDetl.DBF. Reason: ", 0, {},
         {QStringLiteral("rtPromoDetl.DBF"), [](QByteArray bytes) { return bytes.left(20); }}},
        {"set line table with a damaged field list", loadAgain, "Can not open rtPromoSetDtl.DBF. Reason: ", 0, {},
         {QStringLiteral("rtPromoSetDtl.DBF"), [](QByteArray bytes) { bytes[32 + 11] = '\x01'; return bytes; }}},
        {"set row with text in a number field", loadAgain, "Can not load rtPromoSet.DBF. Reason: ", 0, {},
         {QStringLiteral("rtPromoSet.DBF"), wrongType}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Kind);
        QProcess child;
        if (c.LockedRecord) {
            // The lock has to belong to another process to count as another user's, so the test
            // program starts itself as a helper.
            child.start(TestSupport::TestBinary(), {"--helper", "HoldRecordLock", Dir.path(), c.LockedFile, QString::number(c.LockedRecord)});
            QByteArray seen;
            // Going on before the helper reports its lock would let Act run on a free record and
            // succeed.
            ASSERT_TRUE(TestSupport::WaitForOutput(child, "locked", seen));
        }
        const QStringList before = snapshot();
        const QString damaged = QDir(Dir.path()).filePath(c.Damaged.File);
        QByteArray intact, broken;
        if (c.Damaged.Damage) {
            // The intact bytes are kept to undo the damage, since the following cases use the same
            // tables.
            intact = DbTest::ReadFile(damaged);
            broken = c.Damaged.Damage(intact);
            DbTest::WriteFile(damaged, broken);
        }
        try {
            c.Act();
            ADD_FAILURE() << "no error";
        } catch (const EPromoRuleTableError &error) {
            // Only the beginning is compared, because several cases leave the reason after it
            // open.
            EXPECT_TRUE(error.Message().startsWith(c.Expected)) << error.what();
        }
        if (c.Damaged.Damage) {
            // Compared before the intact bytes go back, so a write by the failed load would be
            // seen. The snapshot has to wait until after that, as it reads the table.
            EXPECT_EQ(DbTest::ReadFile(damaged), broken);   // nothing written to it
            DbTest::WriteFile(damaged, intact);
        }
        EXPECT_EQ(snapshot(), before);
        // The set and its lines stay in memory as in the tables.
        ASSERT_EQ(promo.DetailsOf(dtProdSet), std::vector<TPromoDetail *>{menu});
        ASSERT_EQ(menu->FSubitems.size(), 2u);
        EXPECT_EQ(menu->FSubitems[0]->FAlternative.size(), 1u);
        if (c.LockedRecord) {
            child.kill();
            // The lock ends with the process, so the next case must not begin before the helper
            // has gone.
            child.waitForFinished(30000);
        }
    }
    QFile::remove(QDir(Dir.path()).filePath(QStringLiteral("rtPromo.DBF")));
    try {
        // Open drops the old list before the new one fails, so List is empty afterwards and list,
        // promo and menu refer to nothing. This check therefore comes after the loop.
        Open();
        ADD_FAILURE() << "no error";
    } catch (const EPromoRuleTableError &error) {
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Can not open rtPromo.DBF. Reason: "))) << error.what();
    }
}

namespace {

std::vector<int> Keys(const std::vector<TPromoDetail *> &list)
{
    std::vector<int> keys;
    for (const TPromoDetail *detail : list)
        keys.push_back(detail->FKey);
    return keys;
}

} // namespace

// Three promotions with one price each, and a different product for each, so the keys in the
// shared list tell which promotions are selected.
TEST_F(TPromoListTest, SelectionAndDayRangesLeaveOnlyTheChosenDetailsInTheSharedLists)
{
    TPromoList &list = Open();
    const auto make = [&](const char *name, int from, int to, int plu) {
        TPromo &promo = NewPromo(QString::fromLatin1(name));
        // The days are changed in memory after the promotion was stored. Selecting works on the
        // loaded objects, so they need no second save.
        promo.FromDate = Day(2026, 3, from);
        promo.ToDate = Day(2026, 3, to);
        list.AddItem(promo, dtProdPrice)->SetKey(plu);
        return &promo;
    };
    TPromo *a = make("A", 1, 10, 1);
    TPromo *b = make("B", 10, 20, 2);
    make("C", 25, 28, 3);

    list.SelectPromo(a);
    list.SelectPromo(b);
    // Selecting A again must replace B and not add to it: the shared list holds the one detail of
    // A, once.
    list.SelectPromo(a);
    EXPECT_EQ(Keys(list.SharedList(dtProdPrice)), (std::vector<int>{1}));
    EXPECT_EQ(list.SelectedPromo(), a);

    // Each call is a whole new range, from BeginRange to EndRange. Days of an earlier call do not
    // carry over, which is why B disappears when the 10th is left out.
    const auto range = [&](std::initializer_list<int> days) {
        list.BeginRange();
        for (int day : days)
            list.SelectRangeDate(Day(2026, 3, day));
        list.EndRange();
        return Keys(list.SharedList(dtProdPrice));
    };
    EXPECT_EQ(range({5, 8}), (std::vector<int>{1}));            // A runs on both days: once
    // Choosing a range of days ends the selection of a single promotion.
    EXPECT_EQ(list.SelectedPromo(), nullptr);
    EXPECT_EQ(range({5, 10}), (std::vector<int>{1, 2}));        // the 10th is A's last and B's first day
    EXPECT_EQ(range({5}), (std::vector<int>{1}));               // the 10th taken away: B goes
    EXPECT_EQ(range({}), (std::vector<int>{}));

    range({15, 26});
    // The 15th selected B and the 26th C. Erasing B must also take it out of the selection, which
    // leaves C; the pointer b is dead from here on.
    list.Erase(b);
    EXPECT_EQ(list.SelectionList().size(), 1u);
}

// The selected promotion gives the period, and another one holds the details that might clash with
// it.
TEST_F(TPromoListTest, TheOverlapCheckIsStrictFollowsOwnGroupsAndNamesTheUses)
{
    TPromoList &list = Open();
    TPromo &reference = NewPromo(QStringLiteral("Spring"));
    TPromo &other = NewPromo(QStringLiteral("Summer"));
    list.AddItem(other, dtProdPrice)->SetKey(1);
    list.AddItem(other, dtGroupPercent)->SetKey(3);   // Drinks: Tea and Cake are in Cold below it
    auto *set = static_cast<TPromoDetailSet *>(list.AddItem(other, dtQtySet));
    set->Name = QStringLiteral("Three for");
    set->AddLine()->SetKey(3);
    list.AddItem(other, dtVoucherPromoDetail)->SetKey(2);

    struct TCase { const char *What; int RefFrom, RefTo, From, To; bool Overlaps; };
    const TCase cases[] = {
        {"one ends the day the other starts", 1, 10, 10, 20, false},
        {"one day shared inside", 1, 11, 10, 20, true},
        {"the other ends the day the reference starts", 10, 20, 1, 10, false},
        {"the other lies inside", 1, 20, 5, 6, true},
        {"a one-day reference on the other's first day", 10, 10, 10, 20, false},
    };
    // The selected promotion is the reference whose period is compared with those of the others.
    // Its days are then changed in place for each case.
    list.SelectPromo(&reference);
    for (const TCase &c : cases) {
        reference.FromDate = Day(2026, 5, c.RefFrom);
        reference.ToDate = Day(2026, 5, c.RefTo);
        other.FromDate = Day(2026, 5, c.From);
        other.ToDate = Day(2026, 5, c.To);
        // Periods that only touch do not overlap: 1 to 10 against 10 to 20 gives no clash, 1 to 11
        // against 10 to 20 does. A one-day reference on the 10th has no length, so the other's
        // first day does not count either.
        EXPECT_EQ(list.UnderPromotion(1), c.Overlaps) << c.What;
    }

    // Both promotions now run over the same month, so the checks below depend on the products
    // alone.
    other.FromDate = reference.FromDate = Day(2026, 5, 1);
    other.ToDate = reference.ToDate = Day(2026, 5, 31);
    QStringList texts;
    EXPECT_TRUE(list.UnderPromotion(1, &texts));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Cola is under promotion:"), QStringLiteral("Summer - Special price")}));
    // Tea is in the discounted group only through a subgroup; the voucher promotion names no product.
    EXPECT_FALSE(list.UnderPromotion(2));
    texts.clear();
    // A discount on the product's own group does count. Cake now has two uses, this one and its
    // line in the quantity set, and the texts list both.
    list.AddItem(other, dtGroupPercent)->SetKey(4);
    EXPECT_TRUE(list.UnderPromotion(3, &texts));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Cake is under promotion:"), QStringLiteral("Summer - Group discount"),
                                  QStringLiteral("Summer - Quantity set Three for")}));
    // The edited promotion wins over the selected one; without either nothing is reported.
    list.EditedPromo = &other;
    EXPECT_TRUE(list.UnderPromotion(1));
    list.EditedPromo = nullptr;
    // The edited promotion was taken away above; with the selection gone too, there is no period
    // left to compare with.
    list.SelectPromo(nullptr);
    EXPECT_FALSE(list.UnderPromotion(1));
}

// One promotion gets details that name a product, a group, a set, a vanished product or no product
// at all, and each filter setting must leave exactly the expected ones.
TEST_F(TPromoListTest, TheProductFilterHidesDetailsByTheirProducts)
{
    TPromoList &list = Open();
    TPromo &promo = NewPromo(QStringLiteral("Filtered"));
    TProductInfo *cola = ProductsList()->SeekProduct(1);
    TProductInfo *tea = ProductsList()->SeekProduct(2);
    cola->LongName = QStringLiteral("Cola light");
    // The name stays "Tea". A mask has to match both names, so "Black*" hides this product, while
    // "Col*" fits "Cola" as well as "Cola light".
    tea->LongName = QStringLiteral("Black tea");
    cola->Brand = 5;
    TPromoDetail *colaPrice = list.AddItem(promo, dtProdPrice);
    colaPrice->SetKey(1);
    TPromoDetail *teaPrice = list.AddItem(promo, dtProdPrice);
    teaPrice->SetKey(2);
    TPromoDetail *nobody = list.AddItem(promo, dtProdPercent);
    nobody->SetKey(99);
    TPromoDetail *drinks = list.AddItem(promo, dtGroupPercent);
    drinks->SetKey(3);
    drinks->SetValue(4, true);   // with the groups below: Tea and Cake
    auto *set = static_cast<TPromoDetailSet *>(list.AddItem(promo, dtProdSet));
    set->AddLine()->SetKey(2);
    TPromoDetail *amount = list.AddItem(promo, dtAmountPercent);
    auto *goneSet = static_cast<TPromoDetailSet *>(list.AddItem(promo, dtQtySet));
    TPromoSetItem *gone = goneSet->AddLine();
    gone->SetKey(98);   // a product no longer there

    TPromoProductFilter filter;
    struct TCase { const char *What; std::function<void()> Set; std::vector<const TPromoDetail *> Shown; };
    // An amount discount names no product and passes each condition. Brand in use without values
    // lets through the products without a brand, so only Cola, with brand 5, is hidden. With group
    // 4 the discount on group 3 is hidden although its products lie in 4; with group 3 it shows,
    // as do the products in the group below.
    const std::vector<TCase> cases = {
        // Without a condition everything shows, also what has no known product.
        {"no condition", [] {}, {colaPrice, teaPrice, nobody, drinks, set, goneSet, amount}},
        {"a mask typed, then cleared", [&] { filter.NameMask = QStringLiteral("Col*"); filter.NameMask.clear(); },
         {colaPrice, teaPrice, nobody, drinks, set, goneSet, amount}},
        {"name mask on both names", [&] { filter.NameMask = QStringLiteral("Col*"); }, {colaPrice, amount}},
        {"long name matches, name does not", [&] { filter.NameMask = QStringLiteral("Black*"); }, {amount}},
        {"PLU mask", [&] { filter.PLUMask = QStringLiteral("[2-3]"); }, {teaPrice, drinks, set, amount}},
        {"brand used without values: none", [&] { filter.SelectorUsed[0] = true; }, {teaPrice, drinks, set, amount}},
        {"brand 5", [&] { filter.SelectorUsed[0] = true; filter.SelectorArray[0] = {5}; }, {colaPrice, amount}},
        {"group outside the filter's group", [&] { filter.GroupID = 4; }, {teaPrice, set, amount}},
        {"group above the discount's", [&] { filter.GroupID = 3; }, {teaPrice, drinks, set, amount}},
    };
    list.SelectPromo(&promo);
    list.SetFilter(&filter);
    for (const TCase &c : cases) {
        // One filter object serves all cases, so it is emptied before each. Changing it does not
        // rebuild the lists by itself; the SetFilter that follows does.
        filter.Reset();
        c.Set();
        list.SetFilter(&filter);
        std::vector<const TPromoDetail *> shown;
        // Collects kind by kind, from 0 upwards, so the expected lists are written in that order:
        // prices, percentages, groups, product sets, quantity sets, amounts.
        for (int kind = 0; kind < PromoTypeCount; ++kind)
            for (const TPromoDetail *detail : list.SharedList(kind))
                shown.push_back(detail);
        EXPECT_EQ(shown, c.Shown) << c.What;
    }
    // The set tree shows a line without a product unless a condition asks for one.
    filter.Reset();
    EXPECT_TRUE(filter.Accept(*gone));
    filter.PLUMask = QStringLiteral("9*");
    EXPECT_FALSE(filter.Accept(*gone));
    // The cast chooses between the overloads for the product and the station filter, as a bare
    // null would fit both. The local filter is also taken off before it goes out of scope.
    list.SetFilter(static_cast<TPromoProductFilter *>(nullptr));
    EXPECT_EQ(list.SharedList(dtProdPercent).size(), 1u);
}

// The list keeps a pointer to the station filter only while the filter's station item is active;
// otherwise it holds none and shows every promotion.
TEST_F(TPromoListTest, TheStationFilterIsKeptOnlyWhileItsStationItemIsActive)
{
    Open();
    NewPromo(QStringLiteral("Station 1"), QStringLiteral("01"));
    NewPromo(QStringLiteral("Station 3"), QStringLiteral("04"));
    NewPromo(QStringLiteral("Nowhere"), QStringLiteral("00"));
    TPromoList &list = Open();
    TPosList stations;
    stations.CreatePos({1, 2, 3});
    TPromoFilter filter(&stations, &Validity);

    // Bits counts from 0, so {2} is station 3. NoPos adds the promotions valid for no station,
    // here "Nowhere" with its "00".
    struct TCase { const char *What; bool Active; QList<int> Bits; bool NoPos; QStringList Shown; };
    const TCase cases[] = {
        {"not active: every promotion", false, {0}, false, {"Station 1", "Station 3", "Nowhere"}},
        {"station 1", true, {0}, false, {"Station 1"}},
        {"station 3 and those valid nowhere", true, {2}, true, {"Station 3", "Nowhere"}},
        {"no station chosen, valid nowhere", true, {}, true, {"Nowhere"}},
        {"stations 1 and 3", true, {0, 2}, false, {"Station 1", "Station 3"}},
    };
    for (const TCase &c : cases) {
        filter.SetPosFilterActive(c.Active);
        // The filter is shared by the cases, so the stations of the case before have to be cleared
        // first.
        filter.PosFilterItem().PosMask().Reset(0);
        filter.PosFilterItem().PosMask().SetBits(c.Bits, true);
        filter.PosFilterItem().NoPosSelected = c.NoPos;
        list.SetFilter(&filter);
        EXPECT_EQ(list.SelectionFilter(), c.Active ? &filter : nullptr) << c.What;
        QStringList shown;
        for (int i = 0; i < list.Count(); ++i)
            if (list.PromoShown(*list.Items(i)))
                shown << list.Items(i)->Name;
        EXPECT_EQ(shown, c.Shown) << c.What;
    }
}

namespace {

// What a grid shows: the display text of the first column, row by row.
QStringList Shown(const QAbstractItemModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << model.data(model.index(row, 0)).toString();
    return rows;
}

// Long names the same as the names, so a name mask sees one name.
void NameProductsInFull()
{
    for (int plu : {1, 2, 3})
        ProductsList()->SeekProduct(plu)->LongName = ProductsList()->SeekProduct(plu)->Name();
}

} // namespace

// Goes down the levels the grids show: details of a kind, products or lines of the focused detail,
// and alternatives of the focused line.
TEST_F(TPromoListTest, EachKindsGridShowsItsDetailsAndTheLowerLevelsFollowTheFocusedRow)
{
    TPromo &promo = StoreEveryKind();
    TPromoList &list = *List;
    NameProductsInFull();
    list.SelectPromo(&promo);
    // Tag 1 is the key, or the name for a product or quantity set. One column is enough, because
    // Shown reads only the first.
    const std::vector<TqColumn> columns{{.Tag = 1, .Caption = QStringLiteral("Key")}};

    struct TKindCase { const char *What; TPromoDetailDataSource *Source; QStringList Rows; };
    // The position in this array is the number of the kind, as the loop below uses it for both; a
    // new entry has to go where its number says.
    const TKindCase kinds[] = {
        {"special price", list.SpecialPriceSource.get(), {"1"}},
        {"discount percentage", list.ProdDiscountSource.get(), {"2"}},
        {"group discount", list.GroupDiscountSource.get(), {"4"}},
        {"product set", list.ProductSetSource.get(), {"Menu"}},
        {"quantity set", list.QuantumSetSource.get(), {"Three for"}},
        {"amount discount", list.AmountDiscountSource.get(), {"25.00"}},
        {"amount set", list.AmountSetSource.get(), {"3"}},
        {"voucher promotion", list.VoucherPromoSource.get(), {"5"}},
    };
    for (int kind = 0; kind < PromoTypeCount; ++kind) {
        const TKindCase &c = kinds[kind];
        EXPECT_EQ(list.KindSource(kind), c.Source) << c.What;
        c.Source->SetColumns(columns);
        EXPECT_EQ(Shown(*c.Source), c.Rows) << c.What;
        // The grid refers to the same detail object as the shared list, not to a copy.
        EXPECT_EQ(c.Source->GetItem(0).Detail, list.SharedList(kind).at(0)) << c.What;
    }

    // The levels below: products of the group (Tea, Cake), main lines of a set (Cola with Tea as
    // its alternative, Cake), filtered by the product filter.
    struct TLevelCase {
        const char *What; TqMasterDataSource *Master; TqDetailDataSource *Detail; const char *NameMask;
        QStringList Rows; std::vector<bool> Children;
    };
    // The mask "C*" fits Cola and Cake but not Tea. Cola's line still has a child, so the filter
    // works on the main lines and does not remove their alternatives.
    const TLevelCase levels[] = {
        {"group products", list.GroupDiscountSource.get(), list.GroupContextSource.get(), "", {"2", "3"}, {false, false}},
        {"group products filtered", list.GroupDiscountSource.get(), list.GroupContextSource.get(), "Cake", {"3"}, {false}},
        {"product set lines", list.ProductSetSource.get(), list.ProdSetContextSource.get(), "", {"1", "3"}, {true, false}},
        {"product set lines filtered", list.ProductSetSource.get(), list.ProdSetContextSource.get(), "C*", {"1", "3"}, {true, false}},
        {"quantity set lines filtered", list.QuantumSetSource.get(), list.QtySetContextSource.get(), "Cake", {"3"}, {false}},
    };
    TPromoProductFilter filter;
    for (const TLevelCase &c : levels) {
        filter.Reset();
        filter.NameMask = QString::fromLatin1(c.NameMask);
        list.SetFilter(&filter);
        c.Detail->SetColumns(columns);
        EXPECT_EQ(c.Master->RecordCount(), 1) << c.What;
        EXPECT_TRUE(c.Master->HasChildren(0)) << c.What;
        // The case before may have focused a row of the same master, so setting the filter has to
        // drop the focus and empty the level below.
        EXPECT_EQ(Shown(*c.Detail), QStringList()) << c.What << ": nothing focused";
        c.Master->SetFocusedRecord(0);
        EXPECT_EQ(Shown(*c.Detail), c.Rows) << c.What;
        std::vector<bool> children;
        for (int record = 0; record < c.Detail->RecordCount(); ++record)
            children.push_back(c.Detail->HasChildren(record));
        EXPECT_EQ(children, c.Children) << c.What;
    }
    list.SetFilter(static_cast<TPromoProductFilter *>(nullptr));

    TqSubDetailDataSource &alternatives = *list.ProdSetAlternSource;
    alternatives.SetColumns(columns);
    list.ProductSetSource->SetFocusedRecord(0);
    EXPECT_EQ(Shown(alternatives), QStringList());
    list.ProdSetContextSource->SetFocusedRecord(0);
    EXPECT_EQ(Shown(alternatives), QStringList{"2"});
    list.ProdSetContextSource->SetFocusedRecord(1);
    EXPECT_EQ(Shown(alternatives), QStringList());

    // Erasing the focused set empties the levels below it.
    list.ProdSetContextSource->SetFocusedRecord(0);
    // The rows of all three levels point to objects the list is about to delete, so the lower ones
    // must let go of them as well.
    list.EraseSet(static_cast<TPromoDetailSet *>(list.SharedList(dtProdSet).at(0)));
    EXPECT_EQ(list.ProductSetSource->rowCount(), 0);
    EXPECT_EQ(list.ProdSetContextSource->rowCount(), 0);
    EXPECT_EQ(alternatives.rowCount(), 0);

    list.SelectPromo(nullptr);
    for (int kind = 0; kind < PromoTypeCount; ++kind)
        EXPECT_EQ(list.KindSource(kind)->rowCount(), 0) << kind;
}

// Counts the model's signals, since a grid that reset for one changed detail would still show the
// right rows.
TEST_F(TPromoListTest, AKindsGridResetsOncePerLoadAndRepaintsOrRemovesOneRowPerDetail)
{
    TPromoList &list = Open();
    TPromo &promo = NewPromo(QStringLiteral("Prices"));
    for (int plu : {1, 2, 3}) {
        TPromoDetail *detail = list.AddItem(promo, dtProdPrice);
        detail->SetKey(plu);
        list.Save(*detail);
    }
    TPromoDetailDataSource &source = *list.SpecialPriceSource;
    // The second column shows the price and is marked as money, so sorting it compares amounts.
    source.SetColumns({{.Tag = 1}, {.Tag = 11, .Kind = TqColumnKind::Money}});
    QSignalSpy resets(&source, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&source, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&source, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&source, &QAbstractItemModel::dataChanged);

    // Three details arrive in a single reset, without a separate insertion for each.
    list.SelectPromo(&promo);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(Shown(source), (QStringList{"1", "2", "3"}));
    // The grid sorts by the values it shows: the price column, highest first.
    source.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(Shown(source), (QStringList{"1", "3", "2"}));   // 3.99, 2.00, 1.50
    // The counters start again here, so a reset belonging to the load or the sort is not blamed on
    // the save below.
    resets.clear();

    // The shared list keeps its own order and does not follow the sorting of the grid: index 1 is
    // Tea here, while the grid shows Tea last.
    TPromoDetail *tea = list.SharedList(dtProdPrice).at(1);
    tea->FUseSpecialPrice = true;
    tea->FSpecialPrice[0] = M("9.00");
    list.Save(*tea);
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    const QModelIndex first = changed.at(0).at(0).value<QModelIndex>();
    // The signal names a first and a last cell. Equal rows mean that just the one changed row is
    // repainted.
    EXPECT_EQ(first.row(), changed.at(0).at(1).value<QModelIndex>().row());
    EXPECT_EQ(first.row(), 0);   // moved to the top of the sort
    EXPECT_EQ(Shown(source), (QStringList{"2", "1", "3"}));

    // Index 0 of the shared list is Cola, now the second row of the sorted grid, so the removal
    // has to find the right row by itself.
    list.Erase(list.SharedList(dtProdPrice).at(0));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(Shown(source), (QStringList{"2", "3"}));
}

// Compares two sources that take their rows differently: the kinds follow the list's selection and
// filter, the details come straight from the promotion.
TEST_F(TPromoListTest, TheKindAndDetailChoosersListKindsAndTheOwnDetailsOfAPromotion)
{
    TPromo &promo = StoreEveryKind();
    TPromoList &list = *List;
    NameProductsInFull();
    TPromotionTypeDatasource kinds(&list, [](int kind) { return QStringLiteral("Kind %1").arg(kind); });
    kinds.SetColumns({{.Tag = 0}, {.Tag = 1}});
    ASSERT_EQ(kinds.rowCount(), PromoTypeCount);
    EXPECT_EQ(kinds.data(kinds.index(3, 0)).toString(), QStringLiteral("Kind 3"));
    // Kinds have a value for tag 0 only; another tag gives an invalid value instead of an empty
    // text.
    EXPECT_FALSE(kinds.data(kinds.index(3, 1), Qt::EditRole).isValid());

    // Children follow the details on show (Tea is only an alternative in the sets, so they are
    // hidden); the detail chooser lists the promotion's own details, whatever the filter hides.
    TPromoProductFilter filter;
    filter.NameMask = QStringLiteral("Tea");
    list.SelectPromo(&promo);
    list.SetFilter(&filter);
    std::vector<bool> children;
    for (int kind = 0; kind < PromoTypeCount; ++kind)
        children.push_back(kinds.HasChildren(kind));
    // By kind number: the percentage is on Tea and the group holds it, so both show. The amount
    // discount and the voucher promotion name no product and pass. The price is on Cola and the
    // amount set on Cake, so those are hidden.
    EXPECT_EQ(children, (std::vector<bool>{false, true, true, false, false, true, false, true}));
    list.SelectPromo(nullptr);
    EXPECT_FALSE(kinds.HasChildren(dtProdPercent));

    // Built on the promotion instead of the list, so neither the filter still set nor the cleared
    // selection takes rows away.
    TPromotionDetailSelectionDataSource details(&promo);
    details.SetColumns({{.Tag = 0, .Kind = TqColumnKind::Integer}, {.Tag = 1}, {.Tag = 2}});
    struct TCase { int Kind; QString Name; };
    const TCase cases[] = {
        {dtProdPrice, promo.DetailsOf(dtProdPrice).at(0)->GetName()},
        {dtQtySet, QStringLiteral("Three for")},
        {dtVoucherPromoDetail, promo.DetailsOf(dtVoucherPromoDetail).at(0)->GetName()},
    };
    for (const TCase &c : cases) {
        // The row of the kind chooser is the kind's number, so the kind can be passed as the
        // master row.
        details.SetMasterRecordIndex(c.Kind);
        ASSERT_EQ(details.rowCount(), 1) << c.Kind;
        TPromoDetail *detail = details.GetItem(0);
        EXPECT_EQ(detail, promo.DetailsOf(c.Kind).at(0)) << c.Kind;
        EXPECT_EQ(details.data(details.index(0, 0), Qt::EditRole).toInt(), detail->ID) << c.Kind;
        EXPECT_EQ(details.data(details.index(0, 1)).toString(), c.Name) << c.Kind;
        EXPECT_FALSE(details.data(details.index(0, 2), Qt::EditRole).isValid()) << c.Kind;
    }
    // -1 stands for no focused kind and gives no rows.
    details.SetMasterRecordIndex(-1);
    EXPECT_EQ(details.rowCount(), 0);
}

// A new promotion and a new set take the highest ID over every row, erased ones included, plus 1:
// an erased promotion's ID (under which its rule sets and stations stay) is never taken again, and
// rows another program wrote out of order give no second ID.
TEST_F(TPromoListTest, NewPromotionsAndSetsTakeAnIdAboveEveryRowEvenErasedOnes)
{
    struct TCase {
        const char *Kind;
        std::vector<int> Promos;   // IDs written by another program, in this order
        bool EraseLast;            // the page erases the last of them first
        int Expected;
    };
    const TCase cases[] = {
        {"empty table", {}, false, 1},
        {"rows 1, 3, 2", {1, 3, 2}, false, 4},
        {"erased last row", {1, 2}, true, 3},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Kind);
        List.reset();
        // Each case starts from empty tables; the list was dropped before, as it works on the same
        // files.
        CreatePromoTables(Dir.path());
        {
            // Promotion and set rows get the same IDs, so one expected number holds for both
            // tables.
            auto promo = DbTest::OpenTable(Dir.path(), QStringLiteral("rtPromo.DBF"));
            auto set = DbTest::OpenTable(Dir.path(), QStringLiteral("rtPromoSet.DBF"));
            for (int id : c.Promos) {
                promo->Append();
                promo->FieldByName(QStringLiteral("ID")).SetAsInteger(id);
                promo->FieldByName(QStringLiteral("FROMDATE")).SetValue(QDate(2026, 1, 1));
                promo->FieldByName(QStringLiteral("TODATE")).SetValue(QDate(2026, 2, 1));
                promo->Post();
                set->Append();
                set->FieldByName(QStringLiteral("ID")).SetAsInteger(id);
                set->Post();
            }
        }
        TPromoList &list = Open();
        if (c.EraseLast) {
            TPromo *last = list.FindPromo(c.Promos.back());
            ASSERT_NE(last, nullptr);
            auto *set = static_cast<TPromoDetailSet *>(list.AddItem(*last, dtProdSet));
            // Points the new detail at the set row written above, so that erasing the promotion
            // takes this row too and the set table also has an erased last row.
            set->FKey = c.Promos.back();
            // The cast picks the Save for a plain detail.
            list.Save(static_cast<TPromoDetail &>(*set));
            list.Erase(last);   // its set row too
        }
        TPromo &fresh = NewPromo(QStringLiteral("Fresh"));
        // Rows 1, 3, 2 give 4 although the last row holds 2, so the highest ID counts and not the
        // last. After 1 and 2 with row 2 erased the next is 3, because the erased row still
        // counts.
        EXPECT_EQ(fresh.ID, c.Expected);
        auto *set = static_cast<TPromoDetailSet *>(list.AddItem(fresh, dtQtySet));
        list.SaveSet(*set);
        EXPECT_EQ(set->FKey, c.Expected);
        EXPECT_EQ(Open().FindPromo(c.Expected)->Name, QStringLiteral("Fresh"));
    }
}

// A new promotion whose stations can not be stored (the stations row left under its ID is held
// by another program) is taken back: no header without stations.
TEST_F(TPromoListTest, ANewPromotionWhoseStationsFailIsTakenBack)
{
    TPromoList &list = Open();
    TQBits old;
    old.SetSize(16);
    old.SetBit(3, true);
    // An empty promotion table gives the next promotion ID 1, so its stations have to go into this
    // existing row, the one the helper then holds.
    Validity.SetRecordBits(1, old);
    QProcess child;
    child.start(TestSupport::TestBinary(), {"--helper", "HoldRecordLock", Dir.path(), QStringLiteral("PROMOVALID.DBF"), QStringLiteral("1")});
    QByteArray seen;
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "locked", seen));
    try {
        NewPromo(QStringLiteral("Without stations"));
        ADD_FAILURE() << "no error";
    } catch (const EPromoRuleTableError &error) {
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Can not save PROMOVALID.DBF. Reason: "))) << error.what();
    }
    child.kill();
    child.waitForFinished(30000);
    EXPECT_EQ(list.Count(), 0);
    // The header must be gone from the table as well as from memory; the reopened list below
    // confirms it once more.
    EXPECT_TRUE(Rows(QStringLiteral("rtPromo.DBF"), {"ID"}).isEmpty());
    EXPECT_EQ(Open().Count(), 0);
}

// Erasing a promotion with details of every kind, its sets and their lines, ended before each of
// its writes: the next open shows the promotion whole or gone, and a second erase finishes it.
TEST_F(TPromoListTest, AnErasedPromotionIsWholeOrGoneAfterAKillAtEveryWrite)
{
    StoreEveryKind();
    // The fixture lets go of its list and counters, so the runs below work on the folder with
    // objects of their own.
    List.reset();
    KeyGen.reset();
    // Uses only the folder it is given and captures nothing of the fixture, so each run starts
    // from what the tables hold.
    const auto erase = [](const QString &root) {
        TKeyGen keyGen(root);
        TPromoList list(TPromoListSetup{root, &keyGen, nullptr, nullptr, 0});
        // When the promotion has already gone there is nothing to do, so repeating the writer
        // after a finished erase changes nothing.
        if (TPromo *promo = list.FindPromo(1))
            list.Erase(promo);
    };
    const WholeAtEveryKill::TOutcome outcome =
        ExpectPromoTablesWhole(Dir.path(), erase, {"RTPROMO.DBF", "RTPROMODETL.DBF", "RTPROMOSET.DBF", "RTPROMOSETDTL.DBF"});
    EXPECT_EQ(outcome.Mixed, 0);
}

// A new promotion, ended before each of its writes: the next open shows no promotion and no
// stations row, or the header with its stations; a second try adds it once.
TEST_F(TPromoListTest, ANewPromotionIsWholeOrAbsentAfterAKillAtEveryWrite)
{
    Validity.CloseTable();
    KeyGen.reset();
    // Makes its own validity table object and list from the given folder. The list gets no key
    // generator: a promotion takes its ID from its own table, not from a counter.
    const auto add = [](const QString &root) {
        TPromoValidity validity;
        validity.SetSize(16);
        validity.Setup(1, root);
        TPromoList list(TPromoListSetup{root, nullptr, &validity, nullptr, 0});
        // A run that got as far as storing the promotion must not add a second one when it is
        // repeated.
        if (list.Count() > 0)
            return;
        auto promo = std::make_unique<TPromo>();
        promo->Name = QStringLiteral("Autumn");
        promo->FromDate = Day(2026, 9, 1);
        promo->ToDate = Day(2026, 11, 30);
        promo->PosValid = QStringLiteral("05");
        list.Save(std::move(promo));
    };
    ExpectPromoTablesWhole(Dir.path(), add, {"RTPROMO.DBF", "PROMOVALID.DBF"});
}
