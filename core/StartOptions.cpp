#include "core/StartOptions.h"

#include "foundation/SalesIniData.h"
#include "platform/os/CmdLine.h"

TStartOptions TStartOptions::Parse(const QStringList &arguments)
{
    TStartOptions options;
    options.Arguments = arguments;
    options.BarExport = arguments.size() == 2 && arguments[1] == QLatin1String("GetOutlookBar");
    options.HistoryOrder = arguments.join(u' ').contains(QLatin1String("MakeHistoryOrder"));
    options.Alone = AloneMode(arguments);
    QString value;
    if (CmdLine::FindCmdLineSwitchValue(arguments, QStringLiteral("ID"), &value)) {
        bool ok = false;
        const int id = value.trimmed().toInt(&ok);
        if (ok)
            options.StationID = id;
    }
    if (CmdLine::FindCmdLineSwitchValue(arguments, QStringLiteral("PATH"), &value))
        options.IniPath = SalesIniFolder(value);
    options.Training = CmdLine::FindCmdLineSwitch(arguments, QStringLiteral("Training"));
    options.ReportRun = CmdLine::FindCmdLineSwitch(arguments, QStringLiteral("PRINTREPORT"))
                        || CmdLine::FindCmdLineSwitch(arguments, QStringLiteral("PRINTGROUP"));
    return options;
}
