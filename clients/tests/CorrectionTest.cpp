/*
 * Tests the correction of a ticket that is already in the journal. Tickets are built in memory and
 * saved to a journal table; a correction is started from one of them, its products are split over
 * tickets, payments are added, and WriteResults appends an annulled copy and the new tickets. The
 * fixture notes the journal's row count after its own tickets, so that a test can read back just
 * the rows that were added. Other tests cover a write that is refused, the dialog's widgets and
 * the search for the highest ticket number.
 */
#include "clients/Correction.h"
#include "clients/tests/TicketsFixture.h"
#include "foundation/DayNumber.h"
#include "testing/TestSupport.h"
#include "tickets/TicketListBox.h"
#include "tickets/TicketModel.h"
#include "tickets/TicketNumbers.h"
#include "tickets/tests/JournalTableWriter.h"

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QPushButton>
#include <QSpinBox>
#include <functional>

namespace ClientsTesting {

// 2 March 2026, 10:15:00.
const double TicketTime = double(DateToDayNumber(QDate(2026, 3, 2))) + (10 * 3600 + 15 * 60) / 86400.0;
// Ticket times count in days, with the time of day as the fraction: 10:15:00 is 36900 / 86400,
// about 0.427.
constexpr double Second = 1.0 / 86400.0;

// The line is made by the ticket but not yet part of it; the caller fills it in and moves it into
// Add, whose order is the order of the lines.
std::unique_ptr<TCustomTicketItem> Line(TCustomTicketContext &ticket, int code, const QString &name = {})
{
    auto line = ticket.CreateItem(code);
    line->c_Name = name;
    return line;
}

// The total is quantity times unit price, so 2 coffee at 2.50 give 5.00. The stock flag is set so
// that a test can see Start clear it in its copy.
void AddProduct(TCustomTicketContext &ticket, int plu, const char *name, int qty, const char *unitPrice)
{
    auto line = Line(ticket, N_CODE_PRODUCT, QString::fromLatin1(name));
    line->n_PLU = plu;
    line->n_Qty = line->n_RealQty = qty;
    line->n_UnitPrice = Money::Parse(QString::fromLatin1(unitPrice));
    line->n_Price = line->n_TotalPrice = line->n_UnitPrice * qty;
    line->n_ExtCode = ITEM_EXT_CODE_POS_STOCK_HNDL;
    ticket.Add(std::move(line));
}

// Ticket 12 of till 1: 2 coffee at 2.50, a cake at 4.00 and 5 water at 1.00 (14.00), paid by
// representation card 7; or a one-product ticket of the number and till given.
std::unique_ptr<TCustomTicketContext> MakeTicket(int number = 12, int pos = 1)
{
    auto ticket = std::make_unique<TCustomTicketContext>();
    ticket->SetTicket(number);
    ticket->SetPos(pos);
    ticket->SetUser(3);
    ticket->SetDateTime(TicketTime);
    ticket->Add(Line(*ticket, N_CODE_FIRSTLINE, "Ticket"));
    ticket->Add(Line(*ticket, N_CODE_SECONDLN));
    AddProduct(*ticket, 101, "Coffee", 2, "2.50");
    if (number == 12) {
        AddProduct(*ticket, 102, "Cake", 1, "4.00");
        AddProduct(*ticket, 103, "Water", 5, "1.00");
    }
    ticket->Add(Line(*ticket, N_CODE_SEPARATOR));
    ticket->Add(Line(*ticket, N_CODE_SUBTOTAL));
    // Has to follow the products, whose totals it adds up, and come before the payment, which
    // takes SubTotal as its amount: 5.00 + 4.00 + 5.00 = 14.00.
    ticket->UpdateSubtotal();
    auto payment = Line(*ticket, N_CODE_PAYMENT, "REPCARD");
    payment->n_TypeNr = 4;
    payment->n_TotalPrice = ticket->SubTotal;
    payment->n_WhosPro = 7;
    ticket->Add(std::move(payment));
    ticket->Add(Line(*ticket, N_CODE_LASTLINE));
    return ticket;
}

// The first product line with this number, or null. After a split the same product can be in two
// tickets, so the answer depends on the ticket passed in.
TCustomTicketItem *Product(const TcrTicket &ticket, int plu)
{
    for (int i = 0; i < ticket.Context().GetCount(); ++i)
        if (ticket.Context().GetItems(i)->n_PLU == plu && ticket.Context().GetItems(i)->IsProduct())
            return ticket.Context().GetItems(i);
    return nullptr;
}

// The products of a ticket as "plu x qty".
QStringList Products(const TcrTicket &ticket)
{
    QStringList products;
    for (int i = 0; i < ticket.Context().GetCount(); ++i) {
        const TCustomTicketItem *line = ticket.Context().GetItems(i);
        if (line->IsProduct())
            products << QStringLiteral("%1x%2").arg(line->n_PLU).arg(line->n_Qty);
    }
    return products;
}

// The codes in line order. By the order of MakeTicket 17 and 18 are the two opening lines, 1 a
// product, 16 the separator and 2 the subtotal. In written tickets 78 is the line that refers to
// the old ticket, 19 a payment, 22 the change and 20 the end line.
QList<int> Codes(const TCustomTicketContext &ticket)
{
    QList<int> codes;
    for (int i = 0; i < ticket.GetCount(); ++i)
        codes << ticket.GetItems(i)->n_Code;
    return codes;
}

// Holds a journal with tickets 40 of till 1, 90 of till 2 and the original 12 of till 1. New
// tickets for till 1 are therefore numbered from 41.
class Correction : public TicketsInstallation {
protected:
    void SetUp() override
    {
        // Comes first, because the journal below is created in the directory named by Data.
        TicketsInstallation::SetUp();
        Original = MakeTicket();
        CreateJournalTable(Journal, Data + "/SALEDATA.DBF");
        MakeTicket(40, 1)->Save(Journal);
        MakeTicket(90, 2)->Save(Journal);   // another till's numbers do not count
        Original->Save(Journal);
        // Counts rows, not tickets, as a ticket takes several rows. It must come after the last
        // Save, or Appended would return the fixture's own tickets too.
        RowsBefore = int(Journal.RecordCount());
    }
    // Splits the water and the cake off the coffee: the first ticket keeps the cake and 2 water
    // (6.00), the second gets the coffee and 3 water (8.00).
    void Split(TcrTicketList &list)
    {
        TcrTicket *first = list.Items(0);
        Product(*first, 102)->n_Selected = 1;
        Product(*first, 103)->n_Selected = 2;
        list.SplitTicket(*first);
    }
    // The tickets written after the original, read back.
    std::vector<std::unique_ptr<TCustomTicketContext>> Appended()
    {
        // MoveBy goes from the first row to the first added one; with nothing added the loop ends
        // at once and the result is empty. The loop has no step of its own: Load has to leave the
        // table at the first row of the next ticket.
        std::vector<std::unique_ptr<TCustomTicketContext>> tickets;
        Journal.Refresh();
        Journal.First();
        Journal.MoveBy(RowsBefore);
        while (!Journal.Eof()) {
            tickets.push_back(std::make_unique<TCustomTicketContext>());
            tickets.back()->Load(Journal);
        }
        return tickets;
    }
    void PayFirstByCardSecondByCardAndCash(TCorrection &correction)
    {
        // Needs the two tickets that Split leaves. Card 7 gets no amount and so pays the whole
        // 6.00 of the first ticket. The second ticket owes 8.00 and gets 5.00 by card and 5.00
        // more, which makes 2.00 change.
        TcrTicketList &list = correction.TicketList();
        TPaymentList &methods = list.Items(0)->Payments().PaymentList();
        TPaymentItem *card = list.Items(0)->AddPayment();
        card->SetPaymentInfo(methods.SeekPayment(4));
        card->RepCardRecord = {7, "Anna Verbeek", 41, Money::FromInt(200), true, true};
        // The last value of the record differs from card 7's and decides whether the remaining
        // budget is printed under the payment.
        TPaymentItem *limited = list.Items(1)->AddPayment();
        limited->SetPaymentInfo(list.Items(1)->Payments().PaymentList().SeekPayment(4));
        limited->RepCardRecord = {8, "Bart Claes", 42, Money::FromInt(100), true, false};
        limited->SetAmount(Money::FromInt(5));
        list.Items(1)->AddPayment()->SetAmount(Money::FromInt(5));
    }

    std::unique_ptr<TCustomTicketContext> Original;
    TTable Journal;
    int RowsBefore = 0;
};

TEST_F(Correction, SplitsSelectedQuantitiesFromTheRest)
{
    TcrTicketList list(Data);
    TcrTicket *first = list.CreateTicket(*Original);
    first->SetContext(*Original);
    // The lines up to the subtotal: not the payment, not the end line.
    EXPECT_EQ(Codes(first->Context()), (QList<int>{17, 18, 1, 1, 1, 16, 2}));
    EXPECT_FALSE(first->CanSplit());   // nothing selected
    // With every product wholly selected nothing would be left to move, so splitting is refused
    // just as it is with nothing selected.
    for (int plu : {101, 102, 103})
        Product(*first, plu)->n_Selected = Product(*first, plu)->n_Qty;
    EXPECT_TRUE(first->HasSelected());
    EXPECT_FALSE(first->CanSplit());   // everything wholly selected
    Product(*first, 101)->n_Selected = 0;
    Product(*first, 103)->n_Selected = 2;
    ASSERT_TRUE(first->CanSplit());

    TcrTicket *second = list.SplitTicket(*first);
    ASSERT_EQ(list.Count(), 2);
    // The selected quantities stay and the rest moves on: 4.00 + 2 x 1.00 = 6.00 stays, and 2 x
    // 2.50 + 3 x 1.00 = 8.00 goes to the new ticket.
    EXPECT_EQ(Products(*first), (QStringList{"102x1", "103x2"}));
    EXPECT_EQ(Products(*second), (QStringList{"101x2", "103x3"}));
    EXPECT_EQ(first->Context().SubTotal, Money::FromInt(6));
    EXPECT_EQ(second->Context().SubTotal, Money::FromInt(8));
    // Both tickets must end in a separator and a subtotal again, with no selection left over from
    // the split.
    for (const TcrTicket *ticket : {first, second}) {
        const QList<int> codes = Codes(ticket->Context());
        EXPECT_EQ(codes.mid(codes.size() - 2), (QList<int>{16, 2}));
        EXPECT_FALSE(ticket->HasSelected());
    }
    const TCustomTicketItem *subtotal = second->Context().GetItems(second->Context().GetCount() - 1);
    // The subtotal line counts pieces, not lines: 2 coffee and 3 water.
    EXPECT_EQ(subtotal->n_Qty, 5);
    EXPECT_EQ(subtotal->n_TotalPrice, Money::FromInt(8));
    EXPECT_EQ(second->Context().FDateTime, TicketTime);

    // Splitting again moves into the existing next ticket.
    Product(*first, 102)->n_Selected = 1;
    // Only the cake is selected, so the 2 water left in the first ticket follow. They join the
    // line already there, 3 + 2 = 5, and do not form a second one.
    EXPECT_EQ(list.SplitTicket(*first), second);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(Products(*second), (QStringList{"101x2", "103x5"}));
}

TEST_F(Correction, AppendsTheAnnulledCopyAndNewTicketsAndMovesBudgets)
{
    TCorrection correction(Data);
    correction.Start(*Original);
    EXPECT_EQ(correction.Original().GetItems(2)->n_ExtCode & ITEM_EXT_CODE_POS_STOCK_HNDL, 0);
    Split(correction.TicketList());
    PayFirstByCardSecondByCardAndCash(correction);
    // The original has number 12, but the new numbers follow the till's highest, 40, so 41 and 42
    // are expected.
    ASSERT_EQ(HighestTicketNumber(Journal, 1), 40);

    const TCorrectionResult result = correction.WriteResults(Journal);
    EXPECT_TRUE(result.Complete) << qPrintable(result.Text());
    EXPECT_EQ(result.Written, (QStringList{"annulled ticket 12", "ticket 41", "ticket 42"}));
    EXPECT_EQ(correction.ResultCount(), 3);
    // The first result is the annulled original itself, the same object and not a copy.
    EXPECT_EQ(correction.GetResult(0), &correction.Original());

    const auto tickets = Appended();
    // Must be an ASSERT, since the checks below index these three tickets.
    ASSERT_EQ(tickets.size(), 3u);
    const TCustomTicketContext &annulled = *tickets[0];
    EXPECT_EQ(annulled.FTicket, 12);
    // The annulled copy keeps its number and is dated one second after the original. The tolerance
    // of 1e-7 day is under a hundredth of a second, so a missing second would fail.
    EXPECT_NEAR(annulled.FDateTime, TicketTime + Second, 1e-7);
    EXPECT_EQ(annulled.GetItems(2)->n_Code, N_CODE_ANNULATION);
    EXPECT_EQ(annulled.GetItems(2)->n_ExtType, arReadition);

    const TCustomTicketContext &a = *tickets[1];
    EXPECT_EQ(a.FTicket, 41);
    EXPECT_NEAR(a.FDateTime, TicketTime + Second, 1e-7);
    EXPECT_EQ(a.FPOS, 1);
    EXPECT_EQ(Codes(a), (QList<int>{17, 18, 78, 1, 1, 16, 2, 19, 22, 20}));
    EXPECT_EQ(a.GetItems(0)->c_Name, "");
    EXPECT_EQ(a.GetItems(2)->c_Name, "2ND ADDITION");
    // The number of the ticket being corrected is kept in the product number field of this line.
    EXPECT_EQ(a.GetItems(2)->n_PLU, 12);
    const TCustomTicketItem *subtotal = a.GetItems(6);
    // The subtotal line takes over the number and the holder's name of the card that pays.
    EXPECT_EQ(subtotal->n_FinAccount, 7);
    EXPECT_EQ(subtotal->c_Name, "Anna Verbeek");
    const TCustomTicketItem *cardPayment = a.GetItems(7);
    EXPECT_EQ(cardPayment->n_TypeNr, 4);
    EXPECT_EQ(cardPayment->n_WhosPro, 7);
    EXPECT_EQ(cardPayment->n_FinAccount, 41);
    EXPECT_EQ(cardPayment->n_TotalPrice, Money::FromInt(6));
    ASSERT_EQ(cardPayment->GetCount(), 1);   // the printed budget
    EXPECT_EQ(cardPayment->GetItems(0)->n_Code, N_CODE_REPCRDREST);
    // The 200.00 of the card record less the 6.00 paid here.
    EXPECT_EQ(cardPayment->GetItems(0)->n_TotalPrice, Money::FromInt(194));
    EXPECT_EQ(a.GetItems(8)->n_TotalPrice, Money());   // paid exactly: a change line of 0
    EXPECT_EQ(a.GetItems(8)->n_TypeNr, 1);

    const TCustomTicketContext &b = *tickets[2];
    EXPECT_EQ(b.FTicket, 42);
    EXPECT_EQ(Codes(b), (QList<int>{17, 18, 78, 1, 1, 16, 2, 19, 19, 22, 20}));
    EXPECT_EQ(b.GetItems(7)->GetCount(), 0);   // a budget not printed has no line
    // Change is stored as a negative amount: 8.00 - 10.00 = -2.00.
    EXPECT_EQ(b.GetItems(9)->n_TotalPrice, Money::FromInt(-2));

    // Card 7 gets the corrected 14.00 back and pays 6.00; the limited card 8 pays 5.00 although
    // its budget is not printed.
    EXPECT_EQ(StateOf(7), Money::FromInt(208));
    EXPECT_EQ(StateOf(8), Money::FromInt(95));
    // Card 9 takes no part in the correction and must keep its budget.
    EXPECT_EQ(StateOf(9), Money::FromInt(50));
}

// On a closed day with a binary journal, the reports read the table only while it is the newer file.
TEST_F(Correction, ACorrectionOnADayWithABinaryJournalLeavesTheTableTheNewerFile)
{
    QFile binary(Data + "/SALEDATA.BIN");
    ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
    binary.write("journal");
    // The time lies an hour ahead, so merely writing the table now would leave it the older file;
    // the correction has to see to it that the table ends up newer. Qt sets a file time only on an
    // open file, hence the close afterwards.
    ASSERT_TRUE(binary.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
    binary.close();

    TCorrection correction(Data);
    correction.Start(*Original);
    Split(correction.TicketList());
    const TCorrectionResult result = correction.WriteResults(Journal);
    EXPECT_TRUE(result.Complete) << qPrintable(result.Text());
    EXPECT_GT(QFileInfo(Data + "/SALEDATA.DBF").lastModified(), QFileInfo(binary.fileName()).lastModified());
}

// Tickets written without a subtotal line get one before their new payments, as those with one.
TEST_F(Correction, ATicketWithoutSubtotalLineIsCutBeforeItsPayments)
{
    // Runs backwards because Remove shifts the lines behind the removed one, which have been
    // visited by then.
    for (int i = Original->GetCount() - 1; i >= 0; --i)
        if (Original->GetItems(i)->n_Code == N_CODE_SUBTOTAL || Original->GetItems(i)->n_Code == N_CODE_SEPARATOR)
            Original->Remove(Original->GetItems(i));
    TCorrection correction(Data);
    correction.Start(*Original);
    TcrTicket &ticket = *correction.TicketList().Items(0);
    // The separator and subtotal are added again, and the old payment and end line are cut off,
    // the same result as for a ticket that had them.
    EXPECT_EQ(Codes(ticket.Context()), (QList<int>{17, 18, 1, 1, 1, 16, 2}));
    EXPECT_EQ(ticket.Context().SubTotal, Money::FromInt(14));
    ticket.AddPayment();
    const TCorrectionResult result = correction.WriteResults(Journal);
    ASSERT_TRUE(result.Complete) << qPrintable(result.Text());
    const auto tickets = Appended();
    // Nothing was split, so there is one annulled copy and one new ticket.
    ASSERT_EQ(tickets.size(), 2u);
    EXPECT_EQ(Codes(*tickets[1]), (QList<int>{17, 18, 78, 1, 1, 1, 16, 2, 19, 22, 20}));
}

TEST_F(Correction, ATicketTheTableRefusesLeavesTheJournalAsItWas)
{
    // The second new ticket holds a value the table can not hold: nothing is written, so the
    // original is never annulled without its replacement.
    struct Case { const char *what; std::function<void(TCustomTicketItem &)> spoil; };
    // Each case makes one value that the table can not store: characters its code page lacks, and
    // an amount of eleven digits before the decimal point.
    const Case cases[] = {
        {"a name outside the code page", [](TCustomTicketItem &line) { line.c_Name = QStringLiteral("\u65e5\u672c"); }},
        {"an amount too wide for N_TOTAL_PR", [](TCustomTicketItem &line) { line.n_TotalPrice = Money::FromInt(10'000'000'000LL); }},
    };
    for (const Case &c : cases) {
        // A new correction for each case, so that nothing of the refused one carries over.
        TCorrection correction(Data);
        correction.Start(*Original);
        Split(correction.TicketList());
        PayFirstByCardSecondByCardAndCash(correction);
        // Spoils the ticket that comes last in the order of writing. Writing one ticket after
        // another would already have stored the annulled copy and ticket 41.
        c.spoil(*Product(*correction.TicketList().Items(1), 101));

        const TCorrectionResult result = correction.WriteResults(Journal);
        EXPECT_FALSE(result.Complete) << c.what;
        EXPECT_FALSE(result.Error.isEmpty()) << c.what;
        EXPECT_TRUE(result.Written.isEmpty()) << c.what;
        EXPECT_EQ(result.NotWritten, (QStringList{"annulled ticket 12", "ticket 41", "ticket 42"})) << c.what;
        EXPECT_TRUE(result.Text().startsWith("Can not save correction. Reason: ")) << qPrintable(result.Text());
        // Refresh makes the count include rows that reached the file by another way than this
        // table object.
        Journal.Refresh();
        EXPECT_EQ(Journal.RecordCount(), RowsBefore) << c.what;
        // No card budget moved either.
        EXPECT_EQ(StateOf(7), Money::FromInt(200)) << c.what;
        EXPECT_EQ(StateOf(8), Money::FromInt(100)) << c.what;
    }
}

TEST_F(Correction, DialogEnablesItsCommandsByTheTicketsState)
{
    TCorrection dialog(Data, TestSupport::SourceDir() + "/forms/TicketView.fr3");
    dialog.Start(*Original);
    ASSERT_GT(dialog.TicketView()->GetCount(), 0);
    // A reference is kept across the split below, which must leave the first ticket in place and
    // active.
    TcrTicket &first = *dialog.ActiveTicket();
    EXPECT_FALSE(dialog.SplitButton()->isEnabled());
    EXPECT_FALSE(dialog.CreateTicketButton()->isEnabled());   // 14.00 still open
    EXPECT_FALSE(dialog.SelectQty()->isEnabled());
    EXPECT_FALSE(dialog.SelectProductButton()->isEnabled());
    EXPECT_FALSE(dialog.DeletePaymentButton()->isEnabled());
    EXPECT_TRUE(dialog.AddPaymentButton()->isEnabled());

    ASSERT_TRUE(dialog.SelectLine(Product(first, 103)));
    EXPECT_TRUE(dialog.SelectQty()->isEnabled());
    // The limit is the line's own quantity, so no more can be taken than the 5 water sold.
    EXPECT_EQ(dialog.SelectQty()->maximum(), 5);
    EXPECT_FALSE(dialog.SelectProductButton()->isEnabled());   // a quantity of 0
    dialog.SelectQty()->setValue(2);
    ASSERT_TRUE(dialog.SelectProductButton()->isEnabled());
    dialog.SelectProductButton()->click();
    EXPECT_EQ(Product(first, 103)->n_Selected, 2);
    EXPECT_TRUE(dialog.SplitButton()->isEnabled());

    // A double click takes a line wholly or not at all; with everything wholly taken nothing moves.
    for (int plu : {101, 102, 103}) {
        // Coffee and cake go from nothing to wholly selected in one toggle. The water has 2 of 5
        // selected, which the first toggle clears, so it needs a second one to be taken wholly.
        ASSERT_TRUE(dialog.SelectLine(Product(first, plu)));
        if (plu == 103)
            dialog.ToggleSelectedLine();   // 2 -> none
        dialog.ToggleSelectedLine();
    }
    EXPECT_EQ(Product(first, 103)->n_Selected, 5);
    EXPECT_FALSE(dialog.SplitButton()->isEnabled());
    // Taking the coffee out of the selection gives the split something to move: the first ticket
    // keeps 4.00 + 5.00 = 9.00, the second gets the coffee at 5.00.
    ASSERT_TRUE(dialog.SelectLine(Product(first, 101)));
    dialog.ToggleSelectedLine();
    ASSERT_TRUE(dialog.SplitButton()->isEnabled());
    dialog.SplitButton()->click();
    ASSERT_EQ(dialog.TicketList().Count(), 2);
    EXPECT_EQ(dialog.ActiveTicket(), &first);

    dialog.AddPaymentButton()->click();
    // A new payment starts with the amount still open, so one click covers the ticket and allows
    // it to be created.
    EXPECT_EQ(first.Payments().GetNettoAmount(), Money::Parse(u"9.00"));
    EXPECT_EQ(dialog.PaymentsFooter()->text(), "9.00");
    EXPECT_TRUE(dialog.CreateTicketButton()->isEnabled());
    EXPECT_TRUE(dialog.DeletePaymentButton()->isEnabled());
    ASSERT_TRUE(dialog.SelectLine(Product(first, 102)));
    EXPECT_FALSE(dialog.SelectQty()->isEnabled());   // a ticket with payments keeps its lines

    // The grid's editors: the amount typed as text, the method from the list, the card behind an
    // ellipsis only for a representation-card method.
    QAbstractItemView &grid = *dialog.PaymentGrid();
    QAbstractItemModel &model = *grid.model();
    QAbstractItemDelegate &editors = *grid.itemDelegate();
    // Goes through the steps a view takes to edit a cell: make the editor, fill it, let the caller
    // type, write it back. Returns false where the delegate offers no editor, and works on the
    // first payment's row.
    const auto edit = [&](int column, const std::function<void(QWidget *)> &type) {
        std::unique_ptr<QWidget> editor(editors.createEditor(&grid, {}, model.index(0, column)));
        if (!editor)
            return false;
        editors.setEditorData(editor.get(), model.index(0, column));
        type(editor.get());
        editors.setModelData(editor.get(), &model, model.index(0, column));
        return true;
    };
    // The card column has no editor yet, because the payment's method does not use a
    // representation card; once method 4 is chosen below, it has one.
    EXPECT_FALSE(edit(2, [](QWidget *) {}));
    ASSERT_TRUE(edit(1, [](QWidget *editor) {
        auto *line = qobject_cast<QLineEdit *>(editor);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text(), "9.00");
        // A comma is accepted as the decimal sign, so this reads as 9.50.
        line->setText("9,5");
    }));
    EXPECT_EQ(first.Payments().Payment(0)->Amount(), Money::Parse(u"9.5"));
    ASSERT_TRUE(edit(0, [](QWidget *editor) {
        auto *box = qobject_cast<QComboBox *>(editor);
        ASSERT_NE(box, nullptr);
        // The method is found by its number, kept as the item's data, and not by its place in the
        // list.
        box->setCurrentIndex(box->findData(4));
    }));
    EXPECT_TRUE(first.Payments().Payment(0)->IsRepCardPayment());
    EXPECT_EQ(model.index(0, 0).data().toString(), "REPCARD");
    EXPECT_TRUE(edit(2, [](QWidget *) {}));

    dialog.CreateTicketButton()->click();
    // Confirming a ticket while another is unpaid moves on to that one and leaves the dialog open.
    EXPECT_EQ(dialog.ActiveTicket(), dialog.TicketList().Items(1));
    EXPECT_FALSE(dialog.CreateTicketButton()->isEnabled());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    dialog.AddPaymentButton()->click();
    // Removing the payment opens the amount again, so the button must be disabled once more.
    dialog.DeletePaymentButton()->click();
    EXPECT_FALSE(dialog.CreateTicketButton()->isEnabled());
    dialog.AddPaymentButton()->click();
    dialog.CreateTicketButton()->click();   // the last ticket paid: confirmed
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// MakeCorrection opens the table itself. If that fails it returns false and shows one message, and
// no correction is made.
TEST_F(Correction, StopsBeforeTheDialogWhenTheTableDoesNotOpen)
{
    TTable missing;
    missing.SetTableName(Data + "/19990101/SALEDATA.DBF");
    EXPECT_FALSE(TCorrection::MakeCorrection(*Original, missing, nullptr, Data));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not open table. Reason: ")) << qPrintable(Boxes[0]);
}

TEST_F(Correction, HighestTicketNumberOfATill)
{
    // Ticket 12 was saved after 40, so the answer is the highest number and not the last one. A
    // till without tickets gives 0.
    EXPECT_EQ(HighestTicketNumber(Journal, 1), 40);
    EXPECT_EQ(HighestTicketNumber(Journal, 2), 90);
    EXPECT_EQ(HighestTicketNumber(Journal, 3), 0);
    // Rows appended by another program count.
    TTable other;
    // A second table object on the same file stands for the other program. The test does not
    // refresh Journal, so HighestTicketNumber has to pick up the new rows by itself.
    other.SetTableName(Data + "/SALEDATA.DBF");
    other.Open();
    MakeTicket(55, 3)->Save(other);
    EXPECT_EQ(HighestTicketNumber(Journal, 3), 55);
}

} // namespace ClientsTesting
