#include "tools/demo/DemoInstallation.h"
#include "platform/os/Exception.h"

#include <QGuiApplication>
#include <QDir>
#include <cstdio>

// tallric-demo <folder>: writes the demo installation into <folder>.
int main(int argc, char **argv)
{
    // Pictures are drawn and cards printed to PDF, which take the GUI classes; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: tallric-demo <folder>\n");
        return 2;
    }
    const QString folder = QDir(args[1]).absolutePath();
    try {
        WriteDemoInstallation(folder);
    } catch (const Exception &error) {
        std::fprintf(stderr, "%s\n", qPrintable(CanNotText(QStringLiteral("write the demo installation"), error.Message())));
        return 1;
    }
    std::printf("Demo installation written to %s\n", qPrintable(folder));
    return 0;
}
