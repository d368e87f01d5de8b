#include "products/ProductCopy.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductPackages.h"
#include "products/ProductSideTables.h"
#include "products/ProductViewForm.h"
#include "products/ProductsList.h"

#include <QDateTime>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSet>
#include <vector>

namespace ProductCopyDetail {

using TRowValues = std::vector<QVariant>;

// Binary fields pass as bytes, so pictures are copied without any text conversion.
TRowValues ReadRow(TTable &table)
{
    TRowValues values;
    for (int i = 0; i < table.FieldCount(); ++i) {
        TField &field = table.Fields(i);
        const bool binary = field.DataType() == ftBlob || field.DataType() == ftGraphic;
        values.push_back(binary ? QVariant(field.AsBytes()) : field.Value());
    }
    return values;
}

void WriteRow(TTable &table, const TRowValues &values)
{
    for (int i = 0; i < table.FieldCount() && i < int(values.size()); ++i)
        table.Fields(i).SetValue(values[size_t(i)]);
}

QString StepText(TProductCopyStep step, int plu)
{
    switch (step) {
    case TProductCopyStep::Product: return Translate(QStringLiteral("copy product %1")).arg(plu);
    case TProductCopyStep::Picture: return Translate(QStringLiteral("copy the picture of product %1")).arg(plu);
    case TProductCopyStep::Stock: return Translate(QStringLiteral("copy the stock data of product %1")).arg(plu);
    case TProductCopyStep::Supply: return Translate(QStringLiteral("copy the supplier data of product %1")).arg(plu);
    case TProductCopyStep::Package: return Translate(QStringLiteral("copy a package of product %1")).arg(plu);
    }
    return {};
}

QString ErrorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Takes a pending insert and key back after a failed row.
void Undo(TTable *table, TKeyGen &keyGen, bool keyTaken)
{
    if (table && (table->State() == dsInsert || table->State() == dsEdit)) {
        try {
            table->Cancel();
        } catch (const std::exception &) {
        }
    }
    if (keyTaken) {
        try {
            keyGen.CancelKey();
        } catch (const std::exception &e) {
            Logger()->LogError(QStringLiteral("A record ID could not be given back: %1").arg(ErrorText(e)));
        }
    }
}

const char *const StockFigures[] = {"N_QTY", "N_VALUE", "N_ORDERED", "N_CL_ORDER", "N_COST", "N_TECHSTOC"};

} // namespace ProductCopyDetail

using namespace ProductCopyDetail;

TProductCopier::TProductCopier(QString dataPath, QString retailPath, TKeyGen &keyGen, QString userName)
    : FDataPath(std::move(dataPath)), FRetailPath(std::move(retailPath)), FUserName(std::move(userName)), FKeyGen(keyGen)
{
}

TProductCopier::~TProductCopier() = default;

std::unique_ptr<TTable> TProductCopier::OpenTable(const QString &folder, const QString &name) const
{
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    if (!table->Exists())
        return nullptr;
    table->Open();
    return table;
}

TProductCopyResult TProductCopier::CopyRows(int plu)
{
    TProductCopyResult result;
    if (!CopyProductRow(plu, result))
        return result;
    if (!CopySideRow(TProductCopyStep::Picture, QStringLiteral("rtImages.DBF"), plu, result.NewPLU, result))
        return result;
    if (!CopySideRow(TProductCopyStep::Stock, QStringLiteral("rtStockItem.DBF"), plu, result.NewPLU, result))
        return result;
    CopySupplyRow(plu, result.NewPLU, result);
    return result;
}

bool TProductCopier::CopyProductRow(int plu, TProductCopyResult &result)
{
    std::unique_ptr<TTable> table;
    bool keyTaken = false;
    try {
        table = OpenTable(FDataPath, QStringLiteral("PRODUCT.DBF"));
        if (!table || !table->Locate(table->Fields(PR_PLU).FieldName(), {plu}))
            throw Exception(Translate(QStringLiteral("The product is not in the product table")));
        const TRowValues values = ReadRow(*table);
        int newPLU = FKeyGen.GenerateKey(KG_PRODUCT_ID);
        keyTaken = true;
        // A counter left behind the table (a restored table, numbers typed by hand) must not
        // give a number that a product already has: such numbers are passed over.
        for (int tries = 0; table->Locate(table->Fields(PR_PLU).FieldName(), {newPLU}); ++tries) {
            FKeyGen.AcceptKey(newPLU);
            keyTaken = false;
            if (tries == 1000)
                throw Exception(Translate(QStringLiteral("No free product number")));
            newPLU = FKeyGen.GenerateKey(KG_PRODUCT_ID);
            keyTaken = true;
        }
        table->Append();
        WriteRow(*table, values);
        table->Fields(PR_PLU).SetAsInteger(newPLU);
        table->Fields(PR_NAME).SetAsString(QString());
        if (table->FieldCount() > PR_EX_CHANGEBY) {
            table->Fields(PR_EX_CHANGED).SetAsQDateTime(QDateTime::currentDateTime());
            table->Fields(PR_EX_CHANGEBY).SetAsString(FUserName);
        }
        BeforePost(TProductCopyStep::Product);
        table->Post();
        FKeyGen.AcceptKey(newPLU);
        result.NewPLU = newPLU;
        return true;
    } catch (const std::exception &e) {
        Undo(table.get(), FKeyGen, keyTaken);
        result.Failures << CanNotText(StepText(TProductCopyStep::Product, plu), ErrorText(e));
        return false;
    }
}

bool TProductCopier::CopySideRow(TProductCopyStep step, const QString &tableName, int plu, int newPLU, TProductCopyResult &result)
{
    std::unique_ptr<TTable> table;
    try {
        table = OpenTable(FRetailPath, tableName);
        if (!table)
            return true;
        TField *pluField = table->FindField(QStringLiteral("PLU"));
        if (!pluField)
            pluField = &table->Fields(0);
        if (!table->Locate(pluField->FieldName(), {plu}))
            return true;
        const TRowValues values = ReadRow(*table);
        table->Append();
        WriteRow(*table, values);
        pluField->SetAsInteger(newPLU);
        if (step == TProductCopyStep::Stock)
            for (const char *name : StockFigures)
                if (TField *figure = table->FindField(QString::fromLatin1(name)))
                    figure->SetAsInteger(0);
        BeforePost(step);
        table->Post();
        return true;
    } catch (const std::exception &e) {
        Undo(table.get(), FKeyGen, false);
        result.Failures << CanNotText(StepText(step, plu), ErrorText(e));
        return false;
    }
}

void TProductCopier::CopySupplyRow(int plu, int newPLU, TProductCopyResult &result)
{
    std::unique_ptr<TTable> table;
    TRowValues values;
    try {
        table = OpenTable(FRetailPath, QStringLiteral("rtItemSupply.DBF"));
        if (!table)
            return;
        for (table->First(); !table->Eof(); table->Next())
            if (table->Fields(IS_PLU).AsInteger() == plu && table->Fields(IS_PREFFERED).AsBoolean()) {
                values = ReadRow(*table);
                break;
            }
    } catch (const std::exception &e) {
        result.Failures << CanNotText(StepText(TProductCopyStep::Supply, plu), ErrorText(e));
        return;
    }
    if (values.empty())
        return;
    int packageID = values[size_t(IS_PACKAGE)].toInt();
    if (packageID != 0) {
        FPackageFailures = &result.Failures;
        packageID = CopyPackage(packageID, newPLU);
        FPackageFailures = nullptr;
    }
    bool keyTaken = false;
    try {
        const int id = FKeyGen.GenerateKey(KG_SUPPLY_ITEM);
        keyTaken = true;
        table->Append();
        WriteRow(*table, values);
        table->Fields(0).SetAsInteger(id);
        table->Fields(IS_PLU).SetAsInteger(newPLU);
        table->Fields(IS_PACKAGE).SetAsInteger(packageID);
        BeforePost(TProductCopyStep::Supply);
        table->Post();
        FKeyGen.AcceptKey(id);
    } catch (const std::exception &e) {
        Undo(table.get(), FKeyGen, keyTaken);
        result.Failures << CanNotText(StepText(TProductCopyStep::Supply, plu), ErrorText(e));
    }
}

int TProductCopier::CopyPackage(int sourceID, int newPLU)
{
    std::unique_ptr<TTable> table;
    std::vector<TRowValues> chain;   // outermost first
    try {
        table = OpenTable(FRetailPath, QStringLiteral("rtProdPack.DBF"));
        if (!table)
            return 0;
        QSet<int> seen;
        const QString idField = table->Fields(PP_ID).FieldName();
        for (int id = sourceID; id != 0 && table->Locate(idField, {id}); id = table->Fields(PP_CONTAIN).AsInteger()) {
            if (seen.contains(id)) {
                Logger()->LogError(QStringLiteral("The package chain of package %1 comes back to package %2; it ends there").arg(sourceID).arg(id));
                break;
            }
            seen.insert(id);
            chain.push_back(ReadRow(*table));
        }
    } catch (const std::exception &e) {
        Logger()->LogError(QStringLiteral("The packages of package %1 could not be read: %2").arg(sourceID).arg(ErrorText(e)));
        if (FPackageFailures)
            *FPackageFailures << CanNotText(StepText(TProductCopyStep::Package, newPLU), ErrorText(e));
        return 0;
    }
    int contained = 0, last = 0;
    for (auto row = chain.rbegin(); row != chain.rend(); ++row) {
        bool keyTaken = false;
        try {
            const int id = FKeyGen.GenerateKey(KG_PACKAGE_ID);
            keyTaken = true;
            table->Append();
            WriteRow(*table, *row);
            table->Fields(PP_ID).SetAsInteger(id);
            table->Fields(PP_PLU).SetAsInteger(newPLU);
            table->Fields(PP_CONTAIN).SetAsInteger(contained);
            BeforePost(TProductCopyStep::Package);
            table->Post();
            FKeyGen.AcceptKey(id);
            contained = last = id;
        } catch (const std::exception &e) {
            Undo(table.get(), FKeyGen, keyTaken);
            Logger()->LogError(QStringLiteral("A package of product %1 could not be copied: %2").arg(newPLU).arg(ErrorText(e)));
            if (FPackageFailures)
                *FPackageFailures << CanNotText(StepText(TProductCopyStep::Package, newPLU), ErrorText(e));
        }
    }
    return last;
}

TProductInfo *CreateCopy(const TProductInfo &product)
{
    TKeyGen *keyGen = KeyGenerator();
    const TDravikData &data = DravikSettings();
    TProductsList *list = ProductsList();
    if (!keyGen || !list) {
        MessageBoxes::ShowError(CanNotText(StepText(TProductCopyStep::Product, product.PLU()),
                                           Translate(QStringLiteral("The record-ID generator is not open"))),
                                QMessageBox::Ok);
        return nullptr;
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    TProductCopier copier(list->DataPath, data.RetailPath.isEmpty() ? list->DataPath : data.RetailPath, *keyGen, data.CurrentUserName);
    const TProductCopyResult result = copier.CopyRows(product.PLU());
    TProductInfo *copy = result.NewPLU ? ExtUpdateProductInfo(result.NewPLU) : nullptr;
    QGuiApplication::restoreOverrideCursor();
    if (!result.Failures.isEmpty())
        MessageBoxes::ShowError(result.Failures.join(QLatin1Char('\n')), QMessageBox::Ok);
    return copy;
}
