/*
 * Tests the client configuration from its stored data up to its page: the mailing lists TClData
 * keeps in Sales.ini, the dialog that edits a client group, and the page with groups, mailing
 * items and special days. The fixture builds small tables and an ini file in a temporary folder,
 * and the tests create their TClData, dialog or page on them after any damage or removal they
 * need. Results are mostly checked on disk, by crudini, by a table opened separately or by a dump,
 * and not only through the object under test. Two helpers run in child processes, one to save
 * under another user and one to hold a row locked; each prints a line when it is ready and then
 * waits for input.
 */
#include "clients/ClData.h"
#include "clients/ClientConfigForm.h"
#include "clients/ClientTypeEdit.h"
#include "clients/tests/ClientTablesWriter.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "platform/ui/YearPlanner.h"
#include "testing/KillHarness.h"
#include "products/tests/ProductTables.h"
#include "testing/ModalAnswer.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ClientConfigTesting {

// The user and group the child switches to when the tests run as root, because file permissions do
// not stop root from writing.
constexpr uid_t Nobody = 65534;

// The lists hold untidy text on purpose: mixed separators, an empty entry, the numbers 0 and 97
// just outside the range, and a word. MailList3 stands only in the station's section, and the
// comment, blank line and foreign keys are there to show that saving leaves them alone.
const QByteArray SalesIni = "; the tills' settings\r\n"
                            "[SALES]\r\n"
                            "Company=Demo\r\n"
                            "MailList=3; 1,,2\r\n"
                            "MailList1=0 97 abc 5\r\n"
                            "\r\n"
                            "[POS7]\r\n"
                            "MailList3=4,8\r\n"
                            "Printer=1\r\n";

// A file that cannot be opened reads as empty, so a comparison with non-empty content also fails
// when the file is gone.
QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A fatal assertion leaves only this function; the calling test is marked as failed but runs
    // on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A value as crudini, an ini reader of its own, reads it.
QString Crudini(const QString &file, const QString &section, const QString &key)
{
    QProcess process;
    process.start(QStringLiteral("crudini"), {QStringLiteral("--get"), file, section, key});
    EXPECT_TRUE(process.waitForFinished(30000));
    // A missing key and a key with an empty value must stay apart: the first gives "<missing>",
    // the second an empty string.
    if (process.exitCode() != 0)
        return QStringLiteral("<missing>");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Lists the members in ascending order by asking for each number from 1 to 96, so an expected list
// has to be written in ascending order too.
QList<int> Items(const TMailListSet &set)
{
    QList<int> items;
    for (int item = 1; item <= 96; ++item)
        if (set.Contains(item))
            items.append(item);
    return items;
}

TMailListSet SetOf(std::initializer_list<int> items)
{
    TMailListSet set;
    for (int item : items)
        set.Include(item);
    return set;
}

// Clients database with groups 1 Bakers (membership 1005, entrance 1001 by default and 1002 on
// Monday) and 2 Zoo, mailing items 1 News, 2 (no text), 3 Tastings, special day 25 December;
// products 1001, 1002 and 1005; Sales.ini of station 7.
class ClientConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running on a half-built folder.
        ASSERT_TRUE(Dir.isValid());
        Clients = Dir.filePath("clients");
        Data = Dir.filePath("data");
        Ini = Dir.filePath("ini");
        for (const QString &folder : {Clients, Data, Ini})
            QDir().mkpath(folder);
        CreateClientsTable(Clients);
        CreateClientGroupTable(Clients, {{1, "Bakers"}, {2, "Zoo"}});
        // Group 2 gets no products, so its stored row stays as CreateClientGroupTable made it.
        SetClientGroupProducts(Clients, {.ID = 1, .Membership = 1005, .DefPLU = 1001, .PLU = {1002}});
        CreateMailListTable(Clients, {{1, "News"}, {2, ""}, {3, "Tastings"}});
        CreateSpecialDaysTable(Clients, {{12, 25}});
        MakeProductTable(Data, {{1001, "Entrance", {"2.5"}, "1"}, {1002, "Monday in", {"1.75"}, "1"}, {1005, "Card", {"20"}, "1"}});
        WriteBytes(SalesIniFile(), SalesIni);
        // Both client settings point at the same folder; tests that need a missing or damaged
        // database change a copy of the options or the files before they create TClData.
        Options.ClientsFolder = Clients;
        Options.ClientsDatabase = Clients;
        Options.LogDatabase = Dir.filePath("log");
        Options.IniFolder = Ini;
        Options.StationID = 7;
        Tables.ClientsDatabase = Clients;
        Tables.MainDatabase = Data;
    }
    QString SalesIniFile() const { return Ini + "/Sales.ini"; }

    // The folder and all files in it are removed when the fixture is destroyed, after each test.
    QTemporaryDir Dir;
    QString Clients, Data, Ini;
    TClDataOptions Options;
    TClientConfigTables Tables;
};

// ---- mailing lists ----

TEST_F(ClientConfig, ListsReadStationFirstAndSaveIntoSales)
{
    TClData data(Options);
    ASSERT_FALSE(data.DataError);
    // "3; 1,,2" reads as 1, 2 and 3: semicolon, blank and comma all separate, and the empty entry
    // between two commas is skipped.
    EXPECT_EQ(Items(data.MailList(0)), QList<int>({1, 2, 3}));
    // Of "0 97 abc 5" only 5 is a number within 1 to 96.
    EXPECT_EQ(Items(data.MailList(1)), QList<int>({5}));
    EXPECT_EQ(Items(data.MailList(3)), QList<int>({4, 8}));   // the station's own value
    EXPECT_TRUE(Items(data.MailList(2)).isEmpty());

    // Missing keys were added empty to SALES; every line that was there is still there, in order.
    const QString file = SalesIniFile();
    // Crudini answers with an empty string here, which proves that the key exists; a missing key
    // would give "<missing>".
    for (const char *key : {"MailList2", "MailList4", "MailList5", "MailList6", "MailList7"})
        EXPECT_EQ(Crudini(file, "SALES", key), QString()) << key;
    EXPECT_EQ(Crudini(file, "SALES", "MailList3"), "<missing>");   // the station holds it
    const QList<QByteArray> before = SalesIni.split('\n');
    const QList<QByteArray> after = ReadBytes(file).split('\n');
    // Walks the new lines and moves on in the old ones at each match. The counter reaches the end
    // only if every old line is still there in the old order, while added lines in between are
    // passed over.
    qsizetype at = 0;
    for (const QByteArray &line : after)
        if (at < before.size() && line == before[at])
            ++at;
    EXPECT_EQ(at, before.size()) << ReadBytes(file).constData();

    // Saving writes SALES only, ascending and joined by single commas.
    data.SetMailList(3, SetOf({10, 9}));
    ASSERT_TRUE(data.SaveMailList(3));
    // List 0 was not changed, yet saving it rewrites its text in the tidy form, from "3; 1,,2" to
    // "1,2,3".
    ASSERT_TRUE(data.SaveMailList(0));
    EXPECT_EQ(Crudini(file, "SALES", "MailList3"), "9,10");
    EXPECT_EQ(Crudini(file, "POS7", "MailList3"), "4,8");
    EXPECT_EQ(Crudini(file, "SALES", "MailList"), "1,2,3");
    EXPECT_EQ(Crudini(file, "SALES", "MailList1"), "0 97 abc 5");   // not saved, not touched
    EXPECT_EQ(Crudini(file, "SALES", "Company"), "Demo");
    EXPECT_EQ(Crudini(file, "POS7", "Printer"), "1");
}

// Runs texts through reading and writing without files. Numbers out of range, signed numbers and
// numbers with letters attached are dropped whole, so "-4 7x" leaves nothing.
TEST(ClDataText, ListsReadAndWritten)
{
    const struct {
        const char *Text;
        const char *Written;
    } cases[] = {
        {"3; 1,,2", "1,2,3"}, {"0 97 abc 5", "5"}, {"", ""}, {"96 ;1", "1,96"}, {"32,33,64,65", "32,33,64,65"}, {"-4 7x", ""},
    };
    for (const auto &c : cases) {
        // The set starts with 50 in it, so a read that only added items would show up as an extra
        // 50 in the written text.
        TMailListSet set = SetOf({50});
        TClData::StrToMailList(c.Text, set);
        EXPECT_EQ(TClData::MailListToStr(set), c.Written) << c.Text;
    }
    // Item n is bit (n - 1) mod 32 of word (n - 1) div 32.
    EXPECT_EQ(SetOf({1, 33, 96}).Words, (std::array<std::uint32_t, 3>{1u, 1u, 0x80000000u}));
}

TEST_F(ClientConfig, WithoutSalesIniListsStayEmptyAndNothingIsSaved)
{
    // The file has to go before TClData is created, because that is when the lists are read and
    // missing keys added.
    QFile::remove(SalesIniFile());
    TClData data(Options);
    ASSERT_FALSE(data.DataError);
    for (int list = 0; list < TClData::ListCount; ++list)
        EXPECT_TRUE(Items(data.MailList(list)).isEmpty());
    data.SetMailList(0, SetOf({1}));
    // Without the file a save still reports success, although it writes nothing.
    EXPECT_TRUE(data.SaveMailList(0));
    EXPECT_FALSE(QFile::exists(SalesIniFile()));
    // The folder is checked as a whole, so a file under some other name would be noticed as well.
    EXPECT_TRUE(QDir(Ini).entryList(QDir::Files).isEmpty());
}

TEST_F(ClientConfig, WithoutClientDatabaseThereIsNoData)
{
    TClDataOptions none = Options;
    // An empty folder setting means no database: the data is marked as unusable but there is no
    // message, unlike the damaged table below.
    none.ClientsFolder.clear();
    EXPECT_TRUE(TClData(none).DataError);
    EXPECT_TRUE(TClData(none).ErrorText.isEmpty());

    // A run of 300 x bytes is no readable table, so opening it fails and gives an error text.
    WriteBytes(Clients + "/Cliens.DB", QByteArray(300, 'x'));
    TClData damaged(Options);
    EXPECT_TRUE(damaged.DataError);
    EXPECT_TRUE(damaged.ErrorText.startsWith("Can not open table")) << damaged.ErrorText.toStdString();
    EXPECT_EQ(ReadBytes(SalesIniFile()), SalesIni);   // no lists read, nothing added
}

} // namespace ClientConfigTesting

// Child: saves list 1 into the Sales.ini of folder args[0] as another user (nobody when root),
// then, after "go" on its input, list 2; prints the outcome of each.
TALLRIC_TEST_HELPER(SaveMailListsAsAnotherUser)
{
    // The group goes first, since a process that has given up root can no longer change its group.
    if (::geteuid() == 0 && (::setgid(ClientConfigTesting::Nobody) != 0 || ::setuid(ClientConfigTesting::Nobody) != 0))
        return 3;
    TClDataOptions options;
    // Only the ini folder is set; saving the lists does not need a client database.
    options.IniFolder = args.value(0);
    TClData data(options);
    data.SetMailList(1, ClientConfigTesting::SetOf({5, 6}));
    QString error;
    // std::endl flushes the line, without which the parent could wait for output that is still in
    // the buffer.
    std::cout << (data.SaveMailList(1, &error) ? "saved" : "failed") << ' ' << error.toStdString() << std::endl;
    std::string line;
    // Blocks until the parent has changed the permissions and sent a line; the same TClData lives
    // on, with list 1 still unsaved.
    std::getline(std::cin, line);
    data.SetMailList(2, ClientConfigTesting::SetOf({7}));
    std::cout << (data.SaveMailList(2) ? "saved" : "failed") << std::endl;
    return 0;
}

namespace ClientConfigTesting {

TEST_F(ClientConfig, UnwritableSalesIniIsReportedAndNothingIsLost)
{
    // As root the child becomes another user, so a folder writable by its owner alone is enough to
    // shut it out. Otherwise the child is the owner itself and the folder must lose its write
    // permission.
    const bool root = ::geteuid() == 0;
    // Temporary folders are closed to other users, so the child needs this to reach the ini folder
    // inside.
    ASSERT_EQ(::chmod(QFile::encodeName(Dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Ini).constData(), root ? 0755 : 0555), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(SalesIniFile()).constData(), 0444), 0);
    QProcess child;
    child.start(TestSupport::TestBinary(), {"--helper", "SaveMailListsAsAnotherUser", Ini});
    QByteArray seen;
    // Waits for the child's first line, so the permissions are not opened until the failed save is
    // over.
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "\n", seen)) << child.readAllStandardError().constData();
    EXPECT_TRUE(seen.startsWith("failed Can not save the mailing list")) << seen.constData();
    EXPECT_EQ(ReadBytes(SalesIniFile()), SalesIni);

    // Folder and file are both opened to everyone, so the second save works whichever user the
    // child runs as.
    ASSERT_EQ(::chmod(QFile::encodeName(Ini).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(SalesIniFile()).constData(), 0666), 0);
    child.write("go\n");
    ASSERT_TRUE(child.waitForFinished(60000));
    // Adds the rest of the output to the first line, so the text ends with the outcome of the
    // second save.
    seen += child.readAllStandardOutput();
    EXPECT_TRUE(seen.endsWith("saved\n")) << seen.constData();
    // The list the failed save could not write went with the next save.
    EXPECT_EQ(Crudini(SalesIniFile(), "SALES", "MailList1"), "5,6");
    EXPECT_EQ(Crudini(SalesIniFile(), "SALES", "MailList2"), "7");
}

// ---- the client group dialog ----

// The dialog with its modal part scripted: the script acts on the shown dialog and answers.
class TScriptedTypeEdit : public TClientTypeEdit {
public:
    explicit TScriptedTypeEdit(const QString &database) : TClientTypeEdit(database)
    {
        // Makes a product's text from its number, P1001 for 1001 and empty for 0, so the dialog
        // tests need no product table.
        ProductText = [](int plu) { return plu ? QStringLiteral("P%1").arg(plu) : QString(); };
    }
    // Replaces the modal loop: it counts the call and returns the script's answer as the dialog
    // result. Without a script the dialog counts as cancelled.
    int exec() override
    {
        ++Shown;
        return Script ? Script(*this) : int(Rejected);
    }
    std::function<int(TScriptedTypeEdit &)> Script;
    int Shown = 0;
};

// The group's name and its 17 product fields, Membership, PLU_DEF, SPLU_DEF, PLU1..7, SPLU1..7.
QStringList GroupRow(const QString &folder, int id)
{
    auto table = DbTest::OpenTable(folder, "Cltype.DB");
    // A missing group gives an empty list, which differs from any stored row.
    if (!table->Locate("ID", {id}))
        return {};
    QStringList row{table->FieldByName("Name").AsString()};
    for (const char *field : {"Membership", "PLU_DEF", "SPLU_DEF"})
        row << QString::number(table->FieldByName(field).AsInteger());
    for (const char *prefix : {"PLU", "SPLU"})
        for (int day = 1; day <= 7; ++day)
            row << QString::number(table->FieldByName(QStringLiteral("%1%2").arg(prefix).arg(day)).AsInteger());
    return row;
}

TEST_F(ClientConfig, NewGroupStoresZeroWhereNoProductWasSet)
{
    TScriptedTypeEdit dialog(Clients);
    // The dialog passes the day's present product as the start of the search, 0 for none, and
    // takes over the number written to plu.
    dialog.SeekPlu = [](int start, int &plu) {
        EXPECT_EQ(start, 0);
        plu = 1001;
        return true;
    };
    dialog.Script = [](TScriptedTypeEdit &shown) {
        shown.NameEdit()->setText("Members");
        shown.SeekProduct(3);   // Wednesday
        EXPECT_EQ(shown.ProductEdit(3)->text(), "P1001");
        // TryAccept checks the input and sets the result, which the script then hands back as the
        // answer of exec.
        shown.TryAccept();
        return shown.result();
    };
    const int id = dialog.AddNewType();
    // Groups 1 and 2 exist already, so the new number must lie above them.
    ASSERT_GT(id, 2);
    // Wednesday is day 3, so 1001 stands at index 6: the name, three general fields, then PLU1,
    // PLU2 and PLU3.
    EXPECT_EQ(GroupRow(Clients, id), QStringList({"Members", "0", "0", "0", "0", "0", "1001", "0", "0", "0", "0",
                                                  "0", "0", "0", "0", "0", "0", "0"}));
}

TEST_F(ClientConfig, CancelledSeekRemovesTheProduct)
{
    TScriptedTypeEdit dialog(Clients);
    // Returning false stands for a cancelled search, which empties the field instead of keeping
    // product 1001.
    dialog.SeekPlu = [](int start, int &) {
        EXPECT_EQ(start, 1001);
        return false;
    };
    dialog.Script = [](TScriptedTypeEdit &shown) {
        EXPECT_EQ(shown.NameEdit()->text(), "Bakers");
        EXPECT_EQ(shown.ProductEdit(TClientTypeEdit::DefPluTag)->text(), "P1001");
        shown.SeekProduct(TClientTypeEdit::DefPluTag);
        EXPECT_EQ(shown.ProductEdit(TClientTypeEdit::DefPluTag)->text(), "");
        shown.TryAccept();
        return shown.result();
    };
    ASSERT_TRUE(dialog.ChangeType(1));
    const QStringList row = GroupRow(Clients, 1);
    // The four values are Membership, PLU_DEF, SPLU_DEF and PLU1, Monday's entrance.
    EXPECT_EQ(row.mid(1, 4), QStringList({"1005", "0", "0", "1002"}));   // the default entrance went, the rest stayed
}

TEST_F(ClientConfig, NameMustNotBeEmpty)
{
    // Only a name without any characters is refused; three blanks pass.
    const struct {
        const char *Name;
        bool Accepted;
    } cases[] = {{"   ", true}, {"", false}};
    for (const auto &c : cases) {
        TScriptedTypeEdit dialog(Clients);
        bool accepted = false;
        dialog.Script = [&](TScriptedTypeEdit &shown) {
            shown.NameEdit()->setText(c.Name);
            shown.TryAccept();
            // The outcome of TryAccept is noted before the script answers Rejected, so even the
            // accepted name is not stored.
            accepted = shown.result() == QDialog::Accepted;
            return int(QDialog::Rejected);
        };
        dialog.ChangeType(2);
        EXPECT_EQ(accepted, c.Accepted) << '"' << c.Name << '"';
    }
    EXPECT_EQ(GroupRow(Clients, 2).value(0), "Zoo");   // cancelled: unchanged
}

TEST_F(ClientConfig, GoneGroupIsNotShown)
{
    TScriptedTypeEdit dialog(Clients);
    // ChangeType has to find the group first; with none it returns false and never reaches exec.
    EXPECT_FALSE(dialog.ChangeType(99));
    EXPECT_EQ(dialog.Shown, 0);
}

} // namespace ClientConfigTesting

// Child: holds the row with key args[2] of table args[1] in folder args[0] in edit until told; the
// key field is args[3], "ID" when not given.
TALLRIC_TEST_HELPER(HoldClientTableRow)
{
    auto table = DbTest::OpenTable(args[0], args[1]);
    // The process ends with 2 when the row is missing, without printing the line its parent waits
    // for.
    if (!table->Locate(args.size() > 3 ? args[3] : QStringLiteral("ID"), {args[2].toInt()}))
        return 2;
    // Edit locks the row against other programs for as long as this process waits.
    table->Edit();
    std::cout << "locked" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    // Cancel gives up the lock without writing, so the table's bytes can be compared afterwards.
    table->Cancel();
    return 0;
}

namespace ClientConfigTesting {

TEST_F(ClientConfig, LockedGroupChangesNothing)
{
    const QByteArray before = ReadBytes(Clients + "/Cltype.DB");
    QProcess child;
    child.start(TestSupport::TestBinary(), {"--helper", "HoldClientTableRow", Clients, "Cltype.DB", "1"});
    QByteArray seen;
    // The dialog may only be tried once the child has reported its lock; otherwise the test would
    // depend on timing.
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "locked", seen)) << child.readAllStandardError().constData();
    {
        TScriptedTypeEdit dialog(Clients);
        dialog.Script = [](TScriptedTypeEdit &shown) {
            shown.NameEdit()->setText("Changed");
            shown.TryAccept();
            return shown.result();
        };
        EXPECT_FALSE(dialog.ChangeType(1));
        // The script would accept a new name, so a count of 0 shows that the lock is met before
        // the dialog opens and nobody types into a form that cannot be saved.
        EXPECT_EQ(dialog.Shown, 0);
    }
    child.write("go\n");
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(ReadBytes(Clients + "/Cltype.DB"), before);
}

// ---- the page ----

TEST_F(ClientConfig, PageNeedsAClientDatabase)
{
    // Clears the client data first, so that Create has none to work with; it must then return no
    // page and show no message box.
    FreeClData();
    TTallricForm *page = nullptr;
    const QStringList boxes = BoxesShownBy([&page] { page = TClientConfigForm::Create(nullptr); });
    EXPECT_EQ(page, nullptr);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(ClientConfig, MailingTabHiddenWithoutItsTable)
{
    QFile::remove(Clients + "/MailList.DB");
    TClData data(Options);
    TClientConfigForm page(nullptr, data, Tables);
    EXPECT_FALSE(page.MailingTabShown());
    // The groups do not depend on the mailing table: two groups with four rows each make 8.
    EXPECT_EQ(page.GroupBuf()->rowCount(), 8);
}

TEST_F(ClientConfig, GroupsShownWithTheirProductsAndANewOneAtTheEnd)
{
    TClData data(Options);
    TClientConfigForm page(nullptr, data, Tables);
    // This is a reference to the page's own rows and is read again after Add, when it holds the
    // new group as well.
    const auto &rows = page.GroupBuf()->Rows();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0].SectionName, "Bakers");
    // A product shows as two cells: its price, right-aligned with two decimals, and its name.
    const struct {
        int Row, Column;
        const char *Text;
        bool Right;
    } cells[] = {
        {1, 1, "20.00", true}, {1, 2, "Card", false},          // membership, default
        {2, 1, "2.50", true},  {2, 2, "Entrance", false},      // entrance, default
        {2, 3, "1.75", true},  {2, 4, "Monday in", false},     // entrance, Monday
        {2, 5, "", true},      {2, 6, "", false},              // no product on Tuesday
        {0, 1, "", true},      {0, 2, "", false},              // the group's own row
    };
    // One column of names and eight pairs of price and product, the default and the seven days: 1
    // + 2 * 8 = 17. Monday's pair is columns 3 and 4.
    ASSERT_EQ(page.GroupBuf()->columnCount(), 17);
    for (const auto &c : cells) {
        const QModelIndex index = page.GroupBuf()->index(c.Row, c.Column);
        EXPECT_EQ(index.data().toString(), c.Text) << c.Row << "," << c.Column;
        EXPECT_EQ(bool(index.data(Qt::TextAlignmentRole).value<int>() & Qt::AlignRight), c.Right) << c.Row << "," << c.Column;
    }
    EXPECT_EQ(page.GroupBuf()->headerData(3, Qt::Horizontal).toString(), QLocale().dayName(1, QLocale::LongFormat) + " price");
    EXPECT_EQ(rows[4].SectionName, "Zoo");
    const QModelIndex membership = page.GroupBuf()->index(1, 0);
    // The shown name is indented by at least eight blanks, but the name kept in the row is not, so
    // the cell is trimmed for the comparison.
    EXPECT_EQ(membership.data().toString().trimmed(), rows[1].SectionName);
    EXPECT_TRUE(membership.data().toString().startsWith("        "));
    EXPECT_TRUE(page.GroupBuf()->index(0, 0).data(Qt::FontRole).value<QFont>().bold());

    // The answer has to be set up before Add, which opens the modal dialog and does not return
    // until it is closed.
    TestSupport::AnswerNextModal([](QWidget *shown) {
        auto *dialog = dynamic_cast<TClientTypeEdit *>(shown);
        ASSERT_NE(dialog, nullptr);
        dialog->NameEdit()->setText("Aardvark");
        dialog->TryAccept();
    });
    page.Add();
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[8].SectionName, "Aardvark");   // at the end, not in name order
    EXPECT_EQ(rows[8].ID, rows[11].ID);
    EXPECT_EQ(page.FocusedGroup(), rows[8].ID);
}

TEST_F(ClientConfig, SwitchingListsWritesOnlyChanges)
{
    TClData data(Options);
    TClientConfigForm page(nullptr, data, Tables);
    QTreeWidget *tree = page.MailListTree();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "<EMPTY>");
    // An item without text cannot be ticked. The default list contains its number 2, but the row
    // still shows as unchecked.
    EXPECT_FALSE(tree->topLevelItem(1)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(tree->topLevelItem(0)->checkState(0), Qt::Checked);   // the default list holds 1, 2, 3
    EXPECT_EQ(tree->topLevelItem(1)->checkState(0), Qt::Unchecked);

    // Read after TClData was created, so the keys it adds to the file are already included.
    const QByteArray before = ReadBytes(SalesIniFile());
    page.SwitchMailList(1);
    page.SwitchMailList(0);
    // List 1 still holds its untidy text, so an unneeded save would tidy it and change the bytes.
    EXPECT_EQ(ReadBytes(SalesIniFile()), before);

    page.SwitchMailList(1);
    tree->topLevelItem(2)->setCheckState(0, Qt::Checked);
    page.SwitchMailList(2);
    // Item 5 has no row in the tree and still survives next to the newly ticked 3, so a change
    // must not rebuild the list from the visible rows alone.
    EXPECT_EQ(Crudini(SalesIniFile(), "SALES", "MailList1"), "3,5");
    EXPECT_EQ(tree->topLevelItem(2)->checkState(0), Qt::Unchecked);
}

TEST_F(ClientConfig, MailingItemDescriptionChanges)
{
    TClData data(Options);
    TClientConfigForm page(nullptr, data, Tables);
    QTreeWidget *tree = page.MailListTree();
    QString answer;
    // Stands in for the input box. It holds answer by reference, so each ChangeMailItem gets the
    // text set just before it.
    page.QueryItemText = [&answer](QString &text) {
        text = answer;
        return true;
    };
    tree->setCurrentItem(tree->topLevelItem(1));
    answer = "Wine club";
    page.ChangeMailItem();
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "Wine club");
    // Giving the item a text makes it tickable at once, and emptying one below takes that away
    // again.
    EXPECT_TRUE(tree->topLevelItem(1)->flags() & Qt::ItemIsUserCheckable);
    tree->setCurrentItem(tree->topLevelItem(0));
    answer = "";
    page.ChangeMailItem();
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "<EMPTY>");
    EXPECT_FALSE(tree->topLevelItem(0)->flags() & Qt::ItemIsUserCheckable);
    auto table = DbTest::OpenTable(Clients, "MailList.DB");
    ASSERT_TRUE(table->Locate("ID", {2}));
    EXPECT_EQ(table->FieldByName("Description").AsString(), "Wine club");
    ASSERT_TRUE(table->Locate("ID", {1}));
    EXPECT_EQ(table->FieldByName("Description").AsString(), "");
}

TEST_F(ClientConfig, SpecialDaysAreStoredOnce)
{
    TClData data(Options);
    TClientConfigForm page(nullptr, data, Tables);
    TYearPlanner *planner = page.YearPlanner();
    EXPECT_TRUE(planner->Flagged(12, 25));
    const QStringList boxes = BoxesShownBy([&] {
        // The rectangle is counted in days across and months down: first day, first month, number
        // of days, number of months.
        planner->SetSelection(QRect(1, 1, 3, 1));   // 1 .. 3 January
        page.MarkSpecialDays();
        // 2 and 3 January are marked already, so this selection overlaps the first; they must be
        // neither stored twice nor reported as an error.
        planner->SetSelection(QRect(2, 1, 4, 2));   // 2 .. 5 January and February
        page.MarkSpecialDays();
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_TRUE(planner->Selection().isEmpty());
    EXPECT_TRUE(planner->Flagged(2, 5));
    planner->SetSelection(QRect(30, 2, 2, 1));  // 30 and 31 February are no days
    page.MarkSpecialDays();
    EXPECT_FALSE(planner->Flagged(2, 30));
    planner->SetSelection(QRect(1, 1, 2, 1));
    page.UnmarkSpecialDays();
    EXPECT_FALSE(planner->Flagged(1, 1));

#ifdef PXDUMP_PATH
    const DbTest::TPxDump dump = DbTest::PxDump(Clients + "/SpecDays.DB");
    QStringList days;
    for (const QStringList &row : dump.Rows)
        days << row.join('/');
    // Sorted as text, so 12/25 comes before 2/2 in the expected list. January keeps 3 to 5 after 1
    // and 2 were unmarked, February has 2 to 5.
    days.sort();
    EXPECT_EQ(days, QStringList({"1/3", "1/4", "1/5", "12/25", "2/2", "2/3", "2/4", "2/5"}));
#endif
}

// Marking or unmarking several days is one change: a kill at any write leaves the days as they
// were or all of them changed; a day held by another program refuses the whole, writing nothing,
// and the planner keeps its colours and selection.
TEST_F(ClientConfig, SpecialDaysChangeWhole)
{
    const QString fixture = Dir.filePath("days");
    QDir().mkpath(fixture);
    CreateSpecialDaysTable(fixture, {{12, 25}, {1, 1}});
    // Only builds the change: the table is opened when the returned function is called, in the
    // folder it is given.
    const auto store = [](const QList<QPair<int, int>> &days, bool special) {
        return [days, special](const QString &folder) {
            auto table = DbTest::OpenTable(folder, "SpecDays.DB");
            StoreSpecialDays(*table, days, special);
        };
    };
    QTemporaryDir work;
    const auto finished = KillHarness::EachKillLeavesOldOrNew(
        fixture, work.path(),
        {{QStringLiteral("marked"), store({{1, 2}, {12, 25}, {3, 4}}, true)},
         {QStringLiteral("unmarked"), store({{1, 1}, {6, 6}, {12, 25}}, false)}},
        {QStringLiteral("SPECDAYS.DB")});
    // The table starts with 2 days. Marking adds 2 January and 4 March and finds 25 December
    // present, which makes 4; unmarking removes both days and passes over 6 June, which was never
    // there.
    EXPECT_EQ(finished.value(QStringLiteral("marked")).value(QStringLiteral("SPECDAYS.DB")).size(), 4);
    EXPECT_TRUE(finished.value(QStringLiteral("unmarked")).value(QStringLiteral("SPECDAYS.DB")).isEmpty());

    TClData data(Options);
    TClientConfigForm page(nullptr, data, Tables);
    TYearPlanner *planner = page.YearPlanner();
    auto other = DbTest::OpenTable(Clients, "SpecDays.DB");
    ASSERT_TRUE(other->Locate("Month;Day", {12, 25}));
    // Holds 25 December in edit, so one of the two selected days cannot be changed.
    other->Edit();
    planner->SetSelection(QRect(24, 12, 2, 1));   // 24 and 25 December
    const QStringList boxes = BoxesShownBy([&] { page.UnmarkSpecialDays(); });
    // Gives the row back, so the marking further down succeeds without a box.
    other->Cancel();
    EXPECT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
    EXPECT_TRUE(planner->Flagged(12, 25));
    EXPECT_FALSE(planner->Selection().isEmpty());
    planner->SetSelection(QRect(24, 12, 2, 1));
    EXPECT_TRUE(BoxesShownBy([&] { page.MarkSpecialDays(); }).isEmpty());
    EXPECT_TRUE(planner->Flagged(12, 24));
    // 25 December was there before and 24 December is new, which makes two rows and no duplicate.
    EXPECT_EQ(KillHarness::ReadTables(Clients).value(QStringLiteral("SPECDAYS.DB")).size(), 2);
}

} // namespace ClientConfigTesting
