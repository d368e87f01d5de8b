// The script functions the demo installation stores in RESULTS5.DBF compile, joined as the sales
// report joins them, and give their values on a cell.
#include "tools/demo/DemoReportValues.h"

#include "foundation/Money.h"
#include "platform/script/PublishedValues.h"
#include "platform/script/Script.h"
#include "reports/framework/ReportValue.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace DemoReportScriptsTests {

// The values of a sales cell the demo's functions read.
class TDemoSalesCell : public IPublishedObject {
public:
    Money Amount() const { return FAmount; }
    int TicketCount() const { return FTickets; }
    int Qty() const { return FQty; }

    static const TPublishedClass &Published()
    {
        static const TPublishedClass table = [] {
            TPublishedClass t(QStringLiteral("TSalesCell"));
            t.Add(QStringLiteral("Amount"), TPublishedKind::Money, &TDemoSalesCell::Amount);
            t.Add(QStringLiteral("TicketCount"), TPublishedKind::Integer, &TDemoSalesCell::TicketCount);
            t.Add(QStringLiteral("Qty"), TPublishedKind::Integer, &TDemoSalesCell::Qty);
            return t;
        }();
        return table;
    }
    const TPublishedClass &PublishedClass() const override { return Published(); }

    Money FAmount = Money::Parse(u"125.50");
    int FTickets = 4;
    int FQty = 30;
};

TEST(DemoReportScripts, CompileAndGiveTheirValues)
{
    RegisterMoneyMetaType();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteDemoReportValues(dir.path());
    TReportValueModule module;
    module.Load(dir.path());

    // Each function text and an empty line, then an empty main block.
    QString text;
    std::vector<const TReportValue *> scripted;
    for (const auto &value : module.Values()) {
        if (value->ReportType == dkSales && !value->IsProperty) {
            text += value->Func + QStringLiteral("\r\n");
            scripted.push_back(value.get());
        }
    }
    text += QStringLiteral("\r\nbegin\r\nend.");
    ASSERT_EQ(scripted.size(), 2u);

    TScript script;
    script.RegisterClass(TDemoSalesCell::Published());
    ASSERT_TRUE(script.Compile(text)) << qPrintable(script.Error().Text());

    TDemoSalesCell cell, noTickets;
    noTickets.FTickets = 0;
    const auto shown = [&](const TReportValue &value, IPublishedObject *object) {
        return value.DisplayText(script.Call(value.Name, {TScriptValue::FromObject(object)}).ToVariant());
    };
    const TReportValue &averageTicket = *scripted[0];
    const TReportValue &preparationTime = *scripted[1];
    ASSERT_EQ(averageTicket.Name, "AvgTicket");
    ASSERT_EQ(preparationTime.Name, "PreparationTime");

    const QVariant average = script.Call(averageTicket.Name, {TScriptValue::FromObject(&cell)}).ToVariant();
    ASSERT_EQ(average.metaType(), QMetaType::fromType<Money>());
    EXPECT_EQ(average.value<Money>(), Money::Parse(u"31.375"));
    EXPECT_EQ(shown(averageTicket, &cell), "31.38");
    EXPECT_EQ(shown(averageTicket, &noTickets), "0.00");
    EXPECT_EQ(shown(averageTicket, nullptr), "0.00");
    // 30 items of six minutes: three hours.
    EXPECT_EQ(shown(preparationTime, &cell), "3:00");
    EXPECT_EQ(shown(preparationTime, nullptr), "0:00");
    EXPECT_EQ(script.RunErrorCount(), 0);
}

} // namespace DemoReportScriptsTests
