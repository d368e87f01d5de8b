#include "core/DravikData.h"
#include "core/Services.h"

#include <QStringList>
#include <gtest/gtest.h>

TEST(Services, NoticesReachTheirSubscribersUntilTheSubscriptionGoes)
{
    TNotice<int, const QString &> notice;
    EXPECT_FALSE(notice.Notify(1, "nobody"));
    QStringList heard;
    TSubscription first = notice.Subscribe([&heard](int n, const QString &text) { heard << QStringLiteral("first %1 %2").arg(n).arg(text); });
    {
        TSubscription second = notice.Subscribe([&](int n, const QString &) {
            heard << QStringLiteral("second %1").arg(n);
            first.Cancel();   // a subscriber may leave while the notice goes round
        });
        EXPECT_TRUE(notice.Notify(2, "x"));
    }
    EXPECT_EQ(heard, QStringList({"first 2 x", "second 2"}));
    EXPECT_FALSE(notice.HasSubscribers());

    // A subscription that outlives its notice cancels harmlessly.
    TSubscription late;
    {
        TNotice<> shortLived;
        late = shortLived.Subscribe([] {});
    }
    late.Cancel();
}

TEST(Services, DayCloseEndsTheWindowThatListensAndServicesCanBeWithdrawn)
{
    TDravikData data;
    QStringList closedBy;
    TSubscription subscription = Services().DayClose.Subscribe([&closedBy](const QString &origin) { closedBy << origin; });
    data.MessengerNewLine("POS2", "DAY_CLOSE 14.12.2026");
    EXPECT_EQ(closedBy, QStringList({"POS2"}));

    class TEditor : public IProductEditor {
    public:
        bool EditProduct(int plu) override { return plu == 7; }
    };
    EXPECT_FALSE(Services().ProductEditor);
    Services().ProductEditor.Provide(std::make_shared<TEditor>());
    ASSERT_TRUE(Services().ProductEditor);
    EXPECT_TRUE(Services().ProductEditor->EditProduct(7));
    Services().ProductEditor.Provide(nullptr);
    EXPECT_EQ(Services().ProductEditor.Get(), nullptr);
}
