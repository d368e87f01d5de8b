#pragma once

// A span of time as day numbers (days since 30 December 1899, time of day as fraction).
class TDateTimeInterval {
public:
    TDateTimeInterval() = default;
    TDateTimeInterval(double startDate, double endDate) : FStart(startDate), FEnd(endDate) {}

    double StartDate() const { return FStart; }
    void SetStartDate(double value) { FStart = value; }
    double EndDate() const { return FEnd; }
    void SetEndDate(double value) { FEnd = value; }

    // Whether from..to overlaps this interval by more than a second's fraction; intervals that
    // only touch do not cross.
    bool IsCross(double from, double to) const
    {
        constexpr double Epsilon = 0.00001;
        return from <= FEnd - Epsilon && FStart <= to - Epsilon;
    }

private:
    double FStart = 0;
    double FEnd = 0;
};
