#include "products/LocationPrices.h"

#include "core/DravikData.h"
#include "core/PosList.h"
#include "foundation/DayNumber.h"
#include "foundation/logging.h"
#include "foundation/zrFunctions.h"
#include "platform/db/FieldDefs.h"
#include "products/ProductsList.h"
#include "products/dmConceptsU.h"

#include <cmath>
#include <utility>

namespace LocationPricesDetail {

bool ValidLevel(int level)
{
    return level >= 1 && level <= PriceLevelCount;
}

quint8 LevelBit(int level)
{
    return quint8(1u << (level - 1));
}

// b × p / 100 to four decimals, from the exact product.
Money PercentOf(Money base, Money percent)
{
    return Money::FromRaw(DivideRounded(__int128(base.Raw()) * percent.Raw(), __int128(100) * Money::Scale,
                                        Money::Rounding::HalfAwayFromZero));
}

// The list's item of that ID, made when missing. Looked up by bisection: an ID map made anew after
// every new item would cost more while the tables are read.
template <class T>
T &EnsureItem(TqObjectList &list, int id)
{
    if (auto *item = static_cast<T *>(list.TqObjectList::FindKey(id)))
        return *item;
    std::unique_ptr<TqObject> made = list.CreateItem();
    made->SetID(id);
    auto *item = static_cast<T *>(made.get());
    list.Add(std::move(made));
    return *item;
}

struct TCaches {
    std::unique_ptr<TConceptPriceProductList> ConceptPrices;
    std::unique_ptr<TLocationProductList> Products;
    std::unique_ptr<TLocationGroupList> Groups;
    std::unique_ptr<TLocationPriceProvider> Provider;
};

TCaches &Caches()
{
    static TCaches caches;
    return caches;
}

// This station of the data module; null without one.
TPosInfo *ThisStation()
{
    const TDravikData *data = DravikData();
    return data ? data->Station() : nullptr;
}

int ThisConcept()
{
    TPosInfo *station = ThisStation();
    return station ? station->ConceptID : 0;
}

int ThisBusinessUnit()
{
    TPosInfo *station = ThisStation();
    if (!station)
        return 0;
    TBusinessUnit *unit = station->GetBusinessUnit();
    return unit ? unit->ID : station->BusinessID;
}

TProductInfo *ProductOf(int plu)
{
    TProductsList *list = ProductsList();
    return list ? list->SeekProduct(plu) : nullptr;
}

} // namespace LocationPricesDetail

using namespace LocationPricesDetail;

void DefineConceptPricesTable(TFieldDefs &fields, TIndexDefs &indexes)
{
    fields.Add(QStringLiteral("CONCEPTID"), ftInteger);
    fields.Add(QStringLiteral("PLU"), ftInteger);
    for (int level = 1; level <= PriceLevelCount; ++level)
        fields.Add(QStringLiteral("PRICE%1").arg(level), ftCurrency);
    indexes.Add(QStringLiteral("PLU"), QStringLiteral("PLU"));
}

void DefinePriceRaiseDiscountTable(TFieldDefs &fields, TIndexDefs &indexes)
{
    fields.Add(QStringLiteral("ID"), ftInteger);
    fields.Add(QStringLiteral("OBJECTID"), ftInteger);
    fields.Add(QStringLiteral("BUSINESSID"), ftSmallint);
    fields.Add(QStringLiteral("CONCEPTID"), ftSmallint);
    for (int level = 1; level <= PriceLevelCount; ++level)
        fields.Add(QStringLiteral("PRICE%1").arg(level), ftFloat);
    fields.Add(QStringLiteral("VALIDFROM"), ftDate);
    fields.Add(QStringLiteral("ISGROUP"), ftBoolean);
    fields.Add(QStringLiteral("ROUNDED"), ftBoolean);
    fields.Add(QStringLiteral("RESETED"), ftBoolean);
    fields.Add(QStringLiteral("PRICEFLAG"), ftString, 2);
    fields.Add(QStringLiteral("VALTYPFLAG"), ftString, 2);
    fields.Add(QStringLiteral("GROUPPRICE"), ftMemo);
    indexes.Add(QStringLiteral("ID"), QStringLiteral("ID"));
    indexes.Add(QStringLiteral("OBJECTID"), QStringLiteral("OBJECTID"));
}

Money RoundPrice(Money amount)
{
    return zrRoundMoney(2, amount);
}

Money RoundPriceTo5(Money amount)
{
    return zrRoundMoney2(2, amount);
}

TqObject *TObjectIdMap::Find(const TqObjectList &list, int id)
{
    if (FCount != list.Count()) {
        FMap.clear();
        FMap.reserve(size_t(list.Count()));
        for (int i = 0; i < list.Count(); ++i)
            FMap.emplace(list.Items(i)->ID(), list.Items(i));
        FCount = list.Count();
    }
    const auto found = FMap.find(id);
    return found == FMap.end() ? nullptr : found->second;
}

void TObjectIdMap::Forget()
{
    FMap.clear();
    FCount = -1;
}

// ---- concept prices ------------------------------------------------------------------------------

Money TConceptPrice::Price(int level) const
{
    return ValidLevel(level) ? Prices[size_t(level - 1)] : Money();
}

void TConceptPrice::SetPrice(int level, Money price)
{
    if (ValidLevel(level))
        Prices[size_t(level - 1)] = price;
}

TConceptPriceProduct *TConceptPrice::Product() const
{
    auto *list = static_cast<TConceptPriceList *>(Owner());
    return list ? list->OwnerProduct() : nullptr;
}

TConceptPriceList::TConceptPriceList(TConceptPriceProduct *owner) : TqObjectList(ItemClassOf<TConceptPrice>()), FOwner(owner) {}

TConceptPriceProduct::TConceptPriceProduct() = default;
TConceptPriceProduct::~TConceptPriceProduct() = default;

TConceptPriceList &TConceptPriceProduct::Prices()
{
    if (!FPrices) {
        FPrices = std::make_unique<TConceptPriceList>(this);
        FPrices->CreateIndex();
    }
    return *FPrices;
}

TConceptPrice *TConceptPriceProduct::FindConcept(int conceptId)
{
    return FPrices ? static_cast<TConceptPrice *>(FPrices->FindKey(conceptId)) : nullptr;
}

TConceptPrice &TConceptPriceProduct::EnsureConcept(int conceptId)
{
    return EnsureItem<TConceptPrice>(Prices(), conceptId);
}

TConceptPriceProductList::TConceptPriceProductList() : TIdMappedList(ItemClassOf<TConceptPriceProduct>())
{
    CreateIndex();
}

TConceptPriceProduct &TConceptPriceProductList::Ensure(int plu)
{
    return EnsureItem<TConceptPriceProduct>(*this, plu);
}

// ---- location price tree -------------------------------------------------------------------------

TLocationPriceObject::TLocationPriceObject() = default;
TLocationPriceObject::~TLocationPriceObject() = default;

TLocationPriceObjectList &TLocationPriceObject::EnsureChildren()
{
    if (!FChildren) {
        FChildren = CreateChildList();
        if (!FChildren)
            throw EListError(QStringLiteral("A dated location price has no children."));
        FChildren->CreateIndex();
    }
    return *FChildren;
}

TLocationPriceObject *TLocationPriceObject::Parent() const
{
    auto *list = static_cast<TLocationPriceObjectList *>(Owner());
    return list ? list->OwnerObject() : nullptr;
}

bool TLocationPriceObject::GetIsForGroup() const
{
    const TLocationPriceObject *top = this;
    while (TLocationPriceObject *parent = top->Parent())
        top = parent;
    auto *list = dynamic_cast<TLocationProductList *>(top->Owner());
    return list && list->IsGroupList();
}

TLocationConceptBunitDatePrices *TLocationPriceObject::FindPrices(const TLocationPricesSearchProperties &properties, bool makeIt)
{
    const int childId = GetChildObjectId(properties);
    if (childId < 0)
        return nullptr;
    TLocationPriceObject *child = FChildren ? FChildren->Find(childId) : nullptr;
    if (!child) {
        if (!makeIt)
            return nullptr;
        child = &EnsureChildren().Ensure(childId);
    }
    return child->FindPrices(properties, makeIt);
}

TLocationPriceObjectList::TLocationPriceObjectList(TqObjectClass itemClass, TLocationPriceObject *owner)
    : TqObjectList(itemClass), FOwner(owner)
{
}

TLocationPriceObject &TLocationPriceObjectList::Ensure(int id)
{
    return EnsureItem<TLocationPriceObject>(*this, id);
}

std::unique_ptr<TLocationPriceObjectList> TLocationProduct::CreateChildList()
{
    return std::make_unique<TLocationPriceObjectList>(ItemClassOf<TLocationConceptPrices>(), this);
}

std::unique_ptr<TLocationPriceObjectList> TLocationConceptPrices::CreateChildList()
{
    return std::make_unique<TLocationPriceObjectList>(ItemClassOf<TLocationConceptBunitPrices>(), this);
}

std::unique_ptr<TLocationPriceObjectList> TLocationConceptBunitPrices::CreateChildList()
{
    return std::make_unique<TLocationPriceObjectList>(ItemClassOf<TLocationConceptBunitDatePrices>(), this);
}

TLocationConceptBunitDatePrices *TLocationConceptBunitPrices::FindPrices(const TLocationPricesSearchProperties &properties, bool makeIt)
{
    const int level = properties.PriceLevel;
    const bool hadRecords = FChildren && FChildren->Count() > 0;
    auto *exact = static_cast<TLocationConceptBunitDatePrices *>(FChildren ? FChildren->Find(properties.Day) : nullptr);
    bool made = false;
    if (!exact && makeIt) {
        exact = static_cast<TLocationConceptBunitDatePrices *>(&EnsureChildren().Ensure(properties.Day));
        exact->IsGroup = GetIsForGroup();
        made = true;
    }
    TLocationConceptBunitDatePrices *answer = nullptr;
    if (makeIt || !hadRecords || (exact && (level <= 0 || exact->LevelIsSet(level) || exact->Reseted))) {
        answer = exact;
    } else if (FChildren) {
        // The records are in day order: the latest one not after the day that answers.
        for (int i = FChildren->Count() - 1; i >= 0; --i) {
            auto *record = static_cast<TLocationConceptBunitDatePrices *>(FChildren->Items(i));
            if (record->Day() > properties.Day)
                continue;
            if (record->Reseted || (level > 0 && record->LevelIsSet(level))) {
                answer = record;
                break;
            }
        }
    }
    if (answer) {
        // A product's new record starts rounded when its group's record of that day is.
        if (made && answer == exact && !answer->IsGroup && !properties.Loading && answer->RecordId == 0) {
            if (TProductInfo *product = ProductOf(answer->ObjectId())) {
                TLocationPricesSearchProperties groupSearch = properties;
                groupSearch.PriceLevel = 0;
                TLocationConceptBunitDatePrices *group = LocationGroupList().FindPrices(product->Group, groupSearch, false);
                if (group && group->Day() == properties.Day)
                    answer->Rounded = group->Rounded;
            }
        }
    }
    LastFound = answer;
    return answer;
}

// ---- dated records -------------------------------------------------------------------------------

int TLocationConceptBunitDatePrices::BusinessUnitId() const
{
    const TLocationPriceObject *unit = Parent();
    return unit ? unit->ID() : 0;
}

int TLocationConceptBunitDatePrices::ConceptId() const
{
    const TLocationPriceObject *unit = Parent();
    const TLocationPriceObject *conceptNode = unit ? unit->Parent() : nullptr;
    return conceptNode ? conceptNode->ID() : 0;
}

int TLocationConceptBunitDatePrices::ObjectId() const
{
    const TLocationPriceObject *unit = Parent();
    const TLocationPriceObject *conceptNode = unit ? unit->Parent() : nullptr;
    const TLocationPriceObject *object = conceptNode ? conceptNode->Parent() : nullptr;
    return object ? object->ID() : 0;
}

std::optional<Money> TLocationConceptBunitDatePrices::Value(int level) const
{
    return ValidLevel(level) ? Prices[size_t(level - 1)] : std::nullopt;
}

bool TLocationConceptBunitDatePrices::LevelIsSet(int level) const
{
    if (!ValidLevel(level))
        return false;
    const std::optional<Money> &value = Prices[size_t(level - 1)];
    return (value && !value->IsZero()) || (PriceIsSet & LevelBit(level)) != 0;
}

bool TLocationConceptBunitDatePrices::LevelHoldsPrice(int level) const
{
    return ValidLevel(level) && (ValueIsActual & LevelBit(level)) != 0;
}

void TLocationConceptBunitDatePrices::StoreValue(int level, std::optional<Money> value)
{
    Prices[size_t(level - 1)] = value;
    if (value)
        PriceIsSet |= LevelBit(level);
    else
        PriceIsSet &= quint8(~LevelBit(level));
}

void TLocationConceptBunitDatePrices::SetPrice(int level, std::optional<Money> value)
{
    if (IsGroup || !ValidLevel(level))
        return;
    StoreValue(level, value && Rounded ? std::optional<Money>(RoundPriceTo5(*value)) : value);
    Reseted = false;
}

Money TLocationConceptBunitDatePrices::ConceptPriceOfProduct(int level) const
{
    TLocationPriceProvider *provider = LocationPriceProvider();
    return provider->GetConceptPrice(ObjectId(), level, ConceptId()).value_or(Money());
}

bool TLocationConceptBunitDatePrices::StoreGroupValue(int level, std::optional<Money> value, bool isPrice)
{
    Reseted = false;
    StoreValue(level, value);
    if (!IsGroup)
        return false;
    if (value.has_value() == isPrice)
        ValueIsActual |= LevelBit(level);
    else
        ValueIsActual &= quint8(~LevelBit(level));
    return true;
}

void TLocationConceptBunitDatePrices::SetPercent(int level, std::optional<Money> value)
{
    if (!ValidLevel(level) || StoreGroupValue(level, value, false) || !value)
        return;
    const Money conceptPrice = ConceptPriceOfProduct(level);
    if (!value->IsZero() || !Rounded) {
        Money price = conceptPrice - RoundPrice(PercentOf(conceptPrice, *value));
        if (price < Money() && conceptPrice > Money()) {
            Logger()->Log(QStringLiteral("A discount of %1 % on product %2 gives no negative price: 0 is taken.")
                              .arg(value->ToPlainString()).arg(ObjectId()), ltWarning);
            price = Money();
        }
        SetPrice(level, price);
    } else {
        StoreValue(level, conceptPrice);
    }
}

void TLocationConceptBunitDatePrices::SetGroupPrice(int level, std::optional<Money> value)
{
    if (!ValidLevel(level) || StoreGroupValue(level, value, true) || !value)
        return;
    if (!value->IsZero() || !Rounded)
        SetPrice(level, value);
    else
        StoreValue(level, ConceptPriceOfProduct(level));
}

void TLocationConceptBunitDatePrices::ClearLevel(int level)
{
    if (!ValidLevel(level))
        return;
    StoreValue(level, std::nullopt);
    ValueIsActual &= quint8(~LevelBit(level));
}

void TLocationConceptBunitDatePrices::SetRounded(bool rounded)
{
    if (rounded == Rounded)
        return;
    Rounded = rounded;
    if (IsGroup)
        return;
    // The prices round to the new setting; a reset row stays a reset.
    for (int level = 1; level <= PriceLevelCount; ++level)
        if (const std::optional<Money> value = Prices[size_t(level - 1)]; value && Rounded)
            Prices[size_t(level - 1)] = RoundPriceTo5(*value);
}

std::optional<Money> TLocationConceptBunitDatePrices::DiscountPercent(int level) const
{
    if (!LevelIsSet(level))
        return std::nullopt;
    if (IsGroup) {
        if (LevelHoldsPrice(level))
            return std::nullopt;
        return Value(level).value_or(Money());
    }
    const Money conceptPrice = ConceptPriceOfProduct(level);
    if (conceptPrice.IsZero())
        return Money();
    const Money value = Value(level).value_or(Money());
    return (conceptPrice - value).Mul(Money::FromInt(100), Money::Rounding::HalfAwayFromZero)
        .Div(conceptPrice, Money::Rounding::HalfAwayFromZero);
}

std::optional<Money> TLocationConceptBunitDatePrices::GroupPrice(int level) const
{
    if (!IsGroup || !LevelIsSet(level) || !LevelHoldsPrice(level))
        return std::nullopt;
    return Value(level).value_or(Money());
}

Money TLocationConceptBunitDatePrices::NewPriceFromPercent(Money percent, Money base, Money *effectivePercent) const
{
    if (effectivePercent)
        *effectivePercent = percent;
    Money price = base - PercentOf(base, percent);
    if (base > Money() && price < Money()) {
        // More than all of it off: the product is free, never paid for by the shop. Said once per
        // record, not at every price asked.
        if (!std::exchange(FOverDiscountLogged, true))
            Logger()->Log(QStringLiteral("A discount of %1 % on %2 %3 gives no negative price: 0 is taken.")
                          .arg(percent.ToPlainString(), IsGroup ? QStringLiteral("group") : QStringLiteral("product"))
                          .arg(ObjectId()),
                      ltWarning);
        price = Money();
    }
    if (Rounded && !percent.IsZero()) {
        if (base.IsZero())
            return Money();
        price = RoundPriceTo5(price);
        if (effectivePercent)
            *effectivePercent = (base - price).Mul(Money::FromInt(100), Money::Rounding::HalfAwayFromZero)
                                    .Div(base, Money::Rounding::HalfAwayFromZero);
        return price;
    }
    return RoundPrice(price);
}

TLocationConceptBunitDatePrices::TState TLocationConceptBunitDatePrices::State() const
{
    return {RecordId, IsGroup, Reseted, Rounded, Prices, PriceIsSet, ValueIsActual};
}

void TLocationConceptBunitDatePrices::Restore(const TState &state)
{
    RecordId = state.RecordId;
    IsGroup = state.IsGroup;
    Reseted = state.Reseted;
    Rounded = state.Rounded;
    Prices = state.Prices;
    PriceIsSet = state.PriceIsSet;
    ValueIsActual = state.ValueIsActual;
}

// ---- the lists -----------------------------------------------------------------------------------

TLocationProductList::TLocationProductList() : TIdMappedList(ItemClassOf<TLocationProduct>(), nullptr)
{
    CreateIndex();
}

TLocationConceptBunitDatePrices *TLocationProductList::FindPrices(int objectId, const TLocationPricesSearchProperties &properties,
                                                                  bool makeIt)
{
    if (!Loaded)
        DmConcepts()->LoadLocationTable();
    TLocationProduct *object = Find(objectId);
    if (!object) {
        if (!makeIt)
            return nullptr;
        object = static_cast<TLocationProduct *>(&Ensure(objectId));
    }
    return object->FindPrices(properties, makeIt);
}

// ---- the provider --------------------------------------------------------------------------------

Money TLocationPriceProvider::GetConceptPrice(const TProductInfo &product, int level, int conceptId) const
{
    if (ConceptsInUse() && conceptId > 0) {
        if (TConceptPriceProduct *prices = DmConcepts()->LoadConceptPrices(product.PLU()))
            if (TConceptPrice *price = prices->FindConcept(conceptId); price && !price->Price(level).IsZero())
                return price->Price(level);
    }
    return product.GetPrice(level);
}

std::optional<Money> TLocationPriceProvider::GetConceptPrice(int plu, int level, int conceptId) const
{
    const TProductInfo *product = ProductOf(plu);
    if (!product)
        return std::nullopt;
    return GetConceptPrice(*product, level, conceptId);
}

TLocationConceptBunitDatePrices *TLocationPriceProvider::FindRecord(const TProductInfo &product,
                                                                    const TLocationPricesSearchProperties &search)
{
    TLocationConceptBunitDatePrices *record = LocationProductList().FindPrices(product.PLU(), search, false);
    TLocationConceptBunitDatePrices *group = LocationGroupList().FindPrices(product.Group, search, false);
    // A group record wins only when it is of a later day; on the same day the product's own wins.
    if (group && (!record || group->Day() > record->Day()))
        return group;
    return record;
}

std::optional<Money> TLocationPriceProvider::RecordPrice(const TLocationConceptBunitDatePrices &record, int level, Money conceptPrice)
{
    if (record.Reseted || !record.LevelIsSet(level))
        return std::nullopt;
    const Money value = record.Value(level).value_or(Money());
    if (!record.IsGroup)
        return value;
    if (record.LevelHoldsPrice(level))
        return record.Rounded ? RoundPriceTo5(value) : value;
    return record.NewPriceFromPercent(value, conceptPrice);
}

Money TLocationPriceProvider::GetPrice(const TProductInfo &product, int level, const QDate &date, int conceptId,
                                       int businessUnitId) const
{
    if (!ConceptsInUse() || conceptId <= 0)
        return product.GetProductPrice(level);
    TLocationPricesSearchProperties search;
    search.SetConceptId(conceptId);
    search.BusinessUnitId = businessUnitId;
    search.Day = int(DateToDayNumber(date));
    search.PriceLevel = level;
    const Money base = GetConceptPrice(product, level, conceptId);
    const TLocationConceptBunitDatePrices *record = FindRecord(product, search);
    if (!record)
        return base;
    return RecordPrice(*record, level, base).value_or(base);
}

std::optional<Money> TLocationPriceProvider::GetPrice(int plu, int level, const QDate &date, int conceptId, int businessUnitId) const
{
    const TProductInfo *product = ProductOf(plu);
    if (!product)
        return std::nullopt;
    return GetPrice(*product, level, date, conceptId, businessUnitId);
}

Money TLocationPriceProvider::GetPrice(const TProductInfo &product, int level, const QDate &date, int conceptId) const
{
    return GetPrice(product, level, date, conceptId, ThisBusinessUnit());
}

// ---- shared objects ------------------------------------------------------------------------------

TConceptPriceProductList &ConceptPriceProductList()
{
    std::unique_ptr<TConceptPriceProductList> &list = Caches().ConceptPrices;
    if (!list)
        list = std::make_unique<TConceptPriceProductList>();
    return *list;
}

TLocationProductList &LocationProductList()
{
    std::unique_ptr<TLocationProductList> &list = Caches().Products;
    if (!list)
        list = std::make_unique<TLocationProductList>();
    return *list;
}

TLocationGroupList &LocationGroupList()
{
    std::unique_ptr<TLocationGroupList> &list = Caches().Groups;
    if (!list)
        list = std::make_unique<TLocationGroupList>();
    return *list;
}

TLocationPriceProvider *LocationPriceProvider()
{
    std::unique_ptr<TLocationPriceProvider> &provider = Caches().Provider;
    if (!provider)
        provider = std::make_unique<TLocationPriceProvider>();
    return provider.get();
}

void FreeLists()
{
    TCaches &caches = Caches();
    caches.ConceptPrices.reset();
    caches.Products.reset();
    caches.Groups.reset();
    caches.Provider.reset();
}

bool ConceptsInUse()
{
    const TDravikData *data = DravikData();
    return data && data->UseOfConcepts();
}

QVariant ExtGetConceptPrice(int APLU, int APriceLevel, int AConceptId)
{
    const std::optional<Money> price =
        LocationPriceProvider()->GetConceptPrice(APLU, APriceLevel, AConceptId > 0 ? AConceptId : ThisConcept());
    return price ? QVariant::fromValue(*price) : QVariant();
}

QVariant ExtGetLocationPrice(int APLU, int APriceLevel, int ABusinessUnitId, int AConceptId, double ADate)
{
    const QDate day = std::isfinite(ADate) ? DayNumberToDate(qint64(std::floor(ADate))) : QDate();
    const std::optional<Money> price = LocationPriceProvider()->GetPrice(
        APLU, APriceLevel, day, AConceptId > 0 ? AConceptId : ThisConcept(), ABusinessUnitId > 0 ? ABusinessUnitId : ThisBusinessUnit());
    return price ? QVariant::fromValue(*price) : QVariant();
}
