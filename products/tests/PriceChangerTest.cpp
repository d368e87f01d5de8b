#include "core/DravikData.h"
#include "core/ProfileManager.h"
#include "platform/db/Table.h"
#include "products/PriceChanger.h"
#include "products/tests/ProductTables.h"

#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
        Data.PriceLevel = {"Counter", "Terrace", "Happy hour", "Staff", "", "", "", ""};
        SetDravikData(&Data);
    }
    void TearDown() override
    {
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
        changer.Edits[1]->setText(QString::fromLatin1(c.Change));
        Money price = M(c.Price);
        Money untouched = price;
        EXPECT_FALSE(changer.Recalculate(1, untouched));   // level 1 left at 0
        EXPECT_EQ(untouched, price);
        if (!c.Expected) {
            try {
                changer.Recalculate(2, price);
                ADD_FAILURE() << "no error";
            } catch (const EPriceChangerError &e) {
                EXPECT_EQ(e.Message(), "The new price is negative.");
            }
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
    EXPECT_EQ(changer.result(), 0);

    changer.SetMode(TPriceChanger::pmFinal);
    changer.SetValue(3, M("-1"));
    const QStringList boxes = BoxesShownBy([&] { changer.TryAccept(); });
    EXPECT_EQ(boxes, QStringList{"Invalid value Happy hour"});
    EXPECT_TRUE(changer.isVisible());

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
        changer.reject();
    }
    TPriceChanger again;
    EXPECT_EQ(again.Mode(), TPriceChanger::pmPercent);
    again.show();
    EXPECT_EQ(again.Mode(), TPriceChanger::pmAmount);
}

TEST_F(PriceChangerTest, WritesEachLevelAndReportsTheOnesThatFail)
{
    TTable table;
    CreateTypedProductTable(table, Dir.path());
    table.Open();
    AppendTypedProduct(table, 7, "Cola", "2.50");
    AppendTypedProduct(table, 8, "Beer", "4.00");
    table.Close();
    TProductInfo cola, beer;
    cola.SetID(7);
    cola.SetName("Cola");
    beer.SetID(8);
    beer.SetName("Beer");
    cola.UnitPrice.fill(M("2.50"));
    beer.UnitPrice.fill(M("4.00"));

    TPriceChanger changer;
    changer.SetMode(TPriceChanger::pmAmount);
    changer.SetValue(1, M("-3"));
    changer.SetValue(2, M("1"));
    const QStringList boxes = BoxesShownBy([&] { ChangeProductPrices(changer, {&cola, &beer}, Dir.path()); });
    EXPECT_EQ(boxes, QStringList{"Can not change price for product 7 Cola. Reason: The new price is negative."});

    table.SetReadOnly(true);
    table.Open();
    const std::pair<TProductInfo *, std::array<const char *, 3>> expected[] = {
        {&cola, {"2.50", "3.50", "2.50"}}, {&beer, {"1.00", "5.00", "4.00"}}};
    for (const auto &[product, prices] : expected) {
        ASSERT_TRUE(table.Locate("N_PLU", {product->PLU()}));
        for (int level = 1; level <= 3; ++level) {
            EXPECT_EQ(Money::FromRaw(table.Fields(PR_PRICE1 + level - 1).AsCurrencyRaw()), M(prices[size_t(level - 1)]))
                << product->PLU() << " level " << level;
            EXPECT_EQ(product->UnitPrice[size_t(level - 1)], M(prices[size_t(level - 1)]));
        }
    }
}

} // namespace PriceChangerTests
