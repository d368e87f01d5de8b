#pragma once
#include "foundation/Money.h"
#include "platform/script/PublishedValues.h"

#include <memory>
#include <vector>

class TCheckRecord;

// The accumulator of one personnel cube position for one period: the closed shifts of the tills'
// users, their worked time (in days), salary cost, earliest start and latest end, and the shares of
// a reference cell. Each counted shift is kept as a detail cell of its own, in arrival order.
class TPercCell : public IPublishedObject {
public:
    TPercCell() = default;
    TPercCell(const TPercCell &) = delete;
    TPercCell &operator=(const TPercCell &) = delete;

    // The length of a record's shift in days, or a negative number when the record is no closed
    // shift of at most one day (such a record is counted nowhere).
    static double ShiftLength(const TCheckRecord &record);
    // The salary cost of `days` worked at the hourly cost `hourly`, to the last money digit
    // (halves to even).
    static Money SalaryOf(double days, Money hourly);

    // Adds one closed shift and keeps it as a detail cell; other records change nothing.
    void ProcessData(const TCheckRecord &record);
    // Adds another cell's time and salaries, its earlier start and later end; its shifts stay
    // there. Nothing for no cell.
    void Add(const TPercCell *value);
    // Sets the shares of worked time and salary (also of each shift) against `value`; a share
    // whose reference is 0 keeps its value.
    void Divide(const TPercCell *value);
    void Reset();

    static const TPublishedClass &Published();
    const TPublishedClass &PublishedClass() const override { return Published(); }

    double StartTime() const { return FStartTime; }
    double EndTime() const { return FEndTime; }
    double WorkTime() const { return FWorkTime; }
    Money Salary() const { return FSalary; }
    Money ExtraSalary() const { return FExtraSalary; }
    Money TimePercent() const { return FTimePercent; }
    Money SalaryPercent() const { return FSalaryPercent; }
    void SetStartTime(double value) { FStartTime = value; }
    void SetEndTime(double value) { FEndTime = value; }
    void SetWorkTime(double value) { FWorkTime = value; }
    void SetSalary(Money value) { FSalary = value; }
    void SetExtraSalary(Money value) { FExtraSalary = value; }

    int DetailCount() const { return int(FDetails.size()); }
    // The k-th shift of the cell; null past the last.
    TPercCell *Detail(int k) const
    {
        return k >= 0 && std::size_t(k) < FDetails.size() ? FDetails[std::size_t(k)].get() : nullptr;
    }

private:
    double FStartTime = 0;
    double FEndTime = 0;
    double FWorkTime = 0;
    Money FSalary;
    Money FExtraSalary;
    Money FTimePercent;
    Money FSalaryPercent;
    std::vector<std::unique_ptr<TPercCell>> FDetails;
};
