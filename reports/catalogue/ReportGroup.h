#pragma once
#include "reports/framework/BaseReport.h"
#include "reports/framework/ReportFilter.h"

#include <QVariant>
#include <functional>
#include <memory>

class QWidget;
class TReport;
class TReportDataPump;
class TReportSelections;

// The root of every report tree: a group of the report catalogue. It owns the report filter,
// whose stream is its own settings stream, shows it on its selection form, runs the data pump
// once for every used period and passes on only the records the filter accepts.
class TReportGroup : public TBaseReport {
public:
    // `viewList` (may be null) holds the page's selection forms; the items of the filter come
    // from `factory`.
    explicit TReportGroup(TSelections *viewList, TFilterItemFactory factory = CreateStandardFilterItem);
    ~TReportGroup() override;

    TReportFilter *Filter() const { return FFilter.get(); }
    const TReportFilter *OwnedFilter() const override { return FFilter.get(); }
    TReportSelections *SelectionForm() const;

    bool GetChanged() override;
    bool GetReportData() override;
    bool DoProcessData(int refID, int dataType, const TReportRecord &data) override;
    // The group itself only filters: it reads the product lines' properties when its filter does.
    bool UsesProductProperties() const override { return FFilter->UsesProductProperties(); }
    void LoadFromStream(TReportStream &stream) override;
    void SaveToStream(TReportStream &stream) const override;
    void Open() override;
    // The title, "_", the report period's dates in the program's short form with "." between
    // their parts ("-" between two dates), ".xlsx".
    QString DefaultExcelName() const override;
    bool Modified() override;
    void ResetChanges() override;

    // The report period in the program's short date form, " - " and the last day when they differ.
    QString Range() const;
    // The selection template's variables: "TITLE" and "RANGE" (any case); others are empty.
    QVariant GroupSelectionReportGetValue(const QString &name) const;
    // The selection template ("Results/ReportGroup.fr3" of the forms folder) prepared in
    // `report`: false, with `report` left empty, when there is no template or it can not be read
    // (logged).
    bool PrepareSelectionReport(TReport &report) const;
    // The template's file, empty when the forms folder has none.
    static QString SelectionTemplateFile();

    // Makes the pump of one gathering; the program's "Gathering report data" window by default.
    std::function<std::unique_ptr<TReportDataPump>(QWidget *parent)> CreatePump;

private:
    std::unique_ptr<TReportFilter> FFilter;
};
