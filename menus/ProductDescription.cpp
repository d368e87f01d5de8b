/*
 * Keeps the product texts of one language at a time in memory, to be looked up by product number.
 * Construction reads just the language list; translations are read once SetLanguageID picks a
 * number other than the current one, which starts at -1. LoadLocalizedDescr then replaces the
 * whole list with one entry per product, and both getters search it through Entry, handing back
 * the caller's own text when there is no entry.
 */
#include "menus/ProductDescription.h"

#include "core/DravikData.h"
#include "foundation/logging.h"
#include "menus/MenuTables.h"
#include "platform/db/Table.h"


namespace ProductDescriptionDetail {

// A missing column reads as an empty text, so a table with fewer columns still loads.
QString Text(TTable &table, const char *name)
{
    TField *field = table.FindField(QString::fromLatin1(name));
    return field ? field->AsString().trimmed() : QString();
}

} // namespace ProductDescriptionDetail

using namespace ProductDescriptionDetail;

// The retail folder falls back to the data folder when it is not set; without a data module both
// paths are empty.
TProductDescription::TProductDescription()
    : TProductDescription(DravikData() ? DravikData()->ClientsPath : QString(),
                          DravikData() ? (DravikData()->RetailPath.isEmpty() ? DravikData()->DataPath : DravikData()->RetailPath)
                                       : QString())
{
}

TProductDescription::TProductDescription(const QString &clientPath, const QString &retailPath)
    : TqObjectList(ItemClassOf<TDescriptObject>()), FClientPath(clientPath), FRetailPath(retailPath)
{
    LoadLanguages();
}

TProductDescription::~TProductDescription()
{
    Clear();
}

void TProductDescription::LoadLanguages()
{
    // Names and language objects are filled in step, so an index into Languages() fits Language()
    // too.
    FLanguageNames.clear();
    FLanguages.clear();
    const QString action = QStringLiteral("read the languages");
    TTable table;
    if (!MenuTables::OpenForeign(table, FClientPath, QStringLiteral("language.db"), action))
        return;
    try {
        for (table.First(); !table.Eof(); table.Next()) {
            auto language = std::make_unique<TDescriptObject>();
            TField *id = table.FindField(QStringLiteral("ID"));
            language->SetID(id && !id->IsNull() ? id->AsInteger() : 0);
            language->SetName(Text(table, "NAME"));
            FLanguageNames << language->Name();
            FLanguages.push_back(std::move(language));
        }
    } catch (const Exception &error) {
        // The languages read before the damage stay offered.
        Logger()->LogError(MenuTables::ErrorText(action, table, error));
    }
}

const TDescriptObject *TProductDescription::Language(int index) const
{
    // An index outside the list, such as the -1 of a chooser without a selection, gives null.
    return index >= 0 && index < int(FLanguages.size()) ? FLanguages[size_t(index)].get() : nullptr;
}

void TProductDescription::SetLanguageID(int value)
{
    // Choosing the same language again does not reread the table; a direct call of
    // LoadLocalizedDescr does.
    if (value == FLanguageID)
        return;
    FLanguageID = value;
    LoadLocalizedDescr();
}

void TProductDescription::LoadLocalizedDescr()
{
    BeginUpdate();
    // Emptied before the table is opened, so that a table that can not be opened leaves no texts
    // of the previous language behind.
    Clear();
    const QString action = QStringLiteral("read the product translations");
    TTable table;
    if (MenuTables::OpenForeign(table, FRetailPath, QStringLiteral("rtProdDiscr.dbf"), action)) {
        try {
            TField *language = table.FindField(QStringLiteral("N_LANGUAGE"));
            TField *plu = table.FindField(QStringLiteral("PLU"));
            // Thrown inside the try, so a table without its key columns ends like a damaged one:
            // list emptied, error logged, EndUpdate still reached.
            if (!language || !plu)
                throw Exception(QStringLiteral("The table has no field N_LANGUAGE or PLU."));
            for (table.First(); !table.Eof(); table.Next()) {
                if (language->IsNull() || language->AsInteger() != FLanguageID)
                    continue;
                const int number = plu->AsInteger();
                if (FindKey(number))
                    continue;   // the first row of a product stands
                auto entry = std::make_unique<TDescriptObject>();
                entry->SetID(number);
                entry->SetName(Text(table, "C_NAME"));
                entry->Longname = Text(table, "C_LONGNAME");
                TField *description = table.FindField(QStringLiteral("M_DESCRIPT"));
                // Unlike the two names, the description keeps its leading and trailing blanks.
                entry->Descr = description ? description->AsString() : QString();
                Add(std::move(entry));
            }
        } catch (const Exception &error) {
            // No half-read language: every product falls back to its own texts.
            Clear();
            Logger()->LogError(MenuTables::ErrorText(action, table, error));
        }
    }
    EndUpdate();
}

TDescriptObject *TProductDescription::Entry(int plu)
{
    // A negative language number means that none is chosen, and every product then keeps its
    // default text.
    return FLanguageID < 0 ? nullptr : static_cast<TDescriptObject *>(FindKey(plu));
}

QString TProductDescription::GetLocalizedProductName(int plu, const QString &defaultDescr)
{
    const TDescriptObject *entry = Entry(plu);
    return entry ? entry->Longname : defaultDescr;
}

QString TProductDescription::GetLocalizedProductDescription(int plu, const QString &defaultDescr)
{
    const TDescriptObject *entry = Entry(plu);
    return entry ? entry->Descr : defaultDescr;
}
