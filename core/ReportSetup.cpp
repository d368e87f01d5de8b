#include "core/ReportSetup.h"

#include "core/DravikData.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/report/Report.h"

#include <QPrinterInfo>
#include <QRegularExpression>

namespace ReportSetupDetail {

// A template's query reads one of the installation's databases; nothing else is run.
std::shared_ptr<IReportDataSet> OpenTemplateQuery(const TReportQuery &query, const QVariantMap &params)
{
    TSession &session = TSession::Default();
    if (!session.FindDatabase(query.DatabaseName))
        throw EReportError(QStringLiteral("the database \"%1\" is not open").arg(query.DatabaseName));
    const QString verb = query.SQL.trimmed().section(QRegularExpression(QStringLiteral("\\s")), 0, 0);
    if (verb.compare(QLatin1String("select"), Qt::CaseInsensitive) != 0)
        throw EReportError(QStringLiteral("a report's query may only read (it begins with \"%1\")").arg(verb.left(20)));
    TQuery sql(&session);
    sql.SetDatabaseName(query.DatabaseName);
    sql.SetSQL(query.SQL);
    for (int i = 0; i < sql.ParamCount(); ++i) {
        TParam &param = sql.Params(i);
        for (auto it = params.constBegin(); it != params.constEnd(); ++it)
            if (it.key().compare(param.Name(), Qt::CaseInsensitive) == 0)
                param.SetValue(it.value());
    }
    sql.Open();
    return TReportMemTable::FromQuery(sql);
}

} // namespace ReportSetupDetail

void SetupReportLayer(const TDravikData &data)
{
    ReportSettings::SetLogger([](const QString &text) { Logger()->Log(text, ltWarning); });
    ReportSettings::SetTranslator([](const QString &text) { return Translate(text); });
    ReportSettings::TFormatting formatting;
    formatting.ShortDateFormat = data.FormatSettings.ShortDateFormat;
    formatting.LongTimeFormat = data.FormatSettings.LongTimeFormat;
    formatting.ThousandSeparator = QChar();   // the program groups no thousands
    const TFormatSettings settings = data.FormatSettings;
    formatting.FormatDateTime = [settings](const QString &pattern, const QDateTime &value) {
        return FormatDateTime(pattern, value, settings);
    };
    ReportSettings::SetFormatting(formatting);
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    ReportSettings::SetDefaultPrinter(data.AppPrinter >= 0 && data.AppPrinter < printers.size() ? printers.at(data.AppPrinter) : QString());
    ReportSettings::SetQueryOpener(ReportSetupDetail::OpenTemplateQuery);
}
