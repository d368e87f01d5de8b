#pragma once
#include "platform/db/DbError.h"
#include "platform/db/DbfFormat.h"
#include "platform/db/DbfTableFile.h"
#include "platform/db/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

// Large .DBF files for the benchmarks, written in one go with the layer's own value encoders and
// kept in <temp>/<folderName> between runs (written again when the record count differs).
inline QString BenchTable(const QString &folderName, const QString &tableName, const TFieldDefs &fields, int records,
                          const std::function<void(TTableFile &, char *, int)> &fill)
{
    const QString folder = QDir::temp().filePath(folderName);
    QDir().mkpath(folder);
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
