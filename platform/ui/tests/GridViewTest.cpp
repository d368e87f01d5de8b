#include "platform/ui/GridView.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

const char *const Regions[] = {"North", "South", "East", "West"};

// A thousand sales rows: region (text), shop (1..5), item, amount (a real), quantity (whole).
// Each region and shop pair holds 50 rows; amounts are row / 4, quantities row % 7.
std::unique_ptr<QStandardItemModel> Sales(int count = 1000)
{
    auto model = std::make_unique<QStandardItemModel>(count, 5);
    model->setHorizontalHeaderLabels({"Region", "Shop", "Item", "Amount", "Qty"});
    for (int r = 0; r < count; ++r) {
        const auto set = [&](int column, const QVariant &value) {
            auto *item = new QStandardItem;
            item->setData(value, Qt::EditRole);
            model->setItem(r, column, item);
        };
        set(0, QString::fromLatin1(Regions[r % 4]));
        set(1, (r / 4) % 5 + 1);
        set(2, QStringLiteral("Item %1").arg(r));
        set(3, r / 4.0);
        set(4, r % 7);
    }
    return model;
}

int CountKind(const TGroupedGridModel &rows, TGridRowKind kind)
{
    int count = 0;
    for (const TGridRow &row : rows.ShownRows())
        count += row.Kind == kind ? 1 : 0;
    return count;
}

struct GroupedSales : ::testing::Test {
    std::unique_ptr<QStandardItemModel> Source = Sales();
    TGridView View;

    void SetUp() override
    {
        View.BeginUpdate();
        View.SetSourceModel(Source.get());
        View.SetGroupColumn(0, 0);
        View.SetGroupColumn(1, 1);
        TGridColumnOptions amount = View.ColumnOptions(3);
        amount.GroupSummary.Kind = TGridSummaryKind::Sum;
        amount.FooterSummary.Kind = TGridSummaryKind::Sum;
        View.SetColumnOptions(3, amount);
        TGridColumnOptions qty = View.ColumnOptions(4);
        qty.GroupSummary.Kind = TGridSummaryKind::Count;
        qty.FooterSummary.Kind = TGridSummaryKind::Sum;
        View.SetColumnOptions(4, qty);
        View.SetGroupFooters(TGridFooterMode::WhenExpanded);
        View.SetShowFooter(true);
        View.EndUpdate();
    }
};

TEST_F(GroupedSales, ExpandsToEachLevelAndCollapses)
{
    QAbstractItemModelTester tester(&View.Rows(), QAbstractItemModelTester::FailureReportingMode::Warning);
    TGroupedGridModel &rows = View.Rows();
    ASSERT_EQ(rows.GroupLevelCount(), 2);
    // Closed: the four regions in order, no footers.
    ASSERT_EQ(rows.rowCount(), 4);
    QStringList regions;
    for (int r = 0; r < 4; ++r)
        regions << rows.GroupText(rows.RowAt(r));
    EXPECT_EQ(regions, QStringList({"Region: East", "Region: North", "Region: South", "Region: West"}));

    struct Case { int level; bool changes; int groups, data, footers; };
    const Case cases[] = {
        {1, true, 4 + 20, 0, 4},          // regions open: their shops, the regions' footers
        {1, false, 4 + 20, 0, 4},
        {2, true, 4 + 20, 1000, 4 + 20},  // everything open
        {0, true, 4, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(View.ExpandToLevel(c.level), c.changes) << c.level;
        EXPECT_EQ(CountKind(rows, TGridRowKind::Group), c.groups) << c.level;
        EXPECT_EQ(CountKind(rows, TGridRowKind::Data), c.data) << c.level;
        EXPECT_EQ(CountKind(rows, TGridRowKind::GroupFooter), c.footers) << c.level;
    }

    // Shown as fully expanded without opening anything.
    const std::vector<TGridRow> all = rows.ExpandedRows();
    EXPECT_EQ(all.size(), size_t(4 + 20 + 1000 + 24));
    EXPECT_EQ(rows.rowCount(), 4);

    // One group opened by hand: its five shops and its footer come in as one insertion.
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    rows.SetExpanded(1, true);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 2);
    EXPECT_EQ(inserted[0][2].toInt(), 7);
    EXPECT_EQ(rows.RowAt(2).Kind, TGridRowKind::Group);
    EXPECT_EQ(rows.GroupText(rows.RowAt(2)), "Shop: 1");
    EXPECT_EQ(rows.RowAt(7).Kind, TGridRowKind::GroupFooter);
    rows.SetExpanded(1, true, true);   // and its shops too
    EXPECT_EQ(rows.rowCount(), 4 + 5 + 1 + 250 + 5);
    rows.SetExpanded(1, false);
    EXPECT_EQ(rows.rowCount(), 4);
}

TEST_F(GroupedSales, ShowsGroupAndTotalFooters)
{
    TGroupedGridModel &rows = View.Rows();
    View.ExpandAll();
    // Totals: amounts 0/4 .. 999/4, quantities r % 7.
    double amount = 0;
    qint64 qty = 0;
    for (int r = 0; r < 1000; ++r) {
        amount += r / 4.0;
        qty += r % 7;
    }
    EXPECT_DOUBLE_EQ(rows.FooterValue(3).toDouble(), amount);
    EXPECT_EQ(rows.FooterText(3), QString::number(amount, 'f', 2));
    EXPECT_EQ(rows.FooterValue(4).toLongLong(), qty);
    EXPECT_EQ(rows.FooterText(4), QString::number(qty));

    // Each footer sums its own group's rows; a region's footer covers its five shops.
    int footers = 0;
    const auto &shown = rows.ShownRows();
    for (int i = 0; i < int(shown.size()); ++i) {
        if (shown[i].Kind != TGridRowKind::GroupFooter)
            continue;
        ++footers;
        double sum = 0;
        int count = 0;
        for (int record : rows.NodeRecords(shown[i].Index)) {
            sum += Source->item(record, 3)->data(Qt::EditRole).toDouble();
            ++count;
        }
        EXPECT_DOUBLE_EQ(rows.CellValue(shown[i], 3).toDouble(), sum);
        EXPECT_EQ(rows.CellText(shown[i], 4), QString::number(count));
        EXPECT_EQ(count, shown[i].Level == 0 ? 250 : 50);
    }
    EXPECT_EQ(footers, 24);

    // Always: closed groups show their footers too.
    View.SetGroupFooters(TGridFooterMode::Always);
    View.CollapseAll();
    EXPECT_EQ(rows.rowCount(), 8);
    EXPECT_EQ(rows.CellText(rows.RowAt(1), 4), "250");
}

TEST_F(GroupedSales, SortsWithinGroupsAndKeepsOpenGroupsOnChange)
{
    TGroupedGridModel &rows = View.Rows();
    View.ExpandAll();
    rows.sort(3, Qt::DescendingOrder);
    double last = 1e9;
    int node = -1;
    for (const TGridRow &row : rows.ShownRows()) {
        if (row.Kind == TGridRowKind::Group) {
            last = 1e9;
            node = row.Index;
            continue;
        }
        if (row.Kind != TGridRowKind::Data)
            continue;
        const double value = rows.CellValue(row, 3).toDouble();
        EXPECT_LE(value, last) << "group " << node;
        last = value;
    }
    // No column: the rows of each group in the source's order again.
    rows.sort(-1);
    EXPECT_EQ(rows.SortColumn(), -1);
    int previous = -1;
    for (const TGridRow &row : rows.ShownRows()) {
        if (row.Kind == TGridRowKind::Group)
            previous = -1;
        else if (row.Kind == TGridRowKind::Data) {
            EXPECT_GT(row.Index, previous);
            previous = row.Index;
        }
    }
    // A grouping column reverses its groups.
    rows.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(rows.GroupText(rows.RowAt(0)), "Region: West");

    // A new record regroups; the open groups stay open.
    const int before = rows.rowCount();
    QList<QStandardItem *> items;
    for (const QVariant &value : {QVariant("North"), QVariant(3), QVariant("Extra"), QVariant(1.5), QVariant(2)}) {
        items << new QStandardItem;
        items.back()->setData(value, Qt::EditRole);
    }
    Source->appendRow(items);
    EXPECT_EQ(rows.rowCount(), before + 1);
}

TEST(GridView, OpenGroupsAreReadBeforeTheSourceLosesRows)
{
    QStandardItemModel source(0, 1);
    for (const char *group : {"A", "A", "B"})
        source.appendRow(new QStandardItem(QString::fromLatin1(group)));
    TGridView view;
    view.SetSourceModel(&source);
    view.SetGroupColumn(0, 0);
    view.ExpandAll();
    source.removeRow(0);
    // Both groups stay open: B's value was read while its row was still there.
    ASSERT_EQ(view.Rows().rowCount(), 4);
    EXPECT_TRUE(view.Rows().IsExpanded(0));
    EXPECT_TRUE(view.Rows().IsExpanded(2));
}

// A value type of its own that converts to a double, as the program's Money does.
struct TCents {
    qint64 Value = 0;
    double ToDouble() const { return Value / 100.0; }
};

TEST(GridView, SumsExactlyAndTakesTypesThatConvertToNumbers)
{
    if (!QMetaType::hasRegisteredConverterFunction(QMetaType::fromType<TCents>(), QMetaType::fromType<double>()))
        QMetaType::registerConverter<TCents, double>(&TCents::ToDouble);
    QStandardItemModel source(0, 2);
    // Ten thousand times 0.1 sums to 1000 exactly; a Null and a text are no numbers.
    for (int r = 0; r < 10000; ++r) {
        auto *cents = new QStandardItem;
        cents->setData(QVariant::fromValue(TCents{10}), Qt::EditRole);
        auto *real = new QStandardItem;
        real->setData(0.1, Qt::EditRole);
        source.appendRow({cents, real});
    }
    auto *text = new QStandardItem;
    text->setData(QStringLiteral("12"), Qt::EditRole);
    source.appendRow({text, new QStandardItem});
    TGridView view;
    view.SetSourceModel(&source);
    for (int c = 0; c < 2; ++c) {
        TGridColumnOptions options;
        options.FooterSummary.Kind = TGridSummaryKind::Sum;
        view.SetColumnOptions(c, options);
    }
    EXPECT_EQ(view.Rows().FooterText(0), "1000.00");
    EXPECT_EQ(view.Rows().FooterText(1), "1000.00");
    EXPECT_EQ(view.Rows().FooterValue(1).toDouble(), 1000.0);
}

// A sum of rounded amounts adds each value as rounded (half away from zero), in the footer and
// in the group footers alike; whole numbers stay as they are.
TEST(GridView, SumsOfValuesRoundedOneByOne)
{
    struct Case { std::vector<double> values; int roundEach; const char *sum; };
    const Case cases[] = {
        {{1.005, 1.005}, -1, "2.01"},        // as they are: 2.0100
        {{1.005, 1.005}, 2, "2.02"},         // 1.01 + 1.01
        {{-1.005, -1.005, 0.004}, 2, "-2.02"},
        {{0.0049, 0.0049}, 2, "0.00"},
        {{2.4793, 2.4793, 2.4793}, 2, "7.44"},
        {{2.4793, 2.4793, 2.4793}, 0, "6.00"},
        {{1.23456}, 4, "1.23"},
    };
    for (const Case &c : cases) {
        QStandardItemModel source(0, 2);
        for (double value : c.values) {
            auto *amount = new QStandardItem;
            amount->setData(value, Qt::EditRole);
            source.appendRow({new QStandardItem(QStringLiteral("one")), amount});
        }
        TGridView view;
        view.SetSourceModel(&source);
        view.SetGroupColumn(0, 0);
        TGridColumnOptions options = view.ColumnOptions(1);
        options.FooterSummary.Kind = options.GroupSummary.Kind = TGridSummaryKind::Sum;
        options.FooterSummary.RoundEach = options.GroupSummary.RoundEach = c.roundEach;
        view.SetColumnOptions(1, options);
        view.SetGroupFooters(TGridFooterMode::Always);
        TGroupedGridModel &rows = view.Rows();
        EXPECT_EQ(rows.FooterText(1), c.sum) << c.values.front() << " round " << c.roundEach;
        QString group;
        for (const TGridRow &row : rows.ShownRows())
            if (row.Kind == TGridRowKind::GroupFooter)
                group = rows.CellText(row, 1);
        EXPECT_EQ(group, c.sum) << c.values.front() << " round " << c.roundEach;
    }
}

TEST(GridView, TextHooksAndRowStyles)
{
    auto source = Sales(12);
    TGridView view;
    view.SetSourceModel(source.get());
    TGridColumnOptions shop = view.ColumnOptions(1);
    shop.GroupIndex = 0;
    shop.CaptionInGroupRow = false;
    shop.DisplayText = [](const TGridTextArgs &args, QString &text) {
        if (args.Kind == TGridRowKind::Group)
            text = QStringLiteral("Shop #%1").arg(args.Value.toInt());
    };
    shop.ExportText = [](const TGridTextArgs &args, QString &text) { text = QStringLiteral("S%1").arg(args.Value.toInt()); };
    view.SetColumnOptions(1, shop);
    view.SetRowStyle([](int record) { return record == 0 ? TGridRowStyle::Deleted : TGridRowStyle::Normal; });
    view.ExpandAll();

    TGroupedGridModel &rows = view.Rows();
    EXPECT_EQ(rows.GroupText(rows.RowAt(0)), "Shop #1");       // group rows: the hook's text
    EXPECT_EQ(rows.GroupText(rows.RowAt(0), true), "S1");      // exports: the export hook's
    const TGridRow data = rows.RowAt(1);
    ASSERT_EQ(data.Kind, TGridRowKind::Data);
    EXPECT_EQ(rows.CellText(data, 1), "1");                    // data rows keep their value
    EXPECT_EQ(rows.index(1, 0).data(TGridRole::SourceRow).toInt(), 0);
    EXPECT_TRUE(rows.index(1, 0).data(Qt::FontRole).value<QFont>().strikeOut());
    EXPECT_FALSE(rows.index(2, 0).data(Qt::FontRole).isValid());
}

TEST(GridView, PlacesColumnsUnderNestedBands)
{
    auto source = Sales(10);
    TGridView view;
    view.resize(900, 400);
    view.SetSourceModel(source.get());
    view.BeginUpdate();
    const int values = view.AddBand({.Caption = "Values"});
    const int period = view.AddBand({.Caption = "Period 1", .Parent = values});
    const int money = view.AddBand({.Caption = "Money", .Parent = period});
    const int labels = view.AddBand({.Caption = "Labels", .Fixed = true});
    const int hidden = view.AddBand({.Caption = "GROUPS_1", .Visible = false, .Fixed = true});
    view.SetColumnBand(4, period);   // beside the "Money" band, in its parent
    view.SetColumnBand(3, money);
    view.SetColumnBand(2, labels);
    view.SetColumnBand(1, labels);
    view.SetColumnBand(0, hidden);
    view.EndUpdate();
    view.show();
    QApplication::processEvents();

    // Fixed bands first, a band's own columns before its sub-bands, the hidden band's column gone.
    EXPECT_EQ(view.ShownColumns(), QList<int>({2, 1, 4, 3}));
    EXPECT_EQ(view.BandRowCount(), 3);
    EXPECT_TRUE(view.BandRect(hidden).isEmpty());

    const struct { int column; QList<int> bands; } placed[] = {
        {3, {money, period, values}}, {4, {period, values}}, {2, {labels}}, {1, {labels}}};
    for (const auto &p : placed) {
        const QRect head = view.ColumnHeadRect(p.column);
        ASSERT_FALSE(head.isEmpty()) << p.column;
        int above = head.top();
        for (int band : p.bands) {
            const QRect rect = view.BandRect(band);
            EXPECT_LE(rect.left(), head.left()) << p.column << " under " << band;
            EXPECT_GE(rect.right(), head.right()) << p.column << " under " << band;
            EXPECT_LE(rect.bottom(), above) << p.column << " under " << band;   // each band above the one below
            above = rect.top();
        }
    }
    // A band spans exactly its columns; a band without sub-bands reaches down to the heads.
    EXPECT_EQ(view.BandRect(money).left(), view.ColumnHeadRect(3).left());
    EXPECT_EQ(view.BandRect(money).right(), view.ColumnHeadRect(3).right());
    EXPECT_EQ(view.BandRect(values).left(), view.ColumnHeadRect(4).left());
    EXPECT_EQ(view.BandRect(labels).height(), 3 * view.BandRect(values).height());
    EXPECT_EQ(view.BandRect(labels).right() + 1, view.ColumnHeadRect(4).left());
}

// A tree model of its own: its rows open and close in the view and bands order its columns as over
// a flat source; a new band caption repaints; back to a flat source the grouped rows return.
TEST(GridView, ShowsATreeModelUnderBands)
{
    QStandardItemModel tree(0, 3);
    tree.setHorizontalHeaderLabels({"Name", "Price", "Qty"});
    for (const char *set : {"Menu", "Lunch"}) {
        QList<QStandardItem *> row{new QStandardItem(set), new QStandardItem("9.00"), new QStandardItem("1")};
        row[0]->appendRow({new QStandardItem("Cola"), new QStandardItem("2.00"), new QStandardItem("2")});
        tree.appendRow(row);
    }
    TGridView view;
    view.resize(600, 300);
    view.SetTreeModel(&tree);
    const int level = view.AddBand({.Caption = "Shop"});
    const int own = view.AddBand({.Caption = "Set", .Fixed = true});
    view.SetColumnBand(1, level);
    view.SetColumnBand(2, own);
    view.SetColumnBand(0, own);
    view.show();
    QApplication::processEvents();
    QTreeView *shown = view.TreeView();
    ASSERT_EQ(shown->model(), &tree);
    EXPECT_EQ(view.ShownColumns(), QList<int>({2, 0, 1}));
    EXPECT_FALSE(view.BandRect(level).isEmpty());
    shown->expandAll();
    EXPECT_TRUE(shown->isExpanded(tree.index(1, 0)));
    view.SetBandCaption(level, "Bar");
    EXPECT_EQ(view.Bands()[std::size_t(level)].Caption, QStringLiteral("Bar"));

    auto source = Sales(4);
    view.SetTreeModel(nullptr);
    view.SetSourceModel(source.get());
    EXPECT_EQ(shown->model(), &view.Rows());
    EXPECT_EQ(shown->model()->rowCount(), 4);
}

} // namespace

// Footers and totals of 6 to 12 digits and long counts, in columns made narrow by a kept layout and
// by hand: every cell is at least as wide as the text painted in it, the total footer in bold.
TEST(GridView, FootersAndTotalsAreNeverCut)
{
    struct TCase {
        double Amount;   // each of the rows
        int Rows;
        const char *Total, *GroupTotal, *Count;
    };
    const TCase cases[] = {
        {1234.56, 100, "123456.00", "61728.00", "CLIENTS NUMBER: 100"},
        {175775.2418, 100, "17577524.18", "8788762.09", "CLIENTS NUMBER: 100"},
        {9876543210.12, 100, "987654321012.00", "493827160506.00", "CLIENTS NUMBER: 100"},
        {1.0, 100000, "100000.00", "50000.00", "CLIENTS NUMBER: 100000"},
    };
    for (const TCase &c : cases) {
        QStandardItemModel source(0, 3);
        for (int r = 0; r < c.Rows; ++r) {
            auto *group = new QStandardItem;
            group->setData(r % 2, Qt::EditRole);
            auto *amount = new QStandardItem;
            amount->setData(c.Amount, Qt::EditRole);
            auto *name = new QStandardItem;
            name->setData(QStringLiteral("n"), Qt::EditRole);
            source.appendRow({group, amount, name});
        }
        TGridView view;
        view.resize(400, 300);
        view.SetColumnWidth(1, 20);
        view.SetColumnWidth(2, 20);
        view.SetSourceModel(&source);
        view.BeginUpdate();
        TGridColumnOptions group;
        group.GroupIndex = 0;
        view.SetColumnOptions(0, group);
        TGridColumnOptions amount;
        amount.FooterSummary.Kind = amount.GroupSummary.Kind = TGridSummaryKind::Sum;
        view.SetColumnOptions(1, amount);
        TGridColumnOptions count;
        count.FooterSummary.Kind = TGridSummaryKind::Count;
        count.FooterSummary.Text = [](const QVariant &value, const TGridSummaryScope &) {
            return QStringLiteral("CLIENTS NUMBER: ") + value.toString();
        };
        view.SetColumnOptions(2, count);
        view.SetGroupFooters(TGridFooterMode::Always);
        view.SetShowFooter(true);
        view.EndUpdate();
        view.ExpandAll();
        QCoreApplication::processEvents();
        const TGroupedGridModel &rows = view.Rows();
        ASSERT_EQ(rows.FooterText(1), c.Total);
        ASSERT_EQ(rows.FooterText(2), c.Count);
        QFont boldFont = view.TreeView()->font();
        boldFont.setBold(true);
        const QFontMetrics bold(boldFont), plain(view.TreeView()->font());
        QHeaderView *header = view.TreeView()->header();
        const auto check = [&](const char *when) {
            // The cell painted is the column less a margin of 3 on each side.
            EXPECT_GE(header->sectionSize(1) - 6, bold.horizontalAdvance(c.Total)) << c.Total << when;
            EXPECT_GE(header->sectionSize(2) - 6, bold.horizontalAdvance(c.Count)) << c.Count << when;
            bool sawGroupTotal = false;
            for (const TGridRow &row : rows.ShownRows()) {
                if (row.Kind != TGridRowKind::GroupFooter)
                    continue;
                const QString text = rows.CellText(row, 1);
                sawGroupTotal = sawGroupTotal || text == c.GroupTotal;
                EXPECT_GE(header->sectionSize(1) - 6, plain.horizontalAdvance(text)) << qPrintable(text) << when;
            }
            EXPECT_TRUE(sawGroupTotal) << c.GroupTotal;
        };
        check(" after a narrow kept layout");
        header->resizeSection(1, 10);
        header->resizeSection(2, 10);
        QCoreApplication::processEvents();
        check(" after a narrowing by hand");
    }
}
