#include "purchasing/PrintTables.h"

#include "platform/db/Table.h"

#include <QStringList>

namespace PrintTables {

QString FailureOf(const std::function<void()> &step)
{
    try {
        step();
    } catch (const Exception &error) {
        return error.Message();
    }
    return {};
}

int PrintedInt(TTable &table, const char *name)
{
    TField &field = table.FieldByName(QString::fromLatin1(name));
    return field.IsNull() ? 0 : field.AsInteger();
}

QString PrintedText(TTable &table, const char *name)
{
    TField *field = table.FindField(QString::fromLatin1(name));
    return field ? field->AsString().trimmed() : QString();
}

const std::vector<StockTables::TStockFieldDef> &VendorFields()
{
    static const std::vector<StockTables::TStockFieldDef> fields = {{"ID", ftInteger}, {"Vendor Name", ftString}};
    return fields;
}

namespace {
const struct {
    const char *Variable, *Field;
} SupplierVariables[] = {{"SUPPLIERNAME", "Vendor Name"}, {"SUPPLIERADDRESS", "STREET"}, {"SUPPLIERCITY", "City"},
                         {"SUPPLIERPOSTCODE", "Zip/Postal Code"}, {"SUPPLIERCOUNTRY", "Country"}, {"SUPPLIERTEL", "PHONE"},
                         {"SUPPLIERGSM", "GSM"}, {"SUPPLIERFAX", "FAX"}, {"SUPPLIEREMAIL", "E-MAIL"}};
} // namespace

void ReadSupplierValues(TTable &vendors, int vendorID, QHash<QString, QString> &values)
{
    vendors.Refresh();
    if (vendorID == 0 || !vendors.Locate(QStringLiteral("ID"), {vendorID}))
        return;
    for (const auto &variable : SupplierVariables)
        values.insert(QString::fromLatin1(variable.Variable), PrintedText(vendors, variable.Field));
}

bool IsSupplierVariable(const QString &upperName)
{
    for (const auto &variable : SupplierVariables)
        if (upperName == QLatin1String(variable.Variable))
            return true;
    return false;
}

QString LineBarcode(TTable &barcodes, int plu, int packageID, const QString &none)
{
    QString own, unit;
    barcodes.SetRange({plu}, {plu});
    for (barcodes.First(); !barcodes.Eof() && own.isEmpty(); barcodes.Next()) {
        const int package = PrintedInt(barcodes, "PACKAGEID");
        if (package == packageID)
            own = PrintedText(barcodes, "C_BARCODE");
        else if (package == 0)
            unit = PrintedText(barcodes, "C_BARCODE");
    }
    barcodes.CancelRange();
    return !own.isEmpty() ? own : !unit.isEmpty() ? unit : none;
}

} // namespace PrintTables
