/*
 * Holds the transfer document with its lines, and reads and writes it in a header table and a
 * lines table. Quantities are kept in single items throughout; a line's chosen package only
 * changes how they are shown and typed. Load fills a document through AddItem and remembers the
 * version of the stored header and the keys of lines it could not load. Save uses both: the
 * version to notice that the stored transfer has changed, the keys to leave those rows alone. It
 * writes the lines first and the header with its new stamps at the commit.
 */
#include "purchasing/stock/Transfer.h"

#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "foundation/dmTableIdGeneratorU.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "products/ProductPackages.h"
#include "products/ProductsList.h"
#include "products/StockInfo.h"
#include "purchasing/StockTables.h"

#include <QDateTime>
#include <QHash>
#include <QPair>
#include <algorithm>

using StockTables::TStockFieldDef;

namespace {

// One definition serves both creating the header table and opening it, so a field added here is
// written into new tables and also expected of existing ones.
const std::vector<TStockFieldDef> &TransferHeaderFields()
{
    static const std::vector<TStockFieldDef> fields = {
        {"ID", ftInteger}, {"FromID", ftInteger}, {"FromPath", ftString, 64}, {"ToID", ftInteger},
        {"ToPath", ftString, 64}, {"State", ftInteger}, {"Date", ftDate}, {"UserID", ftInteger},
        {"PosUser", ftBoolean}, {"PosID", ftInteger}, {"ActionTime", ftTime}, {"PosUsed", ftInteger},
        {"STOCKHNLD", ftInteger},
    };
    return fields;
}

// PackageID carries the optional mark: CreateTransferTables can leave it out, and TTransferTables
// looks whether it is there before reading or writing it.
const std::vector<TStockFieldDef> &TransferLineFields()
{
    static const std::vector<TStockFieldDef> fields = {
        {"DocID", ftInteger}, {"StockID", ftInteger}, {"ItemID", ftInteger}, {"Qty", ftInteger},
        {"Accepted", ftInteger}, {"Filled", ftBoolean}, {"Difference", ftInteger}, {"Advise", ftInteger},
        {"PackageID", ftInteger, 0, true},
    };
    return fields;
}

// Packages partly filled count whole.
int WholePackages(int quantity, int itemsQty)
{
    // 13 items in packages of 6 give 2 full ones and a remainder, so 3. The caller must rule out
    // an itemsQty of 0, which would divide by zero.
    return quantity / itemsQty + (quantity % itemsQty != 0 ? 1 : 0);
}

} // namespace

// --- lines

TTransDoc *TTransItem::Doc() const { return static_cast<TTransDoc *>(Owner()); }

// 0 stands for no package, that is, counting in the product's own unit. LoadPackages and the
// PackageID field use the same 0.
int TTransItem::GetPackageID() const { return FPackage ? FPackage->ID : 0; }

// Looks only among the packages already added to this line. An ID that is not there, 0 included,
// clears the choice instead of keeping the former one.
void TTransItem::SetPackageID(int packageID)
{
    const auto found = std::find_if(FPackages.begin(), FPackages.end(), [packageID](TPackage *p) { return p->ID == packageID; });
    FPackage = found != FPackages.end() ? *found : nullptr;
}

// Turns a stored item count into what the grid shows. Zero gives an invalid value, so the cell
// stays blank; with a package of 6, 13 shows as 3; without a package, or with one that holds 0
// items, the plain count is shown.
QVariant TTransItem::CountPackValue(int quantity) const
{
    if (quantity == 0)
        return {};
    if (FPackage && FPackage->ItemsQty != 0)
        return WholePackages(quantity, FPackage->ItemsQty);
    return quantity;
}

QVariant TTransItem::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case tcPLU: return ID();
    case tcArticle: return Product ? Product->Article : QString();
    case tcName: return Product ? Product->LongName : QString();
    case tcBarcode: return Product && Product->StockInfo ? QVariant(Product->StockInfo->Barcode) : QVariant();
    case tcSrcQty: return CountPackValue(SrcQty);
    case tcToMove: return CountPackValue(ToMove);
    case tcDstQty: return CountPackValue(DstQty);
    case tcMaxDst: return CountPackValue(MaxDst);
    case tcAdvise: return CountPackValue(Advise);
    // The package name stands in for the unit; without a package the document's UnitName function
    // supplies the unit's name, and the text is empty if the product, the document or that
    // function is absent.
    case tcPackage:
        if (FPackage)
            return FPackage->Name;
        return Product && Doc() && Doc()->UnitName ? Doc()->UnitName(Product->UnitsID) : QString();
    default: return TqObject::GetValue(valueIndex);
    }
}

// The typed number counts packages when one is chosen: "3" with a package of 6 stores 18 in
// ToMove. Text that is not a whole number stores 0, which clears the quantity. The other columns
// go straight to the base class.
void TTransItem::SetValue(int valueIndex, const QVariant &value)
{
    if (valueIndex == tcToMove) {
        bool ok = false;
        const int count = value.toString().trimmed().toInt(&ok);
        ToMove = !ok ? 0 : FPackage ? count * FPackage->ItemsQty : count;
    }
    TqObject::SetValue(valueIndex, value);
}

// Takes over the advised quantity, but never over an amount that is already above 0. With a
// package it is rounded up to whole ones: an advice of 13 with a package of 6 gives 3 packages, so
// ToMove becomes 18.
void TTransItem::UpdateToAdvise()
{
    if (ToMove > 0)
        return;
    if (FPackage && FPackage->ItemsQty != 0) {
        ToMove = WholePackages(Advise, FPackage->ItemsQty) * FPackage->ItemsQty;
        return;
    }
    // Reached without a package or with one that holds 0 items. Clearing the latter makes the line
    // count in single items, in step with the unrounded quantity set next.
    FPackage = nullptr;
    ToMove = Advise;
}

// Fills two lists that run in parallel: the name at an index belongs to the ID at the same index.
// The first entry is the plain unit with ID 0, so a choice from the names can be passed to
// SetPackageID by its index.
void TTransItem::LoadPackages(QStringList &names, std::vector<int> &ids) const
{
    names.clear();
    ids.clear();
    names << (Product && Doc() && Doc()->UnitName ? Doc()->UnitName(Product->UnitsID) : QString());
    ids.push_back(0);
    for (const TPackage *package : FPackages) {
        names << package->Name;
        ids.push_back(package->ID);
    }
}

// --- document

TTransDoc::TTransDoc() : TqObjectList(ItemClassOf<TTransItem>())
{
}

// Answers the line of a product, made if needed, so a product has one line per document and adding
// it twice returns the first. Null means the product is unknown or deleted; Load relies on that to
// tell which stored lines it has to set aside.
TTransItem *TTransDoc::AddItem(int plu)
{
    if (TTransItem *line = FindItem(plu))
        return line;
    TProductInfo *product = Products ? Products->SeekProduct(plu) : nullptr;
    if (!product || product->Deleted)
        return nullptr;
    std::unique_ptr<TqObject> made = CreateItem();
    auto *line = static_cast<TTransItem *>(made.get());
    line->SetID(plu);
    line->Product = product;
    if (PackageList)
        for (TPackage *package : PackageList->PackagesOf(plu))
            line->AddPackage(package);
    // Must come after the packages have been added, because SetPackageID searches those of the
    // line. A default package that is not among them leaves the line without one.
    if (TransPack && product->StockInfo)
        line->SetPackageID(product->StockInfo->PackID);
    // The list takes over ownership here; the plain pointer taken earlier still refers to the same
    // line and can be returned.
    Add(std::move(made));
    return line;
}

TTransSource::TTransSource(TTransDoc *doc, QObject *parent) : TqDataSource(doc, parent)
{
    SetNativeCompare(false);
}

// --- tables

const QStringList &TransferTables::StampFields()
{
    // Load reads the document's version from these fields and Save checks and writes by them, so
    // both must use this one list; otherwise a stored transfer could not be compared with the
    // loaded one.
    static const QStringList fields{QStringLiteral("Date"), QStringLiteral("ActionTime")};
    return fields;
}

// The sign of the stored state picks the reason: negative for deleted, positive for accepted, and
// 0 for a transfer that is still open but was written by someone else.
QString TransferTables::ChangedMeanwhile(int storedState)
{
    if (storedState < 0)
        return Translate(QStringLiteral("the transfer has been deleted meanwhile"));
    if (storedState > 0)
        return Translate(QStringLiteral("the transfer has been accepted meanwhile"));
    return Translate(QStringLiteral("the transfer has been changed meanwhile"));
}

// The header's ID becomes a self-counting field only with autoIncrementID; TTransferTables later
// reads that type back to decide where new numbers come from. The primary key of the lines allows
// one row for each transfer, location and product.
void CreateTransferTables(const QString &stockFolder, bool autoIncrementID, bool withPackage)
{
    {
        TTable table;
        table.SetDatabaseName(stockFolder);
        table.SetTableName(QString::fromLatin1(TransferTables::HeaderTableName));
        for (const TStockFieldDef &def : TransferHeaderFields())
            table.FieldDefs().Add(QString::fromLatin1(def.Name), autoIncrementID && qstrcmp(def.Name, "ID") == 0 ? ftAutoInc : def.Type, def.Size);
        table.IndexDefs().Add(QString(), QStringLiteral("ID"), ixPrimary);
        table.CreateTable();
    }
    TTable table;
    table.SetDatabaseName(stockFolder);
    table.SetTableName(QString::fromLatin1(TransferTables::LinesTableName));
    for (const TStockFieldDef &def : TransferLineFields())
        if (withPackage || !def.Optional)
            table.FieldDefs().Add(QString::fromLatin1(def.Name), def.Type, def.Size);
    table.IndexDefs().Add(QString(), QStringLiteral("DocID;StockID;ItemID"), ixPrimary);
    table.CreateTable();
}

TTransferTables::TTransferTables(const QString &stockFolder, const QString &dataFolder)
    : FHeader(std::make_unique<TTable>()), FLines(std::make_unique<TTable>()), FKeyGen(std::make_unique<TKeyGen>())
{
    const QString operation = QStringLiteral("open the transfer tables");
    StockTables::OpenTable<ETransferError>(*FHeader, stockFolder, QString::fromLatin1(TransferTables::HeaderTableName), QStringLiteral("ID"), false, operation, &TransferHeaderFields());
    StockTables::OpenTable<ETransferError>(*FLines, stockFolder, QString::fromLatin1(TransferTables::LinesTableName), QStringLiteral("DocID;StockID;ItemID"), false, operation, &TransferLineFields());
    // Both facts are taken from the opened tables themselves, so this class works with either kind
    // of ID field and with or without PackageID.
    FAutoInc = FHeader->FieldByName(QStringLiteral("ID")).DataType() == ftAutoInc;
    FHasPackage = FLines->FindField(QStringLiteral("PackageID")) != nullptr;
    // The key generator is needed only when the table does not count by itself, so its file need
    // not open otherwise.
    if (!FAutoInc) {
        try {
            FKeyGen->Open(dataFolder);
        } catch (const std::exception &error) {
            throw ETransferError(StockTables::Failure(operation, QStringLiteral("Gen_ID.DBF"), QString::fromUtf8(error.what())));
        }
    }
}

TTransferTables::~TTransferTables() = default;

// Reads the row the header table stands on; the caller must have placed it there first, by key or
// by walking the table.
void TTransferTables::ReadCurrent(TTransferHeader &header)
{
    TTable &t = *FHeader;
    const auto field = [&t](const char *name) -> TField & { return t.FieldByName(QString::fromLatin1(name)); };
    header.ID = field("ID").AsInteger();
    header.FromID = field("FromID").AsInteger();
    header.FromPath = field("FromPath").AsString();
    header.ToID = field("ToID").AsInteger();
    header.ToPath = field("ToPath").AsString();
    header.State = field("State").AsInteger();
    header.Date = field("Date").AsDate();
    header.UserID = field("UserID").AsInteger();
    header.PosUser = field("PosUser").AsBoolean();
    header.PosID = field("PosID").AsInteger();
    header.ActionTime = field("ActionTime").Value().toTime();
    header.StockHandled = field("STOCKHNLD").AsInteger();
}

// False means there is no such transfer, while a read failure raises ETransferError. After true
// the header table still stands on the row found, which Load depends on.
bool TTransferTables::ReadHeader(int id, TTransferHeader &header)
{
    try {
        FHeader->Refresh();
        if (!FHeader->FindKey({id}))
            return false;
        ReadCurrent(header);
    } catch (const std::exception &error) {
        throw ETransferError(StockTables::Failure(QStringLiteral("read the transfer"), QString::fromLatin1(TransferTables::HeaderTableName), QString::fromUtf8(error.what())));
    }
    return true;
}

std::vector<TTransferHeader> TTransferTables::Headers()
{
    std::vector<TTransferHeader> headers;
    try {
        FHeader->Refresh();
        for (FHeader->First(); !FHeader->Eof(); FHeader->Next())
            ReadCurrent(headers.emplace_back());
    } catch (const std::exception &error) {
        throw ETransferError(StockTables::Failure(QStringLiteral("read the transfers"), QString::fromLatin1(TransferTables::HeaderTableName), QString::fromUtf8(error.what())));
    }
    return headers;
}

// An unknown ID returns false before the document is touched. Otherwise the document is emptied
// and refilled, so edits not yet saved are lost.
bool TTransferTables::Load(int id, TTransDoc &doc)
{
    TTransferHeader header;
    if (!ReadHeader(id, header))
        return false;
    doc.Clear();
    doc.ID = header.ID;
    doc.SrcID = header.FromID;
    doc.SrcPath = header.FromPath;
    doc.DstID = header.ToID;
    doc.DstPath = header.ToPath;
    doc.State = header.State;
    doc.NotLoaded.clear();
    try {
        // Taken from the row ReadHeader has just found, before anything moves the header table.
        // Save compares this version with the stored one.
        doc.Version = DocumentSave::ReadVersion(*FHeader, QStringLiteral("State"), TransferTables::StampFields());
        FLines->Refresh();
        doc.BeginUpdate();
        for (FLines->First(); !FLines->Eof(); FLines->Next()) {
            if (FLines->FieldByName(QStringLiteral("DocID")).AsInteger() != id)
                continue;
            TTransItem *line = doc.AddItem(FLines->FieldByName(QStringLiteral("ItemID")).AsInteger());
            if (!line) {
                // The product is unknown or deleted, so there is no line to show. Its key is kept
                // so that Save doesn't take the row for one the user removed.
                doc.NotLoaded.insert({FLines->FieldByName(QStringLiteral("StockID")).AsInteger(), FLines->FieldByName(QStringLiteral("ItemID")).AsInteger()});
                continue;
            }
            line->ToMove = FLines->FieldByName(QStringLiteral("Qty")).AsInteger();
            line->Advise = FLines->FieldByName(QStringLiteral("Advise")).AsInteger();
            // Replaces the default package AddItem may have chosen. A stored 0 is meaningful too:
            // it sets the line back to single items.
            if (FHasPackage)
                line->SetPackageID(FLines->FieldByName(QStringLiteral("PackageID")).AsInteger());
        }
        doc.EndUpdate();
    } catch (const std::exception &error) {
        doc.EndUpdate();
        throw ETransferError(StockTables::Failure(QStringLiteral("read the transfer"), QString::fromLatin1(TransferTables::LinesTableName), QString::fromUtf8(error.what())));
    }
    return true;
}

int TTransferTables::NewNumber()
{
    TTable &header = *FHeader;
    // The table's own counter, read under the table lock that the save holds from its beginning
    // until its rows are in; the number is then written as any other value.
    if (FAutoInc)
        return NextTableId(header, QStringLiteral("ID"));
    // The highest number in use is a lower bound for the new one, whatever the generator says.
    int highest = 0;
    for (header.First(); !header.Eof(); header.Next())
        highest = std::max(highest, header.FieldByName(QStringLiteral("ID")).AsInteger());
    // Taken for good before any row is written: a till numbering its own transfers never gets
    // this one, and a save cut short leaves a gap, never a number used twice. A counter behind
    // the table goes past its numbers.
    int id = 0;
    StockTables::RunStep<ETransferError>(QStringLiteral("save the transfer"), FKeyGen->GetGenTableName(), [&] {
        id = FKeyGen->GetNewID(KG_TRANSFER);
        if (id == 0) {
            FKeyGen->CancelKey();
            throw Exception(Translate(QStringLiteral("No new transfer number could be had.")));
        }
        // If the generator offers 7 while the table already holds 12, the transfer gets 13, and
        // accepting 13 moves the counter along with it.
        id = std::max(id, highest + 1);
        FKeyGen->AcceptKey(id);
    });
    return id;
}

// Writes the document and returns its number. Without detailed, lines with nothing to move are
// left out, and their stored rows are deleted. The document's ID and Version are set only after
// the commit, so a save that fails before then leaves the document as it was and can be tried
// again.
int TTransferTables::Save(TTransDoc &doc, bool detailed, const TTransferWriter &writer)
{
    const QString headerName = QString::fromLatin1(TransferTables::HeaderTableName), linesName = QString::fromLatin1(TransferTables::LinesTableName);
    TTable &header = *FHeader, &lines = *FLines;
    TDocumentSaveAs<ETransferError> save(QStringLiteral("save the transfer"), header);
    save.SetFields(QStringLiteral("ID"), QStringLiteral("State"), TransferTables::StampFields());
    save.AddLines(lines, QStringLiteral("DocID"));
    save.Begin();
    // Three cases follow. A stored transfer that can be held keeps its number. One that was
    // loaded, so its version is known, but is no longer there fails as deleted. A document with ID
    // 0, or with an ID but no known version, gets a new number.
    const bool stored = doc.ID != 0 && save.Hold(doc.ID, doc.Version, TransferTables::ChangedMeanwhile);
    if (doc.ID != 0 && !stored && doc.Version.Known())
        save.Fail(headerName, TransferTables::ChangedMeanwhile(-1));
    if (!stored)
        save.UseNewNumber(NewNumber());
    const int id = save.ID();

    // The lines are keyed by their location and product: a stored line whose key stays is written
    // over, the others go, but for those the document did not load, which stay as they are (when
    // only the lines that move something are kept, those of them that do).
    QHash<QPair<int, int>, qint64> former;
    QSet<qint64> kept;
    save.Step(linesName, [&] {
        TField &stock = lines.FieldByName(QStringLiteral("StockID"));
        TField &item = lines.FieldByName(QStringLiteral("ItemID"));
        TField &qty = lines.FieldByName(QStringLiteral("Qty"));
        for (const qint64 recNo : save.Rows(lines)) {
            lines.SetRecNo(recNo);
            const QPair<int, int> key{stock.AsInteger(), item.AsInteger()};
            former.insert(key, recNo);
            if (doc.NotLoaded.contains(key) && (detailed || qty.AsInteger() > 0))
                kept.insert(recNo);
        }
    });
    save.Step(linesName, [&] {
        for (int i = 0; i < doc.Count(); ++i) {
            const TTransItem *line = doc.Items(i);
            if (!detailed && line->ToMove <= 0)
                continue;
            // take answers 0 for a key that is not there, which means a new row. It also removes
            // the key, so what is left in former afterwards are the rows the document no longer
            // has. If rows exist for products 5, 7 and 9 and the document holds 5 and 8, then 5 is
            // written over, 8 is appended, and 7 and 9 remain to be deleted.
            if (const qint64 recNo = former.take({doc.SrcID, line->ID()})) {
                lines.SetRecNo(recNo);
                lines.Edit();
            } else {
                lines.Append();
            }
            const auto put = [&lines](const char *name, const QVariant &value) { lines.FieldByName(QString::fromLatin1(name)).SetValue(value); };
            put("DocID", id);
            // The location is part of the key, so after a change of source no stored row matches:
            // the lines are appended under the new location and the old rows go.
            put("StockID", doc.SrcID);
            put("ItemID", line->ID());
            put("Qty", line->ToMove);
            // Saving sets the acceptance fields back to their starting values, also on a row that
            // is written over.
            put("Accepted", 0);
            put("Filled", false);
            put("Difference", 0);
            put("Advise", line->Advise);
            if (FHasPackage)
                put("PackageID", line->GetPackageID());
            save.Change().Post(lines);
        }
        for (const qint64 recNo : std::as_const(former))
            if (!kept.contains(recNo))
                save.Change().Delete(lines, recNo);
    });
    doc.Version = save.Commit(doc.State, [&](TTable &h) {
        // Taken once, so the date and the time belong to the same moment even around midnight.
        // Both are stamp fields, so this save also gives the transfer a new version.
        const QDateTime now = QDateTime::currentDateTime();
        const auto set = [&h](const char *name, const QVariant &value) { h.FieldByName(QString::fromLatin1(name)).SetValue(value); };
        set("FromID", doc.SrcID);
        set("FromPath", doc.SrcPath);
        set("ToID", doc.DstID);
        set("ToPath", doc.DstPath);
        set("Date", now.date());
        set("UserID", writer.UserID);
        set("PosUser", false);
        set("PosID", writer.StationID);
        set("ActionTime", now.time());
    });
    doc.ID = id;
    return id;
}
