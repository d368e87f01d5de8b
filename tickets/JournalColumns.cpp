#include "tickets/JournalColumns.h"

#include "platform/db/FieldDefs.h"
#include "platform/db/Table.h"
#include "platform/os/CmdLine.h"

#include <atomic>

namespace JournalColumnsImpl {

using JournalColumn::TKind;

struct TColumnDef {
    const char *Name;
    TKind Kind;
    int Width;      // characters of a text column, digits of a number column
};

constexpr TColumnDef Columns[JournalColumn::Count] = {
    {"C_DISPLAY", TKind::Text, 40},   {"N_NR", TKind::Whole, 10},        {"N_PLU", TKind::Whole, 15},
    {"C_NAME", TKind::Text, 40},      {"N_UNIT_PR", TKind::Decimal, 14}, {"N_PRICE", TKind::Decimal, 14},
    {"N_DISC", TKind::Decimal, 14},   {"N_DISC_PRC", TKind::Decimal, 14}, {"N_TOTAL_PR", TKind::Decimal, 14},
    {"C_GROUP", TKind::Text, 10},     {"N_VAT", TKind::Whole, 4},        {"N_FIX_COST", TKind::Decimal, 14},
    {"N_TICKET", TKind::Whole, 10},   {"D_DATE", TKind::Date, 8},        {"C_TIME", TKind::Text, 8},
    {"N_POS", TKind::Whole, 6},       {"N_USER", TKind::Whole, 6},       {"N_PROVIS", TKind::Decimal, 14},
    {"N_WHOSPROV", TKind::Whole, 10}, {"N_SALETYPE", TKind::Whole, 4},   {"N_TYPE_NR", TKind::Whole, 10},
    {"C_PRINT", TKind::Text, 12},     {"N_CODE", TKind::Whole, 11},      {"N_TYPE", TKind::Whole, 4},
    {"N_SALE_ACC", TKind::Whole, 10}, {"N_VAT_ACC", TKind::Whole, 10},   {"N_FIN_ACC", TKind::Whole, 10},
    {"N_TABLE", TKind::Whole, 10},    {"N_ROOM", TKind::Whole, 10},      {"N_CLIENT", TKind::Whole, 10},
    {"N_REAL_QTY", TKind::Whole, 10}, {"N_JOB_CST", TKind::Decimal, 14}, {"N_VAR_CST", TKind::Decimal, 14},
    {"N_TOT_CST", TKind::Decimal, 14}, {"N_BUS_UNIT", TKind::Whole, 6},  {"N_EXT_CODE", TKind::Whole, 11},
    {"N_EXT_TYPE", TKind::Whole, 11}, {"N_ORG_PR", TKind::Decimal, 14},  {"N_PROD_DIS", TKind::Decimal, 14},
    {"N_TICK_DIS", TKind::Decimal, 14}, {"N_RERC_VAL", TKind::Decimal, 14}, {"N_CL_DISC", TKind::Decimal, 14},
    {"N_PR_DISC", TKind::Decimal, 14}, {"N_PR_PERC", TKind::Decimal, 14}, {"N_PROMO_ID", TKind::Whole, 10},
    {"N_PR_TYPE", TKind::Whole, 4},   {"N_RESERV1", TKind::TillsOwn, 10}, {"N_RESERV2", TKind::TillsOwn, 10},
    {"N_RESERV3", TKind::TillsOwn, 10}, {"NCONCPRICE", TKind::Decimal, 14}, {"ORDERID", TKind::Whole, 10},
    {"PRDDISCVAL", TKind::Decimal, 14}, {"PRDDISCTYP", TKind::Whole, 4}, {"CASHCHKID", TKind::Whole, 10},
    {"N_RESERV4", TKind::TillsOwn, 10}, {"SUMMARYID", TKind::Whole, 10}, {"N_ENTITYID", TKind::Whole, 10},
    {"N_RESERV5", TKind::TillsOwn, 10}, {"N_ORIG_TAB", TKind::Whole, 10}, {"ORDERNO", TKind::Whole, 10},
    {"ORDNOCNTID", TKind::Whole, 10}, {"PROMODTLID", TKind::Whole, 10},
};

bool KindFits(TKind kind, TFieldType type)
{
    switch (kind) {
    case TKind::Text:
        return type == ftString;
    case TKind::Date:
        return type == ftDate || type == ftDateTime;
    case TKind::Whole:
    case TKind::Decimal:
        return type == ftSmallint || type == ftInteger || type == ftWord || type == ftLargeint || type == ftFloat
            || type == ftCurrency || type == ftBCD || type == ftAutoInc;
    case TKind::TillsOwn:
        return true;
    }
    return false;
}

const char *KindName(TKind kind)
{
    switch (kind) {
    case TKind::Text: return "a text";
    case TKind::Date: return "a date";
    default: return "a number";
    }
}

// -1 until the command line was read.
std::atomic<int> DebugMode{-1};

} // namespace JournalColumnsImpl

using namespace JournalColumnsImpl;

QString JournalColumn::Name(int position)
{
    return QString::fromLatin1(Columns[position].Name);
}

JournalColumn::TKind JournalColumn::Kind(int position)
{
    return Columns[position].Kind;
}

double JournalTimeOfDay(QStringView text)
{
    int parts[3] = {0, 0, 0};
    int count = 0;
    bool inNumber = false;
    for (const QChar c : text.trimmed()) {
        if (c.isDigit()) {
            if (!inNumber) {
                if (count == 3)
                    return -1;
                ++count;
                inNumber = true;
            }
            parts[count - 1] = parts[count - 1] * 10 + c.digitValue();
            if (parts[count - 1] > 99)
                return -1;
        } else {
            inNumber = false;
        }
    }
    if (count < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
        return -1;
    return double(parts[0] * 3600 + parts[1] * 60 + parts[2]) / 86400.0;
}

bool JournalDebugMode()
{
    int mode = DebugMode.load(std::memory_order_relaxed);
    if (mode < 0) {
        mode = CmdLine::FindCmdLineSwitch(CmdLine::ProgramArguments(), QStringLiteral("DEBUG")) ? 1 : 0;
        DebugMode.store(mode, std::memory_order_relaxed);
    }
    return mode == 1;
}

void SetJournalDebugMode(bool on)
{
    DebugMode.store(on ? 1 : 0, std::memory_order_relaxed);
}

void AddJournalFieldDefs(TFieldDefs &defs, int columnCount)
{
    for (int i = 0; i < columnCount && i < JournalColumn::Count; ++i) {
        const TColumnDef &c = Columns[i];
        TFieldDef def;
        def.Name = QString::fromLatin1(c.Name);
        switch (c.Kind) {
        case TKind::Text:
            def.DataType = ftString;
            def.Size = c.Width;
            break;
        case TKind::Date:
            def.DataType = ftDate;
            break;
        case TKind::Decimal:
            def.DataType = ftBCD;
            def.Precision = c.Width;
            def.Size = 4;
            break;
        case TKind::Whole:
        case TKind::TillsOwn:
            def.DataType = ftBCD;
            def.Precision = c.Width;
            def.Size = 0;
            break;
        }
        defs.Add(def);
    }
}

QString JournalTableProblem(TTable &table)
{
    const int count = table.FieldCount();
    if (count < JournalColumn::WrittenColumns)
        return QStringLiteral("the table %1 has %2 columns; a journal table has at least %3 (up to %4)")
            .arg(table.TableName())
            .arg(count)
            .arg(JournalColumn::WrittenColumns)
            .arg(JournalColumn::Name(JournalColumn::N_ORIG_TABLE));
    for (int i = 0; i < count && i < JournalColumn::Count; ++i) {
        const TField &field = table.Fields(i);
        if (!KindFits(Columns[i].Kind, field.DataType()))
            return QStringLiteral("the column %1 of the table %2 at position %3 does not hold %4 as %5 does")
                .arg(field.FieldName(), table.TableName())
                .arg(i)
                .arg(QString::fromLatin1(KindName(Columns[i].Kind)), QString::fromLatin1(Columns[i].Name));
    }
    return QString();
}
