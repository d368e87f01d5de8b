#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <exception>

class TTable;

// The client database (KMData) and the visit logs (LOGDATA) are Paradox tables that the
// installation's access-control program uses at the same time. Cliens.DB is read and written by
// field position: its field names differ between installations, its order does not. See
// docs/clients.md.

// Positions of the Cliens.DB fields the client record reads or writes.
enum TClientField {
    cfClientID = 0, cfName = 1, cfPrename = 2, cfSurnames = 3, cfStreetNr = 4, cfPostCode = 5, cfCity = 6,
    cfCountry = 7, cfSexe = 8, cfNationality = 9, cfLanguage = 10, cfBirthDate = 11, cfBirthPlace = 12,
    cfPassportNr = 13, cfPhone = 14, cfFax = 15, cfGSM = 16, cfEMail = 17, cfCardID = 18, cfPassportType = 19,
    cfClientType = 20, cfMailingType = 21, cfPaymentType = 22, cfEntranceCode = 23, cfValidUntil = 24,
    cfFirstPhoto = 25, cfCurrentPhoto = 26, cfMark = 27, cfRemark = 28, cfInfo = 29, cfFlags = 30,
    cfInt1 = 31,        // Int1 .. Int5 at 31 .. 35
    cfInt6 = 36, cfInt7 = 37, cfInt8 = 38, cfInt9 = 39, cfInt10 = 40,
    cfStr1 = 41,        // Str1 .. Str5 at 41 .. 45, Str6 .. Str10 at 46 .. 50
    cfComplete = 51, cfBlockedBefore = 52, cfPaymentTypeHi = 53, cfLimit1 = 54, cfLimit2 = 55,
    cfPriceLevel1 = 56, cfPriceLevel2 = 57, cfTimeIn = 58, cfTimeOut = 59, cfDays = 60, cfDiscount = 61,
    cfAccount1 = 69, cfAccount2 = 70, cfBMail = 71, cfFreeDeliveryLimit = 72, cfBackOrderEnabled = 73,
    cfDeliveryAddress = 74, cfDeliveryPostCode = 75, cfDeliveryPlace = 76, cfDeliveryCountry = 77,
};

// ClVisits.DB: the bonus amount has no fixed name.
constexpr int cvBonusAmount = 26;

// B_Mail: three 32-bit little-endian words, list n at bit (n-1) mod 32 of word (n-1) div 32.
constexpr int MailListBytes = 12;
constexpr int MaxMailList = MailListBytes * 8;
bool MailListBit(const QByteArray &bMail, int list);
void SetMailListBit(QByteArray &bMail, int list, bool member);
// Lists 1 to 64 as one value (bit n-1 for list n): the first eight bytes, little-endian.
std::uint64_t MailListBits(const QByteArray &bMail);
// `bMail` with its first eight bytes replaced by `bits` (made 12 bytes long; the rest kept).
QByteArray WithMailListBits(QByteArray bMail, std::uint64_t bits);
constexpr std::uint64_t MailListMask(int list) { return list >= 1 && list <= 64 ? std::uint64_t(1) << (list - 1) : 0; }

// The table with the identity-document photos of a client: ClDoc.DB, or ClDoc<n>.DB with
// n = ID div 50000 + 1 when the installation splits them (it keeps LastPhoto.DB).
QString ClientDocTableName(int clientID, bool split);

// Opens a client table of the database. A table that is not there is done without quietly; one
// that is there but does not open (damaged, written by another program in a form we refuse)
// is logged once per file as "Can not open table ... Reason: ...". False when it is not open;
// nothing is then written to it.
bool OpenClientTable(TTable &table, const QString &databaseName, const QString &tableName);

// The reason a Cliens.DB that takes no more clients gives: how many clients its block size lets it
// hold. `clients` is the open table.
QString ClientsTableFullText(const TTable &clients);
// Whether `error` is the table layer's refusal of a full `clients` table.
bool IsClientsTableFull(const std::exception &error, const TTable &clients);

// What shows that a client table was written since: the identity, size and times of its data file
// and of the blob file beside it, and the data file's first bytes, where the table counts its
// records and changes (two writes within the clock's granularity leave the times alike). Empty when
// the files can not be examined.
QByteArray ClientTableStamp(const TTable &table);
// Reads the open table again when its files changed since `stamp` was taken, and takes it anew,
// before reading, so that a write made meanwhile shows at the next call. True when it read.
bool RefreshClientTableWhenChanged(TTable &table, QByteArray &stamp);
