#include "core/ReportOpener.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/ModuleVersionInfoU.h"
#include "foundation/logging.h"
#include "platform/os/WinPath.h"
#include "platform/report/Report.h"

#include <QFileInfo>
#include <QMessageBox>

namespace ReportOpenerDetail {

const QLatin1String TemplateSuffix(".fr3");

// "Invoice" and "Invoice.fr3" both name Invoice.fr3.
QString TemplateFile(const QString &name)
{
    return name.endsWith(TemplateSuffix, Qt::CaseInsensitive) ? name : name + TemplateSuffix;
}

// A template name is one file name: no folder, no way out of the forms folder.
bool IsTemplateName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0))
        && name != QLatin1String(".") && name != QLatin1String("..") && !(name.size() >= 2 && name.at(1) == u':');
}

QString WithSeparator(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace ReportOpenerDetail

QString ReportFileName(const QString &ReportName, const QString &FormsPath)
{
    using namespace ReportOpenerDetail;
    const QString name = ReportName.trimmed();
    if (name.isEmpty())
        return QString();
    const QString asGiven = WinPath::ToLocal(name);
    if (QFileInfo(asGiven).isFile())
        return asGiven;
    if (!IsTemplateName(name) || FormsPath.isEmpty())
        return QString();
    const QString inForms = WinPath::FindNoCase(WithSeparator(FormsPath), TemplateFile(name));
    return QFileInfo(inForms).isFile() ? inForms : QString();
}

bool openReport(const QString &ReportName, TReport &Report, const TOpenReportCallBack &CallBack)
{
    return openReport(ReportName, QString(), Report, CallBack);
}

bool openReport(const QString &ReportName, const QString &ReportTitle, TReport &Report, const TOpenReportCallBack &CallBack)
{
    using namespace ReportOpenerDetail;
    const QString formsPath = WithSeparator(DravikSettings().FormsPath);
    const QString fileName = ReportFileName(ReportName, formsPath);
    if (fileName.isEmpty()) {
        const QString shown = IsTemplateName(ReportName.trimmed()) ? formsPath + TemplateFile(ReportName.trimmed()) : ReportName;
        MessageBoxes::ShowError(shown + u' ' + Translate(QStringLiteral("not found")), QMessageBox::Ok);
        return false;
    }
    try {
        Report.LoadFromFile(fileName);
        if (!ReportTitle.isEmpty())
            Report.SetTitle(ReportTitle);
        const TqModuleVersionInfo &version = ExeVersion();
        Report.SetVariable(QStringLiteral("ProductName"), version.FileDescription);
        Report.SetVariable(QStringLiteral("ProductVersion"), version.VersionString);
        Report.SetVariable(QStringLiteral("LegalCopyright"), version.LegalCopyright);
        if (CallBack)
            CallBack(ReportName, Report);
        Report.Prepare();
    } catch (const Exception &error) {
        Logger()->LogError(error.Message());
        MessageBoxes::ShowError(error.Message(), QMessageBox::Ok);
        return false;
    }
    return true;
}
