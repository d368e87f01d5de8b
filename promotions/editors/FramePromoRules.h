#pragma once
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QListWidget>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTreeView>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/qGridModel.h"

class QAction;
class QMenu;
class QPushButton;
class QToolButton;
class TDmPromoVoucherData;
class TFramePromoRules;
class TPromoList;
class TPromoRuleDataSource;
class TPromotionDetailSelectionDataSource;
class TPromotionTypeDatasource;
class TRuleEngine;
class TRuleSet;
class TRuleWordLink;
class TRuleGridEditor;
class TqDBObjectList;

// A value editor shown in the rule editor's pop-up under a clicked word.
class IRulePopUpEditor {
public:
    using TChangeHandler = std::function<void(IRulePopUpEditor *sender)>;
    virtual ~IRulePopUpEditor() = default;
    // The control the pop-up shows.
    virtual QWidget *GetControl() = 0;
    // The chosen value; invalid when there is none.
    virtual QVariant GetNewValue() const = 0;
    // Loads the value and remembers whom to tell about a change.
    virtual void Prepare(const QVariant &value, TChangeHandler changed) = 0;
};

// A day number (days since 30 December 1899), picked on a calendar from 1 January 2010.
class TRuleDateEditor : public QCalendarWidget, public IRulePopUpEditor {
public:
    explicit TRuleDateEditor(QWidget *parent = nullptr);
    QWidget *GetControl() override { return this; }
    QVariant GetNewValue() const override;
    void Prepare(const QVariant &value, TChangeHandler changed) override;

private:
    TChangeHandler FChanged;
};

// A time of day as a fraction of a day, in hours and minutes.
class TRuleTimeEditor : public QTimeEdit, public IRulePopUpEditor {
public:
    explicit TRuleTimeEditor(QWidget *parent = nullptr);
    QWidget *GetControl() override { return this; }
    // Four decimals of a day, within the minute shown.
    QVariant GetNewValue() const override;
    void Prepare(const QVariant &value, TChangeHandler changed) override;

private:
    TChangeHandler FChanged;
};

// Item n (from 1) of a list: weekdays from Monday, months from January.
class TRuleListEditor : public QListWidget, public IRulePopUpEditor {
public:
    explicit TRuleListEditor(QWidget *parent = nullptr);
    QWidget *GetControl() override { return this; }
    QVariant GetNewValue() const override;
    // Item n when 1 to the item count, else the first item; none in an empty list.
    void Prepare(const QVariant &value, TChangeHandler changed) override;

private:
    TChangeHandler FChanged;
};

// A whole number in the editor's range; a value is reported on Enter, on leaving and on a step.
class TRuleSpinEditor : public QSpinBox, public IRulePopUpEditor {
public:
    explicit TRuleSpinEditor(QWidget *parent = nullptr);
    QWidget *GetControl() override { return this; }
    QVariant GetNewValue() const override { return value(); }
    void Prepare(const QVariant &value, TChangeHandler changed) override;

private:
    TChangeHandler FChanged;
};

// An amount with two decimals.
class TRuleCalcEditor : public QDoubleSpinBox, public IRulePopUpEditor {
public:
    explicit TRuleCalcEditor(QWidget *parent = nullptr);
    QWidget *GetControl() override { return this; }
    QVariant GetNewValue() const override { return value(); }
    void Prepare(const QVariant &value, TChangeHandler changed) override;

private:
    TChangeHandler FChanged;
};

// Yes or no; an empty value shows unticked.
class TRuleBooleanEditor : public QCheckBox, public IRulePopUpEditor {
public:
    explicit TRuleBooleanEditor(QWidget *parent = nullptr);
    QWidget *GetControl() override { return this; }
    QVariant GetNewValue() const override { return isChecked(); }
    void Prepare(const QVariant &value, TChangeHandler changed) override;

private:
    TChangeHandler FChanged;
};

// A read-only pick list ("Id" and "Name" unless other columns are given) in the grid editor; a
// click on a cell of a selectable view chooses its record.
class TSelectorTableView : public QTreeView {
public:
    struct TColumn {
        TqColumn Column;
        int Width = 100;
    };
    explicit TSelectorTableView(TFramePromoRules *owner, QWidget *parent = nullptr);
    ~TSelectorTableView() override;

    // Owned unless `owned` is false (a source of the promotions page).
    void SetDataSource(QAbstractItemModel *source, bool owned = true);
    QAbstractItemModel *DataSource() const { return FSource; }
    // Detaches a source the view does not own.
    void DetachDataSource();
    const std::vector<TColumn> &Columns() const { return FColumns; }
    void SetColumns(std::vector<TColumn> columns);
    // The columns and the grid of another view.
    void Assign(const TSelectorTableView &source);
    // Focuses the row whose first value is the ID, when there is one.
    virtual void SelectRecord(int id);
    // The first value of the focused row; invalid without one.
    QVariant FocusedValue() const;
    int GetFullWidth() const;
    TFramePromoRules *GetFramePromoRules() const { return FOwner; }

    bool FSelectable = true;
    TRuleGridEditor *FGrid = nullptr;

protected:
    void ApplyColumns();

private:
    TFramePromoRules *FOwner;
    QAbstractItemModel *FSource = nullptr;
    bool FOwnsSource = false;
    std::vector<TColumn> FColumns;
};

// The details of a promotion under their kinds: the view of the kinds above, the view of the
// focused kind's details below.
class TPromotionSelectorTableView : public TSelectorTableView {
public:
    using TSelectorTableView::TSelectorTableView;
    // A promotion detail ID: its kind row focused, then the detail's row below it.
    void SelectRecord(int id) override;
    TPromoList *PromoList = nullptr;
    TPromotionSelectorTableView *DetailView = nullptr;   // of a kind-level view
};

// The pick-list editor: one or two levels of selector views.
class TRuleGridEditor : public QFrame, public IRulePopUpEditor {
public:
    explicit TRuleGridEditor(QWidget *parent = nullptr);
    QWidget *GetControl() override { return this; }
    // The first value of the focused record of the focused view; invalid without one.
    QVariant GetNewValue() const override;
    void Prepare(const QVariant &value, TChangeHandler changed) override;

    void SetActiveView(TSelectorTableView *view);
    TSelectorTableView *ActiveView() const { return FActive; }
    // The second level, under the first; null hides it.
    void SetLevel2View(TSelectorTableView *view);
    TSelectorTableView *Level2View() const { return FLevel2; }
    // A cell click of a selectable view: that view becomes the focused one and the change reported.
    void CellClicked(TSelectorTableView *view);
    int FOldValue = 0;

private:
    TChangeHandler FChangedHandler;
    TSelectorTableView *FActive = nullptr;
    TSelectorTableView *FLevel2 = nullptr;
    TSelectorTableView *FFocused = nullptr;
};

// The choosers of product, client and group, replaceable (tests).
struct TRuleObjectChoosers {
    // From the current PLU; true with the chosen PLU.
    std::function<bool(int currentPlu, int &plu)> ChooseProduct;
    // The chosen client's ID, 0 on cancel.
    std::function<int()> ChooseClient;
    // From the current group; true with the chosen group's key.
    std::function<bool(int currentGroup, QString &key)> ChooseGroup;
};

// The "Rules" tab of the promotion editors: a rule set as sentences whose words open their
// choosers right under the word, and the buttons that add, delete and clear rules. It edits the
// rule objects in memory; the editor around it saves or discards them.
class TFramePromoRules : public QFrame {
public:
    explicit TFramePromoRules(QWidget *owner = nullptr);
    ~TFramePromoRules() override;

    // Shows the set (a new one of the engine when none) and switches edit mode on.
    void Edit(TRuleSet *ruleSet, TRuleEngine *ruleEngine);
    void SetRuleSet(TRuleSet *ruleSet);
    TRuleSet *GetRuleSet() const;
    TPromoRuleDataSource *GetDataSource() const { return FDataSource.get(); }
    TRuleEngine *GetRuleEngine() const;
    bool EditMode() const { return FEditMode; }
    void SetEditMode(bool value);
    // False, with the innermost failing line focused, when the set is not valid.
    bool GetCanClose();

    // The promotions page's list and its kind source; the promotion and detail pick lists show them.
    void SetPromoViewForm(TPromoList *promoList, TPromotionTypeDatasource *kindSource);
    // The voucher types to pick from in place of the installation's.
    void UseVoucherData(std::unique_ptr<TDmPromoVoucherData> data);
    // The client groups to pick from in place of the clients data module's.
    void UseClientGroups(TqDBObjectList *groups) { FClientGroups = groups; }
    TRuleObjectChoosers Choosers;

    TSelectorTableView *VoucherTypeView() const { return FVoucherTypeView.get(); }
    TSelectorTableView *ClientTypeView() const { return FClientTypeView.get(); }
    TSelectorTableView *PromotionView() const { return FPromotionView.get(); }
    TPromotionSelectorTableView *PromotionDetailMasterView() const { return FPromotionDetailMasterView.get(); }
    TPromotionSelectorTableView *PromotionDetailView() const { return FPromotionDetailView.get(); }
    TPromotionDetailSelectionDataSource *PromotionDetailSelectionSource() const { return FPromotionDetailSelectionSource; }
    // The value editor shown now, null when the pop-up is closed.
    IRulePopUpEditor *OpenEditor() const;
    void ClosePopUp();

    QTreeView *RuleTreeList;
    QWidget *ControlPanel;
    QToolButton *AddRuleButton;
    QPushButton *DeleteRuleButton, *ClearButton, *ResetButton;
    QCheckBox *OnePerConditionCheckBox;
    QMenu *RuleTypesPopUp, *LogicalOperatorsPopup, *RuleListPopupMenu, *RuleOperatorPopup, *RuleModifierPopup;
    QAction *ActionDeleteRule, *ActionAddRule, *AddRule1, *DeleteRule1, *ClearRules;
    QWidget *PanelEditors;
    QFrame *PopUp;
    TRuleDateEditor *DateEditor;
    TRuleTimeEditor *TimeEditor;
    TRuleListEditor *WeekDayEditor, *MonthEditor;
    TRuleSpinEditor *SpinEditor;
    TRuleCalcEditor *CalcEditor;
    TRuleGridEditor *GridEditor;
    TRuleBooleanEditor *BooleanEditor;

private:
    void RuleLogicalOperatorLinkClick(TRuleWordLink *link);
    void RuleOperatorLinkClick(TRuleWordLink *link);
    void RuleModifierLinkClick(TRuleWordLink *link);
    void RuleValueLinkClick(TRuleWordLink *link);
    void RuleObjectValueLinkClick(TRuleWordLink *link);
    void ShowMenuUnder(QMenu *menu, TRuleWordLink *link);
    void FillRuleTypes();
    void FillLogicalOperators();
    void ChooseLogicalOperator(QAction *item);
    void ChooseOperator(QAction *item);
    void ChooseModifier(QAction *item);
    void AddRule(QAction *item);
    void ShowValueEditor(IRulePopUpEditor *editor, TRuleWordLink *link);
    void EditorChanged(IRulePopUpEditor *sender);
    void SetObjectValue(TRuleWordLink *link, double value);
    void ShowGrid(TSelectorTableView *view, TRuleWordLink *link);
    TSelectorTableView *VoucherView();
    TSelectorTableView *ClientView();
    TSelectorTableView *PromoView();
    void SetupDetailViews();
    void DefaultChoosers();

    std::unique_ptr<TPromotionSelectorTableView> FPromotionDetailMasterView;
    TRuleWordLink *FCurrentPopUpLink = nullptr;
    bool FEditMode = false;
    TRuleWordLink *FCurrentRuleValueLink = nullptr;
    bool FPreparingPopUpEditor = false;
    std::unique_ptr<TSelectorTableView> FClientTypeView, FVoucherTypeView;
    std::unique_ptr<TDmPromoVoucherData> FVoucherData;
    std::unique_ptr<TSelectorTableView> FPromotionView;
    std::unique_ptr<TPromotionSelectorTableView> FPromotionDetailView;
    TPromotionDetailSelectionDataSource *FPromotionDetailSelectionSource = nullptr;   // owned by the detail view
    std::unique_ptr<TPromoRuleDataSource> FDataSource;
    TPromoList *FPromoList = nullptr;
    TPromotionTypeDatasource *FKindSource = nullptr;
    TqDBObjectList *FClientGroups = nullptr;
    IRulePopUpEditor *FOpenEditor = nullptr;
    bool FRuleTypesFilled = false, FLogicalOperatorsFilled = false;
};
