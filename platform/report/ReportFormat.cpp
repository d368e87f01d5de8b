#include "platform/report/ReportFormat.h"

#include "platform/report/ReportSettings.h"
#include "platform/script/ValueFormat.h"


namespace ReportFormat {

// The routines are the value layer's, with the report layer's settings.

QString ValueText(const QVariant &value)
{
    return ValueFormat::ValueText(ReportSettings::Formatting(), value);
}

bool IsNumber(const QVariant &value)
{
    return ValueFormat::IsNumber(value);
}

bool ToNumber(const QVariant &value, double &number)
{
    return ValueFormat::ToNumber(ReportSettings::Formatting(), value, number);
}

qint64 ToWhole(double value)
{
    return ValueFormat::ToWhole(value);
}

bool ToDateTime(const QVariant &value, QDateTime &dateTime)
{
    return ValueFormat::ToDateTime(value, dateTime);
}

QString FormatFloat(const QString &pattern, double value)
{
    return ValueFormat::FormatFloat(ReportSettings::Formatting(), pattern, value);
}

QString Format(const QString &pattern, const QVariantList &args)
{
    return ValueFormat::Format(ReportSettings::Formatting(), pattern, args);
}

QString FormatDateTime(const QString &pattern, const QDateTime &value)
{
    return ValueFormat::FormatDateTime(ReportSettings::Formatting(), pattern, value);
}

QString ApplyDisplayFormat(const TDisplayFormat &format, const QVariant &value)
{
    switch (format.Kind) {
    case TFormatKind::Numeric: {
        double number = 0;
        if (!ToNumber(value, number) || format.FormatStr.isEmpty())
            return ValueText(value);
        if (format.FormatStr.contains(u'%'))
            return Format(format.FormatStr, {number});
        return FormatFloat(format.FormatStr, number);
    }
    case TFormatKind::DateTime: {
        QDateTime dateTime;
        if (format.FormatStr.isEmpty() || !ToDateTime(value, dateTime))
            return ValueText(value);
        return FormatDateTime(format.FormatStr, dateTime);
    }
    case TFormatKind::Boolean: {
        if (!value.isValid() || value.isNull())
            return QString();
        const QStringList words = format.FormatStr.split(u',');
        double number = 0;
        const bool truth = value.typeId() == QMetaType::Bool ? value.toBool()
                         : ToNumber(value, number)           ? number != 0
                                                             : !value.toString().isEmpty();
        if (words.size() < 2)
            return ValueText(truth);
        return truth ? words.at(1) : words.at(0);
    }
    case TFormatKind::Text:
        break;
    }
    return ValueText(value);
}

} // namespace ReportFormat
