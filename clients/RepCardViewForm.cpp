/*
 * Lists the representation cards in a grid with the focused holder's photo beside it, lets the
 * user add, change and mark them deleted, and builds the table for their printed report. The grid
 * reads card objects held in memory through a filtering source, so after an edit the source is
 * refreshed and the focus is put back by card, because row numbers may have moved. Double click,
 * the change command and the card reader lead to the same card editor, and one shared flag keeps a
 * second editor from opening while one is up. The report does not use these objects: it queries
 * the tables itself and adds ready-made text columns to the result.
 */
#include "clients/RepCardViewForm.h"

#include "clients/RepCardEditors.h"
#include "clients/RepCards.h"
#include "core/DataHelpers.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "foundation/uHelpers.h"
#include "platform/db/Query.h"
#include "platform/os/Exception.h"
#include "platform/report/Report.h"
#include "platform/report/ReportData.h"
#include "platform/ui/GridView.h"
#include "till-config/PageReports.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTreeView>
#include <QVBoxLayout>

namespace RepCardViewFormDetail {

// Deleted cards are drawn light grey.
class TRepCardGridSource : public TRepCardSource {
public:
    using TRepCardSource::TRepCardSource;
    // The row is one of the filtered source, so it is turned into a record number before the card
    // is fetched. For cards that are not deleted the empty value leaves the view's own text colour
    // in place.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (role == Qt::ForegroundRole && index.isValid()) {
            const auto *card = dynamic_cast<const TRepCard *>(GetObject(RecordOfRow(index.row())));
            return card && card->L_DELETED ? QVariant(QColor(197, 197, 197)) : QVariant();
        }
        return TRepCardSource::data(index, role);
    }
};

// The list's query: groups right-joined to the cards, so a card whose group is gone is still
// listed; the inner join to the accounts leaves out cards whose account is gone.
const char *const RepCardListSql =
    "SELECT DISTINCT g.N_GROUP AS GROUP_ID, g.C_DESCRIPT AS GROUP_DESCRIPTION, c.N_CRD_NR AS CLIENT_ID,"
    " c.C_CARDCODE AS CLIENT_CARD, c.C_NAME1 AS CLIENT_NAME, c.D_FRST_VIS AS CLIENT_FIRST,"
    " c.D_LAST_VIS AS CLIENT_LAST, c.N_NR_ORD AS CLIENT_OREDERED, c.N_TOT_USED AS CLIENT_USED,"
    " c.D_EXPIR AS CLIENT_EXPIRED, c.L_PRNBGT AS CLIENT_PRINT_BUDGET, c.L_USEBGT AS CLIENT_USE_BUDGET,"
    " c.N_BUDGET AS CLIENT_TOTAL_BUDGET, c.N_BGTSTATE AS CLIENT_STATE_BUDGET, a.C_NR AS ACC_ID,"
    " a.C_TEXT AS ACC_DESCRIPTION, a.L_DELETED AS ACC_DELETED"
    " FROM \"REP_GRP.DBF\" g RIGHT OUTER JOIN \"REP_CARD.DBF\" c ON g.N_GROUP = c.N_GROUP"
    " INNER JOIN \"ACC_NR.DBF\" a ON c.N_VALUES = a.N_NR"
    " WHERE c.L_DELETED IS NULL OR c.L_DELETED = :NotDeleted"
    " ORDER BY GROUP_DESCRIPTION, CLIENT_NAME";

constexpr int MaxMaskedLength = 40;

// Typing searches the card ID or the holder: a search started in another column searches the holders.
class TRepCardSearchColumns : public QObject {
public:
    using QObject::QObject;

protected:
    // Moves the current cell before the view handles the key, so that the view's own keyboard
    // search starts in the wanted column. Keys without printable text, such as the arrows, pass
    // untouched. With column 4 current, typing "m" first moves to column 1, the holder; in column
    // 0 or 1 nothing moves.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->text().trimmed().isEmpty())
            return false;
        auto *view = static_cast<QTreeView *>(watched);
        const QModelIndex current = view->currentIndex();
        // NoUpdate moves only the current cell and leaves the selected row as it is.
        if (current.isValid() && current.column() > 1)
            view->selectionModel()->setCurrentIndex(current.siblingAtColumn(1), QItemSelectionModel::NoUpdate);
        // The key is never swallowed: the view still has to receive it to do the search.
        return false;
    }
};

// Keeps the length visible but not the content: 6 characters become "XXXXXX", 60 become 40 times
// X, and empty text stays empty.
QString MaskedText(const QString &text)
{
    return QString(std::min<qsizetype>(text.size(), MaxMaskedLength), u'X');
}

// A date or date-time value of the query as a moment; invalid for none.
QDateTime MomentOf(const QVariant &value)
{
    // A plain date becomes the start of that day, so dates and date-times can be compared with the
    // same clock value.
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().startOfDay();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    return {};
}

// A database null counts as false, so an unset flag column behaves like one that is off.
bool IsTrue(const QVariant &value)
{
    return value.isValid() && !value.isNull() && value.toBool();
}

// Gives fixed notation with a point whatever the locale: 12.5 with 2 decimals is "12.50". A null
// value converts to 0 and gives "0.00", so callers that want a blank must test first.
QString AmountText(const QVariant &value, int decimals)
{
    return QString::number(value.toDouble(), 'f', decimals);
}

} // namespace RepCardViewFormDetail

using namespace RepCardViewFormDetail;

// Runs the list query, copies the result into memory and appends computed columns, so the report
// layout only has to print them. With `showCardCode` false the card numbers and codes are masked
// here, before the data reaches the report. A database exception is not caught here; RunReport
// handles it.
std::shared_ptr<TReportMemTable> RepCardsReportData(const QString &databaseName, bool showCardCode, int currencyDecimals)
{
    TQuery query;
    query.SetDatabaseName(databaseName);
    query.SetSQL(QString::fromLatin1(RepCardListSql));
    query.ParamByName(QStringLiteral("NotDeleted")).SetAsBoolean(false);
    query.Open();
    // The rows must be taken over before Close, as everything below works on the copy.
    auto rows = TReportMemTable::FromQuery(query);
    query.Close();

    // Column positions are looked up once, before the loop. The names must match the aliases in
    // the query letter for letter, including CLIENT_OREDERED.
    const auto field = [&rows](const char *name) { return rows->FieldIndex(QString::fromLatin1(name)); };
    const int groupDescription = field("GROUP_DESCRIPTION"), clientID = field("CLIENT_ID"), clientCard = field("CLIENT_CARD"),
              first = field("CLIENT_FIRST"), last = field("CLIENT_LAST"), ordered = field("CLIENT_OREDERED"),
              used = field("CLIENT_USED"), expires = field("CLIENT_EXPIRED"), useBudget = field("CLIENT_USE_BUDGET"),
              total = field("CLIENT_TOTAL_BUDGET"), state = field("CLIENT_STATE_BUDGET"), accID = field("ACC_ID"),
              accText = field("ACC_DESCRIPTION"), accDeleted = field("ACC_DELETED");
    // The order is fixed: set() below addresses these columns by their position here, 0 for
    // IDENTIFICATION up to 11 for GROUP_CAPTION. A name inserted in the middle shifts all later
    // numbers.
    const QStringList extra{QStringLiteral("IDENTIFICATION"), QStringLiteral("FIRST_VISIT"), QStringLiteral("LAST_VISIT"),
                            QStringLiteral("ORDERED"), QStringLiteral("USED"), QStringLiteral("ACC_TEXT"),
                            QStringLiteral("ACC_TEXT_DELETED"), QStringLiteral("EXPIRES"), QStringLiteral("EXPIRED"),
                            QStringLiteral("BUDGET_TOTAL"), QStringLiteral("BUDGET_STATE"), QStringLiteral("GROUP_CAPTION")};
    // Must be read before the columns are appended. The query selects 17 columns, so the added
    // ones start at index 17 and EXPIRES, number 7, is at 24.
    const int firstExtra = int(rows->FieldNames().size());
    for (const QString &name : extra)
        rows->AddField(name);
    // Taken once, so that every row is judged against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    for (int row = 0; row < rows->RowCount(); ++row) {
        const auto value = [&rows, row](int index) { return rows->Value(row, index); };
        const auto set = [&rows, row, firstExtra](int extraIndex, const QVariant &v) { rows->SetValue(row, firstExtra + extraIndex, v); };
        const QString number = value(clientID).toString().trimmed();
        // The card number identifies the card; the card code stands in only when the number is
        // blank.
        QString identification = number.isEmpty() ? value(clientCard).toString() : number;
        // The source columns are masked as well as the new one, because they stay in the table and
        // a report layout could print them directly.
        if (!showCardCode) {
            identification = MaskedText(identification);
            rows->SetValue(row, clientID, MaskedText(value(clientID).toString()));
            rows->SetValue(row, clientCard, MaskedText(value(clientCard).toString()));
        }
        set(0, identification);
        // Visits, order count and amount used stay null when there is no date or nothing above
        // zero, so they are left blank instead of showing a zero.
        const QDateTime firstVisit = MomentOf(value(first)), lastVisit = MomentOf(value(last));
        set(1, firstVisit.isValid() ? QVariant(firstVisit.date()) : QVariant());
        set(2, lastVisit.isValid() ? QVariant(lastVisit.date()) : QVariant());
        set(3, value(ordered).toLongLong() > 0 ? value(ordered) : QVariant());
        set(4, value(used).toDouble() > 0 ? QVariant(AmountText(value(used), currencyDecimals)) : QVariant());
        // The outer trim removes the joining blank when the number or the text is missing: "4000"
        // and "Meals" give "4000 Meals", while "4000" alone stays "4000". The text goes into just
        // one of two columns, so the layout can show deleted accounts differently.
        const QString account = (value(accID).toString().trimmed() + QLatin1Char(' ') + value(accText).toString().trimmed()).trimmed();
        set(IsTrue(value(accDeleted)) ? 6 : 5, account);
        // A date in the past fills EXPIRED, a later one EXPIRES, and the other column stays null.
        // On 10 March a card valid until 2 March goes to column 8, one valid until 20 March to
        // column 7; without a date both stay null.
        const QDateTime expiry = MomentOf(value(expires));
        if (expiry.isValid())
            set(expiry < now ? 8 : 7, QVariant(expiry.date()));
        // Amounts are given only for cards that use a budget. A printed zero therefore means a
        // budget of zero, and a blank means no budget in use.
        if (IsTrue(value(useBudget))) {
            set(9, AmountText(value(total), currencyDecimals));
            set(10, AmountText(value(state), currencyDecimals));
        }
        // The right join yields a null description for a card whose group is gone; such cards, and
        // those of a group without a name, get the common caption.
        const QString description = value(groupDescription).toString().trimmed();
        set(11, description.isEmpty() ? Translate(QStringLiteral("COMMON")) : description);
    }
    return rows;
}

// ---- TcxRepCardViewForm ----

TcxRepCardViewForm::TcxRepCardViewForm(QWidget *owner) : TFormTallricPage(owner)
{
    setObjectName(QStringLiteral("TcxRepCardViewForm"));
    SetDelConfirmation(false);   // the page asks itself before it erases
    ImagePath = RepCardImageFolder();
    FCardList = std::make_unique<TRepCardList>();
    FFilter = std::make_unique<TRepCardFilter>();
    // The source keeps working with the list and the filter through plain pointers, so both are
    // made before it and must outlive it.
    FDataSource = std::make_unique<TRepCardGridSource>(FCardList.get());
    FDataSource->SetFilter(FFilter.get());
    SetColumns();

    cxRepGrid = new TGridView;
    // Named as its rows' view was, under which its layout is kept.
    cxRepGrid->setObjectName(QStringLiteral("cxRepGridTableView"));
    cxRepGrid->SetSourceModel(FDataSource.get());
    QTreeView *view = cxRepGrid->TreeView();
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSortingEnabled(true);
    view->header()->setSectionsMovable(true);
    OfferUserGrouping(*cxRepGrid);
    // The view is the parent of the event filter and deletes it along with itself.
    view->installEventFilter(new TRepCardSearchColumns(view));
    // Columns 6 and 7, the budget amount and the budget state, written as their tags 7 and 8 less
    // one. The existing options are read first so that only the display text changes, and the test
    // for data rows leaves group rows alone.
    for (int column : {7 - 1, 8 - 1}) {
        // Amounts of 0 show empty.
        TGridColumnOptions options = cxRepGrid->ColumnOptions(column);
        options.DisplayText = [](const TGridTextArgs &args, QString &text) {
            if (args.Kind == TGridRowKind::Data && args.Value.isValid() && args.Value.value<Money>().IsZero())
                text.clear();
        };
        cxRepGrid->SetColumnOptions(column, options);
    }

    FRepImage = new QLabel;
    FRepImage->setObjectName(QStringLiteral("RepImage"));
    FRepImage->setFixedSize(180, 220);
    FRepImage->setAlignment(Qt::AlignCenter);
    FRepImage->setFrameShape(QFrame::StyledPanel);
    FShowDelBox = new QCheckBox(Translate(QStringLiteral("Show deleted")));
    FShowDelBox->setObjectName(QStringLiteral("ShowDelBox"));
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("PhotoPanel"));
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->addWidget(new QLabel(Translate(QStringLiteral("Photo"))));
    panelLayout->addWidget(FRepImage);
    panelLayout->addStretch();
    panelLayout->addWidget(FShowDelBox);
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(cxRepGrid, 1);
    root->addWidget(panel);

    // A double click does not pass through the command system, so the permission is checked here.
    connect(view, &QTreeView::doubleClicked, this, [this] {
        if (CommandEnable(CMD_CHANGE))
            Change();
    });
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { FocusedRowChanged(); });
    // Qt does not emit currentChanged when a model is reset, so without this connection the photo
    // of the former row would stay.
    connect(view->model(), &QAbstractItemModel::modelReset, this, [this] { FocusedRowChanged(); });
    connect(FShowDelBox, &QCheckBox::clicked, this, &TcxRepCardViewForm::ShowDeletedClick);
}

TcxRepCardViewForm::~TcxRepCardViewForm()
{
    // The grid is a child widget and is destroyed only after this body and the members. It has to
    // let go of the source first; then the source goes before the filter and the list it points
    // to.
    cxRepGrid->SetSourceModel(nullptr);
    FDataSource.reset();
    FFilter.reset();
    FCardList.reset();
}

// The position in this list is the column number used elsewhere: the typing search relies on 1
// being the holder, the blanking of zero amounts on 6 and 7, and the starting widths on all nine.
// A moved column needs those places changed too.
void TcxRepCardViewForm::SetColumns()
{
    const auto caption = [](const char *text) { return Translate(QString::fromLatin1(text)); };
    FDataSource->SetColumns({
        {.Tag = 1, .Caption = caption("Card ID"), .Kind = TqColumnKind::Integer, .Alignment = Qt::AlignRight | Qt::AlignVCenter},
        {.Tag = 2, .Caption = caption("Card holder")},
        {.Tag = 3, .Caption = caption("Group")},
        {.Tag = 4, .Caption = caption("Financial account")},
        {.Tag = 5, .Caption = caption("Valid until"), .Kind = TqColumnKind::Date},
        {.Tag = 6, .Caption = caption("Use budget"), .Kind = TqColumnKind::Flag},
        {.Tag = 7, .Caption = caption("Budget amount"), .Kind = TqColumnKind::Money, .Decimals = 2},
        {.Tag = 8, .Caption = caption("Budget state"), .Kind = TqColumnKind::Money, .Decimals = 2},
        {.Tag = 9, .Caption = caption("Print budget"), .Kind = TqColumnKind::Flag},
    });
}

// The order matters: starting widths and the former grouping are set first, so that a stored
// layout applied afterwards can replace them. The first row is made current last, when the rows
// have their final arrangement, and this also brings up its photo.
void TcxRepCardViewForm::AfterConstruction()
{
    TFormTallricPage::AfterConstruction();
    QTreeView *view = cxRepGrid->TreeView();
    for (const auto &[column, width] : {std::pair{0, 60}, {1, 150}, {2, 150}, {3, 200}, {4, 80}, {5, 75}, {6, 100}, {7, 95}, {8, 80}})
        cxRepGrid->SetColumnWidth(column, width);
    // The grouping was kept as a page value before the grid kept it with its layout: it stays the
    // page's grouping until a layout with a grouping is stored.
    bool ok = false;
    const int former = LoadFormVariable(QStringLiteral("GroupColumn")).toInt(&ok);
    // A missing value or one that is not a number leaves `ok` false, and a number outside the
    // columns, such as -1 or 9, is ignored.
    if (ok && former >= 0 && former < FDataSource->columnCount())
        SetGroupColumn(former);
    KeepViewLayout(*cxRepGrid, FormName(), {objectName()});
    if (view->model()->rowCount() > 0)
        view->setCurrentIndex(view->model()->index(0, 0));
}

// Leaves the grid grouped by this one column, or ungrouped when the column is negative. The focus
// is remembered as a card, since regrouping changes the row numbers.
void TcxRepCardViewForm::SetGroupColumn(int column)
{
    const TRepCard *focused = FocusedCard();
    cxRepGrid->BeginUpdate();
    // Loops over a copy, because each call changes the list of group columns being read.
    for (const int grouped : std::vector<int>(cxRepGrid->Rows().GroupColumns()))
        cxRepGrid->SetGroupColumn(grouped, -1);
    if (column >= 0)
        cxRepGrid->SetGroupColumn(column, 0);
    cxRepGrid->EndUpdate();
    if (focused)
        FocusCard(focused);
}

// Goes from the focused row to the source row, then to the record and its object. Null means that
// no card is focused, which Change takes as the cue to try a group row. The card stays the
// property of the list.
TRepCard *TcxRepCardViewForm::FocusedCard() const
{
    const int sourceRow = cxRepGrid->FocusedSourceRow();
    if (sourceRow < 0 || sourceRow >= FDataSource->rowCount())
        return nullptr;
    return static_cast<TRepCard *>(FDataSource->GetObject(FDataSource->RecordOfRow(sourceRow)));
}

// Takes the opposite way to FocusedCard: card, record, source row, and then a search for the
// displayed row that shows it. Returns false for null, for a card the source does not know and for
// one that no row shows, so callers must not assume that the focus moved.
bool TcxRepCardViewForm::FocusCard(const TRepCard *card)
{
    const int record = card ? FDataSource->GetRecordIndex(card) : -1;
    if (record < 0)
        return false;
    const int sourceRow = FDataSource->RowOfRecord(record);
    TGroupedGridModel &rows = cxRepGrid->Rows();
    QTreeView *view = cxRepGrid->TreeView();
    // The first pass looks at the rows as they stand, so groups are opened only when the card was
    // not found among them.
    for (int pass = 0; pass < 2; ++pass) {
        for (int row = 0; row < rows.rowCount(); ++row) {
            const TGridRow shown = rows.RowAt(row);
            if (shown.Kind == TGridRowKind::Data && shown.Index == sourceRow) {
                const QModelIndex index = rows.index(row, 0);
                view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                view->scrollTo(index);
                return true;
            }
        }
        // In a closed group: open the groups and look again.
        rows.ExpandAll();
    }
    return false;
}

// Every case without a usable picture ends with a null image: no card, no photo name, a refused
// name or a file that does not load. The box is then cleared, so one holder's photo never stays
// beside another card.
void TcxRepCardViewForm::FocusedRowChanged()
{
    QImage photo;
    if (const TRepCard *card = FocusedCard(); card && !card->C_PHOTO.trimmed().isEmpty()) {
        const QString path = RepCardPhotoPath(ImagePath, card->C_PHOTO);
        QString reason;
        if (path.isEmpty())
            Logger()->Log(QStringLiteral("Card %1: the photo name \"%2\" is no file name of the photo folder; not shown")
                              .arg(card->ID())
                              .arg(card->C_PHOTO),
                          ltWarning);
        else if (!LoadRepCardPicture(path, photo, &reason))
            photo = QImage();
    }
    // The picture is stretched to fill the box without keeping its proportions: 400 by 400 becomes
    // 180 by 220.
    if (photo.isNull())
        FRepImage->clear();
    else
        FRepImage->setPixmap(QPixmap::fromImage(photo.scaled(FRepImage->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

// The card is remembered before the filter changes the rows. If it is the one now hidden,
// FocusCard finds no row for it.
void TcxRepCardViewForm::ShowDeletedClick()
{
    const TRepCard *focused = FocusedCard();
    FFilter->ShowDeleted = FShowDelBox->isChecked();
    FDataSource->RefreshFilter();
    if (focused)
        FocusCard(focused);
}

// Asks about the right to change cards, not about the focused row. RunReport uses it too, to
// decide whether card numbers are printed in clear.
bool TcxRepCardViewForm::MayChangeCards() const
{
    return (AccessibleCommandSet() & CommandBit(CMD_CHANGE)) != 0;
}

TCommandSet TcxRepCardViewForm::AccessibleCommands() const
{
    return EditCommands | NavigationCommands | PrintCommands | QuitCommand;
}

// True only on a group header while the group column is the sole grouping. Under any other
// grouping a header can stand for cards of several groups, so there would be no single group to
// edit.
bool TcxRepCardViewForm::GroupRowChangeable() const
{
    const TGroupedGridModel &rows = cxRepGrid->Rows();
    const TGridRow row = rows.RowAt(cxRepGrid->TreeView()->currentIndex().row());
    return cxRepGrid->TreeView()->currentIndex().isValid() && row.Kind == TGridRowKind::Group
           && rows.GroupColumns().size() == 1 && rows.GroupColumns().front() == GroupColumnIndex;
}

// Change and erase depend on the focused row, and a card already deleted cannot be erased again.
// Printing looks at the count of the list, not at the rows the filter lets through.
bool TcxRepCardViewForm::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_ADD: return true;
    case CMD_CHANGE: return FocusedCard() != nullptr || GroupRowChangeable();
    case CMD_ERASE: return FocusedCard() && !FocusedCard()->L_DELETED;
    case CMD_PREVIEW:
    case CMD_PRINT: return FCardList->Count() > 0;
    default: return false;
    }
}

QAbstractItemView *TcxRepCardViewForm::MainGrid() const
{
    return cxRepGrid->TreeView();
}

// The new card belongs to `item` until the editor has saved it, and only then joins the list. On
// Cancel or a failed save it is discarded on return. `card` remains usable after the move, as only
// the ownership changes hands.
void TcxRepCardViewForm::Add()
{
    if (FEditing)
        return;
    FEditing = true;
    auto item = FCardList->CreateItem();
    auto *card = static_cast<TRepCard *>(item.get());
    TRepCardEditor editor(this);
    if (editor.Change(*card)) {
        FCardList->Add(std::move(item));
        FocusCard(card);
    }
    FEditing = false;
}

// The flag is held for as long as the dialog runs, because its event loop can deliver further
// commands to this page.
void TcxRepCardViewForm::ChangeCard(TRepCard *card)
{
    if (!card || FEditing)
        return;
    FEditing = true;
    TRepCardEditor editor(this);
    if (editor.Change(*card)) {
        FDataSource->RefreshFilter();
        FocusCard(card);
        // Called directly because the current row may be unchanged, in which case no signal would
        // load a newly chosen photo.
        FocusedRowChanged();
    }
    FEditing = false;
}

// Expects GroupRowChangeable to have been checked, so that all cards under the header share one
// group. The first card's N_GROUP therefore finds the group for all of them. Cards whose group no
// longer exists find none, and nothing opens.
void TcxRepCardViewForm::ChangeGroupOfFocusedRow()
{
    const TGroupedGridModel &rows = cxRepGrid->Rows();
    const TGridRow row = rows.RowAt(cxRepGrid->TreeView()->currentIndex().row());
    const std::vector<int> records = rows.NodeRecords(row.Index);
    if (records.empty())
        return;
    const auto *card = static_cast<const TRepCard *>(FDataSource->GetObject(FDataSource->RecordOfRow(records.front())));
    auto *group = card ? static_cast<TRepGroup *>(FCardList->Groups().FindKey(card->N_GROUP)) : nullptr;
    if (!group || FEditing)
        return;
    FEditing = true;
    TRepGroupEditor editor(this);
    if (editor.Change(*group))
        FDataSource->RefreshFilter();
    FEditing = false;
}

void TcxRepCardViewForm::Change()
{
    if (TRepCard *card = FocusedCard())
        ChangeCard(card);
    else if (GroupRowChangeable())
        ChangeGroupOfFocusedRow();
}

// Only marks the card: it stays in the list and is saved with the flag set, so "Show deleted" can
// still show it.
void TcxRepCardViewForm::Delete()
{
    TRepCard *card = FocusedCard();
    // CanDelete comes last, so it is not reached without a card or for one already deleted.
    if (!card || card->L_DELETED || !CanDelete())
        return;
    card->L_DELETED = true;
    try {
        FCardList->SaveCard(*card);
    } catch (const Exception &error) {
        // Taken back so that the card in memory agrees with the table, where the save failed.
        card->L_DELETED = false;
        MessageBoxes::ShowError(CanNotText(QStringLiteral("delete card \"%1\"").arg(card->Name()), error.Message()),
                                MessageBoxes::OkButton);
        return;
    }
    FDataSource->RefreshFilter();
    FocusCard(card);
}

// Cuts the text first, so "123456789012" is handled as "1234567890". It then goes either to the
// open dialog or to the list, never to both.
void TcxRepCardViewForm::OnCardEnter(const QString &cardText)
{
    const QString text = cardText.left(RepCardReaderLength);
    // A dialog that reads cards (the card editor) is open: the text is its.
    if (QApplication::activeModalWidget()) {
        // With a dialog open the text ends here even if nobody receives it, so a card read cannot
        // move the focus behind the dialog.
        if (const TDravikData *data = DravikData(); data && data->CardReceiver)
            data->CardReceiver(text);
        return;
    }
    const auto warn = [this](const QString &message) {
        MessageBoxes::Ask(MessageBoxes::bkWarning, message, MessageBoxes::CancelButton, [this, &message] {
            return int(QMessageBox::warning(this, QApplication::applicationName(), message, QMessageBox::Cancel));
        });
    };
    bool ok = false;
    // Surrounding blanks are allowed, so " 42 " is card 42. Empty text, letters or a number too
    // large for 64 bits count as a bad card.
    const qint64 number = text.trimmed().toLongLong(&ok);
    if (!ok) {
        warn(Translate(QStringLiteral("Bad card :")) + QLatin1Char(' ') + text);
        return;
    }
    TRepCard *card = FCardList->FindCard(number);
    if (!card) {
        warn(Translate(QStringLiteral("Card is not valid.")));
        return;
    }
    FocusCard(card);
    // The second test makes sure that the focus really reached this card. If the filter hides it,
    // the editor stays closed instead of opening for a card the user cannot see.
    if (CommandEnable(CMD_CHANGE) && FocusedCard() == card)
        ChangeCard(card);
}

// Preview and print share this path, so both show the same data. The right to see card numbers is
// read once and given to the layout variable and to the table alike, which keeps the two in
// agreement.
void TcxRepCardViewForm::RunReport(bool print)
{
    const bool showCodes = MayChangeCards();
    RunPageReport(this, QStringLiteral("RepCards"), Translate(QStringLiteral("Representation Cards")), print,
                  [showCodes](const QString &, TReport &report) {
                      const int decimals = SystemCurrencyDecimals();
                      report.SetVariable(QStringLiteral("ShowCardCode"), showCodes);
                      report.SetVariable(QStringLiteral("CurrencyDecimals"), decimals);
                      report.SetVariable(QStringLiteral("ReportTitle"), Translate(QStringLiteral("Representation Cards")));
                      try {
                          report.SetDataSet(QStringLiteral("frxDBDataset1"),
                                            RepCardsReportData(QStringLiteral("DRAVIK"), showCodes, decimals));
                      } catch (const Exception &error) {
                          MessageBoxes::ShowError(CanNotText(QStringLiteral("read the representation cards"), error.Message()),
                                                  MessageBoxes::OkButton);
                          // After a failed read the layout still gets a data set under the name it
                          // expects, only without rows.
                          report.SetDataSet(QStringLiteral("frxDBDataset1"), std::make_shared<TReportMemTable>());
                      }
                  });
}

void TcxRepCardViewForm::Preview()
{
    RunReport(false);
}

void TcxRepCardViewForm::Print()
{
    RunReport(true);
}
