#include "core/ViewLayout.h"

#include "core/ProfileManager.h"
#include "platform/os/Exception.h"
#include "foundation/logging.h"
#include "platform/ui/GridView.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

namespace {

// Lives as a child of its view. What the user changed is taken as it happens, so that it can be
// written after the columns (or the view's header) are already gone.
class TViewLayoutKeeper : public QObject {
public:
    explicit TViewLayoutKeeper(QAbstractItemView &view) : QObject(&view), FView(&view), FViewName(view.objectName())
    {
        setObjectName(KeeperName());
        view.installEventFilter(this);
        if (QHeaderView *header = ColumnHeader(view)) {
            connect(header, &QHeaderView::sectionMoved, this, &TViewLayoutKeeper::Changed);
            connect(header, &QHeaderView::sectionResized, this, &TViewLayoutKeeper::Changed);
            connect(header, &QHeaderView::sortIndicatorChanged, this, &TViewLayoutKeeper::Changed);
            connect(header, &QHeaderView::sectionCountChanged, this, &TViewLayoutKeeper::ColumnsReplaced);
        }
        // Grouped rows regroup in a reset: a grouping the user changed is taken then.
        if (auto *rows = dynamic_cast<TGroupedGridModel *>(view.model())) {
            FGrouping = rows->GroupColumns();
            connect(rows, &QAbstractItemModel::modelReset, this, [this, rows] {
                if (rows->GroupColumns() != FGrouping) {
                    FGrouping = rows->GroupColumns();
                    Changed();
                }
            });
        }
    }
    ~TViewLayoutKeeper() override { Write(); }

    static QString KeeperName() { return QStringLiteral("TallricViewLayoutKeeper"); }

    // A view hidden with its window (a dialog that is kept for its next use) writes then.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == FView && event->type() == QEvent::Hide)
            Write();
        return false;
    }

    QString Key() const { return FKey; }

    void Keep(const QString &key, std::vector<TProfileManager::TLayoutName> formerNames)
    {
        Write();
        FKey = key;
        FFormerNames = std::move(formerNames);
        Restore();
    }

private:
    void Restore()
    {
        FRestorePending = false;
        if (!FView || FKey.isEmpty())
            return;
        QHeaderView *header = ColumnHeader(*FView);
        if (!header || header->count() == 0)
            return;   // restored when the columns come
        FRestoring = true;
        try {
            std::vector<TProfileManager::TLayoutName> names{{FKey, FViewName}};
            names.insert(names.end(), FFormerNames.begin(), FFormerNames.end());
            ProfileManager()->RestoreFirstViewLayout(names, *FView);
        } catch (const Exception &error) {
            Logger()->Log(error.Message(), ltWarning);
        }
        FRestoring = false;
        FDirty = false;
        if (auto *rows = dynamic_cast<const TGroupedGridModel *>(FView->model()))
            FGrouping = rows->GroupColumns();
    }

    void Changed()
    {
        if (FRestoring || FRestorePending || FKey.isEmpty() || !FView)
            return;
        TViewLayout layout = CaptureViewLayout(*FView);
        if (layout.Columns.empty())
            return;
        FLayout = std::move(layout);
        FDirty = true;
    }

    // The old columns' layout is written before anything of the new set is taken; the new set gets
    // the stored layout when the page has built it.
    void ColumnsReplaced(int, int now)
    {
        if (FRestoring)
            return;
        Write();
        if (now > 0 && !FRestorePending && !FKey.isEmpty()) {
            FRestorePending = true;
            QTimer::singleShot(0, this, [this] { Restore(); });
        }
    }

    void Write()
    {
        if (!FDirty || FKey.isEmpty())
            return;
        FDirty = false;
        try {
            ProfileManager()->SaveViewLayout(FKey, FViewName, FLayout);
        } catch (const Exception &error) {
            Logger()->Log(error.Message(), ltWarning);
        }
    }

    QPointer<QAbstractItemView> FView;
    QString FViewName;   // taken at the start: the file name does not follow a later rename
    QString FKey;
    std::vector<TProfileManager::TLayoutName> FFormerNames;
    TViewLayout FLayout;
    std::vector<int> FGrouping;   // grouped rows: the grouping last seen
    bool FDirty = false;
    bool FRestoring = false;
    bool FRestorePending = false;
};

TViewLayoutKeeper *KeeperOf(const QAbstractItemView &view)
{
    return view.findChild<TViewLayoutKeeper *>(TViewLayoutKeeper::KeeperName(), Qt::FindDirectChildrenOnly);
}

void KeepLayout(QAbstractItemView &view, const QString &key, std::vector<TProfileManager::TLayoutName> formerNames)
{
    TViewLayoutKeeper *keeper = KeeperOf(view);
    if (!keeper)
        keeper = new TViewLayoutKeeper(view);
    keeper->Keep(key, std::move(formerNames));
}

} // namespace

QHeaderView *ColumnHeader(const QAbstractItemView &view)
{
    if (auto *table = qobject_cast<const QTableView *>(&view))
        return table->horizontalHeader();
    if (auto *tree = qobject_cast<const QTreeView *>(&view))
        return tree->header();
    return nullptr;
}

void KeepViewLayout(QAbstractItemView &view, const QString &key, const QStringList &formerKeys)
{
    std::vector<TProfileManager::TLayoutName> names;
    for (const QString &former : formerKeys)
        names.push_back({former, view.objectName()});
    KeepLayout(view, key, std::move(names));
}

void KeepRenamedViewLayout(QAbstractItemView &view, const QString &key, const QString &formerName)
{
    KeepLayout(view, key, {{key, formerName}});
}

void KeepViewLayout(TGridView &grid, const QString &key, const QStringList &formerKeys)
{
    QTreeView &tree = *grid.TreeView();
    tree.setObjectName(grid.objectName());
    // Before the tree had a name, its layout was stored under no name.
    std::vector<TProfileManager::TLayoutName> names;
    for (const QString &former : formerKeys)
        names.push_back({former, tree.objectName()});
    for (const QString &unnamed : QStringList{key} + formerKeys)
        names.push_back({unnamed, QString()});
    KeepLayout(tree, key, std::move(names));
}

QString KeptLayoutKey(const QAbstractItemView &view)
{
    const TViewLayoutKeeper *keeper = KeeperOf(view);
    return keeper ? keeper->Key() : QString();
}
