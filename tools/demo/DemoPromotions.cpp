#include "tools/demo/DemoPromotions.h"

#include "foundation/DayNumber.h"
#include "foundation/KeyGen.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "promotions/VoucherTypes.h"
#include "promotions/model/PromoList.h"
#include "tools/demo/DemoTills.h"

#include <initializer_list>

namespace {

Money Amount(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

// The stations' bit set as the promotion header carries it.
QString StationsHex(std::initializer_list<int> stations)
{
    TQBits bits(int(DemoStations().size()));
    bits.Reset(0);
    for (int station : stations)
        bits.SetBit(station - 1, true);
    return bits.GetAsHexString();
}

struct TDemoPromoWriter {
    TPromoList &List;
    const QDate Today;

    TPromo &Promo(const char *name, const char *ticketText, int ruleSet, int fromDays, int toDays, const QString &stations)
    {
        auto promo = std::make_unique<TPromo>();
        promo->Name = QString::fromUtf8(name);
        promo->Description = QString::fromUtf8(ticketText);
        promo->RuleSetId = ruleSet;
        promo->FromDate = double(DateToDayNumber(Today.addDays(fromDays)));
        promo->ToDate = double(DateToDayNumber(Today.addDays(toDays)));
        promo->PosValid = stations;
        TPromo *made = promo.get();
        List.Save(std::move(promo));
        return *made;
    }
    TPromoDetail &Detail(TPromo &promo, int kind, int key, const char *value)
    {
        TPromoDetail *detail = List.AddItem(promo, kind);
        detail->SetKey(key);
        detail->FValue[0] = Amount(value);
        return *detail;
    }
    // A set of main lines of quantity 1, each PLU with the PLUs that may replace it.
    void Set(TPromo &promo, int kind, const char *name, int qty, const char *price,
             std::initializer_list<std::pair<int, std::initializer_list<int>>> lines)
    {
        auto *set = static_cast<TPromoDetailSet *>(List.AddItem(promo, kind));
        set->Name = QString::fromUtf8(name);
        set->FQty = qty;
        set->FValue[0] = Amount(price);
        for (const auto &[plu, alternatives] : lines) {
            TPromoSetItem *main = set->AddLine();
            main->SetKey(plu);
            main->FQty = 1;
            for (int other : alternatives) {
                auto alternative = std::make_unique<TPromoSetItem>();
                alternative->SetKey(other);
                alternative->FQty = 1;
                alternative->FParent = main;
                alternative->FPromoSet = set;
                main->FAlternative.push_back(std::move(alternative));
            }
        }
        List.SaveSetWithLines(*set);
    }
};

} // namespace

void WriteDemoPromotions(const QString &retailFolder, const QString &dataFolder, const QDate &today, int extra)
{
    CreatePromoTables(retailFolder);
    TKeyGen keyGen(dataFolder);
    CreateVoucherTypesTable(retailFolder);
    int breakfastVoucher = 0;
    {
        TDmPromoVoucherData vouchers(retailFolder, &keyGen);
        breakfastVoucher = vouchers.SaveVoucherType(QStringLiteral("Breakfast voucher"), true);
        vouchers.SaveVoucherType(QStringLiteral("Gift card"), true);
        vouchers.SaveVoucherType(QStringLiteral("Birthday coupon"), true);
    }
    TPromoValidity validity;
    validity.SetSize(int(DemoStations().size()));
    validity.Setup(1, dataFolder);
    {
        TPromoList list(TPromoListSetup{retailFolder, &keyGen, &validity, nullptr, 0});
        TDemoPromoWriter write{list, today};
        const QString everywhere = StationsHex({1, 2, 3});

        // Rule set 1 (two of PLU 1010 at lunch): the milk at a special price, 10 % off the croissant.
        TPromo &lunch = write.Promo("Lunch offer", "Lunch offer", 1, -30, 60, StationsHex({DemoShopStation}));
        list.Save(write.Detail(lunch, dtProdPrice, 1010, "0.99"));
        list.Save(write.Detail(lunch, dtProdPercent, 1003, "10"));

        // Rule set 2 (a ticket of 50.00 without tobacco): 5 % off from 50.00, and the coffee beans
        // at 20 % off from 30.00.
        TPromo &spender = write.Promo("Big spender", "Thank you for shopping", 2, -7, 90, everywhere);
        list.Save(write.Detail(spender, dtAmountPercent, 5000, "5"));
        auto &dessert = static_cast<TAmountSet &>(write.Detail(spender, dtAmountSet, 1050, "30"));
        dessert.FDiscount[0] = Amount("20");
        list.Save(dessert);

        // Rule set 3 (weekend treat): 15 % off group 4 with its subgroups, and an espresso (or a
        // cappuccino) with apple pie as a menu.
        TPromo &weekend = write.Promo("Weekend treat", "Weekend treat", 3, -14, 30, everywhere);
        TPromoDetail &drinks = write.Detail(weekend, dtGroupPercent, 4, "15");
        drinks.FUseSpecialPrice = true;
        list.Save(drinks);
        write.Set(weekend, dtProdSet, "Coffee and pie", 0, "6.50", {{2001, {2002}}, {2031, {}}});

        // Rule set 5 (once a week): any three breakfast items at 2.00 each (a baguette for the
        // croissant), and the breakfast voucher.
        TPromo &weekly = write.Promo("Weekly breakfast", "Breakfast offer", 5, 0, 7, StationsHex({DemoBistroStation}));
        write.Set(weekly, dtQtySet, "Any three", 3, "2.00", {{1001, {}}, {1003, {1002}}, {1020, {}}});
        list.Save(write.Detail(weekly, dtVoucherPromoDetail, breakfastVoucher, "5"));

        // Past: last spring's price on the orange juice, with a selected price on level 2.
        TPromo &spring = write.Promo("Spring sale", "Spring sale", 0, -400, -340, everywhere);
        TPromoDetail &juice = write.Detail(spring, dtProdPrice, 1060, "1.99");
        juice.FUseSpecialPrice = true;
        juice.FSpecialPrice[1] = Amount("1.89");
        list.Save(juice);

        // A big shop's weekly offers over the last year and the weeks to come, a product each.
        const int shopPlus[] = {1010, 1011, 1020, 1050, 1051, 1060, 1070, 1071, 1080, 1090};
        for (int i = 0; i < extra; ++i) {
            const int week = i * 60 / extra - 52;
            const QByteArray name = QStringLiteral("Weekly offer %1").arg(i + 1).toUtf8();
            TPromo &offer = write.Promo(name.constData(), "Offer of the week", 0, 7 * week, 7 * week + 6, everywhere);
            const QByteArray price = QStringLiteral("%1.%2").arg(1 + i % 5).arg(49 + i % 50).toLatin1();
            list.Save(write.Detail(offer, dtProdPrice, shopPlus[i % 10], price.constData()));
        }
    }
    validity.CloseTable();
}
