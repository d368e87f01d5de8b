/*
 * Checks how the free cells of a keyboard grid are found and handed out to new keys.
 * CreateOccupiedBtnList answers one entry per cell, chained by NextIndex in the chosen traversal,
 * and GetNextFreeSpaceID looks along that chain for a cell where a key of a given size fits. A
 * successful search also marks the cells as taken, so calls on one list add up and the order of
 * the checks in a test matters. Cell IDs count from 1 along the rows, list indices from 0, and -1
 * means that nothing fits.
 */
#include "keyboards/MODKeyboard.h"
#include "keyboards/tests/KbdTestSupport.h"

#include <gtest/gtest.h>
#include <set>

using namespace KbdTest;

namespace {

// Places `count` keys of the given size and answers the IDs given.
std::vector<int> Place(TOccupationList &cells, const TTRKeyboardDef &keyboard, int count, int scaleX = 1, int scaleY = 1)
{
    std::vector<int> ids;
    std::vector<std::unique_ptr<TTRKeyDef>> keys;
    for (int i = 0; i < count; ++i) {
        keys.push_back(Key(0, atProduct, i, scaleX, scaleY));
        // The search marks the cells it answers, so equal keys get successive places. After a miss
        // the loop goes on, and the result therefore has count entries, with -1 for each key that
        // found no room.
        ids.push_back(MODTRKeyboard().GetNextFreeSpaceID(cells, *keys.back(), keyboard.Cols, keyboard.Rows));
    }
    return ids;
}

}

TEST(FreeCells, OrdersOnGridsWideAndTall)
{
    struct Case { int rows, cols, traversal; std::vector<int> first; };
    // Rows and columns differ in every case, so mixing them up shows. With 3 rows of 4, walking
    // down the columns gives 1, 5, 9 and then 2, the top of the next column.
    const Case cases[] = {
        {3, 4, trRowWise, {1, 2, 3, 4, 5}},
        {3, 4, trColumnWise, {1, 5, 9, 2, 6, 10, 3}},
        {4, 2, trColumnWise, {1, 3, 5, 7, 2, 4}},
        {2, 5, trColumnWise, {1, 6, 2, 7, 3, 8}},
    };
    for (const Case &c : cases) {
        TTRKeyboardList list;
        TTRKeyboardDef *keyboard = AddKeyboard(list, 1, QStringLiteral("K"), c.rows, c.cols);
        TOccupationList cells = MODTRKeyboard().CreateOccupiedBtnList(*keyboard, c.traversal);
        ASSERT_EQ(int(cells.size()), c.rows * c.cols);
        const std::vector<int> ids = Place(cells, *keyboard, int(c.first.size()));
        EXPECT_EQ(ids, c.first) << c.rows << "x" << c.cols << " traversal " << c.traversal;

        // The walk visits every cell exactly once.
        TOccupationList fresh = MODTRKeyboard().CreateOccupiedBtnList(*keyboard, c.traversal);
        std::set<int> seen;
        // The walk starts at index 0 and ends at a negative NextIndex. The check on insert also
        // ends a chain that runs in a circle, which would otherwise loop forever.
        for (int index = 0; index >= 0; index = fresh[size_t(index)]->NextIndex)
            ASSERT_TRUE(seen.insert(index).second) << "visited twice: " << index;
        EXPECT_EQ(int(seen.size()), c.rows * c.cols);
        // One key more than there are cells: the last gets -1, and no cell is left free.
        const std::vector<int> all = Place(fresh, *keyboard, c.rows * c.cols + 1);
        EXPECT_EQ(all.back(), -1);
        EXPECT_EQ(MODTRKeyboard().CountFreeSpaces(fresh), 0);
    }
}

TEST(FreeCells, TemplateKeysOccupyTheirBlock)
{
    TTRKeyboardList list;
    TTRKeyboardDef *base = AddKeyboard(list, 1, QStringLiteral("Base"));
    TTRKeyboardDef *deeper = AddKeyboard(list, 2, QStringLiteral("Deeper"));
    TTRKeyboardDef *keyboard = AddKeyboard(list, 3, QStringLiteral("Filled"));
    keyboard->Template = base;
    base->Template = deeper;
    AddKey(*base, 1, atKbdSwitch, 0, 2, 2);
    AddKey(*base, 4, atNone, 0, 1, 4);        // code 0 occupies nothing
    AddKey(*deeper, 16, atFunction, 3);
    AddKey(*deeper, 40, atFunction, 3);       // outside the grid
    AddKey(*keyboard, 3, atProduct, 9);       // the keyboard's own keys are not looked at
    TOccupationList cells = MODTRKeyboard().CreateOccupiedBtnList(*keyboard, trRowWise);
    for (int id : {1, 2, 5, 6, 16})
        EXPECT_TRUE(cells[size_t(id - 1)]->Occupied) << id;
    for (int id : {3, 4, 7, 8, 12})
        EXPECT_FALSE(cells[size_t(id - 1)]->Occupied) << id;
    // The grid has 16 cells. The 2 x 2 key takes 1, 2, 5 and 6, and the template's template takes
    // 16, which leaves 11.
    EXPECT_EQ(MODTRKeyboard().CountFreeSpaces(cells), 11);
    EXPECT_EQ(Place(cells, *keyboard, 1), std::vector<int>{3});
}

TEST(FreeCells, WideKeysAndFreeCount)
{
    TTRKeyboardList list;
    TTRKeyboardDef *base = AddKeyboard(list, 1, QStringLiteral("Base"), 3, 3);
    TTRKeyboardDef *keyboard = AddKeyboard(list, 2, QStringLiteral("K"), 3, 3);
    keyboard->Template = base;
    AddKey(*base, 2, atFunction, 1);   // row 1: cell 1 free but its right neighbour taken
    TOccupationList cells = MODTRKeyboard().CreateOccupiedBtnList(*keyboard, trRowWise);
    EXPECT_EQ(MODTRKeyboard().CountFreeSpaces(cells), 8);
    // Neither cell 1 (neighbour taken) nor cell 3 (last column) anchors a 2 x 1 key.
    EXPECT_EQ(Place(cells, *keyboard, 1, 2, 1), std::vector<int>{4});
    // The key at 4 took cells 4 and 5, so 8 free cells became 6.
    EXPECT_EQ(MODTRKeyboard().CountFreeSpaces(cells), 6);
    EXPECT_EQ(Place(cells, *keyboard, 1, 2, 1), std::vector<int>{7});
    EXPECT_EQ(MODTRKeyboard().CountFreeSpaces(cells), 4);
    // Only cells 1, 3, 6 and 9 are left: a 2 x 1 key fits nowhere and changes nothing.
    EXPECT_EQ(Place(cells, *keyboard, 1, 2, 1), std::vector<int>{-1});
    EXPECT_EQ(MODTRKeyboard().CountFreeSpaces(cells), 4);
    // A 1 x 2 key fits down the last column (cell 1 has a taken cell below it).
    EXPECT_EQ(Place(cells, *keyboard, 1, 1, 2), std::vector<int>{3});
    EXPECT_EQ(MODTRKeyboard().CountFreeSpaces(cells), 2);
    // The tall key took 3 and 6. Cells 1 and 9 remain for two small keys, and the third finds
    // nothing.
    EXPECT_EQ(Place(cells, *keyboard, 3), (std::vector<int>{1, 9, -1}));
}

TEST(FreeCells, EmptyList)
{
    TOccupationList none;
    TTRKeyDef key;
    EXPECT_EQ(MODTRKeyboard().GetNextFreeSpaceID(none, key, 4, 4), -1);
    TTRKeyboardDef noGrid;
    EXPECT_TRUE(MODTRKeyboard().CreateOccupiedBtnList(noGrid, trRowWise).empty());
}
