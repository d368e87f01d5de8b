#pragma once
#include "foundation/Money.h"
#include "foundation/qDBClasses.h"
#include "foundation/qDataSources.h"

#include <QString>
#include <cstdint>
#include <memory>

class TTable;

// Representation groups (REP_GRP.DBF) and representation cards (Rep_card.DBF), both dBASE tables
// of the main database (DRAVIK unless told). A card lets its holder pay on a ledger account,
// optionally against a budget that each payment lowers. See docs/rep-cards.md.

// One representation group: ID N_GROUP, name C_DESCRIPT.
class TRepGroup : public TqDBObject {
public:
    std::int32_t nFinAccount = 0;   // N_FINACC: default ledger account of the group's cards
    double dValid = 0;              // D_VALID: default "valid until" (day number), 0 none
    bool bSelectable = false;       // L_SELECT: kept for the tills

    void LoadFromDataSet(TTable &dataSet) override;
    void SaveToDataSet(TTable &dataSet) override;
};

// The groups of REP_GRP.DBF in table order. A table that cannot be opened gives an empty list.
class TRepGroupList : public TqDBObjectList {
public:
    explicit TRepGroupList(const QString &databaseName = QStringLiteral("DRAVIK"));
    ~TRepGroupList() override;

    QString KeyFieldName() const override { return QStringLiteral("N_GROUP"); }
    // The highest N_GROUP over all records plus 1 (1 for an empty table); 0 when the table is closed.
    int GetNewID() override;
    // Writes the group into its record (located by N_GROUP), appending one when there is none; a
    // group without ID takes a new one, under the table lock. Raises the table layer's errors.
    void SaveGroup(TRepGroup &group);
    bool Active() const;

private:
    std::unique_ptr<TTable> FTable;
};

// One representation card: ID N_CL_NR (the number the tills book payments under), name C_NAME1.
class TRepCard : public TqDBObject {
public:
    std::int64_t N_CRD_NR = 0;      // the card number on the card; 0 none
    double D_FRST_VIS = 0;          // first and last use (day numbers), 0 never
    double D_LAST_VIS = 0;
    std::int32_t N_NR_ORD = 0;      // items bought with the card
    Money N_TOT_USED;               // amount spent with the card
    double D_EXPIR = 0;             // valid until, 0 does not expire
    std::int32_t N_VALUES = 0;      // ledger account payments with the card are booked on
    std::int32_t N_TICKETS = 0;     // additional tickets, 0 to 10
    bool L_DELETED = false;
    QString C_PHOTO;                // the holder's photo in the data folder's Images
    std::int32_t N_GROUP = 0;
    QString C_CARDCODE;             // written back as loaded
    bool L_USEBGT = false;          // payments are limited by a budget
    bool L_PRNBGT = false;          // the tills print the budget state
    Money N_BUDGET;
    Money N_BGTSTATE;               // what remains of the budget

    // The name of the card's group in the owning list's groups; empty when unknown.
    QString GroupName() const;
    // The ledger account as "number-name"; empty when unknown.
    QString AccountName() const;

    // Grid values: 1 ID, 2 name, 3 group name, 4 account name, 5 valid until (a date), 6 use
    // budget, 7 budget, 8 budget state, 9 print budget; Null for any other index.
    QVariant GetValue(int valueIndex) const override;
    void LoadFromDataSet(TTable &dataSet) override;
    void SaveToDataSet(TTable &dataSet) override;
};

// The cards of Rep_card.DBF in table order, with their groups. A table that cannot be opened
// gives an empty list and no message.
class TRepCardList : public TqDBObjectList {
public:
    explicit TRepCardList(const QString &databaseName = QStringLiteral("DRAVIK"));
    ~TRepCardList() override;

    TRepGroupList &Groups() const { return *FGroups; }
    QString KeyFieldName() const override { return QStringLiteral("N_CL_NR"); }
    // The highest N_CL_NR over all records plus 1 (1 for an empty table); 0 when the table is closed.
    int GetNewID() override;
    // As TRepGroupList::SaveGroup, by N_CL_NR.
    void SaveCard(TRepCard &card);
    // The first card in list order with that card number, deleted cards included; null when none.
    TRepCard *FindCard(std::int64_t cardNumber) const;
    bool Active() const;

private:
    std::unique_ptr<TRepGroupList> FGroups;
    std::unique_ptr<TTable> FTable;
};

// Leaves out deleted cards unless ShowDeleted is set.
class TRepCardFilter : public TqBaseFilter {
public:
    bool ShowDeleted = false;
    bool Accept(TqObject *object) override;
    bool Active() const override { return !ShowDeleted; }
};

// The grid source of the cards page, with a filter of its own (a TRepCardFilter).
class TRepCardSource : public TqDataSourceEx {
public:
    using TqDataSourceEx::TqDataSourceEx;
};

// What changing a card's budget state did.
enum class TRepCardBudgetResult {
    Changed,        // N_BGTSTATE was moved by the amount
    NotLimited,     // the card does not use a budget (L_USEBGT not set): left alone
    NotFound,       // no record with that N_CL_NR: nothing to change
    Failed,         // the table could not be opened or the record written; see the error text
};

// Moves the budget state (N_BGTSTATE) of the card with record ID `cardID` in Rep_card.DBF of the
// database by `amount` (negative lowers it), only when the card uses a budget. The record is edited
// under its lock (waiting while another program holds it) and read afresh, so a till's write in
// between is not lost. On Failed, `errorText` (when given) says why.
TRepCardBudgetResult ChangeRepCardBudget(const QString &databaseName, int cardID, Money amount,
                                         QString *errorText = nullptr);
