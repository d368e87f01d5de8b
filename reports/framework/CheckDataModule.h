#pragma once
#include "foundation/Money.h"
#include "reports/framework/ReportDataModule.h"
#include "reports/framework/TillDayTables.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

namespace CheckDataDetail {
struct TCheckFields;
struct THardFields;
} // namespace CheckDataDetail

// The money of one money-action type (MoneyActions.dbf): what the financial report sums per type.
class TCheckMoneyAction {
public:
    // An action of that type with amount 0 and no description.
    explicit TCheckMoneyAction(int typeID) : FTypeID(typeID) {}
    int TypeID() const { return FTypeID; }
    Money Amount() const { return FAmount; }
    void SetAmount(Money value) { FAmount = value; }
    const QString &Description() const { return FDescription; }
    void SetDescription(const QString &value) { FDescription = value; }

private:
    int FTypeID;
    Money FAmount;
    QString FDescription;
};

// Money actions, one per type, as a report cell sums them.
class TCheckMoneyActionList {
public:
    int Count() const { return int(FItems.size()); }
    TCheckMoneyAction &Items(int index) const { return *FItems[std::size_t(index)]; }
    // The first action of that type, or null.
    TCheckMoneyAction *SeekMoneyAction(int typeID) const;
    TCheckMoneyAction &Add(std::unique_ptr<TCheckMoneyAction> action);
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TCheckMoneyAction>> FItems;
};

// One cash check record (report data kind rdCheck): a user's shift, start or end money, money put
// in or taken out, or the day's counted end amount of a payment method. Amounts are in the local
// money; date-times are day numbers.
class TCheckRecord {
public:
    std::unique_ptr<TCheckMoneyAction> CheckMoneyAction;   // money put in or taken out of a type
    bool WorkTimeRecord = false;      // a closed shift: WorkingTime is valid
    bool StartShiftRecord = false;    // a shift still open
    double DayStamp = 0;              // the business day of a closed shift
    double StartShift = 0, EndShift = 0;
    double DateTime = 0;
    int UserID = 0, PosID = 0, PaymentID = 0;
    Money Rate;
    int FinAccount = 0;
    int StartCoins = 0;
    Money StartValue, StartAmount;
    int EndCoins = 0;
    Money EndValue, EndAmount;
    int CalcEndCoins = 0;
    Money CalcEndValue, CalcEndAmount;
    int GetCoins = 0;
    Money GetValue, GetMoney;
    int PutCoins = 0;
    Money PutValue, PutMoney;
    double WorkingTime = 0;           // days
    Money Salary;                     // the user's hourly cost
};

// Adds a record's money action to a cell's list: the type's action is made when missing, the
// record's money put in plus taken out is added to it and its description copied.
void SumMoneyAction(TCheckMoneyActionList &list, const TCheckRecord &record);

// A cash payment method as the check pump needs it.
struct TCheckPayment {
    int PaymentID = 0;
    QString Description;   // C_ABBREV
    double Rate = 1;       // N_BUY_VAL
    int FinAccount = 0;    // N_FIN_ACC
};

class TCheckPaymentList {
public:
    int Count() const { return int(FItems.size()); }
    const TCheckPayment &GetItem(int index) const { return FItems[std::size_t(index)]; }
    // The first method with that ID, or null.
    const TCheckPayment *SeekPayment(int id) const;
    void Add(const TCheckPayment &payment);
    void Clear();

private:
    std::vector<TCheckPayment> FItems;
    QHash<int, int> FIndex;   // ID -> first position
};

// Turns one business day of the tills' CHECK.DBF and CHECKED.DBF into cash check records: one
// work-time record per user shift and one record per money row, amounts in the local money.
class TCheckDataPump {
public:
    // Reads the cash payment methods (L_CASH with an end-money mode) and the users once.
    TCheckDataPump();
    ~TCheckDataPump();
    TCheckDataPump(const TCheckDataPump &) = delete;
    TCheckDataPump &operator=(const TCheckDataPump &) = delete;

    // Loads the business day of the date: the live folder for the current business day and later,
    // else its archive folder. False when CHECK.DBF could not be read; ReadError then says why
    // when the table is there but damaged or locked (empty for a missing table).
    bool OpenDay(double day);
    void CloseDay();

    double CurrentDay() const { return FCurrentDay; }
    double ShiftEnd() const { return FShiftEnd; }
    int Count() const { return int(DataList.size()); }
    TCheckRecord &Items(int index) const { return *DataList[std::size_t(index)]; }
    const TCheckPaymentList &PaymentList() const { return FPaymentList; }
    const QString &ReadError() const { return FReadError; }
    // Why USERS.DBF could not be read (every salary is then 0); empty when it was read.
    const QString &UsersError() const { return FUsersError; }

private:
    void CreatePaymentList();
    bool LoadData(const QString &folder);
    void ProcessCheckRecord(const CheckDataDetail::TCheckFields &fields, int code);
    void ProcessHardRecord(const CheckDataDetail::THardFields &fields);
    TCheckRecord *GetStartOfShift(int user) const;
    void CloseShift(TCheckRecord &shift, double moment);
    void CloseAllUsers(double moment);
    TCheckRecord &Append();
    // The rate and account of a payment method; rate 1 and no account for a method that is no
    // cash method.
    void PaymentOf(int paymentID, Money &rate, int &account) const;

    double FCurrentDay = 0;
    double FShiftEnd = 0;
    std::vector<std::unique_ptr<TCheckRecord>> DataList;
    QHash<int, int> FOpenShifts;   // user -> position of the user's open shift in DataList
    TCheckPaymentList FPaymentList;
    QHash<int, TillDayTables::TDayUser> FUsers;
    QString FUsersError;
    QString FReadError;
};

// The data module of cash check records (rdCheck): serves the pump's records of each day.
class TCheckDataModule : public TReportDataModule {
public:
    TCheckDataModule();
    ~TCheckDataModule() override;

    TReportRecord GetData() override;
    bool OpenDay(double day, bool lastDay) override;
    bool GetNextData() override;
    void CloseDay() override;

    TCheckDataPump &Pump() const { return *FPump; }

private:
    std::unique_ptr<TCheckDataPump> FPump;
    int DataIndex = -1;
};
