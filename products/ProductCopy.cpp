#include "products/ProductCopy.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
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
#include <functional>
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

// Drops a row begun but not given to the change.
void CancelPending(TTable *table)
{
    if (table && table->Active() && (table->State() == dsInsert || table->State() == dsEdit))
        table->Cancel();
}

// The PLU field of a side table: PLU, else its first field.
TField &PluField(TTable &table)
{
    TField *field = table.FindField(QStringLiteral("PLU"));
    return field ? *field : table.Fields(0);
}

// The first row of the product in a side table; empty when the table or the row is not there.
TRowValues FirstRowOf(TTable *table, int plu)
{
    if (!table || !table->Locate(PluField(*table).FieldName(), {plu}))
        return {};
    return ReadRow(*table);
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

int TProductCopier::NewID(int counter)
{
    const int id = FKeyGen.GenerateKey(counter);
    try {
        FKeyGen.AcceptKey(id);
    } catch (...) {
        FKeyGen.CancelKey();
        throw;
    }
    return id;
}

TProductCopyResult TProductCopier::CopyRows(int plu)
{
    TProductCopyResult result;
    TProductCopyStep step = TProductCopyStep::Product;
    int newPLU = 0;
    bool keyOutstanding = false;
    // Tables first: the change keeps pointers to them.
    std::unique_ptr<TTable> products, images, stock, supply, packages;
    try {
        products = OpenTable(FDataPath, QStringLiteral("PRODUCT.DBF"));
        if (!products || !products->Locate(products->Fields(PR_PLU).FieldName(), {plu}))
            throw Exception(Translate(QStringLiteral("The product is not in the product table")));
        const TRowValues productRow = ReadRow(*products);
        images = OpenTable(FRetailPath, QStringLiteral("rtImages.DBF"));
        const TRowValues pictureRow = FirstRowOf(images.get(), plu);
        stock = OpenTable(FRetailPath, QStringLiteral("rtStockItem.DBF"));
        const TRowValues stockRow = FirstRowOf(stock.get(), plu);
        TRowValues supplyRow;
        std::vector<TRowValues> chain;
        supply = OpenTable(FRetailPath, QStringLiteral("rtItemSupply.DBF"));
        if (supply)
            for (supply->First(); !supply->Eof(); supply->Next())
                if (supply->Fields(IS_PLU).AsInteger() == plu && supply->Fields(IS_PREFFERED).AsBoolean()) {
                    supplyRow = ReadRow(*supply);
                    break;
                }
        if (!supplyRow.empty() && supplyRow[size_t(IS_PACKAGE)].toInt() != 0) {
            packages = OpenTable(FRetailPath, QStringLiteral("rtProdPack.DBF"));
            if (packages)
                chain = ReadPackageChain(*packages, supplyRow[size_t(IS_PACKAGE)].toInt());
        }

        newPLU = FKeyGen.GenerateKey(KG_PRODUCT_ID);
        keyOutstanding = true;
        // A counter left behind the table (a restored table, numbers typed by hand) must not
        // give a number that a product already has: such numbers are passed over.
        for (int tries = 0; products->Locate(products->Fields(PR_PLU).FieldName(), {newPLU}); ++tries) {
            FKeyGen.AcceptKey(newPLU);
            keyOutstanding = false;
            if (tries == 1000)
                throw Exception(Translate(QStringLiteral("No free product number")));
            newPLU = FKeyGen.GenerateKey(KG_PRODUCT_ID);
            keyOutstanding = true;
        }
        FKeyGen.AcceptKey(newPLU);
        keyOutstanding = false;

        TTableChange change(QStringLiteral("copy of product %1").arg(plu));
        int packageID = 0;
        if (!chain.empty()) {
            step = TProductCopyStep::Package;
            packageID = StagePackages(*packages, chain, newPLU, change);
        }
        // A new row of `table` from `values`, adjusted, given to the change.
        const auto stage = [&](TProductCopyStep rowStep, TTable &table, const TRowValues &values, const std::function<void()> &adjust) {
            step = rowStep;
            table.Append();
            WriteRow(table, values);
            adjust();
            BeforePost(step);
            change.Post(table);
        };
        if (!supplyRow.empty()) {
            step = TProductCopyStep::Supply;
            const int id = NewID(KG_SUPPLY_ITEM);
            stage(step, *supply, supplyRow, [&] {
                supply->Fields(0).SetAsInteger(id);
                supply->Fields(IS_PLU).SetAsInteger(newPLU);
                supply->Fields(IS_PACKAGE).SetAsInteger(packageID);
            });
        }
        if (!pictureRow.empty())
            stage(TProductCopyStep::Picture, *images, pictureRow, [&] { PluField(*images).SetAsInteger(newPLU); });
        if (!stockRow.empty())
            stage(TProductCopyStep::Stock, *stock, stockRow, [&] {
                PluField(*stock).SetAsInteger(newPLU);
                for (const char *name : StockFigures)
                    if (TField *figure = stock->FindField(QString::fromLatin1(name)))
                        figure->SetAsInteger(0);
            });
        // The product row last: the tills see the copy once its side rows are there.
        stage(TProductCopyStep::Product, *products, productRow, [&] {
            products->Fields(PR_PLU).SetAsInteger(newPLU);
            products->Fields(PR_NAME).SetAsString(QString());
            if (products->FieldCount() > PR_EX_CHANGEBY) {
                products->Fields(PR_EX_CHANGED).SetAsQDateTime(QDateTime::currentDateTime());
                products->Fields(PR_EX_CHANGEBY).SetAsString(FUserName);
            }
        });
        change.Commit();
        result.NewPLU = newPLU;
    } catch (const std::exception &e) {
        for (TTable *table : {products.get(), images.get(), stock.get(), supply.get(), packages.get()})
            CancelPending(table);
        if (keyOutstanding) {
            try {
                FKeyGen.CancelKey();
            } catch (const std::exception &cancel) {
                Logger()->LogError(QStringLiteral("A record ID could not be given back: %1").arg(ErrorText(cancel)));
            }
        }
        result.Failures << CanNotText(StepText(step, step == TProductCopyStep::Package ? newPLU : plu), ErrorText(e));
    }
    return result;
}

std::vector<ProductCopyDetail::TRowValues> TProductCopier::ReadPackageChain(TTable &table, int sourceID) const
{
    std::vector<TRowValues> chain;
    QSet<int> seen;
    const QString idField = table.Fields(PP_ID).FieldName();
    for (int id = sourceID; id != 0 && table.Locate(idField, {id}); id = table.Fields(PP_CONTAIN).AsInteger()) {
        if (seen.contains(id)) {
            Logger()->LogError(QStringLiteral("The package chain of package %1 comes back to package %2; it ends there").arg(sourceID).arg(id));
            break;
        }
        seen.insert(id);
        chain.push_back(ReadRow(table));
    }
    return chain;
}

int TProductCopier::StagePackages(TTable &table, const std::vector<TRowValues> &chain, int newPLU, TTableChange &change)
{
    int contained = 0;
    for (auto row = chain.rbegin(); row != chain.rend(); ++row) {
        const int id = NewID(KG_PACKAGE_ID);
        table.Append();
        WriteRow(table, *row);
        table.Fields(PP_ID).SetAsInteger(id);
        table.Fields(PP_PLU).SetAsInteger(newPLU);
        table.Fields(PP_CONTAIN).SetAsInteger(contained);
        BeforePost(TProductCopyStep::Package);
        change.Post(table);
        contained = id;
    }
    return contained;
}

int TProductCopier::CopyPackage(int sourceID, int newPLU)
{
    std::unique_ptr<TTable> table;
    try {
        table = OpenTable(FRetailPath, QStringLiteral("rtProdPack.DBF"));
        if (!table)
            return 0;
        const std::vector<TRowValues> chain = ReadPackageChain(*table, sourceID);
        TTableChange change(QStringLiteral("copy of package %1").arg(sourceID));
        const int copy = StagePackages(*table, chain, newPLU, change);
        change.Commit();
        return copy;
    } catch (const std::exception &e) {
        CancelPending(table.get());
        Logger()->LogError(QStringLiteral("The packages of package %1 could not be copied for product %2: %3").arg(sourceID).arg(newPLU).arg(ErrorText(e)));
        return 0;
    }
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
