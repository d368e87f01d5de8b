#pragma once
#include <QList>
#include <QString>
#include <QVariant>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TCheckRecord;
struct TCheckRecordEx;
class TEntranceAction;
struct TPayment;
struct TProduct;
class TReportPeriod;
class TStockTicket;
class TTable;
class TTicket;
class TDimensionHeader;

// How an axis shows its cells.
enum TViewLevel : int {
    vlAll = 0,      // "Items in groups": every used cell
    vlItems = 1,    // "Only items": used member cells
    vlGroups = 2,   // "Only groups": used group cells
};

// One value a dimension offers for a cell's caption (a column of the detail rows).
struct TCellProperty {
    QString Caption;
    QChar DataType;
    int Width = 0;
};

// The label a header offers the layout panel (view levels, cell properties) with its number.
struct TLabeledValue {
    QString Text;
    int Value = 0;
    bool operator==(const TLabeledValue &) const = default;
};
using TLabeledValues = QList<TLabeledValue>;

// The base header's one cell property, "Description".
const TCellProperty &DimensionPropArray();
// The labels of a header's cell properties, numbered from 0, and the property of a label (null
// for a number it lacks).
void CellPropertyLabels(std::span<const TCellProperty> properties, TLabeledValues &strings);
const TCellProperty *CellPropertyOf(std::span<const TCellProperty> properties, int id);

// Compares two keys or caption values: numbers (integers, floats, Money) by value, texts without
// regard to case and then by case. 1 greater, -1 less, 0 equal or not comparable (a null, a
// number against a text).
int CompareDimensionValues(const QVariant &a, const QVariant &b);
// Whether two keys stand for the same cell: neither null and equal by CompareDimensionValues,
// so that the table number 12 read as money keys the table item 12 read as an integer.
bool DimensionKeysEqual(const QVariant &a, const QVariant &b);
// A key that is a whole number (an integer, or a float or Money without fraction) as that number;
// false for any other key.
bool DimensionWholeKey(const QVariant &key, qint64 &integer);

// One cell of a dimension: a member (GroupLevel 0) or a group cell (1, 2, ... by nesting).
class TDimensionCell {
public:
    TDimensionCell() = default;
    virtual ~TDimensionCell();
    TDimensionCell(const TDimensionCell &) = delete;
    TDimensionCell &operator=(const TDimensionCell &) = delete;

    QVariant FKeyValue;
    QVariant GroupValue;             // the key of the group cell it belongs to; null at the top
    int GroupLevel = 0;
    TDimensionCell *GroupCell = nullptr;
    int GroupCount = 0;              // cells that follow a group cell inside its subtree
    int KeyIndex = -1;               // position in the report's cube; -1 until first used
    bool InUse = false;
    QVariantList Values;             // the parts of the caption
    int Index = 0;                   // free for the dimensions

    QVariant KeyValue() const { return GetKeyValue(); }
    virtual QVariant GetKeyValue() const { return FKeyValue; }
    // Appends a caption part; answers its position.
    int AddValue(const QVariant &value);
    // The Values as texts joined with " "; leading empty texts add no separator.
    QString GetCaption() const;
    QString Caption() const { return GetCaption(); }
    // Values position by position; with equal shared positions the cell with more values is greater.
    int Compare(const TDimensionCell &cell) const;
    // The chain of group cells above, topmost first, then the cell itself when it is a group.
    void GetGroupsList(QList<TDimensionCell *> &list);

private:
    friend class TDimensionHeader;
    // The cells placed directly under this one: members (kept in order lazily), then groups.
    std::vector<TDimensionCell *> FMembers, FGroups;
    int FMemberOrder = -1;           // the order the members were placed by: 0 caption, 1 key
    bool FMembersSorted = true;
    bool FMembersMixed = false;      // placed by both orders: every further member is placed at once
};

// What a dimension offers without an instance: the layout panel fills its boxes from these, and
// the reports make their headers through Create.
struct TDimensionClass {
    QString (*Name)();
    int (*GroupsLevel)();
    int (*GetViewLevels)(int axis, TLabeledValues &strings);
    void (*GetValuesList)(TLabeledValues &strings);
    const TCellProperty *(*GetValueProperty)(int id);
    // Makes the header and fills it (OnCreate); errors of its tables pass on and leave nothing.
    std::unique_ptr<TDimensionHeader> (*Create)(int viewLevel, const QList<int> *labels);
};

// One axis of a cube report: an ordered list of cells, each group cell followed by its subtree,
// and the rule that maps a record to its member's key. Cells get their cube positions lazily, in
// the order records first reach them.
class TDimensionHeader {
public:
    TDimensionHeader();
    virtual ~TDimensionHeader();
    TDimensionHeader(const TDimensionHeader &) = delete;
    TDimensionHeader &operator=(const TDimensionHeader &) = delete;

    // Sets the view level and the chosen labels, then fills the header.
    void Create(int viewLevel, const QList<int> *labelsList);
    // Frees every cell, the last first.
    virtual void Clear();

    // --- class operations ---
    static QString Name() { return {}; }
    static int GroupsLevel() { return 0; }
    static int GetViewLevels(int axis, TLabeledValues &strings);
    static void GetValuesList(TLabeledValues &strings);
    static const TCellProperty *GetValueProperty(int id);
    virtual const TDimensionClass &Class() const;

    // --- the list ---
    int Count() const;
    TDimensionCell *Items(int index) const;
    TDimensionCell *GetItems(int index) const { return Items(index); }
    // Places a cell (the header takes it); a cell that has no place in the view is freed. The
    // answer is always 0. Members sort by key when `compareByKey`, else by caption.
    int AddItem(std::unique_ptr<TDimensionCell> item, bool compareByKey = false);
    // The first group cell whose key equals `value`, with its position; null and -1 for none.
    TDimensionCell *FindGroupItem(const QVariant &value, int &index) const;
    // The same; in the view "Only items" member cells count too.
    TDimensionCell *FindItemByGroup(const QVariant &value, int &index) const;

    // --- what the dimensions give ---
    virtual int GetViewLevel() const { return LevelID; }
    int ViewLevel() const { return GetViewLevel(); }
    virtual void OnCreate() {}
    // Numbers the member of `keyValue` and its groups on first use and writes their cube
    // positions into `indexArray`, the member first; answers how many (0 for a null or unknown key).
    virtual int GetValueIndexes(const QVariant &keyValue, std::vector<int> &indexArray);
    virtual QString GetTitle(const TDimensionCell &cell) const { return cell.Caption(); }
    virtual int GroupDepth() const { return GetViewLevel() == vlItems ? 0 : 1; }

    // The walk over the visible cells.
    void First(int &index) const;
    void Next(int &index) const;
    bool Eof(int index) const { return index >= Count(); }

    // The key of a record per data kind and report period (0 to 6); null maps to no cell.
    virtual QVariant GetSaleKeyValue(const TProduct &product, const TTicket &ticket, int refID);
    virtual QVariant GetFinKeyValue(const TPayment &payment, const TTicket &ticket, int refID);
    virtual QVariant GetCheckKeyValue(const TCheckRecord &checkInfo, int refID);
    virtual QVariant GetPerconnelKeyValue(const TCheckRecord &checkInfo, int refID);
    virtual QVariant GetStockKeyValue(const TStockTicket &data, int refID);
    virtual QVariant GetEntranceKeyValue(const TEntranceAction &data, int refID);
    virtual QVariant GetCheckExKeyValue(const TCheckRecordEx &data, int refID);

    // The template with every "[name]" replaced by that field's text, or removed when there is no
    // such field. Only the template is scanned: a field text is inserted as it stands, brackets and
    // all, and never expanded again.
    using TFieldText = std::function<std::optional<QString>(const QString &name)>;
    static QString FormatTitle(const QString &formatStr, const TFieldText &fieldText);
    static QString FormatTitle(const QString &formatStr, TTable &itemTable);

protected:
    // Adds a cell of that key, caption, group key (null: none) and level.
    void AddCell(const QVariant &key, const QString &caption, const QVariant &groupValue, int groupLevel,
                 bool compareByKey = false);
    // The group that takes the records of group 0: "COMMON", key 0, level 1.
    void AddCommonGroup();
    // A top-level group cell per row of a master table of the data folder, of the key and text
    // fields named; raises Exception naming the file when the table cannot be read.
    void AddGroupTable(const QString &tableName, const char *keyField, const char *textField);
    // Numbers the cell and each group above it on first use and writes their cube positions into
    // `indexArray`, the cell first; answers how many (0 for no cell).
    int IndexChain(TDimensionCell *cell, std::vector<int> &indexArray);
    // Puts a member at `position` among the top-level members, for a header of no groups that
    // keeps its members in an order of its own; the header takes the cell.
    TDimensionCell *InsertMember(std::unique_ptr<TDimensionCell> item, int position);
    // Group cells follow their siblings in the order added instead of by caption.
    bool GroupsInOrderAdded = false;

public:
    // When set, decides alone which cells the walk visits.
    std::function<bool(const TDimensionCell &cell)> OnCellValid;
    int KeyCount = -1;                          // the highest KeyIndex handed out
    int ViewType = 0;                           // the dimension's number in the report kind's table
    int LevelID = vlAll;
    const QList<int> *SelectedValues = nullptr; // the labels chosen for the axis (not owned)

private:
    void PlaceGroup(TDimensionCell &item, TDimensionCell &parent, bool compareByKey);
    void PlaceMember(TDimensionCell &item, TDimensionCell &parent, bool compareByKey);
    void Link(TDimensionCell *item);
    TDimensionCell *LookUpGroup(const QVariant &value) const;
    bool Visible(const TDimensionCell &cell) const;
    TDimensionCell *FindMember(const QVariant &key);
    void Flatten() const;

    std::vector<std::unique_ptr<TDimensionCell>> FOwned;   // in the order added
    mutable TDimensionCell FRoot;                          // holds the top-level cells
    std::unordered_multimap<qint64, TDimensionCell *> FGroupsByKey;
    std::unordered_set<const TDimensionCell *> FPlacedGroups;
    // The list in order with the members' key lookup, rebuilt after cells were added.
    mutable std::vector<TDimensionCell *> FItems;
    mutable std::unordered_map<qint64, TDimensionCell *> FMembersByKey;
    mutable std::vector<TDimensionCell *> FDenseMembers;      // by key - FDenseBase, when the keys lie close
    mutable qint64 FDenseBase = 0;
    mutable std::vector<TDimensionCell *> FOtherKeyMembers;   // members whose key is no whole number
    mutable bool FDirty = false;
};

// Fills a class descriptor from a header class's static operations.
template <class T>
const TDimensionClass &DimensionClassOf()
{
    static const TDimensionClass descriptor{
        &T::Name,
        &T::GroupsLevel,
        &T::GetViewLevels,
        &T::GetValuesList,
        &T::GetValueProperty,
        [](int viewLevel, const QList<int> *labels) -> std::unique_ptr<TDimensionHeader> {
            auto header = std::make_unique<T>();
            header->Create(viewLevel, labels);
            return header;
        },
    };
    return descriptor;
}

// The dimension classes by their number in the sales report's table of dimensions; a number
// registered again takes the new class.
void RegisterDimensionClass(int number, const TDimensionClass &dimensionClass);
const TDimensionClass *FindDimensionClass(int number);

// The periods of the run that is gathering (filled by the report that starts it), for the
// headers that need them.
extern std::array<const TReportPeriod *, 7> HeaderReportPeriod;

// The caption template of a header from Sales.ini's REPORTS section ("PosTitle" ...); empty when
// not set.
QString ReportsTitleTemplate(const QString &key);
