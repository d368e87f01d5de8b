/*
 * Holds the demo's fixed master data and gives it out as spans, as single entries found by key,
 * and as two settings texts. The arrays refer to each other by number: a product names its group,
 * a group its VAT percentage, a rate its account. Single lookups go through one helper that throws
 * on an unknown key, so callers never have to test for a missing entry. The arrays live as long as
 * the program, which keeps the returned spans and references valid.
 */
#include "tools/demo/DemoTills.h"

#include "platform/os/Exception.h"

#include <QString>
#include <algorithm>

namespace DemoTillsData {

// The chart's VAT accounts (DemoAccounts): 27 payable 21 %, 28 payable 6 %.
const TDemoVatRate VatRates[] = {
    {1, 6, 28},
    {2, 21, 27},
    {3, 0, 0},
};
// The settings text always has five rate slots, though only three rates are defined.
constexpr int SettingsVatRates = 5;

const TDemoStation Stations[] = {
    {DemoShopStation, "Shop till", true, 1, 1, 1, 1, 0, {1, 2}},
    // The bistro takes its goods from the kitchen store.
    {DemoBistroStation, "Bistro till", true, 2, 2, 2, 2, 2, {2, 3}},
    {3, "Back office", false, 1, 1, 1, 0, 0, {0, 0}},
};

// The chart's accounts (DemoAccounts): 24 cash, 26 card payments in transit.
const TDemoPaymentMethod PaymentMethods[] = {
    {DemoPayCash, "EUR", "Cash", true, 24},
    {DemoPayCard, "CARD", "Debit card", false, 26},
    {DemoPayCredit, "CREDIT", "Credit card", false, 26},
};

// The second value is the parent group, 0 at the top: Wine (8) lies under Drinks (7), which lies
// under Shop (1). VAT is a percentage and is not inherited, as Wine has 21 below a group with 6.
// Bistro groups must keep IDs from 100 up, because DemoSaleAccount tells them apart that way.
const TDemoProductGroup ProductGroups[] = {
    {1, 0, "Shop", 6},           {2, 1, "Bakery", 6},        {3, 1, "Dairy and eggs", 6},
    {4, 1, "Fruit and vegetables", 6}, {5, 1, "Cheese and meat", 6}, {6, 1, "Pantry", 6},
    {7, 1, "Drinks", 6},         {8, 7, "Wine", 21},         {9, 7, "Beer", 21},
    {10, 1, "Sweets", 6},        {11, 1, "Press and household", 21},
    {100, 0, "Bistro", 6},       {101, 100, "Coffee and tea", 6}, {102, 100, "Lunch", 6},
    {103, 100, "Dinner", 6},     {104, 100, "Desserts", 6},  {105, 100, "Bar", 21},
};

// Each entry gives PLU, group, name, price and a flag that is true for the goods priced per kg.
// Prices are written as text, so no binary rounding enters here. PLUs must be unique, since a
// lookup returns the first match.
const TDemoSoldProduct SoldProducts[] = {
    {1001, 2, "Sourdough bread", "3.80", false}, {1002, 2, "Baguette", "2.10", false},
    {1003, 2, "Croissant", "1.40", false}, {1010, 3, "Milk 1 l", "1.25", false},
    {1011, 3, "Butter 250 g", "2.95", false}, {1020, 3, "Six free-range eggs", "3.20", false},
    {1030, 4, "Apples per kg", "2.90", true}, {1031, 4, "Tomatoes per kg", "3.60", true},
    {1040, 5, "Aged cheese per kg", "18.90", true}, {1041, 5, "Ham per kg", "24.50", true},
    {1050, 6, "Coffee beans 500 g", "8.95", false}, {1051, 6, "Tea", "4.50", false},
    {1060, 7, "Orange juice 1 l", "2.85", false}, {1070, 8, "Red wine", "9.50", false},
    {1071, 9, "Craft beer", "2.40", false}, {1080, 10, "Chocolate", "2.25", false},
    {1090, 11, "Newspaper", "2.80", false}, {1095, 11, "Carrier bag", "0.25", false},
    {2001, 101, "Espresso", "2.60", false}, {2002, 101, "Cappuccino", "3.40", false},
    {2003, 101, "Tea", "2.80", false}, {2010, 102, "Soup of the day", "6.50", false},
    {2011, 102, "Club sandwich", "11.50", false}, {2012, 102, "Quiche with salad", "13.50", false},
    {2020, 103, "Steak with fries", "24.50", false}, {2021, 103, "Fish of the day", "22.00", false},
    {2022, 103, "Vegetable curry", "17.50", false}, {2030, 104, "Dame blanche", "7.50", false},
    {2031, 104, "Apple pie", "4.80", false}, {2040, 105, "Glass of house wine", "5.50", false},
    {2041, 105, "Draught beer", "3.60", false}, {2042, 105, "Sparkling water", "4.20", false},
    {2043, 105, "Cola", "3.20", false},
};

// Despite its name, key is a test applied to each entry, and the first one that passes is
// returned. The reference points into the list's own storage, so the list must outlive it. The
// text in what serves only the error message.
template <typename T, typename Key>
const T &FindDemoEntry(std::span<const T> list, Key key, const char *what)
{
    const auto found = std::find_if(list.begin(), list.end(), key);
    if (found == list.end())
        throw Exception(QStringLiteral("The demo has no such %1").arg(QLatin1String(what)));
    return *found;
}

} // namespace DemoTillsData

using namespace DemoTillsData;

std::span<const TDemoVatRate> DemoVatRates() { return VatRates; }
std::span<const TDemoStation> DemoStations() { return Stations; }
std::span<const TDemoPaymentMethod> DemoPaymentMethods() { return PaymentMethods; }
std::span<const TDemoProductGroup> DemoProductGroups() { return ProductGroups; }
std::span<const TDemoSoldProduct> DemoSoldProducts() { return SoldProducts; }

// Searches by percentage, not by rate number: 21 finds rate number 2, while passing 2 throws.
const TDemoVatRate &DemoVatRate(int percent)
{
    return FindDemoEntry(DemoVatRates(), [percent](const TDemoVatRate &r) { return r.Percent == percent; }, "VAT rate");
}

const TDemoStation &DemoStation(int id)
{
    return FindDemoEntry(DemoStations(), [id](const TDemoStation &s) { return s.Id == id; }, "station");
}

const TDemoPaymentMethod &DemoPaymentMethod(int id)
{
    return FindDemoEntry(DemoPaymentMethods(), [id](const TDemoPaymentMethod &m) { return m.Id == id; }, "payment method");
}

const TDemoSoldProduct &DemoSoldProduct(int plu)
{
    return FindDemoEntry(DemoSoldProducts(), [plu](const TDemoSoldProduct &p) { return p.Plu == plu; }, "product");
}

// Returns the percentage, not the rate number.
int DemoGroupVat(int group)
{
    return FindDemoEntry(DemoProductGroups(), [group](const TDemoProductGroup &g) { return g.ID == group; }, "group").Vat;
}

// Groups from 100 up are the bistro's, and any rate other than 21 counts as the low one. Wine (8)
// gives 20, Bakery (2) 21, Lunch (102) 22 and Bar (105) 23. An unknown group throws in
// DemoGroupVat.
int DemoSaleAccount(int group)
{
    // The chart's sales accounts: 20 shop 21 %, 21 shop 6 %, 22 bistro food, 23 bistro drinks.
    const bool high = DemoGroupVat(group) == 21;
    return group >= 100 ? (high ? 23 : 22) : (high ? 20 : 21);
}

// Builds key=value lines ending in CR LF: the VAT slots with their accounts, the station lists and
// the archive format.
QByteArray DemoSalesSettings()
{
    QByteArray text;
    for (int number = 1; number <= SettingsVatRates; ++number) {
        // Searched directly instead of through FindDemoEntry, because a slot without a rate is
        // expected here and must not throw.
        const auto rate = std::find_if(std::begin(VatRates), std::end(VatRates),
                                       [number](const TDemoVatRate &r) { return r.Number == number; });
        const bool used = rate != std::end(VatRates);
        // An unused slot gets -1, since 0 is a real rate: slot 3 gives Vat3=0, slot 4 gives
        // Vat4=-1.
        text += "Vat" + QByteArray::number(number) + '=' + QByteArray::number(used ? rate->Percent : -1) + "\r\n";
        text += "VatAccount" + QByteArray::number(number) + '=' + QByteArray::number(used ? rate->Account : -1) + "\r\n";
    }
    QByteArray tills, offices;
    // Splits the station IDs into two comma-separated lists by the Till flag: "1,2" for the tills
    // and "3" for the back office. The comma goes before each ID except the first of its list.
    for (const TDemoStation &station : Stations) {
        QByteArray &list = station.Till ? tills : offices;
        list += (list.isEmpty() ? "" : ",") + QByteArray::number(station.Id);
    }
    text += "PevraneID=" + tills + "\r\nTallricID=" + offices + "\r\n";
    text += "ArchiveFormat=" + QByteArray::number(DemoArchiveFormat) + "\r\n";
    return text;
}

// Writes one section per station, headed by its ID, such as [POS2], and closed by an empty line.
QByteArray DemoStationSections()
{
    QByteArray text;
    for (const TDemoStation &station : Stations) {
        text += "[POS" + QByteArray::number(station.Id) + "]\r\n";
        text += "PosName=" + QByteArray(station.Name) + "\r\n";
        text += "KbdNumber=" + QByteArray::number(station.Keyboard) + "\r\n";
        text += "PriceLevel=" + QByteArray::number(station.PriceLevel) + "\r\n";
        text += "BusinessUnit=" + QByteArray::number(station.BusinessUnit) + "\r\n";
        // A zero Concept or Warehouse leaves its line out altogether instead of writing a 0.
        if (station.Concept)
            text += "Concept=" + QByteArray::number(station.Concept) + "\r\n";
        if (station.Warehouse)
            text += "Warehouse=" + QByteArray::number(station.Warehouse) + "\r\n";
        text += "\r\n";
    }
    return text;
}
