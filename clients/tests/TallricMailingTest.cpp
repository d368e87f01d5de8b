/*
 * Checks the mailing runs, which turn a template and a client list into a new folder with one file
 * per client. E-mail and SMS runs also get a MailingConfig.ini with the addresses. The fixture
 * gives each test its own temporary folder, and the tests pass the output folder in a variable
 * that comes back as the folder of the run. Results are compared byte for byte, and the ini file
 * is read with crudini, so it is not checked by the code that wrote it.
 */
#include "clients/Client.h"
#include "clients/TallricMailingU.h"
#include "foundation/DayNumber.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace TallricMailingTesting {

// A file that can not be opened gives a marker text, so it can not be mistaken for an empty file.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Makes the folders above the file as needed. A failed assertion leaves just this function, not
// the test that called it.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// crudini, an ini reader of its own: the sections in file order, or one value.
QStringList Crudini(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("crudini"), QStringList{QStringLiteral("--get")} + args);
    EXPECT_TRUE(process.waitForFinished(30000));
    // A missing file, section or key gives the marker, while a key with an empty value gives an
    // empty list, since empty parts are skipped. The e-mail test relies on that difference.
    if (process.exitCode() != 0)
        return {QStringLiteral("<missing>")};
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Every file below `folder`, relative to it, sorted.
QStringList Tree(const QString &folder)
{
    QStringList files;
    // Hidden files are included so that a lock file left behind would show. Folders are not
    // listed, so an empty run folder adds nothing to the result.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order. The sort goes by character code, which puts capitals first:
    // "MailingConfig.ini" comes before "letter_email000001.htm".
    files.sort();
    return files;
}

struct TClientData {
    int ID;
    const char *First, *Name, *EMail, *GSM;
};

class TallricMailing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Templates = Dir.filePath("templates");
        Output = Dir.filePath("output");
        // The templates folder is not made here; WriteFile makes it with the first template.
        QDir().mkpath(Output);
    }
    void Add(const TClientData &data)
    {
        TClient client;
        client.SetID(data.ID);
        client.SetName(QString::fromUtf8(data.Name));
        client.FFirstName = QString::fromUtf8(data.First);
        client.FEMail = QString::fromUtf8(data.EMail);
        client.FGSM = QString::fromUtf8(data.GSM);
        Clients.AddCopy(client);
    }
    QString Template(const QString &name, const QByteArray &text)
    {
        const QString path = QDir(Templates).filePath(name);
        WriteFile(path, text);
        return path;
    }
    QStringList RunFolders() const { return QDir(Output).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

    // Deletes itself and its content when the fixture is destroyed.
    QTemporaryDir Dir;
    QString Templates, Output;
    TClientList Clients;
};

TEST_F(TallricMailing, EmailRunMakesAFilePerClientAndTheirAddresses)
{
    Add({5, "Ann", "Dam", "ann@dam.example", "0470 11 22 33"});
    Add({8, "Bob", "Smit", "", "0480 44"});
    Add({12, "Cas", "Aerts", "cas@aerts.example", ""});
    const QString tpl = Template("letter.htm", "<p>Dear Param_FirstName (param_clientid, PARAM_EMAIL)</p>");
    // Goes in as the folder for the output and comes back as the folder of this run, with a slash
    // at its end, so file names can be added to it directly.
    QString folder = Output;
    TTallricMailing::SendEMail(Clients, tpl, "News for Param_FirstName Param_ClientName", folder);

    ASSERT_EQ(RunFolders().size(), 1);
    EXPECT_TRUE(QRegularExpression("^_EMAIL_\\d{4}-\\d\\d-\\d\\d_\\d{9}$").match(RunFolders()[0]).hasMatch()) << RunFolders()[0].toStdString();
    EXPECT_EQ(folder, QDir(Output).filePath(RunFolders()[0]) + '/');
    EXPECT_EQ(Tree(folder), QStringList({"MailingConfig.ini", "letter_email000001.htm", "letter_email000002.htm", "letter_email000003.htm"}));
    // Placeholders are found whatever their case: param_clientid gives 5 and PARAM_EMAIL the
    // address.
    EXPECT_EQ(ReadAll(folder + "letter_email000001.htm"), "<p>Dear Ann (5, ann@dam.example)</p>");
    EXPECT_EQ(ReadAll(folder + "letter_email000002.htm"), "<p>Dear Bob (8, )</p>");

    const QString ini = folder + "MailingConfig.ini";
    EXPECT_EQ(Crudini({ini}), QStringList({"letter_email000001.htm", "letter_email000002.htm", "letter_email000003.htm"}));
    EXPECT_EQ(Crudini({ini, "letter_email000001.htm"}), QStringList({"DestAddress", "Subject"}));
    EXPECT_EQ(Crudini({ini, "letter_email000001.htm", "DestAddress"}), QStringList({"ann@dam.example"}));
    // Bob has no address, yet his section keeps an empty DestAddress; a missing key would have
    // given "<missing>".
    EXPECT_EQ(Crudini({ini, "letter_email000002.htm", "DestAddress"}), QStringList());
    // The subject is filled in per client like the letter itself.
    EXPECT_EQ(Crudini({ini, "letter_email000003.htm", "Subject"}), QStringList({"News for Cas Aerts"}));
}

TEST_F(TallricMailing, KindsNameTheirFoldersFilesAndAddresses)
{
    Add({5, "Ann", "Dam", "ann@dam.example", "0470 11 22 33"});
    struct Case {
        // A null Address marks the kind that writes no MailingConfig.ini.
        const char *Kind, *FolderPart, *File, *Address;
    };
    const Case cases[] = {{"print", "_PRINT_", "note_print000001.txt", nullptr},
                          {"sms", "_SMS_", "note_sms000001.txt", "0470 11 22 33"},
                          {"email", "_EMAIL_", "note_email000001.txt", "ann@dam.example"}};
    const QString tpl = Template("note.txt", "Hi Param_FirstName");
    for (const Case &c : cases) {
        QString folder = Output;
        if (QByteArray(c.Kind) == "print")
            TTallricMailing::PrintMail(Clients, tpl, folder);
        else if (QByteArray(c.Kind) == "sms")
            TTallricMailing::SendSMS(Clients, tpl, folder);
        else
            TTallricMailing::SendEMail(Clients, tpl, "", folder);
        EXPECT_TRUE(QDir(folder).dirName().startsWith(c.FolderPart)) << c.Kind;
        EXPECT_EQ(ReadAll(folder + c.File), "Hi Ann") << c.Kind;
        const QString ini = folder + "MailingConfig.ini";
        if (!c.Address) {
            // The printed run holds the client's file and nothing else, so the checks on the ini
            // file are skipped for it.
            EXPECT_EQ(Tree(folder), QStringList({c.File})) << c.Kind;
            continue;
        }
        EXPECT_EQ(Crudini({ini, c.File, "DestAddress"}), QStringList({c.Address})) << c.Kind;
        // The subject key belongs to e-mail alone, and it is there even though the subject passed
        // above is empty.
        EXPECT_EQ(Crudini({ini, c.File}).contains("Subject"), QByteArray(c.Kind) == "email") << c.Kind;
    }
    EXPECT_EQ(RunFolders().size(), 3);
}

TEST_F(TallricMailing, CounterFollowsTheListOrder)
{
    // Eleven clients take the counter past 9, and the IDs are out of order so that a counter
    // following them would be noticed.
    for (int id : {90, 3, 14, 7, 1, 60, 22, 8, 41, 30, 2})
        Add({id, "", "", "", ""});
    QString folder = Output;
    TTallricMailing::PrintMail(Clients, Template("card", "Param_ClientID"), folder);
    EXPECT_EQ(Tree(folder).size(), 11);
    // The counter is padded to six digits, so 10 gives card_print000010; a template without an
    // extension gives files without one. It starts at 1 while the list starts at 0, hence file -
    // 1. The ID is taken from the list itself, not from the order of adding.
    for (int file : {1, 10, 11})
        EXPECT_EQ(ReadAll(folder + QStringLiteral("card_print%1").arg(file, 6, 10, QChar(u'0'))),
                  QByteArray::number(Clients.Client(file - 1)->ID())) << file;
}

TEST_F(TallricMailing, ValuesAreWrittenByTheirKind)
{
    TClient client;
    client.SetID(42);
    client.FFirstVisit = 46000.75;             // a visit at 18:00
    client.FBirthdate = 30000;
    client.FSendMail = true;
    client.FMoneyCredit = Money::Parse(u"1234.5");
    client.FVisitCount = 1500;
    TPrintMailingProcessor processor;
    processor.Locale = QLocale(QLocale::German, QLocale::Germany);
    // Without this the German locale would put a dot between the thousands, and 1500 would come
    // out as 1.500.
    processor.Locale.setNumberOptions(QLocale::OmitGroupSeparator);
    struct Case {
        const char *Property, *Text;
    };
    // Dates are written as day numbers, not as calendar dates: 46000.75 becomes 46000,75 with the
    // locale's decimal comma, and a date never set gives 0. Booleans become 1 or 0, and an empty
    // text stays empty.
    const Case cases[] = {{"ClientID", "42"},       {"FirstVisit", "46000,75"}, {"Birthdate", "30000"},
                          {"ValidUntil", "0"},      {"SendMail", "1"},          {"SendSMS", "0"},
                          {"MoneyCredit", "1234,5"}, {"VisitCount", "1500"},    {"Place", ""}};
    for (const Case &c : cases)
        EXPECT_EQ(processor.PropertyText(client, c.Property), c.Text) << c.Property;
}

TEST_F(TallricMailing, ClientTextGoesInAsItIsAndOnlyOnce)
{
    // A name holding markup and a placeholder; "é" in the code page, "Ł" which it lacks.
    Add({7, "Zoë", "<b>Tom & Jerry</b> Param_EMail Łódź", "tom@example", ""});
    const QString tpl = Template("letter.htm", "<h1>Param_ClientName</h1><p>Param_EMail Param_Unknown Param_ param_firstNAME</p>");
    QString folder = Output;
    TTallricMailing::SendEMail(Clients, tpl, "", folder);
    // The name goes in with its markup unescaped, and the Param_EMail inside it is not replaced in
    // turn. Unknown or bare placeholders stay as they are. Characters the code page lacks become
    // question marks, while ó and ë become the bytes f3 and eb. The literal is split after \xf3
    // because the d that follows would be read as another hex digit.
    EXPECT_EQ(ReadAll(folder + "letter_email000001.htm").toStdString(),
              "<h1><b>Tom & Jerry</b> Param_EMail ?\xf3" "d?</h1><p>tom@example Param_Unknown Param_ Zo\xeb</p>");
}

TEST_F(TallricMailing, CompanionFoldersGoWithTheRun)
{
    Add({5, "Ann", "Dam", "", ""});
    const QString tpl = Template("letter.htm", "<img src=\"letter_files/logo.png\">");
    WriteFile(Templates + "/letter_files/logo.png", "PNG");
    WriteFile(Templates + "/letter_files/css/site.css", "CSS");
    WriteFile(Templates + "/Letter_Extra/a.txt", "A");
    WriteFile(Templates + "/letterhead/b.txt", "B");
    QString folder = Output;
    TTallricMailing::PrintMail(Clients, tpl, folder);
    // A folder goes along if its name starts with the template's name and an underscore, whatever
    // the case. So Letter_Extra is taken and letterhead is not.
    EXPECT_EQ(Tree(folder), QStringList({"Letter_Extra/a.txt", "letter_files/css/site.css", "letter_files/logo.png", "letter_print000001.htm"}));
    EXPECT_EQ(ReadAll(folder + "letter_files/logo.png"), "PNG");
    // The originals must remain, as the folders are copied and not moved.
    EXPECT_TRUE(QFile::exists(Templates + "/letter_files/logo.png"));
}

TEST_F(TallricMailing, EmptyListLeavesOnlyTheCompanionFolders)
{
    const QString tpl = Template("letter.htm", "x");
    WriteFile(Templates + "/letter_files/logo.png", "PNG");
    QString folder = Output;
    TTallricMailing::SendEMail(Clients, tpl, "s", folder);
    // Even an e-mail run writes no MailingConfig.ini when there are no clients.
    EXPECT_EQ(Tree(folder), QStringList({"letter_files/logo.png"}));
}

TEST_F(TallricMailing, FailuresEndTheRunWithTheirError)
{
    Add({5, "Ann", "Dam", "ann@dam.example", ""});
    Add({6, "Bob", "Dam", "bob@dam.example", ""});
    // A client file whose name the file system refuses (longer than 255 bytes).
    const QString longName = QString(246, u'n') + ".htm";
    struct Case {
        const char *What;
        QString Template;
        QString Fault;
    };
    const Case cases[] = {{"missing template", QDir(Templates).filePath("gone.htm"), "gone.htm"},
                          {"unwritable file", Template(longName, "x"), "_email000001.htm"}};
    for (const Case &c : cases) {
        // Starts each case with an empty output folder, so the count of one run folder below
        // belongs to this case. The templates lie elsewhere and survive.
        QDir(Output).removeRecursively();
        QDir().mkpath(Output);
        QString folder = Output;
        try {
            TTallricMailing::SendEMail(Clients, c.Template, "s", folder);
            ADD_FAILURE() << c.What << ": no error";
        } catch (const EMailingError &error) {
            EXPECT_TRUE(error.Message().contains(c.Fault)) << c.What << ": " << error.what();
        }
        // After a failure the caller's variable still names the output folder, not the run folder,
        // which was already made and stays behind empty.
        EXPECT_EQ(folder, Output) << c.What;
        ASSERT_EQ(RunFolders().size(), 1) << c.What;
        // No lock left behind, no client file and no MailingConfig.ini.
        EXPECT_EQ(Tree(Output), QStringList()) << c.What;
    }
}

TEST_F(TallricMailing, RunWithoutOutputFolderIsRefused)
{
    Add({5, "Ann", "Dam", "", ""});
    // Blanks alone count as no folder.
    QString folder = "  ";
    try {
        TTallricMailing::PrintMail(Clients, Template("letter.htm", "x"), folder);
        ADD_FAILURE() << "no error";
    } catch (const EMailingError &error) {
        EXPECT_EQ(CanNotText("make the mailing", error.Message()), "Can not make the mailing. Reason: no output folder is set.");
    }
    EXPECT_EQ(RunFolders(), QStringList());
}

TEST_F(TallricMailing, RunsInOneMillisecondGetFoldersOfTheirOwn)
{
    Add({5, "Ann", "Dam", "", ""});
    const QString tpl = Template("letter.htm", "x");
    QStringList folders;
    for (int run = 0; run < 5; ++run) {
        // Set again for each run, because the call replaces it; otherwise the next run would be
        // made inside the previous one.
        QString folder = Output;
        TTallricMailing::PrintMail(Clients, tpl, folder);
        folders << folder;
    }
    // Two runs sharing a folder would shrink the list below five. Runs this close together can
    // fall in the same millisecond, so the time alone does not keep their names apart.
    folders.removeDuplicates();
    EXPECT_EQ(folders.size(), 5);
}

} // namespace TallricMailingTesting
