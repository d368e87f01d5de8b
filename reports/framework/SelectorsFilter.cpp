#include "reports/framework/SelectorsFilter.h"

#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "products/ProductBase.h"
#include "products/ProductSelections.h"
#include "products/ProductsList.h"
#include "reports/framework/BaseReport.h"
#include "reports/framework/FilterView.h"
#include "reports/framework/StockReportData.h"
#include "tickets/JournalTicket.h"

#include <QSignalBlocker>
#include <QTreeWidget>
#include <algorithm>
#include <optional>

namespace SelectorsFilterDetail {

using namespace FilterTree;

// A tree table that cannot be read is no error the user must answer: the tree stays empty and
// the log says why.
void LogUnreadTree(const QString &message)
{
    if (TLogger *logger = Logger())
        logger->Log(message, ltWarning);
}

// A selector table read afresh: every row's DESCRIPT with its ID; none when it cannot be read.
std::optional<TSelectionList> ReadSelectorTable(int kind)
{
    TSelectionList list;
    try {
        ReadMasterTable(DravikSettings().RetailPath, SelectorTableName(kind), [&list](TTable &table) {
            list.append({table.FieldByName(QStringLiteral("DESCRIPT")).AsString().trimmed(),
                         table.FieldByName(QStringLiteral("ID")).AsInteger()});
        });
    } catch (const Exception &error) {
        LogUnreadTree(error.Message());
        return std::nullopt;
    }
    return list;
}

// The check box of a node can be changed: shown and enabled.
bool CheckBoxEnabled(const QTreeWidgetItem &node)
{
    return node.data(0, Qt::CheckStateRole).isValid() && node.flags().testFlag(Qt::ItemIsUserCheckable)
           && node.flags().testFlag(Qt::ItemIsEnabled);
}

void FollowParent(QTreeWidgetItem &node, Qt::CheckState state)
{
    for (int i = 0; i < node.childCount(); ++i) {
        QTreeWidgetItem &child = *node.child(i);
        if (CheckBoxEnabled(child))
            child.setCheckState(0, state);
        FollowParent(child, state);
    }
}

const char *const StockHandlerProperty = "tallricStockTreeHandler";

} // namespace SelectorsFilterDetail

using namespace SelectorsFilterDetail;

// ---- the classification test ----

bool TSelectorsFilter::FilterSaleData(TTicket &ticket, bool onlyRecords) const
{
    if (!HasValueList())
        return FChecked;
    return KeepProductLines(ticket, onlyRecords, [this](const TProduct &line) { return InList(GetKeyValue(line)) == FChecked; });
}

bool TSelectorsFilter::FilterData(const TReportPeriod &, int dataType, const TReportRecord &data)
{
    if (dataType == rdStock) {
        const TStockTicket *figure = data.As<TStockTicket>();
        return !figure || ValueTest(GetStockKeyValue(*figure));
    }
    if (dataType == rdSales) {
        TTicket *ticket = data.As<TTicket>();
        return !ticket || FilterSaleData(*ticket, FOnlyRecords);
    }
    return true;
}

// ---- the product selectors ----

TProductSelectorFilter::TProductSelectorFilter(int filterID, int kind, std::int32_t TProduct::*lineField,
                                               int TCustomProductInfo::*productField)
    : TSelectorsFilter(filterID), FKind(kind), FLineField(lineField), FProductField(productField)
{
}

qint32 TProductSelectorFilter::GetKeyValue(const TProduct &line) const
{
    return line.*FLineField;
}

qint32 TProductSelectorFilter::GetStockKeyValue(const TStockTicket &figure) const
{
    return figure.Product ? figure.Product->*FProductField : 0;
}

void TProductSelectorFilter::SetupView(QTreeWidget &view, const TReportPeriod &)
{
    if (TreeTag(view) == 0)
        SetupSelectorView(view);
}

void TProductSelectorFilter::SetupSelectorView(QTreeWidget &view)
{
    view.clear();
    // The program's list is read once per run and a missing table gives an empty one; such a
    // table is read here again, so a table put in place later is seen without a restart.
    std::optional<TSelectionList> fresh;
    const TSelectionList *list = ProductSelections().List(FKind);
    if (!list || list->isEmpty()) {
        fresh = ReadSelectorTable(FKind);
        if (!fresh)
            return;
        list = &*fresh;
    }
    SetBold(*AddValueNode(view, nullptr, Translate(QStringLiteral("NOT DEFINED")), 0));
    for (const TSelectionEntry &entry : *list)
        SetBold(*AddValueNode(view, nullptr, entry.Text, entry.ID));
    FinishTree(view, true);
}

TBrandFilter::TBrandFilter() : TProductSelectorFilter(10, 1, &TProduct::Brand, &TCustomProductInfo::Brand) {}
TDepartmentFilter::TDepartmentFilter()
    : TProductSelectorFilter(11, 2, &TProduct::Department, &TCustomProductInfo::Department)
{
}
TCategoryFilter::TCategoryFilter() : TProductSelectorFilter(12, 3, &TProduct::Category, &TCustomProductInfo::Category) {}
TVarietyFilter::TVarietyFilter() : TProductSelectorFilter(13, 4, &TProduct::Variety, &TCustomProductInfo::Variety) {}
TSelector1Filter::TSelector1Filter()
    : TProductSelectorFilter(15, 5, &TProduct::Selector1, &TCustomProductInfo::Selection1)
{
}
TSelector2Filter::TSelector2Filter()
    : TProductSelectorFilter(16, 6, &TProduct::Selector2, &TCustomProductInfo::Selection2)
{
}
TSelector3Filter::TSelector3Filter()
    : TProductSelectorFilter(17, 7, &TProduct::Selector3, &TCustomProductInfo::Selection3)
{
}
TSelector4Filter::TSelector4Filter()
    : TProductSelectorFilter(18, 8, &TProduct::Selector4, &TCustomProductInfo::Selection4)
{
}

// ---- suppliers ----

qint32 TSupplierFilter::GetKeyValue(const TProduct &line) const
{
    return line.SupplierID;
}

qint32 TSupplierFilter::GetStockKeyValue(const TStockTicket &figure) const
{
    return figure.SupplierID;
}

bool TSupplierFilter::FilterData(const TReportPeriod &period, int dataType, const TReportRecord &data)
{
    FOnlyRecords = false;
    if (dataType == rdSales) {
        TTicket *ticket = data.As<TTicket>();
        return !ticket || FilterSaleData(*ticket, true);
    }
    return TSelectorsFilter::FilterData(period, dataType, data);
}

void TSupplierFilter::SetupView(QTreeWidget &view, const TReportPeriod &)
{
    if (TreeTag(view) != 0)
        return;
    view.clear();
    TSupplierList suppliers;
    suppliers.LoadFromFolder(DravikSettings().StockPath);
    if (suppliers.Count() == 0) {
        LogUnreadTree(QStringLiteral("TSupplierFilter.SetupView: no supplier could be read from Vendors.DB of %1")
                          .arg(DravikSettings().StockPath));
        return;
    }
    for (int i = 0; i < suppliers.Count(); ++i) {
        const TSupplierInfo &supplier = *suppliers.Items(i);
        SetBold(*AddValueNode(view, nullptr, supplier.Name, supplier.ID));
    }
    FinishTree(view, true);
}

// ---- dimensions ----

bool TDimensionsFilter::LineMatches(const TProduct &line) const
{
    return std::all_of(FList.begin(), FList.end(), [&line](qint32 value) {
        return std::find(line.Dimensions.begin(), line.Dimensions.end(), quint32(value)) != line.Dimensions.end();
    });
}

bool TDimensionsFilter::FilterData(const TReportPeriod &, int dataType, const TReportRecord &data)
{
    TTicket *ticket = dataType == rdSales ? data.As<TTicket>() : nullptr;
    if (!ticket)
        return true;
    if (!HasValueList())
        return FChecked;
    // An include list keeps the lines that match, an exclude list the lines that do not.
    return KeepProductLines(*ticket, FOnlyRecords, [this](const TProduct &line) { return LineMatches(line) == FChecked; });
}

void TDimensionsFilter::SetupView(QTreeWidget &view, const TReportPeriod &)
{
    if (TreeTag(view) != 0)
        return;
    view.clear();
    try {
        // Read by position: the ID, the description, and the dimension a value belongs to (0 for
        // a dimension). A value listed before its dimension has no node to hang under.
        ReadMasterTable(DravikSettings().RetailPath, QStringLiteral("Dimensions.DBF"), [&view](TTable &table) {
            const int id = table.Fields(0).AsInteger();
            const QString text = table.Fields(1).AsString().trimmed();
            const int dimension = table.Fields(2).AsInteger();
            if (dimension == 0) {
                AddGroupNode(view, nullptr, text, id);
            } else if (QTreeWidgetItem *parent = FindRootNode(view, dimension)) {
                AddValueNode(view, parent, text, DimensionValue(NodeData(*parent), id));
            }
        });
    } catch (const Exception &error) {
        view.clear();
        LogUnreadTree(error.Message());
        return;
    }
    FinishTree(view, true);
}

// ---- stock locations ----

bool TStockFilter::FilterData(const TReportPeriod &, int dataType, const TReportRecord &data)
{
    const TStockTicket *figure = dataType == rdStock ? data.As<TStockTicket>() : nullptr;
    return !figure || ValueTest(figure->StockID);
}

void TStockFilter::SetupView(QTreeWidget &view, const TReportPeriod &)
{
    if (TreeTag(view) != 0)
        return;
    view.clear();
    try {
        ReadMasterTable(DravikSettings().StockPath, QStringLiteral("STOCKS.DB"), [&view](TTable &table) {
            const int parentID = table.FieldByName(QStringLiteral("Parent")).AsInteger();
            QTreeWidgetItem *parent = nullptr;
            for (QTreeWidgetItem *node : AllNodes(view)) {
                if (NodeData(*node) == parentID) {
                    parent = node;
                    break;
                }
            }
            AddValueNode(view, parent, table.FieldByName(QStringLiteral("Name")).AsString().trimmed(),
                         table.FieldByName(QStringLiteral("ID")).AsInteger());
        });
    } catch (const Exception &error) {
        // Unlike the other trees this one counts as filled: the locations are shown as read.
        view.clear();
        LogUnreadTree(error.Message());
    }
    if (!view.property(StockHandlerProperty).toBool()) {
        view.setProperty(StockHandlerProperty, true);
        QObject::connect(&view, &QTreeWidget::itemChanged, &view, [&view](QTreeWidgetItem *node, int column) {
            if (column == 0)
                TreeViewItemChecked(view, *node);
        });
    }
    SetTreeTag(view, 1);
}

void TStockFilter::TreeViewItemChecked(QTreeWidget &view, QTreeWidgetItem &node)
{
    const QSignalBlocker blocker(&view);   // the descendants' changes are no new clicks
    FollowParent(node, node.checkState(0) == Qt::Checked ? Qt::Checked : Qt::Unchecked);
}
