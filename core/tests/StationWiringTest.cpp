// What the start wires up for every list page: the validity kinds, the station filters, the
// concepts and the user's group, each seen through the real start (DravikDataCreate, RunTallric)
// and the real log-on (LogOnAtStart) on a fixture installation.
#include "core/DataFilters.h"
#include "core/DataModuleHooks.h"
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/LogOnDlg.h"
#include "core/MessageBoxes.h"
#include "core/PosList.h"
#include "core/ProfileManager.h"
#include "core/TallricStartup.h"
#include "core/tests/FakeUserDirectory.h"
#include "foundation/FileDictionary.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "foundation/Validity.h"
#include "foundation/ValidityEx.h"
#include "foundation/classConceptList.h"
#include "platform/db/tests/DbTestUtil.h"
#include "platform/os/WinPath.h"
#include "testing/LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace StationWiringTests {

// Anna a cashier, Rita a regional manager, Otto of a group that may not log on.
class TFixtureUsers : public TFakeUserDirectory {
public:
    TFixtureUsers()
    {
        UserList = {{1, "Anna", "anna", "", 1, false, true}, {2, "Rita", "rita", "", 2, false, true},
                    {3, "Otto", "otto", "", 3, false, true}};
        Groups = {{1, "Cashiers", "bar", false, {}}, {2, "Regional", "bar", true, {}}, {3, "No bar", {}, false, {}}};
    }
};

// Like the till configuration library, the users come at the loaders' stage of the start.
std::shared_ptr<TFixtureUsers> &FixtureUsers()
{
    static std::shared_ptr<TFixtureUsers> users;
    return users;
}

class TRecordingData : public TDravikData {
public:
    QStringList Errors;

protected:
    void ShowError(const QString &text) override { Errors << text; }
};

// A product list's filter: deleted objects, the program-wide rule, then the station item.
class TProductListFilter : public TCustomDataFilter {
public:
    TCustomValidity &GetValidity() override { return Validities().ProductValidity(); }
};

// Stations 1 to 4: 1 and 2 of business unit North (concepts Shop and Bistro), 3 of South (Bar),
// 4 of South without a concept. Products 10 (station 1), 20 (station 2), 30 (no row: valid
// everywhere) and 40 (valid nowhere); the regional manager Rita may see stations 1 and 3.
class StationWiring : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Dir.filePath("user"));
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, Dir.filePath("system"));
        Root = Dir.filePath("inst");
        Data = Root + "/DATA";
        ASSERT_TRUE(QDir().mkpath(Data) && QDir().mkpath(Root + "/FORMS"));
        WriteSalesIni("Shop=1\r\nBistro=2\r\nBar=3\r\n");
        DbTest::CreateTable(Data, "ACC_NR.DBF", FieldDefs({{"N_NR", ftInteger, 0}, {"C_TEXT", ftString, 32}}));
        for (const char *table : {"PRODVALID.DBF", "RomPosSystems.DBF"}) {
            TIndexDefs indexes;
            indexes.Add("ID", "ID");
            DbTest::CreateTable(Data, table, FieldDefs({{"ID", ftInteger, 0}, {"VALIDITY", ftString, 8}}), 3, indexes);
        }
        for (const auto &[id, text] : {std::pair{10, "01"}, std::pair{20, "02"}, std::pair{40, "00"}})
            WriteRow("PRODVALID.DBF", id, text);
        WriteRow("RomPosSystems.DBF", 2, "05");
        FixtureUsers() = std::make_shared<TFixtureUsers>();
        DataModuleHooks::Register(
            "Fixture users", DataModuleHooks::dmsLoaders,
            [](TDravikData &data) {
                if (FixtureUsers())
                    data.SetUserDirectory(FixtureUsers());
            },
            [](TDravikData &data) { data.SetUserDirectory(nullptr); });
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return 0;
        });
    }
    void TearDown() override
    {
        SetDravikData(nullptr);
        Module.reset();
        FixtureUsers().reset();
        FreeProfileManager();
        MessageBoxes::SetHook({});
        WinPath::ResetRoots();
    }

    struct TFieldSpec { const char *Name; TFieldType Type; int Size; };
    static TFieldDefs FieldDefs(std::initializer_list<TFieldSpec> fields)
    {
        TFieldDefs defs;
        for (const TFieldSpec &field : fields)
            defs.Add(field.Name, field.Type, field.Size);
        return defs;
    }
    void WriteRow(const char *table, int id, const char *text)
    {
        auto opened = DbTest::OpenTable(Data, table);
        opened->Append();
        opened->FieldByName("ID").SetAsInteger(id);
        opened->FieldByName("VALIDITY").SetAsString(text);
        opened->Post();
    }
    void WriteSalesIni(const QString &concepts)
    {
        QFile file(Root + "/Sales.ini");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("[SALES]\r\nTallricID=1-4\r\nMPW=Master-7\r\nDefaultConceptId=1\r\n"
                                  "UseRegionalOperationsManagers=1\r\nProductValidity=3\r\nAccountValidity=0\r\n"
                                  "SupplierValidity=3\r\n[CONCEPTS]\r\n%1[Business Units]\r\nNorth=1\r\nSouth=2\r\n"
                                  "[POS1]\r\nConcept=1\r\nBusinessUnit=1\r\n[POS2]\r\nConcept=2\r\nBusinessUnit=1\r\n"
                                  "[POS3]\r\nConcept=3\r\nBusinessUnit=2\r\n[POS4]\r\nBusinessUnit=2\r\n"
                                  "[PATH]\r\nSalesDir=DATA\r\nFormsDir=FORMS\r\n")
                       .arg(concepts)
                       .toLatin1());
    }
    // The program's start as station `station`; the module is the program's one until the test ends.
    TRecordingData &Start(int station)
    {
        Module = std::make_unique<TRecordingData>();
        Module->DravikDataCreate(QStringList{"tallric", "-ID=" + QString::number(station), "-PATH=" + Root});
        EXPECT_FALSE(Module->StartupError) << qPrintable(Module->Errors.join('\n'));
        SetDravikData(Module.get());
        return *Module;
    }
    static QList<int> StationIDs(const TDravikData &data)
    {
        QList<int> ids;
        for (int i = 0; i < data.PosStations()->Count(); ++i)
            ids << data.PosStations()->Items(i)->ID;
        return ids;
    }
    static QList<int> ConceptIDs(const TConceptList &list)
    {
        QList<int> ids;
        for (int i = 0; i < list.Count(); ++i)
            ids << list.Items(i)->ID();
        return ids;
    }
    // "+" for each product of 10, 20, 30, 40 that the list filter shows.
    static QString Shown(TCustomDataFilter &filter)
    {
        QString shown;
        for (int id : {10, 20, 30, 40}) {
            TqObject product;
            product.SetID(id);
            shown += filter.Accept(&product) ? u'+' : u'-';
        }
        return shown;
    }

    QTemporaryDir Dir;
    QString Root, Data;
    QStringList Boxes;
    std::unique_ptr<TRecordingData> Module;
};

} // namespace StationWiringTests

using namespace StationWiringTests;

TEST_F(StationWiring, KindsAreOnAfterStartAndStoreARecordsStations)
{
    Start(4);
    TValidities &kinds = Validities();
    EXPECT_EQ(kinds.DefaultBitsSize, 4);
    EXPECT_EQ(kinds.DefaultConceptBitsSize, 3);
    ASSERT_NE(PosValidity(), nullptr);
    EXPECT_EQ(PosValidity()->Size(), 4);
    EXPECT_EQ(PosValidity()->FProdMode, 3);
    EXPECT_EQ(PosValidity()->FValidityMode, -1);

    struct TCase { TPosOrConceptValidity &Kind; int Mode; int Size; bool Default; };
    const TCase cases[] = {
        {kinds.ProductValidity(), 3, 4, true},
        {kinds.CardValidity(), 3, 4, true},           // the default mode
        {kinds.AccountValidity(), 0, 4, true},
        {kinds.RomPosSystems(), 3, 4, false},         // regional managers are in use
        {kinds.SupplierValidity(), 0, 4, true},       // on in Sales.ini, but there is no stock folder
        {kinds.KeyboardConceptValidity(), 3, 3, true},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(c.Kind.Mode(), c.Mode) << qPrintable(c.Kind.ClassName());
        EXPECT_EQ(c.Kind.Size(), c.Size) << qPrintable(c.Kind.ClassName());
        EXPECT_EQ(c.Kind.DefaultValue(), c.Default) << qPrintable(c.Kind.ClassName());
    }
    EXPECT_EQ(QDir(kinds.ProductValidity().GetDataBaseName()), QDir(Data));
    EXPECT_EQ(kinds.Kinds().size(), 21u);

    // What a plug-in stores through the exported functions lands in the table.
    TQBits stations(4);
    stations.Reset(0);
    stations.SetBits({1, 2}, true);
    ExtSetValidityBits("tproductvalidity", 50, stations);
    auto table = DbTest::OpenTable(Data, "PRODVALID.DBF");
    ASSERT_TRUE(table->Locate("ID", {50}));
    EXPECT_EQ(table->FieldByName("VALIDITY").AsString().trimmed(), "06");
    const TQBits *read = ExtGetValidityBits("TProductValidity", 50);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetAsString().left(4), "0110");

    // The registry goes with the data module.
    SetDravikData(nullptr);
    Module.reset();
    EXPECT_TRUE(Validities().Kinds().empty());
    EXPECT_EQ(ConceptList().Count(), 0);
    FreeValidities();
}

TEST_F(StationWiring, StationFilterOfOnePageHoldsForEveryPage)
{
    Start(4);
    ASSERT_NE(GlobalPosFilter(), nullptr);
    EXPECT_EQ(GlobalPosFilter()->PosMask().GetAsString().left(4), "1111");
    EXPECT_FALSE(GlobalPosFilter()->Active);

    TProductListFilter products;
    EXPECT_EQ(Shown(products), "++++");

    // One page's station frame: station 2 unticked.
    {
        TFramePosValidityForFilters frame;
        frame.LoadGlobalFilter();
        frame.GetBits().SetBit(1, false);
        frame.SetGlobalFilter();
    }
    EXPECT_TRUE(GlobalPosFilter()->Active);
    // Another page opens with that choice and filters its list through it.
    TFramePosValidityForFilters next;
    next.LoadGlobalFilter();
    EXPECT_FALSE(next.GetBits().GetBit(1));
    EXPECT_TRUE(next.GetBits().GetBit(0));
    products.PosFilterItem().Assign(*GlobalPosFilter());
    EXPECT_EQ(Shown(products), "+-++");   // 40 is valid nowhere: the "None" row is ticked

    next.SetNoneNodeSelected(false);
    next.SetGlobalFilter();
    products.PosFilterItem().Assign(*GlobalPosFilter());
    EXPECT_EQ(Shown(products), "+-+-");
}

TEST_F(StationWiring, LocationKeepsItsBusinessUnitsStationsAndConcepts)
{
    TRecordingData &data = Start(1);
    EXPECT_TRUE(data.IsLocation());
    EXPECT_EQ(StationIDs(data), (QList<int>{1, 2}));
    EXPECT_EQ(ConceptIDs(ConceptList()), (QList<int>{1, 2}));
    EXPECT_EQ(ConceptList().ConceptIdBitMask, (QList<int>{0, 1}));
    EXPECT_EQ(ConceptIDs(CompleteConceptList()), (QList<int>{1, 2, 3}));
    EXPECT_EQ(GlobalPosFilter()->PosMask().GetAsString().left(4), "1100");
    EXPECT_EQ(Validities().DefaultBitsSize, 4);   // sized before the location kept its share
}

TEST_F(StationWiring, RegionalManagerSeesOnlyHisStationsAndConceptsUntilTheNextLogOn)
{
    TRecordingData &data = Start(4);
    TProductListFilter products;
    ASSERT_TRUE(LogOnAtStart(data, {"tallric", "-UserName=rita", "-UserPassword=rita"}));
    ASSERT_TRUE(data.IsCurrUserROM());
    EXPECT_EQ(StationIDs(data), (QList<int>{1, 3}));
    ASSERT_NE(data.ROMPosSystems(), nullptr);
    EXPECT_EQ(data.ROMPosSystems()->GetAsString(), "1010");
    EXPECT_EQ(ConceptIDs(ConceptList()), (QList<int>{1, 3}));
    EXPECT_EQ(ConceptList().ConceptIdBitMask, (QList<int>{0, 2}));
    const TCompleteConceptList &complete = CompleteConceptList();
    EXPECT_EQ(QList<int>({complete.ArrListRef(0), complete.ArrListRef(1), complete.ArrListRef(2)}), (QList<int>{0, -1, 1}));
    EXPECT_EQ(GlobalPosFilter()->PosMask().GetAsString().left(4), "1010");
    // Product 20 is valid only on station 2, which is not his; 40 on no station at all.
    EXPECT_EQ(Shown(products), "+-+-");

    // The next user starts from the installation's stations again.
    ASSERT_TRUE(LogOnAtStart(data, {"tallric", "-UserName=anna", "-UserPassword=anna"}));
    EXPECT_EQ(StationIDs(data), (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(ConceptIDs(ConceptList()), (QList<int>{1, 2, 3}));
    EXPECT_EQ(complete.ArrListRef(1), -1);
    EXPECT_EQ(data.ROMPosSystems(), nullptr);
    EXPECT_FALSE(GlobalPosFilterFunction());
    EXPECT_EQ(Shown(products), "++++");
}

TEST_F(StationWiring, GroupLayoutIsFoundAfterALogOn)
{
    const QString groupFile = Root + "/FORMS/Profiles/GroupProfiles/Cashiers/TProductsForm.ini";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(groupFile).path()));
    QFile file(groupFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TRecordingData &data = Start(4);
    ASSERT_TRUE(data.CheckUser("anna", "anna"));
    EXPECT_EQ(data.CurrentUserGroupName, "Cashiers");
    EXPECT_EQ(QDir(ProfileManager()->GetLayoutPath("TProductsForm.ini")), QDir(QFileInfo(groupFile).path()));
    // Once the user has a file of their own, theirs wins.
    EXPECT_EQ(QDir(ProfileManager()->GetLayoutPath("TOther.ini")), QDir(QFileInfo(groupFile).path()));
    QFile own(ProfileManager()->UserFolder() + "TProductsForm.ini");
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.close();
    EXPECT_EQ(QDir(ProfileManager()->GetLayoutPath("TProductsForm.ini")), QDir(ProfileManager()->UserFolder()));
}

TEST_F(StationWiring, MasterPasswordPrivilegeEndsWithTheNextLogOn)
{
    TRecordingData &data = Start(4);
    ASSERT_TRUE(data.CheckUser("anyone", "Master-7"));
    EXPECT_TRUE(data.PrivUser);
    EXPECT_TRUE(data.IsSuperUser());
    ASSERT_TRUE(data.CheckUser("Anna", "anna"));
    EXPECT_FALSE(data.PrivUser);
    EXPECT_FALSE(data.IsSuperUser());
    EXPECT_EQ(data.CurrentUserGroupName, "Cashiers");

    // A refused log-on (a group without a navigation bar) leaves nobody: no privilege, no group.
    ASSERT_TRUE(data.CheckUser("anyone", "Master-7"));
    EXPECT_FALSE(data.CheckUser("otto", "otto"));
    EXPECT_FALSE(data.PrivUser);
    EXPECT_FALSE(data.HasRights());
    EXPECT_TRUE(data.CurrentUserGroupName.isEmpty());
}

TEST_F(StationWiring, DataModuleThatFailsInTheHistoryOrderRunEndsWithCodeOne)
{
    WriteSalesIni("Shop=1\r\nBistro=two\r\n");
    bool batchRan = false;
    DataModuleHooks::SetHistoryOrderBatch([&batchRan](TDravikData &) { batchRan = true; });
    TestSupport::LogCapture log;
    EXPECT_EQ(RunTallric(TStartOptions::Parse({"tallric", "-ID=4", "-PATH=" + Root, "MakeHistoryOrder"})), 1);
    DataModuleHooks::SetHistoryOrderBatch({});
    EXPECT_FALSE(batchRan);
    EXPECT_EQ(DravikData(), nullptr);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Cannot load concepts from sales.ini. Reason: ")) << qPrintable(Boxes[0]);
    const QStringList errors = log.Lines().filter("ERROR:");
    ASSERT_EQ(errors.size(), 1) << qPrintable(log.Text());
    EXPECT_TRUE(errors[0].contains("Cannot load concepts from sales.ini. Reason: ")) << qPrintable(errors[0]);
}

// The dictionary's language decides the help file and the texts of the start's messages.
TEST_F(StationWiring, LanguageChangeRunsTheLocaleChangeAgain)
{
    const QString iso = "x" + QUuid::createUuid().toString(QUuid::Id128).left(6);
    const QString dictionaryFile = Dir.filePath("Tallric.mld");
    QFile dictionary(dictionaryFile);
    ASSERT_TRUE(dictionary.open(QIODevice::WriteOnly));
    dictionary.write(QStringLiteral("Language\t1\tEnglish\ten\t1\t1252\nLanguage\t2\tTest\t%1\t0\t1252\n"
                                    "Text\tInvalid station ID\t\tBad station\n")
                         .arg(iso)
                         .toUtf8());
    dictionary.close();
    const QString helpFile = QDir(QCoreApplication::applicationDirPath()).filePath(iso + "Tallric.chm");
    QFile help(helpFile);
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    TFileDictionary &shared = TallricLanguageManager()->Dictionary();
    shared.SetFileName(dictionaryFile);
    ASSERT_TRUE(shared.Open());

    shared.SetLanguage(2);
    for (const QString &id : {QStringLiteral("-ID=0"), QStringLiteral("-ID=9")}) {   // none, and one not listed
        TRecordingData refused;
        refused.DravikDataCreate(QStringList{"tallric", id, "-PATH=" + Root});
        EXPECT_EQ(refused.Errors, QStringList{"Bad station"}) << qPrintable(id);
    }

    shared.SetLanguage(1);
    TRecordingData &data = Start(4);
    EXPECT_TRUE(data.HelpFile.isEmpty());   // no help file in English
    shared.SetLanguage(2);
    EXPECT_FALSE(data.HelpFile.isEmpty());
    EXPECT_EQ(QFileInfo(data.HelpFile).canonicalFilePath(), QFileInfo(helpFile).canonicalFilePath());
    shared.SetLanguage(-1);
    shared.Close();
    QFile::remove(helpFile);
}
