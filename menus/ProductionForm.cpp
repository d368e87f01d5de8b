/*
 * Joins a calendar, a grid of one day's production documents and a read-only tree of the focused
 * document into one page. A change of day goes through ShowDay, which reads the headers into the
 * grid; a change of row goes through DocFocused, which loads the lines into the list behind the
 * tree and rebuilds the product menu. After an add or change closed with OK, or a delete, the
 * headers are read again. Printing takes the document number kept in FLoadedDoc and the target
 * last set by Preview or Print. AfterConstruction must run before a day can be shown, as it
 * attaches the models.
 */
#include "menus/ProductionForm.h"

#include "core/DataHelpers.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/qDataSources.h"
#include "menus/MenuTables.h"
#include "menus/Production.h"
#include "menus/ProductionDialog.h"
#include "menus/ProductionPrinter.h"
#include "menus/ProductionTree.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "products/ProductsList.h"
#include "till-config/UserInfo.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace ProductionFormDetail {

// These tags tie the columns set up in TranslatePage to the cases in GridValue; a new column needs
// an entry in both.
enum TDocValue : int { dvID = 1, dvTime = 2, dvCreateBy = 3, dvFinished = 4 };

} // namespace ProductionFormDetail

using namespace ProductionFormDetail;

// --- the documents grid ---

TProductionDocsModel::TProductionDocsModel(QObject *parent) : TqGridModel(parent)
{
}

// Pointers handed out earlier by DocOfRow or FocusedDoc point into the replaced vector and are
// dead afterwards. Copy the ID first, as Change and Delete do.
void TProductionDocsModel::SetDocs(std::vector<TProductionDoc> docs)
{
    ResetRows([&] { FDocs = std::move(docs); });
}

// RecordOfRow turns the row of the view into a position in FDocs. A position outside the vector
// gives null, which callers take as "no document".
const TProductionDoc *TProductionDocsModel::DocOfRow(int row) const
{
    const int record = RecordOfRow(row);
    return record >= 0 && record < int(FDocs.size()) ? &FDocs[size_t(record)] : nullptr;
}

QVariant TProductionDocsModel::GridValue(int record, int itemHandle) const
{
    const TProductionDoc &doc = FDocs[size_t(record)];
    switch (itemHandle) {
    case dvID: return doc.ID;
    case dvTime: return doc.Time;
    // Without a UserName function the bare number is shown, so the model also works before the
    // page has set one.
    case dvCreateBy: return UserName ? UserName(doc.CreateBy) : QString::number(doc.CreateBy);
    case dvFinished: return doc.State > 0;
    default: return {};
    }
}

// --- the page ---

TProductionForm::TProductionForm(QWidget *owner)
    : TFormTallricPage(owner), FDocs(std::make_unique<TProductionDocsModel>()), FList(std::make_unique<TProductionList>())
{
    // The defaults run the real dialog with this page as owner. Their results tell Add and Change
    // whether the day has to be read again.
    RunAdd = [this](const QDate &day) { return AddProduction(day, this); };
    RunChange = [this](int docID, const QDate &day) { return ChangeProduction(docID, day, this); };

    DayNavigator = new QCalendarWidget;
    DayNavigator->setObjectName(QStringLiteral("DayNavigator"));
    DayNavigator->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    DayNavigator->setMaximumHeight(220);
    Grid = new QTreeView;
    Grid->setObjectName(QStringLiteral("ProductionDocs"));
    Grid->setRootIsDecorated(false);
    Grid->setUniformRowHeights(true);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tree = new QTreeView;
    Tree->setObjectName(QStringLiteral("ProductionTree"));
    Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto *left = new QWidget;
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(DayNavigator);
    leftLayout->addWidget(Grid, 1);
    auto *splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(left);
    splitter->addWidget(Tree);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({330, 900});
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(splitter);

    // The captions stay empty here. TranslatePage fills them, so it has to run after both entries
    // exist.
    PrintMenu = new QMenu(this);
    MenuAction = PrintMenu->addAction(QString(), this, &TProductionForm::PrintDocument);
    ProductMenu = PrintMenu->addMenu(QString());
    TranslatePage();
}

TProductionForm::~TProductionForm()
{
    // The views are child widgets and are destroyed after the page's own members, so they let go
    // of their models first. FModel goes before FList because it works on that list.
    Tree->setModel(nullptr);
    Grid->setModel(nullptr);
    FModel.reset();
    if (FUsers)
        DestroyUsersList();
}

void TProductionForm::AfterConstruction()
{
    TFormTallricPage::AfterConstruction();
    FUsers = CreateUsersList(DravikSettings().DataPath);
    FDocs->UserName = [this](int userID) {
        if (userID == 0)
            return Translate(QStringLiteral("SUPERVISOR"));
        return FUsers ? FUsers->UserName(userID) : QString();
    };
    Grid->setModel(FDocs.get());
    Grid->header()->setStretchLastSection(false);
    for (const auto &[column, width] : {std::pair{0, 40}, {1, 70}, {2, 120}, {3, 60}})
        Grid->header()->resizeSection(column, width);
    // setModel gives the grid a new selection model, so this connection can only be made after it.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { DocFocused(); });
    FModel = std::make_unique<TProductionTreeModel>(*FList);
    SetupProductionTree(*Tree, *FModel);
    // A click on a head sorts the lines within their product; they open in the document's order.
    Tree->header()->setSortIndicator(-1, Qt::AscendingOrder);
    // Switching sorting on sorts at once by the header's current indicator, so the -1 has to be
    // set before this line.
    Tree->setSortingEnabled(true);
    SetStyles();
    KeepViewLayout(*Tree, FormName(), {objectName()});
    KeepViewLayout(*Grid, FormName());
    connect(DayNavigator, &QCalendarWidget::selectionChanged, this, [this] { ShowDay(DayNavigator->selectedDate()); });
    connect(Grid, &QTreeView::doubleClicked, this, [this] {
        if (CommandEnable(CMD_CHANGE))
            Change();
    });
    const QDate today = QDate::currentDate();
    DayNavigator->setSelectedDate(today);
    // A new calendar already has today selected, so setting the date above sends no signal. This
    // call does the first load.
    ShowDay(today);
}

TCommandSet TProductionForm::AccessibleCommands() const
{
    return CommandBit(CMD_ADD) | CommandBit(CMD_CHANGE) | CommandBit(CMD_ERASE) | CommandBit(CMD_PREVIEW) | CommandBit(CMD_PRINT)
           | CommandBit(CMD_QUIT);
}

// Preview and Print stay enabled without a focused document; RunPrinter then returns without
// printing.
bool TProductionForm::GetCommandEnable(int command) const
{
    const TProductionDoc *doc = FocusedDoc();
    switch (command) {
    case CMD_ADD:
    case CMD_PREVIEW:
    case CMD_PRINT: return true;
    case CMD_CHANGE: return doc != nullptr;
    // A finished document is the kitchen's record of the day: it stays.
    case CMD_ERASE: return doc && doc->State == 0;
    default: return TFormTallricPage::GetCommandEnable(command);
    }
}

void TProductionForm::LanguageChanged(int languageIndex)
{
    TFormTallricPage::LanguageChanged(languageIndex);
    TranslatePage();
}

// Runs from the constructor and again at each language change. Setting the columns anew renews the
// captions of the grid and the tree, while the tags stay the same, so the values still find their
// columns.
void TProductionForm::TranslatePage()
{
    FDocs->SetColumns({{.Tag = dvID, .Caption = Translate(QStringLiteral("ID")), .Kind = TqColumnKind::Integer},
                       {.Tag = dvTime, .Caption = Translate(QStringLiteral("Time"))},
                       {.Tag = dvCreateBy, .Caption = Translate(QStringLiteral("Created by"))},
                       {.Tag = dvFinished, .Caption = Translate(QStringLiteral("Finished")), .Kind = TqColumnKind::Flag}});
    FList->DataSource().SetColumns(ProductionColumns());
    MenuAction->setText(Translate(QStringLiteral("Menu")));
    ProductMenu->setTitle(Translate(QStringLiteral("Product")));
}

void TProductionForm::SkinChanged(const QString &skinName)
{
    TFormTallricPage::SkinChanged(skinName);
    SetStyles();
}

// A call before AfterConstruction finds no tree model and returns; AfterConstruction calls this
// again once the model is there.
void TProductionForm::SetStyles()
{
    if (!FModel)
        return;
    const QPalette palette = Tree->palette();
    FModel->RootColor = palette.color(QPalette::Active, QPalette::AlternateBase);
    FModel->ProductionColor = palette.color(QPalette::Active, QPalette::Midlight);
    FModel->TextColor = palette.color(QPalette::Active, QPalette::Text);
    // The colours are plain fields and send no change signal, so the repaint is asked for here.
    Tree->viewport()->update();
}

// Keeps the header rows of the month folder that are dated FDay. A missing folder or table is no
// error: the day is simply empty. SetDocs runs after a good read, a missing table and a caught
// error alike, so the rows of the day shown before do not linger.
void TProductionForm::ReadDocs()
{
    std::vector<TProductionDoc> docs;
    const QString folder = DravikSettings().GetArchiveMonthFolder(FDay);
    if (!folder.isEmpty() && MenuTables::Exists(folder, TProductionList::HeaderTableName())) {
        TTable table;
        MenuTables::Bind(table, folder, TProductionList::HeaderTableName());
        try {
            MenuTables::Open(table, true);
            MenuTables::UseIndex(table, QStringLiteral("DAY"));
            // The loop walks from the first row to the last and tests each date itself, so it does
            // not depend on where the day begins in the index.
            for (table.First(); !table.Eof(); table.Next()) {
                if (table.FieldByName(QStringLiteral("DAY")).AsDate() != FDay)
                    continue;
                docs.push_back({table.FieldByName(QStringLiteral("ID")).AsInteger(), table.FieldByName(QStringLiteral("TIME")).AsString().trimmed(),
                                table.FieldByName(QStringLiteral("CREATEBY")).AsInteger(), table.FieldByName(QStringLiteral("STATE")).AsInteger()});
            }
        } catch (const Exception &error) {
            // A day read in part would hide documents: it shows none.
            docs.clear();
            MessageBoxes::ShowError(MenuTables::ErrorText(QStringLiteral("read the production of %1").arg(FDay.toString(Qt::ISODate)), table, error),
                                    QMessageBox::Ok);
        }
    }
    FDocs->SetDocs(std::move(docs));
}

void TProductionForm::ShowDay(const QDate &day)
{
    // Set first, because ReadDocs and DocFocused below work from FDay, as do the commands and
    // printing later.
    FDay = day;
    if (DayNavigator->selectedDate() != day) {
        // Without the blocker the calendar would send selectionChanged and enter ShowDay a second
        // time.
        const QSignalBlocker block(DayNavigator);
        DayNavigator->setSelectedDate(day);
    }
    ReadDocs();
    if (FDocs->rowCount() > 0)
        Grid->selectionModel()->setCurrentIndex(FDocs->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        Grid->selectionModel()->clear();
    // Called directly as well, since on a day without documents the current row may not change;
    // the tree and the product menu must still be emptied.
    DocFocused();
}

const TProductionDoc *TProductionForm::FocusedDoc() const
{
    const QModelIndex current = Grid->currentIndex();
    return current.isValid() ? FDocs->DocOfRow(current.row()) : nullptr;
}

// An ID that is not in the grid leaves the focus where it was.
void TProductionForm::FocusDoc(int docID)
{
    for (int row = 0; row < FDocs->rowCount(); ++row)
        if (const TProductionDoc *doc = FDocs->DocOfRow(row); doc && doc->ID == docID) {
            Grid->selectionModel()->setCurrentIndex(FDocs->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            Grid->scrollTo(FDocs->index(row, 0));
            return;
        }
}

// Number 0 stands for "no document": the list is emptied, and RunPrinter does nothing while
// FLoadedDoc is 0. The tree is expanded only when LoadFromDB returns true.
void TProductionForm::DocFocused()
{
    const TProductionDoc *doc = FocusedDoc();
    const int docID = doc ? doc->ID : 0;
    if (docID != 0) {
        if (FList->LoadFromDB(docID, FDay))
            Tree->expandAll();
    } else {
        FList->BeginUpdate();
        FList->Clear();
        FList->EndUpdate();
    }
    FLoadedDoc = docID;
    BuildProductMenu();
}

// Each root line gives one entry that prints its PLU; a line without a known product is captioned
// with the PLU itself. The sort is stable, so entries with equal captions keep the order of the
// list.
void TProductionForm::BuildProductMenu()
{
    ProductMenu->clear();
    QList<QPair<QString, int>> items;
    for (int i = 0; i < FList->Count(); ++i) {
        const TProduction *line = FList->Items(i);
        if (line->IsRoot())
            items.append({line->Product() ? line->Product()->LongName : QString::number(line->PLU()), line->PLU()});
    }
    // Plain character-code order, as the captions read.
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[caption, plu] : items) {
        // Qt takes a single & as the mark of a shortcut letter. "Salt & Pepper" is passed as "Salt
        // && Pepper" so that one & is shown.
        QAction *action = ProductMenu->addAction(QString(caption).replace(u'&', QLatin1String("&&")));
        action->setData(plu);
        connect(action, &QAction::triggered, this, [this, plu = plu] { PrintProduct(plu); });
    }
    ProductMenu->setEnabled(!items.isEmpty());
}

// FBusy stays set while RunAdd runs, so an Add or Change that arrives meanwhile returns at once. A
// result of 0 means there is no new document, and nothing is read again.
void TProductionForm::Add()
{
    if (FBusy)
        return;
    FBusy = true;
    TFormTallricPage::Add();
    const int docID = RunAdd ? RunAdd(FDay) : 0;
    FBusy = false;
    if (docID != 0)
        Reread(docID);
}

void TProductionForm::Change()
{
    const TProductionDoc *doc = FocusedDoc();
    if (FBusy || !doc)
        return;
    // Copied out because Reread replaces the vector that `doc` points into.
    const int docID = doc->ID;
    FBusy = true;
    const bool changed = RunChange && RunChange(docID, FDay);
    FBusy = false;
    if (changed)
        Reread(docID);
}

void TProductionForm::Reread(int docID)
{
    ReadDocs();
    FocusDoc(docID);
    // The stored lines can have changed while the same row stays current, so the load does not
    // wait for a row change.
    DocFocused();
}

// The state is tested here too, not only in GetCommandEnable. CanDelete is asked last, once it is
// clear that there is an open document to delete.
void TProductionForm::Delete()
{
    const TProductionDoc *doc = FocusedDoc();
    if (!doc || doc->State != 0 || !CanDelete())
        return;
    const int docID = doc->ID;
    const QString folder = DravikSettings().GetArchiveMonthFolder(FDay);
    TTable lines;
    MenuTables::Bind(lines, folder, TProductionList::LinesTableName());
    try {
        // Opened and closed as a trial: when the lines table cannot be opened, the error is shown
        // and DeleteDocument is not reached.
        MenuTables::Open(lines);
        lines.Close();
    } catch (const Exception &error) {
        MessageBoxes::ShowError(MenuTables::ErrorText(QStringLiteral("delete the production %1").arg(docID), lines, error), QMessageBox::Ok);
        return;
    }
    TProductionList().DeleteDocument(FDay, docID);   // a refusal is shown there
    // Taken before ReadDocs replaces the rows, so the focus can stay in place. Of four rows,
    // deleting row 1 focuses the new row 1; deleting row 3 gives min(3, 2) = 2, the new last row.
    const int row = Grid->currentIndex().row();
    ReadDocs();
    if (FDocs->rowCount() > 0)
        Grid->selectionModel()->setCurrentIndex(FDocs->index(std::min(row, FDocs->rowCount() - 1), 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    DocFocused();
}

// Preview and Print open the same menu. The target is stored before it opens, because the entries
// carry only a PLU and RunPrinter reads FPrintToPrinter when one is chosen.
void TProductionForm::Preview()
{
    FPrintToPrinter = false;
    PopupMenu(GetCommandButton(CMD_PREVIEW), PrintMenu);
}

void TProductionForm::Print()
{
    FPrintToPrinter = true;
    PopupMenu(GetCommandButton(CMD_PRINT), PrintMenu);
}

// Makes a new printer for each run. OnPrinterMade is called before printing, so it can still
// replace the printer's Output. Missing data is reported for a single product; for the whole
// document the run ends without a message.
void TProductionForm::RunPrinter(int plu)
{
    if (FLoadedDoc == 0)
        return;
    TProductionPrinter printer(this);
    if (OnPrinterMade)
        OnPrinterMade(printer);
    printer.PrintProductionData(FLoadedDoc, FPrintToPrinter, plu, FDay);
    if (plu != -1 && printer.NoData())
        MessageBoxes::ShowInformation(Translate(QStringLiteral("No productiondata found.")), QMessageBox::Ok);
}

void TProductionForm::PrintDocument()
{
    RunPrinter(-1);
}

void TProductionForm::PrintProduct(int plu)
{
    RunPrinter(plu);
}
