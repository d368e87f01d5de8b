/*
 * Checks the in-memory keyboard model: what a key drops or keeps when its code changes or another
 * key is assigned to it, how lookups pass from a keyboard to its templates, and how lists sort,
 * create and group keyboards. The tests build their lists in memory and link templates by hand;
 * the group test alone works on tables, in a temporary folder. The validity hook is process-wide
 * state, so the test that sets it also clears it again.
 */
#include "core/DataFilters.h"
#include "keyboards/KbdClassesTallric.h"
#include "keyboards/MODKeyboard.h"
#include "keyboards/tests/KbdTestSupport.h"
#include "keyboards/tests/KeyboardTableWriter.h"
#include "platform/db/Table.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace KbdTest;

TEST(KbdModel, NewKeyAndSetCode)
{
    // These are the defaults the other tests lean on: a new key covers one cell, has code 0 and
    // owns no macro list until one is asked for.
    TTRKeyDef key;
    EXPECT_EQ(key.ScaleX, 1);
    EXPECT_EQ(key.ScaleY, 1);
    EXPECT_EQ(key.Code, 0);
    EXPECT_FALSE(key.UseText);
    EXPECT_FALSE(key.HasMacroList());

    key.SetCode(atProduct);
    key.Value = 1001;
    key.Caption = QStringLiteral("Espresso");
    key.Params = QStringLiteral("x");
    key.UserPassword = QStringLiteral("pw");
    key.Image = 4;
    key.UseIcon = true;
    key.UserLevel = 2;
    key.BColor = 0x00FF00;
    key.ScaleX = 2;
    key.SetCode(atProduct);   // the same code keeps everything
    EXPECT_EQ(key.Value, 1001);
    EXPECT_EQ(key.Caption, QStringLiteral("Espresso"));
    EXPECT_EQ(key.Params, QStringLiteral("x"));

    // A different code drops whatever belonged to the old action: value, texts, password, picture
    // and icon flag. UseText comes on for atFunction. Level 2, the colour and width 2 survive
    // because they describe the key on the keyboard, not its action.
    key.SetCode(atFunction);
    EXPECT_EQ(key.Value, 0);
    EXPECT_TRUE(key.Caption.isEmpty());
    EXPECT_TRUE(key.Params.isEmpty());
    EXPECT_TRUE(key.UserPassword.isEmpty());
    EXPECT_EQ(key.Image, 0);
    EXPECT_TRUE(key.UseText);
    EXPECT_FALSE(key.UseIcon);
    EXPECT_EQ(key.UserLevel, 2);
    EXPECT_EQ(key.BColor, 0x00FF00u);
    EXPECT_EQ(key.ScaleX, 2);
}

TEST(KbdModel, AssignCopiesActionAndSteps)
{
    auto source = Key(7, atMacro, 0, 2, 2);
    source->Caption = QStringLiteral("Lunch");
    source->UserPassword = QStringLiteral("1234");
    source->BColor = 0x8000000F;
    source->AsciiCode = 65;
    AddStep(*source, atProduct, 1001);
    AddStep(*source, atFixed, 13, QStringLiteral("\r"));

    auto target = Key(3, atProduct, 55);
    // The target starts with a step of its own, so the size of 2 checked below also proves that
    // Assign replaces the list; appending would give 3.
    AddStep(*target, atFunction, 9);
    target->Assign(source.get());
    // ID and size stay the target's: ID 3 and width 1, although the source has 7 and 2. A key can
    // thus take over another's action without moving or growing.
    EXPECT_EQ(target->ID, 3);
    EXPECT_EQ(target->ScaleX, 1);
    EXPECT_EQ(target->Code, atMacro);
    EXPECT_EQ(target->Caption, QStringLiteral("Lunch"));
    EXPECT_EQ(target->UserPassword, QStringLiteral("1234"));
    EXPECT_EQ(target->BColor, 0x8000000Fu);
    EXPECT_EQ(target->AsciiCode, 65);
    ASSERT_TRUE(target->HasMacroList());
    ASSERT_EQ(target->Macros()->size(), 2u);
    EXPECT_EQ((*target->Macros())[0]->Value, 1001);
    EXPECT_EQ((*target->Macros())[1]->Params, QStringLiteral("\r"));
    // The steps are cloned, not shared, so each key owns its list and editing one cannot change
    // the other.
    EXPECT_NE((*target->Macros())[0].get(), (*source->Macros())[0].get());

    // A source with an empty list leaves an empty list; one without a list frees the target's.
    auto emptyList = Key(1, atMacro);
    // Called for its side effect: asking for the list creates it, which makes "has an empty list"
    // differ from "has no list".
    emptyList->GetMacrosList();
    target->Assign(emptyList.get());
    ASSERT_TRUE(target->HasMacroList());
    EXPECT_TRUE(target->Macros()->empty());
    AddStep(*target, atProduct, 1);
    auto noList = Key(1, atProduct, 2);
    target->Assign(noList.get());
    EXPECT_FALSE(target->HasMacroList());

    // Filled again first, so that assigning null has something to clear. Null resets the action,
    // texts, colours and steps to those of a new key, yet the ID stays 3.
    target->Assign(source.get());
    target->Assign(nullptr);
    EXPECT_EQ(target->Code, 0);
    EXPECT_EQ(target->BColor, KeyWhite);
    EXPECT_EQ(target->FColor, KeyBlack);
    EXPECT_TRUE(target->Caption.isEmpty());
    EXPECT_TRUE(target->UserPassword.isEmpty());
    EXPECT_FALSE(target->UseText);
    EXPECT_EQ(target->AsciiCode, 0);
    EXPECT_FALSE(target->HasMacroList());
    EXPECT_EQ(target->ID, 3);
}

TEST(KbdModel, LookupsFollowTheTemplateChain)
{
    TTRKeyboardList list;
    TTRKeyboardDef *base = AddKeyboard(list, 1, QStringLiteral("Base"));
    TTRKeyboardDef *middle = AddKeyboard(list, 2, QStringLiteral("Middle"));
    TTRKeyboardDef *top = AddKeyboard(list, 3, QStringLiteral("Top"));
    middle->TemplateID = 1;
    middle->Template = base;
    top->TemplateID = 2;
    top->Template = middle;
    AddKey(*base, 1, atProduct, 1001);
    AddKey(*base, 2, atFunction, 77);
    AddKey(*top, 5, atProduct, 2002);

    EXPECT_TRUE(top->HasProduct(1001));
    EXPECT_TRUE(top->HasProduct(2002));
    // 77 is on the base as a function, so a product lookup must compare the key's code as well as
    // its value.
    EXPECT_FALSE(top->HasProduct(77));
    EXPECT_TRUE(top->HasFunction(77));
    EXPECT_FALSE(base->HasProduct(2002));
    EXPECT_EQ(top->GetKey(5)->Value, 2002);
    // Unlike HasProduct, GetKey looks at the keyboard's own keys alone: key 1 exists on the base,
    // two templates up, and is still not found.
    EXPECT_EQ(top->GetKey(1), nullptr);
    EXPECT_TRUE(base->HasInheritors());
    EXPECT_FALSE(top->HasInheritors());
    EXPECT_EQ(list.GetKeyboardName(2), QStringLiteral("Middle"));
    EXPECT_TRUE(list.GetKeyboardName(9).isEmpty());
    // Inheritors are looked for among the keyboards of the owning list. This one has no owner, so
    // the answer is no even though its ID 1 is the one "Middle" names as template.
    TTRKeyboardDef loose;
    loose.ID = 1;
    EXPECT_FALSE(loose.HasInheritors());
}

TEST(KbdModel, TemplateCycleEndsEveryWalk)
{
    TTRKeyboardList list;
    TTRKeyboardDef *a = AddKeyboard(list, 1, QStringLiteral("A"), 2, 2);
    TTRKeyboardDef *b = AddKeyboard(list, 2, QStringLiteral("B"), 2, 2);
    TTRKeyboardDef *c = AddKeyboard(list, 3, QStringLiteral("C"), 2, 2);
    // The ring is A to B to C and back to A. Each walk below must stop when it returns to a
    // keyboard already visited, or it would never end.
    a->Template = b;
    b->Template = c;
    c->Template = a;
    a->TemplateID = 2;
    b->TemplateID = 3;
    c->TemplateID = 1;
    AddKey(*c, 4, atProduct, 5);
    EXPECT_TRUE(a->HasProduct(5));
    EXPECT_FALSE(a->HasProduct(6));
    EXPECT_FALSE(a->HasFunction(6));
    // The chain leaves out the keyboard it starts from: B and C, not A again.
    EXPECT_EQ(a->TemplateChain().size(), 2u);
    const TOccupationList cells = MODTRKeyboard().CreateOccupiedBtnList(*a, trRowWise);
    // The 2 by 2 grid has four cells, and the single-cell key inherited from C takes one, which
    // leaves 3.
    EXPECT_EQ(MODTRKeyboard().CountFreeSpaces(cells), 3);
    list.SetSortMode(smTemplate);
    EXPECT_EQ(list.Count(), 3);
}

TEST(KbdModel, SortByNameAndTemplate)
{
    TTRKeyboardList list;
    TTRKeyboardDef *zeta = AddKeyboard(list, 1, QStringLiteral("zeta"));
    TTRKeyboardDef *alpha = AddKeyboard(list, 2, QStringLiteral("Alpha"));
    TTRKeyboardDef *drinks = AddKeyboard(list, 3, QStringLiteral("Drinks"));
    TTRKeyboardDef *bar = AddKeyboard(list, 4, QStringLiteral("bar"));
    TTRKeyboardDef *cakes = AddKeyboard(list, 5, QStringLiteral("Cakes"));
    drinks->Template = zeta;
    bar->Template = alpha;
    cakes->Template = zeta;
    const auto names = [&list] {
        QStringList out;
        for (int i = 0; i < list.Count(); ++i)
            out << list.Items(i)->Name;
        return out.join(u',');
    };
    list.SetSortMode(smAlpha);
    // Case is ignored; a plain character comparison would put "bar" after "Drinks".
    EXPECT_EQ(names(), QStringLiteral("Alpha,bar,Cakes,Drinks,zeta"));
    list.SetSortMode(smTemplate);
    // Keyboards with a template come first, bar, Cakes and Drinks, followed by those without one,
    // Alpha and zeta.
    EXPECT_EQ(names(), QStringLiteral("bar,Cakes,Drinks,Alpha,zeta"));
    EXPECT_EQ(list.SortMode(), smTemplate);
}

TEST(KbdModel, GetKeyboardCreatesOnce)
{
    TTRKeyboardList list;
    EXPECT_EQ(list.GetKeyboard(42), nullptr);
    TTRKeyboardDef *made = list.GetKeyboard(42, true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ID, 42);
    EXPECT_EQ(made->TROwner(), &list);
    EXPECT_EQ(list.GetKeyboard(42, true), made);
    EXPECT_EQ(list.Count(), 1);
    made->GroupID = 3;
    EXPECT_FALSE(list.GroupIsEmpty(3));
    EXPECT_TRUE(list.GroupIsEmpty(0));
    TTRKeyDef *key = AddKey(*made, 1, atProduct, 1);
    EXPECT_EQ(key->TROwner(), made);
}

TEST(KbdModel, GroupListFromTables)
{
    QTemporaryDir dir;
    KeyboardTableWriter::CreateKeyboardTables(dir.path());
    TTable table;
    table.SetDatabaseName(dir.path());
    table.SetTableName(QStringLiteral("KBDGROUP.DBF"));
    table.Open();
    TKbdGroupList groups;
    groups.LoadFromDataSet(table);
    ASSERT_EQ(groups.Count(), 1);
    EXPECT_EQ(groups.Items(0)->ID(), 0);
    EXPECT_EQ(groups.Items(0)->Name(), QStringLiteral("COMMON"));
    table.Close();

    KeyboardTableWriter::AppendGroups(dir.path(), {{4, QStringLiteral("Bar"), 2}, {7, QStringLiteral("Kitchen"), QVariant()}});
    table.Open();
    // Loading into the same list replaces its contents: COMMON and the two new rows make 3, where
    // adding to the earlier load would give 4.
    groups.LoadFromDataSet(table);
    ASSERT_EQ(groups.Count(), 3);
    EXPECT_EQ(groups.FindGroup(4)->GroupType, 2);
    // Kitchen was written with a null type, which reads back as 0.
    EXPECT_EQ(groups.FindGroup(7)->GroupType, 0);
    EXPECT_EQ(groups.FindGroup(7)->Name(), QStringLiteral("Kitchen"));
    ASSERT_NE(groups.FindGroup(0), nullptr);
    EXPECT_EQ(groups.FindGroup(0)->Name(), QStringLiteral("COMMON"));
}

TEST(KbdModel, WithoutStationHookEveryKeyboardIsValid)
{
    SetGlobalPosFilterFunction(nullptr);
    for (int id : {0, 1, 77, -5})
        EXPECT_TRUE(TTRKeyboardDef::KeyboardValidForZezid(id)) << id;
    EXPECT_TRUE(TTRKeyboardDef::KeyboardGroupValidForZezid(3));
    SetGlobalPosFilterFunction([](TCustomValidity &, int id) { return id == 2; });
    EXPECT_TRUE(TTRKeyboardDef::KeyboardValidForZezid(2));
    EXPECT_FALSE(TTRKeyboardDef::KeyboardValidForZezid(3));
    // Without this, later tests in the same process would find keyboard 2 alone valid.
    SetGlobalPosFilterFunction(nullptr);
}
