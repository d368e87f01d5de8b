#include "keyboards/ChoiProd.h"

#include "foundation/DBQUtils.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "products/ProductsList.h"

namespace ChoiProdDetail {

const QString ProductPrefix = QStringLiteral("N_PLU");

// The stations of a choice product of a table with N_VALID: its validity record, or every
// station while the kind is not in use.
std::unique_ptr<TQBits> ChoiProdStations(bool hasValidity, int id)
{
    TChoiProdValidity &kind = Validities().ChoiProdValidity();
    auto bits = std::make_unique<TQBits>(std::max(kind.GetBitsSize(), Validities().DefaultBitsSize));
    bits->Reset(0xFFFFFFFFu);
    if (hasValidity && !kind.Ignore())
        bits->Assign(kind.GetRecordBits(id));
    return bits;
}

} // namespace ChoiProdDetail

using namespace ChoiProdDetail;

int OpenChoiTable(TTable &table, const QString &prefix)
{
    if (!table.Active())
        table.Open();
    table.Refresh();
    for (const char *name : {"N_NR", "C_NAME", "L_DELETED", "BCOLOR", "FCOLOR", "TITLE", "N_PICTURE"})
        table.FieldByName(QString::fromLatin1(name));
    return CountNumberedColumns(table, prefix);
}

void WriteChoiLook(TTable &table, const QString &name, const QString &bcolor, const QString &fcolor, const QString &title,
                   int pictureID)
{
    SetFittingText(table, QStringLiteral("C_NAME"), name);
    table.FieldByName(QStringLiteral("L_DELETED")).SetAsBoolean(false);
    table.FieldByName(QStringLiteral("BCOLOR")).SetAsString(bcolor);
    table.FieldByName(QStringLiteral("FCOLOR")).SetAsString(fcolor);
    SetFittingText(table, QStringLiteral("TITLE"), title);
    table.FieldByName(QStringLiteral("N_PICTURE")).SetAsInteger(pictureID);
}

int CountNumberedColumns(TTable &table, const QString &prefix)
{
    int count = 0;
    while (table.FindField(prefix + QString::number(count + 1)))
        ++count;
    return count;
}

QString ChoiProdTableFilter(const std::vector<int> &values)
{
    QStringList parts;
    for (int plu : values)
        if (plu != 0)
            parts << QStringLiteral("N_PLU=%1").arg(plu);
    return parts.join(QStringLiteral(" or "));
}

// ---- TChoiProdItem ----

TChoiProdItem::TChoiProdItem() = default;
TChoiProdItem::~TChoiProdItem() = default;

TChoiProdList *TChoiProdItem::List() const
{
    return static_cast<TChoiProdList *>(Owner());
}

bool TChoiProdItem::HasProduct(int plu) const
{
    return std::any_of(Products.begin(), Products.end(), [plu](const TChoiProdEntry &entry) { return entry.PLU == plu; });
}

bool TChoiProdItem::Add(TProductInfo *product)
{
    const TChoiProdList *list = List();
    if (!product || !list || NumberofItems() >= list->MaxProductItems() || HasProduct(product->PLU()))
        return false;
    Products.push_back({product->PLU(), product});
    return true;
}

void TChoiProdItem::DeleteSubItem(int position)
{
    if (position < 0 || position >= NumberofItems())
        return;
    Products.erase(Products.begin() + position);
    if (TChoiProdList *list = List()) {
        list->SaveItem(*this);
        list->DataChanged(this);
    }
}

QVariant TChoiProdItem::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case 1: return ID();
    case 2: return Name();
    default: return TqObject::GetValue(valueIndex);
    }
}

int TChoiProdItem::Compare(const TqObject &other, int valueIndex) const
{
    if (valueIndex == 2) {
        if (const int byName = Name().compare(other.Name(), Qt::CaseInsensitive))
            return byName;
    }
    return ID() < other.ID() ? -1 : ID() > other.ID() ? 1 : 0;
}

// ---- TChoiProdList ----

TChoiProdList::TChoiProdList(const QString &databaseName, TProductsList *products)
    : TqObjectList(ItemClassOf<TChoiProdItem>()), FDatabaseName(databaseName),
      FProducts(products ? products : ProductsList()), FTable(std::make_unique<TTable>())
{
    FTable->SetDatabaseName(databaseName);
    FTable->SetTableName(QStringLiteral("CHOIPROD.DBF"));
    LoadTable();
}

TChoiProdList::~TChoiProdList() = default;

TProductInfo *TChoiProdList::LiveProduct(int plu) const
{
    TProductInfo *product = FProducts ? FProducts->SeekProduct(plu) : nullptr;
    return product && !product->Deleted ? product : nullptr;
}

void TChoiProdList::LoadRow(TChoiProdItem &item)
{
    TTable &table = *FTable;
    item.SetID(table.FieldByName(QStringLiteral("N_NR")).AsInteger());
    item.SetName(table.FieldByName(QStringLiteral("C_NAME")).AsString());
    item.Deleted = table.FieldByName(QStringLiteral("L_DELETED")).AsBoolean();
    item.BColor = table.FieldByName(QStringLiteral("BCOLOR")).AsString();
    item.FColor = table.FieldByName(QStringLiteral("FCOLOR")).AsString();
    item.Title = table.FieldByName(QStringLiteral("TITLE")).AsString();
    item.PictureID = table.FieldByName(QStringLiteral("N_PICTURE")).AsInteger();
    item.Validity = ChoiProdStations(FHasValidity, item.ID());
    item.Products.clear();
    for (int column = 1; column <= FMaxProductItems; ++column) {
        const int plu = table.FieldByName(ProductPrefix + QString::number(column)).AsInteger();
        if (plu == 0)
            break;
        item.Products.push_back({plu, LiveProduct(plu)});
    }
}

void TChoiProdList::LoadTable()
{
    BeginUpdate();
    Clear();
    FLoadError.clear();
    FMaxProductItems = 0;
    FHasValidity = false;
    try {
        FMaxProductItems = OpenChoiTable(*FTable, ProductPrefix);
        FHasValidity = FTable->FindField(QStringLiteral("N_VALID")) != nullptr;
        std::vector<std::unique_ptr<TqObject>> loaded;
        for (FTable->First(); !FTable->Eof(); FTable->Next()) {
            auto item = CreateItem();
            LoadRow(static_cast<TChoiProdItem &>(*item));
            loaded.push_back(std::move(item));
        }
        for (auto &item : loaded)
            Add(std::move(item));
    } catch (const std::exception &error) {
        Clear();
        FMaxProductItems = 0;
        FLoadError = CanNotText(QStringLiteral("open %1").arg(FTable->FullPath()), QString::fromUtf8(error.what()));
        Logger()->LogError(FLoadError);
        if (FTable->Active())
            FTable->Close();
    }
    EndUpdate();
}

bool TChoiProdList::LocateRow(int id)
{
    FTable->Refresh();
    return FTable->Locate(QStringLiteral("N_NR"), {id});
}

void TChoiProdList::SaveItem(TChoiProdItem &item)
{
    const QString action = QStringLiteral("save choice product %1").arg(item.Name());
    if (!FLoadError.isEmpty() || !FTable->Active())
        throw Exception(CanNotText(action, FLoadError.isEmpty() ? QStringLiteral("The table is not open.") : FLoadError));
    try {
        if (!LocateRow(item.ID()))
            throw Exception(QStringLiteral("%1 has no row %2.").arg(FTable->TableName()).arg(item.ID()));
        FTable->Edit();
        PostOrCancel(*FTable, [&] {
            for (int column = 1; column <= FMaxProductItems; ++column) {
                TField *field = FTable->FindField(ProductPrefix + QString::number(column));
                if (!field)
                    break;
                field->SetAsInteger(column <= item.NumberofItems() ? item.Products[size_t(column - 1)].PLU : 0);
            }
        });
    } catch (const Exception &error) {
        throw Exception(CanNotText(action, error.Message()));
    }
}

void TChoiProdList::DeleteItem(TChoiProdItem &item)
{
    if (!FLoadError.isEmpty() || !FTable->Active())
        throw Exception(CanNotText(QStringLiteral("delete choice product %1").arg(item.Name()), FLoadError));
    if (LocateRow(item.ID())) {
        FTable->Edit();
        PostOrCancel(*FTable, [&] {
            FTable->FieldByName(QStringLiteral("L_DELETED")).SetAsBoolean(true);
        });
    }
    item.Deleted = true;
    Select(Selection());
    DataChanged(&item);
}

// ---- TChoiProdFilter ----

bool TChoiProdFilter::Accept(TqObject *object)
{
    const auto *item = dynamic_cast<TChoiProdItem *>(object);
    if (!item)
        return false;
    // Without N_VALID every choice product is valid on every station.
    if (item->List() && !item->List()->HasValidity())
        return ShowDeleted() || !item->Deleted;
    return TCustomDataFilter::Accept(object);
}

TCustomValidity &TChoiProdFilter::GetValidity()
{
    return Validities().ChoiProdValidity();
}

bool TChoiProdFilter::GetObjectDeleted(TqObject *object)
{
    const auto *item = dynamic_cast<TChoiProdItem *>(object);
    return item && item->Deleted;
}
