#include "core/ViewLayout.h"

#include "core/ProfileManager.h"
#include "platform/os/Exception.h"
#include "foundation/logging.h"

#include <QAbstractItemView>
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
        if (QHeaderView *header = ColumnHeader(view)) {
            connect(header, &QHeaderView::sectionMoved, this, &TViewLayoutKeeper::Changed);
            connect(header, &QHeaderView::sectionResized, this, &TViewLayoutKeeper::Changed);
            connect(header, &QHeaderView::sortIndicatorChanged, this, &TViewLayoutKeeper::Changed);
            connect(header, &QHeaderView::sectionCountChanged, this, &TViewLayoutKeeper::ColumnsReplaced);
        }
    }
    ~TViewLayoutKeeper() override { Write(); }

    static QString KeeperName() { return QStringLiteral("TallricViewLayoutKeeper"); }

    QString Key() const { return FKey; }

    void Keep(const QString &key, const QStringList &formerKeys)
    {
        Write();
        FKey = key;
        FFormerKeys = formerKeys;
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
            ProfileManager()->RestoreFirstViewLayout(QStringList{FKey} + FFormerKeys, *FView);
        } catch (const Exception &error) {
            Logger()->Log(error.Message(), ltWarning);
        }
        FRestoring = false;
        FDirty = false;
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
    QStringList FFormerKeys;
    TViewLayout FLayout;
    bool FDirty = false;
    bool FRestoring = false;
    bool FRestorePending = false;
};

TViewLayoutKeeper *KeeperOf(const QAbstractItemView &view)
{
    return view.findChild<TViewLayoutKeeper *>(TViewLayoutKeeper::KeeperName(), Qt::FindDirectChildrenOnly);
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
    TViewLayoutKeeper *keeper = KeeperOf(view);
    if (!keeper)
        keeper = new TViewLayoutKeeper(view);
    keeper->Keep(key, formerKeys);
}

QString KeptLayoutKey(const QAbstractItemView &view)
{
    const TViewLayoutKeeper *keeper = KeeperOf(view);
    return keeper ? keeper->Key() : QString();
}
