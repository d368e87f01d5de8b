/*
 * Each test gets freshly written tables, then a products list and a page opened over them, built
 * in that order because the later parts work on the earlier ones. Tests reach a keyboard's window
 * through Window(), which goes by way of the page and the registered factory, and check what was
 * saved with Rows() and KeyRows(). The products list, lookup data, menu model, image loader and
 * editor factory are shared beyond the fixture, so TearDown releases them once the page is gone.
 */
#pragma once
// An installation for the keyboard window and the key definition editor: keyboards, keys and
// steps, products, till functions and key pictures, with the keyboards page open and the keyboard
// window registered as its layout window.
#include "core/MessageBoxes.h"
#include "core/tests/AccountsFixture.h"
#include "keyboards/FuncTables.h"
#include "keyboards/KbdClassesTallric.h"
#include "keyboards/KeyImageFormat.h"
#include "keyboards/KeyImageTables.h"
#include "keyboards/LookupKbdData.h"
#include "keyboards/TchKbdEdit.h"
#include "keyboards/TchKbdView.h"
#include "keyboards/tests/KbdTestSupport.h"
#include "keyboards/tests/KeyboardTableWriter.h"
#include "menus/MenusModule.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "products/ProductsList.h"
#include "products/RtImageLoader.h"
#include "products/tests/ProductTables.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace KbdEditTesting {

using namespace KeyboardTableWriter;

inline QImage Filled(QColor colour)
{
    // A new QImage holds undefined pixels, so the fill is what makes the picture comparable.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Keyboards 1 "Bar" (4 x 4): 1 product 500 (level 2, password 4711, character code 13), 2
// function 9, 3 a 2 x 2 product 501, 5 "GO BACK", 6 a switch to Kitchen, 9 a macro of two steps,
// 11 a 2 x 1 product 503; 2 "Kitchen" (4 x 4): 1 product 502; 3 "Terrace" (template Kitchen); 4
// "Tiny" (2 x 2): 1 product 500. Products 500 to 504; functions 9 "Discount" (with a blue
// picture) and 171 "Text key"; key picture 3 red.
class KbdEditInstallation : public AccountsTesting::AccountsInstallation {
protected:
    void SetUp() override
    {
        // Root and Data come from the base fixture, so it has to be set up before anything is
        // written.
        AccountsInstallation::SetUp();
        QFile ini(Root + "/Sales.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[SALES]\r\nTallricID=1-3\r\n[Business Units]\r\nNorth=1\r\n[POS1]\r\nBusinessUnit=1\r\n"
                  "[PATH]\r\nSalesDir=DATA\r\nFormsDir=FORMS\r\n");
        // Closing flushes the buffered text, so the file is complete on disk for the steps that
        // follow.
        ini.close();
        CreateKeyboardTables(Data);
        // The fourth value is the template's number: "Terrace" has 2, which is "Kitchen", and the
        // others have 0.
        AppendKeyboards(Data, {{1, QStringLiteral("Bar"), 0, 0, 4, 4},
                               {2, QStringLiteral("Kitchen"), 0, 0, 4, 4},
                               {3, QStringLiteral("Terrace"), 0, 2, 4, 4},
                               {4, QStringLiteral("Tiny"), 0, 0, 2, 2}});
        // Keys that need more than the five basic values are prepared as variables. The rest are
        // written in place below, with keyboard and cell first.
        TKeyRow soup(1, 1, atProduct, 500, QStringLiteral("Soup"));
        soup.UserLevel = 2;
        soup.Password = QStringLiteral("4711");
        soup.Ascii = 13;
        TKeyRow wide(1, 3, atProduct, 501, QStringLiteral("Stew"));
        wide.ScaleX = wide.ScaleY = 2;
        TKeyRow flat(1, 11, atProduct, 503, QStringLiteral("Fish"));
        flat.ScaleX = 2;
        AppendKeys(Data, {soup,
                          {1, 2, atFunction, 9, QStringLiteral("Disc")},
                          wide,
                          {1, 5, atKbdSwitch, -1, QStringLiteral("GO BACK")},
                          {1, 6, atKbdSwitch, 2, QStringLiteral("Kitchen")},
                          {1, 9, atMacro, 0, QStringLiteral("Menu")},
                          flat,
                          {2, 1, atProduct, 502, QStringLiteral("Pie")},
                          {4, 1, atProduct, 500, QStringLiteral("Soup")}});
        // Steps belong to a macro by keyboard and cell. Both rows carry 1 and 9, so the key "Menu"
        // consists of product 500 and then function 9.
        AppendSteps(Data, {{1, 9, atProduct, 500}, {1, 9, atFunction, 9}});
        for (const char *table : {"KBDVALID.DBF", "KBDGRPVALID.DBF"})
            KbdTest::CreateValidityTable(Data, QString::fromLatin1(table));
        CreateKeyImageTables(Data);
        {
            auto images = DbTest::OpenTable(Data, QStringLiteral("KEYIMAGE.DBF"));
            // Picture 4, in green, is there besides the red one, so a test can change from one
            // picture to another and see the difference.
            for (const auto &[id, colour] : {std::pair{3, QColor(Qt::red)}, std::pair{4, QColor(Qt::green)}}) {
                images->Append();
                images->FieldByName(QStringLiteral("ID")).SetAsInteger(id);
                images->FieldByName(QStringLiteral("IMAGE")).SetAsBytes(KeyImageFormat::WriteBlob(Filled(colour)));
                images->Post();
            }
        }
        CreateFunctionTables(Data);
        {
            auto functions = DbTest::OpenTable(Data, QStringLiteral("FUNC3.DBF"));
            // No number is written to the rows, because a function's number is its position in the
            // table. Reaching 171 therefore takes 171 rows, and all but 9 and 171 have an empty
            // name.
            for (int number = 1; number <= 171; ++number) {
                functions->Append();
                functions->FieldByName(QStringLiteral("C_NAME"))
                    .SetAsString(number == 9 ? QStringLiteral("Discount") : number == 171 ? QStringLiteral("Text key") : QString());
                functions->FieldByName(QStringLiteral("DESCRIPT")).SetAsString(number == 9 ? QStringLiteral("Takes money off") : QString());
                functions->Post();
            }
        }
        // The looks can only be opened once CreateFunctionTables has made their table.
        TFuncTables looks(Data);
        looks.Open();
        looks.StoreLook(9, QStringLiteral("Disc"), QStringLiteral("00FFFFFF"), QStringLiteral("00000000"), Filled(Qt::blue));
        Start();
        MakeProductTable(Data, {{500, "Soup", {"4.50"}, "1"},
                                {501, "Stew", {"12.00"}, "1"},
                                {502, "Pie", {"3.80"}, "1"},
                                {503, "Fish", {"21.00"}, "1"},
                                {504, "Cake", {"2.50"}, "1"}});
        CreateProductsList(Data, TProductStation());
        // Long names start equal to the short ones. Only product 500 then gets a different one, so
        // a test can tell which of the two is shown.
        for (int plu = 500; plu <= 504; ++plu)
            Product(plu).LongName = Product(plu).Name();
        Product(500).LongName = QStringLiteral("Soup of the day");
        LookupKbdData::SetDatabaseName(Data);
        BoxAnswer = MessageBoxes::YesButton;
        // Must be registered before a keyboard is opened, since the page obtains its editor
        // windows through this factory.
        SetKeyboardEditorFactory([](TTouckKbdForm &owner, TTRKeyboardDef &keyboard, const TKbdEditorEvents &events) -> QWidget * {
            return new TKeyboardEditForm(owner, keyboard, events);
        });
        Page = std::make_unique<TTouckKbdForm>(nullptr, Data);
        Page->SetFormName(QStringLiteral("TTouckKbdForm"));
        Page->AfterConstruction();
        Page->OpenView();
        // The page and each window opened by Window() add to the same counter.
        Page->Beep = [this] { ++Beeps; };
    }
    void TearDown() override
    {
        // The page goes first, because its windows refer to its keyboards and to the shared data
        // released below. The base fixture, set up first, is torn down last.
        Page.reset();
        SetKeyboardEditorFactory({});
        LookupKbdData::LookupDataFree();
        // Puts a fixed name back, so that later code does not look in this test's folder.
        LookupKbdData::SetDatabaseName(QStringLiteral("DRAVIK"));
        FreeMenuModel();
        DestroyProductsList();
        FreeRtImageLoader();
        AccountsInstallation::TearDown();
    }

    // The result of the search is dereferenced directly, so the number must be one of the products
    // made in SetUp, 500 to 504.
    TProductInfo &Product(int plu) { return *ProductsList()->SeekProduct(plu); }
    TTRKeyboardDef &Kbd(int id) { return *Page->KbdList().GetKeyboard(id); }
    // The keyboard's window, opened through the page.
    TKeyboardEditForm &Window(int id)
    {
        Page->EditKeyboard(id);
        // The page records the opened window in the keyboard's Editor, and the cast confirms that
        // it came from the factory above.
        auto *window = dynamic_cast<TKeyboardEditForm *>(Kbd(id).Editor);
        // An ASSERT cannot be used here, because it returns without a value and this function has
        // to return a window.
        EXPECT_NE(window, nullptr);
        window->Beep = [this] { ++Beeps; };
        return *window;
    }
    // Rows of a table as an independent reader sees them: the fields given, joined by "|".
    QStringList Rows(const QString &table, const QString &fields) const { return KbdTest::DbfreadRows(Data + '/' + table, fields); }
    // The rows of one keyboard's keys: cell, code, value, size, caption and password.
    QStringList KeyRows(int keyboard) const
    {
        QStringList rows;
        // The keyboard number is fetched only for filtering and then cut off. The bar in the
        // prefix matters: "1|" does not match a row of keyboard 10, where a bare "1" would. A row
        // starting "1|9|" is returned starting "9|".
        for (const QString &row : Rows(QStringLiteral("TOUCHKEY.DBF"), QStringLiteral("N_KEYBOARD,N_ID,N_CODE,N_VALUE,N_SCALEX,N_SCALEY,C_CAPTION,C_USER_PWD")))
            if (row.startsWith(QString::number(keyboard) + '|'))
                rows << row.mid(row.indexOf('|') + 1);
        return rows;
    }

    std::unique_ptr<TTouckKbdForm> Page;
    int Beeps = 0;
};

} // namespace KbdEditTesting
