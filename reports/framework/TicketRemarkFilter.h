#pragma once
#include "reports/framework/FilterItem.h"

#include <QSet>
#include <QString>

class TTable;
class TTicket;

// FilterID 23: the ticket remarks, the free texts the tills attach to a ticket. A remark stands
// in the value list as the CRC-16 of its text (its Windows-1252 bytes); 0 is the empty remark,
// the tree's "NOT DEFINED". The tree offers the remarks met in the journal days of the report
// period, one node per spelling without regard to case, and is built again when the period moves.
class TTicketRemarkFilter : public TFilterItem {
public:
    TTicketRemarkFilter() : TFilterItem(23) {}

    // Scans every day of the period (archive folders; the running business day from the tills'
    // live tables) with a progress window that can stop it. A day that cannot be read is logged
    // and skipped; a stopped scan keeps what it read.
    void SetupView(QTreeWidget &view, const TReportPeriod &period) override;
    // Notes the period; tests tickets and passes every other datum.
    bool FilterData(const TReportPeriod &period, int dataType, const TReportRecord &data) override;
    bool FilterSaleData(const TTicket &ticket) const;

    // Adds the remark nodes of one journal table (rows of code 64).
    void SetupSelectorView(QTreeWidget &view, TTable &dayTable);
    // Sorts the tree, puts "NOT DEFINED" first and marks the tree filled.
    void FinishSetupSelectorView(QTreeWidget &view);

    // Folds `count` bytes into `crc` (CRC-16/ARC: reflected polynomial 0x8005, start 0, no final XOR).
    static void CalcCRC16(const char *text, qsizetype count, quint16 &crc);
    // The value of a remark: the checksum of its text, 0 for an empty one.
    static qint32 RemarkValue(const QString &remark);

    double PeriodFromDate() const { return FPeriodFromDate; }
    double PeriodUntilDate() const { return FPeriodUntilDate; }

private:
    void ScanDay(QTreeWidget &view, double day);
    void ScanTable(QTreeWidget &view, const QString &folder, const QString &tableName);

    double FPeriodFromDate = 0;
    double FPeriodUntilDate = 0;
    double FNotedUntil = -1;   // the period's stored last day when FPeriodUntilDate was taken
    QSet<QString> FRemarks;   // the tree's remarks, case-folded
};
