#pragma once
#include <QString>

class TFieldDefs;
class TTable;

// The columns of the tills' journal tables: SALEDATA.DBF of a closed day and the live SALE_<station>
// tables of the running day, one row per ticket line. Every reader and writer addresses them by
// position, so the order is the format. An older table may end early: a position beyond its last
// column reads as 0 or empty. The names are those of the tills' tables (dBASE names hold at most
// ten characters, so N_ORIG_TABLE is stored as N_ORIG_TAB).
namespace JournalColumn {

enum : int {
    C_DISPLAY = 0,      // the line as the till displays it
    N_NR = 1,           // quantity; price level on the header line; 11111 on a day-closing end line
    N_PLU = 2,
    C_NAME = 3,
    N_UNIT_PR = 4,
    N_PRICE = 5,
    N_DISC = 6,
    N_DISC_PRC = 7,     // the ticket's discount percent on the header line
    N_TOTAL_PR = 8,     // a payment's amount in its currency; the budget rest on a budget line
    C_GROUP = 9,
    N_VAT = 10,
    N_FIX_COST = 11,
    N_TICKET = 12,
    D_DATE = 13,
    C_TIME = 14,        // "hh:nn:ss"
    N_POS = 15,
    N_USER = 16,
    N_PROVIS = 17,
    N_WHOSPROV = 18,    // the staff card on a staff-card line
    N_SALETYPE = 19,
    N_TYPE_NR = 20,     // table, client or room; a payment's method
    C_PRINT = 21,
    N_CODE = 22,
    N_TYPE = 23,
    N_SALE_ACC = 24,
    N_VAT_ACC = 25,
    N_FIN_ACC = 26,
    N_TABLE = 27,
    N_ROOM = 28,
    N_CLIENT = 29,
    N_REAL_QTY = 30,
    N_JOB_CST = 31,
    N_VAR_CST = 32,
    N_TOT_CST = 33,
    N_BUS_UNIT = 34,
    N_EXT_CODE = 35,
    N_EXT_TYPE = 36,
    N_ORG_PR = 37,
    N_PROD_DIS = 38,
    N_TICK_DIS = 39,    // the ticket discount amount on the header line
    N_RERC_VAL = 40,    // VAT percent of a product, exchange rate of a payment
    N_CL_DISC = 41,     // the client discount percent on the header line
    N_PR_DISC = 42,
    N_PR_PERC = 43,
    N_PROMO_ID = 44,
    N_PR_TYPE = 45,
    // 46, 47 and 48 are the tills' own.
    NCONCPRICE = 49,
    ORDERID = 50,
    PRDDISCVAL = 51,
    PRDDISCTYP = 52,
    CASHCHKID = 53,
    // 54 is the tills' own.
    SUMMARYID = 55,
    N_ENTITYID = 56,
    // 57 is the tills' own.
    N_ORIG_TABLE = 58,
    ORDERNO = 59,
    ORDNOCNTID = 60,
    PROMODTLID = 61,
};

// Columns of a full journal table.
constexpr int Count = 62;
// Rows are written only to tables that reach this far: every column up to N_ORIG_TABLE is
// written unconditionally.
constexpr int WrittenColumns = N_ORIG_TABLE + 1;

enum class TKind { Text, Whole, Decimal, Date, TillsOwn };

// The stored name and kind of the column at a position 0 to Count - 1.
QString Name(int position);
TKind Kind(int position);

} // namespace JournalColumn

// The time of day of a journal row's C_TIME ("hh:nn:ss", any separator) as a fraction of a day;
// -1 when the text is no time.
double JournalTimeOfDay(QStringView text);

// The program was started with the switch "DEBUG" ("-" or "/", any letter case): reading a journal
// row then fails on a missing column that every journal table should have, instead of skipping it.
// Tests set it.
bool JournalDebugMode();
void SetJournalDebugMode(bool on);

// The column layout of new journal tables, as the tills create them; `columnCount` below Count
// gives an older table's shorter layout.
void AddJournalFieldDefs(TFieldDefs &defs, int columnCount = JournalColumn::Count);

// Why rows can not be written to the open table: a column that the rows are always written to is
// missing, or a column holds another kind of value than its position stands for (a table of another
// layout). Empty when the table can take journal rows.
QString JournalTableProblem(TTable &table);
