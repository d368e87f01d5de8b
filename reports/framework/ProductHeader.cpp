/*
 * Builds the product axis: OnCreate loads the group tree, and product cells are added while
 * records arrive. A record's key method yields its PLU, GetValueIndexes passes it to SeekCell, and
 * that finds the cell or has AddProduct make it. GroupHash and IndexList hold bare pointers to
 * cells handed over through AddItem, so they are emptied together with the cells. LoadGroups must
 * run before the first product, since a product whose group is not in GroupHash gets no cell.
 */
#include "reports/framework/ProductHeader.h"

#include "products/GroupsList.h"
#include "products/ProductSideTables.h"
#include "products/ProductsList.h"
#include "reports/framework/CheckDataModuleEx.h"
#include "reports/framework/EntranceData.h"
#include "reports/framework/StockReportData.h"
#include "tickets/JournalTicket.h"

#include <array>
#include <limits>
#include <vector>

namespace ProductHeaderDetail {

// The order must agree with the cases in ProductValue: entry 3, "Article", is read there as case
// 3.
const std::array<TCellProperty, 5> &ProductProperties()
{
    static const std::array<TCellProperty, 5> properties{{
        {QStringLiteral("Long name"), u'C', 200},
        {QStringLiteral("Short name"), u'C', 100},
        {QStringLiteral("PLU"), u'I', 50},
        {QStringLiteral("Article"), u'C', 70},
        {QStringLiteral("Supp.article"), u'C', 70},
    }};
    return properties;
}

QVariant ProductValue(const TProductInfo &product, int label)
{
    switch (label) {
    case 0: return product.LongName;
    case 1: return product.Name();
    case 2: return product.ID();
    case 3: return product.Article;
    // StockInfo can be null, and the value is then an empty text.
    case 4: return product.StockInfo ? product.StockInfo->Article : QString();
    default: return QString();
    }
}

} // namespace ProductHeaderDetail

using namespace ProductHeaderDetail;

void TProductsHeader::GetValuesList(TLabeledValues &strings)
{
    CellPropertyLabels(ProductProperties(), strings);
}

const TCellProperty *TProductsHeader::GetValueProperty(int id)
{
    return CellPropertyOf(ProductProperties(), id);
}

const TDimensionClass &TProductsHeader::Class() const
{
    return DimensionClassOf<TProductsHeader>();
}

void TProductsHeader::SetLists(TGroupsList *groups, TProductsList *products)
{
    FGroups = groups;
    FProducts = products;
}

TGroupsList *TProductsHeader::Groups() const
{
    return FGroups ? FGroups : GroupsList();
}

TProductsList *TProductsHeader::Products() const
{
    return FProducts ? FProducts : ProductsList();
}

void TProductsHeader::Clear()
{
    GroupHash.clear();
    IndexList.clear();
    TDimensionHeader::Clear();
}

void TProductsHeader::OnCreate()
{
    GroupsInOrderAdded = true;
    // The supplier articles come with the item-supply data.
    if (!FProducts) {
        TProductsList *products = ProductsList();
        TItemSupplyLoader *supply = products ? ItemSupplyLoader() : nullptr;
        if (supply && !supply->Loaded()) {
            // Loaded is asked again after the wait, so that LoadData runs only if the wait did not
            // bring the data. With lists from SetLists none of this is done.
            supply->WaitLoaded();
            if (!supply->Loaded())
                supply->LoadData({}, products);
        }
    }
    LoadGroups();
}

void TProductsHeader::LoadGroups()
{
    Clear();
    FGroupDepth = 0;
    TGroupsList *groups = Groups();
    if (!groups)
        return;
    // The children of each parent in list order, so that the tree is walked once.
    std::unordered_map<int, std::vector<TGroupData *>> children;
    for (int i = 0; i < groups->Count(); ++i) {
        auto *group = static_cast<TGroupData *>(groups->Items(i));
        children[group->ParentID()].push_back(group);
    }
    const bool itemsOnly = GetViewLevel() == vlItems;
    struct TPending {
        TGroupData *Group;
        TDimensionCell *Parent;
        int Level;
    };
    // Depth first: a group's subtree before its next sibling. Every group has one parent, so the
    // walk from the top meets each group once; the hash still guards a list with a repeated ID.
    std::vector<TPending> stack;
    const auto pushChildren = [&](int parentID, TDimensionCell *parent, int level) {
        const auto found = children.find(parentID);
        if (found == children.end())
            return;
        // Pushed in reverse because the stack gives back the last one first: for children A and B,
        // B goes in before A, so A comes out first and its subtree is stacked above B.
        for (auto it = found->second.rbegin(); it != found->second.rend(); ++it)
            stack.push_back({*it, parent, level});
    };
    pushChildren(0, nullptr, 1);
    while (!stack.empty()) {
        // Copied, because pop_back ends the element and later pushes may move the others.
        const TPending next = stack.back();
        stack.pop_back();
        const int id = next.Group->ID();
        if (id == 0 || GroupHash.count(id))
            continue;
        TDimensionCell *cell = nullptr;
        if (!itemsOnly) {
            auto made = std::make_unique<TDimensionCell>();
            made->FKeyValue = id;
            made->GroupValue = next.Group->ParentID();
            made->GroupCell = next.Parent;
            made->GroupLevel = next.Level;
            made->AddValue(next.Group->Name());
            cell = made.get();
            AddItem(std::move(made));
        }
        // In the items-only view the cell is null, but the ID is still entered: AddProduct needs
        // the entry to accept products of this group.
        GroupHash.emplace(id, cell);
        FGroupDepth = std::max(FGroupDepth, next.Level);
        pushChildren(id, cell, next.Level + 1);
    }
}

TDimensionCell *TProductsHeader::SeekCell(qint64 plu)
{
    const auto found = IndexList.find(plu);
    if (found != IndexList.end())
        return found->second;
    TDimensionCell *cell = AddProduct(plu);
    // Only cells that were made are remembered; a PLU without one is looked up again with each
    // record.
    if (cell)
        IndexList.emplace(plu, cell);
    return cell;
}

TDimensionCell *TProductsHeader::AddProduct(qint64 plu)
{
    TProductsList *products = Products();
    // The range is tested before narrowing to int; otherwise 4294967301 could turn into PLU 5 and
    // be counted for the wrong product.
    if (!products || plu < std::numeric_limits<int>::min() || plu > std::numeric_limits<int>::max())
        return nullptr;
    const TProductInfo *product = products->SeekProduct(int(plu));
    if (!product)
        return nullptr;
    const auto group = GroupHash.find(product->Group);
    if (group == GroupHash.end())
        return nullptr;
    auto cell = std::make_unique<TDimensionCell>();
    cell->FKeyValue = int(plu);
    cell->GroupValue = product->Group;
    cell->GroupCell = group->second;
    // Without a choice of values the cell shows the long name alone; otherwise it gets one value
    // per chosen label, in the order chosen.
    if (!SelectedValues || SelectedValues->isEmpty()) {
        cell->AddValue(product->LongName);
    } else {
        for (int label : *SelectedValues)
            cell->AddValue(ProductValue(*product, label));
    }
    TDimensionCell *made = cell.get();
    AddItem(std::move(cell));
    return made;
}

// A key that DimensionWholeKey turns down leaves the array empty and gives 0. Looking up a new
// product adds its cell, so the axis can grow with each call.
int TProductsHeader::GetValueIndexes(const QVariant &keyValue, std::vector<int> &indexArray)
{
    indexArray.clear();
    qint64 plu = 0;
    if (!DimensionWholeKey(keyValue, plu))
        return 0;
    return IndexChain(SeekCell(plu), indexArray);
}

QVariant TProductsHeader::GetSaleKeyValue(const TProduct &product, const TTicket &, int)
{
    return QVariant::fromValue(product.nPlu);
}

QVariant TProductsHeader::GetStockKeyValue(const TStockTicket &data, int)
{
    return data.PLU;
}

QVariant TProductsHeader::GetEntranceKeyValue(const TEntranceAction &data, int)
{
    return data.PLU;
}

QVariant TProductsHeader::GetCheckExKeyValue(const TCheckRecordEx &data, int)
{
    // The PLU is held as a Money amount; the raw number divided by Money::Scale is its whole part,
    // and a fraction is dropped.
    return qint64(data.cValue.Raw() / Money::Scale);
}
