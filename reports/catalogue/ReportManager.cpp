/*
 * Runs the catalogue of reports over one shared table in which USER_ID 0 marks base rows and other
 * values mark users' copies. Two table objects on the same file, ranged to the base rows and to
 * the current user, let a lookup by N_ID find either version. Reading prefers the copy; settings,
 * group and printer changes go through EditUserRow, which hands back a row in edit or insert mode
 * that the caller has to post or cancel. New records and deletions are staged in one TTableChange
 * and written by its commit. The tree is built from the base rows first, and report objects are
 * created later, when an item is loaded. The free functions at the top serve the report pages'
 * print menu and command-line runs.
 */
#include "reports/catalogue/ReportManager.h"

#include "core/DravikData.h"
#include "foundation/DBQUtils.h"
#include "foundation/EventsLog.h"
#include "foundation/logging.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "reports/catalogue/ReportClasses.h"
#include "reports/catalogue/ReportGroup.h"
#include "reports/framework/BaseReport.h"
#include "reports/framework/ReportFrame.h"
#include "reports/framework/ReportPeriod.h"
#include "reports/framework/ReportStream.h"

#include <QMenu>
#include <QStyle>
#include "foundation/LanguageManager.h"
#include <QFileInfo>
#include <QHash>
#include <unordered_map>

namespace ReportManagerDetail {

constexpr int EventError = 1;

// Drops the folder, because the query that uses the name gets the table's location through its
// database name.
QString FileNameOf(const TTable &table)
{
    return QFileInfo(table.FullPath()).fileName();
}

} // namespace ReportManagerDetail

using namespace ReportManagerDetail;

QString BatchRunUserText(const TReportUser &user)
{
    const TDravikData &settings = DravikSettings();
    const QString who = QStringLiteral("user %1 (%2)").arg(user.ID).arg(user.Name);
    // && binds tighter than ?:, so the prefix needs the three conditions together: rights in use,
    // nobody logged on, and unattended runs switched on.
    return settings.HasRights() && !settings.CurrentUser() && settings.UnattendedRuns ? QStringLiteral("unattended run as ") + who : who;
}

QString BatchExportName()
{
    // ResultsPath is joined without a separator, so it has to end in one for the file to land
    // inside that folder.
    return DravikSettings().ResultsPath + ReportNow().toString(QStringLiteral("yyMMddHHmmss")) + QStringLiteral(".xlsx");
}

bool FinishReportRun(TReportFrame &frame, int printMode, bool batch, bool shown, QStringList *exported)
{
    // Set before the switch, so the frame already knows the mode when it previews, prints or
    // exports.
    frame.SetUnattended(batch);
    switch (printMode) {
    case 0: frame.Execute(); return shown;
    case 1: frame.PrintCollapsed(); return shown;
    case 2: frame.PrintExpanded(); return shown;
    case 3: {
        // An interactive export passes an empty name; a batch run has nobody to choose one and
        // gets the generated name.
        const bool written = frame.ExportToExcel(true, true, batch ? BatchExportName() : QString());
        // The caller's list is touched after a successful export alone, so a failed one leaves it
        // as it was.
        if (written && exported)
            *exported = frame.ExportedFiles();
        return written;
    }
    default: return false;
    }
}

// The menu belongs to `owner`, and the actions belong to the menu. Each connection holds its own
// copy of `run`, so the caller's function object may go away, and having `owner` as context ends
// the connections when it is destroyed.
TRunMenu MakeRunMenu(QWidget *owner, const std::function<void(int printMode)> &run)
{
    TRunMenu menu;
    menu.Menu = new QMenu(owner);
    menu.Print = menu.Menu->addAction(Translate(QStringLiteral("Print Collapsed")));
    menu.PrintExpanded = menu.Menu->addAction(Translate(QStringLiteral("Print Expanded")));
    menu.Menu->addSeparator();
    menu.Export = menu.Menu->addAction(Translate(QStringLiteral("Export")));
    menu.Print->setIcon(owner->style()->standardIcon(QStyle::SP_FileIcon));
    menu.Export->setIcon(owner->style()->standardIcon(QStyle::SP_DialogSaveButton));
    QObject::connect(menu.Print, &QAction::triggered, owner, [run] { run(1); });
    QObject::connect(menu.PrintExpanded, &QAction::triggered, owner, [run] { run(2); });
    QObject::connect(menu.Export, &QAction::triggered, owner, [run] { run(3); });
    return menu;
}

void LogBatchRun(const QString &what, const QString &who, int printMode, bool done, const QStringList &exported)
{
    QString outcome;
    // An export counts as written only with both `done` and at least one file name; mode 3 with an
    // empty list logs "nothing written" even when `done` is true.
    if (printMode == 3)
        outcome = done && !exported.isEmpty() ? exported.join(QStringLiteral(", ")) : QStringLiteral("nothing written");
    else if (!done)
        outcome = QStringLiteral("nothing printed");
    else
        outcome = printMode == 0 ? QStringLiteral("preview") : QStringLiteral("printer");
    // The three-argument form of arg() substitutes in one pass, so a "%1" inside a report title or
    // user name stays literal text.
    Logger()->Log(QStringLiteral("%1 run by %2: %3").arg(what, who, outcome));
}

// --- TBaseReportManager -------------------------------------------------------------------------

TBaseReportManager::TBaseReportManager(TTable *reportTable, TReportUser user) : FUser(std::move(user))
{
    // Returning here leaves FReportTable null, the state HasTables() reports and the other methods
    // test before they touch the table.
    if (!reportTable || !reportTable->Active()) {
        EventLog().WriteLog(QStringLiteral("Reporttable (%1) could not be opened.")
                                .arg(reportTable ? QFileInfo(reportTable->TableName()).fileName() : QString()),
                            EventError);
        return;
    }
    try {
        // The index has to be chosen before the range, whose bounds are values of that index's
        // key. Equal bounds of 0 keep just the base rows.
        reportTable->SetIndexName(QStringLiteral("USER_ID"));
        reportTable->SetRange({0}, {0});
    } catch (const EDBEngineError &error) {
        EventLog().WriteLog(error.Message(), EventError);
        return;
    }
    // Assigned after the range is in place, so a non-null FReportTable is already narrowed to the
    // base rows.
    FReportTable = reportTable;
    try {
        // A second object on the same file, since the user's range and cursor must not disturb
        // those of the base table. It is opened in the caller's session.
        FUserReportTable = std::make_unique<TTable>(&reportTable->Session());
        FUserReportTable->SetDatabaseName(reportTable->DatabaseName());
        FUserReportTable->SetTableName(reportTable->TableName());
        FUserReportTable->Open();
        FUserReportTable->SetIndexName(QStringLiteral("USER_ID"));
        FUserReportTable->SetRange({FUser.ID}, {FUser.ID});
    } catch (const EDBEngineError &error) {
        EventLog().WriteLog(error.Message(), EventError);
        // The manager carries on with the base table alone. A user other than 0 can still read
        // reports, but EditUserRow then has no row to offer.
        FUserReportTable.reset();
    }
}

TBaseReportManager::~TBaseReportManager() = default;

// A hit makes the found row current, and callers rely on that to read or edit it straight away.
// The table's range decides which version of an ID is found; a null table counts as not found.
bool TBaseReportManager::LocateIn(TTable *table, int reportID)
{
    return table && table->Locate(QStringLiteral("N_ID"), {reportID});
}

// The cursor is on the wanted row only when the copies' table comes back. When FReportTable is
// returned nothing has been looked up in it, and it may be null, so callers still go through
// LocateIn.
TTable *TBaseReportManager::GetSearchTable(int reportID, bool doCreateUserReport)
{
    if (FUser.ID == 0)
        return FReportTable;
    if (FUserReportTable && LocateIn(FUserReportTable.get(), reportID))
        return FUserReportTable.get();
    if (!doCreateUserReport)
        return FReportTable;
    // A user's change goes to his own copy; without one it goes nowhere, never into the base
    // row everybody sees.
    return FUserReportTable && MakeBaseReportCopy(reportID) ? FUserReportTable.get() : nullptr;
}

// Expects FReportTable to stand on the base row and FUserReportTable to exist. Fields are matched
// by position, which holds because both objects open the same file. The row is left in insert mode
// for the caller to post or cancel.
void TBaseReportManager::AppendBaseCopy()
{
    TTable &copy = *FUserReportTable;
    copy.Append();
    try {
        for (int i = 0; i < FReportTable->FieldCount(); ++i) {
            TField &from = FReportTable->Fields(i);
            if (IsBlobType(from.DataType()))
                copy.Fields(i).SetAsRawBytes(from.AsRawBytes());
            else
                copy.Fields(i).SetValue(from.Value());
        }
        // Has to follow the loop, which has just copied the base row's 0 into this field; without
        // it the new row would be a second base row.
        copy.FieldByName(QStringLiteral("USER_ID")).SetAsInteger(FUser.ID);
    } catch (...) {
        // Takes the half-filled row out of insert mode before the error goes on, so that no later
        // operation on the table can post it.
        copy.Cancel();
        throw;
    }
}

// Does not look for an existing copy itself; GetSearchTable calls it after finding none. The
// LocateIn in the first test also places the base cursor that AppendBaseCopy reads from.
bool TBaseReportManager::MakeBaseReportCopy(int reportID)
{
    if (FUser.ID == 0 || !FUserReportTable || !LocateIn(FReportTable, reportID))
        return false;
    TTable &copy = *FUserReportTable;
    try {
        AppendBaseCopy();
        // The row is already filled, so the callback has nothing to set; the helper is used for
        // its post-or-cancel handling.
        PostOrCancel(copy, [] {});
    } catch (const EDBEngineError &error) {
        EventLog().WriteLog(error.Message(), EventError);
        return false;
    }
    // Looks the row up again so that the new copy is current for the caller, and answers false if
    // the user's range does not show it.
    return LocateIn(&copy, reportID);
}

// The state of the returned row tells the cases apart: dsInsert means a copy not stored yet,
// otherwise an existing row is being edited. Whoever gets a row must end it with Post or Cancel.
TTable *TBaseReportManager::EditUserRow(int reportID, bool refresh)
{
    try {
        if (refresh) {
            if (FReportTable)
                FReportTable->Refresh();
            if (FUserReportTable)
                FUserReportTable->Refresh();
        }
        TTable *row = FUser.ID == 0 ? FReportTable : FUserReportTable.get();
        // Edit() may raise when the row is held elsewhere; the catch below turns that into null,
        // so callers see one kind of failure.
        if (row && LocateIn(row, reportID)) {
            row->Edit();
            return row;
        }
        // A user's change goes to his own copy, written with the change in one row; without a
        // copy table it goes nowhere, never into the base row everybody sees.
        if (FUser.ID == 0 || !FUserReportTable || !LocateIn(FReportTable, reportID))
            return nullptr;
        AppendBaseCopy();
        return FUserReportTable.get();
    } catch (const EDBEngineError &error) {
        EventLog().WriteLog(error.Message(), EventError);   // held by another station: the change is not kept
        return nullptr;
    }
}

void TBaseReportManager::WriteNewRecords(const std::vector<TNewRecord> &records, const std::function<void(TTableChange &)> &stageWith)
{
    // Tested before the empty list, so a manager without a table raises even when there is nothing
    // to write.
    if (!FReportTable)
        throw Exception(Translate(QStringLiteral("The report records can not be written.")));
    if (records.empty())
        return;
    TTable &table = *FReportTable;
    // The user's copies go through the base rows' table object: one object per file in a change.
    const bool ownCopies = FUser.ID != 0 && FUserReportTable;
    TTableChange change(QStringLiteral("report records from %1").arg(records.front().ID));
    // Appends one row and stages it in `change`; nothing counts as written until the commit. The
    // same record is staged with the user's ID for the copy and with 0 for the base row.
    const auto stage = [&](const TNewRecord &record, int userID) {
        table.Append();
        StageOrCancel(table, change, [&] {
            table.FieldByName(QStringLiteral("N_ID")).SetAsInteger(record.ID);
            SetFittingText(table, QStringLiteral("C_NAME"), record.Name);
            table.FieldByName(QStringLiteral("N_PARENT")).SetAsInteger(record.Parent);
            table.FieldByName(QStringLiteral("N_TYPE")).SetAsInteger(record.Kind);
            table.FieldByName(QStringLiteral("C_TRUSTS")).SetAsString(record.Trusts);
            // Without settings the blob field of the new row is left unset.
            if (!record.Selects.isEmpty())
                table.FieldByName(QStringLiteral("B_SELECTS")).SetAsRawBytes(record.Selects);
            table.FieldByName(QStringLiteral("USER_ID")).SetAsInteger(userID);
        });
    };
    if (stageWith)
        stageWith(change);
    // Starting at 1 and taking the remainder puts the first record last: three records are staged
    // as 1, 2, 0, and a single one as 1 % 1 = 0.
    for (std::size_t i = 1; i <= records.size(); ++i) {
        const TNewRecord &record = records[i % records.size()];
        if (ownCopies)
            stage(record, FUser.ID);
        stage(record, 0);
    }
    change.Commit();
    // The copies were written through the base table's object, so the user's own object has to
    // read them in before it can find them.
    if (ownCopies)
        FUserReportTable->Refresh();
}

// Asks the file by SQL because both table objects are ranged and cannot see other users' rows. A
// table name cannot be a query parameter, so it is quoted into the text while the IDs are bound.
bool TBaseReportManager::ReportHasUserDefines(int reportID, bool isGroup)
{
    if (!FReportTable)
        return false;
    const QString table = SqlQuoteName(FileNameOf(*FReportTable));
    TQuery query;
    query.SetDatabaseName(FReportTable->DatabaseName());
    if (isGroup) {
        // The group form counts the copies of the group and of its reports, the current user's
        // included. The report form below leaves those out: with copies of users 3 and 5, user 3
        // gets a count of 1.
        query.SetSQL(QStringLiteral("select count(N_ID) as copies from %1 where (n_parent = ? or n_id = ?) and user_id <> 0").arg(table));
        query.Params(0).SetAsInteger(reportID);
        query.Params(1).SetAsInteger(reportID);
    } else {
        // Other users' copies only: the base row itself is no user-defined version.
        query.SetSQL(QStringLiteral("select count(N_ID) as copies from %1 where n_id = ? and user_id <> 0 and user_id <> ?").arg(table));
        query.Params(0).SetAsInteger(reportID);
        query.Params(1).SetAsInteger(FUser.ID);
    }
    query.Open();
    return query.FieldByName(QStringLiteral("copies")).AsLargeInt() > 0;
}

// GetSearchTable returns something other than the base table only when it has found the user's
// copy, so comparing the pointers is the test for having one. Nothing is created by asking.
bool TBaseReportManager::CanDeleteBeEnabled(int reportID)
{
    if (!FReportTable)
        return false;
    return FUser.ID == 0 || GetSearchTable(reportID, false) != FReportTable;
}

std::optional<QString> TBaseReportManager::DeleteReport(int reportID, const std::function<void(TTableChange &)> &withBase)
{
    if (!FReportTable)
        return std::nullopt;
    // False for user 0 and also for a user without a copy, and then the base rows go.
    // CanDeleteBeEnabled answers false for the second case.
    const bool ownCopy = GetSearchTable(reportID, false) != FReportTable;
    // A copy whose base row no longer exists counts as the last of its record, so `withBase` runs
    // for it too, although the loop still takes this user's rows alone.
    const bool baseGoes = !ownCopy || !LocateIn(FReportTable, reportID);
    // The rows go in one change, each stamped with who deleted it: a base report takes every
    // user's copy with it, so the rows are read without the tables' user ranges.
    TTable rows(&FReportTable->Session());
    rows.SetDatabaseName(FReportTable->DatabaseName());
    rows.SetTableName(FReportTable->TableName());
    rows.Open();
    // The field references are fetched once and read whatever row is current, so the loop needs no
    // lookup by name for these tests.
    TField &id = rows.FieldByName(QStringLiteral("N_ID"));
    TField &parent = rows.FieldByName(QStringLiteral("N_PARENT"));
    TField &user = rows.FieldByName(QStringLiteral("USER_ID"));
    // The deleter's name is a stamp the user never types: a long one is fitted, never a reason
    // to refuse the deletion.
    const int nameWidth = TextFieldWidth(rows, QStringLiteral("DEL_NAME"));
    // A width of zero or less gives no limit to cut to, and the name is then used whole.
    const QString deleter = nameWidth > 0 ? FUser.Name.left(nameWidth) : FUser.Name;
    TTableChange change(QStringLiteral("report %1 deleted").arg(reportID));
    if (baseGoes && withBase)
        withBase(change);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        // For report 12 and user 5 with a copy, rows with USER_ID 5 go when their N_ID or N_PARENT
        // is 12; the base row 12 stays. When the base goes, the user test drops out and the rows
        // of all users match.
        if ((id.AsInteger() != reportID && parent.AsInteger() != reportID) || (ownCopy && user.AsInteger() != FUser.ID))
            continue;
        rows.Edit();
        // The stamp is set in the same edit that PostDeleted stages, so the mark and the deletion
        // cannot be written apart.
        rows.FieldByName(QStringLiteral("DEL_ID")).SetAsInteger(FUser.ID);
        rows.FieldByName(QStringLiteral("DEL_NAME")).SetAsString(deleter);
        change.PostDeleted(rows);
    }
    change.Commit();
    // The deletion went through a separate table object, so both lasting ones must reread before
    // the lookup below can be right.
    FReportTable->Refresh();
    if (FUserReportTable)
        FUserReportTable->Refresh();
    // With the copy gone the base row shows through again, and its title lets the caller put the
    // old name back.
    if (ownCopy && LocateIn(FReportTable, reportID))
        return FReportTable->FieldByName(QStringLiteral("C_NAME")).AsString();
    return std::nullopt;
}

// --- TReportManager -----------------------------------------------------------------------------

TReportManager::TReportManager(TTable *reportTable, TReportUser user) : TBaseReportManager(reportTable, std::move(user))
{
    // Created even when the report table is missing or did not open, because ReportTrustList()
    // hands out a reference to it without a test.
    FTrustList = std::make_unique<TReportTrustList>(reportTable ? reportTable->DatabaseName() : QString());
    // A report table that did not open is named above; a trust table that did not is named here.
    if (FReportTable && !FTrustList->LoadError().isEmpty())
        EventLog().WriteLog(FTrustList->LoadError(), EventError);
}

TReportManager::~TReportManager() = default;

std::optional<QString> TReportManager::DeleteGroup(int groupID)
{
    // Capturing by reference is enough, as DeleteReport calls the function before it returns and
    // does not keep it.
    return DeleteReport(groupID, [&](TTableChange &change) { FTrustList->StageRecordTrustDelete(groupID, change); });
}

// Works in one pass over `base`, moving its cursor. Reports join a group already met or wait for
// it; those still waiting at the end are dropped with `pending`, which is how reports of missing
// or hidden groups stay out.
TReportTree BuildReportTree(TTable &base, int userID, const TReportTrustList &trust, const QHash<int, TShownRecord> &shown,
                            bool checkKinds)
{
    TReportTree tree;
    // The pointers stay valid while the tree grows, because the vector moves the owning pointers
    // and not the items.
    QHash<int, TReportTreeItem *> groups;
    std::unordered_map<int, std::vector<std::unique_ptr<TReportTreeItem>>> pending;   // reports before their group
    TField &id = base.FieldByName(QStringLiteral("N_ID"));
    TField &parent = base.FieldByName(QStringLiteral("N_PARENT"));
    TField &user = base.FieldByName(QStringLiteral("USER_ID"));
    TField &type = base.FieldByName(QStringLiteral("N_TYPE"));
    TField &name = base.FieldByName(QStringLiteral("C_NAME"));
    TField &trusts = base.FieldByName(QStringLiteral("C_TRUSTS"));
    for (base.First(); !base.Eof(); base.Next()) {
        // Lets the function take a table without a USER_ID range; in one narrowed to the base rows
        // no row is skipped here.
        if (user.AsInteger() != 0)
            continue;
        auto item = std::make_unique<TReportTreeItem>();
        item->ID = id.AsInteger();
        const auto own = shown.constFind(item->ID);
        item->Text = own != shown.constEnd() ? own->Name : name.AsString();
        const int parentID = parent.AsInteger();
        // A parent of 0 marks a group, so a report's N_PARENT has to hold its group's ID.
        if (parentID != 0) {
            item->Kind = type.AsInteger();
            if (checkKinds && !TallricReportClasses::IsKind(item->Kind)) {
                EventLog().WriteLog(QStringLiteral("Report %1 (%2) has the unknown kind %3 and is left out.")
                                        .arg(item->ID).arg(item->Text).arg(item->Kind),
                                    EventError);
                continue;
            }
            const auto group = groups.constFind(parentID);
            if (group != groups.constEnd()) {
                item->Parent = *group;
                (*group)->Children.push_back(std::move(item));
            } else {
                pending[parentID].push_back(std::move(item));
            }
            continue;
        }
        // A hidden group is not entered in `groups`, so its reports find no parent and end up
        // among the dropped ones.
        if (userID != 0 && !trust.IsUserTrusted(userID, item->ID))
            continue;
        item->Trusts = own != shown.constEnd() ? own->Trusts : trusts.AsString();
        // Taken before the move below, after which `item` is empty.
        TReportTreeItem *group = item.get();
        groups.insert(group->ID, group);
        tree.push_back(std::move(item));
        // With rows in the order report 7, report 8, group 3, report 9, all of group 3, reports 7
        // and 8 wait under 3 and are attached here in that order, and 9 joins directly later.
        const auto waiting = pending.find(group->ID);
        if (waiting != pending.end()) {
            for (auto &report : waiting->second) {
                report->Parent = group;
                group->Children.push_back(std::move(report));
            }
            pending.erase(waiting);
        }
    }
    return tree;
}

TReportTree TReportManager::LoadReportsIntoTree()
{
    if (!FReportTable)
        return {};
    FReportTable->Refresh();
    // The user's copies, read once: a lookup per base row would scan them again for every row.
    QHash<int, TShownRecord> copies;
    if (FUser.ID != 0 && FUserReportTable) {
        FUserReportTable->Refresh();
        TTable &copy = *FUserReportTable;
        TField &id = copy.FieldByName(QStringLiteral("N_ID"));
        TField &name = copy.FieldByName(QStringLiteral("C_NAME"));
        TField &trusts = copy.FieldByName(QStringLiteral("C_TRUSTS"));
        // insert() replaces an existing entry, so if an ID occurred twice among the copies the
        // later row would be shown.
        for (copy.First(); !copy.Eof(); copy.Next())
            copies.insert(id.AsInteger(), {name.AsString(), trusts.AsString()});
    }
    return BuildReportTree(*FReportTable, FUser.ID, *FTrustList, copies, true);
}

// The item owns the object and later calls return the same one. `why` is set only when no object
// can be made for the kind; a missing table or record gives null and leaves it alone.
TBaseReport *TReportManager::LoadReport(TReportTreeItem &item, TSelections *viewList, QString *why)
{
    if (item.Report)
        return item.Report.get();
    if (!FReportTable)
        return nullptr;
    FReportTable->Refresh();
    TTable *search = GetSearchTable(item.ID, false);
    if (search != FReportTable)
        search->Refresh();
    // The refresh may have moved the cursor or shown that the row is gone, so the row is looked up
    // again before its fields are read.
    if (!LocateIn(search, item.ID))
        return nullptr;
    const int parentID = search->FieldByName(QStringLiteral("N_PARENT")).AsInteger();
    std::unique_ptr<TBaseReport> report;
    if (parentID != 0) {
        const int kind = search->FieldByName(QStringLiteral("N_TYPE")).AsInteger();
        TBaseReport *owner = nullptr;
        if (item.Parent) {
            // Loading the group runs this same method on the same tables and moves their cursors.
            // The record number is kept and restored, or the fields below would come from the
            // group's row.
            const qint64 here = search->RecNo();
            owner = LoadReport(*item.Parent, viewList);
            search->SetRecNo(here);
        }
        report = TallricReportClasses::Create(kind, owner, viewList);
        if (!report) {
            if (why)
                *why = TallricReportClasses::IsKind(kind)
                           ? QStringLiteral("The report kind \"%1\" is not available yet.").arg(TallricReportClasses::TypeName(kind))
                           : QStringLiteral("The report kind %1 is unknown.").arg(kind);
            return nullptr;
        }
        report->ID = item.ID;
        report->Title = search->FieldByName(QStringLiteral("C_NAME")).AsString();
        report->TypeID = kind;
        // What cannot be read leaves the report on its defaults.
        try {
            TReportStream stream(search->FieldByName(QStringLiteral("B_SELECTS")).AsRawBytes());
            report->LoadFromStream(stream);
        } catch (const Exception &) {
        }
        try {
            // FindField gives null for a table without this column; such reports keep their
            // default printer setup and get no handler to store one.
            if (TField *page = search->FindField(QStringLiteral("PRINT_PAGE"))) {
                report->SetPrinterSetup(QString::fromLatin1(page->AsRawBytes()),
                                        search->FieldByName(QStringLiteral("ORIENT")).AsInteger(),
                                        search->FieldByName(QStringLiteral("GRAY")).AsInteger());
                // Attached after the stored values are applied, so loading them cannot write them
                // straight back. The handler keeps a pointer to this manager, which must therefore
                // still exist when it fires.
                report->OnSavePrinterSetup = [this](TBaseReport &sender, const QString &data, int, int) {
                    OnSavePrinterSetings(sender, data);
                };
            }
            if (TField *level = search->FindField(QStringLiteral("EXPAND_LVL"))) {
                report->SetExpandedLevel(level->AsInteger());
                report->OnChangeExpandLevel = [this](TBaseReport &sender, int value) { OnChangeExpandLevel(sender, value); };
            }
        } catch (const Exception &) {
        }
    } else {
        report = std::make_unique<TReportGroup>(viewList);
        report->ID = item.ID;
        report->Title = search->FieldByName(QStringLiteral("C_NAME")).AsString();
        try {
            TReportStream stream(search->FieldByName(QStringLiteral("B_SELECTS")).AsRawBytes());
            report->LoadFromStream(stream);
        } catch (const Exception &) {
        }
    }
    // Handed over once loading is complete; after an earlier return the item stays empty and the
    // next call tries again.
    item.Report = std::move(report);
    return item.Report.get();
}

// Writes the settings once and, if that fails for a reason other than a lock or a read-only table,
// rebuilds the row and tries a second time. False means the settings were not stored.
bool TReportManager::SaveReport(const TBaseReport &report)
{
    TTable *search = EditUserRow(report.ID);
    if (!search)
        return false;
    // Read before the write, since Post or Cancel ends the insert state.
    const bool newCopy = search->State() == dsInsert;
    TReportStream stream;
    report.SaveToStream(stream);
    // The blob into the row in edit mode; the failure's code, none when it was written.
    const auto write = [search, &stream]() -> std::optional<TDbErrorCode> {
        try {
            search->FieldByName(QStringLiteral("B_SELECTS")).SetAsRawBytes(stream.Bytes());
            search->Post();
            return std::nullopt;
        } catch (const EDBEngineError &error) {
            search->Cancel();
            EventLog().WriteLog(error.Message(), EventError);
            return error.ErrorCode();
        }
    };
    const std::optional<TDbErrorCode> failure = write();
    if (!failure)
        return true;
    if (newCopy)
        return false;   // no stored row to build again
    // Another station's lock or a read-only table is no damaged blob: nothing is rebuilt.
    switch (*failure) {
    case TDbErrorCode::RecordLocked:
    case TDbErrorCode::TableBusy:
    case TDbErrorCode::ReadOnly:
    case TDbErrorCode::NeedExclusive:
        return false;
    default:
        // RecreateReportRecord leaves the new row in edit mode, as write() needs. An empty result
        // from write() means success, hence the negation.
        return RecreateReportRecord(*search) && !write();
    }
}

// The record whose settings blob cannot be written is written anew from its key fields, losing
// its settings, and left in edit mode. Under the table lock the replacement is appended before
// the old row goes, so a failure leaves one of the two, never none. The deleted row is packed
// away only when nobody else can have the shared table open.
bool TReportManager::RecreateReportRecord(TTable &table)
{
    // N_ID has to stay first, because the row is found again through values[0]. Columns not
    // listed, printer setup and expand level among them, are not carried over.
    static const char *const keep[] = {"N_ID", "C_NAME", "N_PARENT", "N_TYPE", "C_TRUSTS", "USER_ID"};
    QVariantList values;
    try {
        table.LockTable();
    } catch (const EDBEngineError &error) {
        EventLog().WriteLog(error.Message(), EventError);
        return false;
    }
    // Stays 0 until the new row is posted; the error path uses this to tell whether there is a
    // replacement to take back.
    qint64 replacement = 0;
    try {
        // The values are read before Append, which makes the new blank row the current one.
        for (const char *field : keep)
            values.append(table.FieldByName(QLatin1String(field)).Value());
        const qint64 old = table.RecNo();
        table.Append();
        for (int i = 0; i < values.size(); ++i)
            table.FieldByName(QLatin1String(keep[i])).SetValue(values[i]);
        table.Post();
        replacement = table.RecNo();
        table.SetRecNo(old);
        table.Delete();
    } catch (const EDBEngineError &error) {
        table.Cancel();
        EventLog().WriteLog(error.Message(), EventError);
        if (replacement != 0) {
            // The old row could not go: the replacement goes instead, so the ID stays single.
            try {
                table.SetRecNo(replacement);
                table.Delete();
            } catch (const EDBEngineError &again) {
                EventLog().WriteLog(again.Message(), EventError);
            }
        }
        table.UnlockTable();
        return false;
    }
    table.UnlockTable();
    if (table.Exclusive()) {
        // A failed pack is ignored: the old row is already marked deleted, and packing merely
        // removes it from the file.
        try { table.Pack(); } catch (const EDBEngineError &) {}
    }
    const int reportID = values[0].toInt();
    // The cursor was left at the deleted row and packing may renumber records, so the replacement
    // is found by its ID and not by its record number.
    if (!LocateIn(&table, reportID))
        return false;
    try {
        table.Edit();
    } catch (const EDBEngineError &error) {
        EventLog().WriteLog(error.Message(), EventError);
        return false;
    }
    return true;
}

// False covers the cases where EditUserRow has no row to give. An error while setting or posting,
// such as a title too long for the field, cancels the edit and reaches the caller as an exception.
bool TReportManager::ChangeReportGroup(const QString &title, const QString &trusts, int reportID)
{
    TTable *search = EditUserRow(reportID);
    if (!search)
        return false;
    try {
        SetFittingText(*search, QStringLiteral("C_NAME"), title);
        search->FieldByName(QStringLiteral("C_TRUSTS")).SetAsString(trusts);
        search->Post();
    } catch (const Exception &) {
        search->Cancel();    // never posted later by a refresh
        throw;
    }
    return true;
}

bool TReportManager::RenameReport(int reportID, const QString &title)
{
    TTable *search = GetSearchTable(reportID, false);
    if (!search || !LocateIn(search, reportID))
        return false;
    // Edit() has a try of its own because a refusal here is answered with false, while a failure
    // in the write below is thrown on to the caller.
    try {
        search->Edit();
    } catch (const EDBEngineError &) {
        return false;    // locked by another station: the change is not kept
    }
    try {
        SetFittingText(*search, QStringLiteral("C_NAME"), title);
        search->Post();
    } catch (const Exception &) {
        search->Cancel();    // never posted later by a refresh
        throw;
    }
    return true;
}

void TReportManager::OnSavePrinterSetings(TBaseReport &report, const QString &data)
{
    // Tested before EditUserRow, which could otherwise begin a new copy of the row for a table
    // that has no place for the setup.
    if (!FReportTable || !FReportTable->FindField(QStringLiteral("PRINT_PAGE")))
        return;
    TTable *search = EditUserRow(report.ID, true);
    if (!search)
        return;
    try {
        // Latin-1 here matches fromLatin1 in LoadReport, so the stored bytes come back as the same
        // text.
        search->FieldByName(QStringLiteral("PRINT_PAGE")).SetAsRawBytes(data.toLatin1());
        search->FieldByName(QStringLiteral("ORIENT")).SetAsInteger(report.Orientation());
        search->FieldByName(QStringLiteral("GRAY")).SetAsInteger(report.GrayShading());
        search->Post();
    } catch (const EDBEngineError &error) {
        // The handler is called from the report, so an engine error ends here in the log, with the
        // row released unchanged.
        search->Cancel();
        EventLog().WriteLog(error.Message(), EventError);
    }
}

void TReportManager::OnChangeExpandLevel(TBaseReport &report, int level)
{
    // A table without the column keeps no expand level, and leaving now avoids starting a copy for
    // it.
    if (!FReportTable || !FReportTable->FindField(QStringLiteral("EXPAND_LVL")))
        return;
    // Asks for a refresh first, so the level goes into the row as it now stands in the file; for a
    // user without a copy this begins one that carries the new level.
    TTable *search = EditUserRow(report.ID, true);
    if (!search)
        return;
    try {
        search->FieldByName(QStringLiteral("EXPAND_LVL")).SetAsInteger(level);
        search->Post();
    } catch (const EDBEngineError &error) {
        search->Cancel();
        EventLog().WriteLog(error.Message(), EventError);
    }
}
