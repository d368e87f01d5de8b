#pragma once
#include "foundation/DocumentSave.h"
#include "foundation/Money.h"
#include "foundation/qDBClasses.h"
#include "platform/os/Exception.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <vector>

class TAccountItem;
class TInvoiceDoc;
class TKeyGen;
class TPackageList;
class TProductInfo;
class TTable;
class TUnitsList;
class TqDataSource;

// A supplier invoice operation that could not be done: "Can not <operation>. Reason: <table>: <cause>".
class EInvoiceError : public Exception {
public:
    using Exception::Exception;
};

// Why a copy of a supplier invoice is no longer the stored one, by the state stored now ("the
// invoice has been accepted meanwhile").
QString InvoiceChangedMeanwhile(int state);

// Where the invoice tables and what an invoice reads live, and who and where this program is.
struct TInvoiceSetup {
    QString DataPath;    // SaleUnits.DBF and the counters Gen_ID.DBF
    QString RetailPath;  // rtItemSupply.DBF, rtBarcode.dbf, rtProdPack.DBF
    QString StockPath;   // rtSupInv.DBF, rtSupInvDtl.dbf, rtDelivery.DBF
    int StationID = 0;
    QString InvoicePrefix;
    int Decimals = 2;    // the currency decimals totals are rounded to
    // The product in the shared product list; empty: none.
    std::function<TProductInfo *(int plu)> ProductInfo;
};

// The running program's folders, station, invoice prefix, currency decimals and product list.
TInvoiceSetup ProgramInvoiceSetup();

// The two roundings of invoice arithmetic, kept apart: what is stored or carried on (products and
// quotients) keeps four decimals with halves to even; totals are rounded half away from zero to
// the currency decimals.
namespace InvoiceMath {
Money Percent(Money value, Money percent);          // value × percent / 100, four decimals
Money WithVat(Money value, Money percent, int decimals);   // value × (100 + percent) / 100, to money
Money ToMoney(Money value, int decimals);
} // namespace InvoiceMath

// One supply condition of a line's product (one rtItemSupply.DBF row).
struct TInvoicePackageInfo {
    int ID = 0, SupplierID = 0, PackageID = 0;
    QString PackageName;
    int QtyPerPack = 0;
    Money Price, Discount, NettoPrice;
    bool Default = false;
    QString Article, Descript, EAN;
};

class TInvoiceItem : public TqDBObject {
public:
    TInvoiceItem();
    ~TInvoiceItem() override;

    TInvoiceDoc *Doc() const;

    void SetPLU(int plu);
    void SetVendorID(int supplierID);
    void SetPackageID(int packageID);
    void SetPackage(const TInvoicePackageInfo *package);
    void SetPackQty(int packages);
    void SetItemsQty(int items);
    void SetItemPrice(Money price);
    void SetVatID(int vatCode);
    void SetVat(Money percent) { FVAT = percent; }
    void SetDiscount(Money percent) { FDiscount = percent; }
    void SetPackPrice(Money price) { FPackPrice = price; }

    int PLU() const { return FPLU; }
    int PackQty() const { return FPackQTY; }
    int ItemsQty() const { return FItemsQty; }
    Money PackPrice() const { return FPackPrice; }
    Money Discount() const { return FDiscount; }
    Money Vat() const { return FVAT; }
    int DeliveryID() const { return FDeliveryID; }
    QString Description() const { return FDescription; }
    const std::vector<TInvoicePackageInfo> &PackList() const { return FPackList; }
    const TInvoicePackageInfo *Package() const { return FPackage; }

    Money FOpenBookPrice1, FOpenBookPrice2;
    int FDeliveryID = 0;
    int FDelivRecord = 0;
    QString FDeliveryName;

    Money GetItemPrice() const;
    Money GetPackNetto() const;
    Money GetItemNetto() const;
    Money GetBruttoTotal() const;
    Money GetNettoTotal() const;
    Money GetDiscountAmount() const;
    Money GetNettoTotalInc() const;
    Money GetVatAmount() const;
    Money GetBruttoTotalInc() const;
    Money GetAchDiscount() const;
    Money GetInvDiscount() const;
    Money GetPayDiscount() const;
    Money GetTotalDiscount() const;
    Money GetNettoNettoTotal() const;
    Money GetNettoNettoItem() const;
    Money GetNettoNettoTotalInc() const;
    Money GetNettoNettoVatAmount() const;

    bool GetPriceDiff() const;
    // The package names of that supplier's conditions, in list order.
    QStringList GetPackageList(int supplierID, std::vector<const TInvoicePackageInfo *> *packages = nullptr) const;
    int GetItemsPerPack() const { return FPackage ? FPackage->QtyPerPack : 0; }
    int GetPackageID() const { return FPackage ? FPackage->PackageID : 0; }
    QString GetPackageName() const { return FPackage ? FPackage->PackageName : QString(); }
    QString GetEanCode() const { return FPackage ? FPackage->EAN : QString(); }
    QString GetSupplierArticle() const { return FPackage ? FPackage->Article : QString(); }
    QString GetSupplierDescription() const { return FPackage ? FPackage->Descript : QString(); }
    QUuid GetGuid();
    QUuid StoredGuid() const { return FGuid; }

    QVariant GetValue(int valueIndex) const override;
    void SetValue(int valueIndex, const QVariant &value) override;
    int Compare(const TqObject &other, int valueIndex) const override;
    void LoadFromDataSet(TTable &dataSet) override;
    void SaveToDataSet(TTable &dataSet) override;

private:
    Money Rounded(Money value) const;
    Money Netto100() const;   // package price × (100 − line discount) / 100

    std::vector<TInvoicePackageInfo> FPackList;
    const TInvoicePackageInfo *FPackage = nullptr;
    int FPLU = 0;
    TProductInfo *FProductInfo = nullptr;
    QString FDescription, FArticle, FUnitName;
    int FUnitID = 0;
    int FPackQTY = 0, FItemsQty = 0;
    Money FPackPrice, FDiscount, FVAT;
    int FVatID = 0;
    QUuid FGuid;
};

// The three document discounts, as percents and as amounts.
class TDiscountInfo {
public:
    explicit TDiscountInfo(TInvoiceDoc &owner) : FOwner(owner) {}
    void Update();
    void SetAchDiscount(Money percent);
    void SetInvDiscount(Money percent);
    void SetPayDiscount(Money percent);
    void SetAchAmount(Money amount);
    void SetInvAmount(Money amount);
    void SetPayAmount(Money amount);

    Money FAchDiscount, FInvDiscount, FPayDiscount;
    Money FAchAmount, FInvAmount, FPayAmount;
    Money FDiscount;

private:
    void SetPercent(Money &percent, Money value);
    void SetAmount(Money &percent, Money amount, Money base);
    TInvoiceDoc &FOwner;
};

// The VAT base of one rate after the achievement and invoice discounts.
class TVatObject : public TqObject {
public:
    Money FVatRate;
    Money Amount;
    Money Redim;                          // the rate's VAT still to be posted
    TAccountItem *LastAccount = nullptr;  // the VAT posting the rate was last posted to
    int Decimals = 2;

    Money GetVatInclude() const;
    Money GetVatAmount() const { return GetVatInclude() - Amount; }
    QVariant GetValue(int valueIndex) const override;
};

class TVatList : public TqObjectList {
public:
    explicit TVatList(TInvoiceDoc &owner);
    ~TVatList() override;
    void Update();
    TVatObject *FindVat(Money percent) const;
    int GetVatCount() const { return Count(); }
    TVatObject *Vat(int index) const;
    void PrepareAccounts();
    QString GetBTWCode() const;
    QString GetExBtw() const;
    QString GetBtw() const;
    QString GetIncBtw() const;
    Money FVatAmount;
    TqDataSource &DataSource() const { return *FDataSource; }

private:
    QString Join(const std::function<QString(const TVatObject &)> &text) const;
    TInvoiceDoc &FOwner;
    std::unique_ptr<TqDataSource> FDataSource;
};

// A supplier invoice: header, lines, document discounts and VAT per rate, read from and written to
// rtSupInv.DBF and rtSupInvDtl.dbf.
class TInvoiceDoc : public TqDBObjectList {
public:
    // Opens every table; one that can not be opened or whose fields do not fit raises EInvoiceError
    // "Can not open the supplier invoice tables. Reason: <table>: ...".
    explicit TInvoiceDoc(TInvoiceSetup setup);
    ~TInvoiceDoc() override;

    const TInvoiceSetup &Setup() const { return FSetup; }
    int Decimals() const { return FSetup.Decimals; }

    // False, and the document left empty, when rtSupInv.DBF has no invoice of that ID. A table
    // that does not read raises EInvoiceError "Can not load invoice. Reason: ...".
    bool Load(int invoiceID);
    // Writes header and lines as one change, the header last; a new invoice takes its number for
    // good first. False when a saved invoice is no longer in the table. An invoice accepted or
    // closed meanwhile, a row another program holds, a value a field can not hold or a failed
    // write raise EInvoiceError "Can not save invoice. Reason: <table>: ..." with the stored rows
    // as they were (a new invoice's number then stays unused).
    bool Save();

    // A new line of the document (not yet added).
    TInvoiceItem *AddItem();

    Money GetTotalAmount() const;
    Money GetTotalDiscount() const;
    Money GetVatAmount() const;
    Money GetTotalAmountInc() const;
    void UpdateTotals();
    void SetRoundUnitPrice(bool value);
    bool RoundUnitPrice() const { return FRoundUnitPrice; }
    void SetVendorID(int value) { FVendorID = value; }
    QUuid GetGuid();

    TInvoiceItem *Item(int index) const;
    TDiscountInfo &DiscountInfo() { return *FDiscountInfo; }
    const TDiscountInfo &DiscountInfo() const { return *FDiscountInfo; }
    TVatList &VatList() { return *FVatList; }

    void Clear() override;
    int GetNewID() override { return ++FIDCounter; }

    int FID = 0;
    int FVendorID = 0;
    QDateTime FDocDate;
    QString FReference, FDocNr;
    int FPosId = 0;
    bool FReadOnly = false;

    // What the lines read: the supply conditions, barcodes, packages, deliveries and sale units.
    TTable &ItemSupplyTable() { return *FItemSupply; }
    TTable *BarTable() { return FBar.get(); }
    TPackageList &Packages() { return *FPackages; }
    TTable *DeliveryTable() { return FDelivery.get(); }
    TUnitsList &Units() { return *FUnits; }
    TTable &MasterTable() { return *FMaster; }
    TTable &DetailTable() { return *FDetail; }

private:
    // The stored header as this document last read or wrote it; a save refuses another.
    TDocumentVersion FStoredVersion;
    TInvoiceSetup FSetup;
    int FIDCounter = 0;
    QUuid FGuid;
    bool FRoundUnitPrice = false;
    std::unique_ptr<TDiscountInfo> FDiscountInfo;
    std::unique_ptr<TVatList> FVatList;
    std::unique_ptr<TTable> FItemSupply, FBar, FDelivery, FMaster, FDetail;
    std::unique_ptr<TPackageList> FPackages;
    std::unique_ptr<TUnitsList> FUnits;
    std::unique_ptr<TKeyGen> FKeyGen;
};

// The layouts of the two invoice tables; CreateSupplierInvoiceTables makes them empty in the
// stock folder (the demo and the tests; an installation has them).
namespace InvoiceTables {
constexpr const char *InvoiceHeaderTable = "rtSupInv.DBF";
constexpr const char *InvoiceLinesTable = "rtSupInvDtl.dbf";
}
void CreateSupplierInvoiceTables(const QString &stockFolder);
