/*
 * Decides which clients a list shows. TClientFilter tests the deleted mark and the mailing bits,
 * then hands the client to the TClientDataFilter that owns it, which tests the stations and last
 * the typed name. A client refused by an earlier test never reaches the text search, the costliest
 * one.
 */
#include "clients/ClientFilters.h"

#include "clients/Client.h"
#include "core/DravikData.h"
#include "core/PosList.h"
#include "foundation/ValidityEx.h"
#include "platform/db/Table.h"

void TClientGroup::SaveToDataSet(TTable &dataSet)
{
    dataSet.FieldByName(QStringLiteral("ID")).SetAsInteger(ID());
    dataSet.FieldByName(QStringLiteral("Name")).SetAsString(Name());
}

// ---- TClientFilter ----

bool TClientFilter::Accept(TqObject *object)
{
    auto *client = dynamic_cast<TClient *>(object);
    if (!client)
        return false;
    if (!FShowDeleted && client->FIsDeleted)
        return false;
    // Each bit of bMail is one list. With Selected 5 and Unselected 2, a client with bMail 13
    // passes, while 4 lacks a selected list and 7 has an unwanted one.
    if ((client->bMail & Selected) != Selected || (client->bMail & Unselected) != 0)
        return false;
    return !FClientDataFilter || FClientDataFilter->Accept(client);
}

// ---- TClientNameFilter ----

void TClientNameFilter::SetFilterName(const QString &value)
{
    FFilterName = value;
    FActive = !value.isEmpty();
}

bool TClientNameFilter::Accept(TqObject *object)
{
    if (!FActive)
        return true;
    auto *client = dynamic_cast<TClient *>(object);
    if (!client)
        return false;
    // One buffer for every client: a list page tests 100,000 of them per keystroke.
    FText.clear();
    FText += client->FFirstName;
    // An empty middle name adds no second space, so typing "anna b" still finds first name "Anna"
    // followed by client name "Berg".
    if (!client->FMidName.isEmpty()) {
        FText += u' ';
        FText += client->FMidName;
    }
    const QString name = client->ClientName();
    const QString *parts[] = {&name, &client->FAddress, &client->FPostCode, &client->FPlace, &client->FCountry};
    for (const QString *part : parts) {
        FText += u' ';
        FText += *part;
    }
    return FText.contains(FFilterName, Qt::CaseInsensitive);
}

// ---- TClientDataFilter ----

TClientDataFilter::TClientDataFilter(const TPosList *stations)
    : FStations(stations),
      FPosFilterItem(std::make_unique<TPosFilterItem>(stations ? stations->HiPos() : 0, stations)),
      FNameFilterItem(std::make_unique<TClientNameFilter>()),
      FClientDataSourceFilter(std::make_unique<TClientFilter>(this))
{
}

TClientDataFilter::TClientDataFilter() : TClientDataFilter(DravikData() ? DravikData()->PosStations() : nullptr) {}

TClientDataFilter::~TClientDataFilter() = default;

bool TClientDataFilter::Accept(TqObject *object)
{
    if (!object)
        return false;
    // Without a client validity the stations do not filter, but a typed name still does.
    TCustomValidity &validity = Validities().ClientValidity();
    if (!validity.Ignore() && !FPosFilterItem->Accept(validity, object->ID()))
        return false;
    return FNameFilterItem->Accept(object);
}

void TClientDataFilter::Reset()
{
    // Only the station choice is reset; the typed name and the mailing masks stay.
    if (FStations)
        FPosFilterItem->ResetStations(*FStations);
    else {
        FPosFilterItem->Active = false;
        FPosFilterItem->NoPosSelected = true;
    }
}
