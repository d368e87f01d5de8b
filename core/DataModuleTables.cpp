/*
 * Hands out table components from a map keyed by file name, making and configuring each on its
 * first request. The plain getters leave opening to the user, while the computed values read
 * whatever record their component stands on and give an empty or default result when it is closed.
 * Lookups in suppliers and units open those tables themselves and move their current record. The
 * till functions are copied from FUNC3.DBF into a list that stays the same object for its grid
 * source, and a flag tells whether its contents are loaded. DBClose closes the components but
 * keeps them, so references stay valid.
 */
#include "core/DataModuleTables.h"

#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "foundation/qDataSources.h"
#include "foundation/logging.h"
#include "platform/db/Query.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

namespace DataModuleTablesDetail {
const QString Dravik = QStringLiteral("DRAVIK");
} // namespace DataModuleTablesDetail

using namespace DataModuleTablesDetail;

TDataModuleTables::TDataModuleTables(const TDravikData &data) : FData(data) {}

TDataModuleTables::~TDataModuleTables() = default;

TTable &TDataModuleTables::Component(const QString &name, const TComponentDef &def)
{
    // Indexing the map adds an empty pointer for a new name, which the test below takes as first
    // use. `def` therefore counts only on the first call; later calls get the component as it is.
    std::unique_ptr<TTable> &table = FTables[name];
    if (!table) {
        table = std::make_unique<TTable>();
        table->SetDatabaseName(def.Database.isEmpty() ? Dravik : def.Database);
        table->SetTableName(name);
        table->SetReadOnly(def.ReadOnly);
        // An index kept in memory: the installation's index files need not hold a tag of it.
        if (!def.Order.isEmpty())
            table->SetIndexFieldNames(def.Order);
        if (!def.Filter.isEmpty()) {
            table->SetFilter(def.Filter);
            table->SetFiltered(true);
        }
    }
    return *table;
}

// Leaves the table open afterwards; a caller that wants it closed again must see to that itself.
TTable &TDataModuleTables::Opened(TTable &table)
{
    if (!table.Active())
        table.Open();
    return table;
}

TTable &TDataModuleTables::AccountsTable() { return Component(QStringLiteral("ACC_NR.DBF"), {.Order = QStringLiteral("C_TEXT")}); }
TTable &TDataModuleTables::UsersTable() { return Component(QStringLiteral("USERS.DBF")); }
TTable &TDataModuleTables::ValuesTable()
{
    // The mode is read on each call, and the two files have separate components, so a reference
    // taken earlier does not follow a change of PaymentMode.
    return Component(FData.PaymentMode != 0 ? QStringLiteral("PAYMENTS.DBF") : QStringLiteral("VALUES.DBF"));
}
TTable &TDataModuleTables::ChoiProdTable() { return Component(QStringLiteral("CHOIPROD.DBF")); }
TTable &TDataModuleTables::ProductTable()
{
    TTable &table = Component(QStringLiteral("PRODUCT.DBF"));
    // Products are added by the product editor with a new number, never through this component.
    table.SetBeforeInsert([](TTable &) { throw EAbort(); });
    return table;
}
TTable &TDataModuleTables::UserLevelTable() { return Component(QStringLiteral("UserLvl.dbf"), {.Filter = QStringLiteral("not L_DELETED")}); }
TTable &TDataModuleTables::SupplierTable() { return Component(QStringLiteral("SUPPLIER.DBF")); }
TTable &TDataModuleTables::StockTable() { return Component(QStringLiteral("STOCK.DBF"), {.Order = QStringLiteral("C_DESCRIPT")}); }
TTable &TDataModuleTables::UnitsTable() { return Component(QStringLiteral("UNITS.dbf")); }
TTable &TDataModuleTables::FuncTable() { return Component(QStringLiteral("FUNC3.DBF")); }
TTable &TDataModuleTables::KeybdsTable() { return Component(QStringLiteral("KEYBDS.DBF")); }
TTable &TDataModuleTables::KeyboardTable() { return Component(QStringLiteral("KEYBOARD.DBF")); }
TTable &TDataModuleTables::FuncImgTable() { return Component(QStringLiteral("funcimg.DBF"), {.Order = QStringLiteral("N_FUNC")}); }
TTable &TDataModuleTables::ProdImgTable() { return Component(QStringLiteral("ProdImg.db")); }
TTable &TDataModuleTables::BarCodeTable() { return Component(QStringLiteral("BarCodes.dbf"), {.Order = QStringLiteral("N_PLU")}); }
TTable &TDataModuleTables::ProdDscTable() { return Component(QStringLiteral("ProdDscr.dbf"), {.Order = QStringLiteral("N_PLU")}); }
TTable &TDataModuleTables::PrintersTable()
{
    return Component(QStringLiteral("LOGDEVICES.DBF"), {.Database = FData.ConfigPath, .ReadOnly = true});
}
TTable &TDataModuleTables::ProdPackTable()
{
    // Without a retail folder the table is looked for in the data folder. The paths count only
    // when the component is first made.
    return Component(QStringLiteral("rtProdPack.DBF"), {.Order = QStringLiteral("PLU"),
                                                       .Database = FData.RetailPath.isEmpty() ? FData.DataPath : FData.RetailPath,
                                                       .ReadOnly = true});
}

// ---- FuncMemTable ----

QVariant TFuncMemItem::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case fmLocalName: return Translate(Name());
    case fmBColor: return BColor;
    case fmFColor: return FColor;
    case fmTitle: return Title;
    // The number and the untranslated name have no case here and are left to the base class.
    default: return TqObject::GetValue(valueIndex);
    }
}

TqObjectList &TDataModuleTables::FuncMemTable()
{
    // The list is made once and later only emptied and refilled, because FuncSource keeps a
    // pointer to it.
    if (!FFuncMemTable)
        FFuncMemTable = std::make_unique<TqObjectList>(ItemClassOf<TFuncMemItem>());
    if (!FFuncMemLoaded)
        LoadFuncMemTable();
    return *FFuncMemTable;
}

TqDataSourceEx &TDataModuleTables::FuncSource()
{
    if (!FFuncSource) {
        FFuncSource = std::make_unique<TqDataSourceEx>(&FuncMemTable());
        // The tags are the value indexes that TFuncMemItem::GetValue answers, so the Name column
        // shows the translated name.
        FFuncSource->SetColumns({{.Tag = fmID, .Caption = Translate(QStringLiteral("ID")), .Kind = TqColumnKind::Integer},
                                 {.Tag = fmLocalName, .Caption = Translate(QStringLiteral("Name"))},
                                 {.Tag = fmTitle, .Caption = Translate(QStringLiteral("Title"))}});
    }
    return *FFuncSource;
}

void TDataModuleTables::LoadFuncMemTable()
{
    // Set before reading, so that a failed read is not repeated on every access; DBClose clears it
    // and allows a new attempt.
    FFuncMemLoaded = true;
    FFuncMemTable->BeginUpdate();
    FFuncMemTable->Clear();
    try {
        TTable &functions = FuncTable();
        // The component is shared, so its open state and current record are noted here and put
        // back after the walk.
        const bool wasOpen = functions.Active();
        const qint64 wasOn = wasOpen ? functions.RecNo() : 0;
        Opened(functions);
        const TField *name = functions.FindField(QStringLiteral("C_NAME"));
        // A column the table lacks reads as empty text, so colours and title are optional. Without
        // C_NAME the loop below does not run at all and the list stays empty.
        const auto text = [&functions](const char *field) {
            const TField *found = functions.FindField(QString::fromLatin1(field));
            return found ? found->AsString().trimmed() : QString();
        };
        // A function's number is its record's, whatever the index: walk the records in file order.
        for (qint64 record = 1; name && record <= functions.RecordCount(); ++record) {
            try {
                functions.SetRecNo(record);
            } catch (const EDBEngineError &) {
                continue;   // a deleted record keeps its number unused
            }
            const QString functionName = name->AsString().trimmed();
            // A nameless record is left out but still uses up its number: with names in records 1
            // and 3 only, the items get the IDs 1 and 3.
            if (functionName.isEmpty())
                continue;
            auto item = std::make_unique<TFuncMemItem>();
            item->SetID(int(record));
            item->SetName(functionName);
            item->BColor = text("BCOLOR");
            item->FColor = text("FCOLOR");
            item->Title = text("TITLE");
            FFuncMemTable->Add(std::move(item));
        }
        if (!wasOpen)
            functions.Close();
        else if (wasOn > 0)
            functions.SetRecNo(wasOn);   // its user's record
    } catch (const Exception &error) {
        Logger()->Log(error.Message(), ltWarning);   // no functions to show
    }
    // Reached after a caught database error too, so the BeginUpdate above gets its counterpart;
    // functions added before the error stay in the list.
    FFuncMemTable->EndUpdate();
}

void TDataModuleTables::DBClose()
{
    for (auto &[key, table] : FTables) {
        // Each table has its own try, so one that fails to close is logged and the others are
        // still closed.
        try {
            table->Close();
            table->SetFiltered(false);
        } catch (const Exception &error) {
            Logger()->Log(error.Message(), ltWarning);
        }
    }
    if (FFuncMemTable && FFuncMemLoaded) {
        // Emptied rather than destroyed, since the grid source may still point at the list.
        FFuncMemTable->Clear();
        FFuncMemLoaded = false;
    }
}

int TDataModuleTables::OpenCount() const
{
    int count = 0;
    for (const auto &[key, table] : FTables)
        count += table->Active() ? 1 : 0;
    return count;
}

// ---- computed values ----

QString TDataModuleTables::AccountDebet()
{
    TTable &accounts = AccountsTable();
    // A closed table or a missing field counts as 0 and so gives "DEBET".
    const TField *kind = accounts.Active() ? accounts.FindField(QStringLiteral("N_DEB_CRED")) : nullptr;
    return Translate(kind && kind->AsInteger() != 0 ? QStringLiteral("CREDIT") : QStringLiteral("DEBET"));
}

QString TDataModuleTables::AccountLinkText(const QString &linkField)
{
    TTable &accounts = AccountsTable();
    const TField *link = accounts.Active() ? accounts.FindField(linkField) : nullptr;
    // The link is read from this component's record, but the account is looked up in the module's
    // own accounts table, so AccountsTable stays where its user put it.
    return link ? GetAccountInfo(link->AsInteger(), true) : QString();
}

QString TDataModuleTables::ProductCommission(int number)
{
    TTable &products = ProductTable();
    // `number` picks the field and the field's value picks the percentage. For number 3 with P_3
    // holding 2, CommisPerc[1] is shown; 12.5 becomes "12.50 %", and 5 becomes " 5.00 %" with a
    // leading blank.
    const TField *level = products.Active() ? products.FindField(QStringLiteral("P_%1").arg(number)) : nullptr;
    const int value = level ? level->AsInteger() : 0;
    // Keeps the index below within 0 to 4; a closed table or missing field gives 0 and ends here
    // as well.
    if (value < 1 || value > 5)
        return {};
    return QString::asprintf("%5.2f", FData.CommisPerc[size_t(value - 1)].ToDouble()) + QStringLiteral(" %");
}

QString TDataModuleTables::StockSupplierName(const QString &supplierField)
{
    try {
        TTable &stock = StockTable();
        const TField *field = stock.Active() ? stock.FindField(supplierField) : nullptr;
        // 0 stands for no supplier, a closed stock table or a missing field, and the range check
        // below turns it into an empty name.
        const int supplier = field ? field->AsInteger() : 0;
        TTable &suppliers = Opened(SupplierTable());
        if (supplier < 1 || supplier > suppliers.RecordCount())
            return {};
        suppliers.SetRecNo(supplier);
        // The record number is only a quick way to the supplier: for supplier 7, record 7 must
        // itself carry N_LEV_NR 7, otherwise the name would belong to another one.
        if (suppliers.FieldByName(QStringLiteral("N_LEV_NR")).AsInteger() == supplier)
            return suppliers.FieldByName(QStringLiteral("C_NAME_1")).AsString();
    } catch (const Exception &) {
        // A deleted or missing record names nobody.
    }
    return {};
}

QString TDataModuleTables::StockUnitName()
{
    try {
        TTable &stock = StockTable();
        const TField *field = stock.Active() ? stock.FindField(QStringLiteral("N_UN_CODE")) : nullptr;
        const int code = field ? field->AsInteger() : 0;
        // The same search as for suppliers: the code serves as the record number, and the record's
        // own ID must confirm it. UnitsTable is left on that record.
        TTable &units = Opened(UnitsTable());
        if (code < 1 || code > units.RecordCount())
            return {};
        units.SetRecNo(code);
        if (units.FieldByName(QStringLiteral("ID")).AsInteger() == code)
            return units.FieldByName(QStringLiteral("NAME")).AsString();
    } catch (const Exception &) {
    }
    return {};
}

// Expresses the stock in whole packages: with N_ACTUAL 48, N_UN_SIZE 0.5 and N_UN_NUMB 24 the
// divisor is 12 and the result 4.
double TDataModuleTables::StockActualPack()
{
    TTable &stock = StockTable();
    if (!stock.Active())
        return 0;
    const TField *actual = stock.FindField(QStringLiteral("N_ACTUAL"));
    const TField *size = stock.FindField(QStringLiteral("N_UN_SIZE"));
    const TField *count = stock.FindField(QStringLiteral("N_UN_NUMB"));
    if (!actual || !size || !count)
        return 0;
    const double divisor = size->AsFloat() * count->AsFloat();
    // A size or number of 0 would divide by zero, so it gives 0.
    return divisor == 0 ? 0 : actual->AsFloat() / divisor;
}

QString TDataModuleTables::GetAccountInfo(int accID, bool isShort)
{
    // Works on the module's own table and does not open it; without a table, or with a closed one,
    // the text is empty. A successful Locate leaves that table on the account found.
    TTable *accounts = FData.AccNrTable();
    if (!accounts)
        return {};
    try {
        if (!accounts->Active())
            return {};
        if (!accounts->Locate(QStringLiteral("N_NR"), {accID}))
            return {};
        const QString number = accounts->FieldByName(QStringLiteral("C_NR")).AsString();
        return isShort ? number : number + u' ' + accounts->FieldByName(QStringLiteral("C_TEXT")).AsString();
    } catch (const Exception &) {
        return {};
    }
}

void TDataModuleTables::DeleteFuncImgRecord(int id)
{
    // Goes to the data folder with its own query, so it needs no open FuncImgTable. The rows stay
    // in the table with only FCOLOR changed, and any number of rows with this N_FUNC are marked at
    // once.
    TQuery query;
    query.SetDatabaseName(FData.DataPath);
    query.SetSQL(QStringLiteral("UPDATE funcimg SET FCOLOR = :Deleted WHERE N_FUNC = :Func"));
    query.ParamByName(QStringLiteral("Deleted")).SetAsString(QStringLiteral("#DELETED"));
    query.ParamByName(QStringLiteral("Func")).SetAsInteger(id);
    query.ExecSQL();
}

QString TDataModuleTables::CompleteUserName()
{
    TTable &users = UsersTable();
    try {
        // Does not open the table: a closed one gives an empty name just as an empty one does.
        if (!users.Active() || users.IsEmpty())
            return {};
        const TField *middle = users.FindField(QStringLiteral("C_MIDDLE"));
        // The part brings its own blanks: "VAN DER" becomes " van der ", and a missing or null
        // middle name leaves the single blank between first and last name.
        const QString middlePart = middle && !middle->IsNull() ? u' ' + middle->AsString().trimmed().toLower() + u' ' : QStringLiteral(" ");
        const QString name = (users.FieldByName(QStringLiteral("C_FIRST")).AsString() + middlePart
                              + users.FieldByName(QStringLiteral("C_LAST")).AsString())
                                 .trimmed();
        // With first and last name empty only the blank was left, and trimming it makes the text
        // empty, which brings in the user name.
        return name.isEmpty() ? users.FieldByName(QStringLiteral("C_NAME")).AsString() : name;
    } catch (const Exception &) {
        return {};
    }
}
