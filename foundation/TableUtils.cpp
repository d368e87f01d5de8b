#include "foundation/TableUtils.h"

#include "platform/db/Table.h"
#include "platform/os/Exception.h"

namespace TableUtilsDetail {

template <typename T, typename Read>
T ReadFieldAt(TTable &table, int index, T fallback, Read read)
{
    try {
        if (TField *field = GetField(table, index))
            return read(*field);
    } catch (const Exception &) {
    }
    return fallback;
}

} // namespace TableUtilsDetail

using namespace TableUtilsDetail;

TField *GetField(TTable &table, int index)
{
    if (index < 0 || index >= table.FieldCount())
        return nullptr;
    return &table.Fields(index);
}

void SetFieldValue(TTable &table, int index, const QVariant &value)
{
    try {
        if (TField *field = GetField(table, index))
            field->SetValue(value);
    } catch (const Exception &) {
    }
}

int GetAsInteger(TTable &table, int index)
{
    return ReadFieldAt(table, index, 0, [](TField &f) { return f.AsInteger(); });
}

bool GetAsBoolean(TTable &table, int index)
{
    return ReadFieldAt(table, index, false, [](TField &f) { return f.AsBoolean(); });
}

double GetAsFloat(TTable &table, int index)
{
    return ReadFieldAt(table, index, 0.0, [](TField &f) { return f.AsFloat(); });
}

double GetAsDateTime(TTable &table, int index)
{
    return ReadFieldAt(table, index, 0.0, [](TField &f) { return f.AsDateTime(); });
}

Money GetAsCurrency(TTable &table, int index)
{
    return ReadFieldAt(table, index, Money(), [](TField &f) { return Money::FromRaw(f.AsCurrencyRaw()); });
}

QString GetAsString(TTable &table, int index)
{
    return ReadFieldAt(table, index, QString(), [](TField &f) { return f.AsString(); });
}
