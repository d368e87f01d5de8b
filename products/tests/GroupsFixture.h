#pragma once
// A small installation for the product-group tests: stations 1 to 3 of the business units Shop (1),
// Bistro (2) and Garden (3), VAT rates 6 and 21, ledger accounts, sale units, courses, printing
// devices, dimensions and a groups table in the full layout (new format, or the old one with its
// keys carrying the parent). Boxes are answered by the test.
#include "core/Accounts.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ProfileManager.h"
#include "core/tests/AccountsFixture.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "products/GroupEditor.h"
#include "products/GroupsList.h"
#include "products/tests/TestGroupEditor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <vector>
#include <gtest/gtest.h>

namespace GroupsTesting {

// One row of the groups table; `fill` sets further fields.
struct TGroupRow {
    const char *Key;
    int Parent;
    const char *Name;
    std::function<void(TTable &)> Fill = {};
};

inline TFieldDef NumericField(const char *name, int digits, int decimals)
{
    TFieldDef def;
    def.Name = QString::fromLatin1(name);
    def.DataType = decimals > 0 ? ftBCD : ftInteger;
    def.Precision = digits;
    def.Size = decimals;
    return def;
}

// GROUPS.DBF with every field the tills know, C_PARENT only in the new format, indexed on C_GR.
inline void CreateGroupsTable(const QString &folder, bool oldFormat, const std::vector<TGroupRow> &rows)
{
    TFieldDefs defs;
    defs.Add("C_GR", ftString, 10);
    if (!oldFormat)
        defs.Add("C_PARENT", ftString, 10);
    defs.Add("C_DISPLAY", ftString, 42);
    defs.Add(NumericField("N_VAT", 1, 0));
    defs.Add("L_MESSAGE", ftBoolean);
    defs.Add(NumericField("N_SALE_ACC", 6, 0));
    defs.Add(NumericField("N_VAT_ACC", 6, 0));
    defs.Add("C_PRINT", ftString, 20);
    defs.Add("L_DELETED", ftBoolean);
    defs.Add("BCOLOR", ftString, 8);
    defs.Add("FCOLOR", ftString, 8);
    defs.Add(NumericField("N_UPMARK", 8, 2));
    defs.Add("L_HIDDEN", ftBoolean);
    defs.Add(NumericField("UNITS", 4, 0));
    defs.Add("BU", ftString, 20);
    defs.Add("L_FASHION", ftBoolean);
    for (int level = 1; level <= 8; ++level)
        defs.Add(NumericField(qPrintable(QStringLiteral("N_PRICE%1").arg(level)), 10, 2));
    defs.Add(NumericField("N_COURCE", 4, 0));
    defs.Add("NOT_EXPORT", ftBoolean);
    defs.Add("SALEPROD", ftBoolean);
    TIndexDefs indexes;
    indexes.Add("C_GR", "C_GR");
    DbTest::CreateTable(folder, "GROUPS.DBF", defs, 3, indexes);
    auto table = DbTest::OpenTable(folder, "GROUPS.DBF");
    for (const TGroupRow &row : rows) {
        table->Append();
        // Whole records, as the tills write them: no field is left blank.
        for (int i = 0; i < table->FieldCount(); ++i) {
            TField &field = table->Fields(i);
            if (field.DataType() == ftBoolean)
                field.SetAsBoolean(false);
            else if (field.DataType() != ftString)
                field.SetAsInteger(0);
        }
        table->FieldByName("C_GR").SetAsString(row.Key);
        if (!oldFormat)
            table->FieldByName("C_PARENT").SetAsString(QString::number(row.Parent));
        table->FieldByName("C_DISPLAY").SetAsString(row.Name);
        table->FieldByName("BCOLOR").SetAsString("00FFFFFF");
        table->FieldByName("FCOLOR").SetAsString("00000000");
        table->FieldByName("BU").SetAsString("7");
        table->FieldByName("N_VAT").SetAsInteger(2);
        if (row.Fill)
            row.Fill(*table);
        table->Post();
    }
}

class GroupsInstallation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Data = Dir.filePath("DATA");
        Plugins = Dir.filePath("plugins");
        ASSERT_TRUE(QDir().mkpath(Data) && QDir().mkpath(Dir.filePath("FORMS")) && QDir().mkpath(Plugins));
        ASSERT_TRUE(QFile::setPermissions(Plugins, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QFile ini(Dir.filePath("Sales.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[POS1]\r\nBusinessUnit=1\r\n[POS2]\r\nBusinessUnit=2\r\n[POS3]\r\nBusinessUnit=3\r\n");
        ini.close();

        AccountsTesting::CreateAccNr(Data);
        AccountsTesting::AppendRows(Data, {AccountsTesting::Account(20, "700000", "Sales shop", 0),
                                           AccountsTesting::Account(22, "700200", "Sales bistro", 0),
                                           AccountsTesting::Account(27, "451000", "VAT 21", 0),
                                           AccountsTesting::Account(28, "450000", "VAT 6", 0)});
        MakeList("SaleUnits.DBF", "NAME", {{1, "piece"}, {2, "kg"}});
        MakeList("TBLSTATE.DBF", "STATE_NAME", {{1, "Starter"}, {2, "Main course"}, {3, "Dessert"}});
        {
            TFieldDefs defs;
            defs.Add("ID", ftInteger);
            defs.Add("PARENTID", ftInteger);
            defs.Add("Descript", ftString, 30);
            DbTest::CreateTable(Data, "Dimensions.DBF", defs);
            auto table = DbTest::OpenTable(Data, "Dimensions.DBF");
            for (const auto &[id, parent, name] : {std::tuple{1, 0, "Size"}, std::tuple{2, 1, "Small"}, std::tuple{3, 0, "Colour"}}) {
                table->Append();
                table->FieldByName("ID").SetAsInteger(id);
                table->FieldByName("PARENTID").SetAsInteger(parent);
                table->FieldByName("Descript").SetAsString(name);
                table->Post();
            }
        }
        {
            TFieldDefs defs;
            defs.Add("GroupID", ftString, 10);
            defs.Add("Dimension", ftInteger);
            TIndexDefs indexes;
            indexes.Add("GROUPID", "GroupID");
            DbTest::CreateTable(Data, "GroupDim.dbf", defs, 3, indexes);
        }
        {
            TFieldDefs defs;
            defs.Add("N_PLU", ftInteger);
            defs.Add("C_GROUP", ftString, 10);
            TIndexDefs indexes;
            indexes.Add("C_GROUP", "C_GROUP");
            DbTest::CreateTable(Data, "PRODUCT.DBF", defs, 3, indexes);
        }

        Settings.DataPath = Settings.RetailPath = Data + '/';
        Settings.FormsPath = Dir.filePath("FORMS") + '/';
        Settings.PluginPath = Plugins;
        Settings.IniPath = Dir.path() + '/';
        Settings.VATS = {Money::FromInt(6), Money::FromInt(21), Money::FromInt(-1), Money::FromInt(-1), Money::FromInt(-1)};
        for (int level = 1; level <= 8; ++level)
            Settings.PriceLevel[size_t(level - 1)] = QStringLiteral("LEVEL %1").arg(level);
        Settings.PrintersList = {{QStringLiteral("Kitchen"), 1}, {QStringLiteral("Bar"), 2}};
        Settings.BusinessUnitDefs = {{1, QStringLiteral("Shop")}, {2, QStringLiteral("Bistro")}, {3, QStringLiteral("Garden")}};
        Settings.PosIDList = {1, 2, 3};
        Settings.LoadPosSystems();
        SetDravikData(&Settings);
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return BoxAnswer;
        });
    }
    void TearDown() override
    {
        FreeGroupEditor();
        DestroyGroupList();
        FreeAccounts();
        FreeProfileManager();
        MessageBoxes::SetHook({});
        SetDravikData(nullptr);
    }

    // The groups table in the new format (or the old one) and the program's group list over it.
    TGroupsList &Groups(bool oldFormat, const std::vector<TGroupRow> &rows)
    {
        CreateGroupsTable(Data, oldFormat, rows);
        CreateGroupList(Data);
        return *GroupsList();
    }
    // Copies a library built by the tests into the plug-in folder under `name`.
    void InstallPlugin(const char *from, const char *name)
    {
        const QString to = QDir(Plugins).filePath(QString::fromLatin1(name));
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(from), to));
        ASSERT_TRUE(QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                  | QFileDevice::ExeOther));
    }
    void MakeList(const char *name, const char *textField, std::initializer_list<std::pair<int, const char *>> rows)
    {
        TFieldDefs defs;
        defs.Add("ID", ftInteger);
        defs.Add(textField, ftString, 30);
        DbTest::CreateTable(Data, name, defs);
        auto table = DbTest::OpenTable(Data, name);
        for (const auto &[id, text] : rows) {
            table->Append();
            table->FieldByName("ID").SetAsInteger(id);
            table->FieldByName(textField).SetAsString(text);
            table->Post();
        }
    }
    void AddProduct(int plu, const char *group)
    {
        auto table = DbTest::OpenTable(Data, "PRODUCT.DBF");
        table->Append();
        table->FieldByName("N_PLU").SetAsInteger(plu);
        table->FieldByName("C_GROUP").SetAsString(group);
        table->Post();
    }
    // The group's record as the file holds it, byte for byte; empty when the table has no such key.
    QByteArray RecordBytes(const QString &key)
    {
        qint64 recNo = 0;
        {
            auto table = DbTest::OpenTable(Data, "GROUPS.DBF");
            if (!table->Locate("C_GR", {key}))
                return {};
            recNo = table->RecNo();
        }
        const QByteArray file = DbTest::ReadFile(QDir(Data).filePath("GROUPS.DBF"));
        const int header = uchar(file[8]) | uchar(file[9]) << 8;
        const int length = uchar(file[10]) | uchar(file[11]) << 8;
        return file.mid(header + (recNo - 1) * length, length);
    }
    // A field of the group's record; Null when the table has no such key.
    QVariant Stored(const QString &key, const char *field)
    {
        auto table = DbTest::OpenTable(Data, "GROUPS.DBF");
        return table->Locate("C_GR", {key}) ? table->FieldByName(field).Value() : QVariant();
    }
    int RecordCount() { return int(DbTest::OpenTable(Data, "GROUPS.DBF")->RecordCount()); }
    // The dimensions GroupDim.dbf links to the key, in record order.
    QList<int> LinkedDimensions(const QString &key)
    {
        QList<int> dimensions;
        auto table = DbTest::OpenTable(Data, "GroupDim.dbf");
        for (table->First(); !table->Eof(); table->Next())
            if (table->FieldByName("GroupID").AsString().trimmed() == key)
                dimensions << table->FieldByName("Dimension").AsInteger();
        return dimensions;
    }
    void LinkDimension(const char *key, int dimension)
    {
        auto table = DbTest::OpenTable(Data, "GroupDim.dbf");
        table->Append();
        table->FieldByName("GroupID").SetAsString(key);
        table->FieldByName("Dimension").SetAsInteger(dimension);
        table->Post();
    }

    QTemporaryDir Dir;
    QString Data, Plugins;
    TDravikData Settings;
    QStringList Boxes;
    int BoxAnswer = MessageBoxes::YesButton;
};

// The installation with the test group editor library in its plug-in folder as GroupEditor.so;
// its script `Script` answers InitGroup and stores through the host.
class GroupEditorInstallation : public GroupsInstallation {
protected:
    void SetUp() override
    {
        GroupsInstallation::SetUp();
        InstallPlugin(TEST_GROUP_EDITOR, "GroupEditor.so");
        ASSERT_TRUE(Scripted.Open(QDir(Plugins).filePath("GroupEditor.so")));
        Scripted.SetScript(&Script);
        Script.InitResult = 1;
        Script.Store = 1;
    }
    void TearDown() override
    {
        GroupsInstallation::TearDown();
        Scripted.SetScript(nullptr);
    }

    TScriptedGroupEditor Scripted;
    TestGroupEditorScript Script{};
};

} // namespace GroupsTesting
