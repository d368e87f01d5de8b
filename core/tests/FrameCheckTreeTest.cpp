/*
 * Drives two station check trees through their item model, as a view would, and compares rows,
 * check states and the station bit set. The fixture builds a station list, hands its address to
 * the frame under test and counts change notices; a test then clicks rows by caption, loads a bit
 * set or types a search, and reads the outcome back. Station n is bit n - 1, and the bit strings
 * print bit 0 first, so "01110" means stations 2, 3 and 4. Number 4 has a bit but no row, which
 * shows what happens to bits the tree cannot display.
 */
#include "core/DataFilters.h"
#include "core/FrameCheckTree.h"
#include "core/PosList.h"
#include "foundation/QBits.h"
#include "foundation/qroTreeListEx.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace checktree_test {

// Shop: stations 1 and 5; Bistro: stations 2 and 3. No station 4.
struct TStations {
    // The stations must exist before the loop, because the result of Find is dereferenced without
    // a check. Stations 1 and 5 share a unit, so the order of rows in the tree (1, 5, 2, 3)
    // differs from the order of the bits.
    TStations()
    {
        list.CreateBusiness(1, "Shop");
        list.CreateBusiness(2, "Bistro");
        list.CreatePos({1, 2, 3, 5});
        const std::pair<int, const char *> names[] = {{1, "Shop till"}, {2, "Bistro till"}, {3, "Bistro bar"}, {5, "Shop office"}};
        for (const auto &[id, name] : names) {
            list.Find(id)->Name = name;
            list.Find(id)->BusinessID = id == 1 || id == 5 ? 1 : 2;
        }
    }
    // Held in the base class so that it is built before the frame that points to it and destroyed
    // after it.
    TPosList list;
};

// A station frame with its tree model and a count of change notices.
template <class TFrame>
struct TFrameFixture : TStations {
    TFrameFixture()
    {
        // The notice captures this, so a fixture must stay where it was built and not be copied.
        frame.TreeList()->TreeListPropertiesEx().OnCheckDataChanged = [this] { ++changes; };
        model = frame.TreeList()->CheckTreeModel();
    }
    // Depth-first search for an exact caption, returning the first hit or an invalid index. Rows
    // removed by a search are not found either.
    QModelIndex Node(const QString &text, const QModelIndex &parent = {}) const
    {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex node = model->index(row, 0, parent);
            if (node.data().toString() == text)
                return node;
            if (const QModelIndex found = Node(text, node); found.isValid())
                return found;
        }
        return {};
    }
    // A caption that is not found reads as Qt::Unchecked, since the missing value converts to 0.
    // Where a row might be absent, check Node or Rows as well.
    Qt::CheckState State(const QString &text) const { return Qt::CheckState(Node(text).data(Qt::CheckStateRole).toInt()); }
    // As the view's delegate does on a click.
    void Click(const QString &text)
    {
        const QModelIndex node = Node(text);
        ASSERT_TRUE(node.isValid()) << text.toStdString();
        // Only a fully checked row is unticked; an unchecked or partly checked one becomes
        // checked. The assertion above ends this helper only, not the calling test.
        model->setData(node, State(text) == Qt::Checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    QString Bits() { return frame.GetBits().GetAsString(); }
    // The texts of the tree, a level deeper indented by a space.
    QStringList Rows(const QModelIndex &parent = {}, const QString &indent = {}) const
    {
        QStringList rows;
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex node = model->index(row, 0, parent);
            rows << indent + node.data().toString();
            rows << Rows(node, indent + " ");
        }
        return rows;
    }
    // Takes the address of the list in the base class, which is already complete when the members
    // are initialised.
    TFrame frame{nullptr, &list};
    TqroCheckTreeModel *model = nullptr;
    int changes = 0;
};

} // namespace checktree_test

using namespace checktree_test;

TEST(TFramePosValidity, UnitsAndStationsUnderAllEveryStationChecked)
{
    TFrameFixture<TFramePosValidity> f;
    // In Fatal mode the tester aborts the run at the first broken model rule. It is declared after
    // the fixture so that it goes before the model it watches.
    QAbstractItemModelTester tester(f.model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(f.Rows(), QStringList({"All", " Shop", "  Shop till", "  Shop office", " Bistro", "  Bistro till",
                                     "  Bistro bar"}));
    EXPECT_EQ(f.model->headerData(0, Qt::Horizontal).toString(), "Pos name");
    // Stations show image 0, the other rows none.
    EXPECT_TRUE(f.Node("Shop till").data(Qt::DecorationRole).isValid());
    EXPECT_FALSE(f.Node("Shop").data(Qt::DecorationRole).isValid());
    // Four stations but five bits: the set reaches up to station number 5.
    EXPECT_EQ(f.frame.GetBits().Size(), 5);
    EXPECT_EQ(f.State("All"), Qt::Checked);
    EXPECT_EQ(f.State("Shop office"), Qt::Checked);
    EXPECT_TRUE(f.frame.IsAllSelected());
    EXPECT_FALSE(f.frame.IsNoneSelected());
    EXPECT_FALSE(f.frame.NoneNodeSelected());
}

TEST(TFramePosValidity, TickingAllAUnitAndAStationWritesTheStationSetOncePerClick)
{
    TFrameFixture<TFramePosValidity> f;
    // Unticking "All" clears every listed station; the bit of station 4, not listed, stays.
    f.Click("All");
    // Four stations changed, yet the owner hears of it once.
    EXPECT_EQ(f.changes, 1);
    EXPECT_EQ(f.Bits(), "00010");
    EXPECT_EQ(f.State("Bistro"), Qt::Unchecked);
    EXPECT_TRUE(f.frame.IsNoneSelected());

    f.Click("Bistro");
    EXPECT_EQ(f.changes, 2);
    // Bistro holds stations 2 and 3, so bits 1 and 2 join the kept bit 3: "00010" becomes "01110".
    EXPECT_EQ(f.Bits(), "01110");
    EXPECT_EQ(f.State("Bistro bar"), Qt::Checked);
    EXPECT_EQ(f.State("All"), Qt::PartiallyChecked);
    EXPECT_FALSE(f.frame.IsAllSelected());
    EXPECT_FALSE(f.frame.IsNoneSelected());

    f.Click("Shop office");
    EXPECT_EQ(f.changes, 3);
    EXPECT_EQ(f.Bits(), "01111");
    EXPECT_EQ(f.State("Shop"), Qt::PartiallyChecked);
    f.Click("Shop till");
    EXPECT_EQ(f.changes, 4);
    EXPECT_EQ(f.State("Shop"), Qt::Checked);
    EXPECT_EQ(f.State("All"), Qt::Checked);

    // A greyed "All" ticks everything.
    f.Click("Bistro till");
    // Unticking station 2 was the fifth change. The click on "All" is the sixth and sets bit 1
    // again, where toggling each station would have cleared the others.
    ASSERT_EQ(f.State("All"), Qt::PartiallyChecked);
    f.Click("All");
    EXPECT_EQ(f.changes, 6);
    EXPECT_EQ(f.Bits(), "11111");
}

TEST(TFramePosValidity, StationSetsInAndOut)
{
    struct TCase {
        const char *name;
        int size;
        QList<int> setBits;
        const char *tree;   // All, Shop till, Bistro till, Bistro bar, Shop office
    };
    // In "some", bits 0 and 2 are stations 1 and 3, one in each unit, so "All" is partly checked.
    // Bits 3 and 39 belong to stations 4 and 40, which have no row, so that tree is empty although
    // the set is not. In the last case stations 3 and 5 lie past the end of the set and count as
    // unchecked.
    const TCase cases[] = {
        {"empty set", 0, {}, "-----"},
        {"no bit set", 5, {}, "-----"},
        {"all", 5, {0, 1, 2, 3, 4}, "+++++"},
        {"some", 5, {0, 2}, "~+-+-"},
        {"stations not listed", 40, {3, 39}, "-----"},
        {"shorter than the list", 2, {0, 1}, "~++--"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TFrameFixture<TFramePosValidity> f;
        TQBits bits(c.size);
        // Clears the words first, so that the listed bits are the whole content.
        bits.Reset(0);
        bits.SetBits(c.setBits, true);
        f.frame.LoadBits(bits);
        QString tree;
        for (const char *row : {"All", "Shop till", "Bistro till", "Bistro bar", "Shop office"}) {
            const Qt::CheckState state = f.State(row);
            tree += state == Qt::Checked ? '+' : state == Qt::Unchecked ? '-' : '~';
        }
        EXPECT_EQ(tree, c.tree);
        // Loading is silent; only edits made through the model raise the notice.
        EXPECT_EQ(f.changes, 0);
        // Out as it came in; a tick keeps the bits of stations that are not listed.
        EXPECT_EQ(f.frame.GetBits().GetAsString(), bits.GetAsString());
        // Sets the state directly, because a toggle would clear the row in the "all" case. For the
        // sets of 0 and 2 bits, storing bit 4 also means the set has to grow.
        f.model->setData(f.Node("Shop office"), Qt::Checked, Qt::CheckStateRole);
        EXPECT_EQ(f.changes, 1);
        EXPECT_TRUE(f.frame.GetBits().GetBit(4));
        for (int bit : c.setBits)
            EXPECT_TRUE(f.frame.GetBits().GetBit(bit)) << bit;

        // Checking everything reaches every listed station, whatever the size of the set loaded.
        TFrameFixture<TFramePosValidity> reset;
        reset.frame.LoadBits(bits);
        reset.frame.Reset(true);
        EXPECT_EQ(reset.State("All"), Qt::Checked);
        EXPECT_TRUE(reset.frame.IsAllSelected());
        // At least 5, not exactly 5, since a loaded set may be larger, such as the one of 40.
        EXPECT_GE(reset.frame.GetBits().Size(), 5);
    }

    TFrameFixture<TFramePosValidity> f;
    f.frame.Reset(false);
    // Reset(false) also clears the bit of station 4, which unticking "All" leaves set.
    EXPECT_EQ(f.Bits(), "00000");
    EXPECT_EQ(f.State("All"), Qt::Unchecked);
    f.frame.Reset(true);
    EXPECT_EQ(f.State("All"), Qt::Checked);
}

TEST(TFramePosValidity, SearchShowsMatchingUnitsWithTheirStationsAndKeepsChecks)
{
    TFrameFixture<TFramePosValidity> f;
    QAbstractItemModelTester tester(f.model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    f.Click("Bistro bar");
    // The search ignores case: "shop" finds "Shop".
    f.frame.edtPosFilter->setText("shop");
    EXPECT_EQ(f.Rows(), QStringList({"All", " Shop", "  Shop till", "  Shop office"}));
    // A station whose unit does not match hangs under "All".
    f.frame.edtPosFilter->setText(" bar");
    EXPECT_EQ(f.Rows(), QStringList({"All", " Bistro bar"}));
    EXPECT_EQ(f.State("Bistro bar"), Qt::Unchecked);
    // The delayed expansion opens the root row.
    QApplication::processEvents();
    EXPECT_TRUE(f.frame.TreeList()->isExpanded(f.Node("All")));
    // Words in order: "ti*sh" finds no name, so only "All" is left.
    f.frame.edtPosFilter->setText("ti*sh");
    // "Shop till" contains both parts, but "sh" comes before "ti", so it does not match.
    EXPECT_EQ(f.Rows(), QStringList({"All"}));

    f.frame.btnClearPosFilter->click();
    EXPECT_EQ(f.frame.edtPosFilter->text(), "");
    EXPECT_EQ(f.Rows().size(), 7);
    // Only bit 2, unticked before the search, is clear: hiding rows and showing them again changed
    // no check.
    EXPECT_EQ(f.Bits(), "11011");
    EXPECT_EQ(f.State("Bistro"), Qt::PartiallyChecked);
}

TEST(TFramePosValidityForFilters, StartsWithTheListedStationsAndWritesTheFilter)
{
    TFrameFixture<TFramePosValidityForFilters> f;
    EXPECT_EQ(f.Rows().first(), "Nowhere valid");
    EXPECT_EQ(f.Rows()[1], "All");
    // Unlike the plain frame, this one starts without the bit of the unlisted station 4.
    EXPECT_EQ(f.Bits(), "11101");
    EXPECT_FALSE(f.frame.NoneNodeSelected());
    EXPECT_TRUE(f.frame.IsAllSelected());

    TPosFilterItem item(5, &f.list);
    // "None" off, all stations on: still a filter (records valid nowhere are hidden).
    f.frame.SetFilter(item);
    EXPECT_TRUE(item.Active);
    EXPECT_FALSE(item.NoPosSelected);
    EXPECT_EQ(item.PosMask().GetAsString(), "11101");

    f.Click("Nowhere valid");
    EXPECT_EQ(f.changes, 1);
    EXPECT_TRUE(f.frame.NoneNodeSelected());
    EXPECT_EQ(f.Bits(), "11101");
    f.frame.SetFilter(item);
    // With "Nowhere valid" ticked as well, nothing would be hidden, so the filter turns itself
    // off.
    EXPECT_FALSE(item.Active);
    EXPECT_TRUE(item.NoPosSelected);

    f.Click("Shop");
    f.frame.SetFilter(item);
    EXPECT_TRUE(item.Active);
    // Unticking Shop takes bits 0 and 4 out of "11101".
    EXPECT_EQ(item.PosMask().GetAsString(), "01100");
    f.frame.Reset(true);
    f.frame.SetFilter(item);
    // After Reset(true) the mask is 0x1F, all five bits, so station 4 is now included.
    EXPECT_EQ(item.PosMask().Words().front(), 0x1Fu);

    // Loading: the spare bits of the mask's last word do not come along.
    TQBits mask(5);
    mask.Reset(0xFFFFFFFEu);
    TPosFilterItem loaded(5, &f.list);
    loaded.PosMask().Assign(mask);
    loaded.NoPosSelected = false;
    // The mask word is 0xFFFFFFFE although only five bits count. Loading keeps bits 1 to 4, which
    // is 0x1E; bit 0 is clear, so "Shop till" is off and its unit partly checked.
    f.frame.LoadFilter(loaded);
    EXPECT_FALSE(f.frame.NoneNodeSelected());
    EXPECT_EQ(f.Bits(), "01111");
    EXPECT_EQ(f.frame.GetBits().Words().front(), 0x1Eu);
    EXPECT_EQ(f.State("Shop"), Qt::PartiallyChecked);
}
