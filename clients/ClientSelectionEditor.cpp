/*
 * Builds the dialog that edits the criteria of one client selection. The constructor creates the
 * pages and fills their lists from client tables and saved files. GetSelection then copies the
 * caller's selection into the controls and runs the dialog; OK copies the controls back, while
 * Cancel leaves without that step. The three check trees don't hold their own states: each shows a
 * TMailingCheckSource, which pairs rows with three-state values and converts them from and to a
 * TMailingList. Anything edited here therefore needs a control, a line in UpdateControls and a
 * matching line in GetControlValues.
 */
#include "clients/ClientSelectionEditor.h"

#include "clients/ClientTables.h"
#include "clients/ClientsDataEx.h"
#include "clients/DataRangeFrame.h"
#include "core/DravikData.h"
#include "foundation/qroTreeListEx.h"
#include "platform/db/Table.h"
#include "platform/os/WinPath.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ClientSelectionEditorDetail {

// A box that starts undecided: partially checked stands for ebUndef, so an untouched box sets no
// criterion. The box has no parent yet; the layout it is added to hands it to a page.
QCheckBox *ThreeStateBox(const char *caption)
{
    auto *box = new QCheckBox(QString::fromUtf8(caption));
    box->setTristate(true);
    box->setCheckState(Qt::PartiallyChecked);
    return box;
}

// The states are mapped by name because the numbers differ: ebTrue is 1 but Qt::Checked is 2, and
// ebFalse is 2 but Qt::Unchecked is 0. A cast would turn "must hold" into partially checked.
void SetBoxState(QCheckBox *box, TExBoolean value)
{
    box->setCheckState(value == ebTrue ? Qt::Checked : value == ebFalse ? Qt::Unchecked : Qt::PartiallyChecked);
}

// The inverse of SetBoxState, so a value that is loaded and not touched comes back unchanged.
TExBoolean BoxState(const QCheckBox *box)
{
    switch (box->checkState()) {
    case Qt::Checked: return ebTrue;
    case Qt::Unchecked: return ebFalse;
    default: return ebUndef;
    }
}

// The name and ID of every item a data-module fill puts into a widget tree.
template <typename Fill>
QList<QPair<QString, int>> ItemsOf(Fill fill)
{
    // The fill only knows how to write into a QTreeWidget, so a tree that is never shown receives
    // the items. Names and IDs are copied out before it goes out of scope and deletes them. Only
    // top-level items are read, and an item without an ID in Qt::UserRole yields 0.
    QTreeWidget scratch;
    fill(scratch);
    QList<QPair<QString, int>> items;
    for (int i = 0; i < scratch.topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = scratch.topLevelItem(i);
        items.append({item->text(0), item->data(0, Qt::UserRole).toInt()});
    }
    return items;
}

// A tree that draws its rows and check boxes from `source`. It keeps a pointer to a source owned
// by the editor, which is why the editor's destructor detaches it. Names can't be edited here;
// only the checks change.
TqroVirtualTreeListEx *CheckTree(TMailingCheckSource &source)
{
    auto *tree = new TqroVirtualTreeListEx;
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TqroTreeListPropertiesEx &properties = tree->TreeListPropertiesEx();
    properties.UseDataSource = true;
    // Check boxes are read and written under this tag, the same one that OnGetValue and OnSetValue
    // test for. The name column uses tag 1.
    properties.ItemTag = TMailingCheckSource::CheckTag;
    tree->SetShowCheckBox(true);
    tree->SetDataSource(&source);
    return tree;
}

// Puts the widget into a titled group box. The box's layout makes the box the widget's parent, so
// the two are deleted together once the box itself sits on a page.
QWidget *Captioned(const char *caption, QWidget *widget)
{
    auto *box = new QGroupBox(QString::fromUtf8(caption));
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(widget);
    return box;
}

} // namespace ClientSelectionEditorDetail

using namespace ClientSelectionEditorDetail;

// ---- TMailingCheckSource ----

TMailingCheckSource::TMailingCheckSource()
    : FRows(TqroObject::staticMetaObject, [] { return std::make_unique<TqroObject>(); })
{
    // The rows are the root's children, with record indexes from 1: their checks are read here.
    ShowRootItem = true;
    SetObjectList(&FRows);
    SetColumnTags({1});
    // Turns a record handle into an index that fits both FRows and FStates. An unknown handle and
    // the root item give -1, because neither has a state.
    const auto rowOf = [this](qintptr record) {
        const TqroObject *item = GetItemByRecordHandle(record);
        return item && item != &FRows.RootItem() ? FRows.IndexOf(item) : -1;
    };
    // An undecided row is reported as handled with the value left as it came, so it is neither
    // true nor false. This is how the tree can tell "not used" from "must not hold".
    OnGetValue = [this, rowOf](TqroDataSource *, qintptr record, int item, QVariant &value, bool &handled) {
        const int row = rowOf(record);
        if (row < 0)
            return;
        handled = true;
        if (item == 1)
            value = FRows.GetItem(row)->Name();
        else if (item == CheckTag && FStates[std::size_t(row)] != ebUndef)
            value = FStates[std::size_t(row)] == ebTrue;
    };
    // A check made in the tree stores ebTrue or ebFalse, never ebUndef. A row becomes undecided
    // again through SetState, LoadList or SetItems. Names are not writable: any tag but CheckTag
    // is left unhandled.
    OnSetValue = [this, rowOf](TqroDataSource *, qintptr record, int item, const QVariant &value, bool &handled) {
        const int row = rowOf(record);
        if (row < 0 || item != CheckTag)
            return;
        handled = true;
        FStates[std::size_t(row)] = value.toBool() ? ebTrue : ebFalse;
    };
}

TMailingCheckSource::~TMailingCheckSource()
{
    // FRows is a member of this class and is destroyed before the base class is. Detaching it
    // first keeps the base from holding a list that no longer exists.
    SetObjectList(nullptr);
}

void TMailingCheckSource::SetItems(const QList<QPair<QString, int>> &items)
{
    // The root's child list refers to the row objects, so it is emptied before they are deleted.
    // Deleting from the end keeps the indexes of the remaining rows unchanged.
    FRows.RootItem().ChildList().Clear();
    while (FRows.Count() > 0)
        FRows.DeleteObject(FRows.GetItem(FRows.Count() - 1));
    // FStates runs parallel to FRows: state n belongs to row n. It gets its new size before the
    // first row is added, so a row that is asked for its value while the list fills already has a
    // state.
    FStates.assign(std::size_t(items.size()), ebUndef);
    for (const auto &[name, id] : items) {
        auto row = std::make_unique<TqroObject>();
        row->SetID(id);
        row->SetName(name);
        // FRows takes ownership of the row; the root's child list then gets what Add returns,
        // which makes the row visible as a child of the root.
        FRows.RootItem().ChildList().Add(FRows.Add(std::move(row)));
    }
    // The rows themselves were replaced, so the whole source is announced as changed, not just
    // cell values as in SetState and LoadList.
    DataChanged();
}

int TMailingCheckSource::ItemID(int row) const
{
    return FRows.GetItem(row)->ID();
}

// A linear search; if two rows had the same ID, the first would be found.
int TMailingCheckSource::IndexOfID(int id) const
{
    for (int row = 0; row < FRows.Count(); ++row)
        if (FRows.GetItem(row)->ID() == id)
            return row;
    return -1;
}

void TMailingCheckSource::SetState(int row, TExBoolean state)
{
    // A row outside the list throws std::out_of_range here, before anything is changed or
    // announced.
    FStates.at(std::size_t(row)) = state;
    // An empty model has no first or last cell: rowCount() - 1 would be -1 and the index invalid.
    // The signal covers the full grid instead of working out the one cell that changed.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// States left from an earlier selection are cleared first, since the list names only decided rows.
// An ID that matches no row is skipped. FStates is written directly so that one signal serves the
// whole load instead of one for each item.
void TMailingCheckSource::LoadList(const TMailingList &list)
{
    std::fill(FStates.begin(), FStates.end(), ebUndef);
    for (const TMailingListItem &item : list.Items)
        if (const int row = IndexOfID(item.ID); row >= 0)
            FStates[std::size_t(row)] = item.State;
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// Undecided rows are left out, which keeps a list without criteria empty. With IDs 4, 7, 9 in the
// states ebUndef, ebTrue, ebFalse, the result is {7, ebTrue}, {9, ebFalse}. For a TMailingBinList
// this fills Items alone; the Include and Exclude masks are not touched.
void TMailingCheckSource::StoreList(TMailingList &list) const
{
    list.Clear();
    for (int row = 0; row < Count(); ++row)
        if (FStates[std::size_t(row)] != ebUndef)
            list.Add(ItemID(row), FStates[std::size_t(row)]);
}

// ---- TClientSelectionEditor ----

TClientSelectionEditor::TClientSelectionEditor(TClientsDataEx &data, QWidget *parent)
    : TFormTallricDialog(parent), FData(data)
{
    setWindowTitle(QStringLiteral("Clients selection"));
    // BuildLayout must come first: it assigns the widget pointers, which have no initial value in
    // the class, and the calls after it fill those widgets.
    BuildLayout();
    FillTrees();
    FillSavedSelections();
    FillRelations();
    SetupAdditionalControls();
}

// The sources are members of the editor, while the trees are child widgets that the QWidget base
// deletes later. Without this, the trees would outlive their sources and still point to them.
TClientSelectionEditor::~TClientSelectionEditor()
{
    for (TqroVirtualTreeListEx *tree : {ClientsTypeTree, MailingTypeTree, MailListTree})
        tree->SetDataSource(nullptr);
}

void TClientSelectionEditor::BuildLayout()
{
    PageControl = new QTabWidget;

    SelectionPage = new QWidget;
    auto *selection = new QFormLayout(SelectionPage);
    selection->addRow(QStringLiteral("Selection name :"), SelectionNameEdit = new QLineEdit);
    selection->addRow(QStringLiteral("Comment :"), CommentMemo = new QPlainTextEdit);
    PageControl->addTab(SelectionPage, QStringLiteral("Selection"));

    GeneralPage = new QWidget;
    auto *general = new QVBoxLayout(GeneralPage);
    auto *kinds = new QHBoxLayout;
    // The member pointers are assigned inside the braces, so the list both creates the boxes and
    // sets their order on the page.
    for (QCheckBox *box : {MaleBox = ThreeStateBox("Male"), FemaleBox = ThreeStateBox("Female"),
                           OrganisationBox = ThreeStateBox("Organisation")})
        kinds->addWidget(box);
    kinds->addStretch();
    general->addLayout(kinds);
    // Creates a range frame and appends it to the General page, so the order of the calls below is
    // the order on screen. The type given here should match that of the selection's range, for
    // example peCurrency for MoneyCredit.
    const auto range = [general](TDataType type, const char *caption) {
        auto *frame = new TDataRangeFrame(type);
        frame->SetCaption(QString::fromUtf8(caption));
        general->addWidget(frame);
        return frame;
    };
    BirthdateFrame = range(peDate, "Birthdate :");
    FirstVisitFrame = range(peDate, "First visit :");
    LastVisitFrame = range(peDate, "Last visit :");
    ValidUntilFrame = range(peDate, "Valid until :");
    VisitCountFrame = range(peInteger, "Total visits :");
    MoneyCreditFrame = range(peCurrency, "Money credit :");
    BonusAmountFrame = range(peInteger, "Bonus amount :");
    RangeVisitFrame = range(peInteger, "Visit numbers :");
    auto *flags = new QGridLayout;
    const QList<QCheckBox *> flagBoxes = {
        SendMailBox = ThreeStateBox("Send mail"),   SendSMSBox = ThreeStateBox("Send SMS"),
        SendEMailBox = ThreeStateBox("Send E-Mail"), BadPhotoBox = ThreeStateBox("Bad photo"),
        BadDocumentBox = ThreeStateBox("Bad document"), SeeManagerBox = ThreeStateBox("See manager"),
        HasRemarksBox = ThreeStateBox("Has remarks"), WatchedBox = ThreeStateBox("Watched"),
        StoppedBox = ThreeStateBox("Stopped")};
    // Fills the grid row by row with three boxes in each: index 4, "Bad document", goes to row 1,
    // column 1.
    for (int i = 0; i < flagBoxes.size(); ++i)
        flags->addWidget(flagBoxes[i], i / 3, i % 3);
    general->addLayout(flags);
    general->addStretch();
    PageControl->addTab(GeneralPage, QStringLiteral("General"));

    MailingPage = new QWidget;
    auto *mailing = new QVBoxLayout(MailingPage);
    auto *trees = new QHBoxLayout;
    trees->addWidget(Captioned("Client type", ClientsTypeTree = CheckTree(ClientsTypeSource)));
    trees->addWidget(Captioned("Mailing type", MailingTypeTree = CheckTree(MailingTypeSource)));
    trees->addWidget(Captioned("Mailing list", MailListTree = CheckTree(MailListSource)));
    mailing->addLayout(trees, 1);
    PostCodeFrame = new TDataRangeFrame(peString);
    PostCodeFrame->SetCaption(QStringLiteral("Post code :"));
    mailing->addWidget(PostCodeFrame);
    PageControl->addTab(MailingPage, QStringLiteral("Mailing"));

    AdditionalPage = new QWidget;
    auto *additional = new QVBoxLayout(AdditionalPage);
    auto *booleans = new QHBoxLayout;
    // The boxes and text frames for the five additional fields exist from the start but stay
    // hidden. SetupAdditionalControls shows those the database defines, and the copying code can
    // use all five without testing for null.
    for (int i = 0; i < 5; ++i) {
        BooleanBox[std::size_t(i)] = ThreeStateBox("");
        BooleanBox[std::size_t(i)]->setObjectName(QStringLiteral("BooleanBox%1").arg(i + 1));
        BooleanBox[std::size_t(i)]->hide();
        booleans->addWidget(BooleanBox[std::size_t(i)]);
    }
    booleans->addStretch();
    additional->addLayout(booleans);
    for (int i = 0; i < 5; ++i) {
        StrValueFrame[std::size_t(i)] = new TDataRangeFrame(peString);
        StrValueFrame[std::size_t(i)]->setObjectName(QStringLiteral("StrValue%1Frame").arg(i + 1));
        StrValueFrame[std::size_t(i)]->hide();
        additional->addWidget(StrValueFrame[std::size_t(i)]);
    }
    auto *compare = new QHBoxLayout;
    compare->addWidget(CompareByLabel = new QLabel(QStringLiteral("Compare by")));
    compare->addWidget(FieldsRadio = new QRadioButton(QStringLiteral("fields")));
    compare->addWidget(ValuesRadio = new QRadioButton(QStringLiteral("values")));
    compare->addStretch();
    // The two radio buttons share a parent, so checking one unchecks the other. "Fields" matches
    // the default of CompareStringByValue, which is false.
    FieldsRadio->setChecked(true);
    for (QWidget *widget : {static_cast<QWidget *>(CompareByLabel), static_cast<QWidget *>(FieldsRadio),
                            static_cast<QWidget *>(ValuesRadio)})
        widget->hide();
    additional->addLayout(compare);
    additional->addStretch();
    PageControl->addTab(AdditionalPage, QStringLiteral("Additional"));

    ExclusionsPage = new QWidget;
    auto *exclusions = new QHBoxLayout(ExclusionsPage);
    exclusions->addWidget(Captioned("Exclude relations", RelationsCheckListBox = new QListWidget));
    exclusions->addWidget(Captioned("Exclude selections", SelectionsCheckListBox = new QListWidget));
    PageControl->addTab(ExclusionsPage, QStringLiteral("Exclusions"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // OK is routed through OkButtonClick instead of accept, so that it can refuse to close and can
    // store the controls first. Cancel goes straight to reject and writes nothing.
    connect(buttons, &QDialogButtonBox::accepted, this, &TClientSelectionEditor::OkButtonClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *root = new QVBoxLayout(this);
    root->addWidget(PageControl);
    root->addWidget(buttons);
    resize(720, 560);
}

// Runs once, from the constructor, and must precede any LoadList, which can only place states on
// rows that exist.
void TClientSelectionEditor::FillTrees()
{
    ClientsTypeSource.SetItems(ItemsOf([this](QTreeWidget &tree) { FData.FillClientsTypeBox(tree); }));
    MailingTypeSource.SetItems(ItemsOf([this](QTreeWidget &tree) { FData.FillMailingTypeBox(tree); }));
    MailListSource.SetItems(ItemsOf([this](QTreeWidget &tree) { FData.FillMailSelectorBox(tree); }));
}

void TClientSelectionEditor::FillSavedSelections()
{
    const TDravikData *dravik = DravikData();
    // Without program data or a clients path there is no folder to search, and the list of saved
    // selections stays empty.
    if (!dravik || dravik->ClientsPath.isEmpty())
        return;
    const QDir folder(WinPath::FindNoCase(dravik->ClientsPath, QStringLiteral("Selections")));
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.slk")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files) {
        // The item's text is the key kept in ExcludeSelections. completeBaseName cuts only the
        // last suffix, so "A.B.slk" is listed as "A.B". Passing the list box to the constructor
        // adds the item and gives the list box ownership.
        auto *item = new QListWidgetItem(file.completeBaseName(), SelectionsCheckListBox);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A list item shows a check box only once it has a check state, so the state is set even
        // though it is unchecked.
        item->setCheckState(Qt::Unchecked);
    }
}

void TClientSelectionEditor::FillRelations()
{
    TTable relations;
    relations.SetReadOnly(true);
    // If the table can't be opened, the list stays empty and the dialog still works without it.
    if (!OpenClientTable(relations, FData.Options().ClientsDatabase, QStringLiteral("Relations.DB")))
        return;
    try {
        for (relations.First(); !relations.Eof(); relations.Next()) {
            auto *item = new QListWidgetItem(relations.FieldByName(QStringLiteral("Name")).AsString(), RelationsCheckListBox);
            // Relations are stored by ID, not by name, so the ID travels with the item for
            // UpdateControls and GetControlValues.
            item->setData(Qt::UserRole, relations.FieldByName(QStringLiteral("ID")).AsInteger());
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    } catch (const Exception &) {
        // A read error part of the way through discards the rows already added, so the user never
        // sees a partial list as if it were complete.
        RelationsCheckListBox->clear();
    }
}

// Gives the additional fields their captions and shows those that Addition.db defines. Fields it
// doesn't name stay hidden, yet their values are still loaded and read back with the others.
void TClientSelectionEditor::SetupAdditionalControls()
{
    TTable addition;
    addition.SetReadOnly(true);
    if (!OpenClientTable(addition, FData.Options().ClientsDatabase, QStringLiteral("Addition.db")))
        return;
    bool textShown = false;
    try {
        for (addition.First(); !addition.Eof(); addition.Next()) {
            const int id = addition.FieldByName(QStringLiteral("ID")).AsInteger();
            // The control arrays have five slots and an ID is used as slot ID - 1. An ID of 0
            // would wrap to a huge index, so rows outside 1 to 5 are skipped.
            if (id < 1 || id > 5)
                continue;
            const QString caption = addition.FieldByName(QStringLiteral("Caption")).AsString();
            // DataType 1 selects the check box, anything else the text range. A row with ID 3 and
            // DataType 1 labels and shows BooleanBox[2], which edits IntegerValue[2].
            if (addition.FieldByName(QStringLiteral("DataType")).AsInteger() == 1) {
                BooleanBox[std::size_t(id - 1)]->setText(caption);
                BooleanBox[std::size_t(id - 1)]->setVisible(true);
            } else {
                StrValueFrame[std::size_t(id - 1)]->SetCaption(caption);
                StrValueFrame[std::size_t(id - 1)]->setVisible(true);
                textShown = true;
            }
        }
    } catch (const Exception &) {
    }
    // The choice between fields and values concerns only the text ranges, so it appears when at
    // least one is shown. This also runs after a read error, for the fields that were set up
    // before it.
    CompareByLabel->setVisible(textShown);
    FieldsRadio->setVisible(textShown);
    ValuesRadio->setVisible(textShown);
}

// Spaces at both ends are dropped on reading, so a name made of spaces counts as empty in
// OkButtonClick.
QString TClientSelectionEditor::SelectionName() const
{
    return SelectionNameEdit->text().trimmed();
}

void TClientSelectionEditor::SetSelectionName(const QString &name)
{
    SelectionNameEdit->setText(name);
}

QString TClientSelectionEditor::SelectionComment() const
{
    return CommentMemo->toPlainText();
}

void TClientSelectionEditor::SetSelectionComment(const QString &comment)
{
    CommentMemo->setPlainText(comment);
}

// Call this before GetSelection, which uses the flag to choose the first page. The flag also
// switches off the name check in OkButtonClick.
void TClientSelectionEditor::SetTemprorary(bool value)
{
    FTemprorary = value;
    PageControl->setTabVisible(PageControl->indexOf(SelectionPage), !value);
    // Leaves the page that was just hidden if it was the current one.
    if (value && PageControl->currentWidget() == SelectionPage)
        PageControl->setCurrentWidget(GeneralPage);
}

int TClientSelectionEditor::GetSelection(TExClientSelection &selection)
{
    // UpdateControls reads through this pointer, so it is set first. The selection must stay alive
    // while the dialog runs, because OK writes into it. Name and comment are not part of it and
    // pass through their own getters and setters.
    FClientSelection = &selection;
    UpdateControls();
    PageControl->setCurrentWidget(FTemprorary ? GeneralPage : SelectionPage);
    return exec();
}

// Copies the selection into the controls. The pairs here must mirror those in GetControlValues: a
// criterion present only there would be overwritten on OK with whatever its control happened to
// show.
void TClientSelectionEditor::UpdateControls()
{
    TExClientSelection &s = *FClientSelection;
    const QList<QPair<QCheckBox *, TExBoolean>> boxes = {
        {MaleBox, s.Male},           {FemaleBox, s.Female},         {OrganisationBox, s.Organisation},
        {SendMailBox, s.SendMail},   {SendSMSBox, s.SendSMS},       {SendEMailBox, s.SendEMail},
        {BadPhotoBox, s.BadPhoto},   {BadDocumentBox, s.BadDocument}, {SeeManagerBox, s.SeeManager},
        {HasRemarksBox, s.HasRemarks}, {WatchedBox, s.Watched},     {StoppedBox, s.Stopped}};
    for (const auto &[box, value] : boxes)
        SetBoxState(box, value);
    for (int i = 0; i < 5; ++i) {
        SetBoxState(BooleanBox[std::size_t(i)], s.IntegerValue[std::size_t(i)]);
        StrValueFrame[std::size_t(i)]->SetDataRange(s.StringValue[std::size_t(i)]);
    }
    const QList<QPair<TDataRangeFrame *, const TDataRange *>> ranges = {
        {BirthdateFrame, &s.Birthdate},     {FirstVisitFrame, &s.FirstVisit}, {LastVisitFrame, &s.LastVisit},
        {ValidUntilFrame, &s.ValidUntil},   {VisitCountFrame, &s.VisitCount}, {MoneyCreditFrame, &s.MoneyCredit},
        {BonusAmountFrame, &s.BonusAmount}, {RangeVisitFrame, &s.RangeVisit}, {PostCodeFrame, &s.PostCode}};
    for (const auto &[frame, value] : ranges)
        frame->SetDataRange(*value);
    ClientsTypeSource.LoadList(s.ClientType);
    MailingTypeSource.LoadList(s.MailingType);
    MailListSource.LoadList(s.MailingList);
    (s.CompareStringByValue ? ValuesRadio : FieldsRadio)->setChecked(true);
    for (int i = 0; i < SelectionsCheckListBox->count(); ++i) {
        QListWidgetItem *item = SelectionsCheckListBox->item(i);
        // Names are compared without regard to case, as file names are on Windows. A stored "vip"
        // checks the file listed as "VIP", and OK then stores the list's spelling, "VIP".
        item->setCheckState(s.ExcludeSelections.contains(item->text(), Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
    }
    for (int i = 0; i < RelationsCheckListBox->count(); ++i) {
        QListWidgetItem *item = RelationsCheckListBox->item(i);
        item->setCheckState(s.ExcludeRelations.contains(item->data(Qt::UserRole).toInt()) ? Qt::Checked : Qt::Unchecked);
    }
}

// Copies the controls into the selection, the reverse of UpdateControls. SeekDoubles and
// DoubleMask have no control here and keep their values.
void TClientSelectionEditor::GetControlValues()
{
    TExClientSelection &s = *FClientSelection;
    // Pointers to the selection's fields, because the loop below writes through them;
    // UpdateControls needs only the values.
    const QList<QPair<QCheckBox *, TExBoolean *>> boxes = {
        {MaleBox, &s.Male},           {FemaleBox, &s.Female},         {OrganisationBox, &s.Organisation},
        {SendMailBox, &s.SendMail},   {SendSMSBox, &s.SendSMS},       {SendEMailBox, &s.SendEMail},
        {BadPhotoBox, &s.BadPhoto},   {BadDocumentBox, &s.BadDocument}, {SeeManagerBox, &s.SeeManager},
        {HasRemarksBox, &s.HasRemarks}, {WatchedBox, &s.Watched},     {StoppedBox, &s.Stopped}};
    for (const auto &[box, value] : boxes)
        *value = BoxState(box);
    for (int i = 0; i < 5; ++i) {
        s.IntegerValue[std::size_t(i)] = BoxState(BooleanBox[std::size_t(i)]);
        s.StringValue[std::size_t(i)].Assign(StrValueFrame[std::size_t(i)]->DataRange());
    }
    const QList<QPair<TDataRangeFrame *, TDataRange *>> ranges = {
        {BirthdateFrame, &s.Birthdate},     {FirstVisitFrame, &s.FirstVisit}, {LastVisitFrame, &s.LastVisit},
        {ValidUntilFrame, &s.ValidUntil},   {VisitCountFrame, &s.VisitCount}, {MoneyCreditFrame, &s.MoneyCredit},
        {BonusAmountFrame, &s.BonusAmount}, {RangeVisitFrame, &s.RangeVisit}, {PostCodeFrame, &s.PostCode}};
    for (const auto &[frame, value] : ranges)
        value->Assign(frame->DataRange());
    ClientsTypeSource.StoreList(s.ClientType);
    MailingTypeSource.StoreList(s.MailingType);
    MailListSource.StoreList(s.MailingList);
    s.CompareStringByValue = ValuesRadio->isChecked();
    // Both exclusion lists are rebuilt from the checked rows, in the order shown. Clearing them
    // first prevents entries from being added twice and drops those the user unchecked.
    s.ExcludeSelections.clear();
    for (int i = 0; i < SelectionsCheckListBox->count(); ++i)
        if (SelectionsCheckListBox->item(i)->checkState() == Qt::Checked)
            s.ExcludeSelections << SelectionsCheckListBox->item(i)->text();
    s.ExcludeRelations.clear();
    for (int i = 0; i < RelationsCheckListBox->count(); ++i)
        if (RelationsCheckListBox->item(i)->checkState() == Qt::Checked)
            s.ExcludeRelations << RelationsCheckListBox->item(i)->data(Qt::UserRole).toInt();
}

void TClientSelectionEditor::OkButtonClick()
{
    // The name is tested before anything is copied, so a refused OK leaves the selection as it
    // was. A one-off selection has its name page hidden and skips the test.
    if (!FTemprorary && SelectionName().isEmpty()) {
        RefuseField(SelectionNameEdit, Translate(QStringLiteral("Enter a name for the selection.")));
        return;
    }
    // The pointer is null until GetSelection has been called; a dialog run without it just closes
    // as accepted.
    if (FClientSelection)
        GetControlValues();
    accept();
}
