#pragma once
#include <QByteArray>
#include <span>

// What the demo's tills are set up with, in one place: Sales.ini, the product, payment and journal
// tables and the journals are all written from these lists, so that they agree with each other.

// A VAT rate of Sales.ini (VatN, VatAccountN): its number, the percent and its ledger account
// (an account id of the demo's chart; 0: none).
struct TDemoVatRate {
    int Number;
    int Percent;
    int Account;
};
std::span<const TDemoVatRate> DemoVatRates();
// The rate of that percent; throws Exception when the demo has no such rate.
const TDemoVatRate &DemoVatRate(int percent);

// A station of Sales.ini ([POSn]). The tills write the journals; the back office does not.
struct TDemoStation {
    int Id;
    const char *Name;
    bool Till;
    int PriceLevel;
    int BusinessUnit;
    int Keyboard;
    int Concept;        // 0: none
    int Warehouse;      // 0: the installation's
    int Sellers[2];     // the users who sell on it (USERS.DBF)
};
std::span<const TDemoStation> DemoStations();
// The station of that id; throws Exception when the demo has none.
const TDemoStation &DemoStation(int id);
inline constexpr int DemoShopStation = 1;
inline constexpr int DemoBistroStation = 2;
inline constexpr int DemoOfficeStation = 3;   // the back office: writes only its invoices' tickets

// A payment method the tills pay with: its number in VALUES.DBF and PAYMENTS.DBF, abbreviation,
// name, cash flag and ledger account (an account id of the demo's chart).
struct TDemoPaymentMethod {
    int Id;
    const char *Abbrev;
    const char *Name;
    bool Cash;
    int Account;
};
std::span<const TDemoPaymentMethod> DemoPaymentMethods();
// The method of that number; throws Exception when the tills do not pay with it.
const TDemoPaymentMethod &DemoPaymentMethod(int id);
inline constexpr int DemoPayCash = 1;
inline constexpr int DemoPayCard = 2;
inline constexpr int DemoPayCredit = 10;

// A product the tills sell: PLU, group (GROUPS.DBF), name and price per piece, or per kilogram
// when weighed. Its VAT is its group's (DemoGroupVat); the price is the same at every level.
struct TDemoSoldProduct {
    int Plu;
    int Group;
    const char *Name;
    const char *Price;
    bool Weighed;
};
std::span<const TDemoSoldProduct> DemoSoldProducts();
// The product of that PLU; throws Exception when the tills do not sell it.
const TDemoSoldProduct &DemoSoldProduct(int plu);

// A product group (GROUPS.DBF): shop groups below 100, bistro groups from 100. Its products take
// its VAT percent.
struct TDemoProductGroup {
    int ID;
    int Parent;
    const char *Name;
    int Vat;
};
std::span<const TDemoProductGroup> DemoProductGroups();
// The VAT percent of a product group; throws Exception for a group the demo does not have.
int DemoGroupVat(int group);
// The ledger account (an account id of the demo's chart) of a group's sales: by business (shop
// groups below 100, bistro groups from 100) and VAT rate.
int DemoSaleAccount(int group);

// How the day folders are named in the results folder (ArchiveFormat of Sales.ini).
inline constexpr int DemoArchiveFormat = 0;

// The lines of Sales.ini's SALES section made from these lists: the VAT rates ("Vat1=6",
// "VatAccount1=28", ... up to five, unused ones -1), the tills' and back offices' station ids
// (PevraneID, TallricID) and ArchiveFormat.
QByteArray DemoSalesSettings();
// Each station's section of Sales.ini.
QByteArray DemoStationSections();
