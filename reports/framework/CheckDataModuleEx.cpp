#include "reports/framework/CheckDataModuleEx.h"

#include "core/DravikData.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "reports/framework/TillDayTables.h"

#include <QTime>
#include <cmath>

using namespace TillDayTables;

namespace CheckDataExDetail {

const QString CheckTableName = QStringLiteral("CHECK.DBF");

// A field every till check record needs.
TField &RequiredField(TTable &table, const char *name)
{
    if (TField *field = OptionalField(table, name))
        return *field;
    throw Exception(QStringLiteral("The table %1 has no field %2.").arg(TablePathText(table, CheckTableName), QString::fromLatin1(name)));
}

// The fields of CHECK.DBF; the date and time fields may be missing.
struct TCheckExFields {
    explicit TCheckExFields(TTable &table)
        : User(RequiredField(table, "N_USER")), Code(RequiredField(table, "N_CODE")), Nr(RequiredField(table, "N_NR")),
          Unit(RequiredField(table, "N_UNIT")), Value(RequiredField(table, "N_VALUE")),
          ValNr(RequiredField(table, "N_VAL_NR")), DateIn(OptionalField(table, "D_DATE_IN")),
          TimeIn(OptionalField(table, "C_TIME_IN")), DateOut(OptionalField(table, "D_DATE_OUT")),
          TimeOut(OptionalField(table, "C_TIME_OUT")), Pos(RequiredField(table, "N_POS")),
          TypeID(RequiredField(table, "TYPEID")), Account(RequiredField(table, "ACCOUNT")),
          Descript(RequiredField(table, "DESCRIPT")), Rate(RequiredField(table, "N_RATE")),
          TotalPrice(RequiredField(table, "N_TOTAL_PR"))
    {
    }
    TField &User, &Code, &Nr, &Unit, &Value, &ValNr;
    TField *DateIn, *TimeIn, *DateOut, *TimeOut;
    TField &Pos, &TypeID, &Account, &Descript, &Rate, &TotalPrice;
};

Money ExMoney(const TField &field)
{
    return Money::FromRaw(field.AsCurrencyRaw());
}

// The date plus the time text; the day's opening moment when either field is missing.
double ExMoment(const TField *date, const TField *time, double openMoment)
{
    if (!date || !time)
        return openMoment;
    return MomentOf(*date, time);
}

} // namespace CheckDataExDetail

using namespace CheckDataExDetail;

TCheckDataModuleEx::TCheckDataModuleEx() : TReportDataModule(rdCheckEx), FCheckTable(std::make_unique<TTable>()) {}

TCheckDataModuleEx::~TCheckDataModuleEx() = default;

TReportRecord TCheckDataModuleEx::GetData()
{
    if (FDataIndex < 0 || FDataIndex >= Count())
        return {};
    return TReportRecord(FDataList[std::size_t(FDataIndex)].get());
}

bool TCheckDataModuleEx::OpenDay(double day, bool /*lastDay*/)
{
    FDataIndex = -1;
    day = std::floor(day);
    FCurrentDay = day;
    if (!LoadData(DayFolder(day, DravikSettings().DataPath))) {
        FCurrentDay = 0;
        return false;
    }
    return true;
}

bool TCheckDataModuleEx::LoadData(const QString &folder)
{
    FDataList.clear();
    QString reason;
    switch (OpenDayTable(*FCheckTable, folder, CheckTableName, reason)) {
    case TOpenResult::Missing:
        return false;
    case TOpenResult::Failed:
        NoteReadError(IncompleteDayText(FCurrentDay, reason));
        return false;
    case TOpenResult::Opened:
        break;
    }
    struct TCloser {
        TTable &Table;
        ~TCloser() { Table.Close(); }
    } closer{*FCheckTable};

    // A missing field goes to the data pump as an error of the module; the table is closed first.
    const TCheckExFields fields(*FCheckTable);
    const double openMoment = FCurrentDay + DravikSettings().OpenTime.msecsSinceStartOfDay() / 86400000.0;
    try {
        for (FCheckTable->First(); !FCheckTable->Eof(); FCheckTable->Next()) {
            auto record = std::make_unique<TCheckRecordEx>();
            record->nUser = fields.User.AsInteger();
            record->nCode = fields.Code.AsInteger();
            record->cNr = ExMoney(fields.Nr);
            record->nUnit = fields.Unit.AsInteger();
            record->cValue = ExMoney(fields.Value);
            record->nValNr = fields.ValNr.AsInteger();
            record->dtDateIn = ExMoment(fields.DateIn, fields.TimeIn, openMoment);
            record->dtDateOut = ExMoment(fields.DateOut, fields.TimeOut, openMoment);
            record->nPos = fields.Pos.AsInteger();
            record->nTypeID = fields.TypeID.AsInteger();
            record->nAccount = fields.Account.AsInteger();
            record->sDecript = fields.Descript.AsString();
            record->cRate = ExMoney(fields.Rate);
            record->cTotalPrice = ExMoney(fields.TotalPrice);
            FDataList.push_back(std::move(record));
        }
    } catch (const Exception &error) {
        // A table that fails part way gives nothing for the day rather than a part of it.
        FDataList.clear();
        NoteReadError(IncompleteDayText(FCurrentDay, ReadFailureText(*FCheckTable, CheckTableName, error.Message())));
        return false;
    }
    return true;
}

bool TCheckDataModuleEx::GetNextData()
{
    if (FDataIndex < Count())
        ++FDataIndex;
    return FDataIndex < Count();
}

void TCheckDataModuleEx::CloseDay()
{
    FCurrentDay = 0;
    FDataList.clear();
    FDataIndex = -1;
}
