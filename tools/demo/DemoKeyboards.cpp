/*
 * Builds the demo's touch keyboards in memory and saves them into newly created tables. Groups and
 * keyboard headers are saved first, while the keyboards hold no keys; the keys are then placed in
 * memory and written one by one at the end. A key's ID is its cell, counted from 1 along the rows.
 * The navigation keys have to be in place before the bar is filled, because filling uses the cells
 * that the template leaves free. Each result of the store goes through Check, so the first failed
 * save ends the run with an exception.
 */
#include "tools/demo/DemoKeyboards.h"

#include "keyboards/KbdClassesTallric.h"
#include "keyboards/KeyboardStore.h"
#include "keyboards/MODKeyboard.h"
#include "keyboards/tests/KeyboardTableWriter.h"
#include "platform/os/Exception.h"
#include "tools/demo/DemoTills.h"

#include <QFile>
#include <map>

namespace DemoKeyboardsData {

// The same 6 by 8 grid serves the template and the keyboards that inherit from it, so the
// template's bottom row falls on cells 41 to 48 of each of them.
constexpr int NavigationKeyboard = 10, BarKeyboard = 11, LunchKeyboard = 12, Rows = 6, Cols = 8;
constexpr int ShopGroup = 1, BistroGroup = 2;
// The bytes run blue, green, red from high to low: Blue is C0 blue, 80 green and 40 red, and Cream
// has its full FF in the low, red byte.
constexpr quint32 Blue = 0x00C08040, Cream = 0x00D0F0FF, Green = 0x0060C060, Grey = 0x00C0C0C0, White = 0x00FFFFFF;

// Pictures of the key-image library by product; -1: the product's own till picture (the
// kitchen's dishes have one).
int KeyPicture(int plu)
{
    static const std::map<int, int> pictures = {
        {1001, 30}, {1002, 31}, {1003, 29}, {1050, 1},  {1051, 6},  {1060, 11}, {1071, 16}, {1080, 5},  {2001, 1},
        {2002, 2},  {2003, 6},  {2011, 23}, {2012, 22}, {2010, -1}, {2020, -1}, {2021, -1}, {2022, -1}, {2030, -1},
        {2031, -1}, {2041, 16}, {2042, 13}, {2043, 9},
    };
    // A product that is not in the table gives 0, which ProductKey takes as "no picture"; that
    // differs from -1, which still shows one.
    const auto found = pictures.find(plu);
    return found == pictures.end() ? 0 : found->second;
}

// The keyboard takes over the key, and the returned reference points at that stored object, so
// callers can go on changing it until the keys are written.
TTRKeyDef &NewKey(TTRKeyboardDef &keyboard, int cell, int code, int value, const QString &caption, quint32 color)
{
    auto key = std::make_unique<TTRKeyDef>();
    key->ID = cell;
    key->Code = code;
    key->Value = value;
    key->Caption = caption;
    key->BColor = color;
    // White text goes with blue keys only; on the other colours the text is black (0).
    key->FColor = color == Blue ? White : 0;
    key->UseText = true;
    return *static_cast<TTRKeyDef *>(keyboard.Add(std::move(key)));
}

TTRKeyDef &ProductKey(TTRKeyboardDef &keyboard, int cell, int plu, quint32 color)
{
    TTRKeyDef &key = NewKey(keyboard, cell, atProduct, plu, QString::fromUtf8(DemoSoldProduct(plu).Name), color);
    key.Image = KeyPicture(plu);
    // The test is for non-zero, not positive, so that -1 also switches the picture on: 2010 (-1)
    // and 1001 (30) show one, 1010 (not listed, 0) shows its caption alone.
    key.UseIcon = key.Image != 0;
    return key;
}

// Turns a false result into an exception that names the kind of record, or the keyboard, that
// failed.
void Check(bool written, const char *what)
{
    if (!written)
        throw Exception(QStringLiteral("The demo keyboards could not be written: %1").arg(QLatin1String(what)));
}

}

using namespace DemoKeyboardsData;

void WriteDemoKeyboards(const QString &dataFolder)
{
    for (const char *name : {"TOUCHKBD.DBF", "TOUCHKEY.DBF", "KEYMACRO.DBF", "KBDGROUP.DBF"})
        QFile::remove(dataFolder + u'/' + QLatin1String(name));
    // The tables must exist before the store below is used on the folder.
    KeyboardTableWriter::CreateKeyboardTables(dataFolder);
    TKeyboardStore store(dataFolder);

    for (const auto &[id, name] : {std::pair{ShopGroup, "Shop"}, std::pair{BistroGroup, "Bistro"}}) {
        TKbdGroup group;
        group.SetID(id);
        group.SetName(QString::fromLatin1(name));
        Check(store.SaveGroup(group), "group");
    }

    TTRKeyboardList list;
    // Saves the header at once, so a stored field has to be set before the SaveKeyboard call. The
    // returned pointer is used further down to add keys to the same object.
    const auto keyboard = [&](int id, const char *name, int group, int templateID, const QString &productGroup = QString(),
                              bool menuOfDay = false) {
        TTRKeyboardDef *made = list.GetKeyboard(id, true);
        made->Name = QString::fromLatin1(name);
        made->GroupID = group;
        made->TemplateID = templateID;
        made->Rows = Rows;
        made->Cols = Cols;
        made->ProductGroup = productGroup;
        made->IsMenuOfDayType = menuOfDay;
        Check(store.SaveKeyboard(*made, true), name);
        return made;
    };
    // The stations start on keyboards 1 (shop) and 2 (bistro).
    TTRKeyboardDef *navigation = keyboard(NavigationKeyboard, "Navigation", 0, 0);
    TTRKeyboardDef *shop = keyboard(DemoStation(DemoShopStation).Keyboard, "Shop", ShopGroup, NavigationKeyboard);
    TTRKeyboardDef *bistro = keyboard(DemoStation(DemoBistroStation).Keyboard, "Bistro", BistroGroup, NavigationKeyboard);
    TTRKeyboardDef *bar = keyboard(BarKeyboard, "Bar", BistroGroup, NavigationKeyboard, QStringLiteral("105"));
    // The lunch keyboard shows the sections of today's menu, generated when it is shown.
    TTRKeyboardDef *lunchMenu = keyboard(LunchKeyboard, "Lunch menu", BistroGroup, NavigationKeyboard, QString(), true);
    // The saved header carries only the template's number; this links the objects in memory. All
    // four point to the one navigation object, so keys added to it afterwards can be reached
    // through them.
    for (TTRKeyboardDef *inheriting : {shop, bistro, bar, lunchMenu})
        inheriting->Template = navigation;

    // The bottom row of every keyboard: back, home and enter.
    const int bottom = (Rows - 1) * Cols;
    NewKey(*navigation, bottom + 1, atKbdSwitch, -1, QStringLiteral("GO BACK"), Grey);
    NewKey(*navigation, bottom + 2, atKbdSwitch, 0, QStringLiteral("HOME"), Grey);
    // Two cells wide from cell 47, so it fills the row to its end at 48.
    TTRKeyDef &enter = NewKey(*navigation, bottom + Cols - 1, atFixed, 13, QStringLiteral("ENTER"), Green);
    enter.ScaleX = 2;
    // Till functions between them, drawn with their key looks' pictures.
    int cell = bottom + 3;
    // Four functions take cells 43 to 46, exactly the gap between HOME on 42 and ENTER on 47; a
    // fifth would land on ENTER.
    for (const auto &[function, caption] : {std::pair{1, "Subtotal"}, std::pair{3, "Void line"}, std::pair{5, "Return"},
                                            std::pair{11, "Drawer"}})
        NewKey(*navigation, cell++, atFunction, function, QString::fromLatin1(caption), Grey).UseIcon = true;

    cell = 1;
    // The 18 products fill cells 1 to 18, two full rows and two cells of the third. Blue starts
    // with 1060 on cell 13.
    for (int plu : {1001, 1002, 1003, 1010, 1011, 1020, 1030, 1031, 1040, 1041, 1050, 1051, 1060, 1070, 1071, 1080, 1090, 1095})
        ProductKey(*shop, cell++, plu, plu >= 1060 ? Blue : Cream);

    cell = 1;
    // These end at cell 11, which leaves the third row (17 to 24) for the special keys below.
    for (int plu : {2001, 2002, 2003, 2010, 2011, 2012, 2020, 2021, 2022, 2030, 2031})
        ProductKey(*bistro, cell++, plu, plu < 2010 ? Cream : Green);
    // Covers cells 17 and 18. A macro key has no product of its own (value 0); its steps say what
    // it sells.
    TTRKeyDef &lunch = NewKey(*bistro, 17, atMacro, 0, QStringLiteral("Lunch deal"), Blue);
    lunch.ScaleX = 2;
    // The list keeps this order: 2010, 2011, then 2001. Each step is a separate object that the
    // key's macro list takes over.
    for (const auto &[action, value] : {std::pair{atProduct, 2010}, std::pair{atProduct, 2011}, std::pair{atProduct, 2001}}) {
        auto step = std::make_unique<TMacro>();
        step->Action = action;
        step->Value = value;
        lunch.GetMacrosList().push_back(std::move(step));
    }
    NewKey(*bistro, 20, atKbdSwitch, BarKeyboard, QStringLiteral("Bar"), Blue);
    NewKey(*bistro, 22, atKbdSwitch, LunchKeyboard, QStringLiteral("Lunch menu"), Blue);
    // Staff drinks are rung up by a manager: the key asks for a password.
    TTRKeyDef &staff = ProductKey(*bistro, 21, 2042, Grey);
    // Replaces the product name that ProductKey has set; the product number and picture stay.
    staff.Caption = QStringLiteral("Staff water");
    staff.UserLevel = 2;
    staff.UserPassword = QStringLiteral("2468");

    // The bar keyboard as automatic filling leaves it: the group's products on the cells the
    // template leaves free, row by row.
    TOccupationList cells = MODTRKeyboard().CreateOccupiedBtnList(*bar, trRowWise);
    for (const TDemoSoldProduct &product : DemoSoldProducts()) {
        if (product.Group != 105)
            continue;
        // The key starts on cell 0, which is no valid cell, because the search for a place takes
        // the key itself as an argument; its real cell follows on the next line.
        TTRKeyDef &key = ProductKey(*bar, 0, product.Plu, Blue);
        key.ID = MODTRKeyboard().GetNextFreeSpaceID(cells, key, Cols, Rows);
        // A place of 0 or less means that the key got no cell, so the run stops here and no key
        // has been written yet.
        Check(key.ID > 0, "bar key");
    }

    for (TTRKeyboardDef *filled : {navigation, shop, bistro})
        for (int i = 0; i < filled->Count(); ++i)
            Check(store.DBAddKey(filled->ID, *filled->Items(i)), "key");
    for (int i = 0; i < bar->Count(); ++i)
        Check(store.AddKeyToDB(bar->ID, *bar->Items(i)), "bar key");
}
