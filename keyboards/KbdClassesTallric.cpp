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
    if (LoadRows(dataSet, imageFieldName, transFieldName, idFieldName, true) && OnAfterLoad)
        OnAfterLoad(*this);
}

QImage GetFieldBitmap(TField &field)
{
    return KeyImageFormat::ReadBlob(field.AsBytes());
}
