#include "products/ProductSelections.h"

#include "core/DravikData.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"

#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <memory>

namespace {
const char *const SelectionTables[] = {"Brands.DBF",    "Departs.DBF",   "Category.DBF",  "Vareity.DBF",
                                       "Selector1.DBF", "Selector2.DBF", "Selector3.DBF", "Selector4.DBF"};

void SortSelectionList(TSelectionList &list)
{
    std::stable_sort(list.begin(), list.end(), [](const TSelectionEntry &a, const TSelectionEntry &b) {
        return QString::compare(a.Text, b.Text, Qt::CaseInsensitive) < 0;
    });
}

// Every row's DESCRIPT with its ID, sorted by text; none when the table cannot be read.
std::optional<TSelectionList> ReadSelectionTable(const QString &folder, const QString &name)
{
    TSelectionList list;
    try {
        TTable table;
        table.SetDatabaseName(folder);
        table.SetTableName(name);
        table.SetReadOnly(true);
        table.Open();
        TField *id = table.FindField(QStringLiteral("ID"));
        TField *text = table.FindField(QStringLiteral("DESCRIPT"));
        if (!id || !text)
            return std::nullopt;
        for (table.First(); !table.Eof(); table.Next())
            list.append({text->AsString().trimmed(), id->AsInteger()});
    } catch (const Exception &error) {
        Logger()->Log(QStringLiteral("%1: %2").arg(name, error.Message()), ltWarning);
        return std::nullopt;
    }
    SortSelectionList(list);
    return list;
}
} // namespace

void TProductSelections::Load(const QString &retailPath, const std::array<QString, 4> &selectorNames)
{
    for (int kind = 1; kind <= 8; ++kind) {
        const bool freeSelector = kind > 4;
        if (freeSelector && selectorNames[size_t(kind - 5)].isEmpty()) {
            FLists[size_t(kind - 1)].reset();
            continue;
        }
        std::optional<TSelectionList> list = ReadSelectionTable(retailPath, QString::fromLatin1(SelectionTables[kind - 1]));
        if (!list && !freeSelector)
            list.emplace();
        FLists[size_t(kind - 1)] = std::move(list);
    }
}

const TSelectionList *TProductSelections::List(int kind) const
{
    if (kind < 1 || kind > 8 || !FLists[size_t(kind - 1)])
        return nullptr;
    return &*FLists[size_t(kind - 1)];
}

void TProductSelections::SetList(int kind, TSelectionList list)
{
    if (kind >= 1 && kind <= 8)
        FLists[size_t(kind - 1)] = std::move(list);
}

namespace {
std::unique_ptr<TProductSelections> TheSelections;
} // namespace

void CreateProductSelections()
{
    if (TheSelections)
        return;
    auto loaded = std::make_unique<TProductSelections>();
    const TDravikData &settings = DravikSettings();
    // Readers without a window (reports, tools) load the lists too: no cursor there.
    const bool gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    loaded->Load(settings.RetailPath, settings.ProdSelector);
    if (gui)
        QGuiApplication::restoreOverrideCursor();
    TheSelections = std::move(loaded);
}

QString SelectorTableName(int kind)
{
    return kind >= 1 && kind <= 8 ? QString::fromLatin1(SelectionTables[kind - 1]) : QString();
}

bool SetSelectorDescription(int kind, int id, const QString &text)
{
    CreateProductSelections();
    const TSelectionList *present = TheSelections->List(kind);
    if (!present || text.isEmpty())
        return false;
    TSelectionList list = *present;
    const auto entry = std::find_if(list.begin(), list.end(), [id](const TSelectionEntry &e) { return e.ID == id; });
    if (entry == list.end())
        list.append({text, id});
    else if (entry->Text != text)
        entry->Text = text;
    else
        return false;
    SortSelectionList(list);
    TheSelections->SetList(kind, std::move(list));
    return true;
}

void DestroyProductSelections()
{
    TheSelections.reset();
}

const TProductSelections &ProductSelections()
{
    CreateProductSelections();
    return *TheSelections;
}

const TSelectionList *BrandList() { return ProductSelections().List(1); }
const TSelectionList *DepartmentList() { return ProductSelections().List(2); }
const TSelectionList *CategoryList() { return ProductSelections().List(3); }
const TSelectionList *VareityList() { return ProductSelections().List(4); }
const TSelectionList *Selector1List() { return ProductSelections().List(5); }
const TSelectionList *Selector2List() { return ProductSelections().List(6); }
const TSelectionList *Selector3List() { return ProductSelections().List(7); }
const TSelectionList *Selector4List() { return ProductSelections().List(8); }

QString GetSelectorName(const TSelectionList *list, int id)
{
    if (!list || id == 0)
        return QString();
    for (const TSelectionEntry &entry : *list)
        if (entry.ID == id)
            return entry.Text;
    return QString();
}
