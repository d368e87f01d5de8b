#include "reports/framework/ReportSettings.h"

#include "reports/framework/ReportStream.h"

namespace ReportSettingsStream {

constexpr qint32 VersionMarker = -1;
constexpr qint32 CurrentVersion = 2;

// Appends the values of the stored IDs that the value module knows, in stream order.
bool ReadValueList(TReportStream &stream, TReportValueList &list)
{
    if (stream.AtEnd())
        return true;
    qint32 count = 0;
    if (!stream.ReadCount(count, sizeof(qint32)))
        return false;
    TReportValueModule *module = ReportValueModule();
    for (qint32 i = 0; i < count; ++i) {
        qint32 id = 0;
        if (!stream.ReadInt32(id))
            return false;
        if (TReportValue *value = module->FindValue(id))
            list.Add(value);
    }
    return true;
}

bool ReadLabelList(TReportStream &stream, QList<int> &list)
{
    list.clear();
    if (stream.AtEnd())
        return true;
    qint32 count = 0;
    if (!stream.ReadCount(count, sizeof(qint32)))
        return false;
    for (qint32 i = 0; i < count; ++i) {
        qint32 label = 0;
        if (!stream.ReadInt32(label))
            return false;
        list.append(label);
    }
    return true;
}

bool ReadInt(TReportStream &stream, int &target)
{
    qint32 value = 0;
    if (!stream.ReadInt32(value))
        return false;
    target = value;
    return true;
}

void WriteValueList(TReportStream &stream, const TReportValueList &list)
{
    stream.WriteInt32(list.Count());
    for (const TReportValue *value : list)
        stream.WriteInt32(value->Id);
}

void WriteLabelList(TReportStream &stream, const QList<int> &list)
{
    stream.WriteInt32(qint32(list.size()));
    for (int label : list)
        stream.WriteInt32(label);
}

} // namespace ReportSettingsStream

TReportSettings::TReportSettings(bool isCopy) : FIsCopy(isCopy)
{
}

TReportSettings::~TReportSettings() = default;

std::unique_ptr<TReportSettings> TReportSettings::NewInstance(bool isCopy) const
{
    return std::make_unique<TReportSettings>(isCopy);
}

TReportSettings &TReportSettings::Original() const
{
    if (!FOriginalSettings)
        FOriginalSettings = NewInstance(true);
    return *FOriginalSettings;
}

void TReportSettings::LoadFromStream(TReportStream &stream)
{
    if (stream.Size() == 0)
        return;
    qint32 first = 0;
    if (!stream.ReadInt32(first))
        return;
    if (first >= 0) {
        stream.Seek(0);
        LoadOldForm(stream, 8);
        return;
    }
    qint32 version = 0;
    if (!stream.ReadInt32(version))
        return;
    if (version == 1)
        LoadOldForm(stream, 9);
    else
        DoLoadFromStream(stream);   // the current form, also for versions this program never wrote
}

// Versions 0 and 1: the dimensions in the order grouped, crossed, detailed; no totals, no lists.
void TReportSettings::LoadOldForm(TReportStream &stream, int skipAfterLandscape)
{
    using ReportSettingsStream::ReadInt;
    if (!ReadInt(stream, Grouped) || !ReadInt(stream, GroupView) || !ReadInt(stream, Crossed)
        || !ReadInt(stream, CrossedView) || !ReadInt(stream, Detailed) || !ReadInt(stream, DetailedView)
        || !stream.Skip(4) || !stream.ReadBool(Landscape) || !stream.Skip(skipAfterLandscape))
        return;
    // The oldest streams end before the group level.
    if (stream.AtEnd() || !ReadInt(stream, GroupLevel))
        GroupLevel = 0;
}

void TReportSettings::DoLoadFromStream(TReportStream &stream)
{
    using namespace ReportSettingsStream;
    if (!ReadInt(stream, Detailed) || !ReadInt(stream, DetailedView) || !ReadInt(stream, GroupLevel)
        || !stream.ReadBool(RowShowSubtotal) || !stream.ReadBool(RowShowTotal) || !ReadInt(stream, Crossed)
        || !ReadInt(stream, CrossedView) || !stream.ReadBool(ColShowTotal) || !ReadInt(stream, Grouped)
        || !ReadInt(stream, GroupView) || !stream.ReadBool(Landscape))
        return;
    // Lists missing from the end of a stream leave the values as they are and the labels empty.
    if (!ReadValueList(stream, CelValueList) || !ReadValueList(stream, RefValueList)
        || !ReadValueList(stream, ComValueList))
        return;
    for (QList<int> *labels : {&DetailLabelList, &CrossedLabelList, &GroupedLabelList})
        if (!ReadLabelList(stream, *labels))
            return;
}

void TReportSettings::SaveToStream(TReportStream &stream) const
{
    using namespace ReportSettingsStream;
    stream.WriteInt32(VersionMarker);
    stream.WriteInt32(CurrentVersion);
    stream.WriteInt32(Detailed);
    stream.WriteInt32(DetailedView);
    stream.WriteInt32(GroupLevel);
    stream.WriteBool(RowShowSubtotal);
    stream.WriteBool(RowShowTotal);
    stream.WriteInt32(Crossed);
    stream.WriteInt32(CrossedView);
    stream.WriteBool(ColShowTotal);
    stream.WriteInt32(Grouped);
    stream.WriteInt32(GroupView);
    stream.WriteBool(Landscape);
    WriteValueList(stream, CelValueList);
    WriteValueList(stream, RefValueList);
    WriteValueList(stream, ComValueList);
    WriteLabelList(stream, DetailLabelList);
    WriteLabelList(stream, CrossedLabelList);
    WriteLabelList(stream, GroupedLabelList);
}

void TReportSettings::Assign(const TReportSettings &source)
{
    if (&source == this)
        return;
    Detailed = source.Detailed;
    DetailedView = source.DetailedView;
    GroupLevel = source.GroupLevel;
    RowShowSubtotal = source.RowShowSubtotal;
    RowShowTotal = source.RowShowTotal;
    Crossed = source.Crossed;
    CrossedView = source.CrossedView;
    ColShowTotal = source.ColShowTotal;
    Grouped = source.Grouped;
    GroupView = source.GroupView;
    Landscape = source.Landscape;
    DetailLabelList = source.DetailLabelList;
    CrossedLabelList = source.CrossedLabelList;
    GroupedLabelList = source.GroupedLabelList;
    CelValueList = source.CelValueList;
    RefValueList = source.RefValueList;
    ComValueList = source.ComValueList;
}

bool TReportSettings::Equal(const TReportSettings &source) const
{
    return Detailed == source.Detailed && DetailedView == source.DetailedView && GroupLevel == source.GroupLevel
        && RowShowSubtotal == source.RowShowSubtotal && RowShowTotal == source.RowShowTotal
        && Crossed == source.Crossed && CrossedView == source.CrossedView && ColShowTotal == source.ColShowTotal
        && Grouped == source.Grouped && GroupView == source.GroupView && Landscape == source.Landscape
        && DetailLabelList == source.DetailLabelList && CrossedLabelList == source.CrossedLabelList
        && GroupedLabelList == source.GroupedLabelList && CelValueList == source.CelValueList
        && RefValueList == source.RefValueList && ComValueList == source.ComValueList;
}

void TReportSettings::Update()
{
    if (!FIsCopy)
        Original().Assign(*this);
}

void TReportSettings::Reset()
{
    if (!FIsCopy)
        Assign(Original());
}

bool TReportSettings::IsModified() const
{
    return !FIsCopy && !Equal(Original());
}

void TSaleReportSettings::DoLoadFromStream(TReportStream &stream)
{
    TReportSettings::DoLoadFromStream(stream);
    // Streams written before the switch existed end before it.
    if (!stream.Damaged() && !stream.AtEnd())
        stream.ReadBool(FShowUnsoldProducts);
}

void TSaleReportSettings::SaveToStream(TReportStream &stream) const
{
    TReportSettings::SaveToStream(stream);
    stream.WriteBool(FShowUnsoldProducts);
}

void TSaleReportSettings::Assign(const TReportSettings &source)
{
    TReportSettings::Assign(source);
    if (const auto *sale = dynamic_cast<const TSaleReportSettings *>(&source))
        FShowUnsoldProducts = sale->FShowUnsoldProducts;
}

bool TSaleReportSettings::Equal(const TReportSettings &source) const
{
    const auto *sale = dynamic_cast<const TSaleReportSettings *>(&source);
    return TReportSettings::Equal(source) && (!sale || sale->FShowUnsoldProducts == FShowUnsoldProducts);
}

std::unique_ptr<TReportSettings> TSaleReportSettings::NewInstance(bool isCopy) const
{
    return std::make_unique<TSaleReportSettings>(isCopy);
}
