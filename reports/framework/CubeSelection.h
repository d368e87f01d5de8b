#pragma once
#include "reports/framework/BaseSelection.h"
#include "reports/framework/ReportValue.h"

#include <QList>
#include <QString>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QListWidget;
class QSpinBox;
class QTabWidget;
class TReportSettings;
struct TDimensionClass;

// What sets one cube report kind's layout form apart from another's.
struct TCubeSelectionKind {
    // The kind's table of dimensions: numbers 0 ("NONE") to Count - 1, the header class of each
    // (null for none) and the report filter that must not be excluded for it to be offered (-1:
    // always offered).
    int Count = 0;
    const TDimensionClass *(*DimensionClass)(int number) = nullptr;
    int (*DimensionFilter)(int number) = nullptr;
    // The dimensions offered for the rows alone; none when null.
    bool (*RowsOnly)(int number) = nullptr;
    // The report values offered in the cells.
    TReportDataKind ValueKind = dkSales;
    // Whether the user sets the groups level; otherwise the edit is hidden and the stored level kept.
    bool GroupLevelEditable = true;
    // Whether choosing a header shown on another axis takes it away from there.
    bool OneAxisPerHeader = false;
    QString ContentCaption;
    bool ContentFirst = false;
    // Whether the rows box offers "Show details" (stored in the settings' Landscape flag).
    bool ShowDetails = false;
    // Whether the time axis starts at "by day": the kind's records carry a business day, no time.
    bool TimeFromDays = false;
};

// The layout form of a cube report: which header goes to the rows, the columns and the groups, how
// each is shown, which of its fields and which values fill the cells, and which totals appear. It
// edits the report's settings in place; kinds give their header table and value kind.
class TCubeSelection : public TBaseSelection {
public:
    TCubeSelection(QWidget *owner, const TCubeSelectionKind &kind);

    // Shows `settings` (borrowed); every later change of the user goes into them.
    void Open(TReportSettings *settings);

    // The filters whose dimensions are offered, one bit a filter number ("ExcludeReportFilters"
    // clears bits).
    qint32 ItemMask = -1;

    QTabWidget *PageControl;
    QComboBox *cxDetailValueBox, *cxDetailViewBox;
    QListWidget *DetailValuesListBox;
    QLabel *DetailViewLabel, *GroupLevelLabel;
    QSpinBox *cxGroupLevelEdit;
    QComboBox *cxCrossedValueBox, *cxCrossedViewBox;
    QListWidget *CrossedValuesListBox;
    QLabel *CrossedViewLabel;
    QComboBox *cxGroupedValueBox, *cxGroupedViewBox;
    QListWidget *GroupedValuesListBox;
    QLabel *GroupedViewLabel;
    QListWidget *ReportValuesListBox, *RefValuesListBox, *CompValuesListBox;
    QGroupBox *RefGroup, *ComGroup;
    QLabel *RefSelLabel, *ComSelLabel;
    QCheckBox *RowSubtotCheckBox, *RowTotalCheckBox, *ColTotalCheckBox;
    QCheckBox *ShowDetailsBox = nullptr;   // only for kinds with details

protected:
    // The style page's grid: the three axes take columns 0 to 2 of its first row.
    QGridLayout *StyleLayout = nullptr;
    // Our own changes of the controls run no handler while this is above 0.
    int FLocked = 0;

private:
    const TDimensionClass *ClassOf(int number) const;
    void ReadExcludedFilters();
    void FillValueBox(QComboBox *box, bool withNone);
    static int SelectedNumber(const QComboBox *box);
    static void SelectNumber(QComboBox *box, int number);

    void DetailValueChanged(bool user);
    void CrossedValueChanged(bool user);
    void GroupedValueChanged(bool user);
    // The value change of the columns or groups axis.
    void AxisValueChanged(bool user, QComboBox *valueBox, QComboBox *viewBox, QLabel *viewLabel, QListWidget *labels,
                          int TReportSettings::*number, int TReportSettings::*view, QList<int> TReportSettings::*labelList);
    // A header the user chose takes itself away from the other axes showing it.
    void TakeFromOtherAxes(const QComboBox *chosen);
    void DetailViewChanged();
    void ApplyRowView(int level);

    // Label lists: filled from a dimension class, stored into and loaded from the settings' lists.
    void FillLabels(QListWidget *list, int dimension);
    static void StoreLabels(const QListWidget *list, QList<int> &labels);
    static void LoadLabels(QListWidget *list, QList<int> &labels);
    QList<int> *LabelsOf(const QListWidget *list) const;

    void FillReportValues();
    void StoreValues(const QListWidget *list);
    static void LoadValues(QListWidget *list, const TReportValueList &values);
    TReportValueList *ValuesOf(const QListWidget *list) const;

    // The axis a dimension class is asked for its view levels with.
    int ViewLevelsAxis(const TDimensionClass &dimensionClass, int axis) const;

    TCubeSelectionKind FKind;
    TReportSettings *FSettings = nullptr;
    bool FOpening = false;
};
