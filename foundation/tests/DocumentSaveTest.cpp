#include "foundation/DocumentSave.h"
#include "foundation/KeyGen.h"
#include "platform/db/Table.h"
#include "testing/KillHarness.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace DocumentSaveTests {

// A document table with a 10-character number and a change stamp, its lines, and the counters.
struct TDocFolder {
    QTemporaryDir Dir;
    QString Path() const { return Dir.path(); }

    TDocFolder()
    {
        CreateKeyGenTable(Dir.path());
        Create("DOC.DBF", {{"ID", ftInteger, 0}, {"NUMBER", ftString, 10}, {"STATE", ftInteger, 0}, {"CHANGED", ftString, 8},
                           {"GUID", ftString, 38}});
        Create("DOCLINE.DBF", {{"ID", ftInteger, 0}, {"DOCID", ftInteger, 0}, {"PLU", ftInteger, 0}});
    }
    void Create(const char *name, std::initializer_list<std::tuple<const char *, TFieldType, int>> fields) const
    {
        TTable table;
        table.SetDatabaseName(Dir.path());
        table.SetTableName(QString::fromLatin1(name));
        for (const auto &[field, type, size] : fields)
            table.FieldDefs().Add(QString::fromLatin1(field), type, size);
        table.CreateTable();
    }
    std::unique_ptr<TTable> Open(const char *name) const
    {
        auto table = std::make_unique<TTable>();
        table->SetDatabaseName(Dir.path());
        table->SetTableName(QString::fromLatin1(name));
        table->Open();
        return table;
    }
    // Rows as "field=value" of the given fields, joined by "|", in record order.
    QStringList Rows(const char *name, std::initializer_list<const char *> fields) const
    {
        auto table = Open(name);
        QStringList rows;
        for (table->First(); !table->Eof(); table->Next()) {
            QStringList values;
            for (const char *field : fields)
                values << table->FieldByName(QString::fromLatin1(field)).AsString().trimmed();
            rows << values.join(u'|');
        }
        return rows;
    }
    void Append(const char *name, std::initializer_list<std::pair<const char *, QVariant>> values) const
    {
        auto table = Open(name);
        table->Append();
        for (const auto &[field, value] : values)
            table->FieldByName(QString::fromLatin1(field)).SetValue(value);
        table->Post();
    }
    QByteArray Bytes() const
    {
        QByteArray bytes;
        for (const char *name : {"DOC.DBF", "DOCLINE.DBF"}) {
            QFile file(QDir(Dir.path()).filePath(QString::fromLatin1(name)));
            if (file.open(QIODevice::ReadOnly))
                bytes += file.readAll();
        }
        return bytes;
    }
};

// What an editor holds of a document: its ID (0 new), the version it read, its lines (PLUs),
// and the rows it loaded them from (all when not given).
struct TEdit {
    int ID = 0;
    TDocumentVersion Loaded;
    QList<int> Plus;
    int State = 0;
    QString Stamp = QStringLiteral("1");
    QString Prefix = QStringLiteral("D-");
    std::optional<int> LoadedRows;   // the first n rows of the document only
};

// Saves `edit` in `folder` the way the document writers do; the version written.
TDocumentVersion SaveDoc(const QString &folder, TEdit &edit)
{
    TTable header, lines;
    for (auto [table, name] : {std::pair{&header, "DOC.DBF"}, std::pair{&lines, "DOCLINE.DBF"}}) {
        table->SetDatabaseName(folder);
        table->SetTableName(QString::fromLatin1(name));
        table->Open();
    }
    TKeyGen keys(folder);
    TDocumentSave save(QStringLiteral("save the document"), header);
    save.SetFields(QStringLiteral("ID"), QStringLiteral("STATE"), {QStringLiteral("CHANGED")});
    save.AddLines(lines, QStringLiteral("DOCID"));
    save.Begin();
    const int id = edit.ID == 0 ? save.TakeNumber(keys, KG_CLIENT_OFFER) : edit.ID;
    if (edit.ID != 0)
        save.Hold(id, edit.Loaded, [](int state) { return QStringLiteral("stored in state %1 meanwhile").arg(state); });
    const QString number = save.Number(edit.Prefix, id, QStringLiteral("NUMBER"));
    std::vector<qint64> rows = save.Rows(lines);
    if (edit.LoadedRows && rows.size() > size_t(*edit.LoadedRows))
        rows.resize(size_t(*edit.LoadedRows));
    save.WriteLines(lines, rows, int(edit.Plus.size()), [&](int i, bool) {
        lines.FieldByName(QStringLiteral("PLU")).SetAsInteger(edit.Plus[i]);
    });
    edit.Loaded = save.Commit(edit.State, [&](TTable &h) {
        h.FieldByName(QStringLiteral("NUMBER")).SetAsString(number);
        h.FieldByName(QStringLiteral("CHANGED")).SetAsString(edit.Stamp);
    });
    edit.ID = id;
    return edit.Loaded;
}

QString Failure(const std::function<void()> &work)
{
    try {
        work();
    } catch (const Exception &error) {
        return error.Message().section(u'\n', 0, 0);   // without the table layer's path
    }
    return QString();
}

} // namespace DocumentSaveTests

using namespace DocumentSaveTests;

// The ID is never cut: the prefix gives way at its end, then its digits at the end of what is
// kept; where even the ID does not fit, there is no number.
TEST(DocumentNumbers, Fitted)
{
    struct Case { const char *Prefix; qint64 ID; int Width; const char *Expected; };
    const Case cases[] = {
        {"ORD-", 17, 10, "ORD-17"},
        {"SUPPLIERS-", 1234, 10, "SUPPLI1234"},
        {"ORD12", 1255, 8, "OR1255"},          // "ORD1255" is the number of ID 55
        {"FACT-2026/", 3, 10, "FACT-3"},       // the prefix's digits go with it
        {"2026", 202612345, 10, ""},           // an all-digit prefix the ID starts with
        {"2026", 123456789, 10, "123456789"},
        {"", 12345678901, 10, ""},             // the ID alone is too long
        {"X", 5, 0, "X5"},                     // no width: any length
    };
    for (const Case &c : cases)
        EXPECT_EQ(DocumentSave::FittedNumber(QString::fromLatin1(c.Prefix), c.ID, c.Width), QString::fromLatin1(c.Expected))
            << c.Prefix << " " << c.ID << " in " << c.Width;
}

// A counter prefix must leave two characters of its number field for the ID.
TEST(DocumentNumbers, PrefixRule)
{
    struct Case { const char *Prefix; int Width; bool Refused; };
    const Case cases[] = {
        {"FACT-26/", 10, false}, {"FACT-2026", 10, true}, {"FACT-2026/", 10, true}, {"OFFER2026/", 10, true},
        {"SUPPLIER-INVOICE", 16, true}, {"SUPPLIER-INVOI", 16, false}, {"", 10, false}, {"ANY-LENGTH-AT-ALL", 0, false},
    };
    for (const Case &c : cases) {
        const QString why = DocumentSave::PrefixRefusal(QString::fromLatin1(c.Prefix), c.Width);
        EXPECT_EQ(!why.isEmpty(), c.Refused) << c.Prefix << " in " << c.Width << ": " << why.toStdString();
        if (c.Refused) {
            EXPECT_TRUE(why.contains(QString::fromLatin1(c.Prefix)));
        }
    }
}

// A new document takes its number for good and clears what a killed run left under it; a number
// that does not fit is never cut, and a text too long for its field refuses the save.
TEST(DocumentSave, NewNumberIsTheDocumentsAlone)
{
    TDocFolder folder;
    // Rows under number 1, as a run killed before it took the number for good left them.
    folder.Append("DOC.DBF", {{"ID", 1}, {"NUMBER", "LOST"}});
    folder.Append("DOCLINE.DBF", {{"DOCID", 1}, {"PLU", 999}});
    TEdit edit;
    edit.Plus = {10, 20};
    SaveDoc(folder.Path(), edit);
    EXPECT_EQ(edit.ID, 1);
    EXPECT_EQ(folder.Rows("DOC.DBF", {"ID", "NUMBER", "STATE"}), QStringList{"1|D-1|0"});
    EXPECT_EQ(folder.Rows("DOCLINE.DBF", {"DOCID", "PLU"}), (QStringList{"1|10", "1|20"}));

    // A text too long for its field refuses the save before anything is written; the number it
    // took stays a gap, never one that the next document takes as well.
    const QByteArray before = folder.Bytes();
    TEdit stamped;
    stamped.Plus = {40};
    stamped.Stamp = QStringLiteral("123456789");   // CHANGED holds 8
    EXPECT_EQ(Failure([&] { SaveDoc(folder.Path(), stamped); }),
              "Can not save the document. Reason: DOC.DBF: The text \"123456789\" is longer than the 8 characters of CHANGED.");
    EXPECT_EQ(folder.Bytes(), before);
    TEdit next;
    next.Plus = {50};
    SaveDoc(folder.Path(), next);
    EXPECT_EQ(next.ID, 3);   // 2 went with the refused save
}

// Line i goes into the document's i-th row, surplus rows go, missing ones are appended; rows its
// editor did not load stay as they are.
TEST(DocumentSave, LinesByPositionKeepRowsNotLoaded)
{
    TDocFolder folder;
    TEdit edit;
    edit.Plus = {10, 20, 30};
    SaveDoc(folder.Path(), edit);
    folder.Append("DOCLINE.DBF", {{"DOCID", 99}, {"PLU", 990}});   // another document's
    struct Case { const char *Name; QList<int> Plus; std::optional<int> Loaded; QStringList Expected; };
    const Case cases[] = {
        {"fewer lines", {11}, {}, {"1|11", "99|990"}},
        {"more lines", {12, 22, 32}, {}, {"1|12", "99|990", "1|22", "1|32"}},
        {"the last row not loaded", {13, 23}, 2, {"1|13", "99|990", "1|23", "1|32"}},
        {"one loaded, three lines", {14, 24, 34}, 1, {"1|14", "99|990", "1|23", "1|32", "1|24", "1|34"}},
    };
    for (const Case &c : cases) {
        edit.Plus = c.Plus;
        edit.LoadedRows = c.Loaded;
        SaveDoc(folder.Path(), edit);
        EXPECT_EQ(folder.Rows("DOCLINE.DBF", {"DOCID", "PLU"}), c.Expected) << c.Name;
    }
}

// A copy whose header is no longer the stored one (its state or its stamp changed elsewhere) is
// refused with the reason, as is a row another program holds; nothing is written. The same copy
// saves once it is the stored one again.
TEST(DocumentSave, StaleCopyRefused)
{
    struct Case {
        const char *Name;
        std::function<void(TDocFolder &)> Meanwhile;
        const char *Refusal;
    };
    std::unique_ptr<TestSupport::TTillRecordLock> till;
    const Case cases[] = {
        {"state changed", [](TDocFolder &f) { auto t = f.Open("DOC.DBF"); t->First(); t->Edit(); t->FieldByName("STATE").SetAsInteger(1); t->Post(); },
         "Can not save the document. Reason: DOC.DBF: stored in state 1 meanwhile"},
        {"stamp changed", [](TDocFolder &f) { auto t = f.Open("DOC.DBF"); t->First(); t->Edit(); t->FieldByName("CHANGED").SetAsString("2"); t->Post(); },
         "Can not save the document. Reason: DOC.DBF: stored in state 0 meanwhile"},
        {"a line held by a till",
         [&till](TDocFolder &f) { till = std::make_unique<TestSupport::TTillRecordLock>(QDir(f.Path()).filePath("DOCLINE.DBF"), 2); },
         "Can not save the document. Reason: DOCLINE.DBF: Record locked by another user."},
    };
    for (const Case &c : cases) {
        TDocFolder folder;
        TEdit edit;
        edit.Plus = {10, 20};
        SaveDoc(folder.Path(), edit);
        TEdit copy = edit;
        c.Meanwhile(folder);
        const QByteArray before = folder.Bytes();
        copy.Plus = {11};
        EXPECT_EQ(Failure([&] { SaveDoc(folder.Path(), copy); }), QString::fromLatin1(c.Refusal)) << c.Name;
        EXPECT_EQ(folder.Bytes(), before) << c.Name;
        till.reset();
    }
    // Unchanged elsewhere: saved, and the copy's version follows each save.
    TDocFolder folder;
    TEdit edit;
    edit.Plus = {10};
    SaveDoc(folder.Path(), edit);
    for (const char *stamp : {"2", "3"}) {
        edit.Stamp = QString::fromLatin1(stamp);
        EXPECT_EQ(Failure([&] { SaveDoc(folder.Path(), edit); }), QString()) << stamp;
    }
    EXPECT_EQ(folder.Rows("DOC.DBF", {"ID", "CHANGED"}), QStringList{"1|3"});
}

// The header, with the state the tills act on, is written after every line: a reader that takes
// no lock and finds the new state finds every line of the document with it, at every write.
TEST(DocumentSave, HeaderLastAtEveryWrite)
{
    TDocFolder fixture;
    TEdit stored;
    stored.Plus = {10, 20, 30};
    SaveDoc(fixture.Path(), stored);
    QTemporaryDir work;
    const auto runs = KillHarness::AtEveryWrite(fixture.Path(), work.path(), [stored](const QString &folder) mutable {
        stored.Plus = {11, 21};
        stored.State = 1;
        stored.Stamp = QStringLiteral("2");
        SaveDoc(folder, stored);
    });
    ASSERT_GT(runs.size(), 3u);
    // As the copies lie after the kill, before any open finishes the change.
    const auto seen = KillHarness::ReadTables(KillHarness::Folders(runs));
    const QStringList finalLines = seen.back().value("DOCLINE.DBF");
    EXPECT_EQ(finalLines.size(), 2);
    int newState = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        const QStringList header = seen[i].value("DOC.DBF");
        ASSERT_EQ(header.size(), 1) << runs[i].KilledBefore;
        if (header[0].section(u'|', 2, 2) == "1") {
            ++newState;
            EXPECT_EQ(seen[i].value("DOCLINE.DBF"), finalLines) << "killed before write " << runs[i].KilledBefore;
        }
    }
    EXPECT_GE(newState, 1);
    EXPECT_LT(newState, int(seen.size()));
}

// A side document's mark is made from its source and its kind alone, and finds that document and
// no other, whatever number the others carry.
TEST(DocumentSave, SideMarks)
{
    const QUuid delivery = QUuid::fromString(QStringLiteral("{6F1C1A2E-0B7D-4E55-9D3A-1B2C3D4E5F60}"));
    const QUuid other = QUuid::fromString(QStringLiteral("{6F1C1A2E-0B7D-4E55-9D3A-1B2C3D4E5F61}"));
    const QUuid mark = DocumentSave::SideMark(delivery, QStringLiteral("order"));
    EXPECT_EQ(mark, DocumentSave::SideMark(delivery, QStringLiteral("order")));
    EXPECT_NE(mark, DocumentSave::SideMark(delivery, QStringLiteral("delivery")));
    EXPECT_NE(mark, DocumentSave::SideMark(other, QStringLiteral("order")));

    TDocFolder folder;
    folder.Append("DOC.DBF", {{"ID", 1}, {"NUMBER", "1"}, {"GUID", DocumentSave::GuidText(QUuid::createUuid())}});
    folder.Append("DOC.DBF", {{"ID", 2}, {"NUMBER", "1"}, {"GUID", DocumentSave::GuidText(mark).toLower()}});
    auto header = folder.Open("DOC.DBF");
    EXPECT_EQ(DocumentSave::MarkedDocument(*header, mark), 2);
    EXPECT_EQ(DocumentSave::MarkedDocument(*header, DocumentSave::SideMark(other, QStringLiteral("order"))), 0);
    EXPECT_EQ(DocumentSave::MarkedDocument(*header, QUuid()), 0);
}

// A kept document's header row stays locked across the saves made through its table, so another
// program (or another table of this one) finds it held and a till's engine can not lock it; an
// inner keep leaves it to the outer; once the keep goes, the row is had with its state as stored.
TEST(DocumentSave, AKeptDocumentStaysHeldAcrossItsSaves)
{
    TDocFolder folder;
    TEdit edit;
    edit.Plus = {10};
    SaveDoc(folder.Path(), edit);
    auto header = folder.Open("DOC.DBF");
    auto elsewhere = folder.Open("DOC.DBF");
    const auto heldElsewhere = [&] {
        TDocumentKeep other(*elsewhere);
        TestSupport::TTillRecordLock till(QDir(folder.Path()).filePath("DOC.DBF"), 1);
        return other.Keep(edit.ID) == TDocumentKeep::TResult::HeldElsewhere && !till.Held;
    };
    const auto store = [&](int state) {
        TDocumentSave save(QStringLiteral("store the state"), *header);
        save.Begin();
        ASSERT_TRUE(save.Hold(edit.ID, {}, {}));
        save.Commit(state, [](TTable &) {});
    };

    TDocumentKeep keep(*header);
    ASSERT_EQ(keep.Keep(edit.ID), TDocumentKeep::TResult::Kept);
    EXPECT_EQ(keep.StoredState(), 0);
    EXPECT_TRUE(heldElsewhere());
    for (const int state : {3, 1}) {
        store(state);
        EXPECT_TRUE(heldElsewhere()) << state;
    }
    {
        TDocumentKeep inner(*header);
        EXPECT_EQ(inner.Keep(edit.ID), TDocumentKeep::TResult::Kept);
    }
    EXPECT_TRUE(heldElsewhere());
    EXPECT_EQ(keep.Keep(99), TDocumentKeep::TResult::Missing);
    EXPECT_FALSE(heldElsewhere());

    TDocumentKeep other(*elsewhere);
    ASSERT_EQ(other.Keep(edit.ID), TDocumentKeep::TResult::Kept);
    EXPECT_EQ(other.StoredState(), 1);
    other.Release();
    EXPECT_EQ(folder.Rows("DOC.DBF", {"ID", "STATE"}), QStringList{"1|1"});
}
