/*
 * Places keys on a keyboard grid by first fit. CreateOccupiedBtnList builds the cells, marks those
 * the template keys cover and links them in walking order; GetNextFreeSpaceID then follows those
 * links, claims the first spot where a key fits and returns its cell ID. The list carries the
 * state between calls, so keys placed one after another with the same list do not overlap.
 */
#include "keyboards/MODKeyboard.h"

#include "keyboards/KbdClassesTallric.h"

#include <algorithm>

namespace MODKeyboardHelpers {

// A scale below 1 counts as one cell, so a key with ScaleX 0 still takes its anchor.
int Span(int scale)
{
    return std::max(scale, 1);
}

}

using namespace MODKeyboardHelpers;

// Starts at the right-hand neighbour, so the caller marks the anchor itself.
void TMODKeyboard::ExpandOccupationX(TBtnSpace &anchor, int width) const
{
    TBtnSpace *cell = anchor.BtnRight;
    for (int i = 1; i < width && cell; ++i, cell = cell->BtnRight)
        cell->Occupied = true;
}

// Covers only the rows below the anchor; its own row needs ExpandOccupationX.
void TMODKeyboard::ExpandOccupationY(TBtnSpace &anchor, int width, int height) const
{
    TBtnSpace *rowStart = &anchor;
    for (int i = 1; i < height; ++i) {
        rowStart = rowStart->BtnDown;
        if (!rowStart)
            return;
        rowStart->Occupied = true;
        ExpandOccupationX(*rowStart, width);
    }
}

int TMODKeyboard::CountFreeSpaces(const TOccupationList &list) const
{
    return int(std::count_if(list.begin(), list.end(), [](const auto &cell) { return !cell->Occupied; }));
}

int TMODKeyboard::GetNextFreeSpaceID(TOccupationList &list, TKeyDef &key, int cols, int rows) const
{
    if (list.empty() || cols <= 0 || rows <= 0 || list.size() != size_t(cols) * size_t(rows))
        return -1;
    const int width = Span(key.ScaleX), height = Span(key.ScaleY);
    const auto fits = [&](int index) {
        const int row = index / cols, col = index % cols;
        // With 4 columns, a key 2 wide at index 3 is refused here, since 3 + 2 exceeds 4; this
        // also keeps the indexes below inside the list.
        if (col + width > cols || row + height > rows)
            return false;
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                if (list[size_t((row + r) * cols + col + c)]->Occupied)
                    return false;
        return true;
    };
    // The walk visits each cell once; the step count guards against links that loop.
    size_t steps = 0;
    for (int index = 0; index >= 0 && index < int(list.size()) && steps < list.size(); index = list[size_t(index)]->NextIndex, ++steps) {
        TBtnSpace &cell = *list[size_t(index)];
        if (cell.Occupied || !fits(index))
            continue;
        cell.Occupied = true;
        cell.Button = &key;
        ExpandOccupationX(cell, width);
        ExpandOccupationY(cell, width, height);
        return cell.ID;
    }
    return -1;
}

TOccupationList TMODTRKeyboard::CreateOccupiedBtnList(const TTRKeyboardDef &keyboard, int traversal) const
{
    TOccupationList list;
    const int rows = keyboard.Rows, cols = keyboard.Cols;
    if (rows <= 0 || cols <= 0)
        return list;
    const int count = rows * cols;
    list.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        auto cell = std::make_unique<TBtnSpace>();
        cell->ID = i + 1;
        list.push_back(std::move(cell));
    }
    for (int i = 0; i < count; ++i) {
        // No link leaves the last column, so a wide key cannot spill into the next row.
        if (i % cols + 1 < cols)
            list[size_t(i)]->BtnRight = list[size_t(i + 1)].get();
        if (i + cols < count)
            list[size_t(i)]->BtnDown = list[size_t(i + cols)].get();
    }
    for (const TTRKeyboardDef *templ : keyboard.TemplateChain())
        for (int k = 0; k < templ->Count(); ++k) {
            TTRKeyDef *key = templ->Items(k);
            if (key->Code == 0 || key->ID < 1 || key->ID > count)
                continue;
            TBtnSpace &cell = *list[size_t(key->ID - 1)];
            cell.Occupied = true;
            cell.Button = key;
        }
    // Covered cells have no Button, so marking them here does not make them spread further.
    for (auto &cell : list)
        if (cell->Occupied && cell->Button) {
            const int width = Span(cell->Button->ScaleX), height = Span(cell->Button->ScaleY);
            ExpandOccupationX(*cell, width);
            ExpandOccupationY(*cell, width, height);
        }
    for (int i = 0; i < count; ++i) {
        int next;
        // With 4 columns and 3 rows the column-wise links run 0, 4, 8, then 8 + 4 - 12 + 1 = 1,
        // and end at 11.
        if (traversal == trColumnWise) {
            if (i == count - 1)
                next = -1;
            else if (i + cols < count)
                next = i + cols;
            else
                next = i + cols - count + 1;
        } else {
            next = i + 1 < count ? i + 1 : -1;
        }
        list[size_t(i)]->NextIndex = next;
    }
    return list;
}

TMODTRKeyboard &MODTRKeyboard()
{
    static TMODTRKeyboard shared;
    return shared;
}
