/*
 * Keeps a JSON list of orders handed, or being handed, to an export library, so that none goes out
 * twice. Add, Claim, Remove and SaveStates each hold the lock file while they read the whole list,
 * change it in memory and write it back; Read and Find take no lock. An order enters through
 * Claim, is then replaced by Add or dropped by Remove, and SaveStates later settles what was left
 * over against the order headers. A list that can not be read or replaced raises, except in
 * SavePassedOnStates, which logs it.
 */
#include "purchasing/orders/PassedOnOrders.h"

#include "foundation/DateTimeFormat.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "purchasing/StockTables.h"
#include "purchasing/orders/Order.h"
#include "purchasing/orders/OrderData.h"
#include "purchasing/orders/OrderTables.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Reads errno as it stands, so it has to run before any other call can overwrite it.
QString SystemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

Exception RecordFailure(const QString &path, const QString &cause)
{
    return Exception(Translate(QStringLiteral("The record of orders passed on, %1, can not be used: %2")).arg(QDir::toNativeSeparators(path), cause));
}

// The lock file beside the record, held from reading to writing: two stations never lose each
// other's notes. Waits up to five seconds for another holder.
class TRecordLock {
public:
    // Not reentrant: a second lock on the same path, even in this process, waits for the first and
    // then fails. Methods holding it therefore call ReadUnlocked and Write, never each other.
    explicit TRecordLock(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path + QStringLiteral(".lock"));
        // The lock file is left in place afterwards: deleting it would let another station lock a
        // new file of that name while this one still held the old. O_CLOEXEC keeps a started
        // program from inheriting the descriptor and with it the lock.
        FFd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (FFd < 0)
            throw RecordFailure(path, SystemError());
        for (int attempt = 0; ::flock(FFd, LOCK_EX | LOCK_NB) != 0; ++attempt) {
            // 250 waits of 20 ms make the five seconds; any error other than a held lock fails at
            // once.
            if (errno != EWOULDBLOCK || attempt >= 250) {
                // Taken before close, which may change errno. The close is needed here because the
                // destructor does not run when a constructor throws.
                const QString cause = errno == EWOULDBLOCK ? Translate(QStringLiteral("another program holds it")) : SystemError();
                ::close(FFd);
                throw RecordFailure(path, cause);
            }
            QThread::msleep(20);
        }
    }
    // Closing the only descriptor releases the lock.
    ~TRecordLock() { ::close(FFd); }
    TRecordLock(const TRecordLock &) = delete;
    TRecordLock &operator=(const TRecordLock &) = delete;

private:
    int FFd = -1;
};

// Flushes the folder entry itself, so that a rename or removal in it survives a power failure, not
// just the file's contents.
bool SyncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// SaveStates finds the header by ID and writes the other five; Claim opens the table with the same
// list.
const std::vector<StockTables::TStockFieldDef> PassedOnStateFields = {
    {"ID", ftInteger}, {"STATE", ftInteger}, {"CHANGEBY", ftInteger}, {"CHANGEDATE", ftDate}, {"CHANGETIME", ftString}, {"POSID", ftInteger}};

} // namespace

TPassedOnOrders::TPassedOnOrders(const QString &stockPath)
    : FStockPath(stockPath), FPath(QDir(stockPath).filePath(FileName()))
{
}

// Needs no lock, since Write swaps the file by rename: a reader gets the old list or the new one,
// though it may be outdated at once.
std::vector<TPassedOnOrder> TPassedOnOrders::Read() const { return ReadUnlocked(); }

TPassedOnOrder TPassedOnOrders::Find(int id) const
{
    for (const TPassedOnOrder &order : ReadUnlocked())
        if (order.ID == id)
            return order;
    // ID 0 can not be mistaken for a noted order, because ReadUnlocked rejects IDs below 1.
    return {};
}

std::vector<TPassedOnOrder> TPassedOnOrders::ReadUnlocked() const
{
    std::vector<TPassedOnOrder> orders;
    QFile file(FPath);
    // No file means no orders noted; Write removes the file when the list becomes empty.
    if (!file.exists())
        return orders;
    if (!file.open(QIODevice::ReadOnly))
        throw RecordFailure(FPath, file.errorString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Raises instead of giving an empty list, which the next Write would store over the notes.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw RecordFailure(FPath, error.error != QJsonParseError::NoError ? error.errorString() : Translate(QStringLiteral("it holds no list")));
    for (const QJsonValue &value : document.array()) {
        const QJsonObject entry = value.toObject();
        TPassedOnOrder order;
        order.ID = entry.value(QStringLiteral("id")).toInt();
        order.OrderNr = entry.value(QStringLiteral("number")).toString();
        order.SupplierID = entry.value(QStringLiteral("supplier")).toInt();
        // ISODate text holds whole seconds, so a time read back has lost its milliseconds.
        order.PassedOn = QDateTime::fromString(entry.value(QStringLiteral("passedOn")).toString(), Qt::ISODate);
        order.Sending = entry.value(QStringLiteral("sending")).toBool();
        // An entry that is no object, or has no numeric id, reads as ID 0 and ends here; one such
        // entry rejects the whole list.
        if (order.ID <= 0)
            throw RecordFailure(FPath, Translate(QStringLiteral("an entry has no order ID")));
        orders.push_back(order);
    }
    return orders;
}

// The caller must hold the record's lock, as the temporary file has a fixed name. The old list
// stays untouched until the rename.
void TPassedOnOrders::Write(const std::vector<TPassedOnOrder> &orders) const
{
    const QByteArray path = QFile::encodeName(FPath);
    if (orders.empty()) {
        if (::unlink(path.constData()) != 0 && errno != ENOENT)
            throw RecordFailure(FPath, SystemError());
        SyncFolder(QFileInfo(FPath).absolutePath());
        return;
    }
    QJsonArray list;
    for (const TPassedOnOrder &order : orders) {
        QJsonObject entry{{QStringLiteral("id"), order.ID},
                          {QStringLiteral("number"), order.OrderNr},
                          {QStringLiteral("supplier"), order.SupplierID},
                          {QStringLiteral("passedOn"), order.PassedOn.toString(Qt::ISODate)}};
        if (order.Sending)
            entry.insert(QStringLiteral("sending"), true);
        list.append(entry);
    }
    const QByteArray bytes = QJsonDocument(list).toJson();
    const QByteArray copy = path + ".new";   // only the lock holder writes it
    // O_TRUNC clears what a killed run may have left under this name.
    const int fd = ::open(copy.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw RecordFailure(FPath, SystemError());
    qsizetype done = 0;
    bool written = true;
    // A write may take only part: of 1000 bytes, 600 taken leave 400 for the next round. An
    // interrupted call is repeated without counting as a failure.
    while (written && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += written ? n : 0;
    }
    // Flushed before the rename, so that the record's name never points to contents not yet on
    // disk.
    written = written && ::fsync(fd) == 0;
    QString cause = written ? QString() : SystemError();
    // A failing close counts too, but does not replace an earlier cause.
    if (::close(fd) != 0 && written) {
        written = false;
        cause = SystemError();
    }
    if (written && ::rename(copy.constData(), path.constData()) != 0) {
        written = false;
        cause = SystemError();
    }
    if (!written) {
        ::unlink(copy.constData());
        throw RecordFailure(FPath, cause);
    }
    SyncFolder(QFileInfo(FPath).absolutePath());
}

void TPassedOnOrders::Add(const TPassedOnOrder &order)
{
    const TRecordLock lock(FPath);
    std::vector<TPassedOnOrder> orders = ReadUnlocked();
    // Replaces the note Claim made, which turns "being sent" into "passed on" when the new note
    // has Sending off.
    std::erase_if(orders, [&order](const TPassedOnOrder &noted) { return noted.ID == order.ID; });
    orders.push_back(order);
    Write(orders);
}

QString TPassedOnOrders::Claim(const TPassedOnOrder &order, const TDocumentVersion &saved)
{
    const TRecordLock lock(FPath);
    std::vector<TPassedOnOrder> orders = ReadUnlocked();
    for (const TPassedOnOrder &noted : orders)
        if (noted.ID == order.ID)
            return noted.Sending ? Translate(QStringLiteral("The order %1 is being passed on to the supplier from another window or station "
                                                            "since %2; it is not sent again."))
                                       .arg(order.OrderNr, ProgramDateTimeText(noted.PassedOn))
                                 : Translate(QStringLiteral("The order %1 was passed on to the supplier on %2 already; it is not sent again."))
                                       .arg(order.OrderNr, ProgramDateTimeText(noted.PassedOn));
    // The stored header as it is now (a till may hold its row for long: it is read, not locked).
    // A window that sent the order wrote its state before it dropped its note under this lock.
    TTable header;
    StockTables::OpenTableOrThrow(header, FStockPath, QString::fromLatin1(OrderTables::OrdersTableName), QString(), true, &PassedOnStateFields);
    if (!header.Locate(QStringLiteral("ID"), {order.ID}))
        return Translate(QStringLiteral("The order %1 is no longer there; it is not sent.")).arg(order.OrderNr);
    const TDocumentVersion stored = DocumentSave::ReadVersion(header, QStringLiteral("STATE"), OrderStampFields());
    if (stored.State != 0)
        return Translate(QStringLiteral("The order %1 was placed, closed or withdrawn elsewhere; it is not sent again.")).arg(order.OrderNr);
    // Without a known saved version there is nothing to compare, and the open state alone decides.
    if (saved.Known() && !(stored == saved))
        return Translate(QStringLiteral("The order %1 was changed elsewhere after it was saved here; it is not sent. Open it again to see it "
                                        "as stored."))
            .arg(order.OrderNr);
    TPassedOnOrder sending = order;
    sending.Sending = true;
    orders.push_back(sending);
    Write(orders);
    // An empty text means claimed, and is reached only once the note is on disk; a failed Write
    // raises instead.
    return {};
}

void TPassedOnOrders::Remove(int id)
{
    // Spares creating and waiting for the lock file when nothing is noted.
    if (!QFile::exists(FPath))
        return;
    const TRecordLock lock(FPath);
    std::vector<TPassedOnOrder> orders = ReadUnlocked();
    if (std::erase_if(orders, [id](const TPassedOnOrder &noted) { return noted.ID == id; }) > 0)
        Write(orders);
}

std::vector<TPassedOnOrder> TPassedOnOrders::SaveStates(int userID, int stationID)
{
    if (!QFile::exists(FPath))
        return {};
    // Held during all the table work below, so a Claim elsewhere waits, and gives up after five
    // seconds.
    const TRecordLock lock(FPath);
    std::vector<TPassedOnOrder> orders = ReadUnlocked();
    if (orders.empty())
        return orders;
    const QString operation = QStringLiteral("save the state of an order passed on");
    const QString headerName = QString::fromLatin1(OrderTables::OrdersTableName);
    std::vector<TPassedOnOrder> left;
    try {
        TTable header;
        StockTables::OpenTableOrThrow(header, FStockPath, headerName, QString(), false, &PassedOnStateFields);
        for (const TPassedOnOrder &order : orders) {
            // Caught per order, so that one busy row does not keep the others from being marked.
            try {
                if (!header.Locate(QStringLiteral("ID"), {order.ID}))
                    continue;   // the order is gone: nothing to mark
                if (order.Sending) {
                    // Whether the supplier has it is not known: an open order waits for the
                    // user's word at its next send.
                    if (header.FieldByName(QStringLiteral("STATE")).AsInteger() == 0)
                        left.push_back(order);
                    continue;
                }
                // Edit comes before the state is tested, so that test and write fall within one
                // edit. If Edit raises, the handler below keeps the note.
                header.Edit();
                if (header.FieldByName(QStringLiteral("STATE")).AsInteger() != 0) {
                    header.Cancel();   // sent, closed or deleted meanwhile
                    continue;
                }
                const QDateTime now = QDateTime::currentDateTime();
                header.FieldByName(QStringLiteral("STATE")).SetAsInteger(1);
                header.FieldByName(QStringLiteral("CHANGEBY")).SetAsInteger(userID);
                header.FieldByName(QStringLiteral("CHANGEDATE")).SetAsDate(now.date());
                header.FieldByName(QStringLiteral("CHANGETIME")).SetAsString(now.time().toString(QStringLiteral("HH:mm:ss")));
                header.FieldByName(QStringLiteral("POSID")).SetAsInteger(stationID);
                header.Post();
                Logger()->Log(QStringLiteral("Order %1, passed on to supplier %2 on %3, is marked sent now by user %4")
                                  .arg(order.OrderNr).arg(order.SupplierID).arg(order.PassedOn.toString(Qt::ISODate)).arg(userID));
            } catch (const std::exception &error) {
                // An edit left open by the failure has to be dropped before the next order is
                // located.
                if (header.State() != dsBrowse)
                    header.Cancel();
                Logger()->Log(StockTables::Failure(operation, headerName, QString::fromUtf8(error.what())), ltWarning);
                left.push_back(order);
            }
        }
    } catch (const std::exception &error) {
        // The table does not open: every note stays for the next time.
        Logger()->Log(QString::fromUtf8(error.what()), ltWarning);
        // Nothing is rewritten, so notes of orders already marked may stay as well; the next run
        // finds their state is no longer 0 and drops them.
        return orders;
    }
    // `left` holds only notes taken from `orders`, so equal sizes mean nothing changed. Three
    // notes with one row busy rewrite the list with one; three busy rows write nothing.
    if (left.size() != orders.size())
        Write(left);
    return left;
}

void SavePassedOnStates(const TOrderSetup &setup)
{
    // A record that fails here must not stop the caller, so the error ends in the log.
    try {
        TPassedOnOrders(setup.StockPath).SaveStates(setup.UserID, setup.StationID);
    } catch (const std::exception &error) {
        Logger()->Log(QString::fromUtf8(error.what()), ltWarning);
    }
}
