/*
 * Keeps the picture table and the picture group table together with the lists read from them.
 * PrepareData opens both tables and fills both lists, or leaves both lists empty and reports the
 * reason. DeleteGroupRows changes the tables in one TTableChange and adjusts the picture list only
 * after the commit.
 */
#include "keyboards/dmData.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"

#include <QSet>

TPluginData::TPluginData() : FTableKeyImage(std::make_unique<TTable>()), FTableImageGroup(std::make_unique<TTable>())
{
    FTableKeyImage->SetTableName(QStringLiteral("KEYIMAGE.DBF"));
    FTableImageGroup->SetTableName(QStringLiteral("ImageGroup.DBF"));
    // The lists hold plain pointers to tables owned here. The tables are declared before the lists
    // and so are destroyed after them.
    FImageItemList.Table = FTableKeyImage.get();
    FImageGroupItemList.Table = FTableImageGroup.get();
    if (const TDravikData *data = DravikData()) {
        FImageItemList.MaxImageWidth = data->MaxKbdImageWidth;
        FImageItemList.MaxImageHeight = data->MaxKbdImageHeight;
    }
}

TPluginData::~TPluginData() = default;

void TPluginData::OpenTables()
{
    // A table still open is closed before it gets the database name, so a new DatabaseName takes
    // effect at the next OpenTables.
    for (TTable *table : {FTableKeyImage.get(), FTableImageGroup.get()}) {
        if (table->Active())
            table->Close();
        table->SetDatabaseName(DatabaseName);
    }
    FTableKeyImage->Open();
    FTableImageGroup->Open();
}

void TPluginData::DeleteGroupRows(const QList<int> &groupIds)
{
    const QSet<int> ids(groupIds.begin(), groupIds.end());
    const QString groupField = QStringLiteral("GROUPID"), idField = QStringLiteral("ID");
    TTable &pictures = *FTableKeyImage, &groups = *FTableImageGroup;
    TTableChange change(QStringLiteral("picture groups deleted"));
    pictures.Refresh();
    for (pictures.First(); !pictures.Eof(); pictures.Next())
        if (ids.contains(pictures.FieldByName(groupField).AsInteger())) {
            pictures.Edit();
            pictures.FieldByName(groupField).SetAsInteger(0);
            change.Post(pictures);
        }
    groups.Refresh();
    for (groups.First(); !groups.Eof(); groups.Next())
        if (ids.contains(groups.FieldByName(idField).AsInteger()))
            change.Delete(groups);
    change.Commit();
    // An exception before or in Commit skips this loop, so the list keeps matching the tables.
    for (int i = 0; i < FImageItemList.Count(); ++i)
        if (ids.contains(FImageItemList.Images(i)->GroupId))
            FImageItemList.Images(i)->GroupId = 0;
}

void TPluginData::CloseTables()
{
    FTableKeyImage->Close();
    FTableImageGroup->Close();
}

bool TPluginData::PrepareData()
{
    FLastError.clear();
    try {
        OpenTables();
        FImageGroupItemList.LoadFromTable();
        FImageItemList.LoadFromTable();
        return true;
    } catch (const EDBEngineError &error) {
        FLastError = error.Message();
        // The file is added only when the message does not name it already.
        if (!error.FileName().isEmpty() && !FLastError.contains(error.FileName()))
            FLastError += QStringLiteral(" (") + error.FileName() + QStringLiteral(")");
    } catch (const Exception &error) {
        FLastError = error.Message();
    }
    // The groups may have been read before the pictures failed, so both lists are emptied.
    FImageItemList.Clear();
    FImageGroupItemList.Clear();
    MessageBoxes::ShowError(QStringLiteral("Error on loading data: ") + FLastError, MessageBoxes::OkButton);
    return false;
}
