#include "clients/ClientDBData.h"

#include "clients/ClientTables.h"
#include "clients/DataSetHelpers.h"
#include "core/MessageBoxes.h"
#include "foundation/DBQUtils.h"
#include "foundation/QImg.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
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
    const auto blank = [](const QVariant &v) { return !v.isValid() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()); };
    const QVariant stored = field.Value();
    if (blank(stored) || blank(value))
        return blank(stored) != blank(value);
    return stored != value;
}

// The record's values into the row, field by field of the same name; only what differs is
// written, so a value the other program keeps in its own form stays when nobody changed it.
void CopyRecordToRow(const TMemRecord &record, TTable &table)
{
    for (const QString &name : record.Names()) {
        TField *field = table.FindField(name);
        if (!field)
            continue;
        const QVariant value = record.Value(name);
        if (Differs(*field, value))
            field->SetValue(value);
    }
}

QByteArray EncodePhoto(TQImage &picture, const QImage &photo)
{
    picture.Assign(photo);
    picture.Compress();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.SaveToStream(buffer);
    return buffer.data();
}

QByteArray BlobOf(TTable &table, const QString &fieldName)
{
    const TField *field = table.FindField(fieldName);
    return field && !field->IsNull() ? field->AsBytes() : QByteArray();
}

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

void TMemRecord::SetValue(const QString &name, const QVariant &value)
{
    const QString key = name.toUpper();
    if (!FValues.contains(key))
        FNames.append(name);
    FValues.insert(key, value);
}

QImage DecodeClientPhoto(const QByteArray &blob, const QString &tableName, const QString &fieldName, int clientId)
{
    if (blob.isEmpty())
        return {};
    QString reason;
    QImage bitmap;
    const QString row = QStringLiteral("client %1, field %2").arg(clientId).arg(fieldName);
    try {
        TQImage picture;
        picture.LoadFromMem(blob.constData(), blob.size());
        bitmap = picture.GetBitmap();
        if (bitmap.isNull())
            reason = StoredPictureError(tableName, row, Exception(QStringLiteral("it does not decode")));
    } catch (const Exception &error) {
        reason = StoredPictureError(tableName, row, error);
    }
    if (reason.isEmpty())
        return bitmap;
    // Every paint of a photo column asks again: the damage is named once.
    static QMutex reportedLock;
    static QSet<QString> reported;
    const QString key = QStringLiteral("%1|%2|%3").arg(tableName, fieldName).arg(clientId);
    {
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

void TDmClientDBData::LoadClientTitleData(TMemRecords &titles)
{
    for (const auto &[title, sex] : {std::pair{"Mrs.", 0}, std::pair{"Miss", 0}, std::pair{"Mr.", 1}}) {
        TMemRecord row;
        row.SetValue(QStringLiteral("Title"), QString::fromLatin1(title));
        row.SetValue(QStringLiteral("Sex"), sex);
        titles.append(row);
    }
}

int TDmClientDBData::SaveClientData(const TMemRecord &, bool) { return 0; }
void TDmClientDBData::SaveClientPicture(int, const QPixmap &, const QString &) {}
void TDmClientDBData::LoadClientPicture(int, QPixmap &, const QString &) {}
void TDmClientDBData::LoadFirstPhoto(int, QImage &) {}
void TDmClientDBData::LoadLastPhoto(int, QImage &) {}
void TDmClientDBData::SaveFirstPhoto(int, const QImage &) {}
void TDmClientDBData::SaveLastPhoto(int, const QImage &) {}
void TDmClientDBData::LoadDocPhotos(int, std::array<QImage, 4> &) {}
void TDmClientDBData::LoadAdditionalTable(TMemRecords &) {}
void TDmClientDBData::LoadMailingList(QList<TMailListEntry> &) {}
bool TDmClientDBData::LoadMailingListValues(std::array<std::uint32_t, 3> &) { return false; }
void TDmClientDBData::SaveMailingListValues(const std::array<std::uint32_t, 3> &) {}
bool TDmClientDBData::LoadRelations(TMemRecords &, int) { return false; }
bool TDmClientDBData::AppendRelation(TMemRecords &, int, int, int) { return false; }
void TDmClientDBData::SaveRelations(const TMemRecords &, int) {}
int TDmClientDBData::CheckCardData(int, const QString &) { return 0; }

void TDmClientDBData::ReportError(const QString &action, const QString &reason)
{
    FLastError = CanNotText(action, reason);
    MessageBoxes::ReportFailure(FLastError);
}

// ---- TDmClientDbBDEData ----

TDmClientDbBDEData::TDmClientDbBDEData(const QString &clientsDatabase, const QString &logDatabase)
    : FClientsDatabase(clientsDatabase), FLogDatabase(logDatabase), FPicture(std::make_unique<TQImage>())
{
    Prepare();
}

TDmClientDbBDEData::~TDmClientDbBDEData() = default;

std::unique_ptr<TTable> TDmClientDbBDEData::OpenSide(const QString &tableName, bool logDatabase)
{
    auto table = std::make_unique<TTable>();
    if (!OpenClientTable(*table, logDatabase ? FLogDatabase : FClientsDatabase, tableName))
        return nullptr;
    return table;
}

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
    FSplited = LastPhotoTable != nullptr;
}

bool TDmClientDbBDEData::FindClient(int clientId)
{
    ClientsTable->Refresh();
    return clientId != 0 && ClientsTable->Locate(QStringLiteral("ClientID"), {clientId});
}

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
            return;
        } catch (const Exception &error) {
            Logger()->LogError(CanNotText(QStringLiteral("read ClTitle.DB"), error.Message()));
            titles.resize(before);
        }
    }
    TDmClientDBData::LoadClientTitleData(titles);
}

int TDmClientDbBDEData::CreateNewClient()
{
    const QString action = QStringLiteral("save client");
    auto idGen = OpenSide(QStringLiteral("IDGen.DB"));
    if (!idGen) {
        ReportError(action, QStringLiteral("the client numbers (IDGen.DB) can not be opened."));
        return 0;
    }
    idGen->First();
    // The lock of the one counter row keeps two stations of this program from taking one number;
    // the other program does not see it, so Cliens.DB's key is the last guard.
    if (idGen->IsEmpty() || !zrEditRecord(*idGen)) {
        ReportError(action, idGen->IsEmpty() ? QStringLiteral("IDGen.DB holds no client number.")
                                             : QString::fromLatin1(RecordLockedText));
        return 0;
    }
    TField &counter = idGen->FieldByName(QStringLiteral("NewID"));
    const int newId = counter.AsInteger() + 1;
    try {
        ClientsTable->Append();
        ClientsTable->FieldByName(QStringLiteral("ClientID")).SetAsInteger(newId);
        ClientsTable->Post();
    } catch (const Exception &error) {
        if (ClientsTable->State() != dsBrowse)
            ClientsTable->Cancel();
        idGen->Cancel();
        ReportError(action, error.Message());
        return 0;
    }
    // From here the client's row exists: a failing step is reported and the row stays.
    try {
        counter.SetAsInteger(newId);
        idGen->Post();
    } catch (const Exception &error) {
        idGen->Cancel();
        ReportError(QStringLiteral("store the last client number"), error.Message());
    }
    try {
        ClVisitsTable->Refresh();
        if (ClVisitsTable->Locate(QStringLiteral("ClientID"), {newId}))
            ClVisitsTable->Edit();
        else {
            ClVisitsTable->Append();
            ClVisitsTable->FieldByName(QStringLiteral("ClientID")).SetAsInteger(newId);
        }
        ClVisitsTable->FieldByName(QStringLiteral("FirstVisit")).SetAsDate(QDate::currentDate());
        ClVisitsTable->FieldByName(QStringLiteral("VisitAmount")).SetAsInteger(1);
        ClVisitsTable->FieldByName(QStringLiteral("MoneyCredit")).SetAsCurrencyRaw(0);
        ClVisitsTable->FieldByName(QStringLiteral("MoneySpend")).SetAsCurrencyRaw(0);
        ClVisitsTable->Post();
    } catch (const Exception &error) {
        if (ClVisitsTable->State() != dsBrowse && ClVisitsTable->Active())
            ClVisitsTable->Cancel();
        ReportError(QStringLiteral("add the visits of client %1").arg(newId), error.Message());
    }
    return newId;
}

int TDmClientDbBDEData::SaveClientData(const TMemRecord &record, bool isNew)
{
    FLastError.clear();
    const int id = isNew ? CreateNewClient() : record.IntValue(QStringLiteral("ClientID"));
    if (id == 0 || !FindClient(id))
        return 0;
    const bool saved = ChangeClientRow(QStringLiteral("save client"), [&](TTable &table) {
        CopyRecordToRow(record, table);
        if (isNew)
            table.FieldByName(QStringLiteral("ClientID")).SetAsInteger(id);
    });
    // A new client's row exists even when its values could not be written.
    return saved || isNew ? id : 0;
}

bool TDmClientDbBDEData::ChangeClientRow(const QString &action, const std::function<void(TTable &)> &change)
{
    try {
        if (!EditRecord(*ClientsTable, false))
            throw Exception(QString::fromLatin1(RecordLockedText));
        change(*ClientsTable);
        ClientsTable->Post();
        return true;
    } catch (const Exception &error) {
        if (ClientsTable->State() != dsBrowse)
            ClientsTable->Cancel();
        ReportError(action, error.Message());
        return false;
    }
}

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

void TDmClientDbBDEData::SaveClientPicture(int clientId, const QPixmap &picture, const QString &fieldName)
{
    if (!FindClient(clientId) || !ClientsTable->FindField(fieldName))
        return;
    ChangeClientRow(QStringLiteral("save the picture of client %1").arg(clientId),
                    [&](TTable &table) { PutDBPicture(picture, table.FieldByName(fieldName)); });
}

void TDmClientDbBDEData::LoadClientPicture(int clientId, QPixmap &picture, const QString &fieldName)
{
    if (!FindClient(clientId)) {
        picture = QPixmap();
        return;
    }
    GetDBPicture(ClientsTable->FindField(fieldName), picture);
}

void TDmClientDbBDEData::LoadFirstPhoto(int clientId, QImage &photo)
{
    photo = FindClient(clientId) ? DecodeClientPhoto(BlobOf(*ClientsTable, QStringLiteral("FirstPhoto")), ClientsFile,
                                                     QStringLiteral("FirstPhoto"), clientId)
                                 : QImage();
}

void TDmClientDbBDEData::LoadLastPhoto(int clientId, QImage &photo)
{
    photo = QImage();
    if (FSplited) {
        LastPhotoTable->Refresh();
        if (LastPhotoTable->FieldCount() > 1 && LastPhotoTable->Locate(LastPhotoTable->Fields(0).FieldName(), {clientId}))
            photo = DecodeClientPhoto(LastPhotoTable->Fields(1).IsNull() ? QByteArray() : LastPhotoTable->Fields(1).AsBytes(),
                                      QStringLiteral("LastPhoto.DB"), LastPhotoTable->Fields(1).FieldName(), clientId);
    } else if (FindClient(clientId))
        photo = DecodeClientPhoto(BlobOf(*ClientsTable, QStringLiteral("CurrentPhoto")), ClientsFile,
                                  QStringLiteral("CurrentPhoto"), clientId);
}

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

void TDmClientDbBDEData::SaveFirstPhoto(int clientId, const QImage &photo)
{
    if (!FindClient(clientId))
        return;
    ChangeClientRow(QStringLiteral("save the photo of client %1").arg(clientId),
                    [&](TTable &table) { WritePhoto(table, QStringLiteral("FirstPhoto"), photo); });
}

void TDmClientDbBDEData::SaveLastPhoto(int clientId, const QImage &photo)
{
    TTable *table = ClientsTable.get();
    try {
        if (FSplited) {
            table = LastPhotoTable.get();
            table->Refresh();
            if (table->FieldCount() < 2)
                return;
            if (table->Locate(table->Fields(0).FieldName(), {clientId})) {
                if (!EditRecord(*table, false))
                    throw Exception(QString::fromLatin1(RecordLockedText));
            } else {
                table->Append();
                table->Fields(0).SetAsInteger(clientId);
            }
            WritePhoto(*table, table->Fields(1).FieldName(), photo);
        } else {
            if (!FindClient(clientId))
                return;
            if (!EditRecord(*table, false))
                throw Exception(QString::fromLatin1(RecordLockedText));
            WritePhoto(*table, QStringLiteral("CurrentPhoto"), photo);
        }
        table->Post();
    } catch (const Exception &error) {
        if (table->Active() && table->State() != dsBrowse)
            table->Cancel();
        ReportError(QStringLiteral("save the photo of client %1").arg(clientId), error.Message());
    }
}

std::unique_ptr<TTable> TDmClientDbBDEData::GetDocTable(int clientId)
{
    return OpenSide(ClientDocTableName(clientId, FSplited));
}

void TDmClientDbBDEData::LoadDocPhotos(int clientId, std::array<QImage, 4> &photos)
{
    for (QImage &photo : photos)
        photo = QImage();
    auto table = GetDocTable(clientId);
    if (!table || table->FieldCount() == 0 || !table->Locate(table->Fields(0).FieldName(), {clientId}))
        return;
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("Doc%1").arg(i + 1);
        photos[size_t(i)] = DecodeClientPhoto(BlobOf(*table, name), table->TableName(), name, clientId);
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

bool TDmClientDbBDEData::LoadMailingListValues(std::array<std::uint32_t, 3> &values)
{
    const TField *mail = ClientsTable->FindField(QStringLiteral("B_Mail"));
    if (!mail)
        return false;
    values = {};
    if (ClientsTable->IsEmpty() || mail->IsNull())
        return true;
    const QByteArray bytes = mail->AsBytes();
    for (int i = 0; i < MailListBytes && i < bytes.size(); ++i)
        values[size_t(i / 4)] |= std::uint32_t(std::uint8_t(bytes[i])) << (8 * (i % 4));
    return true;
}

void TDmClientDbBDEData::SaveMailingListValues(const std::array<std::uint32_t, 3> &values)
{
    if (!ClientsTable->FindField(QStringLiteral("B_Mail")) || ClientsTable->IsEmpty())
        return;
    QByteArray bytes(MailListBytes, '\0');
    for (int i = 0; i < MailListBytes; ++i)
        bytes[i] = char((values[size_t(i / 4)] >> (8 * (i % 4))) & 0xFF);
    ChangeClientRow(QStringLiteral("save the mailing lists"),
                    [&](TTable &table) { table.FieldByName(QStringLiteral("B_Mail")).SetAsBytes(bytes); });
}

bool TDmClientDbBDEData::LoadRelations(TMemRecords &relations, int clientId)
{
    if (!RelationsTable || !ClientRelationTable)
        return false;
    ClientRelationTable->Refresh();
    for (const auto &[index, own, other] : {std::tuple{"ByClient", "ClientID", "RelatedClient"},
                                            std::tuple{"ByRelatedClient", "RelatedClient", "ClientID"}}) {
        ClientRelationTable->SetIndexName(QString::fromLatin1(index));
        ClientRelationTable->SetRange({clientId}, {clientId});
        for (ClientRelationTable->First(); !ClientRelationTable->Eof(); ClientRelationTable->Next()) {
            if (ClientRelationTable->FieldByName(QString::fromLatin1(own)).AsInteger() != clientId)
                continue;
            AppendRelation(relations, ClientRelationTable->FieldByName(QStringLiteral("ID")).AsInteger(),
                           ClientRelationTable->FieldByName(QStringLiteral("RelationID")).AsInteger(),
                           ClientRelationTable->FieldByName(QString::fromLatin1(other)).AsInteger());
        }
        ClientRelationTable->CancelRange();
    }
    ClientRelationTable->SetIndexName(QString());
    return true;
}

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

void TDmClientDbBDEData::SaveRelations(const TMemRecords &relations, int clientId)
{
    if (!ClientRelationTable)
        return;
    // Each row on its own: a row another user holds is named, and the others are still stored.
    QStringList failures;
    ClientRelationTable->SetIndexName(QString());
    ClientRelationTable->Refresh();
    for (const TMemRecord &row : relations) {
        const int id = row.IntValue(QStringLiteral("ID"));
        try {
            if (id != 0 && row.Value(QStringLiteral("Deleted")).toBool()) {
                if (ClientRelationTable->Locate(QStringLiteral("ID"), {id}))
                    ClientRelationTable->Delete();
            } else if (id == 0) {
                ClientRelationTable->Append();
                ClientRelationTable->FieldByName(QStringLiteral("ClientID")).SetAsInteger(clientId);
                ClientRelationTable->FieldByName(QStringLiteral("RelationID")).SetAsInteger(row.IntValue(QStringLiteral("RelationID")));
                ClientRelationTable->FieldByName(QStringLiteral("RelatedClient"))
                    .SetAsInteger(row.IntValue(QStringLiteral("RelatedClientID")));
                ClientRelationTable->Post();
            }
        } catch (const Exception &error) {
            if (ClientRelationTable->State() != dsBrowse)
                ClientRelationTable->Cancel();
            failures << QStringLiteral("%1 %2: %3").arg(row.Text(QStringLiteral("RelationName")),
                                                        row.Text(QStringLiteral("ClientName")), error.Message());
        }
    }
    if (!failures.isEmpty())
        ReportError(QStringLiteral("save the relations of client %1").arg(clientId), failures.join(QStringLiteral("; ")));
}

int TDmClientDbBDEData::CheckCardData(int clientId, const QString &cardId)
{
    if (cardId.isEmpty())
        return 0;
    TTable clients;
    if (!OpenClientTable(clients, FClientsDatabase, ClientsFile))
        return 0;
    // Several rows may share a number the other program wrote; any holder but this client counts.
    if (clients.IndexNames().contains(QStringLiteral("ByCardID"), Qt::CaseInsensitive)) {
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

bool TDmClientDbBDEData::IsDeliveryEnabled()
{
    return ClientsTable->FindField(QStringLiteral("FreeDeliveryLimit")) != nullptr;
}
