#pragma once
#include "keyboards/KbdClasses.h"

// The till's picture list: picture 0 is always an empty picture, every picture is transparent
// unless its table says otherwise, and rows that fail are left out without a log line.
class TTRKeyImageList : public TKeyImageList {
public:
    using TKeyImageList::TKeyImageList;
    void LoadFromDataSet(TTable &dataSet, const QString &imageFieldName, const QString &transFieldName,
                         const QString &idFieldName) override;
};

// A new bitmap of a blob field's picture (the key-image picture field format); empty for fewer
// than 8 bytes or for data that can not be read.
QImage GetFieldBitmap(TField &field);
