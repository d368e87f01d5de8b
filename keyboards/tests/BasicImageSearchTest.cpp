#include "core/MessageBoxes.h"
#include "keyboards/KeyImageFormat.h"
#include "keyboards/dmData.h"
#include "keyboards/frameKBGroupTree.h"
#include "keyboards/frmBasicImageSearch.h"
#include "keyboards/tests/KeyImageFixture.h"
#include "platform/db/Session.h"
#include "platform/db/tests/HoldRecordLock.h"
#include "testing/KillHarness.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QListWidget>
#include <QProcess>
#include <QSplitter>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>


// Drinks (1) > Hot (2) > Tea (3); a group without name (4); Food (5).
class ImageBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        Folder.AddGroupRow(1, QStringLiteral("Drinks"), 0, QStringLiteral("All drinks"));
        Folder.AddGroupRow(2, QStringLiteral("Hot"), 1);
        Folder.AddGroupRow(3, QStringLiteral("Tea"), 2);
        Folder.AddGroupRow(4, QString(), 0);
        Folder.AddGroupRow(5, QStringLiteral("Food"), 0);
        const QByteArray small = KeyImageFormat::WriteBlob(SamplePicture(32, 32));
        const QByteArray large = KeyImageFormat::WriteBlob(SamplePicture(120, 60));
        Folder.AddPictureRow(1, QStringLiteral("Espresso"), 2, small);
        Folder.AddPictureRow(2, QStringLiteral("Green tea"), 3, large);
        Folder.AddPictureRow(3, QStringLiteral("Cola"), 1, small);
        Folder.AddPictureRow(4, QStringLiteral("Cake"), 5, large);
        Folder.AddPictureRow(5, QStringLiteral("Nameless"), 4, small);
        Folder.AddPictureRow(6, QStringLiteral("Water"), 0, small);
        Folder.AddPictureRow(7, QStringLiteral("Teacake"), 5, {});
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Questions << text;
            return MessageBoxes::YesButton;
        });
        Form = std::make_unique<TFormBasicImage>(nullptr, Folder.Path());
        Form->resize(900, 600);
    }
    void TearDown() override
    {
        Form.reset();
        MessageBoxes::SetHook(nullptr);
    }
    QModelIndex Root() const { return Form->FrameGroups->cxTreeListGroup->model()->index(0, 0); }
    static QModelIndex Child(const QModelIndex &node, int row) { return node.model()->index(row, 0, node); }
    void Choose(int groupId)
    {
        if (groupId == 0)
            Form->FrameGroups->cxTreeListGroup->setCurrentIndex(Root());
        else
            Form->FrameGroups->SelectGroup(groupId);
    }
    QSet<int> Shown() const
    {
        const QList<int> ids = Form->ShownPictureIds();
        return {ids.begin(), ids.end()};
    }
    // Clicks a row's filter button on the first card shown and picks an entry of its list with
    // Enter; the texts the list offered.
    QStringList PickFromFilterButton(TCardRow row, const QString &entry)
    {
        TImageCardView *view = Form->cxImageCardView;
        const QRect button = TImageCardDelegate::FilterButtonRect(view->visualRect(Form->CardFilter->index(0, 0)),
                                                                  view->fontMetrics().height(), row);
        const int selected = int(view->selectionModel()->selectedIndexes().size());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
        EXPECT_EQ(view->selectionModel()->selectedIndexes().size(), selected);   // the button selects no card
        QListWidget *list = Form->RowFilterList();
        if (!list)
            return {};
        QStringList offered;
        QListWidgetItem *chosen = nullptr;
        for (int i = 0; i < list->count(); ++i) {
            offered << list->item(i)->text();
            if (list->item(i)->text() == entry)
                chosen = list->item(i);
        }
        if (chosen) {
            list->setCurrentItem(chosen);
            QTest::keyClick(list, Qt::Key_Return);
        }
        EXPECT_FALSE(list->isVisible());
        return offered;
    }

    KeyImageFolder Folder;
    QStringList Questions;
    std::unique_ptr<TFormBasicImage> Form;
};


TEST_F(ImageBrowser, TreeShowsGroupsAtAnyDepthBelowTheRoot)
{
    ASSERT_FALSE(Form->HasErrors());
    QAbstractItemModelTester tester(Form->CardFilter, QAbstractItemModelTester::FailureReportingMode::Warning);
    QTreeView *tree = Form->FrameGroups->cxTreeListGroup;
    ASSERT_EQ(tree->model()->rowCount(), 1);
    EXPECT_EQ(Root().data().toString(), QStringLiteral("GROUPS"));
    ASSERT_EQ(tree->model()->rowCount(Root()), 3);
    EXPECT_EQ(Child(Root(), 0).data().toString(), QStringLiteral("Drinks"));
    EXPECT_EQ(Child(Root(), 0).siblingAtColumn(1).data().toString(), QStringLiteral("All drinks"));
    EXPECT_EQ(Child(Child(Child(Root(), 0), 0), 0).data().toString(), QStringLiteral("Tea"));
    EXPECT_TRUE(tree->isExpanded(Child(Root(), 0)));
    EXPECT_TRUE(tree->isExpanded(Child(Child(Root(), 0), 0)));
    EXPECT_FALSE(Form->FrameGroups->ActionAddGroup->isEnabled());   // read-only in the browser
    EXPECT_EQ(Form->FrameGroups->GetSelectedGroup(), nullptr);
    EXPECT_EQ(Form->ShownPictureIds().size(), 7);
}

TEST_F(ImageBrowser, GroupFilterTakesEverySubGroup)
{
    struct Case { int group; QSet<int> pictures; };
    const Case cases[] = {{1, {1, 2, 3}}, {2, {1, 2}}, {3, {2}}, {5, {4, 7}}, {4, {5}}, {0, {1, 2, 3, 4, 5, 6, 7}}};
    for (const Case &c : cases) {
        Choose(c.group);
        EXPECT_EQ(Form->FrameGroups->GetSelectedGroupId(), c.group);
        EXPECT_EQ(Shown(), c.pictures) << "group " << c.group;
    }
    Choose(4);
    EXPECT_EQ(Form->FilterText(), QStringLiteral("Group =  "));   // a group without name shows as a blank
}

TEST_F(ImageBrowser, FilterButtonsOfTheGroupAndNameRows)
{
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    // The group row offers every group name a card shows, once; the blanks are pictures without
    // a group and the group without a name.
    EXPECT_EQ(PickFromFilterButton(TCardRow::Group, QStringLiteral("Food")),
              (QStringList{"(All)", "(Blanks)", "Drinks", "Food", "Hot", "Tea"}));
    EXPECT_EQ(Shown(), (QSet<int>{4, 7}));
    EXPECT_TRUE(Form->CardFilter->RowFiltered(TCardRow::Group));
    EXPECT_EQ(Form->FilterText(), QStringLiteral("Group = Food"));
    PickFromFilterButton(TCardRow::Group, QStringLiteral("(Blanks)"));
    EXPECT_EQ(Shown(), (QSet<int>{5, 6}));

    // A choice on the name row keeps the group row's condition; (All) lets the row go.
    PickFromFilterButton(TCardRow::Group, QStringLiteral("Food"));
    EXPECT_EQ(PickFromFilterButton(TCardRow::Name, QStringLiteral("Teacake")).mid(0, 3), (QStringList{"(All)", "Cake", "Cola"}));
    EXPECT_EQ(Shown(), (QSet<int>{7}));
    PickFromFilterButton(TCardRow::Group, QStringLiteral("(All)"));
    EXPECT_EQ(Shown(), (QSet<int>{7}));
    EXPECT_FALSE(Form->CardFilter->RowFiltered(TCardRow::Group));

    // A choice replaces the search on its row; choosing in the tree removes every choice.
    Choose(1);
    Form->EditSearch->setText(QStringLiteral("e"));
    Form->MakeFilter(true);
    EXPECT_EQ(Shown(), (QSet<int>{1, 2}));
    PickFromFilterButton(TCardRow::Name, QStringLiteral("Cola"));
    EXPECT_EQ(Shown(), (QSet<int>{3}));
    Choose(0);
    EXPECT_EQ(Shown().size(), 7);
    EXPECT_FALSE(Form->CardFilter->RowFiltered(TCardRow::Name));
}

TEST(ImageBrowserFilterButtons, ValuesAndChoicesIgnoreCase)
{
    KeyImageFolder folder;
    folder.AddPictureRow(1, QStringLiteral("Cola"), 0, {});
    folder.AddPictureRow(2, QStringLiteral("COLA"), 0, {});
    folder.AddPictureRow(3, QStringLiteral("cola light"), 0, {});
    TFormBasicImage form(nullptr, folder.Path());
    EXPECT_EQ(form.RowFilterValues(TCardRow::Name), (QStringList{"Cola", "cola light"}));
    form.SetRowFilter(TCardRow::Name, QStringLiteral("cOLA"));
    EXPECT_EQ(form.ShownPictureIds(), (QList<int>{1, 2}));
}

TEST_F(ImageBrowser, SearchWithinAGroupIgnoresCase)
{
    Choose(1);
    Form->EditSearch->setText(QStringLiteral("tE"));
    Form->MakeFilter(true);
    EXPECT_EQ(Shown(), (QSet<int>{2}));
    Choose(0);
    EXPECT_TRUE(Form->EditSearch->text().isEmpty());   // choosing a group empties the search
    Form->EditSearch->setText(QStringLiteral("TE"));
    Form->MakeFilter(true);
    EXPECT_EQ(Shown(), (QSet<int>{2, 6, 7}));

    // The search box closed: the first search opens it, the next filters.
    Form->SearchSplitter->setSizes({600, 0});
    Form->EditSearch->setText(QStringLiteral("cake"));
    Form->Search();
    EXPECT_EQ(Shown(), (QSet<int>{2, 6, 7}));
    EXPECT_GT(Form->SearchSplitter->sizes().value(1), 0);
    Form->Search();
    EXPECT_EQ(Shown(), (QSet<int>{4, 7}));
}

TEST_F(ImageBrowser, SortingByNameAndByGroup)
{
    EXPECT_EQ(Form->ShownPictureIds(), (QList<int>{1, 2, 3, 4, 5, 6, 7}));   // no order before the first click
    Form->RadioSortByName->click();
    EXPECT_EQ(Form->ShownPictureIds(), (QList<int>{4, 3, 1, 2, 5, 7, 6}));
    Form->RadioSortByGroup->click();
    Form->CheckDescending->click();
    QStringList groups;
    for (int row = 0; row < Form->CardFilter->rowCount(); ++row)
        groups << Form->CardFilter->index(row, 0).data(TImageCardModel::GroupNameRole).toString();
    EXPECT_EQ(groups, (QStringList{"Tea", "Hot", "Food", "Food", "Drinks", "", ""}));
}

TEST_F(ImageBrowser, PicturesShrinkOrCentreInTheirCell)
{
    const QRect cell(10, 20, 46, 46);
    struct Case { QSize picture; QRect expected; };
    const Case cases[] = {
        {{120, 60}, {10, 31, 46, 23}},    // wider: shrunk, proportions kept, centred
        {{30, 92}, {25, 20, 15, 46}},     // taller
        {{20, 10}, {23, 38, 20, 10}},     // smaller: own size, centred
        {{46, 46}, {10, 20, 46, 46}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TImageCardDelegate::PictureRect(cell, c.picture), c.expected) << c.picture.width() << "x" << c.picture.height();
    EXPECT_EQ(TImageCardDelegate::PictureCell, 46);
}

TEST_F(ImageBrowser, DeletingAGroupTakesItsSubGroupsAndFreesTheirPictures)
{
    Choose(1);
    std::vector<int> deleted;
    auto deleteGroupItem = Form->FrameGroups->OnDeleteGroupItem;
    Form->FrameGroups->OnDeleteGroupItem = [&](TFrameImageGroups &sender, int id) {
        deleted.push_back(id);
        deleteGroupItem(sender, id);
    };
    Form->FrameGroups->DeleteSelectedGroup();
    ASSERT_EQ(Questions.size(), 1);
    EXPECT_EQ(Questions[0], QStringLiteral("Do you really want to delete group Drinks and its subgroups?"));
    EXPECT_EQ(deleted, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(Folder.Ids(QStringLiteral("ImageGroup.DBF")), (QList<int>{4, 5}));
    EXPECT_EQ(Form->FrameGroups->cxTreeListGroup->model()->rowCount(Root()), 2);
    TTable pictures;
    Folder.Open(pictures, QStringLiteral("KEYIMAGE.DBF"));
    for (int id : {1, 2, 3}) {
        ASSERT_TRUE(pictures.Locate(QStringLiteral("ID"), {id}));
        EXPECT_EQ(pictures.FieldByName(QStringLiteral("GROUPID")).AsInteger(), 0) << id;
        EXPECT_EQ(Form->CardModel->Record(id - 1).GroupId, 0);
    }
}

TEST_F(ImageBrowser, AHeldPictureRefusesTheDeleteAndNothingChanges)
{
    const QStringList files{QStringLiteral("KEYIMAGE.DBF"), QStringLiteral("ImageGroup.DBF")};
    const auto bytes = [&] {
        QList<QByteArray> all;
        for (const QString &name : files) {
            QFile file(QDir(Folder.Path()).filePath(name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            all << file.readAll();
        }
        return all;
    };
    const QList<QByteArray> before = bytes();
    const int wait = TSession::Default().LockWaitMs();
    TSession::Default().SetLockWaitMs(50);
    QProcess child;   // another program holds picture 4, "Cake" of Food
    child.start(TestSupport::TestBinary(), {"--helper", "HoldRecordLock", Folder.Path(), "KEYIMAGE.DBF", "4"});
    QByteArray seen;
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "locked", seen));
    Choose(5);
    Form->FrameGroups->DeleteSelectedGroup();
    TSession::Default().SetLockWaitMs(wait);
    child.kill();
    child.waitForFinished(30000);
    ASSERT_EQ(Questions.size(), 2);
    EXPECT_TRUE(Questions[1].startsWith(QStringLiteral("Can not delete group Food. Reason: "))) << Questions[1].toStdString();
    EXPECT_EQ(bytes(), before);
    // The group, its row and its pictures stay as they were.
    EXPECT_EQ(Form->FrameGroups->GetSelectedGroupId(), 5);
    EXPECT_NE(Form->PluginData().ImageGroupItemList().GroupById(5), nullptr);
    EXPECT_EQ(Form->CardModel->Record(3).GroupId, 5);
    EXPECT_EQ(Form->CardModel->Record(6).GroupId, 5);
}

// Deleting groups frees their pictures in the same change: a kill at any write leaves the groups
// with their pictures, or neither.
TEST_F(ImageBrowser, AKilledDeleteLeavesTheGroupsWithTheirPicturesOrNeither)
{
    Form.reset();
    const auto deleteDrinks = [](const QString &folder) {
        TPluginData data;
        data.DatabaseName = folder;
        data.OpenTables();
        data.ImageItemList().LoadFromTable();
        data.DeleteGroupRows({3, 2, 1});
    };
    QTemporaryDir work;
    const auto finished = KillHarness::EachKillLeavesOldOrNew(Folder.Path(), work.path(), {{QStringLiteral("delete"), deleteDrinks}},
                                                              {QStringLiteral("KEYIMAGE.DBF"), QStringLiteral("IMAGEGROUP.DBF")});
    const KillHarness::TSnapshot after = finished.value(QStringLiteral("delete"));
    EXPECT_EQ(after.value(QStringLiteral("IMAGEGROUP.DBF")).size(), 2) << KillHarness::Describe(after).toStdString();
    const QStringList pictures = after.value(QStringLiteral("KEYIMAGE.DBF"));
    ASSERT_EQ(pictures.size(), 7);
    for (const char *freed : {"1|Espresso|0|", "2|Green tea|0|", "3|Cola|0|", "4|Cake|5|"})
        EXPECT_EQ(pictures.filter(QString::fromLatin1(freed)).size(), 1) << freed << " in " << KillHarness::Describe(after).toStdString();
}

TEST_F(ImageBrowser, DeletingFromTheRootDeletesEveryGroupButTheRoot)
{
    Choose(0);
    Form->FrameGroups->DeleteSelectedGroup();
    EXPECT_TRUE(Folder.Ids(QStringLiteral("ImageGroup.DBF")).isEmpty());
    ASSERT_EQ(Form->FrameGroups->cxTreeListGroup->model()->rowCount(), 1);
    EXPECT_EQ(Form->FrameGroups->cxTreeListGroup->model()->rowCount(Root()), 0);
    EXPECT_EQ(Form->PluginData().ImageGroupItemList().Count(), 0);
    EXPECT_EQ(Form->ShownPictureIds().size(), 7);
    if (qEnvironmentVariableIsSet("TALLRIC_SCREENSHOTS"))
        Form->grab().save(QDir(qEnvironmentVariable("TALLRIC_SCREENSHOTS")).filePath(QStringLiteral("image-browser-no-groups.png")));
}

TEST_F(ImageBrowser, ScreenshotOfTheCards)
{
    Choose(0);
    Form->show();
    if (qEnvironmentVariableIsSet("TALLRIC_SCREENSHOTS"))
        Form->grab().save(QDir(qEnvironmentVariable("TALLRIC_SCREENSHOTS")).filePath(QStringLiteral("image-browser.png")));
    EXPECT_TRUE(Form->cxImageCardView->isVisible());
}

TEST(ImageBrowserLoad, FailedLoadLeavesTheFormDisabled)
{
    QTemporaryDir empty;
    QStringList errors;
    MessageBoxes::SetHook([&](MessageBoxes::TBoxKind, const QString &text, int) {
        errors << text;
        return MessageBoxes::OkButton;
    });
    TFormBasicImage form(nullptr, empty.path());
    MessageBoxes::SetHook(nullptr);
    EXPECT_TRUE(form.HasErrors());
    EXPECT_FALSE(form.isEnabled());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Error on loading data: ")));
    EXPECT_EQ(form.ShownPictureIds().size(), 0);
}
