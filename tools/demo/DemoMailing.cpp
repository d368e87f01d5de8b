/*
 * Writes the sample letter, e-mail and text message, plus the letter's style sheet, each through
 * one helper that encodes the text and stores it as a file. The Param_ words are written
 * literally, as placeholders to be filled in per client. An existing file of the same name is
 * overwritten, and a failure throws, which leaves the remaining templates unwritten.
 */
#include "tools/demo/DemoMailing.h"

#include "platform/db/CodePage.h"
#include "platform/os/Exception.h"

#include <QDir>
#include <QFile>

namespace DemoMailingDetail {

// Makes the folder with its missing parents, then encodes before opening the file, so a text that
// does not fit the code page leaves an existing file untouched.
void WriteTemplate(const QString &folder, const QString &name, const QString &text)
{
    QDir().mkpath(folder);
    QByteArray bytes;
    if (!TCodePage::Windows1252().Encode(text, bytes))
        throw Exception(QStringLiteral("The demo's mail template %1 holds a character outside Windows-1252").arg(name));
    QFile file(QDir(folder).filePath(name));
    // Opened without text mode, so the bytes and their \r\n line ends arrive unchanged. A short
    // write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Can not write %1: %2").arg(file.fileName(), file.errorString()));
}

} // namespace DemoMailingDetail

using namespace DemoMailingDetail;

void WriteDemoMailingTemplates(const QString &letterFolder, const QString &emailFolder, const QString &smsFolder)
{
    WriteTemplate(letterFolder, QStringLiteral("Wine tasting.htm"),
                  QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"Wine tasting_files/letter.css\"></head><body>\r\n"
                                 "<p class=\"address\">Param_FullName<br>Param_Address<br>Param_PostCode Param_Place</p>\r\n"
                                 "<p>Dear Param_FirstName,</p>\r\n"
                                 "<p>On the first Friday of next month the bistro pours the wines of the new season, "
                                 "with cheese from the caf\u00e9's own cellar. Please bring this letter: your client "
                                 "number Param_ClientID gives you a second glass.</p>\r\n"
                                 "<p>Kind regards,<br>The shop and bistro</p>\r\n</body></html>\r\n"));
    WriteTemplate(letterFolder + QStringLiteral("/Wine tasting_files"), QStringLiteral("letter.css"),
                  QStringLiteral("body { font-family: serif; margin: 2cm; }\r\n.address { margin-bottom: 3cm; }\r\n"));
    WriteTemplate(emailFolder, QStringLiteral("Newsletter.htm"),
                  QStringLiteral("<html><body>\r\n<h1>News from the shop</h1>\r\n<p>Hello Param_FirstName,</p>\r\n"
                                 "<p>You visited us Param_VisitCount times. This month: new bread from the oven "
                                 "every morning and a terrace that opens at ten.</p>\r\n"
                                 "<p>Your bonus points: Param_BonusAmount.</p>\r\n"
                                 "<p><small>Sent to Param_EMail. Reply with \"stop\" to receive no more news.</small></p>\r\n"
                                 "</body></html>\r\n"));
    WriteTemplate(smsFolder, QStringLiteral("Birthday.txt"),
                  QStringLiteral("Happy birthday Param_FirstName! Your coffee is on us today."));
}
