/*
 * Drives the dialog for a new report and the editor of a report group without showing them: the
 * tests set widgets, click buttons and model nodes, then look at the dialog result, the check
 * boxes and the tables. The editor tests run on the CatalogueInstallation data with Anna as
 * current user, whose own trust and group can not be taken away. The editor keeps two things
 * apart: the default trust of personnel groups, read and written as a number in text form, and the
 * tree of users, which ends up as trust rows.
 */
#include "foundation/qroTreeListEx.h"
#include "reports/catalogue/NewReport.h"
#include "reports/catalogue/ReportGroupDlg.h"
#include "reports/catalogue/tests/ReportCatalogueFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace CatalogueTesting;

// The text counts kinds from 1 while the program counts from 0, so "2;4" leaves out kinds 1 and 3.
// Both ";" and "," separate, and parts that are not whole numbers above 0 are skipped: of
// "two;4;;0;-3;1.5" only the 4 remains, giving kind 3.
TEST(NewReportDialog, ExcludeReportsKeepsKindsOutByNumberMinusOne)
{
    struct Case { const char *text; QList<int> excluded; };
    const Case cases[] = {
        {"2;4", {1, 3}}, {"2, 4", {1, 3}}, {"two;4;;0;-3;1.5", {3}}, {"", {}}, {"11,12", {10, 11}},
    };
    for (const Case &c : cases) {
        QList<int> kinds = ExcludedReportKinds(QString::fromLatin1(c.text)).values();
        // The kinds come out of a set in no fixed order, so they are sorted before comparing.
        std::sort(kinds.begin(), kinds.end());
        EXPECT_EQ(kinds, c.excluded) << c.text;
    }

    const QString exclude = QStringLiteral("2;4");
    TNewSubrepDlg dialog(nullptr, &exclude);
    QStringList names;
    for (int i = 0; i < dialog.TypeComboBox->count(); ++i)
        names << dialog.TypeComboBox->itemText(i);
    EXPECT_EQ(names.mid(0, 4), (QStringList{"Sales report", "Perconnel report", "Detail report", "Stock report"}));
    EXPECT_EQ(names.size(), 9);
    EXPECT_FALSE(names.contains("Financial report"));
    EXPECT_FALSE(names.contains("Exploitation report"));
    // With two kinds left out, the position in the box is no longer the kind: "Stock report"
    // stands at index 3 but is kind 5.
    dialog.TypeComboBox->setCurrentIndex(dialog.TypeComboBox->findText("Stock report"));
    EXPECT_EQ(dialog.SelectedKind(), 5);
}

TEST(NewReportDialog, OkNeedsATitleAndAKindAndAFixedKindCanNotChange)
{
    const QString exclude = QStringLiteral("2;4");
    TNewSubrepDlg dialog(nullptr, &exclude);
    // click() runs the handler at once, and a dialog that was not accepted keeps a result other
    // than Accepted, so no event loop is needed.
    dialog.OKButton->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);   // no title
    dialog.TitleEdit->setText("Daily");
    dialog.OKButton->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);   // no kind

    // Renaming: the kind shown and fixed.
    dialog.FixKind(5);
    EXPECT_FALSE(dialog.TypeComboBox->isEnabled());
    EXPECT_EQ(dialog.SelectedKind(), 5);
    dialog.OKButton->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // A kind the installation excludes shows nothing, and OK stays refused.
    TNewSubrepDlg excluded(nullptr, &exclude);
    // With a title given, only the missing kind can be the reason for the refusal. Kind 1 is the
    // one that the "2" in the text excludes.
    excluded.TitleEdit->setText("Money");
    excluded.FixKind(1);
    EXPECT_EQ(excluded.SelectedKind(), -1);
    excluded.OKButton->click();
    EXPECT_NE(excluded.result(), QDialog::Accepted);
}

class ReportGroupEditorTest : public CatalogueInstallation {
protected:
    // A node that does not exist reads as Unchecked as well, since an invalid index gives an empty
    // variant; a test for a missing node has to ask isValid().
    static Qt::CheckState State(const QModelIndex &node) { return node.data(Qt::CheckStateRole).value<Qt::CheckState>(); }
    // As the view does on a click into the check box.
    static void Click(TReportGroupEditor &editor, const QModelIndex &node)
    {
        // Only a fully checked box is switched off; an unchecked or grey one is switched on. The
        // item flags are not asked here, so a read-only node gets the call too.
        editor.TrustListBox->model()->setData(node, State(node) == Qt::Checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
};

TEST_F(ReportGroupEditorTest, ANewGroupTrustsTheCreatorsGroupAndLeavesOutGroupsWithoutABar)
{
    // 401 has no trust rows in the fixture, so the checks seen here come from the editor's own
    // defaults for a new group.
    TReportGroupEditor editor(nullptr, true, 401);
    QListWidgetItem *managers = editor.DefaultsItem(1);
    ASSERT_NE(managers, nullptr);
    EXPECT_EQ(managers->checkState(), Qt::Checked);
    // Checked and disabled: the creator's group is shown but can not be unchecked by the user.
    EXPECT_FALSE(managers->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(editor.DefaultsItem(2)->checkState(), Qt::Unchecked);
    EXPECT_EQ(editor.DefaultsItem(3), nullptr);
    EXPECT_FALSE(editor.GroupNode(3).isValid());
    EXPECT_FALSE(editor.UserNode(4).isValid());

    const QModelIndex admin = editor.GroupNode(0);
    EXPECT_EQ(admin.data().toString(), "System administrator");
    EXPECT_EQ(State(admin), Qt::Checked);
    EXPECT_EQ(State(editor.GroupNode(1)), Qt::Checked);
    EXPECT_EQ(State(editor.UserNode(1)), Qt::Checked);
    EXPECT_EQ(State(editor.UserNode(2)), Qt::Checked);
    EXPECT_EQ(State(editor.UserNode(3)), Qt::Unchecked);
    EXPECT_TRUE(editor.NodeData(editor.UserNode(1))->ReadOnly);
    EXPECT_FALSE(editor.TrustListBox->model()->flags(editor.UserNode(1)) & Qt::ItemIsUserCheckable);
    // The text is a number with one bit for each personnel group, group n having the value
    // 2^(n-1): Managers alone is 1, and with Staff it becomes 1 + 2 = 3.
    EXPECT_EQ(editor.GetGroupTrust(), "1");

    // Staff chosen as a default of the new group brings its users; Managers can not be dropped.
    editor.DefaultsItem(2)->setCheckState(Qt::Checked);
    EXPECT_EQ(State(editor.UserNode(3)), Qt::Checked);
    EXPECT_EQ(editor.GetGroupTrust(), "3");
    // CheckAll works on the page that is shown. Page 0 holds the defaults, so Staff is cleared
    // there while the locked Managers item stays, and the number falls from 3 to 1.
    editor.pcTrusts->setCurrentIndex(0);
    editor.CheckAll(false);
    EXPECT_EQ(editor.DefaultsItem(1)->checkState(), Qt::Checked);
    EXPECT_EQ(editor.GetGroupTrust(), "1");
}

TEST_F(ReportGroupEditorTest, GroupBoxesFollowTheirUsers)
{
    TReportGroupEditor editor(nullptr, false, 100);
    editor.SetGroupTrust("1");
    const QModelIndex managers = editor.GroupNode(1);
    EXPECT_EQ(State(managers), Qt::Checked);
    // The node counts its checked users: Anna and Bert both have a trust row for group 100. With
    // one of the two left the box turns grey.
    EXPECT_EQ(editor.NodeData(managers)->FTotalChecked, 2);
    EXPECT_EQ(State(editor.GroupNode(2)), Qt::Unchecked);

    Click(editor, editor.UserNode(2));
    EXPECT_EQ(State(editor.UserNode(2)), Qt::Unchecked);
    EXPECT_EQ(State(managers), Qt::PartiallyChecked);
    Click(editor, managers);   // a grey group becomes checked with all its users
    EXPECT_EQ(State(managers), Qt::Checked);
    EXPECT_EQ(State(editor.UserNode(2)), Qt::Checked);

    // Anna's own trust is not hers to drop: unchecking the group leaves her checked, the box grey.
    Click(editor, managers);
    EXPECT_EQ(State(editor.UserNode(1)), Qt::Checked);
    EXPECT_EQ(State(editor.UserNode(2)), Qt::Unchecked);
    EXPECT_EQ(State(managers), Qt::PartiallyChecked);

    editor.pcTrusts->setCurrentIndex(1);
    EXPECT_TRUE(editor.btnExpandAll->isEnabled());
    // Page 1 is the user tree, so this checks Bert and Carl again, and both group boxes follow.
    editor.CheckAll(true);
    EXPECT_EQ(State(managers), Qt::Checked);
    EXPECT_EQ(State(editor.GroupNode(2)), Qt::Checked);
    editor.pcTrusts->setCurrentIndex(0);
    EXPECT_FALSE(editor.btnExpandAll->isEnabled());

    // An existing group's defaults do not touch its users.
    editor.DefaultsItem(2)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(State(editor.UserNode(3)), Qt::Checked);
}

TEST_F(ReportGroupEditorTest, DefaultTrustTextReadsAndWritesGroupBits)
{
    TReportGroupEditor editor(nullptr, false, 200);
    struct Case { const char *set; const char *get; };
    // The current user's group (1) is always part of it; text that is no number changes nothing;
    // the bit of "Tills" (3), which the editor does not list, stays as it was given.
    const Case cases[] = {{"0", "1"}, {"2", "3"}, {"abc", "3"}, {"4", "5"}, {"7", "7"}, {"6", "7"}, {"-1", "-1"}};
    // One editor runs through all cases, so a case may rest on the one before: "abc" gives 3
    // because "2" had left 2 + 1 = 3. "4" gives 4 + 1 = 5 and "6" gives 6 + 1 = 7, while "-1" has
    // all bits set already.
    for (const Case &c : cases) {
        editor.SetGroupTrust(QString::fromLatin1(c.set));
        EXPECT_EQ(editor.GetGroupTrust(), QString::fromLatin1(c.get)) << c.set;
    }
}

TEST_F(ReportGroupEditorTest, OkWritesTheChangedTrustAndCancelWritesNothing)
{
    // A second row with ID 100, but with user 2: Bert's own copy of the group, there to show what
    // happens to it when he loses his trust.
    AppendResults({{100, 0, 0, 2, "Week (Bert)", "1"}});
    const QSet<QString> before = Trust();
    {
        TReportGroupEditor editor(nullptr, false, 100);
        // These clicks change two users in the editor, so the unchanged table afterwards shows
        // that Cancel drops real changes.
        Click(editor, editor.UserNode(3));
        Click(editor, editor.UserNode(2));
        editor.CancelButton->click();
    }
    EXPECT_EQ(Trust(), before);

    TReportGroupEditor editor(nullptr, false, 100);
    editor.TitleEdit->clear();
    Click(editor, editor.UserNode(3));
    Click(editor, editor.UserNode(2));
    editor.OKButton->click();
    EXPECT_NE(editor.result(), QDialog::Accepted);   // a title is needed
    // The refused OK left the dialog's changes in place, so only the title has to be filled in.
    // The second OK then removes 100/2 and adds 100/3; the rows of groups 200 and 300 stay.
    editor.SetTitle("Week");
    editor.OKButton->click();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(Trust(), (QSet<QString>{"100/1", "100/3", "200/1", "300/2"}));
    EXPECT_FALSE(Results().contains("100/0/0/2/Week (Bert)"));   // the untrusted user's copy goes
}
