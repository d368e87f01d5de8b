#include "purchasing/stock/Transfer.h"

#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "products/ProductPackages.h"
#include "products/ProductsList.h"
#include "products/StockInfo.h"
#include "purchasing/StockTables.h"

#include <QDateTime>
#include <algorithm>

using StockTables::TStockFieldDef;

namespace {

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
    return quantity / itemsQty + (quantity % itemsQty != 0 ? 1 : 0);
}

// A stored line, kept to be written back when a save fails.
using TRowValues = std::vector<QVariant>;

TRowValues ReadRow(TTable &table)
{
    TRowValues values;
    for (int i = 0; i < table.FieldCount(); ++i)
        values.push_back(table.Fields(i).Value());
    return values;
}

void WriteRow(TTable &table, const TRowValues &values)
{
    table.Append();
    for (int i = 0; i < int(values.size()); ++i)
        table.Fields(i).SetValue(values[size_t(i)]);
    table.Post();
}

} // namespace

// --- lines

TTransDoc *TTransItem::Doc() const { return static_cast<TTransDoc *>(Owner()); }

int TTransItem::GetPackageID() const { return FPackage ? FPackage->ID : 0; }

void TTransItem::SetPackageID(int packageID)
{
    const auto found = std::find_if(FPackages.begin(), FPackages.end(), [packageID](TPackage *p) { return p->ID == packageID; });
    FPackage = found != FPackages.end() ? *found : nullptr;
}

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
    case tcPackage:
        if (FPackage)
            return FPackage->Name;
        return Product && Doc() && Doc()->UnitName ? Doc()->UnitName(Product->UnitsID) : QString();
    default: return TqObject::GetValue(valueIndex);
    }
}

void TTransItem::SetValue(int valueIndex, const QVariant &value)
{
    if (valueIndex == tcToMove) {
        bool ok = false;
        const int count = value.toString().trimmed().toInt(&ok);
        ToMove = !ok ? 0 : FPackage ? count * FPackage->ItemsQty : count;
    }
    TqObject::SetValue(valueIndex, value);
}

void TTransItem::UpdateToAdvise()
{
    if (ToMove > 0)
        return;
    if (FPackage && FPackage->ItemsQty != 0) {
        ToMove = WholePackages(Advise, FPackage->ItemsQty) * FPackage->ItemsQty;
        return;
    }
    FPackage = nullptr;
    ToMove = Advise;
}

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
        for (int i = 0; i < PackageList->Count(); ++i)
            if (PackageList->Items(i)->PLU == plu)
                line->AddPackage(PackageList->Items(i));
    if (TransPack && product->StockInfo)
        line->SetPackageID(product->StockInfo->PackID);
    Add(std::move(made));
    return line;
}

TTransSource::TTransSource(TTransDoc *doc, QObject *parent) : TqDataSource(doc, parent)
{
    SetNativeCompare(false);
}

// --- tables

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
    FAutoInc = FHeader->FieldByName(QStringLiteral("ID")).DataType() == ftAutoInc;
    FHasPackage = FLines->FindField(QStringLiteral("PackageID")) != nullptr;
    if (!FAutoInc) {
        try {
            FKeyGen->Open(dataFolder);
        } catch (const std::exception &error) {
            throw ETransferError(StockTables::Failure(operation, QStringLiteral("Gen_ID.DBF"), QString::fromUtf8(error.what())));
        }
    }
}

TTransferTables::~TTransferTables() = default;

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
    try {
        FLines->Refresh();
        doc.BeginUpdate();
        for (FLines->First(); !FLines->Eof(); FLines->Next()) {
            if (FLines->FieldByName(QStringLiteral("DocID")).AsInteger() != id)
                continue;
            TTransItem *line = doc.AddItem(FLines->FieldByName(QStringLiteral("ItemID")).AsInteger());
            if (!line)
                continue;
            line->ToMove = FLines->FieldByName(QStringLiteral("Qty")).AsInteger();
            line->Advise = FLines->FieldByName(QStringLiteral("Advise")).AsInteger();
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

int TTransferTables::Save(TTransDoc &doc, bool detailed, const TTransferWriter &writer)
{
    const QString operation = QStringLiteral("save the transfer");
    const QString headerName = QString::fromLatin1(TransferTables::HeaderTableName), linesName = QString::fromLatin1(TransferTables::LinesTableName);
    TTable &header = *FHeader, &lines = *FLines;
    QString current = headerName;
    const auto fail = [&](const QString &table, const QString &cause) { return ETransferError(StockTables::Failure(operation, table, cause)); };

    // Every row concerned is locked, and every value checked, before the first write.
    StockTables::TRowLocks locks;
    qint64 headerRow = 0;
    std::vector<TRowValues> former;
    try {
        header.Refresh();
        if (doc.ID != 0 && header.FindKey({doc.ID})) {
            headerRow = header.RecNo();
            locks.Lock(header, headerRow);
        }
        current = linesName;
        lines.Refresh();
        if (headerRow)
            for (lines.First(); !lines.Eof(); lines.Next())
                if (lines.FieldByName(QStringLiteral("DocID")).AsInteger() == doc.ID) {
                    locks.Lock(lines, lines.RecNo());
                    former.push_back(ReadRow(lines));
                }
    } catch (const std::exception &error) {
        throw fail(current, QString::fromUtf8(error.what()));
    }
    for (const auto &[field, text] : {std::pair{"FromPath", doc.SrcPath}, std::pair{"ToPath", doc.DstPath}}) {
        QString reason;
        if (!header.FieldByName(QString::fromLatin1(field)).CanHold(text, &reason))
            throw fail(headerName, reason);
    }

    int id = headerRow ? doc.ID : 0;
    if (!headerRow && !FAutoInc) {
        id = FKeyGen->GetNewID(KG_TRANSFER);
        if (id == 0) {
            FKeyGen->CancelKey();
            throw fail(QStringLiteral("Gen_ID.DBF"), Translate(QStringLiteral("No new transfer number could be had.")));
        }
        // Taken at once: a till numbering its own transfers never gets this one.
        FKeyGen->AcceptKey(id);
    }
    bool headerWritten = false;
    std::vector<QVariantList> appended;
    try {
        current = headerName;
        if (headerRow) {
            header.FindKey({id});
            header.Edit();
        } else {
            header.Append();
            if (!FAutoInc)
                header.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        }
        const QDateTime now = QDateTime::currentDateTime();
        const auto set = [&header](const char *name, const QVariant &value) { header.FieldByName(QString::fromLatin1(name)).SetValue(value); };
        set("FromID", doc.SrcID);
        set("FromPath", doc.SrcPath);
        set("ToID", doc.DstID);
        set("ToPath", doc.DstPath);
        set("State", doc.State);
        set("Date", now.date());
        set("UserID", writer.UserID);
        set("PosUser", false);
        set("PosID", writer.StationID);
        set("ActionTime", now.time());
        header.Post();
        headerWritten = !headerRow;
        if (FAutoInc && !headerRow)
            id = header.FieldByName(QStringLiteral("ID")).AsInteger();

        current = linesName;
        // The former lines go, then the new ones are written under the same keys.
        for (lines.First(); !lines.Eof();)
            if (headerRow && lines.FieldByName(QStringLiteral("DocID")).AsInteger() == id)
                lines.Delete();
            else
                lines.Next();
        for (int i = 0; i < doc.Count(); ++i) {
            const TTransItem *line = doc.Items(i);
            if (!detailed && line->ToMove <= 0)
                continue;
            lines.Append();
            const auto put = [&lines](const char *name, const QVariant &value) { lines.FieldByName(QString::fromLatin1(name)).SetValue(value); };
            put("DocID", id);
            put("StockID", doc.SrcID);
            put("ItemID", line->ID());
            put("Qty", line->ToMove);
            put("Accepted", 0);
            put("Filled", false);
            put("Difference", 0);
            put("Advise", line->Advise);
            if (FHasPackage)
                put("PackageID", line->GetPackageID());
            lines.Post();
            appended.push_back({id, doc.SrcID, line->ID()});
        }
    } catch (const std::exception &error) {
        // Back to the rows as they were: the new lines out, the former ones in, a new header out.
        try {
            if (header.State() != dsBrowse)
                header.Cancel();
            if (lines.State() != dsBrowse)
                lines.Cancel();
            for (const QVariantList &key : appended)
                if (lines.FindKey(key))
                    lines.Delete();
            const int docAt = lines.FieldByName(QStringLiteral("DocID")).Index(), stock = lines.FieldByName(QStringLiteral("StockID")).Index(),
                      item = lines.FieldByName(QStringLiteral("ItemID")).Index();
            for (const TRowValues &row : former)
                if (!lines.FindKey({row[size_t(docAt)], row[size_t(stock)], row[size_t(item)]}))
                    WriteRow(lines, row);
            if (headerWritten && header.FindKey({id}))
                header.Delete();
        } catch (const std::exception &) {
            // the first failure is the one to report
        }
        throw fail(current, QString::fromUtf8(error.what()));
    }
    doc.ID = id;
    return id;
}
