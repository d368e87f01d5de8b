#include "products/ProductSelections.h"

#include "core/DravikData.h"
#include "platform/db/Table.h"

#include <QGuiApplication>
#include <algorithm>
#include <array>
#include <memory>

namespace {

std::array<std::unique_ptr<TSelectorList>, 8> TheSelectorLists;
const char *const SelectorTables[8] = {"Brands.DBF", "Departs.DBF", "Category.DBF", "Vareity.DBF",
                                       "Selector1.DBF", "Selector2.DBF", "Selector3.DBF", "Selector4.DBF"};

} // namespace

bool TSelectorList::LoadFromTable(const QString &folder, const QString &tableName)
{
    Entries.clear();
    try {
        TTable table;
        table.SetDatabaseName(folder);
        table.SetTableName(tableName);
        table.SetReadOnly(true);
        table.Open();
        TField *text = table.FindField(QStringLiteral("DESCRIPT"));
        TField *id = table.FindField(QStringLiteral("ID"));
        for (table.First(); text && id && !table.Eof(); table.Next())
            Entries.push_back({text->AsString().trimmed(), id->AsInteger()});
    } catch (const std::exception &) {
        Entries.clear();
        return false;
    }
    std::stable_sort(Entries.begin(), Entries.end(),
                     [](const TEntry &a, const TEntry &b) { return QString::localeAwareCompare(a.Text, b.Text) < 0; });
    return true;
}

TSelectorList *SelectorList(int selectorType)
{
    return selectorType >= 1 && selectorType <= 8 ? TheSelectorLists[size_t(selectorType - 1)].get() : nullptr;
}

void CreateProductSelections()
{
    if (TheSelectorLists[0])
        return;
    const bool gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    TDravikData *data = DravikData();
    const QString folder = data ? data->RetailPath : QString();
    for (int i = 0; i < 8; ++i) {
        auto list = std::make_unique<TSelectorList>();
        const bool opened = list->LoadFromTable(folder, QLatin1String(SelectorTables[i]));
        // A free selector exists only when it has a caption and its table opens.
        if (i >= 4 && (!opened || !data || data->ProdSelector[size_t(i - 4)].isEmpty()))
            continue;
        TheSelectorLists[size_t(i)] = std::move(list);
    }
    if (gui)
        QGuiApplication::restoreOverrideCursor();
}

void DestroyProductSelections()
{
    for (auto &list : TheSelectorLists)
        list.reset();
}

QString GetSelectorName(const TSelectorList *list, int id)
{
    if (!list || id == 0)
        return QString();
    for (const TSelectorList::TEntry &entry : list->Entries)
        if (entry.ID == id)
            return entry.Text;
    return QString();
}
