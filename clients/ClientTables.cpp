/*
 * Holds what the client code shares for its tables: reading and changing the mailing-list bits of
 * a record, naming and opening tables, and noticing that a table is full or was changed on disk.
 * The bit functions work on byte arrays alone and touch no table. For changes on disk, the caller
 * keeps a stamp per table, which RefreshClientTableWhenChanged() compares with a new one from
 * ClientTableStamp().
 */
#include "clients/ClientTables.h"

#include "foundation/logging.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/db/TableFile.h"
#include "platform/os/Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <sys/stat.h>

// List 10 is bit 9, so byte 1, bit 1. Little-endian words make this byte count agree with the word
// layout: list 33 is byte 4, the start of the second word. A field too short to hold the bit
// counts as not a member.
bool MailListBit(const QByteArray &bMail, int list)
{
    if (list < 1 || list > MaxMailList)
        return false;
    const int bit = list - 1;
    return bit / 8 < bMail.size() && (std::uint8_t(bMail[bit / 8]) >> (bit % 8)) & 1;
}

void SetMailListBit(QByteArray &bMail, int list, bool member)
{
    if (list < 1 || list > MaxMailList)
        return;
    // A short or empty field is padded with zeros first, so the write below stays inside it and
    // the added lists start without the client.
    if (bMail.size() < MailListBytes)
        bMail.append(QByteArray(MailListBytes - bMail.size(), '\0'));
    const int bit = list - 1;
    const auto mask = char(1 << (bit % 8));
    bMail[bit / 8] = member ? char(bMail[bit / 8] | mask) : char(bMail[bit / 8] & ~mask);
}

std::uint64_t MailListBits(const QByteArray &bMail)
{
    std::uint64_t bits = 0;
    // Going through uint8_t keeps a byte of 0x80 or more from being sign-extended over the higher
    // lists. Missing bytes count as zero.
    for (int i = 0; i < 8 && i < bMail.size(); ++i)
        bits |= std::uint64_t(std::uint8_t(bMail[i])) << (8 * i);
    return bits;
}

QByteArray WithMailListBits(QByteArray bMail, std::uint64_t bits)
{
    if (bMail.size() < MailListBytes)
        bMail.append(QByteArray(MailListBytes - bMail.size(), '\0'));
    for (int i = 0; i < 8; ++i)
        bMail[i] = char((bits >> (8 * i)) & 0xFF);
    return bMail;
}

QString ClientDocTableName(int clientID, bool split)
{
    if (!split)
        return QStringLiteral("ClDoc.DB");
    // ID 49999 gives ClDoc1.DB and 50000 gives ClDoc2.DB; a negative ID is treated as 0.
    return QStringLiteral("ClDoc%1.DB").arg(std::max(clientID, 0) / 50000 + 1);
}

bool OpenClientTable(TTable &table, const QString &databaseName, const QString &tableName)
{
    try {
        table.SetDatabaseName(databaseName);
        table.SetTableName(tableName);
        if (!table.Exists())
            return false;
        table.Open();
        return true;
    } catch (const Exception &error) {
        // A table the other program keeps and we can not read is named once, not on every use.
        static QMutex reportedLock;
        // Shared by all callers for the life of the process, hence the mutex. A file stays in the
        // set even if it opens later, so a second failure is not logged.
        static QSet<QString> reported;
        QString file;
        try {
            file = table.FullPath();
        } catch (const Exception &) {
            file = tableName;
        }
        {
            const QMutexLocker locker(&reportedLock);
            if (reported.contains(file))
                return false;
            reported.insert(file);
        }
        Logger()->LogError(QStringLiteral("Can not open table %1. Reason: %2").arg(file, error.Message()));
        return false;
    }
}

QByteArray ClientTableStamp(const TTable &table)
{
    QString path;
    try {
        path = table.FullPath();
    } catch (const Exception &) {
        return {};
    }
    QByteArray stamp;
    const auto add = [&stamp](const QString &file) {
        struct stat info {};
        if (::stat(QFile::encodeName(file).constData(), &info) != 0)
            return false;
        stamp += QByteArray::number(qulonglong(info.st_dev)) + ':' + QByteArray::number(qulonglong(info.st_ino)) + ':'
                 + QByteArray::number(qlonglong(info.st_size)) + ':' + QByteArray::number(qlonglong(info.st_mtim.tv_sec)) + '.'
                 + QByteArray::number(qlonglong(info.st_mtim.tv_nsec)) + ':' + QByteArray::number(qlonglong(info.st_ctim.tv_sec))
                 + '.' + QByteArray::number(qlonglong(info.st_ctim.tv_nsec)) + ';';
        return true;
    };
    if (!add(path))
        return {};
    QFile data(path);
    if (!data.open(QIODevice::ReadOnly))
        return {};
    stamp += data.read(128).toHex() + ';';
    // Cuts the suffix but keeps the dot, so "Cliens.DB" becomes "Cliens." and then "Cliens.MB".
    // Lower case is tried second for case-sensitive file systems; having no blob file is no
    // failure.
    const QString base = path.left(path.size() - QFileInfo(path).suffix().size());
    if (!add(base + QStringLiteral("MB")))
        add(base + QStringLiteral("mb"));
    return stamp;
}

QString ClientsTableFullText(const TTable &clients)
{
    const TTableFile &file = *clients.File();
    return QStringLiteral("%1 is full: with its blocks of %2 KiB it holds at most %3 clients.")
        .arg(QFileInfo(file.FileName()).fileName())
        .arg(file.BlockSize() / 1024)
        .arg(file.RecordLimit());
}

bool IsClientsTableFull(const std::exception &error, const TTable &clients)
{
    const auto *engine = dynamic_cast<const EDBEngineError *>(&error);
    // Active() is tested before File() is used. The file comparison keeps a full table of another
    // name from being reported as a full clients table.
    return engine && engine->ErrorCode() == TDbErrorCode::TableFull && clients.Active()
           && QFileInfo(engine->FileName()) == QFileInfo(clients.File()->FileName());
}

bool RefreshClientTableWhenChanged(TTable &table, QByteArray &stamp)
{
    const QByteArray now = ClientTableStamp(table);
    // An empty stamp proves nothing, so the table is then read at every call. If Refresh() throws,
    // `stamp` keeps its old value and the next call tries again.
    if (!now.isEmpty() && now == stamp)
        return false;
    table.Refresh();
    stamp = now;
    return true;
}

