/*
 * Keeps report books and their entries in one table: a row with N_PARENT 0 is a book, any other
 * row an entry of the book that N_PARENT names. A user may have a copy of a book under the same
 * N_ID with his own USER_ID; everybody's rows have USER_ID 0. LoadFromDataSet comes first, since
 * it creates the manager that LoadReport, ChangeBookDB and DeleteBook need. AddBookToDB and
 * ChangeBookDB reserve all entry keys, then stage the rows into one change and commit it, the book
 * row last.
 */
#include "reports/catalogue/ReportBooks.h"

#include "core/DeleteDlg.h"
#include "core/MessageBoxes.h"
#include "foundation/DBQUtils.h"
#include "foundation/EventsLog.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "reports/catalogue/ReportRecordTables.h"
#include "reports/framework/ReportStream.h"

#include <QFileInfo>
#include <QHash>
#include <unordered_map>

namespace ReportBooksDetail {

constexpr int BookEventError = 1;

// Leaves Entries empty, as those are rows of their own. PRINT_PAGE is looked up with FindField
// because a table may lack the column.
std::unique_ptr<TReportBook> ReadBookRow(TTable &table)
{
    auto book = std::make_unique<TReportBook>();
    book->ID = table.FieldByName(QStringLiteral("N_ID")).AsInteger();
    book->Name = table.FieldByName(QStringLiteral("C_NAME")).AsString();
    book->Trust = table.FieldByName(QStringLiteral("C_TRUSTS")).AsString();
    book->Selections = table.FieldByName(QStringLiteral("B_SELECTS")).AsRawBytes();
    if (TField *page = table.FindField(QStringLiteral("PRINT_PAGE")))
        book->PrintPage = QString::fromLatin1(page->AsRawBytes());
    return book;
}

// A table's current row or a query's.
template <class TRows>
TReportBookEntry ReadEntryRow(TRows &rows)
{
    TReportBookEntry entry;
    entry.ID = rows.FieldByName(QStringLiteral("N_ID")).AsInteger();
    entry.ReportID = rows.FieldByName(QStringLiteral("REP_ID")).AsInteger();
    entry.Name = rows.FieldByName(QStringLiteral("C_NAME")).AsString();
    entry.ParentID = rows.FieldByName(QStringLiteral("N_PARENT")).AsInteger();
    if (auto *type = rows.FindField(QStringLiteral("N_TYPE")))
        entry.ReportType = type->AsInteger();
    return entry;
}

// On success the table stands on the row found, which the callers go on to read or edit. A null
// table counts as not found.
bool LocateBookRow(TTable *table, int bookID)
{
    return table && table->Locate(QStringLiteral("N_ID"), {bookID});
}

} // namespace ReportBooksDetail

using namespace ReportBooksDetail;

// Books and entries share this layout; REP_ID names an entry's report group. N_ID is not unique,
// because a user's copy repeats the number of its book, and USER_ID tells the two apart.
void CreateReportBooksTable(const QString &folder)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(QStringLiteral("REPORTBOOKS.DBF"));
    table.SetTableLevel(5);
    auto &f = table.FieldDefs();
    f.Add(QStringLiteral("N_ID"), ftInteger);
    f.Add(QStringLiteral("N_PARENT"), ftInteger);
    f.Add(QStringLiteral("REP_ID"), ftInteger);
    f.Add(QStringLiteral("USER_ID"), ftInteger);
    f.Add(QStringLiteral("C_NAME"), ftString, 60);
    f.Add(QStringLiteral("C_TRUSTS"), ftString, 20);
    f.Add(QStringLiteral("B_SELECTS"), ftBlob);
    f.Add(QStringLiteral("PRINT_PAGE"), ftMemo);
    f.Add(QStringLiteral("N_TYPE"), ftInteger);
    f.Add(QStringLiteral("DEL_ID"), ftInteger);
    f.Add(QStringLiteral("DEL_NAME"), ftString, 30);
    table.IndexDefs().Add(QStringLiteral("USER_ID"), QStringLiteral("USER_ID"));
    table.CreateTable();
}

void CreateReportBookTrustTable(const QString &folder)
{
    CreateTrustTable(folder, QStringLiteral("TRUSTEDRBUSERS.DBF"), QStringLiteral("RBOOK_ID"));
}

// Packs the groups into a 32-bit mask, group 1 in bit 0, written as a signed decimal number.
// Groups 1 and 3 give 1 + 4 = "5"; group 32 sets the top bit and gives "-2147483648". Numbers
// below 1 are skipped, and an empty list gives "0".
QString BookTrustText(const QList<int> &personnelGroups)
{
    quint32 mask = 0;
    for (int group : personnelGroups)
        if (group >= 1)
            mask |= 1U << ((group - 1) % 32);
    return QString::number(qint32(mask));
}

// --- trust ----------------------------------------------------------------------------------------

TReportBookTrustList::TReportBookTrustList(const QString &database)
    : TReportTrustList(database, QStringLiteral("TRUSTEDRBUSERS.DBF"), QStringLiteral("RBOOK_ID"), QStringLiteral("REPORTBOOKS.DBF"))
{
    // Entry rows written for a user's copy of a book are part of that copy: left behind, they
    // would replace the book's entries once the user has a copy again.
    FCopyOwnsRowsBeneath = true;
}

// On unchecking, the user is also taken out of the trust held in memory. The lookup uses find, so
// a book without trust gets no empty entry.
void TReportBookTrustList::SaveToDataSet(int bookID, int userID, bool isChecked)
{
    TReportTrustList::SaveToDataSet(bookID, userID, isChecked);
    if (!isChecked) {
        const auto trust = FTrusts.find(bookID);
        if (trust != FTrusts.end())
            trust->remove(userID);
    }
}

// --- manager ----------------------------------------------------------------------------------------

bool TReportBookManager::CanDelete(int bookID)
{
    // Any table other than FReportTable means the user has his own version, and the question is
    // then about that one only. It has to be asked before the base book is looked at.
    if (GetSearchTable(bookID, false) != FReportTable)
        return MessageBoxes::Confirm(Translate(QStringLiteral("This is a user-defined report or group. Deleting it will return\r\n"
                                                              "the report or group back to its original settings.\r\n\r\nContinue?")));
    if (ReportHasUserDefines(bookID, true))
        return MessageBoxes::Confirm(Translate(QStringLiteral("This base-report has one or more user-defined versions. Deleting this\r\n"
                                                              "base-report will also delete all these user-defined reports.\r\n\r\nContinue?")));
    // The leading :: is needed: inside the class the member of the same name hides the free
    // function.
    return ::CanDelete();
}

// The book in memory takes the new value even when the row can not be written; a database failure
// is only logged. The text is stored as Latin-1, the way ReadBookRow reads it.
void TReportBookManager::SavePrintStyle(TReportBook &book, const QString &value)
{
    book.PrintPage = value;
    if (!FReportTable || !FReportTable->FindField(QStringLiteral("PRINT_PAGE")))
        return;
    TTable *search = EditUserRow(book.ID);
    if (!search)
        return;
    try {
        search->FieldByName(QStringLiteral("PRINT_PAGE")).SetAsRawBytes(value.toLatin1());
        search->Post();
    } catch (const EDBEngineError &error) {
        search->Cancel();
        EventLog().WriteLog(error.Message(), BookEventError);
    }
}

// Unlike in SavePrintStyle, the book in memory changes only after Post, so on false it still holds
// the old selections.
bool TReportBookManager::SaveRange(TReportBook &book, TReportPeriodArray &periods)
{
    TReportStream stream;
    SavePeriodArray(periods, stream);
    TTable *search = EditUserRow(book.ID);
    if (!search)
        return false;
    try {
        search->FieldByName(QStringLiteral("B_SELECTS")).SetAsRawBytes(stream.Bytes());
        search->Post();
    } catch (const EDBEngineError &error) {
        search->Cancel();
        EventLog().WriteLog(error.Message(), BookEventError);
        return false;
    }
    book.Selections = stream.Bytes();
    return true;
}

// The periods come from the table row; the book's own Selections are only tested for being empty.
// The two early returns leave the periods as passed, while a failed read resets them, since it may
// have filled only some.
bool TReportBookManager::LoadRange(const TReportBook &book, TReportPeriodArray &periods)
{
    if (book.Selections.isEmpty())
        return false;
    TTable *search = GetSearchTable(book.ID, false);
    if (!LocateBookRow(search, book.ID))
        return false;
    try {
        TReportStream stream(search->FieldByName(QStringLiteral("B_SELECTS")).AsRawBytes());
        if (LoadPeriodArray(periods, stream))
            return true;
    } catch (const Exception &) {
    }
    ResetPeriodArray(periods);
    return false;
}

// --- the groups a book runs -------------------------------------------------------------------------

TReportTree LoadBookReportGroups(TTable &results, int userID, const TReportTrustList &trust)
{
    results.Refresh();
    // Books run the groups as they stand for everybody: no user's own titles.
    return BuildReportTree(results, userID, trust, {}, false);
}

// Takes everybody's top-level rows without a trust check, so groups hidden from the current user
// are included. The editor's SetExistingGroups needs that to tell a hidden group from one that is
// gone.
QSet<int> ReportGroupIDs(TTable &results)
{
    results.Refresh();
    QSet<int> groups;
    TField &id = results.FieldByName(QStringLiteral("N_ID"));
    TField &parent = results.FieldByName(QStringLiteral("N_PARENT"));
    TField &user = results.FieldByName(QStringLiteral("USER_ID"));
    for (results.First(); !results.Eof(); results.Next())
        if (parent.AsInteger() == 0 && user.AsInteger() == 0)
            groups.insert(id.AsInteger());
    return groups;
}

// --- the books ----------------------------------------------------------------------------------------

TBookList::TBookList(const TReportUser &user, const QString &database)
    : FUser(user), FTrustList(std::make_unique<TReportBookTrustList>(database))
{
}

TBookList::~TBookList() = default;

// The list keeps ownership. The pointer is no longer valid once LoadFromDataSet clears the list,
// LoadReport replaces the book or DeleteBook removes it.
TReportBook *TBookList::Find(int bookID) const
{
    for (const auto &book : FBooks)
        if (book->ID == bookID)
            return book.get();
    return nullptr;
}

// The first call fixes the manager and FBooksTable; later calls keep both. Without tables the list
// ends empty. User ID 0 gets books without a trust check and without copies.
void TBookList::LoadFromDataSet(TTable &books)
{
    if (!FManager) {
        FManager = std::make_unique<TReportBookManager>(&books, FUser);
        FBooksTable = &books;
    }
    FBooks.clear();
    if (!FManager->HasTables())
        return;
    books.Refresh();
    // The user's copies of book rows and the entries written for them, read in one pass.
    QHash<int, std::shared_ptr<TReportBook>> copies;
    QHash<int, std::vector<TReportBookEntry>> copyEntries;
    if (FUser.ID != 0) {
        if (TTable *own = FManager->UserRows()) {
            own->Refresh();
            for (own->First(); !own->Eof(); own->Next()) {
                if (own->FieldByName(QStringLiteral("N_PARENT")).AsInteger() != 0) {
                    TReportBookEntry entry = ReadEntryRow(*own);
                    copyEntries[entry.ParentID].push_back(entry);
                } else {
                    std::shared_ptr<TReportBook> copy = ReadBookRow(*own);
                    copies.insert(copy->ID, copy);
                }
            }
        }
    }
    // Entries met before their book wait here under its number. That is a normal order, since
    // AddBookToDB stages the book row last. Entries of a book the user is not trusted with also
    // end up here and are dropped.
    std::unordered_map<int, std::vector<TReportBookEntry>> pending;
    TField &parent = books.FieldByName(QStringLiteral("N_PARENT"));
    for (books.First(); !books.Eof(); books.Next()) {
        if (parent.AsInteger() != 0) {
            TReportBookEntry entry = ReadEntryRow(books);
            if (TReportBook *book = Find(entry.ParentID))
                book->Entries.push_back(entry);
            else
                pending[entry.ParentID].push_back(entry);
            continue;
        }
        const int bookID = books.FieldByName(QStringLiteral("N_ID")).AsInteger();
        if (FUser.ID != 0 && !FTrustList->IsUserTrusted(FUser.ID, bookID))
            continue;
        std::unique_ptr<TReportBook> book = ReadBookRow(books);
        // The copy replaces all that was read from the base row. This must come before the entries
        // are moved in, because the copy's entry list is empty and would wipe them.
        if (const auto copy = copies.constFind(bookID); copy != copies.constEnd())
            *book = **copy;
        if (const auto waiting = pending.find(bookID); waiting != pending.end()) {
            book->Entries = std::move(waiting->second);
            pending.erase(waiting);
        }
        FBooks.push_back(std::move(book));
    }
    // A book the user changed has the entries written with the user's copy of it.
    for (auto &book : FBooks) {
        const auto own = copyEntries.constFind(book->ID);
        // The copy's entries replace the base ones and are not merged: base 3 and 5 with copy 5
        // and 9 give 5 and 9. A copy without entries keeps the base ones. It waits for the end of
        // the pass because base entries may follow their book row.
        if (own != copyEntries.constEnd() && copies.contains(book->ID))
            book->Entries = *own;
    }
}

// Reads one book afresh and puts it into the list, replacing the held one. Returns null when there
// are no tables, or when the row is missing or is an entry.
TReportBook *TBookList::LoadReport(int bookID)
{
    if (!FManager || !FManager->HasTables())
        return nullptr;
    FBooksTable->Refresh();
    TTable *search = FManager->GetSearchTable(bookID, false);
    if (search != FBooksTable) {
        search->Refresh();
        // Chosen again because the refreshed rows may show that the user's copy has come or gone.
        search = FManager->GetSearchTable(bookID, false);
    }
    if (!LocateBookRow(search, bookID) || search->FieldByName(QStringLiteral("N_PARENT")).AsInteger() != 0)
        return nullptr;
    std::unique_ptr<TReportBook> book = ReadBookRow(*search);
    // A copy and its base book share N_ID, so N_PARENT alone would mix their entries; the owner of
    // the row found decides which set is read.
    const int rowUser = search->FieldByName(QStringLiteral("USER_ID")).AsInteger();
    const QString table = SqlQuoteName(QFileInfo(FBooksTable->FullPath()).fileName());
    auto readEntries = [&](int userID) {
        TQuery query;
        query.SetDatabaseName(FBooksTable->DatabaseName());
        query.SetSQL(QStringLiteral("select * from %1 where n_parent = ? and user_id = ?").arg(table));
        query.Params(0).SetAsInteger(bookID);
        query.Params(1).SetAsInteger(userID);
        query.Open();
        for (query.First(); !query.Eof(); query.Next())
            book->Entries.push_back(ReadEntryRow(query));
    };
    readEntries(rowUser);
    // A copy may have no entries of its own, as when AddBookToDB has just made it, and then takes
    // everybody's.
    if (book->Entries.empty() && rowUser != 0)
        readEntries(0);
    // Taken before the move: ownership changes hands, but the object stays where it is.
    TReportBook *result = book.get();
    for (auto &held : FBooks) {
        if (held->ID == bookID) {
            held = std::move(book);
            return result;
        }
    }
    FBooks.push_back(std::move(book));
    return result;
}

int TBookList::NewEntryKey(TKeyGen &keys)
{
    return keys.GenerateKey(QStringLiteral("reportbooks.dbf"), QStringLiteral("SalesDir"), FKeyDef, QStringLiteral("N_ID"));
}

// Each number is accepted at once. If the third of three fails, the first two stay spent and leave
// a gap. Zero entries give an empty list, which is success; only nullopt means failure.
std::optional<std::vector<int>> TBookList::ReserveEntryKeys(std::size_t count, TKeyGen &keys)
{
    // The key table is what another station may hold (its own new book): a book is never left
    // half-written for it.
    std::vector<int> reserved;
    for (std::size_t i = 0; i < count; ++i) {
        int key = 0;
        try {
            key = NewEntryKey(keys);
            keys.AcceptKey(key);
        } catch (const Exception &error) {
            // A key other than 0 was generated but not accepted, so it is cancelled. If
            // GenerateKey itself threw, there is none to cancel.
            if (key != 0)
                keys.CancelKey();
            EventLog().WriteLog(error.Message(), BookEventError);
            return std::nullopt;
        }
        reserved.push_back(key);
    }
    return reserved;
}

// The deletions belong to the caller's change. The scan leaves the table at its end, so a caller
// that needs the book row must locate it again.
void TBookList::StageDeleteEntries(TTable &table, int bookID, TTableChange &change)
{
    table.Refresh();
    TField &parent = table.FieldByName(QStringLiteral("N_PARENT"));
    for (table.First(); !table.Eof(); table.Next())
        if (parent.AsInteger() == bookID)
            change.Delete(table, table.RecNo());
}

// Entry i gets key i, so the caller reserves one for each entry. N_PARENT comes from the book's
// ID, which must be set by then. C_NAME is written blank, and empty selections leave B_SELECTS
// unset.
void TBookList::StageEntries(TTable &table, const TReportBook &book, int userID, const QByteArray &selects, const std::vector<int> &keys,
                             TTableChange &change)
{
    for (std::size_t i = 0; i < book.Entries.size() && i < keys.size(); ++i) {
        const TReportBookEntry &entry = book.Entries[i];
        table.Append();
        StageOrCancel(table, change, [&] {
            table.FieldByName(QStringLiteral("N_ID")).SetAsInteger(keys[i]);
            table.FieldByName(QStringLiteral("REP_ID")).SetAsInteger(entry.ReportID);
            table.FieldByName(QStringLiteral("C_NAME")).SetAsString(QString());
            table.FieldByName(QStringLiteral("N_PARENT")).SetAsInteger(book.ID);
            table.FieldByName(QStringLiteral("USER_ID")).SetAsInteger(userID);
            table.FieldByName(QStringLiteral("C_TRUSTS")).SetAsString(QString());
            if (!selects.isEmpty())
                table.FieldByName(QStringLiteral("B_SELECTS")).SetAsRawBytes(selects);
        });
    }
}

// The current row must already be in edit or append state. A new row gets N_ID and USER_ID from
// the caller. B_SELECTS and PRINT_PAGE are not touched, so an edited row keeps them.
void TBookList::StageBookRow(TTable &table, const TReportBook &book)
{
    SetFittingText(table, QStringLiteral("C_NAME"), book.Name);
    table.FieldByName(QStringLiteral("N_PARENT")).SetAsInteger(0);
    table.FieldByName(QStringLiteral("C_TRUSTS")).SetAsString(book.Trust);
}

// Returns true only after the commit. False means that a number could not be taken or that a
// record or table was locked; other database errors are thrown on to the caller.
bool TBookList::AddBookToDB(TTable &books, TReportBook &book, int newBookId, TKeyGen &keys, const QList<int> &trustedUsers)
{
    // The numbers are taken for good before anything is written: a failure leaves a gap, never a
    // number used twice.
    try {
        keys.AcceptKey(newBookId);
    } catch (const Exception &error) {
        keys.CancelKey();
        EventLog().WriteLog(error.Message(), BookEventError);
        return false;
    }
    const std::optional<std::vector<int>> reserved = ReserveEntryKeys(book.Entries.size(), keys);
    if (!reserved)
        return false;
    // Work goes on in a copy, so a failure leaves the caller's book without the new numbers.
    TReportBook stored = book;
    stored.ID = newBookId;
    for (TReportBookEntry &entry : stored.Entries)
        entry.ParentID = newBookId;
    try {
        // The entries, the trust rows and the book row are one change, the book row last.
        TTableChange change(QStringLiteral("report book %1").arg(newBookId));
        books.Refresh();
        StageEntries(books, stored, 0, {}, *reserved, change);
        FTrustList->StageNewRecordTrust(newBookId, trustedUsers, change);
        // The maker's own copy of the book row comes with it, as a first change would make it.
        const int maker = FManager ? FManager->User().ID : 0;
        // Maker 7 gives two rows under one N_ID, first USER_ID 7, then 0, so everybody's row comes
        // last. Without a manager, a maker or user rows, only the 0 row is written.
        for (const int user : maker != 0 && FManager->UserRows() ? std::vector<int>{maker, 0} : std::vector<int>{0}) {
            books.Append();
            StageOrCancel(books, change, [&] {
                books.FieldByName(QStringLiteral("N_ID")).SetAsInteger(newBookId);
                books.FieldByName(QStringLiteral("USER_ID")).SetAsInteger(user);
                StageBookRow(books, stored);
            });
        }
        change.Commit();
        // The maker's row was added through the books table, so the user's own table has to be
        // refreshed to show it.
        if (TTable *own = FManager ? FManager->UserRows() : nullptr)
            own->Refresh();
    } catch (const EDBEngineError &error) {
        EventLog().WriteLog(error.Message(), BookEventError);
        // Only a lock is worth another try; anything else (a trust table that can not be
        // opened) is said as it is.
        if (error.ErrorCode() != TDbErrorCode::RecordLocked && error.ErrorCode() != TDbErrorCode::TableBusy)
            throw;
        return false;
    }
    book = std::move(stored);
    return true;
}

// Works on the table GetSearchTable picks for this user. Entries are replaced as a whole, so each
// needs a new key even if it did not change.
bool TBookList::ChangeBookDB(TReportBook &book, TKeyGen &keys)
{
    if (!FManager || !FManager->HasTables())
        return false;
    TTable *search = FManager->GetSearchTable(book.ID, false);
    if (!search)
        return false;
    const std::optional<std::vector<int>> reserved = ReserveEntryKeys(book.Entries.size(), keys);
    if (!reserved)
        return false;
    try {
        // The old entries go and the new ones come with the book row, in one change, the book row
        // last: a row held by another station leaves the book as it was.
        TTableChange change(QStringLiteral("report book %1").arg(book.ID));
        search->Refresh();
        // Entries must carry the same USER_ID as their book row, or LoadReport would not read them
        // with it. A row still to be added gets the current user's ID.
        int rowUser = FUser.ID;
        const bool stored = LocateBookRow(search, book.ID);
        if (stored)
            rowUser = search->FieldByName(QStringLiteral("USER_ID")).AsInteger();
        StageDeleteEntries(*search, book.ID, change);
        for (TReportBookEntry &entry : book.Entries)
            entry.ParentID = book.ID;
        StageEntries(*search, book, rowUser, book.Selections, *reserved, change);
        // Staging the entries has moved the table off the book row, so it is located again before
        // Edit, which works on the current row.
        if (stored && LocateBookRow(search, book.ID)) {
            search->Edit();
        } else {
            search->Append();
        }
        StageOrCancel(*search, change, [&] {
            if (!stored) {
                search->FieldByName(QStringLiteral("N_ID")).SetAsInteger(book.ID);
                search->FieldByName(QStringLiteral("USER_ID")).SetAsInteger(FUser.ID);
            }
            StageBookRow(*search, book);
        });
        change.Commit();
    } catch (const EDBEngineError &error) {
        EventLog().WriteLog(error.Message(), BookEventError);
        return false;
    }
    return true;
}

std::optional<QString> TBookList::DeleteBook(int bookID)
{
    if (!FManager)
        return std::nullopt;
    // A base book takes its trust rows with it: none is left for a book that is gone.
    return FManager->DeleteReport(bookID, [&](TTableChange &change) {
        FTrustList->StageRecordTrustDelete(bookID, change);
        // The list changes only after the commit, so a delete that fails leaves the book in memory
        // too.
        change.AfterCommit([this, bookID] {
            std::erase_if(FBooks, [bookID](const std::unique_ptr<TReportBook> &held) { return held->ID == bookID; });
        });
    });
}
