#pragma once
#include <cstdint>

// The vocabularies of the ticket model shared with the tills: line codes, extension bits of a
// line, ticket and sale types. The values are stored in the journal and must not change.

// Line codes (n_Code). Codes 0 to N_CODE_DB_MAX are stored in the journal.
constexpr int N_CODE_TEXT = 0;
constexpr int N_CODE_PRODUCT = 1;
constexpr int N_CODE_SUBTOTAL = 2;
constexpr int N_CODE_ANULPROD = 3;        // annulled product
constexpr int N_CODE_MESSAGE = 4;
constexpr int N_CODE_DAYPRICE = 11;       // product sold at the day price
constexpr int N_CODE_SPECPRICE = 12;      // product at a special price
constexpr int N_CODE_SEPARATOR = 16;
constexpr int N_CODE_FIRSTLINE = 17;      // header line: keeps the ticket's discounts and price level
constexpr int N_CODE_SECONDLN = 18;
constexpr int N_CODE_PAYMENT = 19;
constexpr int N_CODE_LASTLINE = 20;       // end of a ticket
constexpr int N_CODE_MONEYBACK = 21;
constexpr int N_CODE_CHANGE = 22;
constexpr int N_CODE_CHANGEBACK = 23;
constexpr int N_CODE_COUVERTS = 27;
constexpr int N_CODE_GAST = 28;
constexpr int N_CODE_GAST_NAME = 29;
constexpr int N_CODE_CLADDRESS = 30;
constexpr int N_CODE_COSTSEPAR = 50;
constexpr int N_CODE_CARDOLDAMN = 51;
constexpr int N_CODE_CARDNEWAMN = 52;
constexpr int N_CODE_STAFFCARD = 60;
constexpr int N_CODE_REPCRDREST = 61;     // representation-card budget rest
constexpr int N_CODE_REMARK = 63;
constexpr int N_CODE_TICKETREMARK = 64;
constexpr int N_CODE_SERIALNUMBER = 65;
constexpr int N_BARCODE = 69;
constexpr int N_CODE_WEIGHT = 70;
constexpr int N_CODE_TIME = 71;
constexpr int N_CODE_CLIENT_NAME = 72;
constexpr int N_CODE_CANCEL_TICKET = 73;
constexpr int N_CODE_BONUS_CARD = 74;
constexpr int N_CODE_BONUS = 75;
constexpr int N_CODE_BONUS_ACCOUNT = 76;
constexpr int N_CODE_TERMINAL_INFO = 77;
constexpr int N_CODE_2ADDITION = 78;
constexpr int N_CODE_ANNULATION = 79;     // the ticket was deleted
constexpr int N_CODE_PRODUCT_PROMO = 80;
constexpr int N_CODE_QTY_SET_PROMO = 81;
constexpr int N_CODE_DATE_VALIDITY = 82;
constexpr int N_CODE_FISCAL_DATA = 83;
constexpr int N_CODE_COURSE = 84;
constexpr int N_CODE_STARTWAIT = 85;
constexpr int N_CODE_ENDWAIT = 86;
constexpr int N_CODE_INVOICE_INFO = 87;
constexpr int N_CODE_AMOUNT_SET_PROMO = 88;
constexpr int N_CODE_CHANGE_COURSE = 89;
constexpr int N_CODE_CARD_INFO = 90;
constexpr int N_CODE_TCSCARD_INFO = 91;
constexpr int N_CODE_PROMO_VOUCHER = 95;
constexpr int N_CODE_VOUCHER_PROMOTION = 96;
constexpr int N_CODE_FINENTRY = 97;
constexpr int N_CODE_VOUCHER = 99;
constexpr int N_CODE_DB_MAX = 99;

// Model-only lines, not written to the journal unless marked ITEM_EXT_CODE_PERSISTENT.
constexpr int N_CODE_MONEY_ITEM = 1001;
constexpr int N_CODE_MONEY_SUBTITLE = 1002;
constexpr int N_CODE_MONEY_SEPARATOR = 1003;
constexpr int N_CODE_MONEY_SUBTOTAL = 1004;
constexpr int N_CODE_MONEY_SEP1 = 1005;
constexpr int N_CODE_TABLES_GROUP = 1006;
constexpr int N_CODE_MONEY_TOTAL = 1007;
constexpr int N_CODE_CLIENT_DISCOUNT = 1703;
constexpr int N_CODE_TICKET_DISCOUNT = 1704;
constexpr int N_CODE_SPLITPAY = 2000;
constexpr int N_CODE_EXTRALINES = 2100;
constexpr int N_CODE_FFORM_VALUE = 900001;
constexpr int N_CODE_FFORM_TOTAL = 900002;
constexpr int N_CODE_FFORM_CASH_TOTAL = 900003;

// The tills mark some sub-lines with the bitwise complement of a code.
constexpr int N_CODE_NOT_REMARK = ~N_CODE_REMARK;               // -64
constexpr int N_CODE_NOT_CHANGE_COURSE = ~N_CODE_CHANGE_COURSE; // -90: a course share of a line

// Extension bits of a line (n_ExtCode).
constexpr std::int32_t ITEM_EXT_CODE_WEIGHT = 1;
constexpr std::int32_t ITEM_EXT_CODE_START_MENU = 2;        // a menu; its sub-lines are its parts
constexpr std::int32_t ITEM_EXT_CODE_STOP_MENU = 4;         // last part of a menu
constexpr std::int32_t ITEM_EXT_CODE_READONLY = 8;
constexpr std::int32_t ITEM_EXT_CODE_OWNEDRAW = 16;
constexpr std::int32_t ITEM_EXT_CODE_SPLITPAY = 32;
constexpr std::int32_t ITEM_EXT_CODE_ENTRANCE = 64;
constexpr std::int32_t ITEM_EXT_CODE_START_BLOCK = 128;     // the lines that follow are its sub-lines
constexpr std::int32_t ITEM_EXT_CODE_STOP_BLOCK = 256;      // closes one block
constexpr std::int32_t ITEM_EXT_CODE_STOP_BLOCK2 = 512;     // closes one more block
constexpr std::int32_t ITEM_EXT_CODE_JOIN_BARE = 1024;
constexpr std::int32_t ITEM_EXT_CODE_PERSISTENT = 2048;     // a model-only line that is still journalled
constexpr std::int32_t ITEM_EXT_CODE_BOTTOM_LINE = 4096;
constexpr std::int32_t ITEM_EXT_CODE_DEPOSIT_PRODUCT = 8192;
constexpr std::int32_t ITEM_EXT_CODE_POS_STOCK_HNDL = 16384;
constexpr std::int32_t ITEM_EXT_CODE_NEG_STOCK_HNDL = 32768;
constexpr std::int32_t ITEM_EXT_CODE_TICKET_PRINTED = 65536;
constexpr std::int32_t ITEM_EXT_CODE_DISCOUNT_OVERFLOW = 131072;
constexpr std::int32_t ITEM_EXT_CODE_EXCLUEDE_FROM_INSURANCE = 262144;
constexpr std::int32_t ITEM_EXT_CODE_CORRECTION = 524288;

// Bit of n_ExtType: the line is never joined with another.
constexpr std::int32_t ITEM_EXT_TYPE_NO_JOIN = 32768;

// Ticket types (n_Type).
constexpr int N_TYPE_TICKET = 0;
constexpr int N_TYPE_ORDER = 1;
constexpr int N_TYPE_INVOICE = 2;
constexpr int INVOICE_START_NUMBER = 100000;

// Sale types (n_SaleType).
constexpr int N_SALETYPE_CASH = 0;
constexpr int N_SALETYPE_TABLE = 1;
constexpr int N_SALETYPE_CLIENT = 2;
constexpr int N_SALETYPE_ROOM = 3;
constexpr int N_SALETYPE_WAITLIST = 4;
constexpr int N_SALETYPE_MONEYACT = 7;
constexpr int N_SALETYPE_EMPTYTICKET_TABLE = 101;
constexpr int N_SALETYPE_EMPTYTICKET_CLIENT = 102;
constexpr int N_SALETYPE_EMPTYTICKET_ROOM = 103;

// Why a ticket was annulled; kept in n_ExtType of its annulation line.
enum TAnnulmentReason : std::int32_t { arAnnulation = 0, arReadition = 1, arInvoiced = 2 };

// Product discount types (FProductDiscountType).
constexpr int DISCOUNT_TYPE_OLDWAY = 0;
constexpr int DISCOUNT_TYPE_PERCENT = 1;
constexpr int DISCOUNT_TYPE_AMOUNT = 2;

// Joining over a message line is switched off in this program: a message line stops the search
// for a line to join with.
constexpr bool JoinOverMessage = false;
