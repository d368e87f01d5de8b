#include "reports/catalogue/ReportClasses.h"

#include "platform/db/DbError.h"
#include "reports/catalogue/BoundSql.h"
#include "platform/db/Query.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/Table.h"
#include "reports/framework/BaseReport.h"

#include <QFileInfo>
#include <array>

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

void TReportTrustList::SaveToDataSet(int reportID, int userID, bool isChecked)
{
    if (IsUserTrusted(userID, reportID) && FUsersTable->Active()) {
        FUsersTable->Refresh();
        const bool found = FUsersTable->Locate(FIdField + QStringLiteral(";USER_ID"), {reportID, userID});
        if (found && !isChecked) {
            FUsersTable->Delete();
        } else if (!found && isChecked) {
            FUsersTable->Append();
            FUsersTable->FieldByName(FIdField).SetAsInteger(reportID);
            FUsersTable->FieldByName(QStringLiteral("USER_ID")).SetAsInteger(userID);
            FUsersTable->Post();
        }
    }
    if (!isChecked && userID != 0)
        DeleteUserReportsFromResults4(reportID, userID);
}

void TReportTrustList::DeleteUserReportsFromResults4(int reportID, int userID)
{
    if (!FRecords || !FRecords->Active())
        return;
    const QString table = SqlQuoteName(QFileInfo(FRecords->FullPath()).fileName());
    if (FCopyOwnsRowsBeneath)
        ExecBoundSql(FRecords->DatabaseName(),
                     QStringLiteral("delete from %1 where (n_id = ? or n_parent = ?) and user_id = ?").arg(table),
                     {reportID, reportID, userID});
    else
        ExecBoundSql(FRecords->DatabaseName(), QStringLiteral("delete from %1 where n_id = ? and user_id = ?").arg(table),
                     {reportID, userID});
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
    try {
        TTable trust;
        trust.SetDatabaseName(salesPath);
        trust.SetTableName(QStringLiteral("TRUSTEDUSERS.DBF"));
        trust.Open();
        TQuery groups;
        groups.SetDatabaseName(salesPath);
        groups.SetSQL(QStringLiteral("select n_id, c_trusts from %1 where n_parent = 0 and user_id = 0").arg(SqlQuoteName(QStringLiteral("RESULTS4.DBF"))));
        groups.Open();
        for (groups.First(); !groups.Eof(); groups.Next()) {
            if (!GroupTrustsPersonnelGroup(groups.Fields(1).AsString(), groupID))
                continue;
            trust.Append();
            trust.FieldByName(QStringLiteral("USER_ID")).SetAsInteger(userID);
            trust.FieldByName(QStringLiteral("REPORT_ID")).SetAsInteger(groups.Fields(0).AsLargeInt());
            trust.Post();
        }
    } catch (const EDBEngineError &error) {
        return error.Message();
    }
    return QString();
}

void TReportTrustList::DeleteUser(int userID, const QString &salesPath)
{
    ExecBoundSql(salesPath, QStringLiteral("delete from %1 where user_id = ?").arg(SqlQuoteName(QStringLiteral("RESULTS4.DBF"))), {userID});
}

QString TReportTrustList::ChangeUser(int userID, int groupID, const QString &salesPath)
{
    DeleteUser(userID, salesPath);
    ExecBoundSql(salesPath, QStringLiteral("delete from %1 where user_id = ?").arg(SqlQuoteName(QStringLiteral("TRUSTEDUSERS.DBF"))), {userID});
    return SaveNewUser(groupID, userID, salesPath);
}
