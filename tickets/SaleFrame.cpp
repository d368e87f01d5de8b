#include "tickets/SaleFrame.h"

#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "products/ProductsList.h"
#include "tickets/PromoDef.h"
#include "tickets/SaleDoc.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace SaleLines {

const std::vector<TLineColumn> &PricedColumns()
{
    static const std::vector<TLineColumn> columns = {
        {"Description", 1, TqColumnKind::Text},        {"PLU", 2, TqColumnKind::Integer},
        {"Article", 3, TqColumnKind::Text},            {"EAN", 4, TqColumnKind::Text},
        {"Qty", 5, TqColumnKind::Integer},             {"VAT", 6, TqColumnKind::Text},
        {"Unit Price", 7, TqColumnKind::Money},        {"Unit Price ex.VAT", 8, TqColumnKind::Money},
        {"Gross Amount", 9, TqColumnKind::Money},     {"Gross ex.VAT", 10, TqColumnKind::Money},
        {"Discount Percent", 11, TqColumnKind::Money}, {"Product Discount", 12, TqColumnKind::Money},
        {"Doc. Discount", 13, TqColumnKind::Money},    {"Total Discount", 14, TqColumnKind::Money},
        {"Client Discount", 21, TqColumnKind::Money},  {"Promo Discount", 16, TqColumnKind::Money},
        {"Net Amount", 17, TqColumnKind::Money},     {"Amount excl. VAT", 18, TqColumnKind::Money},
        {"Gross VAT", 19, TqColumnKind::Money},       {"Net VAT", 20, TqColumnKind::Money},
    };
    return columns;
}

std::vector<TqColumn> GridColumns(const std::vector<TLineColumn> &columns)
{
    constexpr int tagUnitPrice = 7, tagUnitPriceExVat = 8;
    std::vector<TqColumn> result;
    for (const TLineColumn &column : columns)
        result.push_back({.Tag = column.Tag, .Caption = Translate(QString::fromLatin1(column.Caption)), .Kind = column.Kind,
                          .Decimals = column.Tag == tagUnitPrice || column.Tag == tagUnitPriceExVat ? 4 : 2,
                          .BlankZero = column.Kind == TqColumnKind::Money || column.Kind == TqColumnKind::Integer});
    return result;
}

bool AddProducts(TSaleDoc &doc, const QList<TProductInfo *> &products, bool saleOnly)
{
    bool added = false;
    doc.BeginUpdate();
    for (TProductInfo *product : products)
        if (product && (product->SaleProduct || !saleOnly))
            added = doc.AddProduct(product, 1) || added;
    doc.EndUpdate();
    return added;
}

bool CheckPromotions(TSaleDoc &doc, std::unique_ptr<TPromoDef> &engine)
{
    if (doc.Count() == 0)
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!engine)
        engine = std::make_unique<TPromoDef>(DravikSettings().RetailPath);
    const bool changed = engine->CheckPromotions(doc);
    QApplication::restoreOverrideCursor();
    return changed;
}

void FillSubLines(QTreeWidget &tree, const TSaleDoc &doc)
{
    tree.clear();
    for (int i = 0; i < doc.Count(); ++i) {
        const TSaleItem &line = *doc.GetItems(i);
        if (line.Count() == 0)
            continue;
        auto *parent = new QTreeWidgetItem(&tree, {QString::number(line.GetPLU()), line.GetDescription(), QString::number(line.Qty())});
        for (int s = 0; s < line.Count(); ++s) {
            const TSaleItem &sub = *line.Items(s);
            new QTreeWidgetItem(parent, {QString::number(sub.GetPLU()), sub.GetDescription(), QString::number(sub.Qty())});
        }
    }
    tree.expandAll();
}

TSaleItem *LineOfRow(const TSaleDoc &doc, int row)
{
    const int record = doc.DataSource()->RecordOfRow(row);
    return record >= 0 && record < doc.Count() ? doc.GetItems(record) : nullptr;
}

} // namespace SaleLines

// Opens an editor only where the frame's OnEditing allows it.
class TSaleFrame::TEditGate : public QStyledItemDelegate {
public:
    explicit TEditGate(TSaleFrame &frame) : QStyledItemDelegate(&frame), FFrame(frame) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        TSaleDoc *doc = FFrame.Document();
        if (!doc)
            return nullptr;
        const int tag = doc->DataSource()->GetItemHandle(index.column());
        if (FFrame.OnEditing && !FFrame.OnEditing(doc->DataSource()->RecordOfRow(index.row()), tag))
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

private:
    TSaleFrame &FFrame;
};

TSaleFrame::TSaleFrame(QWidget *parent) : QWidget(parent), FGrid(new QTreeView), FSubLines(new QTreeWidget)
{
    FGrid->setObjectName(QStringLiteral("SaleGrid"));
    FGrid->setRootIsDecorated(false);
    FGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    FGrid->setItemDelegate(new TEditGate(*this));
    FSubLines->setHeaderHidden(true);
    FSubLines->setColumnCount(3);
    FSubLines->setMaximumHeight(120);
    FSubLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FGrid, 4);
    layout->addWidget(FSubLines, 1);
    connect(FGrid->header(), &QHeaderView::sectionMoved, this, [this] { FLayoutChanged = true; });
    connect(FGrid->header(), &QHeaderView::sectionResized, this, [this] {
        if (FGrid->isVisible())
            FLayoutChanged = true;
    });
}

TSaleFrame::~TSaleFrame() = default;

std::vector<TqColumn> TSaleFrame::GridColumnsOfPricedLines()
{
    return SaleLines::GridColumns(SaleLines::PricedColumns());
}

void TSaleFrame::SetDocument(TSaleDoc *doc, const std::vector<TqColumn> &columns)
{
    FDoc = doc;
    if (!doc) {
        FGrid->setModel(nullptr);
        FSubLines->clear();
        return;
    }
    TSaleDocSource *source = doc->DataSource();
    source->SetColumns(columns);
    source->SetEditable(true);
    FGrid->setModel(source);
    connect(source, &QAbstractItemModel::dataChanged, this, [this] { RefreshSubLines(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] { RefreshSubLines(); });
    RefreshSubLines();
}

int TSaleFrame::GetFocusedRecordIndex() const
{
    const QModelIndex current = FGrid->currentIndex();
    return FDoc && current.isValid() ? FDoc->DataSource()->RecordOfRow(current.row()) : -1;
}

void TSaleFrame::SetFocusedRecordIndex(int index)
{
    if (!FDoc)
        return;
    const int row = FDoc->DataSource()->RowOfRecord(index);
    if (row >= 0)
        FGrid->setCurrentIndex(FDoc->DataSource()->index(row, 0));
}

TSaleItem *TSaleFrame::FocusedLine() const
{
    const QModelIndex current = FGrid->currentIndex();
    return FDoc && current.isValid() ? SaleLines::LineOfRow(*FDoc, current.row()) : nullptr;
}

void TSaleFrame::Refresh()
{
    if (FDoc)
        FDoc->DataSource()->DataChanged();
    RefreshSubLines();
}

void TSaleFrame::RefreshSubLines()
{
    if (FDoc)
        SaleLines::FillSubLines(*FSubLines, *FDoc);
    else
        FSubLines->clear();
}
