/*
 * Drives the selection criteria editor, the client selector and the dialog that names a saved
 * selection, on tables in a temporary folder. An open dialog blocks its caller, so a test first
 * hands WhenShown a script, then makes the blocking call; a timer runs the script inside the
 * dialog's event loop, and the test checks what the call returned. SetUp publishes the paths and
 * writes the tables before it builds the module that reads them. Message boxes are replaced by a
 * hook that records the text in Boxes and returns Answer. Stored templates are checked by opening
 * Selects.db again.
 */
#include "clients/ClientSelectionEditor.h"
#include "clients/ClientSelector.h"
#include "clients/ClientsDataEx.h"
#include "clients/DataRangeFrame.h"
#include "clients/SaveSelectionFileName.h"
#include "clients/tests/ClientTablesWriter.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/qroTreeListEx.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "testing/ProgramDateForm.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace ClientSelectionDialogsTesting {

// Runs `script` on the dialog of class T once it is the active modal window, from the event loop
// of its own exec(); gives up when the dialog does not come up within `patience` tries. A script
// still waiting goes with `owner`.
template <typename T>
void WhenShown(QObject &owner, std::function<void(T &)> script, int patience = 500)
{
    auto *timer = new QTimer(&owner);
    // The counter is shared and everything else is captured by value, because this function
    // returns long before the timer first fires.
    auto tries = std::make_shared<int>(0);
    // With the default patience of 500 tries the wait lasts about 2.5 seconds; a patience of 20
    // makes it about 100 ms.
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, script, tries, patience] {
        // The cast checks the class as well, so a script for the criteria editor keeps waiting
        // while the selector below it is the active modal window. That is what makes nested
        // scripts possible.
        if (auto *dialog = dynamic_cast<T *>(QApplication::activeModalWidget())) {
            // Stopped before the script runs, since the script may itself open a dialog with its
            // own event loop, in which a running timer would start the script again. deleteLater
            // is used because this code is called from the timer's own signal.
            timer->stop();
            timer->deleteLater();
            script(*dialog);
        } else if (++*tries > patience) {
            // Giving up is silent. A test notices it through a value that the script would have
            // set.
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// A file that can not be opened gives an empty array, the same as an empty file.
QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A copy of one stored template that stays usable after the table is closed. Data is the criteria
// in the form that LoadFromStream reads.
struct TTemplateRow {
    int ID;
    QString Name, Info;
    QByteArray Data;
};

// Opens the table anew, so it shows what was stored and not what a dialog has in memory. The rows
// come in table order; the tests rely on that being the order of the IDs.
QList<TTemplateRow> TemplatesIn(const QString &folder)
{
    QList<TTemplateRow> rows;
    auto table = DbTest::OpenTable(folder, "Selects.db");
    for (table->First(); !table->Eof(); table->Next())
        rows.append({table->FieldByName("ID").AsInteger(), table->FieldByName("Name").AsString(),
                     table->FieldByName("Info").AsString(), table->FieldByName("Data").AsBytes()});
    return rows;
}

// Client groups 1 Regular, 2 Members, 3 Staff; mailing types 1 Post, 2 E-mail; mailing lists 1
// Newsletter and 3 Tastings; relations 1 Employee, 2 Partner; saved selections Staff and Old;
// templates 1 the one-off selection, 2 "Men" (all men), 3 "Gent" (post code 9000).
class SelectionDialogs : public ::testing::Test {
protected:
    // The global data is set before the module is built, and the tables are complete by then. The
    // fixture is made anew for each test, so changes to the tables do not carry over.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Clients = Dir.filePath("clients");
        QDir().mkpath(Clients + "/Selections");
        QDir().mkpath(Dir.filePath("log"));
        // The trailing slash is part of the value. The save dialog takes no folder of its own and
        // finds Selections through this global data.
        Data.ClientsPath = Clients + u'/';
        SetDravikData(&Data);
        CreateReferenceTable(Clients, "Countrys.DB", {{1, "Belgium"}});
        CreateReferenceTable(Clients, "Language.DB", {{1, "Dutch"}});
        CreateReferenceTable(Clients, "National.DB", {{1, "Belgian"}});
        CreateReferenceTable(Clients, "Mltype.DB", {{1, "Post"}, {2, "E-mail"}});
        CreateReferenceTable(Clients, "Relations.DB", {{1, "Employee"}, {2, "Partner"}});
        CreateClientGroupTable(Clients, {{1, "Regular"}, {2, "Members"}, {3, "Staff"}});
        // List 2 has no description and is therefore not offered in the criteria editor.
        CreateMailListTable(Clients, {{1, "Newsletter"}, {2, ""}, {3, "Tastings"}});
        CreateClientsTable(Clients);
        AppendClients(Clients, {{.ID = 10, .FirstName = "Ann", .Name = "Dam", .Group = 1}});
        TExClientSelection men;
        men.Male = ebTrue;
        TExClientSelection gent;
        gent.PostCode.DataFrom = "9000";
        // The IDs follow the order given here: Temporary is 1, Men 2 and Gent 3. The criteria are
        // stored through SaveToStream, the same form that the dialogs read back.
        CreateSelectsTable(Clients, {{"Temporary", "", {}}, {"Men", "All men", men.SaveToStream()}, {"Gent", "", gent.SaveToStream()}});
        // The files stay empty, as just their names are used: they fill the exclusion list and the
        // save dialog.
        for (const char *name : {"Staff.slk", "Old.slk"}) {
            QFile file(Clients + "/Selections/" + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        Options.ClientsDatabase = Clients;
        Options.LogDatabase = Dir.filePath("log");
        Options.ShowProgress = false;
        Module = std::make_unique<TClientsDataEx>(Options);
        // No real box opens, so a message can not block a test. Answer is read when the box would
        // show, so a test or script can change it just before the question it wants to answer.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return Answer;
        });
    }
    // The hook goes first because it captures the fixture. The module goes before the global data
    // that it was built with is withdrawn.
    void TearDown() override
    {
        MessageBoxes::SetHook(nullptr);
        Module.reset();
        SetDravikData(nullptr);
    }
    // Ties the script to Scripts, so one that is still waiting ends with the fixture. The
    // qualified name is needed: inside the class the plain name means this method, not the
    // function above.
    template <typename T>
    void WhenShown(std::function<void(T &)> script, int patience = 500)
    {
        ClientSelectionDialogsTesting::WhenShown<T>(Scripts, std::move(script), patience);
    }
    // Both helpers address a node by its position in the tree and not by its ID: group 2, Members,
    // is row 1.
    static QModelIndex Node(TqroVirtualTreeListEx *tree, int row) { return tree->CheckTreeModel()->index(row, 0); }
    static int CheckState(TqroVirtualTreeListEx *tree, int row) { return tree->CheckTreeModel()->GetCheckBoxState(Node(tree, row)); }

    QTemporaryDir Dir;
    QString Clients;
    // SetDravikData is given the address of this object, so it has to live until TearDown clears
    // the pointer.
    TDravikData Data;
    TClientsDataOptions Options;
    std::unique_ptr<TClientsDataEx> Module;
    // Owns the timers of scripts that have not run yet.
    QObject Scripts;
    // The texts of the message boxes, in the order in which they would have appeared.
    QStringList Boxes;
    // What the next box returns. The default is no button, so a question counts as not confirmed
    // unless a test sets YesButton.
    int Answer = MessageBoxes::NoButton;
};

// ---- "Clients selection" ----

TEST_F(SelectionDialogs, NewTemplateShowsEverythingUndecided)
{
    TClientSelectionEditor editor(*Module);
    TExClientSelection selection;
    selection.ClientType.Add(2, ebTrue);        // left from an earlier use: the caller resets first
    selection.Reset();
    // Counts the rows of the three trees together. It shows that the loop really ran, since an
    // empty tree would pass the checks inside it.
    int trees = 0;
    WhenShown<TClientSelectionEditor>([&](TClientSelectionEditor &shown) {
        for (QCheckBox *box : shown.findChildren<QCheckBox *>())
            EXPECT_EQ(box->checkState(), Qt::PartiallyChecked) << box->text().toStdString();
        for (TqroVirtualTreeListEx *tree : {shown.ClientsTypeTree, shown.MailingTypeTree, shown.MailListTree}) {
            for (int row = 0; row < tree->CheckTreeModel()->rowCount(); ++row, ++trees)
                EXPECT_EQ(CheckState(tree, row), TqroCheckBoxController::csGrayed);
        }
        // The blanks around the name are there to show that SelectionName returns it trimmed.
        shown.SelectionNameEdit->setText("  Women  ");
        shown.OkButtonClick();
    });
    ASSERT_EQ(editor.GetSelection(selection), QDialog::Accepted);
    EXPECT_EQ(trees, 3 + 2 + 2);                // the list without a description is not offered
    EXPECT_EQ(editor.SelectionName(), "Women");
    // Grey means no condition, so accepting the untouched dialog has to give the same bytes as a
    // selection that was just created.
    EXPECT_EQ(selection.SaveToStream(), TExClientSelection().SaveToStream());
}

TEST_F(SelectionDialogs, OneUncheckedGroupIsTheOnlyExcludedOne)
{
    TClientSelectionEditor editor(*Module);
    TExClientSelection selection;
    WhenShown<TClientSelectionEditor>([&](TClientSelectionEditor &shown) {
        // A click makes a grey box checked, the next one unchecked.
        const QModelIndex members = Node(shown.ClientsTypeTree, 1);
        shown.ClientsTypeTree->CheckTreeModel()->Toggle(members);
        shown.ClientsTypeTree->CheckTreeModel()->Toggle(members);
        shown.SelectionNameEdit->setText("Not members");
        shown.OkButtonClick();
    });
    ASSERT_EQ(editor.GetSelection(selection), QDialog::Accepted);
    // Just the decided group is stored. The two that stayed grey leave no item, so "not Members"
    // does not turn into a condition on Regular or Staff.
    EXPECT_EQ(selection.ClientType.Items, (QList<TMailingListItem>{{2, ebFalse}}));
    EXPECT_TRUE(selection.MailingType.Items.isEmpty());
}

// Loads a selection into the controls, presses OK and compares the stored form before and after. A
// criterion that is lost or altered on its way in or out changes the bytes.
TEST_F(SelectionDialogs, EveryCriterionGoesThroughTheControlsUnchanged)
{
    // Written before the editor is built, because the editor reads it then. 1 marks a yes/no value
    // and 0 a text. The position counts from 0, so IntegerValue[2] below is Allergies and
    // StringValue[1] is Wine.
    CreateAdditionTable(Clients, {{1, "Parking"}, {0, "Wine"}, {1, "Allergies"}, {0, "Table"}, {0, "Dog"}});
    TExClientSelection selection;
    selection.Female = ebFalse;
    selection.Organisation = ebTrue;
    // Not a complete date. It has to come back as the text it was and not be corrected or dropped.
    selection.Birthdate.DataFrom = "0/0/";
    selection.LastVisit.Expression1 = peMore;
    selection.LastVisit.DataFrom = "1/1/2025";
    selection.MoneyCredit.Expression1 = peLess;
    selection.MoneyCredit.DataFrom = "10";
    // A range built from both halves: more than 2 and less than 9.
    selection.RangeVisit.Expression1 = peMore;
    selection.RangeVisit.DataFrom = "2";
    selection.RangeVisit.Expression3 = ceAnd;
    selection.RangeVisit.Expression2 = peLess;
    selection.RangeVisit.DataTo = "9";
    selection.SendEMail = ebTrue;
    selection.Stopped = ebFalse;
    selection.ClientType.Add(1, ebTrue);
    selection.ClientType.Add(3, ebFalse);
    selection.MailingType.Add(2, ebTrue);
    selection.MailingList.Add(3, ebFalse);
    selection.PostCode.DataFrom = "9000";
    selection.IntegerValue[2] = ebTrue;
    selection.StringValue[1].DataFrom = "Merlot";
    selection.CompareStringByValue = true;
    selection.ExcludeSelections << "Staff";
    selection.ExcludeRelations << 2;
    const QByteArray stored = selection.SaveToStream();

    TClientSelectionEditor editor(*Module);
    // Without a name OK would keep the dialog open, and GetSelection would not return.
    editor.SetSelectionName("All of it");
    WhenShown<TClientSelectionEditor>([](TClientSelectionEditor &shown) { shown.OkButtonClick(); });
    ASSERT_EQ(editor.GetSelection(selection), QDialog::Accepted);
    EXPECT_EQ(selection.SaveToStream(), stored);
}

TEST_F(SelectionDialogs, AdditionalPageShowsTheConfiguredValuesOnly)
{
    {
        // With no table of additional values the whole page is empty. The block ends this editor
        // before the table is written, as an open one would not show the new values.
        TClientSelectionEditor editor(*Module);
        for (QWidget *widget : editor.AdditionalPage->findChildren<QWidget *>())
            EXPECT_FALSE(widget->isVisibleTo(editor.AdditionalPage)) << widget->objectName().toStdString();
    }
    // Each position has a check box and a text frame, of which at most one shows. Position 0 is a
    // yes/no value and shows its box; position 1 is a text and shows its frame.
    CreateAdditionTable(Clients, {{1, "Parking"}, {0, "Wine"}});
    TClientSelectionEditor editor(*Module);
    EXPECT_TRUE(editor.BooleanBox[0]->isVisibleTo(editor.AdditionalPage));
    EXPECT_EQ(editor.BooleanBox[0]->text(), "Parking");
    EXPECT_FALSE(editor.StrValueFrame[0]->isVisibleTo(editor.AdditionalPage));
    EXPECT_TRUE(editor.StrValueFrame[1]->isVisibleTo(editor.AdditionalPage));
    EXPECT_EQ(editor.StrValueFrame[1]->CaptionLabel->text(), "Wine");
    EXPECT_FALSE(editor.BooleanBox[1]->isVisibleTo(editor.AdditionalPage));
    EXPECT_TRUE(editor.ValuesRadio->isVisibleTo(editor.AdditionalPage));
}

TEST_F(SelectionDialogs, ExclusionListsOfferSavedSelectionsAndRelations)
{
    TClientSelectionEditor editor(*Module);
    QStringList selections, relations;
    for (int i = 0; i < editor.SelectionsCheckListBox->count(); ++i)
        selections << editor.SelectionsCheckListBox->item(i)->text();
    for (int i = 0; i < editor.RelationsCheckListBox->count(); ++i)
        relations << editor.RelationsCheckListBox->item(i)->text();
    // The files were created as Staff and then Old, so the list is sorted by name. The extension
    // .slk is not shown.
    EXPECT_EQ(selections, QStringList({"Old", "Staff"}));
    EXPECT_EQ(relations, QStringList({"Employee", "Partner"}));
}

TEST_F(SelectionDialogs, TemplateNeedsANameAndCancelChangesNothing)
{
    TExClientSelection selection;
    selection.Male = ebTrue;
    {
        TClientSelectionEditor editor(*Module);
        WhenShown<TClientSelectionEditor>([](TClientSelectionEditor &shown) {
            // Moves away from the name page first, so that finding it in front after OK proves
            // that OK brought it there.
            shown.PageControl->setCurrentWidget(shown.GeneralPage);
            shown.MaleBox->setCheckState(Qt::Unchecked);
            // A name of blanks alone counts as no name. OK then leaves the dialog open, and the
            // script has to reject it for GetSelection to return.
            shown.SelectionNameEdit->setText("   ");
            shown.OkButtonClick();
            EXPECT_TRUE(shown.isVisible());
            EXPECT_EQ(shown.PageControl->currentWidget(), shown.SelectionPage);
            shown.reject();
        });
        EXPECT_EQ(editor.GetSelection(selection), QDialog::Rejected);
        // The box was unchecked in the dialog, but the caller's selection is written on
        // acceptance, so cancelling keeps the old value.
        EXPECT_EQ(selection.Male, ebTrue);
    }
    // The one-off selection has no name page and needs no name.
    TClientSelectionEditor editor(*Module);
    // Has to be set before the dialog runs. It hides the name page and lifts the demand for a
    // name, so the same OK now succeeds and stores the unchecked box as ebFalse.
    editor.SetTemprorary(true);
    WhenShown<TClientSelectionEditor>([](TClientSelectionEditor &shown) {
        EXPECT_FALSE(shown.PageControl->isTabVisible(shown.PageControl->indexOf(shown.SelectionPage)));
        shown.MaleBox->setCheckState(Qt::Unchecked);
        shown.OkButtonClick();
    });
    EXPECT_EQ(editor.GetSelection(selection), QDialog::Accepted);
    EXPECT_EQ(selection.Male, ebFalse);
}

// ---- "Select clients" ----

TEST_F(SelectionDialogs, SourcesAndTheirDates)
{
    TClientSelector selector(*Module);
    EXPECT_TRUE(selector.AllClientsRadio->isChecked());
    EXPECT_FALSE(selector.FromEdit->isEnabled());
    // Choosing the visitors fills both dates with today and opens them for editing. Source gives 0
    // for all clients, 1 for visitors and 2 for the current result; leaving the visitors empties
    // the dates again.
    selector.VisitorsRadio->click();
    EXPECT_EQ(selector.Source(), 1);
    EXPECT_EQ(selector.VisitFrom(), QDate::currentDate());
    EXPECT_EQ(selector.VisitTo(), QDate::currentDate());
    EXPECT_TRUE(selector.UntilEdit->isEnabled());
    selector.CurrentResultRadio->click();
    EXPECT_EQ(selector.Source(), 2);
    EXPECT_FALSE(selector.VisitFrom().isValid());
    EXPECT_EQ(selector.FromEdit->text().trimmed(), "");
    EXPECT_EQ(selector.Pages->currentIndex(), 0);
    // Looking for double entries needs other controls, so it switches to the second page.
    selector.DoublesRadio->click();
    EXPECT_EQ(selector.Pages->currentIndex(), 1);
    selector.AllClientsRadio->click();
    EXPECT_EQ(selector.Source(), 0);
    EXPECT_FALSE(selector.VisitTo().isValid());
}

// The visit dates take a date typed in the program's form or a common variant; a cleared box is
// no date.
TEST_F(SelectionDialogs, VisitDatesTakeTypedDates)
{
    // Fixes the form for this test, so that the day comes first: "1.12.26" is 1 December 2026 and
    // not 12 January.
    const TestSupport::TProgramDateForm form("dd/mm/yyyy", u'/');
    const struct {
        const char *typed;
        QDate from;
    } cases[] = {
        {"1.12.26", {2026, 12, 1}},
        {"02122026", {2026, 12, 2}},
        {"3-12-2026", {2026, 12, 3}},
        {"", {}},
    };
    for (const auto &c : cases) {
        TClientSelector selector(*Module);
        selector.VisitorsRadio->click();
        // Focus needs a window on screen, which is why this dialog is shown, though not run as
        // modal.
        selector.show();
        selector.FromEdit->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return selector.FromEdit->hasFocus(); }));
        // The box already holds today's date. Selecting it makes the typed text replace the date
        // and not join it.
        selector.FromEdit->findChild<QLineEdit *>()->selectAll();
        // An empty text would press no key at all, so the selected date is removed with Backspace.
        if (*c.typed)
            QTest::keyClicks(selector.FromEdit, QString::fromLatin1(c.typed));
        else
            QTest::keyClick(selector.FromEdit, Qt::Key_Backspace);
        // Typed text is taken over when the box loses the focus, so the focus has to be gone
        // before the date is read.
        selector.UntilEdit->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !selector.FromEdit->hasFocus(); }));
        EXPECT_EQ(selector.VisitFrom(), c.from) << c.typed;
        // A box without a date shows a single blank and not an empty text.
        EXPECT_EQ(selector.FromEdit->text(), *c.typed ? ProgramDateText(c.from) : QStringLiteral(" ")) << c.typed;
    }
}

TEST_F(SelectionDialogs, DoubleEntriesNeedAComparedPart)
{
    struct Case {
        QList<int> Checked;
        int Mask;
    };
    // Box n adds 2 to the power n: boxes 0 and 7 give 1 + 128 = 129, and boxes 2, 3 and 6 give 4 +
    // 8 + 64 = 76. With no box ticked the mask is 0 and there is nothing to compare.
    const Case cases[] = {{{}, 0}, {{0}, 1}, {{0, 7}, 129}, {{2, 3, 6}, 4 + 8 + 64}};
    for (const Case &c : cases) {
        TClientSelector selector(*Module);
        selector.DoublesRadio->click();
        // Sets all eight boxes, including those that have to be off, so the result does not depend
        // on how the dialog starts.
        for (int tag = 0; tag < 8; ++tag)
            selector.CompareBoxes[std::size_t(tag)]->setChecked(c.Checked.contains(tag));
        TExClientSelection selection;
        bool openAfterOk = false;
        WhenShown<TClientSelector>([&](TClientSelector &shown) {
            shown.OkButtonClick();
            // With mask 0, OK refuses and the dialog stays open. The script notes this and then
            // rejects, since GetSelection would otherwise not return.
            openAfterOk = shown.isVisible();
            if (openAfterOk)
                shown.reject();
        });
        const bool accepted = selector.GetSelection(selection);
        EXPECT_EQ(selector.GetDoubleMask(), c.Mask);
        EXPECT_EQ(openAfterOk, c.Mask == 0) << c.Mask;
        EXPECT_EQ(accepted, c.Mask != 0);
        EXPECT_EQ(selection.SeekDoubles, c.Mask != 0);
        EXPECT_EQ(selection.DoubleMask, c.Mask);
    }
}

TEST_F(SelectionDialogs, ChosenTemplateGivesItsCriteriaAndTitle)
{
    TClientSelector selector(*Module);
    TExClientSelection selection;
    // Left on from an earlier use. A template is chosen here, so the search for doubles has to be
    // switched off again.
    selection.SeekDoubles = true;
    WhenShown<TClientSelector>([this](TClientSelector &shown) {
        // The row is looked up by ID, because row 0 of the list is the row for a new item and not
        // a template.
        shown.SetFocusedRow(shown.Templates->RowOfID(2));
        shown.OkButtonClick();
    });
    ASSERT_TRUE(selector.GetSelection(selection));
    EXPECT_EQ(selector.Title(), "Men");
    EXPECT_EQ(selection.Male, ebTrue);
    EXPECT_FALSE(selection.SeekDoubles);
}

TEST_F(SelectionDialogs, OneOffTemplateOpensTheCriteriaWithoutName)
{
    for (const bool ok : {true, false}) {
        TClientSelector selector(*Module);
        TExClientSelection selection;
        selection.Male = ebTrue;                // reset before the criteria open
        bool namePageShown = true;
        WhenShown<TClientSelector>([&](TClientSelector &shown) {
            // Registered inside the selector's script and before its OK, because OkButtonClick
            // opens the criteria editor and does not return until that closes.
            WhenShown<TClientSelectionEditor>([&](TClientSelectionEditor &editor) {
                namePageShown = editor.PageControl->isTabVisible(editor.PageControl->indexOf(editor.SelectionPage));
                EXPECT_EQ(editor.MaleBox->checkState(), Qt::PartiallyChecked);
                editor.FemaleBox->setCheckState(Qt::Checked);
                ok ? editor.OkButtonClick() : editor.reject();
            });
            shown.SetFocusedRow(shown.Templates->RowOfID(1));
            shown.OkButtonClick();
        });
        EXPECT_EQ(selector.GetSelection(selection), ok);
        EXPECT_FALSE(namePageShown);
        EXPECT_EQ(selector.Title(), "Temporary");
        // Cancelling the criteria cancels the selector too. The selection was already reset by
        // then, so Female is undecided and not left at some older value.
        EXPECT_EQ(selection.Female, ok ? ebTrue : ebUndef);
    }
    // The one-off criteria go to the caller and do not add a template.
    EXPECT_EQ(TemplatesIn(Clients).size(), 3);
}

TEST_F(SelectionDialogs, OneOffTemplateCanNeitherBeEditedNorDeleted)
{
    const QByteArray before = ReadBytes(Clients + "/Selects.db");
    TClientSelector selector(*Module);
    TExClientSelection selection;
    bool editorShown = false;
    WhenShown<TClientSelector>([&](TClientSelector &shown) {
        // This editor is not expected to come, so the script waits briefly. Should it open after
        // all, the script records it and closes it, so that the test fails and does not hang.
        WhenShown<TClientSelectionEditor>([&](TClientSelectionEditor &editor) {
            editorShown = true;
            editor.reject();
        }, 20);
        shown.EditTemplate(shown.Templates->RowOfID(1));
        // With the default answer a deletion would stop at the question anyway. Answering yes
        // shows that the template itself is refused, and the empty Boxes below that the question
        // is not even asked.
        Answer = MessageBoxes::YesButton;
        shown.DeleteTemplate(shown.Templates->RowOfID(1));
        shown.reject();
    });
    selector.GetSelection(selection);
    EXPECT_FALSE(editorShown);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    EXPECT_EQ(ReadBytes(Clients + "/Selects.db"), before);
}

TEST_F(SelectionDialogs, DeletingATemplateAsksFirst)
{
    TClientSelector selector(*Module);
    // Answer is still no button here: the question is asked once and the template stays. After yes
    // it is gone from the table as well as from the list, where RowOfID returns -1.
    selector.DeleteTemplate(selector.Templates->RowOfID(3));
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_EQ(TemplatesIn(Clients).size(), 3);
    Answer = MessageBoxes::YesButton;
    selector.DeleteTemplate(selector.Templates->RowOfID(3));
    ASSERT_EQ(TemplatesIn(Clients).size(), 2);
    EXPECT_EQ(selector.Templates->RowOfID(3), -1);
}

TEST_F(SelectionDialogs, NewAndChangedTemplatesAreStored)
{
    TClientSelector selector(*Module);
    TExClientSelection selection;
    WhenShown<TClientSelector>([&](TClientSelector &shown) {
        // The two editor scripts are registered one at a time. Both would match the first editor
        // that opens, so the second waits until that one has closed.
        WhenShown<TClientSelectionEditor>([](TClientSelectionEditor &editor) {
            EXPECT_EQ(editor.SelectionName(), "");
            editor.SelectionNameEdit->setText("Women");
            editor.CommentMemo->setPlainText("Every woman");
            editor.FemaleBox->setCheckState(Qt::Checked);
            editor.OkButtonClick();
        });
        // Moving onto the new-item row adds one.
        shown.cxTemplateView->setCurrentIndex(shown.Templates->index(0, 0));
        // The new template has the focus once it is stored, so the user can go on with it.
        EXPECT_EQ(shown.Templates->Template(shown.FocusedRow())->Name, "Women");

        WhenShown<TClientSelectionEditor>([](TClientSelectionEditor &editor) {
            EXPECT_EQ(editor.SelectionName(), "Men");
            EXPECT_EQ(editor.SelectionComment(), "All men");
            EXPECT_EQ(editor.MaleBox->checkState(), Qt::Checked);
            editor.SelectionNameEdit->setText("Men from Gent");
            editor.PostCodeFrame->FrData->setText("9000");
            editor.OkButtonClick();
        });
        shown.EditTemplate(shown.Templates->RowOfID(2));
        shown.reject();
    });
    selector.GetSelection(selection);
    const QList<TTemplateRow> rows = TemplatesIn(Clients);
    // The three from SetUp and the new one. The change was written to the row with ID 2, at index
    // 1, and the new template got the next ID, 4, at index 3.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1].Name, "Men from Gent");
    TExClientSelection stored;
    ASSERT_TRUE(stored.LoadFromStream(rows[1].Data));
    // The criterion that was not touched is kept next to the added post code.
    EXPECT_EQ(stored.Male, ebTrue);
    EXPECT_EQ(stored.PostCode.DataFrom, "9000");
    EXPECT_EQ(rows[3].ID, 4);
    EXPECT_EQ(rows[3].Name, "Women");
    EXPECT_EQ(rows[3].Info, "Every woman");
    // The same object is loaded again. Male was ebTrue from the row before and is ebUndef now, so
    // loading replaces the criteria and does not add to them.
    ASSERT_TRUE(stored.LoadFromStream(rows[3].Data));
    EXPECT_EQ(stored.Female, ebTrue);
    EXPECT_EQ(stored.Male, ebUndef);
}

TEST_F(SelectionDialogs, LockedTemplateIsNotSavedAndTheUserIsTold)
{
    const QByteArray before = ReadBytes(Clients + "/Selects.db");
    QProcess child;
    child.start(TestSupport::TestBinary(), {"--helper", "HoldClientTableRow", Clients, "Selects.db", "2"});
    QByteArray seen;
    // The editor may not save before the lock is held, so the test waits for the helper to report
    // it.
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "locked", seen)) << child.readAllStandardError().constData();
    {
        TClientSelector selector(*Module);
        TExClientSelection selection;
        WhenShown<TClientSelector>([this](TClientSelector &shown) {
            WhenShown<TClientSelectionEditor>([](TClientSelectionEditor &editor) {
                editor.SelectionNameEdit->setText("Changed");
                editor.OkButtonClick();
            });
            shown.EditTemplate(shown.Templates->RowOfID(2));
            shown.reject();
        });
        selector.GetSelection(selection);
    }
    // Sent after the selector is gone, so the row stays locked through the whole attempt to save.
    // The file is compared after the helper has ended.
    child.write("go\n");
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not save the selection template. Reason: ")) << Boxes[0].toStdString();
    EXPECT_EQ(ReadBytes(Clients + "/Selects.db"), before);
}

// ---- "Save selection" ----

TEST_F(SelectionDialogs, SavedNameKeepsOnlyItsFilePart)
{
    // Removes the folder to show that opening the dialog creates it again, with an empty list.
    QDir(Clients + "/Selections").removeRecursively();
    {
        TSaveSelectionFileName dialog;
        EXPECT_TRUE(QFileInfo(Clients + "/Selections").isDir());
        EXPECT_EQ(dialog.FileComboBox->count(), 0);
    }
    // The temporary QFile closes at the end of this statement, so Staff.slk exists when the second
    // dialog reads the folder.
    QFile(Clients + "/Selections/Staff.slk").open(QIODevice::WriteOnly);
    TSaveSelectionFileName dialog;
    struct Case {
        const char *Typed, *File;
    };
    // Whatever is typed, just the part after the last slash, backslash or drive colon counts, so
    // the file stays in the Selections folder. The extension is added where it is not typed. ".."
    // and "Folder\" leave no file name, which gives an empty result.
    const Case cases[] = {{"Summer", "Summer.slk"},         {"..\\..\\Data\\Summer", "Summer.slk"},
                          {"/etc/passwd", "passwd.slk"},    {"C:Winter.slk", "Winter.slk"},
                          {"Staff", "Staff.slk"},           {"..", ""},
                          {"Folder\\", ""}};
    for (const Case &c : cases) {
        dialog.FileComboBox->setEditText(c.Typed);
        EXPECT_EQ(dialog.FileName(), *c.File ? dialog.DataPath + c.File : QString()) << c.Typed;
        EXPECT_EQ(dialog.DataPath, Clients + "/Selections/");
    }
}

TEST_F(SelectionDialogs, JoinOnlyForAListedName)
{
    TSaveSelectionFileName dialog;
    EXPECT_FALSE(dialog.JoinBox->isEnabled());
    // Matches the listed "Staff" without regard to case. Joining needs an existing file, so a name
    // that is not listed disables the box and also clears the tick made before.
    dialog.FileComboBox->setEditText("staff");
    EXPECT_TRUE(dialog.JoinBox->isEnabled());
    dialog.JoinBox->setChecked(true);
    EXPECT_TRUE(dialog.Join());
    dialog.FileComboBox->setEditText("Staff new");
    EXPECT_FALSE(dialog.JoinBox->isEnabled());
    EXPECT_FALSE(dialog.JoinBox->isChecked());
    EXPECT_FALSE(dialog.Join());

    // In this mode an existing file is picked: the name can not be typed and the first one listed,
    // Old, is chosen from the start.
    TSaveSelectionFileName load(true);
    EXPECT_TRUE(load.JoinBox->isEnabled());
    EXPECT_FALSE(load.FileComboBox->isEditable());
    EXPECT_EQ(load.FileName(), load.DataPath + "Old.slk");
}

TEST_F(SelectionDialogs, SaveDialogGivesTheFileAndJoinOrNothing)
{
    struct Case {
        const char *Typed;
        bool Join, Ok;
        const char *File;
        bool Joined;
    };
    // In order: join a listed file, a new name for which joining is dropped, a blank name that OK
    // refuses, and a cancelled dialog.
    const Case cases[] = {{"Staff", true, true, "Staff.slk", true},
                          {"New one", true, true, "New one.slk", false},
                          {"   ", false, true, "", false},
                          {"Staff", true, false, "", false}};
    for (const Case &c : cases) {
        WhenShown<TSaveSelectionFileName>([&c](TSaveSelectionFileName &shown) {
            shown.FileComboBox->setEditText(c.Typed);
            // setChecked also works on a disabled box, so for "New one" the box may be ticked and
            // the result still has to be no join.
            shown.JoinBox->setChecked(c.Join);
            if (c.Ok)
                shown.OkButtonClick();
            // Still open after a refused OK, or because OK was not pressed. Rejecting lets the
            // call below return.
            if (shown.isVisible())
                shown.reject();
        });
        // Starts as true, so the cases that expect false show that the call sets it, also when the
        // dialog is cancelled.
        bool join = true;
        const QString file = TSaveSelectionFileName::GetSaveSelectionFileName(join);
        EXPECT_EQ(file, *c.File ? Clients + "/Selections/" + c.File : QString()) << c.Typed;
        EXPECT_EQ(join, c.Joined) << c.Typed;
    }
}

} // namespace ClientSelectionDialogsTesting
