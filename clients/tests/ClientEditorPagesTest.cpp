/*
 * Drives a real client editor against small database tables written into a temporary folder, and
 * checks both what its tabs show and what an OK or a Cancel leaves in the tables. The fixture
 * writes the tables, hands its data object to the program and collects the message boxes. A test
 * passes Show a call that opens the editor and a step that runs while it is open; the step works
 * the tabs and ends with accept or reject. After that the tables are opened afresh, so the checks
 * see stored values and not what the editor remembers. The last tests also lock a row from a
 * second process and end a save at its writes, to check that an OK is stored whole or not at all.
 */
#include "clients/ClientEditor.h"
#include "clients/ClientEditorPages.h"
#include "clients/ClientTables.h"
#include "clients/ReferenceData.h"
#include "clients/RelationEditor.h"
#include "clients/ZImage.h"
#include "clients/tests/ClientEditorFolders.h"
#include "clients/tests/ClientTablesWriter.h"
#include "core/AccountLookup.h"
#include "core/FrameCheckTree.h"
#include "core/PosList.h"
#include "core/tests/AccountsFixture.h"
#include "foundation/ValidityEx.h"
#include "platform/db/Session.h"
#include "platform/db/TableChange.h"
#include "platform/ui/DamageNote.h"
#include "testing/KillHarness.h"
#include "testing/ModalAnswer.h"
#include "testing/TestSupport.h"

#include <QBuffer>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtEndian>

namespace ClientEditorPagesTesting {

using TestSupport::AnswerNextModal;

// Returns the picture as the bytes of a file in the given format, written in memory. JPEG is
// lossy, so tests that go through it compare sizes or rough colours, not exact pixels.
QByteArray Encoded(const QImage &image, const char *format)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return buffer.data();
}

// The fill is needed: a QImage made from a size starts with undefined pixels.
QImage Filled(int width, int height, const QColor &color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Builds the bytes of a B_Mail field. List n is bit n - 1, counted from the lowest bit of the
// first byte: lists 1, 3 and 5 give 0x15 in byte 0, and list 96 is the top bit of byte 11.
QByteArray MailBits(std::initializer_list<int> lists)
{
    QByteArray mail(MailListBytes, '\0');
    for (const int list : lists)
        SetMailListBit(mail, list, true);
    return mail;
}

// Clients 10 (Ann: lists 1, 3, 5 and 96, Int2 1, documents 1 and 3, relation 1 to Bob), 20 (Bob),
// 30 (Cas); NewID 30. Mailing lists 1, 2, 96 and 97 (3 without description, 5 not listed); additional values 1 (yes/no) and 3 (text);
// stations 1 to 3 with client validity on (Ann at station 1); ledger accounts 5 and 6.
class ClientEditorPagesFixture : public ::testing::Test {
protected:
    // The folders and their open databases come first, since the tables are written into those
    // folders. The global data and the validities are set here too, before a test makes an editor.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Folders = std::make_unique<TClientEditorFolders>(Dir);
        Clients = Folders->Clients;
        Log = Folders->Log;
        Main = Folders->Main;
        CreateClientsTable(Clients);
        TClientRow ann{.ID = 10, .FirstName = "Ann", .Name = "Dam", .Sex = 0, .Mail = MailBits({1, 3, 5, 96})};
        // Ints counts from 0 and the fields from 1, so this is field Int2, the value of addition 2
        // (Parking).
        ann.Ints[1] = 1;
        AppendClients(Clients, {ann, {.ID = 20, .FirstName = "Bob", .Name = "Smit", .Sex = 1},
                                {.ID = 30, .FirstName = "Cas", .Name = "Maes", .Sex = 1}});
        // The last number given out is 30, so the next new client becomes 31.
        CreateClientIdGenTable(Clients, 30);
        CreateClientVisitsTable(Log, {});
        CreateClientTitleTable(Clients, {{"Mrs.", 0}, {"Mr.", 1}});
        for (const char *table : {"Countrys.DB", "Language.DB", "National.DB", "Mltype.DB"})
            CreateReferenceTable(Clients, table, {{1, "Belgium"}});
        CreateReferenceTable(Clients, "Relations.DB", {{1, "Employee"}});
        CreateClientRelationsTable(Clients, {{10, 1, 20}});
        CreateClientGroupTable(Clients, {});
        CreatePlaceTable(Clients, {{1, "9000", "Gent"}});
        // 96 is the last list that has a bit and 97 the first that has none. List 3 has no
        // description and list 5 has no row, yet Ann has both bits, which shows whether a save
        // keeps lists the tab can not show.
        CreateMailListTable(Clients, {{1, "News"}, {2, "Wine"}, {96, "Last"}, {97, "Beyond"}, {3, ""}});
        CreateAdditionTable(Clients, {{0, "Wine"}, {1, "Parking"}, {0, "Table"}});   // IDs 1..3
        // Ann's documents 1 and 3 have different shapes, 40 x 20 and 20 x 40, so that a size alone
        // tells which one is shown. Document 2 is empty and a fourth is not given.
        CreateClientDocTable(Clients, "ClDoc.DB", 10,
                             {Encoded(Filled(40, 20, Qt::red), "JPEG"), {}, Encoded(Filled(20, 40, Qt::blue), "JPEG")});
        TFieldDefs accounts;
        accounts.Add("CLIENTID", ftInteger);
        for (const char *name : {"ORD_AMOUNT", "ORD_DISC", "DEL_AMOUNT", "DEL_DISC", "INV_AMOUNT", "INV_DISC", "INV_PURCH", "INV_OVER"})
            accounts.Add(name, ftInteger);
        // The table starts without rows. Its eight amount columns stand against the eight document
        // accounts of the editor, numbered 0 to 7.
        DbTest::CreateTable(Main, "rtClientAccounts.DBF", accounts);
        AccountsTesting::CreateAccNr(Main);
        AccountsTesting::AppendRows(Main, {AccountsTesting::Account(5, "700000", "Sales", 0),
                                           AccountsTesting::Account(6, "600000", "Purchases", 0)});
        Data.DataPath = Main;
        Data.ClientTabs = "1,2,3,4,5,6,7";
        // The program keeps a pointer to this member, so TearDown has to take it back before the
        // fixture is destroyed.
        SetDravikData(&Data);

        // The validities are global to the process; freeing them first keeps the settings and rows
        // of an earlier test out of this one.
        FreeValidities();
        Validities().DefaultBitsSize = 8;
        TFieldDefs valid;
        valid.Add("ID", ftInteger);
        valid.Add("VALIDITY", ftString, 10);
        TIndexDefs validIndex;
        validIndex.Add("ID", "ID");
        DbTest::CreateTable(Clients, "ClientsValid.DBF", valid, 3, validIndex);
        Validities().ClientValidity().Setup(3, Clients, true);
        TQBits station1(8);
        station1.Reset(0);
        // Station n is bit n - 1, so bit 0 puts Ann at station 1. The set has 8 bits for 3
        // stations, which leaves room for bits of stations that are not configured.
        station1.SetBit(0, true);
        Validities().ClientValidity().SetRecordBits(10, station1);
        Stations.CreateBusiness(1, "Shop");
        Stations.CreatePos({1, 2, 3});

        // Answers each message box with OK and keeps its text, so that a test runs on without a
        // user and can check how many boxes came and what they said.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return MessageBoxes::OkButton;
        });
    }
    // The hook captures this fixture and the data pointer leads to one of its members; both must
    // be gone before the fixture is, or a later test would reach freed memory.
    void TearDown() override
    {
        MessageBoxes::SetHook({});
        SetDravikData(nullptr);
        FreeAccounts();
        FreeValidities();
    }
    // Sets only the stations and leaves the other databases at their defaults; the kill test gives
    // folders instead. The editor points to the fixture's station list and so must not outlive it.
    std::unique_ptr<TClientEditor> Editor()
    {
        TClientEditorDatabases databases;
        databases.Stations = &Stations;
        return std::make_unique<TClientEditor>(nullptr, databases);
    }
    // Runs `step` on the shown editor, which it must close.
    static int Show(const std::function<int()> &open, const std::function<void()> &step)
    {
        // The step has to be registered before open() is called, because open() comes back only
        // when the editor is closed. For the same reason the step may be captured by reference.
        AnswerNextModal([&](QWidget *) { step(); });
        return open();
    }
    // Opens the client table anew and stands on the row of the client, so that a test reads what
    // is stored. A client that is not found fails the test, but the table is still returned.
    std::unique_ptr<TTable> Row(int id)
    {
        auto table = DbTest::OpenTable(Clients, "Cliens.DB");
        EXPECT_TRUE(table->Locate("ClientID", {id})) << id;
        return table;
    }
    // The relation rows (client, relation, related client).
    QList<QList<int>> RelationRows()
    {
        QList<QList<int>> rows;
        auto table = DbTest::OpenTable(Clients, "ClientRelations.DB");
        // Field 0, which stands before these three, is left out, so tests compare relations
        // without depending on it.
        for (table->First(); !table->Eof(); table->Next())
            rows.append({table->Fields(1).AsInteger(), table->Fields(2).AsInteger(), table->Fields(3).AsInteger()});
        return rows;
    }
    // The rows of a table, their fields joined with "|".
    QStringList TableRows(const char *name)
    {
        QStringList rows;
        auto table = DbTest::OpenTable(Clients, name);
        for (table->First(); !table->Eof(); table->Next()) {
            QStringList fields;
            for (int i = 0; i < table->FieldCount(); ++i)
                fields << table->Fields(i).AsString();
            rows << fields.join(u'|');
        }
        return rows;
    }
    // Every file of the client and log folders, by path.
    QMap<QString, QByteArray> TableFiles() const
    {
        // Keyed by full path with the whole content as value, so comparing two of these maps finds
        // a changed byte as well as a file added or removed. The data folder is not included.
        QMap<QString, QByteArray> files;
        for (const QString &folder : {Clients, Log})
            for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files))
                files.insert(file.absoluteFilePath(), DbTest::ReadFile(file.absoluteFilePath()));
        return files;
    }
    // Writes into the temporary folder itself, beside the table folders, so TableFiles does not
    // see it. The file is closed, and so flushed, on return, before the caller uses the path.
    QString WriteFile(const char *name, const QByteArray &data)
    {
        QFile file(Dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return file.fileName();
    }

    // Declared first and so destroyed last: the databases in Folders are closed before the
    // temporary folder is removed.
    QTemporaryDir Dir;
    QString Clients, Log, Main;
    std::unique_ptr<TClientEditorFolders> Folders;
    AccountsTesting::TQuietData Data;
    TPosList Stations;
    QStringList Boxes;
};

// Ann starts with lists 1, 3, 5 and 96. The test takes away 1 and adds 2 and 97; stored must be 2,
// 3, 5 and 96, because 3 and 5 are not on the tab and 97 has no bit.
TEST_F(ClientEditorPagesFixture, MailingListsBeyondTheWordsAreDisabledAndUnofferedOnesKept)
{
    auto editor = Editor();
    Show([&] { return editor->Edit(10, false); }, [&] {
        QListWidget &list = *editor->MailingTab()->List();
        ASSERT_EQ(list.count(), 4);   // the list without a description is not offered
        QStringList checked;
        for (int i = 0; i < list.count(); ++i) {
            if (list.item(i)->checkState() == Qt::Checked)
                checked << list.item(i)->text();
            // "Beyond" is list 97, the only offered one past the 96 bits of the field, so it is
            // shown but can not be used.
            EXPECT_EQ(bool(list.item(i)->flags() & Qt::ItemIsEnabled), list.item(i)->text() != "Beyond") << i;
        }
        EXPECT_EQ(checked, (QStringList{"News", "Last"}));
        // Items are counted by their place in the tab, not by list number: item 0 is list 1, item
        // 1 is list 2, item 2 is list 96 and item 3 is list 97.
        list.item(0)->setCheckState(Qt::Unchecked);
        list.item(1)->setCheckState(Qt::Checked);
        list.item(3)->setCheckState(Qt::Checked);   // list 97: no bit to keep it in
        editor->accept();
    });
    // List 2 and list 96 (bit 31 of the third word); lists 3 and 5, which the tab does not offer,
    // keep the client.
    const QByteArray stored = Row(10)->FieldByName("B_Mail").AsBytes();
    EXPECT_EQ(stored, MailBits({2, 3, 5, 96}));
    // 0x16 is bits 1, 2 and 4, which are lists 2, 3 and 5. In byte 11, 0x80 is bit 95 of the
    // field, which is list 96.
    EXPECT_EQ(stored.at(0), char(0x16));
    EXPECT_EQ(stored.at(11), char(0x80));

    // A tab left as it was is not stored: Bob's empty field stays empty.
    Show([&] { return editor->Edit(20, false); }, [&] { editor->accept(); });
    EXPECT_TRUE(Row(20)->FieldByName("B_Mail").IsNull());
}

// Each bad file must give one message that names the file, and must leave the photo and its
// changed mark alone. A good file loaded afterwards shows that the tab still works.
TEST_F(ClientEditorPagesFixture, PhotoFilesThatDoNotLoadChangeNothing)
{
    const QByteArray png = Encoded(Filled(30, 40, Qt::yellow), "PNG");
    const QByteArray jpeg = Encoded(Filled(64, 64, Qt::yellow), "JPEG");
    // A header that promises 8000 x 8000 pixels: refused before anything is decoded.
    QByteArray huge = jpeg;
    // FF C0 starts the frame header of a baseline JPEG. After the two marker bytes come a length
    // of two bytes and a precision of one, so the height lies at offset 5 and the width at offset
    // 7, both big-endian.
    const qsizetype frame = huge.indexOf("\xFF\xC0");
    // Not found gives -1, and a match at 0 is no frame header either, since a JPEG file starts
    // with FF D8. Without this check the next lines could write outside the header.
    ASSERT_GT(frame, 0);
    qToBigEndian<quint16>(8000, huge.data() + frame + 5);
    // 8000 x 8000 is 64 million pixels, above the limit of 50 million named in the expected
    // message. The rest of the file is still the small picture.
    qToBigEndian<quint16>(8000, huge.data() + frame + 7);
    struct Case { const char *file; QByteArray data; const char *reason; };
    const Case cases[] = {
        {"text.png", "no picture at all", ""},
        {"short.png", png.left(png.size() / 2), ""},
        {"short.jpg", jpeg.left(jpeg.size() / 2), "QIMG error"},
        {"huge.jpg", huge, "the picture of 8000 x 8000 pixels is larger than 50 million pixels."},
    };
    auto editor = Editor();
    Show([&] { return editor->Edit(20, false); }, [&] {
        TClientPhotoTab &tab = *editor->PhotoTab();
        EXPECT_TRUE(tab.Photo(TClientPhotoTab::pkFirst).isNull());
        for (const Case &c : cases) {
            // Cleared for each file, so that the count of one below belongs to this file alone.
            Boxes.clear();
            EXPECT_FALSE(tab.LoadPhotoFile(WriteFile(c.file, c.data))) << c.file;
            EXPECT_TRUE(tab.Photo(TClientPhotoTab::pkFirst).isNull()) << c.file;
            EXPECT_FALSE(tab.PhotoIsChanged(TClientPhotoTab::pkFirst)) << c.file;
            ASSERT_EQ(Boxes.size(), 1) << c.file;
            EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Can not load the photo %1. Reason: ").arg(c.file))) << Boxes[0].toStdString();
            EXPECT_TRUE(Boxes[0].contains(c.reason)) << Boxes[0].toStdString();
        }
        EXPECT_FALSE(tab.LoadPhotoFile(Dir.filePath("missing.png")));
        EXPECT_FALSE(tab.PopupMenu()->actions().at(2)->isEnabled());   // nothing to erase

        // A file is loaded into the kind that is shown. With the last photo shown, the first one
        // must stay unchanged.
        tab.ShowKind(TClientPhotoTab::pkLast);
        EXPECT_TRUE(tab.LoadPhotoFile(WriteFile("good.png", png)));
        EXPECT_EQ(tab.Photo(TClientPhotoTab::pkLast).size(), QSize(30, 40));
        EXPECT_TRUE(tab.PhotoIsChanged(TClientPhotoTab::pkLast));
        EXPECT_FALSE(tab.PhotoIsChanged(TClientPhotoTab::pkFirst));
        editor->reject();
    });
    // The good picture was loaded as the last photo and the editor was then cancelled, so nothing
    // of it may be in the row.
    EXPECT_TRUE(Row(20)->FieldByName("CurrentPhoto").IsNull());
}

// A stored photo or document picture that does not read is said in the picture's place, named by
// its table, client and field; a photo loaded in its stead takes the note away.
TEST_F(ClientEditorPagesFixture, AStoredPhotoThatDoesNotReadIsNamedWhereItShows)
{
    // Begins with the markers of a JPEG file, so it is recognised as one, but no picture data
    // follows them.
    const QByteArray damaged = "\xFF\xD8\xFF\xE0 not a picture at all, cut short";
    {
        // The scope closes the table before the editor opens, so the edited row is posted and no
        // longer in use.
        auto table = Row(10);
        table->Edit();
        table->FieldByName("FirstPhoto").SetAsBytes(damaged);
        table->Post();
    }
    // Writes the documents of client 10 anew: the first reads, the second is damaged and the
    // others are empty. That gives the note its three cases of readable, damaged and not stored.
    CreateClientDocTable(Clients, "ClDoc.DB", 10, {Encoded(Filled(40, 20, Qt::red), "JPEG"), damaged});
    const QString good = WriteFile("good.png", Encoded(Filled(30, 40, Qt::yellow), "PNG"));
    auto editor = Editor();
    Show([&] { return editor->Edit(10, false); }, [&] {
        TClientPhotoTab &tab = *editor->PhotoTab();
        const TDamageNote &note = *tab.DamageNote();
        ASSERT_EQ(tab.ShownKind(), TClientPhotoTab::pkFirst);
        EXPECT_FALSE(note.isHidden());
        EXPECT_TRUE(note.text().startsWith("This photo can not be read.")) << note.text().toStdString();
        EXPECT_TRUE(note.text().contains("Cliens.DB, client 10, field FirstPhoto")) << note.text().toStdString();
        tab.ShowKind(TClientPhotoTab::pkLast);   // no last photo: nothing to say
        EXPECT_TRUE(note.isHidden());
        tab.ShowKind(TClientPhotoTab::pkFirst);
        EXPECT_FALSE(note.isHidden());
        EXPECT_TRUE(tab.LoadPhotoFile(good));
        EXPECT_TRUE(note.isHidden());

        TClientInfoTab &info = *editor->InfoTab();
        const TDamageNote &docNote = *info.DamageNote();
        EXPECT_TRUE(docNote.isHidden());   // the first document reads
        // Documents are numbered from 1, as in the field names, so document 2 is field Doc2.
        info.ShowDocument(2);
        EXPECT_FALSE(docNote.isHidden());
        EXPECT_TRUE(docNote.text().contains("ClDoc.DB, client 10, field Doc2")) << docNote.text().toStdString();
        info.ShowDocument(3);   // none stored: nothing to say
        EXPECT_TRUE(docNote.isHidden());
        editor->reject();
    });
}

// Walks the camera through three states: none, one that fails and one that gives a picture. Only
// the last may change the photos, and then it sets the first and the last photo together.
TEST_F(ClientEditorPagesFixture, TakingAPhotoReplacesBothPhotos)
{
    CreateLastPhotoTable(Clients, {});
    auto editor = Editor();
    Show([&] { return editor->Edit(20, false); }, [&] {
        TClientPhotoTab &tab = *editor->PhotoTab();
        EXPECT_FALSE(tab.TakePhoto());   // no camera
        // The camera is a function that fills the picture it is given and returns whether it got
        // one. Returning false stands for a camera that failed.
        tab.SetCamera([](QImage &) { return false; }, true);
        EXPECT_FALSE(tab.TakePhoto());   // a camera that gives nothing changes nothing
        EXPECT_FALSE(tab.PhotoIsChanged(TClientPhotoTab::pkFirst));
        tab.SetCamera([](QImage &photo) { photo = Filled(48, 64, Qt::darkGreen); return true; }, true);
        EXPECT_TRUE(tab.PopupMenu()->actions().at(1)->isEnabled());
        EXPECT_TRUE(tab.TakePhoto());
        for (const auto kind : {TClientPhotoTab::pkFirst, TClientPhotoTab::pkLast}) {
            EXPECT_EQ(tab.Photo(kind).size(), QSize(48, 64));
            EXPECT_TRUE(tab.PhotoIsChanged(kind));
        }
        editor->accept();
    });
    QImage first, last;
    // Reads the photos through the data module and not through the editor, so the check covers
    // what the OK stored.
    TDmClientDbBDEData data;
    data.LoadFirstPhoto(20, first);
    data.LoadLastPhoto(20, last);
    EXPECT_EQ(first.size(), QSize(48, 64));
    EXPECT_EQ(last.size(), QSize(48, 64));

    // Erasing the shown photo stores an empty one; the other stays.
    Show([&] { return editor->Edit(20, false); }, [&] {
        // The editor opens on the first photo, so that is the one erased; the last photo must
        // still have its 48 x 64 pixels afterwards.
        editor->PhotoTab()->ErasePhoto();
        editor->accept();
    });
    data.LoadFirstPhoto(20, first);
    data.LoadLastPhoto(20, last);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(last.size(), QSize(48, 64));
}

// Checks that documents and additional values are read into the right places, that only a changed
// value is written, and that one editor shown for several clients carries nothing over between
// them.
TEST_F(ClientEditorPagesFixture, DocumentsAndAdditionalValues)
{
    auto editor = Editor();
    Show([&] { return editor->Edit(10, false); }, [&] {
        TClientInfoTab &tab = *editor->InfoTab();
        const auto &docs = tab.DocPhotos();
        // The array counts from 0 and the documents from 1: docs[0] is document 1, the red 40 x 20
        // picture, and docs[2] is document 3.
        EXPECT_EQ(docs[0].size(), QSize(40, 20));
        EXPECT_TRUE(docs[1].isNull());
        EXPECT_EQ(docs[2].size(), QSize(20, 40));
        EXPECT_TRUE(docs[3].isNull());
        EXPECT_EQ(tab.ShownDocument(), 1);
        EXPECT_EQ(tab.DocumentImage()->Bitmap().size(), QSize(649, 241));   // padded to the image area
        tab.ShowDocument(3);
        // (324, 120) is the centre of the 649 x 241 image area, where the blue picture must lie.
        // The limits on blue and red leave room for what JPEG does to the colour.
        const QColor middle = tab.DocumentImage()->Bitmap().pixelColor(324, 120);
        EXPECT_TRUE(middle.blue() > 200 && middle.red() < 60) << middle.name().toStdString();
        // Sorted by kind: the text values first; the yes/no value of Int1 reads "1".
        EXPECT_EQ(tab.FieldsGrid()->item(0, 0)->text(), "Wine");
        EXPECT_EQ(tab.FieldsGrid()->item(1, 0)->text(), "Table");
        EXPECT_EQ(tab.FieldsGrid()->item(2, 0)->text(), "Parking");
        // Value and SetValue take the ID of the addition, not the row of the grid: Parking is ID 2
        // and Wine is ID 1, while the grid shows Wine in row 0 and Parking in row 2.
        EXPECT_EQ(tab.Value(2), "1");
        EXPECT_EQ(tab.Value(1), "");
        tab.SetValue(3, "Window");
        editor->accept();
    });
    auto row = Row(10);
    // The ID of an addition is also the number in its field name: the text value 3 is kept in Str3
    // and the yes/no value 2 in Int2.
    EXPECT_EQ(row->FieldByName("Str3").AsString(), "Window");
    EXPECT_TRUE(row->FieldByName("Str1").IsNull());   // not changed: left as it was
    EXPECT_EQ(row->FieldByName("Int2").AsInteger(), 1);

    // A client without document pictures shows four empty documents, a new one no photos.
    Show([&] { return editor->Edit(20, false); }, [&] {
        // The same editor has just shown Ann's red and blue pictures, so any it failed to clear
        // would be found here.
        for (const QImage &doc : editor->InfoTab()->DocPhotos())
            EXPECT_TRUE(doc.isNull());
        EXPECT_EQ(editor->InfoTab()->Value(2), "0");
        editor->reject();
    });
    Show([&] { return editor->AddNew(true, false); }, [&] {
        for (const QImage &doc : editor->InfoTab()->DocPhotos())
            EXPECT_TRUE(doc.isNull());
        EXPECT_TRUE(editor->PhotoTab()->Photo(TClientPhotoTab::pkFirst).isNull());
        editor->reject();
    });
}

// Changes to relations stay in the tab until OK. The first part makes changes and cancels, the
// second makes them again and accepts, and the third looks at the result from the related client.
TEST_F(ClientEditorPagesFixture, RelationsReachTheTableOnlyOnOk)
{
    auto editor = Editor();
    // Added and deleted again, and a stored one deleted, then Cancel: nothing changes.
    Show([&] { return editor->Edit(10, false); }, [&] {
        TClientRelationsTab &tab = *editor->RelationsTab();
        ASSERT_EQ(tab.ShownRows().size(), 1);
        EXPECT_EQ(tab.Relations()[0].Text("ClientName"), "Bob Smit");
        // The relation comes first and the related client second. An unknown number in either
        // place is refused without adding a row.
        EXPECT_FALSE(tab.AddRelation(1, 99));   // no such client
        EXPECT_FALSE(tab.AddRelation(9, 30));   // no such relation
        ASSERT_TRUE(tab.AddRelation(1, 30));
        EXPECT_EQ(tab.Relations().size(), 2);
        EXPECT_EQ(tab.Grid()->currentItem()->text(0), "Cas Maes");
        tab.DeleteFocused();
        EXPECT_EQ(tab.Relations().size(), 1);
        EXPECT_EQ(tab.Grid()->currentItem()->text(0), "Bob Smit");   // the last row: its position is gone
        // Bob's row is stored in the table, so unlike the added Cas it is not dropped from
        // Relations: it is hidden from the grid and marked Deleted, so that an OK still knows
        // which stored row has to go.
        tab.DeleteFocused();
        EXPECT_TRUE(tab.ShownRows().isEmpty());
        EXPECT_TRUE(tab.Relations()[0].Value("Deleted").toBool());
        editor->reject();
    });
    EXPECT_EQ(RelationRows(), (QList<QList<int>>{{10, 1, 20}}));

    // Both again with OK: the stored row goes, the added one is stored.
    Show([&] { return editor->Edit(10, false); }, [&] {
        TClientRelationsTab &tab = *editor->RelationsTab();
        ASSERT_TRUE(tab.AddRelation(1, 30));
        ASSERT_TRUE(tab.AddRelation(1, 20));   // shown between the stored Bob and Cas
        // The grid now holds the stored Bob, the added Bob and Cas, with the added Bob focused at
        // position 1. Deleting it moves Cas to position 1, and FocusRow(0) then reaches the stored
        // Bob, which leaves only Cas.
        tab.DeleteFocused();
        EXPECT_EQ(tab.Grid()->currentItem()->text(0), "Cas Maes");   // the same position
        tab.FocusRow(0);
        tab.DeleteFocused();
        EXPECT_EQ(tab.ShownRows().size(), 1);
        editor->accept();
    });
    EXPECT_EQ(RelationRows(), (QList<QList<int>>{{10, 1, 30}}));

    // Seen from the other side: Cas has the relation Ann gave him.
    Show([&] { return editor->Edit(30, false); }, [&] {
        ASSERT_EQ(editor->RelationsTab()->Relations().size(), 1);
        EXPECT_EQ(editor->RelationsTab()->Relations()[0].Text("ClientName"), "Ann Dam");
        editor->reject();
    });
}

// A relation kind typed in the dialog is stored at once in Relations.DB, apart from the OK of the
// client editor. The relation between the clients is not, and goes with the Cancel.
TEST_F(ClientEditorPagesFixture, RelationDialogAddsANewKindEvenWhenTheEditorIsCancelled)
{
    TRelationEditor refused;
    refused.RelationBox()->setEditText("Neighbour");
    refused.accept();   // no client
    // A dialog's result is Rejected until it is closed with success, so this shows that accept()
    // refused to close it.
    EXPECT_EQ(refused.result(), QDialog::Rejected);
    refused.SetClient(20, "Bob");
    refused.RelationBox()->setEditText("  ");
    refused.accept();   // a blank relation
    EXPECT_EQ(refused.result(), QDialog::Rejected);

    auto editor = Editor();
    Show([&] { return editor->Edit(10, false); }, [&] {
        // A second answer is registered from inside the editor's own step, because Add() opens the
        // relation dialog on top of it. It has to come before Add(), which waits until that dialog
        // is closed.
        AnswerNextModal([](QWidget *shown) {
            auto &dialog = *static_cast<TRelationEditor *>(shown);
            EXPECT_EQ(dialog.RelationBox()->count(), 1);
            dialog.SetClient(30, "Cas");
            dialog.RelationBox()->setEditText("Neighbour");
            dialog.accept();
        });
        editor->RelationsTab()->Add();
        ASSERT_EQ(editor->RelationsTab()->Relations().size(), 2);
        EXPECT_EQ(editor->RelationsTab()->Relations()[1].Text("RelationName"), "Neighbour");
        // Employee has ID 1, so the new kind gets 2. Index 1 is the added relation; index 0 is
        // Ann's stored one to Bob.
        EXPECT_EQ(editor->RelationsTab()->Relations()[1].IntValue("RelationID"), 2);

        // The kind typed as it is listed is that kind.
        AnswerNextModal([](QWidget *shown) {
            auto &dialog = *static_cast<TRelationEditor *>(shown);
            dialog.SetClient(20, "Bob");
            dialog.RelationBox()->setEditText("Neighbour");
            dialog.accept();
            EXPECT_EQ(dialog.RelationID, 2);
        });
        editor->RelationsTab()->Add();
        editor->reject();
    });
    auto kinds = DbTest::OpenTable(Clients, "Relations.DB");
    // Two kinds and not three: the dialog was accepted twice with "Neighbour", and the second time
    // found the kind that the first had added.
    EXPECT_EQ(kinds->RecordCount(), 2);
    ASSERT_TRUE(kinds->Locate("ID", {2}));
    EXPECT_EQ(kinds->FieldByName("Name").AsString(), "Neighbour");
    EXPECT_EQ(RelationRows().size(), 1);
}

// Checks at which stations a new client is valid, from the setting for new stations and the
// optional list of stations given to AddNew.
TEST_F(ClientEditorPagesFixture, ValidityOfANewClient)
{
    // Bits 0..2 are the stations 1..3; bit 5 stands for a station not configured yet.
    struct Case { bool validOnNew; std::optional<QList<int>> init; std::array<bool, 4> bits; };
    // With a list, the configured stations follow the list and the rest follow the setting: list
    // {1} with the setting on gives bit 1 and bit 5, but not 0 and 2. In the second case bit 5 is
    // in the list and still comes out off, as it belongs to no configured station. Without a list
    // every tested bit follows the setting.
    const Case cases[] = {
        {true, QList<int>{1}, {false, true, false, true}},
        {false, QList<int>{1, 5}, {false, true, false, false}},
        {true, std::nullopt, {true, true, true, true}},
        {false, std::nullopt, {false, false, false, false}},
    };
    auto editor = Editor();
    for (const Case &c : cases) {
        // Ann's stations are shown first: a new client never starts from them.
        Show([&] { return editor->Edit(10, false); }, [&] {
            EXPECT_EQ(editor->VisibleTabs().last(), TClientEditor::tabValidity);
            EXPECT_TRUE(editor->ValidityFrame()->GetBits().GetBit(0));
            EXPECT_FALSE(editor->ValidityFrame()->GetBits().GetBit(1));
            editor->reject();
        });
        // The editor already exists when this changes, so the setting has to be read at AddNew and
        // not when the editor is made.
        Data.ClientsAreValidOnNewPosSystems = c.validOnNew;
        Show([&] { return editor->AddNew(true, false, c.init); }, [&] {
            // The tree's set is as long as the stations; what it holds beyond them is stored too.
            const std::uint32_t word = editor->ValidityFrame()->GetBits().Words().at(0);
            // n steps through the four expected values while bit takes 0, 1, 2 and 5, so the last
            // expected value is that of bit 5.
            int n = 0;
            for (const int bit : {0, 1, 2, 5})
                EXPECT_EQ(bool((word >> bit) & 1u), c.bits[size_t(n++)]) << c.validOnNew << " bit " << bit;
            editor->reject();
        });
    }
}

// Fills in something on each tab before the client has a number. One OK must then store the row,
// photos, relation, accounts and stations, all under 31.
TEST_F(ClientEditorPagesFixture, NewClientStoresEveryTabUnderItsNewId)
{
    auto editor = Editor();
    const int result = Show([&] { return editor->AddNew(true, false, QList<int>{2}); }, [&] {
        editor->TitleBox()->setCurrentIndex(1);
        editor->SurnameEdit()->setText("Nieuw");
        editor->MailingTab()->List()->item(1)->setCheckState(Qt::Checked);
        editor->InfoTab()->SetValue(2, "1");
        editor->PhotoTab()->SetCamera([](QImage &photo) { photo = Filled(32, 32, Qt::gray); return true; }, true);
        editor->PhotoTab()->TakePhoto();
        ASSERT_TRUE(editor->RelationsTab()->AddRelation(1, 20));
        editor->DeliveryAddressEdit()->setText("Dok 1");
        editor->DeliveryPlaceBox()->setCurrentIndex(0);
        // Setting the index from code does not emit activated, which Qt sends only for a choice by
        // the user. It is emitted by hand so that the post code and the country follow the place.
        emit editor->DeliveryPlaceBox()->activated(0);
        EXPECT_EQ(editor->DeliveryPostCodeBox()->currentText(), "9000");
        EXPECT_EQ(editor->DeliveryCountryBox()->currentText(), "Belgium");
        // The first and the last of the eight accounts are set, so a shift in their order would
        // show in the list read back below.
        editor->DocumentAccount(0)->SetAccountID(5);
        editor->DocumentAccount(7)->SetAccountID(6);
        editor->accept();
    });
    ASSERT_EQ(result, QDialog::Accepted);
    ASSERT_EQ(editor->ClientId, 31);
    auto row = Row(31);
    EXPECT_EQ(row->FieldByName("B_Mail").AsBytes(), MailBits({2}));
    EXPECT_EQ(row->FieldByName("Int2").AsInteger(), 1);
    EXPECT_FALSE(row->FieldByName("FirstPhoto").IsNull());
    EXPECT_FALSE(row->FieldByName("CurrentPhoto").IsNull());
    EXPECT_EQ(row->FieldByName("DeliveryAddress").AsString(), "Dok 1");
    EXPECT_EQ(row->FieldByName("DeliveryPlace").AsString(), "Gent");
    EXPECT_EQ(row->FieldByName("DeliveryCountry").AsInteger(), 1);
    // The relation was added while the new client had no number yet; the stored row must carry the
    // 31 it got on OK.
    EXPECT_EQ(RelationRows().last(), (QList<int>{31, 1, 20}));
    TDmReferenceData reference;
    TDmReferenceData::TClientAccounts accounts{};
    reference.LoadClientAccounts(31, accounts);
    EXPECT_EQ(accounts, (TDmReferenceData::TClientAccounts{5, 0, 0, 0, 0, 0, 0, 6}));
    const TQBits &bits = Validities().ClientValidity().GetRecordBits(31);
    // AddNew was given {2}, which is a bit number: station 3 is on and station 1 is off.
    EXPECT_FALSE(bits.GetBit(0));
    EXPECT_TRUE(bits.GetBit(2));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

// The changes of one OK on every tab that stores rows: the surname, a country and a place new to
// their lookup tables, the first relation shown deleted and one to Cas added, list 2 checked,
// station 2 added.
void ChangeEveryTab(TClientEditor &editor)
{
    editor.SurnameEdit()->setText("Changed");
    editor.CountryBox()->setCurrentText("France");
    editor.PostCodeBox()->setCurrentText("75001");
    editor.PlaceBox()->setCurrentText("Paris");
    // For client 10 this deletes the stored relation to Bob. A client without relations, such as a
    // new one, has no row to focus, and then these two calls must change nothing.
    editor.RelationsTab()->FocusRow(0);
    editor.RelationsTab()->DeleteFocused();
    // A failed ASSERT leaves only this function, not the test, so the caller would still go on to
    // accept the editor.
    ASSERT_TRUE(editor.RelationsTab()->AddRelation(1, 30));
    editor.MailingTab()->List()->item(1)->setCheckState(Qt::Checked);
    // Starts from a copy of the stations that are ticked, so that adding station 2 keeps those the
    // client already has.
    TQBits stations;
    stations.Assign(editor.ValidityFrame()->GetBits());
    stations.SetBit(1, true);
    editor.ValidityFrame()->LoadBits(stations);
}

// A row another program holds refuses the whole OK: nothing is written, the reason is shown and
// the editor stays open with what was entered, which the next OK stores.
TEST_F(ClientEditorPagesFixture, RefusedSaveWritesNothingAndKeepsWhatWasEntered)
{
    struct Case { int client; const char *table, *key, *keyField, *reason; };
    // Row 1 of ClientRelations.DB is Ann's relation to Bob, which the save must delete; that is
    // why its message names the relation. The second case locks the client's own row. It runs on
    // the tables the first case left, so the order of the cases counts for the checks after the
    // loop.
    const Case cases[] = {
        {10, "ClientRelations.DB", "1", "ID", "Can not save client. Reason: Employee Bob Smit: Record locked by another user."},
        {20, "Cliens.DB", "20", "ClientID", "Can not save client. Reason: Record locked by another user."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        const auto before = TableFiles();
        QProcess other;
        // The lock has to be held by another process, so the test binary is started again as a
        // helper. It prints "locked" when it holds the row and lets go when it reads "go".
        other.start(TestSupport::TestBinary(), {"--helper", "HoldClientTableRow", Clients, c.table, c.key, c.keyField});
        QByteArray seen;
        // Without this wait the editor could save before the row is locked, and there would be no
        // refusal to test.
        ASSERT_TRUE(TestSupport::WaitForOutput(other, "locked", seen)) << other.readAllStandardError().constData();
        Boxes.clear();
        auto editor = Editor();
        const int result = Show([&] { return editor->Edit(c.client, false); }, [&] {
            ChangeEveryTab(*editor);
            editor->accept();
            EXPECT_TRUE(editor->isVisible());
            EXPECT_EQ(Boxes.size(), 1);
            EXPECT_TRUE(Boxes.value(0).startsWith(c.reason)) << Boxes.join('\n').toStdString();   // and the table
            // Compares whole files while the editor is still open, so a country, place or relation
            // written before the refusal would be found.
            EXPECT_TRUE(TableFiles() == before);
            other.write("go\n");
            // The helper must have ended before the second accept, or the row could still be
            // locked.
            other.waitForFinished(60000);
            EXPECT_EQ(editor->SurnameEdit()->text(), "Changed");
            editor->accept();
        });
        ASSERT_EQ(result, QDialog::Accepted);
        // Still the one box of the refusal: the second accept stored the same input without a
        // message.
        EXPECT_EQ(Boxes.size(), 1) << Boxes.join('\n').toStdString();
        EXPECT_EQ(Row(c.client)->FieldByName("Surnames").AsString(), "Changed");
        EXPECT_TRUE(RelationRows().contains(QList<int>{c.client, 1, 30}));
        EXPECT_TRUE(MailListBit(Row(c.client)->FieldByName("B_Mail").AsBytes(), 2));
        EXPECT_TRUE(Validities().ClientValidity().GetRecordBits(c.client).GetBit(1));
        // Belgium is country 1, so France was added as 2. Client 20 must get the same number and
        // not a second France.
        EXPECT_EQ(Row(c.client)->FieldByName("Country").AsInteger(), 2);
    }
    // The first case replaced Ann's relation to Bob by one to Cas. Bob then had no relation left
    // to delete and only got his own to Cas.
    EXPECT_EQ(RelationRows(), (QList<QList<int>>{{10, 1, 30}, {20, 1, 30}}));
    // The second client found the country and the place the first one added.
    EXPECT_EQ(TableRows("Countrys.DB"), (QStringList{"1|Belgium", "2|France"}));
    EXPECT_EQ(TableRows("Gemeente.DB"), (QStringList{"1|1|9000|Gent", "2|2|75001|Paris"}));
}

// A client's OK ended before each of its writes, of a stored client and of a new one (whose visits
// row lies in the log folder): the next open finds its row, mailing lists, relations, stations,
// visits and the lookup values it added all as they were or all as the OK left them. A new client's number is taken before.
TEST_F(ClientEditorPagesFixture, SaveIsWholeAfterAKillAtEveryWrite)
{
    struct Case { bool isNew; QStringList tables; };
    // Lists the tables that one OK must change together. A new client adds the visits table, which
    // lies in another folder than the rest.
    const Case cases[] = {
        {false, {"CLIENTS/CLIENS.DB", "CLIENTS/CLIENTRELATIONS.DB", "CLIENTS/CLIENTSVALID.DBF", "CLIENTS/COUNTRYS.DB",
                 "CLIENTS/GEMEENTE.DB"}},
        {true, {"CLIENTS/CLIENS.DB", "CLIENTS/CLIENTRELATIONS.DB", "CLIENTS/CLIENTSVALID.DBF", "CLIENTS/COUNTRYS.DB",
                "CLIENTS/GEMEENTE.DB", "LOG/CLVISITS.DB"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.isNew ? "new client" : "stored client");
        QTemporaryDir work;
        const auto runs = KillHarness::AtEveryWrite(Dir.path(), work.path(), [&](const QString &folder) {
            // The validities are global, so they are pointed at the folder of this run; otherwise
            // the stations would be written to the fixture's own table.
            Validities().ClientValidity().Setup(3, folder + "/clients", true);
            // The databases are given as folders here, because the default database names lead to
            // the fixture's folders and not to those of the run.
            auto editor = std::make_unique<TClientEditor>(
                nullptr, TClientEditorDatabases{.Clients = folder + "/clients", .Log = folder + "/log", .Main = folder + "/data",
                                                .Retail = folder + "/data", .Stations = &Stations});
            Show([&] { return c.isNew ? editor->AddNew(true, false) : editor->Edit(10, false); }, [&] {
                if (c.isNew)
                    editor->TitleBox()->setCurrentIndex(1);
                ChangeEveryTab(*editor);
                editor->accept();
            });
        });
        // Points the global validities back at the fixture's folder after the runs have used their
        // own.
        Validities().ClientValidity().Setup(3, Clients, true);
        // At least four runs are needed: the counts at the end ask for two that left the old state
        // and one that left the new, and the last run is the one that was not ended.
        ASSERT_GT(runs.size(), 3u);
        // KilledBefore 0 marks the run that went through to its end. It must be the last, because
        // its tables serve as the state after the save.
        ASSERT_EQ(runs.back().KilledBefore, 0);
        // The untouched folder goes first, so the tables at index i belong to run i - 1, and index
        // 0 is the state before the save.
        QStringList folders{Dir.path()};
        for (const auto &run : runs) {
            // Does the recovery that precedes the next use of the tables, and so has to come
            // before they are read. It is started from the clients folder alone, though the visits
            // of a new client lie in the log folder.
            TableChanges::RecoverFolder(run.Folder + "/clients");
            folders << run.Folder;
        }
        const auto seen = KillHarness::ReadTables(folders);
        // Only the listed tables are compared. The table of client numbers is not among them, as a
        // new client's number is taken before the save and may differ when the rest is unchanged.
        const KillHarness::TSnapshot before = KillHarness::Only(seen.front(), c.tables);
        const KillHarness::TSnapshot after = KillHarness::Only(seen.back(), c.tables);
        // Each listed table must differ between the two states. One that the save did not touch
        // would match both, and the check below would say nothing about it.
        for (const QString &table : c.tables)
            EXPECT_NE(before.value(table), after.value(table)) << table.toStdString();
        EXPECT_EQ(after.value("CLIENTS/CLIENS.DB").filter("|Changed|").size(), 1);
        int old = 0, done = 0;
        // Leaves out the first entry, the start state, and the last, the complete run. With four
        // runs there are five entries and i goes from 1 to 3, which are runs 0 to 2.
        for (size_t i = 1; i + 1 < seen.size(); ++i) {
            const KillHarness::TSnapshot tables = KillHarness::Only(seen[i], c.tables);
            if (tables == before)
                ++old;
            else if (tables == after)
                ++done;
            else
                ADD_FAILURE() << "ended before write " << runs[i - 1].KilledBefore << ":\n" << KillHarness::Describe(tables).toStdString();
        }
        // Both outcomes have to occur. If each ended run had left the old state, or each the new
        // one, the test would not have shown that the save passes from one to the other as a
        // whole.
        EXPECT_GE(old, 2);
        EXPECT_GE(done, 1);
    }
}

} // namespace ClientEditorPagesTesting
