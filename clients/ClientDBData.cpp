/*
 * Reads and saves clients: the row in Cliens.DB with its photos, mailing bits, visit figures,
 * relations and card number, spread over several tables. The base class supplies neutral defaults,
 * and the table-backed class opens its tables at construction and keeps them open as long as it
 * lives. The editor's values travel in name-keyed memory records; a save stages every row in one
 * change and commits it at the end. The loaders and the save share the open tables' cursors, so a
 * call that locates a client also moves the row a later call may work on.
 */
#include "clients/ClientDBData.h"

#include "clients/ClientTables.h"
#include "clients/DataSetHelpers.h"
#include "core/MessageBoxes.h"
#include "foundation/DBQUtils.h"
#include "foundation/dmTableIdGeneratorU.h"
#include "foundation/LanguageManager.h"
#include "foundation/QImg.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"
#include "clients/ReferenceData.h"
#include "products/GroupsLoader.h"

#include <QBuffer>
#include <QDate>
#include <QMutex>
#include <QSet>

namespace ClientDBDataDetail {

const QString ClientsFile = QStringLiteral("Cliens.DB");

// Whether the record's value differs from the row's: Null and an empty text are the same, and
// numbers compare as numbers, so an editor's 64-bit value equals the row's 32-bit one.
bool Differs(const TField &field, const QVariant &value)
{
    // Only an invalid value or an empty string counts as blank. A number 0 does not, so 0 against
    // Null is a difference and gets written.
    const auto blank = [](const QVariant &v) { return !v.isValid() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()); };
    const QVariant stored = field.Value();
    // With a blank on either side, only blankness is compared: Null against "" is equal, Null
    // against "Smith" differs. Comparing the variants directly would report Null and "" as
    // different and rewrite an untouched field.
    if (blank(stored) || blank(value))
        return blank(stored) != blank(value);
    return stored != value;
}

// The record's values into the row, field by field of the same name; only what differs is
// written, so a value the other program keeps in its own form stays when nobody changed it. A text
// longer than its field is refused rather than cut.
void CopyRecordToRow(const TMemRecord &record, TTable &table)
{
    // Names without a field in the table are passed over, so a record may carry more than the row
    // holds; LoadClientData, for one, adds values from ClVisits.DB to the client's own.
    for (const QString &name : record.Names()) {
        TField *field = table.FindField(name);
        if (!field)
            continue;
        const QVariant value = record.Value(name);
        if (!Differs(*field, value))
            continue;
        // An invalid value for a text field takes the other branch, so a cleared value reaches the
        // field as it is and not as an empty string.
        if (field->DataType() == ftString && value.isValid())
            SetFittingText(table, field->FieldName(), value.toString());
        else
            field->SetValue(value);
    }
}

// The caller's picture object is overwritten on each call, so it must not hold anything still
// needed. Compress comes before SaveToStream because the stream takes the picture in the form it
// has at that moment.
QByteArray EncodePhoto(TQImage &picture, const QImage &photo)
{
    picture.Assign(photo);
    picture.Compress();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.SaveToStream(buffer);
    return buffer.data();
}

// A missing field and a Null one both give an empty array, which DecodeClientPhoto takes as "no
// photo" and not as damage.
QByteArray BlobOf(TTable &table, const QString &fieldName)
{
    const TField *field = table.FindField(fieldName);
    return field && !field->IsNull() ? field->AsBytes() : QByteArray();
}

// Works on the current row, so the caller locates the client first. A Sexe above 1 gives the
// surname alone in capitals; otherwise the parts are joined as "Anna Maria Jones", or "Anna Jones"
// with a single space when Prename is empty.
QString RelationClientName(TTable &clients)
{
    const QString surnames = clients.FieldByName(QStringLiteral("Surnames")).AsString();
    if (clients.FieldByName(QStringLiteral("Sexe")).AsInteger() > 1)
        return surnames.toUpper();
    const QString prename = clients.FieldByName(QStringLiteral("Prename")).AsString();
    return clients.FieldByName(QStringLiteral("Name")).AsString()
           + (prename.isEmpty() ? QStringLiteral(" ") : u' ' + prename + u' ') + surnames;
}

} // namespace ClientDBDataDetail

using namespace ClientDBDataDetail;

// Names are matched without regard to case, through the upper-case key. Setting "clientid" after
// "ClientID" replaces the value but keeps the first spelling and its place in the name list.
void TMemRecord::SetValue(const QString &name, const QVariant &value)
{
    const QString key = name.toUpper();
    if (!FValues.contains(key))
        FNames.append(name);
    FValues.insert(key, value);
}

// Has three outcomes: an empty blob gives a null image and no damage text, a readable one gives
// the bitmap, and an unreadable one gives a null image with the reason in damage. A caller that
// must tell "no photo" from "broken photo" therefore has to pass damage.
QImage DecodeClientPhoto(const QByteArray &blob, const QString &tableName, const QString &fieldName, int clientId, QString *damage)
{
    if (damage)
        damage->clear();
    if (blob.isEmpty())
        return {};
    QString reason;
    QImage bitmap;
    const QString row = QStringLiteral("client %1, field %2").arg(clientId).arg(fieldName);
    try {
        TQImage picture;
        picture.LoadFromMem(blob.constData(), blob.size());
        bitmap = picture.GetBitmap();
        // A picture can load without an exception and still yield no bitmap; that counts as damage
        // as well, or it would look like a client without a photo.
        if (bitmap.isNull())
            reason = StoredPictureError(tableName, row, Exception(QStringLiteral("it does not decode")));
    } catch (const Exception &error) {
        reason = StoredPictureError(tableName, row, error);
    }
    if (reason.isEmpty())
        return bitmap;
    // Filled in before the check for earlier reports, so each caller gets the text even when the
    // log line is left out.
    if (damage)
        *damage = Translate(QStringLiteral("This photo can not be read.")) + u'\n' + reason;
    // Every paint of a photo column asks again: the damage is named once.
    static QMutex reportedLock;
    static QSet<QString> reported;
    // Table, field and client together make the key, so a client's damaged Doc1 and Doc2 are each
    // logged. The set lives as long as the process: a photo that is damaged again after a repair
    // is not logged a second time.
    const QString key = QStringLiteral("%1|%2|%3").arg(tableName, fieldName).arg(clientId);
    {
        // The lock covers only the look-up and the insert, so the logger is called without holding
        // it.
        const QMutexLocker locker(&reportedLock);
        if (reported.contains(key))
            return {};
        reported.insert(key);
    }
    Logger()->Log(reason + QStringLiteral(", not shown"), ltWarning);
    return {};
}

// ---- TDmClientDBData ----

TDmClientDBData::~TDmClientDBData() = default;

void TDmClientDBData::LoadClientData(int, TMemRecord &) {}

// The built-in titles, appended to what the list already holds. The table-backed class falls back
// on them when ClTitle.DB can not be opened or read.
void TDmClientDBData::LoadClientTitleData(TMemRecords &titles)
{
    for (const auto &[title, sex] : {std::pair{"Mrs.", 0}, std::pair{"Miss", 0}, std::pair{"Mr.", 1}}) {
        TMemRecord row;
        row.SetValue(QStringLiteral("Title"), QString::fromLatin1(title));
        row.SetValue(QStringLiteral("Sex"), sex);
        titles.append(row);
    }
}

// 0 means "not saved" here as in the override, so real client numbers have to differ from 0.
int TDmClientDBData::SaveClient(const TClientSave &) { return 0; }
void TDmClientDBData::LoadClientPicture(int, QPixmap &, const QString &) {}
void TDmClientDBData::LoadFirstPhoto(int, QImage &, QString *) {}
void TDmClientDBData::LoadLastPhoto(int, QImage &, QString *) {}
void TDmClientDBData::LoadDocPhotos(int, std::array<QImage, 4> &, std::array<QString, 4> *) {}
void TDmClientDBData::LoadAdditionalTable(TMemRecords &) {}
void TDmClientDBData::LoadMailingList(QList<TMailListEntry> &) {}
bool TDmClientDBData::LoadMailingListValues(std::array<std::uint32_t, 3> &) { return false; }
bool TDmClientDBData::LoadRelations(TMemRecords &, int) { return false; }
bool TDmClientDBData::AppendRelation(TMemRecords &, int, int, int) { return false; }
int TDmClientDBData::CheckCardData(int, const QString &) { return 0; }

// The text is stored before the box is shown, so FLastError already holds it while the user reads
// the message.
void TDmClientDBData::ReportError(const QString &action, const QString &reason)
{
    FLastError = CanNotText(action, reason);
    MessageBoxes::ReportFailure(FLastError);
}

// ---- TDmClientDbBDEData ----

TDmClientDbBDEData::TDmClientDbBDEData(const QString &clientsDatabase, const QString &logDatabase)
    : FClientsDatabase(clientsDatabase), FLogDatabase(logDatabase), FPicture(std::make_unique<TQImage>())
{
    // An exception from here leaves the constructor, so an existing object has both Cliens.DB and
    // ClVisits.DB open. That is why the other methods use these two without a null check.
    Prepare();
}

TDmClientDbBDEData::~TDmClientDbBDEData() = default;

// Gives null instead of an exception when OpenClientTable reports failure, which lets callers
// treat the table as optional. The caller owns the table, and it closes with the pointer.
std::unique_ptr<TTable> TDmClientDbBDEData::OpenSide(const QString &tableName, bool logDatabase)
{
    auto table = std::make_unique<TTable>();
    if (!OpenClientTable(*table, logDatabase ? FLogDatabase : FClientsDatabase, tableName))
        return nullptr;
    return table;
}

// Two tables are required and throw when they do not open; the other four may stay null, and the
// methods using them check for that.
void TDmClientDbBDEData::Prepare()
{
    const auto mustOpen = [](const QString &database, const QString &name) {
        auto table = std::make_unique<TTable>();
        table->SetDatabaseName(database);
        table->SetTableName(name);
        try {
            table->Open();
        } catch (const Exception &error) {
            throw Exception(CanNotText(QStringLiteral("open table %1").arg(name), error.Message()));
        }
        return table;
    };
    ClientsTable = mustOpen(FClientsDatabase, ClientsFile);
    ClVisitsTable = mustOpen(FLogDatabase, QStringLiteral("ClVisits.DB"));
    LastPhotoTable = OpenSide(QStringLiteral("LastPhoto.DB"));
    MailListTable = OpenSide(QStringLiteral("MailList.DB"));
    RelationsTable = OpenSide(QStringLiteral("Relations.DB"));
    ClientRelationTable = OpenSide(QStringLiteral("ClientRelations.DB"));
    // Whether LastPhoto.DB opened decides for the object's whole life where the last photo is read
    // and written: there, or in CurrentPhoto of the client's row. It also goes into the choice of
    // the document table's name.
    FSplited = LastPhotoTable != nullptr;
}

// Refreshes first, so rows changed by other stations are seen. On success the shared cursor stands
// on the client, and callers read or edit that row directly; number 0 is never looked up.
bool TDmClientDbBDEData::FindClient(int clientId)
{
    ClientsTable->Refresh();
    return clientId != 0 && ClientsTable->Locate(QStringLiteral("ClientID"), {clientId});
}

// An unknown client leaves the record untouched, so the caller can tell by its still missing
// fields. A client without a visits row keeps the values from Cliens.DB and simply gets no visit
// figures.
void TDmClientDbBDEData::LoadClientData(int clientId, TMemRecord &record)
{
    if (!FindClient(clientId))
        return;
    for (int i = 0; i < ClientsTable->FieldCount(); ++i) {
        const TField &field = ClientsTable->Fields(i);
        record.SetValue(field.FieldName(), field.Value());
    }
    ClVisitsTable->Refresh();
    if (!ClVisitsTable->Locate(QStringLiteral("ClientID"), {clientId}))
        return;
    for (const char *name : {"FirstVisit", "VisitAmount", "MoneyCredit", "MoneySpend"})
        if (const TField *field = ClVisitsTable->FindField(QString::fromLatin1(name)))
            record.SetValue(field->FieldName(), field->Value());
}

void TDmClientDbBDEData::LoadClientTitleData(TMemRecords &titles)
{
    const qsizetype before = titles.size();
    if (auto table = OpenSide(QStringLiteral("ClTitle.DB"))) {
        try {
            for (table->First(); !table->Eof(); table->Next()) {
                TMemRecord row;
                for (int i = 0; i < table->FieldCount(); ++i)
                    row.SetValue(table->Fields(i).FieldName(), table->Fields(i).Value());
                titles.append(row);
            }
            // An opened but empty table also ends here: no titles are added, and the built-in ones
            // are not used in its place.
            return;
        } catch (const Exception &error) {
            Logger()->LogError(CanNotText(QStringLiteral("read ClTitle.DB"), error.Message()));
            // Drops the rows read before the failure, so the built-in titles do not mix with half
            // of the table's; entries the caller had in the list stay.
            titles.resize(before);
        }
    }
    TDmClientDBData::LoadClientTitleData(titles);
}

// Returns the client's number, or 0 after reporting the failure and leaving its text in
// FLastError. The steps depend on their order: take the counter lock, stage the rows, check the
// room, store the number, commit.
int TDmClientDbBDEData::SaveClient(const TClientSave &save)
{
    FLastError.clear();
    const QString action = QStringLiteral("save client");
    int id = save.Record.IntValue(QStringLiteral("ClientID"));
    std::unique_ptr<TTable> idGen;
    if (save.IsNew) {
        idGen = OpenSide(QStringLiteral("IDGen.DB"));
        if (!idGen) {
            ReportError(action, QStringLiteral("the client numbers (IDGen.DB) can not be opened."));
            return 0;
        }
        idGen->First();
        // The lock of the one counter row keeps two stations of this program from taking one
        // number until it is stored; the other program does not see it, so Cliens.DB's key is
        // looked at too.
        if (idGen->IsEmpty() || !zrEditRecord(*idGen)) {
            ReportError(action, idGen->IsEmpty() ? QStringLiteral("IDGen.DB holds no client number.")
                                                 : QString::fromLatin1(RecordLockedText));
            return 0;
        }
        // NewID holds the last number given out: with 41 stored the new client becomes 42, and 42
        // is written back further down. Until then a failure uses up no number.
        id = idGen->FieldByName(QStringLiteral("NewID")).AsInteger() + 1;
    }
    try {
        if (save.IsNew && FindClient(id))
            throw Exception(QStringLiteral("Key violation."));
        // One change: a refusal leaves every table as it was, a kill the old client or the new.
        // The client's row goes last, as the tills act on it.
        TTableChange change(QStringLiteral("client %1").arg(id));
        // A copy, because the look-up step may work on the record while the caller's save stays as
        // it was. The same copy goes to StageClientRow, so this step has to run before it.
        TMemRecord record = save.Record;
        if (save.StageLookups)
            save.StageLookups(record, change);
        if (save.IsNew)
            StageVisits(id, change);
        if (save.Relations)
            StageRelations(*save.Relations, id, change);
        if (save.LastPhoto && FSplited)
            StageLastPhoto(id, *save.LastPhoto, change);
        if (save.StageOthers)
            save.StageOthers(id, change);
        StageClientRow(save, record, id, change);
        // A full table refuses the new client before its number is taken.
        if (save.IsNew)
            change.CheckRoom();
        if (idGen) {
            // The number is the client's for good before a row is written: a save that fails from
            // here leaves a gap, never a number used twice.
            idGen->FieldByName(QStringLiteral("NewID")).SetAsInteger(id);
            idGen->Post();
        }
        // Set before the commit, so it only has meaning together with a non-zero return. A stored
        // client with nothing changed returns its number with Written false.
        save.Written = !change.IsEmpty();
        change.Commit();
    } catch (const Exception &error) {
        // Takes back rows left in edit or insert state, so the next call finds the tables
        // browsing. If the counter was not posted yet, its cancel also gives up the edit on the
        // counter row; once posted it is browsing and is skipped, and the number stays taken.
        for (TTable *table : {idGen.get(), ClientsTable.get(), ClVisitsTable.get(), LastPhotoTable.get(), ClientRelationTable.get()})
            if (table && table->Active() && table->State() != dsBrowse)
                table->Cancel();
        ReportError(action, IsClientsTableFull(error, *ClientsTable) ? ClientsTableFullText(*ClientsTable) : error.Message());
        return 0;
    }
    return id;
}

// Called for new clients only. A row already present under this number is reset and not doubled:
// first visit today, one visit, no credit and nothing spent.
void TDmClientDbBDEData::StageVisits(int clientId, TTableChange &change)
{
    TTable &visits = *ClVisitsTable;
    visits.Refresh();
    if (visits.Locate(QStringLiteral("ClientID"), {clientId}))
        visits.Edit();
    else {
        visits.Append();
        visits.FieldByName(QStringLiteral("ClientID")).SetAsInteger(clientId);
    }
    visits.FieldByName(QStringLiteral("FirstVisit")).SetAsDate(QDate::currentDate());
    visits.FieldByName(QStringLiteral("VisitAmount")).SetAsInteger(1);
    visits.FieldByName(QStringLiteral("MoneyCredit")).SetAsCurrencyRaw(0);
    visits.FieldByName(QStringLiteral("MoneySpend")).SetAsCurrencyRaw(0);
    change.Post(visits);
}

// Rows with ID 0 are new and are appended; rows with an ID are touched only when marked Deleted,
// so an edit to a stored relation is not written here. Without ClientRelations.DB nothing is
// staged.
void TDmClientDbBDEData::StageRelations(const TMemRecords &relations, int clientId, TTableChange &change)
{
    if (!ClientRelationTable)
        return;
    TTable &table = *ClientRelationTable;
    // LoadRelations works with the two client indexes; this goes back to the default order before
    // rows are looked up and numbered by ID.
    table.SetIndexName(QString());
    table.Refresh();
    int next = 0;
    for (const TMemRecord &row : relations) {
        const int id = row.IntValue(QStringLiteral("ID"));
        try {
            if (id != 0 && row.Value(QStringLiteral("Deleted")).toBool()) {
                // A relation that another station has removed meanwhile is simply passed over, as
                // the wanted result is already there.
                if (table.Locate(QStringLiteral("ID"), {id}))
                    change.Delete(table);
            } else if (id == 0) {
                // The first free number is asked for once, when the first new row turns up, and
                // counted up from there: from 12, three new relations get 12, 13 and 14. Asking
                // again for each row could give 12 again, since the staged rows wait for the
                // commit.
                if (next == 0)
                    next = NextTableId(table, QStringLiteral("ID"));
                table.Append();
                table.FieldByName(QStringLiteral("ID")).SetAsInteger(next++);
                table.FieldByName(QStringLiteral("ClientID")).SetAsInteger(clientId);
                table.FieldByName(QStringLiteral("RelationID")).SetAsInteger(row.IntValue(QStringLiteral("RelationID")));
                table.FieldByName(QStringLiteral("RelatedClient")).SetAsInteger(row.IntValue(QStringLiteral("RelatedClientID")));
                change.Post(table);
            }
        } catch (const Exception &error) {
            // Puts the relation's and the client's names in front, so the user can tell which of
            // several rows was refused; the exception then ends the whole save.
            throw Exception(QStringLiteral("%1 %2: %3").arg(row.Text(QStringLiteral("RelationName")),
                                                            row.Text(QStringLiteral("ClientName")), error.Message()));
        }
    }
}

// The fields are taken by position, the first as the client's number and the second as the
// picture, and LoadLastPhoto reads them the same way. The caller checks FSplited, as the table is
// null without it.
void TDmClientDbBDEData::StageLastPhoto(int clientId, const QImage &photo, TTableChange &change)
{
    TTable &table = *LastPhotoTable;
    table.Refresh();
    if (table.FieldCount() < 2)
        return;
    if (table.Locate(table.Fields(0).FieldName(), {clientId})) {
        if (!EditRecord(table, false))
            throw Exception(QString::fromLatin1(RecordLockedText));
    } else {
        table.Append();
        table.Fields(0).SetAsInteger(clientId);
    }
    WritePhoto(table, table.Fields(1).FieldName(), photo);
    change.Post(table);
}

// Puts the row into insert or edit state, applies the record and then the values that travel
// outside it: mailing bits, icon and photos. Parts not set in the save keep what the row has.
void TDmClientDbBDEData::StageClientRow(const TClientSave &save, const TMemRecord &record, int clientId, TTableChange &change)
{
    TTable &table = *ClientsTable;
    if (save.IsNew) {
        table.Append();
    } else {
        // Located afresh, because the shared cursor may stand elsewhere and the client may have
        // been deleted since the editor opened.
        if (!FindClient(clientId))
            throw Exception(QStringLiteral("client %1 is no longer in %2.").arg(clientId).arg(ClientsFile));
        if (!EditRecord(table, false))
            throw Exception(QString::fromLatin1(RecordLockedText));
    }
    CopyRecordToRow(record, table);
    // Comes after the copy so that the number settled by SaveClient wins: the record of a new
    // client need not carry it.
    SetChangedValue(table.FieldByName(QStringLiteral("ClientID")), clientId, false);
    if (TField *mail = table.FindField(QStringLiteral("B_Mail")); mail && save.MailingWords) {
        // Four bytes per word, lowest byte first: a first word of 0x00000201 gives the bytes 01 02
        // 00 00, and byte 5 is bits 8 to 15 of the second word. LoadMailingListValues must stay
        // the exact reverse, and with three words MailListBytes can not go beyond 12.
        QByteArray bytes(MailListBytes, '\0');
        for (int i = 0; i < MailListBytes; ++i)
            bytes[i] = char(((*save.MailingWords)[size_t(i / 4)] >> (8 * (i % 4))) & 0xFF);
        mail->SetAsBytes(bytes);
    }
    if (TField *icon = table.FindField(QStringLiteral("Mark")); icon && save.Icon)
        PutDBPicture(*save.Icon, *icon);
    if (save.FirstPhoto)
        WritePhoto(table, QStringLiteral("FirstPhoto"), *save.FirstPhoto);
    // With LastPhoto.DB in use the photo was staged there already; the row's CurrentPhoto is then
    // left alone.
    if (save.LastPhoto && !FSplited)
        WritePhoto(table, QStringLiteral("CurrentPhoto"), *save.LastPhoto);
    // A stored client whose row holds every value already is left as it is.
    if (save.IsNew || table.Modified())
        change.Post(table);
    else
        table.Cancel();
}

// Only tests whether the counter row can be locked now and lets it go at once. A true result
// reserves nothing, so SaveClient takes the lock again itself and can still be refused.
bool TDmClientDbBDEData::LockClientTable()
{
    auto idGen = OpenSide(QStringLiteral("IDGen.DB"));
    if (!idGen)
        return false;
    idGen->First();
    const bool locked = !idGen->IsEmpty() && zrEditRecord(*idGen);
    if (locked)
        idGen->Cancel();
    return locked;
}

void TDmClientDbBDEData::UnclockClientTable()
{
    // The lock test never keeps the row; nothing is held between calls.
}

void TDmClientDbBDEData::LoadClientPicture(int clientId, QPixmap &picture, const QString &fieldName)
{
    if (!FindClient(clientId)) {
        picture = QPixmap();
        return;
    }
    GetDBPicture(ClientsTable->FindField(fieldName), picture);
}

void TDmClientDbBDEData::LoadFirstPhoto(int clientId, QImage &photo, QString *damage)
{
    if (damage)
        damage->clear();
    photo = FindClient(clientId) ? DecodeClientPhoto(BlobOf(*ClientsTable, QStringLiteral("FirstPhoto")), ClientsFile,
                                                     QStringLiteral("FirstPhoto"), clientId, damage)
                                 : QImage();
}

// The image is emptied first, so an unknown client or a missing row does not leave the previous
// client's photo showing.
void TDmClientDbBDEData::LoadLastPhoto(int clientId, QImage &photo, QString *damage)
{
    photo = QImage();
    if (damage)
        damage->clear();
    if (FSplited) {
        LastPhotoTable->Refresh();
        if (LastPhotoTable->FieldCount() > 1 && LastPhotoTable->Locate(LastPhotoTable->Fields(0).FieldName(), {clientId}))
            photo = DecodeClientPhoto(LastPhotoTable->Fields(1).IsNull() ? QByteArray() : LastPhotoTable->Fields(1).AsBytes(),
                                      QStringLiteral("LastPhoto.DB"), LastPhotoTable->Fields(1).FieldName(), clientId, damage);
    } else if (FindClient(clientId))
        photo = DecodeClientPhoto(BlobOf(*ClientsTable, QStringLiteral("CurrentPhoto")), ClientsFile,
                                  QStringLiteral("CurrentPhoto"), clientId, damage);
}

// The table must already be in edit or insert state. A null image clears the stored photo, which
// is how a photo is deleted; a table without the field is left as it is.
void TDmClientDbBDEData::WritePhoto(TTable &table, const QString &fieldName, const QImage &photo)
{
    TField *field = table.FindField(fieldName);
    if (!field)
        return;
    if (photo.isNull())
        field->Clear();
    else
        field->SetAsBytes(EncodePhoto(*FPicture, photo));
}

std::unique_ptr<TTable> TDmClientDbBDEData::GetDocTable(int clientId)
{
    return OpenSide(ClientDocTableName(clientId, FSplited));
}

// Photos and damage texts are both reset before the table is opened, so each early return means
// "no documents". Every slot is then decoded on its own, and one damaged document does not hide
// the others.
void TDmClientDbBDEData::LoadDocPhotos(int clientId, std::array<QImage, 4> &photos, std::array<QString, 4> *damages)
{
    for (QImage &photo : photos)
        photo = QImage();
    if (damages)
        damages->fill(QString());
    auto table = GetDocTable(clientId);
    if (!table || table->FieldCount() == 0 || !table->Locate(table->Fields(0).FieldName(), {clientId}))
        return;
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("Doc%1").arg(i + 1);
        photos[size_t(i)] = DecodeClientPhoto(BlobOf(*table, name), table->TableName(), name, clientId,
                                              damages ? &(*damages)[size_t(i)] : nullptr);
    }
}

void TDmClientDbBDEData::LoadAdditionalTable(TMemRecords &values)
{
    auto table = OpenSide(QStringLiteral("Addition.db"));
    if (!table)
        return;
    for (table->First(); !table->Eof(); table->Next()) {
        TMemRecord row;
        for (int i = 0; i < table->FieldCount(); ++i)
            row.SetValue(table->Fields(i).FieldName(), table->Fields(i).Value());
        const TField *kind = table->FindField(QStringLiteral("DataType"));
        // Adds a starting value that the table itself does not supply: "0" for a non-zero
        // DataType, empty text for the rest, also when there is no DataType field.
        row.SetValue(QStringLiteral("Value"), kind && kind->AsInteger() != 0 ? QStringLiteral("0") : QString());
        values.append(row);
    }
}

void TDmClientDbBDEData::LoadMailingList(QList<TMailListEntry> &lists)
{
    lists.clear();
    if (!MailListTable)
        return;
    MailListTable->Refresh();
    for (MailListTable->First(); !MailListTable->Eof(); MailListTable->Next())
        lists.append({MailListTable->FieldByName(QStringLiteral("ID")).AsInteger(),
                      MailListTable->FieldByName(QStringLiteral("Description")).AsString()});
}

// Reads the row the clients' cursor stands on, so the client has to be located first, for example
// by LoadClientData. False means the table has no B_Mail field; an empty table or a Null field
// gives true with all bits off.
bool TDmClientDbBDEData::LoadMailingListValues(std::array<std::uint32_t, 3> &values)
{
    const TField *mail = ClientsTable->FindField(QStringLiteral("B_Mail"));
    if (!mail)
        return false;
    values = {};
    if (ClientsTable->IsEmpty() || mail->IsNull())
        return true;
    const QByteArray bytes = mail->AsBytes();
    // Puts the bytes back lowest first: 01 02 becomes 0x00000201. The cast to an unsigned byte
    // matters, as a negative char would set all higher bits of the word; a shorter blob leaves the
    // remaining bits 0.
    for (int i = 0; i < MailListBytes && i < bytes.size(); ++i)
        values[size_t(i / 4)] |= std::uint32_t(std::uint8_t(bytes[i])) << (8 * (i % 4));
    return true;
}

bool TDmClientDbBDEData::LoadRelations(TMemRecords &relations, int clientId)
{
    if (!RelationsTable || !ClientRelationTable)
        return false;
    ClientRelationTable->Refresh();
    // A relation is stored once but belongs to both clients. With client 5 related to 9, the first
    // pass finds it for 5 and shows 9, the second finds it for 9 and shows 5.
    for (const auto &[index, own, other] : {std::tuple{"ByClient", "ClientID", "RelatedClient"},
                                            std::tuple{"ByRelatedClient", "RelatedClient", "ClientID"}}) {
        ClientRelationTable->SetIndexName(QString::fromLatin1(index));
        ClientRelationTable->SetRange({clientId}, {clientId});
        for (ClientRelationTable->First(); !ClientRelationTable->Eof(); ClientRelationTable->Next()) {
            if (ClientRelationTable->FieldByName(QString::fromLatin1(own)).AsInteger() != clientId)
                continue;
            // The result is not looked at: a relation whose kind or other client no longer exists
            // is left out, and the rest still load.
            AppendRelation(relations, ClientRelationTable->FieldByName(QStringLiteral("ID")).AsInteger(),
                           ClientRelationTable->FieldByName(QStringLiteral("RelationID")).AsInteger(),
                           ClientRelationTable->FieldByName(QString::fromLatin1(other)).AsInteger());
        }
        ClientRelationTable->CancelRange();
    }
    // Leaves the shared table in its default order with no range, as a range left on would hide
    // other clients' rows from later look-ups.
    ClientRelationTable->SetIndexName(QString());
    return true;
}

// Appends nothing and returns false when the relation's kind or the client is not found. The field
// names set here are the ones StageRelations reads back, so both have to change together.
bool TDmClientDbBDEData::AppendRelation(TMemRecords &relations, int id, int relationId, int clientId)
{
    if (!RelationsTable)
        return false;
    RelationsTable->Refresh();
    if (!RelationsTable->Locate(QStringLiteral("ID"), {relationId}))
        return false;
    // The clients' own cursor stays where the editor left it: B_Mail and photos work on it.
    TTable clients;
    if (!OpenClientTable(clients, FClientsDatabase, ClientsFile) || !clients.Locate(QStringLiteral("ClientID"), {clientId}))
        return false;
    TMemRecord row;
    row.SetValue(QStringLiteral("ID"), id);
    row.SetValue(QStringLiteral("RelationID"), relationId);
    row.SetValue(QStringLiteral("RelationName"), RelationsTable->FieldByName(QStringLiteral("Name")).AsString());
    row.SetValue(QStringLiteral("RelatedClientID"), clientId);
    row.SetValue(QStringLiteral("ClientName"), RelationClientName(clients));
    relations.append(row);
    return true;
}

// Returns the number of another client holding the card, or 0 when it is free, empty, or the table
// does not open.
int TDmClientDbBDEData::CheckCardData(int clientId, const QString &cardId)
{
    if (cardId.isEmpty())
        return 0;
    TTable clients;
    if (!OpenClientTable(clients, FClientsDatabase, ClientsFile))
        return 0;
    // Several rows may share a number the other program wrote; any holder but this client counts.
    if (clients.IndexNames().contains(QStringLiteral("ByCardID"), Qt::CaseInsensitive)) {
        // The index only narrows the walk; without it the loop goes through the whole table. The
        // card number is compared again either way, exactly and with regard to case.
        clients.SetIndexName(QStringLiteral("ByCardID"));
        clients.SetRange({cardId}, {cardId});
    }
    for (clients.First(); !clients.Eof(); clients.Next()) {
        const int holder = clients.FieldByName(QStringLiteral("ClientID")).AsInteger();
        if (holder != clientId && clients.FieldByName(QStringLiteral("CardID")).AsString() == cardId)
            return holder;
    }
    return 0;
}

// The feature depends on the table's structure: it is on when Cliens.DB has this field, whatever
// the rows hold.
bool TDmClientDbBDEData::IsDeliveryEnabled()
{
    return ClientsTable->FindField(QStringLiteral("FreeDeliveryLimit")) != nullptr;
}

int TDmClientDbBDEData::TextWidth(const QString &fieldName)
{
    return TextFieldWidth(*ClientsTable, fieldName);
}
