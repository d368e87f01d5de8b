/*
 * Reads the payment methods, their groups, the accounts and the money actions from a temporary
 * copy of the demo installation and checks the links between them. GetIniData must succeed first,
 * because the DataPath it sets feeds the lists opened after it. A method's group number and an
 * action's account number have to be found in the group and account lists.
 */
#include "tools/demo/DemoInstallation.h"
#include "tools/demo/tests/DemoCopy.h"

#include "core/Accounts.h"
#include "core/DravikData.h"
#include "till-config/MoneyActions.h"
#include "till-config/PaymentList.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// The payment methods the journals pay with, their groups and money actions on the chart's accounts.
TEST(DemoInstallation, PaymentMethodsAndMoneyActions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    TDravikData data;
    data.StationID = 3;
    ASSERT_TRUE(data.GetIniData(dir.path()));

    TPaymentList payments(true, data.DataPath);
    EXPECT_TRUE(payments.LastError().isEmpty()) << qPrintable(payments.LastError());
    EXPECT_GE(payments.Count(), 8);
    ASSERT_NE(payments.SeekPayment(1), nullptr);
    EXPECT_TRUE(payments.SeekPayment(1)->Cash());
    ASSERT_NE(payments.SeekPayment(2), nullptr);
    EXPECT_FALSE(payments.SeekPayment(2)->Cash());
    TPaymentGroupList groups(data.DataPath);
    EXPECT_TRUE(groups.LastError().isEmpty()) << qPrintable(groups.LastError());
    for (int i = 0; i < payments.Count(); ++i) {
        const auto *method = static_cast<const TPaymentInfo *>(payments.Items(i));
        EXPECT_NE(groups.FindGroup(method->GroupID()), nullptr) << method->ID();
    }

    TAccountList accounts(data.DataPath);
    accounts.Refresh(true);
    TMoneyActionList actions(data.DataPath);
    ASSERT_TRUE(actions.Active()) << qPrintable(actions.OpenError());
    EXPECT_GE(actions.Count(), 5);
    for (int i = 0; i < actions.Count(); ++i) {
        const auto *action = static_cast<const TMoneyAction *>(actions.Items(i));
        // IDs follow the list order without a gap: index 0 holds action 1, index 4 holds action 5.
        EXPECT_EQ(action->ID(), i + 1);
        // An action with account 0 has no account to look up.
        if (action->AccountID != 0) {
            EXPECT_NE(accounts.FindAccount(action->AccountID), nullptr) << qPrintable(action->Name());
        }
    }
}
