#include "core/ReportSetup.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/report/Report.h"
#include "platform/ui/FileDialogs.h"

#include <QDir>
#include <QMessageBox>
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

QString ExportFolder(const TDravikData &data)
{
    // An installation without a results folder of its own has the tills' live data folder there
    // (an empty ResultsDir); a file saved there would sit among the tables the tills write.
    const auto folder = [](const QString &path) {
        const QString canonical = QDir(path).canonicalPath();
        return canonical.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : canonical;
    };
    const auto same = [&](const QString &a, const QString &b) { return !b.isEmpty() && folder(a) == folder(b); };
    if (data.ResultsPath.isEmpty())
        return {};
    for (const QString *live : {&data.DataPath, &data.StockPath, &data.RetailPath, &data.EntrancePath, &data.ClientsPath})
        if (same(data.ResultsPath, *live))
            return {};
    return data.ResultsPath;
}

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
    // The layer's questions (a PDF in place of a missing printer) and failures are the program's
    // own boxes, which tests and runs without a user answer.
    ReportSettings::SetQuestion([](QWidget *parent, const QString &text) {
        const int buttons = MessageBoxes::YesButton | MessageBoxes::NoButton;
        return MessageBoxes::Ask(MessageBoxes::bkConfirm, text, buttons, [&] {
                   return int(QMessageBox::question(parent, Translate(QStringLiteral("Print")), text,
                                                    QMessageBox::StandardButtons(buttons), QMessageBox::Yes));
               })
            == MessageBoxes::YesButton;
    });
    ReportSettings::SetErrorBox([](QWidget *, const QString &text) { MessageBoxes::ShowError(text, MessageBoxes::OkButton); });

    // Exports and saved reports start in the results folder, where the unattended runs write
    // theirs too; mail lists in the mail output folder, pictures in the images folder.
    using FileDialogs::TFileKind;
    const QString exports = ExportFolder(data);
    for (TFileKind kind : {TFileKind::Spreadsheet, TFileKind::Csv, TFileKind::Html, TFileKind::Xml, TFileKind::Text, TFileKind::Pdf,
                           TFileKind::ReportExport})
        FileDialogs::SetInstallationFolder(kind, exports);
    FileDialogs::SetInstallationFolder(TFileKind::MailList, data.MailOutputPath.isEmpty() ? exports : data.MailOutputPath);
    FileDialogs::SetInstallationFolder(TFileKind::Picture, data.ImagePath);
    FileDialogs::SetInstallationFolder(TFileKind::Icon, data.ImagePath);
}
