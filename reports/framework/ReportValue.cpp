#include "reports/framework/ReportValue.h"

#include "core/DravikData.h"
#include "foundation/Money.h"
#include "foundation/logging.h"
#include "platform/db/Session.h"
#include "platform/os/Exception.h"
#include "platform/db/Table.h"
#include "platform/report/ReportFormat.h"
#include "platform/script/PublishedValues.h"

#include <QDir>
#include <cmath>

namespace ReportValueText {

const QString TableName = QStringLiteral("RESULTS5.DBF");
const QString NotAvailable = QStringLiteral("n/a");

QString DefaultFormat(QChar dataType)
{
    return dataType == u'I' ? QStringLiteral("0;-0; ") : QStringLiteral("0.00;-0.00; ");
}

QString FormatOr(const QString &format, QChar dataType)
{
    return format.isEmpty() ? DefaultFormat(dataType) : format;
}

// Numbers of every kind a cell may publish, money included.
bool ToNumber(const QVariant &value, double &number)
{
    if (value.metaType() == QMetaType::fromType<Money>()) {
        number = value.value<Money>().ToDouble();
        return true;
    }
    return ReportFormat::ToNumber(value, number);
}

} // namespace ReportValueText

QVariant TReportValue::GetProperty(const IPublishedObject *object) const
{
    if (!object)
        return {};
    const TPublishedClass &cls = object->PublishedClass();
    if (&cls != FPropClass) {
        FPropClass = &cls;
        FPropInfo = cls.Find(Name);
    }
    return FPropInfo && FPropInfo->Get ? FPropInfo->Get(*object) : QVariant();
}

void TReportValue::SetupColumn(TReportColumnSetup &column) const
{
    using namespace ReportValueText;
    column.Caption = Title;
    column.Value = this;
    column.FooterAlignment = Qt::AlignRight;
    if (Width > 0)
        column.Width = Width;
    using S = TReportColumnSetup;
    struct TColumnKind {
        char16_t Type;
        S::TValueType ValueType;
        S::TEditor Editor;
        Qt::Alignment Alignment;
        bool UsesFormat;   // the spin editors show the value by the format
    };
    static const TColumnKind kinds[] = {
        {u'$', S::Float, S::FloatSpin, Qt::AlignRight, true},
        {u'I', S::Integer, S::IntegerSpin, Qt::AlignRight, true},
        {u'T', S::DateTime, S::TextEdit, Qt::AlignRight, false},
        {u'@', S::Float, S::TextEdit, Qt::AlignRight, false},
        {u'A', S::Text, S::TextEdit, Qt::AlignLeft, false},
        {u'N', S::Text, S::TextEdit, Qt::AlignRight, false},
    };
    for (const TColumnKind &kind : kinds) {
        if (DataType != kind.Type)
            continue;
        column.ValueType = kind.ValueType;
        column.Editor = kind.Editor;
        column.Alignment = kind.Alignment;
        if (kind.UsesFormat)
            column.DisplayFormat = FormatOr(Format, DataType);
    }
    if (DataType == u'N')
        column.GroupTotal = TReportColumnTotal{TReportColumnTotal::None, Format, NotAvailable};
    if (DataType != u'T' && DataType != u'A' && DataType != u'N') {
        TReportColumnTotal total{TReportColumnTotal::Sum, Format, QString()};
        // A script value has no meaningful sum unless its row says so.
        if (!IsProperty && !ShowTotal)
            total = TReportColumnTotal{TReportColumnTotal::None, Format, NotAvailable};
        column.GroupTotal = total;
        column.FooterTotal = total;
    }
}

QString TReportValue::DisplayText(const QVariant &value) const
{
    using namespace ReportValueText;
    if (!value.isValid() || value.isNull())
        return QString();
    double number = 0;
    switch (DataType.unicode()) {
    case u'$':
    case u'I':
        if (ToNumber(value, number))
            return ReportFormat::FormatFloat(FormatOr(Format, DataType), number);
        return value.toString();
    case u'@':
        return TimeText(value);
    case u'T': {
        QDateTime moment;
        return ReportFormat::ToDateTime(value, moment) ? ReportFormat::ValueText(moment) : value.toString();
    }
    default:
        if (value.metaType() == QMetaType::fromType<Money>())
            return value.value<Money>().ToPlainString();
        return ReportFormat::ValueText(value);
    }
}

QString TReportValue::TotalText(const TReportColumnTotal &total, const QVariant &sum) const
{
    using namespace ReportValueText;
    if (!total.FixedText.isEmpty() || total.Kind == TReportColumnTotal::None)
        return total.FixedText;
    if (DataType == u'@')
        return TimeText(sum);
    double number = 0;
    if (!ToNumber(sum, number))
        return QString();
    return ReportFormat::FormatFloat(FormatOr(total.Format, DataType), number);
}

QString TReportValue::TimeText(const QVariant &days)
{
    double value = 0;
    if (!days.isValid() || days.isNull() || !ReportValueText::ToNumber(days, value) || !std::isfinite(value))
        return QString();
    // Whole days count as 24 hours each; the minutes are cut, as a clock shows them. A negative
    // total (corrections) keeps its sign instead of reading as a time of day.
    const double milliseconds = std::round(std::fabs(value) * 86400000.0);
    if (milliseconds > 9.0e15)
        return QString();
    const qint64 ms = qint64(milliseconds);
    const qint64 minutes = ms / 60000;
    return QStringLiteral("%1%2:%3")
        .arg(value < 0 && minutes > 0 ? QStringLiteral("-") : QString())
        .arg(minutes / 60)
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

bool TReportValueList::HasValue(const QString &name, bool property) const
{
    for (const TReportValue *value : FItems)
        if (value->IsProperty == property && value->Name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TReportValueModule::Load(const QString &databaseNameOrFolder, TSession *session)
{
    FValues.clear();
    TTable table(session);
    table.SetDatabaseName(databaseNameOrFolder);
    table.SetTableName(ReportValueText::TableName);
    table.SetReadOnly(true);
    try {
        table.Open();
        ReadRows(table);
        table.Close();
    } catch (const std::exception &error) {
        // Half a list of values would silently change what stored reports show.
        FValues.clear();
        QString file;
        try {
            file = table.FullPath();
        } catch (const std::exception &) {
        }
        if (file.isEmpty())
            file = QDir(databaseNameOrFolder).filePath(ReportValueText::TableName);
        if (TLogger *logger = Logger())
            logger->LogError(CanNotText(QStringLiteral("read the report values %1").arg(file),
                                        QString::fromUtf8(error.what())));
    }
}

void TReportValueModule::ReadRows(TTable &table)
{
    TField &id = table.FieldByName(QStringLiteral("ID"));
    TField &repType = table.FieldByName(QStringLiteral("REP_TYPE"));
    TField &title = table.FieldByName(QStringLiteral("TITLE"));
    TField &funcName = table.FieldByName(QStringLiteral("FUNC_NAME"));
    TField &comparison = table.FieldByName(QStringLiteral("COMPARISON"));
    TField &property = table.FieldByName(QStringLiteral("PROPERTY"));
    TField &dataType = table.FieldByName(QStringLiteral("DATA_TYPE"));
    TField &format = table.FieldByName(QStringLiteral("FORMAT"));
    TField &width = table.FieldByName(QStringLiteral("WIDTH"));
    TField &func = table.FieldByName(QStringLiteral("FUNC"));
    // Older tables have no SHOWTOTAL; a missing flag reads as false, like a Null one.
    TField *showTotal = table.FindField(QStringLiteral("SHOWTOTAL"));
    for (table.First(); !table.Eof(); table.Next()) {
        auto value = std::make_unique<TReportValue>();
        value->Id = id.AsInteger();
        value->ReportType = TReportDataKind(repType.AsInteger());
        value->Title = title.AsString();
        value->Name = funcName.AsString().trimmed();
        value->IsComparison = comparison.AsBoolean();
        value->IsProperty = property.AsBoolean();
        const QString type = dataType.AsString();
        value->DataType = type.isEmpty() ? QChar(u'$') : type.at(0);
        value->Format = format.AsString();
        if (value->Format.isEmpty())
            value->Format = ReportValueText::DefaultFormat(value->DataType);
        value->Width = width.AsInteger();
        if (!value->IsProperty)
            value->Func = func.AsString();
        value->ShowTotal = showTotal && !showTotal->IsNull() && showTotal->AsBoolean();
        FValues.push_back(std::move(value));
    }
}

void TReportValueModule::GetValueList(TReportValueList &list, int reportType, bool comparison) const
{
    list.Clear();
    for (const auto &value : FValues)
        if (value->ReportType == reportType && value->IsComparison == comparison)
            list.Add(value.get());
}

TReportValue *TReportValueModule::FindValue(int id) const
{
    for (const auto &value : FValues)
        if (value->Id == id)
            return value.get();
    return nullptr;
}

namespace ReportValueText {
std::unique_ptr<TReportValueModule> &TheModule()
{
    static std::unique_ptr<TReportValueModule> module;
    return module;
}
} // namespace ReportValueText

TReportValueModule *ReportValueModule()
{
    auto &module = ReportValueText::TheModule();
    if (!module) {
        module = std::make_unique<TReportValueModule>();
        if (TDravikData *data = DravikData()) {
            if (TDatabase *database = data->Database())
                module->Load(database->DatabaseName(), &database->Session());
        }
    }
    return module.get();
}

void SetReportValueModule(std::unique_ptr<TReportValueModule> module)
{
    ReportValueText::TheModule() = std::move(module);
}
