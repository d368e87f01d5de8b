#pragma once
#include "reports/framework/BaseSelection.h"

#include <QList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TReportSettings;
class TReportValueList;
class TSaleReportSettings;
struct TDimensionClass;

// The sales report's table of dimensions: the numbers stored in its settings (0 none, 1 to 24).
inline constexpr int SaleReportDimensionCount = 25;
// The header class of a dimension number; null for 0 and numbers outside the table.
const TDimensionClass *SaleReportDimensionClass(int number);
// The standard report filter that belongs to the dimension; -1 for none.
int SaleReportDimensionFilter(int number);

// The sales report's layout panel: the three dimensions of its cube and how each is shown, the
// label fields and cell values, the data source, the unsold products and the totals. It edits the
// report's settings in place.
class TProductsSelection : public TBaseSelection {
public:
    explicit TProductsSelection(QWidget *owner);

    // Shows `settings` (borrowed); every later change of the user goes into them.
    void Open(TSaleReportSettings *settings);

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
    QRadioButton *cxTicketsButton, *cxOrdersButton;
    QCheckBox *chkNotSoldProducts;
    QListWidget *ReportValuesListBox, *RefValuesListBox, *CompValuesListBox;
    QGroupBox *RefGroup, *ComGroup;
    QLabel *RefSelLabel, *ComSelLabel;
    QCheckBox *RowSubtotCheckBox, *RowTotalCheckBox, *ColTotalCheckBox;

private:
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
    void DetailViewChanged();
    void ApplyRowView(int level);

    // Label lists: filled from a dimension class, stored into and loaded from the settings' lists.
    static void FillLabels(QListWidget *list, int dimension);
    static void StoreLabels(const QListWidget *list, QList<int> &labels);
    static void LoadLabels(QListWidget *list, QList<int> &labels);
    QList<int> *LabelsOf(const QListWidget *list) const;

    void FillReportValues();
    void StoreValues(const QListWidget *list);
    static void LoadValues(QListWidget *list, const TReportValueList &values);
    TReportValueList *ValuesOf(const QListWidget *list) const;

    // Our own changes of the controls run no handler while this is above 0.
    int FLocked = 0;
    TSaleReportSettings *FSettings = nullptr;
};
