/*
 * Reads one product with its side records into memory, finds out what has changed since, and
 * writes the difference as one change over up to seven tables. NewProduct and OpenProduct fill the
 * product row, the side lists and the Has switches, and end with TakeSnapshot; Modified and Save
 * compare the live lists with that snapshot. Save turns the items of a side list into TItemRow
 * values, which PlanRows sorts into appends, edits and deletions on a TRowChange, with the product
 * row planned last. New packages carry negative placeholder IDs until Save draws real ones. After
 * writing, Save reads the product again, so that record numbers and snapshot match the tables.
 */
#include "products/RetailProduct.h"

#include "core/DravikData.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "foundation/Money.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "products/GroupsList.h"
#include "products/ProductBase.h"
#include "products/RowChange.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <type_traits>

namespace RetailProductDetail {

// PRODUCT.DBF is opened in DataPath, entrance.DBF in EntrancePath and the rt tables in RetailPath.
const QString ProductTableName = QStringLiteral("PRODUCT.DBF");
const QString BarcodeTableName = QStringLiteral("rtBarcode.DBF");
const QString PackageTableName = QStringLiteral("rtProdPack.DBF");
const QString DescriptionTableName = QStringLiteral("rtProdDiscr.DBF");
const QString ImageTableName = QStringLiteral("rtImages.DBF");
const QString LabelTableName = QStringLiteral("rtProdLabel.DBF");
const QString EntranceTableName = QStringLiteral("entrance.DBF");
// NewProduct looks these names up in ImageFields, which holds upper-case names, so they must be
// upper case here too. ImageValues names the same seven fields; a name added in one place is
// needed in the other.
const char *const ImageOptionFields[] = {"PRICELIST", "CATALOG", "CATALOG_NR", "EXPORT", "EXPORT_REF", "I_IMAGE", "D_IMAGE"};

// A value in the form the fields of that type are kept in; an empty text is blank.
QVariant Normalised(TFieldType type, const QVariant &value)
{
    // Blank stays blank and does not turn into 0 or false, so a field without a value can be told
    // from one that holds zero.
    if (!value.isValid())
        return {};
    // Whole numbers of any width end up as qint64, so an int from a control and a value read from
    // a table have the same form when they are compared.
    if (IsWholeNumberField(type))
        return QVariant(qint64(value.toLongLong()));
    // A Money is passed through as it is; other numbers go through double on their way to Money.
    if (IsAmountField(type))
        return value.metaType() == QMetaType::fromType<Money>() ? value : QVariant::fromValue(Money::FromDouble(value.toDouble()));
    switch (type) {
    case ftString:
    case ftMemo: {
        const QString text = value.toString();
        // An emptied text thus equals one that was never filled, and PlanRows leaves it out of a
        // new row. Blanks inside or around the text are kept.
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case ftBoolean: return value.toBool();
    case ftDate: return value.toDate();
    case ftDateTime: return value.toDateTime();
    default: return value;
    }
}

// A table of the folder, or null when it does not exist.
std::unique_ptr<TTable> SideTableOf(const QString &folder, const QString &name)
{
    // The table is handed back named but not opened, and the caller owns it. An empty folder
    // counts as "not there" before the disk is asked.
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    if (folder.isEmpty() || !table->Exists())
        return nullptr;
    return table;
}

// Opens a side table for reading; false (logged) when it can not be.
bool OpenSideToRead(TTable &table)
{
    // A failure is turned into false, so a side table that can not be read does not stop the
    // product from being loaded. Read-only must be set before Open. Tables that are to be written
    // come from OpenForChange, which makes an object of its own.
    try {
        table.SetReadOnly(true);
        table.Open();
        return true;
    } catch (const std::exception &e) {
        Logger()->LogError(QStringLiteral("%1 could not be read for the product dialog: %2").arg(table.TableName(), QString::fromUtf8(e.what())));
        return false;
    }
}

// Upper case, so that a plain lookup in the list finds a field however the table spells its name.
QStringList SideFieldNames(TTable &table)
{
    QStringList names;
    for (int i = 0; i < table.FieldCount(); ++i)
        names << table.Fields(i).FieldName().toUpper();
    return names;
}

// The field of the product number in a side table: PLU, else N_PLU, else the first.
int SidePluField(TTable &table)
{
    // Gives a position, not a name, because rows are planned by field position. A table with
    // neither name is taken to keep the product number at position 0.
    if (TField *field = table.FindField(QStringLiteral("PLU")))
        return field->Index();
    if (TField *field = table.FindField(QStringLiteral("N_PLU")))
        return field->Index();
    return 0;
}

// Tells only that the table is there, not that it can be opened; readers still go through
// OpenSideToRead.
bool SideTableExists(const QString &folder, const QString &name)
{
    return SideTableOf(folder, name) != nullptr;
}

// One row of a side record as the record stands for it: field position and value.
struct TItemRow {
    // 0 stands for an item that has no row yet; PlanRows appends it.
    qint64 RecNo = 0;
    std::vector<TFieldValue> Values;
    QString What;
    // Sets fields whose value is not known while planning, such as the real ID behind a negative
    // placeholder. It is handed to the change together with the row and stays empty where nothing
    // is left to fill in.
    std::function<void(TTable &)> Complete;
};

// The values of an item by field name, for the fields the table has.
class TRowBuilder {
public:
    explicit TRowBuilder(TTable &table) : FTable(table) {}
    // A field the table lacks is skipped without a word, so the same row code serves tables with
    // and without columns such as QTY.
    TRowBuilder &Set(const QString &name, const QVariant &value)
    {
        if (TField *field = FTable.FindField(name))
            FValues.push_back({field->Index(), Normalised(field->DataType(), value)});
        return *this;
    }
    // By position, for tables whose columns are addressed by number. A position past the last
    // field is skipped; a negative one is not caught here.
    TRowBuilder &At(int position, const QVariant &value)
    {
        if (position < FTable.FieldCount())
            FValues.push_back({position, Normalised(FTable.Fields(position).DataType(), value)});
        return *this;
    }
    // Moves the values out, so a builder is good for one row and is empty afterwards.
    std::vector<TFieldValue> Values() { return std::move(FValues); }

private:
    TTable &FTable;
    std::vector<TFieldValue> FValues;
};

// Plans the rows of one side table: a row read and still listed gets the fields that differ from
// what was read, a new item a row of its own, a row read but no longer listed is marked deleted.
void PlanRows(TRowChange &change, TTable &table, const std::vector<TItemRow> &loaded, const std::vector<TItemRow> &now)
{
    // Example: rows 5 and 7 were read, and the list now holds 7 with another quantity and one new
    // item. Row 7 gets an edit of that one field, the new item an append, and row 5, missing from
    // `kept`, a deletion. Deletions are planned after the appends and edits.
    std::set<qint64> kept;
    for (const TItemRow &item : now) {
        if (item.RecNo == 0) {
            // Blank values are left out of a new row.
            std::vector<TFieldValue> values;
            for (const TFieldValue &value : item.Values)
                if (value.Value.isValid())
                    values.push_back(value);
            change.Append(table, std::move(values), item.What, item.Complete);
            continue;
        }
        kept.insert(item.RecNo);
        const auto before = std::find_if(loaded.begin(), loaded.end(), [&item](const TItemRow &row) { return row.RecNo == item.RecNo; });
        // An item with a row number that was not among the rows read is left alone: it is neither
        // edited nor, being in `kept`, deleted.
        if (before == loaded.end())
            continue;
        std::vector<TFieldValue> changed;
        for (const TFieldValue &value : item.Values) {
            const auto old = std::find_if(before->Values.begin(), before->Values.end(),
                                          [&value](const TFieldValue &v) { return v.Field == value.Field; });
            // A field that the row as read has no value entry for counts as changed.
            if (old == before->Values.end()
                || !SameFieldValue(table.Fields(value.Field).DataType(), old->Value, value.Value))
                changed.push_back(value);
        }
        // A row without a differing field is not planned at all, and its Complete is then dropped
        // with it. A placeholder ID put into a stored row differs from the value read, so that row
        // does come through here.
        if (!changed.empty())
            change.Edit(table, item.RecNo, std::move(changed), item.What, item.Complete);
    }
    for (const TItemRow &item : loaded)
        if (item.RecNo != 0 && !kept.count(item.RecNo))
            change.Delete(table, item.RecNo, item.What);
}

// Plans a side record's rows from the items as read and as they are now; `rowOf` gives an item's row.
template <class Item, class RowOf>
void PlanList(TRowChange &change, TTable &table, const std::vector<Item> &loaded, const std::vector<const Item *> &now, RowOf rowOf)
{
    // Both sides go through the same `rowOf`, so they carry the same columns in the same
    // normalised form, and a difference can come only from the item itself.
    std::vector<TItemRow> before, after;
    for (const Item &item : loaded)
        before.push_back(rowOf(item));
    for (const Item *item : now)
        after.push_back(rowOf(*item));
    PlanRows(change, table, before, after);
}

// A side table opened for the change; a table that went away since the product was read is an error.
std::unique_ptr<TTable> OpenForChange(const QString &folder, const QString &name)
{
    std::unique_ptr<TTable> table = SideTableOf(folder, name);
    if (!table)
        throw Exception(Translate(QStringLiteral("%1 is not there any more.")).arg(name));
    // Opened without read-only, unlike the tables used for loading. The caller has to keep the
    // returned object alive until the change is written.
    table->Open();
    return table;
}

// Blanks around the code do not count, in line with Save, which writes the trimmed code. RecNo is
// left out because ListDiffers has matched it already.
bool SameBarcode(const TBarcode &a, const TBarcode &b)
{
    return a.PackageID == b.PackageID && a.Value.trimmed() == b.Value.trimmed() && a.ItemQty == b.ItemQty;
}

// Neither ID nor RecNo is compared: they tell which package it is, not what the user entered. A
// new field of a package must be added here, or a change to it alone goes unnoticed.
bool SamePackage(const TPackage &a, const TPackage &b)
{
    return a.Name.trimmed() == b.Name.trimmed() && a.Qty == b.Qty && a.ItemsQty == b.ItemsQty && a.Contain == b.Contain && a.Width == b.Width
           && a.Height == b.Height && a.Depth == b.Depth && a.Weight == b.Weight && a.Default == b.Default
           && a.NotOrderable == b.NotOrderable;
}

// Names are compared without outer blanks, but the long text exactly, so a blank or line break
// added at its end is a change.
bool SameDescription(const TProductImageDescription &a, const TProductImageDescription &b)
{
    return a.LID == b.LID && a.FName.trimmed() == b.FName.trimmed() && a.FLongName.trimmed() == b.FLongName.trimmed()
           && a.FDescription == b.FDescription;
}

// Name and ID are not compared, since the label was already matched by its row.
bool SameLabel(const TProductLabel &a, const TProductLabel &b)
{
    return a.Selected == b.Selected && a.TextID == b.TextID && a.Divisor == b.Divisor && a.FixedQty == b.FixedQty
           && a.UseFixed == b.UseFixed;
}

// Whether the items now differ from the ones read: matched by the row they came from.
template <class Item>
bool ListDiffers(const std::vector<Item> &loaded, const std::vector<const Item *> &now, bool (*same)(const Item &, const Item &))
{
    // The sizes catch plain additions and removals. One removed and one added leave the size
    // equal, but the added item has RecNo 0 and is caught below. The order of the items does not
    // matter.
    if (loaded.size() != now.size())
        return true;
    for (const Item *item : now) {
        if (item->RecNo == 0)
            return true;
        const auto before = std::find_if(loaded.begin(), loaded.end(), [item](const Item &old) { return old.RecNo == item->RecNo; });
        if (before == loaded.end() || !same(*before, *item))
            return true;
    }
    return false;
}

// The items of a side-record list, in list order.
template <class List>
auto ItemsOf(const List &list)
{
    // These are pointers to the list's own items, not copies, so the list must not be altered
    // while the result is in use.
    std::vector<const std::remove_pointer_t<decltype(list.Items(0))> *> items;
    for (int i = 0; i < list.Count(); ++i)
        items.push_back(list.Items(i));
    return items;
}

// The labels the product uses (a row each).
std::vector<const TProductLabel *> SelectedLabels(const TLabelList &list)
{
    // A label the user deselects drops out here while it stays in the list, and PlanRows then sees
    // its row as no longer listed and deletes it.
    std::vector<const TProductLabel *> items;
    for (int i = 0; i < list.Count(); ++i)
        if (list.Items(i)->Selected)
            items.push_back(list.Items(i));
    return items;
}

// The order is fixed, so two results can be compared as whole vectors, as Modified and Save do
// with FLoadedImage.
std::vector<std::pair<QString, QVariant>> ImageValues(const TProductImage &image)
{
    return {{QStringLiteral("PRICELIST"), image.PriceListWord()}, {QStringLiteral("CATALOG"), image.CatalogWord()},
            {QStringLiteral("CATALOG_NR"), image.CatalogNr()},    {QStringLiteral("EXPORT"), image.ExportWord()},
            {QStringLiteral("EXPORT_REF"), image.InExportRef()},  {QStringLiteral("I_IMAGE"), image.InternetPicture},
            {QStringLiteral("D_IMAGE"), image.DTPPicture}};
}

QString ProductTableFileName(const TTable &table)
{
    return QFileInfo(table.FullPath()).fileName();
}

// A product row is read and written by the positions the tills use: the table must have them all.
void CheckProductTable(const TTable &products)
{
    if (products.FieldCount() < ProductTableMinFields)
        throw Exception(QStringLiteral("The product table %1 has %2 fields, a product needs %3")
                            .arg(ProductTableFileName(products)).arg(products.FieldCount()).arg(ProductTableMinFields));
}

} // namespace RetailProductDetail

using namespace RetailProductDetail;

// ---- TRowValues ---------------------------------------------------------------------------------

void TRowValues::Blank(TTable &table)
{
    // Name, type, size and decimals of each field are copied, so the values can be edited and
    // compared after the table is closed.
    FFields.clear();
    for (int i = 0; i < table.FieldCount(); ++i) {
        TField &field = table.Fields(i);
        FFields.push_back({field.FieldName(), field.DataType(), field.Size(), field.Decimals()});
    }
    // Loaded and current values start equal, so nothing counts as changed. RecNo 0 marks a row
    // that is not stored yet.
    FLoaded.assign(FFields.size(), QVariant());
    FValues = FLoaded;
    RecNo = 0;
}

// Takes the row the table stands on; the caller has to position it first.
void TRowValues::Read(TTable &table)
{
    Blank(table);
    for (int i = 0; i < table.FieldCount(); ++i) {
        try {
            FLoaded[size_t(i)] = ReadFieldValue(table, i);
        } catch (const std::exception &e) {
            // Kept blank and never written unless the user gives it a value.
            Logger()->LogError(QStringLiteral("Field %1 of %2 could not be read: %3")
                                   .arg(FFields[size_t(i)].Name, table.TableName(), QString::fromUtf8(e.what())));
        }
    }
    // Copied after the loop, so a field that could not be read is blank on both sides and does not
    // show up as a change.
    FValues = FLoaded;
    RecNo = table.RecNo();
}

// An unknown name gives -1, which Value, Loaded, SetValue, SetLoaded and Changed all accept.
// Callers can therefore pass the result straight on: for a missing field reading gives blank and
// setting does nothing.
int TRowValues::IndexOf(const QString &name) const
{
    for (size_t i = 0; i < FFields.size(); ++i)
        if (FFields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QVariant TRowValues::Value(int index) const
{
    return index >= 0 && index < FieldCount() ? FValues[size_t(index)] : QVariant();
}

QVariant TRowValues::Loaded(int index) const
{
    return index >= 0 && index < FieldCount() ? FLoaded[size_t(index)] : QVariant();
}

void TRowValues::SetValue(int index, const QVariant &value)
{
    // Brought into the same form as the loaded value, so that Changed does not report a mere
    // difference of type, such as int against qint64.
    if (index >= 0 && index < FieldCount())
        FValues[size_t(index)] = Normalised(FFields[size_t(index)].Type, value);
}

void TRowValues::SetLoaded(int index, const QVariant &value)
{
    // Goes through SetValue for the normalising and then copies the result, so the field holds the
    // value without counting as changed.
    SetValue(index, value);
    if (index >= 0 && index < FieldCount())
        FLoaded[size_t(index)] = FValues[size_t(index)];
}

bool TRowValues::Changed(int index) const
{
    // Compares with the loaded value, not with the previous one: a field changed and then set back
    // is unchanged again.
    return index >= 0 && index < FieldCount() && !SameFieldValue(FFields[size_t(index)].Type, FLoaded[size_t(index)], FValues[size_t(index)]);
}

QList<int> TRowValues::ChangedFields() const
{
    QList<int> changed;
    for (int i = 0; i < FieldCount(); ++i)
        if (Changed(i))
            changed << i;
    return changed;
}

// ---- TRetailProductPlaces -----------------------------------------------------------------------

TRetailProductPlaces TRetailProductPlaces::Current()
{
    const TDravikData &data = DravikSettings();
    TRetailProductPlaces places;
    places.DataPath = data.DataPath;
    // Fallbacks build on each other: without a retail folder the data folder is taken, and
    // pictures fall back to whichever of the two that gave. With only DataPath set, all four
    // places are the same folder.
    places.RetailPath = data.RetailPath.isEmpty() ? data.DataPath : data.RetailPath;
    places.EntrancePath = data.EntrancePath.isEmpty() ? data.DataPath : data.EntrancePath;
    places.ImageRoot = data.ImagePath.isEmpty() ? places.RetailPath : data.ImagePath;
    return places;
}

// ---- TRetailProduct -----------------------------------------------------------------------------

TRetailProduct::TRetailProduct(TRetailProductPlaces places)
    : FPlaces(std::move(places)), FImageTable(std::make_unique<TTable>()), FLabelTable(std::make_unique<TTable>()),
      FDescriptionTable(std::make_unique<TTable>()), Image(FPlaces.ImageRoot, FImageTable.get(), FPlaces.RetailPath),
      Barcodes(FPlaces.RetailPath), Labels(FLabelTable.get()), Packages(std::make_unique<TPackageList>(FPlaces.RetailPath)),
      Entrance(std::make_unique<TEntrance>())
{
    // Here the tables are named, not opened. Image and Labels got pointers to these objects in the
    // initialiser list. Members are built in the order the class declares them, so FPlaces and the
    // three tables must be declared before the members that are built from them.
    FImageTable->SetDatabaseName(FPlaces.RetailPath);
    FImageTable->SetTableName(ImageTableName);
    FLabelTable->SetDatabaseName(FPlaces.RetailPath);
    FLabelTable->SetTableName(LabelTableName);
    FDescriptionTable->SetDatabaseName(FPlaces.RetailPath);
    FDescriptionTable->SetTableName(DescriptionTableName);
}

TRetailProduct::~TRetailProduct() = default;

// A blank number reads as 0, which is what a new product gives until it is saved.
int TRetailProduct::PLU() const
{
    return int(Product.Value(PR_PLU).toLongLong());
}

// The lowest bit of the options field marks a ticket product; a blank field counts as 0.
bool TRetailProduct::IsTicket() const
{
    return (Product.Value(PR_EX_OPTIONS).toLongLong() & 1) != 0;
}

void TRetailProduct::SetTicket(bool ticket)
{
    const qint64 options = Product.Value(PR_EX_OPTIONS).toLongLong();
    // Touches the lowest bit alone: options 6 become 7 for a ticket and go back to 6 when it is
    // taken off.
    Product.SetValue(PR_EX_OPTIONS, ticket ? options | 1 : options & ~qint64(1));
}

// Hands out -1, -2, -3 and so on as placeholders, so that barcodes and other packages can refer to
// a package before it has a real ID. Save replaces them through `realPackage`, which relies on the
// negative sign to know them.
int TRetailProduct::NewPackageID()
{
    return --FLastNewPackage;
}

void TRetailProduct::ReadLabelKinds()
{
    if (FLabelKindsRead)
        return;
    // Set before the reading, so a table that is missing or can not be read is tried once per
    // object and not at every load.
    FLabelKindsRead = true;
    if (!FLabelTable->Exists() || !OpenSideToRead(*FLabelTable))
        return;
    // The kinds are collected from the rows of all products. The set drops repeats and sorts: rows
    // with 3, 1, 3 give the kinds 1 and 3. Values of 0 and below are skipped.
    std::set<int> kinds;
    try {
        if (TField *field = FLabelTable->FindField(QStringLiteral("LABELID")))
            for (FLabelTable->First(); !FLabelTable->Eof(); FLabelTable->Next())
                if (const int kind = field->AsInteger(); kind > 0)
                    kinds.insert(kind);
    } catch (const std::exception &e) {
        // Kinds found before the failure are still added below.
        Logger()->LogError(QStringLiteral("The label kinds could not be read: %1").arg(QString::fromUtf8(e.what())));
    }
    FLabelTable->Close();
    for (int kind : kinds)
        Labels.AddKind(kind, Translate(QStringLiteral("Label %1")).arg(kind));
}

// Also the first half of OpenProduct, so whatever is set here must suit a stored product as well
// or be overwritten there. Throws when the product table can not be opened or has too few fields.
void TRetailProduct::NewProduct(const QString &groupCode)
{
    TTable products;
    products.SetDatabaseName(FPlaces.DataPath);
    products.SetTableName(ProductTableName);
    products.SetReadOnly(true);
    products.Open();
    CheckProductTable(products);
    // The layout is copied from the open table; after this the product row no longer needs it.
    Product.Blank(products);
    products.Close();

    ApplyGroupDefaults(groupCode);
    const TDravikData &settings = DravikSettings();
    // These defaults are set as changes, not as loaded values. For a new product that makes no
    // difference, as Modified is true for it anyway; for a stored one Product.Read replaces them.
    Product.SetValue(PR_EX_STOCKPROD, settings.StockProductDefault);
    Product.SetValue(PR_EX_DISCOUNT, settings.DefaultDiscountMode);
    Product.SetValue(PR_EX_DISCVALUE, QVariant::fromValue(settings.DefaultDiscountValue));

    ReadLabelKinds();
    Image.Open(0);
    FImageRecNo = 0;
    Descriptions.Clear();
    Packages->Clear();
    Barcodes.Clear();
    Labels.Reset();
    Entrance->Reset();
    Rent.Reset();
    EntranceRow = TRowValues();
    // The switches describe the folder at this moment. Save plans no rows for barcodes, packages,
    // descriptions or labels whose switch is false.
    HasBarcodes = SideTableExists(FPlaces.RetailPath, BarcodeTableName);
    HasPackages = SideTableExists(FPlaces.RetailPath, PackageTableName);
    HasDescriptions = FDescriptionTable->Exists();
    HasLabels = FLabelTable->Exists();
    HasEntrance = false;
    HasImageOptions = false;
    ImageFields.clear();
    // Columns that not every table has. They are cleared first, so a table that can not be opened
    // leaves them false.
    PackageDefaultField = PackageNotOrderableField = BarcodeQtyField = false;
    if (auto table = HasBarcodes ? SideTableOf(FPlaces.RetailPath, BarcodeTableName) : nullptr; table && OpenSideToRead(*table))
        BarcodeQtyField = table->FindField(QStringLiteral("QTY")) != nullptr;
    if (auto table = HasPackages ? SideTableOf(FPlaces.RetailPath, PackageTableName) : nullptr; table && OpenSideToRead(*table)) {
        // Found by position: a column at position n is there when the table has at least n + 1
        // fields.
        PackageDefaultField = table->FieldCount() > PP_DEF;
        PackageNotOrderableField = table->FieldCount() > PP_NOTORDER;
    }
    if (FImageTable->Exists() && OpenSideToRead(*FImageTable)) {
        ImageFields = SideFieldNames(*FImageTable);
        FImageTable->Close();
    }
    // One of the seven fields is enough; TRowBuilder::Set later skips those the table lacks.
    for (const char *name : ImageOptionFields)
        HasImageOptions = HasImageOptions || ImageFields.contains(QString::fromLatin1(name));
    // Unlike the switches above, this one also asks that the table could be opened, because the
    // layout of the row is taken from it.
    if (auto entrance = SideTableOf(FPlaces.EntrancePath, EntranceTableName); entrance && OpenSideToRead(*entrance)) {
        HasEntrance = true;
        EntranceRow.Blank(*entrance);
    }
    if (HasEntrance) {
        // The blank definition: the value unit -1, tickets printed one by one. Taken as read, so
        // that only a change of the user's, or a product made a ticket, writes the row.
        EntranceRow.SetLoaded(EntranceRow.IndexOf(QStringLiteral("VALIDUNIT")), -1);
        EntranceRow.SetLoaded(EntranceRow.IndexOf(QStringLiteral("SEPARATLY")), true);
    }
    // The placeholders can start again at -1 because the package list was emptied above.
    FLastNewPackage = 0;
    TakeSnapshot();
}

// The code is stored even when no such group is found; then just the sale-product flag gets a
// default, true, and VAT, accounts, unit and print setting are left as they were.
void TRetailProduct::ApplyGroupDefaults(const QString &groupCode)
{
    Product.SetValue(PR_GROUP, groupCode);
    const TGroupData *group = nullptr;
    // An empty code skips the search, and entries with ID 0 are passed over even if their code
    // matches.
    if (TGroupsList *groups = groupCode.isEmpty() ? nullptr : GroupsList())
        for (int i = 0; i < groups->Count(); ++i)
            if (auto *each = static_cast<TGroupData *>(groups->Items(i)); each->ID() != 0 && each->KeyStr == groupCode) {
                group = each;
                break;
            }
    if (group) {
        Product.SetValue(PR_VATID, group->n_Vat);
        Product.SetValue(PR_SALEACC, group->n_SaleAccount);
        Product.SetValue(PR_VATACC, group->n_VatAccount);
        Product.SetValue(PR_UNITS, group->n_Units);
        Product.SetValue(PR_PRINT, group->c_Print);
    }
    Product.SetValue(PR_EX_SALEPROD, group ? group->SaleProduct : true);
}

// False means that the number is not in the table; a product table that can not be opened or has
// too few fields throws. The search comes before anything is reset, so after false the object
// still holds what it held before.
bool TRetailProduct::OpenProduct(int plu)
{
    TTable products;
    products.SetDatabaseName(FPlaces.DataPath);
    products.SetTableName(ProductTableName);
    products.SetReadOnly(true);
    products.Open();
    CheckProductTable(products);
    if (!products.Locate(products.Fields(PR_PLU).FieldName(), {plu}))
        return false;
    // The side records as for a new product first: which tables there are, every list empty.
    NewProduct(QString());
    // NewProduct opened the product table through an object of its own, so `products` still stands
    // on the row found above. Reading it replaces the defaults that NewProduct put in.
    Product.Read(products);
    products.Close();

    if (FImageTable->Exists() && OpenSideToRead(*FImageTable)) {
        try {
            FImageTable->SetIndexFieldNames(FImageTable->Fields(SidePluField(*FImageTable)).FieldName());
            if (Image.Open(plu))
                FImageRecNo = FImageTable->RecNo();
        } catch (const std::exception &e) {
            Logger()->LogError(QStringLiteral("The picture of product %1 could not be read: %2").arg(plu).arg(QString::fromUtf8(e.what())));
        }
        FImageTable->Close();
    }
    if (HasDescriptions && OpenSideToRead(*FDescriptionTable)) {
        try {
            // The range works on the current index, so the index on the product number has to be
            // set first. With both ends the same, only this product's rows are left.
            FDescriptionTable->SetIndexFieldNames(FDescriptionTable->Fields(SidePluField(*FDescriptionTable)).FieldName());
            FDescriptionTable->SetRange({plu}, {plu});
            Descriptions.LoadFromDB(*FDescriptionTable);
        } catch (const std::exception &e) {
            Descriptions.Clear();
            HasDescriptions = false;   // not written over what could not be read
            Logger()->LogError(QStringLiteral("The descriptions of product %1 could not be read: %2").arg(plu).arg(QString::fromUtf8(e.what())));
        }
        FDescriptionTable->Close();
    }
    if (HasPackages)
        Packages->Load(plu);
    if (HasBarcodes)
        Barcodes.Load(plu);
    if (HasLabels && OpenSideToRead(*FLabelTable)) {
        FLabelTable->SetIndexFieldNames(FLabelTable->Fields(SidePluField(*FLabelTable)).FieldName());
        Labels.Load(plu);
    }
    // A product without an entrance row keeps the blank definition from NewProduct, with RecNo 0,
    // which EntranceDue and Save take as "no row yet".
    if (HasEntrance) {
        auto entrance = SideTableOf(FPlaces.EntrancePath, EntranceTableName);
        if (entrance && OpenSideToRead(*entrance) && entrance->FindField(QStringLiteral("PLU"))
            && entrance->Locate(QStringLiteral("PLU"), {plu})) {
            // Both are filled from the same row: EntranceRow holds the raw fields that Save
            // writes, Entrance the same row as a TEntrance.
            EntranceRow.Read(*entrance);
            Entrance->LoadFromDataSet(*entrance);
        }
    }
    // Must come after all the loading: NewProduct took a snapshot of empty lists, and against that
    // one every side record just read would look like a change.
    TakeSnapshot();
    return true;
}

void TRetailProduct::TakeSnapshot()
{
    // The items are copied by value, so editing the live lists leaves the snapshot as it was.
    FLoadedBarcodes.clear();
    for (const TBarcode *barcode : ItemsOf(Barcodes))
        FLoadedBarcodes.push_back(*barcode);
    FLoadedPackages.clear();
    for (const TPackage *package : ItemsOf(*Packages))
        FLoadedPackages.push_back(*package);
    FLoadedDescriptions.clear();
    for (const TProductImageDescription *description : ItemsOf(Descriptions))
        FLoadedDescriptions.push_back(*description);
    FLoadedLabels.clear();
    for (const TProductLabel *label : SelectedLabels(Labels))
        FLoadedLabels.push_back(*label);
    FLoadedImage = ImageValues(Image);
}

// Tells whether Save has an entrance row to write. For a product that is not a ticket the answer
// is no, so a row it already has stays as it is.
bool TRetailProduct::EntranceDue() const
{
    if (!IsTicket() || !EntranceRow.Bound())
        return false;
    // Looks at the option bit as it was read. A product that has just become a ticket gets a row
    // even with untouched defaults; one that was a ticket without a row gets one only after the
    // user changes the definition. A new product has no loaded options, which counts as not having
    // been a ticket.
    const bool madeTicket = (Product.Loaded(PR_EX_OPTIONS).toLongLong() & 1) == 0;
    return !EntranceRow.ChangedFields().isEmpty() || (EntranceRow.RecNo == 0 && madeTicket);
}

bool TRetailProduct::Modified() const
{
    // A new product counts as modified even when nothing was typed, so Save stores it.
    if (IsNew() || !Product.ChangedFields().isEmpty())
        return true;
    if (EntranceDue())
        return true;
    if (ImageValues(Image) != FLoadedImage)
        return true;
    return ListDiffers(FLoadedBarcodes, ItemsOf(Barcodes), &SameBarcode)
           || ListDiffers(FLoadedPackages, ItemsOf(*Packages), &SamePackage)
           || ListDiffers(FLoadedDescriptions, ItemsOf(Descriptions), &SameDescription)
           || ListDiffers(FLoadedLabels, SelectedLabels(Labels), &SameLabel);
}

// Throws with a message for the user when a code is empty, listed twice or used by another
// product. For a new product `plu` is 0, as its number has not been drawn yet. `products` may be
// moved to another row, but only just before the exception is thrown.
void TRetailProduct::CheckBarcodes(TTable &products, int plu) const
{
    if (!HasBarcodes || Barcodes.Count() == 0)
        return;
    QSet<QString> seen;
    for (const TBarcode *barcode : ItemsOf(Barcodes)) {
        const QString value = barcode->Value.trimmed();
        if (value.isEmpty())
            throw Exception(Translate(QStringLiteral("A barcode of the product is empty.")));
        if (seen.contains(value))
            throw Exception(Translate(QStringLiteral("The barcode %1 is listed twice.")).arg(value));
        seen.insert(value);
    }
    auto table = SideTableOf(FPlaces.RetailPath, BarcodeTableName);
    // Not reported here: if barcode rows have to be written, OpenForChange throws for the missing
    // table.
    if (!table)
        return;
    table->SetReadOnly(true);
    table->Open();
    TField &code = table->FieldByName(QStringLiteral("C_BARCODE"));
    TField &owner = table->Fields(SidePluField(*table));
    // With the index on the code, equal codes lie next to each other, so the loop below can start
    // at the key found and stop at the first other code.
    table->SetIndexFieldNames(code.FieldName());
    for (const QString &value : std::as_const(seen)) {
        if (!table->FindKey({value}))
            continue;
        // Example for product 12: rows of this code owned by 12, 12 and 40 pass twice and then
        // throw, naming product 40. `code` and `owner` follow the table from row to row.
        for (; !table->Eof() && code.AsString().trimmed() == value; table->Next()) {
            const int other = owner.AsInteger();
            if (other == plu)
                continue;
            // The name stays empty when the owner has no product row; the trim at the end of the
            // message removes the blank left by it.
            QString name;
            if (products.Locate(products.Fields(PR_PLU).FieldName(), {other}))
                name = products.Fields(PR_NAME).AsString().trimmed();
            throw Exception(Translate(QStringLiteral("The barcode %1 belongs to product %2 %3.")).arg(value).arg(other).arg(name).trimmed());
        }
    }
}

// Returns the product's number, also when there was nothing to write, and throws when the save is
// refused or fails. A null generator is accepted as long as no number has to be taken.
int TRetailProduct::Save(TKeyGen *keyGen, const QString &userName)
{
    // The generator is needed only where something takes a number.
    auto keys = [keyGen]() -> TKeyGen & {
        if (!keyGen)
            throw Exception(Translate(QStringLiteral("The record-ID generator is not open")));
        return *keyGen;
    };
    if (!Modified())
        return PLU();
    // Tables first: the change keeps pointers to them.
    TTable products;
    products.SetDatabaseName(FPlaces.DataPath);
    products.SetTableName(ProductTableName);
    products.Open();
    std::unique_ptr<TTable> barcodes, packages, descriptions, images, labels, entrance;
    const bool isNew = IsNew();
    int plu = isNew ? 0 : PLU();
    if (!isNew) {
        if (!products.Locate(products.Fields(PR_PLU).FieldName(), {plu}))
            throw Exception(Translate(QStringLiteral("Product %1 is not in the product table any more.")).arg(plu));
        // The record number is taken afresh by looking up the product number, as the row need not
        // be where it was when the product was read.
        Product.RecNo = products.RecNo();
    }
    // What can be known without a key is checked before one is taken.
    CheckBarcodes(products, plu);

    // True while a generated number has been neither accepted nor cancelled; the handler at the
    // end uses it to decide whether CancelKey is due.
    bool keyOutstanding = false;
    if (isNew) {
        plu = keys().GenerateKey(KG_PRODUCT_ID);
        keyOutstanding = true;
        // A counter left behind the table must not give a number a product already has.
        for (int tries = 0; products.Locate(products.Fields(PR_PLU).FieldName(), {plu}); ++tries) {
            // A number already in use is accepted, not cancelled, so that the generator moves past
            // it: if 57 and 58 are taken, the third round gets 59. The loop gives up when the
            // 1001st number is taken too.
            keys().AcceptKey(plu);
            keyOutstanding = false;
            if (tries == 1000)
                throw Exception(Translate(QStringLiteral("No free product number")));
            plu = keys().GenerateKey(KG_PRODUCT_ID);
            keyOutstanding = true;
        }
    }
    try {
        TRowChange change(QStringLiteral("product %1").arg(plu));

        // New packages take their IDs when the first row that needs one is handed to the change.
        std::map<int, int> packageIDs;
        // Real IDs pass through unchanged. The first placeholder draws IDs for all new packages at
        // once, so a package may contain one that stands later in the list: -1 and -2 might become
        // 310 and 311 whichever is asked for first. The Complete functions hold references to this
        // lambda and to `keys`, so change.Write has to run while both are in scope.
        auto realPackage = [this, &keys, &packageIDs](int id) {
            if (id >= 0)
                return id;
            if (packageIDs.empty())
                for (const TPackage *package : ItemsOf(*Packages)) {
                    if (package->ID >= 0)
                        continue;
                    const int real = keys().GetNewID(KG_PACKAGE_ID);
                    // An ID of 0 means that none could be had. It is given up before the throw,
                    // and the whole save ends here.
                    if (real == 0 || !keys().AcceptNewKey()) {
                        keys().CancelKey();
                        throw Exception(QStringLiteral("No new ID could be had for the package %1.").arg(package->Name));
                    }
                    packageIDs[package->ID] = real;
                }
            const auto found = packageIDs.find(id);
            // A placeholder whose package has since been removed from the list ends up as 0.
            return found != packageIDs.end() ? found->second : 0;
        };

        // The table is opened only if there is something to plan. For a new product a non-empty
        // list is enough, for a stored one the list must differ from the snapshot.
        if (HasPackages && (isNew ? Packages->Count() > 0 : ListDiffers(FLoadedPackages, ItemsOf(*Packages), &SamePackage))) {
            packages = OpenForChange(FPlaces.RetailPath, PackageTableName);
            TTable &table = *packages;
            auto row = [&](const TPackage &package) {
                TItemRow item;
                item.RecNo = package.RecNo;
                item.What = Translate(QStringLiteral("The package %1 of product %2")).arg(package.Name).arg(plu);
                TRowBuilder values(table);
                values.At(PP_PLU, plu).At(PP_NAME, package.Name).At(PP_QTY, package.Qty).At(PP_IQTY, package.ItemsQty);
                values.At(PP_CONTAIN, package.Contain).At(PP_WIDTH, QVariant::fromValue(package.Width));
                values.At(PP_HEIGHT, QVariant::fromValue(package.Height)).At(PP_DEPTH, QVariant::fromValue(package.Depth));
                values.At(PP_WEIGHT, QVariant::fromValue(package.Weight));
                if (PackageDefaultField)
                    values.At(PP_DEF, package.Default);
                if (PackageNotOrderableField)
                    values.At(PP_NOTORDER, package.NotOrderable);
                // Only new rows get these columns, so an edit leaves the stored ID, package ID and
                // level alone. The ID written here is the placeholder, which Complete replaces.
                if (package.RecNo == 0)
                    values.At(PP_ID, int(package.ID)).At(PP_PACKAGEID, 0).At(PP_LEVEL, 0);
                item.Values = values.Values();
                // Copied by value because Complete is run later, when the `package` parameter is
                // no longer in scope.
                const int id = package.ID, contain = package.Contain;
                item.Complete = [&realPackage, id, contain](TTable &t) {
                    if (id < 0)
                        t.Fields(PP_ID).SetAsInteger(realPackage(id));
                    // The contained package may be new as well; its placeholder is resolved
                    // through the same map.
                    if (contain < 0)
                        t.Fields(PP_CONTAIN).SetAsInteger(realPackage(contain));
                };
                return item;
            };
            PlanList(change, table, FLoadedPackages, ItemsOf(*Packages), row);
        }

        if (HasBarcodes && (isNew ? Barcodes.Count() > 0 : ListDiffers(FLoadedBarcodes, ItemsOf(Barcodes), &SameBarcode))) {
            barcodes = OpenForChange(FPlaces.RetailPath, BarcodeTableName);
            TTable &table = *barcodes;
            const bool hasId = table.FindField(QStringLiteral("ID")) != nullptr;
            auto row = [&](const TBarcode &barcode) {
                TItemRow item;
                item.RecNo = barcode.RecNo;
                item.What = Translate(QStringLiteral("The barcode %1 of product %2")).arg(barcode.Value.trimmed()).arg(plu);
                TRowBuilder values(table);
                // PACKAGEID may still be a negative placeholder at this point; Complete puts in
                // the real ID.
                values.At(SidePluField(table), plu).Set(QStringLiteral("PACKAGEID"), barcode.PackageID);
                values.Set(QStringLiteral("C_BARCODE"), barcode.Value.trimmed()).Set(QStringLiteral("QTY"), barcode.ItemQty);
                item.Values = values.Values();
                const int package = barcode.PackageID;
                const bool stored = barcode.RecNo != 0;
                item.Complete = [&realPackage, &keys, package, stored, hasId](TTable &t) {
                    if (package < 0)
                        t.FieldByName(QStringLiteral("PACKAGEID")).SetAsInteger(realPackage(package));
                    // A stored barcode keeps its ID; only an appended row draws one, and only
                    // where the table has that field.
                    if (!stored && hasId)
                        t.FieldByName(QStringLiteral("ID")).SetAsInteger(keys().GetNewID(BarcodeTableName, QStringLiteral("RetailDir")));
                };
                return item;
            };
            PlanList(change, table, FLoadedBarcodes, ItemsOf(Barcodes), row);
        }

        if (HasDescriptions && (isNew ? Descriptions.Count() > 0 : ListDiffers(FLoadedDescriptions, ItemsOf(Descriptions), &SameDescription))) {
            descriptions = OpenForChange(FPlaces.RetailPath, DescriptionTableName);
            TTable &table = *descriptions;
            const bool hasId = table.FindField(QStringLiteral("ID")) != nullptr;
            auto row = [&](const TProductImageDescription &description) {
                TItemRow item;
                item.RecNo = description.RecNo;
                item.What = Translate(QStringLiteral("The description of product %1 in language %2")).arg(plu).arg(description.LID);
                TRowBuilder values(table);
                values.Set(QStringLiteral("N_LANGUAGE"), description.LID).At(SidePluField(table), plu);
                values.Set(QStringLiteral("C_NAME"), description.FName).Set(QStringLiteral("C_LONGNAME"), description.FLongName);
                values.Set(QStringLiteral("M_DESCRIPT"), description.FDescription);
                item.Values = values.Values();
                // As with barcodes, a stored description keeps its ID and gets no Complete.
                if (description.RecNo == 0 && hasId)
                    item.Complete = [&keys](TTable &t) {
                        t.FieldByName(QStringLiteral("ID")).SetAsInteger(keys().GetNewID(DescriptionTableName, QStringLiteral("RetailDir")));
                    };
                return item;
            };
            PlanList(change, table, FLoadedDescriptions, ItemsOf(Descriptions), row);
        }

        // No separate test for a new product is needed: against a snapshot without labels,
        // ListDiffers is true as soon as one label is selected.
        if (HasLabels && ListDiffers(FLoadedLabels, SelectedLabels(Labels), &SameLabel)) {
            labels = OpenForChange(FPlaces.RetailPath, LabelTableName);
            TTable &table = *labels;
            auto row = [&](const TProductLabel &label) {
                TItemRow item;
                item.RecNo = label.RecNo;
                item.What = Translate(QStringLiteral("The label %1 of product %2")).arg(label.Name).arg(plu);
                TRowBuilder values(table);
                values.At(SidePluField(table), plu).Set(QStringLiteral("LABELID"), label.ID).Set(QStringLiteral("LBL_TEXT"), label.TextID);
                values.Set(QStringLiteral("QTYDIVISOR"), label.Divisor).Set(QStringLiteral("FIXEDQTY"), label.FixedQty);
                values.Set(QStringLiteral("USEFIXED"), label.UseFixed);
                item.Values = values.Values();
                return item;
            };
            PlanList(change, table, FLoadedLabels, SelectedLabels(Labels), row);
        }

        if (HasImageOptions) {
            const auto current = ImageValues(Image);
            // Texts count when they hold more than blanks, other values when they are not 0. A
            // product without a picture row whose options are all empty then gets no row.
            const bool anyValue = std::any_of(current.begin(), current.end(), [](const auto &value) {
                return value.second.typeId() == QMetaType::QString ? !value.second.toString().trimmed().isEmpty() : value.second.toInt() != 0;
            });
            if (current != FLoadedImage && (FImageRecNo != 0 || anyValue)) {
                images = OpenForChange(FPlaces.RetailPath, ImageTableName);
                TTable &table = *images;
                auto row = [&](const std::vector<std::pair<QString, QVariant>> &options) {
                    TItemRow item;
                    item.RecNo = FImageRecNo;
                    item.What = Translate(QStringLiteral("The picture options of product %1")).arg(plu);
                    TRowBuilder values(table);
                    values.At(SidePluField(table), plu);
                    for (const auto &[name, value] : options)
                        values.Set(name, value);
                    item.Values = values.Values();
                    return item;
                };
                // Both rows carry FImageRecNo. If it is 0, PlanRows appends the current row and
                // skips the loaded one, as rows numbered 0 are not deleted; otherwise the fields
                // that differ are edited.
                PlanRows(change, table, {row(FLoadedImage)}, {row(current)});
            }
        }

        if (EntranceDue()) {
            entrance = OpenForChange(FPlaces.EntrancePath, EntranceTableName);
            const QString entranceWhat = Translate(QStringLiteral("The entrance definition of product %1")).arg(plu);
            std::vector<TFieldValue> values;
            const int pluField = EntranceRow.IndexOf(QStringLiteral("PLU"));
            const int idField = EntranceRow.IndexOf(QStringLiteral("ID"));
            // A new row takes each field that has a value, defaults included, except the product
            // number, which is added below. A stored row takes just the changed fields.
            for (int i = 0; i < EntranceRow.FieldCount(); ++i)
                if (EntranceRow.RecNo == 0 ? EntranceRow.Value(i).isValid() && i != pluField : EntranceRow.Changed(i))
                    values.push_back({i, EntranceRow.Value(i)});
            if (EntranceRow.RecNo == 0) {
                if (pluField >= 0)
                    values.push_back({pluField, qint64(plu)});
                std::function<void(TTable &)> complete;
                // An ID is drawn only when the table has the field and the definition does not
                // already hold one.
                if (idField >= 0 && !EntranceRow.Value(idField).isValid())
                    complete = [&keys, idField](TTable &t) {
                        t.Fields(idField).SetAsInteger(keys().GetNewID(EntranceTableName, QStringLiteral("EntranceDir")));
                    };
                change.Append(*entrance, std::move(values), entranceWhat, complete);
            } else {
                change.Edit(*entrance, EntranceRow.RecNo, std::move(values), entranceWhat);
            }
        }

        // The product row last: the tills see the product once its side rows are there.
        const bool sideRows = !change.IsEmpty();
        const QString what = Translate(QStringLiteral("Product %1")).arg(plu);
        std::vector<TFieldValue> productValues;
        // For a new product the number is left out here and added below, since Product itself does
        // not hold the one just generated.
        for (int i = 0; i < Product.FieldCount(); ++i)
            if (isNew ? Product.Value(i).isValid() && i != PR_PLU : Product.Changed(i))
                productValues.push_back({i, Product.Value(i)});
        if (isNew)
            productValues.push_back({PR_PLU, qint64(plu)});
        // The change stamp, where the table keeps one as a date and a name.
        const TFieldType changedType = products.Fields(PR_EX_CHANGED).DataType();
        // The stamp is added for stored products too, so a change to nothing but a barcode still
        // edits the product row. Tables with other types in these two fields get no stamp.
        if ((changedType == ftDate || changedType == ftDateTime) && products.Fields(PR_EX_CHANGEBY).DataType() == ftString) {
            const QDateTime now = QDateTime::currentDateTime();
            productValues.push_back({PR_EX_CHANGED, changedType == ftDateTime ? QVariant(now) : QVariant(now.date())});
            // Cut to the width of the field, so a long user name does not overrun it.
            productValues.push_back({PR_EX_CHANGEBY, userName.left(products.Fields(PR_EX_CHANGEBY).Size())});
        }
        if (isNew)
            change.Append(products, std::move(productValues), what);
        else if (!productValues.empty())
            change.Edit(products, Product.RecNo, std::move(productValues), what);

        // Only the change stamp: the side records came out as they were read (text that differed
        // only in blanks the fields do not keep), so there is nothing to write.
        if (!isNew && !sideRows && Product.ChangedFields().isEmpty())
            return plu;
        change.CheckValues();
        // The product's number is taken for good before the side rows take theirs (one number
        // of the generator is outstanding at a time) and before anything is written: a failure
        // from here on leaves a gap, never a number used twice.
        if (keyOutstanding) {
            keys().AcceptKey(plu);
            keyOutstanding = false;
        }
        change.Check();
        change.Write();
    } catch (...) {
        // Reached with the flag set only if the failure came before AcceptKey; the number is then
        // cancelled. The exception goes on to the caller in either case.
        if (keyOutstanding)
            keys().CancelKey();
        throw;
    }
    // What is stored now is what the next change starts from.
    try {
        // Replaces placeholders and zero row numbers by what is now stored. Without this, a second
        // Save on the same object would take the new items as new again and append them twice.
        OpenProduct(plu);
    } catch (const std::exception &e) {
        // Only logged: the data is already written, and an exception here would look to the caller
        // like a failed save.
        Logger()->LogError(QStringLiteral("Product %1 could not be read again after it was saved: %2").arg(plu).arg(QString::fromUtf8(e.what())));
    }
    return plu;
}
