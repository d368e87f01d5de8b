#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/PluginExports.h"
#include "core/PosList.h"
#include "core/tests/FakeUserDirectory.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "platform/db/Table.h"
#include "till-config/UserGroupPermissions.h"
#include "till-config/UserInfo.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <QtEndian>
#include <array>
#include <gtest/gtest.h>

namespace UserRightsTests {

QByteArray Le32(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// One page record: page ID, withdrawn commands, library name.
QByteArray Page(qint32 id, quint32 disabled, const QByteArray &library = {})
{
    QByteArray bytes = Le32(id) + Le32(qint32(disabled));
    QByteArray length(2, '\0');
    qToLittleEndian(quint16(library.size()), length.data());
    return bytes + length + library;
}

TEST(UserGroupPermissions, StreamsSoundAndDamaged)
{
    const QByteArray longName(300, 'x');
    const struct {
        const char *Case;
        QByteArray Stream;
        bool Damaged;
        QString Reason;   // the end of the error text
    } cases[] = {
        {"empty", {}, false, {}},
        {"three bytes", QByteArray(3, '\x05'), false, {}},
        {"no records", Le32(0), false, {}},
        {"too many", Le32(101), true, "Page count can not be that big (101)."},
        {"ends before the second record", Le32(2) + Page(11, 2), true, {}},
        {"ends inside a record", Le32(1) + Page(11, 2).left(7), true, {}},
        {"name too long", Le32(1) + Page(1000, 0, longName), true, {}},
    };
    for (const auto &c : cases) {
        TUserGroupPermissionsList rights(7);
        bool raised = false;
        try {
            rights.LoadFromBytes(c.Stream);
        } catch (const EPermissionError &error) {
            raised = true;
            EXPECT_TRUE(error.Message().startsWith("Can not load user group \"7\" permissions. Permission data is damaged. Error: "))
                << c.Case << ": " << error.Message().toStdString();
            if (!c.Reason.isEmpty()) {
                EXPECT_TRUE(error.Message().endsWith(c.Reason)) << c.Case;
            }
        }
        EXPECT_EQ(raised, c.Damaged) << c.Case;
        EXPECT_EQ(rights.Count(), 0) << c.Case;
        // Damaged data withdraws every command of every page; sound data without records none.
        for (int command : {0, 1, 2, 13, 31})
            EXPECT_EQ(rights.GetUserGroupPermissions(11).GetCommandEnabled(command), !c.Damaged) << c.Case << " " << command;
        // Numbers outside 0 to 31 are never withdrawn.
        EXPECT_TRUE(rights.Default().GetCommandEnabled(32)) << c.Case;
        EXPECT_TRUE(rights.Default().GetCommandEnabled(-1)) << c.Case;
    }
}

TEST(UserGroupPermissions, PagesAndLibraries)
{
    // Page 11 listed twice: the last mask, and the last name that was given.
    const QByteArray stream = Le32(4) + Page(11, 1u << 2, "First.trp") + Page(69, (1u << 13) | (1u << 31)) +
                              Page(11, 1u << 3) + Page(1000, 1u << 1, "Stock.TRP");
    TUserGroupPermissionsList rights(3);
    rights.LoadFromBytes(stream);
    ASSERT_EQ(rights.Count(), 3);
    const TUserGroupPermissions &products = rights.GetUserGroupPermissions(11);
    EXPECT_TRUE(products.GetCommandEnabled(2));
    EXPECT_FALSE(products.GetCommandEnabled(3));
    EXPECT_EQ(products.FLibName, "First.trp");
    EXPECT_FALSE(rights.GetUserGroupPermissions(69).GetCommandEnabled(13));
    EXPECT_FALSE(rights.GetUserGroupPermissions(69).GetCommandEnabled(31));
    EXPECT_TRUE(rights.GetUserGroupPermissions(69).GetCommandEnabled(14));
    EXPECT_EQ(&rights.GetUserGroupPermissions(48), &rights.Default());
    // Library names in any letter case.
    EXPECT_FALSE(rights.GetUserGroupPermissionsLib("stock.trp").GetCommandEnabled(1));
    EXPECT_EQ(rights.FindByLibName("STOCK.trp")->FPageId, 1000);
    EXPECT_EQ(&rights.GetUserGroupPermissionsLib("other.trp"), &rights.Default());

    TUserGroupPermissions all;
    all.DisableAll();
    for (int command = 0; command <= 31; ++command)
        EXPECT_FALSE(all.GetCommandEnabled(command)) << command;
    EXPECT_TRUE(all.GetCommandEnabled(32));

    // A group row with a count of 101 shows the damaged-data text and keeps nothing allowed.
    QStringList boxes;
    MessageBoxes::SetHook([&](MessageBoxes::TBoxKind, const QString &text, int) {
        boxes << text;
        return 0;
    });
    TPersonnelGroup group(7, "Broken", "bar", Le32(101), false, false);
    EXPECT_FALSE(group.LoadPermissions());
    MessageBoxes::SetHook({});
    EXPECT_EQ(boxes, QStringList{"Can not load user group \"7\" permissions. Permission data is damaged. Error: "
                                 "Page count can not be that big (101)."});
    EXPECT_FALSE(group.GroupPermissions.GetUserGroupPermissions(11).GetCommandEnabled(1));
}

// The five exports asked by a C plug-in library, as the program's users log on.
class RightsExportsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        PluginExports::KeepLinked();
        RegisterUserRightsExports();
        Probe.setFileName(QStringLiteral(RIGHTS_PROBE));
        ASSERT_TRUE(Probe.load()) << Probe.errorString().toStdString();
        Ask = reinterpret_cast<TProbe>(Probe.resolve("RightsProbe"));
        ASSERT_NE(Ask, nullptr);
        ASSERT_TRUE(Dir.isValid());
        auto directory = std::make_shared<TFakeUserDirectory>();
        const QByteArray bar = "[Layout]\r\nItemCount=0\r\nGroupCount=0\r\n";
        directory->UserList = {{1, "anna", "secret", "", 3, false, true}, {2, "rita", "pw", "", 4, false, true}};
        directory->Groups = {{3, "Shop", bar, false, Le32(2) + Page(1000, 1u << 2, "Sample.trp") + Page(41, 1u << CMD_CHANGE)},
                             {4, "Regional", bar, true, Le32(101)}};
        // Stations 1 to 4: concepts 10, 10, 20, 20 and business units 1, 1, 2, 3.
        QFile ini(Dir.filePath("Sales.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[SALES]\r\nTallricID=1-4\r\nMPW=master\r\nUseRegionalOperationsManagers=1\r\n"
                  "[Business Units]\r\nNorth=1\r\nSouth=2\r\nEast=3\r\n"
                  "[POS1]\r\nConcept=10\r\nBusinessUnit=1\r\n[POS2]\r\nConcept=10\r\nBusinessUnit=1\r\n"
                  "[POS3]\r\nConcept=20\r\nBusinessUnit=2\r\n[POS4]\r\nConcept=20\r\nBusinessUnit=3\r\n");
        ini.close();
        Data.StationID = 1;
        ASSERT_TRUE(Data.GetIniData(Dir.path()));
        Data.DataPath = Dir.path();
        Data.SetUserDirectory(directory);
        SetDravikData(&Data);
    }
    void TearDown() override
    {
        Data.SetUserDirectory(nullptr);
        SetDravikData(nullptr);
        FreeValidities();
        PluginExports::Rights().Provide(nullptr);
    }
    // Permission of command 2 of "sample.trp", then the four manager answers for `id`.
    std::array<int32_t, 5> Answers(int id, int command = 2)
    {
        std::array<int32_t, 5> answers{};
        Ask("sample.trp", command, id, answers.data());
        return answers;
    }

    using TProbe = void (*)(const char *, int32_t, int32_t, int32_t *);
    QLibrary Probe;
    TProbe Ask = nullptr;
    QTemporaryDir Dir;
    TDravikData Data;
};

TEST_F(RightsExportsFixture, BeforeAndAfterLogOn)
{
    Data.UseRegionalOperationsManagers = false;
    // Before any log-on no right holds; an unrestricted user sees every station and no own unit.
    const auto rightsAndUnits = [this] {
        const std::array<int32_t, 5> answers = Answers(1);
        return std::array<int32_t, 4>{answers[0], answers[1], answers[3], answers[4]};
    };
    EXPECT_EQ(rightsAndUnits(), (std::array<int32_t, 4>{0, 1, 0, 0}));
    ASSERT_TRUE(Data.CheckUser("", "master"));
    EXPECT_EQ(rightsAndUnits(), (std::array<int32_t, 4>{1, 1, 0, 0}));
    ASSERT_TRUE(Data.CheckUser("anna", "secret"));
    EXPECT_EQ(rightsAndUnits(), (std::array<int32_t, 4>{0, 1, 0, 0}));   // command 2 withdrawn
    EXPECT_EQ(Answers(1, 1)[0], 1);
    EXPECT_EQ(Answers(1, 40)[0], 1);
    // Damaged rights withdraw everything.
    ASSERT_TRUE(Data.CheckUser("rita", "pw"));
    EXPECT_EQ(Answers(1, 1)[0], 0);
}

// The pages' one rights check, as users log on: a group's page record withdraws its commands on
// that page only; before a log-on nobody may, the supervisor may everything, damaged rights nothing.
TEST_F(RightsExportsFixture, UserMayOnAPage)
{
    EXPECT_FALSE(UserMay(41, CMD_ADD));
    struct Case { const char *user, *password; int page, command; bool may; };
    const Case cases[] = {
        {"", "master", 41, CMD_CHANGE, true},   {"anna", "secret", 41, CMD_CHANGE, false},
        {"anna", "secret", 41, CMD_ADD, true},  {"anna", "secret", 42, CMD_CHANGE, true},
        {"anna", "secret", 41, 40, true},       {"rita", "pw", 42, CMD_ADD, false},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(Data.CheckUser(c.user, c.password)) << c.user;
        EXPECT_EQ(UserMay(c.page, c.command), c.may) << c.user << " page " << c.page << " command " << c.command;
    }
}

TEST_F(RightsExportsFixture, RegionalManagersSeeTheirOwnStations)
{
    for (const char *name : {"RomPosSystems.DBF", "PRODVALID.DBF"}) {
        TTable table;
        table.SetDatabaseName(Dir.path());
        table.SetTableName(name);
        table.FieldDefs().Add("ID", ftInteger);
        table.FieldDefs().Add("VALIDITY", ftString, 200);
        table.CreateTable();
    }
    TRomPosSystems &kind = Validities().RomPosSystems();
    kind.Setup(1, Dir.path(), false);
    kind.SetSize(4);
    TQBits allowed(4);
    allowed.Reset(0);
    allowed.SetBit(1, true);   // station 2: concept 10, business unit 1
    kind.SetRecordBits(2, allowed);
    // Product 5 is sold at station 3 only; product 6 has no record and is sold everywhere.
    TCustomPosValidity &products = Validities().ProductValidity();
    products.Setup(1, Dir.path(), true);
    products.SetSize(4);
    TQBits third(4);
    third.Reset(0);
    third.SetBit(2, true);
    products.SetRecordBits(5, third);

    const struct {
        bool Feature;
        const char *User, *Password;
        // Stations 2 and 3, concepts 10 and 20, business units 1 and 2, products 5 and 6.
        std::array<int32_t, 8> Expected;
    } cases[] = {
        {false, "rita", "pw", {1, 1, 0, 0, 0, 0, 1, 1}},   // off: every station, no unit of one's own
        {true, "rita", "pw", {1, 0, 1, 0, 1, 0, 0, 1}},    // on: Rita's station 2 only
        {true, "", "master", {1, 1, 0, 0, 0, 0, 1, 1}},    // the supervisor is never a manager
        {true, "anna", "secret", {1, 1, 0, 0, 0, 0, 1, 1}},
    };
    for (const auto &c : cases) {
        Data.UseRegionalOperationsManagers = c.Feature;
        ASSERT_TRUE(Data.CheckUser(c.User, c.Password)) << c.User;
        Data.SetROMUserSettings();
        const std::array<int32_t, 8> answers = {Answers(2)[1],  Answers(3)[1], Answers(10)[3], Answers(20)[3],
                                                Answers(1)[4], Answers(2)[4], Answers(5)[2],  Answers(6)[2]};
        EXPECT_EQ(answers, c.Expected) << c.User << " " << c.Feature;
    }
    Data.UseRegionalOperationsManagers = false;
    Data.SetROMUserSettings();
}

} // namespace UserRightsTests
