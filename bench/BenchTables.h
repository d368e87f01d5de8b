#pragma once
#include "platform/db/DbError.h"
#include "platform/db/DbfFormat.h"
#include "platform/db/DbfTableFile.h"
#include "platform/db/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <memory>

// The folder a benchmark program writes its generated files into: the run's own folder when
// tools/bench names one in TALLRIC_BENCH_DIR (so that the peers read the same files), else a
// private temporary folder that goes with the process. Never a fixed shared path: two runs at
// once must not read each other's half-written tables.
inline QString BenchFolder(const QString &name)
{
    static std::unique_ptr<QTemporaryDir> own;
    QString base = qEnvironmentVariable("TALLRIC_BENCH_DIR");
    if (base.isEmpty()) {
        if (!own)
            own = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("tallric-bench-XXXXXX")));
        base = own->path();
    }
    const QString folder = base + u'/' + name;
    QDir().mkpath(folder);
    return folder;
}

// Large .DBF files for the benchmarks, written in one go with the layer's own value encoders and
// kept in BenchFolder(folderName) for the run (written again when the record count differs).
inline QString BenchTable(const QString &folderName, const QString &tableName, const TFieldDefs &fields, int records,
                          const std::function<void(TTableFile &, char *, int)> &fill)
{
    const QString folder = BenchFolder(folderName);
    const QString path = folder + u'/' + tableName;
    if (QFileInfo::exists(path)) {
        try {
            TTableOpenOptions options;
            options.ReadOnly = true;
            if (TDbfTableFile::Open(path, options)->RecordCount() == records)
                return path;
        } catch (const EDatabaseError &) {
            // written by an older build or cut short: write it again
        }
        QFile::remove(path);
    }
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(tableName);
    table.FieldDefs() = fields;
    table.CreateTable();
    TTableOpenOptions options;
    options.Exclusive = true;
    auto file = TDbfTableFile::Open(path, options);
    const qint64 headerLength = QFileInfo(path).size() - 1;
    QFile out(path);
    out.open(QIODevice::ReadWrite);
    out.seek(headerLength);
    QByteArray chunk;
    QByteArray record(file->RecordSize(), ' ');
    for (int i = 0; i < records; ++i) {
        fill(*file, record.data(), i);
        chunk.append(record);
        if (chunk.size() > 8 * 1024 * 1024 || i == records - 1) {
            out.write(chunk);
            chunk.clear();
        }
    }
    out.write("\x1A", 1);
    out.seek(1);
    out.write(Dbf::DateAndCount(quint32(records), QDate::currentDate()));
    out.close();
    return path;
}
