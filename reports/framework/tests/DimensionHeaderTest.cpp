// The dimension header base: how cells are placed, numbered on first use and walked, and how
// caption templates are filled.
#include "reports/framework/DimensionHeader.h"

#include "foundation/Money.h"
#include "reports/framework/StdHeaders.h"
#include "reports/framework/tests/DimensionCellsText.h"
#include "reports/framework/tests/FilterItemsFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace DimensionHeaderTests {

// A header filled by the test.
class TTestHeader : public TDimensionHeader {
public:
    // Sets the view before any cell is added; nullptr means that no labels are chosen.
    explicit TTestHeader(int viewLevel = vlAll) { Create(viewLevel, nullptr); }
    // A level above 0 makes a group cell, 0 a member. The group is given by its key, and byKey
    // places the cell by key instead of by caption.
    void Add(const QVariant &key, const QString &caption, const QVariant &group = {}, int level = 0, bool byKey = false)
    {
        AddCell(key, caption, group, level, byKey);
    }
};

// The captions the walk visits.
QString WalkText(const TDimensionHeader &header)
{
    QStringList cells;
    int index = 0;
    // The position of the walk is kept in index and not in the header, so a const header can be
    // walked.
    for (header.First(index); !header.Eof(index); header.Next(index))
        cells << header.Items(index)->Caption();
    return cells.join(u',');
}

TEST(DimensionHeader, PlacesMembersInCaptionOrderUnderTheirGroups)
{
    // Groups and members come in mixed order on purpose, so that each insertion has to find its
    // place between cells already there.
    TTestHeader header;
    header.Add(2, "Wine", {}, 1);
    header.Add(1, "Beer", {}, 1);
    header.Add(30, "A", 2);
    header.Add(31, "C", 2);
    header.Add(32, "B", 2);
    header.Add(10, "Stout", 1);
    // Equal captions keep the order they came in.
    header.Add(11, "Ale", 1);
    header.Add(12, "Ale", 1);
    // A sub-group of Beer follows Beer's members; a later top group sorts among the top groups,
    // past Beer's whole subtree.
    header.Add(20, "Dark", 1, 2);
    // Porter goes under the sub-group Dark through Dark's key 20, not through Beer's.
    header.Add(21, "Porter", 20);
    header.Add(3, "Cider", {}, 1);

    EXPECT_EQ(TestSupport::DimensionCellsText(header), "*Beer,Ale,Ale,Stout,*Dark,Porter,*Cider,*Wine,A,B,C");
    int index = -1;
    TDimensionCell *beer = header.FindGroupItem(1, index);
    ASSERT_TRUE(beer);
    EXPECT_EQ(index, 0);
    // The count covers the whole subtree, Dark itself included: Ale, Ale, Stout, Dark and Porter
    // make 5.
    EXPECT_EQ(beer->GroupCount, 5);
    EXPECT_EQ(header.FindGroupItem(2, index)->GroupCount, 3);
    EXPECT_EQ(header.Items(1)->KeyValue(), 11);
    EXPECT_EQ(header.Items(2)->KeyValue(), 12);
    EXPECT_EQ(header.Items(5)->GroupCell, header.Items(4));
    EXPECT_EQ(header.Items(4)->GroupCell, beer);
    // Null is no group key; a member key is no group.
    EXPECT_FALSE(header.FindGroupItem(QVariant(), index));
    // The search for group 2 left Wine's position in index, so the -1 shows that a failed search
    // resets it.
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(header.FindGroupItem(10, index));

    QList<TDimensionCell *> chain;
    // The chain runs from the outermost group inwards. Asked of a group, it ends with that group
    // itself, so Porter and Dark give the same list. The second call reuses the list and must
    // replace its contents, or there would be four entries.
    header.Items(5)->GetGroupsList(chain);
    EXPECT_EQ(chain, QList<TDimensionCell *>({beer, header.Items(4)}));
    header.Items(4)->GetGroupsList(chain);
    EXPECT_EQ(chain, QList<TDimensionCell *>({beer, header.Items(4)}));
}

TEST(DimensionHeader, MembersInKeyOrderAndGivenGroups)
{
    TTestHeader header;
    header.Add(1, "Unit", {}, 1);
    // Placed by key, the members come out as 1, 2, 3: Shop, Bistro, Bar. By caption Bar would be
    // first.
    header.Add(3, "Bar", 1, 0, true);
    header.Add(1, "Shop", 1, 0, true);
    header.Add(2, "Bistro", 1, 0, true);
    header.Add(9, "Zeta", {}, 1);
    // A cell given its group directly lands inside that group's subtree.
    int index = -1;
    auto cell = std::make_unique<TDimensionCell>();
    cell->FKeyValue = 4;
    cell->AddValue("Annex");
    cell->GroupCell = header.FindGroupItem(9, index);
    // The header takes over the cell. The group's count has to grow on this way in as well, which
    // the check for 1 below confirms.
    header.AddItem(std::move(cell), true);
    EXPECT_EQ(TestSupport::DimensionCellsText(header), "*Unit,Shop,Bistro,Bar,*Zeta,Annex");
    EXPECT_EQ(header.FindGroupItem(9, index)->GroupCount, 1);

    // Members that come by both orders are each placed before the first one greater by their own.
    header.Add(0, "Cafe", 1);
    header.Add(5, "Aaa", 1, 0, true);
    EXPECT_EQ(TestSupport::DimensionCellsText(header), "*Unit,Cafe,Shop,Bistro,Bar,Aaa,*Zeta,Annex");
}

TEST(DimensionHeader, CellsWithoutAPlaceInTheViewAreNotListed)
{
    struct TCase {
        int level;
        const char *list;
    };
    // The groups view still lists the members; only the walk leaves them out. The items view has
    // no groups, so a member without a valid group can be listed there.
    const TCase cases[] = {
        {vlAll, "*Group,Listed"},
        {vlGroups, "*Group,Listed"},
        {vlItems, "Listed,Orphan,Top"},
    };
    for (const TCase &c : cases) {
        TTestHeader header(c.level);
        header.Add(1, "Group", {}, 1);
        header.Add(10, "Listed", 1);
        header.Add(11, "Orphan", 99);   // its group is unknown
        header.Add(12, "Top");          // no group at all
        EXPECT_EQ(TestSupport::DimensionCellsText(header), c.list) << c.level;
    }
}

TEST(DimensionHeader, NumbersCellsWhenRecordsFirstReachThem)
{
    TTestHeader header;
    header.Add(1, "G", {}, 1);
    header.Add(2, "H", {}, 1);
    header.Add(10, "M", 1);
    header.Add(11, "N", 1);
    header.Add(20, "P", 2);

    std::vector<int> indexes;
    EXPECT_EQ(header.GetValueIndexes(10, indexes), 2);
    // The member's index comes first, then its group's. M and G take 0 and 1, P and H take 2 and
    // 3, and N takes 4 while G keeps 1.
    EXPECT_EQ(indexes, std::vector<int>({0, 1}));
    EXPECT_EQ(header.GetValueIndexes(QVariant::fromValue(Money::FromInt(20)), indexes), 2);   // a money key
    EXPECT_EQ(indexes, std::vector<int>({2, 3}));
    EXPECT_EQ(header.GetValueIndexes(11, indexes), 2);
    EXPECT_EQ(indexes, std::vector<int>({4, 1}));
    EXPECT_EQ(header.GetValueIndexes(10.0, indexes), 2);                                        // numbered once
    EXPECT_EQ(indexes, std::vector<int>({0, 1}));
    // Indexes 0 to 4 have been given out, so KeyCount is the last index and not the number of
    // cells in use.
    EXPECT_EQ(header.KeyCount, 4);
    // Keys that must find nothing: null, an unknown number, the key of a group, a fraction that
    // must not be cut to 10, and a text that only looks like 10.
    for (const QVariant &key : {QVariant(), QVariant(99), QVariant(1), QVariant(10.5), QVariant(QStringLiteral("10"))}) {
        // Starts with a leftover entry to show that a failed lookup empties the list.
        indexes = {7};
        EXPECT_EQ(header.GetValueIndexes(key, indexes), 0) << key.toString().toStdString();
        EXPECT_TRUE(indexes.empty());
    }
    int index = -1;
    // G itself was never looked up as a key; it is in use because its members were.
    EXPECT_TRUE(header.FindGroupItem(1, index)->InUse);
}

TEST(DimensionHeader, FindsMembersOfKeysNearAndFarApart)
{
    // The first set spans only a few numbers and the second thousands of millions, past the range
    // of a 32-bit int. Lookup must answer the same for both, whether or not the range is small
    // enough to index directly.
    const QList<QList<qint64>> keySets{{-3, 0, 7}, {-3, 7, 9'000'000'000LL}};
    for (const QList<qint64> &keys : keySets) {
        TTestHeader header(vlItems);
        for (qint64 key : keys)
            header.Add(key, QString::number(key));
        // A fractional money key among whole ones, which must be found again by the plain double
        // 2.5.
        header.Add(QVariant::fromValue(Money::Parse(u"2.5")), "money");
        std::vector<int> indexes;
        for (qint64 key : keys)
            EXPECT_EQ(header.GetValueIndexes(key, indexes), 1) << key;
        EXPECT_EQ(header.GetValueIndexes(2.5, indexes), 1);
        // Neighbours of the stored keys just past their ends, to catch a range check that is off
        // by one.
        for (qint64 key : {qint64(8), qint64(-4), qint64(9'000'000'001LL)})
            EXPECT_EQ(header.GetValueIndexes(key, indexes), 0) << key;
    }
}

TEST(DimensionHeader, WalksTheUsedCellsOfItsView)
{
    struct TCase {
        int level;
        const char *walk;
    };
    // Only M is looked up, which brings its group G into use. H and N stay unused and do not
    // appear.
    const TCase cases[] = {{vlAll, "G,M"}, {vlItems, "M"}, {vlGroups, "G"}};
    for (const TCase &c : cases) {
        TTestHeader header(c.level);
        header.Add(1, "G", {}, 1);
        header.Add(2, "H", {}, 1);
        header.Add(10, "M", 1);
        header.Add(11, "N", 2);
        EXPECT_EQ(WalkText(header), "") << "a new header walks nothing, view " << c.level;
        std::vector<int> indexes;
        header.GetValueIndexes(10, indexes);
        EXPECT_EQ(WalkText(header), c.walk) << c.level;
        // A cell test decides alone, used or not.
        header.OnCellValid = [](const TDimensionCell &cell) { return cell.Caption() != "M"; };
        EXPECT_EQ(WalkText(header), c.level == vlItems ? "N" : "G,H,N") << c.level;
    }
    TTestHeader empty;
    int index = 0;
    // With no cells at all, First must already leave index at the end, or the loop in WalkText
    // would read a cell that does not exist.
    empty.First(index);
    EXPECT_TRUE(empty.Eof(index));
}

TEST(DimensionHeader, CaptionsAndTheirOrder)
{
    TDimensionCell a, b;
    for (const QVariant &value : {QVariant(QString()), QVariant(QStringLiteral("Bar")), QVariant(QString()),
                                  QVariant(3), QVariant::fromValue(Money::Parse(u"2.5"))})
        a.AddValue(value);
    // A leading empty value adds no space, but one in the middle does, hence the two spaces
    // between Bar and 3.
    EXPECT_EQ(a.Caption(), "Bar  3 2.5");
    b.AddValue(QString());
    b.AddValue(QStringLiteral("Bar"));
    // Cells are compared value by value from the front, and the first difference decides; only
    // when one runs out does the longer count as greater.
    EXPECT_EQ(a.Compare(b), 1);       // equal up to b's end, a has more
    EXPECT_EQ(b.Compare(a), -1);
    b.Values[1] = QStringLiteral("Bas");
    EXPECT_EQ(a.Compare(b), -1);
    // 0 can also mean that a number and a text have no order between them, so it is no proof of
    // equality.
    EXPECT_EQ(CompareDimensionValues(3, QStringLiteral("3")), 0);   // not comparable
    EXPECT_EQ(CompareDimensionValues(QVariant::fromValue(Money::FromInt(12)), 11.5), 1);
}

TEST(DimensionHeader, FormatTitleFillsFieldsFromTheTemplateOnly)
{
    // Stands in for a record: nullopt means that there is no such field, which is not the same as
    // a field with an empty value.
    const auto field = [](const QString &name) -> std::optional<QString> {
        if (name == "C_NAME")
            return QStringLiteral("Bar");
        if (name == "N_NR")
            return QStringLiteral("3");
        if (name == "C_NOTE")
            return QStringLiteral("[C_NAME] and [C_NOTE]");   // a value that names fields
        return std::nullopt;
    };
    struct TCase {
        const char *format;
        const char *title;
    };
    // A field name runs from "[" to the next "]". In "[[N_NR]]" the name is therefore "[N_NR",
    // which is unknown and gives nothing, and the last bracket stays. Inserted values are not
    // searched again, so the brackets in C_NOTE remain as text.
    const TCase cases[] = {
        {"[C_NAME] ([N_NR])", "Bar (3)"},
        {"[C_NAME] [MISSING]!", "Bar !"},
        {"<[C_NOTE]>", "<[C_NAME] and [C_NOTE]>"},
        {"[C_NAME] [unclosed", "Bar [unclosed"},
        {"no fields ] here", "no fields ] here"},
        {"[[N_NR]]", "]"},
        {"", ""},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(TDimensionHeader::FormatTitle(c.format, field), c.title) << c.format;

    // Over a table's current record.
    QTemporaryDir dir;
    TestSupport::WriteFixtureTable(dir.path(), "ITEMS.DBF", {{"C_NAME", ftString, 10}, {"N_NR", ftInteger}}, {{"Bar", 3}});
    TTable table;
    table.SetDatabaseName(dir.path());
    table.SetTableName("ITEMS.DBF");
    table.Open();
    // The missing C_NONE gives an empty text, and the space before it stays at the end.
    EXPECT_EQ(TDimensionHeader::FormatTitle("[C_NAME] ([N_NR]) [C_NONE]", table), "Bar (3) ");
}

TEST(DimensionHeader, ClassOperationsWithoutAnInstance)
{
    // One list serves all the calls below, so each of them has to replace what the one before left
    // in it.
    TLabeledValues strings;
    EXPECT_EQ(TDimensionHeader::GetViewLevels(0, strings), 0);
    EXPECT_EQ(strings, TLabeledValues({{"Items in groups", vlAll}, {"Only items", vlItems}}));
    TDimensionHeader::GetViewLevels(1, strings);
    EXPECT_EQ(strings, TLabeledValues({{"Only items", vlItems}, {"Only groups", vlGroups}}));
    TDimensionHeader::GetValuesList(strings);
    EXPECT_EQ(strings, TLabeledValues({{"Description", 0}}));
    ASSERT_TRUE(TDimensionHeader::GetValueProperty(0));
    EXPECT_EQ(TDimensionHeader::GetValueProperty(0)->Width, 200);
    EXPECT_FALSE(TDimensionHeader::GetValueProperty(1));

    // FindDimensionClass knows only registered classes, so this has to come before the lookups.
    RegisterStandardDimensionClasses();
    const TDimensionClass *users = FindDimensionClass(3);
    ASSERT_TRUE(users);
    EXPECT_EQ(users->Name(), "USERS");
    users->GetValuesList(strings);
    EXPECT_EQ(strings, TLabeledValues({{"User name", 0}, {"ID", 1}, {"System name", 2}}));
    EXPECT_EQ(FindDimensionClass(20)->Name(), "VAT");
    // VAT rates have no groups, so only the items view is offered.
    FindDimensionClass(20)->GetViewLevels(0, strings);
    EXPECT_EQ(strings, TLabeledValues({{"Only items", vlItems}}));
    EXPECT_FALSE(FindDimensionClass(0));
    TTestHeader header;
    // TTestHeader names no class of its own and so reports that of its base.
    EXPECT_EQ(&header.Class(), &DimensionClassOf<TDimensionHeader>());
}

} // namespace DimensionHeaderTests
