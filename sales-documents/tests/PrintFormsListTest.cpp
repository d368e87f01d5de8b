/*
 * Checks a print form list on template files written to a temporary folder, then through the order
 * editor of a test installation. The first two tests settle which files are listed, under what
 * names, and which one is marked or returned as the default. The last one clicks a form in one
 * editor and asks a second editor for its default, so the choice has to outlive the editor it was
 * made in.
 */
#include "sales-documents/tests/SalesDocStore.h"

#include "core/DravikData.h"
#include "sales-documents/OrderEditor.h"
#include "sales-documents/PrintFormsList.h"
#include "testing/LogCapture.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QDir>
#include <QMenu>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const char *const Named = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="4.9.32" ReportOptions.Name="Weekly invoice"><TfrxReportPage Name="Page1"/></TfrxReport>)";
const char *const Unnamed = R"(<TfrxReport><TfrxReportPage Name="Page1"/></TfrxReport>)";

// Puts a star behind the form flagged as default, so that one comparison covers order, names and
// mark.
QStringList Names(const TfrxFormList &list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.Items(i).Name + (list.Items(i).Default ? "*" : "");
    return names;
}

TEST(PrintFormsList, OnlyTemplatesThatReadAreListedUnderTheirReportOrFileName)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    DbTest::WriteFile(root + "/trInvoice.fr3", Unnamed);
    ASSERT_TRUE(QDir().mkpath(root + "/Invoices/b.fr3"));           // a folder named like a template
    DbTest::WriteFile(root + "/Invoices/c.fr3", "<TfrxReport><TfrxReportPage Na");   // damaged
    DbTest::WriteFile(root + "/Invoices/a.fr3", Named);
    DbTest::WriteFile(root + "/Invoices/notes.txt", Named);

    TestSupport::LogCapture log;
    TfrxFormList list;
    EXPECT_EQ(list.GetDefaultForm(), QString());   // nothing to print with yet
    EXPECT_TRUE(list.AddFile(root + "/trInvoice.fr3"));
    EXPECT_FALSE(list.AddFile(root + "/missing.fr3"));
    // The folder holds four entries and one counts: b.fr3 is a directory, c.fr3 breaks off in
    // mid-tag, and notes.txt has good content under another extension.
    EXPECT_EQ(list.AddDir(root + "/Invoices"), 1);
    EXPECT_EQ(list.AddDir(root + "/none"), 0);
    // Without a report name the file name is reworded: "trInvoice" becomes "Tr invoice". a.fr3
    // shows its ReportOptions.Name instead.
    EXPECT_EQ(Names(list), (QStringList{"Tr invoice", "Weekly invoice"}));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(1).FileName, root + "/Invoices/a.fr3");
    EXPECT_TRUE(log.Text().contains("c.fr3")) << log.Text().toStdString();
}

TEST(PrintFormsList, TheDefaultIsTheStoredFileInAnyCaseElseTheFirst)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const char *name : {"/One.fr3", "/Two.fr3", "/Three.fr3"})
        DbTest::WriteFile(root + name, Unnamed);
    TfrxFormList list;
    for (const char *name : {"/One.fr3", "/Two.fr3", "/Three.fr3"})
        ASSERT_TRUE(list.AddFile(root + name));
    struct Case { QString Stored; QStringList Marked; QString Printed; };
    // Mark and printed form are separate answers. "/tWO.FR3" marks Two and returns the path as it
    // was added; "/Gone.fr3" marks nothing, yet the first form is still returned to print with.
    for (const Case &c : {Case{root + "/Two.fr3", {"One", "Two*", "Three"}, root + "/Two.fr3"},
                          Case{root + "/tWO.FR3", {"One", "Two*", "Three"}, root + "/Two.fr3"},
                          Case{root + "/Gone.fr3", {"One", "Two", "Three"}, root + "/One.fr3"},
                          Case{QString(), {"One", "Two", "Three"}, root + "/One.fr3"}}) {
        SCOPED_TRACE(c.Stored.toStdString());
        list.SetDefaultForm(c.Stored);
        EXPECT_EQ(Names(list), c.Marked);
        EXPECT_EQ(list.GetDefaultForm(), c.Printed);
    }

    QMenu menu;
    QList<int> clicked;
    list.CreateMenu(menu, [&clicked](int index) { clicked << index; });
    QStringList entries;
    for (QAction *entry : menu.actions())
        entries << entry->text();
    EXPECT_EQ(entries, (QStringList{"One", "Two", "Three"}));
    // Triggered out of order, so the index handed over has to be the entry's position in the list.
    menu.actions().at(2)->trigger();
    menu.actions().at(0)->trigger();
    EXPECT_EQ(clicked, (QList<int>{2, 0}));
}

class PrintFormsEditor : public SalesDocStore {};

// The order editor remembers the print form chosen from its menu for the next editor.
TEST_F(PrintFormsEditor, TheChosenFormIsTheNextEditorsDefault)
{
    TDravikData &data = Start();
    const QString forms = QDir::cleanPath(data.FormsPath);
    ASSERT_TRUE(QDir().mkpath(forms + "/ClientOrders"));
    DbTest::WriteFile(forms + "/trOrder.fr3", Unnamed);
    DbTest::WriteFile(forms + "/ClientOrders/Picking.fr3", Unnamed);
    ASSERT_FALSE(data.LayoutPath().isEmpty());
    ASSERT_TRUE(QDir().mkpath(data.LayoutPath()));
    DbTest::WriteFile(data.LayoutPath() + "/Tallric.ini", "");
    {
        TrtOrderEditor editor(nullptr, Invoices);
        ASSERT_EQ(editor.PrintForms()->Count(), 2);
        EXPECT_EQ(editor.PrintForms()->GetDefaultForm(), forms + "/trOrder.fr3");
        {
            // A new entry can become the current one and signal it; blocked, the editor does not
            // react to the change.
            const QSignalBlocker quiet(editor.ClientBox());
            editor.ClientBox()->addItem("Acme", 5);   // a client to print for
        }
        QTimer closer;   // closes the preview
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        // The click does not return while a modal preview is open, so the timer has to close it
        // from within. It repeats every 20 ms, as the first ticks may come before the window is
        // up.
        closer.start(20);
        editor.PrintFormClick(1);
    }
    TrtOrderEditor next(nullptr, Invoices);
    EXPECT_EQ(next.PrintForms()->GetDefaultForm(), forms + "/ClientOrders/Picking.fr3");
}

} // namespace
