#pragma once
#include "foundation/Money.h"
#include "foundation/qBaseClasses.h"
#include "foundation/qDataSources.h"

#include <QString>
#include <memory>

class QWidget;
class TPaymentInfo;
class TPaymentList;

// The payment lines of a ticket the back office makes or corrects: a payment method, an amount
// in its currency, its rate and the amount in local money. A payment by a representation card
// (an internal method) carries the card. See docs/ticket-correction.md.

// The card a payment line is charged to.
struct TRepCardRecord {
    int ClientID = 0;          // N_CL_NR: the number the tills book the payment under
    QString ClientName{};
    int AccountID = 0;         // the card's ledger account
    Money Budget{};            // the budget state when the card was chosen
    bool UseBudget = false;    // the card has a limited budget
    bool PrintBudget = false;  // the budget is printed on the ticket
};

// One payment line; its ID is its number in the list.
class TPaymentItem : public TqObject {
public:
    TPaymentInfo *PaymentInfo() const { return FPaymentInfo; }
    // The method (not owned); the rate becomes its buy value (1 when that is 0, or without a
    // method) and the card is cleared.
    void SetPaymentInfo(TPaymentInfo *method);
    Money Amount() const { return FAmount; }
    void SetAmount(Money amount) { FAmount = amount; }
    Money Rate() const { return FRate; }
    void SetRate(Money rate) { FRate = rate; }
    // The amount in local money, rounded to the system's currency decimals.
    Money GetNettoAmount() const;
    // Sets the amount from a local amount; a rate of 0 has no amount to give and leaves it.
    void SetNettoAmount(Money localAmount);
    // The card holder's name for an internal method, else empty.
    QString GetPaymentProperty() const;
    bool IsRepCardPayment() const;

    // 1 the method's name, 2 amount, 3 rate, 4 local amount, 5 the property; 2 to 4 are written.
    QVariant GetValue(int valueIndex) const override;
    void SetValue(int valueIndex, const QVariant &value) override;

    TRepCardRecord RepCardRecord;

private:
    Money FRate = Money::FromInt(1);
    Money FAmount;
    TPaymentInfo *FPaymentInfo = nullptr;
};

// The payment lines of one ticket with the payment methods (without deleted ones) they choose from.
class TPayments : public TqObjectList {
public:
    // Reads PAYMENTS.DBF of `dataPath` (empty: the data module's data folder).
    explicit TPayments(const QString &dataPath = {});
    ~TPayments() override;

    TPaymentList &PaymentList() const { return *FPaymentList; }
    // The grid source over the lines; its "Payment" column (tag 1) holds the method's ID.
    TqDataSource &DataSource() const { return *FDataSource; }
    // A new line numbered after the last, in the local currency when there is one; the caller adds it.
    std::unique_ptr<TPaymentItem> CreateItem();
    TPaymentItem *Payment(int index) const { return static_cast<TPaymentItem *>(Items(index)); }
    // The lines' local amounts added up.
    Money GetNettoAmount() const;

private:
    std::unique_ptr<TPaymentList> FPaymentList;
    std::unique_ptr<TqDataSource> FDataSource;
};

// Shows the representation cards that are not deleted (Rep_card.DBF of the database, DRAVIK
// unless told) and fills `card` from the one the user confirms. False at once, without a dialog,
// when the table cannot be opened or holds no card; false when cancelled.
bool SelectRepCard(TRepCardRecord &card, const QString &databaseName = QStringLiteral("DRAVIK"),
                   QWidget *parent = nullptr);
