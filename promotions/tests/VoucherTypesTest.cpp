#include "foundation/KeyGen.h"
#include "platform/db/tests/DbTestUtil.h"
#include "products/tests/ProductTables.h"
#include "promotions/VoucherTypes.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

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
