// The ticket remark item: the checksum of a remark, the tree gathered from the journal days of the
// period, and the test of tickets against it.
#include "reports/framework/TicketRemarkFilter.h"

#include "reports/framework/BaseReport.h"
#include "reports/framework/FilterView.h"
#include "reports/framework/ProgressDlg.h"
#include "reports/framework/tests/FilterItemsFixture.h"
#include "testing/LogCapture.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace TicketRemarkFilterTests {

using namespace TestSupport;

class TicketRemarks : public FilterItemsFixture {
protected:
    // A journal table with the remark rows given, among product rows.
    static void WriteJournal(const QString &folder, const QString &name, const QStringList &remarks)
    {
        QList<QVariantList> rows;
        for (const QString &remark : remarks)
            rows << QVariantList{N_CODE_PRODUCT, QStringLiteral("Coffee")} << QVariantList{N_CODE_TICKETREMARK, remark};
        WriteFixtureTable(folder, name, {{"N_CODE", ftInteger}, {"C_NAME", ftString, 40}}, rows);
    }
    // The archived journal of a day of May 2024.
    void WriteDay(int day, const QStringList &remarks)
    {
        WriteJournal(Data.GetArchiveFolder(QDate(2024, 5, day)), QStringLiteral("SALEDATA.DBF"), remarks);
    }
    void SetPeriod(int fromDay, int untilDay)
    {
        Period.SetUsed(true);
        Period.SetPeriod(rpNone);
        Period.SetFromDate(ReportDay(2024, 5, fromDay));
        Period.SetUntilDate(ReportDay(2024, 5, untilDay));
    }
    static QString Texts(const QTreeWidget &tree)
    {
        QStringList texts;
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            texts << tree.topLevelItem(i)->text(0);
        return texts.join(u',');
    }
    bool Passes(TTicketRemarkFilter &item, const QString &remark)
    {
        auto ticket = FixtureTicket(1);
        ticket->Remark = remark;
        return item.FilterData(Period, rdSales, TReportRecord(ticket.get()));
    }
};

TEST_F(TicketRemarks, ChecksumIsCrc16OfTheText)
{
    EXPECT_EQ(TTicketRemarkFilter::RemarkValue("abc"), 0x9738);
    EXPECT_EQ(TTicketRemarkFilter::RemarkValue(""), 0);
    EXPECT_EQ(TTicketRemarkFilter::RemarkValue("Table dad"), TTicketRemarkFilter::RemarkValue("Table haa"));
    quint16 crc = 0;
    TTicketRemarkFilter::CalcCRC16("ab", 2, crc);
    TTicketRemarkFilter::CalcCRC16("c", 1, crc);
    EXPECT_EQ(crc, 0x9738) << "folds on from the checksum given";
}

TEST_F(TicketRemarks, TreeHoldsTheRemarksOfThePeriodsDays)
{
    WriteDay(12, {"Terrace", "birthday"});
    WriteDay(13, {"Birthday", "Allergy", "Table dad"});
    WriteDay(14, {"Table haa"});
    // The running business day (15 May) is still in the tills' own tables.
    WriteJournal(DataFolder, "SALE_1.DBF", {"Window"});
    WriteJournal(DataFolder, "SALE_2.DBF", {"Allergy", "Delivery"});

    struct TCase { int from, until; const char *texts; };
    const TCase cases[] = {
        {12, 12, "NOT DEFINED,birthday,Terrace"},
        {13, 12, "NOT DEFINED"},   // reversed: no day
        // Spellings apart only in case give one node, the first met; two remarks of one
        // checksum keep their own nodes.
        {12, 14, "NOT DEFINED,Allergy,birthday,Table dad,Table haa,Terrace"},
        {14, 15, "NOT DEFINED,Allergy,Delivery,Table haa,Window"},
    };
    for (const TCase &c : cases) {
        TTicketRemarkFilter item;
        QTreeWidget tree;
        SetPeriod(c.from, c.until);
        item.LoadView(tree, Period);
        EXPECT_EQ(Texts(tree), c.texts) << c.from << "-" << c.until;
        EXPECT_EQ(FilterTree::TreeTag(tree), 1);
        EXPECT_EQ(FilterTree::NodeData(*tree.topLevelItem(0)), 0);
    }
}

TEST_F(TicketRemarks, TicketsByRemarkChecksum)
{
    WriteDay(13, {"Birthday", "BIRTHDAY", "Table dad"});
    SetPeriod(13, 13);
    TTicketRemarkFilter item;
    QTreeWidget tree;
    item.LoadView(tree, Period);
    // Choose the nodes named, by unchecking the others.
    const auto choose = [&](const QStringList &texts) {
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            tree.topLevelItem(i)->setCheckState(0, texts.contains(tree.topLevelItem(i)->text(0)) ? Qt::Checked : Qt::Unchecked);
        item.SaveView(tree);
    };
    struct TCase { QStringList chosen; const char *expected; };
    const TCase cases[] = {
        // Remarks: none, "Birthday", "BIRTHDAY", "Table dad", "Table haa" (the checksum of "Table dad").
        {{"NOT DEFINED"}, "+----"},
        {{"Birthday"}, "-+---"},
        {{"Table dad"}, "---++"},
        // Two of three chosen are kept as an exclude list of "Birthday": the other spelling passes.
        {{"NOT DEFINED", "Table dad"}, "+-+++"},
        {{"NOT DEFINED", "Birthday", "Table dad"}, "+++++"},   // every node: everything passes
        {{}, "-----"},
    };
    for (const TCase &c : cases) {
        choose(c.chosen);
        QString result;
        for (const char *remark : {"", "Birthday", "BIRTHDAY", "Table dad", "Table haa"})
            result += Passes(item, QString::fromLatin1(remark)) ? u'+' : u'-';
        EXPECT_EQ(result, c.expected) << c.chosen.join(u'/').toStdString();
    }
    int other = 0;
    EXPECT_TRUE(item.FilterData(Period, rdCheck, TReportRecord(&other)));
}

TEST_F(TicketRemarks, MissingDayIsLoggedAndSkipped)
{
    WriteDay(10, {"Early"});
    WriteDay(12, {"Late"});
    LogCapture log;
    TTicketRemarkFilter item;
    QTreeWidget tree;
    SetPeriod(10, 12);
    item.LoadView(tree, Period);
    EXPECT_EQ(Texts(tree), "NOT DEFINED,Early,Late");
    EXPECT_TRUE(log.Text().contains("TTicketRemarkFilter.SetupView - Error: ")) << log.Text().toStdString();
    EXPECT_TRUE(log.Text().contains("110524")) << log.Text().toStdString();
}

TEST_F(TicketRemarks, StoppedScanKeepsWhatWasRead)
{
    WriteDay(10, {"First"});
    WriteDay(11, {"Second"});
    WriteDay(12, {"Third"});
    TTicketRemarkFilter item;
    QTreeWidget tree;
    SetPeriod(10, 12);
    // The user presses the window's button as soon as it shows.
    QMetaObject::invokeMethod(
        &tree, [&tree] { tree.findChild<TProgressDlg *>()->CancelBtn()->click(); }, Qt::QueuedConnection);
    item.LoadView(tree, Period);
    EXPECT_EQ(Texts(tree), "NOT DEFINED,First");
    EXPECT_EQ(FilterTree::TreeTag(tree), 1);
    EXPECT_EQ(tree.findChild<TProgressDlg *>(), nullptr) << "the window is gone with the scan";
}

TEST_F(TicketRemarks, TreeIsBuiltAgainForAnotherPeriod)
{
    WriteDay(12, {"Twelve"});
    WriteDay(13, {"Thirteen"});
    TTicketRemarkFilter item;
    QTreeWidget tree;
    SetPeriod(12, 12);
    item.LoadView(tree, Period);
    tree.topLevelItem(1)->setText(0, QStringLiteral("kept"));
    // A report run for the same period notes it; the tree stays.
    auto ticket = FixtureTicket(1);
    item.FilterData(Period, rdSales, TReportRecord(ticket.get()));
    item.SetupView(tree, Period);
    EXPECT_EQ(Texts(tree), "NOT DEFINED,kept");

    SetPeriod(13, 13);
    item.SetupView(tree, Period);
    EXPECT_EQ(Texts(tree), "NOT DEFINED,Thirteen");
    EXPECT_EQ(item.PeriodFromDate(), ReportDay(2024, 5, 13));
}

} // namespace TicketRemarkFilterTests
