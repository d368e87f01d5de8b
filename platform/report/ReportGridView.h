#pragma once
#include "platform/ui/GridView.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

// The kinds of values a report's column holds.
enum class TReportColumnKind { Text, Integer, Float, DateTime };

struct TReportGridColumn {
    QString Caption = {};
    QString AlternateCaption = {};     // a mark a report finds its columns by (":" on grouping columns)
    int Tag = 0;                   // the report's own number for the column
    TReportColumnKind Kind = TReportColumnKind::Text;
    // Numbers: a FormatFloat pattern ("0.00;-0.00; " shows 0 as a blank); date-times: a
    // FormatDateTime pattern ("dd/mm/yy"). Empty: the value's default text.
    QString DisplayFormat = {};
    Qt::Alignment Alignment = {};  // none: numbers right, the rest left
    int Width = 100;               // pixels
    int Band = -1;                 // the band it stands under (AddBand)
    bool Visible = true;
    bool Sortable = true;
};

// The grid view a report fills in the preview window: one tab, its own records (no model needed),
// typed columns written by report patterns, bands, grouping, footers and text hooks of
// TGridView. Printing: BuildGridViewReport; exports: GridExport::Write.
//
//     view->SetCaption(report.Title);
//     const int account = view->AddColumn({.Caption = Translate("ACCOUNT"), .Width = 300});
//     const int debet = view->AddColumn({.Caption = Translate("DEBET"), .Kind = TReportColumnKind::Float,
//                                        .DisplayFormat = "0.00;-0.00; "});
//     view->SetSummaries(debet, TGridSummaryKind::Sum, TGridSummaryKind::Sum);
//     view->BeginFill();
//     view->AppendRecord({"100 Sales", 12.5});
//     view->EndFill();
//     view->ExpandToLevel(report.ExpandedLevel());
class TReportGridView : public TGridView {
public:
    explicit TReportGridView(QWidget *parent = nullptr);
    ~TReportGridView() override;

    // The tab's caption: the report's title.
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &caption) { FCaption = caption; }

    // ---- columns ----
    int AddColumn(const TReportGridColumn &column);
    int RecordColumnCount() const;
    const TReportGridColumn &Column(int column) const;
    // The first column with that tag; -1 when none.
    int ColumnByTag(int tag) const;
    // Sums or counts in the group footers and in the total footer, written with `format` (a
    // FormatFloat pattern; empty: the column's display format).
    void SetSummaries(int column, TGridSummaryKind groups, TGridSummaryKind footer, const QString &format = {});
    // The text of a value in a column, by the column's kind and display format.
    QString ValueText(int column, const QVariant &value) const;

    // ---- records ----
    // Records added or changed between BeginFill and EndFill regroup the view once at the end.
    void BeginFill();
    void EndFill();
    void ClearRecords();
    // Appends a record (missing values are Null); answers its number.
    int AppendRecord(const QVariantList &values = {});
    // Shows `count` records read on demand instead of copies: `valueOf(record, column)` gives a
    // cell's raw value whenever the view needs it (a report whose own list holds the values shows
    // them without a second copy). They come before any appended record, SetValue leaves them as
    // they are, and ClearRecords lets them go.
    void SetRecordSource(int count, std::function<QVariant(int record, int column)> valueOf);
    void SetValue(int record, int column, const QVariant &value);
    QVariant Value(int record, int column) const;
    int RecordCount() const;

private:
    class TRecords;
    std::unique_ptr<TRecords> FRecords;
    QString FCaption;
};
