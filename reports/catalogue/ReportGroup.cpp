#include "reports/catalogue/ReportGroup.h"

#include "core/DravikData.h"
#include "core/ReportOpener.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/DayNumber.h"
#include "platform/os/WinPath.h"
#include "platform/report/Report.h"
#include "reports/catalogue/ReportSelections.h"
#include "reports/framework/ReportDataPump.h"
#include "reports/framework/ReportStream.h"

#include <QFileInfo>

namespace ReportGroupDetail {

const QLatin1String SelectionTemplate("Results\\ReportGroup.fr3");

QString PeriodDate(double day, const TFormatSettings &settings)
{
    return FormatDateTime(settings.ShortDateFormat, QDateTime(DayNumberToDate(qint64(day)), QTime(0, 0)), settings);
}

// The report period's first day, and its last when that is another day, joined by `between`.
QString PeriodText(const TReportPeriod &period, const TFormatSettings &settings, const QString &between)
{
    const double from = std::floor(period.FromDate());
    const double until = period.GetUntilDate();
    QString text = PeriodDate(from, settings);
    if (until != from)
        text += between + PeriodDate(until, settings);
    return text;
}

} // namespace ReportGroupDetail

using namespace ReportGroupDetail;

TReportGroup::TReportGroup(TSelections *viewList, TFilterItemFactory factory)
    : TBaseReport(nullptr, viewList), FFilter(std::make_unique<TReportFilter>(std::move(factory)))
{
    CreatePump = [](QWidget *parent) { return std::make_unique<TReportDataPump>(parent); };
    if (viewList)
        SetUI(viewList->GetUI<TReportSelections>());
}

TReportGroup::~TReportGroup()
{
    // The form keeps no pointer to a freed filter.
    if (TReportSelections *form = SelectionForm(); form && form->Selector() == FFilter.get())
        form->SetSelector(nullptr);
}

TReportSelections *TReportGroup::SelectionForm() const
{
    return dynamic_cast<TReportSelections *>(UI());
}

bool TReportGroup::GetChanged()
{
    TReportSelections *form = SelectionForm();
    if (!form || form->Selector() != FFilter.get())
        return FFilter->Modified();
    const bool changed = form->GetChanged();
    if (changed) {
        form->UpdateSelection();
        SetDataValid(false);
    }
    return changed;
}

bool TReportGroup::GetReportData()
{
    // The pump goes with this scope, also when a report's error ends the run.
    const std::unique_ptr<TReportDataPump> pump = CreatePump(UI() ? UI()->window() : nullptr);
    for (int index = 0; index <= REFERENCE_COUNT; ++index) {
        const TReportPeriod &period = FFilter->GetReportPeriod(index);
        if (period.Used()
            && !pump->Execute(index, GetDataTypeSet(), FFilter.get(), this, period.FromDate(), period.GetUntilDate()))
            return false;
    }
    return true;
}

bool TReportGroup::DoProcessData(int refID, int dataType, const TReportRecord &data)
{
    if (FEndData)
        return FFilter->FilterEndData(refID, dataType, data);
    if (dataType == rdTables || dataType == rdRooms || dataType == rdClients) {
        // The items prune the day's order list itself, which the sub-reports then see.
        TReportRecord orders = data;
        FFilter->FilterOrderData(dataType, orders);
    }
    return FFilter->FilterData(refID, dataType, data);
}

void TReportGroup::LoadFromStream(TReportStream &stream)
{
    if (stream.Size() > 0)
        FFilter->LoadFromStream(stream);
    else
        FFilter->Reset();
}

void TReportGroup::SaveToStream(TReportStream &stream) const
{
    FFilter->SaveToStream(stream);
}

void TReportGroup::Open()
{
    TBaseReport::Open();
    if (TReportSelections *form = SelectionForm()) {
        form->SetSelector(FFilter.get());
        form->SetChanged(false);
        form->UpdateTabControl();
    }
}

QString TReportGroup::DefaultExcelName() const
{
    // The program's date order with "." in a file name, formatted here alone: the program's own
    // date form stays.
    TFormatSettings dotted = ProgramFormatSettings();
    dotted.DateSeparator = u'.';
    return ReportFileNamePart(Title) + u'_' + ReportFileNamePart(PeriodText(FFilter->GetReportPeriod(0), dotted, QStringLiteral("-")))
        + QStringLiteral(".xlsx");
}

bool TReportGroup::Modified()
{
    return FFilter->Modified();
}

void TReportGroup::ResetChanges()
{
    FFilter->ResetChanges();
    Open();
}

QString TReportGroup::Range() const
{
    return PeriodText(FFilter->GetReportPeriod(0), ProgramFormatSettings(), QStringLiteral(" - "));
}

QVariant TReportGroup::GroupSelectionReportGetValue(const QString &name) const
{
    if (name.compare(QLatin1String("TITLE"), Qt::CaseInsensitive) == 0)
        return Title;
    if (name.compare(QLatin1String("RANGE"), Qt::CaseInsensitive) == 0)
        return Range();
    return QString();
}

QString TReportGroup::SelectionTemplateFile()
{
    const QString forms = DravikSettings().FormsPath;
    if (forms.isEmpty())
        return QString();
    const QString file = WinPath::ToLocal(SelectionTemplate, forms);
    return QFileInfo(file).isFile() ? file : QString();
}

bool TReportGroup::PrepareSelectionReport(TReport &report) const
{
    const QString file = SelectionTemplateFile();
    if (file.isEmpty())
        return false;   // an installation without the template prints nothing
    return openReport(file, Title, report, [this](const QString &, TReport &r) {
        r.SetValueLookup([this](const QString &name, QVariant &value) {
            value = GroupSelectionReportGetValue(name);
            return true;
        });
    });
}
