#include "core/DataHelpers.h"

#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "foundation/qDataSources.h"
#include "platform/report/GridPrint.h"
#include "platform/ui/GridView.h"

#include <QAbstractItemView>
#include <algorithm>
#include <QFontMetrics>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QTreeView>

QDate DayOfShift(const QDateTime &moment)
{
    const QDate date = moment.date();
    return moment.time() < DravikSettings().OpenTime ? date.addDays(-1) : date;
}

QDateTime StartShift(const QDateTime &moment)
{
    return QDateTime(DayOfShift(moment), DravikSettings().OpenTime, moment.timeSpec());
}

QString PriceLevelName(int levelID)
{
    const auto &levels = DravikSettings().PriceLevel;
    return levels[std::size_t(levelID >= 1 && levelID <= 8 ? levelID - 1 : 0)];
}

bool CanNavigate(int focused, int count, int direction)
{
    if (count <= 0)
        return false;
    switch (direction) {
    case ndFirst: return focused != 0;
    case ndPrior: return focused > 0;
    case ndNext: return focused >= 0 && focused < count - 1;
    case ndLast: return focused < 0 || focused != count - 1;
    default: return false;
    }
}

namespace DataHelpersDetail {

int RowCount(const QAbstractItemView *view)
{
    return view->model() ? view->model()->rowCount(view->rootIndex()) : 0;
}

int FocusedRow(const QAbstractItemView *view)
{
    const QModelIndex current = view->currentIndex();
    return current.isValid() && current.parent() == view->rootIndex() ? current.row() : -1;
}

} // namespace DataHelpersDetail

bool CanNavigateView(const QAbstractItemView *view, int direction)
{
    return view && CanNavigate(DataHelpersDetail::FocusedRow(view), DataHelpersDetail::RowCount(view), direction);
}

void NavigateView(QAbstractItemView *view, int direction)
{
    if (!view || !view->model())
        return;
    const int focused = DataHelpersDetail::FocusedRow(view);
    const int count = DataHelpersDetail::RowCount(view);
    int row = -1;
    switch (direction) {
    case ndFirst: row = 0; break;
    case ndPrior: row = focused - 1; break;
    case ndNext: row = focused + 1; break;
    case ndLast: row = count - 1; break;
    default: return;
    }
    if (row < 0 || row >= count)
        return;
    const int column = std::max(view->currentIndex().column(), 0);
    view->setCurrentIndex(view->model()->index(row, column, view->rootIndex()));
}

void OfferUserGrouping(TGridView &grid)
{
    QHeaderView *header = grid.TreeView()->header();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(header, &QWidget::customContextMenuRequested, &grid, [&grid, header](const QPoint &at) {
        const int column = header->logicalIndexAt(at);
        std::vector<int> grouped = grid.Rows().GroupColumns();
        QMenu menu(header);
        QAction *group = menu.addAction(Translate(QStringLiteral("Group by this column")));
        group->setEnabled(column >= 0 && std::find(grouped.begin(), grouped.end(), column) == grouped.end());
        QAction *ungroup = menu.addAction(Translate(QStringLiteral("Remove grouping")));
        ungroup->setEnabled(!grouped.empty());
        QAction *chosen = menu.exec(header->mapToGlobal(at));
        if (chosen == group) {
            grid.SetGroupColumn(column, int(grouped.size()));
        } else if (chosen == ungroup) {
            grid.BeginUpdate();
            for (int level : grouped)
                grid.SetGroupColumn(level, -1);
            grid.EndUpdate();
        }
    });
}

void SetupListGrid(QTreeView &grid, QAbstractItemModel *model, int sortColumn)
{
    grid.setRootIsDecorated(false);
    grid.setUniformRowHeights(true);
    grid.setAlternatingRowColors(true);
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid.setModel(model);
    grid.setSortingEnabled(true);
    grid.sortByColumn(sortColumn, Qt::AscendingOrder);
    grid.header()->setSectionsMovable(true);
}

TqObject *FocusedObject(const QAbstractItemView &view, const TqDataSourceEx &source)
{
    const QModelIndex current = view.currentIndex();
    return current.isValid() ? source.GetObject(source.RecordOfRow(current.row())) : nullptr;
}

void FocusObject(QAbstractItemView &view, const TqDataSourceEx &source, const TqObject *object)
{
    const int record = object ? source.GetRecordIndex(object) : -1;
    const int row = record >= 0 ? source.RowOfRecord(record) : -1;
    if (row < 0) {
        view.setCurrentIndex({});
        return;
    }
    const QModelIndex index = source.index(row, 0);
    view.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view.scrollTo(index);
}

void SetupDxPrinterPage(TGridPrintPage &page)
{
    const TDravikData &settings = DravikSettings();
    page.Header = TPrintPageParts{QString(), QString(), settings.CompanyName};
    page.Footer.Left = Translate(QStringLiteral("Printed at")) + QStringLiteral(" [Date & Time Printed] ")
                     + Translate(QStringLiteral("by")) + u' ' + settings.CurrentUserName;
    page.Footer.Centre.clear();
    page.Footer.Right = Translate(QStringLiteral("Page")) + QStringLiteral(" [Page #] ") + Translate(QStringLiteral("from"))
                      + QStringLiteral(" [Total Pages]");
}

void BuildShownGridReport(TReport &report, const QTreeView &grid, const TGridPrintPage &page)
{
    QList<int> columns, widths;
    const QHeaderView *header = grid.header();
    QFont bold = header->font();
    bold.setBold(true);
    const QFontMetrics heading(bold);
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (header->isSectionHidden(column))
            continue;
        columns << column;
        widths << std::max(header->sectionSize(column),
                           heading.horizontalAdvance(grid.model()->headerData(column, Qt::Horizontal).toString()) + 12);
    }
    BuildGridReport(report, *grid.model(), page, columns, widths);
}

void SelectComboData(QComboBox *combo, int value)
{
    combo->setCurrentIndex(qMax(combo->findData(value), 0));
}
