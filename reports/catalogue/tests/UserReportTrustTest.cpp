#include "core/Services.h"
#include "reports/catalogue/UserReportTrust.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// The users page hears a failure as a message: nothing the trust tables throw may reach it.
TEST(UserReportTrust, FailuresComeBackAsMessages)
{
    Services().ReportTrust.Provide(nullptr);
    ProvideUserReportTrust();
    IReportTrust *trust = Services().ReportTrust.Get();
    ASSERT_NE(trust, nullptr);
    QTemporaryDir empty;   // no RESULTS4.DBF, no TRUSTEDUSERS.DBF
    EXPECT_FALSE(trust->SaveNewUser(2, 7, empty.path()).isEmpty());
    EXPECT_FALSE(trust->ChangeUser(7, 4, empty.path()).isEmpty());
    EXPECT_FALSE(trust->DeleteUser(7, empty.path()).isEmpty());
    Services().ReportTrust.Provide(nullptr);
}
