#include "core/DravikData.h"
#include "core/FormTallricDialog.h"
#include "core/FormTallricPage.h"
#include "core/MessageBoxes.h"
#include "core/ProfileManager.h"
#include "core/PropertiesStore.h"
#include "core/ViewLayout.h"
#include "platform/ui/GridView.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// A form with one grid of three columns, named as the layout files expect.
struct TGridForm {
    TGridForm()
    {
        Form.setObjectName("TTestForm");
        View = new QTableView(&Form);
        View->setObjectName("Grid");
        View->setModel(&Model);
        View->horizontalHeader()->resizeSection(0, 50);
    }
    int Width() const { return View->horizontalHeader()->sectionSize(0); }
    QWidget Form;
    QStandardItemModel Model{2, 3};
    QTableView *View;
};

class TTestDialog : public TFormCommonEditor {
public:
    using TFormCommonEditor::TFormCommonEditor;
    bool AllowOk = true;
    QStringList Calls;
    int Translations = 0;
    void TranslateForm() override { ++Translations; }
    bool CanCloseOnOk() override { return AllowOk; }
    void SetReference(void *) override { Calls << "SetReference"; }
    void BeforeEdit() override { Calls << "BeforeEdit"; }
    void AfterEdit() override { Calls << "AfterEdit"; }
};

class TOptionsPage : public TFormCustomWithSidePanels {
public:
    explicit TOptionsPage(int version = 1)
        : FVersion(version)
    {
        setObjectName("TOptionsPage");
        Option = new QCheckBox(this);
        Option->setObjectName("Option");
        FormStorage.AddComponent(Option, {"checked"});
    }
    int GetDockManagerLayoutFileVersion() const override { return FVersion; }
    QCheckBox *Option;

private:
    int FVersion;
};

} // namespace

class ProfileFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Forms = Dir.path() + "/forms/";
        QDir().mkpath(Forms);
        Data.FormsPath = Forms;
        SetDravikData(&Data);
        FreeProfileManager();
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Questions << text;
            return int(QMessageBox::Yes);
        });
    }
    void TearDown() override
    {
        MessageBoxes::SetHook({});
        FreeProfileManager();
        SetDravikData(nullptr);
    }
    void LogOn(const QString &user, const QString &group, int level = 5)
    {
        Data.CurrentUserName = user;
        Data.CurrentUserGroupName = group;
        Data.CurrentUserLevel = level;
    }
    // The first column's width after a restore by the current user.
    int Restored()
    {
        TGridForm grid;
        ProfileManager()->RestoreViewLayout(grid.Form, *grid.View);
        return grid.Width();
    }
    void SaveGrid(int width)
    {
        TGridForm grid;
        grid.View->horizontalHeader()->resizeSection(0, width);
        ProfileManager()->SaveViewLayout(grid.Form, *grid.View);
    }

    QTemporaryDir Dir;
    QString Forms;
    TDravikData Data;
    QStringList Questions;
};

TEST_F(ProfileFixture, GridLayoutOfTheUserThenTheGroupThenTheDefault)
{
    LogOn("Anna", "Cashiers");
    EXPECT_EQ(Restored(), 50);   // nothing stored: the designed layout

    // A default from a manager of level 0 while layouts are managed.
    Data.ManageLayouts = true;
    Data.GrantBatchRights();
    LogOn("Boss", "", 0);
    SaveGrid(111);
    EXPECT_EQ(Questions, QStringList{"Save layout as a new default?"});
    ASSERT_TRUE(QFile::exists(Forms + "TTestForm_Grid.ini"));
    Data.ManageLayouts = false;

    LogOn("Anna", "Cashiers");
    EXPECT_EQ(Restored(), 111);
    // The group's file (put there by hand) comes before the default.
    QDir().mkpath(Forms + "Profiles/GroupProfiles/Cashiers");
    LogOn("Bert", "Cashiers");
    SaveGrid(222);
    ASSERT_TRUE(QFile::copy(Forms + "Profiles/Bert/TTestForm_Grid.ini", Forms + "Profiles/GroupProfiles/Cashiers/TTestForm_Grid.ini"));
    LogOn("Anna", "Cashiers");
    EXPECT_EQ(Restored(), 222);
    SaveGrid(333);
    EXPECT_EQ(Restored(), 333);
    LogOn("Carl", "");
    EXPECT_EQ(Restored(), 111);
    EXPECT_EQ(Questions.size(), 1);   // only the manager was asked
}

TEST_F(ProfileFixture, GridLayoutKeepsOrderVisibilityAndSort)
{
    LogOn("Anna", "");
    {
        TGridForm grid;
        grid.View->horizontalHeader()->moveSection(2, 0);
        grid.View->horizontalHeader()->setSectionHidden(1, true);
        grid.View->horizontalHeader()->setSortIndicatorShown(true);
        grid.View->horizontalHeader()->setSortIndicator(2, Qt::DescendingOrder);
        ProfileManager()->SaveViewLayout(grid.Form, *grid.View);
    }
    TGridForm grid;
    grid.View->horizontalHeader()->setSortIndicatorShown(true);
    ProfileManager()->RestoreViewLayout(grid.Form, *grid.View);
    const QHeaderView *header = grid.View->horizontalHeader();
    EXPECT_EQ(header->logicalIndex(0), 2);
    EXPECT_TRUE(header->isSectionHidden(1));
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

// A kept grid writes what the user changed when it goes, under its key; a layout stored under a
// former key is read while the key has none; a column set built anew gets the layout again, and
// what the program itself sets on the new columns is not written over the user's layout.
TEST_F(ProfileFixture, KeptGridWritesTheUsersChangesUnderItsKey)
{
    LogOn("Anna", "");
    {
        TGridForm grid;
        grid.View->horizontalHeader()->resizeSection(0, 77);
        ProfileManager()->SaveViewLayout(QStringLiteral("TOldName"), *grid.View);
    }
    const auto keep = [](TGridForm &grid) {
        grid.View->horizontalHeader()->setSortIndicatorShown(true);
        KeepViewLayout(*grid.View, QStringLiteral("TTestPage"), {QStringLiteral("TNoSuchName"), QStringLiteral("TOldName")});
    };
    {
        TGridForm grid;
        keep(grid);
        EXPECT_EQ(grid.Width(), 77);
        EXPECT_EQ(KeptLayoutKey(*grid.View), QStringLiteral("TTestPage"));
    }
    EXPECT_FALSE(QFile::exists(Forms + "Profiles/Anna/TTestPage_Grid.ini")) << "nothing changed, nothing written";
    {
        TGridForm grid;
        keep(grid);
        grid.View->horizontalHeader()->resizeSection(0, 88);
        grid.View->horizontalHeader()->setSortIndicator(2, Qt::DescendingOrder);
        // The columns are built anew, as a page does when its column set changes.
        grid.View->setModel(nullptr);
        QStandardItemModel other(2, 3);
        grid.View->setModel(&other);
        grid.View->horizontalHeader()->resizeSection(0, 40);
        QCoreApplication::processEvents();
        EXPECT_EQ(grid.Width(), 88);
        grid.View->setModel(&grid.Model);
    }
    TGridForm grid;
    keep(grid);
    EXPECT_EQ(grid.Width(), 88);
    EXPECT_EQ(grid.View->horizontalHeader()->sortIndicatorSection(), 2);
    EXPECT_EQ(grid.View->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_TRUE(QFile::exists(Forms + "Profiles/Anna/TTestPage_Grid.ini"));
}

// A grid view keeps its rows' grouping with its columns under the grid view's name: what the user
// grouped (or ungrouped from the page's designed grouping) is back after reopening, with the width
// and the sort; a layout its tree kept while it had no name is read while none is stored.
TEST_F(ProfileFixture, KeptGridViewKeepsTheUsersGrouping)
{
    struct TCase {
        const char *Name;
        std::vector<int> Designed;   // the page's own grouping
        std::vector<int> UserGroups; // what the user groups by instead
        bool Ungroup;                // the user takes the grouping away
        std::vector<int> Reopened;
    };
    const TCase cases[] = {
        {"grouped by the user", {}, {2}, false, {2}},
        {"two levels", {}, {2, 0}, false, {2, 0}},
        {"the designed grouping taken away", {1}, {}, true, {}},
        {"the designed grouping changed", {1}, {2}, false, {2}},
    };
    LogOn("Anna", "");
    QStandardItemModel source(4, 3);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            source.setData(source.index(row, column), QStringLiteral("%1%2").arg(QChar(u'a' + (row * (column + 1)) % 3)).arg(row));
    const auto open = [&source](TGridView &grid, const std::vector<int> &designed) {
        grid.setObjectName(QStringLiteral("ClientsGrid"));
        grid.SetSourceModel(&source);
        for (size_t level = 0; level < designed.size(); ++level)
            grid.SetGroupColumn(designed[level], int(level));
        grid.SetColumnWidth(0, 50);
        KeepViewLayout(grid, QStringLiteral("TTestPage"), {QStringLiteral("TOldName")});
    };
    for (const TCase &test : cases) {
        SCOPED_TRACE(test.Name);
        QDir(Forms + "Profiles/Anna").removeRecursively();
        {
            TGridView grid;
            open(grid, test.Designed);
            EXPECT_EQ(grid.TreeView()->objectName(), QStringLiteral("ClientsGrid"));
            EXPECT_EQ(KeptLayoutKey(*grid.TreeView()), QStringLiteral("TTestPage"));
            grid.BeginUpdate();
            for (int column : test.Designed)
                grid.SetGroupColumn(column, -1);
            if (!test.Ungroup)
                for (size_t level = 0; level < test.UserGroups.size(); ++level)
                    grid.SetGroupColumn(test.UserGroups[level], int(level));
            grid.EndUpdate();
            grid.TreeView()->header()->resizeSection(0, 91);
            grid.TreeView()->header()->setSortIndicator(1, Qt::DescendingOrder);
        }
        TGridView grid;
        open(grid, test.Designed);
        EXPECT_EQ(grid.Rows().GroupColumns(), test.Reopened);
        EXPECT_EQ(grid.ColumnWidth(0), 91);
        EXPECT_EQ(grid.Rows().SortColumn(), 1) << "the rows are sorted as the indicator says";
        EXPECT_EQ(grid.Rows().SortOrder(), Qt::DescendingOrder);
    }

    // The tree's layout from before it had a name: its width and sort, and the page's grouping.
    QDir(Forms + "Profiles/Anna").removeRecursively();
    {
        QTreeView unnamed;   // files from then hold no grouping
        unnamed.setModel(&source);
        unnamed.header()->resizeSection(0, 64);
        ProfileManager()->SaveViewLayout(QStringLiteral("TOldName"), unnamed);
    }
    ASSERT_TRUE(QFile::exists(Forms + "Profiles/Anna/TOldName_.ini"));
    {
        TGridView grid;
        open(grid, {1});
        EXPECT_EQ(grid.ColumnWidth(0), 64);
        EXPECT_EQ(grid.Rows().GroupColumns(), std::vector<int>{1});
    }
    EXPECT_FALSE(QFile::exists(Forms + "Profiles/Anna/TTestPage_ClientsGrid.ini")) << "nothing changed, nothing written";
}

TEST_F(ProfileFixture, NewerDefaultWinsOnlyWhileLayoutsAreManaged)
{
    LogOn("Anna", "");
    SaveGrid(70);
    QFile::copy(Forms + "Profiles/Anna/TTestForm_Grid.ini", Forms + "TTestForm_Grid.ini");
    SaveGrid(80);
    const QString own = Forms + "Profiles/Anna/TTestForm_Grid.ini";
    const QDateTime now = QDateTime::currentDateTime();
    auto setTime = [](const QString &path, const QDateTime &time) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    setTime(own, now.addSecs(-3600));
    setTime(Forms + "TTestForm_Grid.ini", now);
    EXPECT_EQ(Restored(), 80);   // not managed: the user's own
    Data.ManageLayouts = true;
    EXPECT_EQ(Restored(), 70);   // the newer default
    setTime(own, now.addSecs(60));
    EXPECT_EQ(Restored(), 80);   // the user's is newer
}

TEST_F(ProfileFixture, DeleteMarkerRemovesOnlyRegularFilesOfThatName)
{
    QTemporaryDir outside;
    const QString outsideFile = outside.path() + "/TTestForm_Grid.ini";
    QFile(outsideFile).open(QIODevice::WriteOnly);
    for (const char *user : {"Anna", "Bert"}) {
        LogOn(user, "");
        SaveGrid(90);
    }
    QDir().mkpath(Forms + "Profiles/GroupProfiles/Cashiers");
    QFile::copy(Forms + "Profiles/Anna/TTestForm_Grid.ini", Forms + "Profiles/GroupProfiles/Cashiers/ttestform_grid.INI");
    QFile::copy(Forms + "Profiles/Anna/TTestForm_Grid.ini", Forms + "Profiles/Anna/TTestForm_Grid.ini.bak");
    QDir().mkpath(Forms + "Profiles/Link");
    ASSERT_TRUE(QFile::link(outsideFile, Forms + "Profiles/Link/TTestForm_Grid.ini"));
    ASSERT_TRUE(QFile::link(outside.path(), Forms + "Profiles/LinkedFolder"));
    QFile(Forms + "TTestForm_Grid.del").open(QIODevice::WriteOnly);

    LogOn("Anna", "");
    EXPECT_EQ(Restored(), 50);   // the designed layout
    EXPECT_FALSE(QFile::exists(Forms + "TTestForm_Grid.del"));
    EXPECT_FALSE(QFile::exists(Forms + "Profiles/Anna/TTestForm_Grid.ini"));
    EXPECT_FALSE(QFile::exists(Forms + "Profiles/Bert/TTestForm_Grid.ini"));
    EXPECT_FALSE(QFile::exists(Forms + "Profiles/GroupProfiles/Cashiers/ttestform_grid.INI"));
    EXPECT_TRUE(QFile::exists(Forms + "Profiles/Anna/TTestForm_Grid.ini.bak"));
    EXPECT_TRUE(QFileInfo(Forms + "Profiles/Link/TTestForm_Grid.ini").isSymLink());
    EXPECT_TRUE(QFile::exists(outsideFile));
}

TEST_F(ProfileFixture, ManagerFollowsTheFormsFolder)
{
    Data.FormsPath.clear();   // used before the data module knew its folders
    EXPECT_TRUE(ProfileManager()->FormsPath.isEmpty());
    Data.FormsPath = Forms;
    EXPECT_EQ(ProfileManager()->FormsPath, Forms);
    EXPECT_TRUE(QFileInfo(Forms + "Profiles/GroupProfiles").isDir());
}

TEST_F(ProfileFixture, FolderNamesFromUserAndGroupStayInsideTheProfiles)
{
    const QString profiles = QDir::cleanPath(Forms + "Profiles");
    for (const QString &name : {QString("../../evil"), QString(".."), QString("a/b"), QString("C:\\x"), QString()}) {
        const QString user = QDir::cleanPath(ProfileFolders::UserFolder(Forms, name));
        EXPECT_EQ(QFileInfo(user).path(), profiles) << name.toStdString();
        if (!name.isEmpty()) {
            const QString group = QDir::cleanPath(ProfileFolders::GroupFolder(Forms, name));
            EXPECT_EQ(QFileInfo(group).path(), profiles + "/GroupProfiles") << name.toStdString();
        }
    }
}

TEST_F(ProfileFixture, PropertiesOfTheFirstGroupMemberBecomeTheGroupsStart)
{
    QWidget window;
    window.setObjectName("Window");
    TPropertiesStore store;
    store.AddComponent(&window, {"Left", "Top", "Width", "Height"});
    LogOn("Anna", "Cashiers");
    window.setGeometry(10, 20, 300, 200);
    ProfileManager()->StoreProperties(store, "TAppForm");
    LogOn("Bert", "Cashiers");
    window.setGeometry(0, 0, 100, 100);
    ProfileManager()->RestoreProperties(store, "TAppForm");
    EXPECT_EQ(window.geometry(), QRect(10, 20, 300, 200));
    window.setGeometry(5, 5, 150, 150);
    ProfileManager()->StoreProperties(store, "TAppForm");   // Bert's own; the group's stays Anna's
    LogOn("Carl", "Cashiers");
    ProfileManager()->RestoreProperties(store, "TAppForm");
    EXPECT_EQ(window.geometry(), QRect(10, 20, 300, 200));
    LogOn("Bert", "Cashiers");
    ProfileManager()->RestoreProperties(store, "TAppForm");
    EXPECT_EQ(window.geometry(), QRect(5, 5, 150, 150));
}

TEST_F(ProfileFixture, DialogPlacementSurvivesCloseAndReopen)
{
    LogOn("Anna", "");
    {
        TTestDialog dialog;
        dialog.show();
        dialog.setGeometry(40, 50, 320, 210);
        dialog.close();
    }
    ASSERT_TRUE(QFile::exists(Forms + "Profiles/Anna/TTestDialog.ini"));
    TTestDialog again;
    again.show();
    EXPECT_EQ(again.geometry(), QRect(40, 50, 320, 210));
    // Translated once per creation, after it was first shown.
    EXPECT_EQ(again.Translations, 0);
    QCoreApplication::processEvents();
    again.hide();
    again.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(again.Translations, 1);
    LogOn("Bert", "");
    TTestDialog other;   // another user keeps the designed placement
    other.show();
    EXPECT_NE(other.geometry(), QRect(40, 50, 320, 210));
}

TEST_F(ProfileFixture, CommonEditorClosesOnOkOnlyWhenAllowed)
{
    LogOn("Anna", "");
    TTestDialog dialog;
    dialog.AllowOk = false;
    int okClicks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!dialog.isVisible())
            return;
        if (okClicks++ < 2)
            dialog.OKButton()->click();   // refused: the dialog stays
        else
            dialog.CancelButton()->click();
    });
    timer.start(10);
    EXPECT_FALSE(dialog.Edit(nullptr));
    EXPECT_EQ(okClicks, 3);
    EXPECT_EQ(dialog.Calls, QStringList({"SetReference", "BeforeEdit", "AfterEdit"}));

    dialog.AllowOk = true;
    okClicks = 0;
    EXPECT_TRUE(dialog.Edit(nullptr));
}

TEST_F(ProfileFixture, PageLayoutPerUserAndDockVersion)
{
    LogOn("Anna", "");
    {
        TOptionsPage page;   // never shown: its layout is written all the same
        page.AfterConstruction();
        page.Option->setChecked(true);
        page.FilterPanel()->show();
    }
    {
        TOptionsPage page;
        page.AfterConstruction();
        EXPECT_TRUE(page.Option->isChecked());
        EXPECT_FALSE(page.FilterPanel()->isHidden());
    }
    {
        TOptionsPage page(3);   // a new docking version starts from the designed docking
        page.AfterConstruction();
        EXPECT_TRUE(page.Option->isChecked());
        EXPECT_TRUE(page.FilterPanel()->isHidden());
    }
    LogOn("Bert", "");
    TOptionsPage page;
    page.AfterConstruction();
    EXPECT_FALSE(page.Option->isChecked());
}
