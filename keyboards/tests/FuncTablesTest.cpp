/*
 * Checks how functions are numbered, how they and their key looks are stored, and how the selector
 * dialog shows them. FuncFolder writes rows straight into the tables, as another program would,
 * and TFuncTables or TFuncSelector then reads them; what they write is read back through tables,
 * raw bytes or Python. One number ties the parts together: internal record n is function n,
 * external ID n is 1000 + n, payment method n is 2000 + n, and a key look is filed under that
 * number. Rows added behind an open TFuncTables need a refresh before it uses them.
 */
#include "keyboards/FuncSelDlg.h"
#include "keyboards/FuncTables.h"
#include "keyboards/KeyImageFormat.h"
#include "keyboards/tests/FuncFixture.h"
#include "keyboards/tests/KbdTestSupport.h"
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"
#include "testing/KillHarness.h"
#include "testing/LogCapture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QTimer>
#include <QTreeView>

using namespace FuncTesting;

// The cases sit on the edges of the ranges: 1000, 2000 and 3000 belong to no kind, so external
// functions start at 1001 and payment methods at 2001. Only 0 means no function; a negative number
// is Other.
TEST(FuncNumbering, KindsOfTheRanges)
{
    using FuncNumbers::TKind;
    const std::pair<int, TKind> cases[] = {
        {0, TKind::None},        {1, TKind::Internal},  {999, TKind::Internal}, {1000, TKind::Other},
        {1001, TKind::External}, {1999, TKind::External}, {2000, TKind::Other}, {2001, TKind::Payment},
        {2999, TKind::Payment},  {3000, TKind::Other},   {-5, TKind::Other},
    };
    for (const auto &[number, kind] : cases)
        EXPECT_EQ(FuncNumbers::KindOf(number), kind) << number;
}

TEST(FuncNumbering, InternalNumberIsThePhysicalRecordAlsoAfterAnUnusedOne)
{
    FuncFolder folder;
    // Records 2, 4 and 5 have no name. They are left out of the list but still count, so
    // "Discount" is 6 and not 3.
    folder.AddInternal({"Open drawer", "", "Subtotal", "", "", "Discount", "Void"});
    TFuncTables tables(folder.Path());
    tables.Open();
    QList<int> numbers;
    QStringList names;
    for (const TInternalFunc &function : tables.InternalFunctions()) {
        numbers << function.Number;
        names << function.Name;
    }
    EXPECT_EQ(numbers, (QList<int>{1, 3, 6, 7}));
    EXPECT_EQ(names, (QStringList{"Open drawer", "Subtotal", "Discount", "Void"}));
    ASSERT_TRUE(tables.InternalFunction(7));
    EXPECT_EQ(tables.InternalFunction(7)->Name, QStringLiteral("Void"));
    // 8 lies behind the last record. 1007 is in the external range and must not be found as
    // internal function 7.
    EXPECT_FALSE(tables.InternalFunction(8));
    EXPECT_FALSE(tables.InternalFunction(1007));
}

TEST(FuncLooks, DeletedMarkInAnyCaseAndColourText)
{
    // Case and surrounding blanks do not matter, but the mark has to be complete with its # sign.
    for (const char *text : {"#DELETED", "#deleted", "#Deleted", " #deleted "})
        EXPECT_TRUE(IsFuncDeletedMark(QString::fromLatin1(text))) << text;
    for (const char *text : {"", "00000000", "#DELETE", "DELETED"})
        EXPECT_FALSE(IsFuncDeletedMark(QString::fromLatin1(text))) << text;
    EXPECT_EQ(FuncColorOfText(QStringLiteral("000000FF")), QColor(255, 0, 0));   // 00BBGGRR
    // The deleted mark stands in the colour field, so it also gets read as a colour; it then gives
    // black.
    EXPECT_EQ(FuncColorOfText(QStringLiteral("#DELETED")), QColor(0, 0, 0));
    // Red comes last in the text: 12, 34, 56 is written as 56, 34, 12 behind the leading 00.
    EXPECT_EQ(FuncColorText(QColor(0x12, 0x34, 0x56)), QStringLiteral("00563412"));
}

TEST(FuncLooks, DescriptionIsEscapedAndPlain)
{
    // The accented letter and the tab are dropped, markup characters are escaped, and CR LF
    // becomes a single <br>. The expected text has no closing html tag.
    EXPECT_EQ(FuncDescriptionHtml(QStringLiteral("Caf\u00e9 <b>&\r\nline\ttwo")),
              QStringLiteral("<html>Caf &lt;b&gt;&amp;<br>linetwo"));
    EXPECT_EQ(FuncCaptionLine(QStringLiteral("Two\r\nlines")), QStringLiteral("Two lines"));
}

TEST(FuncLooks, PictureStoredAsBitmapStreamAndClearedAsEmpty)
{
    FuncFolder folder;
    TFuncTables tables(folder.Path());
    tables.Open();
    // 200 by 150 is chosen for its size: a picture this large must still be stored as a bitmap.
    tables.StoreLook(12, QStringLiteral("Big"), QStringLiteral("00FFFFFF"), QStringLiteral("00000000"), FuncSamplePicture(200, 150));
    auto look = tables.Look(12);
    ASSERT_TRUE(look);
    // Larger than the key-image library's bitmap limit, and still a bitmap stream, never JPEG.
    EXPECT_EQ(KeyImageFormat::FormOf(look->Image), KeyImageFormat::TBlobForm::Bitmap);
    EXPECT_EQ(FuncImagePicture(look->Image, 12).size(), QSize(200, 150));

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("look.bmp")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(look->Image);
    file.close();
    // A second, independent reader opens the stored bytes as a file. The red pixel at 0, 0 comes
    // from FuncSamplePicture and shows that neither the rows nor the colour channels were swapped.
    EXPECT_EQ(RunPython(QStringLiteral("import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load(); "
                                       "print(im.format, im.size, im.getpixel((0, 0)))"),
                        {file.fileName()}),
              QStringLiteral("BMP (200, 150) (255, 0, 0)"));

    // Storing under the same number again replaces the look; a null image empties the picture
    // field and does not keep the old picture.
    tables.StoreLook(12, QStringLiteral("Big"), QStringLiteral("00FFFFFF"), QStringLiteral("00000000"), QImage());
    look = tables.Look(12);
    ASSERT_TRUE(look);
    EXPECT_TRUE(look->Image.isEmpty());
}

TEST(FuncLooks, UnreadablePictureIsNoneAndLogged)
{
    // Has to exist before the call, so that the line logged by it is caught.
    TestSupport::LogCapture log;
    // The bytes begin like a bitmap but can not be decoded. The result is a null image and no
    // exception; the number passed in appears in the log line.
    EXPECT_TRUE(FuncImagePicture(QByteArray("BMgarbage-garbage-garbage"), 1005).isNull());
    EXPECT_TRUE(log.Lines().join('\n').contains(QStringLiteral("function 1005")));
}

TEST(FuncExternal, NewIdIsHighestPlusOne)
{
    FuncFolder folder;
    TFuncTables tables(folder.Path());
    tables.Open();
    TExternalFunc function;
    function.Name = QStringLiteral("Report");
    // An empty table gives the first ID, 1.
    EXPECT_EQ(tables.AddExternal(function), 1);
    folder.AddExternal(9, QStringLiteral("Nine"));
    folder.AddExternal(4, QStringLiteral("Four"));   // the last row is not the highest
    // The rows 9 and 4 were written through another TTable, so the open one is refreshed before it
    // looks for the highest ID.
    tables.ExtFunc().Refresh();
    // 9 + 1 = 10; counting on from the last row would give 5, and from the function added here 2.
    EXPECT_EQ(tables.AddExternal(function), 10);
    EXPECT_EQ(folder.ExternalIds(), (QList<int>{1, 9, 4, 10}));
}

// An external function and its key look are written together or not at all: a look the table can
// not take stops the function too, and a writer ended at any write of an add, a change or a
// delete leaves the function with its own look, or neither.
TEST(FuncExternal, FunctionAndKeyLookAreOneChange)
{
    FuncFolder folder;
    TExternalFunc function;
    function.Name = QStringLiteral("Backup");
    {
        // The inner block closes these tables before the harness works with the folder.
        TFuncTables tables(folder.Path());
        tables.Open();
        // A caption the table's code page can not hold.
        const TFuncKeyLook refused{QString::fromUtf8("Key \u4E2D"), QStringLiteral("00FFFFFF"), QStringLiteral("00000000"), QImage()};
        EXPECT_THROW(tables.AddExternal(function, &refused), EDatabaseError);
        // The function itself was valid; it is missing because its look was refused.
        EXPECT_EQ(folder.ExternalIds(), QList<int>());
    }
    QTemporaryDir work;
    // The lambda adds, changes and deletes one function in the folder it is given. It is run
    // several times, ended before a different write, and the folders left behind are collected in
    // runs.
    const auto runs = KillHarness::AtEveryWrite(folder.Path(), work.path(), [&](const QString &copy) {
        TFuncTables tables(copy);
        tables.Open();
        const TFuncKeyLook look{QStringLiteral("Back\r\nup"), QStringLiteral("0000FF00"), QStringLiteral("00000000"), FuncSamplePicture(8, 8)};
        const int id = tables.AddExternal(function, &look);
        const TFuncKeyLook changed{QStringLiteral("Saved"), QStringLiteral("0000FF00"), QStringLiteral("00000000"), QImage()};
        TExternalFunc renamed = function;
        renamed.ID = id;
        renamed.Name = QStringLiteral("Saved");
        tables.StoreExternal(renamed, &changed);
        tables.DeleteExternal(id);
    });
    // Three changes need at least three writes; fewer runs would mean that the kills did not reach
    // them all.
    ASSERT_GE(runs.size(), 3u);
    QStringList folders;
    for (const auto &run : runs) {
        // Recovery has to come before reading: it settles a change that was cut off, and the check
        // is about what a program opening the folder afterwards would find.
        TableChanges::RecoverFolder(run.Folder);   // the next open
        folders << run.Folder;
    }
    const auto seen = KillHarness::ReadTables(folders);
    for (size_t i = 0; i < seen.size(); ++i) {
        // The tables are looked up by upper-case names, although the file is called ExtFunc.dbf.
        const QStringList functions = seen[i].value(QStringLiteral("EXTFUNC.DBF")), looks = seen[i].value(QStringLiteral("FUNCIMG.DBF"));
        // Neither, or the function with its own look: both as added, or both as saved.
        const bool pair = functions.size() == looks.size() && functions.size() <= 1
                          && (functions.isEmpty() || functions.first().contains(QStringLiteral("Saved")) == looks.first().contains(QStringLiteral("Saved")));
        EXPECT_TRUE(pair) << "killed before write " << runs[i].KilledBefore << ": " << functions.join(u';').toStdString() << " / "
                          << looks.join(u';').toStdString();
    }
    // The last run got through to the delete, so no function is left.
    EXPECT_TRUE(seen.back().value(QStringLiteral("EXTFUNC.DBF")).isEmpty());
}

// A name, module, parameter text or caption longer than its field is refused whole, naming the
// field: no function and no look is written, on adding or changing.
TEST(FuncExternal, TextsLongerThanTheirFieldsAreRefusedAndNothingIsWritten)
{
    FuncFolder folder;
    folder.AddExternal(3, QStringLiteral("Backup"));
    folder.AddLook(1003, QStringLiteral("Back"));
    TFuncTables tables(folder.Path());
    tables.Open();
    // Compares the raw files, so a changed header or a row left behind shows up even where reading
    // the rows would not reveal it.
    const auto bytes = [&] { return KbdTest::TableBytes(folder.Path(), {"ExtFunc.dbf", "FUNCIMG.DBF"}); };
    const QByteArray before = bytes();
    // A copy of the stored function, and so a valid one with ID 3. The cases below spoil one text
    // at a time, which leaves a single field to blame.
    TExternalFunc backup = *tables.ExternalFunction(3);
    const TFuncKeyLook look{QStringLiteral("Back"), QStringLiteral("00FFFFFF"), QStringLiteral("00000000"), QImage()};
    const TFuncKeyLook longLook{QString(33, u't'), QStringLiteral("00FFFFFF"), QStringLiteral("00000000"), QImage()};
    // Takes a pointer to member, so one helper can make the name, the module or the parameters too
    // long while the rest of the function stays valid.
    const auto with = [&](QString TExternalFunc::*text, int length) {
        TExternalFunc function = backup;
        function.*text = QString(length, u'x');
        return function;
    };
    // The write is kept as a function so that it runs inside the loop's try block; field is the
    // name the error message has to begin with.
    struct Case {
        const char *name;
        std::function<void()> write;
        const char *field;
    };
    const Case cases[] = {
        {"new name", [&] { tables.AddExternal(with(&TExternalFunc::Name, 33), &look); }, "C_NAME"},
        {"new module", [&] { tables.AddExternal(with(&TExternalFunc::Module, 255), &look); }, "C_PATH"},
        {"new parameters", [&] { tables.AddExternal(with(&TExternalFunc::Params, 255), &look); }, "C_PARAMS"},
        {"new caption", [&] { tables.AddExternal(backup, &longLook); }, "TITLE"},
        {"changed name", [&] { tables.StoreExternal(with(&TExternalFunc::Name, 33), &look); }, "C_NAME"},
        {"changed caption", [&] { tables.StoreExternal(backup, &longLook); }, "TITLE"},
        {"look alone", [&] { tables.StoreLook(9, longLook.Title, look.BColor, look.FColor, QImage()); }, "TITLE"},
    };
    for (const Case &c : cases) {
        try {
            c.write();
            // Reached only if the write did not throw. It records the failure without leaving the
            // test, so the other cases still run.
            ADD_FAILURE() << c.name << ": written";
        } catch (const Exception &error) {
            EXPECT_TRUE(error.Message().startsWith(QString::fromLatin1(c.field) + QStringLiteral(" holds at most "))) << c.name << ": " << error.what();
        }
        // Checked after each case, so the failure names the write that touched the files.
        EXPECT_EQ(bytes(), before) << c.name;
    }
    EXPECT_EQ(folder.ExternalIds(), QList<int>{3});
}

TEST(FuncInterop, TablesReadBackWithDbfread)
{
    FuncFolder folder;
    {
        // The block ends before Python starts, so the tables are closed when the files are read
        // from outside.
        TFuncTables tables(folder.Path());
        tables.Open();
        TExternalFunc function;
        function.Name = QStringLiteral("Backup");
        function.Module = QStringLiteral("backup.so");
        function.Params = QStringLiteral("-q");
        function.WaitFor = true;
        function.Description = QStringLiteral("Copies the day\r\nto the server");
        const int id = tables.AddExternal(function);
        // The look is filed under the function number and not the ID: ID 1 gives 1001, the number
        // the script prints.
        tables.StoreLook(1000 + id, QStringLiteral("Back\r\nup"), QStringLiteral("0000FF00"), QStringLiteral("00000000"),
                         FuncSamplePicture(20, 10));
    }
    // Prints one line per record. The description and the caption go through repr, so that their
    // CR LF can be compared as visible text.
    const QString script = QStringLiteral(
        "import sys, io\n"
        "from dbfread import DBF\n"
        "from PIL import Image\n"
        // dbfread reads a dBASE IV memo block's length as the text's, so 8 bytes of the block's
        // padding follow the text.
        "for r in DBF(sys.argv[1] + '/ExtFunc.dbf'):\n"
        "    print(r['ID'], r['C_NAME'], r['C_PATH'], r['C_PARAMS'], r['L_WAIT'], r['L_CLOSEDB'], repr(r['DESCRIPT'].rstrip('\\x00')))\n"
        "for r in DBF(sys.argv[1] + '/FUNCIMG.DBF', raw=False):\n"
        "    im = Image.open(io.BytesIO(r['B_IMAGE32']))\n"
        "    print(r['N_FUNC'], repr(r['TITLE']), r['BCOLOR'], r['FCOLOR'], im.format, im.size)\n");
    EXPECT_EQ(RunPython(script, {folder.Path()}),
              QStringLiteral("1 Backup backup.so -q True False 'Copies the day\\r\\nto the server'\n"
                             "1001 'Back\\r\\nup' 0000FF00 00000000 BMP (20, 10)"));
}

// Internal: 1 "Open drawer", 2 unused, 3 "Subtotal" (key look "Sub\r\ntotal", red text and a
// picture), 4 "Void" (look deleted). External: 5 "Backup". Payments: 1 "Cash", 2 "Card" (deleted),
// 3 "Voucher" (look deleted).
class FuncSelectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The nameless second record uses up number 2, which makes "Subtotal" 3 and "Void" 4, the
        // numbers used for the looks below.
        Folder.AddInternal({"Open drawer", "", "Subtotal", "Void"}, QStringLiteral("What it does"));
        Folder.AddExternal(5, QStringLiteral("Backup"));
        Folder.AddLook(3, QStringLiteral("Sub\r\ntotal"), QStringLiteral("000000FF"), FuncImageBlob(FuncSamplePicture(30, 30)));
        // Written in lower case, so the tree also depends on the mark being recognised in any
        // case.
        Folder.AddLook(4, QStringLiteral("Void"), QStringLiteral("#deleted"));
        Payments = Folder.AddPaymentMethods();
    }
    // Lists the two levels of the tree in display order, with children indented by two blanks. It
    // reads the model, so the dialog need not be shown.
    QStringList TreeTexts(TFuncSelector &selector) const
    {
        QStringList texts;
        QAbstractItemModel *model = selector.Tree->model();
        for (int root = 0; root < model->rowCount(); ++root) {
            const QModelIndex rootIndex = model->index(root, 0);
            texts << rootIndex.data().toString();
            for (int row = 0; row < model->rowCount(rootIndex); ++row)
                texts << QStringLiteral("  ") + model->index(row, 0, rootIndex).data().toString();
        }
        return texts;
    }
    FuncFolder Folder;
    // Selectors get the bare pointer; the list stays alive because the fixture outlives the
    // selector made in a test.
    std::unique_ptr<TPaymentList> Payments;
};

TEST_F(FuncSelectorTest, TreeLeavesDeletedFunctionsOutAndIsLoadedOnce)
{
    TFuncSelector selector(nullptr, Folder.Path(), Payments.get(), 1);
    // "Void" and "Voucher" are missing because their looks carry the deleted mark, "Card" because
    // its payment row is deleted. The unused record 2 does not appear either.
    const QStringList expected{"Internal functions", "  Open drawer", "  Subtotal", "External functions", "  Backup",
                               "Payment methods", "  Cash"};
    EXPECT_EQ(TreeTexts(selector), expected);
    // Deleted after the dialog was made: still listed until the dialog is made again.
    TFuncTables tables(Folder.Path());
    tables.Open();
    // "Open drawer" has no look row at this point, so marking it works without an existing one.
    tables.MarkDeleted(1);
    EXPECT_EQ(TreeTexts(selector), expected);
    TFuncSelector again(nullptr, Folder.Path(), Payments.get(), 1);
    EXPECT_FALSE(TreeTexts(again).contains(QStringLiteral("  Open drawer")));
}

TEST_F(FuncSelectorTest, NamesAndKeyLooks)
{
    TFuncSelector selector(nullptr, Folder.Path(), Payments.get(), 1);
    const QColor window = QApplication::palette().color(QPalette::Base);
    const QColor text = QApplication::palette().color(QPalette::Text);

    // Filled beforehand, so that the check proves the call empties it and does not merely leave it
    // alone.
    QString description = QStringLiteral("left over");
    EXPECT_EQ(selector.GetFunctionName(0, description), QString());
    EXPECT_TRUE(description.isEmpty());
    // 1500 lies in the external range but no such function exists, so its number serves as the
    // name and the look is reset to the palette's colours.
    EXPECT_EQ(selector.GetFunctionName(1500), QStringLiteral("1500"));
    EXPECT_EQ(selector.FuncBColor, window);
    EXPECT_EQ(selector.FuncTitle, QString());

    // Besides returning the name, the call leaves the caption, colours and picture of the key look
    // in the selector's Func members, where the next call replaces them.
    EXPECT_EQ(selector.GetFunctionName(3, description), QStringLiteral("Subtotal"));
    EXPECT_EQ(description, QStringLiteral("What it does"));
    EXPECT_EQ(selector.FuncTitle, QStringLiteral("Sub\r\ntotal"));
    EXPECT_EQ(selector.FuncFColor, QColor(255, 0, 0));
    EXPECT_EQ(selector.FuncBitmap.size(), QSize(30, 30));
    EXPECT_EQ(selector.GetFunctionName(1005), QStringLiteral("Backup"));
    EXPECT_EQ(selector.GetFunctionName(2001), QStringLiteral("Cash"));
    // A deleted payment method is left out of the tree but still has its name, so a key that
    // already uses it can be labelled.
    EXPECT_EQ(selector.GetFunctionName(2003), QStringLiteral("Voucher"));

    // An empty caption gives the reset look, whatever colours and picture the row holds.
    TFuncTables tables(Folder.Path());
    tables.Open();
    // Stored after the selector was made and still seen by it: the look is read at the call,
    // unlike the tree, which keeps its first contents.
    tables.StoreLook(3, QString(), QStringLiteral("000000FF"), QStringLiteral("000000FF"), FuncSamplePicture(8, 8));
    EXPECT_EQ(selector.GetFunctionName(3), QStringLiteral("Subtotal"));
    EXPECT_EQ(selector.FuncBColor, window);
    EXPECT_EQ(selector.FuncFColor, text);
    EXPECT_TRUE(selector.FuncBitmap.isNull());
}

TEST_F(FuncSelectorTest, PaymentModeZeroHasNoPaymentMethods)
{
    TFuncSelector selector(nullptr, Folder.Path(), Payments.get(), 0);
    EXPECT_FALSE(selector.HasPaymentRoot());
    // "Cash" is in the payment list handed over, but with mode 0 its number is treated as unknown
    // and shown as digits.
    EXPECT_EQ(selector.GetFunctionName(2001), QStringLiteral("2001"));
    EXPECT_FALSE(TreeTexts(selector).contains(QStringLiteral("Payment methods")));
}

TEST_F(FuncSelectorTest, SelectAnswersAFunctionOnly)
{
    TFuncSelector selector(nullptr, Folder.Path(), Payments.get(), 1);
    // Queued before SelectFunction, which blocks in its own event loop; the timer fires once that
    // loop runs.
    QTimer::singleShot(0, &selector, [&selector] {
        selector.Tree->setCurrentIndex(selector.Tree->model()->index(0, 0));   // a root
        // A root stands for no function, so the dialog has to stay open after this attempt.
        selector.TrySelect();
        EXPECT_TRUE(selector.isVisible());
        ASSERT_TRUE(selector.FocusNumber(1005));
        selector.TrySelect();
    });
    // 3 is only the number focused at the start; the answer is the one chosen in the dialog.
    EXPECT_EQ(selector.SelectFunction(3), 1005);
    QTimer::singleShot(0, &selector, [&selector] {
        EXPECT_EQ(selector.SelectedNumber(), 3);   // focused on the number given
        selector.reject();
    });
    // Cancelling answers 0, the number of no function, and not the 3 that was passed in.
    EXPECT_EQ(selector.SelectFunction(3), 0);
}
