#pragma once
#include <QSet>
#include <functional>
#include <optional>
#include "reports/catalogue/ReportClasses.h"
#include "reports/catalogue/ReportManager.h"
#include "reports/framework/ReportPeriod.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class TKeyGen;
class TTable;
class TTableChange;

// Empty REPORTBOOKS.DBF (book rows and their entry rows, indexed on USER_ID) and TRUSTEDRBUSERS.DBF
// (RBOOK_ID, USER_ID, indexed on RBOOK_ID) for installations and fixtures. Throw EDBEngineError.
void CreateReportBooksTable(const QString &folder);
void CreateReportBookTrustTable(const QString &folder);

// One report group of a book: ReportID is the group's N_ID in RESULTS4.DBF.
struct TReportBookEntry {
    int ID = 0;
    int ReportID = 0;
    QString Name;
    int ParentID = 0;
    int ReportType = 0;
};

// A report book: the groups that run together into one preview over the book's periods.
struct TReportBook {
    int ID = 0;
    QString Name;
    QString Trust;              // personnel groups as bits of a 32-bit decimal number
    QString PrintPage;
    QByteArray Selections;      // the stored period array, as loaded
    std::vector<TReportBookEntry> Entries;
};

// Bit (g - 1) mod 32 of a book's default trust for each personnel group g, as a signed decimal.
QString BookTrustText(const QList<int> &personnelGroups);

// Which users see which books (TRUSTEDRBUSERS.DBF over the base rows of REPORTBOOKS.DBF).
class TReportBookTrustList : public TReportTrustList {
public:
    explicit TReportBookTrustList(const QString &database);
    // As for report groups; an untrusted user also leaves the book's trust in memory, and that
    // user's copy of the book row goes.
    void SaveToDataSet(int bookID, int userID, bool isChecked);
    void DeleteUserReportsFromReportBooks(int bookID, int userID) { DeleteUserReportsFromResults4(bookID, userID); }
};

// Base book rows and the user's copies of them, with the book's periods and printer page.
class TReportBookManager : public TBaseReportManager {
public:
    using TBaseReportManager::TBaseReportManager;
    // The delete confirmations; true to go on.
    bool CanDelete(int bookID);
    void SavePrintStyle(TReportBook &book, const QString &value);
    // Stores the periods in the user's copy of the book row (made when needed).
    bool SaveRange(TReportBook &book, TReportPeriodArray &periods);
    // Reads the book's stored periods; an unreadable array leaves the defaults. False when the
    // book has none stored or they could not be read.
    bool LoadRange(const TReportBook &book, TReportPeriodArray &periods);
    // The rows of the user's copies; null for user 0.
    TTable *UserRows() const { return FUser.ID != 0 ? FUserReportTable.get() : nullptr; }
};

// The report groups a book may run: base group rows the user may see (a trust row, or user 0)
// with their base reports, in record order; users' copies are not read.
TReportTree LoadBookReportGroups(TTable &results, int userID, const TReportTrustList &trust);
// The N_ID of every base group row, seen by the user or not. Throws EDBEngineError.
QSet<int> ReportGroupIDs(TTable &results);

// The books the user may see, with their entries.
class TBookList {
public:
    TBookList(const TReportUser &user, const QString &database);
    ~TBookList();
    TBookList(const TBookList &) = delete;
    TBookList &operator=(const TBookList &) = delete;

    // Narrows `books` to its base rows (the manager is made on the first load) and reads the
    // books: the user's copy of a book row gives its title, trust and periods, and its own
    // entry rows when it has any.
    void LoadFromDataSet(TTable &books);
    // Reads one book again from its row and entry rows; replaces the list's object. Null when
    // the book row is gone.
    TReportBook *LoadReport(int bookID);
    // Writes the book row, with the user's own copy of it for a user other than 0, its entries
    // and a trust row for each of `trustedUsers` in one change (the book rows last) with the
    // pending key `newBookId` of `keys`, accepted (or, when it can not be, cancelled) before
    // anything is written. False, nothing written, when a key or a table is held by another
    // station (logged); any other failure (a name longer than the table holds, a trust table
    // that can not be opened) throws, nothing written.
    bool AddBookToDB(TTable &books, TReportBook &book, int newBookId, TKeyGen &keys, const QList<int> &trustedUsers = {});
    // Rewrites the book row and its entries in the rows the user works on, in one change; false,
    // nothing written, when a row or the table is held by another station.
    bool ChangeBookDB(TReportBook &book, TKeyGen &keys);
    // Deletes the user's copy of the book, or for a base book (user 0) the book with every
    // user's copy and its trust rows, in one change; the list drops the book once it is written.
    // Answers the base book's title when the book survives as its base row. Throws
    // EDBEngineError (a row held by another station), nothing written.
    std::optional<QString> DeleteBook(int bookID);

    TReportBook *Find(int bookID) const;
    const std::vector<std::unique_ptr<TReportBook>> &Books() const { return FBooks; }
    TReportBookManager *Manager() const { return FManager.get(); }
    TReportBookTrustList &TrustList() { return *FTrustList; }
    const TReportUser &User() const { return FUser; }

private:
    int NewEntryKey(TKeyGen &keys);
    // A key for each of `count` entries, taken before any row is written; none when one could not
    // be had (logged).
    std::optional<std::vector<int>> ReserveEntryKeys(std::size_t count, TKeyGen &keys);
    // Stages the entry rows of `book` in `table` for the rows of `userID` under the reserved keys.
    static void StageEntries(TTable &table, const TReportBook &book, int userID, const QByteArray &selects, const std::vector<int> &keys,
                             TTableChange &change);
    // Stages the deletion of every row under the book.
    static void StageDeleteEntries(TTable &table, int bookID, TTableChange &change);
    // The fields of a book row the editor sets; a name too long for the table is refused.
    static void StageBookRow(TTable &table, const TReportBook &book);

    TReportUser FUser;
    TTable *FBooksTable = nullptr;
    std::unique_ptr<TReportBookManager> FManager;
    std::unique_ptr<TReportBookTrustList> FTrustList;
    std::vector<std::unique_ptr<TReportBook>> FBooks;
    int FKeyDef = 0;    // the counter row of the table's key, once looked up
};
