/*
 * Writes small database tables into a folder and fills them with the rows a test hands over. The
 * usual path is to describe the fields and indexes, let Create write the empty table, then Open it
 * and append row by row. Values go mostly by field position, so the order of the Add calls and the
 * numbers given to Fields belong together and must change together. The client table is made and
 * filled by two separate calls, in that order, and group products are edited into a group table
 * that already has its rows.
 */
#include "clients/tests/ClientTablesWriter.h"

#include "clients/ClientTables.h"
#include "foundation/DayNumber.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/db/TableFile.h"
#include "platform/os/Exception.h"

namespace ClientTablesWriterDetail {

// Sets up the table on a local object and writes it without rows. That object is gone on return,
// so whoever adds rows opens the table again through Open. The field and index lists are complete
// before this call, since nothing here adds to them later.
void Create(const QString &folder, const QString &name, const TFieldDefs &fields, const TIndexDefs &indexes, int blockSize = 0)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.SetTableLevel(7);
    table.SetBlockSize(blockSize);
    table.FieldDefs() = fields;
    table.IndexDefs() = indexes;
    table.CreateTable();
}

// The table must exist in the folder. The caller owns the result and keeps it for as long as it
// writes rows.
std::unique_ptr<TTable> Open(const QString &folder, const QString &name)
{
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    table->Open();
    return table;
}

// An empty value leaves the field as Append made it, so a row can have a field that was not
// written at all instead of one given an empty text.
void Text(TTable &table, int pos, const QString &value)
{
    if (!value.isEmpty())
        table.Fields(pos).SetAsString(value);
}

// Takes 0 as "not given" and leaves the field alone. A column in which 0 is a value of its own
// must be set directly, as AppendClientRows does for Sex.
void Int(TTable &table, int pos, int value)
{
    if (value != 0)
        table.Fields(pos).SetAsInteger(value);
}

// A default QDate is invalid, so a row that names no date leaves the field unwritten.
void Date(TTable &table, int pos, const QDate &value)
{
    if (value.isValid())
        table.Fields(pos).SetAsDate(value);
}

// Rows of (ID, name) into the first two fields of a table.
void AppendNamed(const QString &folder, const QString &name, const QList<TNamedRow> &rows)
{
    // Needs a table that begins with a number and a text. The reference, group and mailing list
    // tables start with those two fields for this reason.
    auto table = Open(folder, name);
    for (const TNamedRow &row : rows) {
        table->Append();
        table->Fields(0).SetAsInteger(row.ID);
        table->Fields(1).SetAsString(row.Name);
        table->Post();
    }
}

// The positions count the Add calls of CreateClientsTable from 0: ClientID is 0, Flags 30, B_Mail
// 71. A field inserted there shifts the later numbers here. Fields that no line sets, such as
// BirthPlace at 12, stay unwritten. Locking and the handling of a full table are left to
// AppendClients.
void AppendClientRows(TTable &t, const QList<TClientRow> &rows)
{
    for (const TClientRow &row : rows) {
        t.Append();
        t.Fields(0).SetAsInteger(row.ID);
        Text(t, 1, row.FirstName);
        Text(t, 2, row.MidName);
        Text(t, 3, row.Name);
        Text(t, 4, row.Street);
        Text(t, 5, row.PostCode);
        Text(t, 6, row.City);
        Int(t, 7, row.Country);
        // Written even when it is 0, as 0 is a real value here and Int would skip it.
        t.Fields(8).SetAsInteger(row.Sex);
        Int(t, 9, row.Nationality);
        Int(t, 10, row.Language);
        Date(t, 11, row.Birth);
        Text(t, 14, row.Phone);
        Text(t, 16, row.GSM);
        Text(t, 17, row.EMail);
        Text(t, 18, row.CardID);
        Int(t, 20, row.Group);
        Int(t, 21, row.Mailing);
        Date(t, 24, row.ValidUntil);
        Text(t, 28, row.Remark);
        Int(t, 30, row.Flags);
        // Int1 to Int8 lie at 31 to 38. Int9 at 39 is left out, and Int10 at 40 takes the linked
        // client.
        for (int i = 0; i < 8; ++i)
            Int(t, 31 + i, row.Ints[i]);
        Int(t, 40, row.LinkedClient);
        // Str1 to Str10 lie at 41 to 50, right behind the ten numbers.
        for (int i = 0; i < 10; ++i)
            Text(t, 41 + i, row.Strs[i]);
        if (!row.Mail.isEmpty())
            t.Fields(71).SetAsBytes(row.Mail);
        // Set by name and for both values, so that clients who are not deleted hold a plain false.
        t.FieldByName("L_DELETED").SetAsBoolean(row.Deleted);
        t.Post();
    }
}

} // namespace ClientTablesWriterDetail

using namespace ClientTablesWriterDetail;

// Makes the client table without rows; AppendClients fills it. With keyed false it gets neither
// the primary key nor the card index, and so nothing in the table itself keeps a ClientID from
// occurring twice.
void CreateClientsTable(const QString &folder, bool keyed, int blockSize)
{
    TFieldDefs f;
    f.Add("ClientID", ftInteger);
    f.Add("Name", ftString, 48);
    f.Add("Prename", ftString, 8);
    f.Add("Surnames", ftString, 48);
    f.Add("Street_nr", ftString, 32);
    f.Add("Post_Code", ftString, 16);
    f.Add("City", ftString, 32);
    f.Add("Country", ftInteger);
    f.Add("Sexe", ftSmallint);
    f.Add("Nationality", ftInteger);
    f.Add("Language", ftInteger);
    f.Add("BirthDate", ftDate);
    f.Add("BirthPlace", ftString, 16);
    f.Add("Passport_Nr", ftString, 32);
    f.Add("Phone", ftString, 16);
    f.Add("Fax", ftString, 16);
    f.Add("GSM", ftString, 16);
    f.Add("EMAIL", ftString, 48);
    f.Add("CardID", ftString, 64);
    // Positions 19 to 23. AppendClientRows writes ClientType at 20 from Group and MailingType at
    // 21 from Mailing.
    for (const char *name : {"PassportType", "ClientType", "MailingType", "PaymentType", "EntranceCode"})
        f.Add(name, ftInteger);
    f.Add("ValidUntil", ftDate);
    f.Add("FirstPhoto", ftGraphic);
    f.Add("CurrentPhoto", ftGraphic);
    f.Add("Mark", ftGraphic);
    f.Add("Remark", ftMemo, 64);
    f.Add("Info", ftMemo, 64);
    f.Add("Flags", ftInteger);
    // The loops take positions 31 to 40 and 41 to 50, while the numbers in the names start at 1:
    // Int1 is field 31.
    for (int i = 1; i <= 10; ++i)
        f.Add(QStringLiteral("Int%1").arg(i), ftInteger);
    for (int i = 1; i <= 10; ++i)
        f.Add(QStringLiteral("Str%1").arg(i), ftString, 16);
    f.Add("Complete", ftBoolean);
    f.Add("BlockedBefore", ftDate);
    f.Add("PaymentTypeHi", ftInteger);
    f.Add("N_LIMIT1", ftCurrency);
    f.Add("N_LIMIT2", ftCurrency);
    f.Add("N_PR_LEV1", ftInteger);
    f.Add("N_PR_LEV2", ftInteger);
    f.Add("C_TIME_IN", ftTime);
    f.Add("C_TIME_OUT", ftTime);
    f.Add("C_DAYS", ftSmallint);
    f.Add("N_DESCPERC", ftCurrency);
    f.Add("D_DATE", ftDate);
    f.Add("C_TIME", ftString, 5);
    f.Add("N_USER", ftInteger);
    f.Add("N_NUMBER", ftInteger);
    f.Add("N_SALE", ftCurrency);
    f.Add("N_POS", ftInteger);
    f.Add("L_USED", ftBoolean);
    f.Add("N_Account1", ftInteger);
    f.Add("N_Account2", ftInteger);
    f.Add("B_Mail", ftBytes, 12);
    f.Add("FreeDeliveryLimit", ftCurrency);
    f.Add("BackOrderEnabled", ftBoolean);
    f.Add("DeliveryAddress", ftString, 32);
    f.Add("DeliveryPostCode", ftString, 16);
    f.Add("DeliveryPlace", ftString, 32);
    f.Add("DeliveryCountry", ftInteger);
    f.Add("Building", ftString, 16);
    f.Add("RoomNr", ftString, 8);
    f.Add("CheckDeposit", ftBoolean);
    f.Add("L_DELETED", ftBoolean);
    TIndexDefs indexes;
    if (keyed) {
        indexes.Add("", "ClientID", ixPrimary);
        indexes.Add("ByCardID", "CardID");
    }
    Create(folder, QStringLiteral("Cliens.DB"), f, indexes, blockSize);
}

// Adds to whatever the client table holds already. A batch that is too large for the record limit
// is refused before a row is written. If the table fills up on the way, the rows posted until then
// stay and the exception tells how many clients it holds.
void AppendClients(const QString &folder, const QList<TClientRow> &rows)
{
    auto table = Open(folder, QStringLiteral("Cliens.DB"));
    TTable &t = *table;
    const QString action = QStringLiteral("write the clients");
    // A limit of 0 or below switches the check off. With a limit of 100 and 90 clients present, 10
    // more are taken, as 100 is not above 100, and 11 are refused.
    const qint64 limit = t.File()->RecordLimit();
    if (limit > 0 && t.RecordCount() + rows.size() > limit)
        throw Exception(CanNotText(action, ClientsTableFullText(t)
                                               + QStringLiteral(" It holds %1 and was given %2 more.").arg(t.RecordCount()).arg(rows.size())));
    // Under one table lock the key files are written once, when it goes, not anew with every row.
    t.LockTable();
    try {
        AppendClientRows(t, rows);
    } catch (const EDBEngineError &error) {
        // Clients put between others split full blocks: the table may fill before its limit.
        if (!IsClientsTableFull(error, t))
            throw;
        // The count for the message is read first, then the row that could not be posted is
        // dropped, and then the lock is given up. Errors of another kind have been passed on
        // unchanged above.
        const qint64 written = t.RecordCount();
        t.Cancel();
        t.UnlockTable();
        throw Exception(CanNotText(action, ClientsTableFullText(t) + QStringLiteral(" It was full at %1 clients.").arg(written)));
    }
    t.UnlockTable();
}

// Makes and fills a lookup table of IDs and names in one go. The table name is the caller's, so
// the same form serves countries, languages and the like.
void CreateReferenceTable(const QString &folder, const QString &tableName, const QList<TNamedRow> &rows)
{
    TFieldDefs f;
    f.Add("ID", ftAutoInc);
    f.Add("Name", ftString, 32);
    TIndexDefs indexes;
    indexes.Add("", "ID", ixPrimary);
    indexes.Add("ByName", "Name");
    Create(folder, tableName, f, indexes);
    AppendNamed(folder, tableName, rows);
}

// Each table gets one row with ID 1, so a client whose country, language, nationality, mailing
// type and group are 1 finds a name for all of them.
void CreateBelgianClientLookups(const QString &folder)
{
    CreateReferenceTable(folder, QStringLiteral("Countrys.DB"), {{1, QStringLiteral("Belgium")}});
    CreateReferenceTable(folder, QStringLiteral("Language.DB"), {{1, QStringLiteral("Dutch")}});
    CreateReferenceTable(folder, QStringLiteral("National.DB"), {{1, QStringLiteral("Belgian")}});
    CreateReferenceTable(folder, QStringLiteral("Mltype.DB"), {{1, QStringLiteral("Post")}});
    CreateClientGroupTable(folder, {{1, QStringLiteral("Regular")}});
}

// The rows bring just an ID and a name. The remaining fields stay unwritten until
// SetClientGroupProducts fills the membership and product fields of a group.
void CreateClientGroupTable(const QString &folder, const QList<TNamedRow> &rows)
{
    TFieldDefs f;
    f.Add("ID", ftAutoInc);
    f.Add("Name", ftString, 32);
    f.Add("Attr", ftInteger);
    f.Add("Image", ftGraphic);
    f.Add("TimeCredit", ftInteger);
    f.Add("MoneyCredit", ftCurrency);
    f.Add("Membership", ftInteger);
    // Gives PLU_DEF and PLU1 to PLU7, then the same eight with SPLU, sixteen fields in all.
    // SetClientGroupProducts looks them up by these names.
    for (const char *prefix : {"PLU", "SPLU"}) {
        f.Add(QStringLiteral("%1_DEF").arg(QLatin1String(prefix)), ftInteger);
        for (int day = 1; day <= 7; ++day)
            f.Add(QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(day), ftInteger);
    }
    TIndexDefs indexes;
    indexes.Add("", "ID", ixPrimary);
    indexes.Add("ByName", "Name");
    Create(folder, QStringLiteral("Cltype.DB"), f, indexes);
    AppendNamed(folder, QStringLiteral("Cltype.DB"), rows);
}

// Stores a single row under the text Clients, with lastID exactly as given, 0 included. The table
// has no index.
void CreateClientIdGenTable(const QString &folder, int lastID)
{
    TFieldDefs f;
    f.Add("Description", ftString, 16);
    f.Add("NewID", ftInteger);
    Create(folder, QStringLiteral("IDGen.DB"), f, TIndexDefs());
    auto table = Open(folder, QStringLiteral("IDGen.DB"));
    table->Append();
    table->Fields(0).SetAsString(QStringLiteral("Clients"));
    table->Fields(1).SetAsInteger(lastID);
    table->Post();
}

// Here ID is a plain integer and not a self-numbering field, so the numbers are those of the rows.
// As the primary key they must differ.
void CreateMailListTable(const QString &folder, const QList<TNamedRow> &rows)
{
    TFieldDefs f;
    f.Add("ID", ftInteger);
    f.Add("Description", ftString, 32);
    TIndexDefs indexes;
    indexes.Add("", "ID", ixPrimary);
    Create(folder, QStringLiteral("MailList.DB"), f, indexes);
    AppendNamed(folder, QStringLiteral("MailList.DB"), rows);
}

void CreateClientRelationsTable(const QString &folder, const QList<TRelationRow> &rows)
{
    TFieldDefs f;
    f.Add("ID", ftAutoInc);
    f.Add("ClientID", ftInteger);
    f.Add("RelationID", ftInteger);
    f.Add("RelatedClient", ftInteger);
    TIndexDefs indexes;
    indexes.Add("", "ID", ixPrimary);
    indexes.Add("ByClient", "ClientID");
    indexes.Add("ByRelatedClient", "RelatedClient");
    Create(folder, QStringLiteral("ClientRelations.DB"), f, indexes);
    auto table = Open(folder, QStringLiteral("ClientRelations.DB"));
    for (const TRelationRow &row : rows) {
        table->Append();
        // The self-numbering ID at position 0 is not written, so the values of the row begin at 1.
        // Both client columns have an index, which lets a relation be looked up from either side.
        table->Fields(1).SetAsInteger(row.Client);
        table->Fields(2).SetAsInteger(row.Relation);
        table->Fields(3).SetAsInteger(row.Related);
        table->Post();
    }
}

// One row for each client, as ClientID is the primary key.
void CreateClientVisitsTable(const QString &folder, const QList<TVisitRow> &rows)
{
    TFieldDefs f;
    f.Add("ClientID", ftInteger);
    for (int i = 1; i <= 20; ++i)
        f.Add(QStringLiteral("LastVisit%1").arg(i), ftDateTime);
    f.Add("FirstVisit", ftDate);
    f.Add("VisitAmount", ftInteger);
    f.Add("MoneyCredit", ftCurrency);
    f.Add("TimesCredit", ftInteger);
    f.Add("MoneySpend", ftCurrency);
    f.Add("Bonus", ftInteger);
    TIndexDefs indexes;
    indexes.Add("", "ClientID", ixPrimary);
    Create(folder, QStringLiteral("ClVisits.DB"), f, indexes);
    auto table = Open(folder, QStringLiteral("ClVisits.DB"));
    for (const TVisitRow &row : rows) {
        table->Append();
        table->Fields(0).SetAsInteger(row.Client);
        // The first entry goes into LastVisit1 at position 1 and the twentieth into LastVisit20 at
        // 20; further ones are dropped. With three entries, LastVisit4 and later stay unwritten.
        for (int i = 0; i < row.LastVisits.size() && i < 20; ++i)
            table->Fields(1 + i).SetAsQDateTime(row.LastVisits[i]);
        // Behind the twenty visits come FirstVisit at 21, VisitAmount at 22, MoneyCredit at 23 and
        // Bonus at 26. TimesCredit and MoneySpend, at 24 and 25, are not written.
        Date(*table, 21, row.FirstVisit);
        table->Fields(22).SetAsInteger(row.Amount);
        table->Fields(23).SetAsFloat(row.MoneyCredit);
        table->Fields(26).SetAsInteger(row.Bonus);
        table->Post();
    }
}

// The caller picks the file name, so one folder can hold several logs. Without a key the same
// client may appear in many rows.
void CreateVisitorLog(const QString &folder, const QString &fileName, const QList<TLogRow> &rows)
{
    TFieldDefs f;
    f.Add("ClientID", ftInteger);
    f.Add("VisitDate", ftDateTime);
    f.Add("PosID", ftInteger);
    f.Add("UserID", ftInteger);
    f.Add("CardID", ftString, 32);
    f.Add("Action", ftSmallint);
    Create(folder, fileName, f, TIndexDefs());
    auto table = Open(folder, fileName);
    for (const TLogRow &row : rows) {
        table->Append();
        table->Fields(0).SetAsInteger(row.Client);
        table->Fields(1).SetAsQDateTime(row.At);
        // PosID, UserID and CardID, at 2 to 4, are skipped and stay unwritten.
        table->Fields(5).SetAsInteger(row.Action);
        table->Post();
    }
}

// Pairs a title with a sex. The number is written as it is, so a title for sex 0 is stored as 0
// and not left blank.
void CreateClientTitleTable(const QString &folder, const QList<QPair<QString, int>> &rows)
{
    TFieldDefs f;
    f.Add("Title", ftString, 16);
    f.Add("Sex", ftInteger);
    Create(folder, QStringLiteral("ClTitle.DB"), f, TIndexDefs());
    auto table = Open(folder, QStringLiteral("ClTitle.DB"));
    for (const auto &[title, sex] : rows) {
        table->Append();
        table->Fields(0).SetAsString(title);
        table->Fields(1).SetAsInteger(sex);
        table->Post();
    }
}

void CreateAdditionTable(const QString &folder, const QList<TAdditionRow> &rows)
{
    TFieldDefs f;
    f.Add("ID", ftAutoInc);
    f.Add("DataType", ftInteger);
    f.Add("Caption", ftString, 16);
    TIndexDefs indexes;
    indexes.Add("", "ID", ixPrimary);
    Create(folder, QStringLiteral("Addition.db"), f, indexes);
    auto table = Open(folder, QStringLiteral("Addition.db"));
    for (const TAdditionRow &row : rows) {
        table->Append();
        // ID at position 0 is left to the table, so the order of the rows decides which number
        // each one gets.
        table->Fields(1).SetAsInteger(row.DataType);
        table->Fields(2).SetAsString(row.Caption);
        table->Post();
    }
}

void CreatePlaceTable(const QString &folder, const QList<TPlaceRow> &rows)
{
    TFieldDefs f;
    f.Add("ID", ftAutoInc);
    f.Add("COUNTRYID", ftInteger);
    f.Add("POSTNR", ftString, 7);
    f.Add("GEMEENTE", ftString, 32);
    TIndexDefs indexes;
    indexes.Add("", "ID", ixPrimary);
    // Sorts by country, then post code, then place, so places that share a post code lie side by
    // side.
    indexes.Add("ByCountryPC", "COUNTRYID;POSTNR;GEMEENTE");
    Create(folder, QStringLiteral("Gemeente.DB"), f, indexes);
    auto table = Open(folder, QStringLiteral("Gemeente.DB"));
    for (const TPlaceRow &row : rows) {
        table->Append();
        table->Fields(1).SetAsInteger(row.Country);
        table->Fields(2).SetAsString(row.PostCode);
        table->Fields(3).SetAsString(row.Place);
        table->Post();
    }
}

// There is no key on ClientID, so a client with several payments simply has several pairs.
void CreateClientPaymentTable(const QString &folder, const QList<QPair<int, int>> &rows)
{
    TFieldDefs f;
    f.Add("ClientID", ftInteger);
    f.Add("PaymentID", ftInteger);
    Create(folder, QStringLiteral("ClientPayment.DB"), f, TIndexDefs());
    auto table = Open(folder, QStringLiteral("ClientPayment.DB"));
    for (const auto &[client, payment] : rows) {
        table->Append();
        table->Fields(0).SetAsInteger(client);
        table->Fields(1).SetAsInteger(payment);
        table->Post();
    }
}

void CreateLastPhotoTable(const QString &folder, const QList<QPair<int, QByteArray>> &rows)
{
    TFieldDefs f;
    f.Add("ClientID", ftInteger);
    f.Add("Photo", ftGraphic);
    TIndexDefs indexes;
    indexes.Add("", "ClientID", ixPrimary);
    Create(folder, QStringLiteral("LastPhoto.DB"), f, indexes);
    auto table = Open(folder, QStringLiteral("LastPhoto.DB"));
    for (const auto &[client, photo] : rows) {
        table->Append();
        table->Fields(0).SetAsInteger(client);
        // The row is posted without a photo too, which gives a client who is in the table but has
        // no picture.
        if (!photo.isEmpty())
            table->Fields(1).SetAsBytes(photo);
        table->Post();
    }
}

// Writes exactly one row, for the given client. A second call with the same name goes through
// Create again and does not add a client to the table.
void CreateClientDocTable(const QString &folder, const QString &tableName, int client, const QList<QByteArray> &docs)
{
    TFieldDefs f;
    f.Add("ClientID", ftInteger);
    for (int i = 1; i <= 4; ++i)
        f.Add(QStringLiteral("Doc%1").arg(i), ftGraphic);
    TIndexDefs indexes;
    indexes.Add("", "ClientID", ixPrimary);
    Create(folder, tableName, f, indexes);
    auto table = Open(folder, tableName);
    table->Append();
    table->Fields(0).SetAsInteger(client);
    // An empty entry keeps its place: with a first and a third document, Doc1 and Doc3 are filled
    // and Doc2 stays unwritten. Entries after the fourth are dropped.
    for (int i = 0; i < docs.size() && i < 4; ++i)
        if (!docs[i].isEmpty())
            table->Fields(1 + i).SetAsBytes(docs[i]);
    table->Post();
}

// The rows get their IDs from the table in the order given, so a test can ask for the first
// template as 1.
void CreateSelectsTable(const QString &folder, const QList<TSelectTemplateRow> &rows)
{
    TFieldDefs f;
    f.Add("ID", ftAutoInc);
    f.Add("Name", ftString, 32);
    f.Add("Info", ftMemo, 64);
    f.Add("Data", ftBlob, 0);
    TIndexDefs indexes;
    indexes.Add("", "ID", ixPrimary);
    Create(folder, QStringLiteral("Selects.db"), f, indexes);
    auto table = Open(folder, QStringLiteral("Selects.db"));
    for (const TSelectTemplateRow &row : rows) {
        table->Append();
        Text(*table, 1, row.Name);
        Text(*table, 2, row.Info);
        // Empty data leaves the blob unwritten, which makes a template that has a name but no
        // stored selection.
        if (!row.Data.isEmpty())
            table->Fields(3).SetAsBytes(row.Data);
        table->Post();
    }
}

// Needs the table of CreateClientGroupTable. A group ID that is not in it changes nothing and
// raises no error here. The numbers are written as given, so a 0 replaces what the field held.
void SetClientGroupProducts(const QString &folder, const TClientGroupProducts &products)
{
    using namespace ClientTablesWriterDetail;
    auto table = Open(folder, QStringLiteral("Cltype.DB"));
    if (!table->Locate(QStringLiteral("ID"), {products.ID}))
        return;
    table->Edit();
    table->FieldByName(QStringLiteral("Membership")).SetAsInteger(products.Membership);
    table->FieldByName(QStringLiteral("PLU_DEF")).SetAsInteger(products.DefPLU);
    table->FieldByName(QStringLiteral("SPLU_DEF")).SetAsInteger(products.DefSPLU);
    // Days run from 1 to 7 in the field names and from 0 to 6 in the arrays: PLU1 takes PLU[0] and
    // SPLU7 takes SPLU[6].
    for (int day = 1; day <= 7; ++day) {
        table->FieldByName(QStringLiteral("PLU%1").arg(day)).SetAsInteger(products.PLU[std::size_t(day - 1)]);
        table->FieldByName(QStringLiteral("SPLU%1").arg(day)).SetAsInteger(products.SPLU[std::size_t(day - 1)]);
    }
    table->Post();
}

void CreateSpecialDaysTable(const QString &folder, const QList<QPair<int, int>> &days)
{
    using namespace ClientTablesWriterDetail;
    TFieldDefs f;
    f.Add("Month", ftInteger);
    f.Add("Day", ftInteger);
    TIndexDefs indexes;
    // Month and day form the key together, so the 1st may occur in several months but the same
    // date only once. No field holds a year.
    indexes.Add("", "Month;Day", ixPrimary);
    Create(folder, QStringLiteral("SpecDays.DB"), f, indexes);
    auto table = Open(folder, QStringLiteral("SpecDays.DB"));
    for (const auto &[month, day] : days) {
        table->Append();
        table->Fields(0).SetAsInteger(month);
        table->Fields(1).SetAsInteger(day);
        table->Post();
    }
}
