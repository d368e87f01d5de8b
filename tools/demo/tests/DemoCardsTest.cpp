#include "tools/demo/DemoInstallation.h"
#include "tools/demo/tests/DemoCopy.h"

#include "core/DravikData.h"
#include "till-config/CardsInfo.h"
#include "till-config/StaffCardViewForm.h"
#include "till-config/StaffCards.h"
#include "till-config/UserInfo.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Identification cards of the demo's users, and staff groups whose staff mostly have photos.
TEST(DemoInstallation, IdentificationAndStaffCards)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    TDravikData data;
    data.StationID = 3;
    ASSERT_TRUE(data.GetIniData(dir.path()));

    TCardsInfoList *cards = CreateCardsList(data.DataPath);
    EXPECT_GE(cards->Count(), 4);
    for (int i = 0; i < cards->Count(); ++i) {
        const auto *card = static_cast<const TCardInfo *>(cards->Items(i));
        EXPECT_NE(card->User(), nullptr) << card->ID();
        EXPECT_FALSE(card->strCardType().isEmpty()) << card->ID();
    }
    DestroyCardsList();

    TStaffData staff(data.DataPath);
    staff.Load();
    EXPECT_EQ(staff.Groups().size(), 3u);
    int photos = 0;
    for (const TStaffCard &card : staff.Cards()) {
        EXPECT_TRUE(card.GroupID == 0 || staff.FindGroup(card.GroupID)) << card.ID;
        photos += DecodeStaffPhoto(staff.PhotoOf(card.ID)).isNull() ? 0 : 1;
    }
    EXPECT_GE(photos, 5);
}
