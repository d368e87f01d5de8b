#include "foundation/Money.h"
#include "foundation/qComputedRows.h"
#include "foundation/tests/ModelTesting.h"

#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <map>

namespace ComputedRowsTest {

Money M(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

QVariant V(Money value)
{
    return QVariant::fromValue(value);
}

// Name, count (blank zero), amount (blank zero), rate with four decimals.
std::vector<TqColumn> PaymentColumns()
{
    return {
        {.Tag = 1, .Caption = QStringLiteral("Client")},
        {.Tag = 2, .Caption = QStringLiteral("Tickets"), .Kind = TqColumnKind::Integer, .BlankZero = true},
        {.Tag = 3, .Caption = QStringLiteral("Amount"), .Kind = TqColumnKind::Money, .BlankZero = true},
        {.Tag = 4, .Caption = QStringLiteral("Rate"), .Kind = TqColumnKind::Money, .Decimals = 4},
    };
}

// Two clients with their payment methods below them, in the order a report gathers them.
std::vector<TqComputedRow> PaymentRows()
{
    return {
        {{QStringLiteral("bakker"), 3, V(M("0")), V(M("1"))}, -1, 17},              // 0
        {{QStringLiteral("Cash"), 2, V(M("12.5")), V(M("1"))}, 0, QStringLiteral("c")},  // 1
        {{QStringLiteral("card"), 0, V(M("-0.004")), V(M("1.23456"))}, 0},          // 2
        {{QStringLiteral("Aalders"), 0, {}, {}}, -1, 4},                            // 3
        {{QStringLiteral("Voucher"), 1, V(M("12.5")), V(M("0.5"))}, 3},             // 4
    };
}

QStringList Tree(const QAbstractItemModel &model, const QModelIndex &parent = {}, const QString &indent = {})
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells << model.index(row, column, parent).data().toString();
        rows << indent + cells.join(u'|');
        rows << Tree(model, model.index(row, 0, parent), indent + u' ');
    }
    return rows;
}

TEST(ComputedRows, CellsShowRawValuesByKind)
{
    TqComputedRows model(PaymentColumns());
    ModelTesting::Check(&model);
    model.SetRows(PaymentRows());
    EXPECT_EQ(Tree(model), (QStringList{
        "bakker|3||1.0000",
        " Cash|2|12.50|1.0000",
        " card||0.00|1.2346",        // only a zero amount is blank, not one that rounds to zero
        "Aalders|||",
        " Voucher|1|12.50|0.5000",
    }));
    const QModelIndex cash = model.index(0, 2, model.index(0, 0));
    EXPECT_EQ(cash.data(Qt::EditRole).value<Money>(), M("12.5"));
    EXPECT_EQ(model.index(0, 2).data(Qt::EditRole).value<Money>(), M("0")) << "a blank zero keeps its value";
    EXPECT_EQ(cash.data(TqComputedRows::KeyRole).toString(), QStringLiteral("c"));
    EXPECT_EQ(model.index(1, 0).data(TqComputedRows::KeyRole).toInt(), 4);
    EXPECT_EQ(cash.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Rate"));
    EXPECT_EQ(model.Text(2, 3), QStringLiteral("1.2346"));
    EXPECT_EQ(model.NodeOf(model.IndexOf(4, 1)), 4);
    EXPECT_EQ(model.NodeAt(0, 3), 4);
}

TEST(ComputedRows, SortsAmongTheRowsOfOneParentByRawValue)
{
    TqComputedRows model(PaymentColumns());
    ModelTesting::Check(&model);
    model.SetRows(PaymentRows());
    const QPersistentModelIndex card = model.IndexOf(2, 0);
    struct Case { int column; Qt::SortOrder order; QStringList names; };
    const Case cases[] = {
        {0, Qt::AscendingOrder, {"Aalders", " Voucher", "bakker", " card", " Cash"}},   // without regard to case
        {2, Qt::AscendingOrder, {"Aalders", " Voucher", "bakker", " card", " Cash"}},   // Null first, money by value
        {2, Qt::DescendingOrder, {"bakker", " Cash", " card", "Aalders", " Voucher"}},
        {3, Qt::AscendingOrder, {"Aalders", " Voucher", "bakker", " Cash", " card"}},
        {-1, Qt::AscendingOrder, {"bakker", " Cash", " card", "Aalders", " Voucher"}},  // the order they came in
    };
    for (const Case &c : cases) {
        model.sort(c.column, c.order);
        QStringList names;
        for (const QString &row : Tree(model))
            names << row.section(u'|', 0, 0);
        EXPECT_EQ(names, c.names) << "column " << c.column;
        EXPECT_EQ(model.NodeOf(card), 2) << "a held index follows its row";
    }
}

TEST(ComputedRows, OneRowIsOneRowSignal)
{
    TqComputedRows model(PaymentColumns());
    ModelTesting::Check(&model);
    model.SetRows(PaymentRows());
    model.sort(2, Qt::AscendingOrder);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    const int cheque = model.AddRow({{QStringLiteral("Cheque"), 1, V(M("5")), V(M("1"))}, 0});
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 1) << "between card and Cash, by amount";
    EXPECT_EQ(model.NodeAt(1, 0), cheque);

    model.ChangeRow(cheque, {QStringLiteral("Cheque"), 1, V(M("20")), V(M("1"))});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(model.NodeAt(2, 0), cheque) << "after Cash now";

    model.RemoveRow(0);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.NodeOf(model.IndexOf(cheque)), -1) << "the rows below went with it";
    EXPECT_EQ(resets.count(), 0);

    model.Clear();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_TRUE(model.IsEmpty());
}

// Cells the page marks editable take input: the value goes to the page's Write, which gives the
// row its new values; a value behind every row changes them all in one repaint, resorted.
TEST(ComputedRows, EditedCellsGoToThePageAndAllRowsChangeAtOnce)
{
    TqComputedRows model(PaymentColumns());
    ModelTesting::Check(&model);
    model.SetRows(PaymentRows());
    model.sort(2, Qt::AscendingOrder);
    QList<QVariant> written;
    model.Editable = [](int node, int column) { return column == 2 && node != 0; };
    model.Write = [&](int node, int column, const QVariant &value) {
        written << value;
        model.ChangeRow(node, {model.Value(node, 0), model.Value(node, 1), value, model.Value(node, 3)});
        return column == 2;
    };
    const QModelIndex cash = model.IndexOf(1, 2);
    EXPECT_FALSE(model.flags(model.IndexOf(0, 2)) & Qt::ItemIsEditable) << "the page refuses the client row";
    EXPECT_FALSE(model.flags(model.IndexOf(1, 1)) & Qt::ItemIsEditable) << "nor other columns";
    ASSERT_TRUE(model.flags(cash) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.setData(cash, V(M("0.10"))));
    EXPECT_FALSE(model.setData(model.IndexOf(0, 2), V(M("1")))) << "a cell that is not editable is not written";
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0].value<Money>(), M("0.10")) << "the amount arrives exactly, as money";
    EXPECT_EQ(model.NodeAt(0, 0), 2) << "card (-0.004) stays first";
    EXPECT_EQ(model.NodeAt(1, 0), 1) << "Cash now 0.10";

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    const QPersistentModelIndex held(model.IndexOf(1));
    model.ChangeRows([&](int node) {
        return QVariantList{model.Value(node, 0), model.Value(node, 1), V(M("100") - model.Value(node, 2).value<Money>()), model.Value(node, 3)};
    });
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(model.NodeAt(0, 0), 1) << "Cash 99.90 before card 100.004: resorted";
    EXPECT_EQ(model.index(0, 2, model.IndexOf(0)).data().toString(), QStringLiteral("99.90"));
    EXPECT_EQ(model.NodeOf(held), 1) << "a held index follows its row";
}

// Cells read on demand: a cell is read when it is first shown or sorted by, once; refreshing a row
// (with its rows below, or every row) reads those cells again and places them in the sort.
TEST(ComputedRows, CellsReadOnDemandAreReadOnceUntilTheirRowIsRefreshed)
{
    TqComputedRows model(PaymentColumns());
    ModelTesting::Check(&model);
    std::vector<TqComputedRow> source = PaymentRows();
    std::map<int, int> amountReads;   // node -> times its amount was read
    model.ValueOf = [&](int node, int column) {
        amountReads[node] += column == 2 ? 1 : 0;
        return source[size_t(node)].Values.value(column);
    };
    std::vector<TqComputedRow> rows;
    for (const TqComputedRow &row : source)
        rows.push_back({{}, row.Parent, row.Key});
    model.SetRows(std::move(rows));
    for (const auto &[node, times] : amountReads)
        EXPECT_EQ(times, 0) << "a new set of rows reads no amount, node " << node;

    model.sort(2, Qt::AscendingOrder);
    for (int node = 0; node < 5; ++node)
        EXPECT_EQ(amountReads[node], 1) << "sorting reads every amount, node " << node;
    EXPECT_EQ(model.NodeAt(0, 0), 2) << "card (-0.004) before Cash (12.50)";
    EXPECT_EQ(model.index(1, 2, model.IndexOf(0)).data().toString(), QStringLiteral("12.50"));
    EXPECT_EQ(model.index(1, 0, model.IndexOf(0)).data().toString(), QStringLiteral("Cash"));
    EXPECT_EQ(amountReads[1], 1) << "a cell is read once";

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    source[1].Values[2] = V(M("-1"));
    source[2].Values[2] = V(M("7"));
    model.RefreshRow(1);
    EXPECT_EQ(model.NodeAt(0, 0), 1) << "Cash (-1) moved before card";
    EXPECT_EQ(amountReads[1], 2);
    EXPECT_EQ(amountReads[2], 1) << "the other rows are not read again";
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(moved.count(), 1);

    const struct {
        const char *what;
        std::function<void()> refresh;
        std::vector<int> readAgain;
        std::vector<int> underBakker;   // in order, afterwards
    } cases[] = {
        {"a row with its rows below", [&] { model.RefreshRow(0, true); }, {0, 1, 2}, {1, 2}},
        {"every row",
         [&] {
             source[1].Values[2] = V(M("9"));
             model.RefreshRows();
         },
         {0, 1, 2, 3, 4}, {2, 1}},
    };
    for (const auto &c : cases) {
        const std::map<int, int> before = amountReads;
        c.refresh();
        for (int node = 0; node < 5; ++node) {
            const bool again = std::find(c.readAgain.begin(), c.readAgain.end(), node) != c.readAgain.end();
            EXPECT_EQ(amountReads[node] - before.at(node), again ? 1 : 0) << c.what << ", node " << node;
        }
        EXPECT_EQ((std::vector<int>{model.NodeAt(0, 0), model.NodeAt(1, 0)}), c.underBakker) << c.what;
        EXPECT_EQ(model.index(0, 2, model.IndexOf(0)).data(Qt::EditRole).value<Money>(), source[size_t(c.underBakker[0])].Values[2].value<Money>()) << c.what;
    }
}

TEST(ComputedRows, MergedColumnShowsATextOnceOverEqualRows)
{
    TqComputedRows model({{.Tag = 1, .Caption = QStringLiteral("Time")}, {.Tag = 2, .Caption = QStringLiteral("PLU"), .Kind = TqColumnKind::Integer}});
    model.SetMerged(0, true);
    model.SetRows({{{QStringLiteral("10:00"), 1}}, {{QStringLiteral("10:00"), 2}}, {{QStringLiteral("10:05"), 2}}, {{QStringLiteral("10:00"), 3}}});
    EXPECT_EQ(ModelTesting::Column(model, 0), (QStringList{"10:00", "", "10:05", "10:00"}));
    EXPECT_EQ(ModelTesting::Column(model, 1), (QStringList{"1", "2", "2", "3"})) << "only the merged column";
    EXPECT_EQ(model.index(1, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("10:00"));
    EXPECT_EQ(model.Text(1, 0), QStringLiteral("10:00"));
}

} // namespace ComputedRowsTest
