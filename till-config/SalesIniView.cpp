/*
 * Shows and edits sales.ini on a page with two tabs: a tree of sections with a grid or key sheet
 * beside it, and groups of related sections laid out side by side. Open reads the help table and
 * the groups, then loads the file into FIni; the models read the values from there through the
 * page. Focus changes drive the display: signals of the tree and the grids choose the section, the
 * group's model and the help text. Edits go through EditKey or AddSection into FIni, RefreshViews
 * resets the models, and SaveChanges writes the file.
 */
#include "till-config/SalesIniView.h"
#include "till-config/UserGroupPermissions.h"

#include "core/DravikData.h"
#include "core/InputQueryDlg.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/QIni.h"
#include "foundation/logging.h"
#include "foundation/qComputedRows.h"
#include "foundation/qGridModel.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "till-config/SalesIniFile.h"
#include "till-config/formIniKeyEditorU.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace SalesIniViewDetail {

// In this section of the file each key names a group's base section and its value is the prefix of
// the variants, as in SALES=POS.
const QString GroupedSectionsName = QStringLiteral("IniFileGroupedSections");
// The page's number in the UserMay permission check.
constexpr int SalesIniPageID = 16;

void SetupGrid(QTreeView &view)
{
    view.setRootIsDecorated(false);
    view.setUniformRowHeights(true);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setAllColumnsShowFocus(true);
}

// Makes the row current, which fires currentChanged and so updates the help text or the group's
// keys. A view without a model, or a row out of range such as the -1 of an invalid index, is left
// alone.
void FocusRow(QTreeView &view, int row)
{
    QAbstractItemModel *model = view.model();
    if (!model || row < 0 || row >= model->rowCount())
        return;
    const QModelIndex index = model->index(row, 0);
    view.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view.scrollTo(index);
}

QVariant HeaderColours(int role)
{
    // The key name columns are painted like headers.
    if (role == Qt::BackgroundRole)
        return QPalette().color(QPalette::Button);
    if (role == Qt::ForegroundRole)
        return QPalette().color(QPalette::ButtonText);
    return {};
}

} // namespace SalesIniViewDetail

using namespace SalesIniViewDetail;

// ---- the help table ----

void TSalesIniHelp::Open(const QString &folder)
{
    FFolder = folder;
    // Stays false until every row has been read, so Store refuses to write to a table that could
    // not be read.
    FOpen = false;
    FError.clear();
    FRows.clear();
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(TableName());
    table.SetReadOnly(true);
    // A missing table is no error: FError stays empty, and keys simply have no description and are
    // not marked for users.
    if (folder.isEmpty() || !table.Exists())
        return;
    try {
        table.Open();
        TField &name = table.FieldByName(QStringLiteral("C_NAME"));
        TField &description = table.FieldByName(QStringLiteral("M_DESCRIPTION"));
        TField &user = table.FieldByName(QStringLiteral("L_USER"));
        for (table.First(); !table.Eof(); table.Next()) {
            TRow row;
            // Names are trimmed before they become the lookup key; a row with a blank name is left
            // out.
            row.Name = name.AsString().trimmed();
            row.Description = description.IsNull() ? QString() : description.AsString();
            row.User = !user.IsNull() && user.AsBoolean();
            if (!row.Name.isEmpty())
                FRows.insert(HashKey(row.Name), row);
        }
        FOpen = true;
    } catch (const Exception &error) {
        // Rows read before the failure are dropped, so the help is either complete or empty.
        FRows.clear();
        FError = CanNotText(QStringLiteral("read %1").arg(table.FullPath()), error.Message());
        Logger()->LogError(FError);
    }
}

const TSalesIniHelp::TRow *TSalesIniHelp::Find(const QString &key) const
{
    const auto found = FRows.constFind(HashKey(key));
    return found == FRows.constEnd() ? nullptr : &*found;
}

QString TSalesIniHelp::Description(const QString &key) const
{
    const TRow *row = Find(key);
    return row ? row->Description : QString();
}

// A key without a row in the help table counts as not meant for users.
bool TSalesIniHelp::ForUsers(const QString &key) const
{
    const TRow *row = Find(key);
    return row && row->User;
}

// Changes the key's row in the table, or adds one, and then brings the copy in memory into line.
// Raises an Exception when the table was not read by Open.
void TSalesIniHelp::Store(const QString &key, const QString &description, bool user)
{
    if (!FOpen)
        throw Exception(QStringLiteral("The help table %1 is not open").arg(TableName()));
    const TRow *existing = Find(key);
    // The stored spelling wins over the caller's, so Locate looks for the name as the table has
    // it.
    const QString name = existing ? existing->Name : key;
    TTable table;
    table.SetDatabaseName(FFolder);
    table.SetTableName(TableName());
    table.Open();
    // A row known in memory may be gone from the table by now; it is then added again.
    if (existing && table.Locate(QStringLiteral("C_NAME"), {name}))
        table.Edit();
    else {
        table.Append();
    }
    PostOrCancel(table, [&] {
        // An edited row keeps its name; only an appended one gets it set.
        if (table.State() == dsInsert)
            SetFittingText(table, QStringLiteral("C_NAME"), name);
        table.FieldByName(QStringLiteral("M_DESCRIPTION")).SetAsString(description);
        table.FieldByName(QStringLiteral("L_USER")).SetAsBoolean(user);
    });
    // Done after the post, so an exception from it leaves the rows in memory as they were.
    FRows.insert(HashKey(name), {name, description, user});
}

void CreateSalesIniHelpTable(const QString &folder)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(TSalesIniHelp::TableName());
    table.SetTableType(ttParadox);
    table.FieldDefs().Add(QStringLiteral("C_NAME"), ftString, TSalesIniHelp::NameWidth);
    table.FieldDefs().Add(QStringLiteral("M_DESCRIPTION"), ftMemo, 1);
    table.FieldDefs().Add(QStringLiteral("L_USER"), ftBoolean, 0);
    // The primary index allows one row per name. Paradox wants key fields at the start of the
    // record, so C_NAME has to stay the first field.
    table.IndexDefs().Add(QString(), QStringLiteral("C_NAME"), ixPrimary);
    table.CreateTable();
}

// ---- the data sources ----

// Every section with its keys as a tree of computed rows: sections at the top in file order,
// drawn bold, their lines below. A row's key is its (section, line), line -1 for a section.
class TSalesIniSections final : public TqComputedRows {
public:
    explicit TSalesIniSections(TSalesIniForm &page)
        : TqComputedRows({{.Tag = 0, .Caption = Translate(QStringLiteral("Name"))}}), FPage(page)
    {
    }

    // (section, line) of a node, line -1 for a section; (-1, -1) for none.
    std::pair<int, int> Position(const QModelIndex &index) const
    {
        const QVariant key = Key(NodeOf(index));
        return key.isValid() ? std::pair{key.toPoint().x(), key.toPoint().y()} : std::pair{-1, -1};
    }
    QModelIndex IndexOf(int section, int line) const
    {
        const QModelIndex top = index(section, 0);
        // A line is a child row of its section, so its number there is also its row below the
        // section's node.
        return line < 0 ? top : index(line, 0, top);
    }
    // Reads the file's sections and keys again.
    void Reset()
    {
        std::vector<TqComputedRow> rows;
        if (const TSalesIniFile *ini = FPage.IniFile())
            for (int section = 0; section < ini->SectionCount(); ++section) {
                const TzrIniSection &entry = ini->Section(section);
                // The section's own place in the list is what its keys name as their parent. With
                // section A of two keys and then B, A lies at 0, its keys at 1 and 2 with parent
                // 0, and B at 3 with parent -1.
                const int parent = int(rows.size());
                rows.push_back({{entry.Name}, -1, QPoint(section, -1)});
                for (int line = 0; line < int(entry.Lines.size()); ++line)
                    rows.push_back({{entry.Lines[std::size_t(line)].Name}, parent, QPoint(section, line)});
            }
        SetRows(std::move(rows));
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::FontRole && index.isValid() && !index.parent().isValid()) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return TqComputedRows::data(index, role);
    }

private:
    TSalesIniForm &FPage;
};

// The lines of one section: key name and value.
class TDataSourceSectionKeys final : public TqGridModel {
public:
    explicit TDataSourceSectionKeys(TSalesIniForm &page) : FPage(page)
    {
        SetColumns({{.Tag = 0, .Caption = Translate(QStringLiteral("Key"))}, {.Tag = 1, .Caption = Translate(QStringLiteral("Value"))}});
    }
    // The section changes inside the reset because the number of rows depends on it.
    void SetSection(int section) { ResetRows([&] { FSection = section; }); }
    int FocusedSection() const { return FSection; }
    const TzrIniLine *Line(int record) const
    {
        const TSalesIniFile *ini = FPage.IniFile();
        // FSection is -1 while no section is chosen, and it is checked against the file at each
        // call because it is only a number, not tied to the section itself.
        if (!ini || FSection < 0 || FSection >= ini->SectionCount())
            return nullptr;
        const auto &lines = ini->Section(FSection).Lines;
        return record >= 0 && record < int(lines.size()) ? &lines[std::size_t(record)] : nullptr;
    }
    void Reset() { ResetRows(); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (index.isValid() && index.column() == 0 && (role == Qt::BackgroundRole || role == Qt::ForegroundRole))
            return HeaderColours(role);
        return TqGridModel::data(index, role);
    }

protected:
    int GridRecordCount() const override
    {
        const TSalesIniFile *ini = FPage.IniFile();
        if (!ini || FSection < 0 || FSection >= ini->SectionCount())
            return 0;
        return int(ini->Section(FSection).Lines.size());
    }
    QVariant GridValue(int record, int itemHandle) const override
    {
        const TzrIniLine *line = Line(record);
        if (!line)
            return {};
        if (itemHandle == 0)
            return line->Name;
        // Read through ReadString and not from the line, so that the cell shows the converted,
        // quoted form; a secret value is masked.
        return ShownSalesIniValue(line->Name, FPage.IniFile()->ReadString(FPage.IniFile()->Section(FSection).Name, line->Name, QString()));
    }
    // The grid takes no edits; a change goes through the page's EditKey.
    void GridSetValue(int, int, const QVariant &) override {}

private:
    TSalesIniForm &FPage;
    int FSection = -1;
};

// The master grid of the "Keys" tab: one row per section group.
class TDataSourceGroups final : public TqGridModel {
public:
    explicit TDataSourceGroups(TSalesIniForm &page) : FPage(page) { SetColumns({{.Tag = 0, .Caption = Translate(QStringLiteral("Name"))}}); }
    void Reset() { ResetRows(); }

protected:
    int GridRecordCount() const override { return int(FPage.Groups().size()); }
    QVariant GridValue(int record, int) const override { return FPage.Groups()[std::size_t(record)].Base; }
    void GridSetValue(int, int, const QVariant &) override {}

private:
    TSalesIniForm &FPage;
};

// The keys of one group's base section, in file order, with the key's value in the base section
// and in each variant (a column per section, captioned with its name).
class TDataSourceGroupedKeys final : public TqGridModel {
public:
    TDataSourceGroupedKeys(TSalesIniForm &page, int group) : FPage(page), FGroup(group) { BuildColumns(); }
    void BuildColumns()
    {
        // GroupColumns begins with the caption of the key column; mid(1) leaves just the section
        // names.
        FSections = FPage.GroupColumns(FGroup).mid(1);
        std::vector<TqColumn> columns{{.Tag = 0, .Caption = Translate(QStringLiteral("Key"))}};
        // Tag 0 is the key, and section i gets tag i + 1, which GridValue turns back with
        // itemHandle - 1. With the sections SALES and POS1, tag 2 reads FSections[1], which is
        // POS1.
        for (int i = 0; i < FSections.size(); ++i)
            columns.push_back({.Tag = i + 1, .Caption = FSections[i]});
        ResetRows([&] { SetColumns(std::move(columns)); });
    }
    void Reset() { ResetRows(); }
    QString KeyOf(int record) const
    {
        const TzrIniSection *base = BaseSection();
        return base && record >= 0 && record < int(base->Lines.size()) ? base->Lines[std::size_t(record)].Name : QString();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (index.isValid() && index.column() == 0 && (role == Qt::BackgroundRole || role == Qt::ForegroundRole))
            return HeaderColours(role);
        return TqGridModel::data(index, role);
    }

protected:
    // The base section alone gives the rows: a key found only in a variant has no row, and without
    // a base section in the file the grid is empty.
    const TzrIniSection *BaseSection() const
    {
        const TSalesIniFile *ini = FPage.IniFile();
        return ini ? ini->GetSectionKeyStrings(FPage.Groups()[std::size_t(FGroup)].Base) : nullptr;
    }
    int GridRecordCount() const override
    {
        const TzrIniSection *base = BaseSection();
        return base ? int(base->Lines.size()) : 0;
    }
    QVariant GridValue(int record, int itemHandle) const override
    {
        const QString key = KeyOf(record);
        if (itemHandle == 0)
            return key;
        // A section that lacks the key shows an empty cell, which comes from the default passed
        // here.
        return ShownSalesIniValue(key, FPage.IniFile()->ReadString(FSections.value(itemHandle - 1), key, QString()));
    }
    void GridSetValue(int, int, const QVariant &) override {}

private:
    TSalesIniForm &FPage;
    int FGroup;
    QStringList FSections;
};

// ---- the page ----

bool SalesIniRestrictedUser()
{
    const TDravikData *data = DravikData();
    // Without program data the user counts as restricted, the stricter of the two cases.
    return !data || !data->IsSuperUser();
}

TSalesIniForm::TSalesIniForm(QWidget *owner) : TFormTallricPage(owner)
{
    // The models are made before the views that show them. They keep a reference to the page and
    // cope with having no file, which is the state until Open has run.
    FTreeSource = std::make_unique<TSalesIniSections>(*this);
    FSectionKeys = std::make_unique<TDataSourceSectionKeys>(*this);
    FGroupSource = std::make_unique<TDataSourceGroups>(*this);

    Tabs = new QTabWidget;
    // "Sections": the tree at the left, the section grid or the key sheet at the right.
    auto *sections = new QSplitter(Qt::Horizontal);
    SectionTree = new QTreeView;
    SectionTree->setObjectName(QStringLiteral("SectionTree"));
    SectionTree->setUniformRowHeights(true);
    SectionTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SectionTree->setModel(FTreeSource.get());
    SectionGrid = new QTreeView;
    SectionGrid->setObjectName(QStringLiteral("SectionGrid"));
    SetupGrid(*SectionGrid);
    SectionGrid->setModel(FSectionKeys.get());
    SectionGrid->header()->resizeSection(0, 200);
    // In file order until a click on a caption sorts the keys.
    SectionGrid->header()->setSortIndicator(-1, Qt::AscendingOrder);
    // Turning sorting on sorts at once by the current indicator, so the indicator has to be
    // cleared first.
    SectionGrid->setSortingEnabled(true);
    KeySheet = new QTableWidget(4, 1);
    KeySheet->setEditTriggers(QAbstractItemView::NoEditTriggers);
    KeySheet->horizontalHeader()->hide();
    KeySheet->horizontalHeader()->setStretchLastSection(true);
    KeySheet->setVerticalHeaderLabels({Translate(QStringLiteral("Key Name")), Translate(QStringLiteral("Value")),
                                       Translate(QStringLiteral("Show to user")), Translate(QStringLiteral("Description"))});
    // The items are made once; ShowKeySheet fills them by row number and relies on all four being
    // there.
    for (int row = 0; row < 4; ++row)
        KeySheet->setItem(row, 0, new QTableWidgetItem);
    SectionDetail = new QStackedWidget;
    SectionDetail->addWidget(SectionGrid);
    SectionDetail->addWidget(KeySheet);
    sections->addWidget(SectionTree);
    sections->addWidget(SectionDetail);
    sections->setStretchFactor(1, 2);
    Tabs->addTab(sections, Translate(QStringLiteral("Sections")));

    // "Keys": the groups above, the focused group's keys side by side below.
    auto *keys = new QSplitter(Qt::Vertical);
    GroupGrid = new QTreeView;
    SetupGrid(*GroupGrid);
    GroupGrid->setModel(FGroupSource.get());
    KeyGrid = new QTreeView;
    KeyGrid->setObjectName(QStringLiteral("KeyGrid"));
    SetupGrid(*KeyGrid);
    keys->addWidget(GroupGrid);
    keys->addWidget(KeyGrid);
    keys->setSizes({90, 500});
    Tabs->addTab(keys, Translate(QStringLiteral("Keys")));

    HelpMemo = new QPlainTextEdit;
    HelpMemo->setReadOnly(true);
    HelpMemo->setMaximumHeight(120);
    SearchBar = new QWidget;
    auto *searchLayout = new QHBoxLayout(SearchBar);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    SearchEdit = new QLineEdit;
    FindNextButton = new QPushButton(Translate(QStringLiteral("Find next >>")));
    FindNextButton->setEnabled(false);
    auto *closeSearch = new QPushButton(QStringLiteral("x"));
    closeSearch->setToolTip(Translate(QStringLiteral("Close search")));
    searchLayout->addWidget(SearchEdit, 1);
    searchLayout->addWidget(FindNextButton);
    searchLayout->addWidget(closeSearch);
    SearchBar->hide();

    auto *root = new QVBoxLayout(this);
    root->addWidget(Tabs, 1);
    root->addWidget(SearchBar);
    root->addWidget(HelpMemo);

    AddMenu = new QMenu(this);
    connect(AddMenu->addAction(Translate(QStringLiteral("Add Section"))), &QAction::triggered, this, [this] { AddSection(); });
    connect(AddMenu->addAction(Translate(QStringLiteral("Add Key"))), &QAction::triggered, this, [this] { AddKey(); });

    // A view gets its selection model from setModel, so these connections can only be made after
    // the models are set.
    connect(SectionTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { TreeFocusChanged(current); });
    connect(SectionGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        // Once the grid is sorted its rows no longer match the file's lines, so the row is turned
        // into a record first.
        const TzrIniLine *line = current.isValid() ? FSectionKeys->Line(FSectionKeys->RecordOfRow(current.row())) : nullptr;
        ShowHelp(line ? line->Name : QString());
    });
    // KeyGrid has no such connection here: its selection model is replaced with each group, and
    // GroupFocusChanged connects the new one.
    connect(GroupGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { GroupFocusChanged(); });
    connect(Tabs, &QTabWidget::currentChanged, this, [this] { ShowHelp(SelectedKey()); });
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(SectionTree), static_cast<QAbstractItemView *>(SectionGrid),
                                    static_cast<QAbstractItemView *>(KeyGrid), static_cast<QAbstractItemView *>(KeySheet)})
        connect(view, &QAbstractItemView::doubleClicked, this, [this] { StartChange(); });
    connect(SearchEdit, &QLineEdit::textChanged, this, [this] { SearchTextChanged(); });
    connect(FindNextButton, &QPushButton::clicked, this, [this] { FindNext(); });
    connect(closeSearch, &QPushButton::clicked, SearchBar, &QWidget::hide);
    auto *find = new QShortcut(QKeySequence::Find, this);
    // The shortcut acts only while the focus is on the page or one of its children, so it leaves
    // other pages alone.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        if (CommandEnable(CMD_SEEK))
            Seek();
    });

    SetCommandEnable(CMD_ERASE, false);
    SetCommandEnable(CMD_PREVIEW, false);
    SetCommandEnable(CMD_PRINT, false);
    SetCommandEnable(CMD_SEEK, true);
}

TSalesIniForm::~TSalesIniForm()
{
    // A failure here is reported by SaveChanges but can no longer keep the page open.
    SaveChanges();
    // The models are members and are destroyed before the base class deletes the child views, so
    // the views let go of them first.
    SectionTree->setModel(nullptr);
    SectionGrid->setModel(nullptr);
    GroupGrid->setModel(nullptr);
    KeyGrid->setModel(nullptr);
}

void TSalesIniForm::AfterConstruction()
{
    TFormTallricPage::AfterConstruction();
    // Comes before the layout calls, so that KeyGrid has its model and columns by then.
    Open();
    KeepViewLayout(*SectionTree, FormName());
    KeepViewLayout(*SectionGrid, FormName());
    KeepViewLayout(*KeyGrid, FormName());
}

void TSalesIniForm::Open()
{
    // CanAddName reads FRestricted and FHelp, so both are set before FIni is created with it as
    // callback.
    FRestricted = SalesIniRestrictedUser();
    const TDravikData *data = DravikData();
    const QString folder = data ? data->IniPath : QString();
    const QString fileName = folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("sales.ini"));
    try {
        TQIniFile probe(fileName, true);   // finds the name without regard to case
        // Also covers missing program data: fileName is then empty, and the return comes before
        // data is used below. A missing file brings no message, the tabs are only disabled.
        if (fileName.isEmpty() || !QFileInfo::exists(probe.FileName())) {
            Tabs->setEnabled(false);
            return;
        }
        FHelp.Open(data->DataPath);
        if (!FHelp.Error().isEmpty())
            MessageBoxes::ShowError(FHelp.Error(), MessageBoxes::OkButton);
        // This may write the default group into the file, so it runs before FIni loads it; FIni
        // would otherwise lack that section.
        ReadGroups(probe);
        FIni = std::make_unique<TSalesIniFile>(probe.FileName(), [this](const QString &name, bool isSection, bool &canAdd) {
            CanAddName(name, isSection, canAdd);
        });
    } catch (const Exception &error) {
        // A null FIni is what the other methods test for. The code after the handler still runs
        // and sets the views to empty.
        FIni.reset();
        FGroups.clear();
        FLoadError = CanNotText(QStringLiteral("open %1").arg(fileName), error.Message());
        Logger()->LogError(FLoadError);
        Tabs->setEnabled(false);
        HelpMemo->setPlainText(FLoadError);
        MessageBoxes::ShowError(FLoadError, MessageBoxes::OkButton);
    }
    FTreeSource->Reset();
    // No section is chosen yet; FocusTree below picks the first one.
    FSectionKeys->SetSection(-1);
    FGroupKeys.clear();
    // One model per group at the group's own index, by which GroupFocusChanged picks it. They ask
    // FIni for their columns, and they have to exist before the first row of GroupGrid gets the
    // focus.
    for (int group = 0; group < int(FGroups.size()); ++group)
        FGroupKeys.push_back(std::make_unique<TDataSourceGroupedKeys>(*this, group));
    FGroupSource->Reset();
    FocusRow(*GroupGrid, 0);
    if (FIni && FIni->SectionCount() > 0)
        FocusTree(0, -1);
}

void TSalesIniForm::ReadGroups(TQIniFile &ini)
{
    FGroups.clear();
    if (ini.ReadSection(GroupedSectionsName).isEmpty()) {
        // Only a user who may change the file has the default group written into it; anyone else
        // sees the same group without a write.
        if (!UserMay(SalesIniPageID, CMD_CHANGE)) {
            FGroups.push_back({QStringLiteral("SALES"), QStringLiteral("POS")});
            return;
        }
        ini.WriteString(GroupedSectionsName, QStringLiteral("SALES"), QStringLiteral("POS"));
        try {
            ini.UpdateFile();
        } catch (const EQIniException &error) {
            // The groups still show; the file is tried again at the next opening.
            ini.DiscardChanges();
            MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        }
    }
    for (const QString &base : ini.ReadSection(GroupedSectionsName)) {
        // A base section listed twice, in whatever case, keeps its first entry.
        if (std::any_of(FGroups.begin(), FGroups.end(), [&](const TSalesIniGroup &g) { return g.Base.compare(base, Qt::CaseInsensitive) == 0; }))
            continue;
        FGroups.push_back({base, ini.ReadString(GroupedSectionsName, base, QString()).trimmed()});
    }
}

// Sections are open to everybody. A restricted user gets only keys that the help table marks for
// users, so without that table none at all.
void TSalesIniForm::CanAddName(const QString &name, bool isSection, bool &canAdd) const
{
    canAdd = isSection || !FRestricted || FHelp.ForUsers(name);
}

// The key column's caption, followed by the names of the group's sections. Without a file, or for
// a group number out of range, the caption stands alone.
QStringList TSalesIniForm::GroupColumns(int group) const
{
    QStringList columns{Translate(QStringLiteral("Key"))};
    if (FIni && group >= 0 && group < int(FGroups.size()))
        columns << FIni->GetGroupedSectionList(FGroups[std::size_t(group)].Base, FGroups[std::size_t(group)].Prefix);
    return columns;
}

int TSalesIniForm::GroupOfSection(const QString &section) const
{
    // The base names of all groups are tried before any prefix, so a section that is one group's
    // base is not taken for a variant of another.
    for (int i = 0; i < int(FGroups.size()); ++i)
        if (FGroups[std::size_t(i)].Base.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    for (int i = 0; i < int(FGroups.size()); ++i)
        if (!TzrMemIniFile::VariantNumber(section, FGroups[std::size_t(i)].Prefix).isEmpty())
            return i;
    return -1;
}

// Gives (-1, -1) without a file too, so callers need only test for a section below 0 before they
// index into FIni.
std::pair<int, int> TSalesIniForm::TreeFocus() const
{
    const QModelIndex current = SectionTree->currentIndex();
    if (!current.isValid() || !FIni)
        return {-1, -1};
    return FTreeSource->Position(current);
}

// Making the node current fires TreeFocusChanged, which switches the right side of the tab. A
// position that is not in the tree changes nothing.
void TSalesIniForm::FocusTree(int section, int line)
{
    const QModelIndex index = FTreeSource->IndexOf(section, line);
    if (!index.isValid())
        return;
    // The row of a key can be scrolled to only when its section is unfolded.
    if (line >= 0)
        SectionTree->expand(index.parent());
    SectionTree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    SectionTree->scrollTo(index);
}

// The key that Change would edit. On the "Keys" tab it is the focused row's. On "Sections" a key
// focused in the tree comes first; with a section focused there, it is the current row of the
// section grid.
QString TSalesIniForm::SelectedKey() const
{
    if (!FIni)
        return {};
    if (Tabs->currentIndex() == 1) {
        // KeyGrid has no model until a group is focused; the cast then gives null and the key is
        // empty.
        const auto *source = dynamic_cast<const TDataSourceGroupedKeys *>(KeyGrid->model());
        const QModelIndex current = KeyGrid->currentIndex();
        return source && current.isValid() ? source->KeyOf(source->RecordOfRow(current.row())) : QString();
    }
    const auto [section, line] = TreeFocus();
    if (section < 0)
        return {};
    if (line >= 0)
        return FIni->Section(section).Lines[std::size_t(line)].Name;
    const QModelIndex current = SectionGrid->currentIndex();
    const TzrIniLine *gridLine = current.isValid() ? FSectionKeys->Line(FSectionKeys->RecordOfRow(current.row())) : nullptr;
    return gridLine ? gridLine->Name : QString();
}

// On the "Keys" tab this is the focused group's base section, not a variant, so EditKey is given
// the base there whichever column is current.
QString TSalesIniForm::SelectedSection() const
{
    if (!FIni)
        return {};
    if (Tabs->currentIndex() == 1) {
        const int group = GroupGrid->currentIndex().isValid() ? FGroupSource->RecordOfRow(GroupGrid->currentIndex().row()) : -1;
        return group >= 0 && group < int(FGroups.size()) ? FGroups[std::size_t(group)].Base : QString();
    }
    const int section = TreeFocus().first;
    return section >= 0 ? FIni->Section(section).Name : QString();
}

// Worked out anew at each call, as the answer for a change depends on the focus of the moment.
bool TSalesIniForm::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_ADD:
    case CMD_SEEK:
        return FIni != nullptr;
    case CMD_CHANGE:
        return FIni && !SelectedKey().isEmpty();
    case CMD_ERASE:
    case CMD_PREVIEW:
    case CMD_PRINT:
        return false;
    default:
        return TFormTallricPage::GetCommandEnable(command);
    }
}

void TSalesIniForm::Add()
{
    if (FIni)
        PopupMenu(GetCommandButton(CMD_ADD), AddMenu);
}

void TSalesIniForm::Change()
{
    const QString key = SelectedKey();
    if (!key.isEmpty())
        EditKey(key);
}

// Runs on a double click in any of the four views. FChanging keeps a second editor from opening
// while one is still at work.
void TSalesIniForm::StartChange()
{
    if (!FChanging && CommandEnable(CMD_CHANGE))
        Change();
}

void TSalesIniForm::AddKey()
{
    // The empty key asks EditKey for a new one, so a section to hold it must be selected.
    if (FIni && CommandEnable(CMD_ADD) && !SelectedSection().isEmpty())
        EditKey(QString());
}

void TSalesIniForm::EditKey(const QString &key)
{
    const QString section = SelectedSection();
    const int group = GroupOfSection(section);
    if (!FIni || FChanging || (key.isEmpty() && section.isEmpty()))
        return;
    // A section that belongs to no group is edited with this default group in place of a listed
    // one.
    const TSalesIniGroup none;
    const TSalesIniGroup &names = group >= 0 ? FGroups[std::size_t(group)] : none;
    FChanging = true;
    const bool ok = TFormIniKeyEditor::AddEditKey(*FIni, key, names.Prefix, names.Base, section, &FHelp, FRestricted, this);
    FChanging = false;
    // Needed only after a change; a cancelled edit leaves the views and their focus untouched.
    if (ok)
        RefreshViews();
}

void TSalesIniForm::AddSection()
{
    if (!FIni || !CommandEnable(CMD_ADD))
        return;
    QString name;
    if (!QueryStringEx(Translate(QStringLiteral("New section")), Translate(QStringLiteral("Name :")), name, false))
        return;
    if (FIni->SectionExists(name)) {
        const QString text = Translate(QStringLiteral("Section ")) + name + Translate(QStringLiteral(" already exists"));
        MessageBoxes::Ask(MessageBoxes::bkWarning, text, MessageBoxes::OkButton,
                          [&] { return int(QMessageBox::warning(this, windowTitle(), text, QMessageBox::Ok)); });
        return;
    }
    // A "]" is refused as well because it closes the name in the section's header line.
    if (!TzrMemIniFile::IsStorableText(name) || name.contains(u']')) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("add section %1").arg(name),
                                           QStringLiteral("The name holds characters that Sales.ini can not store")),
                                MessageBoxes::OkButton);
        return;
    }
    FIni->AddSection(name);
    // A new variant needs a new column, and Reset keeps the columns as they are; BuildColumns asks
    // the file for the group's sections again, so it has to follow AddSection.
    const int group = GroupOfSection(name);
    if (group >= 0 && FGroups[std::size_t(group)].Base.compare(name, Qt::CaseInsensitive) != 0)
        FGroupKeys[std::size_t(group)]->BuildColumns();
    RefreshViews();
    // The new section is expected at the end of the file. This comes after RefreshViews, which
    // puts the focus back to its earlier place.
    FocusTree(FIni->SectionCount() - 1, -1);
}

void TSalesIniForm::RefreshViews()
{
    // The positions are noted first, because resetting a model clears the current index of its
    // views.
    const auto [section, line] = TreeFocus();
    const int gridRow = SectionGrid->currentIndex().row();
    const int groupRow = GroupGrid->currentIndex().row();
    const int keyRow = KeyGrid->currentIndex().row();
    FTreeSource->Reset();
    FSectionKeys->Reset();
    for (auto &source : FGroupKeys)
        source->Reset();
    // The order matters: FocusTree can send SectionGrid to its first row, and a change of group
    // swaps the model of KeyGrid. Each row is therefore restored after the view it depends on.
    if (section >= 0)
        FocusTree(section, line);
    FocusRow(*SectionGrid, gridRow);
    FocusRow(*GroupGrid, groupRow);
    FocusRow(*KeyGrid, keyRow);
}

void TSalesIniForm::TreeFocusChanged(const QModelIndex &current)
{
    if (!current.isValid() || !FIni) {
        ShowHelp(QString());
        return;
    }
    const auto [section, line] = FTreeSource->Position(current);
    // A key shows its sheet at the right, a section its grid, and only the latter changes the
    // section of FSectionKeys.
    if (line >= 0) {
        ShowKeySheet(section, line);
        return;
    }
    SectionDetail->setCurrentWidget(SectionGrid);
    FSectionKeys->SetSection(section);
    // Focusing the first row shows its help through the grid's signal. An empty section sends
    // none, so the memo is cleared directly.
    if (FSectionKeys->rowCount() > 0)
        FocusRow(*SectionGrid, 0);
    else
        ShowHelp(QString());
}

// Both numbers index into FIni unchecked, so they must be a valid position, as the tree's Position
// gives for a key.
void TSalesIniForm::ShowKeySheet(int section, int line)
{
    const TzrIniSection &entry = FIni->Section(section);
    const QString key = entry.Lines[std::size_t(line)].Name;
    KeySheet->item(0, 0)->setText(key);
    KeySheet->item(1, 0)->setText(ShownSalesIniValue(key, FIni->ReadString(entry.Name, key, QString())));
    KeySheet->item(2, 0)->setText(FHelp.ForUsers(key) ? Translate(QStringLiteral("Yes")) : Translate(QStringLiteral("No")));
    KeySheet->item(3, 0)->setText(FHelp.Description(key));
    SectionDetail->setCurrentWidget(KeySheet);
    ShowHelp(key);
}

void TSalesIniForm::ShowHelp(const QString &key)
{
    // After a failed load the memo holds the error text, and focus changes must not overwrite it.
    if (FLoadError.isEmpty())
        HelpMemo->setPlainText(key.isEmpty() ? QString() : FHelp.Description(key));
}

void TSalesIniForm::GroupFocusChanged()
{
    const QModelIndex current = GroupGrid->currentIndex();
    const int group = current.isValid() ? FGroupSource->RecordOfRow(current.row()) : -1;
    QAbstractItemModel *model = group >= 0 && group < int(FGroupKeys.size()) ? FGroupKeys[std::size_t(group)].get() : nullptr;
    // With the same model the grid keeps its focused row and column widths.
    if (KeyGrid->model() == model)
        return;
    // A view creates a new selection model in setModel but does not delete the old one, so that is
    // done here, after the swap.
    QItemSelectionModel *old = KeyGrid->selectionModel();
    KeyGrid->setModel(model);
    delete old;
    if (!model)
        return;
    // The header has its columns only once the model is set, so the widths are given after each
    // swap.
    KeyGrid->header()->resizeSection(0, 200);
    for (int column = 1; column < model->columnCount(); ++column)
        KeyGrid->header()->resizeSection(column, 100);
    // The new selection model has no connections yet. This one is made before FocusRow, so that
    // the first row's help appears at once.
    connect(KeyGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &index) {
        const auto *source = dynamic_cast<const TDataSourceGroupedKeys *>(KeyGrid->model());
        ShowHelp(source && index.isValid() ? source->KeyOf(source->RecordOfRow(index.row())) : QString());
    });
    FocusRow(*KeyGrid, 0);
}

void TSalesIniForm::Seek()
{
    SearchBar->show();
    // Clearing a text left from the last search also switches "Find next" off, through
    // SearchTextChanged.
    SearchEdit->clear();
    SearchEdit->setFocus();
}

void TSalesIniForm::SearchTextChanged()
{
    const QString text = SearchEdit->text();
    FindNextButton->setEnabled(!text.isEmpty());
    // Each change of the text searches from the start, so the focus goes to the first match of
    // what is typed so far.
    if (!text.isEmpty())
        Find(text, true);
}

void TSalesIniForm::FindNext()
{
    // The search does not wrap round: after the last match the button stays off until the text
    // changes.
    if (!Find(SearchEdit->text(), false))
        FindNextButton->setEnabled(false);
}

bool TSalesIniForm::Find(const QString &text, bool fromStart)
{
    if (!FIni || text.isEmpty())
        return false;
    const QString wanted = text.toLower();
    if (Tabs->currentIndex() == 1) {
        const auto *source = dynamic_cast<const TDataSourceGroupedKeys *>(KeyGrid->model());
        if (!source)
            return false;
        // "Find next" begins below the current row, so the match already in focus is not found
        // again.
        const int from = fromStart || !KeyGrid->currentIndex().isValid() ? 0 : KeyGrid->currentIndex().row() + 1;
        for (int row = from; row < source->rowCount(); ++row)
            if (source->KeyOf(source->RecordOfRow(row)).toLower().contains(wanted)) {
                FocusRow(*KeyGrid, row);
                return true;
            }
        return false;
    }
    // Sections and keys as one sequence: each section, then its lines.
    // Plain variables: the lambda below captures them (clang refuses captured structured bindings).
    const std::pair<int, int> focus = fromStart ? std::pair{-1, -1} : TreeFocus();
    int section = focus.first, line = focus.second;
    // Moves to the next place in the sequence and tells whether there is one. From (0, -1), with
    // two keys in section 0, the stops are (0, 0), (0, 1) and then (1, -1). From (-1, -1) it
    // begins with the first section.
    auto advance = [&] {
        if (section < 0) {
            section = 0;
            line = -1;
            return section < FIni->SectionCount();
        }
        if (line + 1 < int(FIni->Section(section).Lines.size())) {
            ++line;
            return true;
        }
        ++section;
        line = -1;
        return section < FIni->SectionCount();
    };
    // Advancing before the first comparison leaves out the node that has the focus.
    while (advance()) {
        const TzrIniSection &entry = FIni->Section(section);
        const QString &name = line < 0 ? entry.Name : entry.Lines[std::size_t(line)].Name;
        if (name.toLower().contains(wanted)) {
            FocusTree(section, line);
            return true;
        }
    }
    return false;
}

// Writes the changes to the file and reports a failure itself, so callers need only the result.
// With no file loaded there is nothing to save, which counts as success.
bool TSalesIniForm::SaveChanges()
{
    if (!FIni)
        return true;
    try {
        FIni->UpdateFile();
        return true;
    } catch (const Exception &error) {
        // A message that already begins with "Can not" is shown as it is; any other gets the
        // action and the file name added.
        const QString text = error.Message().startsWith(QStringLiteral("Can not"))
                                 ? error.Message()
                                 : CanNotText(QStringLiteral("save %1").arg(FIni->FileName()), error.Message());
        Logger()->LogError(text);
        MessageBoxes::ShowError(text, MessageBoxes::OkButton);
        return false;
    }
}

void TSalesIniForm::CloseView()
{
    SaveChanges();
}

// A failed save answers false, so that the page is not closed over changes that are not in the
// file.
bool TSalesIniForm::FormCanClose()
{
    return SaveChanges();
}
