// The plates on the menu of one day, for the day-menu plate cards.
#include "menus/PlatePrinter.h"

#include "core/DravikData.h"
#include "core/PosList.h"
#include "foundation/QBits.h"
#include "foundation/classConceptList.h"
#include "menus/CommonPathProvider.h"
#include "menus/MenuAdditions.h"
#include "menus/MenuMaker.h"
#include "menus/MenuSchema.h"
#include "menus/MenuSectionEnabler.h"
#include "menus/MenuTables.h"
#include "platform/db/Query.h"
#include "products/ProductsList.h"

#include <QSet>
#include <algorithm>

namespace DayMenuPlatesDetail {

QDate MondayOfWeek(const QDate &date)
{
    return date.addDays(1 - date.dayOfWeek());
}

// Adds the PLU to a list kept in text order, once.
void AddPlu(QStringList &list, int plu)
{
    const QString text = QString::number(plu);
    const auto at = std::lower_bound(list.begin(), list.end(), text);
    if (at == list.end() || *at != text)
        list.insert(at, text);
}

void RemovePlu(QStringList &list, int plu)
{
    const QString text = QString::number(plu);
    const auto at = std::lower_bound(list.begin(), list.end(), text);
    if (at != list.end() && *at == text)
        list.erase(at);
}

// A dish of the product list that is not deleted.
bool IsListedDish(int plu)
{
    TProductsList *products = ProductsList();
    const TProductInfo *product = products ? products->SeekProduct(plu) : nullptr;
    return product && !product->Deleted;
}

} // namespace DayMenuPlatesDetail

using namespace DayMenuPlatesDetail;

bool TDmPlatePrinter::FindValidSchema(TQuery &query)
{
    const TDravikData *data = DravikData();
    if (!data || !data->UseOfConcepts())
        return !query.Eof();
    const TPosInfo *station = data->Station();
    const int stationConcept = station ? station->ConceptID : 0;
    TQueryField *concepts = query.FindField(QStringLiteral("CNCPTVALID"));
    for (; !query.Eof(); query.Next()) {
        if (stationConcept == -1)
            return true;
        if (stationConcept > 0 && concepts) {
            const std::unique_ptr<TQBits> bits = ConceptSetFromHex(concepts->AsString(), std::max(stationConcept, ConceptList().MaxConceptId()));
            if (bits->GetBit(stationConcept - 1))
                return true;
        }
    }
    return false;
}

void TDmPlatePrinter::FillPluList(QStringList &list, const QDate &date)
{
    const QString menus = CommonPathProvider().GetDoduZadodDir();
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());

    // A schema without end date runs on; among schemas valid on the date the latest start wins,
    // then the earliest end.
    const bool hasUntil = [&] {
        TTable master;
        MenuTables::Bind(master, menus, QStringLiteral("MenuSch.dbf"));
        MenuTables::Open(master, true);
        return master.FindField(QStringLiteral("VALIDUNTIL")) != nullptr;
    }();
    const bool hasConcepts = MenuTables::Exists(menus, QStringLiteral("menuschvalid.dbf"));
    QString sql = hasConcepts ? QStringLiteral("select ms.ID, ms.VALIDFROM, ms.LENGTH, msv.CNCPTVALID from MENUSCH ms "
                                               "left join MENUSCHVALID msv on msv.ID = ms.ID")
                              : QStringLiteral("select ms.ID, ms.VALIDFROM, ms.LENGTH from MENUSCH ms");
    sql += QStringLiteral(" where ms.VALIDFROM <= :day");
    sql += hasUntil ? QStringLiteral(" and (ms.VALIDUNTIL >= :day or ms.VALIDUNTIL is null)"
                                     " order by ms.VALIDFROM desc, case when ms.VALIDUNTIL is null then 1 else 0 end, ms.VALIDUNTIL")
                    : QStringLiteral(" order by ms.VALIDFROM desc");
    const auto schemas = MenuTables::Statement(menus, sql, {{QStringLiteral("day"), date}});
    schemas->Open();
    schemas->First();
    if (!FindValidSchema(*schemas))
        return;

    const int schemaID = schemas->FieldByName(QStringLiteral("ID")).AsInteger();
    // A rotation shorter than one week counts as one week.
    const int length = std::max(1, schemas->FieldByName(QStringLiteral("LENGTH")).AsInteger());
    const qint64 days = MondayOfWeek(schemas->FieldByName(QStringLiteral("VALIDFROM")).AsDate()).daysTo(MondayOfWeek(date));
    const int week = int((days / 7) % length);
    const int dayIndex = date.dayOfWeek() - 1;

    TMenuSectionEnabler *enabler = MenuSectionEnabler();
    enabler->SetSchemaID(schemaID);
    TActionChoice state = acSection;
    const auto enabled = [&](int section, int plu) { return enabler->ProductIsEnabled(section, plu, dayIndex, state); };

    QSet<int> removed;
    const QDate monday = MondayOfWeek(date);
    const QString results = CommonPathProvider().GetResultsDir();
    const QString monthFolder = results.isEmpty() ? QString() : results + monday.toString(QStringLiteral("yyyy/MM/"));
    if (!monthFolder.isEmpty() && MenuTables::Exists(monthFolder, TDoduZadod::TableName())) {
        const auto planned = MenuTables::Statement(monthFolder, QStringLiteral("select PLU, SECTION, QTY from MENUPLANNER where DAY = :day"),
                                                   {{QStringLiteral("day"), date}});
        planned->Open();
        for (planned->First(); !planned->Eof(); planned->Next()) {
            const int plu = planned->Fields(0).AsInteger();
            if (planned->Fields(2).AsInteger() == -1)
                removed.insert(plu);
            else if (enabled(planned->Fields(1).AsInteger(), plu))
                AddPlu(list, plu);
        }
    }

    const auto dishes = MenuTables::Statement(menus, QStringLiteral("select PLU, SECTION from MENUSCHDTL where SCHEMAID = :schema and WEEK = :week and DAY = :dayindex"),
                                              {{QStringLiteral("schema"), schemaID}, {QStringLiteral("week"), week}, {QStringLiteral("dayindex"), dayIndex}});
    dishes->Open();
    for (dishes->First(); !dishes->Eof(); dishes->Next()) {
        const int plu = dishes->Fields(0).AsInteger();
        if (!removed.contains(plu) && enabled(dishes->Fields(1).AsInteger(), plu))
            AddPlu(list, plu);
    }

    const auto additions = MenuTables::Statement(menus,
                                                 QStringLiteral("select PLU, SECTION from MENUADDITIONS where SCHEMAID = :schema and FROMDATE <= :day "
                                                                "and TODATE >= :day and (DAY_ID = -1 or DAY_ID = :dayindex)"),
                                                 {{QStringLiteral("schema"), schemaID}, {QStringLiteral("day"), date}, {QStringLiteral("dayindex"), dayIndex}});
    additions->Open();
    for (additions->First(); !additions->Eof(); additions->Next()) {
        const int plu = additions->Fields(0).AsInteger();
        if (!removed.contains(plu) && IsListedDish(plu) && enabled(additions->Fields(1).AsInteger(), plu))
            AddPlu(list, plu);
    }

    IncludemenuAdditions(schemaID, list, dayIndex, date);
}

void TDmPlatePrinter::IncludemenuAdditions(int schemaID, QStringList &list, int dayIndex, const QDate &date)
{
    // A list of its own: the program's list may still hold additions deleted since it was read.
    TBaseMenuAdditionsList additions(CommonPathProvider().GetDoduZadodDir());
    TMenuSectionEnabler *enabler = MenuSectionEnabler();
    TActionChoice state = acSection;
    for (const TMenuAdditionItem *item : additions.CheckAdditionsList(schemaID, {aaAdd, aaDelete}, date)) {
        if (item->Day != -1 && item->Day != dayIndex)
            continue;
        if (item->Action == aaDelete)
            RemovePlu(list, item->PLU);
        else if (!list.contains(QString::number(item->PLU)) && IsListedDish(item->PLU)
                 && enabler->ProductIsEnabled(item->Section, item->PLU, dayIndex, state))
            AddPlu(list, item->PLU);
    }
}
