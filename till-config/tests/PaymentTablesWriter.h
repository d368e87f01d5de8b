#pragma once
#include "foundation/Money.h"
#include "till-config/PaymentList.h"

#include <QDate>
#include <QList>
#include <QString>

// Writes the payment-method, payment-group and money-action tables as the tills' payment dialogs
// and configuration do, for the tests, the benchmarks and the demo installation; the program only
// reads the first two and keeps the third through TMoneyActionList.

// One payment method as its row holds it.
struct TPaymentRow {
    int ID = 0;
    QString Name{};
    Money BuyValue = Money::FromInt(1);
    Money SaleValue = Money::FromInt(1);
    int RetVal = 0;
    int StartMode = 0, EndMode = 0;
    int FinAccount = 0;
    bool Cash = false;
    bool Deleted = false;
    TPaymentType Type = ptStandart;
    int GroupID = 0;
    QDate ValidFrom{}, ValidUntil{};
    int Copies = 0, ExtraLines = 0, PriceLevel = 0;
    Money EndDiff{};
    bool DiffPercent = false;
    QString InvoiceNotes{};
    QString Stations{};   // N_VALID: the station set as hex text
    bool DrawerOpen = false, AllowCorrection = false, AnnulLocal = false;
};

// The fields of PAYMENTS.DBF as the tills' configuration writes it: the positions read by the list
// and then UNITTYPES (the banknote bits of the coin units).
constexpr int PaymentsTableFields = payFieldCount + 1;
// PAYMENTS.DBF with the first `fieldCount` fields of its layout (all of them by default), empty.
void CreatePaymentsTable(const QString &folder, int fieldCount = PaymentsTableFields);
// Appends the rows (fields beyond the table's last are left out). Throws Exception.
void AppendPayments(const QString &folder, const QList<TPaymentRow> &rows);

struct TPaymentGroupRow {
    int ID = 0;
    QString Name;
    int Parent = 0;
    bool Deleted = false;
    Money BuyValue = Money::FromInt(1);
    int RetVal = 0;
    int FinAccount = 0;
    bool Cash = false;
    QDate ValidFrom{};
    int Copies = 0;
    const char *Business = nullptr;   // N_BUSINESS, the units' mask as text; the table has the field when a row sets it
};

// PAYGROUP.DBF (ID, C_ABBREV, N_PARENT unless `withParent` is false, L_DELETED, the values a group
// hands to its methods and N_BUSINESS when a row has business units) with the rows.
void WritePaymentGroups(const QString &folder, const QList<TPaymentGroupRow> &rows, bool withParent = true);

// An empty MoneyActions.dbf; without `withOptional` it lacks MT_TYPE and EXCHNGFUNC.
void CreateMoneyActionsTable(const QString &folder, bool withOptional = true);

// One money-action kind as its row holds it.
struct TMoneyActionRow {
    int ID;
    const char *Name;
    int Account;
    bool AskRemark;
    const char *Prefix;
    bool Transfer;
    const char *Function;
};

// Appends the rows in this order, as another program writes them; MT_TYPE and EXCHNGFUNC only
// when the table has them. Throws Exception.
void AppendMoneyActions(const QString &folder, const QList<TMoneyActionRow> &rows);
