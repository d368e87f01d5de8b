#include "tools/demo/DemoInstallation.h"
#include "tools/demo/tests/DemoCopy.h"

#include "app/Modules.h"
#include "core/NavBarStream.h"
#include "core/TallricPages.h"
#include "platform/ui/NavBar.h"
#include "testing/TestSupport.h"
#include "till-config/UserInfo.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// The pages the program offers: every module registered as the program does at start, in a
// process of its own so that the registrations reach no other test. Prints "page <ID>" for each
// page ID whose class is built (placeholders stand for pages not built yet and are left out).
TALLRIC_TEST_WIDGET_HELPER(RegisteredPages)
{
    Q_UNUSED(args);
    RegisterModules();
    for (int id = 0; id <= TallricForms::MaxPageID; ++id)
        if (const auto pageClass = TallricForms::PageClass(id); pageClass && !pageClass->Placeholder)
            std::printf("page %d\n", id);
    std::fflush(stdout);
    return 0;
}

QList<int> BuiltPages()
{
    QProcess child;
    child.start(TestSupport::TestBinary(), {QStringLiteral("--helper"), QStringLiteral("RegisteredPages")});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return {};
    QList<int> pages;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
        if (line.startsWith("page "))
            pages << line.mid(5).toInt();
    return pages;
}

} // namespace

// A page that no group's bar links is a page no demo user can open: every built page must be on
// at least one bar, as the group sees it (hidden items and groups taken out).
TEST(DemoNavigation, EveryBuiltPageIsOnAGroupsBar)
{
    // Built pages that may stay off the bars, with the reason.
    const QMap<int, const char *> exceptions = {};

    const QList<int> built = BuiltPages();
    ASSERT_FALSE(built.isEmpty()) << "the helper listed no pages";
    EXPECT_TRUE(built.contains(11)) << "the products page must count as built";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    TPersonnelGroupList groups;
    groups.Load(QDir(dir.path()).filePath(QStringLiteral("DATA")));
    ASSERT_GT(groups.Count(), 0u);
    QMap<int, QStringList> linkedBy;
    for (const auto &group : groups.Items()) {
        ASSERT_TRUE(NavBarStream::IsLayout(group->NavBarStream)) << qPrintable(group->Name) << " has no bar of its own";
        TNavBar bar;
        ASSERT_TRUE(LoadNavigationBarFromSream(bar, group->NavBarStream, true)) << qPrintable(group->Name);
        bar.DeleteHidden();
        for (QTreeWidgetItem *link : bar.Links())
            linkedBy[TNavBar::Tag(link)] << group->Name;
    }
    for (int id : built) {
        if (exceptions.contains(id))
            continue;
        EXPECT_TRUE(linkedBy.contains(id)) << "page " << id << " (" << qPrintable(TallricForms::Caption(id))
                                           << ") is on no demo group's bar";
    }
    for (auto it = exceptions.begin(); it != exceptions.end(); ++it)
        EXPECT_TRUE(built.contains(it.key())) << "exception for page " << it.key() << " is stale: " << it.value();
}
