/*
 * Checks how key-image lists are filled from a table and what they answer for an ID, for the plain
 * TKeyImageList and the till's TTRKeyImageList. PictureTable builds a table with or without the ID
 * and transparency fields, Load hands it to a list, and GetImage or Find reads the result. The two
 * kinds differ in picture 0, in the default for transparency and in what they log. Blob pictures
 * are decoded from the row, while file pictures are read from the RtImages folder when first asked
 * for.
 */
#include "keyboards/KbdClassesTallric.h"
#include "keyboards/KeyImageFormat.h"
#include "keyboards/tests/KeyImageFixture.h"
#include "testing/LogCapture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

struct TRow {
    QVariant Id;
    QVariant Picture;      // QByteArray for a blob field, QString for a file name field
    QVariant Transparent;  // invalid: Null
};

// A table with the fields named (empty name: no such field) and the rows given.
class PictureTable {
public:
    // The fields must be defined before CreateTable, and the table opened before rows can be
    // appended. With blobPictures false IMAGE is a text field of 60 characters that holds a file
    // name. Values for a field left out are ignored.
    PictureTable(bool blobPictures, bool withId, bool withTransparent, const QList<TRow> &rows)
    {
        Table.SetDatabaseName(FDir.path());
        Table.SetTableName(QStringLiteral("PICTURES.DBF"));
        Table.SetTableLevel(5);
        if (withId)
            Table.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        Table.FieldDefs().Add(QStringLiteral("IMAGE"), blobPictures ? ftBlob : ftString, blobPictures ? 0 : 60);
        if (withTransparent)
            Table.FieldDefs().Add(QStringLiteral("TRNSPRNT"), ftBoolean);
        Table.CreateTable();
        Table.Open();
        for (const TRow &row : rows) {
            Table.Append();
            if (withId)
                Table.FieldByName(QStringLiteral("ID")).SetValue(row.Id);
            Table.FieldByName(QStringLiteral("IMAGE")).SetValue(row.Picture);
            if (withTransparent)
                Table.FieldByName(QStringLiteral("TRNSPRNT")).SetValue(row.Transparent);
            Table.Post();
        }
    }
    QString Folder() const { return FDir.path(); }
    TTable Table;

private:
    QTemporaryDir FDir;
};

// Sides up to 64 give a bitmap and larger ones a JPEG, so Blob(70) takes the other way through the
// decoder.
QByteArray Blob(int side) { return KeyImageFormat::WriteBlob(SamplePicture(side, side)); }

// Passes the three field names even if the table lacks ID or TRNSPRNT, so a list has to cope with
// a name that is not there.
template <class List>
void Load(List &list, TTable &table)
{
    list.LoadFromDataSet(table, QStringLiteral("IMAGE"), QStringLiteral("TRNSPRNT"), QStringLiteral("ID"));
}

} // namespace

TEST(KeyImageList, PictureZeroIsAlwaysEmptyInTheTillList)
{
    PictureTable empty(true, true, true, {});
    TTRKeyImageList list(empty.Folder());
    int afterLoad = 0;
    list.OnAfterLoad = [&](TKeyImageList &) { ++afterLoad; };
    Load(list, empty.Table);
    // GetImage answers nullptr for an unknown ID but a null picture for ID 0 of the till list, so
    // callers have to tell the two apart.
    ASSERT_NE(list.GetImage(0), nullptr);
    EXPECT_TRUE(list.GetImage(0)->isNull());
    EXPECT_EQ(afterLoad, 1);

    // Even without a usable picture field the till list keeps its picture 0, while the plain list
    // below ends up empty.
    list.LoadFromDataSet(empty.Table, QStringLiteral("NO_SUCH_FIELD"), QStringLiteral("TRNSPRNT"), QStringLiteral("ID"));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.GetImage(0)->isNull());
    EXPECT_EQ(list.GetImage(5), nullptr);

    TKeyImageList plain(empty.Folder());
    plain.LoadFromDataSet(empty.Table, QStringLiteral("NO_SUCH_FIELD"), {}, {});
    EXPECT_EQ(plain.Count(), 0);
}

TEST(KeyImageList, RowsAndTheirIds)
{
    PictureTable table(true, true, true, {{3, Blob(10), true}, {3, Blob(20), true}, {4, Blob(70), false}});
    for (bool till : {false, true}) {
        std::unique_ptr<TKeyImageList> list = till ? std::make_unique<TTRKeyImageList>(table.Folder())
                                                   : std::make_unique<TKeyImageList>(table.Folder());
        Load(*list, table.Table);
        ASSERT_NE(list->GetImage(3), nullptr);
        EXPECT_EQ(list->GetImage(3)->size(), QSize(10, 10)) << "the first of two rows with one ID is kept";
        EXPECT_EQ(list->GetImage(4)->size(), QSize(70, 70));
        TKeyImage *image = nullptr;
        ASSERT_TRUE(list->Find(4, image));
        EXPECT_FALSE(image->Transparent);
        EXPECT_FALSE(list->Find(99, image));
        // The pointer still held the picture with ID 4 from the search before, so a failed Find
        // has to reset it.
        EXPECT_EQ(image, nullptr);
    }

    // Without an ID field the rows are numbered from 1 in table order; the widths 8, 9 and 11 tell
    // which row came where.
    PictureTable noIds(true, false, true, {{{}, Blob(8), true}, {{}, Blob(9), true}, {{}, Blob(11), true}});
    TKeyImageList numbered(noIds.Folder());
    Load(numbered, noIds.Table);
    ASSERT_EQ(numbered.Count(), 3);
    EXPECT_EQ(numbered.GetImage(1)->width(), 8);
    EXPECT_EQ(numbered.GetImage(2)->width(), 9);
    EXPECT_EQ(numbered.GetImage(3)->width(), 11);
}

TEST(KeyImageList, TransparencyDefaultsOfEachList)
{
    PictureTable withoutField(true, true, false, {{1, Blob(8), {}}});
    PictureTable withField(true, true, true, {{1, Blob(8), {}}, {2, Blob(8), true}, {3, Blob(8), false}});
    struct Case { bool till; PictureTable *table; int id; bool transparent; };
    // Only the till list with no field at all defaults to transparent. A field that is present but
    // Null counts as not transparent in both lists.
    const Case cases[] = {
        {true, &withoutField, 1, true}, {false, &withoutField, 1, false},
        {true, &withField, 1, false},   {true, &withField, 2, true}, {true, &withField, 3, false},
        {false, &withField, 1, false},  {false, &withField, 2, true},
    };
    for (const Case &c : cases) {
        std::unique_ptr<TKeyImageList> list = c.till ? std::make_unique<TTRKeyImageList>(c.table->Folder())
                                                     : std::make_unique<TKeyImageList>(c.table->Folder());
        Load(*list, c.table->Table);
        TKeyImage *image = nullptr;
        ASSERT_TRUE(list->Find(c.id, image));
        EXPECT_EQ(image->Transparent, c.transparent) << "till " << c.till << " id " << c.id;
    }
}

TEST(KeyImageList, BadBlobsAreLeftOut)
{
    PictureTable table(true, true, true,
                       {{1, QByteArray("\x01\x02\x03\x04\x05", 5), true}, {2, QByteArray("no picture in here"), true}, {3, Blob(6), true}});
    for (bool till : {false, true}) {
        std::unique_ptr<TKeyImageList> list = till ? std::make_unique<TTRKeyImageList>(table.Folder())
                                                   : std::make_unique<TKeyImageList>(table.Folder());
        // Debug mode is on so that the till list's silence about row 2 cannot come from a disabled
        // log.
        Logger()->DebugMode = true;
        TestSupport::LogCapture log;
        Load(*list, table.Table);
        Logger()->DebugMode = false;
        EXPECT_EQ(list->GetImage(1), nullptr);
        EXPECT_EQ(list->GetImage(2), nullptr);
        ASSERT_NE(list->GetImage(3), nullptr);
        EXPECT_FALSE(log.Text().contains(QStringLiteral("Id 1"))) << "a blob of a few bytes is no picture, silently";
        // Row 2 is long enough to be decoded and fails. The plain list logs this and the till list
        // does not, hence the comparison with !till.
        EXPECT_EQ(log.Text().contains(QStringLiteral("Can not load Image with Id 2")), !till) << log.Text().toStdString();
    }
    // GetFieldBitmap reads the record the table stands on: first the five-byte blob, then the good
    // picture in the last row.
    table.Table.First();
    EXPECT_TRUE(GetFieldBitmap(table.Table.FieldByName(QStringLiteral("IMAGE"))).isNull());
    table.Table.Last();
    EXPECT_EQ(GetFieldBitmap(table.Table.FieldByName(QStringLiteral("IMAGE"))).size(), QSize(6, 6));
}

TEST(KeyImageList, FilePicturesAreReadOnFirstUseFromThePictureFolder)
{
    PictureTable table(false, true, true,
                       {{1, QStringLiteral("cola.png"), true},
                        {2, QStringLiteral("missing.png"), true},
                        {3, QStringLiteral("../outside.png"), true},
                        {4, QStringLiteral("sub/cola.png"), true}});
    const QString retail = table.Folder();
    ASSERT_TRUE(QDir(retail).mkpath(QStringLiteral("RtImages/sub")));
    // The files behind rows 3 and 4 really exist, so an empty picture for them can only come from
    // refusing the name. Only row 2 names a file that is absent.
    ASSERT_TRUE(SamplePicture(30, 20).save(QDir(retail).filePath(QStringLiteral("RtImages/cola.png"))));
    ASSERT_TRUE(SamplePicture(30, 20).save(QDir(retail).filePath(QStringLiteral("RtImages/sub/cola.png"))));
    ASSERT_TRUE(SamplePicture(30, 20).save(QDir(retail).filePath(QStringLiteral("outside.png"))));

    TTRKeyImageList list(retail);
    EXPECT_EQ(list.ImageFilePath(), QDir::cleanPath(retail) + QStringLiteral("/RtImages/"));
    Load(list, table.Table);
    TKeyImage *image = nullptr;
    ASSERT_TRUE(list.Find(1, image));
    // Loading the table makes the entry but does not open the file; the first GetImage does that
    // and sets Loaded.
    EXPECT_FALSE(image->Loaded);
    Logger()->DebugMode = true;
    TestSupport::LogCapture log;
    EXPECT_EQ(list.GetImage(1)->size(), QSize(30, 20));
    EXPECT_TRUE(image->Loaded);
    EXPECT_TRUE(list.GetImage(2)->isNull());
    EXPECT_TRUE(list.GetImage(3)->isNull()) << "a name with a path is refused";
    EXPECT_TRUE(list.GetImage(4)->isNull()) << "a name with a path is refused";
    Logger()->DebugMode = false;
    // Three of the four names gave no picture, and the till list must stay silent about them even
    // in debug mode.
    EXPECT_TRUE(log.Text().isEmpty()) << log.Text().toStdString();
}
