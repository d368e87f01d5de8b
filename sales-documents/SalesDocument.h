#pragma once
#include "tickets/SaleDoc.h"

#include <QString>
#include <QStringList>
#include <set>

// What the stored sales documents (offers, customer orders and the kinds after them) share: a
// document number made from the number prefix of the kind's counter, the second date, the
// reference, the notes, the state and the last change. The kind gives its tables, its counter
// and the header fields beyond the common ones.
//
// The tables exist in the installation (the invoices folder); a document opens them by name and
// never creates them.
class TrtSalesDoc : public TSaleDoc {
public:
    // `keyDefinition` is the kind's counter of the record-ID generator; `builtInPrefix` the
    // number prefix when the generator gives none.
    TrtSalesDoc(const QString &dataPath, int keyDefinition, const QString &builtInPrefix);

    QString NumberPrefix;      // the counter's description when the document was made
    QString Number;            // the document number; the prefix alone gets the ID at each save
    double ValidUntil = 0;     // the second date, a day number
    QString Reference;
    QStringList Notes;
    int State = 0;             // blank in the table reads as 0
    int ChangeBy = 0;          // the user that saved last
    double ChangeAt = 0;       // when, a day number

    // The notes as one text, lines joined by CR LF; SetNotes takes the lines of a text.
    QString GetNotes() const;
    void SetNotes(const QString &text);
    // The price level and document discount as an editor stores them: the lines keep their prices.
    void KeepStoredPriceLevel(int level) { KeepPriceLevel(level); }
    void KeepStoredDiscountPercent(Money percent) { KeepDiscountPercent(percent); }
    // The total the document stores (TOTAL) and prints: the sum of its lines' net amounts.
    virtual Money BilledTotal() const { return GetTotalNetto(); }

    // What the kind is called in messages ("Invoice") and what a state of it says ("accepted").
    virtual QString KindName() const = 0;
    virtual QString StateName(int state) const;

protected:
    // A new ID of the kind's counter, accepted at once (used even when the save fails later);
    // 0 when the generator gives none.
    int GetDocumentID() override;
    // The number rule: a number that is the prefix gets the ID, the prefix giving way where the
    // field can not hold both (never the ID); a new document's prefix must leave the ID two
    // characters. Then, for a document stored past its open state, the refusal of a changed
    // number or date (FixedNumberAndDateText).
    void PrepareSave(TDocumentSave &save, bool held) override;
    // "<kind> <number> was <state> elsewhere while it was open here. ..."
    QString ChangedElsewhere(int storedState) const override;
    int StateToStore(const TDocumentSave &save, bool held) const override;
    // The common header fields and, on a priced kind, the priced ones.
    bool OnSaveHeader() override;
    bool LoadHeader() override;
    // Offers and orders store the total, the percentages, the price level and the VAT mode.
    virtual bool Priced() const { return true; }
    // The kinds that store their state themselves (the offer's state is set by its list page).
    virtual bool WritesState() const { return true; }
    // The kinds with a second date in VALIDUNTIL (deliveries leave the field alone).
    virtual bool HasValidUntil() const { return true; }
    // Once the stored row is past its open state, what was written from the document (journal
    // tickets, bookings, the documents made from it) names its number and date: the kind's
    // refusal with %1 for the stored number. Empty where both may still change.
    virtual QString FixedNumberAndDateText(int storedState) const;

private:
    int FKeyDefinition;
};

// One month after the day: the same day of the next month, or its last day when it is shorter.
double MonthAfter(double dayNumber);

// The IDs of the documents of lines table `linesTable` (in folder `dataPath`) with a top line not
// all taken yet (QTY above TREATED): the orders a delivery or an invoice can still take from, the
// deliveries an invoice can still bill. Throws when the table does not open or read.
std::set<int> DocumentsLeftOpen(const QString &dataPath, const QString &linesTable);
