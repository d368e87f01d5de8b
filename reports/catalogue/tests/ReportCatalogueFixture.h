/*
 * Puts a small installation on disk for the catalogue tests: personnel groups, users, report
 * records and trust rows are written to database tables, then the data module is started on them.
 * TNumberReport is registered as the report for TestKind, so the stored reports have settings as
 * simple as one number. Tests change data through the module or the append helpers and read the
 * tables back as sets of text, which are compared whole. The report clock is shared state, fixed
 * in SetUp and released in TearDown.
 */
#pragma once
#include "core/tests/AccountsFixture.h"
#include "foundation/KeyGen.h"
#include "foundation/logging.h"
#include "platform/db/tests/DbTestUtil.h"
#include "reports/catalogue/ReportClasses.h"
#include "reports/catalogue/ReportRecordTables.h"
#include "reports/framework/BaseReport.h"
#include "reports/framework/ReportFrame.h"
#include "reports/framework/ReportPeriod.h"
#include "reports/framework/ReportStream.h"
#include "till-config/UserInfo.h"

#include <QDateTime>
#include <QSet>

namespace CatalogueTesting {

// Keeps the program log's lines while it lives.
class TLogLines : public ILogListener {
public:
    // The logger is given this object's own address, so the destructor has to take it out again;
    // it does so while Lines still exists, as members go only after the destructor's body.
    TLogLines() { Logger()->RegisterListener(this); }
    ~TLogLines() override { Logger()->UnregisterListener(this); }
    void OnLog(const QString &text, TLogType) override { Lines << text; }
    QStringList Lines;
};

// The same number goes into the factory registration and into N_TYPE of the fixture's stored
// reports, which ties the two together.
constexpr int TestKind = 10;

// A report kind whose settings are one number; it shows one empty tab in the preview.
class TNumberReport : public TBaseReport {
public:
    using TBaseReport::TBaseReport;
    // Changed means that Number differs from Stored, the value last read or written; setting
    // Number back by hand counts as unchanged again.
    bool GetChanged() override { return Number != Stored; }
    bool Modified() override { return Number != Stored; }
    void ResetChanges() override { Number = Stored; }
    void LoadFromStream(TReportStream &stream) override
    {
        qint32 value = 0;
        // A read that fails gives 0 for both values, so a report loaded from an empty stream is
        // unchanged too.
        Stored = Number = stream.ReadInt32(value) ? value : 0;
    }
    void SaveToStream(TReportStream &stream) const override
    {
        stream.WriteInt32(Number);
        // Saving makes the present number the stored one, so GetChanged turns false afterwards.
        // Stored is mutable because this method is const.
        Stored = Number;
    }
    void GetReport(TReportFrame *frame) override
    {
        if (frame)
            frame->AddReportView(this);
    }
    int Number = 0;
    mutable int Stored = 0;
};

// One row of RESULTS4.DBF. Parent 0 marks a group row, which gets no settings; for other rows
// Number becomes the stored settings. {101, 100, TestKind, 0, "Sales A", {}, 5} is report 101
// below group 100 with the number 5.
struct TRecord {
    int ID, Parent, Type, User;
    QString Name;
    QString Trusts = {};
    qint32 Number = 0;
};

// Personnel groups 1 "Managers" (Anna 1, Bert 2), 2 "Staff" (Carl 3) and 3 "Tills" without a
// navigation bar (Dora 4); report groups 100 "Week" (reports 101 "Sales A", 102 "Sales B"),
// 200 "Month" (201 "Stock") and 300 "Secret" (302 "Hidden"), which only Bert may see. The data
// module is started; Anna (group 1) is the current user.
class CatalogueInstallation : public AccountsTesting::AccountsInstallation {
protected:
    void SetUp() override
    {
        AccountsInstallation::SetUp();
        TallricReportClasses::Register(TestKind, [](TBaseReport *owner, TSelections *viewList) {
            return std::make_unique<TNumberReport>(owner, viewList);
        });
        // A fixed time gives the same result on each run for whatever is derived from the report
        // clock.
        SetReportClock([] { return QDateTime(QDate(2024, 12, 13), QTime(14, 30, 5)); });
        CreateUserTables(Data);
        TPersonnelGroupList::Save(Data, {1, "Managers", "bar", {}, false, false});
        TPersonnelGroupList::Save(Data, {2, "Staff", "bar", {}, false, false});
        TPersonnelGroupList::Save(Data, {3, "Tills", {}, {}, false, false});
        TUserInfoList::Save(Data, {1, "Anna", "pw", "", 1, false});
        TUserInfoList::Save(Data, {2, "Bert", "pw", "", 1, false});
        TUserInfoList::Save(Data, {3, "Carl", "pw", "", 2, false});
        TUserInfoList::Save(Data, {4, "Dora", "pw", "", 3, false});
        CreateResults({{100, 0, 0, 0, "Week", "1"}, {101, 100, TestKind, 0, "Sales A", {}, 5}, {102, 100, TestKind, 0, "Sales B"},
                       {200, 0, 0, 0, "Month", "0"}, {201, 200, TestKind, 0, "Stock"}, {300, 0, 0, 0, "Secret", "0"},
                       {302, 300, TestKind, 0, "Hidden"}});
        // Trust rows name the report groups, not the reports below them: user 1 gets 100 and 200,
        // user 2 gets 100 and 300.
        AppendTrust({{100, 1}, {100, 2}, {200, 1}, {300, 2}});
        Start();
        Module->ResultsPath = Root + "/RESULTS/";
        QDir().mkpath(Module->ResultsPath);
        BeAnna();
        // 400 lies above the highest ID written here, 302, so new records can not collide with
        // these rows.
        KeyGenerator()->GenerateKey(KG_RESULTS4_ID);   // new records follow the fixture's
        KeyGenerator()->AcceptKey(400);
    }
    void TearDown() override
    {
        // The clock is not part of this object and would otherwise stay fixed for the tests that
        // follow.
        SetReportClock({});
        AccountsInstallation::TearDown();
    }
    // Sets the module's user fields directly, without a login. ID and name match the personnel row
    // saved in SetUp.
    void BeAnna()
    {
        Module->CurrentUserID = 1;
        Module->CurrentUserName = QStringLiteral("Anna");
        Module->CurrentUserLevel = 1;
    }

    // Creates both tables but fills only the records, so it has to run before AppendTrust.
    void CreateResults(const QList<TRecord> &rows)
    {
        CreateReportRecordsTable(Data);
        CreateReportTrustTable(Data);
        AppendResults(rows);
    }
    void AppendResults(const QList<TRecord> &rows)
    {
        auto table = DbTest::OpenTable(Data, "RESULTS4.DBF");
        for (const TRecord &row : rows) {
            table->Append();
            table->FieldByName("N_ID").SetAsInteger(row.ID);
            table->FieldByName("N_PARENT").SetAsInteger(row.Parent);
            table->FieldByName("N_TYPE").SetAsInteger(row.Type);
            table->FieldByName("USER_ID").SetAsInteger(row.User);
            table->FieldByName("C_NAME").SetAsString(row.Name);
            table->FieldByName("C_TRUSTS").SetAsString(row.Trusts);
            // The number is written just as TNumberReport::SaveToStream writes it, so
            // LoadFromStream can read it back. Group rows leave B_SELECTS unset.
            if (row.Parent != 0) {
                TReportStream stream;
                stream.WriteInt32(row.Number);
                table->FieldByName("B_SELECTS").SetAsRawBytes(stream.Bytes());
            }
            table->Post();
        }
    }
    void AppendTrust(const QList<std::pair<int, int>> &pairs)
    {
        auto table = DbTest::OpenTable(Data, "TRUSTEDUSERS.DBF");
        for (const auto &[report, user] : pairs) {
            table->Append();
            table->FieldByName("REPORT_ID").SetAsInteger(report);
            table->FieldByName("USER_ID").SetAsInteger(user);
            table->Post();
        }
    }

    // The rows of RESULTS4.DBF as "id/parent/type/user/name".
    QSet<QString> Results()
    {
        // A set makes the comparison independent of row order, but equal rows fall together and
        // can not be counted. Report 101 reads "101/100/10/0/Sales A".
        QSet<QString> rows;
        auto table = DbTest::OpenTable(Data, "RESULTS4.DBF");
        for (table->First(); !table->Eof(); table->Next())
            rows << QStringLiteral("%1/%2/%3/%4/%5")
                        .arg(table->FieldByName("N_ID").AsInteger())
                        .arg(table->FieldByName("N_PARENT").AsInteger())
                        .arg(table->FieldByName("N_TYPE").AsInteger())
                        .arg(table->FieldByName("USER_ID").AsInteger())
                        .arg(table->FieldByName("C_NAME").AsString());
        return rows;
    }
    // The trust rows as "report/user".
    QSet<QString> Trust()
    {
        QSet<QString> rows;
        auto table = DbTest::OpenTable(Data, "TRUSTEDUSERS.DBF");
        for (table->First(); !table->Eof(); table->Next())
            rows << QStringLiteral("%1/%2").arg(table->FieldByName("REPORT_ID").AsInteger()).arg(table->FieldByName("USER_ID").AsInteger());
        return rows;
    }
    // The next record ID the generator hands out (given back).
    int NextKey()
    {
        // GenerateKey alone would leave the key taken; cancelling it lets a test look at the
        // sequence without moving it.
        const int id = KeyGenerator()->GenerateKey(KG_RESULTS4_ID);
        KeyGenerator()->CancelKey();
        return id;
    }
};

} // namespace CatalogueTesting
