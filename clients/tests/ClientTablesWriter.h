#pragma once
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <array>

// Writes the client database's Paradox tables as the access-control program keeps them, for the
// tests and the demo installation; the program itself only edits their records.

struct TClientRow {
    int ID = 0;
    QString FirstName{}, MidName{}, Name{};
    QString Street{}, PostCode{}, City{};
    int Country = 0, Sex = 0, Nationality = 0, Language = 0;
    QDate Birth{};
    QString Phone{}, GSM{}, EMail{}, CardID{};
    int Group = 0, Mailing = 0;
    QDate ValidUntil{};
    QString Remark{};
    int Flags = 0;
    int Ints[8] = {};               // Int1 .. Int8 (Int6 send mail, Int7 SMS, Int8 e-mail)
    int LinkedClient = 0;           // Int10
    QString Strs[10] = {};          // Str1 .. Str10
    QByteArray Mail{};              // B_Mail, 12 bytes (empty: Null)
    bool Deleted = false;
};

struct TNamedRow {
    int ID = 0;
    QString Name{};
};

// Cliens.DB with every field of the installation's form (delivery fields included), keyed on
// ClientID with the secondary index ByCardID; replaces a table there. Without `keyed` the table has
// no indexes, so that writing many rows does not write the index files again for each row.
// `blockSize`: of its data blocks in bytes (0: the table layer's 4 KiB), which set how many
// clients it holds.
void CreateClientsTable(const QString &folder, bool keyed = true, int blockSize = 0);
// Rows more than the table holds are refused before one is written, and a table found full on the
// way stops the writing; both raise an Exception naming the limit.
void AppendClients(const QString &folder, const QList<TClientRow> &rows);
// A reference table (Countrys.DB, Language.DB, National.DB, Cltype.DB, Mltype.DB, Relations.DB)
// keyed on ID, with ByName.
void CreateReferenceTable(const QString &folder, const QString &tableName, const QList<TNamedRow> &rows);
// Cltype.DB, the client groups, with their credits and entrance products left 0.
void CreateClientGroupTable(const QString &folder, const QList<TNamedRow> &rows);
// The lookups of a small Belgian shop: country 1 Belgium, language 1 Dutch, nationality 1 Belgian,
// mailing type 1 Post, client group 1 Regular.
void CreateBelgianClientLookups(const QString &folder);
// The membership and entrance products of client group ID in Cltype.DB.
struct TClientGroupProducts {
    int ID = 0;
    int Membership = 0, DefPLU = 0, DefSPLU = 0;
    std::array<int, 7> PLU{}, SPLU{};   // Monday .. Sunday
};
void SetClientGroupProducts(const QString &folder, const TClientGroupProducts &products);
// SpecDays.DB: the special days (month, day), keyed on both.
void CreateSpecialDaysTable(const QString &folder, const QList<QPair<int, int>> &days);
// IDGen.DB: the one row with the last client ID handed out.
void CreateClientIdGenTable(const QString &folder, int lastID);
// MailList.DB: list ID 1..96 and its description.
void CreateMailListTable(const QString &folder, const QList<TNamedRow> &rows);
// ClientRelations.DB: (client, relation kind, related client).
struct TRelationRow {
    int Client = 0, Relation = 0, Related = 0;
};
void CreateClientRelationsTable(const QString &folder, const QList<TRelationRow> &rows);
// ClVisits.DB in the log folder.
struct TVisitRow {
    int Client = 0;
    QList<QDateTime> LastVisits{};  // newest first, at most 20
    QDate FirstVisit{};
    int Amount = 0;
    double MoneyCredit = 0;
    int Bonus = 0;
};
void CreateClientVisitsTable(const QString &folder, const QList<TVisitRow> &rows);
// One day's visitor log, table `fileName` in the log folder: (client, moment, action).
struct TLogRow {
    int Client = 0;
    QDateTime At{};
    int Action = 1;
};
void CreateVisitorLog(const QString &folder, const QString &fileName, const QList<TLogRow> &rows);
// ClTitle.DB: the forms of address (title, sex).
void CreateClientTitleTable(const QString &folder, const QList<QPair<QString, int>> &rows);
// Addition.db: the captions of the additional values (ID 1..5, DataType 1 = yes/no).
struct TAdditionRow {
    int DataType = 0;
    QString Caption{};
};
void CreateAdditionTable(const QString &folder, const QList<TAdditionRow> &rows);
// Gemeente.DB: places with their post codes, indexed ByCountryPC.
struct TPlaceRow {
    int Country = 0;
    QString PostCode{}, Place{};
};
void CreatePlaceTable(const QString &folder, const QList<TPlaceRow> &rows);
// ClientPayment.DB: (client, payment method) in the order given.
void CreateClientPaymentTable(const QString &folder, const QList<QPair<int, int>> &rows);
// LastPhoto.DB (client, photo): its presence splits the photos of the installation.
void CreateLastPhotoTable(const QString &folder, const QList<QPair<int, QByteArray>> &rows);
// A document-photo table (ClDoc.DB or ClDoc<n>.DB): the client and Doc1..Doc4.
void CreateClientDocTable(const QString &folder, const QString &tableName, int client, const QList<QByteArray> &docs);
// Selects.db: the selection templates (name, comment, criteria stream), IDs from 1 in the order given.
struct TSelectTemplateRow {
    QString Name{}, Info{};
    QByteArray Data{};
};
void CreateSelectsTable(const QString &folder, const QList<TSelectTemplateRow> &rows);
