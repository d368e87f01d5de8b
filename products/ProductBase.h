#pragma once
#include "foundation/Money.h"
#include "foundation/qBaseClasses.h"
#include "foundation/qDBClasses.h"

#include <QString>
#include <array>
#include <memory>
#include <vector>

class QComboBox;
class TTable;

// Field positions of the product table PRODUCT.DBF; positions 14, 16 and 101 have no name.
enum TProductField : int {
    PR_PLU = 0, PR_NAME = 1,
    PR_PRICE1 = 2, PR_PRICE2, PR_PRICE3, PR_PRICE4, PR_PRICE5, PR_PRICE6, PR_PRICE7, PR_PRICE8,
    PR_GROUP = 10, PR_VATID = 11, PR_FIX_COST = 12, PR_MESS1 = 13, PR_MESS2 = 15, PR_VAR_PR = 17,
    PR_PRINT = 18, PR_MESSAGE = 19,
    PR_P1 = 20, PR_P2, PR_P3, PR_P4, PR_P5, PR_P6, PR_P7, PR_P8,
    PR_AUTO_P1 = 28, PR_AUTO_P2, PR_AUTO_P3, PR_AUTO_P4, PR_AUTO_P5, PR_AUTO_P6, PR_AUTO_P7, PR_AUTO_P8,
    PR_LONGNAME = 36, PR_POS_NEG = 37, PR_SALEACC = 38, PR_VATACC = 39, PR_NON_SALE = 40,
    PR_FUNCTION = 41, PR_DELETED = 42, PR_BCOLOR = 43, PR_FCOLOR = 44, PR_TITLE = 45, PR_JOB_COST = 46,
    PR_VAR_COST = 47, PR_PICTURE = 48, PR_HIDDEN = 49, PR_UPMARK = 50, PR_UNITS = 51, PR_TABLESTATE = 52,
    PR_EX_ARTICLE = 53, PR_EX_SALEPROD = 54, PR_EX_STOCKPROD = 55, PR_EX_FASHION = 56, PR_EX_BRAND = 57,
    PR_EX_DEPARTMENT = 58, PR_EX_CATEGORY = 59, PR_EX_VARIETY = 60, PR_EX_OPTIONS = 61,
    PR_EX_UPMARK1 = 62, PR_EX_UPMARK2, PR_EX_UPMARK3, PR_EX_UPMARK4, PR_EX_UPMARK5, PR_EX_UPMARK6,
    PR_EX_UPMARK7, PR_EX_UPMARK8,
    PR_EX_RETURNABLE = 70, PR_EX_WARRANTY = 71, PR_EX_WARRPERIOD = 72, PR_EX_REPAIRABLE = 73,
    PR_EX_RESERVABLE = 74, PR_EX_ONHOLD = 75, PR_EX_HOLD_FROMD = 76, PR_EX_HOLD_FROMT = 77,
    PR_EX_HOLD_TOD = 78, PR_EX_HOLD_TOT = 79, PR_EX_ASKSERIAL = 80, PR_EX_TAKEOUTACC = 81,
    PR_EX_TAKEOUTVAT = 82, PR_EX_INTERNACC = 83, PR_EX_INTERNVAT = 84, PR_EX_PROMOTION = 85,
    PR_EX_PROMOTFROM = 86, PR_EX_PROMOTTO = 87, PR_EX_VPRICEMIN = 88, PR_EX_VPRICEMAX = 89,
    PR_EX_PREPAYMENT = 90, PR_EX_PEPAYVALUE = 91, PR_EX_DISCOUNT = 92, PR_EX_DISCVALUE = 93,
    PR_EX_AUTOCHANGE = 94, PR_EX_POSVALID = 95, PR_EX_UNITVALID = 96, PR_EX_USEKEYTEXT = 97,
    PR_EX_USEKEYICON = 98, PR_EX_STOCKUSE = 99, PR_EX_SELFSTOCK = 100, PR_EX_RECUPELPLU = 102,
    PR_EX_RECUPELAMT = 103, PR_EX_CHANGED = 104, PR_EX_CHANGEBY = 105, PR_EX_FINANCIAL = 106,
    PR_EX_SELECTION1 = 107, PR_EX_SELECTION2, PR_EX_SELECTION3, PR_EX_SELECTION4,
    PR_EX_FILTER = 111, PR_EXP_FLAG = 112, PR_EX_STLINKQTY = 113, PR_MACHFIXCST = 114,
    PR_MACHVARCST = 115, PR_ADONFIXCST = 116, PR_ADONVARCST = 117, PR_MARGFIXCST = 118,
    PR_MARGVARCST = 119, PR_LABRFIXCST = 120, PR_LABRVARCST = 121, PR_STOCKACC = 122,
    PR_PURCHASEACC = 123, PR_C_CONCEPTS = 124, PR_C_PLANNERS = 125, PR_N_BQTBTERM = 126,
    PR_N_BQTBANNL = 127, PR_N_ALLERGIES = 128, PR_EX_AUTOPROD = 129,
};

// Field positions of the location price table (prices per product and concept).
enum TProductPriceField : int {
    PRP_ID = 0, PRP_PLU = 1, PRP_CONCEPTID = 2,
    PRP_PRICE1 = 3, PRP_PRICE2, PRP_PRICE3, PRP_PRICE4, PRP_PRICE5, PRP_PRICE6, PRP_PRICE7, PRP_PRICE8,
    PRP_CONCPRICE1 = 11, PRP_CONCPRICE2, PRP_CONCPRICE3, PRP_CONCPRICE4, PRP_CONCPRICE5, PRP_CONCPRICE6,
    PRP_CONCPRICE7, PRP_CONCPRICE8,
};
class TFieldDefs;
// The fields of the location price table PRODUCTPRICE.DBF, in their stored order.
void DefineProductPriceFields(TFieldDefs &defs);
// The fields of the retail ingredient table rtIngredients.DBF (ID, PLU, STOCK_PLU: product PLU is
// made with QTY units of product STOCK_PLU; NEWUNITS, NEWQTY), in their stored order.
void DefineIngredientFields(TFieldDefs &defs);

enum TProductAllergens : int {
    paFish = 1, paGluten, paSoja, paEgg, paMilk, paShellFish, paNuts, paMolluscs, paPeanuts,
    paSesame, paLupine, paCelery, paMustard, paSulfine,
};
enum TAllergensState : int { asUnknown = 0, asHasNotAllergen = 1, asHasAllergen = 2, asUndefined = 3 };
// The names of the allergens, indexed by allergen (slot 0 unused).
inline constexpr std::array<const char *, 15> arAllergenNames = {"", "FISH", "GLUTEN", "SOJA", "EGG", "MILK",
    "SHELLFISH", "NUTS", "MOLLUSCS", "PEANUTS", "SESAME", "LUPINE", "CELERY", "MUSTARD", "SULFINE"};
// The name of allergen 1 to 14; empty for any other.
QString AllergenName(int allergen);

// A sale unit of SaleUnits.DBF, read by field position.
class TUnit : public TqDBObject {
public:
    void LoadFromDataSet(TTable &dataSet) override;
    void SaveToDataSet(TTable &) override {}
    int Scale = 0;
    QString ScaleName, Provider;
};

class TUnitsList : public TqDBObjectList {
public:
    TUnitsList();
    // The unit's name, or the translated "STUKS" for an unknown unit.
    QString UnitName(int id);
    // Loads SaleUnits.DBF of the data folder; a missing table gives an empty list.
    void LoadFromFolder(const QString &dataPath);
};

// Field positions of the supplier table Vendors.DB.
enum TSupplierField : int {
    VD_ID = 0, VD_Vendor_Name = 1, VD_Contact = 2, VD_VAT_Number = 3, VD_Street = 4, VD_City = 5,
    VD_Country = 6, VD_Posta_Code = 7, VD_Phone = 8, VD_GSM = 9, VD_Fax = 10, VD_E_Mail = 11,
    VD_OrdersBy = 12, VD_Info = 13, VD_InUse = 14, VD_Delivery_Time = 15, VD_RegNumber = 16,
    VD_DeliveryConditions = 17, VD_Promotions = 18, VD_Currency = 19, VD_FreeDelivery = 20,
    VD_StandartDiscount = 21, VD_InvoiveDiscount = 22, VD_PaymentDiscount = 23, VD_CreditLimit = 24,
    VD_Deleted = 25, VD_International = 26, VD_OrderAccount = 27, VD_OrderDiscount = 28,
    VD_DeliveryAccount = 29, VD_DeliveryDiscount = 30, VD_InvoiceAccount = 31, VD_InvoiceDiscount = 32,
    VD_InvVatAccount = 33, VD_OverheadAccount = 34, VD_RoundPrice = 35,
};

// One supplier of Vendors.DB.
class TSupplierInfo {
public:
    int ID = 0;
    QString Name, Contact, VatNumber, Address, Place, Country, PostCode, Phone, Gsm, EMail, Fax;
    bool Deleted = false;
    bool RoundPrice = false;
    // The supplier's terms, and whether it is in use and prices without VAT.
    Money FreeDelivery, StandartDiscount, InvoiceDiscount, PaymentDiscount, CreditLimit;
    bool InUse = false, International = false;
    // Reads the current record by field position; a position the table lacks reads as empty.
    void LoadFromDataSet(TTable &table);
};

class TSupplierList {
public:
    // Loads Vendors.DB of the stock folder; a table that cannot be opened gives an empty list.
    void LoadFromFolder(const QString &stockPath);
    int Count() const { return int(FItems.size()); }
    TSupplierInfo *Items(int index) const { return FItems.at(size_t(index)).get(); }
    TSupplierInfo *SeekVendor(int id) const;
    QString SupplierName(int id) const;
    // The name, else the ID as text (a supplier no longer in the table).
    QString SupplierNameOrID(int id) const;
    // Fills the combo box with the names of the suppliers not deleted, sorted, each with its ID
    // as item data; with `allEnabled` the translated "ALL" (ID 0) heads the list and is selected.
    void FillSuppliers(QComboBox *comboBox, bool allEnabled) const;
    // Reads the table's row of that supplier again: into its entry, or a new one when the list
    // has none (`append` always adds a new one). Nothing when the table does not open or has no
    // such row.
    void ReloadSupplier(int id, bool append);

private:
    QString FStockPath;
    std::vector<std::unique_ptr<TSupplierInfo>> FItems;
};

// The shared units and supplier lists, loaded on first use from the given folders.
TUnitsList *UnitsList(const QString &dataPath);
TSupplierList *SupplierList(const QString &stockPath);
void FreeProductBaseLists();
// Re-read one supplier into the shared list after its row was changed or added; nothing while
// the shared list has not been made.
void UpdateSupplierInfo(int id);
void AppendSupplierInfo(int id);
// The name of a supplier for plug-in libraries; empty for an unknown ID. Makes the shared list
// on the data module's stock folder when needed.
QString ExtGetSupplierName(int id);
