/*
 * Keeps the rows of the rests table in memory and writes changes back to the file. The methods
 * that change rows refresh the table, go to a record, edit it, and then call Reload so that FRows
 * matches the file again. Open has to succeed first: until then FTable is null and the public
 * methods that work on rows do nothing. Each Reload replaces the contents of the vector, so
 * pointers and references to its rows do not outlive a change.
 */
#include "products/ProdRest.h"

#include "foundation/DBQUtils.h"
#include "foundation/logging.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"

namespace ProdRestDetail {

const QString ProdRestTableName = QStringLiteral("ProdRest.DBF");

} // namespace ProdRestDetail

using namespace ProdRestDetail;

TProdRestTable::TProdRestTable() = default;

TProdRestTable::~TProdRestTable() = default;

bool TProdRestTable::Open(const QString &dataFolder)
{
    // A failed Open therefore leaves no table and no rows from an earlier folder.
    Close();
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(dataFolder);
    table->SetTableName(ProdRestTableName);
    if (!table->Exists())
        return false;
    try {
        table->Open();
    } catch (const EDatabaseError &error) {
        if (TLogger *log = Logger())
            log->LogError(QStringLiteral("Can not open %1. Reason: %2").arg(table->FullPath(), error.Message()));
        return false;
    }
    FTable = std::move(table);
    FDataFolder = dataFolder;
    Reload();
    return true;
}

void TProdRestTable::Close()
{
    FTable.reset();
    FRows.clear();
}

void TProdRestTable::PackDeleted()
{
    if (!FTable)
        return;
    const QString folder = FDataFolder;
    // The shared handle of this object has to go first, or it would itself stand in the way of the
    // exclusive open.
    FTable.reset();
    QString failure;
    try {
        TTable table;
        table.SetDatabaseName(folder);
        table.SetTableName(ProdRestTableName);
        table.SetExclusive(true);
        table.Open();
        TField &deleted = table.FieldByName(QStringLiteral("L_DELETED"));
        for (table.First(); !table.Eof();) {
            if (deleted.AsBoolean())
                table.Delete();   // moves on to the next record
            else
                table.Next();
        }
        table.Pack();
    } catch (const Exception &error) {
        // The error waits until the exclusive table is out of scope and the shared one has been
        // opened again.
        failure = error.Message();
    }
    Open(folder);
    if (!failure.isEmpty())
        throw Exception(failure);
}

void TProdRestTable::Reload()
{
    FRows.clear();
    if (!FTable)
        return;
    FTable->Refresh();
    TField &plu = FTable->FieldByName(QStringLiteral("N_PLU"));
    TField &cooked = FTable->FieldByName(QStringLiteral("N_QTY"));
    TField &rest = FTable->FieldByName(QStringLiteral("N_REST"));
    TField &deleted = FTable->FieldByName(QStringLiteral("L_DELETED"));
    // Fractions are cut off on reading: a stored 2.9 becomes 2.
    for (FTable->First(); !FTable->Eof(); FTable->Next())
        FRows.push_back({FTable->RecNo(), plu.AsInteger(), int(cooked.AsFloat()), int(rest.AsFloat()), deleted.AsBoolean()});
}

// The caller must have called Edit or Append first, which decides whether a row is changed or
// added.
void TProdRestTable::Post(int plu, int cooked, int rest)
{
    PostOrCancel(*FTable, [&] {
        FTable->FieldByName(QStringLiteral("N_PLU")).SetAsInteger(plu);
        FTable->FieldByName(QStringLiteral("N_QTY")).SetAsInteger(cooked);
        FTable->FieldByName(QStringLiteral("N_REST")).SetAsInteger(rest);
        FTable->FieldByName(QStringLiteral("L_DELETED")).SetAsBoolean(false);
    });
}

qint64 TProdRestTable::Put(int plu, int cooked, int rest)
{
    if (!FTable)
        return 0;
    FTable->Refresh();
    // A row marked in L_DELETED is still an ordinary record to this search, so a product deleted
    // earlier gets its row back instead of a second one.
    if (FTable->Locate(QStringLiteral("N_PLU"), {plu}))
        FTable->Edit();
    else
        FTable->Append();
    Post(plu, cooked, rest);
    // Read before Reload, which walks the table to its end and so leaves the current record.
    const qint64 recNo = FTable->RecNo();
    Reload();
    return recNo;
}

void TProdRestTable::Change(qint64 recNo, int plu, int cooked, int rest)
{
    if (!FTable)
        return;
    FTable->Refresh();
    FTable->SetRecNo(recNo);
    FTable->Edit();
    Post(plu, cooked, rest);
    Reload();
}

void TProdRestTable::Delete(qint64 recNo)
{
    if (!FTable)
        return;
    FTable->Refresh();
    // L_DELETED is a field of the row, so marking is an edit, and the record keeps its number
    // until PackDeleted.
    FTable->SetRecNo(recNo);
    FTable->Edit();
    PostOrCancel(*FTable, [&] { FTable->FieldByName(QStringLiteral("L_DELETED")).SetAsBoolean(true); });
    Reload();
}

void TProdRestTable::SetAllRests(bool toCooked)
{
    if (!FTable)
        return;
    FTable->Refresh();
    TField &cooked = FTable->FieldByName(QStringLiteral("N_QTY"));
    TField &rest = FTable->FieldByName(QStringLiteral("N_REST"));
    // Every rest or none: a row a till holds stops the change before anything is written.
    TTableChange change(QStringLiteral("rests set"));
    for (FTable->First(); !FTable->Eof(); FTable->Next()) {
        FTable->Edit();
        // With 12 cooked and 5 left the rest becomes 12 or 0; rows marked deleted are changed too.
        StageOrCancel(*FTable, change, [&] { rest.SetAsInteger(toCooked ? int(cooked.AsFloat()) : 0); });
    }
    change.Commit();
    Reload();
}

void TProdRestTable::CreateTable(const QString &dataFolder)
{
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName(ProdRestTableName);
    table.FieldDefs().Add(QStringLiteral("N_PLU"), ftInteger);
    table.FieldDefs().Add(QStringLiteral("N_QTY"), ftInteger);
    table.FieldDefs().Add(QStringLiteral("N_REST"), ftInteger);
    table.FieldDefs().Add(QStringLiteral("L_DELETED"), ftBoolean);
    table.IndexDefs().Add(QStringLiteral("N_PLU"), QStringLiteral("N_PLU"));
    table.CreateTable();
}
