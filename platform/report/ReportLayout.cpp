// Laying a report out: which band goes on which page at which height, with the rows, sums and
// page number each one shows. Nothing is drawn here; ReportRender.cpp draws a page when asked.
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ReportLayoutDetail {

TBandInfo *FirstOfKind(std::vector<std::unique_ptr<TBandInfo>> &bands, TBandKind kind)
{
    for (auto &info : bands)
        if (info->Band->Kind == kind && info->Band->Visible)
            return info.get();
    return nullptr;
}

void Forget(std::vector<TBandInfo *> &list, const TBandInfo *band)
{
    list.erase(std::remove(list.begin(), list.end(), band), list.end());
}

bool SameValue(const QVariant &a, const QVariant &b)
{
    if (a.typeId() == b.typeId())
        return a == b;
    return ReportFormat::ValueText(a) == ReportFormat::ValueText(b);
}

// Min and max compare numbers as numbers and anything else as text.
bool Less(const QVariant &a, const QVariant &b)
{
    double x = 0, y = 0;
    if (ReportFormat::ToNumber(a, x) && ReportFormat::ToNumber(b, y) && a.typeId() != QMetaType::QString
        && b.typeId() != QMetaType::QString)
        return x < y;
    QDateTime da, db;
    if (a.typeId() != QMetaType::QString && ReportFormat::ToDateTime(a, da) && ReportFormat::ToDateTime(b, db))
        return da < db;
    return ReportFormat::ValueText(a) < ReportFormat::ValueText(b);
}

} // namespace ReportLayoutDetail

namespace ReportLayoutState {

// The steps of the walk over the bands of one template page.
class TWalker {
public:
    explicit TWalker(TReportCore &engine) : E(engine) {}

    void RunPage(int templatePage);
    void ShowByHand(TBandInfo *info, int depth = 0);

private:
    bool Emit(TBandInfo *info, bool mayBreak = true);
    void AddInstance(TBandInfo *info, double height, int fixedStart = -1);
    void StartPage();
    void EndPage(bool last);
    void NewPage();
    int RunData(TBandInfo *data, int parentRow, int fromRow, int stopLevel);
    void StartGroup(TBandInfo *data, int level, int row, int parentRow);
    bool DetailsEmpty(TBandInfo *data, int row);
    void Reset(const TBandInfo *shown);
    void Accumulate(TBandInfo *data);

    TReportCore &E;
    TBandInfo *FTitle = nullptr, *FPageHeader = nullptr, *FPageFooter = nullptr;
    const TReportPage *FPage = nullptr;
    int FChildDepth = 0;
};

void TWalker::Reset(const TBandInfo *shown)
{
    if (!shown)
        return;
    for (int id : shown->Aggregates)
        E.Aggregates[id].Reset();
}

void TWalker::Accumulate(TBandInfo *data)
{
    for (TAggregate &aggregate : E.Aggregates) {
        if (aggregate.Data != data)
            continue;
        ++aggregate.Count;
        if (!aggregate.Argument)
            continue;
        const QVariant value = Evaluate(*aggregate.Argument, E);
        if (!value.isValid() || value.isNull())
            continue;
        double number = 0;
        if (ReportFormat::ToNumber(value, number))
            aggregate.Sum += number;
        if (!aggregate.Min.isValid() || ReportLayoutDetail::Less(value, aggregate.Min))
            aggregate.Min = value;
        if (!aggregate.Max.isValid() || ReportLayoutDetail::Less(aggregate.Max, value))
            aggregate.Max = value;
    }
}

void TWalker::AddInstance(TBandInfo *info, double height, int fixedStart)
{
    TBandInstance instance;
    instance.Info = info;
    instance.Y = E.Y;
    instance.Height = height;
    instance.CursorStart = int(E.CursorPool.size());
    instance.CursorCount = int(E.Stack.size());
    E.CursorPool.insert(E.CursorPool.end(), E.Stack.begin(), E.Stack.end());
    if (!info->Aggregates.empty()) {
        instance.AggregateStart = int(E.AggregatePool.size());
        for (int id : info->Aggregates)
            E.AggregatePool.push_back(E.Aggregates[id].Result());
    }
    instance.FixedStart = fixedStart;
    E.Instances.push_back(instance);
    ++E.Pages.back().InstanceCount;
}

bool TWalker::Emit(TBandInfo *info, bool mayBreak)
{
    if (!info || !info->Band->Visible)
        return false;
    E.ReadBand = info;
    if (E.Filter && !E.Filter(*info->Band))
        return false;
    const double height = E.MeasureBand(info);
    if (E.Measuring) {
        E.Measured += height;
    } else {
        if (mayBreak && E.PageHasBody && info->Band->StartNewPage)
            NewPage();
        else if (mayBreak && E.PageHasBody && E.Y + height > E.BodyBottom + 0.01)
            NewPage();
        const TBandKind kind = info->Band->Kind;
        const bool freeze = E.Freeze > 0 && kind != TBandKind::PageHeader && kind != TBandKind::PageFooter;
        AddInstance(info, height, freeze ? E.FreezeBand(info) : -1);
        E.Y += height;
        if (mayBreak)
            E.PageHasBody = true;
    }
    if (info->Child && FChildDepth < 32) {   // a chain of children that loops ends here
        ++FChildDepth;
        Emit(info->Child, mayBreak);
        --FChildDepth;
    }
    return true;
}

void TWalker::StartPage()
{
    E.Pages.push_back({E.CurrentTemplatePage, int(E.Instances.size()), 0});
    E.ReadPage = int(E.Pages.size()) - 1;
    ++E.PageInTemplate;
    E.Y = 0;
    E.PageHasBody = false;
    const double footerHeight = FPageFooter ? FPageFooter->Band->Height : 0;
    E.BodyBottom = FPage->BodyHeight() - footerHeight;
    Reset(FPageFooter);
    const bool first = E.PageInTemplate == 1;
    // The title counts as the page's content: what does not fit under it goes to the next page.
    if (first && FTitle && FPage->TitleBeforeHeader && Emit(FTitle, false))
        E.PageHasBody = true;
    if (FPageHeader && (!first || FPageHeader->Band->PrintOnFirstPage))
        Emit(FPageHeader, false);
    if (first && FTitle && !FPage->TitleBeforeHeader && Emit(FTitle, false))
        E.PageHasBody = true;
    const bool hasBody = E.PageHasBody;
    const std::vector<TBandInfo *> reprint = E.Reprint;
    for (TBandInfo *band : reprint)
        Emit(band, false);
    E.PageHasBody = hasBody;
}

void TWalker::EndPage(bool last)
{
    if (!FPageFooter)
        return;
    const bool first = E.PageInTemplate == 1;
    if ((first && !FPageFooter->Band->PrintOnFirstPage) || (last && !FPageFooter->Band->PrintOnLastPage))
        return;
    E.ReadBand = FPageFooter;
    if (E.Filter && !E.Filter(*FPageFooter->Band))
        return;
    const double height = E.MeasureBand(FPageFooter);
    const double saved = E.Y;
    E.Y = FPage->BodyHeight() - height;
    AddInstance(FPageFooter, height);
    E.Y = saved;
}

void TWalker::NewPage()
{
    EndPage(false);
    StartPage();
}

bool TWalker::DetailsEmpty(TBandInfo *data, int row)
{
    bool checked = false;
    for (TBandInfo *detail : data->Details) {
        if (detail->DataSet < 0) {
            if (detail->Band->RowCount > 0)
                return false;
            continue;
        }
        IReportDataSet *set = E.DataSets[detail->DataSet].Set.get();
        set->SetParentRow(row);
        if (set->RowCount() > 0)
            return false;
        checked = true;
    }
    return checked;
}

void TWalker::StartGroup(TBandInfo *data, int level, int row, int parentRow)
{
    const TGroupInfo &group = data->Groups[level];
    if (!E.Measuring) {
        for (int g = level; g < int(data->Groups.size()); ++g)
            ReportLayoutDetail::Forget(E.Reprint, data->Groups[g].Header);
        Reset(group.Header);
        Reset(group.Footer);
    }
    // Rows the caller walks can not be walked twice, so their groups are not measured first.
    const bool walked = data->DataSet >= 0 && dynamic_cast<TReportRowSource *>(E.DataSets[data->DataSet].Set.get());
    if (!E.Measuring && !walked && group.Header->Band->KeepTogether && E.PageHasBody) {
        ++E.Measuring;
        E.Measured = 0;
        const std::vector<TCursor> stack = E.Stack;
        RunData(data, parentRow, row, level);
        E.Stack = stack;
        --E.Measuring;
        // A group that fits on a page starts on a new one rather than being split.
        if (E.Y + E.Measured > E.BodyBottom + 0.01 && E.Measured <= E.BodyBottom)
            NewPage();
    }
    Emit(group.Header);
    if (!E.Measuring && group.Header->Band->ReprintOnNewPage)
        E.Reprint.push_back(group.Header);
}

// Prints the rows of a data band from `fromRow`: the whole band (stopLevel -1) with its header
// and footer, or (measuring a group to keep it together) only the group of level `stopLevel`
// that starts at `fromRow`. Returns the row it stopped at.
int TWalker::RunData(TBandInfo *data, int parentRow, int fromRow, int stopLevel)
{
    IReportDataSet *set = data->DataSet >= 0 ? E.DataSets[data->DataSet].Set.get() : nullptr;
    if (!set && (data->Unbound || !data->Band->DataSetName.trimmed().isEmpty()))
        return 0;   // bound to nothing: prints nothing
    if (set)
        set->SetParentRow(parentRow);
    auto *walked = dynamic_cast<TReportRowSource *>(set);
    if (walked) {
        walked->First();
        if (fromRow > 0 || walked->Eof())
            return 0;
    }
    const int rows = walked ? std::numeric_limits<int>::max() : set ? set->RowCount() : data->Band->RowCount;
    if (rows <= fromRow)
        return rows;
    struct TFreezeScope {
        int &Depth;
        bool On;
        ~TFreezeScope() { Depth -= On ? 1 : 0; }
    } freezeScope{E.Freeze, walked != nullptr};
    E.Freeze += walked ? 1 : 0;
    const bool whole = stopLevel < 0;
    const int groups = int(data->Groups.size());
    if (whole) {
        Reset(data->Header);
        Reset(data->Footer);
        if (data->Header) {
            E.Stack.push_back({data->DataSet, 0, parentRow, 1});
            Emit(data->Header);
            E.Stack.pop_back();
            if (!E.Measuring && data->Header->Band->ReprintOnNewPage)
                E.Reprint.push_back(data->Header);
        }
    }
    E.Stack.push_back({data->DataSet, fromRow, parentRow, 1});
    std::vector<QVariant> values(groups);
    int line = 0;
    int row = fromRow;
    bool first = true;
    const auto more = [&] { return walked ? !walked->Eof() : row < rows; };
    for (; more(); ++row, walked ? walked->Next() : void()) {
        const TCursor cursor{data->DataSet, row, parentRow, line + 1};
        if (groups > 0) {
            const TCursor previous = E.Stack.back();
            E.Stack.back() = cursor;
            std::vector<QVariant> now(groups);
            for (int g = 0; g < groups; ++g)
                if (data->Groups[g].Header->Condition) {
                    E.ReadBand = data->Groups[g].Header;
                    now[g] = Evaluate(*data->Groups[g].Header->Condition, E);
                }
            int changed = groups;
            for (int g = 0; g < groups && !first; ++g)
                if (!ReportLayoutDetail::SameValue(now[g], values[g])) {
                    changed = g;
                    break;
                }
            if (!first && changed < groups) {
                E.Stack.back() = previous;
                if (!whole && changed <= stopLevel)
                    break;   // the measured group ends here
                for (int g = groups - 1; g >= changed; --g) {
                    Emit(data->Groups[g].Footer);
                    if (!E.Measuring)
                        ReportLayoutDetail::Forget(E.Reprint, data->Groups[g].Header);
                }
                E.Stack.back() = cursor;
            }
            values = now;
            if (!first && changed < groups)
                line = 0;   // rows are counted within their group
            if (first || changed < groups)
                for (int g = first ? std::max(0, stopLevel) : changed; g < groups; ++g)
                    StartGroup(data, g, row, parentRow);
        } else {
            E.Stack.back() = cursor;
        }
        first = false;
        if (!data->Details.empty() && !data->Band->PrintIfDetailEmpty && DetailsEmpty(data, row))
            continue;
        E.Stack.back().Line = line + 1;
        if (Emit(data)) {
            ++line;
            if (!E.Measuring)
                Accumulate(data);
        }
        for (TBandInfo *detail : data->Details)
            RunData(detail, row, 0, -1);
        if (set)
            set->SetParentRow(parentRow);   // the details' walk may have moved a shared data set
    }
    if (groups > 0 && !first)
        for (int g = groups - 1; g >= std::max(0, stopLevel); --g) {
            Emit(data->Groups[g].Footer);
            if (!E.Measuring)
                ReportLayoutDetail::Forget(E.Reprint, data->Groups[g].Header);
        }
    if (whole) {
        Emit(data->Footer);
        ReportLayoutDetail::Forget(E.Reprint, data->Header);
    }
    E.Stack.pop_back();
    return row;
}

void TWalker::RunPage(int templatePage)
{
    auto &bands = E.Bands[templatePage];
    FPage = &E.Template.Pages[templatePage];
    FTitle = ReportLayoutDetail::FirstOfKind(bands, TBandKind::ReportTitle);
    FPageHeader = ReportLayoutDetail::FirstOfKind(bands, TBandKind::PageHeader);
    FPageFooter = ReportLayoutDetail::FirstOfKind(bands, TBandKind::PageFooter);
    E.CurrentTemplatePage = templatePage;
    E.PageInTemplate = 0;
    E.Reprint.clear();
    StartPage();
    if (E.ManualBuild) {
        E.ManualBuild(E.Owner);
    } else {
        std::vector<TBandInfo *> top;
        for (auto &info : bands)
            if (IsDataBand(info->Band->Kind)) {
                bool isDetail = false;
                for (auto &other : bands)
                    if (std::find(other->Details.begin(), other->Details.end(), info.get()) != other->Details.end())
                        isDetail = true;
                if (!isDetail)
                    top.push_back(info.get());
            }
        std::stable_sort(top.begin(), top.end(), [](const TBandInfo *a, const TBandInfo *b) { return a->Band->Top < b->Band->Top; });
        for (TBandInfo *data : top)
            RunData(data, -1, 0, -1);
    }
    Emit(ReportLayoutDetail::FirstOfKind(bands, TBandKind::ReportSummary));
    EndPage(true);
}

void TWalker::ShowByHand(TBandInfo *info, int depth)
{
    if (!info || !info->Band->Visible || depth > 32)
        return;
    E.ReadBand = info;
    if (E.Filter && !E.Filter(*info->Band))
        return;
    E.ReadFixed = nullptr;
    const int fixedStart = E.FreezeBand(info);
    E.ReadFixed = E.FixedPool.data() + fixedStart;
    const double height = E.MeasureBand(info);
    E.ReadFixed = nullptr;
    if (E.PageHasBody && (info->Band->StartNewPage || E.Y + height > E.BodyBottom + 0.01))
        NewPage();
    AddInstance(info, height, fixedStart);
    E.Y += height;
    E.PageHasBody = true;
    // Column heads shown by hand come again under the page header of every later page.
    if (info->Band->ReprintOnNewPage && std::find(E.Reprint.begin(), E.Reprint.end(), info) == E.Reprint.end())
        E.Reprint.push_back(info);
    ShowByHand(info->Child, depth + 1);
}

} // namespace ReportLayoutState

void TReportCore::Layout()
{
    ClearLayout();
    for (TAggregate &aggregate : Aggregates)
        aggregate.Reset();
    Stack.clear();
    Reprint.clear();
    Measuring = 0;
    ReadCursors = nullptr;
    ReadCursorCount = 0;
    ReadAggregates = nullptr;
    ReadFixed = nullptr;
    InLayout = true;
    ReportLayoutState::TWalker walker(*this);
    Walker = &walker;
    try {
        for (int page = 0; page < int(Template.Pages.size()); ++page)
            walker.RunPage(page);
    } catch (...) {
        InLayout = false;
        Walker = nullptr;
        throw;
    }
    InLayout = false;
    Walker = nullptr;
    ReadBand = nullptr;
}

int TReportCore::FreezeBand(TBandInfo *info)
{
    ReadFixed = nullptr;
    const int fixedStart = int(FixedPool.size());
    for (const TObjectInfo &object : info->Objects) {
        TFixedValue fixed;
        const TObjectKind kind = object.Object->Kind;
        if (kind == TObjectKind::Text || (kind == TObjectKind::Barcode && !object.Value)) {
            fixed.Text = Evaluated(object, &fixed.Value);
        } else if (object.Value) {
            fixed.Value = Evaluate(*object.Value, *this);
            fixed.Text = ReportFormat::ValueText(fixed.Value);
        } else if (kind == TObjectKind::CheckBox) {
            fixed.Value = object.Object->Checked;
        }
        if (kind == TObjectKind::Picture && PictureHook) {
            QImage picture = PictureOf(*object.Object, fixed.Value);
            PictureHook(*object.Object, picture);
            fixed.Value = picture;
        }
        FixedPool.push_back(fixed);
    }
    return fixedStart;
}

void TReportCore::ShowBandByHand(TBandInfo *info)
{
    if (Walker)
        Walker->ShowByHand(info);
}
