#pragma once
#include "foundation/Money.h"
#include "reports/framework/ReportDataModule.h"

#include <QString>
#include <memory>
#include <vector>

class TTable;

// One row of the tills' CHECK.DBF as it is (report data kind rdCheckEx); the reports pick the rows
// they want by nCode. Date-times are day numbers.
struct TCheckRecordEx {
    int nUser = 0;          // N_USER
    int nCode = 0;          // N_CODE, the kind of row
    Money cNr;              // N_NR
    int nUnit = 0;          // N_UNIT
    Money cValue;           // N_VALUE
    int nValNr = 0;         // N_VAL_NR, the payment method
    double dtDateIn = 0;    // D_DATE_IN plus the time in C_TIME_IN
    double dtDateOut = 0;   // D_DATE_OUT plus the time in C_TIME_OUT
    int nPos = 0;           // N_POS, the station
    int nTypeID = 0;        // TYPEID
    int nAccount = 0;       // ACCOUNT
    QString sDecript;       // DESCRIPT
    Money cRate;            // N_RATE
    Money cTotalPrice;      // N_TOTAL_PR
};

// Serves every row of one business day's CHECK.DBF, in table order, as a till check record. A
// table without one of the fields but the dates and times raises Exception naming the table and
// the field; a damaged or locked table gives nothing for the day and is noted.
class TCheckDataModuleEx : public TReportDataModule {
public:
    TCheckDataModuleEx();
    ~TCheckDataModuleEx() override;

    TReportRecord GetData() override;
    bool OpenDay(double day, bool lastDay) override;
    bool GetNextData() override;
    void CloseDay() override;

    int Count() const { return int(FDataList.size()); }
    const TCheckRecordEx &Items(int index) const { return *FDataList[std::size_t(index)]; }
    double CurrentDay() const { return FCurrentDay; }

private:
    bool LoadData(const QString &folder);

    std::unique_ptr<TTable> FCheckTable;
    int FDataIndex = -1;
    std::vector<std::unique_ptr<TCheckRecordEx>> FDataList;
    double FCurrentDay = 0;
};
