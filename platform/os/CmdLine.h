#pragma once
#include <QString>
#include <QStringList>

// The process's command line, readable before any application object exists (the program log
// starts first), and the switch lookups every area uses. A switch begins with "-", "--" or "/" and
// its name is matched without regard to letter case.
namespace CmdLine {

// The arguments of this process, the program's own path first.
QStringList ProgramArguments();

// Whether `name` is given as a switch ("-notrace", "/NOTRACE"); a switch with a value
// ("-PATH=x") counts as given.
// `sensitivity` CaseSensitive matches the name with its exact letter case.
bool FindCmdLineSwitch(const QStringList &arguments, const QString &name,
                       Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive);
// The value of switch `name`: written "-NAME=value" or as the next argument ("-NAME value").
// False when the switch is not there; an empty value when it is last without a value.
bool FindCmdLineSwitchValue(const QStringList &arguments, const QString &name, QString *value);

// The arguments joined with blanks for a log line, an argument with a blank in quotes. The values
// of switches that carry secrets (a password) are replaced by "***", whatever the switch begins with.
QString LoggableCommandLine(const QStringList &arguments);

} // namespace CmdLine
