#include "foundation/DateTimeFormat.h"
#include "foundation/Money.h"
#include "foundation/qDataSources.h"
#include "foundation/tests/ModelTesting.h"
#include "testing/ProgramDateForm.h"

#include <QDateTime>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

// A named namespace, tests included: the unity build puts other tests' helpers beside these.
namespace GridModelTest {

// A sale line: price (3), cost kept to four decimals (4), day (5), moment (6), paid flag (7),
// group key (8), quantity (9), and a parent for the tree.
class TLine : public TqTreeObject {
public:
    QVariant GetValue(int valueIndex) const override
    {
        switch (valueIndex) {
        case 3: return QVariant::fromValue(Price);
        case 4: return QVariant::fromValue(Cost);
        case 5: return Day.isValid() ? QVariant(Day) : QVariant();
        case 6: return Moment;
        case 7: return Paid;
        case 8: return Group;
        case 9: return Quantity;
        default: return TqTreeObject::GetValue(valueIndex);
        }
    }
    void SetValue(int valueIndex, const QVariant &value) override
    {
        if (valueIndex == 3)
            Price = value.value<Money>();
        else if (valueIndex == 7)
            Paid = value.toBool();
        TqTreeObject::SetValue(valueIndex, value);
    }
    Money Price, Cost;
    QDate Day;
    QDateTime Moment;
    bool Paid = false;
    int Group = 0;
    int Quantity = 0;
};

Money M(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

struct LineRow {
    int ID;
    const char *Price;
    QDate Day;
    int Parent = 0;
};

TLine *AddLine(TqObjectList &list, const LineRow &row)
{
    auto object = list.CreateItem();
    auto *line = static_cast<TLine *>(object.get());
    line->SetID(row.ID);
    line->SetName(QStringLiteral("line %1").arg(row.ID));
    line->Price = M(row.Price);
    line->Day = row.Day;
    line->SetParentID(row.Parent);
    list.Add(std::move(object));
    return line;
}

std::unique_ptr<TqObjectList> Lines(std::initializer_list<LineRow> rows)
{
    auto list = std::make_unique<TqObjectList>(ItemClassOf<TLine>());
    for (const LineRow &row : rows)
        AddLine(*list, row);
    return list;
}

QString GroupName(const QVariant &key)
{
    switch (key.toInt()) {
    case 1: return QStringLiteral("Drinks");
    case 2: return QStringLiteral("Bakery");
    default: return QStringLiteral("?");
    }
}

std::vector<TqColumn> LineColumns()
{
    return {
        {.Tag = 1, .Caption = "ID", .Kind = TqColumnKind::Integer},
        {.Tag = 3, .Caption = "Price", .Kind = TqColumnKind::Money},
        {.Tag = 4, .Caption = "Cost", .Kind = TqColumnKind::Money, .Decimals = 4},
        {.Tag = 5, .Caption = "Day", .Kind = TqColumnKind::Date},
        {.Tag = 6, .Caption = "Moment", .Kind = TqColumnKind::DateTime},
        {.Tag = 7, .Caption = "Paid", .Kind = TqColumnKind::Flag},
        {.Tag = 8, .Caption = "Group", .Kind = TqColumnKind::Lookup, .Lookup = GroupName},
        {.Tag = 2, .Caption = "Name"},
    };
}

using ModelTesting::Check;
using ModelTesting::Column;

// What the views were told, as signals.
struct RowSignals {
    explicit RowSignals(QAbstractItemModel &model)
        : Inserted(&model, &QAbstractItemModel::rowsInserted), Removed(&model, &QAbstractItemModel::rowsRemoved),
          Moved(&model, &QAbstractItemModel::rowsMoved), Changed(&model, &QAbstractItemModel::dataChanged),
          Resets(&model, &QAbstractItemModel::modelReset)
    {
    }
    QSignalSpy Inserted, Removed, Moved, Changed, Resets;
};

TEST(TqGridModel, CellsFollowTheColumnKindAndTheProgramForms)
{
    auto list = Lines({});
    TLine *line = AddLine(*list, {7, "12.5", QDate(2026, 12, 14)});
    line->Cost = M("-0.1234");
    line->Moment = QDateTime(QDate(2026, 12, 14), QTime(6, 59, 3));
    line->Paid = true;
    line->Group = 2;
    TLine *refund = AddLine(*list, {8, "-3.456", QDate(2027, 1, 2)});
    refund->Group = 9;
    TLine *empty = AddLine(*list, {9, "0", QDate()});
    TqDataSource source(list.get());
    Check(&source);
    source.SetColumns(LineColumns());

    struct Case {
        int row, column;
        const char *display;          // shown text
        Qt::Alignment alignment;
    };
    const Case cases[] = {
        {0, 0, "7", Qt::AlignRight | Qt::AlignVCenter},
        {0, 1, "12.50", Qt::AlignRight | Qt::AlignVCenter},
        {1, 1, "-3.46", Qt::AlignRight | Qt::AlignVCenter},        // negative money, rounded half away
        {0, 2, "-0.1234", Qt::AlignRight | Qt::AlignVCenter},      // four decimals
        {1, 2, "0.0000", Qt::AlignRight | Qt::AlignVCenter},
        {0, 3, "14.12.2026", Qt::AlignLeft | Qt::AlignVCenter},
        {2, 3, "", Qt::AlignLeft | Qt::AlignVCenter},              // no date: an empty cell
        {0, 4, "14.12.2026 06:59:03", Qt::AlignLeft | Qt::AlignVCenter},
        {0, 5, "", Qt::AlignCenter},                               // a flag shows a box, no text
        {0, 6, "Bakery", Qt::AlignLeft | Qt::AlignVCenter},
        {1, 6, "?", Qt::AlignLeft | Qt::AlignVCenter},
        {0, 7, "line 7", Qt::AlignLeft | Qt::AlignVCenter},
    };
    {
        const TestSupport::TProgramDateForm formats("dd/mm/yyyy", u'.');
        for (const Case &c : cases) {
            const QModelIndex index = source.index(c.row, c.column);
            EXPECT_EQ(index.data().toString(), QString::fromLatin1(c.display)) << c.row << "," << c.column;
            EXPECT_EQ(Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()), c.alignment) << c.row << "," << c.column;
        }
        // The same cells in another Sales.ini date form.
        const TestSupport::TProgramDateForm iso("yyyy/mm/dd", u'-');
        EXPECT_EQ(source.index(0, 3).data().toString(), "2026-12-14");
        EXPECT_EQ(source.index(1, 3).data().toString(), "2027-01-02");
    }

    // The edit role keeps the objects' raw values.
    EXPECT_EQ(source.index(0, 1).data(Qt::EditRole).value<Money>(), M("12.5"));
    EXPECT_EQ(source.index(0, 3).data(Qt::EditRole).toDate(), QDate(2026, 12, 14));
    EXPECT_EQ(source.index(0, 6).data(Qt::EditRole).toInt(), 2);   // the key, not the name
    EXPECT_FALSE(source.index(2, 3).data(Qt::EditRole).isValid());
    // Flags: a check state, and only flags have one.
    EXPECT_EQ(source.index(0, 5).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(source.index(1, 5).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(source.index(0, 1).data(Qt::CheckStateRole).isValid());
    EXPECT_EQ(source.headerData(1, Qt::Horizontal).toString(), "Price");

    // An editable grid writes a ticked box as a Boolean and an edited cell as its value.
    source.SetEditable(true);
    EXPECT_TRUE(source.flags(source.index(2, 5)) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(source.flags(source.index(2, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(source.setData(source.index(2, 5), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(empty->Paid);
    EXPECT_TRUE(source.setData(source.index(2, 1), QVariant::fromValue(M("4.2"))));
    EXPECT_EQ(source.index(2, 1).data().toString(), "4.20");
    EXPECT_FALSE(source.setData(source.index(2, 1), Qt::Checked, Qt::CheckStateRole));
}

TEST(TqGridModel, SortsByRawValuesNotByTheirText)
{
    const TestSupport::TProgramDateForm formats("dd/mm/yyyy", u'/');
    auto list = Lines({{1, "10", QDate(2027, 1, 2)},
                       {2, "-1.5", QDate(2026, 12, 14)},
                       {3, "2", QDate(2026, 3, 30)},
                       {4, "10", QDate()}});
    TqDataSourceEx source(list.get());
    Check(&source);
    source.SetColumns(LineColumns());

    source.sort(1, Qt::AscendingOrder);   // money by its scaled integer: "-1.50" < "2.00" < "10.00"
    EXPECT_EQ(Column(source, 0), QStringList({"2", "3", "1", "4"}));
    source.sort(1, Qt::DescendingOrder);   // equal prices keep their record order
    EXPECT_EQ(Column(source, 0), QStringList({"1", "4", "3", "2"}));
    source.sort(3, Qt::AscendingOrder);   // dates by day, no date first
    EXPECT_EQ(Column(source, 3), QStringList({"", "30/03/2026", "14/12/2026", "02/01/2027"}));
    // Lookups by the name shown: "?" (no group) before "Bakery".
    static_cast<TLine *>(list->Items(0))->Group = 1;
    static_cast<TLine *>(list->Items(1))->Group = 2;
    source.sort(6, Qt::AscendingOrder);
    EXPECT_EQ(Column(source, 6), QStringList({"?", "?", "Bakery", "Drinks"}));

    // A money in a variant reads as its text anywhere (the meta-type's conversion).
    EXPECT_EQ(QVariant::fromValue(M("-3.10")).toString(), "-3.1");
    EXPECT_EQ(QVariant(QStringLiteral("2.5")).value<Money>(), M("2.5"));
}

TEST(TqGridModel, OneObjectIsOneRowSignalAndTheSelectionStays)
{
    auto list = Lines({{1, "5", {}}, {2, "1", {}}, {3, "9", {}}});
    TqDataSource grid(list.get());
    TqDataSourceEx sorted(list.get());
    Check(&grid);
    Check(&sorted);
    grid.SetColumns(LineColumns());
    sorted.SetColumns(LineColumns());
    sorted.sort(1, Qt::AscendingOrder);   // 2 (1.00), 1 (5.00), 3 (9.00)
    QItemSelectionModel selection(&sorted);
    selection.setCurrentIndex(sorted.index(1, 0), QItemSelectionModel::SelectCurrent | QItemSelectionModel::Rows);
    RowSignals gridSignals(grid), sortedSignals(sorted);

    // Added: one row, at its place in the sort.
    TLine *added = AddLine(*list, {4, "7", {}});
    ASSERT_EQ(sortedSignals.Inserted.count(), 1);
    EXPECT_EQ(sortedSignals.Inserted[0][1].toInt(), 2);
    ASSERT_EQ(gridSignals.Inserted.count(), 1);
    EXPECT_EQ(gridSignals.Inserted[0][1].toInt(), 3);
    EXPECT_EQ(Column(sorted, 0), QStringList({"2", "1", "4", "3"}));

    // Changed: the row repaints; a new price moves it to its new place.
    added->SetName("renamed");
    list->DataChanged(added);
    EXPECT_EQ(sortedSignals.Changed.count(), 1);
    EXPECT_EQ(sortedSignals.Moved.count(), 0);
    added->Price = M("0.5");
    list->DataChanged(added);
    EXPECT_EQ(sortedSignals.Moved.count(), 1);
    EXPECT_EQ(Column(sorted, 0), QStringList({"4", "2", "1", "3"}));
    EXPECT_EQ(gridSignals.Moved.count(), 0);   // an unsorted grid only repaints
    EXPECT_EQ(gridSignals.Changed.count(), 2);

    // Deleted: one row.
    list->DeleteObject(list->FindKey(2));
    ASSERT_EQ(sortedSignals.Removed.count(), 1);
    EXPECT_EQ(sortedSignals.Removed[0][1].toInt(), 1);
    EXPECT_EQ(Column(grid, 0), QStringList({"1", "3", "4"}));
    EXPECT_EQ(Column(sorted, 0), QStringList({"4", "1", "3"}));

    // Nothing was reset, and the selection still holds the object it held.
    EXPECT_EQ(gridSignals.Resets.count() + sortedSignals.Resets.count(), 0);
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(selection.selectedRows()[0].data().toString(), "1");
    EXPECT_EQ(selection.currentIndex().data().toString(), "1");

    // A bulk change inside the update bracket resets once, at its end.
    list->BeginUpdate();
    AddLine(*list, {5, "3", {}});
    list->DeleteObject(list->FindKey(3));
    EXPECT_EQ(sortedSignals.Inserted.count() + sortedSignals.Removed.count(), 2);
    list->EndUpdate();
    EXPECT_EQ(sortedSignals.Resets.count(), 1);
    EXPECT_EQ(Column(sorted, 0), QStringList({"4", "5", "1"}));
}

TEST(TqGridModel, FilteredSourceAndListSelectionTellOnlyTheRowsTheyShow)
{
    auto list = Lines({{1, "5", {}}, {2, "50", {}}});
    class TCheap : public TqBaseFilter {
    public:
        bool Accept(TqObject *object) override { return static_cast<TLine *>(object)->Price < Money::FromInt(10); }
    } cheap;
    TqDataSourceEx filtered(list.get());
    TqDataSource selection(list.get());
    Check(&filtered);
    Check(&selection);
    filtered.SetColumns(LineColumns());
    selection.SetColumns(LineColumns());
    filtered.SetFilter(&cheap);
    list->Select(&cheap);
    RowSignals filteredSignals(filtered), selectionSignals(selection);

    AddLine(*list, {3, "70", {}});   // refused by both
    AddLine(*list, {4, "1", {}});
    EXPECT_EQ(filteredSignals.Inserted.count(), 1);
    EXPECT_EQ(selectionSignals.Inserted.count(), 1);
    EXPECT_EQ(Column(filtered, 0), QStringList({"1", "4"}));
    EXPECT_EQ(Column(selection, 0), QStringList({"1", "4"}));
    list->DeleteObject(list->FindKey(3));
    list->DeleteObject(list->FindKey(1));
    EXPECT_EQ(filteredSignals.Removed.count(), 1);
    EXPECT_EQ(selectionSignals.Removed.count(), 1);
    EXPECT_EQ(Column(filtered, 0), QStringList({"4"}));
    EXPECT_EQ(filteredSignals.Resets.count() + selectionSignals.Resets.count(), 0);
    list->Select(nullptr);
}

TEST(TqGridModel, TreeNodesComeGoAndMoveOneAtATime)
{
    auto list = Lines({{1, "0", {}, 0}, {2, "0", {}, 0}, {11, "3", {}, 1}, {12, "1", {}, 1}});
    TqTreeDataSource tree(list.get());
    Check(&tree);
    tree.SetColumns(LineColumns());
    tree.sort(1, Qt::AscendingOrder);
    const QPersistentModelIndex watched = tree.IndexOfObject(list->FindKey(11));
    RowSignals treeSignals(tree);

    TLine *added = AddLine(*list, {13, "2", {}, 1});
    ASSERT_EQ(treeSignals.Inserted.count(), 1);
    EXPECT_EQ(treeSignals.Inserted[0][0].value<QModelIndex>(), tree.IndexOfObject(list->FindKey(1)));
    EXPECT_EQ(treeSignals.Inserted[0][1].toInt(), 1);   // between 1.00 and 3.00
    EXPECT_EQ(Column(tree, 0, tree.IndexOfObject(list->FindKey(1))), QStringList({"12", "13", "11"}));

    added->SetParentID(2);   // to another parent: one move
    list->DataChanged(added);
    EXPECT_EQ(treeSignals.Moved.count(), 1);
    EXPECT_EQ(Column(tree, 0, tree.IndexOfObject(list->FindKey(2))), QStringList({"13"}));
    EXPECT_EQ(treeSignals.Changed.count(), 1);

    list->DeleteObject(list->FindKey(12));
    EXPECT_EQ(treeSignals.Removed.count(), 1);
    EXPECT_EQ(Column(tree, 0, tree.IndexOfObject(list->FindKey(1))), QStringList({"11"}));
    EXPECT_EQ(treeSignals.Resets.count(), 0);
    EXPECT_TRUE(watched.isValid());
    EXPECT_EQ(watched.data().toString(), "11");

    // A parent that goes takes its children's place with it: the tree is built again.
    list->DeleteObject(list->FindKey(1));
    EXPECT_EQ(treeSignals.Resets.count(), 1);
    EXPECT_EQ(Column(tree, 0), QStringList({"2", "11"}));
    // A new node that others name as their parent, too.
    AddLine(*list, {1, "0", {}, 0});
    EXPECT_EQ(treeSignals.Resets.count(), 2);
    EXPECT_EQ(Column(tree, 0, tree.IndexOfObject(list->FindKey(1))), QStringList({"11"}));
}

TEST(TqGridModel, RootedTreeKeepsItsRootThroughChanges)
{
    auto list = Lines({{1, "0", {}, 0}, {2, "0", {}, 1}});
    TqRootedTreeDataSource tree(list.get());
    Check(&tree);
    tree.SetColumns({{2, "Name"}});
    RowSignals treeSignals(tree);
    AddLine(*list, {3, "0", {}, 0});
    list->DeleteObject(list->FindKey(2));
    EXPECT_EQ(treeSignals.Inserted.count(), 1);
    EXPECT_EQ(treeSignals.Removed.count(), 1);
    EXPECT_EQ(treeSignals.Resets.count(), 0);
    ASSERT_EQ(tree.rowCount(), 1);
    EXPECT_EQ(Column(tree, 0, tree.index(0, 0)), QStringList({"line 1", "line 3"}));
}

} // namespace GridModelTest
