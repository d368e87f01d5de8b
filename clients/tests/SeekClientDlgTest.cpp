/*
 * Drives the client search dialog against a small clients table, mostly without showing it: a test
 * sets criteria in the edit boxes, calls FindNow and compares the client IDs in the result rows.
 * The text and birthday parsing beneath it is checked on its own first. Further tests cover
 * stopping a scan, rows added by another program, and the modal use through Seek and SeekMultiple.
 * Modal calls block, so their answer has to be queued with AnswerNextModal beforehand. The last
 * test goes the whole way through a loaded C library and the exported seek.
 */
#include "clients/SeekClientDlg.h"
#include "clients/ClientsModule.h"
#include "clients/tests/ClientTablesWriter.h"
#include "foundation/DateTimeFormat.h"
#include "platform/db/Session.h"
#include "testing/ModalAnswer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLibrary>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace SeekClientTesting {

// Clients spread over the criteria: surnames with blanks, phones with and without dashes and
// brackets, birthdays in two centuries, two companies and one deleted client.
class SeekClients : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Data = Dir.path();
        CreateClientsTable(Data);
        // The rows are chosen to be confused with each other. Clients 1 and 2 have the same phone
        // digits written differently and were born on a 5th in years ending in 80, a century
        // apart. Client 6 shares the birthday and the start of the surname with client 1, so it
        // would turn up in several results if deleted clients were not skipped. Sex 2 marks the
        // companies.
        AppendClients(Data, {
            {.ID = 1, .FirstName = "Ann", .Name = "Van Dam", .City = "Gent", .Country = 1, .Sex = 0, .Birth = QDate(1980, 3, 5),
             .Phone = "(09) 123-45-67"},
            {.ID = 2, .FirstName = "Bert", .Name = "Vandenberg", .City = "Brugge", .Country = 2, .Sex = 1,
             .Birth = QDate(2080, 7, 5), .Phone = "091234567"},
            {.ID = 3, .FirstName = "Cas", .Name = "Van Acker", .Sex = 1, .Birth = QDate(1979, 3, 12), .GSM = "0470-11-22-33"},
            {.ID = 4, .FirstName = "Dirk", .Name = "Dam Bouw", .Sex = 2, .Group = 4},
            {.ID = 5, .FirstName = "Eva", .Name = "Vanhoof Verhuur", .Sex = 2, .Group = 4},
            {.ID = 6, .FirstName = "Fien", .Name = "Van Damme", .Sex = 0, .Birth = QDate(1980, 3, 5), .Deleted = true},
        });
        CreateReferenceTable(Data, "Countrys.DB", {{1, "Belgium"}, {2, "France"}});
        CreateClientGroupTable(Data, {{4, "Companies"}, {1, "Regular"}});
        // The birthday box expects the program's own date separator, so it is read here instead of
        // being assumed to be a slash.
        Separator = ProgramFormatSettings().DateSeparator;
    }
    // The IDs found for the criteria the test sets on a fresh dialog.
    QList<int> Found(const std::function<void(TSeekClientDlg &)> &criteria)
    {
        // A new dialog for each call keeps criteria of one search from leaking into the next. The
        // IDs come in the order of the result rows, so comparisons check the order too.
        TSeekClientDlg dialog(nullptr, Data);
        criteria(dialog);
        dialog.FindNow();
        QList<int> ids;
        for (int row = 0; row < dialog.ResultCount(); ++row)
            ids << dialog.ResultClientID(row);
        return ids;
    }
    // Lets the cases be written with slashes and turns them into what a user would type under the
    // current settings.
    QString Birthday(const QString &text) const { return QString(text).replace(u'/', Separator); }

    QTemporaryDir Dir;
    QString Data;
    QChar Separator;
};

TEST(SeekTexts, Normalised)
{
    // Str2SeekStr drops blanks and makes capitals, accented letters included, but keeps brackets
    // and dashes. NumStr2SeekStr removes those too, leaving the digits of a phone number.
    EXPECT_EQ(Str2SeekStr("va nd"), "VAND");
    EXPECT_EQ(Str2SeekStr(" (09)-1 "), "(09)-1");
    EXPECT_EQ(NumStr2SeekStr(" (09) 123-45 "), "0912345");
    EXPECT_EQ(Str2SeekStr("één"), "ÉÉN");

    struct Case { const char *text; int day, month, year; };
    // A piece that is missing, blank or not a number becomes 0, meaning that it sets no condition.
    // Blanks separate as well as the given separator does, as in 5 3 80. The year is kept as
    // typed: 80 stays 80 and is not turned into 1980.
    const Case cases[] = {{"5", 5, 0, 0}, {"5/3", 5, 3, 0}, {"5/3/80", 5, 3, 80}, {"/3/1980", 0, 3, 1980},
                          {" / /80", 0, 0, 80}, {"x/3/y", 0, 3, 0}, {"5 3 80", 5, 3, 80}, {"", 0, 0, 0}};
    for (const Case &c : cases) {
        TClientSeekValues values;
        values.SetBirthday(QString::fromUtf8(c.text), u'/');
        EXPECT_EQ(values.BirthDay, c.day) << c.text;
        EXPECT_EQ(values.BirthMonth, c.month) << c.text;
        EXPECT_EQ(values.BirthYear, c.year) << c.text;
    }
}

TEST_F(SeekClients, CriteriaFindTheirClients)
{
    // Blanks typed anywhere in a name; the deleted Van Damme is never found.
    EXPECT_EQ(Found([](TSeekClientDlg &d) { d.SurnameEdit()->setText("va nd"); }), (QList<int>{1, 2}));
    // Criteria are combined, so all that are filled in must hold: of the two surnames only Ann's
    // first name fits.
    EXPECT_EQ(Found([](TSeekClientDlg &d) { d.SurnameEdit()->setText("van d"); d.NameEdit()->setText("a"); }), QList<int>{1});
    // Phones match with or without dashes and brackets.
    EXPECT_EQ(Found([](TSeekClientDlg &d) { d.PhoneEdit()->setText("(09)123-45"); }), (QList<int>{1, 2}));
    EXPECT_EQ(Found([](TSeekClientDlg &d) { d.GSMEdit()->setText("0470 11"); }), QList<int>{3});
    EXPECT_EQ(Found([](TSeekClientDlg &d) { d.PlaceEdit()->setText("gen"); }), QList<int>{1});
    // The country is matched without regard to case: the table holds France.
    EXPECT_EQ(Found([](TSeekClientDlg &d) { d.CountryBox()->setCurrentText("france"); }), QList<int>{2});
    EXPECT_EQ(Found([](TSeekClientDlg &d) { d.ClientTypeBox()->setCurrentText("Companies"); }), (QList<int>{4, 5}));
    // Both sexes checked, or none, finds companies too; one of them only that sex.
    EXPECT_EQ(Found([](TSeekClientDlg &d) { d.MaleBox()->setChecked(true); d.FemaleBox()->setChecked(true); }),
              (QList<int>{1, 2, 3, 4, 5}));
    // Client 6 has the same sex value as client 1, but is deleted and stays out.
    EXPECT_EQ(Found([](TSeekClientDlg &d) { d.FemaleBox()->setChecked(true); }), QList<int>{1});
    EXPECT_EQ(Found([](TSeekClientDlg &d) { d.CompanyBox()->setChecked(true); }), (QList<int>{4, 5}));
}

TEST_F(SeekClients, BirthdayPieces)
{
    struct Case { const char *text; QList<int> ids; };
    // Each piece narrows on its own. A two-digit year matches any century, so //80 finds 1980 and
    // 2080, while //1980 finds client 1 alone. The 5th gives clients 1 and 2, and March gives 1
    // and 3.
    const Case cases[] = {{"5", {1, 2}}, {"5/3", {1}}, {"/3", {1, 3}}, {"//80", {1, 2}}, {"//1980", {1}}, {"12/3/79", {3}}};
    for (const Case &c : cases)
        EXPECT_EQ(Found([&](TSeekClientDlg &d) { d.BirthdayEdit()->setText(Birthday(QString::fromLatin1(c.text))); }), c.ids)
            << c.text;

    // The same dialog: a birthday, then the box emptied, imposes nothing the second time.
    TSeekClientDlg dialog(nullptr, Data);
    dialog.BirthdayEdit()->setText("5");
    dialog.FindNow();
    EXPECT_EQ(dialog.ResultCount(), 2);
    // Guards against a criterion left over from the previous search: with nothing set, the five
    // clients that are not deleted must come back.
    dialog.BirthdayEdit()->clear();
    dialog.FindNow();
    EXPECT_EQ(dialog.ResultCount(), 5);
    // A company seek empties and disables the birthday.
    dialog.BirthdayEdit()->setText("5");
    dialog.CompanyBox()->setChecked(true);
    EXPECT_TRUE(dialog.BirthdayEdit()->text().isEmpty());
    EXPECT_FALSE(dialog.BirthdayEdit()->isEnabled());
    // Column 8 changes its heading with the kind of client sought, so the model has to follow the
    // company box at once, without a new search.
    EXPECT_EQ(dialog.ResultGrid()->model()->headerData(8, Qt::Horizontal).toString(), "VAT Number");
}

TEST_F(SeekClients, StopEndsTheScanAndMissingTablesDisableTheSeek)
{
    TSeekClientDlg dialog(nullptr, Data);
    int calls = 0;
    // The callback runs during FindNow and stops the scan from inside it. No criteria are set, so
    // both rows examined by then count as results.
    dialog.OnProgress = [&](int) {
        if (++calls == 2)
            dialog.StopSeek();
    };
    dialog.FindNow();
    EXPECT_EQ(dialog.ResultCount(), 2);   // rows 1 and 2 examined
    // Once the scan has ended there is nothing to stop, also when it was ended early.
    EXPECT_FALSE(dialog.StopButton()->isEnabled());

    TSeekClientDlg nowhere(nullptr, Dir.filePath("missing"));
    EXPECT_FALSE(nowhere.FindButton()->isEnabled());
    // The disabled button does not prevent a direct call, so FindNow itself has to cope with a
    // table that could not be opened.
    nowhere.FindNow();
    EXPECT_EQ(nowhere.ResultCount(), 0);
}

// A till adds a client while the dialog is open: its write is a plain write of the table's files in
// place, with the rows as they stand after it (made in a folder beside them).
TEST_F(SeekClients, FindsAClientAddedMeanwhileByAnotherProgram)
{
    // The same dialog is used before and after the write, so the second search shows whether it
    // notices new rows in a table it already used.
    TSeekClientDlg dialog(nullptr, Data);
    dialog.SurnameEdit()->setText("va nd");
    dialog.FindNow();
    ASSERT_EQ(dialog.ResultCount(), 2);

    QTemporaryDir after;
    const QDir live(Data);
    // Takes along the files that share the table's base name, so that the copy can be opened and
    // extended like the original.
    const QStringList files = live.entryList({"Cliens.*"}, QDir::Files);
    for (const QString &file : files)
        ASSERT_TRUE(QFile::copy(live.filePath(file), QDir(after.path()).filePath(file)));
    AppendClients(after.path(), {{.ID = 7, .FirstName = "Gust", .Name = "Van Dorp", .Sex = 1}});
    for (const QString &file : QDir(after.path()).entryList({"Cliens.*"}, QDir::Files)) {
        QFile source(QDir(after.path()).filePath(file)), target(live.filePath(file));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        // ReadWrite opens the existing file without emptying it, and the new bytes go over the old
        // ones. Replacing the file by a renamed copy would not test the same thing, as a handle
        // already open could keep pointing at the old file.
        ASSERT_TRUE(target.open(QIODevice::ReadWrite));
        ASSERT_EQ(target.write(source.readAll()), source.size());
        // Cuts off what would remain of the old contents if a file had become shorter. Both files
        // are closed at the end of each pass, before the dialog searches again.
        ASSERT_TRUE(target.resize(source.size()));
    }

    dialog.FindNow();
    QList<int> ids;
    for (int row = 0; row < dialog.ResultCount(); ++row)
        ids << dialog.ResultClientID(row);
    EXPECT_EQ(ids, (QList<int>{1, 2, 7}));
}

TEST_F(SeekClients, SingleAndMultipleMode)
{
    TSeekClientDlg single(nullptr, Data);
    // Must be queued before Seek, which does not return until the dialog is closed. SelectClient
    // inside the answer is what closes it.
    TestSupport::AnswerNextModal([&](QWidget *) {
        single.SurnameEdit()->setText("vandenb");
        single.FindNow();
        // The test picks no row itself; the single hit, VANDENBERG, is enough to enable the button
        // and to be the client returned.
        ASSERT_TRUE(single.SelectButton()->isEnabled());
        single.SelectClient();
    });
    EXPECT_EQ(single.Seek(), 2);
    // ClientName gives the first name here, while the sale info joins surname and first name.
    EXPECT_EQ(single.ClientName(), "Bert");
    TClientSaleInfo info;
    single.GetSelectedInfo(info);
    EXPECT_EQ(info.ID, 2);
    EXPECT_EQ(info.Name, "Vandenberg Bert");

    TSeekClientDlg multi(nullptr, Data);
    TestSupport::AnswerNextModal([&](QWidget *) {
        multi.SurnameEdit()->setText("van");
        multi.FindNow();
        multi.ResultGrid()->selectAll();
        multi.SelectClient();
    });
    // The list starts with an ID that the search does not find, to show that SeekMultiple adds to
    // the caller's list and does not replace it. Sorting makes the comparison independent of the
    // order in which the selection is added.
    QList<int> chosen{9};
    EXPECT_TRUE(multi.SeekMultiple(chosen));
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(chosen, (QList<int>{1, 2, 3, 5, 9}));

    TSeekClientDlg closed(nullptr, Data);
    // Closing without a choice gives false and leaves the caller's list as it was.
    TestSupport::AnswerNextModal([&](QWidget *) { closed.reject(); });
    QList<int> none;
    EXPECT_FALSE(closed.SeekMultiple(none));
    EXPECT_TRUE(none.isEmpty());
}

// A plug-in library calls the exported seek for companies; Cancel gives 0.
TEST_F(SeekClients, PluginSeeksCompanies)
{
    RegisterClientsModule();
    TDatabase clients;   // the export's dialog opens the client database by its name
    clients.SetDatabaseName("KMData");
    clients.SetParam("PATH", Data);
    clients.Open();
    QLibrary plugin(QStringLiteral(TEST_SEEK_PLUGIN));
    ASSERT_TRUE(plugin.load()) << plugin.errorString().toStdString();
    using TSeekCompany = int32_t (*)(void *);
    // The library is built as C, so its function is found under its plain name. The pointer type
    // has to repeat the C signature exactly, since the compiler cannot check it across resolve.
    const auto seek = reinterpret_cast<TSeekCompany>(plugin.resolve("TestSeekCompany"));
    ASSERT_TRUE(seek);
    QList<int> offered;
    TestSupport::AnswerNextModal([&](QWidget *shown) {
        // The dialog is created behind the exported function, so the test can reach it only as the
        // modal widget shown.
        auto &dialog = *static_cast<TSeekClientDlg *>(shown);
        EXPECT_TRUE(dialog.CompanyBox()->isChecked());
        // The plug-in asks for companies by passing 1, which checks the box and hides it, so the
        // user cannot widen the search to other clients.
        EXPECT_TRUE(dialog.CompanyBox()->isHidden());
        dialog.FindNow();
        for (int row = 0; row < dialog.ResultCount(); ++row)
            offered << dialog.ResultClientID(row);
        // Row 1 is the second result, client 5. Choosing it instead of the first shows that the
        // returned ID follows the selected row.
        dialog.ResultGrid()->setCurrentIndex(dialog.ResultGrid()->model()->index(1, 0));
        dialog.SelectClient();
    });
    EXPECT_EQ(seek(nullptr), 5);
    EXPECT_EQ(offered, (QList<int>{4, 5}));
    TestSupport::AnswerNextModal([](QWidget *shown) { static_cast<QDialog *>(shown)->reject(); });
    EXPECT_EQ(seek(nullptr), 0);
}

} // namespace SeekClientTesting
