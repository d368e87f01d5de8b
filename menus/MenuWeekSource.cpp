#include "menus/MenuWeekSource.h"

#include "foundation/LanguageManager.h"
#include "menus/MenuStructure.h"

// --- TWeekSource ---

TWeekSource::TWeekSource(QObject *parent) : TqGridModel(parent) {}

void TWeekSource::SetWeek(TWeekMenu *week)
{
    ResetRows([&] { FWeek = week; });
}

void TWeekSource::SetValidDays(int mask)
{
    for (int day = 0; day < 7; ++day)
        FValidDays[size_t(day)] = (mask >> day & 1) != 0;
    RefreshAllRows();
}

int TWeekSource::GetRecordCount() const
{
    return FWeek ? FWeek->GetRecordsCount() : 0;
}

QVariant TWeekSource::GetValue(int record, int item) const
{
    const TDayMenu *day = FWeek ? FWeek->GetDayByRecordIndex(record) : nullptr;
    if (!day)
        return {};
    if (item == mvDay)
        return day->ID();
    return day->GetValue(record, item, QDate());
}

void TWeekSource::SetValue(int record, int item, const QVariant &value)
{
    TMenuEntrance *dish = GetEntrance(record);
    if (!dish || item != mvQty)
        return;
    const int old = dish->Qty();
    dish->SetValue(item, value);
    // A quantity that could not be stored shows as it was (the schema list says why).
    if (dish->Qty() != old && !dish->SaveToScheduler())
        dish->SetQty(old);
}

TMenuEntrance *TWeekSource::GetEntrance(int record) const
{
    const TDayMenu *day = FWeek ? FWeek->GetDayByRecordIndex(record) : nullptr;
    const TMenuSection *section = day ? day->GetSectionByRecordIndex(record) : nullptr;
    return section ? section->GetItem(record) : nullptr;
}

int TWeekSource::GetRecordIndex(const TMenuEntrance *dish) const
{
    return FWeek ? FWeek->GetRecordIndex(dish) : -1;
}

void TWeekSource::DishAdded(TMenuEntrance *dish)
{
    const int record = GetRecordIndex(dish);
    if (record < 0)
        return;
    if (dish->Section()->Count() == 1)
        RefreshRecordRow(record);   // the section's placeholder row is the dish now
    else
        InsertRecordRow(record);
}

void TWeekSource::DishRemoving(TMenuEntrance *dish)
{
    FPlaceholderRecord = -1;
    const int record = GetRecordIndex(dish);
    if (record < 0)
        return;
    if (dish->Section()->Count() == 1)
        FPlaceholderRecord = record;   // the row stays, as the section's placeholder
    else
        BeginRemoveRecordRow(record);
}

void TWeekSource::DishRemoved()
{
    if (FPlaceholderRecord >= 0) {
        RefreshRecordRow(FPlaceholderRecord);
        FPlaceholderRecord = -1;
        return;
    }
    EndRemoveRecordRow();
}

// --- TPeriodSelectionSource ---

TPeriodSelectionSource::TPeriodSelectionSource(QObject *parent) : TqGridModel(parent) {}

void TPeriodSelectionSource::SetLength(int value)
{
    ResetRows([&] { FLength = std::max(value, 0); });
}

QVariant TPeriodSelectionSource::GridValue(int record, int) const
{
    return QStringLiteral("%1 %2").arg(record + 1).arg(Translate(QStringLiteral("week")));
}
