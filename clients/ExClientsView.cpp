/*
 * Shows a client list as a grid and as photo cards, with the focused client's photo and the
 * mailing lists at the side, and lets the user edit, print, add, delete and filter clients. Grid
 * and cards each have their own source over one shared list, so their row numbers can differ and a
 * client is carried between them by pointer or ID. SetClientList has to run before
 * AfterConstruction, which uses the columns. Sorting the cards is put off until their tab is
 * opened. The main page gathers its name, deleted and mailing-list controls into one filter and
 * then focuses the same client again.
 */
#include "clients/ExClientsView.h"

#include "clients/ClientEditor.h"
#include "clients/ClientFilters.h"
#include "clients/ClientPrinter.h"
#include "clients/ClientsDataEx.h"
#include "clients/FrameClientFilter.h"
#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/FrameCustomDataFilter.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/os/Exception.h"
#include "platform/ui/DamageNote.h"
#include "platform/ui/GridView.h"
#include "products/SelectionFrames.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QRadioButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ExClientsViewDetail {

// The same eight stars stand for a card number of whatever length, so the mask does not give the
// length away.
const QString CardIdMask = QStringLiteral("********");
constexpr int CardIdTag = 33;
constexpr int CardWidth = 100, PhotoWidth = 85, PhotoHeight = 115, CardTextLine = 16;

// The tags are those SetColumns gives to "Birthdate", "Valid until", "First visit" and "Last
// visit"; a new date column has to be added here too, or its text skips the program's date format.
bool IsDateTag(int tag)
{
    return tag == 4 || tag == 14 || tag == 25 || tag == 26;
}

// The wait cursor while a command works.
struct TWaitCursor {
    // Override cursors form a stack in Qt, so each set needs exactly one restore. The destructor
    // gives it on early returns and exceptions as well, and copying is ruled out because a copy
    // would restore a second time.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// Set while the editor is open, so that a second Add or Change waits.
class TEditingGuard {
public:
    // The destructor sets the flag to false rather than to its former value, so a guard must not
    // be nested on the same flag. ChangeClient and AddClient therefore test the flag before they
    // create one.
    explicit TEditingGuard(bool &flag) : FFlag(flag) { FFlag = true; }
    ~TEditingGuard() { FFlag = false; }
    TEditingGuard(const TEditingGuard &) = delete;
    TEditingGuard &operator=(const TEditingGuard &) = delete;

private:
    bool &FFlag;
};

// A card of the "Thumbnail" view: the photo in its 85 x 115 frame, then "Name", "First name" and
// "Birthdate" as the card source shows them.
class TClientCardDelegate : public QStyledItemDelegate {
public:
    // The source and the radio button are borrowed, not owned, and are read at each paint. Without
    // a radio button the first photo is drawn.
    TClientCardDelegate(TClientListSource &source, const QRadioButton *firstPhoto, QObject *parent)
        : QStyledItemDelegate(parent), FSource(source), FFirstPhoto(firstPhoto)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The height is 115 for the photo, 8 for the gaps around it, 3 lines of 16 and 6 below:
        // 177 by 100 wide. Change it together with the offsets in paint.
        return {CardWidth, PhotoHeight + 8 + 3 * CardTextLine + 6};
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        const QRect card = option.rect.adjusted(2, 2, -2, -2);
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(card, option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawRect(card.adjusted(0, 0, -1, -1));
        TClient *client = FSource.ClientOfRow(index.row());
        const QRect photo(card.left() + 1, card.top() + 3, card.width() - 2, PhotoHeight + 2);
        if (TClientsDataEx *data = ClientsDataEx())
            data->DrawClientPhoto(client, !FFirstPhoto || FFirstPhoto->isChecked(), PhotoHeight, PhotoWidth, photo, *painter);
        // The source answers the foreground role by client and not by column, so column 0 serves
        // for the whole card. A selected card ignores that colour, to stay readable on the
        // highlight.
        const QVariant colour = FSource.data(FSource.index(index.row(), 0), Qt::ForegroundRole);
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                 : colour.isValid() ? colour.value<QColor>() : option.palette.color(QPalette::Text));
        // With the hinted height of 177 the card is 173 high. The photo area starts 3 below its
        // top and is 117 high, so the text starts at 123 and its three lines end at 171, just
        // inside the frame.
        int top = photo.bottom() + 4;
        // A column that is not there draws an empty text but still takes its line, so the other
        // lines keep their places. Reading through the index gives the birthdate in the form the
        // source shows it.
        for (int tag : {1, 2, 4}) {
            const int column = FSource.ColumnOfTag(tag);
            const QString text = column >= 0 ? FSource.index(index.row(), column).data().toString() : QString();
            painter->drawText(QRect(card.left() + 3, top, card.width() - 6, CardTextLine), Qt::AlignLeft | Qt::AlignVCenter,
                              option.fontMetrics.elidedText(text, Qt::ElideRight, card.width() - 6));
            top += CardTextLine;
        }
        painter->restore();
    }

private:
    TClientListSource &FSource;
    const QRadioButton *FFirstPhoto;
};

// The program's mark cursor over the check boxes of the mailing-list tree.
class TMarkCursorFilter : public QObject {
public:
    // Mouse events of an item view arrive at its viewport, so the filter is installed there and
    // not on the tree. The tree is its parent and deletes it.
    explicit TMarkCursorFilter(QTreeWidget *tree) : QObject(tree), FTree(tree) { tree->viewport()->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseMove && event->type() != QEvent::Leave)
            return false;
        bool overMark = false;
        if (event->type() == QEvent::MouseMove) {
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            const QModelIndex index = FTree->indexAt(at);
            // An item without a check box, or a disabled one, keeps the normal cursor, since a
            // click there would change no mark.
            if (index.isValid() && (index.flags() & Qt::ItemIsUserCheckable) && (index.flags() & Qt::ItemIsEnabled)) {
                QStyleOptionViewItem option;
                option.initFrom(FTree);
                option.rect = FTree->visualRect(index);
                option.features |= QStyleOptionViewItem::HasCheckIndicator;
                // The style is asked where it draws the indicator, because position and size of
                // the box depend on the style in use. The option must announce a check indicator
                // first, or the style reserves no place for it.
                overMark = FTree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, FTree).contains(at);
            }
        }
        auto *viewport = static_cast<QWidget *>(watched);
        if (overMark)
            viewport->setCursor(TStateImageTreeFrame::crMarkCursor());
        else
            viewport->unsetCursor();
        // The event is passed on in each case, so hovering and clicking in the tree work as
        // before.
        return false;
    }

private:
    QTreeWidget *FTree;
};

} // namespace ExClientsViewDetail

using namespace ExClientsViewDetail;

// ---- TClientListSource ----

TClient *TClientListSource::ClientOfRow(int row) const
{
    // A row is a position in this source's current order, while a record is an index into the
    // list; RecordOfRow translates. A row outside the range gives null, as does an object that is
    // not a TClient, so callers have to test the result.
    if (row < 0 || row >= rowCount())
        return nullptr;
    return dynamic_cast<TClient *>(GetItem(RecordOfRow(row)));
}

int TClientListSource::RowOfClient(const TClient *client) const
{
    // The way back from ClientOfRow. It gives -1 for null and for a client the list does not have,
    // and callers take a negative row as "not here".
    const int record = client ? GetRecordIndex(client) : -1;
    return record >= 0 ? RowOfRecord(record) : -1;
}

int TClientListSource::ColumnTag(int column) const
{
    // A column number outside the columns reads as ClientPhotoTag instead of indexing past the
    // end.
    return column >= 0 && column < int(Columns().size()) ? Columns()[size_t(column)].Tag : ClientPhotoTag;
}

int TClientListSource::ColumnOfTag(int tag) const
{
    // Columns are looked up by tag because their positions shift with the optional ones and
    // captions can repeat. The result is -1 when the source has no such column.
    for (size_t i = 0; i < Columns().size(); ++i)
        if (Columns()[i].Tag == tag)
            return int(i);
    return -1;
}

QVariant TClientListSource::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int tag = ColumnTag(index.column());
    // Dark red marks a deleted client in whichever column is asked; an empty value leaves the
    // colour to the view.
    if (role == Qt::ForegroundRole) {
        const TClient *client = ClientOfRow(index.row());
        return client && client->FIsDeleted ? QVariant(QColor(0x80, 0, 0)) : QVariant();
    }
    // Card numbers are credentials: masked for text, sorting and search alike.
    if (tag == CardIdTag && !ShowCardIds && (role == Qt::DisplayRole || role == Qt::EditRole))
        return TClientDataSource::data(index, Qt::EditRole).toString().isEmpty() ? QVariant() : QVariant(CardIdMask);
    // Only the display text is rewritten; the edit role still hands out the raw value. A date that
    // is not valid shows as an empty cell.
    if (role == Qt::DisplayRole && IsDateTag(tag)) {
        const QVariant raw = TClientDataSource::data(index, Qt::EditRole);
        // The value may carry a time, of which only the day is shown; other types go through the
        // variant's own conversion to a date.
        const QDate date = raw.typeId() == QMetaType::QDateTime ? raw.toDateTime().date() : raw.toDate();
        return date.isValid() ? QVariant(ProgramDateText(date)) : QVariant();
    }
    return TClientDataSource::data(index, role);
}

// ---- TExCustomClientsView ----

TExCustomClientsView::TExCustomClientsView(QWidget *owner) : TFormWithFrameFilters(owner)
{
    FListView = new TGridView;
    FListView->setObjectName(QStringLiteral("cxGridClientsListView"));
    FCardView = new QListView;
    FCardView->setObjectName(QStringLiteral("cxGridClientsCardView"));
    FCardView->setViewMode(QListView::IconMode);
    FCardView->setResizeMode(QListView::Adjust);
    FCardView->setMovement(QListView::Static);
    FCardView->setUniformItemSizes(true);
    FCardView->setSpacing(2);
    FCardView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FCardView->setSelectionMode(QAbstractItemView::SingleSelection);
    FViewTabs = new QTabWidget;
    FViewTabs->setTabPosition(QTabWidget::South);
    FViewTabs->addTab(FListView, Translate(QStringLiteral("List")));
    FViewTabs->addTab(FCardView, Translate(QStringLiteral("Thumbnail")));

    auto *right = new QWidget;
    right->setObjectName(QStringLiteral("ClientSidePanel"));
    right->setFixedWidth(220);
    FRightLayout = new QVBoxLayout(right);
    FRightLayout->setContentsMargins(4, 0, 0, 0);
    FPhotoBox = new QLabel;
    FPhotoBox->setObjectName(QStringLiteral("ClientPhoto"));
    FPhotoBox->setFixedHeight(180);
    FPhotoBox->setAlignment(Qt::AlignCenter);
    FPhotoBox->setScaledContents(false);
    FPhotoBox->setFrameShape(QFrame::StyledPanel);
    FPhotoDamage = new TDamageNote;
    FPhotoDamage->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(FPhotoBox))->addWidget(FPhotoDamage);
    FRightLayout->addWidget(FPhotoBox);
    auto *photoChoice = new QHBoxLayout;
    FFirstPhoto = new QRadioButton(Translate(QStringLiteral("First photo")));
    FLastPhoto = new QRadioButton(Translate(QStringLiteral("Last photo")));
    FFirstPhoto->setChecked(true);
    photoChoice->addWidget(FFirstPhoto);
    photoChoice->addWidget(FLastPhoto);
    FRightLayout->addLayout(photoChoice);
    FMailTree = new QTreeWidget;
    FMailTree->setObjectName(QStringLiteral("MailingListTree"));
    FMailTree->setHeaderLabel(Translate(QStringLiteral("Mailing lists")));
    FMailTree->setRootIsDecorated(false);
    // Without tracking, mouse moves are reported only while a button is held, and the mark cursor
    // would not follow the pointer.
    FMailTree->setMouseTracking(true);
    FMarkCursor = new TMarkCursorFilter(FMailTree);
    FRightLayout->addWidget(FMailTree, 1);

    auto *mainLayout = new QHBoxLayout(MainDockPanel());
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(FViewTabs, 1);
    mainLayout->addWidget(right);

    // The tree is filled before itemChanged is connected, so setting the first check marks does
    // not count as a change by the user.
    if (TClientsDataEx *data = ClientsDataEx())
        data->FillMailSelectorBox(*FMailTree);
    connect(FMailTree, &QTreeWidget::itemChanged, this, [this] { MailTreeChanged(); });
    // One click toggles both radio buttons. The signal of the one that loses its mark is ignored,
    // so the photo is drawn once per choice.
    const auto photoChosen = [this](bool checked) {
        if (!checked)
            return;
        ShowFocusedPhoto();
        if (CardViewActive())
            FCardView->viewport()->update();
    };
    connect(FFirstPhoto, &QRadioButton::toggled, this, photoChosen);
    connect(FLastPhoto, &QRadioButton::toggled, this, photoChosen);
    // FocusedClient answers for the visible tab, so the photo has to be fetched again after a
    // switch in either direction.
    connect(FViewTabs, &QTabWidget::currentChanged, this, [this] {
        if (CardViewActive())
            SyncCardView();
        ShowFocusedPhoto();
    });

    FGridMenu = new QMenu(this);
    FShowVisitsAction = FGridMenu->addAction(Translate(QStringLiteral("Show visits")));
    FEditAction = FGridMenu->addAction(Translate(QStringLiteral("Edit")));
    FGridMenu->setDefaultAction(FEditAction);
    connect(FShowVisitsAction, &QAction::triggered, this, [this] {
        TClient *client = FocusedClient();
        TClientsDataEx *data = ClientsDataEx();
        if (client && data)
            data->ShowVisits(client);
    });
    // The right to change is tested again when the action runs, not only when the menu opens.
    connect(FEditAction, &QAction::triggered, this, [this] {
        if (CommandEnable(CMD_CHANGE))
            ChangeClient(FocusedClient());
    });
    // Grid and cards share the menu and the double click. The double click does not pass through a
    // command button, so it tests CMD_CHANGE itself.
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(FListView->TreeView()), static_cast<QAbstractItemView *>(FCardView)}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &at) { ShowGridMenu(at, view); });
        connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
            if (index.isValid() && CommandEnable(CMD_CHANGE))
                ChangeClient(FocusedClient());
        });
    }
}

TExCustomClientsView::~TExCustomClientsView()
{
    // The views let go of their models before the sources are destroyed, so that no view is left
    // with a pointer to a deleted source. The list itself belongs to someone else and stays.
    FCardView->setModel(nullptr);
    FListView->SetSourceModel(nullptr);
    ClientTumbDataSource.reset();
    ClientListDataSource.reset();
    // The editor is released only if this view has asked for it through Editor.
    if (FEditor)
        ReleaseClientEditor();
}

// The list is kept by pointer and must outlive the view. Two sources are made over it so that the
// grid and the cards can each hold their own row order; both get the same columns, which
// SyncCardView relies on when it passes a column number from one to the other.
void TExCustomClientsView::SetClientList(TClientList &list, bool withCardId, bool withVisitsInRange)
{
    FList = &list;
    ClientListDataSource = std::make_unique<TClientListSource>(&list);
    ClientTumbDataSource = std::make_unique<TClientListSource>(&list);
    SetColumns(*ClientListDataSource, withCardId, withVisitsInRange);
    SetColumns(*ClientTumbDataSource, withCardId, withVisitsInRange);
    // Card numbers start out masked; AfterConstruction shows them to a user who may change
    // clients.
    ClientListDataSource->ShowCardIds = ClientTumbDataSource->ShowCardIds = false;

    FListView->BeginUpdate();
    FListView->SetSourceModel(ClientListDataSource.get());
    // The count stands under the names: the ID column is too narrow for its caption.
    const int nameColumn = ClientListDataSource->ColumnOfTag(1);
    // The options are read, altered and written back, so the settings of the column not named here
    // stay as they are.
    TGridColumnOptions names = FListView->ColumnOptions(nameColumn);
    names.FooterSummary.Kind = TGridSummaryKind::Count;
    names.FooterSummary.Text = [](const QVariant &count, const TGridSummaryScope &) {
        return Translate(QStringLiteral("Number of clients:")) + u' ' + count.toString();
    };
    FListView->SetColumnOptions(nameColumn, names);
    // The country column counts its clients per group, which shows when the user groups the list.
    const int country = ClientListDataSource->ColumnOfTag(7);
    if (country >= 0) {
        TGridColumnOptions options = FListView->ColumnOptions(country);
        options.GroupSummary.Kind = TGridSummaryKind::Count;
        FListView->SetColumnOptions(country, options);
    }
    FListView->SetShowFooter(true);
    FListView->SetGroupFooters(TGridFooterMode::WhenExpanded);
    FListView->EndUpdate();

    FCardView->setModel(ClientTumbDataSource.get());
    // The view does not take ownership of a delegate, so the view is also given as its parent and
    // deletes it.
    FCardView->setItemDelegate(new TClientCardDelegate(*ClientTumbDataSource, FFirstPhoto, FCardView));

    QTreeView *tree = FListView->TreeView();
    tree->setAlternatingRowColors(true);
    tree->header()->setSectionsMovable(true);
    OfferUserGrouping(*FListView);
    // A new sort order is only noted here. The cards are sorted when their tab is opened, so that
    // sorting the list does not pay for both views.
    connect(tree->header(), &QHeaderView::sortIndicatorChanged, this, [this] {
        SortingChanged = true;
    });
    // These connections must follow the model setup: setModel gives the card view a new selection
    // model, and a connection made earlier would stay on the old one.
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { ShowFocusedPhoto(); });
    connect(FCardView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { ShowFocusedPhoto(); });
}

// The order of the entries is the order of the columns, while the tag is the lasting identity that
// the rest of the code looks up. An entry can therefore be moved freely, but a changed tag also
// has to be changed in IsDateTag, in the card delegate and in each ColumnOfTag call.
void TExCustomClientsView::SetColumns(TClientListSource &source, bool withCardId, bool withVisitsInRange)
{
    const auto caption = [](const char *text) { return Translate(QString::fromLatin1(text)); };
    std::vector<TqColumn> columns = {
        {.Tag = 0, .Caption = caption("ID"), .Kind = TqColumnKind::Integer},
        {.Tag = 32, .Caption = caption("Middle name")},
        {.Tag = 1, .Caption = caption("Name")},
        {.Tag = 2, .Caption = caption("First name")},
        {.Tag = 3, .Caption = caption("Client kind")},
        {.Tag = 4, .Caption = caption("Birthdate"), .Kind = TqColumnKind::Date},
        {.Tag = 31, .Caption = caption("Address")},
        {.Tag = 5, .Caption = caption("Place")},
        {.Tag = 6, .Caption = caption("Post code")},
        {.Tag = 7, .Caption = caption("Country")},
        {.Tag = 8, .Caption = caption("Nationality")},
        {.Tag = 9, .Caption = caption("Language")},
        {.Tag = 10, .Caption = caption("GSM")},
        {.Tag = 11, .Caption = caption("EMail")},
        {.Tag = 12, .Caption = caption("Group")},
        {.Tag = 13, .Caption = caption("Mailing type")},
        {.Tag = 14, .Caption = caption("Valid until"), .Kind = TqColumnKind::Date},
    };
    const char *flags[] = {"Blocked", "Stopped", "Watched", "Bad photo", "Bad document", "See manager",
                           "Send mail", "Send SMS", "Send E-Mail", "Has remarks"};
    // Tags run on from 15 in the order of the array: "Blocked" is 15, "See manager" at index 5 is
    // 20 and "Has remarks" is 24, just below "First visit" at 25. The bound must match the array,
    // and one more flag would collide with tag 25.
    for (int i = 0; i < 10; ++i)
        columns.push_back({.Tag = 15 + i, .Caption = caption(flags[i]), .Kind = TqColumnKind::Flag});
    columns.push_back({.Tag = 25, .Caption = caption("First visit"), .Kind = TqColumnKind::Date});
    columns.push_back({.Tag = 26, .Caption = caption("Last visit"), .Kind = TqColumnKind::Date});
    columns.push_back({.Tag = 27, .Caption = caption("Visits count"), .Kind = TqColumnKind::Integer});
    columns.push_back({.Tag = 28, .Caption = caption("Money credit"), .Kind = TqColumnKind::Money, .Decimals = 2});
    columns.push_back({.Tag = 29, .Caption = caption("Bonus amount"), .Kind = TqColumnKind::Integer});
    // This column has the same caption as tag 27, so the two can be told apart only by tag.
    if (withVisitsInRange)
        columns.push_back({.Tag = 30, .Caption = caption("Visits count"), .Kind = TqColumnKind::Integer});
    if (withCardId)
        columns.push_back({.Tag = CardIdTag, .Caption = caption("Card ID")});
    source.SetColumns(columns);
}

void TExCustomClientsView::AfterConstruction()
{
    TFormWithFrameFilters::AfterConstruction();
    // Set after the base class has finished its own construction step, because the answer depends
    // on the commands accessible to the user.
    ClientListDataSource->ShowCardIds = ClientTumbDataSource->ShowCardIds = MayChangeClients();
    QTreeView *tree = FListView->TreeView();
    // No column opens narrower than 60, and a longer caption gets the width it needs.
    for (int column = 0; column < ClientListDataSource->columnCount(); ++column)
        tree->header()->resizeSection(column, std::max(tree->header()->sectionSizeHint(column), 60));
    const int nameColumn = ClientListDataSource->ColumnOfTag(1);
    // The footer is measured with a six-digit count, so the name column need not grow as clients
    // are added; a column that is already wider keeps its width.
    const int footerWidth = tree->fontMetrics().horizontalAdvance(Translate(QStringLiteral("Number of clients:")) + QStringLiteral(" 000000")) + 16;
    tree->header()->resizeSection(nameColumn, std::max(tree->header()->sectionSize(nameColumn), footerWidth));
    // The list opens at least as wide as the columns up to the name, so the count in the name
    // column's footer shows whole.
    const int nameEnd = tree->header()->sectionPosition(nameColumn) + tree->header()->sectionSize(nameColumn);
    // The minimum is capped at 480, so wide columns before the name can not force the window to
    // grow beyond that.
    FViewTabs->setMinimumWidth(std::min(nameEnd + tree->verticalScrollBar()->sizeHint().width() + 2 * tree->frameWidth() + 8, 480));
    KeepViewLayout(*FListView, FormName(), {objectName()});
}

TCommandSet TExCustomClientsView::EditingPageCommands()
{
    // Each command is one bit of the set, so sets are joined with "or" and tested with "and".
    TCommandSet set = 0;
    for (int command : {CMD_ADD, CMD_CHANGE, CMD_ERASE, CMD_FIRST, CMD_PRIOR, CMD_NEXT, CMD_LAST, CMD_SEEK, CMD_PREVIEW, CMD_PRINT, CMD_QUIT})
        set |= CommandBit(command);
    return set;
}

bool TExCustomClientsView::MayChangeClients() const
{
    // The right to change clients also decides whether card numbers are shown in the list and on
    // prints, so a change here reaches further than editing.
    return (AccessibleCommandSet() & CommandBit(CMD_CHANGE)) != 0;
}

bool TExCustomClientsView::CardViewActive() const
{
    return FViewTabs->currentWidget() == FCardView;
}

TClient *TExCustomClientsView::FocusedClient() const
{
    // Null before SetClientList has run, so commands may be asked for their state early. After
    // that the current row is resolved through the source of the visible view, because the same
    // row number can mean another client in the other one.
    if (!ClientListDataSource)
        return nullptr;
    if (CardViewActive()) {
        const QModelIndex current = FCardView->currentIndex();
        return current.isValid() ? ClientTumbDataSource->ClientOfRow(current.row()) : nullptr;
    }
    return ClientListDataSource->ClientOfRow(FListView->FocusedSourceRow());
}

// Moves both views to the client, so that the focus stays on it when the tab changes. A null
// client is ignored, and a view that has no row for the client keeps its current one.
void TExCustomClientsView::FocusClient(const TClient *client)
{
    if (!ClientListDataSource || !client)
        return;
    const int sourceRow = ClientListDataSource->RowOfClient(client);
    if (sourceRow >= 0) {
        const std::vector<TGridRow> &rows = FListView->Rows().ShownRows();
        // Shown rows include group rows, so the position in this list, not the source row, is the
        // row of the tree. With a group row at 0 and the client of source row 5 below it, the
        // match is at i = 1. A client without a shown data row leaves the tree where it is.
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].Kind == TGridRowKind::Data && rows[i].Index == sourceRow) {
                QTreeView *tree = FListView->TreeView();
                const QModelIndex index = tree->model()->index(int(i), 0);
                tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                tree->scrollTo(index);
                break;
            }
    }
    const int cardRow = ClientTumbDataSource->RowOfClient(client);
    if (cardRow >= 0) {
        const QModelIndex index = ClientTumbDataSource->index(cardRow, 0);
        FCardView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        FCardView->scrollTo(index);
    }
    ShowFocusedPhoto();
}

void TExCustomClientsView::FocusFirstClient()
{
    // A focus that is already there is kept. Otherwise the first data row in the shown order is
    // taken, past any group row.
    if (FocusedClient())
        return;
    for (const TGridRow &row : FListView->Rows().ShownRows())
        if (row.Kind == TGridRowKind::Data) {
            FocusClient(ClientListDataSource->ClientOfRow(row.Index));
            return;
        }
}

void TExCustomClientsView::GetMailMasks(std::uint64_t &selected, std::uint64_t &unselected) const
{
    // Each item carries the number of its mailing list, which MailListMask turns into a bit. A
    // checked list goes into the first mask and an unchecked one into the second; a partially
    // checked list goes into neither.
    selected = unselected = 0;
    for (int i = 0; i < FMailTree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = FMailTree->topLevelItem(i);
        const std::uint64_t bit = MailListMask(item->data(0, Qt::UserRole).toInt());
        if (item->checkState(0) == Qt::Checked)
            selected |= bit;
        else if (item->checkState(0) == Qt::Unchecked)
            unselected |= bit;
    }
}

void TExCustomClientsView::SelectByMailMasks(TClientFilter &filter)
{
    GetMailMasks(filter.Selected, filter.Unselected);
    // When both masks are 0 there is nothing to select by, and the null filter lifts the
    // selection.
    FList->Select(filter.Selected || filter.Unselected ? &filter : nullptr);
    ShowFocusedPhoto();
}

void TExCustomClientsView::SyncCardView()
{
    if (SortingChanged) {
        TWaitCursor wait;
        // Painting is held back during the sort, so the cards are redrawn once in their new order.
        FCardView->setUpdatesEnabled(false);
        const TGroupedGridModel &rows = FListView->Rows();
        // Both sources show the same columns: the list's sort column is the card row of that name.
        ClientTumbDataSource->sort(rows.SortColumn(), rows.SortOrder());
        FCardView->setUpdatesEnabled(true);
        SortingChanged = false;
    }
    ShowFocusedPhoto();
}

void TExCustomClientsView::ShowFocusedPhoto()
{
    // Called with a null client too, when nothing is focused, so that the box follows the loss of
    // focus.
    if (TClientsDataEx *data = ClientsDataEx())
        data->DrawClientPhoto(*FPhotoBox, FocusedClient(), FFirstPhoto->isChecked(), FPhotoDamage);
    // A photo taller than the box is scaled to fit with 4 pixels to spare each way. In a box of
    // 216 by 180 the limit is 212 by 176, so a photo of 300 by 400 becomes 132 by 176. One that is
    // low enough keeps its size.
    if (const QPixmap pixmap = FPhotoBox->pixmap(); !pixmap.isNull() && pixmap.height() > FPhotoBox->height())
        FPhotoBox->setPixmap(pixmap.scaled(FPhotoBox->width() - 4, FPhotoBox->height() - 4, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TExCustomClientsView::ShowGridMenu(const QPoint &at, QWidget *view)
{
    auto *itemView = static_cast<QAbstractItemView *>(view);
    // Only on a client: no menu on empty space, a group row or the footer.
    if (!itemView->indexAt(at).isValid() || !FocusedClient())
        return;
    // "Edit" disappears for a user or client that can not be changed, while "Show visits" stays.
    FEditAction->setVisible(CommandEnable(CMD_CHANGE));
    FGridMenu->popup(itemView->viewport()->mapToGlobal(at));
}

TClientEditor &TExCustomClientsView::Editor()
{
    // The editor is fetched at first use, under the wait cursor, and kept for later calls until
    // the view is destroyed.
    if (!FEditor) {
        TWaitCursor wait;
        FEditor = GetClientEditor();
    }
    return *FEditor;
}

void TExCustomClientsView::ChangeClient(TClient *client)
{
    // A second call while the editor is open is dropped, not queued.
    if (!client || FEditing)
        return;
    const TEditingGuard editing(FEditing);
    // The ID is noted before the editor opens, because the pointer may no longer be good once it
    // closes; from there on only the ID is used to find the client.
    const int id = client->ID();
    // Fetching the editor is inside the block too, so a failure to open it is reported like a
    // failure to edit.
    try {
        if (Editor().Edit(id, false) != QDialog::Accepted)
            return;
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("edit client %1").arg(id), error.Message()), MessageBoxes::CancelButton);
        return;
    }
    // The list may have changed while the editor was open.
    TClient *edited = FList->FindClient(id);
    if (!edited)
        return;
    // A client whose owner list has a data set can be read again from there. Otherwise it is a
    // copy, and its values have to come from the main client list.
    if (auto *owner = dynamic_cast<TqDBObjectList *>(edited->Owner()); owner && owner->DataSet())
        owner->Refresh(edited);
    else if (TClientsDataEx *data = ClientsDataEx(); data && &data->ClientList() != FList) {
        // A copy in a visitor or selection list: take the values of the reread original.
        if (TClient *original = data->ClientList().FindClient(id)) {
            // The original is read again first; copying before that would hand on the values from
            // before the edit.
            data->ClientList().Refresh(original);
            edited->Assign(*original);
        }
    }
    // The list announces the change first and the focus is set afterwards by client, so it does
    // not depend on the row the client had before.
    FList->DataChanged(edited);
    FocusClient(edited);
}

void TExCustomClientsView::Change()
{
    ChangeClient(FocusedClient());
}

void TExCustomClientsView::PrintClient(bool toPrinter)
{
    TClient *client = FocusedClient();
    TClientsDataEx *data = ClientsDataEx();
    if (!client || !data)
        return;
    try {
        TDMClientPrinter &printer = data->GetClientPrinter();
        // Set before each print or preview, so the printer follows the current user's rights and
        // not what an earlier call left.
        printer.ShowCardId = MayChangeClients();
        printer.PrinClient(client->ID(), toPrinter);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("print client %1").arg(client->ID()), error.Message()), MessageBoxes::CancelButton);
    }
}

void TExCustomClientsView::Preview()
{
    PrintClient(false);
}

void TExCustomClientsView::Print()
{
    PrintClient(true);
}

QAbstractItemView *TExCustomClientsView::MainGrid() const
{
    return CardViewActive() ? static_cast<QAbstractItemView *>(FCardView) : FListView->TreeView();
}

void TExCustomClientsView::Navigate(int direction)
{
    // The base class moves the current row; the photo is then drawn for the client that was
    // reached.
    TFormWithFrameFilters::Navigate(direction);
    ShowFocusedPhoto();
}

bool TExCustomClientsView::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_CHANGE:
    case CMD_PREVIEW:
    // These commands work on the focused client and are off without one.
    case CMD_PRINT: return FocusedClient() != nullptr;
    case CMD_QUIT: return TFormWithFrameFilters::GetCommandEnable(command);
    // Everything else is off at this level; a derived view has to enable its further commands in
    // its own override, as TExClientsView does.
    default: return false;
    }
}

// ---- TExClientsView ----

TExClientsView::TExClientsView(QWidget *owner) : TExCustomClientsView(owner)
{
    setObjectName(QStringLiteral("TExClientsView"));
    SetDelConfirmation(true);
    SetCommandEnable(CMD_SEEK, true);
    TClientsDataEx *data = ClientsDataEx();
    SetClientList(data->ClientList(), true);

    const TDravikData *settings = DravikData();
    QDockWidget *panel = FilterPanel();
    panel->setWindowTitle(Translate(QStringLiteral("POS systems")));
    auto *body = new QWidget;
    // Without settings, clients count as valid on new POS systems.
    FPosFrame = new TFrameClientPosFilter(!settings || settings->ClientsAreValidOnNewPosSystems, body);
    FShowDeleted = new QCheckBox(Translate(QStringLiteral("Show deleted")));
    auto *panelLayout = new QVBoxLayout(body);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->addWidget(FPosFrame, 1);
    panelLayout->addWidget(FShowDeleted);
    panel->setWidget(body);
    panel->show();

    auto *filterBox = new QGroupBox(Translate(QStringLiteral("Filter")));
    auto *filterLayout = new QHBoxLayout(filterBox);
    filterLayout->addWidget(new QLabel(Translate(QStringLiteral("Name:"))));
    FNameEdit = new QLineEdit;
    FNameEdit->setObjectName(QStringLiteral("NameFilterEdit"));
    filterLayout->addWidget(FNameEdit, 1);
    FClearName = new QToolButton;
    FClearName->setText(QStringLiteral("X"));
    filterLayout->addWidget(FClearName);
    RightPanelLayout()->addWidget(filterBox);

    FAddMenu = new QMenu(this);
    connect(FAddMenu->addAction(Translate(QStringLiteral("Private person"))), &QAction::triggered, this, [this] { AddClient(true); });
    connect(FAddMenu->addAction(Translate(QStringLiteral("Organisation"))), &QAction::triggered, this, [this] { AddClient(false); });

    // Each keystroke filters at once. The clear button needs no call of its own, because clearing
    // the edit changes its text and comes through here.
    connect(FNameEdit, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
    connect(FClearName, &QToolButton::clicked, FNameEdit, &QLineEdit::clear);
    connect(FShowDeleted, &QCheckBox::toggled, this, [this] { ApplyFilter(); });
}

TExClientsView::~TExClientsView()
{
    // The list outlives the page: it must not keep the page's filter.
    ClientList().Select(nullptr);
}

std::unique_ptr<TCustomFilterController> TExClientsView::GetFilterControllerClass()
{
    const TDravikData *data = DravikData();
    // The type made here is the one ClientFilter casts to without a check, so the two have to be
    // changed together.
    return std::make_unique<TClientFilterController>(data ? data->PosStations() : nullptr);
}

void TExClientsView::RegisterFilters(TCustomFilterController &controller)
{
    FPosFrame->SetFilterController(&controller);
}

TClientDataFilter &TExClientsView::ClientFilter() const
{
    return static_cast<TClientFilterController *>(FilterController())->ClientFilter();
}

void TExClientsView::AfterConstruction()
{
    TExCustomClientsView::AfterConstruction();
}

void TExClientsView::OpenView()
{
    if (QAction *seek = GetCommandButton(CMD_SEEK)) {
        // The page borrows the seek button as "Refresh" and notes its icon and caption, so that
        // CloseView can put them back.
        SavedSeekIcon = seek->icon();
        SavedSeekCaption = seek->text();
        seek->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
        seek->setText(Translate(QStringLiteral("Refresh")));
    }
    SetCommandEnable(CMD_SEEK, true);
    // Filtering and focusing the first client happen at the first opening only; coming back to the
    // page keeps the focus the user left.
    if (!FShown) {
        FShown = true;
        ApplyFilter();
        // Opened on the first client, so that its photo and the commands show at once.
        FocusFirstClient();
    }
}

void TExClientsView::CloseView()
{
    // An empty saved caption means the button was not borrowed, and there is nothing to put back.
    if (QAction *seek = GetCommandButton(CMD_SEEK); seek && !SavedSeekCaption.isEmpty()) {
        seek->setIcon(SavedSeekIcon);
        seek->setText(SavedSeekCaption);
    }
}

void TExClientsView::ApplyFilter()
{
    if (FilterController())
        FilterController()->UpdateFilter();
}

void TExClientsView::DoApplyFilter(TtrDataFilter &)
{
    // The state of the controls is copied into the filter before Select, which works with what the
    // filter holds at that moment. The focused client is noted by ID beforehand and looked up
    // again afterwards, as its row may have moved.
    TClientDataFilter &filter = ClientFilter();
    TClientFilter &clients = filter.ClientDataSourceFilter();
    GetMailMasks(clients.Selected, clients.Unselected);
    clients.SetShowDeleted(FShowDeleted->isChecked());
    filter.NameFilterItem().SetFilterName(FNameEdit->text());
    const TClient *focused = FocusedClient();
    const int focusedId = focused ? focused->ID() : -1;
    ClientList().Select(&clients);
    if (focusedId >= 0)
        FocusClient(ClientList().FindClient(focusedId));
}

void TExClientsView::MailTreeChanged()
{
    // Goes through the POS frame as a changed filter value, so a mailing-list mark and a station
    // mark take the same path.
    FPosFrame->FilterValueChanged(false);
}

TCommandSet TExClientsView::AccessibleCommands() const
{
    return EditingPageCommands();
}

bool TExClientsView::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_ADD:
    case CMD_SEEK: return true;
    case CMD_ERASE: {
        const TClient *client = FocusedClient();
        // A client that is already marked deleted can not be deleted again.
        return client && !client->FIsDeleted;
    }
    default: return TExCustomClientsView::GetCommandEnable(command);
    }
}

void TExClientsView::Add()
{
    const TDravikData *data = DravikData();
    // The setting chooses the kind of new client: 0 a private person, 1 an organisation, any other
    // value asks with the menu. Without settings it counts as 0. The menu opens at the Add button,
    // or without an anchor when there is no such button.
    const int treatment = data ? data->ClientsTreatment : 0;
    if (treatment == 0)
        AddClient(true);
    else if (treatment == 1)
        AddClient(false);
    else if (QAction *button = GetCommandButton(CMD_ADD))
        PopupMenu(button, FAddMenu);
    else
        PopupMenu(static_cast<QWidget *>(nullptr), FAddMenu);
}

void TExClientsView::AddClient(bool privatePerson)
{
    if (FEditing)
        return;
    const TEditingGuard editing(FEditing);
    int id = 0;
    try {
        TClientEditor &editor = Editor();
        // The stations checked in the filter panel are handed to the editor for the new client.
        // Unless the dialog is accepted, nothing further happens here.
        if (editor.AddNew(privatePerson, false, FPosFrame->CheckedStations()) != QDialog::Accepted)
            return;
        id = editor.ClientId;
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("add a client"), error.Message()), MessageBoxes::CancelButton);
        return;
    }
    TWaitCursor wait;
    // The new client is first looked for among the loaded ones and, if it is not there, fetched
    // from the database by its key. FocusClient accepts null, so a failed lookup just leaves the
    // focus alone.
    auto *client = dynamic_cast<TClient *>(ClientList().FindKey(id));
    if (!client)
        client = dynamic_cast<TClient *>(static_cast<TqDBObjectList &>(ClientList()).DBFindKey(id));
    FocusClient(client);
}

void TExClientsView::Delete()
{
    TClient *client = FocusedClient();
    if (!client || client->FIsDeleted)
        return;
    TWaitCursor wait;
    try {
        ClientList().DeleteObject(client);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("delete client %1").arg(client->ID()), error.Message()), MessageBoxes::CancelButton);
        return;
    }
    // Deleting marks the client and leaves the object in place, so the flag shows whether it took
    // effect. A deletion that raised no error but left the flag unset is reported as well.
    if (!client->FIsDeleted) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("delete client %1").arg(client->ID()), Translate(QStringLiteral("The client table can not be changed."))),
                                MessageBoxes::CancelButton);
        return;
    }
    // The filter runs again so that the list follows the new deleted mark and the "Show deleted"
    // box.
    ApplyFilter();
}

void TExClientsView::Seek()
{
    TClientsDataEx *data = ClientsDataEx();
    if (!data)
        return;
    TWaitCursor wait;
    const TClient *focused = FocusedClient();
    // The ID is noted because rereading may replace the client objects; the old pointer is not
    // used after Refresh.
    const int focusedId = focused ? focused->ID() : -1;
    ListView()->BeginUpdate();
    data->Refresh();
    ApplyFilter();
    ListView()->EndUpdate();
    // The focus is set after EndUpdate, since FocusClient searches the shown rows and needs them
    // in their final state.
    if (focusedId >= 0)
        FocusClient(ClientList().FindClient(focusedId));
}

void TExClientsView::OnCardEnter(const QString &cardText)
{
    // A dialog in front (the client editor) takes the card; the page only focuses.
    if (EditorIfTaken() && EditorIfTaken()->isVisible()) {
        EditorIfTaken()->CardRead(cardText);
        return;
    }
    TClientsDataEx *data = ClientsDataEx();
    TClient *client = data ? data->FindClientByCard(cardText) : nullptr;
    // A card of a known client who is not in the list as now filtered is answered with the same
    // beep as an unknown card, and the focus stays.
    if (!client || ClientListDataSource->RowOfClient(client) < 0) {
        QApplication::beep();
        return;
    }
    FocusClient(client);
}
