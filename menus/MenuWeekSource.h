#pragma once
#include "foundation/qGridModel.h"

#include <array>
#include <functional>

class TMenuEntrance;
class TWeekMenu;

// The scheduler's grid of one rotation week: one row per dish (and per section without dishes) of
// the seven days in order (TWeekMenu's rows). mvDay shows the weekday (0 = Monday), mvSection
// the section index, the other codes the dish's values with the product's price of this station.
// A quantity written is stored at once; one that cannot be stored goes back to what it was. The
// week is not owned.
class TWeekSource : public TqGridModel {
public:
    explicit TWeekSource(QObject *parent = nullptr);

    TWeekMenu *Week() const { return FWeek; }
    void SetWeek(TWeekMenu *week);
    // The weekdays of the schema; the others show as not valid.
    void SetValidDays(int mask);
    bool DayIsValid(int day) const { return day >= 0 && day <= 6 && FValidDays[size_t(day)]; }

    int GetRecordCount() const;
    QVariant GetValue(int record, int item) const;
    void SetValue(int record, int item, const QVariant &value);
    TMenuEntrance *GetEntrance(int record) const;
    int GetRecordIndex(const TMenuEntrance *dish) const;

    // One dish came into the shown week: its row is inserted (or its section's placeholder row
    // becomes it).
    void DishAdded(TMenuEntrance *dish);
    // A dish of the shown week is about to be removed from its section: its row goes (or becomes
    // the placeholder). Call DishRemoved once it has gone.
    void DishRemoving(TMenuEntrance *dish);
    void DishRemoved();
    // Everything is read again; `change`, when given, runs inside the reset (for changes that free
    // shown dishes).
    void Refresh(const std::function<void()> &change = {}) { ResetRows(change); }

protected:
    int GridRecordCount() const override { return GetRecordCount(); }
    QVariant GridValue(int record, int item) const override { return GetValue(record, item); }
    void GridSetValue(int record, int item, const QVariant &value) override { SetValue(record, item, value); }

private:
    TWeekMenu *FWeek = nullptr;
    std::array<bool, 7> FValidDays{true, true, true, true, true, true, true};
    int FPlaceholderRecord = -1;   // while a section's last dish goes: its row stays as placeholder
};

// The rotation weeks of a schema as rows: row r shows "r+1 week" (translated) in any column.
class TPeriodSelectionSource : public TqGridModel {
public:
    explicit TPeriodSelectionSource(QObject *parent = nullptr);
    int Length() const { return FLength; }
    void SetLength(int value);

protected:
    int GridRecordCount() const override { return FLength; }
    QVariant GridValue(int record, int item) const override;
    void GridSetValue(int, int, const QVariant &) override {}

private:
    int FLength = 0;
};
