#include "reports/catalogue/ReportClasses.h"

#include "foundation/DBQUtils.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "reports/framework/BaseReport.h"

#include <array>
#include <vector>

namespace ReportClassesDetail {

std::array<TReportClassFactory, TallricReportClasses::KindCount> &Classes()
{
    static std::array<TReportClassFactory, TallricReportClasses::KindCount> classes;
    return classes;
}

const char *const TypeNames[TallricReportClasses::KindCount] = {
    "Sales report", "Financial report", "Perconnel report", "Exploitation report", "Detail report",
    "Stock report", "Rep. cards report", "Entrances report", "Deleted products report",
    "Annulated products report", "Returned products report"};

void OpenIn(TTable &table, const QString &folder, const QString &name)
{
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.Open();
}

// Stages the deletion of every row of `userID` (USER_ID).
void StageRowsOfUser(TTable &table, int userID, TTableChange &change)
{
    TField &user = table.FieldByName(QStringLiteral("USER_ID"));
    for (table.First(); !table.Eof(); table.Next())
        if (user.AsInteger() == userID)
            change.Delete(table, table.RecNo());
}

} // namespace ReportClassesDetail

void TallricReportClasses::Register(int kind, TReportClassFactory factory)
{
    if (IsKind(kind))
        ReportClassesDetail::Classes()[size_t(kind)] = std::move(factory);
}

bool TallricReportClasses::IsRegistered(int kind)
{
    return IsKind(kind) && bool(ReportClassesDetail::Classes()[size_t(kind)]);
}

std::unique_ptr<TBaseReport> TallricReportClasses::Create(int kind, TBaseReport *owner, TSelections *viewList)
{
    return IsRegistered(kind) ? ReportClassesDetail::Classes()[size_t(kind)](owner, viewList) : nullptr;
}

QString TallricReportClasses::TypeName(int kind)
{
    return IsKind(kind) ? QString::fromLatin1(ReportClassesDetail::TypeNames[kind]) : QString();
}

// --- TReportTrustList ---------------------------------------------------------------------------

TReportTrustList::TReportTrustList(const QString &database)
    : TReportTrustList(database, QStringLiteral("TRUSTEDUSERS.DBF"), QStringLiteral("REPORT_ID"), QStringLiteral("RESULTS4.DBF"))
{
}

TReportTrustList::TReportTrustList(const QString &database, const QString &trustTable, const QString &idField,
                                   const QString &recordsTable)
    : FIdField(idField)
{
    FUsersTable = std::make_unique<TTable>();
    FUsersTable->SetDatabaseName(database);
    FUsersTable->SetTableName(trustTable);
    FRecords = std::make_unique<TTable>();
    FRecords->SetDatabaseName(database);
    FRecords->SetTableName(recordsTable);
    try {
        FRecords->Open();
        FRecords->SetIndexName(QStringLiteral("USER_ID"));
        FRecords->SetRange({0}, {0});
        for (FRecords->First(); !FRecords->Eof(); FRecords->Next())
            FTrusts.insert(FRecords->FieldByName(QStringLiteral("N_ID")).AsInteger(), {});
        FRecords->CancelRange();
    } catch (const EDBEngineError &error) {
        FLoadError = error.Message();
        FRecords.reset();
        FTrusts.clear();
    }
    try {
        FUsersTable->Open();
        // One pass over the trust rows instead of a range per record.
        TField &report = FUsersTable->FieldByName(FIdField);
        TField &user = FUsersTable->FieldByName(QStringLiteral("USER_ID"));
        for (FUsersTable->First(); !FUsersTable->Eof(); FUsersTable->Next()) {
            const auto trust = FTrusts.find(report.AsInteger());
            if (trust != FTrusts.end())
                trust->insert(user.AsInteger());
        }
    } catch (const EDBEngineError &error) {
        if (FLoadError.isEmpty())
            FLoadError = error.Message();
        FUsersTable->Close();
        for (auto &users : FTrusts)
            users.clear();
    }
}

TReportTrustList::~TReportTrustList() = default;

bool TReportTrustList::IsUserTrusted(int userID, int reportID) const
{
    const auto trust = FTrusts.constFind(reportID);
    return trust != FTrusts.constEnd() && trust->contains(userID);
}

bool TReportTrustList::LoadTrust(int reportID)
{
    if (FTrusts.contains(reportID))
        return true;
    if (!FRecords || !FRecords->Active())
        return false;
    FRecords->Refresh();
    if (!FRecords->Locate(QStringLiteral("N_ID;USER_ID"), {reportID, 0}))
        return false;
    QSet<int> users;
    if (FUsersTable->Active()) {
        FUsersTable->Refresh();
        TField &report = FUsersTable->FieldByName(FIdField);
        TField &user = FUsersTable->FieldByName(QStringLiteral("USER_ID"));
        for (FUsersTable->First(); !FUsersTable->Eof(); FUsersTable->Next())
            if (report.AsInteger() == reportID)
                users.insert(user.AsInteger());
    }
    FTrusts.insert(reportID, users);
    return true;
}

void TReportTrustList::ToggleTrustedUser(int reportID, int userID, bool value)
{
    if (LoadTrust(reportID) && value)
        FTrusts[reportID].insert(userID);
}

void TReportTrustList::BeginChange()
{
    FChange = std::make_unique<TTableChange>(QStringLiteral("report trust"));
}

void TReportTrustList::CommitChange()
{
    if (!FChange)
        return;
    const std::unique_ptr<TTableChange> change = std::move(FChange);
    change->Commit();
    if (FRecords && FRecords->Active())
        FRecords->Refresh();
}

void TReportTrustList::CancelChange()
{
    FChange.reset();
}

void TReportTrustList::InOneChange(const std::function<void()> &writes)
{
    BeginChange();
    try {
        writes();
        CommitChange();
    } catch (...) {
        CancelChange();
        throw;
    }
}

void TReportTrustList::StageNewRecordTrust(int reportID, const QList<int> &userIDs, TTableChange &change)
{
    if (userIDs.isEmpty())
        return;
    if (!FUsersTable->Active())
        FUsersTable->Open();   // unreadable: the record is refused with the reason, not left untrusted
    QSet<int> users;
    for (const int user : userIDs) {
        if (users.contains(user))
            continue;
        users.insert(user);
        FUsersTable->Append();
        StageOrCancel(*FUsersTable, change, [&] {
            FUsersTable->FieldByName(FIdField).SetAsInteger(reportID);
            FUsersTable->FieldByName(QStringLiteral("USER_ID")).SetAsInteger(user);
        });
    }
    change.AfterCommit([this, reportID, users] { FTrusts[reportID].unite(users); });
}

void TReportTrustList::StageRecordTrustDelete(int reportID, TTableChange &change)
{
    if (!FUsersTable->Active()) {
        try {
            FUsersTable->Open();
        } catch (const EDBEngineError &) {
            if (!FUsersTable->Exists())
                return;   // no trust table: no trust rows to take along
            throw;
        }
    }
    FUsersTable->Refresh();
    TField &record = FUsersTable->FieldByName(FIdField);
    for (FUsersTable->First(); !FUsersTable->Eof(); FUsersTable->Next())
        if (record.AsInteger() == reportID)
            change.Delete(*FUsersTable, FUsersTable->RecNo());
    change.AfterCommit([this, reportID] { FTrusts.remove(reportID); });
}

void TReportTrustList::SaveToDataSet(int reportID, int userID, bool isChecked)
{
    // The trust row and the user's copies that go with it are one change, or part of the one
    // under way.
    TTableChange own(QStringLiteral("trust of user %1 in record %2").arg(userID).arg(reportID));
    TTableChange &change = FChange ? *FChange : own;
    if (IsUserTrusted(userID, reportID) && FUsersTable->Active()) {
        FUsersTable->Refresh();
        const bool found = FUsersTable->Locate(FIdField + QStringLiteral(";USER_ID"), {reportID, userID});
        if (found && !isChecked) {
            change.Delete(*FUsersTable);
        } else if (!found && isChecked) {
            FUsersTable->Append();
            StageOrCancel(*FUsersTable, change, [&] {
                FUsersTable->FieldByName(FIdField).SetAsInteger(reportID);
                FUsersTable->FieldByName(QStringLiteral("USER_ID")).SetAsInteger(userID);
            });
        }
    }
    if (!isChecked && userID != 0)
        StageUserCopiesDelete(reportID, userID, change);
    if (FChange)
        return;
    own.Commit();
    if (FRecords && FRecords->Active())
        FRecords->Refresh();
}

void TReportTrustList::StageUserCopiesDelete(int reportID, int userID, TTableChange &change)
{
    if (!FRecords || !FRecords->Active())
        return;
    TTable &records = *FRecords;
    records.Refresh();
    TField &id = records.FieldByName(QStringLiteral("N_ID"));
    TField &parent = records.FieldByName(QStringLiteral("N_PARENT"));
    TField &user = records.FieldByName(QStringLiteral("USER_ID"));
    for (records.First(); !records.Eof(); records.Next())
        if (user.AsInteger() == userID && (id.AsInteger() == reportID || (FCopyOwnsRowsBeneath && parent.AsInteger() == reportID)))
            change.Delete(records, records.RecNo());
}

void TReportTrustList::DeleteUserReportsFromResults4(int reportID, int userID)
{
    TTableChange change(QStringLiteral("copies of user %1 of record %2").arg(userID).arg(reportID));
    StageUserCopiesDelete(reportID, userID, change);
    change.Commit();
    if (FRecords && FRecords->Active())
        FRecords->Refresh();
}

bool TReportTrustList::GroupTrustsPersonnelGroup(const QString &trusts, int personnelGroupID)
{
    if (personnelGroupID < 1 || personnelGroupID > 64)
        return false;
    bool ok = false;
    const qint64 mask = trusts.trimmed().toLongLong(&ok);
    return ok && (quint64(mask) >> (personnelGroupID - 1)) & 1U;
}

QString TReportTrustList::SaveNewUser(int groupID, int userID, const QString &salesPath)
{
    return WriteUserTrust(userID, groupID, salesPath, false);
}

QString TReportTrustList::WriteUserTrust(int userID, int groupID, const QString &salesPath, bool replace)
{
    try {
        TTable records, trust;
        ReportClassesDetail::OpenIn(records, salesPath, QStringLiteral("RESULTS4.DBF"));
        ReportClassesDetail::OpenIn(trust, salesPath, QStringLiteral("TRUSTEDUSERS.DBF"));
        // The user's copies and trust rows going and the new trust rows are one change. The base
        // rows (user 0) are never the user's copies.
        TTableChange change(QStringLiteral("report trust of user %1").arg(userID));
        TField &id = records.FieldByName(QStringLiteral("N_ID"));
        TField &parent = records.FieldByName(QStringLiteral("N_PARENT"));
        TField &user = records.FieldByName(QStringLiteral("USER_ID"));
        TField &trusts = records.FieldByName(QStringLiteral("C_TRUSTS"));
        std::vector<int> groups;
        for (records.First(); !records.Eof(); records.Next()) {
            if (replace && userID != 0 && user.AsInteger() == userID)
                change.Delete(records, records.RecNo());
            else if (parent.AsInteger() == 0 && user.AsInteger() == 0 && GroupTrustsPersonnelGroup(trusts.AsString(), groupID))
                groups.push_back(id.AsInteger());
        }
        if (replace)
            ReportClassesDetail::StageRowsOfUser(trust, userID, change);
        for (int group : groups) {
            trust.Append();
            StageOrCancel(trust, change, [&] {
                trust.FieldByName(QStringLiteral("USER_ID")).SetAsInteger(userID);
                trust.FieldByName(QStringLiteral("REPORT_ID")).SetAsInteger(group);
            });
        }
        change.Commit();
    } catch (const Exception &error) {
        return error.Message();
    }
    return QString();
}

void TReportTrustList::DeleteUser(int userID, const QString &salesPath)
{
    if (userID == 0)
        return;   // the base rows are nobody's copies
    TTable records;
    ReportClassesDetail::OpenIn(records, salesPath, QStringLiteral("RESULTS4.DBF"));
    TTableChange change(QStringLiteral("copies of user %1").arg(userID));
    ReportClassesDetail::StageRowsOfUser(records, userID, change);
    change.Commit();
}

QString TReportTrustList::ChangeUser(int userID, int groupID, const QString &salesPath)
{
    return WriteUserTrust(userID, groupID, salesPath, true);
}
