#pragma once
#include "reports/framework/DimensionHeader.h"

#include <QHash>
#include <memory>
#include <vector>

// The resources one entrance-ticket product gives access to, each once, in the order the links
// name them.
class TPLUResource {
public:
    explicit TPLUResource(int plu) : ID(plu) {}
    int ID;
    std::vector<qint32> Resources;
};

// Every product's resource links, looked up by PLU.
class TPLUResourceList {
public:
    // Adds a link; a product names each resource once.
    void AddLink(int plu, qint32 resource);
    // The links of a product; null when it has none.
    const TPLUResource *FindKey(int plu) const;
    int Count() const { return int(FItems.size()); }

private:
    QHash<int, std::shared_ptr<TPLUResource>> FItems;
};

// The "Resources" axis: one item per entrance resource of the access control (EntResource.DBF of
// the entrance folder), in the order of their names. An entrance action falls on the resource it
// happened at; a sold entrance ticket on every resource its product is linked to (EntDetail.dbf),
// so it counts once under each of them. Missing tables leave the axis, or the links, empty; a
// table that is there but does not read ends the run with the reason.
class TEntranceHeader : public TDimensionHeader {
public:
    static QString Name() { return QStringLiteral("Resources"); }
    static int GetViewLevels(int axis, TLabeledValues &strings);
    const TDimensionClass &Class() const override;

    int GetViewLevel() const override { return vlItems; }
    void OnCreate() override;
    int GetValueIndexes(const QVariant &keyValue, std::vector<int> &indexArray) override;
    int GroupDepth() const override { return 0; }
    // The sold line's PLU negated: never a station number.
    QVariant GetSaleKeyValue(const TProduct &product, const TTicket &ticket, int refID) override;
    QVariant GetEntranceKeyValue(const TEntranceAction &data, int refID) override;

    // The product links; null when EntDetail.dbf is missing.
    const TPLUResourceList *PLUResources() const { return FLinks.get(); }

private:
    std::unique_ptr<TPLUResourceList> FLinks;
    std::vector<int> FScratch;
};

// The "Details" axis: one row per record that reaches it, numbered in the order made, showing the
// fields chosen for it (the record's date and time when none are chosen).
class TEntranceDetailHeader : public TEntranceHeader {
public:
    static QString Name() { return QStringLiteral("Details"); }
    static void GetValuesList(TLabeledValues &strings);
    static const TCellProperty *GetValueProperty(int id);
    const TDimensionClass &Class() const override;

    void OnCreate() override {}
    void Clear() override;
    int GetValueIndexes(const QVariant &keyValue, std::vector<int> &indexArray) override;
    QVariant GetSaleKeyValue(const TProduct &product, const TTicket &ticket, int refID) override;
    QVariant GetEntranceKeyValue(const TEntranceAction &data, int refID) override;

    // Makes the row of one record; answers its position.
    int GetCommonKeyValue(const QString &code, const QString &actionType, int posId, double actionDate, int plu);
    // The row at a position; null outside the rows made.
    TDimensionCell *SeekCell(int position) const;

private:
    std::vector<TDimensionCell *> FRows;
};
