/*
 * Reads the process's arguments and answers questions about the switches among them. The two
 * lookups and the log formatter take the argument list as a parameter, so they keep no state and
 * need no application object. Both lookups strip prefix and value through one strict parser, while
 * the log formatter recognises its secret switch with a looser one, and both parsers end the name
 * at the first "=".
 */
#include "platform/os/CmdLine.h"

#include <QCoreApplication>
#include <QFile>

namespace CmdLine {

QStringList ProgramArguments()
{
    // Once the application object exists its own list is used; before that, the kernel's copy of
    // the command line is read.
    if (QCoreApplication::instance())
        return QCoreApplication::arguments();
    QFile file(QStringLiteral("/proc/self/cmdline"));
    QStringList arguments;
    if (!file.open(QIODevice::ReadOnly))
        return arguments;
    const QByteArray all = file.readAll();
    for (const QByteArray &argument : all.split('\0'))
        arguments << QString::fromLocal8Bit(argument);
    // Each argument ends in a NUL, so "a\0b\0" splits into "a", "b" and an empty piece. Only that
    // one piece is dropped, which keeps a genuine empty last argument.
    if (!arguments.isEmpty() && all.endsWith('\0'))
        arguments.removeLast();
    return arguments;
}

namespace {

// The name in an argument after `prefix` characters ("-PATH=x" -> "PATH").
QStringView NameAfter(const QString &argument, qsizetype prefix)
{
    const QStringView name = QStringView(argument).mid(prefix);
    const qsizetype equals = name.indexOf(u'=');
    return equals < 0 ? name : name.left(equals);
}

// The switch name of an argument: after "-", "--" or "/" ("--PATH=x" -> "PATH"); empty when it is
// no switch.
QStringView SwitchName(const QString &argument)
{
    const qsizetype prefix = argument.startsWith(QStringLiteral("--")) ? 2 : argument.startsWith(u'-') || argument.startsWith(u'/') ? 1 : 0;
    // A bare "-" or "--" has no name, and a third prefix character, as in "---x", makes it no
    // switch.
    if (prefix == 0 || argument.size() <= prefix || argument[prefix] == u'-' || argument[prefix] == u'/')
        return {};
    return NameAfter(argument, prefix);
}

// Whether the argument names a switch that carries a secret, whatever it begins with ("-", "--",
// "/", several of them or none), so that a mistyped form is not logged in clear either.
bool IsSecretSwitch(const QString &argument)
{
    qsizetype prefix = 0;
    while (prefix < argument.size() && (argument[prefix] == u'-' || argument[prefix] == u'/'))
        ++prefix;
    return NameAfter(argument, prefix).compare(u"UserPassword", Qt::CaseInsensitive) == 0;
}

} // namespace

bool FindCmdLineSwitch(const QStringList &arguments, const QString &name, Qt::CaseSensitivity sensitivity)
{
    // Starts at 1 because the program's path may itself begin with "/" and would read as a switch.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (const QStringView found = SwitchName(arguments[i]); !found.isEmpty() && found.compare(name, sensitivity) == 0)
            return true;
    return false;
}

// The first match wins; `value` must not be null and stays untouched when the result is false.
bool FindCmdLineSwitchValue(const QStringList &arguments, const QString &name, QString *value)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const QStringView found = SwitchName(argument);
        if (found.isEmpty() || found.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const qsizetype equals = argument.indexOf(u'=');
        // Only the first "=" separates, so "-PATH=a=b" gives "a=b".
        if (equals >= 0)
            *value = argument.mid(equals + 1);
        else
            *value = i + 1 < arguments.size() ? arguments[i + 1] : QString();
        return true;
    }
    return false;
}

QString LoggableCommandLine(const QStringList &arguments)
{
    QStringList shown;
    bool hideNext = false;
    for (const QString &argument : arguments) {
        QString text = argument;
        // The argument after a bare secret switch is masked without being examined, so
        // "-UserPassword x" becomes "-UserPassword ***".
        if (hideNext) {
            text = QStringLiteral("***");
            hideNext = false;
        } else if (IsSecretSwitch(argument)) {
            const qsizetype equals = argument.indexOf(u'=');
            if (equals >= 0)
                text = argument.left(equals + 1) + QStringLiteral("***");
            else
                hideNext = true;
        }
        shown << (text.contains(u' ') ? u'"' + text + u'"' : text);
    }
    return shown.join(u' ');
}

} // namespace CmdLine
