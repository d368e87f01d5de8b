#include "products/ProductSideRecords.h"

#include "core/DravikData.h"
#include "foundation/DBQUtils.h"
#include "foundation/KeyGen.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"
#include "products/ProductPackages.h"
#include "products/RtImageLoader.h"
#include "products/StockInfo.h"

#include <QDir>
#include <map>
#include <QFileInfo>
#include <QVariant>

namespace ProductSideRecordsDetail {

QString TextOf(TTable &table, const QString &name)
{
    TField *field = table.FindField(name);
    return field ? field->AsString() : QString();
}

int IntegerOf(TTable &table, const QString &name, int fallback = 0)
{
    TField *field = table.FindField(name);
    return field && !field->IsNull() ? field->AsInteger() : fallback;
}

// Closes the table when the scope ends, also on an error.
struct TTableCloser {
    TTable &Table;
    ~TTableCloser() { Table.Close(); }
};

} // namespace ProductSideRecordsDetail

using namespace ProductSideRecordsDetail;

// --- TProductImage -------------------------------------------------------------------------------

TProductImage::TProductImage(QString imageRoot, TTable *imageTable, QString retailPath)
    : ImageRoot(std::move(imageRoot)), FRetailPath(std::move(retailPath)), ImageTable(imageTable)
{
}

void TProductImage::Init()
{
    RecordFound = false;
    FPLU = 0;
    FPriceList = FCatalog = FExportDB = 0;
    FCatalogNr.clear();
    FExportRef.clear();
    InternetPicture.clear();
    DTPPicture.clear();
    FPosPicture = QImage();
}

bool TProductImage::Open(int plu)
{
    Init();
    if (!ImageTable || !ImageTable->Active() || !ImageTable->FindKey({plu}))
        return false;
    RecordFound = true;
    FPLU = plu;
    FPriceList = IntegerOf(*ImageTable, QStringLiteral("PRICELIST"));
    FCatalog = IntegerOf(*ImageTable, QStringLiteral("CATALOG"));
    FExportDB = IntegerOf(*ImageTable, QStringLiteral("EXPORT"));
    FCatalogNr = TextOf(*ImageTable, QStringLiteral("CATALOG_NR"));
    FExportRef = TextOf(*ImageTable, QStringLiteral("EXPORT_REF"));
    InternetPicture = TextOf(*ImageTable, QStringLiteral("I_IMAGE"));
    DTPPicture = TextOf(*ImageTable, QStringLiteral("D_IMAGE"));
    QByteArray stream;
    if (TRtImageLoader *loader = RtImageLoader(FRetailPath); loader && loader->GetRtImage(ImageTable, plu, stream))
        FPosPicture.loadFromData(stream);
    return true;
}

QString TProductImage::GetImagePath() const
{
    if (FPLU == 0)
        return QString();
    const QString path = QDir(ImageRoot).filePath(QString::number((FPLU / 1000 + 1) * 1000)) + QLatin1Char('/');
    QDir().mkpath(path);
    return path;
}

void TProductImage::GetPicture(int index, QImage &picture) const
{
    picture = QImage();
    if (index == 2) {
        picture = FPosPicture.copy();
        return;
    }
    if (index != 0 && index != 1)
        return;
    const QString name = index == 0 ? InternetPicture : DTPPicture;
    const QString file = GetImagePath() + name;
    if (!name.isEmpty() && QFileInfo::exists(file) && !picture.load(file))
        picture = QImage();
}

// --- TDescriptionList ----------------------------------------------------------------------------

void TDescriptionList::Clear()
{
    FItems.clear();
    FCurrentDescription = nullptr;
}

void TDescriptionList::SetLanguage(int languageId)
{
    FLID = languageId;
    FCurrentDescription = nullptr;
    if (languageId == 0)
        return;
    for (const auto &item : FItems)
        if (item->LID == languageId) {
            FCurrentDescription = item.get();
            return;
        }
}

QString TDescriptionList::GetName() const
{
    return FCurrentDescription ? FCurrentDescription->FName : QString();
}

QString TDescriptionList::GetLongName() const
{
    return FCurrentDescription ? FCurrentDescription->FLongName : QString();
}

QString TDescriptionList::GetDescription() const
{
    return FCurrentDescription ? FCurrentDescription->FDescription : QString();
}

TProductImageDescription *TDescriptionList::CreateNewDescription()
{
    FItems.push_back(std::make_unique<TProductImageDescription>());
    FItems.back()->LID = FLID;
    return FItems.back().get();
}

void TDescriptionList::LoadFromDB(TTable &table)
{
    Clear();
    const bool hasId = table.FindField(QStringLiteral("ID")) != nullptr;
    for (table.First(); !table.Eof(); table.Next()) {
        TProductImageDescription *description = CreateNewDescription();
        description->LID = IntegerOf(table, QStringLiteral("N_LANGUAGE"));
        description->FName = TextOf(table, QStringLiteral("C_NAME"));
        description->FLongName = TextOf(table, QStringLiteral("C_LONGNAME"));
        description->FDescription = TextOf(table, QStringLiteral("M_DESCRIPT"));
        if (hasId)
            description->ID = IntegerOf(table, QStringLiteral("ID"));
        description->RecNo = table.RecNo();
    }
}

void TDescriptionList::UpdateNativeDescription(int languageId, const QString &shortName, const QString &longName)
{
    TProductImageDescription *description = nullptr;
    for (const auto &item : FItems)
        if (item->LID == languageId) {
            description = item.get();
            break;
        }
    if (!description) {
        FItems.push_back(std::make_unique<TProductImageDescription>());
        description = FItems.back().get();
        description->LID = languageId;
    }
    if (description->FName.trimmed().isEmpty())
        description->FName = shortName;
    if (description->FLongName.trimmed().isEmpty())
        description->FLongName = longName;
}

// --- TBarcodeList --------------------------------------------------------------------------------

TBarcodeList::TBarcodeList(QString retailPath) : FTable(std::make_unique<TTable>()), FRetailPath(std::move(retailPath))
{
    FTable->SetDatabaseName(FRetailPath);
    FTable->SetTableName(QStringLiteral("rtBarcode.DBF"));
}

TBarcodeList::~TBarcodeList() = default;

TBarcode *TBarcodeList::Add()
{
    FItems.push_back(std::make_unique<TBarcode>());
    return FItems.back().get();
}

void TBarcodeList::Delete(int index)
{
    FItems.erase(FItems.begin() + index);
}

bool TBarcodeList::OpenDataSet()
{
    try {
        if (!FTable->Active())
            FTable->Open();
        FTable->SetIndexFieldNames(QStringLiteral("N_PLU"));
        return true;
    } catch (const std::exception &e) {
        Logger()->LogError(QStringLiteral("The barcode table can not be opened: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

void TBarcodeList::Load(int plu)
{
    FItems.clear();
    if (plu == 0 || !OpenDataSet())
        return;
    TTableCloser closer{*FTable};
    const bool hasId = FTable->FindField(QStringLiteral("ID")) != nullptr;
    FTable->SetRange({plu}, {plu});
    for (FTable->First(); !FTable->Eof(); FTable->Next()) {
        TBarcode *barcode = Add();
        barcode->PackageID = IntegerOf(*FTable, QStringLiteral("PACKAGEID"));
        barcode->Value = TextOf(*FTable, QStringLiteral("C_BARCODE"));
        const int qty = IntegerOf(*FTable, QStringLiteral("QTY"));
        barcode->ItemQty = qty == 0 ? 1 : qty;
        if (hasId)
            barcode->ID = IntegerOf(*FTable, QStringLiteral("ID"));
        barcode->RecNo = FTable->RecNo();
    }
}

void TBarcodeList::Save(int plu)
{
    if (!OpenDataSet())
        return;
    TTableCloser closer{*FTable};
    const bool hasId = FTable->FindField(QStringLiteral("ID")) != nullptr;
    FTable->SetRange({plu}, {plu});
    // With IDs each barcode goes back to its own row; without, the rows are overwritten in order.
    std::map<int, qint64> rowOf;
    std::vector<qint64> rows;
    for (FTable->First(); !FTable->Eof(); FTable->Next()) {
        rows.push_back(FTable->RecNo());
        if (hasId)
            rowOf.emplace(IntegerOf(*FTable, QStringLiteral("ID")), FTable->RecNo());
    }
    // One change: every barcode of the product or none, the new IDs taken before it.
    TTableChange change(QStringLiteral("barcodes of product %1").arg(plu));
    std::vector<int> ids(FItems.size());
    std::vector<qint64> unused = rows;
    for (size_t i = 0; i < FItems.size(); ++i) {
        const TBarcode &barcode = *FItems[i];
        qint64 row = 0;
        if (hasId) {
            const auto found = barcode.ID != 0 ? rowOf.find(barcode.ID) : rowOf.end();
            if (found != rowOf.end())
                row = found->second;
        } else if (i < rows.size()) {
            row = rows[i];
        }
        if (row > 0) {
            std::erase(unused, row);
            FTable->SetRecNo(row);
            FTable->Edit();
        } else {
            FTable->Append();
        }
        StageOrCancel(*FTable, change, [&] {
            FTable->FieldByName(QStringLiteral("N_PLU")).SetAsInteger(plu);
            FTable->FieldByName(QStringLiteral("PACKAGEID")).SetAsInteger(barcode.PackageID);
            FTable->FieldByName(QStringLiteral("C_BARCODE")).SetAsString(barcode.Value);
            FTable->FieldByName(QStringLiteral("QTY")).SetAsInteger(barcode.ItemQty);
            if (hasId) {
                ids[i] = barcode.ID;
                if (ids[i] == 0) {
                    TKeyGen *keyGen = KeyGen ? KeyGen : KeyGenerator();
                    if (!keyGen)
                        throw Exception(QStringLiteral("No record ID generator is open."));
                    ids[i] = keyGen->GetNewID(QStringLiteral("rtBarcode.DBF"), QStringLiteral("RetailDir"));
                }
                FTable->FieldByName(QStringLiteral("ID")).SetAsInteger(ids[i]);
            }
        });
    }
    for (qint64 row : unused)
        change.Delete(*FTable, row);
    change.Commit();
    if (hasId)
        for (size_t i = 0; i < FItems.size(); ++i)
            FItems[i]->ID = ids[i];
    Changed = false;
}

// --- TLabelList ----------------------------------------------------------------------------------

TLabelList::TLabelList(TTable *table) : FTable(table) {}

TProductLabel *TLabelList::AddKind(int id, const QString &name)
{
    FItems.push_back(std::make_unique<TProductLabel>());
    FItems.back()->ID = id;
    FItems.back()->Name = name;
    return FItems.back().get();
}

TProductLabel *TLabelList::FindLabel(int id) const
{
    for (const auto &label : FItems)
        if (label->ID == id)
            return label.get();
    return nullptr;
}

void TLabelList::Reset()
{
    for (const auto &label : FItems) {
        label->Selected = false;
        label->TextID = 0;
        label->Divisor = 1;
        label->FixedQty = 1;
        label->UseFixed = false;
        label->RecNo = 0;
    }
}

void TLabelList::Load(int plu)
{
    if (FItems.empty())
        return;
    Reset();
    if (!FTable)
        return;
    try {
        if (!FTable->Active())
            FTable->Open();
    } catch (const std::exception &) {
        return;
    }
    TTableCloser closer{*FTable};
    Extended = FTable->FindField(QStringLiteral("USEFIXED")) != nullptr;
    FTable->SetRange({plu}, {plu});
    for (FTable->First(); !FTable->Eof(); FTable->Next()) {
        TProductLabel *label = FindLabel(IntegerOf(*FTable, QStringLiteral("LABELID")));
        if (!label)
            continue;
        label->Selected = true;
        label->RecNo = FTable->RecNo();
        label->TextID = IntegerOf(*FTable, QStringLiteral("LBL_TEXT"));
        label->Extended = Extended;
        if (Extended) {
            label->Divisor = IntegerOf(*FTable, QStringLiteral("QTYDIVISOR"));
            label->FixedQty = IntegerOf(*FTable, QStringLiteral("FIXEDQTY"));
            label->UseFixed = FTable->FieldByName(QStringLiteral("USEFIXED")).AsBoolean();
        }
    }
    FTable->CancelRange();
    Changed = false;
}
