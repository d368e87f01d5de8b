/*
 * Copies the demo installation, reads its settings and sends three templates, one per channel, to
 * the same five clients. Each run leaves numbered files in an output folder, and the last client's
 * file is opened to see that the placeholders were replaced.
 */
#include "tools/demo/DemoInstallation.h"
#include "tools/demo/tests/DemoCopy.h"

#include "clients/Client.h"
#include "clients/ClientTables.h"
#include "clients/TallricMailingU.h"
#include "core/DravikData.h"
#include "platform/db/Table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The demo's letter, e-mail and text-message templates make a run over its clients with every
// placeholder filled.
TEST(DemoInstallation, MailingTemplates)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    TDravikData data;
    // The station is chosen before the settings are read.
    data.StationID = 3;
    ASSERT_TRUE(data.GetIniData(dir.path()));

    TTable table;
    ASSERT_TRUE(OpenClientTable(table, data.ClientsPath, QStringLiteral("Cliens.DB")));
    TClientList all(&table);
    ASSERT_TRUE(all.LoadFromDataSet(table));
    // Five copied clients keep the run short and make 000005 the number of the last file.
    TClientList clients;
    for (int i = 0; i < 5; ++i)
        clients.AddCopy(*all.Client(i));

    struct Case {
        QString Folder, Template, File;
    };
    const Case cases[] = {{data.MailTemplatePath, "Wine tasting.htm", "Wine tasting_print000005.htm"},
                          {data.EMailTemplatePath, "Newsletter.htm", "Newsletter_email000005.htm"},
                          {data.SMSTemplatePath, "Birthday.txt", "Birthday_sms000005.txt"}};
    for (const Case &c : cases) {
        const QString tpl = QDir(c.Folder).filePath(c.Template);
        ASSERT_TRUE(QFile::exists(tpl)) << tpl.toStdString();
        // Set anew for each case, because the call receives it and it then serves as the start of
        // the result's file name.
        QString run = data.MailOutputPath;
        ASSERT_FALSE(run.isEmpty());
        // Text messages are told by their extension, e-mails by their folder, and the rest is
        // printed.
        if (c.Template.endsWith(".txt"))
            TTallricMailing::SendSMS(clients, tpl, run);
        else if (c.Folder == data.EMailTemplatePath)
            TTallricMailing::SendEMail(clients, tpl, "News", run);
        else
            TTallricMailing::PrintMail(clients, tpl, run);
        QFile file(run + c.File);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.File.toStdString();
        const QByteArray text = file.readAll();
        EXPECT_FALSE(text.contains("Param_")) << text.constData();
        // Index 4 is the fifth client, matching the file number.
        EXPECT_TRUE(text.contains(clients.Client(4)->FFirstName.toLatin1())) << text.constData();
    }
    // The print run's folder is looked up by part of its name, and the style sheet must have been
    // copied along with the letters.
    EXPECT_TRUE(QFile::exists(data.MailOutputPath + QDir(data.MailOutputPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot).filter("_PRINT_").value(0)
                              + "/Wine tasting_files/letter.css"));
}
