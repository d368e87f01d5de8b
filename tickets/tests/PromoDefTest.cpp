#include "tickets/PromoDef.h"

#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "foundation/logging.h"
#include "platform/db/DbError.h"
#include "products/GroupsList.h"
#include "products/ProductsList.h"
#include "products/tests/ProductTables.h"
#include "tickets/SaleDoc.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace PromoDefTests {

Money PromoMoney(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

double PromoDay(int year, int month, int day)
{
    return double(DateToDayNumber(QDate(year, month, day)));
}

struct TPromoRow {
    int ID;
    QDate From, To;
};
// A detail at price level 1 (the documents of the tests sell at level 1; level 2 holds 99).
struct TDetailRow {
    int Promo, Kind, Key;
    const char *Value;
    bool SpecPrice = false;
    const char *Price = "0";
};
struct TSetRowSpec {
    int ID;
    const char *Name;
    int Qty;
};
struct TSetLineSpec {
    int Set, PLU, Qty;
    int Master = 0;
    bool SpecPrice = false;
    const char *Price = "0";
};

std::vector<TFieldSpec> WithLevels(std::vector<TFieldSpec> fields, const char *prefix)
{
    for (int n = 1; n <= 8; ++n)
        fields.push_back({QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(n), ftCurrency});
    return fields;
}

QVariantList Levels(QVariantList row, const char *level1)
{
    row << Cash(level1);
    for (int n = 2; n <= 8; ++n)
        row << Cash("99");
    return row;
}

// The four promotion tables in `folder`.
void WritePromoTables(const QString &folder, const std::vector<TPromoRow> &promos, const std::vector<TDetailRow> &details,
                      const std::vector<TSetRowSpec> &sets = {}, const std::vector<TSetLineSpec> &lines = {})
{
    std::vector<QVariantList> rows;
    for (const TPromoRow &p : promos)
        rows.push_back({p.ID, QStringLiteral("Promotion %1").arg(p.ID), p.From, p.To});
    MakeTable(folder, "rtPromo.DBF", {{"ID", ftInteger}, {"NAME", ftString, 30}, {"FROMDATE", ftDate}, {"TODATE", ftDate}}, rows);
    rows.clear();
    int id = 0;
    for (const TDetailRow &d : details) {
        QVariantList row = Levels({++id, d.Promo, d.Kind, d.Key}, d.Value);
        row << d.SpecPrice;
        rows.push_back(Levels(row, d.Price));
    }
    std::vector<TFieldSpec> fields = WithLevels({{"ID", ftInteger}, {"PROMOID", ftInteger}, {"REC_TYPE", ftInteger}, {"KEYDATA", ftInteger}}, "VALUE");
    fields.push_back({"SPEC_PRICE", ftBoolean});
    MakeTable(folder, "rtPromoDetl.DBF", WithLevels(fields, "PRICE"), rows);
    rows.clear();
    for (const TSetRowSpec &s : sets)
        rows.push_back({s.ID, QString::fromLatin1(s.Name), s.Qty});
    MakeTable(folder, "rtPromoSet.DBF", {{"ID", ftInteger}, {"NAME", ftString, 30}, {"QTY", ftInteger}}, rows);
    rows.clear();
    for (const TSetLineSpec &l : lines)
        rows.push_back(Levels({l.Set, l.PLU, l.Qty, l.Master, l.SpecPrice}, l.Price));
    MakeTable(folder, "rtPromoSetDtl.DBF",
              WithLevels({{"SETID", ftInteger}, {"PLU", ftInteger}, {"QTY", ftInteger}, {"MASTER_PLU", ftInteger}, {"SPEC_PRICE", ftBoolean}}, "PRICE"),
              rows);
}

// "PLU x qty", then the promotion marks (a set line carries the set's ID, its products the amounts) "tType vValue" and the promotion amount "pAmount" when the
// line has a promotion; a line without product shows its text and unit price; sub-lines follow
// in brackets.
QString Render(const TSaleItem &line)
{
    QString text = line.IsProduct() ? QStringLiteral("%1x%2").arg(line.GetPLU()).arg(line.Qty())
                                    : QStringLiteral("%1 x%2 @%3").arg(line.GetDescription()).arg(line.Qty()).arg(line.UnitPrice().ToString());
    if (line.FPromoID != 0)
        text += QStringLiteral(" t%1 v%2 p%3").arg(line.FPromoType).arg(line.FPromoPercent.ToString()).arg(line.FPromoDiscount.ToString());
    if (line.Count() > 0) {
        QStringList subs;
        for (int i = 0; i < line.Count(); ++i)
            subs << Render(*line.Items(i));
        text += QStringLiteral(" [%1]").arg(subs.join(QStringLiteral("; ")));
    }
    return text;
}

QString Render(const TSaleDoc &doc)
{
    QStringList lines;
    for (int i = 0; i < doc.Count(); ++i)
        lines << Render(*doc.GetItems(i));
    return lines.join(QStringLiteral(" | "));
}

class TLogLines : public ILogListener {
public:
    void OnLog(const QString &text, TLogType kind) override
    {
        if (kind == ltWarning && text.contains(QStringLiteral("Promotion")))
            Lines << text;
    }
    QStringList Lines;
};

} // namespace PromoDefTests

using namespace PromoDefTests;

// Products, all allowing any discount: 1 A 2.50 (group 2), 2 B 1.50 and 3 C 1.50 (group 3),
// 4 D 10.00 (group 4, below 3), 9 "Set" (the product standing for product sets).
// Groups: 1 Food > 2 Snacks; 3 Drinks > 4 Cold.
class PromoDefFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Data.ProductSetPLU = 9;
        Data.DecodeDiscountMode(QStringLiteral("C+P+D+T"));
        SetDravikData(&Data);
        const std::array<const char *, 8> none{"0", "0", "0", "0", "0", "0", "0", "0"};
        auto prices = [](const char *level1) { return std::array<const char *, 8>{level1, "0", "0", "0", "0", "0", "0", "0"}; };
        MakeProductTable(Dir.path(), {{1, "A", prices("2.50"), "2"}, {2, "B", prices("1.50"), "3"}, {3, "C", prices("1.50"), "3"},
                                      {4, "D", prices("10"), "4"}, {9, "Set", none, "0"}});
        MakeGroupTable(Dir.path(), {{"1", "0", "Food"}, {"2", "1", "Snacks"}, {"3", "0", "Drinks"}, {"4", "3", "Cold"}});
        CreateProductsList(Dir.path());
        CreateGroupList(Dir.path());
        for (int i = 0; i < ProductsList()->Count(); ++i) {
            auto *product = static_cast<TProductInfo *>(ProductsList()->Items(i));
            product->DiscountMode = 1;
            product->DiscountValue = PromoMoney("100");
        }
        Logger()->RegisterListener(&Log);
    }
    void TearDown() override
    {
        Logger()->UnregisterListener(&Log);
        DestroyGroupList();
        DestroyProductsList();
        SetDravikData(nullptr);
    }

    // A document dated 5 March 2026 with the lines (PLU, quantity) at the products' prices.
    std::unique_ptr<TSaleDoc> Document(const std::vector<std::pair<int, int>> &lines)
    {
        auto doc = std::make_unique<TSaleDoc>(QString());
        doc->SetDocDate(PromoDay(2026, 3, 5));
        for (const auto &[plu, qty] : lines) {
            auto line = doc->CreateSaleItem();
            line->SetProduct(ProductsList()->SeekProduct(plu));
            line->SetQty(qty);
            doc->AppendItem(std::move(line));
        }
        return doc;
    }

    QTemporaryDir Dir;
    TDravikData Data;
    TLogLines Log;
};

TEST_F(PromoDefFixture, PromotionsApplyInTheirOrder)
{
    const TPromoRow march{7, QDate(2026, 3, 1), QDate(2026, 3, 10)};
    struct Case {
        const char *name;
        std::vector<TDetailRow> details;
        std::vector<TSetRowSpec> sets;
        std::vector<TSetLineSpec> setLines;
        std::vector<std::pair<int, int>> lines;
        bool changed;
        const char *after;
    };
    const std::vector<Case> cases = {
        {"special price", {{7, 0, 1, "2.00"}}, {}, {}, {{1, 3}}, true, "1x3 t0 v0.50 p1.50"},
        {"special price only at the selected price", {{7, 0, 1, "2.00", true, "3.00"}}, {}, {}, {{1, 3}}, false, "1x3"},
        {"special price at the selected price", {{7, 0, 1, "2.00", true, "2.50"}}, {}, {}, {{1, 1}}, true, "1x1 t0 v0.50 p0.50"},
        {"product discount", {{7, 1, 2, "10"}}, {}, {}, {{2, 2}, {3, 1}}, true, "2x2 t1 v10.00 p0.30 | 3x1"},
        {"group discount after product discount", {{7, 2, 3, "20"}, {7, 1, 2, "10"}}, {}, {}, {{2, 1}, {4, 1}}, true,
         "2x1 t2 v20.00 p0.30 | 4x1"},
        {"group discount with sub-groups", {{7, 2, 3, "20", true}}, {}, {}, {{1, 1}, {4, 1}}, true, "1x1 | 4x1 t2 v20.00 p2.00"},
        {"quantity set: every unit at the set's price", {{7, 4, 10, "1.00"}}, {{10, "Three", 3}}, {{10, 2, 1}, {10, 3, 1}},
         {{2, 2}, {1, 1}, {3, 2}}, true, "1x1 | Three x4 @1.00 t0 v0.00 p0.00 [3x2 t4 v0.50 p1.00; 2x2 t4 v0.50 p1.00]"},
        {"quantity set too small", {{7, 4, 10, "1.00"}}, {{10, "Three", 3}}, {{10, 2, 1}, {10, 3, 1}}, {{2, 2}}, false, "2x2"},
        {"quantity set: largest first", {{7, 4, 11, "1.00"}, {7, 4, 12, "1.20"}}, {{11, "Two", 2}, {12, "Four", 4}},
         {{11, 2, 1}, {12, 2, 1}}, {{2, 4}}, true, "Four x4 @1.20 t0 v0.00 p0.00 [2x4 t4 v0.30 p1.20]"},
        {"product set", {{7, 3, 20, "4.00"}}, {{20, "Menu", 0}}, {{20, 1, 1}, {20, 2, 2}}, {{1, 3}, {2, 4}}, true,
         "1x1 | 9x2 t3 v0.00 p0.00 [1x2 t3 v1.36 p1.36; 2x4 t3 v1.64 p1.64]"},
        {"product set with an alternative and a single unit", {{7, 3, 20, "3.00"}}, {{20, "Menu", 0}},
         {{20, 1, 1}, {20, 2, 1}, {20, 3, 1, 2}}, {{1, 1}, {3, 1}}, true, "9x1 t3 v0.00 p0.00 [1x1 t3 v0.63 p0.63; 3x1 t3 v0.37 p0.37]"},
        {"amount promotion: highest threshold passed", {{7, 5, 10000, "10"}, {7, 5, 5000, "5"}}, {}, {}, {{4, 8}}, true,
         "4x8"},
        {"amount promotion: no threshold reached", {{7, 5, 10000, "10"}}, {}, {}, {{4, 8}}, false, "4x8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WritePromoTables(Dir.path(), {march}, c.details, c.sets, c.setLines);
        TPromoDef def(Dir.path(), PromoDay(2026, 3, 5));
        auto doc = Document(c.lines);
        EXPECT_EQ(def.CheckPromotions(*doc), c.changed);
        EXPECT_EQ(Render(*doc).toStdString(), c.after);
        EXPECT_TRUE(Log.Lines.isEmpty()) << Log.Lines.join('\n').toStdString();
    }
}

TEST_F(PromoDefFixture, ProductSetSpreadsItsPrice)
{
    WritePromoTables(Dir.path(), {{7, QDate(2026, 3, 1), QDate(2026, 3, 10)}}, {{7, 3, 20, "4.00"}}, {{20, "Menu", 0}},
                     {{20, 1, 1}, {20, 2, 2}});
    TPromoDef def(Dir.path(), PromoDay(2026, 3, 5));
    auto doc = Document({{1, 3}, {2, 4}});
    ASSERT_TRUE(def.CheckPromotions(*doc));
    const TSaleItem &set = *doc->GetItems(1);
    EXPECT_TRUE(set.IsMenu);
    EXPECT_EQ(set.GetPLU(), 9);
    EXPECT_EQ(set.FPromoID, 20);
    // The set line shows the products' own prices (2 × 2.50 + 4 × 1.50); the promotion takes the
    // rest down to the set's price, 2 × 4.00.
    EXPECT_EQ(set.Price(), PromoMoney("11"));
    EXPECT_EQ(set.GetPromoDiscount(), PromoMoney("3"));
    EXPECT_EQ(set.Price() - set.GetTotalDiscount(), PromoMoney("8"));
}

TEST_F(PromoDefFixture, AmountPromotionRaisesTheDocumentDiscount)
{
    WritePromoTables(Dir.path(), {{7, QDate(2026, 3, 1), QDate(2026, 3, 10)}}, {{7, 5, 5000, "5"}, {7, 5, 10000, "10"}});
    TPromoDef def(Dir.path(), PromoDay(2026, 3, 5));
    auto doc = Document({{4, 8}});
    doc->SetDiscountPercent(PromoMoney("2"));
    ASSERT_TRUE(def.CheckPromotions(*doc));
    EXPECT_EQ(doc->DiscountPercent(), PromoMoney("7"));
    EXPECT_EQ(doc->FPromoPercent, PromoMoney("5"));
    // Checked again, the promotion's part is replaced, not added twice.
    def.CheckPromotions(*doc);
    EXPECT_EQ(doc->DiscountPercent(), PromoMoney("7"));
    EXPECT_EQ(doc->GetItems(0)->FDocDiscount, PromoMoney("5.60"));
}

TEST_F(PromoDefFixture, PromotionsRunOnTheirDays)
{
    // Running 1 to 10 March: loaded up to 14 days either side of today, applied only on its days.
    WritePromoTables(Dir.path(), {{7, QDate(2026, 3, 1), QDate(2026, 3, 10)}, {8, QDate(2026, 5, 1), QDate(2026, 5, 2)}},
                     {{7, 0, 1, "2.00"}, {8, 0, 1, "1.00"}});
    TPromoDef def(Dir.path(), PromoDay(2026, 3, 20));
    ASSERT_NE(def.GetPromoInfo(7), nullptr);
    EXPECT_EQ(def.GetPromoInfo(8), nullptr);
    EXPECT_EQ(def.GetValidPromotions(PromoDay(2026, 3, 20)), QList<int>());
    EXPECT_EQ(def.GetValidPromotions(PromoDay(2026, 3, 10) + 0.75), QList<int>{7});

    auto late = Document({{1, 1}});
    late->SetDocDate(PromoDay(2026, 3, 20));
    EXPECT_FALSE(def.CheckPromotions(*late));
    EXPECT_EQ(Render(*late), "1x1");
    auto inTime = Document({{1, 1}});
    EXPECT_TRUE(def.CheckPromotions(*inTime));
    EXPECT_EQ(Render(*inTime), "1x1 t0 v0.50 p0.50");

    TPromoDef later(Dir.path(), PromoDay(2026, 3, 25));
    EXPECT_EQ(later.GetPromoInfo(7), nullptr);
}

TEST_F(PromoDefFixture, DamagedRowsAreLeftOutAndLogged)
{
    WritePromoTables(Dir.path(), {{7, QDate(2026, 3, 1), QDate(2026, 3, 10)}},
                     {
                         {7, 9, 1, "1.00"},      // no such kind
                         {7, -1, 1, "1.00"},     // no such kind
                         {7, 0, 555, "1.00"},    // no such product
                         {7, 2, 77, "50"},       // no such group
                         {7, 4, 99, "1.00"},     // no such set
                         {7, 4, 10, "1.00"},     // quantity set of 0 items
                         {7, 3, 20, "1.00"},     // product set holding its own set product
                         {7, 3, 21, "1.00"},     // product set needing a product 0 times
                         {7, 5, 0, "50"},        // amount threshold 0
                         {7, 6, 1, "1.00"},      // amount set: not applied here, not damage
                         {7, 0, 1, "2.00"},      // sound
                     },
                     {{10, "None", 0}, {20, "Self", 0}, {21, "Zero", 0}},
                     {{10, 2, 1}, {20, 9, 1}, {20, 1, 1}, {21, 1, 0}});
    TPromoDef def(Dir.path(), PromoDay(2026, 3, 5));
    EXPECT_EQ(Log.Lines.size(), 9) << Log.Lines.join('\n').toStdString();
    EXPECT_EQ(def.PromoProdPrice().size(), 1u);
    EXPECT_TRUE(def.PromoGroupDiscount().empty());
    EXPECT_TRUE(def.PromoQtySet().empty());
    EXPECT_TRUE(def.PromoProdSet().empty());
    EXPECT_TRUE(def.AmountPromo().empty());

    auto doc = Document({{1, 1}, {9, 1}});
    EXPECT_TRUE(def.CheckPromotions(*doc));
    EXPECT_TRUE(def.CheckPromotions(*doc));
    EXPECT_EQ(Render(*doc), "1x1 t0 v0.50 p0.50 | 9x1");
    EXPECT_EQ(Log.Lines.size(), 9);
}

TEST_F(PromoDefFixture, MissingTablesAndColumns)
{
    TPromoDef none(Dir.path(), PromoDay(2026, 3, 5));
    auto doc = Document({{1, 1}});
    EXPECT_FALSE(none.CheckPromotions(*doc));
    EXPECT_TRUE(none.GetValidPromotions(PromoDay(2026, 3, 5)).isEmpty());

    // The price columns of the detail table may be missing: they read as 0.
    WritePromoTables(Dir.path(), {{7, QDate(2026, 3, 1), QDate(2026, 3, 10)}}, {});
    QFile::remove(Dir.filePath("rtPromoDetl.DBF"));
    MakeTable(Dir.path(), "rtPromoDetl.DBF", {{"PROMOID", ftInteger}, {"REC_TYPE", ftInteger}, {"KEYDATA", ftInteger}, {"SPEC_PRICE", ftBoolean}},
              {{7, 1, 1, false}});
    TPromoDef noValues(Dir.path(), PromoDay(2026, 3, 5));
    ASSERT_EQ(noValues.PromoProdDiscount().size(), 1u);
    EXPECT_EQ(noValues.PromoProdDiscount()[0]->Value(1), Money());

    // Any other column missing is the table layer's error.
    QFile::remove(Dir.filePath("rtPromoDetl.DBF"));
    MakeTable(Dir.path(), "rtPromoDetl.DBF", {{"PROMOID", ftInteger}, {"REC_TYPE", ftInteger}}, {{7, 1}});
    EXPECT_THROW(TPromoDef(Dir.path(), PromoDay(2026, 3, 5)), EDBEngineError);
}

TEST_F(PromoDefFixture, QuantitySetTakesInAnEarlierSet)
{
    // Set 10 takes B at any price, C only at 1.50; set 11 takes C at any price.
    WritePromoTables(Dir.path(), {{7, QDate(2026, 3, 1), QDate(2026, 3, 10)}}, {{7, 4, 10, "1.00"}, {7, 4, 11, "1.25"}},
                     {{10, "Three", 3}, {11, "Two", 2}}, {{10, 2, 1}, {10, 3, 1, 0, true, "1.50"}, {11, 3, 1}});
    TPromoDef def(Dir.path(), PromoDay(2026, 3, 5));
    auto doc = Document({{2, 3}});
    ASSERT_TRUE(def.CheckPromotions(*doc));
    EXPECT_EQ(Render(*doc).toStdString(), "Three x3 @1.00 t0 v0.00 p0.00 [2x3 t4 v0.50 p1.50]");

    // One more B: the earlier set of the same kind joins the new one.
    auto line = doc->CreateSaleItem();
    line->SetProduct(ProductsList()->SeekProduct(2));
    doc->AppendItem(std::move(line));
    ASSERT_TRUE(def.CheckPromotions(*doc));
    EXPECT_EQ(Render(*doc).toStdString(), "Three x4 @1.00 t0 v0.00 p0.00 [2x1 t4 v0.50 p0.50; 2x3 t4 v0.50 p1.50]");

    // A set of C made by set 11 has no price condition on C; set 10 wants one, so it stays apart.
    auto other = Document({{3, 2}});
    ASSERT_TRUE(def.CheckPromotions(*other));
    auto b = other->CreateSaleItem();
    b->SetProduct(ProductsList()->SeekProduct(2));
    b->SetQty(2);
    other->AppendItem(std::move(b));
    EXPECT_FALSE(def.CheckPromotions(*other));
    EXPECT_EQ(Render(*other).toStdString(), "Two x2 @1.25 t0 v0.00 p0.00 [3x2 t4 v0.25 p0.50] | 2x2");
}
