/*
 * Checks the retail helpers against hand-worked values: business unit masks, VAT conversion,
 * sorted pointer lists, printer ticks, stock trees and the loading of count files. Tests that
 * depend on settings use a fixture that installs its own TDravikData as the global one and
 * withdraws it afterwards. Loading with the editor blocks in a modal dialog, so those tests first
 * create a timer-driven rejecter that looks into the dialog and cancels it. The table and count
 * files are written to temporary directories, so no test depends on data left by another.
 */
#include "products/RetailUtils.h"

#include "core/CSVEditor.h"
#include "core/DravikData.h"
#include "foundation/qBaseClasses.h"
#include "platform/db/Table.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QListWidget>
#include <QRandomGenerator>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <climits>
#include <gtest/gtest.h>

namespace RetailUtilsTests {

Money RM(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

// The data module's settings for one test.
class RetailSettings : public ::testing::Test {
protected:
    // The global points into this fixture, so TearDown has to withdraw it before Data is
    // destroyed.
    void SetUp() override { SetDravikData(&Data); }
    void TearDown() override { SetDravikData(nullptr); }
    TDravikData Data;
};

// Rejects every modal dialog that opens while it lives and counts them; `inspect` sees each
// dialog first.
class ModalRejecter {
public:
    explicit ModalRejecter(std::function<void(QDialog &)> inspect = {})
    {
        // A modal dialog blocks the test in its own event loop, and a timer still fires there. The
        // lambda holds `this`, which is sound because the sender is a member: the connection ends
        // with the object.
        QObject::connect(&FTimer, &QTimer::timeout, [this, inspect] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
                ++Count;
                if (inspect)
                    inspect(*dialog);
                dialog->reject();
            }
        });
        FTimer.start(5);
    }
    int Count = 0;

private:
    QTimer FTimer;
};

} // namespace RetailUtilsTests

using namespace RetailUtilsTests;

using RetailBusinessUnits = RetailSettings;

TEST_F(RetailBusinessUnits, MasksAndNumbers)
{
    // Unit n is bit n - 1, so 0b1010 has bits 1 and 3 set.
    Data.CurrentUserBU = 0b1010;   // units 2 and 4
    struct TextCase { const char *mask; bool mine; };
    // A text mask matches when it shares a bit with the user's: "10" shares both, "5" (bits 0 and
    // 2) none. Empty or unreadable text restricts nothing and gives true, while a readable "0"
    // shares no bit and gives false.
    for (const TextCase &c : {TextCase{"", true}, {"abc", true}, {"2", true}, {" 8 ", true}, {"1", false},
                              {"0", false}, {"5", false}, {"10", true}})
        EXPECT_EQ(IsMyBusinessUnit(QString::fromLatin1(c.mask)), c.mine) << '"' << c.mask << '"';
    struct NumberCase { int unit; bool mine; };
    // Unit 0 stands for no restriction; numbers outside 1 to 64 match nobody.
    for (const NumberCase &c : {NumberCase{0, true}, {2, true}, {4, true}, {1, false}, {3, false}, {65, false}, {-1, false}})
        EXPECT_EQ(IsMyBusinessUnit(c.unit), c.mine) << c.unit;

    Data.CurrentUserBU = LLONG_MIN;   // unit 64 only: the mask needs all 64 bits
    EXPECT_TRUE(IsMyBusinessUnit(64));
    EXPECT_FALSE(IsMyBusinessUnit(32));
    EXPECT_TRUE(IsMyBusinessUnit(QStringLiteral("-9223372036854775808")));
    // These are the low 32 bits, none of them bit 63. Squeezed into a signed 32-bit number the
    // value would become -1, and widening that again would wrongly match unit 64.
    EXPECT_FALSE(IsMyBusinessUnit(QStringLiteral("4294967295")));
}

TEST(RetailPrices, VatConversions)
{
    struct Case { int decimals; const char *vat, *price, *excluded; };
    // For example 10 / 1.06 = 9.43396..., which gives 9.4340 at four decimals and 9.43 at two.
    const Case exc[] = {
        {2, "0.21", "12.10", "10.00"},   {4, "0.21", "12.10", "10.0000"}, {-1, "0.21", "12.10", "10.00"},
        {4, "0.06", "10", "9.4340"},     {2, "0.06", "10", "9.43"},       {0, "0.21", "12.10", "10"},
        {2, "0.21", "-12.10", "-10.00"},
        {2, "0", "12.3456", "12.3456"},  {2, "-0.21", "12.3456", "12.3456"},   // no rate: unchanged, unrounded
        {3, "1", "0.001", "0.001"},      // 0.0005 at three decimals: half away from zero
        {4, "1", "0.0001", "0"},         {4, "1", "0.0003", "0.0002"},         // four decimals: half to even
        {9, "0.21", "12.10", "10"},      // no more than four decimals
    };
    for (const Case &c : exc)
        EXPECT_EQ(PriceExcVat(c.decimals, RM(c.vat), RM(c.price)), RM(c.excluded)) << c.price << " at " << c.vat;
    // The same struct serves the other direction, so here `excluded` holds the expected price with
    // VAT. 9.43 * 1.06 = 9.9958 rounds to 10.00 at two decimals.
    const Case inc[] = {
        {2, "0.21", "10", "12.10"}, {4, "0.06", "9.4340", "10.0000"}, {2, "0.06", "9.43", "10.00"},
        {2, "0", "9.999", "9.999"},  {4, "0.21", "-10", "-12.1"},
        {4, "0.21", "1000000000", "1210000000"},   // the product is held in 128 bits
    };
    for (const Case &c : inc)
        EXPECT_EQ(PriceIncVat(c.decimals, RM(c.vat), RM(c.price)), RM(c.excluded)) << c.price << " at " << c.vat;
}

namespace {

struct TKeyed {
    int Key;
};

// Positive when the sought value lies after the item: key 3 and value 5 give 2. The sign has to
// agree with the ascending list, or the search would turn the wrong way.
int CompareKeyed(const TKeyed *item, int value)
{
    return value - item->Key;
}

} // namespace

TEST(RetailSortedLists, SortSeekAndInsert)
{
    QList<int> numbers;
    // A thousand draws from 200 values are bound to contain duplicates, so equal entries are
    // sorted too.
    for (int i = 0; i < 1000; ++i)
        numbers << int(QRandomGenerator::global()->bounded(200));
    QList<int> expected = numbers;
    std::sort(expected.begin(), expected.end(), std::greater<>());
    int descending = -1;   // the context turns the order around
    // The context arrives as the first argument of each comparison. With -1, comparing 5 to 9
    // gives 4, so 5 goes after 9.
    SortList(numbers, [](int sign, int a, int b) { return sign * (a - b); }, descending);
    EXPECT_EQ(numbers, expected);

    // A comparison that contradicts itself keeps every entry and stays inside the list.
    QList<int> chaos = expected;
    SortList(chaos, [](int, int, int) { return int(QRandomGenerator::global()->bounded(3)) - 1; }, 0);
    // The order after such a sort is arbitrary, so both lists are put in the same order first; a
    // lost or doubled entry would still show.
    std::sort(chaos.begin(), chaos.end(), std::greater<>());
    EXPECT_EQ(chaos, expected);

    QList<TKeyed *> list;
    int calls = 0;
    // The counter proves that an empty list is answered without calling the comparison, which
    // would have no item to look at.
    auto counted = [&calls](const TKeyed *item, int value) { ++calls; return CompareKeyed(item, value); };
    EXPECT_EQ(SeekSortList(list, 5, counted), nullptr);
    EXPECT_EQ(calls, 0);

    TKeyed items[] = {{7}, {3}, {9}, {1}, {5}, {3}};
    // Same sign rule as CompareKeyed, with the new item in the place of the sought value.
    const auto insertCompare = [](const TKeyed *existing, const TKeyed *item) { return item->Key - existing->Key; };
    EXPECT_EQ(InsertSortList(list, &items[0], insertCompare), 0);   // empty list
    EXPECT_EQ(InsertSortList(list, &items[1], insertCompare), 0);   // before the first
    EXPECT_EQ(InsertSortList(list, &items[2], insertCompare), 2);   // after the last
    EXPECT_EQ(InsertSortList(list, &items[3], insertCompare), 0);
    EXPECT_EQ(InsertSortList(list, &items[4], insertCompare), 2);   // between 3 and 7
    EXPECT_EQ(InsertSortList(list, &items[5], insertCompare), 1);   // in front of the equal 3
    QList<int> keys;
    for (const TKeyed *item : std::as_const(list))
        keys << item->Key;
    EXPECT_EQ(keys, (QList<int>{1, 3, 3, 5, 7, 9}));
    // The keys alone can't tell the two 3s apart; the address shows that the later one went in
    // front.
    EXPECT_EQ(list[1], &items[5]);

    for (int key : {1, 3, 5, 7, 9})
        EXPECT_EQ(SeekSortList(list, key, CompareKeyed)->Key, key);
    // These fall below the first key, into each gap and beyond the last one.
    for (int key : {0, 2, 4, 6, 8, 10})
        EXPECT_EQ(SeekSortList(list, key, CompareKeyed), nullptr) << key;
}

TEST(RetailPrinterMasks, TickAndReadBack)
{
    QListWidget list;
    // Rows are deliberately out of printer order, so a row number can't pass for a printer number.
    // ticked() answers in row order, hence 3 before 1 below.
    for (int printer : {3, 1, 2, 32, 40}) {
        auto *item = new QListWidgetItem(QStringLiteral("Printer %1").arg(printer), &list);
        item->setData(PrinterNumberRole, printer);
        // All start ticked, so setting a mask must also clear the printers it leaves out.
        item->setCheckState(Qt::Checked);
    }
    auto ticked = [&list] {
        QList<int> printers;
        for (int row = 0; row < list.count(); ++row)
            if (list.item(row)->checkState() == Qt::Checked)
                printers << list.item(row)->data(PrinterNumberRole).toInt();
        return printers;
    };
    cxSetPrinterClasses(list, QStringLiteral("X X"));   // the positional form: printers 1 and 3
    EXPECT_EQ(ticked(), (QList<int>{3, 1}));
    // Reading back gives the numeric form, where printer n is bit n - 1: 1 + 4 = 5.
    EXPECT_EQ(cxGetPrinterClasses(list), "5");
    cxSetPrinterClasses(list, QStringLiteral("6"));
    EXPECT_EQ(ticked(), (QList<int>{3, 2}));
    EXPECT_EQ(cxGetPrinterClasses(list), "6");
    cxSetPrinterClasses(list, QString());
    EXPECT_EQ(ticked(), QList<int>{});
    // With nothing ticked the text is empty, not "0".
    EXPECT_EQ(cxGetPrinterClasses(list), "");

    // Printer 32 sets the sign bit; the text reads back to the same printers.
    list.item(3)->setCheckState(Qt::Checked);
    list.item(1)->setCheckState(Qt::Checked);
    list.item(4)->setCheckState(Qt::Checked);   // no printer 40: ignored
    // Rows 3, 1 and 4 are printers 32, 1 and 40. Bit 31 as a signed number is -2147483648, and bit
    // 0 adds 1.
    const QString mask = cxGetPrinterClasses(list);
    EXPECT_EQ(mask, "-2147483647");
    cxSetPrinterClasses(list, QString());
    cxSetPrinterClasses(list, mask);
    EXPECT_EQ(ticked(), (QList<int>{1, 32}));
}

TEST(RetailTrees, StockLocationsAndComboNodes)
{
    QTemporaryDir dir;
    TTable table;
    table.SetDatabaseName(dir.path());
    table.SetTableName(QStringLiteral("Stocks.DBF"));
    table.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    table.FieldDefs().Add(QStringLiteral("Name"), ftString, 20);
    table.FieldDefs().Add(QStringLiteral("Parent"), ftInteger);
    table.CreateTable();
    table.Open();
    struct Row { int id; const char *name; int parent; };
    for (const Row &row : {Row{1, "Shop", 0}, {3, "Shelf", 1}, {6, "Before its parent", 7}, {2, "Cellar", 0},
                           {4, "Box", 3}, {7, "Attic", 0}, {5, "Annex", 1}}) {
        table.Append();
        table.FieldByName(QStringLiteral("ID")).SetAsInteger(row.id);
        table.FieldByName(QStringLiteral("Name")).SetAsString(QString::fromLatin1(row.name));
        table.FieldByName(QStringLiteral("Parent")).SetAsInteger(row.parent);
        table.Post();
    }

    QTreeWidget tree;
    // An earlier node, which filling the tree must remove.
    new QTreeWidgetItem(&tree, {QStringLiteral("old")});
    QList<int> heard;
    // The callback gets the table standing on the node's own record, so it can read further fields
    // from it.
    EXPECT_TRUE(StocksToElTree(table, tree, [&heard](QTreeWidgetItem &node, TTable &t) {
        EXPECT_EQ(node.data(0, NodeDataRole).toInt(), t.FieldByName(QStringLiteral("ID")).AsInteger());
        heard << node.data(0, NodeDataRole).toInt();
    }));
    // Nodes are reported in table order. Record 6 is absent because its parent 7 comes later in
    // the table.
    EXPECT_EQ(heard, (QList<int>{1, 3, 2, 4, 7, 5}));
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    const QTreeWidgetItem *root = tree.topLevelItem(0);
    EXPECT_EQ(root->text(0), "STOCKS");
    EXPECT_EQ(root->data(0, NodeDataRole).toInt(), 0);
    auto children = [](const QTreeWidgetItem *node) {
        QStringList names;
        for (int i = 0; i < node->childCount(); ++i)
            names << node->child(i)->text(0);
        return names;
    };
    // Siblings are sorted by name, not by ID or table order; the child indexes below rely on that.
    EXPECT_EQ(children(root), (QStringList{"Attic", "Cellar", "Shop"}));
    const QTreeWidgetItem *shop = root->child(2);
    EXPECT_EQ(children(shop), (QStringList{"Annex", "Shelf"}));
    EXPECT_EQ(children(shop->child(1)), QStringList{"Box"});

    // A combo box over a tree: the chosen node may sit at any level.
    QStandardItemModel model;
    auto *top = new QStandardItem(QStringLiteral("Shop"));
    top->setData(1, NodeDataRole);
    auto *shelf = new QStandardItem(QStringLiteral("Shelf"));
    shelf->setData(3, NodeDataRole);
    top->appendRow(shelf);
    model.appendRow(top);
    QComboBox combo;
    combo.setModel(&model);
    combo.setView(new QTreeView);
    combo.setCurrentIndex(-1);
    EXPECT_EQ(SelectedComboNodeValue(combo), 0);
    combo.setCurrentIndex(0);
    EXPECT_EQ(SelectedComboNodeValue(combo), 1);
    // Row 0 now means Shelf, the first child of Shop. The value must be looked up below the
    // combo's root index; row 0 of the model's top level would give 1.
    combo.setRootModelIndex(top->index());
    combo.setCurrentIndex(0);
    EXPECT_EQ(SelectedComboNodeValue(combo), 3);
}

class RetailQuantityFiles : public RetailSettings {
protected:
    // The file is closed when `file` goes out of scope, so the content is on disk before a loader
    // opens the returned path.
    QString Write(const QString &name, const QByteArray &content)
    {
        const QString path = Dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    QTemporaryDir Dir;
};

TEST_F(RetailQuantityFiles, ReadsEveryLineAndReportsTheBadOnes)
{
    const QString file = Write("counts.csv", "A1;3\r\nA1\t3\nA1    3\n A1 , 3 ;\nA4\nA5,x\n\nA6 -7 extra words\n;;\n");
    QList<TCSVLine> list{{"left over", 1}};
    QStringList log;
    ASSERT_TRUE(LoadCSVFile(file, list, &log, false));
    // Each line keeps its place: entry i comes from line i + 1, and a bad line leaves a default
    // entry. Words after the count are ignored, and the final line break doesn't start a tenth
    // line.
    const QList<TCSVLine> expected{{"A1", 3}, {"A1", 3}, {"A1", 3}, {"A1", 3}, {}, {}, {}, {"A6", -7}, {}};
    EXPECT_EQ(list, expected);
    EXPECT_EQ(log, (QStringList{"Bad format of line 5", "Bad format of line 6", "Bad format of line 7",
                                "Bad format of line 9"}));
    ASSERT_TRUE(LoadCSVFile(file, list, nullptr, false));   // no log: the same lines
    EXPECT_EQ(list, expected);

    // An empty file counts as read and replaces the list, whereas the missing file below fails,
    // keeps the list and logs nothing.
    ASSERT_TRUE(LoadCSVFile(Write("empty.csv", ""), list, &log, false));
    EXPECT_TRUE(list.isEmpty());

    list = {{"kept", 2}};
    log.clear();
    EXPECT_FALSE(LoadCSVFile(Dir.filePath("missing.csv"), list, &log, false));
    EXPECT_EQ(list, (QList<TCSVLine>{{"kept", 2}}));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(RetailQuantityFiles, TheEditorsCancelEmptiesTheList)
{
    Data.RetailPath = Dir.path() + u'/';
    const QString file = Write("counts.csv", "A1;3\nA2;4\n");
    QList<TCSVLine> list;
    {
        ModalRejecter rejecter;
        // The result says that the file was read, not that the user accepted, so a cancel shows
        // only in the empty list.
        EXPECT_TRUE(LoadCSVFile(file, list, nullptr, true));
        EXPECT_EQ(rejecter.Count, 1);
    }
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(RetailQuantityFiles, SeveralFilesInOneList)
{
    Data.RetailPath = Dir.path() + u'/';
    const QString first = Write("first.csv", "A1;3\nbad\nA2;4\n");
    const QString onlyBad = Write("bad.csv", "x\n\ny;z\n");
    const QString missing = Dir.filePath("missing.csv");
    QList<TCSVLine> list{{"left over", 1}};
    QStringList log;
    {
        ModalRejecter rejecter;
        // Files without one good line count as nothing read. Unlike LoadCSVFile on a missing file,
        // this empties the list even when it fails, and it logs the unreadable file.
        EXPECT_FALSE(LoadCSVFiles({onlyBad, missing}, list, &log));   // nothing read: no editor
        EXPECT_EQ(rejecter.Count, 0);
        EXPECT_TRUE(list.isEmpty());
        EXPECT_EQ(log, (QStringList{onlyBad + " : Bad format of line 1", onlyBad + " : Bad format of line 2",
                                    onlyBad + " : Bad format of line 3", "Can not read file " + missing}));

    }
    // The editor gets the good lines of every file, in order; its Cancel empties the list.
    QStringList shown;
    // The cast is unchecked and relies on the editor being the dialog that LoadCSVFiles opens.
    // Columns 4 and 5 hold the code and the count.
    ModalRejecter rejecter([&shown](QDialog &dialog) {
        TCSVEditor &editor = static_cast<TCSVEditor &>(dialog);
        for (int row = 0; row < editor.Rows().Count(); ++row)
            shown << editor.Rows().Items(row)->GetValue(4).toString() + u'=' + editor.Rows().Items(row)->GetValue(5).toString();
    });
    log.clear();
    // A missing file doesn't stop the others, and a file given twice is read twice without merging
    // its lines. Bad lines are left out here instead of leaving default entries.
    EXPECT_TRUE(LoadCSVFiles({missing, first, first}, list, &log));
    EXPECT_EQ(rejecter.Count, 1);
    EXPECT_EQ(shown, (QStringList{"A1=3", "A2=4", "A1=3", "A2=4"}));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(log, (QStringList{"Can not read file " + missing, first + " : Bad format of line 2",
                                first + " : Bad format of line 2"}));
}
