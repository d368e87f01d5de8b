/*
 * Shows the restaurant's tables grouped under their locations and lets the user add a location.
 * LoadData reads both lists whole through tables that are closed again at once, then BuildTree
 * turns them into rows for the tree. Adding runs from the menu through the editor dialog to
 * SaveLocation, which writes through the floor-plan list, and the tree is built again after the
 * write succeeds. FLoaded and FRunning guard that path: nothing is added after a failed load or
 * while the dialog is open.
 */
#include "till-config/TablesView.h"

#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/PosList.h"
#include "core/PosTree.h"
#include "core/ViewLayout.h"
#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/Money.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "foundation/logging.h"
#include "foundation/qComputedRows.h"
#include "platform/db/Table.h"
#include "till-config/TableLayouts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace TablesViewDetail {

// Also used in the error texts, so the user sees which file failed.
const QString LocationsTable = QStringLiteral("TBLOCATE.DBF");
const QString TafelsTable = QStringLiteral("TABLES.DBF");

// Opens one of the page's tables, or throws naming the file.
void OpenTablesTable(TTable &table, const QString &folder, const QString &name)
{
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    try {
        table.Open();
    } catch (const Exception &error) {
        throw Exception(CanNotText(QStringLiteral("read %1").arg(name), error.Message()));
    }
}

// Runs a list's load over an open table; any failure names the file and leaves the list empty.
void LoadTablesList(TqDBObjectList &list, TTable &table, const QString &name)
{
    try {
        // The close stands inside the try, so a failure there counts as a failed load as well.
        list.LoadFromDataSet(table);
        table.Close();
    } catch (const Exception &error) {
        table.Close();
        // Objects read before the failure are dropped, so a half-read list is not taken for a
        // complete one.
        list.Clear();
        throw Exception(CanNotText(QStringLiteral("read %1").arg(name), error.Message()));
    }
}

QString TablesText(const char *text)
{
    return Translate(QString::fromLatin1(text));
}

} // namespace TablesViewDetail

using namespace TablesViewDetail;

// ---- TLocation ----

TLocation::TLocation() = default;
TLocation::~TLocation() = default;

void TLocation::LoadFromDataSet(TTable &dataSet)
{
    SetID(dataSet.FieldByName(QStringLiteral("ID")).AsInteger());
    SetName(dataSet.FieldByName(QStringLiteral("C_NANE")).AsString().trimmed());
    // The column may be missing, and the object then keeps the Validity it had.
    if (TField *validity = dataSet.FindField(QStringLiteral("N_VALID")))
        Validity = validity->AsString();
}

// Writes the ID and the name alone; N_VALID is read but not written back here.
void TLocation::SaveToDataSet(TTable &dataSet)
{
    dataSet.FieldByName(QStringLiteral("ID")).SetAsInteger(ID());
    SetFittingText(dataSet, QStringLiteral("C_NANE"), Name());
}

// ---- TLocationList ----

TLocationList::TLocationList() : TqDBObjectList(ItemClassOf<TLocation>()) {}

// Keeps the folder for SaveLocation, which opens the tables there anew.
void TLocationList::Load(const QString &dataFolder)
{
    FDataFolder = dataFolder;
    TTable table;
    try {
        OpenTablesTable(table, dataFolder, LocationsTable);
        // Taken while the table is open, as LoadTablesList closes it.
        FNameWidth = TextFieldWidth(table, QStringLiteral("C_NANE"));
        LoadTablesList(*this, table, LocationsTable);
    } catch (const Exception &) {
        // The table is a local of this method, so the list must let go of it on the way out, here
        // as well as after a good load, or it would point at a destroyed object.
        SetDataSet(nullptr);
        throw;
    }
    SetDataSet(nullptr);   // the table was the load's own
}

void TLocationList::AfterLoad(TTable &dataSet)
{
    TqDBObjectList::AfterLoad(dataSet);
    CreateIndex();
    // This entry stands for no record. It is added after the table's rows, and the list owns it;
    // FNotLocated merely points at it so that other code can tell it from real locations.
    auto notLocated = std::make_unique<TLocation>();
    notLocated->SetName(TablesText("NOT LOCATED"));
    notLocated->Validity = QStringLiteral("-1");
    FNotLocated = notLocated.get();
    Add(std::move(notLocated));
}

// The pointer is dropped first, because the base class then removes the object it refers to.
void TLocationList::Clear()
{
    FNotLocated = nullptr;
    TqDBObjectList::Clear();
}

// The "NOT LOCATED" entry is passed over by its pointer, since its ID is not set to a number of
// its own and could match a search for 0.
TLocation *TLocationList::FindLocation(int id)
{
    for (int i = 0; i < Count(); ++i)
        if (Location(i)->ID() == id && Location(i) != FNotLocated)
            return Location(i);
    return nullptr;
}

// Takes ID 0 as a new location and gives the object its number once the record is in. Failures are
// thrown on with the location's name in the text.
void TLocationList::SaveLocation(TLocation &location)
{
    try {
        // Read afresh for this save, so it works on the tables as they are now and not as they
        // were when the page loaded.
        TLayoutLocationList floorPlan(FDataFolder);
        if (location.ID() == 0) {
            location.SetID(floorPlan.AppendLocation(location.Name(), location.Stations.get())->ID());
        } else {
            TLayoutLocation *stored = floorPlan.FindLocation(location.ID());
            // Checked here because SaveLayout would append a missing record again, bringing back a
            // location deleted elsewhere.
            if (!stored)
                throw Exception(QStringLiteral("The location is no longer in %1.").arg(LocationsTable));
            // The name alone is changed on the stored object, so its background, arrangement and
            // default layout are written back as they were read.
            stored->SetName(location.Name());
            floorPlan.SaveLayout(*stored, location.Stations.get());
        }
    } catch (const Exception &error) {
        throw Exception(CanNotText(QStringLiteral("save table location \"%1\"").arg(location.Name()), error.Message()));
    }
}

// The pointer is taken before the move and stays usable, as the list holds the object itself. The
// location lands behind "NOT LOCATED" in the list; BuildTree restores the order on screen.
TLocation *TLocationList::AddLocation(std::unique_ptr<TLocation> location)
{
    TLocation *added = location.get();
    Add(std::move(location));
    return added;
}

// ---- TTafelList ----

TTafelList::TTafelList() : TqDBObjectList(ItemClassOf<TTafel>()) {}

void TTafelList::Load(const QString &dataFolder)
{
    TTable table;
    try {
        OpenTablesTable(table, dataFolder, TafelsTable);
        LoadTablesList(*this, table, TafelsTable);
    } catch (const Exception &) {
        SetDataSet(nullptr);
        // The map holds plain pointers to tables that the failed load has just dropped.
        FByNumber.clear();
        throw;
    }
    SetDataSet(nullptr);
}

void TTafelList::BeforeLoad(TTable &dataSet)
{
    TqDBObjectList::BeforeLoad(dataSet);
    // Pointers from an earlier load must not be found by LoadItem.
    FByNumber.clear();
}

TqObject *TTafelList::LoadItem(TTable &dataSet)
{
    // 12.0, 12.1 and 12.2 are table 12 in three parts: the first decimal numbers the part.
    const qint64 raw = Money::FromDouble(dataSet.FieldByName(QStringLiteral("N_NR")).AsFloat()).Raw();
    const int number = int(raw / 10000);
    const int part = int((raw / 1000) % 10);
    // Further records of a known table add no row and just raise its part count: after 12.0 it is
    // 0, after 12.1 it is 2, after 12.2 it is 3. The highest part decides, so the records may come
    // in any order. Name and location stay those of the record read first.
    if (TTafel *tafel = FByNumber.value(number)) {
        if (part != 0 && part >= tafel->Splitted)
            tafel->Splitted = part + 1;
        return nullptr;
    }
    auto tafel = std::make_unique<TTafel>();
    tafel->SetID(number);
    tafel->SetName(dataSet.FieldByName(QStringLiteral("C_NAME")).AsString().trimmed());
    tafel->Location = dataSet.FieldByName(QStringLiteral("N_LOCATION")).AsInteger();
    // A table with part 0 alone keeps 0, which the tree shows as blank.
    tafel->Splitted = part != 0 ? part + 1 : 0;
    TTafel *added = tafel.get();
    FByNumber.insert(number, added);
    Add(std::move(tafel));
    return added;
}

void TTafelList::AfterLoad(TTable &dataSet)
{
    TqDBObjectList::AfterLoad(dataSet);
    // The map serves just to join parts while loading, so its pointers are not kept beyond it.
    FByNumber.clear();
    CreateIndex();
}

// ---- TTableLocationEditor ----

TTableLocationEditor::TTableLocationEditor(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TTableLocationEditor"));
    setWindowTitle(TablesText("Tables location"));
    FDescription = new QLineEdit;
    FDescription->setObjectName(QStringLiteral("edDescription"));
    FStations = new QTreeWidget;
    FStations->setObjectName(QStringLiteral("tvPosSystems"));
    FStations->setHeaderHidden(true);
    // Without station data the tree stays empty, and GetStations then finds no station to set.
    if (const TDravikData *data = DravikData(); data && data->PosStations())
        PosTree::LoadTreeView(*data->PosStations(), *FStations, nullptr, true);
    auto *buttons = new QDialogButtonBox;
    QPushButton *ok = buttons->addButton(TablesText("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(TablesText("Cancel"), QDialogButtonBox::RejectRole);
    // Goes to the dialog's own accept, which can refuse; Cancel closes without any check.
    connect(buttons, &QDialogButtonBox::accepted, this, &TTableLocationEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *form = new QFormLayout;
    form->addRow(TablesText("Description"), FDescription);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(TablesText("POS Systems")));
    layout->addWidget(FStations, 1);
    layout->addWidget(buttons);
    resize(360, 400);
}

TTableLocationEditor::~TTableLocationEditor() = default;

// Returning without QDialog::accept keeps the dialog open. A name of blanks counts as empty,
// because the text is trimmed when it is taken over as well.
void TTableLocationEditor::accept()
{
    // A location without a name could not be told apart on the tills.
    if (FDescription->text().trimmed().isEmpty()) {
        FDescription->setFocus();
        QApplication::beep();
        return;
    }
    QDialog::accept();
}

void TTableLocationEditor::GetStations(TQBits &bits) const
{
    bits.Reset(0);
    // The iterator visits rows at every depth, and the tag picks out the stations, so a ticked
    // group above them sets no bit of its own.
    for (QTreeWidgetItemIterator it(FStations); *it; ++it)
        if ((*it)->data(0, PosTree::PosTreeTagRole).toInt() == PosTree::ttStation && (*it)->checkState(0) == Qt::Checked) {
            const int id = (*it)->data(0, Qt::UserRole).toInt();
            // Stations count from 1 and bits from 0: station 1 is bit 0 and station 5 is bit 4. An
            // ID of 0 would give bit -1.
            if (id > 0)
                bits.SetBit(id - 1, true);
        }
}

// Returns false when the user cancels, with the location as it was. On OK it carries the new name
// and a fresh set of stations, which SaveLocation writes together.
bool TTableLocationEditor::Change(TLocation &location)
{
    FDescription->setText(location.Name());
    TCustomValidity &kind = Validities().TableValidity();
    // A new location has no stored stations to show, and with the validity ignored they are not
    // looked up; the ticks then stay as the constructor set them.
    if (location.ID() > 0 && !kind.Ignore()) {
        try {
            PosTree::SetValidity(*FStations, kind.GetRecordBits(location.ID()));
        } catch (const Exception &error) {
            // A damaged validity row shows every station, as a new location has them.
            Logger()->LogError(error.Message());
        }
    }
    if (exec() != QDialog::Accepted)
        return false;
    location.SetName(FDescription->text().trimmed());
    const TDravikData *data = DravikData();
    // Made for the highest station number, or for 0 without station data. It is created even when
    // nothing is ticked, so the save receives a set and not null, which would leave the stored
    // stations unchanged.
    location.Stations = std::make_unique<TQBits>(data && data->PosStations() ? data->PosStations()->HiPos() : 0);
    GetStations(*location.Stations);
    return true;
}

// ---- TTablesView ----

namespace TablesViewDetail {

// Locations are drawn bold on a light band, their tables plain below them.
class TTablesRows : public TqComputedRows {
public:
    using TqComputedRows::TqComputedRows;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // A valid row without a parent is a location; its tables have one and fall through to the
        // base class.
        if (index.isValid() && !index.parent().isValid()) {
            if (role == Qt::FontRole) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            if (role == Qt::BackgroundRole)
                return QColor(0xE4, 0xEC, 0xF7);
        }
        return TqComputedRows::data(index, role);
    }
};

} // namespace TablesViewDetail

TTablesView::TTablesView(QWidget *owner)
    : TFormTallricPage(owner), FLocations(std::make_unique<TLocationList>()), FTafels(std::make_unique<TTafelList>())
{
    setObjectName(QStringLiteral("TTablesView"));
    // The columns stand in the order in which BuildTree fills the cells: number or location name,
    // table name, number of parts.
    FRows = new TablesViewDetail::TTablesRows(
        {{.Tag = 0, .Caption = TablesText("Tables")},
         {.Tag = 1, .Caption = TablesText("Name")},
         {.Tag = 2, .Caption = TablesText("Splitted on"), .Kind = TqColumnKind::Integer, .BlankZero = true, .Alignment = Qt::AlignCenter}},
        this);
    FTree = new QTreeView;
    FTree->setObjectName(QStringLiteral("tlTables"));
    FTree->setModel(FRows);
    FTree->setUniformRowHeights(true);
    FTree->setAlternatingRowColors(false);
    FTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FTree);
}

TTablesView::~TTablesView()
{
    // The tree and its model are both children of the page and are destroyed after this body, so
    // the view lets go of the model before either goes.
    FTree->setModel(nullptr);
}

void TTablesView::AfterConstruction()
{
    TFormTallricPage::AfterConstruction();
    // The widths apply from the start, before KeepViewLayout takes over the view; without the
    // stretch the last column keeps its own width too.
    FTree->header()->setStretchLastSection(false);
    FTree->header()->resizeSection(0, 180);
    FTree->header()->resizeSection(1, 260);
    FTree->header()->resizeSection(2, 100);
    KeepViewLayout(*FTree, FormName(), {objectName()});
}

void TTablesView::OpenView()
{
    LoadData();
}

// Either failure empties both lists, so tables are not shown as "NOT LOCATED" merely because the
// locations could not be read.
void TTablesView::LoadData()
{
    const QString folder = DravikSettings().DataPath;
    QString error;
    try {
        FLocations->Load(folder);
        FTafels->Load(folder);
    } catch (const Exception &failure) {
        error = failure.Message();
    }
    if (!error.isEmpty()) {
        FLocations->Clear();
        FTafels->Clear();
        Logger()->LogError(error);
    }
    // Built before the message is shown, so the tree behind it already matches the lists.
    BuildTree();
    // Said once for each new failure, not each time the tab comes back.
    if (!error.isEmpty() && error != FLoadError)
        MessageBoxes::ShowError(error, MessageBoxes::OkButton);
    // A good load stores an empty text, so the same failure is reported again if it comes back
    // later.
    FLoadError = error;
    FLoaded = error.isEmpty();
}

// Climbs from a table to its location, so with table 12 in focus it gives the key of the location
// above. Without a current row, or on "NOT LOCATED", the result is an invalid QVariant.
QVariant TTablesView::FocusedLocation() const
{
    QModelIndex index = FTree->currentIndex();
    while (index.parent().isValid())
        index = index.parent();
    return index.data(TqComputedRows::KeyRole);
}

void TTablesView::BuildTree(const QVariant &focusID)
{
    // The location in focus stays in focus when the tables are read again.
    const QVariant focusedID = focusID.isValid() ? focusID : FocusedLocation();
    // Locations in their order, "NOT LOCATED" last; it has no key, so it never takes the focus.
    std::vector<TqComputedRow> rows;
    // Maps a location's ID to its position in `rows`, which is what a table's row names as its
    // parent.
    QHash<int, int> roots;
    const auto addLocation = [&rows](const TLocation &location, const QVariant &key) {
        // The -1 marks a top-level row. The returned position stays right as long as rows are only
        // added behind it.
        rows.push_back({{location.Name(), QVariant(), QVariant()}, -1, key});
        return int(rows.size()) - 1;
    };
    for (int i = 0; i < FLocations->Count(); ++i) {
        const TLocation *location = FLocations->Location(i);
        // When two locations share an ID the first one is shown, as a table could not tell them
        // apart.
        if (location != FLocations->NotLocated() && !roots.contains(location->ID()))
            roots.insert(location->ID(), addLocation(*location, location->ID()));
    }
    const int notLocated = FLocations->NotLocated() ? addLocation(*FLocations->NotLocated(), QVariant()) : -1;
    bool notLocatedUsed = false;
    for (int i = 0; i < FTafels->Count(); ++i) {
        const TTafel *tafel = FTafels->Tafel(i);
        // A location ID without a row sends the table to "NOT LOCATED". After a failed load that
        // entry is missing too, the parent is -1 and the table is left out.
        const int parent = roots.value(tafel->Location, notLocated);
        if (parent < 0)
            continue;
        // Noted so that "NOT LOCATED" appears only when some table hangs under it.
        notLocatedUsed = notLocatedUsed || parent == notLocated;
        rows.push_back({{QString::number(tafel->ID()), tafel->Name(), tafel->Splitted}, parent});
    }
    if (notLocated >= 0 && !notLocatedUsed) {
        // Its place is the last location's: the tables follow it, so it comes out of the list.
        rows.erase(rows.begin() + notLocated);
        for (TqComputedRow &row : rows)
            if (row.Parent > notLocated)
                --row.Parent;
    }
    // The old model indexes do not outlive this, which is why the focus was read as a key
    // beforehand and is looked up again below.
    FRows->SetRows(std::move(rows));
    FTree->expandAll();
    QModelIndex focus;
    // Looks at top-level rows alone, as the key belongs to a location. A focused table therefore
    // gives way to its location after a reload.
    for (int row = 0; row < FRows->rowCount() && focusedID.isValid(); ++row)
        if (FRows->Key(FRows->NodeAt(row)) == focusedID)
            focus = FRows->index(row, 0);
    if (!focus.isValid())
        focus = FRows->index(0, 0);
    FTree->setCurrentIndex(focus);
}

TCommandSet TTablesView::AccessibleCommands() const
{
    return CommandBit(CMD_ADD) | NavigationCommands | QuitCommand;
}

bool TTablesView::GetCommandEnable(int command) const
{
    // Adding is also off while the dialog runs, since its event loop could otherwise start a
    // second one. The commands listed below it are off because the page offers no such actions.
    switch (command) {
    // Nothing is written over a location table that could not be read.
    case CMD_ADD: return !FRunning && FLoaded;
    case CMD_CHANGE:
    case CMD_ERASE:
    case CMD_SEEK:
    case CMD_PREVIEW:
    case CMD_PRINT: return false;
    default: return TFormTallricPage::GetCommandEnable(command);
    }
}

QAbstractItemView *TTablesView::MainGrid() const
{
    return FTree;
}

std::unique_ptr<QMenu> TTablesView::AddMenu()
{
    // The caller must keep the menu alive while it is open, as the action belongs to it.
    auto menu = std::make_unique<QMenu>();
    QAction *location = menu->addAction(TablesText("Location"));
    location->setObjectName(QStringLiteral("miLocation"));
    connect(location, &QAction::triggered, this, &TTablesView::AddLocation);
    return menu;
}

void TTablesView::Add()
{
    // Held in a member so that the menu outlives this call; the next Add replaces it.
    FMenu = AddMenu();
    PopupMenu(GetCommandButton(CMD_ADD), FMenu.get());
}

bool TTablesView::ChangeTableLocation(TLocation &location)
{
    TTableLocationEditor editor(this);
    // Limits typing to what the name field holds, so a name too long for the record is stopped in
    // the dialog and not at the save.
    LimitEdit(*editor.Description(), FLocations->NameWidth());
    return editor.Change(location);
}

void TTablesView::AddLocation()
{
    // Asked again here because the menu action reaches this method without passing
    // GetCommandEnable.
    if (FRunning || !FLoaded)
        return;
    auto location = std::make_unique<TLocation>();
    location->Validity = QStringLiteral("-1");
    // Set for as long as the dialog is open, as its event loop lets other commands of the page
    // come in.
    FRunning = true;
    const bool confirmed = ChangeTableLocation(*location);
    FRunning = false;
    if (!confirmed)
        return;   // dropped
    try {
        // Also gives the location its new ID, which the tree needs below to set the focus.
        FLocations->SaveLocation(*location);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return;   // nothing was stored
    }
    // Joins the list after the write, so what is shown is also stored.
    TLocation *added = FLocations->AddLocation(std::move(location));
    // New locations come before "NOT LOCATED", which stays last.
    BuildTree(added->ID());
}
