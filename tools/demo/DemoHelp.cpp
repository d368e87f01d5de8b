/*
 * Puts a static quick-start page on disk and then registers it in Sales.ini, so the ini entry is
 * written only once the page is there. Both paths are built from the one folder passed in, and a
 * failed page write throws before the ini file is touched.
 */
#include "tools/demo/DemoHelp.h"

#include "foundation/QIni.h"
#include "platform/os/Exception.h"

#include <QDir>
#include <QSaveFile>

void WriteDemoHelp(const QString &iniFolder)
{
    const QDir folder(iniFolder);
    if (!folder.mkpath(QStringLiteral("Manuals")))
        throw Exception(QStringLiteral("Can not create the folder %1").arg(folder.filePath(QStringLiteral("Manuals"))));
    QSaveFile guide(folder.filePath(QStringLiteral("Manuals/Quick_Start.html")));
    const QByteArray text =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Tallric quick start</title></head><body>\n"
        "<h1>Tallric quick start</h1>\n"
        "<p>The navigation bar on the left opens the pages; the ribbon's Add, Change and Erase work on the page "
        "shown, the navigation buttons move through its rows.</p>\n"
        "<h2>Every day</h2>\n<ul>\n"
        "<li>Products: prices, groups and station validity of what the tills sell.</li>\n"
        "<li>Results: the cash-register report and the tickets of the day.</li>\n"
        "<li>Stock control: new purchase prices and the rests of the stock.</li>\n"
        "</ul>\n<p>Log off (beside Quit) before another manager takes over.</p>\n</body></html>\n";
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves an
    // earlier guide intact.
    if (!guide.open(QIODevice::WriteOnly) || guide.write(text) != text.size() || !guide.commit())
        throw Exception(QStringLiteral("Can not write %1: %2").arg(guide.fileName(), guide.errorString()));
    TQIniFile ini(folder.filePath(QStringLiteral("Sales.ini")));
    // The value is a bare file name, without the Manuals folder.
    ini.WriteString(QStringLiteral("TallricHelp"), QStringLiteral("Quick_Start"), QStringLiteral("Quick_Start.html"));
}
