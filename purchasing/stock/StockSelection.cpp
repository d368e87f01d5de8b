/*
 * Lets the user pick one location from a tree and hands back its ID, full name, path and type. The
 * constructor opens the table and fills the tree, and the table stays open because CanCloseOnOk
 * looks up the chosen record in it. The public result fields are filled in CanCloseOnOk, so they
 * mean something once the dialog has been accepted.
 */
#include "purchasing/stock/StockSelection.h"

#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "purchasing/stock/StockList.h"

#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TStockSelection::TStockSelection(QWidget *owner) : TFormCommonEditor(owner), FTable(std::make_unique<TTable>())
{
    setWindowTitle(Translate(QStringLiteral("Select stock")));
    FTree = new QTreeWidget;
    FTree->setObjectName(QStringLiteral("tvStocks"));
    FTree->setHeaderHidden(true);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A double click is the same as OK here, so it must not fold the node as well.
    FTree->setExpandsOnDoubleClick(false);
    auto *layout = new QVBoxLayout(EditorPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FTree);
    OKButton()->setText(Translate(QStringLiteral("OK")));
    OKButton()->setDefault(true);
    CancelButton()->setText(Translate(QStringLiteral("Cancel")));
    resize(360, 420);

    FTable->SetDatabaseName(QStringLiteral("STOCKDATA"));
    FTable->SetTableName(QStringLiteral("Stocks.db"));
    try {
        FTable->Open();
        LoadStocksTree(*FTable, *FTree);
    } catch (const std::exception &error) {
        // No tree to choose from: OK keeps the dialog open, Cancel leaves it.
        Logger()->Log(QStringLiteral("Stocks.db: ") + QString::fromUtf8(error.what()), ltWarning);
    }
    FTree->expandAll();
    // Goes through the button so that a double click passes the same CanCloseOnOk check.
    connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this] { OKButton()->click(); });
}

TStockSelection::~TStockSelection()
{
    FTable->Close();
}

bool TStockSelection::CanCloseOnOk()
{
    const QTreeWidgetItem *item = FTree->currentItem();
    const int id = item ? item->data(0, Qt::UserRole).toInt() : 0;
    if (id <= 0)
        return false;
    StockID = id;
    QStringList names;
    // The walk ends at the node without a parent, so the root's name is left out: Shelf under Main
    // under the root gives "Main - Shelf".
    for (const QTreeWidgetItem *node = item; node && node->parent(); node = node->parent())
        names.prepend(node->text(0));
    StockName = names.join(QStringLiteral(" - "));
    // Cleared before the lookup, so a record or field that is not found leaves empty values and
    // not those of an earlier choice.
    StockPath.clear();
    StockType = 0;
    if (FTable->Active() && FTable->Locate(QStringLiteral("ID"), {id})) {
        if (const TField *path = FTable->FindField(QStringLiteral("Path")))
            StockPath = path->AsString();
        if (const TField *type = FTable->FindField(QStringLiteral("StockType"))) {
            bool ok = false;
            StockType = type->AsVariant().toInt(&ok);
            if (!ok)
                StockType = 0;
        }
    }
    return true;
}
