#include "core/AccountLookup.h"
#include "core/AppForm.h"
#include "core/TallricPages.h"
#include "foundation/qDataSources.h"
#include "platform/os/Exception.h"
#include "platform/report/Report.h"
#include "platform/ui/NavBar.h"
#include "testing/ModalAnswer.h"
#include "till-config/MoneyActionEditor.h"
#include "till-config/MoneyActions.h"
#include "till-config/MoneyActionsView.h"
#include "till-config/tests/PaymentsFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidgetItem>

using namespace PaymentsTesting;
using TestSupport::AnswerNextModal;

namespace MoneyActionsTests {

class MoneyActions : public PaymentsInstallation {
protected:
    void SetUp() override
    {
        PaymentsInstallation::SetUp();
        CreateMoneyActionsTable(Data);
    }
    void TearDown() override
    {
        Page.reset();
        PaymentsInstallation::TearDown();
    }
    // Rows written as another program writes them, in this order.
    void AppendKinds(const QList<TMoneyActionRow> &kinds) { AppendMoneyActions(Data, kinds); }
    // TYPEID and DESCRIPT of every row, in table order.
    QStringList Rows()
    {
        QStringList rows;
        auto table = DbTest::OpenTable(Data, "MoneyActions.dbf");
        for (table->First(); !table->Eof(); table->Next())
            rows << QStringLiteral("%1 %2").arg(table->FieldByName("TYPEID").AsInteger()).arg(table->FieldByName("DESCRIPT").AsString());
        return rows;
    }
    void StandardKinds()
    {
        AppendKinds({{1, "Safe drop", 24, true, "Drop", false, "SafeDrop"},
                     {2, "Bank deposit", 26, false, "", true, ""},
                     {3, "Petty cash", 0, true, "Petty", false, ""}});
    }
    TMoneyActionsView &OpenPage()
    {
        Page = std::make_unique<TMoneyActionsView>();
        Page->SetFormName("TMoneyActionsView");
        Page->AfterConstruction();
        Page->OpenView();
        return *Page;
    }
    QString Cell(int row, int column) const
    {
        TqDataSourceEx &grid = Page->DataSource();
        return grid.data(grid.index(row, column)).toString();
    }
    QVariant Check(int row, int column) const
    {
        TqDataSourceEx &grid = Page->DataSource();
        return grid.data(grid.index(row, column), Qt::CheckStateRole);
    }
    static TMoneyActionEditor &Editor(QWidget *shown) { return *static_cast<TMoneyActionEditor *>(shown); }

    std::unique_ptr<TMoneyActionsView> Page;
};

} // namespace MoneyActionsTests

using namespace MoneyActionsTests;

TEST_F(MoneyActions, NewIDsFollowTheHighestID)
{
    Start();
    TMoneyActionList list;
    ASSERT_TRUE(list.Active()) << qPrintable(list.OpenError());
    EXPECT_EQ(list.GetNewID(), 1);
    for (const char *name : {"Safe drop", "Bank deposit"}) {
        auto item = list.CreateItem();
        auto &kind = static_cast<TMoneyAction &>(*item);
        kind.SetName(name);
        ASSERT_TRUE(list.Save(kind));
        list.Add(std::move(item));
    }
    EXPECT_EQ(Rows(), (QStringList{"1 Safe drop", "2 Bank deposit"}));

    // The last row is not the highest: the next ID is past the highest of all.
    AppendKinds({{9, "Tips", 0, false, "", false, ""}, {4, "Float", 0, false, "", false, ""}});
    TMoneyAction kind;
    kind.SetName("Change order");
    ASSERT_TRUE(list.Save(kind));
    EXPECT_EQ(kind.ID(), 10);
    // A kind with an ID edits its row.
    kind.SetName("Change order in");
    ASSERT_TRUE(list.Save(kind));
    EXPECT_EQ(Rows().last(), "10 Change order in");
    EXPECT_EQ(Rows().size(), 5);
}

TEST_F(MoneyActions, OptionalFieldsOnlyWhenTheTableHasThem)
{
    QFile::remove(Data + "/MoneyActions.dbf");
    CreateMoneyActionsTable(Data, false);
    AppendKinds({{1, "Safe drop", 24, true, "Drop", true, "SafeDrop"}});
    Start();
    TMoneyActionList list;
    ASSERT_EQ(list.Count(), 1);
    auto &kind = static_cast<TMoneyAction &>(*list.Items(0));
    EXPECT_EQ(kind.Name(), "Safe drop");
    EXPECT_EQ(kind.AccountID, 24);
    EXPECT_TRUE(kind.GetRemark);
    EXPECT_FALSE(kind.MTType);
    EXPECT_TRUE(kind.CashCheckXMLExchangeFunc.isEmpty());
    kind.MTType = true;
    kind.RemarkPrefix = "Bag";
    ASSERT_TRUE(list.Save(kind));
    auto table = DbTest::OpenTable(Data, "MoneyActions.dbf");
    EXPECT_EQ(table->FieldCount(), 5);
    EXPECT_EQ(table->FieldByName("REM_PREFIX").AsString(), "Bag");
}

TEST_F(MoneyActions, UnusableTableNamesTheFileAndWritesNothing)
{
    Start();
    QFile::remove(Data + "/MoneyActions.dbf");
    {
        TMoneyActionList list;
        EXPECT_FALSE(list.Active());
        EXPECT_TRUE(list.OpenError().startsWith("Can not open ")) << qPrintable(list.OpenError());
        EXPECT_TRUE(list.OpenError().contains("MoneyActions.dbf", Qt::CaseInsensitive));
        EXPECT_EQ(list.GetNewID(), 0);
        TMoneyAction kind;
        kind.SetName("Lost");
        EXPECT_FALSE(list.Save(kind));
        EXPECT_EQ(kind.ID(), 0);
    }
    TFieldDefs fields;
    fields.Add("TYPEID", ftInteger);
    fields.Add("DESCRIPT", ftString, 40);
    DbTest::CreateTable(Data, "MoneyActions.dbf", fields);
    TMoneyActionList list;
    EXPECT_FALSE(list.Active());
    EXPECT_TRUE(list.OpenError().contains("The table has no field ACCOUNT.")) << qPrintable(list.OpenError());

    // The page says so once and offers no change.
    Boxes.clear();
    TMoneyActionsView &page = OpenPage();
    page.OpenView();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains("MoneyActions.dbf", Qt::CaseInsensitive));
    for (int command : {CMD_ADD, CMD_CHANGE, CMD_ERASE})
        EXPECT_FALSE(page.CommandEnable(command)) << command;
    EXPECT_TRUE(page.CommandEnable(CMD_PREVIEW));
}

// A description or remark prefix longer than its field is refused, naming it, never cut: the
// kind keeps no ID and the table no row.
TEST_F(MoneyActions, TextsLongerThanTheirFieldsAreRefused)
{
    Start();
    TMoneyActionList list;
    ASSERT_TRUE(list.Active()) << qPrintable(list.OpenError());
    TMoneyAction longName;
    longName.SetName(QString(41, u'd'));
    TMoneyAction longPrefix;
    longPrefix.SetName("Safe drop");
    longPrefix.RemarkPrefix = QString(21, u'r');
    for (auto [kind, field] : {std::pair{&longName, "DESCRIPT"}, std::pair{&longPrefix, "REM_PREFIX"}}) {
        try {
            list.Save(*kind);
            ADD_FAILURE() << field << ": written";
        } catch (const Exception &error) {
            EXPECT_TRUE(error.Message().startsWith(QString::fromLatin1(field) + " holds at most ")) << error.what();
        }
        EXPECT_EQ(kind->ID(), 0);
    }
    EXPECT_EQ(Rows(), QStringList());
}

TEST_F(MoneyActions, PageShowsTheKinds)
{
    StandardKinds();
    Start();
    TMoneyActionsView &page = OpenPage();
    QAbstractItemModelTester tester(&page.DataSource(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(page.DataSource().rowCount(), 3);
    const QStringList captions = {"ID", "Description", "Account", "Ask remarks", "Is Money transfer",
                                  "Default remark prefix", "DataExchange Function"};
    for (int column = 0; column < captions.size(); ++column)
        EXPECT_EQ(page.DataSource().headerData(column, Qt::Horizontal).toString(), captions[column]);
    EXPECT_EQ(Cell(0, 1), "Safe drop");
    EXPECT_EQ(Cell(0, 2), "570000-Cash");
    EXPECT_EQ(Check(0, 3).toInt(), Qt::Checked);
    EXPECT_EQ(Check(0, 4).toInt(), Qt::Unchecked);
    EXPECT_EQ(Cell(0, 6), "SafeDrop");
    EXPECT_EQ(Cell(1, 2), "580000-Card payments");
    EXPECT_EQ(Check(1, 4).toInt(), Qt::Checked);
    EXPECT_EQ(Cell(2, 2), "");

    // Commands follow the focus; the navigation keys move it.
    EXPECT_TRUE(page.CommandEnable(CMD_ADD));
    EXPECT_FALSE(page.CommandEnable(CMD_CHANGE));
    EXPECT_FALSE(page.CommandEnable(CMD_SEEK));
    EXPECT_TRUE(page.DelConfirmation());
    page.ExecuteCommand(CMD_LAST);
    EXPECT_EQ(page.FocusedAction()->ID(), 3);
    EXPECT_TRUE(page.CommandEnable(CMD_ERASE));
    EXPECT_FALSE(page.CommandEnable(CMD_NEXT));
    page.ExecuteCommand(CMD_FIRST);
    EXPECT_EQ(page.FocusedAction()->ID(), 1);
}

TEST_F(MoneyActions, AddChangeAndCancel)
{
    StandardKinds();
    Start();
    TMoneyActionsView &page = OpenPage();
    AnswerNextModal([](QWidget *shown) {
        TMoneyActionEditor &editor = Editor(shown);
        EXPECT_EQ(editor.windowTitle(), "Money actions");
        EXPECT_FALSE(editor.PrefixEdit()->isEnabled());
        editor.OKButton()->click();   // no description: the dialog stays
        EXPECT_TRUE(editor.isVisible());
        EXPECT_TRUE(editor.DescriptionEdit()->hasFocus() || !QApplication::focusWidget());
        editor.DescriptionEdit()->setText("Cash to bank");
        editor.AccountLookup()->SetAccountID(26);
        editor.AskRemarkBox()->setChecked(true);
        EXPECT_TRUE(editor.PrefixEdit()->isEnabled());
        editor.PrefixEdit()->setText("Bag");
        editor.MoneyTransferBox()->setChecked(true);
        editor.OKButton()->click();
    });
    page.ExecuteCommand(CMD_ADD);
    ASSERT_EQ(page.DataSource().rowCount(), 4);
    ASSERT_NE(page.FocusedAction(), nullptr);
    EXPECT_EQ(page.FocusedAction()->ID(), 4);
    EXPECT_EQ(Rows().last(), "4 Cash to bank");
    {
        auto table = DbTest::OpenTable(Data, "MoneyActions.dbf");
        ASSERT_TRUE(table->Locate("TYPEID", {4}));
        EXPECT_EQ(table->FieldByName("ACCOUNT").AsInteger(), 26);
        EXPECT_TRUE(table->FieldByName("ASK_REMARK").AsBoolean());
        EXPECT_EQ(table->FieldByName("REM_PREFIX").AsString(), "Bag");
        EXPECT_TRUE(table->FieldByName("MT_TYPE").AsBoolean());
    }

    // Change the focused kind: its row shows the new values.
    AnswerNextModal([](QWidget *shown) {
        TMoneyActionEditor &editor = Editor(shown);
        EXPECT_EQ(editor.DescriptionEdit()->text(), "Cash to bank");
        EXPECT_EQ(editor.AccountLookup()->GetAccountID(), 26);
        editor.DescriptionEdit()->setText("Cash to the bank");
        editor.AccountLookup()->SetAccountID(24);
        editor.OKButton()->click();
    });
    page.ExecuteCommand(CMD_CHANGE);
    const int row = page.Grid()->currentIndex().row();
    EXPECT_EQ(Cell(row, 1), "Cash to the bank");
    EXPECT_EQ(Cell(row, 2), "570000-Cash");
    EXPECT_EQ(Rows().last(), "4 Cash to the bank");

    // Cancelled: neither the list nor the table changes, for a new kind or a changed one.
    const QStringList before = Rows();
    for (int command : {CMD_ADD, CMD_CHANGE}) {
        AnswerNextModal([](QWidget *shown) {
            Editor(shown).DescriptionEdit()->setText("Nothing");
            Editor(shown).CancelButton()->click();
        });
        page.ExecuteCommand(command);
        EXPECT_EQ(page.DataSource().rowCount(), 4) << command;
        EXPECT_EQ(Rows(), before) << command;
        EXPECT_EQ(page.FocusedAction()->Name(), "Cash to the bank") << command;
    }
}

TEST_F(MoneyActions, ExchangeFunctionFollowsTheSettings)
{
    WriteSalesIni("CashCheckXMLExchanger=CashXchg\r\nCashCheckXMLExchangeFunc=SafeDrop, BankDeposit\r\n");
    StandardKinds();
    Start();
    TMoneyActionList list;
    auto &kind = static_cast<TMoneyAction &>(*list.Items(0));
    {
        TMoneyActionEditor editor;
        editor.Prepare(kind);
        QComboBox *box = editor.FunctionBox();
        EXPECT_TRUE(box->isEnabled());
        EXPECT_TRUE(editor.FunctionLabel()->isEnabled());
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        EXPECT_EQ(items, (QStringList{"BankDeposit", "NoExchangeAction", "SafeDrop"}));
        EXPECT_EQ(box->currentText(), "SafeDrop");
        EXPECT_TRUE(editor.PrefixEdit()->isEnabled());
        editor.AskRemarkBox()->setChecked(false);
        EXPECT_FALSE(editor.PrefixEdit()->isEnabled());
        QTest::keyClick(box, Qt::Key_Delete);   // no function
        EXPECT_EQ(box->currentIndex(), -1);
        ASSERT_TRUE(editor.CanCloseOnOk());
    }
    list.Load();
    EXPECT_TRUE(static_cast<TMoneyAction &>(*list.Items(0)).CashCheckXMLExchangeFunc.isEmpty());

    // Without an exchanger the box is off and a kind keeps the function it has.
    FreePayments();
    SetDravikData(nullptr);
    Module.reset();
    WriteSalesIni();
    Start();
    TMoneyActionList again;
    auto &second = static_cast<TMoneyAction &>(*again.Items(1));
    second.CashCheckXMLExchangeFunc = "Legacy";
    ASSERT_TRUE(again.Save(second));
    TMoneyActionEditor editor;
    editor.Prepare(second);
    EXPECT_FALSE(editor.FunctionBox()->isEnabled());
    EXPECT_FALSE(editor.FunctionLabel()->isEnabled());
    editor.DescriptionEdit()->setText("Bank deposit in");
    ASSERT_TRUE(editor.CanCloseOnOk());
    auto table = DbTest::OpenTable(Data, "MoneyActions.dbf");
    ASSERT_TRUE(table->Locate("TYPEID", {2}));
    EXPECT_EQ(table->FieldByName("DESCRIPT").AsString(), "Bank deposit in");
    EXPECT_EQ(table->FieldByName("EXCHNGFUNC").AsString(), "Legacy");
}

TEST_F(MoneyActions, PrintsAndExports)
{
    StandardKinds();
    Start();
    TMoneyActionsView &page = OpenPage();
    page.Grid()->setColumnHidden(6, true);   // what the grid hides is not printed
    TReport report;
    page.BuildReport(report);
    report.Prepare();
    ASSERT_EQ(report.PageCount(), 1);
    EXPECT_EQ(report.PageSize(0), QSizeF(297, 210));   // A4 landscape
    const QString text = Dir.filePath("print.txt");
    report.Export(text, TReportExportFormat::Text);
    QFile printed(text);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(printed.readAll());
    for (const char *expected : {"Money actions", "Description", "Bank deposit", "570000-Cash", "Petty"})
        EXPECT_TRUE(content.contains(expected)) << expected;
    EXPECT_FALSE(content.contains("SafeDrop"));
    // Ticked boxes print a tick: one per kind here (ask remark, money transfer, ask remark).
    EXPECT_EQ(content.count(QStringLiteral("\u2713")), 3) << qPrintable(content);

    // The preview opens and closes.
    bool previewed = false;
    AnswerNextModal([&](QWidget *shown) {
        previewed = true;
        shown->close();
    });
    page.ExecuteCommand(CMD_PREVIEW);
    EXPECT_TRUE(previewed);

    auto menu = page.PrintMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), "Export to Excel");

    const QString sheet = page.ExportTo(Dir.filePath("MoneyActions"));
    EXPECT_TRUE(sheet.endsWith("MoneyActions.xlsx"));
    QProcess reader;
    reader.start("/usr/bin/python3", {"-c",
                                      "import openpyxl,sys\n"
                                      "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                      "for row in ws.iter_rows(values_only=True): print('|'.join('' if v is None else str(v) for v in row))\n",
                                      sheet});
    ASSERT_TRUE(reader.waitForFinished(60000));
    const QString rows = QString::fromUtf8(reader.readAllStandardOutput());
    EXPECT_TRUE(rows.contains("ID|Description|Account|Ask remarks|Is Money transfer|Default remark prefix|DataExchange Function"))
        << qPrintable(rows) << reader.readAllStandardError().constData();
    EXPECT_TRUE(rows.contains("1|Safe drop|570000-Cash|1|0|Drop|SafeDrop")) << qPrintable(rows);
}

TEST_F(MoneyActions, OpensFromTheNavigationBarAndErasesAfterConfirmation)
{
    StandardKinds();
    Start();
    TallricForms::RegisterPageClass("TMoneyActionsView", [](QWidget *owner) { return new TMoneyActionsView(owner); });
    {
        TAppForm form;
        QTreeWidgetItem *link = nullptr;
        for (QTreeWidgetItem *item : form.NavBar()->Links())
            if (TNavBar::Tag(item) == 68)
                link = item;
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->text(0), "Money actions");
        form.NavBar()->ClickLink(link, false);
        auto *page = dynamic_cast<TMoneyActionsView *>(form.ActiveForm());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->FormName(), "TMoneyActionsView");
        page->ExecuteCommand(CMD_LAST);
        form.UpdateActions();
        QAction *erase = form.CommandAction(CMD_ERASE);
        ASSERT_TRUE(erase->isEnabled());
        BoxAnswer = MessageBoxes::NoButton;
        erase->trigger();
        EXPECT_EQ(page->DataSource().rowCount(), 3);
        EXPECT_FALSE(Boxes.isEmpty());
        BoxAnswer = MessageBoxes::YesButton;
        erase->trigger();
        EXPECT_EQ(page->DataSource().rowCount(), 2);
        EXPECT_EQ(Rows(), (QStringList{"1 Safe drop", "2 Bank deposit"}));
        EXPECT_EQ(page->FocusedAction()->ID(), 2);   // the new last row
    }
    TallricForms::UnregisterPageClass(QStringLiteral("TMoneyActionsView"));
}
