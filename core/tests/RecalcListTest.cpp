#include "core/Accounts.h"
#include "core/RecalcList.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace RecalcListTests {

// "code:account,code:account" in list order.
QString Entries(const TRecalcList &list)
{
    QStringList parts;
    for (int i = 0; i < list.Count(); ++i)
        parts << QStringLiteral("%1:%2").arg(list.Account(i)->ID()).arg(list.Account(i)->AccountID);
    return parts.join(u',');
}

QByteArray Hex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// ACC_NR.DBF of the given dBASE level (3: dBASE III memo file, 4: dBASE IV) with one account row.
void CreateAccountTable(const QString &folder, int level)
{
    TFieldDefs defs;
    defs.Add("N_NR", ftSmallint);
    defs.Add("C_NR", ftString, 32);
    defs.Add("C_TEXT", ftString, 32);
    for (const char *name : {"N_DEB_CRED", "L_INT_SALE", "N_BUY_PERC", "N_BUY_ACC", "N_VAT_PERC", "N_CORR_BUY",
                             "N_CORR_PRC", "N_CORR_VAT", "N_CORR_SAL", "N_TEG_CORR", "L_DELETED", "N_PARENT", "L_GROUP"})
        defs.Add(name, name[0] == 'L' ? ftBoolean : ftFloat);
    defs.Add("M_REMARKS", ftMemo);
    DbTest::CreateTable(folder, "ACC_NR.DBF", defs, level);
    auto table = DbTest::OpenTable(folder, "ACC_NR.DBF");
    table->Append();
    TAccountRecord record;
    record.ID = 40;
    record.Text = QStringLiteral("Internal consumption");
    record.Write(*table);
    table->Post();
}

// Writes the list into the account row's memo the way the account editor does.
void StoreList(const QString &folder, const TRecalcList &list)
{
    auto table = DbTest::OpenTable(folder, "ACC_NR.DBF");
    table->First();
    TAccountRecord record;
    record.Read(*table, true);
    record.Remarks = list.GetAsString();
    table->Edit();
    try {
        record.Write(*table, true);
        table->Post();
    } catch (...) {
        table->Cancel();
        throw;
    }
}

QByteArray StoredValue(const QString &folder)
{
    auto table = DbTest::OpenTable(folder, "ACC_NR.DBF");
    table->First();
    TAccountRecord record;
    record.Read(*table, true);
    return record.Remarks;
}

} // namespace RecalcListTests

using namespace RecalcListTests;

TEST(RecalcList, EntriesKeepTheirOrderAndLookupsNeverAdd)
{
    TRecalcList list;
    EXPECT_EQ(list.GetAsString(), QByteArray());
    EXPECT_EQ(list.GetAccount(2), 0);
    EXPECT_EQ(list.FindAccount(2, false), nullptr);
    EXPECT_EQ(list.Count(), 0);

    list.SetAccount(3, 10);
    list.SetAccount(1, 20);
    list.SetAccount(3, 30);
    list.SetAccount(5, 0);   // an entry of account 0 is kept and written
    EXPECT_EQ(Entries(list), "3:30,1:20,5:0");
    EXPECT_EQ(list.GetAccount(1), 20);
    EXPECT_EQ(list.GetAccount(4), 0);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetAsString().toHex(), "03000000" "030000001e000000" "0100000014000000" "0500000000000000");

    TRecalcAccount *created = list.FindAccount(4, true);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->AccountID, 0);
    EXPECT_EQ(list.Account(3), created);
}

TEST(RecalcList, ReadsStoredValues)
{
    struct TCase {
        const char *hex;
        const char *entries;
    };
    const TCase cases[] = {
        {"", ""},
        {"000000", ""},                                      // shorter than a count
        {"00000000" "0100000014000000", ""},                 // a count of 0 reads nothing after it
        {"ffffffff" "0100000014000000", ""},                 // a negative count likewise
        {"01000000" "020000000001000000", "2:256"},          // zero bytes in the account
        {"02000000" "0200000000010000" "01000000818d0000", "2:256,1:36225"},
        {"02000000" "0300000010000000" "0300000014000000", "3:20"},   // a code twice: first place, last account
        {"03000000" "0300000010000000" "01000000", "3:16"},  // shorter than its count: complete pairs only
        {"05000000" "01000000ffffffff", "1:-1"},
    };
    for (const TCase &c : cases) {
        TRecalcList list;
        list.SetAccount(9, 9);   // replaced by what is read
        list.SetAsString(Hex(c.hex));
        EXPECT_EQ(Entries(list), QString::fromLatin1(c.entries)) << c.hex;
    }
}

TEST(RecalcList, SurvivesTheMemoWithZerosAndHighBytes)
{
    for (const int level : {3, 4}) {
        QTemporaryDir dir;
        CreateAccountTable(dir.path(), level);
        TRecalcList list;
        list.SetAccount(2, 256);      // 00 01 00 00
        list.SetAccount(1, 0x8D81);   // 81 8D 00 00: no character in Windows-1252
        list.SetAccount(3, -2);
        StoreList(dir.path(), list);

        TRecalcList read;
        read.SetAsString(StoredValue(dir.path()));
        EXPECT_EQ(Entries(read), "2:256,1:36225,3:-2") << level;

        // Another reader sees the same bytes in the memo file (dbfread takes a dBASE IV block's
        // length without its 8-byte head and so reads past the value: dBASE III only).
        if (level != 3)
            continue;
        QString error;
        const QByteArray output = DbTest::RunPython(
            "import sys, dbfread\n"
            "class Raw(dbfread.FieldParser):\n"
            "    def parseM(self, field, data):\n"
            "        return bytes(self.get_memo(self._parse_memo_index(data)))\n"
            "row = next(iter(dbfread.DBF(sys.argv[1], parserclass=Raw)))\n"
            "print(row['M_REMARKS'].hex())\n",
            {dir.path() + "/ACC_NR.DBF"}, &error);
        ASSERT_FALSE(output.isEmpty()) << qPrintable(error);
        EXPECT_EQ(output.trimmed().toStdString(), list.GetAsString().toHex().toStdString());
    }
}

TEST(RecalcList, ADBaseIIIMemoRefusesTheEndMark)
{
    QTemporaryDir dir;
    CreateAccountTable(dir.path(), 3);
    TRecalcList kept;
    kept.SetAccount(2, 20);
    StoreList(dir.path(), kept);

    // 0x1A1A gives the bytes 1A 1A 00 00, where a dBASE III memo's text ends.
    TRecalcList list;
    list.SetAccount(2, 0x1A1A);
    try {
        StoreList(dir.path(), list);
        ADD_FAILURE() << "the value was stored";
    } catch (const EDBEngineError &error) {
        EXPECT_TRUE(error.Message().contains("0x1A")) << error.Message().toStdString();
    }
    EXPECT_EQ(StoredValue(dir.path()), kept.GetAsString());

    // A dBASE IV memo keeps its length and takes them.
    QTemporaryDir four;
    CreateAccountTable(four.path(), 4);
    StoreList(four.path(), list);
    EXPECT_EQ(StoredValue(four.path()), list.GetAsString());
}
