#pragma once
#include "foundation/Money.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <vector>

// A staff group of StaffGrp.DBF: the defaults of its cards.
struct TStaffGroup {
    int ID = 0;
    QString Description;
    int AccountID = 0;   // N_NR of ACC_NR.DBF
    Money Discount;      // percent
    QDate ValidUntil;    // null: no end
};

// A staff card of staffcrd.DBF (its photo is read on its own: PhotoOf).
struct TStaffCard {
    int ID = 0;
    QString CardID;      // as the card reader delivers it
    QString Surname, MidName, Name;
    int GroupID = 0;     // 0: no group ("COMMON")
    Money Discount;
    int AccountID = 0;
    QDate ValidUntil;
};

// "First [Middle ]Surname".
QString StaffCardName(const TStaffCard &card);
// The valid-until text: empty for no end.
QString StaffValidText(const QDate &date);
// The discount text: two decimals and " %".
QString StaffDiscountText(Money discount);
// A stored valid-until: an empty date or one not after 30 December 1899 means no end.
QDate StaffValidDate(const QDate &stored);

// The staff groups and cards as the staff page works on them: read whole, written row by row.
// Every write throws Exception on failure and leaves the lists as they were.
class TStaffData {
public:
    explicit TStaffData(const QString &dataFolder);

    // Reads both tables; throws Exception when either cannot be read.
    void Load();
    const std::vector<TStaffGroup> &Groups() const { return FGroups; }
    const std::vector<TStaffCard> &Cards() const { return FCards; }
    const TStaffGroup *FindGroup(int id) const;
    const TStaffCard *FindCard(int id) const;
    // The card with exactly this card number; null when none.
    const TStaffCard *FindCardByNumber(const QString &cardNumber) const;

    // The characters a text field of the cards (or groups) table holds; 0 when not known. A
    // longer text is refused by the writes, with the field named, never cut.
    int TextWidth(bool cards, const QString &field) const;

    // A new group or card takes its ID from the record-ID generator, accepted only once the row
    // is written.
    int AddGroup(TStaffGroup group);
    void ChangeGroup(const TStaffGroup &group);
    // Deletes the group with its cards, as one change.
    void DeleteGroup(int id);
    // `photo`: the photo's stored form, written only when `photoChanged` (empty clears it).
    int AddCard(TStaffCard card, const QByteArray &photo, bool photoChanged);
    void ChangeCard(const TStaffCard &card, const QByteArray &photo, bool photoChanged);
    void DeleteCard(int id);
    // The stored photo of a card; empty when it has none.
    QByteArray PhotoOf(int id) const;

private:
    QString FDataFolder;
    std::vector<TStaffGroup> FGroups;
    std::vector<TStaffCard> FCards;
};

// Creates empty StaffGrp.DBF and staffcrd.DBF in `dataFolder`; the photo column is binary, since a
// dBASE text memo can hold neither every byte of a JPEG nor the byte 0x1A.
void CreateStaffTables(const QString &dataFolder);
