/*
 * Lets the user decide which clients a selection holds: by a stored template, by a one-off
 * selection made in the editor, or by a search for double entries. Template rows are read from
 * Selects.db into TSelectTemplatesModel, whose row 0 stands for a new template. GetSelection()
 * must run first, since it keeps the pointer to the caller's selection that adding, editing and OK
 * all fill. A stored change goes to the table first, and the model is then reloaded from it.
 * FLoading marks focus changes made by the code itself, which must not add a template.
 */
#include "clients/ClientSelector.h"

#include "clients/ClientSelection.h"
#include "clients/ClientSelectionEditor.h"
#include "clients/ClientTables.h"
#include "clients/ClientsDataEx.h"
#include "core/DateRange.h"
#include "core/DeleteDlg.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace ClientSelectorDetail {

// An empty date edit shows nothing: it stands on its lowest date, shown as a blank.
const QDate NoDate(1899, 12, 30);

void ReportNotSaved(const QString &reason)
{
    MessageBoxes::ShowError(CanNotText(QStringLiteral("save the selection template"), reason), MessageBoxes::OkButton);
}

} // namespace ClientSelectorDetail

using namespace ClientSelectorDetail;

// ---- TSelectTemplatesModel ----

void TSelectTemplatesModel::SetRows(std::vector<TRow> rows)
{
    beginResetModel();
    FRows = std::move(rows);
    endResetModel();
}

// With three templates, rows 1 to 3 map to FRows 0 to 2, while 0, 4 and the -1 of FocusedRow()
// give null; callers rely on that null as their range check. The pointer goes into FRows and dies
// with the next SetRows().
const TSelectTemplatesModel::TRow *TSelectTemplatesModel::Template(int row) const
{
    return row >= 1 && row <= int(FRows.size()) ? &FRows[std::size_t(row - 1)] : nullptr;
}

// Gives a model row, one more than the index in FRows. The -1 for an unknown ID makes
// SetFocusedRow() clear the focus, as index() answers it with an invalid index.
int TSelectTemplatesModel::RowOfID(int id) const
{
    for (std::size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].ID == id)
            return int(i) + 1;
    return -1;
}

// The new-item row makes the count 1 even without templates, so callers test for more than 1 to
// learn whether there is one to focus.
int TSelectTemplatesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FRows.size()) + 1;
}

int TSelectTemplatesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TSelectTemplatesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    const TRow *row = Template(index.row());
    if (!row)
        return index.column() == 0 ? QVariant(NewItemText) : QVariant();
    switch (index.column()) {
    case ColID: return row->ID;
    case ColName: return row->Name;
    case ColInfo: return row->Info;
    default: return {};
    }
}

QVariant TSelectTemplatesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char *const captions[] = {"ID", "Name", "Info"};
    return section >= 0 && section < ColumnCount ? Translate(QString::fromLatin1(captions[section])) : QVariant();
}

// ---- TClientSelector ----

TClientSelector::TClientSelector(TClientsDataEx &data, QWidget *parent) : TFormTallricDialog(parent), FData(data)
{
    setWindowTitle(QStringLiteral("Select clients"));
    BuildLayout();
    // Comes after BuildLayout(), because LoadTemplates() fills the model and grid made there. If
    // the table does not open, SelectTable is null: the grid shows just the new-item row, and
    // adding, editing and deleting return at once.
    SelectTable = std::make_unique<TTable>();
    if (!OpenClientTable(*SelectTable, FData.Options().ClientsDatabase, QStringLiteral("Selects.db")))
        SelectTable.reset();
    LoadTemplates();
    // setChecked() in BuildLayout() emits no clicked signal, so the handler is called here to set
    // up the dates and the page.
    OnSourceRadioClick();
}

// Defined here because the unique_ptr needs the complete TTable to delete it, and the header only
// declares that class.
TClientSelector::~TClientSelector() = default;

void TClientSelector::BuildLayout()
{
    auto *source = new QGroupBox(QStringLiteral("Select from"));
    auto *sourceLayout = new QGridLayout(source);
    sourceLayout->addWidget(AllClientsRadio = new QRadioButton(QStringLiteral("All clients")), 0, 0);
    sourceLayout->addWidget(VisitorsRadio = new QRadioButton(QStringLiteral("Visitors")), 1, 0);
    sourceLayout->addWidget(FromLabel = new QLabel(QStringLiteral("From :")), 1, 1);
    sourceLayout->addWidget(FromEdit = new TDateBox, 1, 2);
    sourceLayout->addWidget(UntilLabel = new QLabel(QStringLiteral("Until :")), 1, 3);
    sourceLayout->addWidget(UntilEdit = new TDateBox, 1, 4);
    sourceLayout->addWidget(CurrentResultRadio = new QRadioButton(QStringLiteral("Current result")), 2, 0);
    sourceLayout->addWidget(DoublesRadio = new QRadioButton(QStringLiteral("Double entries")), 3, 0);
    sourceLayout->setColumnStretch(5, 1);
    AllClientsRadio->setChecked(true);
    for (QDateEdit *edit : {FromEdit, UntilEdit}) {
        edit->setCalendarPopup(true);
        edit->setMinimumDate(NoDate);
        // Qt shows this text while the date equals the minimum. It has to be a space: an empty
        // string means no special text, and the edit would show the 1899 date.
        edit->setSpecialValueText(QStringLiteral(" "));
        edit->setDate(NoDate);
    }
    for (QRadioButton *radio : {AllClientsRadio, VisitorsRadio, CurrentResultRadio, DoublesRadio})
        connect(radio, &QRadioButton::clicked, this, &TClientSelector::OnSourceRadioClick);

    Templates = new TSelectTemplatesModel(this);
    Templates->NewItemText = Translate(QStringLiteral("Click here to add a new template"));
    cxTemplateView = new QTableView;
    cxTemplateView->setModel(Templates);
    cxTemplateView->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxTemplateView->setSelectionMode(QAbstractItemView::SingleSelection);
    cxTemplateView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxTemplateView->verticalHeader()->hide();
    cxTemplateView->horizontalHeader()->setStretchLastSection(true);
    connect(cxTemplateView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) { EditTemplate(index.row()); });
    // A click on the new-item row adds a template, unless moving the focus onto it just did.
    connect(cxTemplateView, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (index.row() == 0 && !FAddedByFocus)
            AddNewTemplate();
        // Cleared after each click, so that a further click on row 0, which moves no focus, adds a
        // template again.
        FAddedByFocus = false;
    });
    connect(cxTemplateView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) { FocusedRecordChanged(current.row(), previous.row()); });
    // WidgetShortcut limits the key to the time the grid itself has the focus, so Delete keeps its
    // usual meaning in the date edits.
    auto *deleteKey = new QShortcut(QKeySequence::Delete, cxTemplateView, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, [this] { DeleteTemplate(FocusedRow()); });

    auto *doubles = new QGroupBox(QStringLiteral("Compare by"));
    auto *doublesLayout = new QGridLayout(doubles);
    static const char *const parts[] = {"Surname", "Middle name", "Name", "Birthdate", "Place", "Post code", "E-mail", "GSM"};
    // The tag is also the bit number in GetDoubleMask(), so the order of the captions must not
    // change on its own. The boxes fill two columns of four: Place, tag 4, lands in row 0 of
    // column 1.
    for (int tag = 0; tag < 8; ++tag) {
        CompareBoxes[std::size_t(tag)] = new QCheckBox(QString::fromLatin1(parts[tag]));
        doublesLayout->addWidget(CompareBoxes[std::size_t(tag)], tag % 4, tag / 4);
    }
    CompareBoxes[0]->setChecked(true);
    auto *doublesPage = new QWidget;
    auto *doublesPageLayout = new QVBoxLayout(doublesPage);
    doublesPageLayout->addWidget(doubles);
    doublesPageLayout->addStretch();

    Pages = new QStackedWidget;
    Pages->addWidget(cxTemplateView);
    Pages->addWidget(doublesPage);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &TClientSelector::OkButtonClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *root = new QVBoxLayout(this);
    root->addWidget(source);
    root->addWidget(Pages, 1);
    root->addWidget(buttons);
    resize(640, 480);
}

void TClientSelector::LoadTemplates()
{
    std::vector<TSelectTemplatesModel::TRow> rows;
    if (SelectTable) {
        try {
            // The table stays open as long as the dialog lives, so it is read anew before each
            // pass. Rows read before an exception are still shown.
            SelectTable->Refresh();
            for (SelectTable->First(); !SelectTable->Eof(); SelectTable->Next())
                rows.push_back({SelectTable->FieldByName(QStringLiteral("ID")).AsInteger(),
                                SelectTable->FieldByName(QStringLiteral("Name")).AsString(),
                                SelectTable->FieldByName(QStringLiteral("Info")).AsString()});
        } catch (const Exception &error) {
            ReportNotSaved(error.Message());
        }
    }
    FLoading = true;
    Templates->SetRows(std::move(rows));
    cxTemplateView->setSpan(0, 0, 1, TSelectTemplatesModel::ColumnCount);
    FLoading = false;
}

// Keeps the address of `selection`, not a copy, so the object must outlive the dialog's use of it.
// Adding and editing templates write into it too, so even after Cancel it may hold other criteria
// than before.
bool TClientSelector::GetSelection(TExClientSelection &selection)
{
    FClientSelection = &selection;
    if (FocusedRow() < 1 && Templates->rowCount() > 1)
        SetFocusedRow(1);
    return exec() == Accepted;
}

// Double entries has no number of its own and counts as 0; that choice shows in SeekDoubles of the
// selection instead.
int TClientSelector::Source() const
{
    if (VisitorsRadio->isChecked())
        return 1;
    if (CurrentResultRadio->isChecked())
        return 2;
    return 0;
}

QDate TClientSelector::VisitFrom() const
{
    return Source() == 1 && FromEdit->date() != NoDate ? FromEdit->date() : QDate();
}

QDate TClientSelector::VisitTo() const
{
    return Source() == 1 && UntilEdit->date() != NoDate ? UntilEdit->date() : QDate();
}

// QDateEdit ignores an invalid date and would keep the old one, so "no date" is passed on as
// NoDate.
void TClientSelector::SetDate(QDateEdit *edit, const QDate &date)
{
    edit->setDate(date.isValid() ? date : NoDate);
}

void TClientSelector::OnSourceRadioClick()
{
    const bool visitors = VisitorsRadio->isChecked();
    for (QWidget *widget : {static_cast<QWidget *>(FromLabel), static_cast<QWidget *>(FromEdit),
                            static_cast<QWidget *>(UntilLabel), static_cast<QWidget *>(UntilEdit)})
        widget->setEnabled(visitors);
    // Each click on a source resets the period, to today for the visitors and to blank otherwise.
    // Dates entered earlier do not survive a switch to another source and back.
    const QDate date = visitors ? QDate::currentDate() : QDate();
    SetDate(FromEdit, date);
    SetDate(UntilEdit, date);
    Pages->setCurrentIndex(DoublesRadio->isChecked() ? 1 : 0);
}

int TClientSelector::GetDoubleMask() const
{
    // Surname (tag 0) and Birthdate (tag 3) ticked give 1 + 8 = 9. With no box ticked the mask is
    // 0, which OkButtonClick() refuses.
    int mask = 0;
    for (int tag = 0; tag < 8; ++tag)
        if (CompareBoxes[std::size_t(tag)]->isChecked())
            mask |= 1 << tag;
    return mask;
}

int TClientSelector::FocusedRow() const
{
    return cxTemplateView->currentIndex().isValid() ? cxTemplateView->currentIndex().row() : -1;
}

// Moves the focus without opening the editor, even onto row 0, because FocusedRecordChanged() does
// nothing while FLoading is set.
void TClientSelector::SetFocusedRow(int row)
{
    FLoading = true;
    cxTemplateView->setCurrentIndex(Templates->index(row, 0));
    FLoading = false;
}

void TClientSelector::OkButtonClick()
{
    // The search for doubles needs no template, so it is settled before the focused row is looked
    // at. It leaves FTitle as it was.
    if (DoublesRadio->isChecked()) {
        const int mask = GetDoubleMask();
        if (mask == 0) {
            RefuseField(CompareBoxes[0], Translate(QStringLiteral("Tick what double entries must have in common.")));
            return;
        }
        FClientSelection->DoubleMask = mask;
        FClientSelection->SeekDoubles = true;
        accept();
        return;
    }
    const TSelectTemplatesModel::TRow *row = Templates->Template(FocusedRow());
    if (!row) {
        RefuseField(cxTemplateView, Translate(QStringLiteral("Choose a selection in the list.")));
        return;
    }
    FTitle = row->Name;
    // A template picks clients; a double-entry search of an earlier run is not repeated.
    FClientSelection->SeekDoubles = false;
    // The one-off selection starts empty each time and is filled in the editor. The editor's
    // result becomes this dialog's own, so cancelling the editor also closes this dialog as
    // cancelled.
    if (row->ID == TemporaryTemplateID) {
        FClientSelection->Reset();
        TClientSelectionEditor editor(FData, this);
        PrepareEditor(editor);
        editor.SetTemprorary(true);
        done(editor.GetSelection(*FClientSelection));
        return;
    }
    // Read from the database by ID, because FClientSelection may still hold the criteria of
    // another template that was added or edited during this run.
    ReadSelectionTemplate(FData.Options().ClientsDatabase, row->ID, *FClientSelection);
    accept();
}

// Limits the typed name to the size of its table field. Without a table or a known size the
// editor's own limit stays.
void TClientSelector::PrepareEditor(TClientSelectionEditor &editor) const
{
    if (SelectTable)
        if (const TField *name = SelectTable->FindField(QStringLiteral("Name")); name && name->Size() > 0)
            editor.SelectionNameEdit->setMaxLength(name->Size());
}

void TClientSelector::FocusedRecordChanged(int row, int previous)
{
    // Moving onto the new-item row adds a template.
    if (!FLoading && row == 0 && previous != 0) {
        // Set before the editor opens, so that the click belonging to this focus change finds it
        // set and does not add a second template.
        FAddedByFocus = true;
        AddNewTemplate();
    }
}

void TClientSelector::AddNewTemplate()
{
    if (!SelectTable || !FClientSelection)
        return;
    FClientSelection->Reset();
    TClientSelectionEditor editor(FData, this);
    PrepareEditor(editor);
    editor.SetSelectionName(QString());
    editor.SetSelectionComment(QString());
    // After Cancel the focus leaves the new-item row, so that stepping onto it again counts as a
    // change and adds a template.
    if (editor.GetSelection(*FClientSelection) == Accepted)
        StoreTemplate(0, editor);
    else if (Templates->rowCount() > 1)
        SetFocusedRow(1);
}

void TClientSelector::EditTemplate(int row)
{
    const TSelectTemplatesModel::TRow *shown = Templates->Template(row);
    // The one-off template has neither name nor criteria of its own.
    if (!shown || shown->ID <= TemporaryTemplateID || !SelectTable || !FClientSelection)
        return;
    ReadSelectionTemplate(FData.Options().ClientsDatabase, shown->ID, *FClientSelection);
    TClientSelectionEditor editor(FData, this);
    PrepareEditor(editor);
    editor.SetSelectionName(shown->Name);
    editor.SetSelectionComment(shown->Info);
    // The ID is passed by value: StoreTemplate() reloads the model, which destroys the row `shown`
    // points to.
    if (editor.GetSelection(*FClientSelection) == Accepted)
        StoreTemplate(shown->ID, editor);
}

bool TClientSelector::StoreTemplate(int id, const TClientSelectionEditor &editor)
{
    TTable &table = *SelectTable;
    try {
        table.Refresh();
        if (id == 0) {
            table.Append();
        } else {
            if (!table.Locate(QStringLiteral("ID"), {id})) {
                ReportNotSaved(QStringLiteral("the template is gone."));
                LoadTemplates();
                return false;
            }
            table.Edit();
        }
        table.FieldByName(QStringLiteral("Name")).SetAsString(editor.SelectionName());
        table.FieldByName(QStringLiteral("Info")).SetAsString(editor.SelectionComment());
        table.FieldByName(QStringLiteral("Data")).SetAsBytes(FClientSelection->SaveToStream());
        table.Post();
        // A new template arrives with id 0, so its real ID is taken from the posted record;
        // RowOfID() needs it to find the row after the reload.
        id = table.FieldByName(QStringLiteral("ID")).AsInteger();
    } catch (const Exception &error) {
        // The exception may come before Append() or Edit() took effect, hence the test. An open
        // change must be cancelled, or the table would stay in that state for the next action.
        if (table.State() == dsEdit || table.State() == dsInsert)
            table.Cancel();
        ReportNotSaved(error.Message());
        return false;
    }
    LoadTemplates();
    SetFocusedRow(Templates->RowOfID(id));
    return true;
}

void TClientSelector::DeleteTemplate(int row)
{
    const TSelectTemplatesModel::TRow *shown = Templates->Template(row);
    if (!shown || !SelectTable)
        return;
    // The one-off template stays.
    if (shown->ID < 2 || !CanDelete())
        return;
    TTable &table = *SelectTable;
    try {
        table.Refresh();
        if (table.Locate(QStringLiteral("ID"), {shown->ID}))
            table.Delete();
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("delete the selection template"), error.Message()), MessageBoxes::OkButton);
    }
    LoadTemplates();
    // Keeps the focus at the same height: deleting row 3 of three templates leaves a row count of
    // 3, so min(3, 2) focuses row 2. When no template is left it rests on row 0, without opening
    // the editor.
    SetFocusedRow(std::min(row, Templates->rowCount() - 1));
}
