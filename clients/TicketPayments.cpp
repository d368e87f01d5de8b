/*
 * Keeps the payments of a ticket in memory, offers them to an editable grid and lets the user
 * choose a representation card. Each payment stores an amount in its method's currency and a rate,
 * and its local amount is computed from the two, so writing one value shifts the others. The
 * grid's data source passes a change of method to the line and then announces the changed line.
 * The card choice loads the cards, shows them in a dialog and copies the chosen one into a record
 * only on OK.
 */
#include "clients/TicketPayments.h"

#include "clients/RepCards.h"
#include "core/FormTallricDialog.h"
#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "foundation/uHelpers.h"
#include "till-config/PaymentList.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace TicketPaymentsDetail {

// The payment grid: the "Payment" column holds the method's ID (shown by name, chosen from the
// methods); writing it changes the line's method.
class TPaymentLinesSource final : public TqDataSource {
public:
    TPaymentLinesSource(TPayments &payments) : TqDataSource(&payments), FPayments(payments)
    {
        SetEditable(true);
    }

    // Column 1 gives the method's ID here, while TPaymentItem::GetValue gives its name for the
    // same index.
    QVariant GetValue(int recordHandle, int itemHandle) const override
    {
        if (itemHandle == 1) {
            const auto *line = static_cast<const TPaymentItem *>(GetItem(recordHandle));
            return line && line->PaymentInfo() ? QVariant(line->PaymentInfo()->ID()) : QVariant();
        }
        return TqDataSource::GetValue(recordHandle, itemHandle);
    }

    void SetValue(int recordHandle, int itemHandle, const QVariant &value) override
    {
        auto *line = static_cast<TPaymentItem *>(GetItem(recordHandle));
        if (!line)
            return;
        if (itemHandle == 1) {
            // An ID that matches no method is ignored, and the line keeps the method it had.
            if (TPaymentInfo *method = FPayments.PaymentList().SeekPayment(value.toInt())) {
                line->SetPaymentInfo(method);
                FPayments.DataChanged(line);
            }
            return;
        }
        TqDataSource::SetValue(recordHandle, itemHandle, value);
        // The other values of the line follow the one written (local amount and amount).
        FPayments.DataChanged(line);
    }

private:
    TPayments &FPayments;
};

// A value that can not be read as money counts as 0.
Money MoneyOf(const QVariant &value)
{
    return TqCells::MoneyValue(value).value_or(Money());
}

// The cards to choose from: those not deleted, in table order.
class TRepCardChoiceSource final : public TqGridModel {
public:
    enum : int { tagName = 2, tagLastVisit = 10, tagExpires = 11, tagLimited = 12, tagState = 13 };

    // Keeps pointers into `cards`, so that list must outlive this model. Deleted cards are left
    // out, so a record number here is not an index into the list.
    explicit TRepCardChoiceSource(const TRepCardList &cards, QObject *parent = nullptr) : TqGridModel(parent)
    {
        for (int i = 0; i < cards.Count(); ++i) {
            auto *card = static_cast<TRepCard *>(cards.Items(i));
            if (!card->L_DELETED)
                FCards.push_back(card);
        }
        const auto caption = [](const char *text) { return Translate(QString::fromLatin1(text)); };
        SetColumns({
            {.Tag = tagName, .Caption = caption("Card holder")},
            {.Tag = tagLastVisit, .Caption = caption("Last visit"), .Kind = TqColumnKind::Date},
            {.Tag = tagExpires, .Caption = caption("Exp. date"), .Kind = TqColumnKind::Date},
            {.Tag = tagLimited, .Caption = caption("Limited budget"), .Kind = TqColumnKind::Flag},
            {.Tag = tagState, .Caption = caption("Budget state"), .Kind = TqColumnKind::Money},
        });
        ResetRows();
    }

    const TRepCard *Card(int record) const
    {
        return record >= 0 && record < int(FCards.size()) ? FCards[size_t(record)] : nullptr;
    }

protected:
    int GridRecordCount() const override { return int(FCards.size()); }
    QVariant GridValue(int record, int itemHandle) const override
    {
        const TRepCard *card = Card(record);
        if (!card)
            return {};
        // A day number of 0 or less shows empty. The time of day is cut off: 45000.75 is shown as
        // day 45000.
        const auto date = [](double day) { return day > 0 ? QVariant(DayNumberToDate(qint64(day))) : QVariant(); };
        switch (itemHandle) {
        case tagName: return card->Name();
        case tagLastVisit: return date(card->D_LAST_VIS);
        case tagExpires: return date(card->D_EXPIR);
        case tagLimited: return card->L_USEBGT;
        // A state of 0 shows empty.
        case tagState: return card->N_BGTSTATE.IsZero() ? QVariant() : QVariant::fromValue(card->N_BGTSTATE);
        default: return {};
        }
    }
    // The choice is for reading only, so a written value is dropped.
    void GridSetValue(int, int, const QVariant &) override {}

private:
    std::vector<const TRepCard *> FCards;
};

class TSelectRepCardDlg final : public TFormTallricDialog {
public:
    TSelectRepCardDlg(const TRepCardList &cards, QWidget *parent) : TFormTallricDialog(parent), FSource(cards, this)
    {
        setWindowTitle(Translate(QStringLiteral("Select representation card")));
        setObjectName(QStringLiteral("SelectRepCardDlg"));
        FGrid = new QTreeView;
        FGrid->setRootIsDecorated(false);
        FGrid->setModel(&FSource);
        FGrid->setSortingEnabled(true);
        FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        FGrid->header()->resizeSections(QHeaderView::ResizeToContents);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        buttons->button(QDialogButtonBox::Ok)->setText(Translate(QStringLiteral("OK")));
        buttons->button(QDialogButtonBox::Cancel)->setText(Translate(QStringLiteral("Cancel")));
        connect(buttons, &QDialogButtonBox::accepted, this, &TSelectRepCardDlg::TryAccept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(FGrid, &QTreeView::doubleClicked, this, &TSelectRepCardDlg::TryAccept);
        auto *root = new QVBoxLayout(this);
        root->addWidget(FGrid);
        root->addWidget(buttons);
        // Focuses the first row, so that OK works at once; with no rows nothing is focused and OK
        // does not close the dialog.
        if (FSource.rowCount() > 0)
            FGrid->setCurrentIndex(FSource.index(0, 0));
    }

    const TRepCard *FocusedCard() const
    {
        const QModelIndex current = FGrid->currentIndex();
        // Sorting can change the order of the rows, so the row is turned into a record number
        // before the card is looked up.
        return current.isValid() ? FSource.Card(FSource.RecordOfRow(current.row())) : nullptr;
    }

private:
    // Closes with OK only while a card is focused.
    void TryAccept()
    {
        // Both OK and a double click come through here, so SelectRepCard gets an accepted dialog
        // only with a card in focus.
        if (FocusedCard())
            accept();
    }

    TRepCardChoiceSource FSource;
    QTreeView *FGrid = nullptr;
};

} // namespace TicketPaymentsDetail

using namespace TicketPaymentsDetail;

// ---- TPaymentItem ----

void TPaymentItem::SetPaymentInfo(TPaymentInfo *method)
{
    // The amount is kept while rate and method change, so the local amount follows the new rate.
    // The card record is emptied at the end, so a card has to be filled in after the method is
    // set.
    FPaymentInfo = method;
    FRate = method ? method->BayValue() : Money();
    // A rate of 0 would make every local amount 0.
    if (FRate.IsZero())
        FRate = Money::FromInt(1);
    RepCardRecord = {};
}

Money TPaymentItem::GetNettoAmount() const
{
    // An amount of 20 at a rate of 0.9 gives 18 in local money.
    return RoundMoney(FAmount.Mul(FRate), 0, SystemCurrencyDecimals());
}

void TPaymentItem::SetNettoAmount(Money localAmount)
{
    // SetValue can store a rate of 0, which SetPaymentInfo would have replaced by 1; this keeps it
    // from being a divisor.
    if (FRate.IsZero())
        return;
    // Only the rounded amount is stored, so the local amount may come back slightly different:
    // with two decimals, 10 at a rate of 3 is stored as 3.33 and reads back as 9.99.
    FAmount = RoundMoney(localAmount.Div(FRate), 0, SystemCurrencyDecimals());
}

bool TPaymentItem::IsRepCardPayment() const
{
    return FPaymentInfo && FPaymentInfo->PaymentType() == ptInternal;
}

QString TPaymentItem::GetPaymentProperty() const
{
    return IsRepCardPayment() ? RepCardRecord.ClientName : QString();
}

QVariant TPaymentItem::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case 1: return FPaymentInfo ? FPaymentInfo->Name() : QString();
    case 2: return QVariant::fromValue(FAmount);
    case 3: return QVariant::fromValue(FRate);
    case 4: return QVariant::fromValue(GetNettoAmount());
    case 5: return GetPaymentProperty();
    default: return {};
    }
}

// Takes the amount, the rate and the local amount. A new rate keeps the amount, while a new local
// amount recalculates it. Other indexes return before the base class is told.
void TPaymentItem::SetValue(int valueIndex, const QVariant &value)
{
    switch (valueIndex) {
    case 2: FAmount = MoneyOf(value); break;
    case 3: FRate = MoneyOf(value); break;
    case 4: SetNettoAmount(MoneyOf(value)); break;
    default: return;
    }
    TqObject::SetValue(valueIndex, value);
}

// ---- TPayments ----

TPayments::TPayments(const QString &dataPath)
    : TqObjectList(ItemClassOf<TPaymentItem>()), FPaymentList(std::make_unique<TPaymentList>(false, dataPath))
{
    FDataSource = std::make_unique<TPaymentLinesSource>(*this);
}

TPayments::~TPayments()
{
    // The source goes before the lines and the methods it shows.
    FDataSource.reset();
    // The lines point to methods owned by FPaymentList, a member that is destroyed before the base
    // list, so they are cleared while the methods still exist.
    Clear();
}

std::unique_ptr<TPaymentItem> TPayments::CreateItem()
{
    std::unique_ptr<TqObject> object = TqObjectList::CreateItem();
    // The cast holds because the list was constructed with TPaymentItem as its item class; release
    // hands the ownership over to the typed pointer.
    std::unique_ptr<TPaymentItem> line(static_cast<TPaymentItem *>(object.release()));
    line->SetID(Count() + 1);
    // A new line starts in local currency, which also sets its rate.
    if (FPaymentList)
        line->SetPaymentInfo(FPaymentList->LocalCurrency());
    return line;
}

Money TPayments::GetNettoAmount() const
{
    Money total;
    // Each line is rounded before it is added, so the total equals the sum of the local amounts
    // shown in the grid.
    for (int i = 0; i < Count(); ++i)
        total += Payment(i)->GetNettoAmount();
    return total;
}

// ---- the card choice ----

bool SelectRepCard(TRepCardRecord &card, const QString &databaseName, QWidget *parent)
{
    // Declared before the dialog, whose model points into it, so it is destroyed after the dialog.
    const TRepCardList cards(databaseName);
    if (!cards.Active() || cards.Count() == 0)
        return false;
    TSelectRepCardDlg dialog(cards, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const TRepCard *chosen = dialog.FocusedCard();
    if (!chosen)
        return false;
    // The record is filled only from here on, so a false result leaves the caller's card
    // untouched. The budget is a copy of the state as loaded above and does not follow later
    // changes.
    card.ClientID = chosen->ID();
    card.ClientName = chosen->Name();
    card.AccountID = chosen->N_VALUES;
    card.Budget = chosen->N_BGTSTATE;
    card.UseBudget = chosen->L_USEBGT;
    card.PrintBudget = chosen->L_PRNBGT;
    return true;
}
