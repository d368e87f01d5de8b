/*
 * Filters sale tickets by their remark and fills the tree from which remarks are chosen. SetupView
 * walks the days of the period; ScanDay picks the tables of a day, ScanTable opens each one and
 * SetupSelectorView adds its remarks, after which FinishSetupSelectorView orders the tree. Tree
 * nodes and tickets are compared by checksum, so both must go through RemarkValue. The noted
 * period dates are shared by the filtering and the tree.
 */
#include "reports/framework/TicketRemarkFilter.h"

#include "core/DravikData.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/DayNumber.h"
#include "foundation/EventsLog.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/CodePage.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "reports/framework/BaseReport.h"
#include "reports/framework/FilterView.h"
#include "reports/framework/ProgressDlg.h"
#include "reports/framework/ReportPeriod.h"
#include "reports/framework/TillDayTables.h"
#include "tickets/JournalTicket.h"
#include "tickets/TicketConsts.h"

#include <QDir>
#include <QTreeWidget>
#include <array>
#include <cmath>

namespace TicketRemarkDetail {

constexpr std::array<quint16, 256> MakeCrcTable()
{
    std::array<quint16, 256> table{};
    // Each entry is the effect of one byte, worked out in eight single-bit steps. 0xA001 is 0x8005
    // with its bits reversed, as the low bit is handled first; entry 1 comes to 0xC0C1.
    for (unsigned n = 0; n < 256; ++n) {
        quint16 value = quint16(n);
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? quint16((value >> 1) ^ 0xA001) : quint16(value >> 1);
        table[n] = value;
    }
    return table;
}

constexpr std::array<quint16, 256> CrcTable = MakeCrcTable();

const char *const RemarkJournalTable = "SALEDATA.DBF";

} // namespace TicketRemarkDetail

using namespace TicketRemarkDetail;

void TTicketRemarkFilter::CalcCRC16(const char *text, qsizetype count, quint16 &crc)
{
    // The low byte of the checksum, mixed with the next text byte, picks the entry, and the high
    // byte moves down. Starting from 0, the single byte 0x41 gives 0x30C0. As `crc` carries on, a
    // text may be folded in pieces.
    for (qsizetype i = 0; i < count; ++i)
        crc = quint16(CrcTable[(crc ^ quint8(text[i])) & 0xFF] ^ (crc >> 8));
}

qint32 TTicketRemarkFilter::RemarkValue(const QString &remark)
{
    if (remark.isEmpty())
        return 0;
    // The bytes the tills wrote: the journal's code page. A character it cannot hold (a table of
    // another code page) is taken as UTF-8, the same way on both sides of the comparison.
    QByteArray bytes;
    if (!TCodePage::Windows1252().Encode(remark, bytes))
        bytes = remark.toUtf8();
    quint16 crc = 0;
    CalcCRC16(bytes.constData(), bytes.size(), crc);
    return crc;
}

bool TTicketRemarkFilter::FilterData(const TReportPeriod &period, int dataType, const TReportRecord &data)
{
    // Asked for every ticket of a run: the last day is worked out again only when the period's
    // dates changed, since it asks the clock.
    const double from = std::floor(period.FromDate());
    if (from != FPeriodFromDate || period.StoredUntilDate() != FNotedUntil) {
        FPeriodFromDate = from;
        FNotedUntil = period.StoredUntilDate();
        FPeriodUntilDate = std::floor(period.GetUntilDate());
    }
    // Data other than sales leaves the pointer null and so passes the filter.
    const TTicket *ticket = dataType == rdSales ? data.As<TTicket>() : nullptr;
    return !ticket || FilterSaleData(*ticket);
}

bool TTicketRemarkFilter::FilterSaleData(const TTicket &ticket) const
{
    // Without a value list the checked state alone decides. With one, a checked filter keeps the
    // listed remarks and an unchecked one keeps all the others.
    if (!HasValueList())
        return FChecked;
    return InList(RemarkValue(ticket.Remark)) == FChecked;
}

void TTicketRemarkFilter::SetupView(QTreeWidget &view, const TReportPeriod &period)
{
    using namespace FilterTree;
    const double from = std::floor(period.FromDate());
    const double until = std::floor(period.GetUntilDate());
    // A tag other than 0 marks a tree that is already filled. Resetting it when the dates differ
    // forces the rebuild below; otherwise the costly scan is skipped.
    if (from != FPeriodFromDate || until != FPeriodUntilDate)
        SetTreeTag(view, 0);
    if (TreeTag(view) != 0)
        return;
    view.clear();
    FRemarks.clear();
    FPeriodFromDate = from;
    FPeriodUntilDate = until;
    FNotedUntil = period.StoredUntilDate();

    TProgressDlg progress(&view);
    progress.setWindowTitle(Translate(QStringLiteral("Gathering report data")));
    progress.StartProgress(qMax(0, int(std::lround(until - from))));
    // Both ends are whole day numbers and both are scanned: 100 to 102 reads three days. Stop is
    // looked at after each day, and a stopped scan still goes on to finish the tree.
    for (double day = from; day <= until; ++day) {
        ScanDay(view, day);
        progress.IncProgress(ProgramDateText(DayNumberToDateTime(day).date()));
        if (progress.GetStop())
            break;
    }
    progress.hide();
    FinishSetupSelectorView(view);
}

void TTicketRemarkFilter::ScanDay(QTreeWidget &view, double day)
{
    // A day that is no longer live has a single journal table in its own archive folder.
    if (!TillDayTables::IsLiveDay(day)) {
        ScanTable(view, DravikSettings().GetArchiveFolder(DayNumberToDate(qint64(day))), QString::fromLatin1(RemarkJournalTable));
        return;
    }
    // The running business day is still in each till's own table.
    const QDir folder(DravikSettings().DataPath);
    const QStringList tables = folder.entryList({QStringLiteral("SALE_*.DBF")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : tables)
        ScanTable(view, folder.path(), name);
}

void TTicketRemarkFilter::ScanTable(QTreeWidget &view, const QString &folder, const QString &tableName)
{
    // The remarks read before a failure stay in the tree.
    QString failure;
    // Declared outside the try block because the handler still needs the table to word the
    // failure. The exception ends here, so the scan goes on with the next table or day.
    TTable table;
    try {
        table.SetDatabaseName(folder);
        table.SetTableName(tableName);
        table.SetReadOnly(true);
        if (table.Exists()) {
            table.Open();
            SetupSelectorView(view, table);
        } else {
            failure = CanNotText(QStringLiteral("read ") + QDir(folder).filePath(tableName), QStringLiteral("The table does not exist."));
        }
    } catch (const Exception &error) {
        failure = TillDayTables::ReadFailureText(table, tableName, error.Message());
    }
    if (failure.isEmpty())
        return;
    const QString text = QStringLiteral("TTicketRemarkFilter.SetupView - Error: ") + failure;
    EventLog().WriteLog(text, 1);
    Logger()->LogError(text);
}

void TTicketRemarkFilter::SetupSelectorView(QTreeWidget &view, TTable &dayTable)
{
    const TField &code = dayTable.FieldByName(QStringLiteral("N_CODE"));
    const TField &name = dayTable.FieldByName(QStringLiteral("C_NAME"));
    QString remark;
    for (dayTable.First(); !dayTable.Eof(); dayTable.Next()) {
        if (code.AsInteger() != N_CODE_TICKETREMARK)
            continue;
        // Trimmed as the journal reads a ticket's remark, so that both give the same checksum.
        name.ReadString(remark);
        const QString text = remark.trimmed();
        // The folded text serves only to spot duplicates; the node keeps the spelling met first.
        // After "Late", a row "late " is trimmed, folds to the same key and is skipped.
        const QString key = text.toCaseFolded();
        if (FRemarks.contains(key))
            continue;
        FRemarks.insert(key);
        FilterTree::SetBold(*FilterTree::AddValueNode(view, nullptr, text, RemarkValue(text)));
    }
}

void TTicketRemarkFilter::FinishSetupSelectorView(QTreeWidget &view)
{
    // Sorting comes before the "NOT DEFINED" node is added, so that it is not sorted in among the
    // remarks. It is then taken out and put back at the top; its value 0 is what RemarkValue gives
    // for an empty remark.
    FilterTree::SortTree(view);
    QTreeWidgetItem *none = FilterTree::AddNode(view, nullptr, Translate(QStringLiteral("NOT DEFINED")), 0, FilterTree::ntValue);
    FilterTree::SetBold(*none);
    view.insertTopLevelItem(0, view.takeTopLevelItem(view.indexOfTopLevelItem(none)));
    FilterTree::FinishTree(view, false);
}
