/*
 * Checks the price change dialog and the writing of what it was told to do. TPriceChanger is first
 * tried alone: its arithmetic per mode, what it refuses on OK and the mode it remembers.
 * ChangeProductPrices then applies a filled-in dialog to a PRODUCT.DBF in a temporary folder and
 * to the product objects passed along, and both are read back, since a refusal has to leave both
 * alone. Refusals are provoked by a result below zero or by a record lock held during the call;
 * the lock wait belongs to the shared default session, so the tests that shorten it put it back.
 */
#include "core/DravikData.h"
#include "core/ProfileManager.h"
#include "platform/db/Table.h"
#include "products/PriceChanger.h"
#include "products/tests/ProductTables.h"
#include "platform/db/Session.h"
#include "testing/KillHarness.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace PriceChangerTests {

Money M(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

class PriceChangerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Data.FormsPath = Dir.filePath("FORMS") + '/';
        QDir().mkpath(Data.FormsPath);
        // The list counts from 0 and the dialog's levels from 1, so level 3 is "Happy hour", the
        // name expected in a message further down.
        Data.PriceLevel = {"Counter", "Terrace", "Happy hour", "Staff", "", "", "", ""};
        SetDravikData(&Data);
    }
    void TearDown() override
    {
        // Goes first, while the settings are still registered. The settings pointer is cleared
        // last because it refers to a member of this fixture.
        FreeProfileManager();
        SetDravikData(nullptr);
    }

    QTemporaryDir Dir;
    TDravikData Data;
};

TEST_F(PriceChangerTest, RecalculatesByPercentAmountAndFinalValue)
{
    struct Case {
        TPriceChanger::TMode Mode;
        const char *Change, *Price, *Expected;   // Expected null: refused, price kept
    };
    // A result of exactly 0.00 is accepted, as -100 percent of 2.50 shows; the refusal begins
    // below zero, where -3.00 on 2.50 would give -0.50.
    const Case cases[] = {
        {TPriceChanger::pmPercent, "10", "2.50", "2.75"},
        {TPriceChanger::pmPercent, "-10", "2.50", "2.25"},
        {TPriceChanger::pmPercent, "3", "0.99", "1.02"},      // 1.0197 rounded once to cents
        {TPriceChanger::pmPercent, "-100", "2.50", "0.00"},
        {TPriceChanger::pmPercent, "-150", "2.50", nullptr},  // would be negative
        {TPriceChanger::pmAmount, "0.5", "2.50", "3.00"},
        {TPriceChanger::pmAmount, "-3.00", "2.50", nullptr},
        {TPriceChanger::pmFinal, "4.1", "2.50", "4.10"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Change) + " on " + c.Price);
        TPriceChanger changer;
        changer.SetMode(c.Mode);
        // Edits counts from 0, so this is level 2, and Edits[0] for level 1 keeps its 0.
        changer.Edits[1]->setText(QString::fromLatin1(c.Change));
        Money price = M(c.Price);
        Money untouched = price;
        // False means that this level has nothing to change, unlike the exception for a change
        // that cannot be made. This holds for a final value too: 0 there leaves the price alone
        // and does not set it to zero.
        EXPECT_FALSE(changer.Recalculate(1, untouched));   // level 1 left at 0
        EXPECT_EQ(untouched, price);
        if (!c.Expected) {
            try {
                changer.Recalculate(2, price);
                ADD_FAILURE() << "no error";
            } catch (const EPriceChangerError &e) {
                EXPECT_EQ(e.Message(), "The new price is negative.");
            }
            // The price is passed by reference, so the refusal has to come before it is assigned.
            EXPECT_EQ(price, M(c.Price));
        } else {
            EXPECT_TRUE(changer.Recalculate(2, price));
            EXPECT_EQ(price, M(c.Expected));
        }
    }
}

TEST_F(PriceChangerTest, OkRefusesNothingToChangeAndANegativeFinalValue)
{
    TPriceChanger changer;
    changer.show();
    changer.TryAccept();   // everything at 0: a beep, still open
    EXPECT_TRUE(changer.isVisible());
    // 0 is also the value of QDialog::Rejected, so it takes the visibility check above to tell an
    // open dialog from a cancelled one.
    EXPECT_EQ(changer.result(), 0);

    changer.SetMode(TPriceChanger::pmFinal);
    // A final value is a price in itself, so it can be refused here without knowing a product.
    // Percentages and amounts are judged later, against each price.
    changer.SetValue(3, M("-1"));
    const QStringList boxes = BoxesShownBy([&] { changer.TryAccept(); });
    EXPECT_EQ(boxes, QStringList{"Invalid value Happy hour"});
    EXPECT_TRUE(changer.isVisible());

    // The -1 entered for level 3 survives the switch of mode; a reset to 0 would end in the beep
    // again.
    changer.SetMode(TPriceChanger::pmAmount);   // a negative amount is a change like any other
    changer.TryAccept();
    EXPECT_EQ(changer.result(), int(QDialog::Accepted));
}

TEST_F(PriceChangerTest, ModeIsKeptForTheNextTime)
{
    {
        TPriceChanger changer;
        changer.show();
        changer.AmountButton->setChecked(true);
        // Cancelling keeps the mode as well; it does not take an accepted change.
        changer.reject();
    }
    TPriceChanger again;
    // A new dialog starts with percent and takes up the kept mode when it is shown. Tests that
    // never show it therefore set their mode themselves.
    EXPECT_EQ(again.Mode(), TPriceChanger::pmPercent);
    again.show();
    EXPECT_EQ(again.Mode(), TPriceChanger::pmAmount);
}

// Cola 7 at 2.50 and Beer 8 at 4.00 on every level, in PRODUCT.DBF of `folder`.
void WriteColaAndBeer(const QString &folder)
{
    TTable table;
    CreateTypedProductTable(table, folder);
    table.Open();
    // The order counts: Cola becomes record 1 and Beer record 2, and the lock test holds Beer by
    // its record number.
    AppendTypedProduct(table, 7, "Cola", "2.50");
    AppendTypedProduct(table, 8, "Beer", "4.00");
}

// The same two products as objects, starting with the prices in the table, so that one set of
// expected figures fits both places.
struct TColaAndBeer {
    TColaAndBeer()
    {
        Cola.SetID(7);
        Cola.SetName("Cola");
        Beer.SetID(8);
        Beer.SetName("Beer");
        Cola.UnitPrice.fill(M("2.50"));
        Beer.UnitPrice.fill(M("4.00"));
    }
    TProductInfo Cola, Beer;
};

// The first three levels of both products, in the table and in the objects.
void ExpectPrices(const QString &folder, TColaAndBeer &products, const std::array<const char *, 3> &cola, const std::array<const char *, 3> &beer)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName("PRODUCT.DBF");
    table.SetReadOnly(true);
    table.Open();
    const std::pair<TProductInfo *, std::array<const char *, 3>> expected[] = {{&products.Cola, cola}, {&products.Beer, beer}};
    for (const auto &[product, prices] : expected) {
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(table.Locate("N_PLU", {product->PLU()}));
        for (int level = 1; level <= 3; ++level) {
            // The price fields follow one another, so level 3 is read from PR_PRICE1 + 2.
            EXPECT_EQ(Money::FromRaw(table.Fields(PR_PRICE1 + level - 1).AsCurrencyRaw()), M(prices[size_t(level - 1)]))
                << product->PLU() << " level " << level;
            EXPECT_EQ(product->UnitPrice[size_t(level - 1)], M(prices[size_t(level - 1)])) << product->PLU() << " level " << level;
        }
    }
}

// A price below zero or a row a till holds refuses the whole change, naming the product; a
// change that can be made is written for every product.
TEST_F(PriceChangerTest, AChangeIsWrittenWholeOrNotAtAll)
{
    WriteColaAndBeer(Dir.path());
    TColaAndBeer products;
    TPriceChanger changer;
    changer.SetMode(TPriceChanger::pmAmount);
    // Beer could take this change (4.00 - 3 = 1.00) but Cola could not (2.50 - 3 = -0.50). Beer is
    // passed first, so an early write of it would show up in the check below.
    changer.SetValue(1, M("-3"));
    changer.SetValue(2, M("1"));
    EXPECT_EQ(BoxesShownBy([&] { ChangeProductPrices(changer, {&products.Beer, &products.Cola}, Dir.path()); }),
              QStringList{"Can not change price for product 7 Cola. Reason: The new price is negative. No price was changed."});
    ExpectPrices(Dir.path(), products, {"2.50", "2.50", "2.50"}, {"4.00", "4.00", "4.00"});

    changer.SetValue(1, M("-1"));
    {
        const int wait = TSession::Default().LockWaitMs();
        TSession::Default().SetLockWaitMs(50);
        // Record 2 is Beer. Cola comes before it in the list and can be changed by itself, so its
        // change has to be taken back or held off.
        TestSupport::TTillRecordLock till(Dir.filePath("PRODUCT.DBF"), 2);
        ASSERT_TRUE(till.Held);
        const QStringList boxes = BoxesShownBy([&] { ChangeProductPrices(changer, {&products.Cola, &products.Beer}, Dir.path()); });
        // Put back ahead of the ASSERT below, which would leave the test and keep the short wait
        // for later ones.
        TSession::Default().SetLockWaitMs(wait);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].startsWith("Can not change price for product 8 Beer. Reason: ")) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].endsWith("No price was changed.")) << boxes[0].toStdString();
    }
    ExpectPrices(Dir.path(), products, {"2.50", "2.50", "2.50"}, {"4.00", "4.00", "4.00"});

    // The lock ended with its block, so the same change now goes through without a box. Level 3
    // was left at 0 and keeps its price.
    EXPECT_EQ(BoxesShownBy([&] { ChangeProductPrices(changer, {&products.Cola, &products.Beer}, Dir.path()); }), QStringList{});
    ExpectPrices(Dir.path(), products, {"1.50", "3.50", "2.50"}, {"3.00", "5.00", "4.00"});
}

// A choice larger than one change holds goes in blocks: a refused block stops there and the box
// says how many products were changed before it.
TEST_F(PriceChangerTest, ALargeChoiceGoesInBlocksThatAreEachWhole)
{
    TTable table;
    CreateTypedProductTable(table, Dir.path());
    table.Open();
    std::vector<std::unique_ptr<TProductInfo>> objects;
    QList<TProductInfo *> products;
    // Products are appended from 1 upwards, so a PLU is also its record number; the lock and the
    // SetRecNo calls rely on that.
    for (int plu = 1; plu <= 1001; ++plu) {
        AppendTypedProduct(table, plu, QStringLiteral("P%1").arg(plu), "1.00");
        // Held by pointer so that the addresses in the products list stay valid while the vector
        // grows.
        objects.push_back(std::make_unique<TProductInfo>());
        objects.back()->SetID(plu);
        objects.back()->SetName(QStringLiteral("P%1").arg(plu));
        products << objects.back().get();
    }
    table.Close();
    TPriceChanger changer;
    changer.SetMode(TPriceChanger::pmFinal);
    changer.SetValue(1, M("2"));
    const int wait = TSession::Default().LockWaitMs();
    TSession::Default().SetLockWaitMs(50);
    QStringList boxes;
    {
        // The last record is the only one left for the second block, so the first 1000 are already
        // written when it is refused.
        TestSupport::TTillRecordLock till(Dir.filePath("PRODUCT.DBF"), 1001);
        ASSERT_TRUE(till.Held);
        boxes = BoxesShownBy([&] { ChangeProductPrices(changer, products, Dir.path()); });
    }
    TSession::Default().SetLockWaitMs(wait);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Can not change price for product 1001 P1001. Reason: ")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].endsWith("The prices of the first 1000 products were changed.")) << boxes[0].toStdString();
    table.SetReadOnly(true);
    table.Open();
    table.SetRecNo(1000);
    EXPECT_EQ(Money::FromRaw(table.Fields(PR_PRICE1).AsCurrencyRaw()), M("2"));
    table.SetRecNo(1001);
    EXPECT_EQ(Money::FromRaw(table.Fields(PR_PRICE1).AsCurrencyRaw()), M("1"));
    // The objects were never given prices, so an untouched one still holds zero here, not the 1.00
    // of the table.
    EXPECT_EQ(products.last()->UnitPrice[0], Money());
}

TEST_F(PriceChangerTest, AKilledChangeLeavesTheOldPricesOrTheNew)
{
    QTemporaryDir fixture, work;
    WriteColaAndBeer(fixture.path());
    // Builds its products and dialog from nothing but the folder, so that a run depends on no
    // state left by an earlier one.
    const auto change = [](const QString &folder) {
        TColaAndBeer products;
        TPriceChanger changer;
        changer.SetMode(TPriceChanger::pmPercent);
        changer.SetValue(1, M("10"));
        ChangeProductPrices(changer, {&products.Cola, &products.Beer}, folder);
    };
    const auto finished = KillHarness::EachKillLeavesOldOrNew(fixture.path(), work.path(), {{"price change", change}}, {"PRODUCT.DBF"});
    const QStringList rows = finished.value("price change").value("PRODUCT.DBF");
    ASSERT_EQ(rows.size(), 2);
    // 2.50 and 4.00 plus 10 percent give 2.75 and 4.40; the row text drops the last zero of the
    // second.
    EXPECT_TRUE(rows[0].contains("|2.75|")) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].contains("|4.4|")) << rows[1].toStdString();
}

} // namespace PriceChangerTests
