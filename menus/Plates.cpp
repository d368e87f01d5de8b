/*
 * Wraps products as kitchen dishes and decides which of them a page shows. The plate list walks
 * the product list, makes a plate for the production products this station may use, and owns the
 * recipes, the picture table and the extra information its plates draw on. A plate starts with a
 * product and a borrowed recipe; LoadValues then goes through the list to fill its information
 * values, picture and recipe text. Headers and information values share one index, so they must be
 * built in the same order. The filter tests the plate's product first and its recipe afterwards.
 */
#include "menus/Plates.h"

#include "core/DataFilters.h"
#include "core/DravikData.h"
#include "core/MoneyHelpers.h"
#include "core/PosList.h"
#include "foundation/Masks.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "foundation/classConceptList.h"
#include "foundation/logging.h"
#include "foundation/qDataSources.h"
#include "menus/Ingredients.h"
#include "menus/MenuTables.h"
#include "menus/ProductExtraInfo.h"
#include "platform/db/Table.h"
#include "products/GroupsList.h"
#include "products/ProductBase.h"
#include "products/ProductFilter.h"
#include "products/ProductSelections.h"
#include "products/ProductsList.h"
#include "products/RtImageLoader.h"

#include <QRegularExpression>
#include <algorithm>

namespace PlatesDetail {

const QString CrLf = QStringLiteral("\r\n");

// `kind` must lie in 1 to 8. The default branch subtracts 5 without a check, so 5 reads
// ProdSelector[0] and 8 reads ProdSelector[3].
QString SelectorTitle(const TDravikData &settings, int kind)
{
    switch (kind) {
    case 1: return settings.BrandTitle;
    case 2: return settings.DepartmentTitle;
    case 3: return settings.CategoryTitle;
    case 4: return settings.VareityTitle;
    default: return settings.ProdSelector[size_t(kind - 5)];
    }
}

QString SelectorName(const TProductInfo &product, int kind)
{
    return GetSelectorName(ProductSelections().List(kind), ProductSelectorValue(product, kind));
}

QString UnitNameOf(int unitID)
{
    return UnitsList(DravikSettings().DataPath)->UnitName(unitID);
}

// Whether this station may use the product when station validity goes with concepts.
bool ValidHere(const TDravikData &settings, int plu)
{
    // With the setting off, station validity plays no part here and the product passes.
    if (!settings.UsePosValidityWithConcepts)
        return true;
    TCustomPosValidity &validity = Validities().ProductValidity();
    // The validity object is shared and works on a current record, so it must be moved to this PLU
    // before GetValid is asked.
    validity.SetCurrentRecordId(plu);
    return validity.GetValid(settings.StationID);
}

} // namespace PlatesDetail

using namespace PlatesDetail;

// ---- TPlate ----

TPlateList *TPlate::List() const
{
    // The cast is unchecked, so a plate may have no other kind of owner than a TPlateList. Without
    // an owner the result is null, which callers test for.
    return static_cast<TPlateList *>(Owner());
}

// Leaves FLoaded and the values already read as they are. Whoever gives a loaded plate a new or
// refreshed product must follow with LoadValues(true), or the card keeps the old values.
void TPlate::SetProduct(TProductInfo *product)
{
    FProduct = product;
    SetID(product ? product->PLU() : 0);
    FIngredients = product && List() ? List()->IngredientList().FindKey(product->PLU()) : nullptr;
}

void TPlate::LoadValues(bool force)
{
    if ((force || !FLoaded) && List())
        List()->LoadValues(*this);
    // Set even when there was no list or no picture, so an unforced call does not read a second
    // time.
    FLoaded = true;
}

QVariant TPlate::GetValue(int valueIndex) const
{
    if (!FProduct)
        return QVariant();
    const TProductInfo &product = *FProduct;
    // The qualified call bypasses virtual dispatch and takes the base product class's own answer
    // for PLU, article and long name.
    if (valueIndex >= 1 && valueIndex <= 3)
        return product.TCustomProductInfo::GetValue(valueIndex);
    // Price numbers start at 1: value 4 gives price 1 and value 11 gives price 8.
    if (valueIndex >= 4 && valueIndex <= 11)
        return QVariant::fromValue(product.GetPrice(valueIndex - 3));
    switch (valueIndex) {
    case 12: return product.VatAccount;
    // Multiplied by 100 for display, so 0.21 becomes 21.
    case 13: return QVariant::fromValue(GetVatPercent(product.VatID) * Money::FromInt(100));
    case 14: return product.SaleAccount;
    case 15: return product.StockInfo ? product.StockInfo->Article : QString();
    case 16: return product.StockInfo ? product.StockInfo->Barcode : QString();
    case 17: return product.ChangeBy;
    default:
        // Maps the value index to a selector kind: 18 gives kind 1 and 25 gives kind 8.
        if (valueIndex >= 18 && valueIndex <= 25)
            return SelectorName(product, valueIndex - 17);
        return QVariant();
    }
}

// Gives a half-open range, `to` excluded. Fewer than four headers all go into column 1; from four
// on, column 1 takes the larger half. Seven headers give 0 to 4 and 4 to 7, while three give 0 to
// 3 and an empty 3 to 3.
void TPlate::ColumnRange(int column, int &from, int &to) const
{
    const int count = List() ? List()->HeaderCount() : 0;
    const int first = count < 4 ? count : (count + 1) / 2;
    from = column == 1 ? 0 : first;
    to = column == 1 ? first : count;
}

QString TPlate::HeaderText(int from, int to) const
{
    if (from >= to)
        return QString();
    QStringList captions;
    for (int i = from; i < to; ++i)
        captions << List()->Headers()[size_t(i)].Caption;
    // One break ends the last caption and one adds a blank line. ValueText ends the same way, so
    // captions and values keep the same number of lines.
    return captions.join(CrLf) + CrLf + CrLf;
}

QString TPlate::ValueText(int from, int to) const
{
    if (from >= to)
        return QString();
    QString text;
    // An empty value still takes its line, otherwise the values below it would slip up beside the
    // wrong captions.
    for (int i = from; i < to; ++i)
        text += GetInfoValue(i) + CrLf;
    return text + CrLf;
}

QString TPlate::GetHeaders1() const
{
    int from = 0, to = 0;
    ColumnRange(1, from, to);
    return HeaderText(from, to);
}

QString TPlate::GetValues1() const
{
    int from = 0, to = 0;
    ColumnRange(1, from, to);
    return ValueText(from, to);
}

QString TPlate::GetHeaders2() const
{
    int from = 0, to = 0;
    ColumnRange(2, from, to);
    return HeaderText(from, to);
}

QString TPlate::GetValues2() const
{
    int from = 0, to = 0;
    ColumnRange(2, from, to);
    return ValueText(from, to);
}

QString TPlate::GetInfoValue(int index) const
{
    // Also covers a plate whose values have not been read yet, when the list of values is still
    // empty.
    if (index < 0 || index >= FInfoValues.size())
        return QString();
    const QVariant &value = FInfoValues.at(index);
    return value.isNull() ? QString() : value.toString();
}

QString TPlate::GetReceptQty() const
{
    // A plate without a recipe counts as a yield of 1.
    const int yield = FIngredients ? FIngredients->Qty : 1;
    const QString unit = FProduct ? UnitNameOf(FProduct->UnitsID) : QString();
    return QStringLiteral("Voor %1 %2").arg(yield).arg(unit);
}

int TPlate::IngredientCount() const
{
    return FIngredients ? FIngredients->Count() : 0;
}

TProductInfo *TPlate::IngredientProduct(int index) const
{
    const TIngredient *ingredient = FIngredients ? FIngredients->Items(index) : nullptr;
    return ingredient ? ingredient->Product() : nullptr;
}

bool TPlate::GetIngredientRec(int index, TIngredientRec &rec) const
{
    // Checked before `rec` is touched, which is what keeps it unchanged when the result is false.
    if (index < 0 || index >= IngredientCount())
        return false;
    const TIngredient &ingredient = *FIngredients->Items(index);
    // An ingredient whose number has no product still gives its PLU, quantities and alternative
    // unit; article, unit and name are then empty.
    const TProductInfo *product = ingredient.Product();
    rec.Plu = ingredient.PLU();
    rec.Article = product ? product->Article : QString();
    rec.Qty = ingredient.Qty;
    rec.UnitName = product ? UnitNameOf(product->UnitsID) : QString();
    rec.LongName = product ? product->LongName : QString();
    rec.NewQty = ingredient.NewQty;
    rec.NewUnitName = UnitNameOf(ingredient.NewUnits);
    return true;
}

QString TPlate::GetIngredient(int index) const
{
    TIngredientRec rec;
    if (!GetIngredientRec(index, rec))
        return QString();
    // Quantity 2, unit kg, name Flour and alternative 4 cups give "2 kg Flour (4 cups)" and a line
    // break.
    return QStringLiteral("%1 %2 %3 (%4 %5)").arg(rec.Qty).arg(rec.UnitName, rec.LongName).arg(rec.NewQty).arg(rec.NewUnitName) + CrLf;
}

bool TPlate::HasIngredient(int plu) const
{
    return FIngredients && FIngredients->FindIngredient(plu) != nullptr;
}

bool TPlate::HasNotOrderableIngredient() const
{
    // When the product's owner is not a products list, orderability can not be asked and any stock
    // ingredient counts as not orderable.
    const auto *products = FProduct ? dynamic_cast<const TProductsList *>(FProduct->Owner()) : nullptr;
    for (int i = 0; i < IngredientCount(); ++i) {
        TProductInfo *product = IngredientProduct(i);
        if (product && product->StockProduct && !(products && products->IsProductOrderable(product)))
            return true;
    }
    return false;
}

// ---- TPlateList ----

TPlateList::TPlateList()
    : TqObjectList(ItemClassOf<TPlate>()), FProducts(*ProductsList())
{
    const TDravikData &settings = DravikSettings();
    Build(settings.RetailPath, settings.DataPath);
}

// Keeps a reference to `products`, which must therefore outlive this list.
TPlateList::TPlateList(TProductsList &products, const QString &retailFolder, const QString &dataFolder)
    : TqObjectList(ItemClassOf<TPlate>()), FProducts(products)
{
    Build(retailFolder, dataFolder);
}

TPlateList::~TPlateList()
{
    // The data source lets go of the list before the plates are freed.
    FDataSource.reset();
}

// The order matters: the headers are counted from the extra information, and LoadData looks up
// each plate's recipe, so both sources must exist before those steps.
void TPlateList::Build(const QString &retailFolder, const QString &dataFolder)
{
    FRetailFolder = retailFolder;
    FDataFolder = dataFolder;
    FImageTable = std::make_unique<TTable>();
    // Without the file the table stays closed, and LoadValues then skips picture and recipe text.
    if (MenuTables::Exists(retailFolder, QStringLiteral("rtImages.DBF"))) {
        try {
            MenuTables::Bind(*FImageTable, retailFolder, QStringLiteral("rtImages.DBF"));
            FImageTable->SetReadOnly(true);
            FImageTable->Open();
            // LoadValues finds the row by product number, which needs this index to be the active
            // one.
            MenuTables::UseIndex(*FImageTable, QStringLiteral("PLU"));
        } catch (const Exception &error) {
            // A failure is logged and not passed on, since plates are still usable without
            // pictures.
            Logger()->LogError(MenuTables::ErrorText(QStringLiteral("read the dish pictures"), *FImageTable, error));
            if (FImageTable->Active())
                FImageTable->Close();
        }
    }
    FIngredientList = std::make_unique<TIngredientList>(retailFolder, dataFolder);
    FProductExtraInfo = std::make_unique<TProductExtraInfo>(dataFolder);
    LoadValueHeaders();
    FDataSource = std::make_unique<TqDataSource>(this);
    // The grid sorts by the values it shows.
    FDataSource->SetNativeCompare(false);
    LoadData();
}

// "1, 3;x;5" gives 1, 3, 5. Duplicates are kept, and an empty text gives an empty list because its
// single empty word is no number.
QList<int> TPlateList::DecodeIDs(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    QList<int> ids;
    for (const QString &word : text.split(separators)) {
        bool ok = false;
        const int id = word.trimmed().toInt(&ok);
        if (ok)
            ids << id;
    }
    return ids;
}

// Plates store their values by header position, so plates loaded before a rebuild need
// LoadValues(true) to match the new headers.
void TPlateList::LoadValueHeaders()
{
    FHeaders.clear();
    const TDravikData &settings = DravikSettings();
    const QList<int> wanted = DecodeIDs(settings.PlateSelectors);
    // Headers follow the kind number and not the order of the setting: "3,1" still puts kind 1
    // before kind 3. An empty setting asks for every kind, and a kind whose selection list is
    // empty gets no header.
    for (int kind = 1; kind <= 8; ++kind) {
        if (!wanted.isEmpty() && !wanted.contains(kind))
            continue;
        const TSelectionList *names = ProductSelections().List(kind);
        if (names && !names->isEmpty())
            FHeaders.push_back({SelectorTitle(settings, kind), kind, -1});
    }
    // Taken before the extra fields are appended, so it is the count of selector headers and the
    // index of the first extra field.
    FExtraInfoOffset = int(FHeaders.size());
    std::vector<TPlateHeader> extra;
    // Each header remembers the field's own index, since sorting by caption breaks the link
    // between position and field.
    for (int i = 0; i < FProductExtraInfo->Count(); ++i)
        extra.push_back({FProductExtraInfo->GetItems(i)->Name(), 0, i});
    std::stable_sort(extra.begin(), extra.end(), [](const TPlateHeader &a, const TPlateHeader &b) {
        return a.Caption.compare(b.Caption, Qt::CaseInsensitive) < 0;
    });
    FHeaders.insert(FHeaders.end(), extra.begin(), extra.end());
}

// Adds plates without clearing the list first; Build calls it once, as its last step.
void TPlateList::LoadData()
{
    const TDravikData &settings = DravikSettings();
    BeginUpdate();
    for (int i = 0; i < FProducts.Count(); ++i) {
        TProductInfo *product = FProducts.Items(i);
        if (product->Deleted || !ValidHere(settings, product->PLU()))
            continue;
        CreatePlate(product);
    }
    EndUpdate();
}

// Does not look for an existing plate of the same product, so a caller that may meet one asks
// FindPlate first.
TPlate *TPlateList::CreatePlate(TProductInfo *product)
{
    if (!product || !product->IsProduction())
        return nullptr;
    auto item = CreateItem();
    // The pointer is taken before the item is moved into the list, which then owns the plate.
    auto *plate = static_cast<TPlate *>(item.get());
    // With its product before it joins the list, so that a selection set on the list can take it.
    plate->SetProduct(product);
    Add(std::move(item));
    return plate;
}

void TPlateList::LoadValues(TPlate &plate)
{
    // Emptied first, so that an early return below leaves blanks and not the values of an earlier
    // load.
    plate.FInfoValues.clear();
    plate.FPicture = QImage();
    plate.FRecept.clear();
    if (!plate.FProduct)
        return;
    const int plu = plate.FProduct->PLU();
    // Moves the extra information to this product; the Value() calls in the loop read from that
    // position.
    FProductExtraInfo->FindProductInfo(plu);
    // Appends exactly one value per header, empty ones included, because GetInfoValue finds a
    // value by its header's index.
    for (const TPlateHeader &header : FHeaders) {
        if (header.Selector > 0)
            plate.FInfoValues << QVariant(SelectorName(*plate.FProduct, header.Selector));
        else
            plate.FInfoValues << FProductExtraInfo->GetItems(header.ExtraField)->Value();
    }
    if (!FImageTable->Active())
        return;
    try {
        // The recipe text is in the same row as the picture, so a dish without a row gets neither.
        if (!FImageTable->FindKey({plu}))
            return;
        QByteArray bytes;
        // The order of the tests matters: decoding is tried only when bytes were found, and the
        // log is written only for a dish not yet noted in FBadPictures.
        if (RtImageLoader(FRetailFolder)->GetRtImage(FImageTable.get(), plu, bytes) && !plate.FPicture.loadFromData(bytes)
            && !FBadPictures.contains(plu)) {
            FBadPictures.insert(plu);
            Logger()->LogError(QStringLiteral("The picture of dish %1 in %2 could not be read; its card prints without it.")
                                   .arg(plu)
                                   .arg(FImageTable->TableName()));
        }
        // The column is optional; a table without it leaves the recipe text empty.
        if (TField *recept = FImageTable->FindField(QStringLiteral("C_RECEPT")))
            plate.FRecept = recept->AsString();
    } catch (const Exception &error) {
        Logger()->LogError(MenuTables::ErrorText(QStringLiteral("read the picture of dish %1").arg(plu), *FImageTable, error));
    }
}

bool TPlateList::ChangeIngredient(const TIngredientExchange &exchange)
{
    return FIngredientList->Change(exchange);
}

// ---- TPlateFilter ----

TPlateFilter::TPlateFilter()
    : FConceptsFilter(std::make_unique<TQBits>(ConceptList().MaxConceptId())), FPlannerFilter(std::make_unique<TQBits>(50))
{
    // Without station filtering there is no item, and IsValid then leaves out the station test.
    const TDravikData *data = DravikData();
    if (data && data->PosFilter && data->PosStations())
        FPosFilterItem = std::make_unique<TPosFilterItem>(data->PosStations()->HiPos(), data->PosStations());
    Reset();
}

TPlateFilter::~TPlateFilter() = default;

// Besides HasIngredient, the concept and planner flags and the station item keep their state; the
// form's FillFilter sets those itself.
void TPlateFilter::Reset()
{
    for (QList<int> &ids : SelectorIDs)
        ids.clear();
    SelectorUsed.fill(false);
    ArticulMask.clear();
    FilterMask.clear();
    NameMask.clear();
    PLUMask.clear();
    GroupID = 0;
    HasNotOrderableIngredient = false;
    FConceptsFilter->Reset(0);
    FPlannerFilter->Reset(0);
}

// Keeps the compiled mask between rows and compiles again only when the mask text differs from the
// last one.
bool TPlateFilter::Matches(TCompiledMask &compiled, const QString &mask, const QString &text)
{
    if (!compiled.Mask || compiled.Text != mask) {
        // Built before the text is stored: if the mask can not be read and this throws, the old
        // mask and its text still belong together.
        compiled.Mask = std::make_unique<TMask>(mask);
        compiled.Text = mask;
    }
    return compiled.Mask->Matches(text);
}

bool TPlateFilter::Accept(TqObject *object)
{
    auto *plate = dynamic_cast<TPlate *>(object);
    if (!plate || !IsValid(plate->Product()))
        return false;
    if (HasNotOrderableIngredient && !plate->HasNotOrderableIngredient())
        return false;
    return HasIngredient == 0 || plate->HasIngredient(HasIngredient);
}

// The tests are joined by "and"; the first that fails rejects the product.
bool TPlateFilter::IsValid(TProductInfo *product)
{
    if (!product)
        return false;
    if (GroupID != 0) {
        TGroupsList *groups = GroupsList();
        // A chosen group also accepts products of the groups below it. Without a groups list
        // nothing can be matched, so the product is rejected.
        if (!groups || !groups->Descent(product->Group, GroupID))
            return false;
    }
    if (!ArticulMask.isEmpty() && !Matches(FArticul, ArticulMask, product->Article))
        return false;
    if (!FilterMask.isEmpty() && !Matches(FFilter, FilterMask, product->FilterString))
        return false;
    if (!NameMask.isEmpty() && !(Matches(FName, NameMask, product->LongName) && Matches(FName, NameMask, product->Name())))
        return false;
    if (!PLUMask.isEmpty() && !Matches(FPLU, PLUMask, QString::number(product->PLU())))
        return false;
    for (int kind = 1; kind <= 8; ++kind) {
        if (!SelectorUsed[size_t(kind - 1)])
            continue;
        const QList<int> &ids = SelectorIDs[size_t(kind - 1)];
        const int value = ProductSelectorValue(*product, kind);
        // With IDs 3 and 7 chosen, value 7 passes and 0 does not. With a selector in use but no
        // IDs, only value 0, no selection, passes.
        if (ids.isEmpty() ? value != 0 : !ids.contains(value))
            return false;
    }
    const TDravikData *data = DravikData();
    if (data && data->UseOfConcepts() && !AllConceptsSelected) {
        const TQBits *valid = product->ConceptsValid.get();
        // One shared concept is enough. A product with no concept set, or with an empty one,
        // passes only when InclNotConn2Concept is on.
        const bool shares = valid && FConceptsFilter->BitsAnd(*valid);
        if (!shares && !(InclNotConn2Concept && (!valid || valid->GetNoBitsSet())))
            return false;
    }
    if (!AllPlannersSelected) {
        // Unlike the concepts, there is no exception for products without planners: once a choice
        // of planners applies, they are rejected.
        const TQBits *planners = product->ShowInPlanner.get();
        if (!planners || !FPlannerFilter->BitsAnd(*planners))
            return false;
    }
    return !FPosFilterItem || FPosFilterItem->Accept(Validities().ProductValidity(), product->PLU());
}
