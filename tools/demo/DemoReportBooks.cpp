/*
 * Stores one report book as a small tree: a top row with the name, trust and periods, and under it
 * a row for each report group it holds. The book's ID is drawn first, because the child rows and
 * the trust rows both refer to it. The report groups go by their fixed IDs 10 and 20, so these
 * must stay equal to those in the report records.
 */
#include "tools/demo/DemoReportBooks.h"

#include "foundation/KeyGen.h"
#include "platform/db/Table.h"
#include "reports/catalogue/ReportBooks.h"
#include "reports/framework/ReportPeriod.h"
#include "reports/framework/ReportStream.h"

namespace DemoReportBooksDetail {

// The book's periods: last week, compared with yesterday.
QByteArray BookPeriods()
{
    TReportPeriodArray periods;
    ResetPeriodArray(periods);
    const int presets[] = {rpLastWeek, rpYesterday};
    for (int i = 0; i < 2; ++i) {
        double from = 0, until = 0;
        // A period keeps its preset together with the dates that preset gives at this moment. The
        // order counts: index 0 is the period shown, index 1 the one it is compared with.
        TReportPeriod::GetRangeFromPeriod(presets[i], -1, from, until);
        periods[i].SetUsed(true);
        periods[i].SetPeriod(presets[i]);
        periods[i].SetFromDate(from);
        periods[i].SetUntilDate(until);
    }
    TReportStream stream;
    SavePeriodArray(periods, stream);
    return stream.Bytes();
}

} // namespace DemoReportBooksDetail

void WriteDemoReportBooks(const QString &dataFolder)
{
    using namespace DemoReportBooksDetail;
    CreateReportBooksTable(dataFolder);
    CreateReportBookTrustTable(dataFolder);
    TKeyGen keys(dataFolder);
    int keyDef = 0;
    // An ID is accepted in the counter as soon as it is drawn, before its row is posted.
    auto nextKey = [&] {
        const int id = keys.GenerateKey(QStringLiteral("reportbooks.dbf"), QStringLiteral("SalesDir"), keyDef, QStringLiteral("N_ID"));
        keys.AcceptKey(id);
        return id;
    };
    TTable books;
    books.SetDatabaseName(dataFolder);
    books.SetTableName(QStringLiteral("REPORTBOOKS.DBF"));
    books.Open();
    const int bookID = nextKey();
    // The book itself has parent 0 and group 0; a row below it has the book's ID as parent and a
    // report group in REP_ID. Without periods B_SELECTS is left unset.
    auto append = [&](int id, int parent, int group, const QString &name, const QString &trust, const QByteArray &periods) {
        books.Append();
        books.FieldByName(QStringLiteral("N_ID")).SetAsInteger(id);
        books.FieldByName(QStringLiteral("N_PARENT")).SetAsInteger(parent);
        books.FieldByName(QStringLiteral("REP_ID")).SetAsInteger(group);
        books.FieldByName(QStringLiteral("USER_ID")).SetAsInteger(0);
        books.FieldByName(QStringLiteral("C_NAME")).SetAsString(name);
        books.FieldByName(QStringLiteral("C_TRUSTS")).SetAsString(trust);
        if (!periods.isEmpty())
            books.FieldByName(QStringLiteral("B_SELECTS")).SetAsRawBytes(periods);
        books.Post();
    };
    // The managers' personnel group is 1; the groups are those of the demo's report records.
    append(bookID, 0, 0, QStringLiteral("Weekly figures"), BookTrustText({1}), BookPeriods());
    append(nextKey(), bookID, 10, QString(), QString(), {});
    append(nextKey(), bookID, 20, QString(), QString(), {});
    books.Close();
    keys.Close();

    TTable trust;
    trust.SetDatabaseName(dataFolder);
    trust.SetTableName(QStringLiteral("TRUSTEDRBUSERS.DBF"));
    trust.Open();
    // Both users get a row of their own, beside the trust text for their personnel group in the
    // book's row.
    for (int user : {1, 2}) {
        trust.Append();
        trust.FieldByName(QStringLiteral("RBOOK_ID")).SetAsInteger(bookID);
        trust.FieldByName(QStringLiteral("USER_ID")).SetAsInteger(user);
        trust.Post();
    }
}
