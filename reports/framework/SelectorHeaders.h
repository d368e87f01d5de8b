#pragma once
#include "reports/framework/DimensionHeader.h"

// The product classifications of the retail database: "NOT DEFINED" (0) and the values of one
// selector table; only items. A table that cannot be read leaves "NOT DEFINED" alone.
class TBaseSelectorHeader : public TDimensionHeader {
public:
    static int GetViewLevels(int axis, TLabeledValues &strings);

    int GetViewLevel() const override { return vlItems; }
    int GroupDepth() const override { return 0; }
    void OnCreate() override;
    QVariant GetSaleKeyValue(const TProduct &product, const TTicket &ticket, int refID) override;
    QVariant GetStockKeyValue(const TStockTicket &data, int refID) override;

protected:
    // `kind`: 1 brands, 2 departments, 3 categories, 4 varieties, 5 to 8 the free selectors.
    explicit TBaseSelectorHeader(int kind) : FKind(kind) {}

private:
    int FKind;
};

class TBrandsHeader : public TBaseSelectorHeader {
public:
    TBrandsHeader() : TBaseSelectorHeader(1) {}
    static QString Name();
    const TDimensionClass &Class() const override;
};

class TDepartmentsHeader : public TBaseSelectorHeader {
public:
    TDepartmentsHeader() : TBaseSelectorHeader(2) {}
    static QString Name();
    const TDimensionClass &Class() const override;
};

class TCategoriesHeader : public TBaseSelectorHeader {
public:
    TCategoriesHeader() : TBaseSelectorHeader(3) {}
    static QString Name() { return QStringLiteral("CATEGORIES"); }
    const TDimensionClass &Class() const override;
};

class TVarietiesHeader : public TBaseSelectorHeader {
public:
    TVarietiesHeader() : TBaseSelectorHeader(4) {}
    static QString Name() { return QStringLiteral("VARIETIES"); }
    const TDimensionClass &Class() const override;
};

class TSelector1Header : public TBaseSelectorHeader {
public:
    TSelector1Header() : TBaseSelectorHeader(5) {}
    static QString Name();
    const TDimensionClass &Class() const override;
};

class TSelector2Header : public TBaseSelectorHeader {
public:
    TSelector2Header() : TBaseSelectorHeader(6) {}
    static QString Name();
    const TDimensionClass &Class() const override;
};

class TSelector3Header : public TBaseSelectorHeader {
public:
    TSelector3Header() : TBaseSelectorHeader(7) {}
    static QString Name();
    const TDimensionClass &Class() const override;
};

class TSelector4Header : public TBaseSelectorHeader {
public:
    TSelector4Header() : TBaseSelectorHeader(8) {}
    static QString Name();
    const TDimensionClass &Class() const override;
};
