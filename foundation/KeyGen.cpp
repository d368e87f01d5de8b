/*
 * Hands out new record numbers from a counter table that several programs share, one row per
 * counter. Opening builds the list of fixed counters, gives them rows in the table and then adds
 * the counters found in other rows. Generating a number puts the counter's row into edit, which
 * locks it, and leaves it so: the caller must follow with AcceptKey, which writes the number and
 * frees the row, or CancelKey, which drops it. One number can be pending at a time, and FLastID
 * other than 0 marks it. Counters are addressed by their place in the list, from 1, or by table,
 * field and folder names.
 */
#include "foundation/KeyGen.h"

#include "foundation/logging.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

#include <algorithm>
#include <limits>

namespace KeyGenImpl {

// The kind decides how a row is treated: a Record row gets its description rewritten when it
// differs, a Document row keeps a description that is not blank, and a NotUsed row only holds its
// place, with its id field cleared.
enum class TKeyDefKind { Record, Document, NotUsed };

struct TFixedKeyDef {
    TKeyDefKind Kind;
    const char *Table;
    const char *Field;
    const char *Folder;
    // A null pointer leaves the description empty, while "" asks for the built one.
    const char *Description;
};

// Row order of Gen_ID.DBF; an empty description is table + ", " + field.
const TFixedKeyDef FixedKeyDefs[KG_LAST] = {
    {TKeyDefKind::Record, "StaffGrp.DBF", "N_GROUP", "SalesDir", ""},
    {TKeyDefKind::Record, "staffcrd.DBF", "N_ID", "SalesDir", ""},
    {TKeyDefKind::Record, "USERGROUP.DBF", "ID", "SalesDir", ""},
    {TKeyDefKind::Record, "USERS.DBF", "N_NR", "SalesDir", ""},
    {TKeyDefKind::Record, "ACC_NR.DBF", "N_NR", "SalesDir", ""},
    {TKeyDefKind::Document, "Invoices.DBF", "ID", "InvoiceDir", "FCT-"},
    {TKeyDefKind::NotUsed, "Cl.Inv.Descript", "Cl.Inv.Descript", "Cl.Inv.Descript", nullptr},
    {TKeyDefKind::NotUsed, "", "", "", nullptr},
    {TKeyDefKind::NotUsed, "", "", "", nullptr},
    {TKeyDefKind::Record, "CARDS.DBF", "N_NR", "SalesDir", ""},
    {TKeyDefKind::Record, "PAYGROUP.DBF", "ID", "SalesDir", ""},
    {TKeyDefKind::Record, "PAYMENTS.DBF", "ID", "SalesDir", ""},
    {TKeyDefKind::Record, "RESULTS4.DBF", "N_ID", "SalesDir", ""},
    {TKeyDefKind::Record, "Dimensions.DBF", "ID", "RetailDir", ""},
    {TKeyDefKind::Record, "Brands.dbf", "ID", "RetailDir", ""},
    {TKeyDefKind::Record, "Departs.DBF", "ID", "RetailDir", ""},
    {TKeyDefKind::Record, "Category.DBF", "ID", "RetailDir", ""},
    {TKeyDefKind::Record, "Vareity.DBF", "ID", "RetailDir", ""},
    {TKeyDefKind::Record, "Warranty.DBF", "ID", "RetailDir", ""},
    {TKeyDefKind::Record, "rtProdPack.DBF", "ID", "RetailDir", ""},
    {TKeyDefKind::Record, "Product.DBF", "N_PLU", "SalesDir", ""},
    {TKeyDefKind::Record, "ShelfExpir.DBF", "ID", "RetailDir", ""},
    {TKeyDefKind::Record, "ShelfDuration.DBF", "ID", "RetailDir", ""},
    {TKeyDefKind::Record, "DelivTerm.DBF", "ID", "RetailDir", ""},
    {TKeyDefKind::NotUsed, "", "", "", nullptr},
    {TKeyDefKind::Record, "rtItemSupply.DBF", "ID", "RetailDir", "rtItemSupply.DBF,ID"},
    {TKeyDefKind::Document, "Orders.DBF", "ID", "InvoiceDir", "ORD-"},
    {TKeyDefKind::Document, "Delivery.DBF", "ID", "InvoiceDir", "DLV-"},
    {TKeyDefKind::Document, "Packages.DBF", "ID", "InvoiceDir", "VRP-"},
    {TKeyDefKind::Record, "InvRecDetail.DB", "ID", "InvoiceDir", "InvRecDetail.db, ID"},
    {TKeyDefKind::Record, "rtOrders.dbf", "ID", "StockDir", ""},
    {TKeyDefKind::Record, "rtDelivery.dbf", "ID", "StockDir", ""},
    {TKeyDefKind::Record, "rtSupInv.dbf", "ID", "StockDir", ""},
    {TKeyDefKind::Record, "SELECTOR1.DBF", "ID", "RetailDir", ""},
    {TKeyDefKind::Record, "SELECTOR2.DBF", "ID", "RetailDir", ""},
    {TKeyDefKind::Record, "SELECTOR3.DBF", "ID", "RetailDir", ""},
    {TKeyDefKind::Record, "SELECTOR4.DBF", "ID", "RetailDir", ""},
    {TKeyDefKind::NotUsed, "", "", "", nullptr},
    {TKeyDefKind::NotUsed, "", "", "", nullptr},
    {TKeyDefKind::Record, "rtPromoDetl.DBF", "ID", "RetailDir", ""},
    {TKeyDefKind::Record, "rtPromoSetDtl.DBF", "ID", "RetailDir", ""},
    {TKeyDefKind::Document, "Offers.DBF", "ID", "InvoiceDir", "OFR-"},
    {TKeyDefKind::Record, "InvoiceTemplate.DBF", "ID", "InvoiceDir", ""},
    {TKeyDefKind::Record, "Transfer.DB", "ID", "StockDir", ""},
};

const QString TableNameField = QStringLiteral("TABLE_NAME");
const QString FieldNameField = QStringLiteral("FIELD_NAME");
const QString DbNameField = QStringLiteral("DB_NAME");

// Both values go into one arg call, so a "%2" that happens to stand in the name is not taken for
// the place of the reason.
QString GenerateFailure(const QString &name, const QString &reason)
{
    return QStringLiteral("Can not generate new record id for \"%1\". Reason: %2").arg(name, reason);
}

bool IsNotUsed(const TKeyGenDef &def)
{
    return dynamic_cast<const TNotUsedKeyGenDef *>(&def) != nullptr;
}

bool IsDocumentCounter(const TKeyGenDef &def)
{
    return dynamic_cast<const TCustomDescriptionKeyGenDef *>(&def) != nullptr;
}

// Reads from the table's current row. A field filled with blanks comes out empty, which is what
// the tests for free rows rely on.
QString Trimmed(TTable &table, const QString &field)
{
    return table.FieldByName(field).AsString().trimmed();
}

} // namespace KeyGenImpl

using namespace KeyGenImpl;

TKeyGenDef::TKeyGenDef(QString description, QString tableName, QString fieldName, QString dbName)
    : Description(std::move(description)), TableName(std::move(tableName)), FieldName(std::move(fieldName)),
      DbName(std::move(dbName))
{
}

TKeyGenDef::~TKeyGenDef() = default;

// --- TKeyGenDefList ---

TKeyGenDefList::TKeyGenDefList(TKeyGen *keyGen) : FKeyGen(keyGen) {}

TKeyGenDefList::~TKeyGenDefList() = default;

TTable &TKeyGenDefList::Table() const
{
    return FKeyGen->Table();
}

// Appends the fixed counters in array order, so the entry at position i gets counter number i + 1.
// It does not empty the list first; LoadFromTable does that.
void TKeyGenDefList::InitKeyGenDefinitions()
{
    for (const TFixedKeyDef &fixed : FixedKeyDefs) {
        const QString table = QString::fromLatin1(fixed.Table);
        const QString field = QString::fromLatin1(fixed.Field);
        const QString folder = QString::fromLatin1(fixed.Folder);
        QString description = fixed.Description ? QString::fromLatin1(fixed.Description) : QString();
        if (fixed.Description && description.isEmpty())
            description = table + QStringLiteral(", ") + field;
        std::unique_ptr<TKeyGenDef> def;
        switch (fixed.Kind) {
        case TKeyDefKind::Record:
            def = std::make_unique<TRecordIdKeyGenDef>(description, table, field, folder);
            break;
        case TKeyDefKind::Document:
            def = std::make_unique<TCustomDescriptionKeyGenDef>(description, table, field, folder);
            break;
        case TKeyDefKind::NotUsed:
            def = std::make_unique<TNotUsedKeyGenDef>(description, table, field, folder);
            break;
        }
        FItems.push_back(std::move(def));
    }
}

// Case is ignored because the names come in mixed spellings, such as "staffcrd.DBF" next to
// "USERS.DBF". The first match wins.
TKeyGenDef *TKeyGenDefList::FindKeyDef(const QString &table, const QString &field, const QString &dbName) const
{
    for (const auto &def : FItems)
        if (def->TableName.compare(table, Qt::CaseInsensitive) == 0
            && def->FieldName.compare(field, Qt::CaseInsensitive) == 0
            && def->DbName.compare(dbName, Qt::CaseInsensitive) == 0)
            return def.get();
    return nullptr;
}

// Mind the argument order: dbName comes before field here and in GetKeyDef, but after it in
// FindKeyDef. All are strings, so the compiler does not notice a swap. The new definition still
// needs a row, which CheckInTable or LoadFromTable gives it.
TKeyGenDef *TKeyGenDefList::CreateKeyDef(const QString &description, const QString &table, const QString &dbName,
                                         const QString &field)
{
    const QString text = description.isEmpty() ? table + QStringLiteral(", ") + field : description;
    FItems.push_back(std::make_unique<TRecordIdKeyGenDef>(text, table, field, dbName));
    return FItems.back().get();
}

TKeyGenDef *TKeyGenDefList::GetKeyDef(const QString &description, const QString &table, const QString &dbName,
                                      const QString &field)
{
    if (TKeyGenDef *def = FindKeyDef(table, field, dbName))
        return def;
    return CreateKeyDef(description, table, dbName, field);
}

// Counts from 0 and gives -1 for a stranger, so a caller that adds 1 gets a valid counter number
// or 0.
int TKeyGenDefList::IndexOf(const TKeyGenDef *def) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == def)
            return int(i);
    return -1;
}

// The order matters. The fixed counters go in first to keep the numbers 1 to KG_LAST, then they
// get their rows, and only then does the scan add counters that exist in the table alone, numbered
// after the fixed ones in row order.
void TKeyGenDefList::LoadFromTable()
{
    Clear();
    InitKeyGenDefinitions();
    UpdateGenIdtable();
    TTable &table = Table();
    for (table.First(); !table.Eof(); table.Next()) {
        const QString tableName = Trimmed(table, TableNameField);
        const QString fieldName = Trimmed(table, FieldNameField);
        const QString dbName = Trimmed(table, DbNameField);
        // A row with a blank name is free and stands for no counter.
        if (tableName.isEmpty() || fieldName.isEmpty() || dbName.isEmpty())
            continue;
        TKeyGenDef *def = GetKeyDef(Trimmed(table, FKeyGen->GetDescriptionFieldName()), tableName, dbName, fieldName);
        // Several rows may name the same counter; the row found first, here or by
        // UpdateGenIdtable, stays in use.
        if (def->CounterRecordIndex == 0)
            def->CounterRecordIndex = int(table.RecNo());
    }
}

// Each fixed counter would like the row that equals its number, the first in row 1, but keeps the
// row it already has elsewhere.
void TKeyGenDefList::UpdateGenIdtable()
{
    for (int i = 0; i < Count() && i < KG_LAST; ++i)
        CheckInTable(*Items(i), i + 1);
}

// On success the table stands on the row found, and callers read RecNo or edit the row right
// after.
bool TKeyGenDefList::LocateDef(const TKeyGenDef &def)
{
    // Placeholders have blank names, and so do free rows; without these tests such a definition
    // could be taken for a counter found in a free row.
    return !def.TableName.isEmpty() && !def.FieldName.isEmpty() && !def.DbName.isEmpty()
        && Table().Locate(TableNameField + u';' + FieldNameField + u';' + DbNameField,
                          {def.TableName, def.FieldName, def.DbName}, loCaseInsensitive);
}

// Makes sure the definition has a row and remembers its number: an existing row is used wherever
// it stands, otherwise CreateRecordAtIndex makes one. A preferredRow of 0 means no wish.
void TKeyGenDefList::CheckInTable(TKeyGenDef &def, int preferredRow)
{
    TTable &table = Table();
    // Another program may have added this counter since the table was read.
    table.Refresh();
    if (LocateDef(def)) {
        TField &descript = table.FieldByName(FKeyGen->GetDescriptionFieldName());
        const QString stored = descript.AsString().trimmed();
        // A document counter's prefix belongs to the user; a record counter's text is ours.
        if (stored.compare(def.Description, Qt::CaseInsensitive) != 0 && (stored.isEmpty() || !IsDocumentCounter(def))) {
            try {
                table.EditWaiting();
                descript.SetAsString(def.Description);
                table.Post();
            } catch (const EDBEngineError &error) {
                // The failure may come from EditWaiting, before the row is in edit, and then there
                // is nothing to cancel.
                if (table.State() == dsEdit)
                    table.Cancel();
                // Another program has held the counter for the whole wait; the text waits for the
                // next start.
                if (error.ErrorCode() != TDbErrorCode::RecordLocked)
                    throw;
                Logger()->Log(QStringLiteral("Gen_ID: the description of row %1 is not updated: %2")
                                  .arg(table.RecNo()).arg(error.Message()), ltWarning);
            }
        }
        // Set even when the description could not be written, since the counter itself is usable.
        def.CounterRecordIndex = int(table.RecNo());
        return;
    }
    CreateRecordAtIndex(def, preferredRow);
}

// One blank name out of three is enough, because LocateDef could not find such a row either. It
// judges the current row, so the caller moves there first.
bool TKeyGenDefList::RowIsFree()
{
    TTable &table = Table();
    return Trimmed(table, TableNameField).isEmpty() || Trimmed(table, FieldNameField).isEmpty()
        || Trimmed(table, DbNameField).isEmpty();
}

// Puts the current row's five fields into one byte string, so that two readings can be compared to
// see whether anything changed.
QByteArray TKeyGenDefList::RowValues()
{
    TTable &table = Table();
    QByteArray values;
    for (const QString &field : {TableNameField, FieldNameField, DbNameField, FKeyGen->GetDescriptionFieldName(), FKeyGen->GetIdFieldName()}) {
        const TField &value = table.FieldByName(field);
        // A null field gets a mark of its own, so clearing an empty text or id still counts as a
        // change.
        values += value.IsNull() ? QByteArray("\x01") : value.AsString().toUtf8();
        // The separator keeps neighbouring fields apart; without it "AB" and "C" would equal "A"
        // and "BC".
        values += '\0';
    }
    return values;
}

// Fills the current row, which must already be in edit or newly appended; posting is left to the
// caller. The id field of a counter in use is not touched, so a free row taken over goes on from
// the number it holds.
void TKeyGenDefList::WriteDefValues(TKeyGenDef &def)
{
    TTable &table = Table();
    table.FieldByName(TableNameField).SetAsString(def.TableName);
    table.FieldByName(FieldNameField).SetAsString(def.FieldName);
    table.FieldByName(DbNameField).SetAsString(def.DbName);
    TField &descript = table.FieldByName(FKeyGen->GetDescriptionFieldName());
    const QString stored = descript.AsString().trimmed();
    // A blank description is filled for every kind. A document row that already says "INV-" keeps
    // it, although the fixed list says "FCT-".
    if (stored.isEmpty() || (stored != def.Description && !IsDocumentCounter(def)))
        descript.SetAsString(def.Description);
    if (IsNotUsed(def))
        table.FieldByName(FKeyGen->GetIdFieldName()).Clear();
}

// Gives the definition the wanted row if that is free, and otherwise a new row at the end. Another
// program may be doing the same at the same moment, so the row is tested again once locked and the
// result is checked after an append.
void TKeyGenDefList::CreateRecordAtIndex(TKeyGenDef &def, int row)
{
    TTable &table = Table();
    table.Refresh();
    // Fills the table up so that the wanted row exists: with 3 rows and row 6 wanted, three rows
    // with id 0 and no names are added. They count as free for the counters that come later. A row
    // of 0 adds none.
    while (table.RecordCount() < row) {
        table.Append();
        table.FieldByName(FKeyGen->GetIdFieldName()).SetAsInteger(0);
        table.Post();
    }
    bool editing = false;
    if (row > 0 && FKeyGen->GoToRecord(row) && RowIsFree()) {
        table.EditWaiting();
        editing = true;
        // Read again under the lock: the program that held the row may have given it a counter.
        if (!RowIsFree()) {
            table.Cancel();
            editing = false;
            // The row has just been lost to another program. If that program wrote this very
            // counter, its row is shared; if it wrote another one, the code goes on to the append
            // below.
            table.Refresh();
            if (LocateDef(def)) {
                def.CounterRecordIndex = int(table.RecNo());
                return;
            }
        }
    }
    if (editing) {
        try {
            const QByteArray before = RowValues();
            WriteDefValues(def);
            // A free row that already says what it should (an unused row at every open) is not
            // written again.
            if (RowValues() == before)
                table.Cancel();
            else
                table.Post();
        } catch (...) {
            // Cancelling gives up the lock on the row before the error goes on to the caller.
            table.Cancel();
            throw;
        }
        def.CounterRecordIndex = row;
        return;
    }
    // A placeholder is of use only in its own row, so it is not worth a new one at the end.
    if (IsNotUsed(def))
        return;
    table.Append();
    try {
        // Starting at 0 makes 1 the first number handed out.
        table.FieldByName(FKeyGen->GetIdFieldName()).SetAsInteger(0);
        WriteDefValues(def);
        table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
    const qint64 added = table.RecNo();
    def.CounterRecordIndex = int(added);
    // Two programs that add the same counter at once both use its first row; the later row is
    // given back as a free row, so neither hands out the other's values.
    table.Refresh();
    // If two programs append the same counter as rows 45 and 46, the one with row 46 finds row 45
    // here, switches to it and blanks the names in 46. The one with row 45 finds its own row and
    // changes nothing.
    if (LocateDef(def) && table.RecNo() < added) {
        def.CounterRecordIndex = int(table.RecNo());
        if (FKeyGen->GoToRecord(int(added))) {
            table.EditWaiting();
            for (const QString &field : {TableNameField, FieldNameField, DbNameField})
                table.FieldByName(field).Clear();
            table.Post();
        }
    }
}

// --- TKeyGen ---

TKeyGen::TKeyGen() = default;

TKeyGen::TKeyGen(const QString &dataFolder, TSession *session)
{
    Open(dataFolder, session);
}

TKeyGen::~TKeyGen() = default;

std::unique_ptr<TKeyGenDefList> TKeyGen::CreateKeyGenDefList()
{
    return std::make_unique<TKeyGenDefList>(this);
}

// The list may be needed before Open. An empty one lets GenerateKey answer that the number is out
// of bounds instead of following a null pointer.
void TKeyGen::EnsureDefinitions()
{
    if (!FKeyGenDefList)
        FKeyGenDefList = CreateKeyGenDefList();
}

// Starts over with a new table object and no pending number. The definitions are loaded after the
// table is open, because loading reads and also writes its rows. A lock or busy error closes
// everything again and becomes an EKeyGenException; other engine errors pass through unchanged.
void TKeyGen::Open(const QString &dataFolder, TSession *session)
{
    if (GenTable && GenTable->Active())
        Close();
    GenTable = std::make_unique<TTable>(session);
    GenTable->SetDatabaseName(dataFolder);
    GenTable->SetTableName(GetGenTableName());
    FLastID = 0;
    FGeneratedID = 0;
    EnsureDefinitions();
    try {
        GenTable->Open();
        // This points into the open table's fields, so it has to be fetched again after each
        // opening, and Close resets it.
        NewIdField = &GenTable->FieldByName(GetIdFieldName());
        FKeyGenDefList->LoadFromTable();
    } catch (const EDBEngineError &error) {
        // A counter row or the table that another program held for the whole wait: the counters
        // are not to be trusted half read.
        if (error.ErrorCode() != TDbErrorCode::RecordLocked && error.ErrorCode() != TDbErrorCode::TableBusy)
            throw;
        Close();
        throw EKeyGenException(QStringLiteral("Can not open the record id counters %1. Reason: %2").arg(GetGenTableName(), error.Message()));
    }
}

// Forgets a pending number without saving it and empties the list, so counter numbers mean nothing
// until the next Open.
void TKeyGen::Close()
{
    if (GenTable)
        GenTable->Close();
    NewIdField = nullptr;
    FLastID = 0;
    FGeneratedID = 0;
    if (FKeyGenDefList)
        FKeyGenDefList->Clear();
}

// Turns the engine's errors into results, so that GoToRecord can tell a row beyond either end from
// a real failure.
TKeyGen::TGotoResult TKeyGen::InternalGotoRecord(qint64 row)
{
    try {
        GenTable->SetRecNo(row);
        return TGotoResult::Ok;
    } catch (const EDBEngineError &error) {
        if (error.ErrorCode() == TDbErrorCode::EndOfFile)
            return TGotoResult::EndOfFile;
        if (error.ErrorCode() == TDbErrorCode::BeginningOfFile)
            return TGotoResult::BeginningOfFile;
        return TGotoResult::Failed;
    }
}

// True only when the table stands on the wanted row. For a row beyond an end it moves to the
// nearest existing row and still returns false, so callers must not use the current row after
// false.
bool TKeyGen::GoToRecord(qint64 row)
{
    if (!GenTable || !GenTable->Active())
        return false;
    switch (InternalGotoRecord(row)) {
    case TGotoResult::Ok:
        return true;
    case TGotoResult::EndOfFile:
        GenTable->Last();
        return false;
    case TGotoResult::BeginningOfFile:
        GenTable->First();
        return false;
    case TGotoResult::Failed:
        return false;
    }
    return false;
}

// Locks the counter's row and returns its value plus 1 without writing it: with 41 stored the
// caller gets 42, and the table says 41 until AcceptKey. Errors leave with the counter's
// description added.
int TKeyGen::GenerateForDef(TKeyGenDef &def)
{
    try {
        // The table has one current row and can hold one edit, so a second number would leave the
        // first one's row.
        if (FLastID != 0)
            throw EKeyGenException(QStringLiteral("Last Id is not saved yet."));
        if (!GoToRecord(def.CounterRecordIndex))
            throw EKeyGenException(QStringLiteral("Can not go to record %1 in table %2.")
                                       .arg(def.CounterRecordIndex)
                                       .arg(GenTable ? GenTable->TableName() : GetGenTableName()));
        // The edit locks the counter row against every other program until post or cancel. Another
        // program holds it only between its own generate and accept, so it is waited for.
        GenTable->EditWaiting();
        int current = 0;
        try {
            current = NewIdField->AsInteger();
        } catch (...) {
            // Without the cancel the row would stay locked although no number was handed out.
            GenTable->Cancel();
            FLastID = 0;
            throw;
        }
        // Adding 1 to 2147483647 would overflow int, so the counter stops there and the row is
        // released.
        if (current == std::numeric_limits<int>::max()) {
            GenTable->Cancel();
            throw EKeyGenException(QStringLiteral("The counter has reached its highest value."));
        }
        FLastID = current + 1;
        // AcceptKey may replace FLastID by the caller's number; this copy keeps what was
        // generated, for the comparison there.
        FGeneratedID = FLastID;
        return FLastID;
    } catch (const Exception &error) {
        throw EKeyGenException(GenerateFailure(def.Description, error.Message()));
    }
}

// Counter numbers run from 1. The checks stand in their own try because no definition is known yet
// to name in the message; GenerateForDef adds its own text and is called outside it, so a message
// is not wrapped twice.
int TKeyGen::GenerateKey(int defNumber)
{
    EnsureDefinitions();
    try {
        if (defNumber < 1 || defNumber > FKeyGenDefList->Count())
            throw EKeyGenException(QStringLiteral("Record index %1 is out of bounds.").arg(defNumber));
        // No row in the table belongs to this definition, so there is no value to count from.
        if (FKeyGenDefList->Items(defNumber - 1)->CounterRecordIndex <= 0)
            throw EKeyGenException(QStringLiteral("Record index %1 is not defined.").arg(defNumber));
    } catch (const EKeyGenException &error) {
        throw EKeyGenException(GenerateFailure(QStringLiteral("gen_id index %1").arg(defNumber), error.Message()));
    }
    return GenerateForDef(*FKeyGenDefList->Items(defNumber - 1));
}

// Finds the counter by its names, or creates it on the spot: a counter new to the table gets a row
// with id 0 and so starts at 1, while one that another program has added meanwhile goes on from
// its stored value.
int TKeyGen::GenerateByNames(const QString &tableName, const QString &folderKey, const QString &idFieldName,
                             int *defNumber)
{
    EnsureDefinitions();
    TKeyGenDef *def = nullptr;
    try {
        // Tested here as well as in GenerateForDef, because CheckInTable refreshes and moves the
        // table, which must not happen while a row is locked for a pending number.
        if (FLastID != 0)
            throw EKeyGenException(QStringLiteral("Last Id is not saved yet."));
        if (!GenTable || !GenTable->Active())
            throw EKeyGenException(QStringLiteral("The counter table is not open."));
        def = FKeyGenDefList->FindKeyDef(tableName, idFieldName, folderKey);
        if (!def) {
            def = FKeyGenDefList->CreateKeyDef(QString(), tableName, folderKey, idFieldName);
            // With 0 as the wanted row no free row is looked for; a missing counter goes to the
            // end.
            FKeyGenDefList->CheckInTable(*def, 0);
        }
    } catch (const Exception &error) {
        throw EKeyGenException(GenerateFailure(tableName, error.Message()));
    }
    // Filled in before the number is generated, so the caller knows the counter even when that
    // step fails.
    if (defNumber)
        *defNumber = FKeyGenDefList->IndexOf(def) + 1;
    return GenerateForDef(*def);
}

// Lets a caller keep the counter number between calls: with 0 the names are looked up and
// defNumber is set, later calls skip the search. Reopening rebuilds the list, so a kept number
// above KG_LAST may then belong to another counter.
int TKeyGen::GenerateKey(const QString &tableName, const QString &folderKey, int &defNumber,
                         const QString &idFieldName)
{
    if (defNumber <= 0)
        return GenerateByNames(tableName, folderKey, idFieldName, &defNumber);
    return GenerateKey(defNumber);
}

int TKeyGen::GenerateKey(const TTable &table, const QString &folderKey)
{
    return GenerateByNames(table.TableName(), folderKey, QStringLiteral("ID"), nullptr);
}

// Returns 0 instead of throwing. A result other than 0 is still pending and needs AcceptKey or
// CancelKey, unlike the result of the overload that takes names.
int TKeyGen::GetNewID(int defNumber)
{
    try {
        return GenerateKey(defNumber);
    } catch (const std::exception &) {
        return 0;
    }
}

// Generates and saves in one go, so no lock remains. The number is used up even if the caller then
// stores no record, and failures are thrown.
int TKeyGen::GetNewID(const QString &tableName, const QString &folderKey)
{
    const int id = GenerateByNames(tableName, folderKey, QStringLiteral("ID"), nullptr);
    AcceptKey(0);
    return id;
}

// Writes the pending number and frees the row; 0 accepts the generated number, any other value
// replaces it. With 42 generated, 50 stores 50 and the next number is 51, while 30 stores 42 and
// logs a warning, so the counter does not fall back.
void TKeyGen::AcceptKey(int newId)
{
    if (newId != 0)
        FLastID = newId;
    try {
        // Only a row in edit holds the lock from generating; without it there is nothing to post.
        if (!GenTable || GenTable->State() != dsEdit)
            throw EKeyGenException(QStringLiteral("No record id is waiting to be saved."));
        // Another copy may already hold the values up to the one generated here.
        const int stored = std::max(FLastID, FGeneratedID);
        if (stored != FLastID)
            Logger()->Log(QStringLiteral("Gen_ID: the record id %1 is below the generated %2; the counter keeps %2.")
                              .arg(FLastID).arg(FGeneratedID), ltWarning);
        NewIdField->SetAsInteger(stored);
        GenTable->Post();
    } catch (const Exception &error) {
        throw EKeyGenException(QStringLiteral("Can not post new record id. Reason: ") + error.Message());
    }
    // Cleared only after a successful post. After a failure the number still counts as pending,
    // and generating is refused until CancelKey or Close.
    FLastID = 0;
    FGeneratedID = 0;
}

// Returns false where AcceptKey throws, and the reason is lost. The number may then still be
// pending, so the caller should go on to CancelKey.
bool TKeyGen::AcceptNewKey(int newId)
{
    try {
        AcceptKey(newId);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Leaves the stored value as it was and unlocks the row, so the next call, from this or another
// program, gets the same number again. It does no harm when nothing is pending.
void TKeyGen::CancelKey()
{
    FLastID = 0;
    FGeneratedID = 0;
    if (GenTable && GenTable->State() == dsEdit)
        GenTable->Cancel();
}

// Prefers the text stored in the table, since users may change a document counter's prefix there,
// and falls back on the definition's own. A number outside the list and any error give an empty
// string.
QString TKeyGen::GetKeyDescription(int defNumber)
{
    try {
        EnsureDefinitions();
        if (defNumber < 1 || defNumber > FKeyGenDefList->Count())
            return QString();
        TKeyGenDef *def = FKeyGenDefList->Items(defNumber - 1);
        // While a number is pending the table must stay on its locked row, so no refresh or move
        // is made and the definition's text is used.
        if (GenTable && GenTable->Active() && GenTable->State() != dsEdit && def->CounterRecordIndex > 0) {
            GenTable->Refresh();
            if (GoToRecord(def->CounterRecordIndex)) {
                const QString stored = GenTable->FieldByName(GetDescriptionFieldName()).AsString().trimmed();
                if (!stored.isEmpty())
                    return stored;
            }
        }
        return def->Description;
    } catch (const std::exception &) {
        return QString();
    }
}

// Creates the table with its fields but without rows; the first Open adds the rows of the fixed
// counters.
void CreateKeyGenTable(const QString &folder)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(QStringLiteral("Gen_ID.DBF"));
    table.SetTableType(ttDBase);
    // The dBase format limits field names to 10 characters, which TABLE_NAME, FIELD_NAME and
    // C_DESCRIPT just fill.
    table.SetTableLevel(3);
    table.FieldDefs().Add(QStringLiteral("N_ID"), ftInteger);
    table.FieldDefs().Add(QStringLiteral("C_DESCRIPT"), ftString, 40);
    table.FieldDefs().Add(TableNameField, ftString, 40);
    table.FieldDefs().Add(FieldNameField, ftString, 20);
    table.FieldDefs().Add(DbNameField, ftString, 20);
    table.CreateTable();
}
