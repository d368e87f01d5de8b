#pragma once
#include "foundation/qBaseClasses.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The base of every filter a filter controller owns; Reset clears what the frames wrote into it.
class TtrDataFilter {
public:
    TtrDataFilter() = default;
    virtual ~TtrDataFilter() = default;
    TtrDataFilter(const TtrDataFilter &) = delete;
    TtrDataFilter &operator=(const TtrDataFilter &) = delete;
    virtual void Reset() {}
};

// Search words separated by "*": a text passes when it holds every word, in order, without overlap.
class TSearchStringFilterItem {
public:
    QString SearchString() const { return FSearchString; }
    void SetSearchString(const QString &value);
    bool Active() const { return !FSearchString.isEmpty(); }
    bool Accept(const QString &text) const;

private:
    QString FSearchString;
    QStringList FWords;
};

class TCustomValidity;
class TPosList;
class TQBits;

// A filter by the stations for which a record is valid. PosMask holds the stations the user chose
// (bit n - 1 for station n); NoPosSelected lets records valid for no station pass too.
class TPosFilterItem {
public:
    // The mask holds every station of `stations` (none when null).
    TPosFilterItem(int hiPos, const TPosList *stations);
    virtual ~TPosFilterItem();
    TPosFilterItem(const TPosFilterItem &) = delete;
    TPosFilterItem &operator=(const TPosFilterItem &) = delete;

    TQBits &PosMask() { return *FPosMask; }
    const TQBits &PosMask() const { return *FPosMask; }
    bool Active = false;
    bool NoPosSelected = true;

    virtual bool Accept(TCustomValidity &validity, int recordId) const;
    void Assign(const TPosFilterItem &source);
    // Back to the state of a new item over `stations` (every station in the mask, not active,
    // NoPosSelected); the mask keeps its size.
    void ResetStations(const TPosList &stations);

private:
    std::unique_ptr<TQBits> FPosMask;
    QList<int> FExistingBits;   // bit numbers of the stations that exist
};

// A program-wide rule of a validity kind and a record ID: may the record be shown. Empty unless a
// module sets it.
using TPosFilterFunction = std::function<bool(TCustomValidity &validity, int recordId)>;
const TPosFilterFunction &GlobalPosFilterFunction();
void SetGlobalPosFilterFunction(TPosFilterFunction function);

// The filter of an object list: deleted objects and the station filter.
class TCustomDataFilter : public TqBaseFilter {
public:
    // The station filter covers `stations`; by default the data module's station list.
    explicit TCustomDataFilter(const TPosList *stations);
    TCustomDataFilter();
    ~TCustomDataFilter() override;

    bool Accept(TqObject *object) override;
    // The same rule for a record that is no list object: its ID and deleted mark.
    bool AcceptRecord(int recordId, bool deleted);
    bool ShowDeleted() const { return FShowDeleted; }
    virtual void SetShowDeleted(bool value) { FShowDeleted = value; }
    // The validity kind of the list's records.
    virtual TCustomValidity &GetValidity() = 0;
    virtual bool GetObjectDeleted(TqObject *) { return false; }

    TPosFilterItem &PosFilterItem() { return *FPosFilterItem; }
    bool PosFilterActive() const { return FPosFilterItem->Active; }
    void SetPosFilterActive(bool value) { FPosFilterItem->Active = value; }

private:
    bool FShowDeleted = false;
    std::unique_ptr<TPosFilterItem> FPosFilterItem;
};
