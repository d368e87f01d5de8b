/*
 * Reads menu templates from Menus.dbf into TMenu objects and writes them back one at a time, with
 * the concept set of each kept under the same ID in Menuvalid.dbf. Load fills FValidList before
 * the template rows, because BeforeLoadItem and AfterLoadItem look the sets up there while the
 * rows are read. SaveObject stages the concept row and the template row in one change, so that
 * they are committed together. The tables are open only during such a call. The grids hold no
 * product values of their own but ask the TMenu, so a change of its products has to be announced
 * with Changed().
 */
#include "menus/MenuTemplates.h"

#include "core/DravikData.h"
#include "foundation/QBits.h"
#include "foundation/classConceptList.h"
#include "foundation/logging.h"
#include "menus/CommonPathProvider.h"
#include "menus/MenuSchema.h"
#include "menus/MenuTables.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "products/ProductsList.h"

#include <optional>

namespace MenuTemplatesDetail {

const QString TemplateTableName = QStringLiteral("Menus.dbf");
const QString ValidityTableName = QStringLiteral("Menuvalid.dbf");
// Positions of a template row: the ID, the name, then the product numbers.
constexpr int FirstProductField = 2;

// Without program data, concepts count as not in use.
bool TemplatesUseConcepts()
{
    const TDravikData *data = DravikData();
    return data && data->UseOfConcepts();
}

// The table is only bound to its file here; Load, FillValidList and SaveObject open it when they
// need it.
std::unique_ptr<TTable> MenuTable(const QString &folder, const QString &name)
{
    auto table = std::make_unique<TTable>();
    MenuTables::Bind(*table, folder, name);
    return table;
}

// Returns the pointer itself by reference, so that MenusList can fill and FreeMenusList can empty
// the same static.
std::unique_ptr<TMenuList> &TheMenusList()
{
    static std::unique_ptr<TMenuList> list;
    return list;
}

} // namespace MenuTemplatesDetail

using namespace MenuTemplatesDetail;

// --- TMenuProductsSource ---

TMenuProductsSource::TMenuProductsSource(const TMenu &menu, QObject *parent) : TqGridModel(parent), FMenu(menu) {}

int TMenuProductsSource::GridRecordCount() const
{
    return int(FMenu.Context().size());
}

// Static because the detail source shows products of changing templates through it too. For a
// product without a pointer, item 1 gives the stored number and item 3, for instance, an empty
// value.
QVariant TMenuProductsSource::ProductValue(const TMenu &menu, int record, int item)
{
    if (record < 0 || record >= int(menu.Context().size()))
        return {};
    const TMenuProduct &product = menu.Context()[size_t(record)];
    if (product.Product)
        return product.Product->GetValue(item);
    return item == 1 ? QVariant(product.PLU) : QVariant();
}

// --- TMenu ---

TMenu::TMenu() : FConceptValidity(ConceptSetFromHex(QString(), ConceptList().MaxConceptId())) {}

TMenu::~TMenu() = default;

// A null product is ignored; the same product added twice takes two places. An existing grid is
// not told, so the caller has to call Changed().
void TMenu::AddProduct(TProductInfo *product)
{
    if (product)
        FContext.push_back({product->PLU(), product});
}

// The grid keeps a reference to this template, which therefore owns it.
TMenuProductsSource &TMenu::DataSourcs()
{
    if (!FDataSource) {
        FDataSource = std::make_unique<TMenuProductsSource>(*this);
        FDataSource->Changed();
    }
    return *FDataSource;
}

// The product pointers are copied, not the products. A grid is told only if there is one; none is
// made for the copy.
void TMenu::Assign(const TMenu &source)
{
    FName = source.FName;
    FContext = source.FContext;
    if (FDataSource)
        FDataSource->Changed();
}

bool TMenu::GetContent(QList<TProductInfo *> &list) const
{
    list.clear();
    for (const TMenuProduct &product : FContext)
        if (product.Product)
            list.append(product.Product);
    return !list.isEmpty();
}

QVariant TMenu::GetValue(int) const
{
    return FName;
}

// Fields are taken by position. Product fields holding 12, 40, 0, 7 give the products 12 and 40;
// the 7 after the gap is not read.
void TMenu::LoadFromDataSet(TTable &dataSet)
{
    SetID(dataSet.Fields(0).AsInteger());
    FName = dataSet.Fields(1).AsString();
    FContext.clear();
    TProductsList *products = ProductsList();
    for (int f = FirstProductField; f < dataSet.FieldCount(); ++f) {
        int plu = 0;
        try {
            plu = dataSet.Fields(f).AsInteger();
        } catch (const Exception &) {
            break;
        }
        if (plu == 0)
            break;
        FContext.push_back({plu, products ? products->SeekProduct(plu) : nullptr});
    }
    if (FDataSource)
        FDataSource->Changed();
}

void TMenu::SaveToDataSet(TTable &dataSet)
{
    // The count is checked before the first field is set, so a template that is too long leaves
    // the row untouched. A table of 12 fields has room for 10 products.
    const int columns = dataSet.FieldCount() - FirstProductField;
    if (int(FContext.size()) > columns)
        throw EMenuTableError(CanNotText(QStringLiteral("save the menu template \"%1\"").arg(FName),
                                         QStringLiteral("A template holds at most %1 products; this one has %2.\nTable: %3")
                                             .arg(std::max(columns, 0))
                                             .arg(FContext.size())
                                             .arg(dataSet.FullPath())));
    dataSet.Fields(0).SetAsInteger(ID());
    SetFittingText(dataSet, dataSet.Fields(1).FieldName(), FName);
    // Every product column is written, because numbers left from a longer content would be read
    // back as products. With 5 columns, the products 12 and 40 are stored as 12, 40, 0, 0, 0.
    for (int c = 0; c < columns; ++c)
        dataSet.Fields(FirstProductField + c).SetAsInteger(c < int(FContext.size()) ? FContext[size_t(c)].PLU : 0);
}

// --- TMenuDataSource ---

TMenuDataSource::TMenuDataSource(TMenuList &list, QObject *parent) : TqDataSource(&list, parent) {}

bool TMenuDataSource::GetDetailHasChildren(int record) const
{
    const auto *menu = dynamic_cast<const TMenu *>(GetItem(record));
    return menu && !menu->Context().empty();
}

// --- TMenuDetailDataSource ---

TMenuDetailDataSource::TMenuDetailDataSource(TMenuList &list, QObject *parent) : TqDataSource(&list, parent) {}

void TMenuDetailDataSource::SetMasterRecordIndex(int record)
{
    // The row number changes inside the reset, together with the rows that depend on it.
    ResetRows([&] { FMasterRecord = record; });
}

// The master row is a mere position and the list may have become shorter since it was set, so it
// is checked at each use.
TMenu *TMenuDetailDataSource::MasterMenu() const
{
    const TqObjectList *list = ObjectList();
    if (!list || FMasterRecord < 0 || FMasterRecord >= list->RecordCount())
        return nullptr;
    return dynamic_cast<TMenu *>(list->GetObject(FMasterRecord));
}

int TMenuDetailDataSource::GetRecordCount() const
{
    const TMenu *menu = MasterMenu();
    return menu ? int(menu->Context().size()) : 0;
}

QVariant TMenuDetailDataSource::GetValue(int record, int item) const
{
    const TMenu *menu = MasterMenu();
    return menu ? TMenuProductsSource::ProductValue(*menu, record, item) : QVariant();
}

// --- TMenuList ---

TMenuList::TMenuList(const QString &folder)
    : TqDBObjectList(ItemClassOf<TMenu>()), FFolder(folder), FTable(MenuTable(folder, TemplateTableName))
{
    SetDataSet(FTable.get());
    FDataSource = std::make_unique<TMenuDataSource>(*this);
    FDetailSource = std::make_unique<TMenuDetailDataSource>(*this);
}

TMenuList::~TMenuList()
{
    // Both sources refer to this list, so they go before its items are cleared.
    FDetailSource.reset();
    FDataSource.reset();
    Clear();
}

// The result is false in each case, so that a caller can report and return in one statement.
bool TMenuList::Fail(const QString &error)
{
    FLastError = error;
    Logger()->LogError(error);
    return false;
}

void TMenuList::FillValidList()
{
    FValidList.clear();
    if (!TemplatesUseConcepts() || !MenuTables::Exists(FFolder, ValidityTableName))
        return;
    auto table = MenuTable(FFolder, ValidityTableName);
    try {
        MenuTables::Open(*table, true);
        TField &id = table->FieldByName(QStringLiteral("ID"));
        TField &concepts = table->FieldByName(QStringLiteral("CNCPTVALID"));
        for (table->First(); !table->Eof(); table->Next())
            FValidList.insert(id.AsInteger(), concepts.AsString());
    } catch (const Exception &error) {
        // A partly read map would give some templates their concepts and others none, so it is
        // emptied. Load goes on to the templates regardless; its result therefore speaks for
        // Menus.dbf only.
        FValidList.clear();
        Fail(MenuTables::ErrorText(QStringLiteral("read the concepts of the menu templates"), *table, error));
    }
}

bool TMenuList::Load()
{
    FillValidList();
    if (FTable->Active())
        FTable->Close();
    try {
        MenuTables::Open(*FTable, true);
        const bool loaded = LoadFromDataSet(*FTable);
        FTable->Close();
        return loaded;
    } catch (const Exception &error) {
        if (FTable->Active())
            FTable->Close();
        // Drops rows read before the error, so that a failed load leaves no partial list.
        Clear();
        return Fail(MenuTables::ErrorText(QStringLiteral("read the menu templates"), *FTable, error));
    }
}

// The object is not filled yet, so the filter is judged by the ID in the row and the stored set.
// With the filter on concepts 1 and 3 (bits 0 and 2), a template valid for 2 and 3 passes through
// bit 2.
bool TMenuList::BeforeLoadItem(TTable &dataSet)
{
    if (!FFilter || !TemplatesUseConcepts() || FFilter->AllConceptsSelected)
        return true;
    const auto set = ConceptSetFromHex(FValidList.value(dataSet.Fields(0).AsInteger()), ConceptList().MaxConceptId());
    if (set->BitsAnd(FFilter->ConceptsFilter()))
        return true;
    return FFilter->InclNotConn2Concept && set->GetNoBitsSet(ConceptList().ConceptIdBitMask);
}

bool TMenuList::AfterLoadItem(TTable &, TqObject *object)
{
    // The cast relies on the list being constructed with TMenu as its item class. A template
    // without a stored set keeps the one from its constructor.
    auto *menu = static_cast<TMenu *>(object);
    if (TemplatesUseConcepts() && FValidList.contains(menu->ID())) {
        menu->ConceptValidity().Reset(0);
        menu->ConceptValidity().SetAsHexString(FValidList.value(menu->ID()));
    }
    return true;
}

bool TMenuList::SaveObject(TMenu &menu)
{
    const QString action = QStringLiteral("save the menu template \"%1\"").arg(menu.Name());
    // Kept to undo a new number if the save fails; otherwise the next try would take the template
    // for a numbered one.
    const int oldID = menu.ID();
    const QString hex = menu.ConceptValidity().GetAsHexString();
    std::unique_ptr<TTable> validity;
    if (TemplatesUseConcepts()) {
        if (MenuTables::Exists(FFolder, ValidityTableName))
            validity = MenuTable(FFolder, ValidityTableName);
        else
            Logger()->LogError(CanNotText(QStringLiteral("save the concepts of the menu template \"%1\"").arg(menu.Name()),
                                          QStringLiteral("The table %1 is missing.").arg(ValidityTableName)));
    }
    // Follows the table being worked on, so that the error text names the right file.
    TTable *failed = FTable.get();
    try {
        if (FTable->Active())
            FTable->Close();
        MenuTables::Open(*FTable);
        // The template row and its concept row are one change, the template row last. A new ID
        // is the highest + 1 under the table lock, held until it is written.
        std::optional<MenuTables::TTableLock> numbering;
        const bool stored = menu.ID() > 0 && FTable->Locate(QStringLiteral("ID"), {menu.ID()});
        // A template with an ID whose row is gone is appended under the lock as well, but keeps
        // its number.
        if (!stored) {
            numbering.emplace(*FTable);
            if (menu.ID() <= 0)
                menu.SetID(MenuTables::NextId(*FTable, FTable->Fields(0).FieldName()));
        }
        TTableChange change(QStringLiteral("menu template %1").arg(menu.ID()));
        if (validity) {
            failed = validity.get();
            MenuTables::Open(*validity);
            MenuTables::StageConcept(*validity, menu.ID(), hex, change);
            failed = FTable.get();
        }
        if (stored && FTable->Locate(QStringLiteral("ID"), {menu.ID()}))
            FTable->Edit();
        else
            FTable->Append();
        StageOrCancel(*FTable, change, [&] { menu.SaveToDataSet(*FTable); });
        change.Commit();
        // The lock is given up only after the commit; an exception releases it by leaving the
        // block.
        numbering.reset();
        FTable->Close();
    } catch (const Exception &error) {
        if (FTable->Active())
            FTable->Close();
        menu.SetID(oldID);
        return Fail(MenuTables::ErrorText(action, *failed, error));
    }
    // Keeps GetMenuValidity in step with the saved template without another load.
    FValidList.insert(menu.ID(), hex);
    return true;
}

// Clearing destroys the templates, so TMenu pointers taken earlier must not be used afterwards.
void TMenuList::SetFilter(const TMenuFilter *filter)
{
    Clear();
    FFilter = CopyMenuFilter(filter);
    Load();
}

// True only says that the template exists: its list may still be empty. For a bad index `list` is
// left as it was.
bool TMenuList::GetContent(int index, QList<TProductInfo *> &list) const
{
    if (index < 0 || index >= Count())
        return false;
    Menus(index)->GetContent(list);
    return true;
}

// A failed first load still leaves a list, empty and with LastError() set; later calls return it
// without loading again.
TMenuList *MenusList()
{
    std::unique_ptr<TMenuList> &list = TheMenusList();
    if (!list) {
        list = std::make_unique<TMenuList>(CommonPathProvider().GetDoduZadodDir());
        list->Load();
    }
    return list.get();
}

// Pointers and models over the old list must be gone by then. The next MenusList() call makes and
// loads a new one.
void FreeMenusList()
{
    TheMenusList().reset();
}
