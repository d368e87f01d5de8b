// The order wizard's products step: the banded product grid, its cells and editors, and the line
// actions (add, delete, quantities to 0, sorting, import, scanner and data collector).
#include "purchasing/orders/OrderWizard.h"

#include "core/CSVEditor.h"
#include "core/DeleteDlg.h"
#include "core/LogViewForm.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "platform/ui/GridView.h"
#include "products/ProductsList.h"
#include "products/RetailUtils.h"
#include "purchasing/orders/Order.h"
#include "purchasing/orders/OrderData.h"
#include "purchasing/orders/OrderItem.h"
#include "purchasing/orders/OrderSources.h"
#include "purchasing/stock/RetailSeekStock.h"
#include "platform/ui/GridWaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolTip>
#include <QTreeView>
#include <cmath>

namespace {

QString LinesText(const char *text) { return Translate(QString::fromUtf8(text)); }

// The tags of the columns whose cells the purchaser edits.
bool LinesEditableTag(int tag)
{
    // This is only the column half of the rule. CanEditCell also asks whether the order is
    // read-only and whether the line can be re-ordered. The delegate uses the same list to tint
    // editable cells, so a tag added here gets both an editor and the tint.
    switch (tag) {
    case 24: case 4: case 6: case 14: case 21: case 22: case 9: case 10: case 64: return true;
    default: return false;
    }
}

// The "Added new" picture: a small yellow star.
const QPixmap &LinesAddedPixmap()
{
    // The picture is drawn once, on the first call, and shared by every cell after that. A pixmap
    // needs a running QApplication, so it is made inside the function and not as a global.
    static const QPixmap pixmap = [] {
        QPixmap made(16, 16);
        made.fill(Qt::transparent);
        QPainter painter(&made);
        painter.setRenderHint(QPainter::Antialiasing);
        QPolygonF star;
        // Ten points, 36 degrees apart, alternate between the outer radius 7.5 and the inner
        // radius 3.2, which gives five tips. The start angle of -90 degrees points up because y
        // grows downwards: point 0 lies at (8, 0.5).
        for (int i = 0; i < 10; ++i) {
            const double radius = i % 2 ? 3.2 : 7.5;
            const double angle = -M_PI / 2 + i * M_PI / 5;
            star << QPointF(8 + radius * std::cos(angle), 8 + radius * std::sin(angle));
        }
        painter.setPen(QPen(QColor(180, 120, 0), 1));
        painter.setBrush(QColor(255, 200, 0));
        painter.drawPolygon(star);
        return made;
    }();
    return pixmap;
}

// Whole days from now until the date, rounded up.
int LinesDaysUntil(const QDate &date)
{
    // The target is midnight at the start of the date, so the time of day now counts. From Monday
    // 15:00 to Wednesday is 33 hours, or 118800 seconds.
    const qint64 seconds = QDateTime::currentDateTime().secsTo(QDateTime(date, QTime(0, 0)));
    // Adding 86399 before the integer division rounds a started day up: 118800 seconds give 205199
    // / 86400 = 2. Zero or negative spans are cut towards zero, so today gives 0 at any hour.
    return int(seconds <= 0 ? seconds / 86400 : (seconds + 86399) / 86400);
}

} // namespace

// The cells of the product grid: colours by line and column, the "Added new" picture, the hint of
// lines that can not be re-ordered, and the editors of the editable columns.
class TOrderLinesDelegate final : public QStyledItemDelegate {
public:
    TOrderLinesDelegate(TRtOrderWizard &wizard, QObject *parent) : QStyledItemDelegate(parent), FWizard(wizard) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The style draws the cell without text first, so background and selection look like those
        // of the other cells, and the star goes on top. Lines whose NewlyAdded is not 1 get the
        // empty cell only.
        if (Tag(index) == 65) {
            QStyleOptionViewItem opt = option;
            initStyleOption(&opt, index);
            opt.text.clear();
            QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
            const TedOrderItem *line = Line(index);
            if (line && line->NewlyAdded == 1) {
                const QPixmap &pixmap = LinesAddedPixmap();
                painter->drawPixmap(option.rect.center() - QPoint(pixmap.width() / 2, pixmap.height() / 2), pixmap);
            }
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int record = Record(index);
        const int tag = Tag(index);
        // A null editor keeps the view from opening the cell. The record is tested first because a
        // row that shows no order line has none.
        if (record < 0 || !FWizard.CanEditCell(record, tag))
            return nullptr;
        const TedOrderItem *line = Line(index);
        if (tag == 4 || tag == 24) {
            auto *box = new QComboBox(parent);
            if (tag == 4) {
                // The list holds the packages of the line's present supplier only. Each entry
                // carries its condition's DeliveryID, which setModelData later hands to
                // ChangePackage as the condition ID.
                for (const auto &[name, condition] : line->GetPackageList(line->GetSupplierID()))
                    box->addItem(name, condition->DeliveryID);
                box->setCurrentIndex(box->findData(line->GetConditionID()));
            } else {
                // The supplier list may name one supplier more than once; only the first entry of
                // an ID goes into the box. If the line's supplier is not in the list, nothing is
                // selected and setModelData leaves the line alone.
                for (const auto &[name, id] : line->GetSupplierList())
                    if (box->findData(id) < 0)
                        box->addItem(name, id);
                box->setCurrentIndex(box->findData(line->GetSupplierID()));
            }
            return box;
        }
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (tag == 6) {
            // The quantity gets a plain text box in place of the default editor. Nine digits allow
            // at most 999999999, which fits an int, and the pattern admits no sign, so toInt in
            // setModelData can not overflow or give a negative number.
            auto *digits = new QLineEdit(parent);
            digits->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), digits));
            delete editor;
            return digits;
        }
        return editor;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // The cast relies on createEditor making a QLineEdit for tag 6; the two must change
        // together.
        if (Tag(index) == 6) {
            static_cast<QLineEdit *>(editor)->setText(index.data(Qt::EditRole).toString());
            return;
        }
        if (qobject_cast<QComboBox *>(editor))
            return;   // set when made
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        const int record = Record(index);
        const int tag = Tag(index);
        // Package and supplier choices go to the wizard and not through the model, because they
        // can change the line's quantity and must refresh both grids. With no entry selected the
        // line stays as it is.
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            if (box->currentIndex() < 0)
                return;
            if (tag == 4)
                FWizard.ChangePackage(record, box->currentData().toInt());
            else
                FWizard.ChangeSupplier(record, box->currentData().toInt());
            return;
        }
        // An emptied box counts as quantity 0, since toInt of an empty text gives 0.
        if (tag == 6) {
            model->setData(index, static_cast<QLineEdit *>(editor)->text().toInt(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index) override
    {
        // The hint is worked out for the line and not the cell, so it shows over every column of a
        // line that can not be re-ordered. Other events and lines without a hint go to the base
        // class.
        const QString hint = Record(index) >= 0 ? FWizard.LineHint(Record(index)) : QString();
        if (event->type() == QEvent::ToolTip && !hint.isEmpty()) {
            QToolTip::showText(event->globalPos(), hint, view);
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Rows that stand for no order line keep the default look.
        const TedOrderItem *line = Line(index);
        if (!line)
            return;
        const int tag = Tag(index);
        const bool focused = option->state & QStyle::State_Selected;
        QPalette &palette = option->palette;
        // Both text roles are set so that a selected cell shows the chosen colour too. A valid
        // back colour goes to the brush for normal cells and to Highlight for selected ones; an
        // invalid one leaves the background alone.
        const auto colours = [&](const QColor &text, const QColor &back) {
            palette.setColor(QPalette::Text, text);
            palette.setColor(QPalette::HighlightedText, text);
            if (back.isValid()) {
                option->backgroundBrush = back;
                palette.setColor(QPalette::Highlight, back);
            }
        };
        // The first case that fits wins. A line that can not be re-ordered is grey in all columns,
        // then come the quantity cell and the other editable cells. The dark red of an unavailable
        // package therefore reaches only the columns that are not editable, and only on step 2.
        if (line->GetNotReOrdable()) {
            if (focused)
                colours(Qt::white, Qt::gray);
            else
                colours(Qt::gray, QColor());
        } else if (tag == 6) {
            colours(focused ? QColor(Qt::blue) : palette.color(QPalette::Text), QColor(255, 255, 170));
        } else if (LinesEditableTag(tag)) {
            // A deleted supplier is marked in the supplier cell alone; the other editable cells of
            // the line keep their pale tint.
            if (tag == 24 && line->VendorIsDeleted()) {
                colours(Qt::red, QColor());
                option->font.setStrikeOut(true);
            } else {
                colours(focused ? QColor(Qt::blue) : palette.color(QPalette::Text), QColor(255, 255, 238));
            }
        } else if (FWizard.Step == 2 && Unavailable(*line)) {
            colours(Qt::white, QColor(128, 0, 0));
        }
    }

private:
    int Tag(const QModelIndex &index) const
    {
        // A column is known by its place in the source's column list, in the same order in which
        // BuildProductGrid hands the columns over. An index outside the list gives -1, which
        // matches no tag.
        const auto &columns = FWizard.OrderSource().Columns();
        return index.column() >= 0 && index.column() < int(columns.size()) ? columns[size_t(index.column())].Tag : -1;
    }
    int Record(const QModelIndex &index) const
    {
        // An invalid variant also converts to 0, so without the isValid test a row with no source
        // row would be taken for the first one.
        const int row = index.data(TGridRole::SourceRow).toInt();
        return index.data(TGridRole::SourceRow).isValid() && row >= 0 ? FWizard.OrderSource().RecordOfRow(row) : -1;
    }
    const TedOrderItem *Line(const QModelIndex &index) const
    {
        // The record is checked against the order's present count, so an index that outlived a
        // deletion gives null and not an item past the end.
        const int record = Record(index);
        const TOrder &order = FWizard.Order();
        return record >= 0 && record < order.Count() ? order.Items(record) : nullptr;
    }
    // The package can not come by the general delivery date.
    bool Unavailable(const TedOrderItem &line) const
    {
        // Without a general delivery date there is nothing to compare with, so no package counts
        // as unavailable.
        const QDate date = FWizard.Order().DeliveryDate();
        if (!date.isValid())
            return false;
        // The limits themselves are still allowed: with limits on the 10th and the 20th, delivery
        // on the 11th to the 19th is refused while the 10th and the 20th pass. Both limits must be
        // set for this test to apply.
        const QDate from = line.GetPackageLimitFrom(), to = line.GetPackageLimitTo();
        if (from.isValid() && to.isValid() && date > from && date < to)
            return true;
        // The overhead is compared in days from now: an overhead of 3 with 2 days left makes the
        // package unavailable, with 3 days left it passes. A read-only order is not measured
        // against today's date.
        return !FWizard.Order().ReadOnly() && line.GetPackageOverhead() > LinesDaysUntil(date);
    }

    TRtOrderWizard &FWizard;
};

// ---- the grid ----

int TRtOrderWizard::ProductColumn(int tag) const
{
    // The rest of the code speaks of columns by tag, because positions follow from the band table
    // in BuildProductGrid. The result indexes the source's columns, hidden ones included, so it
    // also serves to sort on a column the user does not see.
    const auto &columns = FOrderSource->Columns();
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].Tag == tag)
            return int(i);
    return -1;
}

bool TRtOrderWizard::ProductColumnOffered(int tag) const
{
    if (tag == 60 || tag == 61 || tag == 63)
        return false;   // the group and article sorts only
    // The property columns are shown only when the product view lists them: "27;29" offers 27 and
    // 29 and hides the other six. Commas and semicolons both separate. A word that counts as 0
    // lies outside 27 to 34 and so shows nothing.
    if (tag >= 27 && tag <= 34) {
        QList<int> shown;
        for (const QString &word : FSetup.ProductView.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts))
            shown << word.trimmed().toInt();   // a word that is no number counts as 0
        return shown.contains(tag);
    }
    if (tag == 21 || tag == 22)
        return !FSetup.HideOpenBookColumns;
    if (tag >= 55 && tag <= 57)
        return FSetup.Advice.UseMenuOrder;
    return true;
}

// Both grids keep the user's columns under the wizard's name. A kept layout brings back no column
// the settings do not offer now.
void TRtOrderWizard::KeepGridLayouts()
{
    FProductGrid->setObjectName(QStringLiteral("cxOrderView"));
    FSupplierGrid->setObjectName(QStringLiteral("cxSupplierView"));
    for (TGridView *grid : {FProductGrid, FSupplierGrid}) {
        KeepViewLayout(*grid, QStringLiteral("TRtOrderWizard"));
        // Both signals only set the flag. Sections are also resized while the grid is laid out
        // before the window shows, so a resize counts only once the window is visible.
        QHeaderView *header = grid->TreeView()->header();
        connect(header, &QHeaderView::sectionMoved, this, [this] { LayoutChanged = true; });
        connect(header, &QHeaderView::sectionResized, this, [this] {
            if (isVisible())
                LayoutChanged = true;
        });
    }
    // Laid out again: the bands' order and the columns the settings offer, with the kept widths.
    FProductGrid->BeginUpdate();
    FProductGrid->EndUpdate();
}

void TRtOrderWizard::BuildProductGrid()
{
    FProductGrid = new TGridView;
    const TqColumnKind integer = TqColumnKind::Integer, money = TqColumnKind::Money, date = TqColumnKind::Date;
    struct TBandColumns {
        const char *Band;
        std::vector<TqColumn> Columns;
    };
    // The order here fixes the column positions, while the tags carry the meaning for painting,
    // editing and sorting. Every column goes to the source even when the settings do not offer it;
    // it is then merely hidden. Tags must stay unique, since ProductColumn returns the first
    // match.
    std::vector<TBandColumns> bands = {
        {"Products", {
             {.Tag = 0, .Caption = LinesText("PLU"), .Kind = integer},
             {.Tag = 1, .Caption = LinesText("Article")},
             {.Tag = 2, .Caption = LinesText("Description")},
             {.Tag = 3, .Caption = LinesText("EAN")},
             {.Tag = 60, .Caption = LinesText("Group")},
             {.Tag = 61, .Caption = LinesText("Group sort")},
             {.Tag = 62, .Caption = LinesText("Category")},
             {.Tag = 65, .Caption = QString(), .Alignment = Qt::AlignCenter},
         }},
        {"Order", {
             {.Tag = 24, .Caption = LinesText("Supplier")},
             {.Tag = 4, .Caption = LinesText("Package")},
             {.Tag = 5, .Caption = LinesText("Items per pack"), .Kind = integer},
             {.Tag = 6, .Caption = LinesText("Qty"), .Kind = integer},
             {.Tag = 7, .Caption = LinesText("Items"), .Kind = integer},
             {.Tag = 14, .Caption = LinesText("Package price"), .Kind = money, .Decimals = 3},
             {.Tag = 21, .Caption = LinesText("Openbook Price1"), .Kind = money, .Decimals = 3},
             {.Tag = 22, .Caption = LinesText("Openbook Price2"), .Kind = money, .Decimals = 3},
             {.Tag = 8, .Caption = LinesText("Price"), .Kind = money, .BlankZero = true},
             {.Tag = 9, .Caption = LinesText("VAT")},
             {.Tag = 10, .Caption = LinesText("Discount %"), .Kind = money, .Decimals = 3, .BlankZero = true},
             {.Tag = 11, .Caption = LinesText("Discount"), .Kind = money},
             {.Tag = 12, .Caption = LinesText("Net price"), .Kind = money},
             {.Tag = 13, .Caption = LinesText("TOTAL"), .Kind = money},
             {.Tag = 17, .Caption = LinesText("Article")},
             {.Tag = 63, .Caption = LinesText("Supplier description")},
             {.Tag = 64, .Caption = LinesText("Remark")},
         }},
        {"Stock", {
             {.Tag = 53, .Caption = LinesText("Rest"), .Kind = integer},
             {.Tag = 54, .Caption = LinesText("Ordered"), .Kind = integer},
         }},
        {"Menu", {
             {.Tag = 55, .Caption = LinesText("Units"), .Kind = integer},
             {.Tag = 56, .Caption = LinesText("Production"), .Kind = integer},
             {.Tag = 57, .Caption = LinesText("Advise qty"), .Kind = money, .Decimals = 3},
         }},
        {"Delivery", {
             {.Tag = 15, .Caption = LinesText("Delivered items"), .Kind = integer, .BlankZero = true},
             {.Tag = 16, .Caption = LinesText("For delivery"), .Kind = integer, .BlankZero = true},
             {.Tag = 18, .Caption = LinesText("Overhead"), .Kind = integer},
             {.Tag = 19, .Caption = LinesText("Limit from"), .Kind = date},
             {.Tag = 20, .Caption = LinesText("Limit to"), .Kind = date},
         }},
        {"Data source", {
             {.Tag = 50, .Caption = LinesText("Menu"), .Kind = money, .Decimals = 3},
             {.Tag = 51, .Caption = LinesText("History:"), .Kind = money, .Decimals = 3},
             {.Tag = 52, .Caption = LinesText("Manually"), .Kind = money, .Decimals = 3},
             {.Tag = 58, .Caption = LinesText("Category"), .Kind = money, .Decimals = 3},
         }},
    };
    // The product property columns, titled by the data module (shown as the product view lists).
    for (int number = 27; number <= 34; ++number)
        bands[0].Columns.push_back({.Tag = number, .Caption = FSetup.PropertyTitles[size_t(number - 27)]});

    // The bands are flattened into one list, and bandOf keeps the band of each column at the same
    // position. This must come after the property columns were added to the first band, or they
    // would be missing from the grid.
    std::vector<TqColumn> columns;
    std::vector<int> bandOf;
    for (size_t b = 0; b < bands.size(); ++b)
        for (const TqColumn &column : bands[b].Columns) {
            columns.push_back(column);
            bandOf.push_back(int(b));
        }
    FOrderSource->SetColumns(columns);
    FOrderSource->SetEditable(true);
    FProductGrid->SetSourceModel(FOrderSource.get());
    FProductGrid->BeginUpdate();
    // AddBand's results are kept and used for the columns, so the code does not assume that the
    // bands are numbered from 0.
    std::vector<int> bandIndex;
    for (const TBandColumns &band : bands)
        bandIndex.push_back(FProductGrid->AddBand({.Caption = LinesText(band.Band)}));
    for (size_t c = 0; c < columns.size(); ++c) {
        FProductGrid->SetColumnBand(int(c), bandIndex[size_t(bandOf[c])]);
        TGridColumnOptions options = FProductGrid->ColumnOptions(int(c));
        const int tag = columns[c].Tag;
        // Visibility is decided by the same test for all columns, so a change in what the settings
        // offer belongs in ProductColumnOffered and not here.
        options.Visible = ProductColumnOffered(tag);
        if (tag == 13 || tag == 12 || tag == 8)
            options.FooterSummary = {.Kind = TGridSummaryKind::Sum, .Decimals = 2, .Text = {}};
        if (tag == 7 || tag == 15 || tag == 16)
            options.FooterSummary = {.Kind = TGridSummaryKind::Sum, .Decimals = -1, .Text = {}};
        // The cell's text is emptied because the delegate draws the star in its place.
        if (tag == 65)
            options.DisplayText = [](const TGridTextArgs &, QString &text) { text.clear(); };
        FProductGrid->SetColumnOptions(int(c), options);
    }
    FProductGrid->SetColumnWidth(ProductColumn(65), 24);
    // Room for a 13-digit barcode whole.
    FProductGrid->SetColumnWidth(ProductColumn(3), FProductGrid->TextColumnWidth(QString(13, u'0')));
    FProductGrid->SetShowFooter(true);
    FProductGrid->EndUpdate();

    QTreeView *tree = FProductGrid->TreeView();
    tree->setItemDelegate(new TOrderLinesDelegate(*this, tree));
    // Several lines can be selected at once, which DelClick relies on to delete them together.
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    QHeaderView *header = tree->header();
    // A sort the purchaser chooses is not the sort by group.
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this] {
        // FSorting is true while SortProducts runs, so the wizard's own sorts do not clear the
        // check mark.
        if (!FSorting && FSortOnGroupAction && FSortOnGroupAction->isChecked()) {
            // Unchecking would otherwise run SetSortOnGroup(false), which puts back the remembered
            // sort over the one the purchaser has just chosen.
            const QSignalBlocker blocker(FSortOnGroupAction);
            FSortOnGroupAction->setChecked(false);
        }
    });
}

QString TRtOrderWizard::LineHint(int record) const
{
    const TOrder &order = Order();
    return record >= 0 && record < order.Count() && order.Items(record)->GetNotReOrdable() ? LinesText("Not Orderable") : QString();
}

bool TRtOrderWizard::CanEditCell(int record, int tag) const
{
    const TOrder &order = Order();
    if (order.ReadOnly() || record < 0 || record >= order.Count() || !LinesEditableTag(tag))
        return false;
    // A line that can not be re-ordered keeps its package cell open, because another package may
    // make it orderable again; see ChangePackage.
    return !order.Items(record)->GetNotReOrdable() || tag == 4;
}

void TRtOrderWizard::ChangePackage(int record, int conditionID)
{
    TOrder &order = Order();
    if (!CanEditCell(record, 4))
        return;
    TedOrderItem &line = *order.Items(record);
    // Read before the new condition is set, because the change from not orderable to orderable is
    // what decides whether the quantity is worked out again.
    const bool wasNotReOrdable = line.GetNotReOrdable();
    line.SetConditionID(conditionID);
    const int pack = line.GetPackageQTY();
    if (wasNotReOrdable && !line.GetNotReOrdable() && pack != 0) {
        // The menu share in whole packages, the other shares as they are; halves to even.
        const int menu = (line.QtyMenu + pack - 1) / pack * pack;
        // With a pack of 6 and a menu share of 13, the menu part becomes 18. Other shares of 3
        // make 21 / 6 = 3.5, which gives 4 packages; other shares of 9 make 27 / 6 = 4.5, which
        // also gives 4. A line that was orderable already skips this branch, so a quantity typed
        // by hand is not recalculated.
        line.Qty = int(std::nearbyint(double(menu + line.QtyCategory + line.QtyHistory + line.QtyProduct) / pack));
    } else if (line.GetNotReOrdable()) {
        // A package that can not be ordered must not leave an old quantity on the line.
        line.Qty = 0;
    }
    LinesChanged();
}

void TRtOrderWizard::ChangeSupplier(int record, int supplierID)
{
    TOrder &order = Order();
    // Choosing the supplier the line already has ends here, so merely opening and closing the
    // drop-down does not mark the order as changed.
    if (!CanEditCell(record, 24) || order.Items(record)->GetSupplierID() == supplierID)
        return;
    order.Items(record)->SetSupplierID(supplierID);
    LinesChanged();
}

void TRtOrderWizard::LinesChanged()
{
    // The common end of line edits: the order is marked first and the actions are judged last,
    // when both sources already show the new lines.
    Order().MarkChanged();
    FOrderSource->Refresh();
    FSupplierSource->Refresh();
    UpdateActions();
}

// ---- the tool bar of the products step ----

void TRtOrderWizard::BuildLineActions(QToolBar *toolBar)
{
    FImportAction = toolBar->addAction(LinesText("Import"), this, [this] { ImportClick(); });
    FAddProdAction = toolBar->addAction(LinesText("Add &product"), this, [this] { AddProdClick(); });
    FAddProdAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    FDelAction = toolBar->addAction(LinesText("&Delete"), this, [this] { DelClick(); });
    FDelAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    FQtyZeroAction = toolBar->addAction(LinesText("Set Order Qty to 0"), this, [this] { SetOrderQtyToZero(); });
    FSortOnGroupAction = toolBar->addAction(LinesText("Sort on Group"));
    FSortOnGroupAction->setCheckable(true);
    // The toggled signal also fires when code sets the check mark, so SetSortOnGroup can work
    // through the action and the two can not drift apart.
    connect(FSortOnGroupAction, &QAction::toggled, this, [this](bool on) { SetSortOnGroup(on); });

    // The program's windows; a caller may put its own in their place.
    SelectProducts = [this](QList<int> &plus, const QList<int> &categories) {
        // The product window is built on the first use and then kept and only hidden, so later
        // calls skip the slow part. The wait cursor covers the building alone.
        if (!FSeekStock) {
            TGridWaitCursor wait;
            FSeekStock = std::make_unique<TRetailSeekStock>(this);
        }
        const bool chosen = FSeekStock->SelectProductList(plus, categories, 0);
        FSeekStock->hide();
        return chosen;
    };
    ChooseImportFile = [this] {
        return QFileDialog::getOpenFileName(this, LinesText("Import"), QString(),
                                            QStringLiteral("CSV (Comma delimited) (*.csv);;Text (*.txt)"));
    };
    LoadFile = [](const QString &fileName, QList<TCSVLine> &lines, QStringList *log) { return LoadCSVFile(fileName, lines, log, true); };
    EditCollected = [](QList<TCSVLine> &lines) { return EditCSVFile(QString(), lines); };
    ShowLog = [](const QStringList &log) { ShowMemo(log); };
}

void TRtOrderWizard::UpdateLineActions()
{
    // The actions are made together in BuildLineActions, so one null test stands for all five when
    // this runs before the tool bar is built.
    if (!FAddProdAction)
        return;
    const TOrder &order = Order();
    const bool products = Step == 2;
    for (QAction *action : {FImportAction, FAddProdAction, FDelAction, FQtyZeroAction, FSortOnGroupAction})
        action->setVisible(products);
    FImportAction->setEnabled(!order.ReadOnly());
    FAddProdAction->setEnabled(!order.ReadOnly());
    FDelAction->setEnabled(!order.ReadOnly());
    FQtyZeroAction->setEnabled(products && !order.ReadOnly() && order.Count() > 0);
    // Sorting stays possible on a read-only order because it changes only the view.
    FSortOnGroupAction->setEnabled(order.Count() > 0);
}

void TRtOrderWizard::AddProdClick()
{
    TOrder &order = Order();
    if (order.ReadOnly() || !SelectProducts)
        return;
    TGridWaitCursor wait;
    // Taken before anything is added, since it decides both the value passed to AddItem and
    // whether the grid is sorted anew afterwards.
    const bool listWasEmpty = order.Count() == 0;
    QList<int> categories;
    // A partly checked category counts as chosen. An unchecked one keeps its place with -1, so the
    // list always has three entries.
    for (int i = 0; i < 3; ++i)
        categories << (FCatBoxes[i]->checkState() != Qt::Unchecked ? FCatIDs[i] : -1);
    QList<int> plus;
    if (!SelectProducts(plus, categories))
        return;

    // Must run before FAdvice is asked for the emergency flag and the valid supplier below, so
    // that both answers rest on what the controls show now.
    ControlsToAdvice();
    const bool emergency = FAdvice->IsEmergencyOrder();
    QStringList log;
    TedOrderItem *first = nullptr;
    // Exceptions are caught before EndUpdate, so the pair stays balanced. An error at the third
    // product keeps the two lines already added, skips the rest and goes into the log.
    order.BeginUpdate();
    try {
        TTable &supply = FOrderData->ItemSupTable();
        for (const int plu : plus) {
            // The package of the first supplier valid here that has a supply row of the product.
            int package = -1;
            const TProductInfo *product = FSetup.Products ? FSetup.Products->SeekProduct(plu) : nullptr;
            if (const int supplier = FAdvice->FirstValidSupplier(product)) {
                // The range limits the table to the rows of this PLU, and the first row of the
                // supplier gives the package. The range is lifted again before AddItem runs.
                supply.SetRange({plu}, {plu});
                for (supply.First(); !supply.Eof(); supply.Next())
                    if (supply.FieldByName(QStringLiteral("VENDOR_ID")).AsInteger() == supplier) {
                        package = supply.FieldByName(QStringLiteral("PACKAGE_ID")).AsInteger();
                        break;
                    }
                supply.CancelRange();
            }
            TedOrderItem *line = nullptr;
            // A product without a valid supplier or supply row still has package -1. It is
            // reported in the log like one that AddItem refuses, and the loop goes on with the
            // next product.
            if (package >= 0 && order.AddItem(plu, package, emergency, listWasEmpty ? -1 : 1, &line) && line) {
                if (!first)
                    first = line;
            } else {
                log << LinesText("Can not add product with PLU = ") + u' ' + QString::number(plu);
            }
        }
    } catch (const std::exception &error) {
        log << QString::fromUtf8(error.what());
    }
    SetDeliDateControls();
    if (!listWasEmpty) {
        // New lines first.
        DisableAllSorting(false);
        // Descending puts the lines flagged as new above the others. The earlier sort was dropped
        // without being remembered, so FOldSortColumn still holds what was stored before.
        SortProducts(ProductColumn(65), Qt::DescendingOrder);
    }
    order.EndUpdate();
    if (first)
        order.MarkChanged();
    FOrderSource->Refresh();
    FSupplierSource->Refresh();
    // The first new line becomes the current row. Its pointer gives the record, the record gives
    // the source row, and the shown rows are searched for that source row, because sorting can put
    // it anywhere. The sources must have been refreshed before this.
    if (first) {
        for (int record = 0; record < order.Count(); ++record)
            if (order.Items(record) == first) {
                const int sourceRow = FOrderSource->RowOfRecord(record);
                const auto &rows = FProductGrid->Rows().ShownRows();
                for (size_t row = 0; row < rows.size(); ++row)
                    if (rows[row].Kind == TGridRowKind::Data && rows[row].Index == sourceRow)
                        FProductGrid->TreeView()->setCurrentIndex(FProductGrid->Rows().index(int(row), 0));
                break;
            }
    }
    // The title and an empty line go in front of the messages, and only when there are some, so a
    // run without problems opens no window.
    if (!log.isEmpty() && ShowLog) {
        log.insert(0, LinesText("Add products"));
        log.insert(1, QString());
        ShowLog(log);
    }
    UpdateActions();
}

void TRtOrderWizard::DelClick()
{
    TOrder &order = Order();
    if (order.ReadOnly())
        return;
    QList<int> records;
    const QModelIndexList selected = FProductGrid->TreeView()->selectionModel()->selectedRows();
    for (const QModelIndex &index : selected) {
        const QVariant row = index.data(TGridRole::SourceRow);
        // A selected row that stands for no source row gives -1 and is passed over.
        const int record = row.isValid() && row.toInt() >= 0 ? FOrderSource->RecordOfRow(row.toInt()) : -1;
        if (record >= 0 && record < order.Count() && !records.contains(record))
            records << record;
    }
    // The question comes only when at least one line would go.
    if (records.isEmpty() || !CanDelete())
        return;
    // From the last line to the first, so that the records still to go keep their numbers.
    std::sort(records.begin(), records.end(), std::greater<int>());
    // The flag tells DeleteItem whether this is the only line. For several lines it is false, and
    // Delete4Real runs once after the loop, so both calls belong together.
    const bool single = records.size() == 1;
    for (const int record : records)
        order.DeleteItem(record, single);
    if (!single)
        order.Delete4Real();
    FProductGrid->TreeView()->selectionModel()->clearSelection();
    LinesChanged();
}

void TRtOrderWizard::SetOrderQtyToZero()
{
    TOrder &order = Order();
    // An empty order returns early and so is not marked as changed.
    if (order.ReadOnly() || order.Count() == 0)
        return;
    for (int i = 0; i < order.Count(); ++i)
        order.Items(i)->Qty = 0;
    LinesChanged();
}

// ---- sorting ----

void TRtOrderWizard::SortProducts(int column, Qt::SortOrder order)
{
    // The old value is put back instead of false, so a call made while another sort is under way
    // does not end the protection too soon.
    const bool was = FSorting;
    FSorting = true;
    FProductGrid->Rows().sort(column, order);
    FProductGrid->TreeView()->header()->setSortIndicator(column, order);
    FSorting = was;
}

void TRtOrderWizard::DisableAllSorting(bool saveOldSorting)
{
    const TGroupedGridModel &rows = FProductGrid->Rows();
    // A grid that is not sorted reports a negative column. It is not stored, so the last real sort
    // stays available.
    if (saveOldSorting && rows.SortColumn() >= 0) {
        FOldSortColumn = rows.SortColumn();
        FOldSortOrder = rows.SortOrder();
    }
    SortProducts(-1, Qt::AscendingOrder);
}

void TRtOrderWizard::SetSortOnGroup(bool on)
{
    // A click has already switched the action, so the states agree and the sort runs at once. A
    // call from code differs, switches the action and returns, and the signal brings it back here
    // with equal states, so the work is done once.
    if (FSortOnGroupAction->isChecked() != on) {
        FSortOnGroupAction->setChecked(on);   // runs this again through its toggled signal
        return;
    }
    // The present sort is remembered only when switching on; when switching off it is the group
    // sort itself. Sorted descending on column 2, checking stores 2 and descending, and unchecking
    // brings both back. With nothing stored the grid stays unsorted.
    DisableAllSorting(on);
    if (on)
        SortProducts(ProductColumn(61), Qt::AscendingOrder);
    else if (FOldSortColumn >= 0)
        SortProducts(FOldSortColumn, FOldSortOrder);
}

void TRtOrderWizard::SetupProductSorting()
{
    const bool byGroup = FSortOnGroupAction->isChecked();
    DisableAllSorting(byGroup);
    // Both 61 and 63 are columns that are never shown; they are in the grid to be sorted on.
    // Without the group sort the lines follow the supplier description.
    SortProducts(ProductColumn(byGroup ? 61 : 63), Qt::AscendingOrder);
}

// ---- import, scanner and data collector ----

void TRtOrderWizard::ImportLines(const QList<TCSVLine> &lines, bool numbered, QStringList *log)
{
    TOrder &order = Order();
    const int before = order.Count();
    order.BeginUpdate();
    try {
        // The number passed on is the position in the whole list, with empty barcodes counted: if
        // the second of three lines is empty, the third is still reported as 3. Lines that are not
        // numbered pass 0.
        for (int i = 0; i < lines.size(); ++i)
            if (!lines[i].Barcode.isEmpty())
                FAdvice->ImportData(lines[i].Barcode, lines[i].Qty, numbered ? i + 1 : 0, log);
    } catch (const std::exception &error) {
        // An error ends the import, but the lines taken before it stay in the order. Without a log
        // the message is shown directly.
        if (log)
            *log << QString::fromUtf8(error.what());
        else
            Ask(MessageBoxes::bkError, QString::fromUtf8(error.what()), QMessageBox::Ok);
    }
    order.EndUpdate();
    // A line may only raise the quantity of a product already in the order, so an unchanged count
    // does not prove that nothing happened. Any non-empty list marks the order as changed.
    if (order.Count() != before || !lines.isEmpty())
        order.MarkChanged();
    FOrderSource->Refresh();
    FSupplierSource->Refresh();
    UpdateActions();
}

void TRtOrderWizard::ImportClick()
{
    if (Order().ReadOnly() || !ChooseImportFile || !LoadFile)
        return;
    const QString fileName = ChooseImportFile();
    if (fileName.isEmpty())
        return;
    FAdvice->CreateImportedDelivery = false;
    QList<TCSVLine> lines;
    QStringList log;
    {
        // The block ends the wait cursor before the log window opens.
        TGridWaitCursor wait;
        if (!LoadFile(fileName, lines, &log)) {
            Ask(MessageBoxes::bkError, LinesText("Can not read file ") + fileName, QMessageBox::Cancel);
            return;
        }
        ImportLines(lines, true, &log);
    }
    if (!log.isEmpty() && ShowLog) {
        log.insert(0, LinesText("Import") + u' ' + fileName);
        log.insert(1, QString());
        ShowLog(log);
    }
}

void TRtOrderWizard::OnScanner(const QString &code, int qty)
{
    // Scans are lines of the products step only.
    if (Step != 2 || Order().ReadOnly())
        return;
    // A scan has no file position, so it is not numbered, and with no log an error appears at once
    // in a message box.
    ImportLines({TCSVLine{code, qty}}, false, nullptr);
}

void TRtOrderWizard::OnDataCollector(const QList<TCSVLine> &lines)
{
    if (Step != 2 || Order().ReadOnly() || !EditCollected)
        return;
    // The correction window changes the lines in place, so it works on a copy. If the purchaser
    // drops them, the order has not been touched.
    QList<TCSVLine> edited = lines;
    if (!EditCollected(edited))
        return;
    ImportLines(edited, false, nullptr);
}
