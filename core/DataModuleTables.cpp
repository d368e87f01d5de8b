#include "core/DataModuleTables.h"

#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"

namespace DataModuleTablesDetail {
const QString Dravik = QStringLiteral("DRAVIK");
} // namespace DataModuleTablesDetail

using namespace DataModuleTablesDetail;

TDataModuleTables::TDataModuleTables(const TDravikData &data) : FData(data) {}

TDataModuleTables::~TDataModuleTables() = default;

TTable &TDataModuleTables::Component(const QString &name, const QString &order, const QString &filter, const QString &database)
{
    std::unique_ptr<TTable> &table = FTables[name];
    if (!table) {
        table = std::make_unique<TTable>();
        table->SetDatabaseName(database.isEmpty() ? Dravik : database);
        table->SetTableName(name);
        // An index kept in memory: the installation's index files need not hold a tag of it.
        if (!order.isEmpty())
            table->SetIndexFieldNames(order);
        if (!filter.isEmpty()) {
            table->SetFilter(filter);
            table->SetFiltered(true);
        }
    }
    return *table;
}

TTable &TDataModuleTables::Opened(TTable &table)
{
    if (!table.Active())
        table.Open();
    return table;
}

TTable &TDataModuleTables::AccountsTable() { return Component(QStringLiteral("ACC_NR.DBF"), QStringLiteral("C_TEXT")); }
TTable &TDataModuleTables::UsersTable() { return Component(QStringLiteral("USERS.DBF")); }
TTable &TDataModuleTables::ValuesTable()
{
    return Component(FData.PaymentMode != 0 ? QStringLiteral("PAYMENTS.DBF") : QStringLiteral("VALUES.DBF"));
}
TTable &TDataModuleTables::ChoiProdTable() { return Component(QStringLiteral("CHOIPROD.DBF")); }
TTable &TDataModuleTables::ProductTable() { return Component(QStringLiteral("PRODUCT.DBF")); }
TTable &TDataModuleTables::UserLevelTable() { return Component(QStringLiteral("UserLvl.dbf"), {}, QStringLiteral("not L_DELETED")); }
TTable &TDataModuleTables::SupplierTable() { return Component(QStringLiteral("SUPPLIER.DBF")); }
TTable &TDataModuleTables::StockTable() { return Component(QStringLiteral("STOCK.DBF"), QStringLiteral("C_DESCRIPT")); }
TTable &TDataModuleTables::UnitsTable() { return Component(QStringLiteral("UNITS.dbf")); }
TTable &TDataModuleTables::FuncTable() { return Component(QStringLiteral("FUNC3.DBF")); }
TTable &TDataModuleTables::KeybdsTable() { return Component(QStringLiteral("KEYBDS.DBF")); }
TTable &TDataModuleTables::KeyboardTable() { return Component(QStringLiteral("KEYBOARD.DBF")); }
TTable &TDataModuleTables::FuncImgTable() { return Component(QStringLiteral("funcimg.DBF"), QStringLiteral("N_FUNC")); }
TTable &TDataModuleTables::ProdImgTable() { return Component(QStringLiteral("ProdImg.db")); }
TTable &TDataModuleTables::BarCodeTable() { return Component(QStringLiteral("BarCodes.dbf"), QStringLiteral("N_PLU")); }
TTable &TDataModuleTables::ProdDscTable() { return Component(QStringLiteral("ProdDscr.dbf"), QStringLiteral("N_PLU")); }
TTable &TDataModuleTables::PrintersTable() { return Component(QStringLiteral("LOGDEVICES.DBF"), {}, {}, FData.ConfigPath); }

void TDataModuleTables::DBClose()
{
    for (auto &[key, table] : FTables) {
        try {
            table->Close();
            table->SetFiltered(false);
        } catch (const Exception &error) {
            Logger()->Log(error.Message(), ltWarning);
        }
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
    const TField *kind = accounts.Active() ? accounts.FindField(QStringLiteral("N_DEB_CRED")) : nullptr;
    return Translate(kind && kind->AsInteger() != 0 ? QStringLiteral("CREDIT") : QStringLiteral("DEBET"));
}

QString TDataModuleTables::AccountLinkText(const QString &linkField)
{
    TTable &accounts = AccountsTable();
    const TField *link = accounts.Active() ? accounts.FindField(linkField) : nullptr;
    return link ? GetAccountInfo(link->AsInteger(), true) : QString();
}

QString TDataModuleTables::ProductCommission(int number)
{
    TTable &products = ProductTable();
    const TField *level = products.Active() ? products.FindField(QStringLiteral("P_%1").arg(number)) : nullptr;
    const int value = level ? level->AsInteger() : 0;
    if (value < 1 || value > 5)
        return {};
    return QString::asprintf("%5.2f", FData.CommisPerc[size_t(value - 1)].ToDouble()) + QStringLiteral(" %");
}

QString TDataModuleTables::StockSupplierName(const QString &supplierField)
{
    try {
        TTable &stock = StockTable();
        const TField *field = stock.Active() ? stock.FindField(supplierField) : nullptr;
        const int supplier = field ? field->AsInteger() : 0;
        TTable &suppliers = Opened(SupplierTable());
        if (supplier < 1 || supplier > suppliers.RecordCount())
            return {};
        suppliers.SetRecNo(supplier);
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
    return divisor == 0 ? 0 : actual->AsFloat() / divisor;
}

QString TDataModuleTables::GetAccountInfo(int accID, bool isShort)
{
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
        if (!users.Active() || users.IsEmpty())
            return {};
        const TField *middle = users.FindField(QStringLiteral("C_MIDDLE"));
        const QString middlePart = middle && !middle->IsNull() ? u' ' + middle->AsString().trimmed().toLower() + u' ' : QStringLiteral(" ");
        const QString name = (users.FieldByName(QStringLiteral("C_FIRST")).AsString() + middlePart
                              + users.FieldByName(QStringLiteral("C_LAST")).AsString())
                                 .trimmed();
        return name.isEmpty() ? users.FieldByName(QStringLiteral("C_NAME")).AsString() : name;
    } catch (const Exception &) {
        return {};
    }
}

void TDataModuleTables::CreateAddressIndex()
{
    TTable address;
    address.SetDatabaseName(Dravik);
    address.SetTableName(QStringLiteral("address.dbf"));
    address.Open();
    const bool present = address.IndexNames().contains(QStringLiteral("C_NAME1"), Qt::CaseInsensitive);
    address.Close();
    if (!present)
        address.AddIndex(QStringLiteral("C_NAME1"), QStringLiteral("C_NAME1"));
}
