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

bool IsDateValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate: return value.toDate().isValid();
    case QMetaType::QDateTime: return value.toDateTime().isValid();
    case QMetaType::QTime: return value.toTime().isValid();
    default: return false;
    }
}

QString DefaultDatePattern(const QVariant &value)
{
    const ReportSettings::TFormatting &formatting = ReportSettings::Formatting();
    switch (value.typeId()) {
    case QMetaType::QTime:
        return formatting.LongTimeFormat;
    case QMetaType::QDateTime:
        if (value.toDateTime().time() != QTime(0, 0))
            return formatting.ShortDateFormat + u' ' + formatting.LongTimeFormat;
        return formatting.ShortDateFormat;
    default:
        return formatting.ShortDateFormat;
    }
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
        if (!ToNumber(value, number))
            return ValueText(value);
        const ValueFormat::TFormatSettings &program = ReportSettings::Formatting();
        std::optional<ValueFormat::TFormatSettings> own;
        if (format.DecimalSeparator || format.ThousandSeparator) {
            // Numbers need no more than the separators (the date hook is not copied along).
            own.emplace();
            own->ShortDateFormat = program.ShortDateFormat;
            own->LongTimeFormat = program.LongTimeFormat;
            own->Names = program.Names;
            own->DecimalSeparator = format.DecimalSeparator.value_or(program.DecimalSeparator);
            own->ThousandSeparator = format.ThousandSeparator.value_or(program.ThousandSeparator);
        }
        const ValueFormat::TFormatSettings *settings = own ? &*own : &program;
        if (format.FormatStr.isEmpty())
            return ValueFormat::ValueText(*settings, value);
        if (format.FormatStr.contains(u'%'))
            return ValueFormat::Format(*settings, format.FormatStr, {number});
        return ValueFormat::FormatFloat(*settings, format.FormatStr, number);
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
