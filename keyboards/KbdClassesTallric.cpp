#include "keyboards/KbdClassesTallric.h"

#include "keyboards/KeyImageFormat.h"
#include "platform/db/Table.h"

void TTRKeyImageList::LoadFromDataSet(TTable &dataSet, const QString &imageFieldName, const QString &transFieldName,
                                      const QString &idFieldName)
{
    Clear();
    auto empty = std::make_unique<TKeyImage>();
    empty->Loaded = true;
    AddPair(0, std::move(empty));
    TField *imageField = dataSet.FindField(imageFieldName);
    if (!imageField)
        return;
    TField *transField = dataSet.FindField(transFieldName);
    TField *idField = dataSet.FindField(idFieldName);
    int rowNumber = 0;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        ++rowNumber;
        try {
            AddRowImage(dataSet, *imageField, transField, idField, rowNumber, true);
        } catch (const Exception &) {
            // the till's list leaves a bad row out quietly
        }
    }
    if (OnAfterLoad)
        OnAfterLoad(*this);
}

QImage GetFieldBitmap(TField &field)
{
    return KeyImageFormat::ReadBlob(field.AsBytes());
}
