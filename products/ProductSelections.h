#pragma once
#include <QString>
#include <vector>

// The values of one product selector table: descriptions with their IDs, sorted by description.
class TSelectorList {
public:
    struct TEntry {
        QString Text;
        int ID = 0;
    };
    std::vector<TEntry> Entries;
    // Reads DESCRIPT and ID of every row of the table in `folder`; false when it does not open.
    bool LoadFromTable(const QString &folder, const QString &tableName);
};

// Selector types: 1 brand, 2 department, 3 category, 4 variety, 5 to 8 free selectors 1 to 4.
// The list of a type; null before CreateProductSelections, or for a free selector without caption.
TSelectorList *SelectorList(int selectorType);
// Fills the eight lists from the retail folder, once; free selectors only with their caption.
void CreateProductSelections();
void DestroyProductSelections();
// The description of `id` in the list; empty for no list, ID 0 or an unknown ID.
QString GetSelectorName(const TSelectorList *list, int id);
