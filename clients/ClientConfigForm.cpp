/*
 * Builds the settings page of the client database: a grid of client groups with their products,
 * the mailing lists per weekday, and the year's special days. The constructor opens one table per
 * tab and fills the views; afterwards each tab writes back in its own way. Group edits run in a
 * dialog, after which the group's row is read again. Mailing ticks live only in the tree until
 * another list is shown or the page closes. Special days are stored first and coloured afterwards.
 * Product names and prices come from a cache that all group rows share, and one running flag keeps
 * Add and Change from overlapping.
 */
#include "clients/ClientConfigForm.h"

#include "clients/ClData.h"
#include "clients/ClientTypeEdit.h"
#include "core/InputQueryDlg.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/ui/YearPlanner.h"
#include "products/ProductBase.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSet>
#include <QStyle>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ClientConfigDetail {

// Each product cell of a row takes two columns, its price and its name: the default product's
// first, then those of Monday .. Sunday.
enum TGroupColumn { colSection = 1, colFirstProduct = 2 };
// The default product and seven weekdays. Cell 0 is the default, and cells 1 to 7 match QLocale's
// day numbers, Monday to Sunday.
constexpr int ProductCellCount = 8;

// The tag of a cell's price column; its name column is the next tag. Cell 0 gives 2 and 3, cell 7
// (Sunday) gives 16 and 17.
int PriceColumnTag(int cell)
{
    return colFirstProduct + 2 * cell;
}
const QColor SpecialDayColor(Qt::red);

// Shown for a mailing item without a description. Code tells such items by their missing
// ItemIsUserCheckable flag, never by this text, so the translation can change freely.
QString EmptyText()
{
    return Translate(QStringLiteral("<EMPTY>"));
}

// The cursor over the check box of an item whose box can be ticked tells that a click marks it.
class TMarkCursor : public QObject {
public:
    // The tree is also the parent, so the filter lives exactly as long as the tree it points to
    // and the creator need not keep it.
    explicit TMarkCursor(QTreeWidget *tree) : QObject(tree), FTree(tree)
    {
        // Without tracking, Qt sends mouse moves only while a button is held down.
        tree->viewport()->setMouseTracking(true);
        // An item view receives its mouse events on the viewport, so a filter on the tree itself
        // would miss them.
        tree->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::MouseMove)
            return false;
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        QTreeWidgetItem *item = FTree->itemAt(pos);
        bool overBox = false;
        // Items without a description can not be ticked, so they keep the normal cursor even over
        // their box.
        if (item && (item->flags() & Qt::ItemIsUserCheckable)) {
            const QRect rect = FTree->visualItemRect(item);
            // The zone runs from the item's left edge over the style's indicator width plus 6
            // pixels: a 13 pixel indicator gives 19 pixels.
            const int box = FTree->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6;
            overBox = pos.x() >= rect.left() && pos.x() < rect.left() + box;
        }
        if (overBox)
            FTree->viewport()->setCursor(Qt::PointingHandCursor);
        else
            FTree->viewport()->unsetCursor();
        // The event is only watched; returning true would keep it from the tree.
        return false;
    }

private:
    QTreeWidget *FTree;
};

} // namespace ClientConfigDetail

// ---- TGroupBufModel ----

TGroupBufModel::TGroupBufModel(QObject *parent) : TqGridModel(parent)
{
    using namespace ClientConfigDetail;
    const QLocale locale;
    std::vector<TqColumn> columns{{.Tag = colSection, .Caption = Translate(QStringLiteral("Client group"))},
                                  {.Tag = PriceColumnTag(0), .Caption = Translate(QStringLiteral("Default price")), .Kind = TqColumnKind::Money},
                                  {.Tag = PriceColumnTag(0) + 1, .Caption = Translate(QStringLiteral("Default product"))}};
    // The loop's day number is both QLocale's (1 is Monday) and the cell number, so captions and
    // tags can not drift apart.
    for (int day = 1; day <= 7; ++day) {
        const QString name = locale.dayName(day, QLocale::LongFormat);
        columns.push_back({.Tag = PriceColumnTag(day), .Caption = Translate(QStringLiteral("%1 price")).arg(name), .Kind = TqColumnKind::Money});
        columns.push_back({.Tag = PriceColumnTag(day) + 1, .Caption = Translate(QStringLiteral("%1 product")).arg(name)});
    }
    SetColumns(std::move(columns));
}

// Puts a group's four rows into the grid: over the rows already there when a heading row (section
// 0) has the same ID, else at the end. A changed group therefore keeps its place. The rest of the
// class relies on a group being four consecutive rows that start with its heading.
void TGroupBufModel::WriteGroup(const std::array<TGroupBufRow, 4> &rows)
{
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        if (FRows[i].ID != rows[0].ID || FRows[i].SectionID != 0)
            continue;
        for (std::size_t k = 0; k < 4 && i + k < FRows.size(); ++k) {
            FRows[i + k] = rows[k];
            RefreshRecordRow(int(i + k));
        }
        return;
    }
    for (const TGroupBufRow &row : rows) {
        FRows.push_back(row);
        InsertRecordRow(int(FRows.size()) - 1);
    }
}

// Emptying first makes the next WriteGroup calls append, so a refill follows the order of the
// table.
void TGroupBufModel::Clear()
{
    ResetRows([this] { FRows.clear(); });
}

// Turns a column tag back into a cell. Tag 7 gives cell (7 - 2) / 2 = 2, which is Values[1],
// Tuesday; as the price tag of cell 2 is 6, tag 7 shows the name.
QVariant TGroupBufModel::GridValue(int record, int itemHandle) const
{
    using namespace ClientConfigDetail;
    const TGroupBufRow &row = FRows.at(std::size_t(record));
    // Sections 1 to 3 are indented by blanks to stand under their group's heading; the grid has no
    // real tree levels.
    if (itemHandle == colSection)
        return row.SectionID == 0 ? row.SectionName : QStringLiteral("        ") + row.SectionName;
    const int cell = (itemHandle - colFirstProduct) / 2;
    // The lower bound matters as well: tag 0 would give cell -1, which passes the upper check and
    // would index before the array.
    if (itemHandle < colFirstProduct || cell >= ProductCellCount)
        return {};
    const TGroupProductCell &product = cell == 0 ? row.DefValue : row.Values[std::size_t(cell - 1)];
    // A cell without a known product stays blank instead of showing a price of zero.
    if (!product.Known)
        return {};
    return itemHandle == PriceColumnTag(cell) ? QVariant::fromValue(product.Price) : QVariant(product.Name);
}

// Adds a bold font for the group headings; every other role and row is answered by the base model.
QVariant TGroupBufModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::FontRole && index.isValid()) {
        const int record = RecordOfRow(index.row());
        if (record >= 0 && FRows[std::size_t(record)].SectionID == 0) {
            QFont font = QApplication::font();
            font.setBold(true);
            return font;
        }
    }
    return TqGridModel::data(index, role);
}

// ---- TClientConfigForm ----

TTallricForm *TClientConfigForm::Create(QWidget *owner)
{
    // ClData may have to open the client database, so the wait cursor is up for that call only and
    // is gone before a message can appear.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    TClData *data = ClData(&error);
    QApplication::restoreOverrideCursor();
    if (!data) {
        // Without a client database there is nothing to configure; a table that did not open
        // is worth telling.
        if (!error.isEmpty())
            MessageBoxes::ShowError(error, QMessageBox::Ok);
        return nullptr;
    }
    return new TClientConfigForm(owner, *data);
}

// Builds the three tabs, then opens the tables, then fills the views. An exception from the group
// or special days table leaves the constructor, so no page is created; only MailList.DB may fail.
TClientConfigForm::TClientConfigForm(QWidget *owner, TClData &data, const TClientConfigTables &tables)
    : TFormTallricPage(owner), FData(data), FTables(tables), FGroupBuf(std::make_unique<TGroupBufModel>())
{
    // ChangeMailItem asks for its text through this member, so another function can replace the
    // dialog. It returns false to give up the change.
    QueryItemText = [](QString &text) {
        return QueryString(Translate(QStringLiteral("Mailing item")), Translate(QStringLiteral("Description")), text, true);
    };
    const QLocale locale;
    FPages = new QTabWidget;

    // Client groups
    FGroupsGrid = new QTreeView;
    FGroupsGrid->setObjectName(QStringLiteral("GroupsGrid"));
    FGroupsGrid->setRootIsDecorated(false);
    FGroupsGrid->setUniformRowHeights(true);
    FGroupsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGroupsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGroupsGrid->setSortingEnabled(false);
    FGroupsGrid->setModel(FGroupBuf.get());
    FGroupsGrid->header()->setSectionsMovable(true);
    FGroupsGrid->header()->resizeSection(0, 180);
    // Section 0 holds the group name; from there odd sections are prices and even ones products,
    // as the model's constructor adds them in pairs.
    for (int section = 1; section < FGroupBuf->columnCount(); ++section)
        FGroupsGrid->header()->resizeSection(section, section % 2 ? 90 : 150);   // price, product
    // Goes through CommandEnable, so a double click is refused under the same conditions as the
    // Change command.
    connect(FGroupsGrid, &QTreeView::doubleClicked, this, [this] {
        if (CommandEnable(CMD_CHANGE))
            Change();
    });
    FPages->addTab(FGroupsGrid, Translate(QStringLiteral("Client groups")));

    // Mailing list
    auto *mailPage = new QWidget;
    auto *selectPanel = new QWidget;
    auto *selectLayout = new QVBoxLayout(selectPanel);
    FMailButtons = new QButtonGroup(this);
    // The button's ID is the number of the mailing list in FData: 0 the default, 1 to 7 Monday to
    // Sunday.
    for (int tag = 0; tag <= 7; ++tag) {
        auto *button = new QRadioButton(tag == 0 ? Translate(QStringLiteral("Default")) : locale.dayName(tag, QLocale::LongFormat));
        FMailButtons->addButton(button, tag);
        selectLayout->addWidget(button);
    }
    selectLayout->addStretch();
    // Checking a button in code does not emit idClicked, so the first list is shown by the
    // explicit SwitchMailList(0) further down.
    FMailButtons->button(0)->setChecked(true);
    connect(FMailButtons, &QButtonGroup::idClicked, this, [this](int id) { SwitchMailList(id); });
    FMailListTree = new QTreeWidget;
    FMailListTree->setHeaderHidden(true);
    FMailListTree->setRootIsDecorated(false);
    new ClientConfigDetail::TMarkCursor(FMailListTree);
    connect(FMailListTree, &QTreeWidget::itemDoubleClicked, this, [this] { ChangeMailItem(); });
    auto *mailLayout = new QHBoxLayout(mailPage);
    mailLayout->addWidget(selectPanel);
    mailLayout->addWidget(FMailListTree, 1);
    FPages->addTab(mailPage, Translate(QStringLiteral("Mailing list")));

    // Special days
    FYearPlanner = new TYearPlanner;
    FYearPlanner->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *dayMenu = new QMenu(this);
    connect(dayMenu->addAction(Translate(QStringLiteral("Mark as special"))), &QAction::triggered, this, [this] { MarkSpecialDays(); });
    connect(dayMenu->addAction(Translate(QStringLiteral("Unmark"))), &QAction::triggered, this, [this] { UnmarkSpecialDays(); });
    connect(FYearPlanner, &QWidget::customContextMenuRequested, this,
            [this, dayMenu](const QPoint &pos) { dayMenu->popup(FYearPlanner->mapToGlobal(pos)); });
    FPages->addTab(FYearPlanner, Translate(QStringLiteral("Special days")));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FPages);

    // The tables: the groups and the special days must open; the mailing items may be missing.
    auto open = [](const QString &database, const QString &name) {
        // The table is owned from the start, so it is freed when Open throws.
        auto table = std::make_unique<TTable>();
        table->SetDatabaseName(database);
        table->SetTableName(name);
        table->Open();
        return table;
    };
    FClTypeTable = open(FTables.ClientsDatabase, QStringLiteral("Cltype.DB"));
    // The index decides the order in which FillGroups walks the table, and so the order of the
    // groups in the grid. Without it the groups come in the table's own order.
    if (FClTypeTable->IndexNames().contains(QStringLiteral("ByName"), Qt::CaseInsensitive))
        FClTypeTable->SetIndexName(QStringLiteral("ByName"));
    FSpecDaysTable = open(FTables.ClientsDatabase, QStringLiteral("SpecDays.DB"));
    try {
        FMailListTable = open(FTables.ClientsDatabase, QStringLiteral("MailList.DB"));
    } catch (const Exception &error) {
        Logger()->LogError(QStringLiteral("Can not open table MailList.DB. Reason: %1").arg(error.Message()));
        // The null pointer is what FillMailTree and ChangeMailItem test; the first then hides the
        // tab.
        FMailListTable.reset();
    }

    // The tree must have its items before SwitchMailList ticks them.
    FillMailTree();
    SwitchMailList(0);
    FYearPlanner->SetYear(QDate::currentDate().year());
    FillGroups();
    LoadSpecialDays();
}

TClientConfigForm::~TClientConfigForm()
{
    // Ticks are stored only when a list is left, so leaving to "no list" saves the one still
    // shown. The tree and FData must both still exist here.
    SwitchMailList(-1);
    // The model is a member and is destroyed before the child widgets, so the grid has to let go
    // of it first.
    FGroupsGrid->setModel(nullptr);
}

void TClientConfigForm::AfterConstruction()
{
    TFormTallricPage::AfterConstruction();
    // Kept without a name before.
    KeepRenamedViewLayout(*FGroupsGrid, FormName(), QString());
}

// False after FillMailTree found no open mailing table and hid the tab.
bool TClientConfigForm::MailingTabShown() const
{
    return FPages->isTabVisible(tabMailing);
}

// Makes one item per table row, with the row's ID in UserRole. The ticks belong to a list and are
// set by SwitchMailList.
void TClientConfigForm::FillMailTree()
{
    FMailListTree->clear();
    if (!FMailListTable) {
        FPages->setTabVisible(tabMailing, false);
        return;
    }
    for (FMailListTable->First(); !FMailListTable->Eof(); FMailListTable->Next()) {
        const QString description = FMailListTable->FieldByName(QStringLiteral("Description")).AsString();
        auto *item = new QTreeWidgetItem(FMailListTree);
        item->setData(0, Qt::UserRole, FMailListTable->FieldByName(QStringLiteral("ID")).AsInteger());
        // Qt draws a check box only for an item that has a check state, so even the items that can
        // not be ticked get one.
        item->setCheckState(0, Qt::Unchecked);
        if (description.isEmpty()) {
            item->setText(0, ClientConfigDetail::EmptyText());
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        } else {
            item->setText(0, description);
        }
    }
}

// Leaves the shown list, storing it if its ticks changed, and shows list `index`; -1 only leaves.
// The shown list's own index does nothing, so clicking its button again neither saves nor resets
// the ticks.
void TClientConfigForm::SwitchMailList(int index)
{
    if (index == FCurrentMailList)
        return;
    if (FCurrentMailList >= 0) {
        // Items the tree does not offer (no row, or no description) keep their membership.
        TMailListSet set;
        const TMailListSet &stored = FData.MailList(FCurrentMailList);
        QSet<int> offered;
        for (int i = 0; i < FMailListTree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = FMailListTree->topLevelItem(i);
            const int id = item->data(0, Qt::UserRole).toInt();
            if (!(item->flags() & Qt::ItemIsUserCheckable))
                continue;
            offered.insert(id);
            if (item->checkState(0) == Qt::Checked)
                set.Include(id);
        }
        // Example: the stored list is 2, 5, 9, item 5 has no description and the user unticks 9.
        // The tree yields 2, this loop adds 5, and 9 stays out because it was offered. IDs 1 to 96
        // are looked at.
        for (int id = 1; id <= 96; ++id)
            if (!offered.contains(id) && stored.Contains(id))
                set.Include(id);
        // An unchanged list is not written. When saving fails, the user is told and the switch
        // still goes on, with the new set already handed to FData.
        if (!(set == FData.MailList(FCurrentMailList))) {
            FData.SetMailList(FCurrentMailList, set);
            QString error;
            if (!FData.SaveMailList(FCurrentMailList, &error))
                MessageBoxes::ShowError(error, QMessageBox::Ok);
        }
    }
    FCurrentMailList = index;
    if (index < 0)
        return;
    const TMailListSet &set = FData.MailList(index);
    FMailListTree->setUpdatesEnabled(false);
    for (int i = 0; i < FMailListTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = FMailListTree->topLevelItem(i);
        // A member without a description is shown unticked; its membership is taken from the
        // stored set when the list is left.
        const bool checked = (item->flags() & Qt::ItemIsUserCheckable) && set.Contains(item->data(0, Qt::UserRole).toInt());
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
    FMailListTree->setUpdatesEnabled(true);
}

// Asks for a new description of the current item and stores it. The tree is touched only after
// Post succeeded, so a failure leaves it as it was.
void TClientConfigForm::ChangeMailItem()
{
    QTreeWidgetItem *item = FMailListTree->currentItem();
    if (!item || !FMailListTable)
        return;
    const bool hasDescription = item->flags() & Qt::ItemIsUserCheckable;
    // An item without a description is edited as empty text, so the placeholder can not end up in
    // the table.
    const QString shown = hasDescription ? item->text(0) : QString();
    QString text = shown;
    if (!QueryItemText || !QueryItemText(text) || text == shown)
        return;
    const int id = item->data(0, Qt::UserRole).toInt();
    try {
        // The row may have gone since the tree was filled; throwing sends this case through the
        // same message as a failed write.
        if (!FMailListTable->Locate(QStringLiteral("ID"), {id}))
            throw Exception(Translate(QStringLiteral("The mailing item is no longer there.")));
        FMailListTable->Edit();
        FMailListTable->FieldByName(QStringLiteral("Description")).SetAsString(text);
        FMailListTable->Post();
    } catch (const Exception &error) {
        // A failed Edit or Post can leave the table in edit mode; it is brought back to browsing
        // for the next use.
        if (FMailListTable->State() != dsBrowse)
            FMailListTable->Cancel();
        MessageBoxes::ShowError(QStringLiteral("Can not save mailing item %1. Reason: %2").arg(id).arg(error.Message()), QMessageBox::Ok);
        return;
    }
    if (text.isEmpty()) {
        item->setText(0, ClientConfigDetail::EmptyText());
        item->setCheckState(0, Qt::Unchecked);
        // Without the flag the item counts as not offered, and SwitchMailList no longer reads its
        // box.
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    } else {
        item->setText(0, text);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
}

// Adds the products of these PLUs to the cache the group rows are made from. A cached product is
// not read again, so its name and price stay as first read while the page lives; a PLU that was
// not found is looked for again at the next call.
void TClientConfigForm::ReadProducts(const QList<int> &plus)
{
    QSet<int> wanted;
    // PLU 0 means that no product is set.
    for (int plu : plus)
        if (plu != 0 && !FProductCells.contains(plu))
            wanted.insert(plu);
    if (wanted.isEmpty())
        return;
    try {
        TTable products;
        products.SetDatabaseName(FTables.MainDatabase);
        products.SetTableName(QStringLiteral("PRODUCT.DBF"));
        products.SetReadOnly(true);
        products.Open();
        // Stops as soon as the last wanted product is found, instead of reading the whole table.
        for (products.First(); !products.Eof() && !wanted.isEmpty(); products.Next()) {
            const int plu = products.Fields(PR_PLU).AsInteger();
            // remove is true only while the PLU is still wanted, so of two rows with the same PLU
            // the first one counts.
            if (!wanted.remove(plu))
                continue;
            FProductCells.insert(plu, {true, Money::FromRaw(products.Fields(PR_PRICE1).AsCurrencyRaw()), products.Fields(PR_NAME).AsString()});
        }
    } catch (const Exception &error) {
        // The groups can be shown without their products, so this is only logged; what was read
        // before the error stays in the cache.
        Logger()->LogError(QStringLiteral("Can not read the products of the client groups. Reason: %1").arg(error.Message()));
    }
}

// Reads the cache only, so ReadProducts must have run for the PLU. PLU 0 and a product not found
// give a default-constructed cell.
TGroupProductCell TClientConfigForm::ProductCell(int plu) const
{
    return plu == 0 ? TGroupProductCell{} : FProductCells.value(plu);
}

// Makes the four grid rows of the group on the table's current row and passes them to the model.
// The caller places the table on that row.
void TClientConfigForm::WriteGroupRows(TTable &group)
{
    auto plu = [&group](const QString &field) { return group.FieldByName(field).AsInteger(); };
    QList<int> plus{plu(QStringLiteral("Membership")), plu(QStringLiteral("PLU_DEF")), plu(QStringLiteral("SPLU_DEF"))};
    for (int day = 1; day <= 7; ++day)
        plus << plu(QStringLiteral("PLU%1").arg(day)) << plu(QStringLiteral("SPLU%1").arg(day));
    // After FillGroups the products are mostly cached already; this call matters when a single
    // group was added or given other products.
    ReadProducts(plus);

    std::array<TGroupBufRow, 4> rows;
    const int id = plu(QStringLiteral("ID"));
    for (int section = 0; section < 4; ++section) {
        rows[std::size_t(section)].ID = id;
        rows[std::size_t(section)].SectionID = section;
    }
    rows[0].SectionName = group.FieldByName(QStringLiteral("Name")).AsString();
    rows[1].SectionName = Translate(QStringLiteral("Membership"));
    // Membership has one product for the whole week, so the day cells of this row are left as they
    // are made.
    rows[1].DefValue = ProductCell(plu(QStringLiteral("Membership")));
    rows[2].SectionName = Translate(QStringLiteral("Entrance"));
    rows[2].DefValue = ProductCell(plu(QStringLiteral("PLU_DEF")));
    rows[3].SectionName = Translate(QStringLiteral("Spec.days entrance"));
    rows[3].DefValue = ProductCell(plu(QStringLiteral("SPLU_DEF")));
    // Field PLU3 goes to Values[2], which the model shows as cell 3, the Wednesday columns with
    // tags 8 and 9.
    for (int day = 1; day <= 7; ++day) {
        rows[2].Values[std::size_t(day - 1)] = ProductCell(plu(QStringLiteral("PLU%1").arg(day)));
        rows[3].Values[std::size_t(day - 1)] = ProductCell(plu(QStringLiteral("SPLU%1").arg(day)));
    }
    FGroupBuf->WriteGroup(rows);
}

// Walks the groups twice: once to collect their PLUs, once to write the rows. Without the first
// walk each group with new products would cost its own pass over the product table.
void TClientConfigForm::FillGroups()
{
    // All PLUs first: one pass over the product table.
    QList<int> plus;
    for (FClTypeTable->First(); !FClTypeTable->Eof(); FClTypeTable->Next())
        for (int i = 0; i < FClTypeTable->FieldCount(); ++i) {
            const QString name = FClTypeTable->Fields(i).FieldName();
            // The prefixes also take in PLU_DEF and SPLU_DEF, the default products.
            if (name.compare(QLatin1String("Membership"), Qt::CaseInsensitive) == 0 || name.startsWith(QLatin1String("PLU"), Qt::CaseInsensitive)
                || name.startsWith(QLatin1String("SPLU"), Qt::CaseInsensitive))
                plus << FClTypeTable->Fields(i).AsInteger();
        }
    ReadProducts(plus);
    FGroupsGrid->setUpdatesEnabled(false);
    FGroupBuf->Clear();
    for (FClTypeTable->First(); !FClTypeTable->Eof(); FClTypeTable->Next())
        WriteGroupRows(*FClTypeTable);
    FGroupsGrid->setUpdatesEnabled(true);
    if (FGroupBuf->rowCount() > 0)
        FGroupsGrid->setCurrentIndex(FGroupBuf->index(0, 0));
}

// Only month and day are read, no year. The colour is what the user sees; the flag is set along
// with it, as in ForSelectedDays.
void TClientConfigForm::LoadSpecialDays()
{
    for (FSpecDaysTable->First(); !FSpecDaysTable->Eof(); FSpecDaysTable->Next()) {
        const int month = FSpecDaysTable->FieldByName(QStringLiteral("Month")).AsInteger();
        const int day = FSpecDaysTable->FieldByName(QStringLiteral("Day")).AsInteger();
        FYearPlanner->SetDayColor(month, day, ClientConfigDetail::SpecialDayColor);
        FYearPlanner->SetFlagged(month, day, true);
    }
}

// Reads one group again after the dialog closed. The dialog was given the database name, not this
// table, so the table is refreshed before the row is looked up. False, with the grid unchanged,
// when the row is not there.
bool TClientConfigForm::OpenGroup(int id)
{
    FClTypeTable->Refresh();
    if (!FClTypeTable->Locate(QStringLiteral("ID"), {id}))
        return false;
    WriteGroupRows(*FClTypeTable);
    return true;
}

// Each of a group's four rows carries its ID, so any of them may be focused. 0 means no group.
int TClientConfigForm::FocusedGroup() const
{
    const QModelIndex index = FGroupsGrid->currentIndex();
    if (!index.isValid())
        return 0;
    const int record = FGroupBuf->RecordOfRow(index.row());
    return record < 0 ? 0 : FGroupBuf->Rows().at(std::size_t(record)).ID;
}

void TClientConfigForm::Add()
{
    if (FRunning || FPages->currentIndex() != tabGroups)
        return;
    // Set while the dialog is open, so that a second Add or Change is turned away; it is cleared
    // after success and after a reported error alike.
    FRunning = true;
    try {
        TClientTypeEdit dialog(FTables.ClientsDatabase, this);
        if (const int id = dialog.AddNewType(); id != 0 && OpenGroup(id)) {
            // A new group is appended as the last four rows, so its heading is the fourth from the
            // end: with 16 rows that is row 12.
            const QModelIndex last = FGroupBuf->index(FGroupBuf->rowCount() - 4, 0);
            FGroupsGrid->setCurrentIndex(last);
            FGroupsGrid->scrollTo(last);
        }
    } catch (const Exception &error) {
        MessageBoxes::ShowError(QStringLiteral("Can not add client group. Reason: %1").arg(error.Message()), QMessageBox::Ok);
    }
    FRunning = false;
}

// Edits the mailing item or the client group, depending on the tab shown; on other tabs it does
// nothing.
void TClientConfigForm::Change()
{
    if (FRunning)
        return;
    if (FPages->currentIndex() == tabMailing) {
        FRunning = true;
        ChangeMailItem();
        FRunning = false;
        return;
    }
    if (FPages->currentIndex() != tabGroups)
        return;
    const int id = FocusedGroup();
    if (id == 0)
        return;
    FRunning = true;
    try {
        TClientTypeEdit dialog(FTables.ClientsDatabase, this);
        // The row is read again only when the dialog reports a change.
        if (dialog.ChangeType(id))
            OpenGroup(id);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(QStringLiteral("Can not change client group %1. Reason: %2").arg(id).arg(error.Message()), QMessageBox::Ok);
    }
    FRunning = false;
}

// Adds or removes the given month and day pairs as one change, committed after the last of them.
// Days already in the wanted state are skipped, so marking a day twice makes no second row.
void StoreSpecialDays(TTable &table, const QList<QPair<int, int>> &days, bool special)
{
    TTableChange change(special ? QStringLiteral("special days marked") : QStringLiteral("special days unmarked"));
    try {
        for (const auto &[month, day] : days) {
            // Locate also places the table on the found row, which is the one Delete removes.
            const bool stored = table.Locate(QStringLiteral("Month;Day"), {month, day});
            if (special && !stored) {
                table.Append();
                table.FieldByName(QStringLiteral("Month")).SetAsInteger(month);
                table.FieldByName(QStringLiteral("Day")).SetAsInteger(day);
                change.Post(table);
            } else if (!special && stored) {
                change.Delete(table);
            }
        }
    } catch (...) {
        // An appended row that was not posted is dropped before the exception goes on to the
        // caller; Commit is then not reached.
        if (table.State() != dsBrowse)
            table.Cancel();
        throw;
    }
    change.Commit();
}

// Stores the days selected in the planner and then shows the result there. `failureText` needs a
// %1 for the reason.
void TClientConfigForm::ForSelectedDays(bool special, const QString &failureText)
{
    QList<QPair<int, int>> days;
    for (int month = 1; month <= 12; ++month)
        for (int day = 1; day <= 31; ++day)
            if (FYearPlanner->Selected(month, day))
                days.append({month, day});
    try {
        StoreSpecialDays(*FSpecDaysTable, days, special);
    } catch (const Exception &error) {
        // Nothing was written: the days and the selection stay as they were.
        MessageBoxes::ShowError(failureText.arg(error.Message()), QMessageBox::Ok);
        return;
    }
    for (const auto &[month, day] : days) {
        // An invalid QColor stands for no colour of its own when a day is unmarked.
        FYearPlanner->SetDayColor(month, day, special ? ClientConfigDetail::SpecialDayColor : QColor());
        FYearPlanner->SetFlagged(month, day, special);
    }
    FYearPlanner->ClearSelection();
}

void TClientConfigForm::MarkSpecialDays()
{
    ForSelectedDays(true, QStringLiteral("Can not mark special day. Reason: %1"));
}

void TClientConfigForm::UnmarkSpecialDays()
{
    ForSelectedDays(false, QStringLiteral("Can not unmark special day. Reason: %1"));
}

// The commands this page knows at all; GetCommandEnable tells which of them can be used at the
// moment.
TCommandSet TClientConfigForm::AccessibleCommands() const
{
    return CommandBit(CMD_QUIT) | CommandBit(CMD_ADD) | CommandBit(CMD_CHANGE);
}

bool TClientConfigForm::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_ADD: return !FRunning;
    case CMD_CHANGE:
        if (FRunning)
            return false;
        // Does not check that a group is focused; Change does so itself and returns when there is
        // none.
        if (FPages->currentIndex() == tabGroups)
            return true;
        return FPages->currentIndex() == tabMailing && FMailListTree->currentItem() != nullptr;
    case CMD_QUIT: return TFormTallricPage::GetCommandEnable(command);
    default: return false;
    }
}
