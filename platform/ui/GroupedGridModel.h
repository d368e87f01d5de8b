#pragma once
#include <QAbstractTableModel>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

// The rows a grid view shows over a flat source model (any table model; the grid models of the
// program give formatted text as DisplayRole and the raw value as EditRole): data rows grouped by
// one or more columns, group rows that expand and collapse, group footers with summaries, and a
// total footer. Sorting and grouping compare raw values; texts are the source's display texts.
// See docs/report-grid-views.md.

enum class TGridRowKind : quint8 { Data, Group, GroupFooter };

// One row as shown: a source record, a group (node) or a group's footer.
struct TGridRow {
    TGridRowKind Kind = TGridRowKind::Data;
    int Level = 0;   // group rows and footers: the group's level (0 outermost); data rows: the group depth
    int Index = 0;   // data rows: the source row; else the group's node
};

// Roles the grouped model answers besides Qt's.
namespace TGridRole {
constexpr int RowKind = Qt::UserRole + 0x4700;   // TGridRowKind as int
constexpr int Level = RowKind + 1;               // TGridRow::Level
constexpr int Expanded = RowKind + 2;            // group rows: whether they are open
constexpr int SourceRow = RowKind + 3;           // data rows: the source model's row; else -1
} // namespace TGridRole

// How a data row is painted.
enum class TGridRowStyle { Normal, Deleted, Marked };
// When a group shows its footer.
enum class TGridFooterMode { Hidden, WhenExpanded, Always };
enum class TGridSummaryKind { None, Sum, Count, Text };

// What a text hook is told about the cell whose text it may change.
struct TGridTextArgs {
    int Column = 0;
    int SourceRow = -1;               // a group row: the first record of its group
    TGridRowKind Kind = TGridRowKind::Data;
    QVariant Value;                   // the raw value (the source's EditRole)
};
// Changes `text` in place (leaving it alone keeps the source's text).
using TGridTextHook = std::function<void(const TGridTextArgs &args, QString &text)>;

class TGroupedGridModel;

// The rows a summary covers: one group (Node >= 0) or all rows (Node -1, the total footer).
struct TGridSummaryScope {
    const TGroupedGridModel *Model = nullptr;
    int Node = -1;
    int Level = -1;
    int RecordCount() const;
    // The sum of a column's numeric raw values over the rows; Null when none has a value.
    QVariant Sum(int column) const;
};

// A sum, a count or a text of its own in a group footer or the total footer.
struct TGridSummary {
    TGridSummaryKind Kind = TGridSummaryKind::None;
    int Decimals = -1;   // a sum of fractions: decimals shown (-1: 2); whole numbers stay whole
    // The text shown, given the value (the sum or the count; Null for Text): replaces the default.
    std::function<QString(const QVariant &value, const TGridSummaryScope &scope)> Text;
    // 0 and up: each fraction is rounded half away from zero to that many decimals before it is
    // added, so that a sum of amounts shown or billed rounded is the sum of those figures.
    int RoundEach = -1;
};

struct TGridColumnOptions {
    bool Visible = true;
    bool Sortable = true;
    int GroupIndex = -1;            // 0 and up: rows are grouped by this column, lowest outermost
    bool CaptionInGroupRow = true;  // a group row reads "Caption: value" (else the value alone)
    TGridSummary GroupSummary;      // in each group footer
    TGridSummary FooterSummary;     // in the total footer
    TGridTextHook DisplayText;      // the text shown (and printed, and exported without ExportText)
    TGridTextHook ExportText;       // the text exported; an exported cell with a changed text is text
};

class TGroupedGridModel : public QAbstractTableModel {
public:
    using TRowStyleHook = std::function<TGridRowStyle(int sourceRow)>;

    explicit TGroupedGridModel(QObject *parent = nullptr);
    ~TGroupedGridModel() override;

    // The records; not owned. Its changes regroup the rows (expanded groups stay expanded).
    void SetSourceModel(QAbstractItemModel *source);
    QAbstractItemModel *SourceModel() const { return FSource; }

    const TGridColumnOptions &ColumnOptions(int column) const;
    void SetColumnOptions(int column, TGridColumnOptions options);
    // The grouping columns, outermost first.
    const std::vector<int> &GroupColumns() const { return FGroupColumns; }
    int GroupLevelCount() const { return int(FGroupColumns.size()); }
    void SetGroupFooters(TGridFooterMode mode);
    TGridFooterMode GroupFooters() const { return FFooterMode; }
    void SetRowStyle(TRowStyleHook hook);

    // Settings changed inside the bracket regroup once at its end.
    void BeginUpdate();
    void EndUpdate();

    // ---- expanding ----
    // Opens the groups of a level below `level` and closes the others; whether anything changed.
    bool ExpandToLevel(int level);
    void ExpandAll() { ExpandToLevel(GroupLevelCount()); }
    void CollapseAll() { ExpandToLevel(0); }
    // Opens or closes the group of a shown row (with its subgroups when `recursive`).
    void SetExpanded(int row, bool expanded, bool recursive = false);
    bool IsExpanded(int row) const;

    // ---- the rows ----
    const std::vector<TGridRow> &ShownRows() const { return FRows; }
    // The rows as they would be with every group open, the shown ones untouched.
    std::vector<TGridRow> ExpandedRows() const;
    TGridRow RowAt(int row) const;
    // The text of a cell: the source's (through the hooks) on data rows, the summary on footers,
    // the group value on a group row's own column.
    QString CellText(const TGridRow &row, int column, bool forExport = false) const;
    // The raw value of a data cell, the value of a footer's summary, the group's value in its column.
    QVariant CellValue(const TGridRow &row, int column) const;
    // "Caption: value" of a group row.
    QString GroupText(const TGridRow &row, bool forExport = false) const;
    int GroupRecordCount(const TGridRow &row) const;
    bool HasGroupSummaries() const;
    bool HasFooterSummaries() const;
    QString FooterText(int column) const;
    QVariant FooterValue(int column) const;
    Qt::Alignment ColumnAlignment(int column) const;
    QString ColumnCaption(int column) const;
    int SourceColumnCount() const;
    // The records of a group node, in the order shown, or of all rows (node -1).
    std::vector<int> NodeRecords(int node) const;
    // A value of a number type or of a type that converts to a double (Money); a text or a flag
    // is no number. Sums, and exports that keep numbers as numbers, go by this.
    static bool NumberOf(const QVariant &value, double &number);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A column's caption may be replaced (a language change); other header roles stay.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A grouping column orders its groups; any other sortable column the rows within their groups;
    // -1 leaves the rows in the source's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int SortColumn() const { return FSortColumn; }
    Qt::SortOrder SortOrder() const { return FSortOrder; }

private:
    friend struct TGridSummaryScope;
    struct TNode {
        int Parent = -1;
        int Level = 0;
        int First = 0, End = 0;        // its records: FOrder[First .. End)
        int FirstChild = -1, NextSibling = -1;
        bool Expanded = false;
    };
    struct TSum {
        qint64 Whole = 0;              // whole numbers
        qint64 Scaled = 0;             // fractions, in ten-thousandths
        bool Fraction = false;
        bool Any = false;
    };

    void Connect();
    void Disconnect();
    void SourceAboutToChange();
    void SourceChanged();
    void SourceDataChanged(const QModelIndex &from, const QModelIndex &to);
    // Regroups from the source; inside a reset when one is open, else in one of its own.
    void Regroup();
    // A setting changed: regroups now, or at the end of the update bracket.
    void SettingChanged();
    void Build();
    // Remembers the open groups by their values, while the nodes still match the source's rows.
    void KeepOpenGroups();
    void BuildRows();
    void AppendNode(std::vector<TGridRow> &rows, int node, bool all) const;
    QString PathKey(int node) const;
    QVariant SumValue(const TSum &sum) const;
    QString SummaryText(const TGridSummary &summary, int node, int level, int column) const;
    QVariant SummaryValue(const TGridSummary &summary, int node, int column, bool footer) const;
    QVariant SourceValue(int row, int column, int role = Qt::EditRole) const;
    QString SourceText(int row, int column, TGridRowKind kind, bool forExport) const;
    int SumSlot(int column, bool footer) const;

    QPointer<QAbstractItemModel> FSource;
    std::vector<QMetaObject::Connection> FConnections;
    std::vector<TGridColumnOptions> FOptions;
    std::vector<int> FGroupColumns;
    std::vector<Qt::SortOrder> FGroupOrder;     // per grouping column
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
    TGridFooterMode FFooterMode = TGridFooterMode::Hidden;
    TRowStyleHook FRowStyle;
    int FUpdateDepth = 0;
    bool FDirty = false;
    bool FResetOpen = false;

    std::vector<int> FOrder;                    // source rows, grouped and sorted
    std::vector<TNode> FNodes;                  // preorder
    std::vector<int> FTopNodes;
    std::vector<TGridRow> FRows;
    std::vector<int> FShownRowOf;               // source row -> shown row, -1 when hidden
    std::vector<Qt::Alignment> FAlignment;
    // Summary sums: per node and summed column, then the total footer's.
    std::vector<int> FSumColumns;               // columns with a group sum
    std::vector<int> FFooterSumColumns;         // columns with a footer sum
    std::vector<TSum> FNodeSums;                // node * FSumColumns.size() + slot
    std::vector<TSum> FFooterSums;
    QSet<QString> FKeptOpen;                    // the open groups' values, kept across a regroup
    bool FOpenKept = false;                     // FKeptOpen was read before the source changed
};
