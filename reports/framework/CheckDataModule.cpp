#include "reports/framework/CheckDataModule.h"

#include "core/DravikData.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "till-config/PaymentList.h"

#include <QTime>
#include <cmath>

using namespace TillDayTables;

namespace CheckDataDetail {

// The CHECK.DBF codes the pump reads.
enum TCheckCode {
    ccEndOfWork = 0,
    ccActivity = 1,
    ccStartMoney = 3,
    ccEndMoney = 4,
    ccCloseAll = 5,
    ccPutMoney = 10,
    ccGetMoney = 11,
    ccShiftActivity = 12,
};

bool IsPumpCode(int code)
{
    switch (code) {
    case ccEndOfWork: case ccActivity: case ccStartMoney: case ccEndMoney: case ccCloseAll:
    case ccPutMoney: case ccGetMoney: case ccShiftActivity:
        return true;
    default:
        return false;
    }
}

double TimeFraction(const QTime &time)
{
    return time.msecsSinceStartOfDay() / 86400000.0;
}

// The fields of CHECK.DBF, looked up once a day; the optional ones are null when missing.
struct TCheckFields {
    explicit TCheckFields(TTable &table)
        : Code(table.FieldByName(QStringLiteral("N_CODE"))), DateIn(table.FieldByName(QStringLiteral("D_DATE_IN"))),
          TimeIn(table.FieldByName(QStringLiteral("C_TIME_IN"))), User(table.FieldByName(QStringLiteral("N_USER"))),
          Pos(OptionalField(table, "N_POS")), Payment(table.FieldByName(QStringLiteral("N_VAL_NR"))),
          Pieces(table.FieldByName(QStringLiteral("N_NR"))), Value(table.FieldByName(QStringLiteral("N_VALUE"))),
          Rate(OptionalField(table, "N_RATE")), TypeID(OptionalField(table, "TYPEID")),
          Description(OptionalField(table, "DESCRIPT"))
    {
    }
    TField &Code, &DateIn, &TimeIn, &User;
    TField *Pos;
    TField &Payment, &Pieces, &Value;
    TField *Rate, *TypeID, *Description;
};

// The fields of CHECKED.DBF.
struct THardFields {
    explicit THardFields(TTable &table)
        : Pos(OptionalField(table, "N_POS")), User(table.FieldByName(QStringLiteral("N_USER"))),
          Unit(table.FieldByName(QStringLiteral("N_UNIT"))), Payment(table.FieldByName(QStringLiteral("N_VAL_NR"))),
          Pieces(table.FieldByName(QStringLiteral("N_NR"))), Value(table.FieldByName(QStringLiteral("N_VALUE"))),
          Total(table.FieldByName(QStringLiteral("N_TOTAL")))
    {
    }
    TField *Pos;
    TField &User, &Unit, &Payment, &Pieces, &Value, &Total;
};

Money FieldMoney(const TField &field)
{
    return Money::FromRaw(field.AsCurrencyRaw());
}

// Pieces times face value times rate, in the local money.
Money AmountOf(int pieces, Money value, Money rate)
{
    return (value * std::int64_t(pieces)).Mul(rate);
}

} // namespace CheckDataDetail

using namespace CheckDataDetail;

// --- money actions -------------------------------------------------------------------------------

TCheckMoneyAction *TCheckMoneyActionList::SeekMoneyAction(int typeID) const
{
    for (const auto &action : FItems)
        if (action->TypeID() == typeID)
            return action.get();
    return nullptr;
}

TCheckMoneyAction &TCheckMoneyActionList::Add(std::unique_ptr<TCheckMoneyAction> action)
{
    FItems.push_back(std::move(action));
    return *FItems.back();
}

void SumMoneyAction(TCheckMoneyActionList &list, const TCheckRecord &record)
{
    if (!record.CheckMoneyAction)
        return;
    const int type = record.CheckMoneyAction->TypeID();
    TCheckMoneyAction *action = list.SeekMoneyAction(type);
    if (!action)
        action = &list.Add(std::make_unique<TCheckMoneyAction>(type));
    action->SetAmount(action->Amount() + record.PutMoney + record.GetMoney);
    action->SetDescription(record.CheckMoneyAction->Description());
}

// --- payments ------------------------------------------------------------------------------------

const TCheckPayment *TCheckPaymentList::SeekPayment(int id) const
{
    const auto found = FIndex.constFind(id);
    return found == FIndex.constEnd() ? nullptr : &FItems[std::size_t(*found)];
}

void TCheckPaymentList::Add(const TCheckPayment &payment)
{
    if (!FIndex.contains(payment.PaymentID))
        FIndex.insert(payment.PaymentID, int(FItems.size()));
    FItems.push_back(payment);
}

void TCheckPaymentList::Clear()
{
    FItems.clear();
    FIndex.clear();
}

// --- TCheckDataPump ------------------------------------------------------------------------------

TCheckDataPump::TCheckDataPump()
{
    FUsers = ReadDayUsers(FUsersError);
    if (!FUsersError.isEmpty())
        Logger()->LogError(FUsersError);
    CreatePaymentList();
}

TCheckDataPump::~TCheckDataPump() = default;

void TCheckDataPump::CreatePaymentList()
{
    TPaymentList &payments = Payments();
    if (!payments.LastError().isEmpty())
        Logger()->LogError(payments.LastError());
    for (int i = 0; i < payments.Count(); ++i) {
        const auto *method = static_cast<const TPaymentInfo *>(payments.Items(i));
        if (!method->Cash() || method->EndModeID() == 0)
            continue;
        FPaymentList.Add({method->ID(), method->Description(), method->BayValue().ToDouble(), method->FinAccount()});
    }
}

bool TCheckDataPump::OpenDay(double day)
{
    day = std::floor(day);
    FReadError.clear();
    const TDravikData &settings = DravikSettings();
    const QString folder = DayFolder(day, settings.DataPath);
    FCurrentDay = day;
    FShiftEnd = day + TimeFraction(settings.CloseTime) + (settings.OpenTime > settings.CloseTime ? 1 : 0);
    if (!LoadData(folder)) {
        FCurrentDay = 0;
        return false;
    }
    return true;
}

void TCheckDataPump::CloseDay()
{
    FCurrentDay = 0;
    DataList.clear();
    FOpenShifts.clear();
}

bool TCheckDataPump::LoadData(const QString &folder)
{
    TTable table;
    if (OpenDayTable(table, folder, QStringLiteral("CHECK.DBF"), FReadError) != TOpenResult::Opened)
        return false;
    try {
        const TCheckFields fields(table);
        for (table.First(); !table.Eof(); table.Next()) {
            const int code = fields.Code.AsInteger();
            if (IsPumpCode(code))
                ProcessCheckRecord(fields, code);
        }
    } catch (const Exception &error) {
        // A table that fails part way gives nothing for the day rather than a part of it.
        FReadError = ReadFailureText(table, QStringLiteral("CHECK.DBF"), error.Message());
        CloseDay();
        return false;
    }
    table.Close();

    QString hardError;
    if (OpenDayTable(table, folder, QStringLiteral("CHECKED.DBF"), hardError) == TOpenResult::Opened) {
        const std::size_t checkRecords = DataList.size();
        try {
            const THardFields fields(table);
            for (table.First(); !table.Eof(); table.Next())
                ProcessHardRecord(fields);
        } catch (const Exception &error) {
            hardError = ReadFailureText(table, QStringLiteral("CHECKED.DBF"), error.Message());
            DataList.resize(checkRecords);
        }
    }
    if (!hardError.isEmpty())
        FReadError = hardError;   // the check records stand; the counted end amounts are missing
    return true;
}

TCheckRecord &TCheckDataPump::Append()
{
    DataList.push_back(std::make_unique<TCheckRecord>());
    return *DataList.back();
}

TCheckRecord *TCheckDataPump::GetStartOfShift(int user) const
{
    const auto found = FOpenShifts.constFind(user);
    return found == FOpenShifts.constEnd() ? nullptr : DataList[std::size_t(*found)].get();
}

void TCheckDataPump::CloseShift(TCheckRecord &shift, double moment)
{
    // A closing row without a date ends the shift at its last activity, not at day 0.
    if (moment != 0)
        shift.EndShift = moment;
    shift.WorkingTime = shift.EndShift - shift.StartShift;
    shift.StartShiftRecord = false;
    shift.WorkTimeRecord = true;
    shift.DayStamp = FCurrentDay;
}

void TCheckDataPump::CloseAllUsers(double moment)
{
    for (const int position : std::as_const(FOpenShifts))
        CloseShift(*DataList[std::size_t(position)], moment);
    FOpenShifts.clear();
}

void TCheckDataPump::PaymentOf(int paymentID, Money &rate, int &account) const
{
    if (const TCheckPayment *payment = FPaymentList.SeekPayment(paymentID)) {
        rate = Money::FromDouble(payment->Rate);
        account = payment->FinAccount;
    } else {
        rate = Money::FromInt(1);
        account = 0;
    }
}

void TCheckDataPump::ProcessCheckRecord(const TCheckFields &fields, int code)
{
    const double moment = MomentOf(fields.DateIn, &fields.TimeIn);
    const int user = fields.User.AsInteger();
    const int pos = fields.Pos ? fields.Pos->AsInteger() : 0;

    if (moment != 0) {
        TCheckRecord *shift = GetStartOfShift(user);
        if (!shift) {
            shift = &Append();
            shift->DateTime = moment;
            shift->StartShift = moment;
            shift->UserID = user;
            shift->PosID = pos;
            shift->StartShiftRecord = true;
            const auto known = FUsers.constFind(user);
            if (known != FUsers.constEnd())
                shift->Salary = known->Salary;
            FOpenShifts.insert(user, int(DataList.size()) - 1);
        }
        shift->EndShift = moment;
    }

    switch (code) {
    case ccEndOfWork:
        if (TCheckRecord *shift = GetStartOfShift(user)) {
            CloseShift(*shift, moment);
            FOpenShifts.remove(user);
        }
        return;
    case ccCloseAll:
        CloseAllUsers(moment);
        return;
    case ccShiftActivity:
        return;
    default:
        break;
    }

    TCheckRecord &record = Append();
    record.DateTime = moment;
    record.UserID = user;
    record.PosID = pos;
    if (code == ccActivity)
        return;

    record.PaymentID = fields.Payment.AsInteger();
    const int pieces = fields.Pieces.AsInteger();
    const Money value = FieldMoney(fields.Value);
    Money rate;
    PaymentOf(record.PaymentID, rate, record.FinAccount);
    if (fields.Rate && !fields.Rate->IsNull())
        rate = FieldMoney(*fields.Rate);
    record.Rate = rate;
    const Money amount = AmountOf(pieces, value, rate);
    switch (code) {
    case ccStartMoney:
        record.StartCoins = pieces;
        record.StartValue = value;
        record.StartAmount = amount;
        break;
    case ccEndMoney:
        record.EndCoins = pieces;
        record.EndValue = value;
        record.EndAmount = amount;
        break;
    case ccPutMoney:
        record.PutCoins = pieces;
        record.PutValue = value;
        record.PutMoney = amount;
        break;
    case ccGetMoney:
        record.GetCoins = pieces;
        record.GetValue = value;
        record.GetMoney = amount;
        break;
    default:
        break;
    }
    if ((code == ccPutMoney || code == ccGetMoney) && fields.TypeID && !fields.TypeID->IsNull()) {
        record.CheckMoneyAction = std::make_unique<TCheckMoneyAction>(fields.TypeID->AsInteger());
        record.CheckMoneyAction->SetAmount(code == ccPutMoney ? record.PutMoney : record.GetMoney);
        if (fields.Description)
            record.CheckMoneyAction->SetDescription(fields.Description->AsString());
    }
}

void TCheckDataPump::ProcessHardRecord(const THardFields &fields)
{
    const int unit = fields.Unit.AsInteger();
    if (unit == 0)
        return;
    const TCheckPayment *payment = FPaymentList.SeekPayment(fields.Payment.AsInteger());
    if (!payment)
        return;
    TCheckRecord &record = Append();
    record.DateTime = FShiftEnd;
    record.UserID = fields.User.AsInteger();
    record.PosID = fields.Pos ? fields.Pos->AsInteger() : 0;
    record.PaymentID = payment->PaymentID;
    record.FinAccount = payment->FinAccount;
    record.Rate = Money::FromDouble(payment->Rate);
    if (unit < 0) {
        record.CalcEndCoins = 1;
        record.CalcEndValue = FieldMoney(fields.Total);
    } else {
        record.CalcEndCoins = fields.Pieces.AsInteger();
        record.CalcEndValue = FieldMoney(fields.Value);
    }
    record.CalcEndAmount = AmountOf(record.CalcEndCoins, record.CalcEndValue, record.Rate);
}

// --- TCheckDataModule ----------------------------------------------------------------------------

TCheckDataModule::TCheckDataModule() : TReportDataModule(rdCheck), FPump(std::make_unique<TCheckDataPump>()) {}

TCheckDataModule::~TCheckDataModule() = default;

TReportRecord TCheckDataModule::GetData()
{
    if (DataIndex < 0 || DataIndex >= FPump->Count())
        return {};
    return TReportRecord(&FPump->Items(DataIndex));
}

bool TCheckDataModule::OpenDay(double day, bool /*lastDay*/)
{
    DataIndex = -1;
    const bool opened = FPump->OpenDay(day);
    if (!FPump->ReadError().isEmpty())
        NoteReadError(IncompleteDayText(day, FPump->ReadError()));
    return opened;
}

bool TCheckDataModule::GetNextData()
{
    if (DataIndex < FPump->Count())
        ++DataIndex;
    return DataIndex < FPump->Count();
}

void TCheckDataModule::CloseDay()
{
    FPump->CloseDay();
    DataIndex = -1;
}
