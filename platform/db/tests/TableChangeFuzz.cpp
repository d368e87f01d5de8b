// libFuzzer target: change records and their notes lie in folders that every station and till can
// write, so the recovery reads them as outside input. Whatever the bytes, a record is finished or
// set aside (never left waiting), nothing outside the program's folders is written, and no file is
// renamed or removed but in the folders of records. Built only with -DTALLRIC_FUZZ=ON and clang
// (docs/db-layer.md).
//
// The first byte of an input says what it is (its value modulo 4):
//   0  a record body, stored in data's folder of records behind the magic and the body's SHA-1,
//      so that mutations reach the reader and the recovery instead of the checksum;
//   1  a record file as it stands, in data's folder of records;
//   2  a note in other's folder of records: two bytes (little endian) give the note's length, the
//      note follows, and what is left, when anything, is a record body stored in data's folder;
//   3  a record body, as 0, in other's folder of records.
// With TALLRIC_FUZZ_WRITE_SEEDS=<folder> the target writes its seed corpus there and ends.
#include "platform/db/DbError.h"
#include "platform/db/DbLog.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/db/TableChangeRecord.h"
#include "platform/db/TableFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace TableChangeDetail;

enum TInputKind : std::uint8_t { BodyInData = 0, RawInData = 1, NoteInOther = 2, BodyInOther = 3, InputKinds = 4 };

const char Magic[] = "TALLRIC-CHANGE-2";
const QString RecordName = QStringLiteral("1-1-1");

// --- files as the target sees them: names, kinds, bytes -------------------------------------------

struct TEntry {
    char Type = 0;          // 'f' file, 'd' folder, 'l' link, '?' anything else
    QByteArray Bytes;       // a file's bytes, a link's target
    ino_t Inode = 0;
};
using TTree = std::map<std::string, TEntry>;

QByteArray ReadBytes(const std::string &path)
{
    QByteArray bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return bytes;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

bool WriteBytes(const std::string &path, const QByteArray &bytes)
{
    // In place: a file with two names keeps both.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return false;
    const bool whole = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return whole;
}

// Every name below `root` (links not followed), relative to it.
void Walk(const std::string &root, const std::string &relative, TTree &tree)
{
    DIR *dir = ::opendir((root + relative).c_str());
    if (!dir)
        return;
    while (const dirent *item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = relative + "/" + name;
        struct stat info {};
        if (::lstat((root + path).c_str(), &info) != 0)
            continue;
        TEntry entry;
        entry.Inode = info.st_ino;
        if (S_ISREG(info.st_mode)) {
            entry.Type = 'f';
            entry.Bytes = ReadBytes(root + path);
        } else if (S_ISDIR(info.st_mode)) {
            entry.Type = 'd';
        } else if (S_ISLNK(info.st_mode)) {
            entry.Type = 'l';
            char target[4096];
            const ssize_t n = ::readlink((root + path).c_str(), target, sizeof target);
            entry.Bytes = QByteArray(target, n > 0 ? qsizetype(n) : 0);
        } else {
            entry.Type = '?';
        }
        tree[path] = entry;
        if (entry.Type == 'd')
            Walk(root, path, tree);
    }
    ::closedir(dir);
}

bool InRecordFolder(const std::string &path)
{
    return path.find("/.tallric-changes") != std::string::npos;
}

void RemoveTree(const std::string &path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode)) {
        if (DIR *dir = ::opendir(path.c_str())) {
            while (const dirent *item = ::readdir(dir))
                if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
                    RemoveTree(path + "/" + item->d_name);
            ::closedir(dir);
        }
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

// --- the store ------------------------------------------------------------------------------------

void CreateTable(const QString &folder, const QString &name, const TFieldDefs &fields, int level = 3,
                 const TIndexDefs &indexes = TIndexDefs())
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.SetTableLevel(level);
    table.FieldDefs() = fields;
    table.IndexDefs() = indexes;
    table.CreateTable();
}

std::unique_ptr<TTable> OpenTable(const QString &folder, const QString &name)
{
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    table->Open();
    return table;
}

void CreateHeader(const QString &folder)
{
    TFieldDefs header;
    header.Add(QStringLiteral("ID"), ftInteger);
    header.Add(QStringLiteral("NAME"), ftString, 20);
    header.Add(QStringLiteral("STATE"), ftSmallint);
    CreateTable(folder, QStringLiteral("HEAD.DBF"), header);
    auto head = OpenTable(folder, QStringLiteral("HEAD.DBF"));
    for (int id : {1, 2}) {
        head->Append();
        head->FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        head->FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Count %1").arg(id));
        head->FieldByName(QStringLiteral("STATE")).SetAsInteger(0);
        head->Post();
    }
}

// data: a header with a state (also named SAME.DBF through a hard link), its lines, a keyed
// Paradox stock, a link to outside's header and a link to the outside folder. other: a log the
// program knows. outside: a header and a plain file that nothing may touch.
struct TStore {
    QTemporaryDir Root;
    QString Data, Other, Outside;
    std::string RootPath;
    TTree Pristine;
    QStringList Log;        // what the table layer logged for the input at hand

    TStore()
    {
        if (!Root.isValid())
            Fail("the store's temporary folder can not be made");
        RootPath = Root.path().toStdString();
        Data = Root.filePath(QStringLiteral("data"));
        Other = Root.filePath(QStringLiteral("other"));
        Outside = Root.filePath(QStringLiteral("outside"));
        for (const QString &folder : {Data, Other, Outside})
            QDir().mkpath(folder);
        SetDbLogSink([this](const QString &text) { Log << text; });

        CreateHeader(Data);
        TFieldDefs lines;
        lines.Add(QStringLiteral("DOC"), ftInteger);
        lines.Add(QStringLiteral("PLU"), ftInteger);
        lines.Add(QStringLiteral("QTY"), ftInteger);
        lines.Add(QStringLiteral("NOTE"), ftString, 10);
        CreateTable(Data, QStringLiteral("LINES.DBF"), lines);
        auto line = OpenTable(Data, QStringLiteral("LINES.DBF"));
        for (const auto &[doc, plu, qty] : {std::tuple{1, 100, 5}, {1, 200, 7}, {2, 300, 9}, {1, 400, 1}}) {
            line->Append();
            line->FieldByName(QStringLiteral("DOC")).SetAsInteger(doc);
            line->FieldByName(QStringLiteral("PLU")).SetAsInteger(plu);
            line->FieldByName(QStringLiteral("QTY")).SetAsInteger(qty);
            line->FieldByName(QStringLiteral("NOTE")).SetAsString(QStringLiteral("stored"));
            line->Post();
        }
        TFieldDefs stock;
        stock.Add(QStringLiteral("PLU"), ftInteger);
        stock.Add(QStringLiteral("QTY"), ftInteger);
        TIndexDefs key;
        key.Add(QString(), QStringLiteral("PLU"), ixPrimary);
        CreateTable(Data, QStringLiteral("STOCK.DB"), stock, 7, key);
        auto stockTable = OpenTable(Data, QStringLiteral("STOCK.DB"));
        for (const auto &[plu, qty] : {std::pair{100, 50}, {200, 70}, {300, 90}}) {
            stockTable->Append();
            stockTable->FieldByName(QStringLiteral("PLU")).SetAsInteger(plu);
            stockTable->FieldByName(QStringLiteral("QTY")).SetAsInteger(qty);
            stockTable->Post();
        }
        TFieldDefs log;
        log.Add(QStringLiteral("TEXT"), ftString, 30);
        CreateTable(Other, QStringLiteral("LOG.DBF"), log);
        auto logTable = OpenTable(Other, QStringLiteral("LOG.DBF"));
        logTable->Append();
        logTable->FieldByName(QStringLiteral("TEXT")).SetAsString(QStringLiteral("opened"));
        logTable->Post();
        CreateHeader(Outside);
        WriteBytes(Path(Outside, "secret.txt"), "not a table");

        const auto native = [](const QString &path) { return path.toLocal8Bit(); };
        if (::link(native(Data + QStringLiteral("/HEAD.DBF")), native(Data + QStringLiteral("/SAME.DBF"))) != 0
            || ::symlink(native(Outside + QStringLiteral("/HEAD.DBF")), native(Data + QStringLiteral("/LINK.DBF"))) != 0
            || ::symlink(native(Outside), native(Data + QStringLiteral("/linked"))) != 0)
            Fail("the store's links can not be made");

        TableChanges::AddKnownFolder(Data);
        TableChanges::AddKnownFolder(Other);
        Walk(RootPath, std::string(), Pristine);
        Log.clear();
    }

    static std::string Path(const QString &folder, const char *name)
    {
        return (folder + u'/' + QString::fromLatin1(name)).toStdString();
    }

    [[noreturn]] void Fail(const std::string &what)
    {
        std::fprintf(stderr, "fuzz_table_change: %s\n", what.c_str());
        for (const QString &line : Log)
            std::fprintf(stderr, "  log: %s\n", line.toLocal8Bit().constData());
        __builtin_trap();
    }

    void WriteRecordFile(const QString &folder, const QString &name, const QByteArray &bytes)
    {
        const QString records = TableChanges::RecordFolder(folder);
        ::mkdir(records.toLocal8Bit().constData(), 0777);
        if (!WriteBytes((records + u'/' + name).toStdString(), bytes))
            Fail("the input can not be written");
    }

    // What must hold after any input.
    void Check()
    {
        for (const QString &folder : {Data, Other, Outside})
            if (TableChanges::Pending(folder) && !KnownWait())
                Fail("a record or note waits in " + folder.toStdString());
        TTree now;
        Walk(RootPath, std::string(), now);
        for (const auto &[path, was] : Pristine) {
            if (InRecordFolder(path))
                continue;
            const auto it = now.find(path);
            if (it == now.end())
                Fail(path + " is gone");
            const TEntry &is = it->second;
            if (is.Type != was.Type || (is.Type == 'l' && is.Bytes != was.Bytes))
                Fail(path + " is another kind of file now, or leads elsewhere");
            if (path.rfind("/outside", 0) == 0 && is.Bytes != was.Bytes)
                Fail(path + " was written");
        }
        for (const auto &[path, is] : now)
            if (!InRecordFolder(path) && Pristine.find(path) == Pristine.end())
                Fail(path + " was made");
        if (now["/data/HEAD.DBF"].Inode != now["/data/SAME.DBF"].Inode)
            Fail("the header's two names are two files now");
        // A record is set aside inside its own folder only, and sets aside before it writes.
        bool setAside = false;
        for (const auto &[path, is] : now) {
            if (InRecordFolder(path) && path.rfind("/outside", 0) == 0)
                Fail(path + " was made");
            setAside = setAside || (InRecordFolder(path) && path.find(".chg.aside") != std::string::npos);
        }
        if (setAside)
            for (const auto &[path, was] : Pristine)
                if (was.Type == 'f' && now[path].Bytes != was.Bytes)
                    Fail(path + " was written by a record that was set aside");

        // The tables a recovery wrote (the others read as they were made).
        const auto written = [&](const std::string &path) { return now[path].Bytes != Pristine[path].Bytes; };
        if (written("/data/HEAD.DBF"))
            ReadTable(Data, QStringLiteral("HEAD.DBF"));
        if (written("/data/LINES.DBF"))
            ReadTable(Data, QStringLiteral("LINES.DBF"));
        if (written("/data/STOCK.DB") || written("/data/STOCK.PX"))
            ReadTable(Data, QStringLiteral("STOCK.DB"));
        if (written("/other/LOG.DBF"))
            ReadTable(Other, QStringLiteral("LOG.DBF"));
    }

    // Faults already reported, named by TALLRIC_FUZZ_KNOWN_WAIT (texts of the log lines that say
    // why a record waits, separated by "|"), so that a run goes on looking for others.
    bool KnownWait() const
    {
        static const QStringList known = qEnvironmentVariable("TALLRIC_FUZZ_KNOWN_WAIT").split(u'|', Qt::SkipEmptyParts);
        return std::any_of(Log.cbegin(), Log.cend(), [](const QString &line) {
            return std::any_of(known.cbegin(), known.cend(), [&](const QString &text) { return line.contains(text); });
        });
    }

    // A table a recovery wrote still opens, reads and matches its index files.
    void ReadTable(const QString &folder, const QString &name)
    {
        QStringList problems;
        try {
            TTable table;
            table.SetDatabaseName(folder);
            table.SetTableName(name);
            table.Open();
            QString text;
            for (table.First(); !table.Eof(); table.Next())
                for (int i = 0; i < table.FieldCount(); ++i) {
                    try {
                        table.Fields(i).ReadString(text);
                    } catch (const EDBEngineError &) {
                        // A value that does not read is the field's to report, not a fault.
                    }
                }
            problems = table.CheckIndexFiles();
        } catch (const std::exception &error) {
            Fail(name.toStdString() + " does not read: " + error.what());
        }
        if (!problems.isEmpty())
            Fail(name.toStdString() + "'s index files do not match it: " + problems.join(QStringLiteral("; ")).toStdString());
    }

    // Back to the pristine store: tables written in place, folders of records removed.
    void Reset()
    {
        for (const QString &folder : {Data, Other, Outside})
            RemoveTree(TableChanges::RecordFolder(folder).toStdString());
        for (const auto &[path, was] : Pristine) {
            if (was.Type != 'f' || InRecordFolder(path))
                continue;
            if (ReadBytes(RootPath + path) != was.Bytes && !WriteBytes(RootPath + path, was.Bytes))
                Fail(path + " can not be restored");
        }
        Log.clear();
    }
};

TStore &Store()
{
    static TStore store;
    return store;
}

QByteArray Sealed(const QByteArray &body)
{
    return QByteArray(Magic, sizeof Magic - 1) + QCryptographicHash::hash(body, QCryptographicHash::Sha1) + body;
}

// --- the seeds ------------------------------------------------------------------------------------

QByteArray Input(TInputKind kind, const QByteArray &bytes)
{
    return QByteArray(1, char(kind)) + bytes;
}

// A body as the target takes it: the record without its magic and checksum.
QByteArray Body(const TStoredChange &change)
{
    return Encode(change).mid(qsizetype(sizeof Magic - 1) + 20);
}

QByteArray Note(const QByteArray &note, const QByteArray &body = QByteArray())
{
    char length[2];
    qToLittleEndian(quint16(note.size()), length);
    return Input(NoteInOther, QByteArray(length, 2) + note + body);
}

// Images of a table's rows: the current bytes of record `recNo`, and the same with `change` made.
struct TImages {
    QByteArray Old, New;
};

TImages Edited(const QString &folder, const QString &name, qint64 recNo, const std::function<void(TTable &)> &change)
{
    auto table = OpenTable(folder, name);
    const int size = table->File()->RecordSize();
    table->SetRecNo(recNo);
    TImages images{QByteArray(table->File()->Record(recNo), size), QByteArray()};
    table->Edit();
    change(*table);
    images.New = QByteArray(table->CurrentRecord(), size);
    table->Cancel();
    return images;
}

QByteArray Appended(const QString &folder, const QString &name, const std::function<void(TTable &)> &values)
{
    auto table = OpenTable(folder, name);
    table->Append();
    values(*table);
    const QByteArray image(table->CurrentRecord(), table->File()->RecordSize());
    table->Cancel();
    return image;
}

void StateOne(TTable &table)
{
    table.FieldByName(QStringLiteral("STATE")).SetAsInteger(1);
}

// Header 1 takes state 1 and a third header comes: the change a killed writer could have left.
TStoredChange HeaderChange(const TStore &store)
{
    TStoredChange change;
    change.Description = QStringLiteral("made up");
    change.Pid = 1;
    change.Folders << QString();
    change.Tables.push_back({0, QStringLiteral("HEAD.DBF")});
    const TImages state = Edited(store.Data, QStringLiteral("HEAD.DBF"), 1, StateOne);
    change.Rows.push_back({KindModify, 0, 1, state.Old, state.New});
    change.Rows.push_back({KindAppend, 0, 3, QByteArray(), Appended(store.Data, QStringLiteral("HEAD.DBF"), [](TTable &t) {
                               t.FieldByName(QStringLiteral("ID")).SetAsInteger(3);
                               t.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Count 3"));
                           })});
    return change;
}

// Document 1 accepted over every table of data: two new lines, line 1's quantity, line 4 deleted
// with who deleted it, stock 100 changed and 500 new, stock 300 gone, the header's state last.
TStoredChange DocumentChange(const TStore &store)
{
    TStoredChange change;
    change.Description = QStringLiteral("document 1 accepted");
    change.Pid = 2;
    change.MadeMs = 1700000000000;
    change.Folders << QString();
    change.Tables = {{0, QStringLiteral("HEAD.DBF")}, {0, QStringLiteral("LINES.DBF")}, {0, QStringLiteral("STOCK.DB")}};
    const QString lines = QStringLiteral("LINES.DBF"), stock = QStringLiteral("STOCK.DB");
    for (const int plu : {500, 600})
        change.Rows.push_back({KindAppend, 1, plu / 100, QByteArray(), Appended(store.Data, lines, [plu](TTable &t) {
                                   t.FieldByName(QStringLiteral("DOC")).SetAsInteger(1);
                                   t.FieldByName(QStringLiteral("PLU")).SetAsInteger(plu);
                                   t.FieldByName(QStringLiteral("QTY")).SetAsInteger(plu / 100);
                                   t.FieldByName(QStringLiteral("NOTE")).SetAsString(QStringLiteral("new"));
                               })});
    const TImages qty = Edited(store.Data, lines, 1, [](TTable &t) { t.FieldByName(QStringLiteral("QTY")).SetAsInteger(8); });
    change.Rows.push_back({KindModify, 1, 1, qty.Old, qty.New});
    const TImages deleted =
        Edited(store.Data, lines, 4, [](TTable &t) { t.FieldByName(QStringLiteral("NOTE")).SetAsString(QStringLiteral("by 7")); });
    change.Rows.push_back({KindDelete, 1, 4, deleted.Old, deleted.New});
    const TImages count = Edited(store.Data, stock, 1, [](TTable &t) { t.FieldByName(QStringLiteral("QTY")).SetAsInteger(45); });
    change.Rows.push_back({KindModify, 2, 1, count.Old, count.New});
    change.Rows.push_back({KindAppend, 2, 0, QByteArray(), Appended(store.Data, stock, [](TTable &t) {
                               t.FieldByName(QStringLiteral("PLU")).SetAsInteger(500);
                               t.FieldByName(QStringLiteral("QTY")).SetAsInteger(5);
                           })});
    const TImages gone = Edited(store.Data, stock, 3, [](TTable &) {});
    change.Rows.push_back({KindDelete, 2, 3, gone.Old, QByteArray()});
    const TImages state = Edited(store.Data, QStringLiteral("HEAD.DBF"), 1, StateOne);
    change.Rows.push_back({KindModify, 0, 1, state.Old, state.New});
    return change;
}

// A change over data and other, its record in `own` (the other folder named relative to it).
TStoredChange TwoFolderChange(const TStore &store, bool inData)
{
    TStoredChange change = HeaderChange(store);
    change.Rows.pop_back();
    change.Folders = inData ? QStringList{QString(), QStringLiteral("../other")} : QStringList{QString(), QStringLiteral("../data")};
    const quint32 log = inData ? 1 : 0, head = inData ? 0 : 1;
    change.Tables = {{0, QString()}, {1, QString()}};
    change.Tables[log].Name = QStringLiteral("LOG.DBF");
    change.Tables[head].Name = QStringLiteral("HEAD.DBF");
    change.Rows[0].Table = head;
    const QByteArray entry = Appended(store.Other, QStringLiteral("LOG.DBF"), [](TTable &t) {
        t.FieldByName(QStringLiteral("TEXT")).SetAsString(QStringLiteral("document 1"));
    });
    change.Rows.insert(change.Rows.begin(), TStoredRow{KindAppend, log, 2, QByteArray(), entry});
    return change;
}

void WriteSeeds(const TStore &store, const QString &folder)
{
    QDir().mkpath(folder);
    std::map<QString, QByteArray> seeds;
    const auto header = [&](const std::function<void(TStoredChange &)> &edit) {
        TStoredChange change = HeaderChange(store);
        edit(change);
        return Input(BodyInData, Body(change));
    };
    const TStoredChange valid = HeaderChange(store);
    seeds["finished-header"] = Input(BodyInData, Body(valid));
    seeds["finished-document"] = Input(BodyInData, Body(DocumentChange(store)));
    seeds["finished-two-folders"] = Input(BodyInData, Body(TwoFolderChange(store, true)));
    seeds["finished-from-other"] = Input(BodyInOther, Body(TwoFolderChange(store, false)));
    seeds["finished-raw"] = Input(RawInData, Encode(valid));
    seeds["table-leads-up"] = header([](TStoredChange &c) { c.Tables[0].Name = QStringLiteral("../outside/HEAD.DBF"); });
    seeds["table-absolute"] = header([&](TStoredChange &c) { c.Tables[0].Name = store.Outside + QStringLiteral("/HEAD.DBF"); });
    seeds["table-link"] = header([](TStoredChange &c) { c.Tables[0].Name = QStringLiteral("LINK.DBF"); });
    seeds["table-missing"] = header([](TStoredChange &c) { c.Tables[0].Name = QStringLiteral("GONE.DBF"); });
    seeds["table-index-file"] = header([](TStoredChange &c) { c.Tables[0].Name = QStringLiteral("STOCK.PX"); });
    seeds["table-named-twice"] = header([](TStoredChange &c) {
        c.Tables.push_back({0, QStringLiteral("head.dbf")});
        c.Rows[1].Table = 1;
    });
    seeds["table-hard-link"] = header([](TStoredChange &c) {
        c.Tables.push_back({0, QStringLiteral("SAME.DBF")});
        c.Rows[1].Table = 1;
    });
    const auto elsewhere = [&](const QString &named) {
        return header([named](TStoredChange &c) {
            c.Folders << named;
            c.Tables[0].Folder = 1;
        });
    };
    seeds["folder-link"] = elsewhere(QStringLiteral("linked"));
    seeds["folder-outside"] = elsewhere(QStringLiteral("../outside"));
    seeds["folder-absolute"] = elsewhere(store.Outside);
    seeds["folder-own-twice"] = elsewhere(QStringLiteral("."));
    seeds["folder-of-records"] = elsewhere(QStringLiteral(".tallric-changes"));
    seeds["images-short"] = header([](TStoredChange &c) {
        for (TStoredRow &row : c.Rows) {
            row.Old.chop(row.Old.isEmpty() ? 0 : 1);
            row.New.chop(1);
        }
    });
    seeds["images-paradox-long"] = Input(BodyInData, [&] {
        TStoredChange c = DocumentChange(store);
        for (TStoredRow &row : c.Rows)
            if (row.Table == 2) {
                row.Old += row.Old.isEmpty() ? "" : "x";
                row.New += row.New.isEmpty() ? "" : "x";
            }
        return Body(c);
    }());
    seeds["row-beyond"] = header([](TStoredChange &c) { c.Rows[0].RecNo = 50; });
    seeds["row-append-far"] = header([](TStoredChange &c) { c.Rows[1].RecNo = 4000000000; });
    seeds["rows-huge-count"] = Input(BodyInData, [&] {
        TStoredChange c = valid;
        c.Rows.clear();
        QByteArray body = Body(c);
        body.replace(body.size() - 4, 4, QByteArray("\xff\xff\xff\xff", 4));
        return body;
    }());
    seeds["record-cut-short"] = Input(RawInData, Encode(valid).chopped(7));
    seeds["record-spoiled"] = Input(RawInData, [&] {
        QByteArray bytes = Encode(valid);
        bytes[bytes.size() - 3] = char(bytes[bytes.size() - 3] ^ 0x55);
        return bytes;
    }());
    seeds["record-older-form"] = Input(RawInData, QByteArray("TALLRIC-CHANGE-1") + QByteArray(40, '\0'));
    seeds["record-empty"] = Input(RawInData, QByteArray());
    seeds["note-table"] = Note("../data/HEAD.DBF");
    seeds["note-outside"] = Note("../outside");
    seeds["note-linked"] = Note("../data/linked");
    seeds["note-large"] = Note(QByteArray(5000, 'x'));
    seeds["note-file-outside"] = Note("../outside/secret.txt");
    seeds["note-file-outside-up"] = Note("../../outside/secret.txt");
    seeds["note-record-set-aside"] = Note("../data", "x");
    seeds["note-record"] = Note("../data", Body(TwoFolderChange(store, true)));
    seeds["note-record-outside"] = Note("../outside", Body(TwoFolderChange(store, true)));
    for (const auto &[name, bytes] : seeds)
        if (!WriteBytes(QDir(folder).filePath(name).toStdString(), bytes))
            std::fprintf(stderr, "fuzz_table_change: %s can not be written\n", qPrintable(name));
    std::fprintf(stderr, "fuzz_table_change: %zu seeds written to %s\n", seeds.size(), qPrintable(folder));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    TStore &store = Store();
    if (const QByteArray seeds = qgetenv("TALLRIC_FUZZ_WRITE_SEEDS"); !seeds.isEmpty()) {
        WriteSeeds(store, QFile::decodeName(seeds));
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    TStore &store = Store();
    const auto kind = TInputKind(data[0] % InputKinds);
    QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const QString record = RecordName + QStringLiteral(".chg");
    switch (kind) {
    case BodyInData:
        store.WriteRecordFile(store.Data, record, Sealed(rest));
        TableChanges::RecoverFolder(store.Data);
        break;
    case RawInData:
        store.WriteRecordFile(store.Data, record, rest);
        TableChanges::RecoverFolder(store.Data);
        break;
    case BodyInOther:
        store.WriteRecordFile(store.Other, record, Sealed(rest));
        TableChanges::RecoverFolder(store.Other);
        break;
    case NoteInOther: {
        const qsizetype length = rest.size() >= 2 ? std::min<qsizetype>(qFromLittleEndian<quint16>(rest.constData()), rest.size() - 2) : 0;
        const QByteArray note = rest.mid(2, length), body = rest.mid(2 + length);
        store.WriteRecordFile(store.Other, RecordName + QStringLiteral(".ref"), note);
        if (!body.isEmpty())
            store.WriteRecordFile(store.Data, record, Sealed(body));
        TableChanges::RecoverFolder(store.Other);
        TableChanges::RecoverFolder(store.Data);
        break;
    }
    default:
        break;
    }
    // With TALLRIC_FUZZ_SECOND_LOOK set, each folder is looked at once more, as the next open of a
    // table there would: what one look leaves for the next is then no longer reported.
    static const bool secondLook = !qEnvironmentVariableIsEmpty("TALLRIC_FUZZ_SECOND_LOOK");
    if (secondLook)
        for (const QString &folder : {store.Other, store.Data})
            TableChanges::RecoverFolder(folder);
    store.Check();
    static const bool showLog = !qEnvironmentVariableIsEmpty("TALLRIC_FUZZ_LOG");
    if (showLog)
        for (const QString &line : store.Log)
            std::fprintf(stderr, "log: %s\n", qPrintable(line));
    store.Reset();
    return 0;
}
