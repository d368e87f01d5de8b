#include "platform/os/Exception.h"
#include "platform/os/UserName.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

TEST(OsLoginName, IgnoresTheEnvironment)
{
    const QByteArray saved = qgetenv("USER");
    qputenv("USER", "somebody-else");
    const QString name = OsLoginName();
    qputenv("USER", saved);
    const passwd *entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(name, QString::fromLocal8Bit(entry->pw_name));
}

TEST(Exception, CarriesItsMessageAndFormsTheReportText)
{
    const Exception error(QStringLiteral("Table not found"));
    EXPECT_STREQ(error.what(), "Table not found");
    EXPECT_EQ(CanNotText(QStringLiteral("open PRODUCT.DBF"), error.Message()),
              QStringLiteral("Can not open PRODUCT.DBF. Reason: Table not found"));
}
