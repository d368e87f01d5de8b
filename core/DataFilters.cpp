#include "core/DataFilters.h"

#include "core/DravikData.h"
#include "core/PosList.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"

void TSearchStringFilterItem::SetSearchString(const QString &value)
{
    FSearchString = value.trimmed().toUpper();
    FWords = FSearchString.split(u'*', Qt::SkipEmptyParts);
}

bool TSearchStringFilterItem::Accept(const QString &text) const
{
    if (!Active())
        return true;
    const QString upper = text.toUpper();
    if (FWords.isEmpty())
        return upper.contains(FSearchString);
    qsizetype from = 0;
    for (const QString &word : FWords) {
        const qsizetype at = upper.indexOf(word, from);
        if (at < 0)
            return false;
        from = at + word.size();
    }
    return true;
}

// ---- TPosFilterItem ----

TPosFilterItem::TPosFilterItem(int hiPos, const TPosList *stations)
    : FPosMask(std::make_unique<TQBits>(hiPos))
{
    FPosMask->Reset(0);
    if (stations)
        FExistingBits = stations->PosIdBitMask;
    FPosMask->SetBits(FExistingBits, true);
}

void TPosFilterItem::ResetStations(const TPosList &stations)
{
    FExistingBits = stations.PosIdBitMask;
    FPosMask->Reset(0);
    FPosMask->SetBits(FExistingBits, true);
    Active = false;
    NoPosSelected = true;
}

TPosFilterItem::~TPosFilterItem() = default;

bool TPosFilterItem::Accept(TCustomValidity &validity, int recordId) const
{
    if (validity.Ignore() || !Active)
        return true;
    const TQBits &bits = validity.GetRecordBits(recordId);
    if (bits.BitsAnd(*FPosMask))
        return true;
    if (!NoPosSelected)
        return false;
    // Valid for none of the existing stations; bits the record's set lacks count as not set.
    for (int bit : FExistingBits)
        if (bit < bits.Size() && bits.GetBit(bit))
            return false;
    return true;
}

void TPosFilterItem::Assign(const TPosFilterItem &source)
{
    FPosMask->Assign(*source.FPosMask);
    NoPosSelected = source.NoPosSelected;
    Active = source.Active;
}

// ---- GlobalPosFilterFunction ----

namespace {
TPosFilterFunction &GlobalPosFilterHolder()
{
    static TPosFilterFunction function;
    return function;
}
} // namespace

const TPosFilterFunction &GlobalPosFilterFunction()
{
    return GlobalPosFilterHolder();
}

void SetGlobalPosFilterFunction(TPosFilterFunction function)
{
    GlobalPosFilterHolder() = std::move(function);
}

// ---- TCustomDataFilter ----

TCustomDataFilter::TCustomDataFilter(const TPosList *stations)
    : FPosFilterItem(std::make_unique<TPosFilterItem>(stations ? stations->HiPos() : 0, stations))
{
}

TCustomDataFilter::TCustomDataFilter()
    : TCustomDataFilter(DravikData() ? DravikData()->PosStations() : nullptr)
{
}

TCustomDataFilter::~TCustomDataFilter() = default;

bool TCustomDataFilter::Accept(TqObject *object)
{
    return object && AcceptRecord(object->ID(), GetObjectDeleted(object));
}

bool TCustomDataFilter::AcceptRecord(int recordId, bool deleted)
{
    if (deleted && !FShowDeleted)
        return false;
    TCustomValidity &validity = GetValidity();
    if (validity.Ignore())
        return true;
    if (const TPosFilterFunction &global = GlobalPosFilterFunction(); global && !global(validity, recordId))
        return false;
    return FPosFilterItem->Accept(validity, recordId);
}
