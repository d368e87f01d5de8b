/*
 * Prepares a product list template for printing and hands it the page's filter, the group rows and
 * the optional selection of products. MakeReport calls PrepareReport, which fills a fresh FReport
 * through the callback given to openReport, and then prints or previews that same report. Values
 * the module sets itself go before those of the settings, which serve the template's other
 * variables and later lookups. The lookup and the band filter stay with the report after
 * PrepareReport has returned, so they capture what they need by value.
 */
#include "products/ProdListModule.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ReportOpener.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "platform/report/Report.h"
#include "products/GroupsList.h"
#include "products/GroupsLoader.h"
#include "products/ProductFilter.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSet>
#include <QTreeWidget>
#include <climits>

namespace ProdListModuleDetail {

const QString ProductBand = QStringLiteral("ProductBand");
const QString ProductQuery = QStringLiteral("ProductQuery");

// Restores the cursor however the preparation ends.
struct TWaitCursorScope {
    // Qt stacks override cursors, so each set needs exactly one restore; a copy of this object
    // would restore once too often.
    TWaitCursorScope() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursorScope() { QApplication::restoreOverrideCursor(); }
};

// Walks depth first, a parent's row before its children's. A node without a group adds no row but
// still counts as a level, so its children come at depth + 1; smallest collects the least depth
// that got a row.
void AppendSubtree(TReportMemTable &rows, QTreeWidgetItem *node, int depth, int &smallest)
{
    if (const TGroupData *group = GroupOfNode(node)) {
        rows.AppendRow({GetLongGroupName(node), node->text(0), group->ID(), depth});
        smallest = qMin(smallest, depth);
    }
    for (int i = 0; i < node->childCount(); ++i)
        AppendSubtree(rows, node->child(i), depth + 1, smallest);
}

} // namespace ProdListModuleDetail

TProdListModule::TProdListModule(QWidget *owner)
    : FOwner(owner), FReport(std::make_unique<TReport>())
{
}

TProdListModule::~TProdListModule() = default;

std::shared_ptr<TReportMemTable> TProdListModule::BuildGroupData(TTable &groups, int groupID)
{
    auto rows = std::make_shared<TReportMemTable>(
        QStringList{QStringLiteral("GROUP_NAME"), QStringLiteral("NAME"), QStringLiteral("GROUP_ID"), QStringLiteral("LEVEL")});
    QTreeWidget tree;
    GroupsToTree(&tree, groups);
    tree.sortItems(0, Qt::AscendingOrder);
    QTreeWidgetItem *chosen = groupID != 0 ? GetGroupNode(&tree, groupID) : nullptr;
    int smallest = INT_MAX;
    if (chosen) {
        int depth = 0;
        for (const QTreeWidgetItem *up = chosen->parent(); up; up = up->parent())
            ++depth;
        ProdListModuleDetail::AppendSubtree(*rows, chosen, depth, smallest);
    } else {
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            ProdListModuleDetail::AppendSubtree(*rows, tree.topLevelItem(i), 0, smallest);
    }
    // Shifts the levels so that the topmost row has 0: a chosen group at depth 2 with a child at 3
    // becomes 0 and 1. INT_MAX means that no row was added.
    if (smallest != INT_MAX && smallest > 0) {
        const int level = rows->FieldIndex(QStringLiteral("LEVEL"));
        for (int row = 0; row < rows->RowCount(); ++row)
            rows->SetValue(row, level, rows->Value(row, level).toInt() - smallest);
    }
    ClearGroupsTree(&tree);
    return rows;
}

bool TProdListModule::PrepareReport(const QString &templatePath, const TCustomProductFilter &filter,
                                    const std::optional<QList<int>> &selection)
{
    using namespace ProdListModuleDetail;
    if (!QFileInfo(templatePath).isFile()) {
        MessageBoxes::ShowError(Translate(QStringLiteral("Can not find ")) + templatePath, MessageBoxes::CancelButton);
        return false;
    }
    // Starts after the check for the file, so that the message box above appears without the wait
    // cursor.
    TWaitCursorScope wait;
    // A new report drops the variables, data and band filter of the previous run; a reference
    // taken from ListReport before this is no longer valid.
    FReport = std::make_unique<TReport>();
    TReport &report = *FReport;
    const TDravikData &settings = DravikSettings();
    const QString formName = QFileInfo(templatePath).fileName();
    const QSet<int> chosen = selection ? QSet<int>(selection->cbegin(), selection->cend()) : QSet<int>();
    // An empty selection is not the same as none: it sets the band filter with nothing chosen, so
    // ProductBand prints no product of ProductQuery.
    const bool selected = selection.has_value();
    return openReport(templatePath, report, [&](const QString &, TReport &r) {
        TTable groups;
        groups.SetDatabaseName(settings.DataPath);
        groups.SetTableName(QStringLiteral("GROUPS.DBF"));
        r.SetDataSet(QStringLiteral("GroupsDataset"), BuildGroupData(groups, filter.GroupID));
        const QList<QPair<QString, QVariant>> variables = {
            {QStringLiteral("SHOW_DELETED"), filter.ShowDeleted},
            {QStringLiteral("GROUP_ID"), filter.GroupID},
            {QStringLiteral("ARTICUL_MASK"), filter.ArticulMask},
            {QStringLiteral("FILTER_MAK"), filter.FilterMask},
            {QStringLiteral("NAME_MASK"), filter.NameMask},
            {QStringLiteral("PLU_MASK"), filter.PLUMask},
            {QStringLiteral("PRODUCT_TYPE"), filter.ProductType},
            {QStringLiteral("SUPPLIER_ID"), filter.SupplierID},
        };
        QSet<QString> set;
        for (const auto &[name, value] : variables) {
            r.SetVariable(name, value);
            set.insert(name.toUpper());
        }
        // What the module does not set comes from the template's own Sales.ini section: the
        // template's declared variables here, any other name through the lookup.
        for (const auto &[name, expression] : r.Template().Variables) {
            // Names compare in upper case, so a template's group_id does not replace the GROUP_ID
            // set above. An empty setting leaves the template's own expression in place.
            const QString value = set.contains(name.toUpper()) ? QString() : settings.GetFormSectionValue(formName, name);
            if (!value.isEmpty())
                r.SetVariable(name, value);
        }
        r.SetValueLookup([formName](const QString &name, QVariant &value) {
            const QString found = DravikSettings().GetFormSectionValue(formName, name);
            if (found.isEmpty())
                return false;
            value = found;
            return true;
        });
        if (!selected)
            return;
        // The query may be a data set already or only declared in the template. When neither holds
        // there is no PLU to compare, and ProductBand is printed unfiltered.
        const bool hasProducts = r.DataSet(ProductQuery) != nullptr
                                 || std::any_of(r.Template().Queries.cbegin(), r.Template().Queries.cend(),
                                                [](const TReportQuery &q) { return q.Name.trimmed().compare(ProductQuery, Qt::CaseInsensitive) == 0; });
        TReport *current = &r;
        r.SetBandFilter([current, chosen, hasProducts](const TReportBand &band) {
            // Looks at the row that is current when the band is asked for: with PLUs 5 and 9
            // chosen, a row with N_PLU 7 leaves the band out.
            if (band.Name.compare(ProductBand, Qt::CaseInsensitive) == 0)
                return !hasProducts || chosen.contains(current->CurrentValue(ProductQuery, QStringLiteral("N_PLU")).toInt());
            return band.Kind != TBandKind::MasterData && band.Kind != TBandKind::GroupHeader;
        });
    });
}

bool TProdListModule::MakeReport(const QString &templatePath, const TCustomProductFilter &filter,
                                 const std::optional<QList<int>> &selection, bool print)
{
    if (!PrepareReport(templatePath, filter, selection))
        return false;
    try {
        FReport->PrintOrPreview(print, FOwner);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), QMessageBox::Ok);
        return false;
    }
    return true;
}

QList<TProductListTemplate> ProductListTemplates()
{
    QList<TProductListTemplate> templates;
    // Price.Short.fr3 and Price.Long.fr3 both get the caption Price, and then only Path tells them
    // apart.
    for (const QString &path : DravikSettings().CreateFormsList(QStringLiteral("Products"), QString()))
        templates.append({QFileInfo(path).fileName().section(u'.', 0, 0), path});
    std::sort(templates.begin(), templates.end(), [](const TProductListTemplate &a, const TProductListTemplate &b) {
        return a.Caption.compare(b.Caption, Qt::CaseInsensitive) < 0;
    });
    return templates;
}
