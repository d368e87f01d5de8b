/*
 * Shows the cards in a filtered grid and lets the user add, change, erase, find and print them.
 * TcxCardViewForm owns the filter, the source and the group list, while TCardsSource turns card
 * records into cell texts and colours. Edits work on a separate card object that TCardInfoEditor
 * fills and saves; the list is updated after that succeeds. RefreshFilter is the common last step
 * of edits and filter changes: it takes over the panel's settings and the user's rights, then
 * restores the focus. The right to change cards also decides whether codes are shown and printed.
 */
#include "till-config/CardViewForm.h"

#include "core/DataHelpers.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "foundation/qroTreeListEx.h"
#include "platform/os/Exception.h"
#include "platform/report/Report.h"
#include "till-config/CardInfoEditor.h"
#include "till-config/CardsInfo.h"
#include "till-config/PageReports.h"
#include "till-config/UserInfo.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMainWindow>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace CardViewFormDetail {

// The mask has a fixed length, so it does not give away how long a code is.
const QString CodeMask = QStringLiteral("********");

QString DataFolder()
{
    const TDravikData *data = DravikData();
    return data ? data->DataPath : QString();
}

} // namespace CardViewFormDetail

using namespace CardViewFormDetail;

// ---- TCardsSource ----

QVariant TCardsSource::GetValue(int recordHandle, int itemHandle) const
{
    // The stored value is the starting point; the cases below replace it for columns where it
    // should not be shown as it is.
    const QVariant value = TqDataSourceEx::GetValue(recordHandle, itemHandle);
    switch (itemHandle) {
    // A holder ID of 0 gives an empty cell.
    case 2: return value.toInt() == 0 ? QVariant() : value;
    case 4: return ShowCodes ? value : QVariant(CodeMask);
    // The record gives a group ID. An ID without a group, or a missing group list, shows as
    // "COMMON".
    case 7: {
        const TPersonnelGroup *group = Groups ? Groups->DBFindKey(value.toInt()) : nullptr;
        return group ? group->Name : Translate(QStringLiteral("COMMON"));
    }
    default: return value;
    }
}

QVariant TCardsSource::data(const QModelIndex &index, int role) const
{
    // Erased cards are drawn grey. The row is first mapped to its record, as the filter makes the
    // two differ. An empty value leaves the colour to the view.
    if (role == Qt::ForegroundRole && index.isValid()) {
        const auto *card = dynamic_cast<const TCardInfo *>(GetObject(RecordOfRow(index.row())));
        return card && card->Deleted ? QVariant(QColor(0xAC, 0xA8, 0x99)) : QVariant();
    }
    return TqDataSourceEx::data(index, role);
}

// ---- TcxCardViewForm ----

TcxCardViewForm::TcxCardViewForm(QWidget *owner) : TFormCustomWithSidePanels(owner)
{
    setObjectName(QStringLiteral("TcxCardViewForm"));
    SetDelConfirmation(false);   // the page asks itself before it erases
    // A plain pointer: the list is released by DestroyCardsList in the destructor, not by a smart
    // pointer.
    FCardsList = CreateCardsList(DataFolder());
    FGroupList = std::make_unique<TPersonnelGroupList>();
    // The page opens even when the groups cannot be read; cards whose group is not found then show
    // "COMMON".
    try {
        FGroupList->Load(DataFolder());
    } catch (const Exception &error) {
        Logger()->LogError(QStringLiteral("Opening PersonnelGroupList failed.: ") + error.Message());
    }
    FFilter = std::make_unique<TCardsFilter>();
    FSource = std::make_unique<TCardsSource>(FCardsList);
    // The source gets plain pointers to the groups and the filter, which this form owns, so both
    // must live as long as the source uses them.
    FSource->Groups = FGroupList.get();
    FSource->SetFilter(FFilter.get());
    SetColumns();

    FGrid = new QTreeView;
    FGrid->setObjectName(QStringLiteral("cxGridCardsView"));
    SetupListGrid(*FGrid, FSource.get(), 0);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *mainLayout = new QVBoxLayout(MainDockPanel());
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(FGrid);
    // A double click goes through the same permission test as the command, so it does not open the
    // editor for a user who may not change cards.
    connect(FGrid, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && CommandEnable(CMD_CHANGE))
            ChangeCard(FocusedCard());
    });

    QDockWidget *panel = FilterPanel();
    panel->setWindowTitle(Translate(QStringLiteral("POS systems")));
    auto *body = new QWidget;
    FPosFrame = new TFramePosValidityForFilters;
    FShowDeleted = new QCheckBox(Translate(QStringLiteral("Show deleted items")));
    auto *panelLayout = new QVBoxLayout(body);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->addWidget(FPosFrame);
    panelLayout->addWidget(FShowDeleted);
    panel->setWidget(body);
    panel->show();
    // The ticks go into the global filter first, from which OpenView loads them back, and then the
    // grid is filtered anew.
    FPosFrame->TreeList()->TreeListPropertiesEx().OnCheckDataChanged = [this] {
        FPosFrame->SetGlobalFilter();
        RefreshFilter();
    };
    connect(FShowDeleted, &QCheckBox::toggled, this, [this] { RefreshFilter(); });
}

// The order matters. The editor holds a reference to the card list and the source reads from it,
// so both go before the list does. The grid is a child widget that outlives this body, so it must
// let go of its model before the source is deleted.
TcxCardViewForm::~TcxCardViewForm()
{
    FEditor.reset();
    FGrid->setModel(nullptr);
    FSource.reset();
    DestroyCardsList();
}

void TcxCardViewForm::AfterConstruction()
{
    TFormCustomWithSidePanels::AfterConstruction();
    // Columns as wide as their captions and texts (the view measures only what it has laid out),
    // unless the user's layout says otherwise.
    FSource->ShowCodes = MayChangeCards();
    // Codes and mask differ in width, so ShowCodes had to be set before anything is measured.
    const QFontMetrics metrics(FGrid->font());
    for (int column = 0; column < FSource->columnCount(); ++column) {
        // The caption's width is the minimum; a longer text adds 16 pixels of margin. With a
        // caption of 90 and a longest text of 120 the column gets 136.
        int width = FGrid->header()->sectionSizeHint(column);
        // At most 500 rows are measured, which bounds the time a long list needs to open. Longer
        // texts further down do not widen the column.
        for (int row = 0; row < std::min(FSource->rowCount(), 500); ++row)
            width = std::max(width, metrics.horizontalAdvance(FSource->index(row, column).data().toString()) + 16);
        FGrid->header()->resizeSection(column, width);
    }
    // Comes after the sizing, which would otherwise overwrite the widths of a kept layout.
    KeepViewLayout(*FGrid, FormName(), {objectName()});
}

// The tags are the item handles that GetValue switches on: 2, 4 and 7 have cases of their own
// there. Renumbering a column means changing both places.
void TcxCardViewForm::SetColumns()
{
    const auto caption = [](const char *text) { return Translate(QString::fromLatin1(text)); };
    FSource->SetColumns({
        {.Tag = 1, .Caption = caption("ID"), .Kind = TqColumnKind::Integer},
        {.Tag = 2, .Caption = caption("Holder ID"), .Kind = TqColumnKind::Integer},
        {.Tag = 3, .Caption = caption("Holder name")},
        {.Tag = 4, .Caption = caption("Code")},
        {.Tag = 5, .Caption = caption("Level"), .Kind = TqColumnKind::Integer},
        {.Tag = 6, .Caption = caption("Identification type")},
        {.Tag = 7, .Caption = caption("Group")},
    });
}

// The panel is loaded first because RefreshFilter reads its ticks.
void TcxCardViewForm::OpenView()
{
    FPosFrame->LoadGlobalFilter();
    RefreshFilter();
}

void TcxCardViewForm::RefreshFilter()
{
    // The focus is remembered by card ID, as rows move when the filter changes; -1 stands for no
    // focus.
    const int focused = FocusedCard() ? FocusedCard()->ID() : -1;
    // Asked anew at each refresh, so a change in the user's rights shows in the code column from
    // then on.
    FSource->ShowCodes = MayChangeCards();
    FFilter->SetShowDeleted(FShowDeleted->isChecked());
    // The panel writes its ticks into the filter's own item. This has to come before
    // PosFilterActive is asked below.
    FPosFrame->SetFilter(FFilter->PosFilterItem());
    // The panel is marked when the grid does not show the plain list: stations are filtered or
    // erased cards are included.
    const bool marked = FFilter->PosFilterActive() || FFilter->ShowDeleted();
    FilterPanel()->setProperty("BarImageIndex", marked ? 0 : -1);
    FilterPanel()->setWindowIcon(marked ? style()->standardIcon(QStyle::SP_FileDialogContentsView) : QIcon());
    FSource->RefreshFilter();
    if (focused >= 0)
        FocusCard(FCardsList->FindID(focused));
}

// The cast relies on the source being built over FCardsList, whose items are cards. The result can
// be null, and the commands test for that.
TCardInfo *TcxCardViewForm::FocusedCard() const
{
    return static_cast<TCardInfo *>(FocusedObject(*FGrid, *FSource));
}

void TcxCardViewForm::FocusCard(const TCardInfo *card)
{
    FocusObject(*FGrid, *FSource, card);
}

bool TcxCardViewForm::MayChangeCards() const
{
    return (AccessibleCommandSet() & CommandBit(CMD_CHANGE)) != 0;
}

TCommandSet TcxCardViewForm::AccessibleCommands() const
{
    return EditCommands | NavigationCommands | PrintCommands | QuitCommand;
}

// An erased card may still be changed, since OK in the editor restores it, but it cannot be erased
// twice. Printing depends on the whole list and not on the filtered rows, because RunReport reads
// the list too.
bool TcxCardViewForm::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_CHANGE: return FocusedCard() != nullptr;
    case CMD_ERASE: return FocusedCard() && !FocusedCard()->Deleted;
    case CMD_PREVIEW:
    case CMD_PRINT: return FCardsList->Count() > 0;
    default: return TFormCustomWithSidePanels::GetCommandEnable(command);
    }
}

QAbstractItemView *TcxCardViewForm::MainGrid() const
{
    return FGrid;
}

// Making the editor reads the site and lock tables, so this waits for the first edit, and later
// edits use the same one.
TCardInfoEditor &TcxCardViewForm::Editor()
{
    if (!FEditor)
        FEditor = std::make_unique<TCardInfoEditor>(*FCardsList, this);
    return *FEditor;
}

void TcxCardViewForm::Add()
{
    // The editor's event loop can deliver another command while it is open. A second edit would
    // replace the card the shared editor is working on.
    if (FEditing)
        return;
    FEditing = true;
    auto item = FCardsList->CreateItem();
    auto *card = static_cast<TCardInfo *>(item.get());
    // A new card starts with the holder and the rights of the focused one.
    card->Assign(FocusedCard());
    // The ID of 0 makes the editor take a new number on OK. The code is emptied because two live
    // cards may not share one.
    card->SetID(0);
    card->SetName(QString());
    card->FLevel = 1;
    card->FCardType = 0;
    // Saving happens inside Change, so a failed save keeps the dialog open. The card joins the
    // list after it is stored; `card` stays valid because moving `item` hands over the object
    // without copying it.
    if (Editor().Change(*card, [&] { FCardsList->Save(*card); })) {
        FCardsList->Add(std::move(item));
        RefreshFilter();
        FocusCard(card);
    }
    FEditing = false;
}

// The editor writes into a copy, so Cancel leaves the listed card as it was.
void TcxCardViewForm::ChangeCard(TCardInfo *card)
{
    if (!card || FEditing)
        return;
    auto item = FCardsList->CreateItem();
    auto *copy = static_cast<TCardInfo *>(item.get());
    copy->Assign(card);
    copy->Deleted = card->Deleted;
    // A card with user ID -1 is not edited. This return comes before FEditing is set, which would
    // otherwise stay on and block later edits.
    if (copy->UserID() == -1)
        return;
    FEditing = true;
    if (Editor().Change(*copy, [&] { FCardsList->Save(*copy); })) {
        // The ID is noted before the list is read again. `card` may not survive Load, so the
        // edited card is looked up by its number.
        const int id = copy->ID();
        FCardsList->Load();
        RefreshFilter();
        FocusCard(FCardsList->FindID(id));
    }
    FEditing = false;
}

void TcxCardViewForm::Change()
{
    ChangeCard(FocusedCard());
}

void TcxCardViewForm::Delete()
{
    TCardInfo *card = FocusedCard();
    // CanDelete comes last, so it is not reached without a focused live card.
    if (!card || card->Deleted || !CanDelete())
        return;
    // Erasing sets a mark and stores the card; the record stays in the list. If saving fails the
    // mark is taken back, so that memory and table agree.
    card->Deleted = true;
    try {
        FCardsList->Save(*card);
    } catch (const Exception &error) {
        card->Deleted = false;
        MessageBoxes::ShowError(error.Message(), MessageBoxes::CancelButton);
    }
    FCardsList->DataChanged(card);
    RefreshFilter();
}

// The card is focused first because CMD_CHANGE is enabled just for a focused card. A user who may
// not change cards is still taken to its row.
void TcxCardViewForm::OnCardEnter(const QString &cardText)
{
    TCardInfo *card = FCardsList->FindCard(cardText);
    if (!card) {
        MessageBoxes::ShowError(Translate(QStringLiteral("Identification is unknown")), MessageBoxes::CancelButton);
        return;
    }
    FocusCard(card);
    if (CommandEnable(CMD_CHANGE))
        ChangeCard(card);
}

void TcxCardViewForm::RunReport(bool print)
{
    // Read once before the report is built, so the report variable and the code column cannot
    // disagree.
    const bool showCodes = MayChangeCards();
    TCardsInfoList *cards = FCardsList;
    RunPageReport(this, QStringLiteral("CardReports"), Translate(QStringLiteral("Cards List")), print,
                  [cards, showCodes](const QString &, TReport &report) {
                      report.SetVariable(QStringLiteral("ShowCardCode"), showCodes);
                      report.SetVariable(QStringLiteral("ReportTitle"), Translate(QStringLiteral("Cards List")));
                      // The live cards; codes only for those who may change cards.
                      auto rows = std::make_shared<TReportMemTable>(
                          QStringList{QStringLiteral("N_NR"), QStringLiteral("C_CARD_NR"), QStringLiteral("N_USER_NR"),
                                      QStringLiteral("N_TYPE"), QStringLiteral("N_CARD_TYP"), QStringLiteral("UserLevel"),
                                      QStringLiteral("CardTypes"), QStringLiteral("HolderName")});
                      for (int i = 0; i < cards->Count(); ++i) {
                          const auto *card = static_cast<const TCardInfo *>(cards->Items(i));
                          // The grid's filter plays no part here: live cards are printed whether
                          // or not the grid shows them.
                          if (card->Deleted)
                              continue;
                          // The values follow the order of the column names above. Without the
                          // right to change cards the code is left empty, not masked.
                          rows->AppendRow({card->ID(), showCodes ? card->Name() : QString(), card->UserID(), card->FLevel,
                                           card->FCardType, Translate(QStringLiteral("Level %1").arg(card->FLevel)),
                                           card->strCardType(), card->User() ? card->User()->Name : QString()});
                      }
                      report.SetDataSet(QStringLiteral("Cards"), rows);
                      // The holders without their passwords.
                      auto users = std::make_shared<TReportMemTable>(
                          QStringList{QStringLiteral("N_NR"), QStringLiteral("C_NAME"), QStringLiteral("N_GROUP")});
                      // Users without a card are listed too. When there is no user list the table
                      // is still set, but empty.
                      if (TUserInfoList *list = cards->UsersList())
                          for (const auto &user : list->Items())
                              users->AppendRow({user->ID, user->Name, user->GroupID});
                      report.SetDataSet(QStringLiteral("Users"), users);
                      // Works out "UserLevel" from the current card row: N_TYPE 3 gives "Level 3",
                      // then translated. Other names return false, which leaves their value
                      // untouched. `report` is captured by reference, so the lookup must not be
                      // used after the report is gone.
                      report.SetValueLookup([&report](const QString &name, QVariant &value) {
                          if (name.compare(QStringLiteral("UserLevel"), Qt::CaseInsensitive) != 0)
                              return false;
                          value = Translate(QStringLiteral("Level %1").arg(report.CurrentValue(QStringLiteral("Cards"), QStringLiteral("N_TYPE")).toInt()));
                          return true;
                      });
                  });
}

void TcxCardViewForm::Preview()
{
    RunReport(false);
}

void TcxCardViewForm::Print()
{
    RunReport(true);
}
