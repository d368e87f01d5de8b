/*
 * Tests the picture and group items against real tables: TPluginData reads both tables in
 * PrepareData, the lists hand out items, and SaveToTable writes an item back under a new or its
 * existing ID. The fixture tests cover IDs, table locks, reloading, damaged tables and names that
 * are too long. A round trip is checked by loading into a second TPluginData, so the values
 * compared come from the files. The KeyImageItems tests at the end need no tables and check
 * copying, group removal, scaling and loading from picture files.
 */
#include "core/MessageBoxes.h"
#include "foundation/DBQUtils.h"
#include "keyboards/KeyImageFormat.h"
#include "keyboards/dmData.h"
#include "keyboards/tests/KbdTestSupport.h"
#include "keyboards/tests/KeyImageFixture.h"
#include "platform/db/DbError.h"
#include "platform/db/Session.h"
#include "platform/os/Exception.h"
#include "testing/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Answers every message box and keeps its text.
class BoxRecorder {
public:
    // The hook captures this, so the recorder has to stay where it is and clear the hook when it
    // dies. There is one hook for the program: the end of an inner recorder also disconnects an
    // outer one, so a test that holds a recorder must not call Load().
    BoxRecorder()
    {
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Texts << text;
            return MessageBoxes::OkButton;
        });
    }
    ~BoxRecorder() { MessageBoxes::SetHook(nullptr); }
    QStringList Texts;
};

} // namespace


// Folder is declared before Data and so destroyed after it, which keeps the files in place as long
// as the data object may have them open.
class KeyImageLibrary : public ::testing::Test {
protected:
    KeyImageFolder Folder;
    std::unique_ptr<TPluginData> Data;

    // Builds a new TPluginData on the folder and reads the tables; DatabaseName has to be set
    // before PrepareData. The former object is destroyed here, so items taken from it must be
    // looked up again. A message box raised while loading appears in the failure text.
    TPluginData &Load()
    {
        Data = std::make_unique<TPluginData>();
        Data->DatabaseName = Folder.Path();
        BoxRecorder boxes;
        EXPECT_TRUE(Data->PrepareData()) << boxes.Texts.join(u'\n').toStdString();
        return *Data;
    }
    // Needs Load() first, since Data is null until then. The list owns the item, and its Id stays
    // -1 until SaveToTable succeeds.
    TDbImageItem *NewPicture(const QString &name, QSize size = {16, 16})
    {
        auto *picture = static_cast<TDbImageItem *>(Data->ImageItemList().AddItem());
        picture->Name = name;
        picture->Picture = SamplePicture(size.width(), size.height());
        return picture;
    }
};


TEST_F(KeyImageLibrary, NewIdsFollowTheHighestIdAndLeaveGenIdAlone)
{
    const QString genId = QDir(Folder.Path()).filePath(QStringLiteral("Gen_ID.DBF"));
    {
        QFile file(genId);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // This text is no table, and any write to the file would show in the comparison at the end
        // of the test.
        file.write("counters of the tills");
    }
    Load();
    TDbImageItem *first = NewPicture(QStringLiteral("Coffee"));
    first->SaveToTable();
    EXPECT_EQ(first->Id, 1);
    TDbImageItem *second = NewPicture(QStringLiteral("Tea"));
    second->SaveToTable();
    EXPECT_EQ(second->Id, 2);

    // The last picture deleted: its ID is given again.
    second->DeleteFromTable();
    TDbImageItem *third = NewPicture(QStringLiteral("Milk"));
    third->SaveToTable();
    EXPECT_EQ(third->Id, 2);

    // A higher ID that is not in the last row still counts.
    Folder.AddPictureRow(9, QStringLiteral("Cake"), 0, {});
    // The highest ID now stands in the row before the last one. Counting on from the last row
    // would give 5, while the highest ID plus one gives 10.
    Folder.AddPictureRow(4, QStringLiteral("Bun"), 0, {});
    // The two rows were written through other table objects, so the open table is brought up to
    // date before the next save.
    Data->TableKeyImage().Refresh();
    TDbImageItem *fourth = NewPicture(QStringLiteral("Juice"));
    fourth->SaveToTable();
    EXPECT_EQ(fourth->Id, 10);
    EXPECT_EQ(Folder.Ids(QStringLiteral("KEYIMAGE.DBF")), (QList<int>{1, 2, 9, 4, 10}));

    QFile file(genId);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("counters of the tills"));
}

TEST_F(KeyImageLibrary, NewPictureWaitsForTheTableLock)
{
    Load();
    TTable other;
    Folder.Open(other, QStringLiteral("KEYIMAGE.DBF"));
    TSession &session = TSession::Default();
    const int wait = session.LockWaitMs();
    // The default session is shared with other tests, so its wait time is kept and put back. 30 ms
    // makes the refused lock fail quickly.
    session.SetLockWaitMs(30);
    {
        TTableLock held(other);   // another program appending
        TDbImageItem *picture = NewPicture(QStringLiteral("Coffee"));
        EXPECT_THROW(picture->SaveToTable(), EDBEngineError);
        // A save that gets no lock leaves the item without an ID, as if it had never been tried.
        EXPECT_EQ(picture->Id, -1);
    }
    session.SetLockWaitMs(wait);
    EXPECT_TRUE(Folder.Ids(QStringLiteral("KEYIMAGE.DBF")).isEmpty());
}

// Two table objects on one file compete for the lock like two programs. Storing a blob writes more
// than the row itself, and the lock taken before Append has to outlast that and Post.
TEST_F(KeyImageLibrary, HeldTableLockSurvivesWritingThePictureBlob)
{
    TTable table;
    Folder.Open(table, QStringLiteral("KEYIMAGE.DBF"));
    TTable other;
    Folder.Open(other, QStringLiteral("KEYIMAGE.DBF"));
    TSession &session = TSession::Default();
    const int wait = session.LockWaitMs();
    session.SetLockWaitMs(30);
    {
        TTableLock lock(table);
        table.Append();
        table.FieldByName(QStringLiteral("ID")).SetAsInteger(1);
        table.FieldByName(QStringLiteral("IMAGE")).SetAsBytes(KeyImageFormat::WriteBlob(SamplePicture(8, 8)));
        table.Post();
        EXPECT_THROW(TTableLock{other}, EDBEngineError) << "the lock is still held after the blob was stored";
    }
    // The first lock ended with its block, so the same attempt now succeeds. This shows that the
    // refusal above came from the held lock and nothing else.
    EXPECT_NO_THROW(TTableLock{other});
    session.SetLockWaitMs(wait);
}

TEST_F(KeyImageLibrary, PicturesAndGroupsSaveAndLoadBack)
{
    Folder.AddGroupRow(1, QStringLiteral("Drinks"), 0, QStringLiteral("All drinks"));
    Folder.AddGroupRow(2, QStringLiteral("Hot"), 1);
    // No group has the ID 77. The row must still load, and its group moves to the top level.
    Folder.AddGroupRow(3, QStringLiteral("Lost"), 77);
    Load();
    TDbImageGroupItemList &groups = Data->ImageGroupItemList();
    ASSERT_EQ(groups.Count(), 3);
    EXPECT_EQ(groups.GroupById(2)->ParentGroup, groups.GroupById(1));
    EXPECT_EQ(groups.GroupById(3)->ParentGroup, nullptr);   // unknown parent: top level
    EXPECT_EQ(groups.GroupById(1)->Description, QStringLiteral("All drinks"));

    // 64 x 64 is the largest picture stored as a bitmap, and the 65 x 10 one below is stored as
    // JPEG, so both forms go through the table.
    TDbImageItem *small = NewPicture(QStringLiteral("Espresso"), {64, 64});
    small->GroupId = 2;
    small->Transparent = true;
    small->SaveToTable();
    TDbImageItem *large = NewPicture(QStringLiteral("Menu board"), {65, 10});
    large->SaveToTable();
    TDbImageGroupItem *cold = groups.AddGroup(groups.GroupById(1));
    cold->Name = QStringLiteral("Cold");
    cold->SaveToTable();
    // The rows added by hand use the IDs 1 to 3, so the new group gets 4.
    EXPECT_EQ(cold->Id, 4);
    small->Name = QStringLiteral("Double espresso");
    small->SaveToTable();   // the same row again

    TTable table;
    Folder.Open(table, QStringLiteral("KEYIMAGE.DBF"));
    // Three picture saves leave two rows, because the second save of the same item rewrites its
    // row.
    ASSERT_EQ(table.RecordCount(), 2);
    table.First();
    EXPECT_EQ(KeyImageFormat::FormOf(table.FieldByName(QStringLiteral("IMAGE")).AsBytes()), KeyImageFormat::TBlobForm::Bitmap);
    table.Next();
    EXPECT_EQ(KeyImageFormat::FormOf(table.FieldByName(QStringLiteral("IMAGE")).AsBytes()), KeyImageFormat::TBlobForm::Jpeg);

    // From here on the items come from the files; small, large, cold and groups belong to the
    // object just replaced and must not be used.
    Load();
    TDbImageItem *read = Data->ImageItemList().ImageById(1);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Name, QStringLiteral("Double espresso"));
    EXPECT_EQ(read->GroupId, 2);
    EXPECT_TRUE(read->Transparent);
    // A bitmap keeps its pixels, so the whole picture can be compared. The JPEG below is checked
    // by its size only.
    EXPECT_EQ(read->Picture, SamplePicture(64, 64));
    EXPECT_EQ(Data->ImageItemList().ImageById(2)->Picture.size(), QSize(65, 10));
    EXPECT_EQ(Data->ImageGroupItemList().GroupById(4)->ParentGroup, Data->ImageGroupItemList().GroupById(1));
}

// A row of the older form reads; saved with its picture unchanged it keeps the bytes the tills
// read, and a new picture is written plain.
TEST_F(KeyImageLibrary, OldGraphicHeaderRowKeepsItsBytesUntilANewPicture)
{
    const QByteArray bitmap = KeyImageFormat::BitmapFileBytes(SamplePicture(12, 12));
    // Eight header bytes as in the older form: 1, 0x0100 and the bitmap's length, all
    // little-endian.
    QByteArray blob(8, '\0');
    qToLittleEndian<quint16>(1, blob.data());
    qToLittleEndian<quint16>(0x0100, blob.data() + 2);
    qToLittleEndian<quint32>(quint32(bitmap.size()), blob.data() + 4);
    Folder.AddPictureRow(5, QStringLiteral("Old"), 0, blob + bitmap);
    Load();
    TDbImageItem *old = Data->ImageItemList().ImageById(5);
    ASSERT_EQ(old->Picture, SamplePicture(12, 12));
    old->Name = QStringLiteral("Renamed");
    old->SaveToTable();
    // Opens the table anew to see what is on disk. It holds a single row, so the record it stands
    // on after opening is the right one.
    const auto stored = [this] {
        TTable table;
        Folder.Open(table, QStringLiteral("KEYIMAGE.DBF"));
        return table.FieldByName(QStringLiteral("IMAGE")).AsBytes();
    };
    // Only the name was changed. Encoding the picture again would have dropped the eight header
    // bytes.
    EXPECT_EQ(stored(), blob + bitmap);
    const QByteArray other = KeyImageFormat::BitmapFileBytes(SamplePicture(10, 10));
    old->LoadPictureFromSource(SamplePicture(10, 10));
    old->SaveToTable();
    // 10 x 10 is within the bitmap limit, so the row now holds just the 54 + 10 * 32 = 374 bytes
    // of a bitmap file.
    EXPECT_EQ(stored(), other);
}

TEST_F(KeyImageLibrary, UnreadableTableGivesMessageAndWritesNothing)
{
    QFile::remove(QDir(Folder.Path()).filePath(QStringLiteral("ImageGroup.DBF")));
    // Load() expects success and sets a recorder of its own, so this test prepares its own data
    // object.
    TPluginData data;
    data.DatabaseName = Folder.Path();
    BoxRecorder boxes;
    EXPECT_FALSE(data.PrepareData());
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].startsWith(QStringLiteral("Error on loading data: "))) << boxes.Texts[0].toStdString();
    EXPECT_TRUE(boxes.Texts[0].contains(QStringLiteral("ImageGroup"), Qt::CaseInsensitive)) << boxes.Texts[0].toStdString();
    EXPECT_EQ(data.ImageItemList().Count(), 0);
    // A missing table is reported and not created again as an empty one.
    EXPECT_FALSE(QFileInfo::exists(QDir(Folder.Path()).filePath(QStringLiteral("ImageGroup.DBF"))));

    // A damaged picture table: its header cut short.
    QFile images(QDir(Folder.Path()).filePath(QStringLiteral("KEYIMAGE.DBF")));
    ASSERT_TRUE(images.resize(10));
    boxes.Texts.clear();
    // ImageGroup.DBF is still missing, yet the single message names KEYIMAGE: loading stops at the
    // first table it cannot read.
    EXPECT_FALSE(data.PrepareData());
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].contains(QStringLiteral("KEYIMAGE"), Qt::CaseInsensitive)) << boxes.Texts[0].toStdString();
    // The damaged file keeps its 10 bytes, so nothing was repaired or written over.
    EXPECT_EQ(QFileInfo(images.fileName()).size(), 10);
}

// A picture's or group's name longer than the table's NAME is refused whole, nothing written; a
// name made from a picture file's takes as much of it as NAME holds.
TEST_F(KeyImageLibrary, NamesLongerThanTheirFieldAreRefusedAndFileNamesFitted)
{
    Load();
    const auto bytes = [this] { return KbdTest::TableBytes(Folder.Path(), {"KEYIMAGE.DBF", "ImageGroup.DBF"}); };
    const QByteArray before = bytes();
    // 41 characters are one more than NAME holds, for the picture and for the group below.
    TDbImageItem *picture = NewPicture(QString(41, u'p'));
    TDbImageGroupItem *group = Data->ImageGroupItemList().AddGroup(nullptr);
    group->Name = QString(41, u'g');
    for (TDbItem *item : std::initializer_list<TDbItem *>{picture, group}) {
        try {
            item->SaveToTable();
            // ADD_FAILURE does not leave the loop, so the second item is still tried.
            ADD_FAILURE() << "written";
        } catch (const Exception &error) {
            EXPECT_TRUE(error.Message().startsWith(QStringLiteral("NAME holds at most 40 characters"))) << error.what();
        }
        EXPECT_EQ(item->Id, -1);
    }
    EXPECT_EQ(bytes(), before);

    QTemporaryDir dir;
    // The file name has 44 + 4 = 48 characters. The first 40 are kept, so the extension is lost as
    // well, and the shortened name passes the check in SaveToTable.
    const QString file = dir.filePath(QString(44, u'f') + QStringLiteral(".png"));
    ASSERT_TRUE(SamplePicture(8, 8).save(file));
    TDbImageItem *named = NewPicture(QString());
    named->LoadPictureFromFileName(file);
    EXPECT_EQ(named->Name, QString(40, u'f'));
    named->SaveToTable();
    EXPECT_GT(named->Id, 0);
}

TEST(KeyImageItems, AssignOnlyBetweenRelatedKinds)
{
    TDbImageItem picture;
    picture.Id = 4;
    picture.Name = QStringLiteral("Coffee");
    picture.GroupId = 2;
    picture.Picture = SamplePicture(5, 5);
    TDbImageGroupItem group;
    group.Id = 7;
    group.Name = QStringLiteral("Drinks");
    // Both kinds have an Id and a Name, but neither derives from the other, so the call returns
    // false and must leave the target unchanged.
    EXPECT_FALSE(group.Assign(picture));
    EXPECT_EQ(group.Id, 7);
    EXPECT_EQ(group.Name, QStringLiteral("Drinks"));
    EXPECT_FALSE(picture.Assign(group));

    TDbImageItem copy;
    EXPECT_TRUE(copy.Assign(picture));
    EXPECT_EQ(copy.Id, 4);
    EXPECT_EQ(copy.GroupId, 2);
    EXPECT_EQ(copy.Picture, picture.Picture);
    // Copying a QImage normally shares the pixels until one copy is changed; different addresses
    // show that Assign made a deep copy.
    EXPECT_NE(copy.Picture.constBits(), picture.Picture.constBits());   // its own copy
    TDbNamedItem named;
    EXPECT_TRUE(named.Assign(picture));   // a derived kind into its base
    EXPECT_EQ(named.Name, QStringLiteral("Coffee"));
}

TEST(KeyImageItems, RemovingAGroupLeavesItsChildrenAtTopLevel)
{
    TDbImageGroupItemList groups;
    TDbImageGroupItem *parent = groups.AddGroup(nullptr);
    parent->Id = 1;
    TDbImageGroupItem *child = groups.AddGroup(parent);
    child->Id = 2;
    // The list gives up ownership and the caller takes it over, so parent stays valid as long as
    // removed lives. The child has to lose both its ParentId and its pointer, or it would refer to
    // a group outside the list.
    std::unique_ptr<TDbItem> removed = parent->RemoveSelfFromItemList();
    EXPECT_EQ(removed.get(), parent);
    EXPECT_EQ(groups.Count(), 1);
    EXPECT_EQ(child->ParentId, 0);
    EXPECT_EQ(child->ParentGroup, nullptr);
}

TEST(KeyImageItems, StretchImageToTheKeyboardLimits)
{
    struct Case { QSize picture; int maxWidth, maxHeight; QSize expected; };
    // Both sides are divided by the larger of width / maxWidth and height / maxHeight. For 250 x
    // 100 within 100 x 60 these are 2.5 and about 1.67, so the result is 100 x 40. For 5000 x 2
    // the factor is 50, which would make the height 0.04, and it is raised to 1.
    const Case cases[] = {
        {{300, 300}, 100, 0, {300, 300}},     // one limit 0: no scaling
        {{300, 300}, 0, 100, {300, 300}},
        {{80, 90}, 100, 100, {80, 90}},       // within the limits
        {{300, 150}, 100, 100, {100, 50}},    // wide
        {{250, 100}, 100, 60, {100, 40}},     // f = 2.5
        {{100, 400}, 100, 100, {25, 100}},    // tall
        {{5000, 2}, 100, 100, {100, 1}},      // a sliver keeps one pixel
    };
    for (const Case &c : cases) {
        TDbImageItem item;
        item.Picture = SamplePicture(c.picture.width(), c.picture.height());
        item.StretchImage(c.maxWidth, c.maxHeight);
        EXPECT_EQ(item.Picture.size(), c.expected) << c.picture.width() << "x" << c.picture.height();
    }
}

TEST(KeyImageItems, PictureFromFileIsScaledNamedOrLoggedWhenUnreadable)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("Latte.png"));
    ASSERT_TRUE(SamplePicture(300, 150).save(good));
    const QString bad = dir.filePath(QStringLiteral("Broken.png"));
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG not really");
    }
    TDbImageItemList list;
    // The item is given no limits of its own and follows those of its list: 300 x 150 is divided
    // by 3.
    list.MaxImageWidth = 100;
    list.MaxImageHeight = 100;
    auto *item = static_cast<TDbImageItem *>(list.AddItem());
    item->LoadPictureFromFileName(good);
    EXPECT_EQ(item->Picture.size(), QSize(100, 50));
    EXPECT_EQ(item->Name, QStringLiteral("Latte.png"));

    TestSupport::LogCapture log;
    item->LoadPictureFromFileName(bad);
    // A failed load clears the earlier picture but keeps the earlier name, and the log names the
    // file.
    EXPECT_TRUE(item->Picture.isNull());
    EXPECT_EQ(item->Name, QStringLiteral("Latte.png"));
    EXPECT_TRUE(log.Text().contains(bad)) << log.Text().toStdString();
}
