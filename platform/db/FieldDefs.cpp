#include "platform/db/FieldDefs.h"

bool IsBlobType(TFieldType type)
{
    return type == ftMemo || type == ftBlob || type == ftGraphic;
}

QString FieldTypeName(TFieldType type)
{
    switch (type) {
    case ftString: return QStringLiteral("String");
    case ftSmallint: return QStringLiteral("Smallint");
    case ftInteger: return QStringLiteral("Integer");
    case ftWord: return QStringLiteral("Word");
    case ftLargeint: return QStringLiteral("Largeint");
    case ftBoolean: return QStringLiteral("Boolean");
    case ftFloat: return QStringLiteral("Float");
    case ftCurrency: return QStringLiteral("Currency");
    case ftBCD: return QStringLiteral("BCD");
    case ftDate: return QStringLiteral("Date");
    case ftTime: return QStringLiteral("Time");
    case ftDateTime: return QStringLiteral("DateTime");
    case ftAutoInc: return QStringLiteral("AutoInc");
    case ftBytes: return QStringLiteral("Bytes");
    case ftMemo: return QStringLiteral("Memo");
    case ftBlob: return QStringLiteral("Blob");
    case ftGraphic: return QStringLiteral("Graphic");
    case ftUnknown: break;
    }
    return QStringLiteral("Unknown");
}

void TFieldDefs::Add(const QString &name, TFieldType type, int size, bool required)
{
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    def.Required = required;
    FItems.append(def);
}

int TFieldDefs::IndexOf(const QString &name) const
{
    for (int i = 0; i < FItems.size(); ++i)
        if (FItems[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TIndexDefs::Add(const QString &name, const QString &fields, TIndexOptions options)
{
    TIndexDef def;
    def.Name = name;
    def.Options = options;
    if (options & ixExpression)
        def.Expression = fields;
    else
        def.Fields = fields;
    FItems.append(def);
}

int TIndexDefs::IndexOf(const QString &name) const
{
    for (int i = 0; i < FItems.size(); ++i)
        if (FItems[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList SplitFieldNames(const QString &names)
{
    QStringList result;
    for (const QString &part : names.split(u';'))
        if (!part.trimmed().isEmpty())
            result << part.trimmed();
    return result;
}
