#pragma once
#include "platform/db/DbLog.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/ParadoxFormat.h"
#include "platform/db/Table.h"
#include "platform/db/TableFile.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <sys/stat.h>

// Texts in test failures as text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Small fixtures shared by the table layer's tests.
namespace DbTest {

// Listens to what the table layer logs while it lives.
struct TDbLogCapture {
    QStringList Lines;
    TDbLogCapture() { SetDbLogSink([this](const QString &text) { Lines << text; }); }
    ~TDbLogCapture() { SetDbLogSink(nullptr); }
    QString Text() const { return Lines.join(u'\n'); }
};

// Creates table `name` in `folder` with the fields and indexes given (a Paradox table with data
// blocks of `blockSize` bytes, 0 for the default).
inline void CreateTable(const QString &folder, const QString &name, const TFieldDefs &fields, int level = 3,
                        const TIndexDefs &indexes = TIndexDefs(), int blockSize = 0)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.SetTableLevel(level);
    table.SetBlockSize(blockSize);
    table.FieldDefs() = fields;
    table.IndexDefs() = indexes;
    table.CreateTable();
}

inline std::unique_ptr<TTable> OpenTable(const QString &folder, const QString &name, bool exclusive = false)
{
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    table->SetExclusive(exclusive);
    table->Open();
    return table;
}

// Fills Paradox table `name` to the most records it holds (TTableFile::RecordLimit): its own
// records, then records made by `fill` (handed a blank record and their count from 0, which must
// put them in key order after the table's own), written block by block in one pass, the index
// files built after. A full table of 65,534 blocks in moments, where appending row by row takes
// long; a megabyte of blocks is held at a time, since every page a test touches first costs.
inline void FillParadoxTable(const QString &folder, const QString &name, const std::function<void(TTableFile &, char *, qint64)> &fill)
{
    {
        auto table = OpenTable(folder, name, true);
        TTableFile &file = *table->File();
        const int recordSize = file.RecordSize(), blockSize = file.BlockSize();
        const qint64 own = file.RecordCount(), count = file.RecordLimit();
        const qint64 perBlock = (blockSize - Px::BlockHeaderSize) / recordSize;
        const qint64 blocks = (count + perBlock - 1) / perBlock;
        QByteArray records;
        for (qint64 n = 1; n <= own; ++n)
            records.append(file.Record(n), recordSize);
        QFile out(file.FileName());
        ASSERT_TRUE(out.open(QIODevice::ReadWrite));
        QByteArray header = out.read(4);
        header += out.read(Px::U16(header.constData() + Px::HHeaderSize) - 4);
        Px::SetBlockCounts(header, count, blocks);
        out.seek(header.size());
        std::vector<char> block(static_cast<size_t>(perBlock * recordSize));
        QByteArray chunk;
        qint64 n = 0;
        for (qint64 b = 0; b < blocks; ++b) {
            const int inBlock = int(qMin(perBlock, count - b * perBlock));
            for (int i = 0; i < inBlock; ++i, ++n) {
                char *record = block.data() + qint64(i) * recordSize;
                if (n < own) {
                    std::memcpy(record, records.constData() + n * recordSize, size_t(recordSize));
                } else {
                    file.InitRecord(record);
                    fill(file, record, n - own);
                }
            }
            chunk += Px::DataBlock(int(b + 1 < blocks ? b + 2 : 0), int(b), block.data(), inBlock, recordSize, blockSize);
            if (chunk.size() >= (1 << 20) || b + 1 == blocks) {
                out.write(chunk);
                chunk.resize(0);
            }
        }
        out.resize(header.size() + blocks * blockSize);
        out.seek(0);
        out.write(header);
    }
    OpenTable(folder, name, true)->RepairIndexFiles();
}

// A table with an ID (N 6), a NAME (C 20) and an AMOUNT (N 10.2), filled with the rows given.
struct TRow {
    int Id;
    const char *Name;
    double Amount;
};
inline void CreateSample(const QString &folder, const QString &name, std::initializer_list<TRow> rows)
{
    TFieldDefs fields;
    fields.Add(QStringLiteral("ID"), ftInteger);
    fields.Add(QStringLiteral("NAME"), ftString, 20);
    TFieldDef amount;
    amount.Name = QStringLiteral("AMOUNT");
    amount.DataType = ftBCD;
    amount.Precision = 10;
    amount.Size = 2;
    fields.Add(amount);
    CreateTable(folder, name, fields);
    auto table = OpenTable(folder, name);
    for (const TRow &row : rows) {
        table->Append();
        table->FieldByName(QStringLiteral("ID")).SetAsInteger(row.Id);
        table->FieldByName(QStringLiteral("NAME")).SetAsString(QString::fromUtf8(row.Name));
        table->FieldByName(QStringLiteral("AMOUNT")).SetAsFloat(row.Amount);
        table->Post();
    }
}

// The IDs of the records the cursor visits from First to Eof.
inline QList<int> Ids(TTable &table, const QString &field = QStringLiteral("ID"))
{
    QList<int> ids;
    for (table.First(); !table.Eof(); table.Next())
        ids << table.FieldByName(field).AsInteger();
    return ids;
}

// A file's size and times of change: any write moves them, where comparing the contents of a
// large file would take the test's time.
inline QString FileStamp(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    return QStringLiteral("%1 %2.%3 %4.%5")
        .arg(st.st_size)
        .arg(st.st_mtim.tv_sec)
        .arg(st.st_mtim.tv_nsec)
        .arg(st.st_ctim.tv_sec)
        .arg(st.st_ctim.tv_nsec);
}

inline QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

inline void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

// Runs Debian's interpreter (`program` with its script option) with a script and arguments;
// returns stdout, or an empty array with `error` filled when it failed.
inline QByteArray RunScript(const QString &program, const QString &option, const QString &script, const QStringList &args,
                            QString *error)
{
    QProcess process;
    process.start(program, QStringList{option, script} + args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QString::fromUtf8(process.readAllStandardError()) + process.errorString();
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

inline QByteArray RunPython(const QString &script, const QStringList &args, QString *error)
{
    return RunScript(QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"), script, args, error);
}

// A table's rows as an independent reader (dbfread) sees them: the fields given joined by "|".
inline QStringList DbfreadRows(const QString &file, const QString &fields)
{
    static const char *const script = R"(
import json, sys
import dbfread
fields = sys.argv[2].split(',')
print(json.dumps([[r[f] for f in fields] for r in dbfread.DBF(sys.argv[1], char_decode_errors='strict')], default=str))
)";
    QString error;
    const QByteArray out = RunPython(QString::fromLatin1(script), {file, fields}, &error);
    EXPECT_FALSE(out.isEmpty()) << error.toStdString();
    QStringList rows;
    for (const QJsonValue row : QJsonDocument::fromJson(out).array()) {
        QStringList values;
        for (const QJsonValue value : row.toArray())
            values << (value.isBool() ? QString::number(value.toBool()) : value.toVariant().toString());
        rows << values.join(u'|');
    }
    return rows;
}

inline QByteArray RunPerl(const QString &script, const QStringList &args, QString *error)
{
    return RunScript(QStringLiteral("/usr/bin/perl"), QStringLiteral("-e"), script, args, error);
}

// The entries of a tag as Perl's XBase::Index reads them: the key in hex and the record number.
inline const char *const MdxDumpScript = R"(
use strict;
use XBase::Index;
my ($file, $tag) = @ARGV;
my $index = XBase::Index->new($file, 'tag' => $tag) or die XBase::Index->errstr;
if ($tag eq '') { print join(',', $index->tags), "\n"; exit; }
$index->prepare_select or die $index->errstr;
while (my ($key, $recno) = $index->fetch) { print unpack('H*', $key), " $recno\n"; }
die $index->errstr if $index->errstr;
)";

#ifdef PXDUMP_PATH
// The records pxlib reads: the first line of its output split at blanks, the field line, then
// one list of values per record.
struct TPxDump {
    QStringList Index;      // with an index: its levels, root block and entries
    QStringList Head;
    QStringList Fields;
    QList<QStringList> Rows;
    // The values of one field, record after record; empty when there is no such field.
    QStringList Column(const char *field) const
    {
        QStringList values;
        for (int i = 0; i < Fields.size(); ++i)
            if (Fields[i].startsWith(QString::fromLatin1(field) + u':'))
                for (const QStringList &row : Rows)
                    values << row[i];
        return values;
    }
};

inline TPxDump PxDump(const QString &path, const QString &index = QString())
{
    QProcess process;
    process.start(QStringLiteral(PXDUMP_PATH), index.isEmpty() ? QStringList{path} : QStringList{"--index", path, index});
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    TPxDump dump;
    QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
    if (!index.isEmpty() && !lines.isEmpty())
        dump.Index = lines.takeFirst().split(u' ');
    if (lines.size() < 2)
        return dump;
    dump.Head = lines.takeFirst().split(u' ');
    dump.Fields = lines.takeFirst().split(u'\t');
    for (const QString &line : lines)
        if (!line.isEmpty())
            dump.Rows.append(line.split(u'\t'));
    return dump;
}
#endif

} // namespace DbTest
