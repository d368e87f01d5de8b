#pragma once
#include "reports/framework/DimensionHeader.h"

#include <QHash>

// The time levels of the time axis: slots of the business day, then offsets from the start of
// the report period.
enum TTimeLevel : int {
    tlQuarterHour = 0, tlHalfHour = 1, tlHour = 2, tlSixHours = 3, tlTwelveHours = 4,
    tlDay = 5, tlWeek = 6, tlMonth = 7, tlQuarter = 8, tlHalfYear = 9, tlYear = 10,
};

// The time axis of report cubes. The header's view level (LevelID) is its time level; it always
// shows only items, one cell per slot or offset, made when a record first reaches it, in key
// order. The business day starts at the data module's OpenTime. Slots and offsets are counted
// in whole minutes and whole days, so a moment on a slot's boundary opens that slot.
class TTimeHeader : public TDimensionHeader {
public:
    static QString Name() { return QStringLiteral("TIME"); }
    static int GetViewLevels(int axis, TLabeledValues &strings);
    static void GetValuesList(TLabeledValues &strings);
    static const TCellProperty *GetValueProperty(int id);
    const TDimensionClass &Class() const override;

    void Clear() override;
    int GetViewLevel() const override { return vlItems; }
    int GroupDepth() const override { return 0; }
    int GetValueIndexes(const QVariant &keyValue, std::vector<int> &indexArray) override;

    QVariant GetSaleKeyValue(const TProduct &product, const TTicket &ticket, int refID) override;
    QVariant GetFinKeyValue(const TPayment &payment, const TTicket &ticket, int refID) override;
    QVariant GetCheckKeyValue(const TCheckRecord &checkInfo, int refID) override;
    QVariant GetPerconnelKeyValue(const TCheckRecord &checkInfo, int refID) override;
    QVariant GetEntranceKeyValue(const TEntranceAction &data, int refID) override;
    QVariant GetCheckExKeyValue(const TCheckRecordEx &data, int refID) override;

    // The key of a moment (a day number) of report period `refID` at the header's level; null
    // before the period's first week, month ... and without a period to count from.
    QVariant GetKeyValue(double moment, int refID) const;
    // "07:00 - 08:00" for a slot, "15/05/24" for a day, "13/05/24 - 19/05/24" for a longer
    // period, its first and last day limited to report period 0.
    QString GetRangeViewValue(const QVariant &key) const;
    // The key with at least two digits.
    static QString GetOffsetViewValue(const QVariant &key);
    // The start of the slot or period that holds `date` (a day number), and the start of the next.
    double StartOfPeriod(double date) const;
    double EndOfPeriod(double date) const;

private:
    QVariant KeyOfMinute(qint64 day, int minuteOfDay, int refID) const;
    QHash<qint64, TDimensionCell *> FCellsByKey;
    // The last moment keyed: the lines of a ticket share their ticket's moment.
    mutable double FLastMoment = 0, FLastPeriodStart = 0;
    mutable int FLastRefID = -1, FLastOpenMinute = -1, FLastLevel = -1;
    mutable QVariant FLastKey;
};
