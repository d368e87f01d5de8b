/*
 * Keeps the stock locations and the stock level names in memory, each list filled from its table
 * when it is built. Each location row becomes a TStock through LoadFromDataSet, and SaveStock
 * writes a changed or new one back together with its stations row as one change. The set of
 * stations a location is valid on has three stored forms, and loading and saving choose the form
 * by the same test, so the two must change together. Lists used by several callers are shared
 * through a use count: each Create call needs its Destroy call, and a location list itself holds
 * one use of the shared levels.
 */
#include "purchasing/stock/StockList.h"

#include "core/Accounts.h"
#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "foundation/DBQUtils.h"
#include "foundation/ValidityEx.h"
#include "foundation/dmTableIdGeneratorU.h"
#include "foundation/logging.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/os/WinPath.h"
#include "purchasing/StockTables.h"
#include "purchasing/stock/StockLevels.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>

namespace {

const QString StocksTable = QStringLiteral("Stocks.DB");

// Fields read by position; the readers elsewhere use the names.
enum TStockPos {
    // These numbers must match the order of the columns in CreateStocksTable. The gaps are Path
    // (2), HiPosValid (4), LoPosValid (5) and Reserved (11); the first three are reached by name.
    posID = 0, posParent = 1, posName = 3, posAccount1 = 6, posAccount2 = 7, posAddress = 8, posStockType = 9,
    posClientID = 10, posFreeField1 = 12, posFreeField2 = 13, posAltDescription = 14, posFreeField3 = 15,
    posFreeField4 = 16, posFreeField5 = 17,
};

// What the program writes must be there with a kind that holds it.
const std::vector<StockTables::TStockFieldDef> &StockFields()
{
    // PosValid is left out because a table may be without it; the stations are then kept in
    // HiPosValid and LoPosValid.
    static const std::vector<StockTables::TStockFieldDef> fields{
        {"ID", ftAutoInc}, {"Parent", ftInteger}, {"Path", ftString}, {"Name", ftString},
        {"HiPosValid", ftInteger}, {"LoPosValid", ftInteger}, {"Account1", ftInteger}, {"Account2", ftInteger},
        {"Address", ftMemo}, {"StockType", ftInteger}, {"ClientID", ftInteger},
        {"FreeField1", ftString}, {"FreeField2", ftString}, {"AltDescription", ftString},
        {"FreeField3", ftString}, {"FreeField4", ftString}, {"FreeField5", ftString},
    };
    return fields;
}

TField *FieldAt(TTable &table, int position)
{
    // Null when the table has fewer columns than the position asks for. The readers below turn
    // that into 0 or an empty text, and SetAt writes nothing.
    return position < table.FieldCount() ? &table.Fields(position) : nullptr;
}

int IntegerAt(TTable &table, int position)
{
    TField *field = FieldAt(table, position);
    if (!field || field->IsNull())
        return 0;
    // A value that does not convert to a number counts as 0, so one odd field does not stop the
    // load of the list.
    bool ok = false;
    const int value = field->AsVariant().toInt(&ok);
    return ok ? value : 0;
}

QString TextAt(TTable &table, int position)
{
    TField *field = FieldAt(table, position);
    return field && !field->IsNull() ? field->AsString() : QString();
}

// Only a value that differs is written: an untouched location leaves its row as it was, and a
// blank account or client stays blank rather than becoming 0.
void SetAt(TTable &table, int position, const QVariant &value)
{
    if (TField *field = FieldAt(table, position))
        SetChangedValue(*field, value);
}

// A set of `bits` bits holding the first bits of `source`.
std::unique_ptr<TQBits> FirstBits(const TQBits &source, int bits)
{
    // `bits` must not exceed the size of `source`, since each bit is read without a check. The
    // caller keeps it within PosBitsSize, the size of a location's set; 0 gives an empty set.
    auto part = std::make_unique<TQBits>(bits);
    for (int i = 0; i < bits; ++i)
        part->SetBit(i, source.GetBit(i));
    return part;
}

// Set and cleared by TakeShared and GiveBackShared below; null while nobody uses the list.
TStockList *SharedList = nullptr;
TStockLevelNameList *SharedLevels = nullptr;
QString ListFolder;
std::unique_ptr<TStockData> TheStockData;

} // namespace

bool StockValidOnStation(const TQBits &bits, int station)
{
    // A station without a bit (a negative position) or with one past the end of the set counts as
    // not valid, so GetBit is asked just for bits the set has.
    const int bit = StockStationBit(station);
    return bit >= 0 && bit < bits.Size() && bits.GetBit(bit);
}

// ---- TStock ----

TStock::TStock() : FPosBits(std::make_unique<TQBits>(PosBitsSize))
{
}

TStock::~TStock() = default;

QVariant TStock::GetValue(int valueIndex) const
{
    // The index picks the displayed value: 1 the ID, 2 the name, 3 the name of the level, 4 and 5
    // the full names of the two accounts. Other indexes give an empty value.
    switch (valueIndex) {
    case 1: return ID();
    case 2: return Name();
    case 3: {
        // A location in a list asks that list for its levels. One outside a list falls back on the
        // shared levels, and gets an empty name when nobody has them in use.
        auto *list = dynamic_cast<TStockList *>(Owner());
        TStockLevelNameList *levels = list ? &list->Levels() : SharedLevels;
        return levels ? levels->GetLevelName(StockType) : QString();
    }
    case 4: return Accounts().GetAccountFullName(Account1);
    case 5: return Accounts().GetAccountFullName(Account2);
    default: return {};
    }
}

void TStock::LoadFromDataSet(TTable &dataSet)
{
    // Reads the current record and does not move the cursor. Missing columns and null values
    // become 0 or an empty text.
    SetID(IntegerAt(dataSet, posID));
    SetName(TextAt(dataSet, posName));
    SetParentID(IntegerAt(dataSet, posParent));
    StockType = IntegerAt(dataSet, posStockType);
    Account1 = IntegerAt(dataSet, posAccount1);
    Account2 = IntegerAt(dataSet, posAccount2);
    ClientID = IntegerAt(dataSet, posClientID);
    FreeField1 = TextAt(dataSet, posFreeField1);
    FreeField2 = TextAt(dataSet, posFreeField2);
    FreeField3 = TextAt(dataSet, posFreeField3);
    FreeField4 = TextAt(dataSet, posFreeField4);
    FreeField5 = TextAt(dataSet, posFreeField5);
    AltDescription = TextAt(dataSet, posAltDescription);
    Address = TextAt(dataSet, posAddress);
    if (TField *path = dataSet.FindField(QStringLiteral("Path")))
        Path = path->AsString();

    // Starts from a new set in which every station is valid; the branches below take stations out
    // according to what is stored. Loading the same object twice therefore leaves nothing of the
    // first load.
    FPosBits = std::make_unique<TQBits>(PosBitsSize);
    auto *list = dynamic_cast<TStockList *>(Owner());
    TField *ext = list ? list->ExtPosField() : dataSet.FindField(QStringLiteral("PosValid"));
    if (!ext) {
        TField *hi = dataSet.FindField(QStringLiteral("HiPosValid"));
        TField *lo = dataSet.FindField(QStringLiteral("LoPosValid"));
        // Lo gives bits 0 to 31 and Hi bits 32 to 63. A missing column counts as -1, which is 32
        // ones, so its stations stay valid. With Lo = -2 and Hi = -1 just bit 0 is cleared. The
        // cast to quint32 keeps the sign of a negative Lo from spreading into the upper half.
        const quint64 value = (quint64(quint32(hi ? hi->AsInteger() : -1)) << 32) | quint32(lo ? lo->AsInteger() : -1);
        for (int bit = 0; bit < 64; ++bit)
            if (!(value >> bit & 1))
                FPosBits->SetBit(bit, false);
    } else if (ext->DataType() == ftBytes) {
        // The stored set may be shorter than ours: the bits beyond it stay valid.
        QByteArray bytes = ext->AsBytes();
        // The buffer works on `bytes` itself and not on a copy, so `bytes` must live as long as
        // the buffer.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TQBits stored;
        try {
            stored.LoadFromStream(buffer);
        } catch (const std::exception &error) {
            // A set that does not read costs a warning and not the location: the other fields are
            // loaded already and the list goes on with the next row.
            Logger()->Log(QStringLiteral("Stocks.DB: the stations of location %1 do not read: %2").arg(ID()).arg(QString::fromUtf8(error.what())), ltWarning);
        }
        for (int bit = 0; bit < std::min(stored.Size(), PosBitsSize); ++bit)
            FPosBits->SetBit(bit, stored.GetBit(bit));
    } else {
        // One character per station, the first for bit 0. Only a '0' clears a bit: "101" takes out
        // bit 1, and stations past the end of the text stay valid.
        const QString text = ext->AsString();
        for (int bit = 0; bit < std::min(int(text.size()), PosBitsSize); ++bit)
            if (text[bit] == u'0')
                FPosBits->SetBit(bit, false);
    }
}

// The counterpart of LoadFromDataSet. The table must already be in edit or append state on the
// right record, which SaveStock sees to; the ID and Path are not written here.
void TStock::SaveToDataSet(TTable &dataSet)
{
    SetAt(dataSet, posName, Name());
    SetAt(dataSet, posParent, ParentID());
    SetAt(dataSet, posStockType, StockType);
    SetAt(dataSet, posAccount1, Account1);
    SetAt(dataSet, posAccount2, Account2);
    SetAt(dataSet, posClientID, ClientID);
    SetAt(dataSet, posFreeField1, FreeField1);
    SetAt(dataSet, posFreeField2, FreeField2);
    SetAt(dataSet, posFreeField3, FreeField3);
    SetAt(dataSet, posFreeField4, FreeField4);
    SetAt(dataSet, posFreeField5, FreeField5);
    SetAt(dataSet, posAltDescription, AltDescription);
    SetAt(dataSet, posAddress, Address);

    auto *list = dynamic_cast<TStockList *>(Owner());
    TField *ext = list ? list->ExtPosField() : dataSet.FindField(QStringLiteral("PosValid"));
    if (!ext) {
        // The reverse of the loading: the lower 32 bits go to LoPosValid and the upper 32 to
        // HiPosValid. The pair has room for 64 stations; on loading, bits from 64 up count as
        // valid.
        const quint64 value = quint64(FPosBits->GetAsInt64());
        SetChangedValue(dataSet.FieldByName(QStringLiteral("LoPosValid")), qint32(quint32(value)), false);
        SetChangedValue(dataSet.FieldByName(QStringLiteral("HiPosValid")), qint32(quint32(value >> 32)), false);
    } else if (ext->DataType() == ftBytes) {
        // As many whole words as the field holds after the 4 bytes of the size.
        const int bits = std::min(PosBitsSize, (ext->Size() - 4) / 4 * 32);
        // With the 255 bytes CreateStocksTable gives the field, (255 - 4) / 4 is 62 whole words,
        // so up to 1984 bits fit, or PosBitsSize if that is less.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // A field of size 0 would give -32 bits; the lower limit of 0 turns that into an empty
        // set.
        FirstBits(*FPosBits, std::max(bits, 0))->SaveToStream(buffer);
        SetChangedValue(*ext, buffer.data(), false);
    } else {
        // A string field takes no more characters than its size, so the text is cut to fit. Other
        // kinds, such as a memo, get one character for each of the PosBitsSize bits.
        const int chars = ext->DataType() == ftString ? std::min(ext->Size(), PosBitsSize) : PosBitsSize;
        QString text;
        text.reserve(chars);
        for (int bit = 0; bit < chars; ++bit)
            text += FPosBits->GetBit(bit) ? u'1' : u'0';
        SetChangedValue(*ext, text, false);
    }
}

// Places this location directly below `parent` and takes over its type, accounts, client and
// stations. The ID, name, address, descriptions and free fields stay as they are, and nothing is
// stored until SaveStock. The parent needs its final ID by then, as the link is that number.
void TStock::InheritFrom(const TStock &parent)
{
    SetParentID(parent.ID());
    StockType = parent.StockType;
    Account1 = parent.Account1;
    Account2 = parent.Account2;
    ClientID = parent.ClientID;
    FPosBits->Assign(parent.PosBits());
}

// ---- TLevelNameList ----

namespace {

const QString LevelsTable = QStringLiteral("rtStockLevels.DBF");

const std::vector<StockTables::TStockFieldDef> &LevelFields()
{
    static const std::vector<StockTables::TStockFieldDef> fields{{"ID", ftInteger}, {"DESCRIPT", ftString, 40}};
    return fields;
}

} // namespace

void CreateMissingLevelTables(const QString &stockFolder)
{
    // The search ignores letter case, so on a file system that tells case apart a table stored as
    // "RTSTOCKLEVELS.DBF" is found and no second one is made beside it.
    if (!QFileInfo::exists(WinPath::FindNoCase(stockFolder, LevelsTable)))
        StockTables::CreateTable(stockFolder, LevelsTable, LevelFields(), {});
    if (!QFileInfo::exists(WinPath::FindNoCase(stockFolder, QStringLiteral("rtStockLimits.DBF"))))
        StockTables::CreateTable(stockFolder, QStringLiteral("rtStockLimits.DBF"), StockLimitFields(), {"PLU"});
}

TLevelNameList::TLevelNameList(const QString &stockFolder, bool createMissing)
    : TqDBObjectList(ItemClassOf<TLevelName>()), FTable(std::make_unique<TTable>())
{
    // Has to come before the opening below, which needs the table to exist.
    if (createMissing)
        CreateMissingLevelTables(stockFolder);
    // A failure closes the table. With createMissing the caller gets an EStockError; without it a
    // warning is logged and the list keeps the levels read so far. Later writes then fail in
    // WriteLevels, because the table is not open.
    try {
        StockTables::OpenTableOrThrow(*FTable, stockFolder, LevelsTable, QString(), false, &LevelFields());
        for (FTable->First(); !FTable->Eof(); FTable->Next()) {
            auto level = CreateItem();
            level->SetID(FTable->FieldByName(QStringLiteral("ID")).AsInteger());
            // DBF pads character fields with blanks up to their width; untrimmed, names would not
            // match in GetLevel.
            level->SetName(FTable->FieldByName(QStringLiteral("DESCRIPT")).AsString().trimmed());
            Add(std::move(level));
        }
    } catch (const std::exception &error) {
        FTable->Close();
        if (createMissing)
            throw EStockError(StockTables::Failure(QStringLiteral("read stock levels"), LevelsTable, QString::fromUtf8(error.what())));
        Logger()->Log(LevelsTable + QStringLiteral(": ") + QString::fromUtf8(error.what()), ltWarning);
    }
}

TLevelNameList::~TLevelNameList() = default;

QString TLevelNameList::GetLevelName(int typeID)
{
    // An ID without a level gives an empty name, not an error.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->ID() == typeID)
            return Items(i)->Name();
    return {};
}

namespace {

// The record of a level ID, located from the start of the table; false when there is none.
bool LocateLevel(TTable &table, int id)
{
    for (table.First(); !table.Eof(); table.Next())
        if (table.FieldByName(QStringLiteral("ID")).AsInteger() == id)
            return true;
    return false;
}

// Runs `work` on the open table and turns every standard exception into an EStockError that names
// the operation. Callers change the list in memory after this returns, so a failed write leaves
// the list as it was.
template <class Work>
void WriteLevels(TTable &table, const QString &operation, Work work)
{
    try {
        if (!table.Active())
            throw Exception(QStringLiteral("the table is not open"));
        work();
    } catch (const std::exception &error) {
        // A failure between Edit or Append and Post leaves a half-made record; cancelling it
        // returns the table to browsing, so the next operation does not post it.
        if (table.Active() && table.State() != dsBrowse)
            table.Cancel();
        throw EStockError(StockTables::Failure(operation, LevelsTable, QString::fromUtf8(error.what())));
    }
}

} // namespace

void TLevelNameList::SetLevelName(int id, const QString &value)
{
    TqObject *level = FindKey(id);
    if (!level)
        return;
    // Tells a written rename from a row that is no longer in the table. In the second case nothing
    // is written and the level keeps its old name in the list.
    bool found = false;
    WriteLevels(*FTable, QStringLiteral("rename stock level"), [&] {
        found = LocateLevel(*FTable, id);
        if (!found)
            return;
        FTable->Edit();
        FTable->FieldByName(QStringLiteral("DESCRIPT")).SetAsString(value);
        FTable->Post();
    });
    if (found)
        level->SetName(value);
}

int TLevelNameList::CreateLevel(const QString &name)
{
    int id = 1;
    WriteLevels(*FTable, QStringLiteral("add stock level"), [&] {
        // Brings in rows other stations have added, so that the new ID is worked out from the
        // current last row.
        FTable->Refresh();
        FTable->Last();
        // Bof and Eof are both true only for an empty table, where the ID stays 1. Otherwise it
        // follows the last record: after a last row with ID 7 the new level gets 8.
        if (!FTable->Bof() || !FTable->Eof())
            id = FTable->FieldByName(QStringLiteral("ID")).AsInteger() + 1;
        FTable->Append();
        FTable->FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        FTable->FieldByName(QStringLiteral("DESCRIPT")).SetAsString(name);
        FTable->Post();
    });
    // Reached only when the row is stored; a failed write has thrown by now and the list gets no
    // level.
    auto level = CreateItem();
    level->SetID(id);
    level->SetName(name);
    Add(std::move(level));
    return id;
}

void TLevelNameList::DeleteLevel(int id)
{
    TqObject *level = FindKey(id);
    if (!level)
        return;
    // A row that is already gone is no error: the level then just leaves the list. If the deletion
    // fails, the exception keeps the level in the list.
    WriteLevels(*FTable, QStringLiteral("delete stock level"), [&] {
        if (LocateLevel(*FTable, id))
            FTable->Delete();
    });
    DeleteObject(level);
}

TLevelName *TLevelNameList::GetLevel(const QString &name) const
{
    // Letter case is ignored, so "main" finds "Main". The first match wins, and the level returned
    // still belongs to the list.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Name().compare(name, Qt::CaseInsensitive) == 0)
            return Items(i);
    return nullptr;
}

// ---- TStockList ----

TStockList::TStockList(const QString &stockFolder)
    : TqDBObjectList(ItemClassOf<TStock>()), FTable(std::make_unique<TTable>())
{
    // A failed load does not throw: the list ends up empty with its table closed, Opened() returns
    // false, and FLastError keeps the reason, which SaveStock reports later.
    try {
        StockTables::OpenTable<EStockError>(*FTable, stockFolder, StocksTable, QString(), false,
                                            QStringLiteral("load the stock locations"), &StockFields());
        // Must be set before the loop, because LoadFromDataSet asks the owning list for this field
        // on every row to learn how the stations are stored.
        FExtPosField = FTable->FindField(QStringLiteral("PosValid"));
        BeginUpdate();
        for (FTable->First(); !FTable->Eof(); FTable->Next()) {
            auto stock = CreateItem();
            static_cast<TStock &>(*stock).LoadFromDataSet(*FTable);
            Add(std::move(stock));
        }
        EndUpdate();
    } catch (const Exception &error) {
        FLastError = error.Message();
        Logger()->Log(FLastError, ltWarning);
        Clear();
        FTable->Close();
    } catch (const std::exception &error) {
        FLastError = StockTables::Failure(QStringLiteral("load the stock locations"), StocksTable, QString::fromUtf8(error.what()));
        Logger()->Log(FLastError, ltWarning);
        Clear();
        FTable->Close();
    }
    // An exception in the loop jumps over the EndUpdate above; this one closes the update that was
    // left open.
    if (UpdateCount() > 0)
        EndUpdate();
    SetDataSet(FTable.get());
    // Takes one use of the shared levels, given back in the destructor. If they are not in memory
    // yet, they are read from StockFolderForLists() and not from `stockFolder`.
    FLevels = CreateStockLevels();
}

TStockList::~TStockList()
{
    FTable->Close();
    DestroyStockLevels();
}

bool TStockList::Opened() const
{
    return FTable->Active();
}

TStock *TStockList::Stock(int id)
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->ID() == id)
            return static_cast<TStock *>(Items(i));
    return nullptr;
}

QString TStockList::GetName(int id)
{
    const TStock *stock = Stock(id);
    return stock ? stock->Name() : QString();
}

QString TStockList::StockPath(int id, QChar delimiter)
{
    QString result;
    QList<int> seen;   // a circle of parents ends the walk
    // Climbs from the location to its top parent, putting each name in front. With '/' as the
    // delimiter, a "Shelf" below "Depot" gives "Shelf" first and then "Depot/Shelf". A parent of 0
    // or one not in the list ends the path; an unknown ID gives an empty text.
    for (const TStock *stock = Stock(id); stock && !seen.contains(stock->ID()); stock = stock->ParentID() ? Stock(stock->ParentID()) : nullptr) {
        seen.append(stock->ID());
        result = result.isEmpty() ? stock->Name() : stock->Name() + delimiter + result;
    }
    return result;
}

// A new location's ID is taken under the table lock, held until its row is in: past the highest
// stored and past the table's own counter. Its stations row and its own row (last: the tills go
// by it) are one change.
void TStockList::SaveStock(TStock &stock)
{
    const QString operation = QStringLiteral("save the stock location");
    // After a failed load the user gets the original reason rather than just the news that the
    // table is not open.
    if (!FTable->Active())
        throw EStockError(FLastError.isEmpty() ? StockTables::Failure(operation, StocksTable, QStringLiteral("the table is not open")) : FLastError);
    TTable &table = *FTable;
    bool existing = false;
    int id = 0;
    try {
        TTableLock lock(table);
        // Refreshed under the lock, so that rows saved by other stations count in the search and
        // in the choice of a new ID.
        table.Refresh();
        // A location whose row has been deleted meanwhile is treated as new: it is appended and
        // gets a new ID.
        existing = stock.ID() > 0 && table.Locate(QStringLiteral("ID"), {stock.ID()});
        if (existing) {
            id = stock.ID();
        } else {
            id = NextTableId(table, QStringLiteral("ID"));
        }
        TTableChange change(QStringLiteral("stock location %1").arg(id));
        try {
            // The stations row needs the final ID, so the ID is settled above before anything is
            // staged. Its failure gets its own message, naming the validity table instead of
            // Stocks.DB.
            Validities().StockValidity().StageRecordBits(id, stock.PosBits(), change);
        } catch (const std::exception &error) {
            throw EStockError(StockTables::ChangeFailure(operation, Validities().StockValidity().GetTableName(), error));
        }
        // Edit works on the record under the cursor, so the row is located again right before it.
        // If it is not found now, a row with the same ID is appended.
        if (existing && table.Locate(QStringLiteral("ID"), {id})) {
            table.Edit();
        } else {
            table.Append();
            // Set by hand although the column counts by itself: the stations row already carries
            // this number and the two must agree.
            table.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        }
        StageOrCancel(table, change, [&] { stock.SaveToDataSet(table); });
        change.Commit();
    } catch (const EStockError &) {
        // These already have their full message; the handler below would wrap it a second time.
        throw;
    } catch (const std::exception &error) {
        throw EStockError(StockTables::ChangeFailure(operation, StocksTable, error));
    }
    // The object gets its ID only after the commit, so after a failed save it is still new and can
    // be saved again. Adding a new location to the list is left to the caller.
    if (!existing)
        stock.SetID(id);
    // The change is committed by now, so a failure to reread is only logged; throwing would report
    // a stored location as not saved.
    try {
        table.Refresh();
    } catch (const std::exception &error) {
        Logger()->LogError(StockTables::Failure(QStringLiteral("read the stock locations"), StocksTable, QString::fromUtf8(error.what())));
    }
}

void CreateStocksTable(const QString &folder, TStockPosForm form)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(StocksTable);
    TFieldDefs &fields = table.FieldDefs();
    const auto add = [&fields](const char *name, TFieldType type, int size = 0) { fields.Add(QString::fromLatin1(name), type, size); };
    // The order of these calls sets the field positions that TStockPos counts on: Name, the
    // fourth, is position 3. A new column may only go after FreeField5.
    add("ID", ftAutoInc);
    add("Parent", ftInteger);
    add("Path", ftString, 64);
    add("Name", ftString, 32);
    add("HiPosValid", ftInteger);
    add("LoPosValid", ftInteger);
    add("Account1", ftInteger);
    add("Account2", ftInteger);
    add("Address", ftMemo, 40);
    add("StockType", ftInteger);
    add("ClientID", ftInteger);
    // Not read or written by this code, but it holds position 11; without it FreeField1 and the
    // columns after it would each move down by one.
    add("Reserved", ftInteger);
    add("FreeField1", ftString, 40);
    add("FreeField2", ftString, 40);
    add("AltDescription", ftString, 64);
    add("FreeField3", ftString, 40);
    add("FreeField4", ftString, 40);
    add("FreeField5", ftString, 40);
    // PosValid comes last, so positions 0 to 17 are the same in each form. A form other than these
    // two adds no column, and the stations are kept in HiPosValid and LoPosValid.
    if (form == TStockPosForm::Bytes)
        add("PosValid", ftBytes, 255);
    else if (form == TStockPosForm::Text)
        add("PosValid", ftString, 255);
    table.IndexDefs().Add(QString(), QStringLiteral("ID"), ixPrimary);
    table.CreateTable();
}

// ---- the shared instances ----

void SetStockFolderForLists(const QString &folder)
{
    // Affects lists made from now on; a shared list already in use keeps the folder it was built
    // with.
    ListFolder = folder;
}

QString StockFolderForLists()
{
    if (!ListFolder.isEmpty())
        return ListFolder;
    // Without a folder set and without the program data the result is empty.
    return DravikData() ? DravikData()->StockPath : QString();
}

namespace {

// The shared instance of a counted list: made on first use, freed after its last user.
template <class T>
T *TakeShared(T *&shared)
{
    // The pointer is set only after the constructor returns, so if that throws, the next call
    // tries again. Later callers get the same object, whatever the folder is by then.
    if (!shared) {
        shared = new T(StockFolderForLists());
        shared->RefCount = 1;
    } else {
        ++shared->RefCount;
    }
    return shared;
}

template <class T>
void GiveBackShared(T *&shared)
{
    // A call with nothing shared does nothing. Deleting the last TStockList also gives back its
    // use of the levels, through its destructor.
    if (shared && --shared->RefCount <= 0) {
        delete shared;
        shared = nullptr;
    }
}

} // namespace

TStockList *CreateStockList() { return TakeShared(SharedList); }
void DestroyStockList() { GiveBackShared(SharedList); }
TStockLevelNameList *CreateStockLevels() { return TakeShared(SharedLevels); }
void DestroyStockLevels() { GiveBackShared(SharedLevels); }

// ---- filter and source ----

TCustomValidity &TStockListFilter::GetValidity()
{
    return Validities().StockValidity();
}

TStockListSource::TStockListSource(TStockList *list, QObject *parent)
    : TqTreeDataSource(list, parent), FStockFilter(std::make_unique<TStockListFilter>())
{
    SetFilter(FStockFilter.get());
}

TStockListSource::~TStockListSource()
{
    // Detaches the list while this object is still whole: FStockFilter is destroyed right after
    // this body, before the base class destructor runs.
    SetObjectList(nullptr);
}

QVariant TStockListSource::GetParentKeyValue(int recordHandle) const
{
    // A handle without a location gives an empty value, which differs from the 0 of a location at
    // the top.
    const auto *stock = dynamic_cast<const TStock *>(GetObject(recordHandle));
    return stock ? QVariant(stock->ParentID()) : QVariant();
}

// ---- routines over an open table ----

QString GetStockLocation(TTable &table, int id)
{
    QString result;
    QList<int> seen;
    // Works on the table itself, so the cursor is moved. The walk ends at a parent ID without a
    // row, such as 0, or at an ID already visited, which stops a circle of parents. The result
    // reads from the top down, as in "Depot - Shelf".
    while (!seen.contains(id) && table.Locate(QStringLiteral("ID"), {id})) {
        seen.append(id);
        const QString name = table.FieldByName(QStringLiteral("Name")).AsString();
        result = result.isEmpty() ? name : name + QStringLiteral(" - ") + result;
        id = table.FieldByName(QStringLiteral("Parent")).AsInteger();
    }
    return result;
}

namespace {

QTreeWidgetItem *FindNode(QTreeWidgetItem *node, int id)
{
    // Depth first, starting with the node itself, so the root is found for ID 0.
    if (node->data(0, Qt::UserRole).toInt() == id)
        return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QTreeWidgetItem *found = FindNode(node->child(i), id))
            return found;
    return nullptr;
}

} // namespace

void LoadStocksTree(TTable &table, QTreeWidget &tree)
{
    tree.setUpdatesEnabled(false);
    tree.clear();
    auto *root = new QTreeWidgetItem(&tree, {Translate(QStringLiteral("STOCKS"))});
    // Locations with a Parent of 0 hang below this node, because FindNode looks for the parent's
    // ID in this role.
    root->setData(0, Qt::UserRole, 0);
    for (table.First(); !table.Eof(); table.Next()) {
        // A row gets a node only if its parent's node is already there, so the table must bring
        // parents before their children.
        if (QTreeWidgetItem *parent = FindNode(root, table.FieldByName(QStringLiteral("Parent")).AsInteger())) {
            auto *node = new QTreeWidgetItem(parent, {table.FieldByName(QStringLiteral("Name")).AsString()});
            node->setData(0, Qt::UserRole, table.FieldByName(QStringLiteral("ID")).AsInteger());
        }
    }
    tree.sortItems(0, Qt::AscendingOrder);
    tree.setUpdatesEnabled(true);
}

void LoadStocksTree(const QString &stockFolder, QTreeWidget &tree)
{
    TTable table;
    table.SetDatabaseName(stockFolder);
    table.SetTableName(QStringLiteral("Stocks.DB"));
    try {
        // Opened only for reading, with a table of its own that closes at the end of the call. If
        // opening fails, the tree is left as it was, since it is cleared only after that.
        table.SetReadOnly(true);
        table.Open();
        LoadStocksTree(table, tree);
    } catch (const std::exception &error) {
        Logger()->Log(QStringLiteral("Stocks.DB: ") + QString::fromUtf8(error.what()), ltWarning);
    }
}

// ---- the stock data module ----

TStockData::TStockData(const QString &stockFolder) : FDatabase(std::make_unique<TDatabase>())
{
    const QDir folder(stockFolder);
    // A folder without Locks.db is not opened as a stock database; the constructor returns quietly
    // and HasErrors keeps its initial value.
    if (stockFolder.isEmpty() || !folder.exists() || !QFileInfo::exists(folder.filePath(QStringLiteral("Locks.db"))))
        return;
    try {
        FDatabase->Close();
        FDatabase->SetDatabaseName(QStringLiteral("STOCKDATA"));
        FDatabase->SetParam(QStringLiteral("PATH"), stockFolder);
        FDatabase->Open();
        // Cleared as the last step, once the database is open. StartStockData keeps the module
        // only if this line was reached.
        HasErrors = false;
    } catch (const std::exception &error) {
        Logger()->Log(QStringLiteral("STOCKDATA: ") + QString::fromUtf8(error.what()), ltWarning);
    }
}

TStockData::~TStockData() = default;

TStockData *StockData()
{
    // Null until StartStockData succeeds and again after FreeStockData, so callers must check it.
    return TheStockData.get();
}

void StartStockData(const QString &stockFolder)
{
    // The old module goes first, so its STOCKDATA database is released before a new one opens
    // under that name. It also means that an empty or missing folder leaves no module at all.
    TheStockData.reset();
    if (stockFolder.isEmpty() || !QDir(stockFolder).exists())
        return;
    auto data = std::make_unique<TStockData>(stockFolder);
    if (!data->HasErrors)
        TheStockData = std::move(data);
}

void FreeStockData()
{
    TheStockData.reset();
}
