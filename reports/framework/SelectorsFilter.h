#pragma once
#include "reports/framework/FilterItem.h"

#include <cstdint>

class QTreeWidgetItem;
class TCustomProductInfo;
class TStockTicket;
class TTicket;
struct TProduct;

// The filter items on how products are classified (brand, department, category, variety, the
// four free selectors, supplier), on the dimension values of product lines and on stock
// locations. The classification items test the product lines of journal tickets and the stock
// figures of the stock report; with only-records set they take the lines outside the choice off
// the ticket (payment lines stay) and a ticket left without product lines fails.

// The classification items: one value per product line and per stock figure, compared with the
// value list. A stock figure whose product is not in the product list has no classification: it
// counts as "NOT DEFINED" (0).
class TSelectorsFilter : public TFilterItem {
public:
    bool FilterData(const TReportPeriod &period, int dataType, const TReportRecord &data) override;
    // Only a value list compares the lines' values; without one every line gets the same answer.
    bool UsesProductProperties() const override { return HasValueList(); }

    virtual qint32 GetKeyValue(const TProduct &line) const = 0;
    virtual qint32 GetStockKeyValue(const TStockTicket &figure) const = 0;

protected:
    using TFilterItem::TFilterItem;
    // The test of one ticket, pruning it when `onlyRecords`.
    bool FilterSaleData(TTicket &ticket, bool onlyRecords) const;
};

// A classification item whose tree comes from one product selector list (1 brands ... 8 free
// selector 4), headed by "NOT DEFINED" for the products without that classification.
class TProductSelectorFilter : public TSelectorsFilter {
public:
    qint32 GetKeyValue(const TProduct &line) const override;
    qint32 GetStockKeyValue(const TStockTicket &figure) const override;
    // Fills the tree once. The program's selector list is read once per run; when it holds
    // nothing, the table is read again here, and a table that cannot be read leaves the tree
    // empty and not filled, so that the next showing tries again.
    void SetupView(QTreeWidget &view, const TReportPeriod &period) override;
    // The selector type of the tree (1 to 8).
    int SelectorKind() const { return FKind; }

protected:
    TProductSelectorFilter(int filterID, int kind, std::int32_t TProduct::*lineField,
                           int TCustomProductInfo::*productField);

private:
    void SetupSelectorView(QTreeWidget &view);
    int FKind;
    std::int32_t TProduct::*FLineField;
    int TCustomProductInfo::*FProductField;
};

// FilterID 10 to 13 and 15 to 18.
class TBrandFilter : public TProductSelectorFilter {
public:
    TBrandFilter();
};
class TDepartmentFilter : public TProductSelectorFilter {
public:
    TDepartmentFilter();
};
class TCategoryFilter : public TProductSelectorFilter {
public:
    TCategoryFilter();
};
class TVarietyFilter : public TProductSelectorFilter {
public:
    TVarietyFilter();
};
class TSelector1Filter : public TProductSelectorFilter {
public:
    TSelector1Filter();
};
class TSelector2Filter : public TProductSelectorFilter {
public:
    TSelector2Filter();
};
class TSelector3Filter : public TProductSelectorFilter {
public:
    TSelector3Filter();
};
class TSelector4Filter : public TProductSelectorFilter {
public:
    TSelector4Filter();
};

// FilterID 20: the supplier of product lines and stock figures (the figure's own supplier, also
// when its product is unknown). It always takes the other suppliers' lines off a ticket, whatever
// its only-records switch; the switch reads false after a test.
class TSupplierFilter : public TSelectorsFilter {
public:
    TSupplierFilter() : TSelectorsFilter(20) {}
    bool FilterData(const TReportPeriod &period, int dataType, const TReportRecord &data) override;
    qint32 GetKeyValue(const TProduct &line) const override;
    qint32 GetStockKeyValue(const TStockTicket &figure) const override;
    // The suppliers of Vendors.DB in the stock folder; none read leaves the tree empty and not
    // filled.
    void SetupView(QTreeWidget &view, const TReportPeriod &period) override;
};

// FilterID 14: the dimension values of a ticket's product lines. A list value is a dimension
// value: the dimension's ID in the low 16 bits, the value's ID in the high 16 bits. A line
// matches when it carries every value of the list.
class TDimensionsFilter : public TFilterItem {
public:
    TDimensionsFilter() : TFilterItem(14) {}
    bool FilterData(const TReportPeriod &period, int dataType, const TReportRecord &data) override;
    // Dimensions.DBF of the retail folder: dimensions as group nodes, their values below. A table
    // that cannot be read leaves the tree empty and not filled.
    void SetupView(QTreeWidget &view, const TReportPeriod &period) override;
    // The list value of a dimension's value.
    static qint32 DimensionValue(int dimensionID, int valueID)
    {
        return qint32((quint32(valueID) << 16) | (quint32(dimensionID) & 0xFFFF));
    }

private:
    bool LineMatches(const TProduct &line) const;
};

// FilterID 21: the stock location of stock figures. Checking a location checks its
// sub-locations; a location's check box never follows its children.
class TStockFilter : public TFilterItem {
public:
    TStockFilter() : TFilterItem(21) {}
    bool FilterData(const TReportPeriod &period, int dataType, const TReportRecord &data) override;
    // STOCKS.DB of the stock folder, each location under its parent. A table that cannot be
    // read leaves the tree empty, but filled.
    void SetupView(QTreeWidget &view, const TReportPeriod &period) override;
    void UpdateEnables(QTreeWidget &) override {}
    // A node was checked or unchecked: every descendant whose check box is enabled follows it.
    static void TreeViewItemChecked(QTreeWidget &view, QTreeWidgetItem &node);
};
