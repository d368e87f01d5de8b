#pragma once
#include "foundation/qBaseClasses.h"

#include <QString>
#include <map>
#include <memory>

class TDravikData;
class TTable;
class TqDataSourceEx;

// The values of a FuncMemTable row by value index.
enum TFuncMemValue { fmID = 1, fmName = 2, fmLocalName = 3, fmBColor = 4, fmFColor = 5, fmTitle = 6 };

// One till function of FuncMemTable: its number (the record of FUNC3.DBF), name, colours and key
// title; LocalName is the name in the program's language, translated whenever it is read.
class TFuncMemItem : public TqObject {
public:
    QString BColor, FColor, Title;
    QVariant GetValue(int valueIndex) const override;
};

// The table components the data module carries for pages and dialogs to bind to instead of
// opening their own. Each is made on first use, set to its table (and index or filter), and left
// closed: its user opens it. DBClose closes them all. The display values that are computed from a
// record are read from the component's current record.
class TDataModuleTables {
public:
    explicit TDataModuleTables(const TDravikData &data);
    ~TDataModuleTables();
    TDataModuleTables(const TDataModuleTables &) = delete;
    TDataModuleTables &operator=(const TDataModuleTables &) = delete;

    TTable &AccountsTable();    // ACC_NR.DBF, index C_TEXT
    TTable &UsersTable();       // USERS.DBF
    TTable &ValuesTable();      // VALUES.DBF, or PAYMENTS.DBF with PaymentMode
    TTable &ChoiProdTable();    // CHOIPROD.DBF
    TTable &ProductTable();     // PRODUCT.DBF; inserting through it is refused (EAbort)
    TTable &UserLevelTable();   // UserLvl.dbf without the deleted levels
    TTable &SupplierTable();    // SUPPLIER.DBF
    TTable &StockTable();       // STOCK.DBF, index C_DESCRIPT
    TTable &UnitsTable();       // UNITS.dbf
    TTable &FuncTable();        // FUNC3.DBF
    TTable &KeybdsTable();      // KEYBDS.DBF
    TTable &KeyboardTable();    // KEYBOARD.DBF
    TTable &FuncImgTable();     // funcimg.DBF, index N_FUNC
    TTable &ProdImgTable();     // ProdImg.db
    TTable &BarCodeTable();     // BarCodes.dbf, index N_PLU
    TTable &ProdDscTable();     // ProdDscr.dbf, index N_PLU
    TTable &PrintersTable();    // LOGDEVICES.DBF of the configuration folder, read-only
    TTable &ProdPackTable();    // rtProdPack.DBF of the retail folder, index PLU, read-only
    // The till functions of FuncTable in memory (numbers whose name is empty left out), read on
    // first use and again after DBClose, and the read-only grid source over them.
    TqObjectList &FuncMemTable();
    TqDataSourceEx &FuncSource();

    // Closes every component made so far (the module's own accounts table stays open), switches
    // its filter off; FuncMemTable is emptied.
    void DBClose();
    // How many components are open (tests).
    int OpenCount() const;

    // ---- values computed from the current record ----
    // AccountsTable: the translated "CREDIT" when N_DEB_CRED is not 0, else "DEBET".
    QString AccountDebet();
    // AccountsTable: the short number (C_NR) of the account a link field names (N_BUY_ACC,
    // N_CORR_BUY, N_CORR_VAT, N_CORR_SAL, N_TEG_CORR); empty when none.
    QString AccountLinkText(const QString &linkField);
    // ProductTable: C_P1 .. C_P8, the commission percentage of the level field P_1 .. P_8 as
    // "%5.2f %"; empty for a level outside 1 to 5.
    QString ProductCommission(int number);
    // StockTable: the supplier named by N_LEV_NR, N_LVL_NR1 or N_LVL_NR2, found by record number
    // in SupplierTable when that record has the same N_LEV_NR; empty otherwise.
    QString StockSupplierName(const QString &supplierField);
    // StockTable: the unit of N_UN_CODE, found by record number in UnitsTable when that record's ID
    // is the code; empty otherwise.
    QString StockUnitName();
    // StockTable: N_ACTUAL / (N_UN_SIZE * N_UN_NUMB), 0 when that cannot be computed.
    double StockActualPack();

    // The account `accID` of the module's accounts table: C_NR, or with `isShort` false C_NR, a
    // blank and C_TEXT; empty when not found or on any error.
    QString GetAccountInfo(int accID, bool isShort);
    // Marks the till function's pictures deleted: FCOLOR becomes "#DELETED" in the funcimg rows of
    // that N_FUNC. Raises on failure.
    void DeleteFuncImgRecord(int id);
    // UsersTable: first name, lower-case middle name and last name of the current record,
    // trimmed; the user name when they are empty; empty when the table is empty.
    QString CompleteUserName();

private:
    struct TComponentDef {
        QString Order = {};      // an index on these fields
        QString Filter = {};
        QString Database = {};   // a folder or database name; DRAVIK when empty
        bool ReadOnly = false;
    };
    // The component of table `name`, made on first use as `def` says (on DRAVIK without one).
    TTable &Component(const QString &name, const TComponentDef &def);
    TTable &Component(const QString &name) { return Component(name, TComponentDef()); }
    TTable &Opened(TTable &table);
    void LoadFuncMemTable();

    const TDravikData &FData;
    std::map<QString, std::unique_ptr<TTable>> FTables;
    std::unique_ptr<TqObjectList> FFuncMemTable;
    std::unique_ptr<TqDataSourceEx> FFuncSource;
    bool FFuncMemLoaded = false;
};
