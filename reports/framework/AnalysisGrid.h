/*
 * Lays out an analysis cube as grid columns and fills the rows from its cells. SetupView adds the
 * bands and columns and records which record position belongs to which value, period and crossed
 * item; FillReportData then walks the grouping and detail headers, looks up the matching cells and
 * writes them to those positions. MakeReportGroups turns the hidden key columns into the grid's
 * grouping, and BeforeExport and AfterExport swap their text hooks around an export. SetupView
 * therefore has to run first, and the later calls need the same view. Settings, headers, script
 * and cube are held by raw pointer and must stay alive and unchanged until the fill is done.
 */
#pragma once
#include "foundation/LanguageManager.h"
#include "platform/report/ReportGridView.h"
#include "platform/script/Script.h"
#include "reports/framework/BaseReport.h"
#include "reports/framework/DimensionHeader.h"
#include "platform/ui/GridWaitCursor.h"
#include "reports/framework/ReportFilter.h"
#include "reports/framework/ReportSettings.h"
#include "reports/framework/ReportValue.h"
#include "reports/framework/TimeHeader.h"

#include <QList>
#include <QSet>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace AnalysisGridDetail {

// Written to a column's AlternateCaption, this is how ForGroupColumns tells group columns from the
// others.
inline const QString GroupColumnMark = QStringLiteral(":");
inline constexpr const char *Groups1Band = "GROUPS_1";
inline constexpr const char *Groups2Band = "GROUPS_2";

// Float sits outside the switch results, so a value that matches no enumerator is treated as Float
// too.
inline TReportColumnKind KindOf(TReportColumnSetup::TValueType type)
{
    switch (type) {
    case TReportColumnSetup::Integer: return TReportColumnKind::Integer;
    case TReportColumnSetup::DateTime: return TReportColumnKind::DateTime;
    case TReportColumnSetup::Text: return TReportColumnKind::Text;
    case TReportColumnSetup::Float: break;
    }
    return TReportColumnKind::Float;
}

// A group or total footer of a value: its sum by the value's total format, or its fixed text.
inline TGridSummary SummaryOf(const TReportValue &value, const std::optional<TReportColumnTotal> &total)
{
    // With no total set the column gets an empty summary, which is different from a total with an
    // empty fixed text.
    if (!total)
        return {};
    const TReportColumnTotal t = *total;
    // The hook keeps a pointer to the value but a copy of the total: the caller's setup dies when
    // its function returns, while the value has to live as long as the view asks for texts.
    const TReportValue *v = &value;
    // A fixed text wins over a sum. Kind None without a text gives a blank text summary.
    if (t.Kind == TReportColumnTotal::None || !t.FixedText.isEmpty())
        return {TGridSummaryKind::Text, -1, [text = t.FixedText](const QVariant &, const TGridSummaryScope &) { return text; }};
    return {TGridSummaryKind::Sum, -1, [v, t](const QVariant &sum, const TGridSummaryScope &) { return v->TotalText(t, sum); }};
}

} // namespace AnalysisGridDetail

// The script text of a report's chosen values that are no published cell value, each function
// once, also when two lists name it.
inline QString ReportValuesScript(const TReportSettings &settings)
{
    QString text;
    // Names are compared in lower case: "Margin" in the cell list and "MARGIN" in the comparison
    // list yield one function, the one met first.
    QSet<QString> taken;
    for (const TReportValueList *list : {&settings.CelValueList, &settings.RefValueList, &settings.ComValueList})
        for (const TReportValue *value : *list)
            if (value && !value->IsProperty && !taken.contains(value->Name.toLower())) {
                taken.insert(value->Name.toLower());
                text += value->Func + QStringLiteral("\n\n");
            }
    // The empty main block completes the script, even when no function was added.
    return text + QStringLiteral("\nbegin\nend.");
}

// The grid page of an analysis cube: hidden group bands "GROUPS_1" and "GROUPS_2" that group the
// rows, the label band of the rows' header, and value bands per crossed item, period and
// comparison, filled from the cells of the cube (published values or functions of the report's
// script). The grid borrows the report's settings, headers, script and cube for one fill; its
// text hooks ask the report through a shared handle that the report clears when it goes.
//
// A columns cell counts into "TOTAL" unless a shown cell above it already does, so a record reached
// through its item and its groups is added once; a row with no cell under any column gets none
// there either (a script sees nil). With the groups' items in groups, the group chain of each item
// groups its rows: a group cell's own pass would list its items' sums a second time.
template <class TCell, class TNode>
class TAnalysisGrid {
public:
    // The settings, the three headers and the script are used without a null check, so they must
    // be set. Root may be null, which gives a grid without rows, and without a Filter there is one
    // period with no title. A header that plays no part is passed with ViewType 0, not as null.
    struct TSources {
        const TReportSettings *Settings = nullptr;
        std::array<TDimensionHeader *, 3> Headers{};   // grouped, detailed, crossed
        const TNode *Root = nullptr;
        const TReportFilter *Filter = nullptr;          // the owner's: periods and their titles
        TScript *Script = nullptr;
        // Also a band for a columns cell no record reached.
        bool EmptyColumns = false;
        // The "TOTAL" sum cells before they are shown (the financial kind makes shares of them).
        std::function<void(TCell &sum, int refID)> FinishTotal;
        // A combination that received no record leaves its value cell empty (no script runs).
        bool SkipMissingCells = false;
        // With both set, each row becomes a run of rows, the k-th showing the k-th part (shift)
        // of every cell; the run ends with the last row any of its cells has a part for.
        std::function<TCell *(TCell *cell, int k)> ShiftOf;
        std::function<int(const TCell *cell)> ShiftCount;
        // The header of the grid page's group columns, for their texts: 0 grouped, 1 detailed.
        std::shared_ptr<std::array<TDimensionHeader *, 3> *> Self;
        // Group footers and the footer shown whatever the settings' row totals say.
        bool FootersAlways = false;
        // A value whose columns under "TOTAL" and "Values" are made hidden (they still get values).
        std::function<bool(const TReportValue &value)> HiddenValue;
        // Last word on a label cell of a row, by the column's caption (translated).
        std::function<void(const QString &caption, QVariant &value)> LabelValue;
    };

    // Takes over the sources and does nothing else; no column exists until SetupView.
    explicit TAnalysisGrid(TSources sources) : S(std::move(sources)) {}

    void SetupView(TReportGridView &view);
    void FillReportData(TReportGridView &view);
    void MakeReportGroups(TReportGridView &view) const;
    void BeforeExport(TReportGridView &view) const;
    void AfterExport(TReportGridView &view) const;
    // View column indexes: the label columns first, then the value columns in the order they were
    // added. The hidden group columns are not among them.
    const std::vector<int> &ColumnsList() const { return FColumnsList; }
    // Between 1 and 7, and settled by SetupView; until then it reads 1.
    int PeriodCount() const { return FPeriodCount; }

    // The caption of the item of `header` whose key is `key` among its groups (among all items
    // when the header shows items only); empty when there is none.
    static QString GroupCaption(const TDimensionHeader *header, const QVariant &key);
    // The text hook of a group column: captions on group rows; in exports on every row.
    static TGridTextHook GroupText(const std::weak_ptr<std::array<TDimensionHeader *, 3> *> &self, int header,
                                   bool forExport);

private:
    // Ties a view column to what fills it. Column is also the position in the record, Period picks
    // the cell, and Function is the script function, or -1 for a published value.
    struct TValueColumn {
        const TReportValue *Value = nullptr;
        int Column = 0;
        int Period = 0;
        bool Comparison = false;
        int Function = -1;
    };
    // The value columns under one crossed item. Cell is null for the total block and for the
    // single block used without a crossed header; InTotal says whether the block's cells are added
    // to the total.
    struct TValueBlock {
        const TDimensionCell *Cell = nullptr;
        bool Total = false;
        bool InTotal = false;
        std::vector<TValueColumn> Columns;
    };
    using TCells = std::array<TCell *, 7>;

    void SetupGroupBand(TReportGridView &view, const char *caption, int depth, std::vector<int> &columns, int header);
    void SetupValueBlock(TReportGridView &view, int parentBand, TValueBlock &block);
    void AddValueColumn(TReportGridView &view, int band, const TReportValue &value, TValueBlock &block, int period,
                        bool comparison, bool mayHide = false);
    // Fills one row; with `shift` >= 0 from the shift-th part of each cell. Whether any cell of
    // the row has a part after `shift`.
    bool FillReportRow(QVariantList &record, const TDimensionCell &row, QList<TDimensionCell *> &groups2,
                       int shift = -1);
    void FillValueBlock(QVariantList &record, const TValueBlock &block, const TCells &cells);
    QVariant CellValue(const TValueColumn &column, const TCells &cells);
    template <class F>
    void ForGroupColumns(TReportGridView &view, F &&apply) const;

    TSources S;
    std::vector<int> FGroup1Columns, FGroup2Columns, FColumnsList;
    // Tags and captions run parallel to the front of FColumnsList: entry i describes the label
    // column FColumnsList[i].
    std::vector<QChar> FLabelTags;
    std::vector<QString> FLabelCaptions;
    // False when no chosen label was found and one description column stands in for them.
    bool FLabelsChosen = false;
    // In display order, with the total block at the end; FillReportRow relies on that order.
    std::vector<TValueBlock> FBlocks;
    int FPeriodCount = 1;
    // The cube node of the group being filled. The row filter and FillReportRow read it, and it is
    // null outside a fill.
    const TNode *FGroupNode = nullptr;
};

template <class TCell, class TNode>
QString TAnalysisGrid<TCell, TNode>::GroupCaption(const TDimensionHeader *header, const QVariant &key)
{
    // A row without a group key gets no caption, and the header is not searched.
    if (!header || !key.isValid() || key.isNull())
        return {};
    int index = -1;
    const TDimensionCell *cell = header->FindItemByGroup(key, index);
    return cell ? cell->Caption() : QString();
}

template <class TCell, class TNode>
TGridTextHook TAnalysisGrid<TCell, TNode>::GroupText(const std::weak_ptr<std::array<TDimensionHeader *, 3> *> &self,
                                                     int header, bool forExport)
{
    // The hook may outlive both this object and the report, so it holds the weak handle and no
    // pointer to either.
    return [self, header, forExport](const TGridTextArgs &args, QString &text) {
        // On screen, rows other than group rows keep the text the grid gave them.
        if (!forExport && args.Kind != TGridRowKind::Group)
            return;
        // Two things can be gone here: the handle itself, or the pointer inside it that the report
        // clears. Either way the caption comes out empty.
        const auto headers = self.lock();
        const TDimensionHeader *h = headers && *headers ? (**headers)[std::size_t(header)] : nullptr;
        if (forExport) {
            // In an export the hook meets data rows as well, so a value that is no whole number
            // gives an empty text instead of a search.
            bool whole = false;
            const qint64 key = args.Value.toLongLong(&whole);
            text = whole && args.Value.isValid() && !args.Value.isNull() ? GroupCaption(h, key) : QString();
            return;
        }
        text = GroupCaption(h, args.Value);
    };
}

template <class TCell, class TNode>
void TAnalysisGrid<TCell, TNode>::SetupGroupBand(TReportGridView &view, const char *caption, int depth,
                                                 std::vector<int> &columns, int header)
{
    // Emptied before the depth test, so a second setup without grouping does not keep old column
    // indexes.
    columns.clear();
    if (depth <= 0)
        return;
    // The band is hidden: its columns carry keys for grouping, and the reader sees the captions on
    // the group rows.
    const int band = view.AddBand({.Caption = QString::fromLatin1(caption), .Visible = false, .Fixed = true,
                                   .Alignment = Qt::AlignLeft | Qt::AlignVCenter});
    const TGridTextHook groupText = GroupText(S.Self, header, false);
    for (int level = 0; level < depth; ++level) {
        const int column = view.AddColumn({.Caption = QString::number(level),
                                           .AlternateCaption = AnalysisGridDetail::GroupColumnMark,
                                           .Kind = TReportColumnKind::Integer, .Width = 20, .Band = band,
                                           .Sortable = false});
        TGridColumnOptions options = view.ColumnOptions(column);
        options.DisplayText = groupText;
        // The column's caption is a bare level number such as "0", which would mean nothing in a
        // group row.
        options.CaptionInGroupRow = false;
        view.SetColumnOptions(column, options);
        columns.push_back(column);
    }
}

// Adds the column of one value and notes in the block how to fill it. The block keeps the address
// of the value, so the settings' value lists must not change before the fill.
template <class TCell, class TNode>
void TAnalysisGrid<TCell, TNode>::AddValueColumn(TReportGridView &view, int band, const TReportValue &value,
                                                 TValueBlock &block, int period, bool comparison, bool mayHide)
{
    TReportColumnSetup setup;
    value.SetupColumn(setup);
    TReportGridColumn column{.Caption = setup.Caption, .Kind = AnalysisGridDetail::KindOf(setup.ValueType),
                             .DisplayFormat = setup.DisplayFormat, .Alignment = setup.Alignment, .Band = band};
    // Without a positive width the column keeps the grid's default.
    if (setup.Width > 0)
        column.Width = setup.Width;
    // A hidden column is still added and filled, so positions and sums do not depend on what is
    // shown.
    if (mayHide && S.HiddenValue && S.HiddenValue(value))
        column.Visible = false;
    const int index = view.AddColumn(column);
    TGridColumnOptions options = view.ColumnOptions(index);
    options.GroupSummary = AnalysisGridDetail::SummaryOf(value, setup.GroupTotal);
    options.FooterSummary = AnalysisGridDetail::SummaryOf(value, setup.FooterTotal);
    // Values of type '@' go through TimeText; the cell keeps its raw value, so sums still work on
    // that.
    if (value.DataType == u'@')
        options.DisplayText = [](const TGridTextArgs &args, QString &text) { text = TReportValue::TimeText(args.Value); };
    view.SetColumnOptions(index, options);
    FColumnsList.push_back(index);
    // The script function is looked up once per column rather than per cell, so the script must
    // already hold its functions when SetupView runs.
    block.Columns.push_back({&value, index, period, comparison, value.IsProperty ? -1 : S.Script->FindFunction(value.Name)});
}

// Adds the columns of one block. With three periods that means bands for periods 0, 1 and 2,
// followed by comparison bands 1 and 2.
template <class TCell, class TNode>
void TAnalysisGrid<TCell, TNode>::SetupValueBlock(TReportGridView &view, int parentBand, TValueBlock &block)
{
    const TReportSettings &s = *S.Settings;
    // With a single period there is nothing to compare, so the values sit directly under the
    // parent band and the reference and comparison lists are not used.
    if (FPeriodCount < 2) {
        for (const TReportValue *value : s.CelValueList)
            AddValueColumn(view, parentBand, *value, block, 0, false, true);
        return;
    }
    for (int period = 0; period < FPeriodCount; ++period) {
        const QString title = S.Filter ? S.Filter->GetReportPeriod(period).Title() : QString();
        const int band = view.AddBand({.Caption = title, .Parent = parentBand});
        // The main period shows the cell values, the reference periods their own list.
        for (const TReportValue *value : period == 0 ? s.CelValueList : s.RefValueList)
            AddValueColumn(view, band, *value, block, period, false, block.Total);
    }
    // Leaves before the comparison bands are made, which would otherwise stand empty.
    if (s.ComValueList.Count() == 0)
        return;
    // Starts at 1 because each of these periods is set against period 0.
    for (int period = 1; period < FPeriodCount; ++period) {
        const int band = view.AddBand(
            {.Caption = Translate(QStringLiteral("Range comparison")) + u' ' + QString::number(period), .Parent = parentBand});
        for (const TReportValue *value : s.ComValueList)
            AddValueColumn(view, band, *value, block, period, true);
    }
}

// Builds the layout and the bookkeeping for the fill. The lists are emptied first, but the view is
// not, so a repeated setup needs a view without the earlier columns.
template <class TCell, class TNode>
void TAnalysisGrid<TCell, TNode>::SetupView(TReportGridView &view)
{
    const TReportSettings &s = *S.Settings;
    FColumnsList.clear();
    FLabelTags.clear();
    FLabelCaptions.clear();
    FBlocks.clear();
    FLabelsChosen = false;
    view.SetGroupFooters(s.RowShowSubtotal || S.FootersAlways ? TGridFooterMode::Always : TGridFooterMode::Hidden);
    view.SetShowFooter(s.RowShowTotal || S.FootersAlways);

    TDimensionHeader &groups = *S.Headers[0];
    TDimensionHeader &rows = *S.Headers[1];
    TDimensionHeader &crossed = *S.Headers[2];
    // No group column when the header is off, one when it shows items alone, since the item itself
    // is then the group, and otherwise one per group level.
    const int d1 = groups.ViewType == 0 ? 0 : groups.ViewLevel() == vlItems ? 1 : groups.GroupDepth();
    SetupGroupBand(view, AnalysisGridDetail::Groups1Band, d1, FGroup1Columns, 0);
    int d2 = 0;
    if (rows.ViewType != 0 && rows.ViewLevel() != vlItems) {
        d2 = rows.GroupDepth();
        // The setting can make the grouping shallower but not deeper: with a depth of 4, a level
        // of 2 gives 2, while 0 or 9 leaves 4.
        if (s.GroupLevel > 0 && s.GroupLevel < d2)
            d2 = s.GroupLevel;
    }
    SetupGroupBand(view, AnalysisGridDetail::Groups2Band, d2, FGroup2Columns, 1);

    if (rows.ViewType != 0) {
        const int band = view.AddBand({.Caption = Translate(rows.Class().Name()), .Fixed = true,
                                       .Alignment = Qt::AlignLeft | Qt::AlignVCenter});
        // Tested once here; for a time header the range column needs a text hook of its own.
        const bool time = dynamic_cast<const TTimeHeader *>(&rows) != nullptr;
        for (int label : s.DetailLabelList) {
            const TCellProperty *property = rows.Class().GetValueProperty(label);
            // A label the header's class doesn't know is passed over and gets no column.
            if (!property)
                continue;
            const QChar type = property->DataType;
            const int index = view.AddColumn(
                {.Caption = Translate(property->Caption), .Tag = type.unicode(),
                 .Kind = type == u'I' || type == u'R' ? TReportColumnKind::Integer : TReportColumnKind::Text,
                 .Alignment = Qt::AlignLeft, .Width = property->Width > 0 ? property->Width : 100, .Band = band});
            if (type == u'R' && time) {
                // The slot's key sorts; its range is what the user reads.
                const std::weak_ptr<std::array<TDimensionHeader *, 3> *> self = S.Self;
                TGridColumnOptions options = view.ColumnOptions(index);
                options.DisplayText = [self](const TGridTextArgs &args, QString &text) {
                    const auto headers = self.lock();
                    // Index 1 is the detailed header. It is fetched again on each call because the
                    // report may have cleared the handle since the setup.
                    const auto *header = headers && *headers ? dynamic_cast<const TTimeHeader *>((**headers)[1]) : nullptr;
                    bool whole = false;
                    args.Value.toLongLong(&whole);
                    text = header && whole ? header->GetRangeViewValue(args.Value) : QString();
                };
                view.SetColumnOptions(index, options);
            }
            FColumnsList.push_back(index);
            FLabelTags.push_back(type);
            FLabelCaptions.push_back(Translate(property->Caption));
        }
        // At this point FColumnsList holds label columns and nothing else, so it being empty means
        // that no label was found. The test has to stay ahead of the value blocks.
        FLabelsChosen = !FColumnsList.empty();
        if (!FLabelsChosen) {
            FColumnsList.push_back(view.AddColumn(
                {.Caption = Translate(QStringLiteral("Description")), .Tag = u'A', .Width = 200, .Band = band}));
            FLabelTags.push_back(u'A');
            FLabelCaptions.push_back(Translate(QStringLiteral("Description")));
        }
    }

    // The upper bound matches the seven slots of TCells; a count of 0 becomes 1 and a count of 9
    // becomes 7.
    FPeriodCount = std::clamp(S.Filter ? S.Filter->GetRefCount() : 1, 1, 7);
    if (crossed.ViewType != 0) {
        // Cells that got a band so far. A cell passed over below is not entered, so it can't keep
        // the items under it out of the total.
        QSet<const TDimensionCell *> shown;
        int index = 0;
        for (crossed.First(index); !crossed.Eof(index); crossed.Next(index)) {
            const TDimensionCell *cell = crossed.Items(index);
            // A negative key index marks a cell that no record reached.
            if (cell->KeyIndex < 0 && !S.EmptyColumns)
                continue;
            shown.insert(cell);
            TValueBlock block;
            block.Cell = cell;
            block.InTotal = true;
            // Climbs the group chain. If group G is shown before its item A, G counts and A does
            // not; if G has no band, A counts itself. The second condition ends the climb at a
            // cell that is its own group.
            for (const TDimensionCell *up = cell->GroupCell; up && up != cell; up = up->GroupCell)
                if (shown.contains(up)) {
                    block.InTotal = false;
                    break;
                }
            SetupValueBlock(view, view.AddBand({.Caption = cell->Caption()}), block);
            FBlocks.push_back(std::move(block));
        }
        // Added after the item blocks on purpose: the fill sums up block by block, so the total
        // must come when the others are done.
        if (s.ColShowTotal) {
            TValueBlock block;
            block.Total = true;
            SetupValueBlock(view, view.AddBand({.Caption = Translate(QStringLiteral("TOTAL"))}), block);
            FBlocks.push_back(std::move(block));
        }
    } else {
        // Without a crossed header one block takes the values. With several periods the period
        // bands have parent -1, so they stand at the top level and no "Values" band is made.
        TValueBlock block;
        SetupValueBlock(view, FPeriodCount < 2 ? view.AddBand({.Caption = Translate(QStringLiteral("Values"))}) : -1,
                        block);
        FBlocks.push_back(std::move(block));
    }
}

// Walks the grouping header outside and the detail header inside, and appends one record per row,
// or a run of records when cells have parts. Needs the columns of SetupView.
template <class TCell, class TNode>
void TAnalysisGrid<TCell, TNode>::FillReportData(TReportGridView &view)
{
    if (!S.Root)
        return;
    TDimensionHeader &groups = *S.Headers[0];
    TDimensionHeader &rows = *S.Headers[1];
    // A grouping header that is on but has no cells is handled as if there were no grouping.
    const bool grouped = groups.ViewType != 0 && groups.Count() > 0;
    const bool itemsOnly = groups.ViewLevel() == vlAll;
    const int rowsLevel = rows.ViewLevel();
    const int groupLevel = S.Settings->GroupLevel;
    // Comes before the first cell is computed, as the script functions are called while rows are
    // filled.
    S.Script->StartRun();

    QList<TDimensionCell *> group1, group2;
    QVariantList record;
    int groupedIndex = 0;
    if (grouped)
        groups.First(groupedIndex);
    // Without grouping the condition holds by itself and the break at the end of the body stops
    // the loop after one pass.
    while (!grouped || !groups.Eof(groupedIndex)) {
        TDimensionCell *groupCell = grouped ? groups.Items(groupedIndex) : nullptr;
        if (groupCell && itemsOnly && groupCell->GroupLevel > 0) {
            groups.Next(groupedIndex);
            continue;
        }
        group1.clear();
        // Collects the keys for the hidden columns: the item alone when the header shows items,
        // otherwise its chain of groups.
        if (groupCell) {
            if (groups.ViewLevel() == vlItems)
                group1 << groupCell;
            else
                groupCell->GetGroupsList(group1);
        }
        // Without grouping the rows hang under node 0 of the root. A group with a negative index
        // has no node, and its rows are skipped.
        const int nodeIndex = groupCell ? groupCell->KeyIndex : 0;
        FGroupNode = nodeIndex >= 0 ? S.Root->Item(nodeIndex) : nullptr;
        if (FGroupNode) {
            // Keeps the walk to rows that have data under the current group. It reads FGroupNode
            // and is therefore set before First and taken off again after the loop.
            rows.OnCellValid = [this, rowsLevel, groupLevel](const TDimensionCell &cell) {
                if (cell.KeyIndex < 0)
                    return false;
                // When the rows are groups, items drop out, and so do groups below the chosen
                // level: with a level of 2, levels 1 and 2 stay while 0 and 3 go. In the other
                // views items alone pass.
                if (rowsLevel == vlGroups) {
                    if (cell.GroupLevel == 0 || (groupLevel > 0 && cell.GroupLevel > groupLevel))
                        return false;
                } else if (cell.GroupLevel != 0) {
                    return false;
                }
                // The row has cube data somewhere, but it must have some under this group.
                return FGroupNode->Item(cell.KeyIndex) != nullptr;
            };
            int detailIndex = 0;
            for (rows.First(detailIndex); !rows.Eof(detailIndex); rows.Next(detailIndex)) {
                const TDimensionCell &row = *rows.Items(detailIndex);
                const bool shifts = S.ShiftOf && S.ShiftCount;
                // A shift of -1 stands for whole cells and gives one row. Otherwise it counts up
                // from 0: with cells of 3 parts and 1 part the run has three rows, and with no
                // parts at all there is still one.
                for (int shift = shifts ? 0 : -1;; ++shift) {
                    record.clear();
                    // Resizing after the clear leaves invalid values, so a column nobody writes
                    // stays blank instead of showing the previous row.
                    record.resize(view.RecordColumnCount());
                    // A chain shorter than the columns repeats its last group: two groups A and B
                    // over three columns give A, B, B, so the row still has a key on each level.
                    for (std::size_t i = 0; i < FGroup1Columns.size(); ++i)
                        if (!group1.isEmpty())
                            record[FGroup1Columns[i]] = group1.value(qsizetype(i), group1.last())->KeyValue();
                    const bool more = FillReportRow(record, row, group2, shift);
                    view.AppendRecord(record);
                    if (!shifts || !more)
                        break;
                }
            }
            rows.OnCellValid = nullptr;
        }
        if (!grouped)
            break;
        groups.Next(groupedIndex);
    }
    FGroupNode = nullptr;
}

template <class TCell, class TNode>
bool TAnalysisGrid<TCell, TNode>::FillReportRow(QVariantList &record, const TDimensionCell &row,
                                                QList<TDimensionCell *> &groups2, int shift)
{
    if (!FGroup2Columns.empty()) {
        // GetGroupsList is not a const method, hence the cast on the row.
        const_cast<TDimensionCell &>(row).GetGroupsList(groups2);
        for (std::size_t i = 0; i < FGroup2Columns.size(); ++i)
            if (!groups2.isEmpty())
                record[FGroup2Columns[i]] = groups2.value(qsizetype(i), groups2.last())->KeyValue();
    }
    // Label columns come first in FColumnsList, value columns after them.
    for (std::size_t i = 0; i < FLabelTags.size(); ++i) {
        QVariant &value = record[FColumnsList[i]];
        // Range labels carry the key, which the column's text hook turns into readable text; the
        // description column takes the caption, and other labels take the stored value at the same
        // position.
        if (FLabelTags[i] == u'R')
            value = row.KeyValue();
        else if (!FLabelsChosen)
            value = row.Caption();
        else
            value = row.Values.value(qsizetype(i));
        // Runs last, so it sees the value chosen above and can replace it.
        if (S.LabelValue)
            S.LabelValue(FLabelCaptions[i], value);
    }

    // Without a detail header the cube still has that level, with its data under index 0. The node
    // may be null, in which case the cells below come out null too.
    const TNode *rowNode = FGroupNode->Item(S.Headers[1]->ViewType == 0 ? 0 : row.KeyIndex);
    TCells cells{};
    bool more = false;
    // Loads the cells of one node for the seven periods; a missing node clears them, so nothing is
    // carried over from the block before.
    const auto cellsOf = [&](const TNode *node) {
        for (int r = 0; r < 7; ++r) {
            TCell *cell = node ? node->Value(r) : nullptr;
            if (shift >= 0 && cell) {
                // The whole cell is asked for its count before it is replaced by its part. With 3
                // parts, shift 1 reports more (3 > 2) and shift 2 does not (3 > 3). Periods that
                // are not shown cannot lengthen the run.
                more = more || (r < FPeriodCount && S.ShiftCount(cell) > shift + 1);
                cell = S.ShiftOf(cell, shift);
            }
            cells[std::size_t(r)] = cell;
        }
    };
    if (S.Headers[2]->ViewType == 0) {
        cellsOf(rowNode);
        for (const TValueBlock &block : FBlocks)
            FillValueBlock(record, block, cells);
        return more;
    }
    // Local to the row, so each row, or each part of a shifted row, starts its total at nothing.
    std::array<TCell, 7> sums;
    // A pointer stays null until a cell has been added for that period, so a total over no cells
    // is treated as missing and not as zero.
    TCells sumPointers{};
    for (const TValueBlock &block : FBlocks) {
        // Reached after the item blocks, when the sums are complete; FinishTotal may still alter
        // them before they are shown.
        if (block.Total) {
            for (int r = 0; r < FPeriodCount; ++r)
                if (sumPointers[std::size_t(r)] && S.FinishTotal)
                    S.FinishTotal(sums[std::size_t(r)], r);
            FillValueBlock(record, block, sumPointers);
            continue;
        }
        const int keyIndex = block.Cell->KeyIndex;
        // A column that no record reached has a negative index and gets null cells.
        cellsOf(rowNode && keyIndex >= 0 ? rowNode->Item(keyIndex) : nullptr);
        FillValueBlock(record, block, cells);
        if (block.InTotal)
            for (int r = 0; r < FPeriodCount; ++r)
                if (TCell *cell = cells[std::size_t(r)]) {
                    // With shifts the cells are already parts here, so the total of the k-th row
                    // adds up the k-th parts.
                    sums[std::size_t(r)].Add(cell);
                    sumPointers[std::size_t(r)] = &sums[std::size_t(r)];
                }
    }
    return more;
}

// Computes one grid cell from the period cells of its block, through a published property or a
// script call.
template <class TCell, class TNode>
QVariant TAnalysisGrid<TCell, TNode>::CellValue(const TValueColumn &column, const TCells &cells)
{
    const TReportValue &value = *column.Value;
    if (column.Comparison) {
        // A comparison column is filled by a script function written for comparing; other values
        // leave it blank.
        if (value.IsProperty || !value.IsComparison)
            return {};
        // The function receives the cell of period 0 first and the cell of the compared period
        // second; either may be nil.
        return S.Script
            ->Call(column.Function,
                   {TScriptValue::FromObject(cells[0]), TScriptValue::FromObject(cells[std::size_t(column.Period)])})
            .ToVariant();
    }
    TCell *cell = cells[std::size_t(column.Period)];
    // Applies to plain values; the comparisons handled above still call their script when a cell
    // is missing.
    if (!cell && S.SkipMissingCells)
        return {};
    if (value.IsProperty)
        return value.GetProperty(cell);
    return S.Script->Call(column.Function, {TScriptValue::FromObject(cell)}).ToVariant();
}

// Writes the block's values to the record; the view's column index serves as the position, so the
// record must already have its full size.
template <class TCell, class TNode>
void TAnalysisGrid<TCell, TNode>::FillValueBlock(QVariantList &record, const TValueBlock &block, const TCells &cells)
{
    for (const TValueColumn &column : block.Columns)
        record[column.Column] = CellValue(column, cells);
}

// Gives the hidden columns one running group index. With two columns from the grouping header and
// one from the rows they get 0, 1 and 2, so the grouping header stays outermost.
template <class TCell, class TNode>
void TAnalysisGrid<TCell, TNode>::MakeReportGroups(TReportGridView &view) const
{
    int groupIndex = 0;
    for (const std::vector<int> *columns : {&FGroup1Columns, &FGroup2Columns})
        for (int column : *columns)
            view.SetGroupColumn(column, groupIndex++);
}

// Applies a change to the options of the marked group columns and tells it which header they
// belong to: 1 for the rows' groups, 0 for the grouping header. Options are read, changed and
// written back, so settings the change doesn't touch survive.
template <class TCell, class TNode>
template <class F>
void TAnalysisGrid<TCell, TNode>::ForGroupColumns(TReportGridView &view, F &&apply) const
{
    for (int column = 0; column < view.RecordColumnCount(); ++column) {
        if (view.Column(column).AlternateCaption != AnalysisGridDetail::GroupColumnMark)
            continue;
        const bool rows = std::find(FGroup2Columns.begin(), FGroup2Columns.end(), column) != FGroup2Columns.end();
        TGridColumnOptions options = view.ColumnOptions(column);
        apply(options, rows ? 1 : 0);
        view.SetColumnOptions(column, options);
    }
}

// Call before an export and pair it with AfterExport. An exported row stands on its own, so the
// captions move from the group rows to the text of each row.
template <class TCell, class TNode>
void TAnalysisGrid<TCell, TNode>::BeforeExport(TReportGridView &view) const
{
    ForGroupColumns(view, [this](TGridColumnOptions &options, int header) {
        options.DisplayText = nullptr;
        options.ExportText = GroupText(S.Self, header, true);
    });
}

// Puts the screen hook back; without it the group rows would go on without their captions after an
// export.
template <class TCell, class TNode>
void TAnalysisGrid<TCell, TNode>::AfterExport(TReportGridView &view) const
{
    ForGroupColumns(view, [this](TGridColumnOptions &options, int header) {
        options.ExportText = nullptr;
        options.DisplayText = GroupText(S.Self, header, false);
    });
}
