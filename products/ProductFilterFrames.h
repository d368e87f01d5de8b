#pragma once
#include "core/FormWithFrameFilters.h"
#include "core/FrameCheckTree.h"
#include "core/FrameCustomDataFilter.h"
#include "products/ProductFilter.h"
#include "products/ProductSelections.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QDockWidget;
class QLineEdit;
class TConceptList;
class TGroupSelector;
class TGroupsList;
class TPosList;
class TqDataSourceEx;

// Handle of the first entry of selection kind k (from 0): (k + 1) x SELECTOR_NAME_MULTIPLIER.
constexpr int SELECTOR_NAME_MULTIPLIER = 1000000;

// The filter controller of the product lists: owns a product filter, which a reset leaves with
// every concept of the concept list chosen. Given a data source, it hands it the filter's list
// filter, and refilters it after the frames wrote their parts.
class TProductFilterController : public TCustomFilterController {
public:
    TProductFilterController();
    explicit TProductFilterController(std::unique_ptr<TProductFilter> filter);
    ~TProductFilterController() override;

    TProductFilter &ProductFilter() const { return static_cast<TProductFilter &>(Filter()); }
    TqDataSourceEx *DataSource() const { return FDataSource; }
    // Not owned; null lets go of the current one.
    void SetDataSource(TqDataSourceEx *source);

protected:
    // An unreadable mask is reported and left out; the data source then refilters.
    void DoAfterFilterFramesUpdated() override;

private:
    QPointer<TqDataSourceEx> FDataSource;
};

// The same for lists of sale products (the price pages).
class TSaleProductFilterController : public TProductFilterController {
public:
    TSaleProductFilterController();
};

// The base of the product filter frames: they write into their controller's product filter.
class TFrameProductFilter : public TFrameCustomDataFilter {
public:
    using TFrameCustomDataFilter::TFrameCustomDataFilter;
    // Null without a controller or when its filter is no product filter.
    TCustomProductFilter *ProductFilter() const;
};

// The concepts in use with their check marks: bit ID - 1 of the frame's set per concept; "All"
// follows the concepts.
class TConceptDataSource : public TCheckTreeDataSource {
public:
    // `concepts` null: the program's concept list.
    explicit TConceptDataSource(const TConceptList *concepts = nullptr);
    ~TConceptDataSource() override;

    TQBits &Bits() { return *FBits; }
    // The bit numbers of the listed concepts.
    const QList<int> &ConceptBits() const { return FConceptBits; }
    bool AllConceptsChecked() const;
    bool NoConceptChecked() const;

protected:
    QVariant GetRowCheck(const TCheckTreeRow &row) const override;
    void SetRowCheck(const TCheckTreeRow &row, bool value) override;

private:
    std::unique_ptr<TQBits> FBits;
    QList<int> FConceptBits;
};

// The check tree of the concepts in use.
class TFrameConceptCheckTree : public TFrameCheckTree {
public:
    explicit TFrameConceptCheckTree(QWidget *parent = nullptr, const TConceptList *concepts = nullptr);

    TConceptDataSource *ConceptDataSource() const { return static_cast<TConceptDataSource *>(DataSource()); }
    // The frame's own set: bit ID - 1 per checked concept.
    TQBits &GetBits() { return ConceptDataSource()->Bits(); }
    void LoadBits(const TQBits &bits);
    // After every change of the check marks.
    std::function<void(TFrameConceptCheckTree *sender)> OnConceptCheckChanged;
};

// The product selections by kind (brands, departments, categories, varieties, selectors 1 to 4),
// each kind that has entries under "All" with its entries below it. Every row keeps its own
// check mark; the rules between them are the frame's: "All" passes its mark to the kind rows,
// an unchecked kind unchecks its entries, a checked entry checks its kind.
class TProductSelectorDataSource : public TCheckTreeDataSource {
public:
    struct TKind {
        int SelectorType = 0;                  // 1 to 8
        const TSelectionList *List = nullptr;  // the program's list of the kind
        TCheckTreeRow *Row = nullptr;
    };
    // `selections` null: the program's lists.
    explicit TProductSelectorDataSource(const TProductSelections *selections = nullptr);
    ~TProductSelectorDataSource() override;

    const std::vector<TKind> &Kinds() const { return FKinds; }
    // The kind of a selection list; null when it is not shown.
    const TKind *KindOf(const TSelectionList *list) const;
    bool RowChecked(const TCheckTreeRow &row) const;
    // The rows of a kind's entries, in list order.
    std::vector<TCheckTreeRow *> EntriesOf(const TKind &kind) const;

protected:
    void ArrangeObjectRows() override;
    QVariant GetRowCheck(const TCheckTreeRow &row) const override;
    void SetRowCheck(const TCheckTreeRow &row, bool value) override;

private:
    void SetKindChecked(const TKind &kind, bool value);
    std::vector<TKind> FKinds;
    std::vector<bool> FChecked;   // per object row, in record order
    bool FAllChecked = false;
};

// The check tree of the product selections.
class TFrameProductSelectorCheckTree : public TFrameCheckTree {
public:
    // `selections` null: the program's lists, read first when they are not read yet.
    explicit TFrameProductSelectorCheckTree(QWidget *parent = nullptr, const TProductSelections *selections = nullptr);

    TProductSelectorDataSource *SelectorDataSource() const { return static_cast<TProductSelectorDataSource *>(DataSource()); }
    // `ids` gets the IDs of the checked entries of that list's kind; true when the kind is
    // checked, false (and `ids` empty) when it is not or not shown.
    bool GetSelectedSelectorList(const TSelectionList *list, QList<int> &ids) const;
};

// "PLU :", "Name :", "Article :", "Seek string : " and "Show ": applied 600 ms after a change.
class TFrameGeneralProductFilter : public TFrameProductFilter {
public:
    explicit TFrameGeneralProductFilter(QWidget *parent = nullptr);
    bool GetIsFilterSet() const override;
    void DoUpdateFilter() override;

    QLineEdit *PLUEdit, *NameEdit, *ArticulEdit, *FilterEdit;
    QComboBox *ShowComboBox;   // all, sale or stock products (ProductType 0 to 2)
};

// The group tree: applied at once when a group is chosen.
class TFrameProductGroupFilter : public TFrameProductFilter {
public:
    // `groups` null: the program's group list.
    explicit TFrameProductGroupFilter(QWidget *parent = nullptr, TGroupsList *groups = nullptr);
    bool GetIsFilterSet() const override;
    void DoUpdateFilter() override;

    TGroupSelector *GroupSelector1;
};

// The selections: a checked kind is used, with its checked entries (none: only products without
// a value of that kind). Applied 600 ms after a change.
class TFrameProductSelectorFilter : public TFrameProductFilter {
public:
    explicit TFrameProductSelectorFilter(QWidget *parent = nullptr, const TProductSelections *selections = nullptr);
    bool GetIsFilterSet() const override;
    void DoUpdateFilter() override;

    TFrameProductSelectorCheckTree *SelectorTree;
};

// The stations, written into the filter's station item when it has one. Applied at once.
class TFrameProductPosFilter : public TFrameProductFilter {
public:
    explicit TFrameProductPosFilter(QWidget *parent = nullptr, const TPosList *stations = nullptr);
    bool GetIsFilterSet() const override;
    void DoUpdateFilter() override;

    TFramePosValidityForFilters *PosFrame;
};

// The concepts, written into a product filter's concept choice. Applied at once; every concept
// checked at first.
class TFrameProductConceptFilter : public TFrameProductFilter {
public:
    explicit TFrameProductConceptFilter(QWidget *parent = nullptr, const TConceptList *concepts = nullptr);
    bool GetIsFilterSet() const override;
    void DoUpdateFilter() override;

    TFrameConceptCheckTree *ConceptTree;
};

// A page narrowed by the five product filter frames, each in a side panel docked right: " Filter"
// with the general frame shown, "Groups", "Selectors", "Pos systems" and "Concepts" hidden at
// first (the panels' menu shows them). The controller is a TProductFilterController; a page gives
// it the data source of its grid (ProductFilterController()->SetDataSource), which then shows the
// products the filter accepts and refilters after every change.
class TFormWithProductFilters : public TFormWithFrameFilters {
public:
    static constexpr int DOCK_MANAGER_LAYOUT_VERSION = 3;

    explicit TFormWithProductFilters(QWidget *owner = nullptr);
    ~TFormWithProductFilters() override;

    int GetDockManagerLayoutFileVersion() const override { return DOCK_MANAGER_LAYOUT_VERSION; }
    TProductFilterController *ProductFilterController() const;

    TFrameGeneralProductFilter *GeneralFilterFrame;
    TFrameProductGroupFilter *GroupFilterFrame;
    TFrameProductSelectorFilter *SelectorFilterFrame;
    TFrameProductPosFilter *PosFilterFrame;
    TFrameProductConceptFilter *ConceptFilterFrame;
    QDockWidget *GroupsFilterPanel, *ProductSelectorFilterPanel, *ProductPosFilterPanel, *ProductConceptFilterPanel;

protected:
    std::unique_ptr<TCustomFilterController> GetFilterControllerClass() override;
    // The general, group, selector, station and concept frames, in that order.
    void RegisterFilters(TCustomFilterController &controller) override;

private:
    QDockWidget *AddFilterPanel(const QString &objectName, const QString &title, QWidget *frame);
};
