/*
 * Loads the representation cards from a copy of the demo installation and checks their groups,
 * numbers and photos, then looks for a payment method of the internal type. The card and payment
 * lists both read from the DataPath that GetIniData has set.
 */
#include "tools/demo/DemoInstallation.h"
#include "tools/demo/tests/DemoCopy.h"

#include "clients/RepCardEditors.h"
#include "clients/RepCards.h"
#include "core/DravikData.h"
#include "till-config/PaymentList.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Representation cards in both groups, some with photos, a payment method that pays with them.
TEST(DemoInstallation, RepresentationCards)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    TDravikData data;
    data.StationID = 3;
    ASSERT_TRUE(data.GetIniData(dir.path()));

    TRepCardList cards(data.DataPath);
    ASSERT_GE(cards.Count(), 5);
    EXPECT_EQ(cards.Groups().Count(), 2);
    // The filter keeps its default settings. It must turn down at least one card, so that the
    // shown count stays below the total.
    TRepCardFilter live;
    int shown = 0;
    for (int i = 0; i < cards.Count(); ++i) {
        auto *card = static_cast<TRepCard *>(cards.Items(i));
        EXPECT_FALSE(card->GroupName().isEmpty()) << card->ID();
        EXPECT_NE(card->N_CRD_NR, 0) << card->ID();
        shown += live.Accept(card) ? 1 : 0;
    }
    EXPECT_LT(shown, cards.Count());
    // Some holders have photos the page can show.
    int photos = 0;
    for (int i = 0; i < cards.Count(); ++i) {
        QImage photo;
        // A photo counts only if its path is not empty and the picture also loads; a file name on
        // the card is not enough.
        const QString path = RepCardPhotoPath(data.DataPath + "/Images", static_cast<TRepCard *>(cards.Items(i))->C_PHOTO);
        photos += !path.isEmpty() && LoadRepCardPicture(path, photo) ? 1 : 0;
    }
    EXPECT_GE(photos, 3);
    TPaymentList methods(false, data.DataPath);
    bool repCardMethod = false;
    for (int i = 0; i < methods.Count(); ++i)
        repCardMethod |= static_cast<TPaymentInfo *>(methods.Items(i))->PaymentType() == ptInternal;
    EXPECT_TRUE(repCardMethod);
}
