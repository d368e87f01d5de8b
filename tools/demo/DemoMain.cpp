#include "tools/demo/DemoInstallation.h"
#include "platform/os/Exception.h"

#include <QGuiApplication>
#include <QDir>
#include <cstdio>

// tallric-demo [--big-shop] <folder>: writes the demo installation into <folder>; with --big-shop,
// the same shop at a big shop's numbers (BigShopScale).
int main(int argc, char **argv)
{
    // Pictures are drawn and cards printed to PDF, which take the GUI classes; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    const bool bigShop = args.size() == 3 && args[1] == QLatin1String("--big-shop");
    if (bigShop)
        args.removeAt(1);
    if (args.size() != 2 || args[1].startsWith(u'-')) {
        std::fprintf(stderr, "usage: tallric-demo [--big-shop] <folder>\n");
        return 2;
    }
    const QString folder = QDir(args[1]).absolutePath();
    try {
        WriteDemoInstallation(folder, bigShop ? BigShopScale() : TDemoScale{});
    } catch (const Exception &error) {
        std::fprintf(stderr, "%s\n", qPrintable(CanNotText(QStringLiteral("write the demo installation"), error.Message())));
        return 1;
    }
    std::printf("Demo installation written to %s\n", qPrintable(folder));
    return 0;
}
