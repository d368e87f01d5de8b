#include "foundation/KeyGen.h"
#include "platform/db/tests/DbTestUtil.h"
#include "products/tests/ProductTables.h"
#include "promotions/VoucherTypes.h"
#include "promotions/rules/PromoRuleTables.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

class TVoucherTypesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateVoucherTypesTable(Dir.path());
        CreateKeyGenTable(Dir.path());
        KeyGen = std::make_unique<TKeyGen>(Dir.path());
    }
    QTemporaryDir Dir;
    std::unique_ptr<TKeyGen> KeyGen;
};

TEST_F(TVoucherTypesTest, StoredTypesReadBackThroughAnIndependentReaderAndTheListIsReadOnce)
{
    TDmPromoVoucherData data(Dir.path(), KeyGen.get());
    const int gift = data.SaveVoucherType(QStringLiteral("Gift"), true);
    const int book = data.SaveVoucherType(QStringLiteral("Book"), true);
    EXPECT_NE(gift, book);
    data.SaveVoucherType(QStringLiteral("Gift card"), false, gift);
    const int gone = data.SaveVoucherType(QStringLiteral("Old"), true);
    data.DeleteVoucherType(gone);
    EXPECT_EQ(data.Rows().Count(), 2);
    EXPECT_EQ(data.VoucherTypeList.Count(), 0);   // loaded when the module was made

    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import dbfread,sys\nfor r in dbfread.DBF(sys.argv[1]): print(r['ID'], r['NAME'])"),
                  Dir.filePath(QStringLiteral("rtVoucherTypes.DBF"))});
    ASSERT_TRUE(reader.waitForFinished());
    EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(),
              QStringLiteral("%1 Gift card\n%2 Book").arg(gift).arg(book));

    TDmPromoVoucherData later(Dir.path(), KeyGen.get());
    EXPECT_EQ(later.VoucherTypeList.Count(), 2);
}

TEST_F(TVoucherTypesTest, TheChooserStartsOnTheGivenTypeAndReturnsTheFocusedOne)
{
    TDmPromoVoucherData empty(Dir.path(), KeyGen.get());
    {
        TFormSelectVoucherType chooser(empty);
        EXPECT_FALSE(chooser.SelectButton()->isEnabled());
    }
    empty.SaveVoucherType(QStringLiteral("Gift"), true);
    const int book = empty.SaveVoucherType(QStringLiteral("Book"), true);
    TDmPromoVoucherData data(Dir.path(), KeyGen.get());
    struct TCase { const char *What; int Start; bool Press; bool Result; int Id; };
    const TCase cases[] = {
        {"on the given type", book, true, true, book},
        {"an unknown type: where the table stands", 999, true, true, data.Rows().Items(0)->ID()},
        {"cancel leaves the ID", book, false, false, book},
    };
    for (const TCase &c : cases) {
        TFormSelectVoucherType chooser(data);
        QTimer::singleShot(0, [&] {
            if (c.Press)
                chooser.SelectButton()->click();
            else
                chooser.reject();
        });
        int id = c.Start;
        EXPECT_EQ(chooser.Select(id), c.Result) << c.What;
        EXPECT_EQ(id, c.Id) << c.What;
    }
}

TEST_F(TVoucherTypesTest, TheEditorRefusesAnEmptyName)
{
    TFormVoucherTypeEditor editor;
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Voucher Type"));
    EXPECT_FALSE(editor.CanCloseOnOk());
    editor.NameEdit()->setText(QStringLiteral("Gift"));
    EXPECT_TRUE(editor.CanCloseOnOk());
}

namespace {

QString Names(TDmPromoVoucherData &data)
{
    data.Reload();
    QStringList names;
    for (int i = 0; i < data.Rows().Count(); ++i)
        names << data.Rows().Items(i)->Name();
    return names.join(QLatin1Char(','));
}

} // namespace

TEST_F(TVoucherTypesTest, ThePageChangesErasesAndNavigatesAndTurnsChangeAndEraseOffWhenEmpty)
{
    TDmPromoVoucherData setup(Dir.path(), KeyGen.get());
    for (const char *name : {"Gift", "Book", "Meal"})
        setup.SaveVoucherType(QString::fromLatin1(name), true);
    TFormVoucherPage page;
    page.UseData(std::make_unique<TDmPromoVoucherData>(Dir.path(), KeyGen.get()));
    page.AfterConstruction();
    QTreeView &grid = *page.Frame().VoucherGrid();
    EXPECT_TRUE(page.DelConfirmation());   // the main window asks before Erase reaches the page
    const auto enabled = [&] {
        QString flags;
        for (int command : {CMD_FIRST, CMD_PRIOR, CMD_NEXT, CMD_LAST, CMD_ADD, CMD_CHANGE, CMD_ERASE})
            flags += page.CommandEnable(command) ? u'1' : u'0';
        return flags;
    };
    // Navigation at the first and the last row; flags First Prior Next Last Add Change Erase.
    struct TStep { int Command; int Row; const char *Enabled; };
    const TStep steps[] = {
        {CMD_LAST, 2, "1100111"}, {CMD_NEXT, 2, "1100111"}, {CMD_FIRST, 0, "0011111"}, {CMD_PRIOR, 0, "0011111"}, {CMD_NEXT, 1, "1111111"},
    };
    for (const TStep &step : steps) {
        page.ExecuteCommand(step.Command);
        EXPECT_EQ(grid.currentIndex().row(), step.Row) << step.Command;
        EXPECT_EQ(enabled(), step.Enabled) << step.Command;
    }

    // Change: the editor opens on the focused row's name; OK stores the new one.
    QString offered;
    QTimer::singleShot(0, [&] {
        auto *editor = dynamic_cast<TFormVoucherTypeEditor *>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        offered = editor->NameEdit()->text();
        editor->NameEdit()->setText(QStringLiteral("Book token"));
        editor->accept();
    });
    page.ExecuteCommand(CMD_CHANGE);
    EXPECT_EQ(offered, QStringLiteral("Book"));
    TDmPromoVoucherData reader(Dir.path(), KeyGen.get());
    EXPECT_EQ(Names(reader), QStringLiteral("Gift,Book token,Meal"));

    // Erase takes the focused row out; the next row takes the focus.
    page.ExecuteCommand(CMD_ERASE);
    EXPECT_EQ(Names(reader), QStringLiteral("Gift,Meal"));
    EXPECT_EQ(page.Frame().Focused()->Name(), QStringLiteral("Meal"));
    page.ExecuteCommand(CMD_ERASE);
    page.ExecuteCommand(CMD_ERASE);
    EXPECT_EQ(Names(reader), QString());
    EXPECT_EQ(enabled(), "0000100");
}

TEST_F(TVoucherTypesTest, TableFailuresNameTheTableAndLeaveTheFileAsItWas)
{
    int gift = 0;
    {
        TDmPromoVoucherData data(Dir.path(), KeyGen.get());
        gift = data.SaveVoucherType(QStringLiteral("Gift"), true);
        data.SaveVoucherType(QStringLiteral("Book"), true);
    }
    const QString file = Dir.filePath(QStringLiteral("rtVoucherTypes.DBF"));
    // The first row's ID (the first field) holds text where a number belongs.
    const auto wrongType = [](QByteArray bytes) {
        const int header = quint8(bytes[8]) | quint8(bytes[9]) << 8;
        const int width = quint8(bytes[32 + 16]);
        bytes.replace(header + 1, width, QByteArray("many").leftJustified(width, ' '));
        return bytes;
    };
    struct TCase {
        const char *Kind;
        std::function<QByteArray(QByteArray)> Damage;   // none: the first row is held instead
        const char *Expected;
    };
    const TCase cases[] = {
        {"header that does not read", [](QByteArray bytes) { return bytes.left(20); }, "Can not open rtVoucherTypes.DBF. Reason: "},
        {"field list that does not read", [](QByteArray bytes) { bytes[32 + 11] = '\x01'; return bytes; }, "Can not open rtVoucherTypes.DBF. Reason: "},
        {"row held by another program", {}, "Can not save rtVoucherTypes.DBF. Reason: Record locked by another user."},
        {"text in the number field", wrongType, "Can not open rtVoucherTypes.DBF. Reason: Field ID"},
    };
    const QByteArray intact = DbTest::ReadFile(file);
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Kind);
        const QByteArray before = c.Damage ? c.Damage(intact) : intact;
        DbTest::WriteFile(file, before);
        int fd = -1;
        if (!c.Damage) {
            // The till's record lock: a byte of the lock range on a plain handle of its own.
            fd = ::open(file.toLocal8Bit().constData(), O_RDWR);
            ASSERT_GE(fd, 0);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = off_t(0xEFFFFFFELL - 1);
            lock.l_len = 1;
            ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
        }
        try {
            TDmPromoVoucherData data(Dir.path(), KeyGen.get());
            data.SaveVoucherType(QStringLiteral("Changed"), false, gift);
            ADD_FAILURE() << "no error";
        } catch (const EPromoRuleTableError &error) {
            EXPECT_TRUE(error.Message().startsWith(QString::fromLatin1(c.Expected))) << error.what();
            EXPECT_TRUE(error.Message().contains(QStringLiteral("rtVoucherTypes.DBF"))) << error.what();
        }
        if (fd >= 0)
            ::close(fd);
        EXPECT_EQ(DbTest::ReadFile(file), before);
    }
    DbTest::WriteFile(file, intact);
}
