/*
 * Runs the page that plans prices by day: a calendar picks the days, and a grid lists the prices
 * planned in that span with the new values editable in place. A change of days goes from the
 * calendar through SelectDays to RefreshList, which loads the span and builds the rows anew, each
 * keyed by the address of its TPrices entry. Additions, moves, deletions and imports change FData
 * first, then the marked days, then the rows; an edited cell renews just its own row. Columns,
 * RowValues and LevelColumn share one column order and have to change together.
 */
#include "products/PricePlannerView.h"

#include "core/DataHelpers.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/LanguageManager.h"
#include "platform/report/GridPrint.h"
#include "platform/report/Report.h"
#include "platform/ui/FileDialogs.h"
#include "products/PricePlannerDialogs.h"
#include "products/ProductsList.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace PricePlannerDetail {

constexpr int MaxBonus = 9999;

// The question before planned prices move to a day before today.
QString PastDayWarning(const QDate &day)
{
    return Translate(QStringLiteral("%1 lies before today: planned prices of a past day are never applied. Move them there anyway?"))
        .arg(ProgramDateText(day));
}

// The drop-down of the commission choices in the "New commission" columns; a new price is typed in
// the program's regional form.
class TComissionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only the commission columns get a list; the others fall back to Qt's own editor. The blank
    // first entry carries 0, so a commission can be taken away again.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        PricePlanner::TLevelKind kind;
        int level = 0;
        bool isNew = false;
        if (!PricePlanner::LevelColumn(index.column(), kind, level, isNew) || kind != PricePlanner::lkComission)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto *box = new QComboBox(parent);
        box->addItem(QString(), 0);
        for (const auto &[number, text] : PricePlanner::ComissionChoices())
            box->addItem(text, number);
        return box;
    }
    // A line editor starts from the text shown in the cell and not from the raw value, so a price
    // opens in the regional form that WriteCell parses.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // A number that is not among the choices gives -1 from findData; raised to 0 it selects
        // the blank entry.
        if (auto *box = qobject_cast<QComboBox *>(editor))
            box->setCurrentIndex(std::max(0, box->findData(index.data(Qt::EditRole).toInt())));
        else if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setText(index.data(Qt::DisplayRole).toString());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    // The list hands over the number behind the chosen text, which is what WriteCell stores.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *box = qobject_cast<QComboBox *>(editor))
            model->setData(index, box->currentData(), Qt::EditRole);
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }
};

// Orders by day and then by name, compared as text. An entry without a product comes ahead of the
// named ones of its day.
QString SortKey(const TPrices *entry)
{
    return PricesDateKey(entry->Date) + QLatin1Char('_') + (entry->Pr ? entry->Pr->Name : QString());
}

// Undoes the cast with which RefreshList stores an entry's address as the row's key. The key does
// not keep the entry alive, so the rows have to be built again after entries are removed.
TPrices *PricesOf(const QVariant &key)
{
    return reinterpret_cast<TPrices *>(key.value<quintptr>());
}

} // namespace PricePlannerDetail

using namespace PricePlannerDetail;

// ---- the planner's columns ----

bool PricePlanner::LevelColumn(int column, TLevelKind &kind, int &level, bool &isNew)
{
    // For the fixed columns in front and for numbers past the end the outputs are left untouched;
    // callers must look at the answer before using them.
    if (column < colLevels || column >= colCount)
        return false;
    // Each kind takes 16 columns: eight levels with a default and a new column each. Offset 37
    // gives kind 37 / 16 = 2, the commission; level (37 % 16) / 2 = 2, the third one as levels
    // count from 0 here; and a new value, as 37 is odd.
    const int offset = column - colLevels;
    kind = TLevelKind(offset / 16);
    level = (offset % 16) / 2;
    isNew = offset % 2 == 1;
    return true;
}

QList<QPair<int, QString>> PricePlanner::ComissionChoices()
{
    const auto &percentages = DravikSettings().CommisPerc;
    QList<QPair<int, QString>> choices;
    // Number 1 is offered even when its percentage is zero; from 2 on the first zero ends the
    // list. With 5, 3, 0, 2, 0 only the numbers 1 and 2 are offered.
    for (int number = 1; number <= 5; ++number) {
        const Money percentage = percentages[size_t(number - 1)];
        if (number > 1 && percentage.IsZero())
            break;
        choices.append({number, percentage.ToString(2) + QStringLiteral(" %")});
    }
    return choices;
}

QString PricePlanner::ComissionText(int number)
{
    // 0 means no commission and gives an empty text, as does a number from 2 to 5 whose percentage
    // is zero. Numbers count from 1, the array from 0.
    if (number <= 0 || number > 5)
        return {};
    const Money percentage = DravikSettings().CommisPerc[size_t(number - 1)];
    if (number > 1 && percentage.IsZero())
        return {};
    return percentage.ToString(2) + QStringLiteral(" %");
}

std::vector<TqColumn> PricePlanner::Columns()
{
    const TDravikData &settings = DravikSettings();
    const auto text = [](int tag, const QString &caption) { return TqColumn{.Tag = tag, .Caption = caption}; };
    // A column's place in this list is the number by which RowValues and LevelColumn know it, so
    // an entry can not be moved or added here alone.
    std::vector<TqColumn> columns = {
        {.Tag = colDate, .Caption = Translate(QStringLiteral("Date")), .Kind = TqColumnKind::Date},
        {.Tag = colPLU, .Caption = Translate(QStringLiteral("PLU")), .Kind = TqColumnKind::Integer},
        text(colArticle, Translate(QStringLiteral("Article"))),
        text(colDescription, Translate(QStringLiteral("Description"))),
        text(colBrand, Translate(QStringLiteral("Brand"))),
        text(colDepartment, Translate(QStringLiteral("Department"))),
        text(colCategory, Translate(QStringLiteral("Category"))),
        text(colVariety, Translate(QStringLiteral("Variety"))),
        text(colSelector1, settings.ProdSelector[0]),
        text(colSelector2, settings.ProdSelector[1]),
        text(colSelector3, settings.ProdSelector[2]),
        text(colSelector4, settings.ProdSelector[3]),
        {.Tag = colID, .Caption = QStringLiteral("ID"), .Kind = TqColumnKind::Integer},
    };
    const QString pairs[3][2] = {{Translate(QStringLiteral("Default price")), Translate(QStringLiteral("New price"))},
                                 {Translate(QStringLiteral("Default bonus")), Translate(QStringLiteral("New bonus"))},
                                 {Translate(QStringLiteral("Default commission")), Translate(QStringLiteral("New commission"))}};
    // The nesting of kind, level and default before new has to match the arithmetic of
    // LevelColumn.
    for (int kind = 0; kind < 3; ++kind)
        for (int level = 1; level <= 8; ++level)
            for (int isNew = 0; isNew < 2; ++isNew) {
                // The size before the push is the position the column is about to get, so tag and
                // place agree.
                TqColumn column{.Tag = int(columns.size()), .Caption = PriceLevelName(level) + QStringLiteral(": ") + pairs[kind][isNew]};
                switch (TLevelKind(kind)) {
                case lkPrice: column.Kind = TqColumnKind::Money; break;
                case lkBonus: column.Kind = TqColumnKind::Integer; break;
                case lkComission:
                    column.Kind = TqColumnKind::Lookup;
                    column.Alignment = Qt::AlignRight | Qt::AlignVCenter;
                    // The cell holds the commission's number; its percentage is looked up from the
                    // settings when the text is asked for.
                    column.Lookup = [](const QVariant &number) { return ComissionText(number.toInt()); };
                    break;
                }
                columns.push_back(std::move(column));
            }
    return columns;
}

// Gives exactly one value per column, in the order of Columns(). Where there is nothing to show a
// blank goes in, since a value left out would shift the later ones to the left.
QVariantList PricePlanner::RowValues(const TPrices &entry)
{
    QVariantList values;
    values.reserve(colCount);
    const TProductPrice *product = entry.Pr;
    values << entry.Date;
    if (product) {
        values << product->PLU << product->Article << product->Name << product->Brand << product->Department << product->Category
               << product->Variety;
        for (const QString &selector : product->Selectors)
            values << selector;
    } else {
        for (int column = colPLU; column < colID; ++column)
            values << QVariant();
    }
    values << entry.ID;
    for (int column = colLevels; column < colCount; ++column) {
        TLevelKind kind;
        int level = 0;
        bool isNew = false;
        LevelColumn(column, kind, level, isNew);
        // New columns read the planned entry itself, default columns the product's current prices.
        // Without a product or without its defaults the latter stay blank.
        const TPrices *shown = isNew ? &entry : product ? product->Defaults() : nullptr;
        if (!shown) {
            values << QVariant();
            continue;
        }
        const size_t at = size_t(level);
        switch (kind) {
        case lkPrice: values << QVariant::fromValue(shown->N[at]); break;
        case lkBonus: values << shown->Bonus[at]; break;
        case lkComission: values << shown->Comission[at]; break;
        }
    }
    return values;
}

// ---- TPlannerCalendar ----

TPlannerCalendar::TPlannerCalendar(QWidget *parent) : QCalendarWidget(parent)
{
    setGridVisible(true);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Only a real click leads to DayClicked. The setSelectedDate call in SelectDays does not raise
    // this signal, so days set by code are not handled as a click.
    connect(this, &QCalendarWidget::clicked, this, &TPlannerCalendar::DayClicked);
}

// Sets the days from code and tells the listener even when they are the same as before. The
// earliest day becomes the anchor of a later Shift click; an empty set keeps the old anchor.
void TPlannerCalendar::SelectDays(const QSet<QDate> &days)
{
    SelectedDays = days;
    if (!days.isEmpty()) {
        FAnchor = *std::min_element(days.begin(), days.end());
        setSelectedDate(FAnchor);
    }
    updateCells();
    if (OnSelectionChanged)
        OnSelectionChanged();
}

// Shift takes the range between the anchor and the clicked day, in either direction, and leaves
// the anchor where it is: from the 10th, a Shift click on the 7th selects the 7th to the 10th, and
// a next one on the 12th selects the 10th to the 12th. Ctrl toggles one day and a plain click
// selects that day alone; both move the anchor. Ctrl on the last selected day leaves none.
void TPlannerCalendar::DayClicked(QDate date)
{
    const Qt::KeyboardModifiers keys = QApplication::keyboardModifiers();
    QSet<QDate> days;
    if (keys & Qt::ShiftModifier && FAnchor.isValid()) {
        for (QDate day = std::min(FAnchor, date); day <= std::max(FAnchor, date); day = day.addDays(1))
            days.insert(day);
        SelectedDays = days;
    } else if (keys & Qt::ControlModifier) {
        // remove answers false when the day was not in the set, and only then is it added.
        if (!SelectedDays.remove(date))
            SelectedDays.insert(date);
        FAnchor = date;
    } else {
        SelectedDays = {date};
        FAnchor = date;
    }
    updateCells();
    if (OnSelectionChanged)
        OnSelectionChanged();
}

// A marked day is filled red, a selected one in the highlight colour. A day that is both stays red
// and shows the selection by its frame alone. Days of the neighbouring months are grey unless they
// are marked or selected.
void TPlannerCalendar::paintCell(QPainter *painter, const QRect &rect, QDate date) const
{
    const bool marked = Marked && Marked->contains(date);
    const bool selected = SelectedDays.contains(date);
    if (!marked && !selected) {
        painter->fillRect(rect, palette().base());
        painter->setPen(date.month() == monthShown() ? palette().text().color() : QColor(0xA0, 0xA0, 0xA0));
    } else {
        painter->fillRect(rect, marked ? QColor(0xE0, 0x30, 0x30) : palette().highlight().color());
        painter->setPen(Qt::white);
    }
    if (selected) {
        painter->save();
        painter->setPen(QPen(palette().highlight().color(), 3));
        // The inset keeps the 3 pixel pen inside the cell, so the frame does not run into the
        // neighbours.
        painter->drawRect(rect.adjusted(1, 1, -2, -2));
        painter->restore();
        painter->setPen(Qt::white);
        if (!marked)
            painter->setPen(palette().highlightedText().color());
    }
    QFont font = painter->font();
    font.setBold(date == QDate::currentDate());
    painter->setFont(font);
    painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
}

// ---- TPricePlannerView ----

TPricePlannerView::TPricePlannerView(QWidget *owner) : TFormTallricPage(owner)
{
    const TDravikData &settings = DravikSettings();
    // The import's status dialog takes the heads of its field columns from these formats.
    FCSVFileList.FileFormats.LoadSettings(settings.IniPath + QStringLiteral("Sales.ini"), QStringLiteral("TRNewPrices"));
    FData = std::make_unique<TPricesData>(settings.DataPath, settings.RetailPath);
    FData->Haserrors();
    FModel = std::make_unique<TqComputedRows>(PricePlanner::Columns());
    // Asked by column, so only the new values open for typing; CanEdit is asked anew each time and
    // not fixed when the page is made.
    FModel->Editable = [this](int, int column) {
        PricePlanner::TLevelKind kind;
        int level = 0;
        bool isNew = false;
        return PricePlanner::LevelColumn(column, kind, level, isNew) && isNew && CanEdit();
    };
    FModel->Write = [this](int node, int column, const QVariant &value) { return WriteCell(node, column, value); };
    // The current values beside the new ones are greyed.
    FModel->CellStyle = [](int, int column, int role) {
        PricePlanner::TLevelKind kind;
        int level = 0;
        bool isNew = false;
        return role == Qt::BackgroundRole && PricePlanner::LevelColumn(column, kind, level, isNew) && !isNew ? QVariant(QColor(0xF0, 0xF0, 0xF0))
                                                                                                            : QVariant();
    };

    DateNavigator = new TPlannerCalendar(this);
    DateNavigator->setObjectName(QStringLiteral("DateNavigator"));
    // The calendar reads FData's own set while it paints. A redraw is thus enough to show new
    // marks, and the set has to stay in place as long as the calendar can paint.
    DateNavigator->Marked = &FData->DatesList();
    DateNavigator->setMaximumHeight(240);
    DateNavigator->OnSelectionChanged = [this] { SelectDays(DateNavigator->SelectedDays); };

    NewPriceGrid = new QTreeView(this);
    NewPriceGrid->setObjectName(QStringLiteral("NewPriceGrid"));
    NewPriceGrid->setRootIsDecorated(false);
    NewPriceGrid->setUniformRowHeights(true);
    NewPriceGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    NewPriceGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    NewPriceGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    NewPriceGrid->setModel(FModel.get());
    // Unsorted the rows keep the plan's order: by day, then by product name.
    NewPriceGrid->header()->setSortIndicator(-1, Qt::AscendingOrder);
    // Switching sorting on sorts at once by the header's indicator, which is why the indicator is
    // cleared first.
    NewPriceGrid->setSortingEnabled(true);
    NewPriceGrid->setItemDelegate(new TComissionDelegate(NewPriceGrid));
    NewPriceGrid->setColumnHidden(PricePlanner::colID, true);
    // A selector without a caption in the settings starts hidden, as its head would be blank.
    for (int s = 0; s < 4; ++s)
        if (settings.ProdSelector[size_t(s)].isEmpty())
            NewPriceGrid->setColumnHidden(PricePlanner::colSelector1 + s, true);
    // One width for each fixed column. The loop reads as many as colLevels says, so a further
    // fixed column needs its width here too.
    const int widths[] = {80, 50, 60, 170, 90, 90, 90, 80, 70, 70, 70, 70, 40};
    for (int column = 0; column < PricePlanner::colLevels; ++column)
        NewPriceGrid->header()->resizeSection(column, widths[column]);
    for (int column = PricePlanner::colLevels; column < PricePlanner::colCount; ++column) {
        NewPriceGrid->header()->resizeSection(column, 125);
        // Until the user's layout says otherwise: the prices of the first two levels and the
        // bonus and commission of the first; the header's menu shows the others.
        PricePlanner::TLevelKind kind;
        int level = 0;
        bool isNew = false;
        PricePlanner::LevelColumn(column, kind, level, isNew);
        // Levels count from 0, so prices show levels 0 and 1, bonus and commission level 0. With a
        // default and a new column each, that is 4 + 2 + 2 = 8 of the 48 columns.
        NewPriceGrid->setColumnHidden(column, kind == PricePlanner::lkPrice ? level > 1 : level > 0);
    }
    NewPriceGrid->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(NewPriceGrid->header(), &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu;
        for (int column = 0; column < PricePlanner::colCount; ++column) {
            // The ID column stays out of the menu, so the user can not bring it into view from
            // here.
            if (column == PricePlanner::colID)
                continue;
            QAction *item = menu.addAction(FModel->headerData(column, Qt::Horizontal).toString());
            item->setCheckable(true);
            item->setChecked(!NewPriceGrid->isColumnHidden(column));
            connect(item, &QAction::toggled, this, [this, column](bool shown) { NewPriceGrid->setColumnHidden(column, !shown); });
        }
        menu.exec(NewPriceGrid->header()->mapToGlobal(at));
    });
    NewPriceGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(NewPriceGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu;
        QAction *change = menu.addAction(Translate(QStringLiteral("&Change date")), this, &TPricePlannerView::ChangeDate);
        menu.addSeparator();
        QAction *erase = menu.addAction(Translate(QStringLiteral("&Delete selected items")), this, &TPricePlannerView::DeleteSelectedItems);
        // Both states depend on the selection, so they are worked out each time the menu opens.
        change->setEnabled(CommandEnable(CMD_CHANGE));
        erase->setEnabled(CommandEnable(CMD_ERASE));
        menu.exec(NewPriceGrid->viewport()->mapToGlobal(at));
    });
    auto *changeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    connect(changeKey, &QShortcut::activated, this, &TPricePlannerView::ChangeDate);
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_D), QKeySequence(Qt::CTRL | Qt::Key_Delete)}) {
        auto *eraseKey = new QShortcut(keys, this);
        connect(eraseKey, &QShortcut::activated, this, &TPricePlannerView::DeleteSelectedItems);
    }

    // The menu outlives the command: it pops up and returns at once.
    AddMenu = new QMenu(this);
    AddMenu->addAction(Translate(QStringLiteral("Select Products")), this, &TPricePlannerView::SelectProducts);
    AddMenu->addAction(Translate(QStringLiteral("Import *.csv file")), this, qOverload<>(&TPricePlannerView::ImportCSVFiles));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DateNavigator);
    layout->addWidget(NewPriceGrid, 1);
}

// The grid is a child widget, deleted by the base class only after the member FModel is gone. It
// has to let go of the model before that.
TPricePlannerView::~TPricePlannerView()
{
    NewPriceGrid->setModel(nullptr);
}

// Selecting today comes last: through the calendar's notice it loads the first rows, by which time
// the grid and its layout are set up.
void TPricePlannerView::AfterConstruction()
{
    TFormTallricPage::AfterConstruction();
    KeepViewLayout(*NewPriceGrid, FormName());
    DateNavigator->setCurrentPage(QDate::currentDate().year(), QDate::currentDate().month());
    DateNavigator->SelectDays({QDate::currentDate()});
}

TCommandSet TPricePlannerView::AccessibleCommands() const
{
    return CommandBit(CMD_ADD) | CommandBit(CMD_CHANGE) | CommandBit(CMD_ERASE) | CommandBit(CMD_PREVIEW) | CommandBit(CMD_PRINT)
           | CommandBit(CMD_QUIT);
}

// CMD_CHANGE also stands for the CSV import, which needs no selected row; ImportCSV is set while
// that question is asked. Otherwise changing and erasing need a selection, while adding, preview
// and print need FData to be active.
bool TPricePlannerView::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_CHANGE: return ImportCSV || !SelectedPrices().isEmpty();
    case CMD_ERASE: return !SelectedPrices().isEmpty();
    case CMD_ADD: case CMD_PREVIEW: case CMD_PRINT: return FData->Active();
    default: return TFormTallricPage::GetCommandEnable(command);
    }
}

void TPricePlannerView::Add()
{
    PopupMenu(GetCommandButton(CMD_ADD), AddMenu);
}

void TPricePlannerView::Change()
{
    ChangeDate();
}

void TPricePlannerView::Delete()
{
    DeleteSelectedItems();
}

// When the days differ from the calendar's, the calendar is told first and its notice calls this
// again with equal sets, so the rows are loaded once. With no days both ends become invalid, which
// empties the grid and stops adding and importing.
void TPricePlannerView::SelectDays(const QSet<QDate> &days)
{
    if (DateNavigator->SelectedDays != days) {
        DateNavigator->SelectDays(days);   // comes back here through its notice
        return;
    }
    // Only the two ends are kept: with the 3rd and the 10th picked, the grid lists everything
    // planned from the 3rd to the 10th.
    AFrom = days.isEmpty() ? QDate() : *std::min_element(days.begin(), days.end());
    AUntil = days.isEmpty() ? QDate() : *std::max_element(days.begin(), days.end());
    RefreshList();
}

// Builds the rows from the data: loads the span, picks its entries, sorts them by SortKey and
// replaces what the model held. It has to run after each change that adds, moves or removes
// entries, because the old rows still hold the old addresses and values.
void TPricePlannerView::RefreshList()
{
    QList<TPrices *> rows;
    if (AFrom.isValid()) {
        FData->LoadNewPricesForDateRange(AFrom, AUntil);
        TProductPriceList &list = FData->ProductPriceList();
        for (int p = 0; p < list.Count(); ++p) {
            TProductPrice *product = list.GetProductPrice(p);
            for (int i = 1; i < product->GetCount(); ++i) {
                TPrices *entry = product->GetItem(i);
                // The product list can also hold entries of other days, such as the target day
                // loaded for a move, so the dates are checked here again.
                if (entry->Date >= AFrom && entry->Date <= AUntil)
                    rows << entry;
            }
        }
        std::stable_sort(rows.begin(), rows.end(), [](const TPrices *a, const TPrices *b) { return SortKey(a) < SortKey(b); });
    }
    std::vector<TqComputedRow> shown;
    shown.reserve(size_t(rows.size()));
    for (TPrices *entry : rows)
        shown.push_back({PricePlanner::RowValues(*entry), -1, QVariant::fromValue(quintptr(entry))});
    FModel->SetRows(std::move(shown));
    NewPriceGrid->clearSelection();
    DateNavigator->Redraw();
}

// Plans a product on the first day of the span. The answer is null when no day is selected, when
// the product or its current prices are missing, or when a wanted save fails. With `ask`, an entry
// already on that day brings up the question first. Refusing it does not cancel: the call goes on
// with `reset` false.
TPrices *TPricePlannerView::AddProduct(int plu, bool store, bool ask)
{
    if (!AFrom.isValid())
        return nullptr;
    bool negative = false;
    TProductPrice *product = FData->GetProductInfo(plu, negative);
    if (!product || !product->Defaults())
        return nullptr;
    // Stays true when nothing is planned on the day yet, and also when `ask` is false, where an
    // existing entry is reset without a question.
    bool reset = true;
    if (TPrices *existing = product->PricesByDate(AFrom); existing && ask) {
        const QString question = QStringLiteral("%1 %2 (PLU = %3) %4 %5. %6")
                                     .arg(Translate(QStringLiteral("Product")), product->Name)
                                     .arg(plu)
                                     .arg(ProgramDateText(AFrom), Translate(QStringLiteral("already exists for date")),
                                          Translate(QStringLiteral("Do you want to overwrite with default values?")));
        reset = ConfirmWarningDlg(question);
    }
    TPrices *prices = AddPlannedPrice(*FData, plu, AFrom, reset);
    if (prices && store && !prices->SaveMe(plu, FData->TableNewPrices()))
        return nullptr;
    return prices;
}

// Ends a change of the plan. The marked days are updated before RefreshList, whose redraw of the
// calendar paints from them. `days` names touched days that may lie outside the span; the span
// itself is looked at anyway, so callers that changed nothing else pass an empty set.
void TPricePlannerView::ShowDaysAfterChange(const QSet<QDate> &days)
{
    FData->UpdatePriceDates(days);
    if (AFrom.isValid())
        FData->UpdatePriceDates(AFrom, AUntil);
    RefreshList();
}

void TPricePlannerView::SelectProducts()
{
    if (!AFrom.isValid()) {
        QApplication::beep();
        return;
    }
    QList<TProductInfo *> chosen;
    if (!SelectProductList(chosen, false))
        return;
    QList<TPrices *> added;
    // Each entry is saved as it is added, before the dialog opens, so closing the dialog without
    // typing leaves the products planned. Products that could not be added are left out of it.
    for (TProductInfo *product : chosen)
        if (TPrices *prices = product ? AddProduct(product->PLU(), true, true) : nullptr)
            added << prices;
    DoNewProduct(added, *FData, this);
    // Comes after the dialog, so that the rows show the prices typed there.
    ShowDaysAfterChange({});
}

// A scanned product is planned and saved without the price dialog. An unknown code, no selected
// day or a missing add command ends it without a message.
void TPricePlannerView::OnBarcode(const QString &code, double)
{
    const int plu = FData->GetPLUByBarcode(code);
    if (plu <= 0 || !AFrom.isValid() || !(AccessibleCommandSet() & CommandBit(CMD_ADD)))
        return;
    if (AddProduct(plu, true, true))
        ShowDaysAfterChange({});
}

void TPricePlannerView::ImportCSVFiles()
{
    // Lets CommandEnable answer for the import without a selected row. The flag is taken back at
    // once, or the Change command would stay enabled with nothing selected.
    ImportCSV = true;
    const bool allowed = CommandEnable(CMD_CHANGE);
    ImportCSV = false;
    if (!allowed)
        return;
    if (!AFrom.isValid()) {
        QApplication::beep();
        return;
    }
    const QStringList files = FileDialogs::OpenFileNames(this, FileDialogs::TFileKind::Csv, Translate(QStringLiteral("Import *.csv file")),
                                                          QStringLiteral("CSV Files (*.csv);;All Files (*)"));
    if (!files.isEmpty())
        ImportCSVFiles(files);
}

void TPricePlannerView::ImportCSVFiles(const QStringList &fileNames)
{
    if (!AFrom.isValid()) {
        QApplication::beep();
        return;
    }
    FCSVFileList.Clear();
    for (const QString &fileName : fileNames) {
        // A file that fails to load is reported and left out; the loop goes on with the next one.
        try {
            FCSVFileList.AddCSVFile(fileName);
        } catch (const std::exception &e) {
            MessageBoxes::ShowError(Translate(QStringLiteral("Can not import file ")) + QStringLiteral("\"%1\". ").arg(fileName)
                                        + Translate(QStringLiteral("Reason: ")) + QString::fromUtf8(e.what()),
                                    MessageBoxes::OkButton);
        }
    }
    // Has to run before the dialog is made, since its constructor reads each line's error and
    // product just once.
    CheckImport(FCSVFileList, *FData);
    // Ask takes the dialog as a function and works with button codes, so the dialog's bool is
    // turned into OK or Cancel.
    const bool accepted = MessageBoxes::Ask(MessageBoxes::bkConfirm, Translate(QStringLiteral("CSV Files")),
                                            MessageBoxes::OkButton | MessageBoxes::CancelButton, [this] {
                                                return TFormCSVImportStatus::ShowImportStatus(FCSVFileList, this) ? MessageBoxes::OkButton
                                                                                                                   : MessageBoxes::CancelButton;
                                            })
                          == MessageBoxes::OkButton;
    if (accepted) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        DoImportCSVFileList(FCSVFileList, *FData, AFrom);
        QApplication::restoreOverrideCursor();
    }
    // Emptied after a cancel too: the dialog has already written its ticks into the list, and they
    // must not outlast this import.
    FCSVFileList.Clear();
    ShowDaysAfterChange({});
}

// Answers the entries from top to bottom as the grid shows them. The selection model promises no
// such order, and MoveSelectedToNewDate looks at the first entry.
QList<TPrices *> TPricePlannerView::SelectedPrices() const
{
    QList<TPrices *> prices;
    if (!NewPriceGrid->selectionModel())
        return prices;
    QList<int> rows;
    for (const QModelIndex &index : NewPriceGrid->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    for (int row : rows)
        if (TPrices *entry = Row(row))
            prices << entry;
    return prices;
}

// Sorting changes which row an entry stands in, so the row is first turned into its node, whose
// key is the entry. A row without a node gives null.
TPrices *TPricePlannerView::Row(int row) const
{
    const int node = FModel->NodeAt(row);
    return node < 0 ? nullptr : PricesOf(FModel->Key(node));
}

// Goes by the focused row, which need not be one of the selected rows.
TPrices *TPricePlannerView::GetSelectedPrice() const
{
    return Row(NewPriceGrid->currentIndex().row());
}

// Stores the edit of one cell: the entry is changed in memory, saved, and its row computed again.
// Answers false with nothing changed for an entry without a product, for a fixed or default
// column, or when CanEdit refuses.
bool TPricePlannerView::WriteCell(int node, int column, const QVariant &value)
{
    TPrices *entry = PricesOf(FModel->Key(node));
    PricePlanner::TLevelKind kind;
    int level = 0;
    bool isNew = false;
    if (!entry || !entry->Pr || !PricePlanner::LevelColumn(column, kind, level, isNew) || !isNew || !CanEdit())
        return false;
    const size_t at = size_t(level);
    switch (kind) {
    case PricePlanner::lkPrice: {
        // Typed in the regional form; an unreadable amount is no price.
        Money price;
        // A value can come as a Money or as the text of the line editor; only the text needs
        // parsing.
        if (value.typeId() == qMetaTypeId<Money>())
            price = value.value<Money>();
        else if (!ParseRegionalCurrency(value.toString(), price))
            price = Money();
        entry->N[at] = price;
        break;
    }
    case PricePlanner::lkBonus:
        // Text that is no whole number reads as 0. 12000 becomes 9999 and -5 becomes 0.
        entry->Bonus[at] = std::clamp(value.toString().trimmed().toInt(), 0, MaxBonus);
        break;
    case PricePlanner::lkComission:
        entry->Comission[at] = value.toInt();
        break;
    }
    entry->SaveMe(entry->Pr->PLU, FData->TableNewPrices());
    // The row is filled from the entry and not from what was typed, so a cut bonus or an
    // unreadable price shows as it was stored.
    FModel->ChangeRow(node, PricePlanner::RowValues(*entry));
    return true;
}

// The dialog opens on the first day of the span. The focus goes back to the grid whether a day was
// chosen or not.
void TPricePlannerView::ChangeDate()
{
    if (SelectedPrices().isEmpty() || !CommandEnable(CMD_CHANGE))
        return;
    QDate day = AFrom;
    if (AskChangeDate(day, this))
        MoveSelectedToNewDate(day);
    NewPriceGrid->setFocus();
}

// Moves the selected entries to another day after up to two questions, one for a past day and one
// for prices that would be overwritten; refusing either ends it with nothing moved. Afterwards the
// marks of the old days and the new one are updated and the calendar turns to the new day.
void TPricePlannerView::MoveSelectedToNewDate(const QDate &newDate)
{
    const QList<TPrices *> moved = SelectedPrices();
    QSet<QDate> oldDays;
    if (!moved.isEmpty()) {
        if (moved.first()->Date == newDate)
            return;
        // Nothing applies a planned price after its day, so a move into the past is asked first.
        if (newDate < QDate::currentDate()) {
            const QString question = PastDayWarning(newDate);
            const int answer = MessageBoxes::Ask(MessageBoxes::bkWarning, question, MessageBoxes::YesButton | MessageBoxes::NoButton, [&] {
                return int(QMessageBox::warning(this, Translate(QStringLiteral("Warning")), question, QMessageBox::Yes | QMessageBox::No,
                                                QMessageBox::No));
            });
            if (answer != MessageBoxes::YesButton)
                return;
        }
        // Noted before the move, while the entries still carry their old dates, as the marks of
        // those days are updated afterwards.
        for (TPrices *entry : moved)
            oldDays.insert(entry->Date);
        // The new day can lie outside the span loaded for the grid. Its entries have to be there
        // before the search for clashes, or an existing plan would go unnoticed.
        FData->LoadNewPricesForDate(nullptr, newDate);
        QSet<TProductPrice *> movedProducts;
        for (TPrices *entry : moved)
            movedProducts.insert(entry->Pr);
        QList<TPrices *> onNewDay, clashing;
        FData->ProductPriceList().GetProductsWithPricesForDate(onNewDay, newDate);
        // A clash is an entry of a moved product that is already on the new day and is not itself
        // being moved. Moving PLU 5 from the 3rd to the 8th clashes with another plan for PLU 5 on
        // the 8th, but not with one for PLU 6.
        for (TPrices *entry : onNewDay)
            if (movedProducts.contains(entry->Pr) && !moved.contains(entry))
                clashing << entry;
        if (!clashing.isEmpty()) {
            const bool overwrite = MessageBoxes::Ask(MessageBoxes::bkWarning, Translate(QStringLiteral("Warning")),
                                                     MessageBoxes::OkButton | MessageBoxes::CancelButton, [&] {
                                                         return TWarningForm::ShowDialog(clashing, newDate, this) ? MessageBoxes::OkButton
                                                                                                                  : MessageBoxes::CancelButton;
                                                     })
                                   == MessageBoxes::OkButton;
            if (!overwrite)
                return;
        }
        FData->MovePlannedPrices(moved, newDate);
    }
    FData->UpdatePriceDates(oldDays);
    FData->UpdatePriceDate(newDate);
    DateNavigator->setCurrentPage(newDate.year(), newDate.month());
    // The calendar gives its notice even if this day was already the selected one, so the rows are
    // built again in either case.
    DateNavigator->SelectDays({newDate});
}

void TPricePlannerView::DeleteSelectedItems()
{
    const QList<TPrices *> selected = SelectedPrices();
    if (selected.isEmpty() || !CommandEnable(CMD_ERASE) || !CanDelete())
        return;
    QSet<QDate> days;
    // Read before the deletion, since the entries can not be asked for their dates afterwards.
    for (TPrices *entry : selected)
        days.insert(entry->Date);
    FData->DeletePlannedPrices(selected);
    ShowDaysAfterChange(days);
    NewPriceGrid->setFocus();
}

// Prints the grid as the user has arranged it, with the columns and widths of the screen.
void TPricePlannerView::BuildReport(TReport &report) const
{
    TGridPrintPage page;
    page.PaperSize = QSizeF(210, 297);
    page.Landscape = true;
    page.Header = TPrintPageParts{QCoreApplication::applicationName(), Translate(QStringLiteral("New Sale Prices")), QString()};
    QList<int> columns, widths;
    const QHeaderView *header = NewPriceGrid->header();
    for (int visual = 0; visual < header->count(); ++visual) {
        // Walks the positions on screen and asks which column stands there, so a dragged column is
        // printed where the user put it. The column numbers alone would give the order of
        // Columns() again.
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical))
            continue;
        columns << logical;
        widths << header->sectionSize(logical);
    }
    BuildGridReport(report, *FModel, page, columns, widths);
    report.SetTitle(Translate(QStringLiteral("New Sale Prices")));
}

void TPricePlannerView::Preview()
{
    TReport report;
    BuildReport(report);
    report.ShowPreview(this);
}

void TPricePlannerView::Print()
{
    TReport report;
    BuildReport(report);
    report.Print(static_cast<QWidget *>(this));
}

// Columns() is built anew just for its captions, which are set one by one, so the rows need not be
// loaded again.
void TPricePlannerView::LanguageChanged(int languageIndex)
{
    TFormTallricPage::LanguageChanged(languageIndex);
    const std::vector<TqColumn> columns = PricePlanner::Columns();
    for (int column = 0; column < int(columns.size()); ++column)
        FModel->SetCaption(column, columns[size_t(column)].Caption);
    const QList<QAction *> items = AddMenu->actions();
    // The items are found by position, so 0 and 1 have to follow the order in which the
    // constructor filled the menu.
    items.value(0)->setText(Translate(QStringLiteral("Select Products")));
    items.value(1)->setText(Translate(QStringLiteral("Import *.csv file")));
}
