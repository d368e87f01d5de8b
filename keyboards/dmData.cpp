#include "keyboards/dmData.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

TPluginData::TPluginData() : FTableKeyImage(std::make_unique<TTable>()), FTableImageGroup(std::make_unique<TTable>())
{
    FTableKeyImage->SetTableName(QStringLiteral("KEYIMAGE.DBF"));
    FTableImageGroup->SetTableName(QStringLiteral("ImageGroup.DBF"));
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
    for (TTable *table : {FTableKeyImage.get(), FTableImageGroup.get()}) {
        if (table->Active())
            table->Close();
        table->SetDatabaseName(DatabaseName);
    }
    FTableKeyImage->Open();
    FTableImageGroup->Open();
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
        if (!error.FileName().isEmpty() && !FLastError.contains(error.FileName()))
            FLastError += QStringLiteral(" (") + error.FileName() + QStringLiteral(")");
    } catch (const Exception &error) {
        FLastError = error.Message();
    }
    FImageItemList.Clear();
    FImageGroupItemList.Clear();
    MessageBoxes::ShowError(QStringLiteral("Error on loading data: ") + FLastError, MessageBoxes::OkButton);
    return false;
}
