#include "platform/ui/GridIncSearch.h"

#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace GridIncSearchTests {

// Rows: number and name.
class GridIncSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *names[] = {"Cash", "Bank card", "Bonus", "Brunch voucher", "cheque"};
        for (int i = 0; i < 5; ++i)
            Model.appendRow({new QStandardItem(QString::number(10 + i)), new QStandardItem(QString::fromLatin1(names[i]))});
        View.setModel(&Model);
        View.setSelectionBehavior(QAbstractItemView::SelectRows);
        Search = new TGridIncSearch(View, 1);
    }
    int Row() const { return View.currentIndex().row(); }
    QStandardItemModel Model;
    QTreeView View;
    TGridIncSearch *Search = nullptr;
};

} // namespace GridIncSearchTests

using namespace GridIncSearchTests;

TEST_F(GridIncSearchTest, TypedTextFocusesTheFirstMatchingRow)
{
    struct Step { const char *keys; int row; const char *text; };
    const Step steps[] = {
        {"b", 1, "b"},      // no row focused yet: the default column, from the top
        {"r", 3, "br"},     // from the focused row on
        {"x", 3, "br"},     // no row goes on with "brx": refused, nothing moves
        {"U", 3, "brU"},    // any letter case
    };
    for (const Step &step : steps) {
        QTest::keyClicks(&View, QString::fromLatin1(step.keys));
        EXPECT_EQ(Row(), step.row) << step.keys;
        EXPECT_EQ(Search->Text(), QString::fromLatin1(step.text)) << step.keys;
    }
    QTest::keyClick(&View, Qt::Key_Backspace);
    EXPECT_EQ(Search->Text(), "br");
    EXPECT_EQ(Row(), 3);
    QTest::keyClick(&View, Qt::Key_Escape);
    EXPECT_EQ(Search->Text(), "");
    QTest::keyClicks(&View, "ca");   // a new search, from the focused row on, wrapping to the top
    EXPECT_EQ(Row(), 0);
}

TEST_F(GridIncSearchTest, FocusMovedByOtherMeansStartsANewTextInItsColumn)
{
    QTest::keyClicks(&View, "bo");
    ASSERT_EQ(Row(), 2);
    View.setCurrentIndex(Model.index(0, 0));   // a click in the number column
    QTest::keyClicks(&View, "13");
    EXPECT_EQ(Row(), 3);
    EXPECT_EQ(Search->Text(), "13");
}
