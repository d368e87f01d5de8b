/*
 * Drives TTablesView over DBF files in an installation folder and checks the tree it builds, the
 * locations it stores and the message shown when a file cannot be read. The fixture writes its
 * rows before it starts the installation; a test then calls Open, which builds the page and loads
 * it. What the page shows is read from the tree's item model, while stored rows are read back from
 * disk by a Python process, so that a mistake shared by the program's own reading and writing
 * would still show. Dialogs are modal, so their answer has to be registered before the action that
 * opens them.
 */
#include "core/PosTree.h"
#include "core/tests/AccountsFixture.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "testing/ModalAnswer.h"
#include "till-config/TablesView.h"
#include "till-config/tests/LayoutTablesWriter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace TablesViewTests {

// The rows of a table as an independent reader sees them: the fields given, joined by "|".
const char *const DbfreadRows = R"(
import json, sys
import dbfread
fields = sys.argv[2].split(',')
print(json.dumps([[r[f] for f in fields] for r in dbfread.DBF(sys.argv[1], char_decode_errors='strict')], default=str))
)";

// Rows reach the file in the order of the calls. The fixture writes location 6 before 4, so a tree
// that merely followed the file would list the hall first.
void AppendLocationRow(const QString &folder, int id, const char *name)
{
    auto table = DbTest::OpenTable(folder, "TBLOCATE.DBF");
    table->Append();
    table->FieldByName("ID").SetAsInteger(id);
    table->FieldByName("C_NANE").SetAsString(name);
    table->Post();
}

// Locations 4 "Terrace" and 6 "Hall"; table 12 in three parts on the terrace, 8 in two (only its
// part 1 written before part 0), 1 in the hall and 7 of a location that is gone.
class TablesPage : public AccountsTesting::AccountsInstallation {
protected:
    void SetUp() override
    {
        AccountsInstallation::SetUp();
        CreateLayoutTables(Data);
        AppendLocationRow(Data, 6, "Hall");
        AppendLocationRow(Data, 4, "Terrace");
        // The first value is table number and part in one: 12.0, 12.1 and 12.2 are the three parts
        // of table 12. Rows are deliberately out of order, and the two parts of table 8 lie apart,
        // so grouping cannot depend on neighbouring rows.
        AppendRestaurantTables(Data, {{12.0, 4, "Long table", 6}, {8.1, 6, "", 2}, {1, 6, "Window", 2}, {12.1, 4, "", 2},
                                      {7, 99, "Lost", 4}, {12.2, 4, "", 2}, {8.0, 6, "Corner", 2}});
        Start();
    }
    void TearDown() override
    {
        // The page goes first, while the installation it was opened on still exists.
        Page.reset();
        AccountsInstallation::TearDown();
    }
    // Can be called repeatedly in one test. The new page is constructed while the previous one is
    // still alive, and the assignment then destroys the old one, so references from an earlier
    // call become invalid. OpenView comes last because it loads the data and may show a message.
    TTablesView &Open()
    {
        Page = std::make_unique<TTablesView>();
        Page->SetFormName("TTablesView");
        Page->AfterConstruction();
        Page->OpenView();
        return *Page;
    }
    // Each top row: "name: number/name/split, ...".
    QStringList TreeText() const
    {
        QStringList rows;
        const QAbstractItemModel &model = *Page->Tree()->model();
        for (int i = 0; i < model.rowCount(); ++i) {
            const QModelIndex root = model.index(i, 0);
            QStringList tables;
            for (int j = 0; j < model.rowCount(root); ++j)
                tables << Cell(root, j, 0) + "/" + Cell(root, j, 1) + "/" + Cell(root, j, 2);
            rows << root.data().toString() + ": " + tables.join(", ");
        }
        return rows;
    }
    QString Cell(const QModelIndex &parent, int row, int column) const
    {
        return Page->Tree()->model()->index(row, column, parent).data().toString();
    }
    QString TopRow(int row) const { return Cell({}, row, 0); }
    // Returns one string per stored row, such as "6|Hall" for the fields "ID,C_NANE", in file
    // order. If the script fails it prints nothing: the failure is recorded with Python's error
    // text and the list comes back empty. Strict decoding makes a text that does not fit the
    // table's code page such a failure.
    QStringList Rows(const char *table, const QString &fields) const
    {
        QString error;
        const QByteArray out = DbTest::RunPython(QString::fromLatin1(DbfreadRows), {Data + "/" + table, fields}, &error);
        EXPECT_FALSE(out.isEmpty()) << error.toStdString();
        QStringList rows;
        for (const QJsonValue row : QJsonDocument::fromJson(out).array()) {
            QStringList values;
            for (const QJsonValue value : row.toArray())
                values << value.toVariant().toString();
            rows << values.join(u'|');
        }
        return rows;
    }
    // Runs Add "Location"; `answer` works the dialog and closes it.
    void AddLocation(std::function<void(TTableLocationEditor &)> answer)
    {
        std::unique_ptr<QMenu> menu = Page->AddMenu();
        ASSERT_EQ(menu->actions().size(), 1);   // "Location" only: tables are placed on the floor plan
        EXPECT_EQ(menu->actions()[0]->text(), "Location");
        TestSupport::AnswerNextModal([answer](QWidget *shown) { answer(*static_cast<TTableLocationEditor *>(shown)); });
        menu->actions()[0]->trigger();
    }
    // Compares the node kind as well as the number, because a node of another kind may carry the
    // same number. Returns null if there is no such station.
    static QTreeWidgetItem *Station(QTreeWidget &tree, int id)
    {
        for (QTreeWidgetItemIterator it(&tree); *it; ++it)
            if ((*it)->data(0, PosTree::PosTreeTagRole).toInt() == PosTree::ttStation && (*it)->data(0, Qt::UserRole).toInt() == id)
                return *it;
        return nullptr;
    }
    std::unique_ptr<TTablesView> Page;
};

TEST_F(TablesPage, SplitTablesAreOneTableAndUnknownLocationsGoUnderNotLocated)
{
    Open();
    EXPECT_TRUE(Boxes.isEmpty()) << qPrintable(Boxes.join('\n'));
    // Table 12 shows its three parts as 3, and an unsplit table leaves that column empty. Table 8
    // has no name although its part 0 is called "Corner": the name comes from the row written
    // first, which is part 1. Terrace (4) stands before Hall (6), against the order in the file.
    EXPECT_EQ(TreeText(), (QStringList{"Terrace: 12/Long table/3", "Hall: 1/Window/, 8//2", "NOT LOCATED: 7/Lost/"}));
    EXPECT_EQ(Page->Locations().NotLocated()->Validity, "-1");
    EXPECT_EQ(Page->Locations().NotLocated()->ID(), 0);

    // Without a table of no known location the row is left out.
    {
        // The inner scope lets go of the table before the page loads again.
        auto tables = DbTest::OpenTable(Data, "TABLES.DBF");
        ASSERT_TRUE(tables->Locate("N_NR", {7}));
        tables->Delete();
    }
    Page->LoadData();
    EXPECT_EQ(TreeText(), (QStringList{"Terrace: 12/Long table/3", "Hall: 1/Window/, 8//2"}));
}

TEST_F(TablesPage, NewLocationIsStoredOnOkWithItsStationsAndDroppedOnCancel)
{
    Open();
    ASSERT_TRUE(Page->CommandEnable(CMD_ADD));
    // Cancelling must leave both the tree (two locations and "NOT LOCATED") and the file as they
    // were.
    AddLocation([](TTableLocationEditor &editor) { editor.reject(); });
    EXPECT_EQ(Page->Tree()->model()->rowCount(), 3);
    EXPECT_EQ(Rows("TBLOCATE.DBF", "ID,C_NANE"), (QStringList{"6|Hall", "4|Terrace"}));

    AddLocation([](TTableLocationEditor &editor) {
        EXPECT_EQ(editor.windowTitle(), "Tables location");
        EXPECT_EQ(editor.Description()->maxLength(), 40);   // what the description field holds
        QTreeWidgetItem *two = Station(*editor.Stations(), 2);
        ASSERT_NE(two, nullptr);
        EXPECT_EQ(two->checkState(0), Qt::Checked);   // a new location serves every station
        two->setCheckState(0, Qt::Unchecked);
        editor.accept();   // no description: stays open
        EXPECT_TRUE(editor.isVisible());
        editor.Description()->setText("  Garden ");
        editor.accept();
    });
    // Highest ID + 1, written through the floor-plan model and read back by an independent reader.
    EXPECT_EQ(Rows("TBLOCATE.DBF", "ID,C_NANE"), (QStringList{"6|Hall", "4|Terrace", "7|Garden"}));
    EXPECT_EQ(TopRow(2), "Garden");      // before "NOT LOCATED"
    EXPECT_EQ(Page->Tree()->currentIndex(), Page->Tree()->model()->index(2, 0));
    EXPECT_EQ(TopRow(3), "NOT LOCATED");
    // Station n has bit n - 1: unchecking station 2 clears bit 1, while bits 0 and 2, for stations
    // 1 and 3, stay set. The record is found by the new location's ID, 7.
    const TQBits &stations = Validities().TableValidity().GetRecordBits(7);
    EXPECT_TRUE(stations.GetBit(0));
    EXPECT_FALSE(stations.GetBit(1));
    EXPECT_TRUE(stations.GetBit(2));
    ASSERT_EQ(Rows("TABLEVALID.DBF", "ID").size(), 1);

    // The dialog shows a stored location's stations.
    TLocation *garden = Page->Locations().FindLocation(7);
    ASSERT_NE(garden, nullptr);
    // Rejecting makes Change return false, which tells the caller that there is nothing to store.
    TTableLocationEditor editor;
    TestSupport::AnswerNextModal([](QWidget *shown) {
        auto &dialog = *static_cast<TTableLocationEditor *>(shown);
        EXPECT_EQ(dialog.Description()->text(), "Garden");
        EXPECT_EQ(Station(*dialog.Stations(), 2)->checkState(0), Qt::Unchecked);
        EXPECT_EQ(Station(*dialog.Stations(), 3)->checkState(0), Qt::Checked);
        dialog.reject();
    });
    EXPECT_FALSE(editor.Change(*garden));
}

TEST_F(TablesPage, MissingOrDamagedTableIsNamedAndLeavesTheTreeEmpty)
{
    struct Case {
        const char *file;
        QByteArray content;   // empty: the file is removed
    };
    const Case cases[] = {
        {"TABLES.DBF", {}},
        {"TBLOCATE.DBF", QByteArray("\x03\x7d\x01\x01\xff\xff\xff\x7f", 8)},   // a header cut short
    };
    // The cases share one folder, so TABLES.DBF is still missing when TBLOCATE.DBF is damaged. A
    // single box naming TBLOCATE.DBF therefore also shows that loading stops at the first failure
    // and reaches the locations before the tables.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // The file as the tables' writer spelled it.
        const QStringList found = QDir(Data).entryList({c.file}, QDir::Files);
        ASSERT_EQ(found.size(), 1);
        QFile file(Data + "/" + found[0]);
        if (c.content.isEmpty()) {
            ASSERT_TRUE(file.remove());
        } else {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.content);
            file.close();
        }
        Boxes.clear();
        Open();
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_TRUE(Boxes[0].contains(c.file)) << qPrintable(Boxes[0]);
        EXPECT_TRUE(Boxes[0].startsWith("Can not")) << qPrintable(Boxes[0]);
        EXPECT_EQ(Page->Tree()->model()->rowCount(), 0);
        EXPECT_FALSE(Page->CommandEnable(CMD_ADD));
        Page->OpenView();   // said once
        EXPECT_EQ(Boxes.size(), 1);
    }
}

} // namespace TablesViewTests
