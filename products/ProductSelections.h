#pragma once
#include <QList>
#include <QString>
#include <array>
#include <optional>

// One selector value: its description and its ID.
struct TSelectionEntry {
    QString Text;
    int ID = 0;
};
using TSelectionList = QList<TSelectionEntry>;

// The product selector values by selector type: 1 brands, 2 departments, 3 categories,
// 4 varieties, 5 to 8 the free selectors 1 to 4; each list sorted by text.
class TProductSelections {
public:
    // Reads Brands.DBF, Departs.DBF, Category.DBF, Vareity.DBF and, for each free selector with a
    // name, Selector1.DBF to Selector4.DBF of the retail folder. A table that cannot be opened
    // leaves its list empty; a free selector's list is then absent.
    void Load(const QString &retailPath, const std::array<QString, 4> &selectorNames);
    // The list of a type; null when absent or the type is out of range.
    const TSelectionList *List(int kind) const;
    void SetList(int kind, TSelectionList list);

private:
    std::array<std::optional<TSelectionList>, 8> FLists;
};

// The program's lists, read from the data module's retail folder on first use (CreateProductSelections).
const TProductSelections &ProductSelections();
// Reads the lists unless they are read already.
void CreateProductSelections();
// The table of selector type 1 to 8 in the retail folder (Brands.DBF ... Selector4.DBF).
QString SelectorTableName(int kind);
// Puts a description read after a product changed into the program's list of that type: an ID the
// list lacks is added with its text, a listed ID takes a new text; an empty text changes nothing.
// The list stays sorted by text. True when it changed; false also for a type without a list.
bool SetSelectorDescription(int kind, int id, const QString &text);
// Frees the lists; the next use reads them again.
void DestroyProductSelections();
// The lists of the selector types 1 to 8; null when absent.
const TSelectionList *BrandList();
const TSelectionList *DepartmentList();
const TSelectionList *CategoryList();
const TSelectionList *VareityList();
const TSelectionList *Selector1List();
const TSelectionList *Selector2List();
const TSelectionList *Selector3List();
const TSelectionList *Selector4List();
// The description of `id` in a selector list; empty for no list, ID 0 or an unknown ID.
QString GetSelectorName(const TSelectionList *list, int id);
