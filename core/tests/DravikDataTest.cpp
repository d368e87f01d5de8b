#include "core/DravikData.h"
#include "core/ReportSetup.h"
#include "foundation/QIni.h"
#include "platform/os/WinPath.h"
#include "testing/LogCapture.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class TTestDravikData : public TDravikData {
public:
    QStringList Errors;

protected:
    void ShowError(const QString &text) override { Errors << text; }
};

QByteArray IniText(const QStringList &lines)
{
    QByteArray text;
    for (const QString &line : lines)
        text += line.toLatin1() + "\r\n";
    return text;
}

} // namespace

class SalesIniFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    void TearDown() override { WinPath::ResetRoots(); }

    QString Root() const { return Dir.path() + u'/'; }
    void WriteIni(const QStringList &lines)
    {
        QFile file(Dir.filePath("Sales.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(IniText(lines));
    }
    QByteArray IniBytes() const
    {
        QFile file(Dir.filePath("Sales.ini"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Reads Sales.ini as station `station`; the result of GetIniData.
    bool Read(TTestDravikData &data, int station)
    {
        data.StationID = station;
        return data.GetIniData(Dir.path());
    }
    void MakeFolder(const QString &name) { ASSERT_TRUE(QDir(Dir.path()).mkpath(name)); }

    QTemporaryDir Dir;
};

TEST_F(SalesIniFixture, StationSectionComesFirstAndMissingValuesGoToSales)
{
    WriteIni({"; shop settings", "[SALES]", "TallricID=3-4", "Warehouse=1", "Language=2", "Vat1=20.5",
              "Vat2=abc", "OpenTime=nonsense", "[POS3]", "Warehouse=2", "Language=x", "", "[PATH]"});
    for (const auto &[station, warehouse] : {std::pair{3, 2}, std::pair{4, 1}}) {
        TTestDravikData data;
        ASSERT_TRUE(Read(data, station));
        EXPECT_EQ(data.Warehouse, warehouse) << station;
        EXPECT_EQ(data.Language, station == 3 ? 0 : 2);   // an unreadable station value: the default
        EXPECT_EQ(data.VATS[0], Money::Parse(u"20.5"));
        EXPECT_EQ(data.VATS[1], Money::FromInt(-1));
        EXPECT_EQ(data.OpenTime, data.CloseTime);
        EXPECT_EQ(data.CloseTime, QTime(6, 0));
        EXPECT_EQ(data.PriceLevel[7], "PRICE LEVEL 8");
    }
    TQIniFile ini(Dir.filePath("Sales.ini"), true);
    EXPECT_EQ(ini.ReadString("SALES", "PriceBarCodeLength", "-"), "7");
    EXPECT_EQ(ini.ReadString("SALES", "DiscountSequence", "-"), "C+P+D+T");
    EXPECT_EQ(ini.ReadString("SALES", "WebPage", "-"), "www.quarro.example");
    EXPECT_EQ(ini.ReadString("REPORTS", "PosTitle", "-"), "");
    EXPECT_EQ(ini.ReadString("CAPTIONS", "FreeField5", "-"), "Free Field 5");
    EXPECT_EQ(ini.ReadString("DbSyncSettings", "LogDbChanges", "-"), "0");
    EXPECT_FALSE(ini.ValueExists("POS3", "PriceBarCodeLength"));
    EXPECT_FALSE(ini.ValueExists("SALES", "DefaultConceptId"));   // never written
    EXPECT_FALSE(ini.ValueExists("RESERVATION", "DataDir"));
}

TEST_F(SalesIniFixture, MissingKeysAreWrittenInReadOrderAfterTheLastValue)
{
    WriteIni({"[SALES]", "TallricID=1", "; the end of SALES", "[PATH]", "SalesDir=DATA", "; paths end", "[POS1]"});
    TTestDravikData data;
    ASSERT_TRUE(Read(data, 1));
    const QList<QByteArray> lines = IniBytes().split('\n');
    ASSERT_GT(lines.size(), 10);
    EXPECT_EQ(lines[0], "[SALES]\r");
    EXPECT_EQ(lines[1], "TallricID=1\r");
    const QByteArray expectedSales[] = {"StartAt=\r", "StopAt=\r", "MPW=\r", "RetailEnv=0\r", "Company=\r",
                                        "Company2=\r", "Head1=\r", "Head2=\r", "Header1=\r", "Head3=\r", "Footer1=\r",
                                        "Vat1=-1\r", "VatAccount1=-1\r", "Vat2=-1\r"};
    for (int i = 0; i < int(std::size(expectedSales)); ++i)
        EXPECT_EQ(lines[2 + i], expectedSales[i]) << i;
    const qsizetype pathHeader = lines.indexOf("[PATH]\r");
    ASSERT_GT(pathHeader, 0);
    EXPECT_EQ(lines[pathHeader - 1], "; the end of SALES\r");
    EXPECT_EQ(lines[pathHeader + 1], "SalesDir=DATA\r");
    EXPECT_EQ(lines[pathHeader + 2], "StockDir=\r");
    EXPECT_EQ(lines[pathHeader + 3], "ClientsDir=\r");
    EXPECT_TRUE(IniBytes().contains("TableTemplateDir=\r\n; paths end\r\n[POS1]\r\n[DbSyncSettings]\r\nLogDbChanges=0\r\n[REPORTS]\r\n"));

    // A second start finds everything and changes nothing.
    const QByteArray first = IniBytes();
    TTestDravikData again;
    ASSERT_TRUE(Read(again, 1));
    EXPECT_EQ(IniBytes(), first);
}

TEST_F(SalesIniFixture, WorkingTimeWindow)
{
    struct Case { const char *start; const char *stop; QTime now; bool expected; };
    const Case cases[] = {
        {"22:00", "06:00", QTime(23, 0), true}, {"22:00", "06:00", QTime(5, 0), true},
        {"22:00", "06:00", QTime(12, 0), false}, {"08:00", "18:00", QTime(12, 0), true},
        {"08:00", "18:00", QTime(18, 0, 1), false}, {"08:00", "18:00", QTime(7, 59), false},
        {"", "18:00", QTime(23, 0), true}, {"00:00", "18:00", QTime(23, 0), true},
        {"8:00", "bad", QTime(3, 0), true},
    };
    for (const Case &c : cases) {
        WriteIni({"[SALES]", "TallricID=1", QString("StartAt=%1").arg(c.start), QString("StopAt=%1").arg(c.stop)});
        TTestDravikData data;
        Read(data, 1);
        EXPECT_EQ(data.isWorktime(c.now), c.expected) << c.start << "-" << c.stop << " at " << qPrintable(c.now.toString());
    }

    // Outside the window nothing else is read and nothing is saved.
    const QTime now = QTime::currentTime();
    const QString start = now.addSecs(3600).toString("HH:mm");
    const QString stop = now.addSecs(7200).toString("HH:mm");
    if (start != "00:00" && stop != "00:00" && now.addSecs(7200) > now.addSecs(3600)) {
        WriteIni({"[SALES]", "TallricID=1", "StartAt=" + start, "StopAt=" + stop});
        const QByteArray before = IniBytes();
        TTestDravikData data;
        EXPECT_FALSE(Read(data, 1));
        EXPECT_TRUE(data.DataPath.isEmpty());
        EXPECT_EQ(IniBytes(), before);
    }

    // No StartAt: always on, and it is written back empty into SALES.
    WriteIni({"[SALES]", "TallricID=1"});
    TTestDravikData data;
    EXPECT_TRUE(Read(data, 1));
    EXPECT_TRUE(IniBytes().startsWith("[SALES]\r\nTallricID=1\r\nStartAt=\r\nStopAt=\r\n"));
}

TEST_F(SalesIniFixture, FolderLookup)
{
    MakeFolder("tdrive/Shop/Stock");
    MakeFolder("share/CLIENTS");
    MakeFolder("Data/Images");
    MakeFolder("LOG");
    WinPath::SetDriveRoot('T', Dir.filePath("tdrive"));
    WinPath::SetShareRoot("server", "tallric", Dir.filePath("share"));
    WriteIni({"[SALES]", "TallricID=1-2", "ResultsDir=Journal", "FormsDir=wrong",
              "[PATH]", "SalesDir=data", "StockDir=T:\\shop\\stock", "ClientsDir=\\\\SERVER\\Tallric\\clients",
              "LogDir=Log", "BookDir=T:\\nowhere", "FormsDir=FORMS", "MailTeplatesDir=T:", "AccessDir=" + Dir.filePath("abs"),
              "[POS2]", "LogDir=NoSuchFolder", "FormsDir=..\\Forms2",
              "[RESERVATION]", "DataDir=T:\\Reservations"});
    TTestDravikData data;
    ASSERT_TRUE(Read(data, 1));
    EXPECT_EQ(data.IniPath, Root());
    EXPECT_EQ(data.DataPath, Root() + "Data/");                         // relative, found regardless of case
    EXPECT_EQ(data.StockPath, Root() + "tdrive/Shop/Stock/");            // drive letter
    EXPECT_EQ(data.ClientsPath, Root() + "share/CLIENTS/");              // UNC share
    EXPECT_EQ(data.LogPath, Root() + "LOG/");
    EXPECT_EQ(data.BookPath, Root() + "tdrive/nowhere/");                // need not exist
    EXPECT_EQ(data.AccessPath, Dir.filePath("abs") + "/");               // local absolute
    EXPECT_EQ(data.FormsPath, Root() + "FORMS/");                        // PATH before SALES
    EXPECT_EQ(data.ResultsPath, Root() + "Journal/");                    // SALES when PATH is empty
    EXPECT_EQ(data.MailTemplatePath, Root() + "tdrive/");                // a bare drive: its root
    EXPECT_EQ(data.RetailPath, data.DataPath);                           // fallbacks
    EXPECT_EQ(data.ConfigPath, data.DataPath);
    EXPECT_EQ(data.PluginPath, QCoreApplication::applicationDirPath() + "/");
    EXPECT_EQ(data.ReservationPath, Root() + "tdrive/Reservations/");
    EXPECT_EQ(data.ImagePath, Root() + "Data/Images/");
    EXPECT_TRUE(data.DoduZadodPath.isEmpty());

    TTestDravikData second;
    ASSERT_TRUE(Read(second, 2));
    EXPECT_EQ(second.FormsPath, QDir::cleanPath(Root() + "../Forms2") + "/");   // the station's own
    EXPECT_TRUE(second.LogPath.isEmpty());                                   // missing folder: cleared

    TQIniFile ini(Dir.filePath("Sales.ini"), true);
    EXPECT_TRUE(ini.ValueExists("PATH", "SynchroDir"));                      // added empty to PATH
    EXPECT_FALSE(ini.ValueExists("POS1", "SynchroDir"));
    EXPECT_EQ(TDravikData::GetPathFromSalesIni(ini, "ClientsDir"), Root() + "share/CLIENTS/");
    EXPECT_EQ(TDravikData::GetPathFromSalesIni(ini, "/elsewhere/", "LogDir"), "/elsewhere/Log/");
}

TEST_F(SalesIniFixture, DatabasesAndTheirFolders)
{
    MakeFolder("DATA");
    WriteIni({"[SALES]", "TallricID=1", "[PATH]", "SalesDir=DATA", "ClientsDir=Missing", "EntranceDir=NoEntrance"});
    TTestDravikData data;
    ASSERT_TRUE(Read(data, 1));
    struct Expected { const char *name; QString folder; bool open; bool required; };
    const Expected expected[] = {
        {"DRAVIK", Root() + "DATA/", true, true},     {"KMData", "", false, false},
        {"LOGDATA", "", false, true},                 {"BOOK", "", false, true},
        {"RETAIL", Root() + "DATA/", true, false},    {"ENTRANCE", Root() + "NoEntrance/", false, false},
    };
    const QList<TDatabaseDef> databases = data.Databases();
    ASSERT_EQ(databases.size(), int(std::size(expected)));
    for (int i = 0; i < databases.size(); ++i) {
        EXPECT_EQ(databases[i].DatabaseName, expected[i].name);
        EXPECT_EQ(databases[i].Folder, expected[i].folder) << expected[i].name;
        EXPECT_EQ(databases[i].Open, expected[i].open) << expected[i].name;
        EXPECT_EQ(databases[i].Required, expected[i].required) << expected[i].name;
    }
}

TEST_F(SalesIniFixture, TicketTextsCompanyAndDerivedValues)
{
    WriteIni({"[SALES]", "TallricID=1", "Company=Corner Shop", "Company2=Main Street 1",
              "Head1=WELCOME", "Head2=", "Header1=Thank you", "Header2=<lf>",
              "Head3=Bye", "Footer1=a", "Footer2=b", "Footer3=c", "Footer4=d", "Footer5=e", "Footer6=f", "Footer7=g",
              "Footer8=h", "Footer9=i", "Footer10=j",
              "DateFormat=yyyy-mm-dd", "WebPage=https://shop.example", "SupportPage=help.example",
              "TicketView=Bon.fr3", "DisabledProdPages=1;3, 40,x", "DiscountSequence=t > c + p ^ d",
              "[PATH]", "FormsDir=Forms", "[Bill.FR3]", "Logo=big", "[POS1]"});
    MakeFolder("Forms");
    TTestDravikData data;
    ASSERT_TRUE(Read(data, 1));
    EXPECT_EQ(data.CompanyName, "Corner Shop\nMain Street 1");
    EXPECT_EQ(data.TicketHeader, QStringList({"WELCOME", "Thank you", ""}));
    EXPECT_EQ(data.TicketFooter, QStringList({"Bye", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}));
    EXPECT_EQ(data.TallricDateSeparator, u'-');
    EXPECT_EQ(data.WebPage, "https://shop.example");
    EXPECT_EQ(data.SupportPage, "http://help.example");
    EXPECT_EQ(data.TicketView, Root() + "Forms/Bon.fr3");
    EXPECT_EQ(data.DisabledProdPages, 0b101u);
    EXPECT_EQ(data.DiscountSequence, (std::array{dsTicket, dsClient, dsPromo, dsProduct}));
    EXPECT_EQ(data.GetFormSectionValue("bill.fr3", "LOGO"), "big");
    EXPECT_EQ(data.GetFormSectionValue("bill.fr3", "Missing"), "");
    EXPECT_EQ(data.GetFormSectionValue("Other.fr3", "Logo"), "");

    TQIniFile ini(Dir.filePath("Sales.ini"), true);
    EXPECT_EQ(ini.ReadString("SALES", "Header3", "-"), "");       // the stop key, N <= 10: into SALES
    EXPECT_EQ(ini.ReadString("SALES", "Head4", "-"), "");         // Head3 to 5 stop at the first empty
    EXPECT_FALSE(ini.ValueExists("SALES", "Head5"));
    EXPECT_EQ(ini.ReadString("POS1", "Footer11", "-"), "");       // N > 10: into the station section
    EXPECT_FALSE(ini.ValueExists("SALES", "Footer11"));
}

TEST(SalesIniParsing, DiscountSequences)
{
    struct Case { const char *text; bool ok; std::array<TDiscountSource, 4> sequence; std::array<TDiscountAction, 4> actions; };
    const Case cases[] = {
        {"C+P+D+T", true, {dsClient, dsPromo, dsProduct, dsTicket}, {daSum, daSum, daSum, daSum}},
        {"t > c + p ^ d", true, {dsTicket, dsClient, dsPromo, dsProduct}, {daSum, daLeft, daSum, daMax}},
        {"D<T^C>P", true, {dsProduct, dsTicket, dsClient, dsPromo}, {daSum, daRight, daMax, daLeft}},
        {"C+P+D", false, {dsClient, dsPromo, dsProduct, dsTicket}, {daSum, daSum, daSum, daSum}},
        {"C+P+D+X", false, {dsClient, dsPromo, dsProduct, dsTicket}, {daSum, daSum, daSum, daSum}},
        {"C*P+D+T", false, {dsClient, dsPromo, dsProduct, dsTicket}, {daSum, daSum, daSum, daSum}},
        {"", false, {dsClient, dsPromo, dsProduct, dsTicket}, {daSum, daSum, daSum, daSum}},
    };
    for (const Case &c : cases) {
        TDravikData data;
        data.DiscountSequence = {dsTicket, dsTicket, dsTicket, dsTicket};
        EXPECT_EQ(data.DecodeDiscountMode(c.text), c.ok) << c.text;
        EXPECT_EQ(data.DiscountSequence, c.sequence) << c.text;
        EXPECT_EQ(data.DiscountAction, c.actions) << c.text;
    }
}

TEST(SalesIniParsing, StationIdLists)
{
    struct Case { const char *text; QList<int> expected; };
    const Case cases[] = {
        {"1-3 5 10;11", {1, 2, 3, 5, 10, 11}},
        {"5-3", {}},
        {"3,3;1-4", {3, 1, 2, 4}},
        {"0 -2 -1-2 x 7- 8", {1, 2, 8}},
        {"65534-70000 99999", {65534, 65535}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TDravikData::ParseStationIDs(c.text), c.expected) << c.text;
}

TEST(SalesIniParsing, ArchiveFolders)
{
    TDravikData data;
    data.ResultsPath = "/shop/results/";
    const QDate day(2024, 3, 5);
    EXPECT_EQ(data.GetArchiveFolder(day), "/shop/results/050324/");
    EXPECT_EQ(data.GetArchiveMonthFolder(day), "/shop/results/");
    data.ArchiveFormat = 1;
    EXPECT_EQ(data.GetArchiveFolder(day), "/shop/results/2024/03/050324/");
    EXPECT_EQ(data.GetArchiveMonthFolder(day), "/shop/results/2024/03/");
}

TEST_F(SalesIniFixture, InvalidStationAndUnreadableWorkDayLength)
{
    WriteIni({"[SALES]", "PevraneID=1-2", "TallricID=5", "WorkDayLen=abc", "MPW=Secret!42"});
    TestSupport::LogCapture log;
    TTestDravikData data;
    EXPECT_FALSE(Read(data, 3));
    EXPECT_EQ(data.Errors, QStringList({"Invalid station ID"}));
    EXPECT_EQ(data.WorkDayLen, Money::FromInt(38));
    EXPECT_TRUE(log.Text().contains("WorkDayLen \"abc\""));

    TTestDravikData listed;
    EXPECT_TRUE(Read(listed, 5));
    EXPECT_TRUE(listed.Errors.isEmpty());
    EXPECT_EQ(listed.PosIDList, QList<int>({1, 2, 5}));

    // The master password: kept as stored, compared exactly, never in a log line.
    EXPECT_TRUE(listed.IsMasterPassword("Secret!42"));
    EXPECT_FALSE(listed.IsMasterPassword("secret!42"));
    EXPECT_FALSE(listed.IsMasterPassword(""));
    EXPECT_TRUE(IniBytes().contains("MPW=Secret!42\r\n"));
    EXPECT_FALSE(log.Text().contains("Secret"));

    WriteIni({"[SALES]", "TallricID=1", "MPW=", "WorkDayLen=0"});
    TTestDravikData noMaster;
    EXPECT_TRUE(Read(noMaster, 1));
    EXPECT_FALSE(noMaster.IsMasterPassword(""));
    EXPECT_EQ(noMaster.WorkDayLen, Money::FromInt(38));
}

TALLRIC_TEST_HELPER(PrintTallricEnvironment)
{
    for (const QString &name : args)
        std::printf("%s=%s\n", qPrintable(name),
                    qEnvironmentVariableIsSet(qPrintable(name)) ? qPrintable(qEnvironmentVariable(qPrintable(name))) : "<unset>");
    return 0;
}

TEST_F(SalesIniFixture, EnvironmentOfChildPrograms)
{
    MakeFolder("DATA");
    WriteIni({"[SALES]", "TallricID=7", "[PATH]", "SalesDir=DATA", "ClientsDir=NoClients", "DoduZadodDir=Menus",
              "SynchroDir=Sync"});
    TTestDravikData data;
    ASSERT_TRUE(Read(data, 7));
    data.SetEnvironmentVariables();

    auto childSees = [](const QStringList &names) {
        QProcess child;
        child.start(TestSupport::TestBinary(), QStringList({"--helper", "PrintTallricEnvironment"}) + names);
        EXPECT_TRUE(child.waitForFinished(30000));
        return QString::fromLocal8Bit(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    };
    EXPECT_EQ(childSees({"TallricIniPath", "TallricDataPath", "TallricRetailPath", "TallricClientsPath",
                         "TallricStationID", "DoduZadodPath", "SynchroPath", "TallricUserName", "TallricUserID"}),
              QStringList({"TallricIniPath=" + Root(), "TallricDataPath=" + Root() + "DATA/",
                           "TallricRetailPath=" + Root() + "DATA/", "TallricClientsPath=", "TallricStationID=7",
                           "DoduZadodPath=" + Root() + "Menus/", "SynchroPath=" + Root() + "Sync/",
                           "TallricUserName=Supervisor", "TallricUserID=<unset>"}));

    TDravikData::SetUserEnvironment("Anna", 12, "Managers");
    EXPECT_EQ(childSees({"TallricUserName", "TallricUserID", "TallricUserGroup"}),
              QStringList({"TallricUserName=Anna", "TallricUserID=12", "TallricUserGroup=Managers"}));
    TDravikData::RemoveUserIDEnvironment();
    EXPECT_EQ(childSees({"TallricUserID"}), QStringList({"TallricUserID=<unset>"}));
    qunsetenv("TallricUserGroup");
}

TEST_F(SalesIniFixture, UserLayoutFolderAndForms)
{
    TDravikData data;
    data.FormsPath = Root();
    MakeFolder("PROFILES");
    data.CurrentUserName = "Anna";
    EXPECT_EQ(data.LayoutPath(), Root() + "PROFILES/Anna/");
    EXPECT_TRUE(QDir(Root() + "PROFILES/Anna").exists());
    data.CurrentUserName = "../../etc";
    EXPECT_EQ(data.LayoutPath(), Root() + "PROFILES/.._.._etc/");

    data.CurrentUserName = "Anna";
    EXPECT_TRUE(data.StoreFormVariable("TTestForm", "Width", "640"));   // no settings file: nothing written
    EXPECT_FALSE(QFile::exists(data.SettingsIni()));
    EXPECT_EQ(data.LoadFormVariableAsString("TTestForm", "Width"), "");
    QFile(data.SettingsIni()).open(QIODevice::WriteOnly);
    EXPECT_TRUE(data.StoreFormVariable("TTestForm", "Width", "640"));
    EXPECT_EQ(data.LoadFormVariableAsString("TTestForm", "Width"), "640");
    TQIniFile settings(data.SettingsIni(), true);
    EXPECT_EQ(settings.ReadSections(), QStringList({"TTestForm"}));

    MakeFolder("Orders");
    for (const char *name : {"Orders/b.fr3", "Orders/A.FR3", "Orders/notes.txt", "trOrder.fr3"})
        QFile(Dir.filePath(name)).open(QIODevice::WriteOnly);
    EXPECT_EQ(data.CreateFormsList("orders", "TRORDER.fr3"),
              QStringList({Root() + "trOrder.fr3", Root() + "Orders/A.FR3", Root() + "Orders/b.fr3"}));
    EXPECT_EQ(data.CreateFormsList("None", "missing.fr3"), QStringList());
}


TEST_F(SalesIniFixture, KeyboardStyleSection)
{
    WriteIni({"[SALES]", "TallricID=1", "[Keyboard style]"});
    TTestDravikData data;
    ASSERT_TRUE(Read(data, 1));
    EXPECT_TRUE(IniBytes().contains("[Keyboard style]\r\nBkColor=$E5E5E5\r\nFrameUPColor=$E5E5E5\r\n"
                                    "FrameSelectedColor=clGray\r\nFrameDownColor=clWhite\r\nBorderColor=$969696\r\n"
                                    "BorderReadOnlyColor=clRed\r\nBorderInnerColor=$CECECE\r\nGlasslook=0\r\n"));
    EXPECT_EQ(data.KeyboardStyle.Color(), QColor(229, 229, 229));
    EXPECT_FALSE(data.KeyboardStyle.GlassLook());

    WriteIni({"[SALES]", "TallricID=1", "[Keyboard style]", "BkColor=green", "FrameUPColor=clNavy", "Glasslook=1"});
    TestSupport::LogCapture log;
    TTestDravikData styled;
    ASSERT_TRUE(Read(styled, 1));
    EXPECT_EQ(styled.KeyboardStyle.Color(), QColor(229, 229, 229));
    EXPECT_EQ(styled.KeyboardStyle.FrameUPColor(), QColor(0, 0, 128));
    EXPECT_TRUE(styled.KeyboardStyle.GlassLook());
    EXPECT_TRUE(log.Text().contains("BkColor \"green\""));
    EXPECT_TRUE(IniBytes().contains("BkColor=green\r\n"));
}

TEST(SalesIniParsing, ExportsStartInTheResultsFolderOnlyWhenItIsNoLiveDataFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("DATA") && QDir(dir.path()).mkpath("STOCK") && QDir(dir.path()).mkpath("RESULTS"));
    const QString root = dir.path() + "/";
    TTestDravikData data;
    data.DataPath = data.RetailPath = root + "DATA/";
    data.StockPath = root + "STOCK/";
    const struct {
        QString Results;
        bool Kept;
    } cases[] = {
        {root + "RESULTS/", true},
        {root + "DATA/", false},                // an empty ResultsDir: the tills' live data folder
        {root + "STOCK/../DATA", false},        // the same folder spelled otherwise
        {root + "STOCK/", false},
        {QString(), false},
    };
    for (const auto &c : cases) {
        data.ResultsPath = c.Results;
        EXPECT_EQ(ExportFolder(data), c.Kept ? c.Results : QString()) << c.Results.toStdString();
    }
}
