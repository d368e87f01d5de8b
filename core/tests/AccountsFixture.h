#pragma once
// A small installation for the ledger-account tests: stations 1 to 3 (North: 1 and 2, South: 3),
// account validity on, ACC_NR.DBF in its full layout, ACCVALID.DBF and ACC_TYPE.dbf; the data
// module started on it on request. Boxes are answered by the test.
#include "core/Accounts.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ProfileManager.h"
#include "foundation/QBits.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "platform/os/WinPath.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace AccountsTesting {

class TQuietData : public TDravikData {
public:
    QStringList Errors;

protected:
    void ShowError(const QString &text) override { Errors << text; }
};

// The first seventeen fields in the order the format gives, then N_VALID and L_REP_SALE.
inline void CreateAccNr(const QString &folder, bool withValidity = true)
{
    TFieldDefs defs;
    defs.Add("N_NR", ftSmallint);
    defs.Add("C_NR", ftString, 32);
    defs.Add("C_TEXT", ftString, 32);
    defs.Add("N_DEB_CRED", ftSmallint);
    defs.Add("L_INT_SALE", ftBoolean);
    defs.Add("N_BUY_PERC", ftFloat);
    defs.Add("N_BUY_ACC", ftSmallint);
    defs.Add("N_VAT_PERC", ftFloat);
    defs.Add("N_CORR_BUY", ftSmallint);
    defs.Add("N_CORR_PRC", ftFloat);
    defs.Add("N_CORR_VAT", ftSmallint);
    defs.Add("N_CORR_SAL", ftSmallint);
    defs.Add("N_TEG_CORR", ftSmallint);
    defs.Add("L_DELETED", ftBoolean);
    defs.Add("N_PARENT", ftSmallint);
    defs.Add("L_GROUP", ftBoolean);
    defs.Add("M_REMARKS", ftMemo);
    if (withValidity)
        defs.Add("N_VALID", ftString, 20);
    defs.Add("L_REP_SALE", ftBoolean);
    DbTest::CreateTable(folder, "ACC_NR.DBF", defs);
}

inline TAccountRecord Group(int id, const char *prefix, const char *text, int parent, bool deleted = false)
{
    TAccountRecord record;
    record.ID = id;
    record.Number = prefix;
    record.Text = text;
    record.Parent = parent;
    record.Group = true;
    record.Deleted = deleted;
    return record;
}

inline TAccountRecord Account(int id, const char *number, const char *text, int parent, bool deleted = false)
{
    TAccountRecord record = Group(id, number, text, parent, deleted);
    record.Group = false;
    return record;
}

inline void AppendRows(const QString &folder, std::initializer_list<TAccountRecord> rows)
{
    auto table = DbTest::OpenTable(folder, "ACC_NR.DBF");
    for (const TAccountRecord &row : rows) {
        table->Append();
        row.Write(*table);
        table->Post();
    }
}

class AccountsInstallation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Dir.filePath("user"));
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, Dir.filePath("system"));
        Root = Dir.filePath("inst");
        Data = Root + "/DATA";
        ASSERT_TRUE(QDir().mkpath(Data) && QDir().mkpath(Root + "/FORMS"));
        QFile ini(Root + "/Sales.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[SALES]\r\nTallricID=1-3\r\nAccountValidity=3\r\nVat1=6\r\nVat2=21\r\nProv2=12.5\r\n"
                  "[Business Units]\r\nNorth=1\r\nSouth=2\r\n[POS1]\r\nBusinessUnit=1\r\n[POS2]\r\nBusinessUnit=1\r\n"
                  "[POS3]\r\nBusinessUnit=2\r\n[PATH]\r\nSalesDir=DATA\r\nFormsDir=FORMS\r\n");
        ini.close();
        CreateAccNr(Data);
        CreateValidityTable("ACCVALID.DBF");
        TFieldDefs types;
        types.Add("N_ID", ftSmallint);
        types.Add("C_DESCRIPT", ftString, 30);
        DbTest::CreateTable(Data, "ACC_TYPE.dbf", types);
        auto typeTable = DbTest::OpenTable(Data, "ACC_TYPE.dbf");
        for (const auto &[id, text] : {std::pair{1, "Credit"}, std::pair{2, "Debit"}}) {
            typeTable->Append();
            typeTable->FieldByName("N_ID").SetAsInteger(id);
            typeTable->FieldByName("C_DESCRIPT").SetAsString(text);
            typeTable->Post();
        }
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return BoxAnswer;
        });
    }
    void TearDown() override
    {
        FreeAccounts();
        SetDravikData(nullptr);
        Module.reset();
        FreeProfileManager();
        MessageBoxes::SetHook({});
        WinPath::ResetRoots();
    }
    // The program's start as station 1; the module is the program's one until the test ends.
    TQuietData &Start()
    {
        Module = std::make_unique<TQuietData>();
        Module->DravikDataCreate(QStringList{"tallric", "-ID=1", "-PATH=" + Root});
        EXPECT_FALSE(Module->StartupError) << qPrintable(Module->Errors.join('\n'));
        SetDravikData(Module.get());
        return *Module;
    }
    // An empty validity table (ID, VALIDITY) of the data folder.
    void CreateValidityTable(const char *tableName)
    {
        TIndexDefs indexes;
        indexes.Add("ID", "ID");
        TFieldDefs validity;
        validity.Add("ID", ftInteger);
        validity.Add("VALIDITY", ftString, 8);
        DbTest::CreateTable(Data, tableName, validity, 3, indexes);
    }
    // The stations an account is valid on, as a station set of three bits ("110": 1 and 2).
    void SetStations(int id, const char *bits) { AppendValidityRow("ACCVALID.DBF", id, bits); }
    // A row of a validity table (ID, VALIDITY): the stations as three bits.
    void AppendValidityRow(const char *tableName, int id, const char *bits)
    {
        auto table = DbTest::OpenTable(Data, tableName);
        TQBits set(3);
        set.Reset(0);
        set.SetAsString(bits);
        table->Append();
        table->FieldByName("ID").SetAsInteger(id);
        table->FieldByName("VALIDITY").SetAsString(set.GetAsHexString());
        table->Post();
    }
    // The row of an N_NR as the table holds it now.
    TAccountRecord Row(int id)
    {
        auto table = DbTest::OpenTable(Data, "ACC_NR.DBF");
        TAccountRecord record;
        if (table->Locate("N_NR", {id}))
            record.Read(*table, true);
        return record;
    }
    bool RowExists(int id)
    {
        auto table = DbTest::OpenTable(Data, "ACC_NR.DBF");
        return table->Locate("N_NR", {id});
    }

    QTemporaryDir Dir;
    QString Root, Data;
    QStringList Boxes;
    int BoxAnswer = MessageBoxes::YesButton;
    std::unique_ptr<TQuietData> Module;
};

} // namespace AccountsTesting
