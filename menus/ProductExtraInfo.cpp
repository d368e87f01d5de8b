/*
 * Loads the definitions of the extra product fields once, then fetches the values of one product
 * at a time from a second table. The constructor reads the definitions, builds two upper-case
 * lookup maps over them and opens the value table, which stays open for later searches.
 * FindProductInfo has to run before values are read: it stores the product's values in the shared
 * field items, where GetFieldValueByName finds them until the next lookup overwrites them. The
 * maps and the cached column pointers own nothing, so they depend on the list and the open table.
 */
#include "menus/ProductExtraInfo.h"

#include "core/DravikData.h"
#include "foundation/logging.h"
#include "menus/MenuTables.h"
#include "platform/db/Table.h"


namespace ProductExtraInfoDetail {

const QString DefinitionTable = QStringLiteral("ProdExtraFields.DBF");
const QString ValueTable = QStringLiteral("ProdExtraInfo.DBF");

// A missing column and a Null both count as 0.
int IntOf(TTable &table, const char *name)
{
    TField *field = table.FindField(QString::fromLatin1(name));
    return field && !field->IsNull() ? field->AsInteger() : 0;
}

QString TextOf(TTable &table, const char *name)
{
    TField *field = table.FindField(QString::fromLatin1(name));
    return field ? field->AsString().trimmed() : QString();
}

// A missing column or a Null counts as false, so a definitions table without L_DELETED has no row
// treated as deleted.
bool FlagOf(TTable &table, const char *name)
{
    TField *field = table.FindField(QString::fromLatin1(name));
    return field && !field->IsNull() && field->AsBoolean();
}

} // namespace ProductExtraInfoDetail

using namespace ProductExtraInfoDetail;

void TExtInfoHeaderItem::LoadFromDataSet(TTable &dataSet)
{
    SetID(IntOf(dataSet, "ID"));
    SetName(TextOf(dataSet, "DESCRIPT"));
    FFieldName = TextOf(dataSet, "FIELDNAME");
    FDataType = IntOf(dataSet, "TYPE");
    FDecimals = IntOf(dataSet, "DECIMALPL");
    FIsAllergen = FlagOf(dataSet, "ISALLERGEN");
}

TProductExtraInfo::TProductExtraInfo() : TProductExtraInfo(DravikData() ? DravikData()->DataPath : QString())
{
}

TProductExtraInfo::TProductExtraInfo(const QString &dataFolder)
    : TqDBObjectList(ItemClassOf<TExtInfoHeaderItem>()), FDefinitions(std::make_unique<TTable>())
{
    // Without a folder the object stays usable: no fields, no value table, and lookups that find
    // nothing.
    if (dataFolder.isEmpty())
        return;
    TTable &table = *FDefinitions;
    const QString action = QStringLiteral("read the product extra information");
    if (!MenuTables::OpenForeign(table, dataFolder, DefinitionTable, action))
        return;
    try {
        LoadFromDataSet(table);
    } catch (const Exception &error) {
        // Fields read before the error are dropped too, which also keeps the value table from
        // being opened below.
        Clear();
        Logger()->LogError(MenuTables::ErrorText(action, table, error));
    }
    // The items hold copies of what they need, so the definitions table need not stay open.
    table.Close();
    // The first definition of a name stands; later ones with the same name are not looked up.
    for (int i = 0; i < Count(); ++i) {
        // Both maps point at items owned by the list. Keys are upper case because the getters
        // convert their argument the same way: "Gluten" is stored and sought as "GLUTEN".
        auto *item = GetItems(i);
        const QString description = item->Name().toUpper();
        const QString column = item->FFieldName.toUpper();
        if (!slSortedList.contains(description))
            slSortedList.insert(description, item);
        if (!column.isEmpty() && !slSortedFieldNameList.contains(column))
            slSortedFieldNameList.insert(column, item);
    }
    if (Count() > 0)
        OpenValueTable(dataFolder);
}

TProductExtraInfo::~TProductExtraInfo()
{
    Clear();
}

bool TProductExtraInfo::BeforeLoadItem(TTable &dataSet)
{
    // Rows flagged as deleted are left out first; the base class decides on the others.
    return !FlagOf(dataSet, "L_DELETED") && TqDBObjectList::BeforeLoadItem(dataSet);
}

void TProductExtraInfo::OpenValueTable(const QString &dataFolder)
{
    auto table = std::make_unique<TTable>();
    const QString action = QStringLiteral("read the product extra information");
    if (!MenuTables::OpenForeign(*table, dataFolder, ValueTable, action))
        return;
    try {
        // The tills' index; a copy made without its index file is searched on the product number.
        bool tagged = false;
        // The tag is selected by the name as the table spells it, since the comparison ignores
        // case.
        for (const QString &tag : table->IndexNames())
            if (tag.compare(QStringLiteral("PLUX"), Qt::CaseInsensitive) == 0) {
                table->SetIndexName(tag);
                tagged = true;
            }
        if (!tagged)
            table->SetIndexFieldNames(QStringLiteral("PLU"));
        // Handed over only after an index is chosen, so a non-null FValSet can be searched at
        // once. On an error the local table is closed with its owner and FValSet stays null.
        FValSet = std::move(table);
    } catch (const Exception &error) {
        Logger()->LogError(MenuTables::ErrorText(action, *table, error));
    }
}

TExtInfoHeaderItem *TProductExtraInfo::GetItems(int index) const
{
    return static_cast<TExtInfoHeaderItem *>(Items(index));
}

bool TProductExtraInfo::HasValueTable() const
{
    return FValSet != nullptr;
}

void TProductExtraInfo::ClearValues()
{
    for (int i = 0; i < Count(); ++i)
        GetItems(i)->FValue = QVariant();
}

bool TProductExtraInfo::FindProductInfo(int plu)
{
    if (!FValSet)
        return false;
    TTable &table = *FValSet;
    try {
        // Searches the index chosen in OpenValueTable, whose key is the product number.
        if (!table.FindKey({plu})) {
            // Without this the values of the product looked up before would still be shown for
            // this one.
            ClearValues();
            return false;
        }
        for (int i = 0; i < Count(); ++i) {
            TExtInfoHeaderItem *item = GetItems(i);
            // The column pointer is kept from the first successful search on. A column the table
            // lacks stays null and gives a Null value.
            if (!item->FField && !item->FFieldName.isEmpty())
                item->FField = table.FindField(item->FFieldName);
            item->FValue = item->FField && !item->FField->IsNull() ? item->FField->AsVariant() : QVariant();
        }
        return true;
    } catch (const Exception &error) {
        // A damaged value table is given up after the first error rather than logged per product.
        Logger()->LogError(MenuTables::ErrorText(QStringLiteral("read the product extra information"), table, error));
        // The column pointers belong to the table, so they are dropped before the table is
        // destroyed.
        for (int i = 0; i < Count(); ++i)
            GetItems(i)->FField = nullptr;
        FValSet.reset();
        ClearValues();
        return false;
    }
}

QVariant TProductExtraInfo::GetFieldValueByName(const QString &fieldName) const
{
    // QMap gives a null pointer for an unknown key, which becomes a Null value here.
    const TExtInfoHeaderItem *item = slSortedList.value(fieldName.toUpper());
    return item ? item->FValue : QVariant();
}

QString TProductExtraInfo::GetFieldDescByFieldName(const QString &fieldName) const
{
    const TExtInfoHeaderItem *item = slSortedFieldNameList.value(fieldName.toUpper());
    return item ? item->Name() : QString();
}
