#pragma once
#include "reports/framework/DimensionHeader.h"

#include <unordered_map>

class TGroupsList;
class TProductsList;

// The product axis of report cubes: the whole product group tree as group cells, in the group
// list's order depth first, and a product cell under its group, in caption order, made when a
// record of the product first arrives. Products the product list does not know, or whose group
// is not in the tree, have no cell.
class TProductsHeader : public TDimensionHeader {
public:
    static QString Name() { return QStringLiteral("PRODUCTS"); }
    static int GroupsLevel() { return 10; }
    static void GetValuesList(TLabeledValues &strings);
    static const TCellProperty *GetValueProperty(int id);
    const TDimensionClass &Class() const override;

    // The lists read instead of the program's; set before Create.
    void SetLists(TGroupsList *groups, TProductsList *products);

    void Clear() override;
    void OnCreate() override;
    int GroupDepth() const override { return GetViewLevel() == vlItems ? 0 : FGroupDepth; }
    // The product's cell, then its groups from the innermost outwards.
    int GetValueIndexes(const QVariant &keyValue, std::vector<int> &indexArray) override;

    QVariant GetSaleKeyValue(const TProduct &product, const TTicket &ticket, int refID) override;
    QVariant GetStockKeyValue(const TStockTicket &data, int refID) override;
    QVariant GetEntranceKeyValue(const TEntranceAction &data, int refID) override;
    QVariant GetCheckExKeyValue(const TCheckRecordEx &data, int refID) override;

    int FGroupDepth = 0;   // the deepest group level loaded; 1 for top groups

private:
    void LoadGroups();
    TDimensionCell *SeekCell(qint64 plu);
    TDimensionCell *AddProduct(qint64 plu);
    TGroupsList *Groups() const;
    TProductsList *Products() const;

    TGroupsList *FGroups = nullptr;
    TProductsList *FProducts = nullptr;
    // The loaded groups by ID; their cells, or null in the view "Only items", which has none.
    std::unordered_map<int, TDimensionCell *> GroupHash;
    std::unordered_map<qint64, TDimensionCell *> IndexList;   // the product cells by PLU
};
