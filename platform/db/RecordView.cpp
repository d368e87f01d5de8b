#include "platform/db/RecordView.h"

#include "platform/db/TableFile.h"

#include <QDateTime>

TExprValue TRecordView::FieldValue(int field)
{
    const TPhysicalField &desc = FFile.Fields()[field];
    switch (desc.DataType) {
    case ftString: {
        QString text = FFile.AsString(FRecord, field);
        if (text.size() < desc.Length)
            text = text.leftJustified(desc.Length, u' ');
        return TExprValue::MakeText(text);
    }
    case ftMemo:
        return TExprValue::MakeText(FFile.AsString(FRecord, field));
    case ftBlob:
    case ftGraphic:
    case ftBytes:
        return TExprValue();
    case ftDate:
    case ftDateTime: {
        const QVariant value = FFile.Value(FRecord, field);
        if (!value.isValid())
            return TExprValue();
        return TExprValue::MakeDate(value.toDate());
    }
    case ftBoolean: {
        const QVariant value = FFile.Value(FRecord, field);
        if (!value.isValid())
            return TExprValue();
        return TExprValue::MakeLogical(value.toBool());
    }
    default: {
        bool isNull = false;
        const double number = FFile.AsFloat(FRecord, field, &isNull);
        return isNull ? TExprValue() : TExprValue::MakeNumber(number);
    }
    }
}

bool TRecordView::IsDeleted()
{
    return FFile.IsDeleted(FRecord);
}
