// The sales report's grid: the cube as grouped rows with value bands per columns cell, period and
// comparison, the report script of its values, and the group columns' texts in exports.
#include "reports/catalogue/Sales.h"

#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "platform/report/ReportGridView.h"
#include "platform/report/ReportSettings.h"
#include "platform/script/Script.h"
#include "reports/catalogue/SaleDim.h"
#include "reports/catalogue/SalesCell.h"
#include "reports/framework/DimensionHeader.h"
#include "reports/framework/ReportFilter.h"
#include "reports/framework/ReportFrame.h"
#include "reports/framework/ReportSettings.h"
#include "reports/framework/TimeHeader.h"
#include "tickets/TicketTrace.h"

#include <QGuiApplication>
#include <QSet>
#include <QTime>

namespace SalesGridDetail {

const QString GroupColumnMark = QStringLiteral(":");
const char *const Groups1Band = "GROUPS_1";
const char *const Groups2Band = "GROUPS_2";

// The wait cursor while the grid is made, taken back on every way out.
class TGridWaitCursor {
public:
    TGridWaitCursor()
    {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TGridWaitCursor()
    {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QGuiApplication::restoreOverrideCursor();
    }
};

TReportColumnKind KindOf(TReportColumnSetup::TValueType type)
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
TGridSummary SummaryOf(const TReportValue &value, const std::optional<TReportColumnTotal> &total)
{
    if (!total)
        return {};
    const TReportColumnTotal t = *total;
    const TReportValue *v = &value;
    if (t.Kind == TReportColumnTotal::None || !t.FixedText.isEmpty())
        return {TGridSummaryKind::Text, -1, [text = t.FixedText](const QVariant &, const TGridSummaryScope &) { return text; }};
    return {TGridSummaryKind::Sum, -1, [v, t](const QVariant &sum, const TGridSummaryScope &) { return v->TotalText(t, sum); }};
}

// The sum cells of a row's "TOTAL" block, one per period.
struct TTotalCells {
    std::array<TSalesCell, 7> Cells;
    std::array<TSalesCell *, 7> Pointers{};
};

} // namespace SalesGridDetail

using namespace SalesGridDetail;

bool TSalesReport::PrepareScripts()
{
    if (!FScript)
        FScript = std::make_unique<TScript>();
    QString text;
    // A function is declared once, also when two chosen values name it.
    QSet<QString> taken;
    for (const TReportValueList *list : {&FSaleSettings->CelValueList, &FSaleSettings->RefValueList,
                                         &FSaleSettings->ComValueList})
        for (const TReportValue *value : *list)
            if (value && !value->IsProperty && !taken.contains(value->Name.toLower())) {
                taken.insert(value->Name.toLower());
                text += value->Func + QStringLiteral("\n\n");
            }
    text += QStringLiteral("\nbegin\nend.");
    FScript = std::make_unique<TScript>();
    FScript->SetName(Title.isEmpty() ? QStringLiteral("Sales report") : Title);
    FScript->SetFormatSettings(ReportSettings::Formatting());
    FScript->RegisterClass(TSalesCell::Published());
    if (FScript->Compile(text))
        return true;
    MessageBoxes::ShowError(FScript->Error().Message + QStringLiteral(" at ") + FScript->Error().Position(),
                            MessageBoxes::CancelButton);
    return false;
}

void TSalesReport::GetReport(TReportFrame *frame)
{
    if (!frame)
        return;
    TGridWaitCursor wait;
    const bool compiled = PrepareScripts();
    TReportGridView *view = frame->AddReportView(this);
    if (!compiled || !FSales)
        return;
    view->BeginFill();
    view->ClearRecords();
    SetupView(*view);
    FillReportData(view);
    // Grouping by the group columns of both bands, the outer groups first.
    int groupIndex = 0;
    for (const std::vector<int> *columns : {&FGroup1Columns, &FGroup2Columns})
        for (int column : *columns)
            view->SetGroupColumn(column, groupIndex++);
    if (!FColumnsList.empty())
        view->Rows().sort(FColumnsList.front(), Qt::AscendingOrder);
    view->EndFill();
    frame->ExpandView(view, ExpandedLevel());
    TRACE(QStringLiteral("END grid filling : ") + QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
}

void TSalesReport::SetupGroupBand(TReportGridView &view, const char *caption, int depth, std::vector<int> &columns,
                                  int header)
{
    columns.clear();
    if (depth <= 0)
        return;
    const int band = view.AddBand({.Caption = QString::fromLatin1(caption), .Visible = false, .Fixed = true,
                                   .Alignment = Qt::AlignLeft | Qt::AlignVCenter});
    const TGridTextHook groupText = GroupText(header, false);
    for (int level = 0; level < depth; ++level) {
        const int column = view.AddColumn({.Caption = QString::number(level), .AlternateCaption = GroupColumnMark,
                                           .Kind = TReportColumnKind::Integer, .Width = 20, .Band = band,
                                           .Sortable = false});
        TGridColumnOptions options = view.ColumnOptions(column);
        options.DisplayText = groupText;
        options.CaptionInGroupRow = false;
        view.SetColumnOptions(column, options);
        columns.push_back(column);
    }
}

TGridTextHook TSalesReport::GroupText(int header, bool forExport)
{
    const std::weak_ptr<TSalesReport *> self = FSelf;
    if (forExport)
        // Every row: a key that is no whole number is no group.
        return [self, header](const TGridTextArgs &args, QString &text) {
            bool whole = false;
            const qint64 key = args.Value.toLongLong(&whole);
            const auto report = self.lock();
            text = whole && args.Value.isValid() && !args.Value.isNull() && report && *report
                       ? (*report)->GroupCaption(header, key)
                       : QString();
        };
    return [self, header](const TGridTextArgs &args, QString &text) {
        if (args.Kind != TGridRowKind::Group)
            return;
        const auto report = self.lock();
        text = report && *report ? (*report)->GroupCaption(header, args.Value) : QString();
    };
}

QString TSalesReport::GroupCaption(int header, const QVariant &key) const
{
    const TDimensionHeader *h = FHeaders[std::size_t(header)];
    if (!h || !key.isValid() || key.isNull())
        return {};
    int index = -1;
    const TDimensionCell *cell = h->FindItemByGroup(key, index);
    return cell ? cell->Caption() : QString();
}

int TSalesReport::AddValueColumn(TReportGridView &view, int band, const TReportValue &value, TValueBlock &block,
                                 int period, bool comparison)
{
    TReportColumnSetup setup;
    value.SetupColumn(setup);
    TReportGridColumn column{.Caption = setup.Caption, .Kind = KindOf(setup.ValueType),
                             .DisplayFormat = setup.DisplayFormat, .Alignment = setup.Alignment, .Band = band};
    if (setup.Width > 0)
        column.Width = setup.Width;
    const int index = view.AddColumn(column);
    TGridColumnOptions options = view.ColumnOptions(index);
    options.GroupSummary = SummaryOf(value, setup.GroupTotal);
    options.FooterSummary = SummaryOf(value, setup.FooterTotal);
    if (value.DataType == u'@')
        options.DisplayText = [](const TGridTextArgs &args, QString &text) { text = TReportValue::TimeText(args.Value); };
    view.SetColumnOptions(index, options);
    FColumnsList.push_back(index);
    block.Columns.push_back({&value, index, period, comparison,
                             value.IsProperty ? -1 : FScript->FindFunction(value.Name)});
    return index;
}

void TSalesReport::SetupValueBlock(TReportGridView &view, int parentBand, TValueBlock &block)
{
    const TSaleReportSettings &s = *FSaleSettings;
    if (FPeriodCount < 2) {
        for (const TReportValue *value : s.CelValueList)
            AddValueColumn(view, parentBand, *value, block, 0, false);
        return;
    }
    for (int period = 0; period < FPeriodCount; ++period) {
        const TReportFilter *filter = ReportOwner() ? ReportOwner()->OwnedFilter() : nullptr;
        const QString title = filter ? filter->GetReportPeriod(period).Title() : QString();
        const int band = view.AddBand({.Caption = title, .Parent = parentBand});
        for (const TReportValue *value : period == 0 ? s.CelValueList : s.RefValueList)
            AddValueColumn(view, band, *value, block, period, false);
    }
    if (s.ComValueList.Count() == 0)
        return;
    for (int period = 1; period < FPeriodCount; ++period) {
        const int band = view.AddBand(
            {.Caption = Translate(QStringLiteral("Range comparison")) + u' ' + QString::number(period), .Parent = parentBand});
        for (const TReportValue *value : s.ComValueList)
            AddValueColumn(view, band, *value, block, period, true);
    }
}

void TSalesReport::SetupView(TReportGridView &view)
{
    const TSaleReportSettings &s = *FSaleSettings;
    FGroup1Columns.clear();
    FGroup2Columns.clear();
    FColumnsList.clear();
    FLabelTags.clear();
    FLabelsChosen = false;
    FBlocks.clear();
    view.SetCaption(Title);
    view.SetGroupFooters(s.RowShowSubtotal ? TGridFooterMode::Always : TGridFooterMode::Hidden);
    view.SetShowFooter(s.RowShowTotal);

    TDimensionHeader &groups = *FHeaders[0];
    TDimensionHeader &rows = *FHeaders[1];
    TDimensionHeader &crossed = *FHeaders[2];
    const int d1 = groups.ViewType == 0 ? 0 : groups.ViewLevel() == vlItems ? 1 : groups.GroupDepth();
    SetupGroupBand(view, Groups1Band, d1, FGroup1Columns, 0);
    int d2 = 0;
    if (rows.ViewType != 0 && rows.ViewLevel() != vlItems) {
        d2 = rows.GroupDepth();
        if (s.GroupLevel > 0 && s.GroupLevel < d2)
            d2 = s.GroupLevel;
    }
    SetupGroupBand(view, Groups2Band, d2, FGroup2Columns, 1);

    if (rows.ViewType != 0) {
        const int band = view.AddBand({.Caption = Translate(rows.Class().Name()), .Fixed = true});
        const bool time = dynamic_cast<const TTimeHeader *>(&rows) != nullptr;
        for (int label : s.DetailLabelList) {
            const TCellProperty *property = rows.Class().GetValueProperty(label);
            if (!property)
                continue;
            const QChar type = property->DataType;
            TReportGridColumn column{.Caption = Translate(property->Caption), .Tag = type.unicode(),
                                     .Kind = type == u'I' || type == u'R' ? TReportColumnKind::Integer : TReportColumnKind::Text,
                                     .Alignment = Qt::AlignLeft, .Width = property->Width > 0 ? property->Width : 100,
                                     .Band = band};
            const int index = view.AddColumn(column);
            if (type == u'R' && time) {
                // The slot's key sorts; its range is what the user reads.
                const std::weak_ptr<TSalesReport *> self = FSelf;
                TGridColumnOptions options = view.ColumnOptions(index);
                options.DisplayText = [self](const TGridTextArgs &args, QString &text) {
                    const auto report = self.lock();
                    const auto *header = report && *report ? dynamic_cast<const TTimeHeader *>((*report)->Header(1)) : nullptr;
                    text = header && args.Value.isValid() && !args.Value.isNull() ? header->GetRangeViewValue(args.Value)
                                                                                  : QString();
                };
                view.SetColumnOptions(index, options);
            }
            FColumnsList.push_back(index);
            FLabelTags.push_back(type);
        }
        FLabelsChosen = !FColumnsList.empty();
        if (!FLabelsChosen) {
            FColumnsList.push_back(view.AddColumn({.Caption = Translate(QStringLiteral("Description")),
                                                   .Tag = u'A', .Width = 200, .Band = band}));
            FLabelTags.push_back(u'A');
        }
    }

    const TReportFilter *filter = ReportOwner() ? ReportOwner()->OwnedFilter() : nullptr;
    FPeriodCount = std::clamp(filter ? filter->GetRefCount() : 1, 1, 7);
    if (crossed.ViewType != 0) {
        // A columns cell counts into "TOTAL" unless a visible cell above it already does, so a
        // line reached through its item and its groups is added once.
        QSet<const TDimensionCell *> shown;
        int index = 0;
        for (crossed.First(index); !crossed.Eof(index); crossed.Next(index)) {
            const TDimensionCell *cell = crossed.Items(index);
            shown.insert(cell);
            TValueBlock block;
            block.Cell = cell;
            block.InTotal = true;
            for (const TDimensionCell *up = cell->GroupCell; up && up != cell; up = up->GroupCell)
                if (shown.contains(up)) {
                    block.InTotal = false;
                    break;
                }
            SetupValueBlock(view, view.AddBand({.Caption = cell->Caption()}), block);
            FBlocks.push_back(std::move(block));
        }
        if (s.ColShowTotal) {
            TValueBlock block;
            block.Total = true;
            SetupValueBlock(view, view.AddBand({.Caption = Translate(QStringLiteral("TOTAL"))}), block);
            FBlocks.push_back(std::move(block));
        }
    } else {
        TValueBlock block;
        SetupValueBlock(view, FPeriodCount < 2 ? view.AddBand({.Caption = Translate(QStringLiteral("Values"))}) : -1, block);
        FBlocks.push_back(std::move(block));
    }
}

void TSalesReport::FillReportData(TReportGridView *view)
{
    if (!view || !FSales)
        return;
    TDimensionHeader &groups = *FHeaders[0];
    TDimensionHeader &rows = *FHeaders[1];
    const TSaleReportSettings &s = *FSaleSettings;
    const bool groupsHaveCells = groups.ViewType != 0 && groups.Count() > 0;
    // With items in groups the group chain of each item groups its rows; a group cell's own pass
    // would list its items' sums a second time.
    const bool itemsOnly = groups.ViewLevel() == vlAll;
    const int rowsLevel = rows.ViewLevel();
    const int groupLevel = s.GroupLevel;
    FScript->StartRun();

    QList<TDimensionCell *> group1, group2;
    QVariantList record;
    int groupedIndex = 0;
    if (groupsHaveCells)
        groups.First(groupedIndex);
    while (!groupsHaveCells || !groups.Eof(groupedIndex)) {
        TDimensionCell *groupCell = groupsHaveCells ? groups.Items(groupedIndex) : nullptr;
        if (groupCell && itemsOnly && groupCell->GroupLevel > 0) {
            groups.Next(groupedIndex);
            continue;
        }
        group1.clear();
        if (groupCell) {
            if (groups.ViewLevel() == vlItems)
                group1 << groupCell;
            else
                groupCell->GetGroupsList(group1);
        }
        GroupSales = groupCell ? (groupCell->KeyIndex >= 0 ? FSales->Item(groupCell->KeyIndex) : nullptr) : FSales->Item(0);
        if (GroupSales) {
            rows.OnCellValid = [this, rowsLevel, groupLevel](const TDimensionCell &cell) {
                if (cell.KeyIndex < 0)
                    return false;
                if (rowsLevel == vlGroups) {
                    if (cell.GroupLevel == 0 || (groupLevel > 0 && cell.GroupLevel > groupLevel))
                        return false;
                } else if (cell.GroupLevel != 0) {
                    return false;
                }
                return GroupSales->Item(cell.KeyIndex) != nullptr;
            };
            int detailIndex = 0;
            for (rows.First(detailIndex); !rows.Eof(detailIndex); rows.Next(detailIndex)) {
                const TDimensionCell &row = *rows.Items(detailIndex);
                record.clear();
                record.reserve(view->RecordColumnCount());
                for (int i = 0; i < view->RecordColumnCount(); ++i)
                    record.append(QVariant());
                for (std::size_t i = 0; i < FGroup1Columns.size(); ++i)
                    if (!group1.isEmpty())
                        record[FGroup1Columns[i]] = group1.value(qsizetype(i), group1.last())->KeyValue();
                FillReportRow(record, row, group2);
                view->AppendRecord(record);
            }
            rows.OnCellValid = nullptr;
        }
        if (!groupsHaveCells)
            break;
        groups.Next(groupedIndex);
    }
    GroupSales = nullptr;
}

void TSalesReport::FillReportRow(QVariantList &record, const TDimensionCell &row, QList<TDimensionCell *> &groups2)
{
    TDimensionHeader &crossed = *FHeaders[2];
    if (!FGroup2Columns.empty()) {
        const_cast<TDimensionCell &>(row).GetGroupsList(groups2);
        for (std::size_t i = 0; i < FGroup2Columns.size(); ++i)
            if (!groups2.isEmpty())
                record[FGroup2Columns[i]] = groups2.value(qsizetype(i), groups2.last())->KeyValue();
    }
    // Label columns come first in FColumnsList, value columns after them.
    for (std::size_t i = 0; i < FLabelTags.size(); ++i) {
        QVariant &value = record[FColumnsList[i]];
        if (!FLabelsChosen)
            value = row.Caption();
        else if (FLabelTags[i] == u'R')
            value = row.KeyValue();
        else
            value = row.Values.value(qsizetype(i));
    }

    TSaleDimension *rowNode = GroupSales->Item(row.KeyIndex);
    std::array<TSalesCell *, 7> cells{};
    const auto cellsOf = [&cells](const TSaleDimension *node) {
        for (int r = 0; r < 7; ++r)
            cells[std::size_t(r)] = node ? node->Value(r) : nullptr;
    };
    if (crossed.ViewType == 0) {
        cellsOf(rowNode);
        for (const TValueBlock &block : FBlocks)
            FillValueBlock(record, block, cells);
        return;
    }
    TTotalCells totals;
    for (int r = 0; r < 7; ++r)
        totals.Pointers[std::size_t(r)] = nullptr;
    for (const TValueBlock &block : FBlocks) {
        if (block.Total) {
            for (int r = 0; r < 7; ++r)
                if (totals.Pointers[std::size_t(r)] && FSubtotalSales)
                    totals.Pointers[std::size_t(r)]->Divide(FSubtotalSales->Value(r));
            FillValueBlock(record, block, totals.Pointers);
            continue;
        }
        const int keyIndex = block.Cell ? block.Cell->KeyIndex : -1;
        cellsOf(rowNode && keyIndex >= 0 ? rowNode->Item(keyIndex) : nullptr);
        FillValueBlock(record, block, cells);
        if (block.InTotal)
            for (int r = 0; r < 7; ++r)
                if (cells[std::size_t(r)]) {
                    totals.Cells[std::size_t(r)].Add(cells[std::size_t(r)]);
                    totals.Pointers[std::size_t(r)] = &totals.Cells[std::size_t(r)];
                }
    }
}

QVariant TSalesReport::CellValue(const TValueColumn &column, const std::array<TSalesCell *, 7> &cells)
{
    const TReportValue &value = *column.Value;
    if (column.Comparison) {
        if (value.IsProperty || !value.IsComparison)
            return {};
        return FScript
            ->Call(column.Function, {TScriptValue::FromObject(cells[0]), TScriptValue::FromObject(cells[std::size_t(column.Period)])})
            .ToVariant();
    }
    TSalesCell *cell = cells[std::size_t(column.Period)];
    if (value.IsProperty)
        return value.GetProperty(cell);
    return FScript->Call(column.Function, {TScriptValue::FromObject(cell)}).ToVariant();
}

void TSalesReport::FillValueBlock(QVariantList &record, const TValueBlock &block, const std::array<TSalesCell *, 7> &cells)
{
    for (const TValueColumn &column : block.Columns)
        record[column.Column] = CellValue(column, cells);
}

// Switches the group columns between their display texts and their export texts.
namespace SalesGridDetail {
template <class F>
void ForGroupColumns(TReportGridView &view, const std::vector<int> &rowGroups, F &&apply)
{
    for (int column = 0; column < view.RecordColumnCount(); ++column) {
        if (view.Column(column).AlternateCaption != GroupColumnMark)
            continue;
        const bool rows = std::find(rowGroups.begin(), rowGroups.end(), column) != rowGroups.end();
        TGridColumnOptions options = view.ColumnOptions(column);
        apply(options, rows ? 1 : 0);
        view.SetColumnOptions(column, options);
    }
}
} // namespace SalesGridDetail

void TSalesReport::BeforeExportReport(TReportGridView *view)
{
    if (!view)
        return;
    ForGroupColumns(*view, FGroup2Columns, [this](TGridColumnOptions &options, int header) {
        options.DisplayText = nullptr;
        options.ExportText = GroupText(header, true);
    });
}

void TSalesReport::AfterExportReport(TReportGridView *view)
{
    if (!view)
        return;
    ForGroupColumns(*view, FGroup2Columns, [this](TGridColumnOptions &options, int header) {
        options.ExportText = nullptr;
        options.DisplayText = GroupText(header, false);
    });
}
