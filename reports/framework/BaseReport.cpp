/*
 * Implements the shared half of a report tree: linking nodes, running a report from its root,
 * passing records downward and keeping validity, settings and page setup. A run prepares the
 * reports, gathers only when some node lacks valid data, then builds the views. Records go through
 * ProcessData, which recurses to every depth, whereas the start, pre-processing, data-end and view
 * steps stop at the root's direct sub-reports. Read errors collect on the root, so any node
 * reaches the same list by walking up its owners.
 */
#include "reports/framework/BaseReport.h"

#include "foundation/logging.h"
#include "reports/framework/ReportStream.h"
#include "reports/framework/BaseSelection.h"

#include <algorithm>

namespace BaseReportDetail {
// Clears a report's end-data flag on the way out, also when processing raises.
struct TEndDataReset {
    bool &Flag;
    ~TEndDataReset() { Flag = false; }
};
} // namespace BaseReportDetail

TBaseReport::TBaseReport(TBaseReport *owner, TSelections *viewList) : FReportOwner(owner), FUIOwner(viewList)
{
    // Only the pointer is stored here, so it does not matter that the derived part of this report
    // is not built yet.
    if (owner)
        owner->AddReport(this);
}

TBaseReport::~TBaseReport()
{
    if (FReportOwner)
        FReportOwner->DelReport(this);
    // Sub-reports may outlive their owner. Without this their own destructors would call DelReport
    // on a destroyed object; afterwards each acts as a root.
    for (TBaseReport *report : FReportList)
        report->FReportOwner = nullptr;
    if (FSelectionView && FSelectionView->ActiveReport == this)
        FSelectionView->ActiveReport = nullptr;
}

void TBaseReport::AddReport(TBaseReport *report)
{
    // Does not set the report's FReportOwner; the constructor does that.
    FReportList.push_back(report);
}

void TBaseReport::DelReport(TBaseReport *report)
{
    const auto found = std::find(FReportList.begin(), FReportList.end(), report);
    if (found != FReportList.end())
        FReportList.erase(found);
}

bool TBaseReport::CreateReport(TReportFrame *view)
{
    if (FReportOwner) {
        // The root may gather and build views for the whole tree, yet the answer below covers only
        // this report's subtree.
        FReportOwner->CreateReport(view);
        return GetDataValid();
    }
    OnStartReport();
    for (TBaseReport *report : FReportList)
        report->OnStartReport();
    if (!GetDataValid()) {
        // Needed although SetDataValid(false) clears errors too: called on a sub-report, that
        // clears the sub-report's own list and leaves the root's.
        FDataReadErrors.clear();
        if (GetReportData())
            SetDataValid(true);
    }
    if (GetDataValid()) {
        GetReport(view);
        for (TBaseReport *report : FReportList)
            report->GetReport(view);
    }
    return GetDataValid();
}

bool TBaseReport::GetDataValid() const
{
    // One invalid report at any depth makes the root invalid, so the next CreateReport gathers
    // again for the whole tree.
    return FReportDataValid
        && std::all_of(FReportList.begin(), FReportList.end(), [](const TBaseReport *r) { return r->GetDataValid(); });
}

void TBaseReport::SetDataValid(bool value)
{
    FReportDataValid = value;
    if (!value) {
        FDataReadErrors.clear();
        ResetReportData();
    }
    for (TBaseReport *report : FReportList)
        report->SetDataValid(value);
}

const QStringList &TBaseReport::DataReadErrors() const
{
    const TBaseReport *root = this;
    while (root->FReportOwner)
        root = root->FReportOwner;
    return root->FDataReadErrors;
}

void TBaseReport::AddDataReadError(const QString &text)
{
    TBaseReport *root = this;
    while (root->FReportOwner)
        root = root->FReportOwner;
    root->FDataReadErrors << text;
}

void TBaseReport::PreProcessData(int refID, int dataType, TReportDataModule *dataModule)
{
    if (!DoPreProcessData(refID, dataType, dataModule))
        return;
    // The sub-reports' answers are ignored: a refusal by one neither stops its siblings nor holds
    // back its later records.
    for (TBaseReport *report : FReportList)
        report->DoPreProcessData(refID, dataType, dataModule);
}

void TBaseReport::ProcessData(int refID, int dataType, const TReportRecord &data)
{
    if (!DoProcessData(refID, dataType, data))
        return;
    for (TBaseReport *report : FReportList) {
        // The flag is the sub-report's only while it processes this record.
        const BaseReportDetail::TEndDataReset reset{report->FEndData};
        // Copied before the recursive call, so a closing record's flag travels one level per call
        // down to the deepest report.
        report->FEndData = FEndData;
        report->ProcessData(refID, dataType, data);
    }
}

void TBaseReport::ProcessEndData(int refID, int dataType, const TReportRecord &data)
{
    // Declared before the flag is set, so an exception in ProcessData cannot leave later ordinary
    // records marked as end data.
    const BaseReportDetail::TEndDataReset reset{FEndData};
    FEndData = true;
    ProcessData(refID, dataType, data);
}

void TBaseReport::OnDataEnd()
{
    DoDataEnd();
    for (TBaseReport *report : FReportList)
        report->DoDataEnd();
}

void TBaseReport::BeforeProcessData(int refID, int dataType, const TReportRecord &data, bool endData)
{
    // Nothing is returned, so a report cannot hold the record back here; an override that skips
    // this base call cuts off its own sub-reports.
    for (TBaseReport *report : FReportList)
        report->BeforeProcessData(refID, dataType, data, endData);
}

bool TBaseReport::ProductPropertiesUsed() const
{
    if (UsesProductProperties())
        return true;
    for (const TBaseReport *report : FReportList)
        if (report->ProductPropertiesUsed())
            return true;
    return false;
}

TReportDataTypeSet TBaseReport::GetDataTypeSet()
{
    UpdateDataTypeSet();
    // The union is built in a copy, so FDataTypeSet and DataTypeSet() keep to this report's own
    // kinds.
    TReportDataTypeSet set = FDataTypeSet;
    for (TBaseReport *report : FReportList)
        set |= report->GetDataTypeSet();
    return set;
}

void TBaseReport::LoadSettings(const QByteArray &bytes)
{
    TReportStream stream(bytes);
    LoadFromStream(stream);
    if (stream.Damaged()) {
        if (TLogger *logger = Logger())
            logger->LogError(QStringLiteral("The settings of report %1 \"%2\" end early or are damaged (%3 bytes); "
                                            "nothing is written back until the report is saved")
                                 .arg(ID)
                                 .arg(Title)
                                 .arg(bytes.size()));
    }
}

QByteArray TBaseReport::SaveSettings() const
{
    TReportStream stream;
    SaveToStream(stream);
    return stream.Bytes();
}

void TBaseReport::SetExpandedLevel(int value)
{
    // Stored before the callback, which therefore already reads the new level; it is raised even
    // when the level is unchanged.
    FExpandedLevel = value;
    if (OnChangeExpandLevel)
        OnChangeExpandLevel(*this, value);
}

void TBaseReport::SavePrinterSetup(const QString &data, int orientation, int grayShading)
{
    SetPrinterSetup(data, orientation, grayShading);
    if (OnSavePrinterSetup)
        OnSavePrinterSetup(*this, data, FOrientation, FGrayShading);
}

void TBaseReport::SetPrinterSetup(const QString &data, int orientation, int grayShading)
{
    FPrinterPage = data;
    FOrientation = orientation;
    FGrayShading = grayShading;
}

TBaseSelection *TBaseReport::UI() const
{
    return FSelectionView;
}

void TBaseReport::SetUI(TBaseSelection *form)
{
    FSelectionView = form;
}

void TBaseReport::Open()
{
    if (FUIOwner)
        FUIOwner->SetActiveUI(FSelectionView);
    if (FSelectionView)
        FSelectionView->ActiveReport = this;
}

QString TBaseReport::DefaultExcelName() const
{
    if (!FReportOwner)
        return ReportFileNamePart(Title) + QStringLiteral(".xlsx");
    QString name = FReportOwner->DefaultExcelName();
    // The last dot is used because a title may hold dots itself: root "No. 5" and sub-report
    // "Staff" give "No. 5_Staff.xlsx".
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.insert(dot, u'_' + ReportFileNamePart(Title));
    return name;
}

QString ReportFileNamePart(const QString &title)
{
    QString part = title;
    for (QChar &c : part)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20)
            c = u'_';
    // These two names mean the current and parent folder; ".." becomes "__".
    if (part == QLatin1String(".") || part == QLatin1String(".."))
        part.fill(u'_');
    return part;
}
