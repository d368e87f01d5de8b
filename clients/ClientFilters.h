#pragma once
#include "core/DataFilters.h"
#include "foundation/qDBClasses.h"

#include <QString>
#include <cstdint>
#include <memory>

class TPosList;

// The small reference lists of the client database: ID from ID, name from Name.
class TClientGroup : public TqDBObject {
public:
    void SaveToDataSet(TTable &dataSet) override;
};
class TLanguage : public TClientGroup {};
class TCountry : public TClientGroup {};
class TNationality : public TClientGroup {};
class TMailType : public TClientGroup {};

class TClientDataFilter;

// The deleted mark and the mailing lists: every list of Selected must be set in the client's
// lists, none of Unselected; then the owning data filter (stations and name) decides.
class TClientFilter : public TqBaseFilter {
public:
    explicit TClientFilter(TClientDataFilter *owner = nullptr) : FClientDataFilter(owner) {}
    bool Accept(TqObject *object) override;
    bool ShowDeleted() const { return FShowDeleted; }
    void SetShowDeleted(bool value) { FShowDeleted = value; }

    std::uint64_t Selected = 0;
    std::uint64_t Unselected = 0;

private:
    TClientDataFilter *FClientDataFilter;
    bool FShowDeleted = false;
};

// A free text found, in any case, in the client's names, address, post code, place or country.
class TClientNameFilter : public TqBaseFilter {
public:
    bool Accept(TqObject *object) override;
    QString FilterName() const { return FFilterName; }
    void SetFilterName(const QString &value);
    bool Active() const override { return FActive; }

private:
    QString FFilterName;
    QString FText;   // the client's text being tested
    bool FActive = false;
};

// The filter of the client pages: the stations a client is valid for (client validity) and the
// name; its ClientDataSourceFilter is the one a client list selects with.
class TClientDataFilter : public TtrDataFilter {
public:
    // The station filter covers `stations`; by default the data module's station list.
    explicit TClientDataFilter(const TPosList *stations);
    TClientDataFilter();
    ~TClientDataFilter() override;

    TPosFilterItem &PosFilterItem() { return *FPosFilterItem; }
    TClientNameFilter &NameFilterItem() { return *FNameFilterItem; }
    TClientFilter &ClientDataSourceFilter() { return *FClientDataSourceFilter; }

    bool Accept(TqObject *object);
    void Reset() override;

private:
    const TPosList *FStations;
    std::unique_ptr<TPosFilterItem> FPosFilterItem;
    std::unique_ptr<TClientNameFilter> FNameFilterItem;
    std::unique_ptr<TClientFilter> FClientDataSourceFilter;
};
