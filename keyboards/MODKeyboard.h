#pragma once
#include <memory>
#include <vector>

class TKeyDef;
class TTRKeyboardDef;

// One cell of a keyboard grid while keys are placed on it.
class TBtnSpace {
public:
    int ID = 0;                     // 1-based, row-major
    bool Occupied = false;
    TKeyDef *Button = nullptr;      // the key anchored here, when known; not owned
    TBtnSpace *BtnRight = nullptr;  // none in the last column
    TBtnSpace *BtnDown = nullptr;   // none in the bottom row
    int NextIndex = -1;             // the cell the walk visits next; -1 after the last
};

// The Rows x Cols cells of one keyboard in row-major order (index = ID - 1).
using TOccupationList = std::vector<std::unique_ptr<TBtnSpace>>;

enum TTraversal { trRowWise = 0, trColumnWise = 1 };

// First-fit placement of keys on the free cells of a grid.
class TMODKeyboard {
public:
    virtual ~TMODKeyboard() = default;
    // The cell where the key now stands (the caller stores it as the key's ID), or -1 when it
    // fits nowhere, the list then unchanged.
    int GetNextFreeSpaceID(TOccupationList &list, TKeyDef &key, int cols, int rows) const;
    int CountFreeSpaces(const TOccupationList &list) const;
    // Mark the cells a key wider or taller than one cell covers from its anchor, cut at the edges.
    void ExpandOccupationX(TBtnSpace &anchor, int width) const;
    void ExpandOccupationY(TBtnSpace &anchor, int width, int height) const;
};

class TMODTRKeyboard : public TMODKeyboard {
public:
    // The keyboard's cells with those its templates' keys cover marked, linked for the traversal
    // (column-wise for trColumnWise, row-wise for any other value). The keyboard's own keys are
    // not marked: they are the ones being placed.
    TOccupationList CreateOccupiedBtnList(const TTRKeyboardDef &keyboard, int traversal) const;
};

// The shared placement object.
TMODTRKeyboard &MODTRKeyboard();
