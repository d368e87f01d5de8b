/*
 * Shows the money-action kinds in a grid and runs the page's commands on them. FList holds the
 * kinds, FSource presents them as the grid's model, and the focused row decides which kind Change
 * and Delete work on. The editor dialog does the saving; afterwards the page adds the new kind to
 * the list or announces the changed one. Preview and Print share BuildReport, which works from the
 * grid as shown, while the Excel export reads FSource. OpenView loads the table again and restores
 * the focus by ID.
 */
#include "till-config/MoneyActionsView.h"

#include "core/Accounts.h"
#include "core/DataHelpers.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "foundation/qDataSources.h"
#include "platform/report/GridPrint.h"
#include "platform/report/Report.h"
#include "platform/ui/FileDialogs.h"
#include "till-config/MoneyActionEditor.h"
#include "till-config/MoneyActions.h"

#include <QDesktopServices>
#include <QHeaderView>
#include <QMenu>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace MoneyActionsViewDetail {

// The test ignores case: "Kinds.XLSX" stays as it is, "Kinds" becomes "Kinds.xlsx" and "Kinds.xls"
// becomes "Kinds.xls.xlsx".
QString WithXlsx(const QString &fileName)
{
    return fileName.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? fileName : fileName + QStringLiteral(".xlsx");
}

} // namespace MoneyActionsViewDetail

using namespace MoneyActionsViewDetail;

// FSource points into FList, so the list must be declared first in the class: it is then built
// before the source and destroyed after it.
TMoneyActionsView::TMoneyActionsView(QWidget *owner)
    : TFormTallricPage(owner), FList(std::make_unique<TMoneyActionList>()),
      FSource(std::make_unique<TqDataSourceEx>(FList.get()))
{
    setObjectName(QStringLiteral("TMoneyActionsView"));
    SetDelConfirmation(true);
    SetColumns();

    FGrid = new QTreeView;
    FGrid->setObjectName(QStringLiteral("cxGridMoneyActions"));
    SetupListGrid(*FGrid, FSource.get(), 0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the page the grid's parent, so the page deletes it.
    layout->addWidget(FGrid);
    connect(FGrid, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        // Asks the same question as the Change command, so a double click does nothing while that
        // command is off.
        if (index.isValid() && CommandEnable(CMD_CHANGE))
            Change();
    });
}

TMoneyActionsView::~TMoneyActionsView()
{
    // The members are destroyed before the base widget deletes its child grid. Detaching the model
    // first keeps the grid from holding on to a source that is gone.
    FGrid->setModel(nullptr);
}

// The tags are the value indexes of TMoneyAction::GetValue, so both must change together. Captions
// are translated at the moment of the call, which is why LanguageChanged calls this again.
void TMoneyActionsView::SetColumns()
{
    const auto caption = [](const char *text) { return Translate(QString::fromLatin1(text)); };
    FSource->SetColumns({
        {.Tag = 1, .Caption = caption("ID"), .Kind = TqColumnKind::Integer},
        {.Tag = 2, .Caption = caption("Description")},
        {.Tag = 3, .Caption = caption("Account")},
        {.Tag = 4, .Caption = caption("Ask remarks"), .Kind = TqColumnKind::Flag},
        {.Tag = 5, .Caption = caption("Is Money transfer"), .Kind = TqColumnKind::Flag},
        {.Tag = 6, .Caption = caption("Default remark prefix")},
        {.Tag = 7, .Caption = caption("DataExchange Function")},
    });
}

void TMoneyActionsView::AfterConstruction()
{
    TFormTallricPage::AfterConstruction();
    FGrid->header()->resizeSections(QHeaderView::ResizeToContents);
    KeepViewLayout(*FGrid, FormName(), {objectName()});
}

void TMoneyActionsView::OpenView()
{
    // The account column takes its text from Accounts(), so that list is refreshed before the
    // kinds are loaded.
    Accounts().Refresh(false);
    // Remembered as an ID, not a pointer, because loading may replace the objects. It is 0 when
    // nothing is focused.
    const int focused = FocusedAction() ? FocusedAction()->ID() : 0;
    if (FList->Load()) {
        FShownError.clear();
        FocusAction(static_cast<TMoneyAction *>(FList->FindKey(focused)));
        return;
    }
    // FShownError is cleared by a good load, so an error that comes back after one is shown again.
    if (FList->OpenError() != FShownError) {
        FShownError = FList->OpenError();
        MessageBoxes::ShowError(FShownError, MessageBoxes::OkButton);
    }
}

void TMoneyActionsView::LanguageChanged(int)
{
    SetColumns();
}

TCommandSet TMoneyActionsView::AccessibleCommands() const
{
    return EditCommands | NavigationCommands | PrintCommands | QuitCommand;
}

bool TMoneyActionsView::GetCommandEnable(int command) const
{
    switch (command) {
    // A failed load leaves the table closed, which turns off Add, Change and Erase here; Preview
    // and Print stay on.
    case CMD_ADD: return FList->Active();
    case CMD_CHANGE:
    case CMD_ERASE: return FList->Active() && FocusedAction() != nullptr;
    case CMD_PREVIEW:
    case CMD_PRINT: return true;
    case CMD_QUIT: return TFormTallricPage::GetCommandEnable(command);
    default: return false;
    }
}

QAbstractItemView *TMoneyActionsView::MainGrid() const
{
    return FGrid;
}

TMoneyAction *TMoneyActionsView::FocusedAction() const
{
    return static_cast<TMoneyAction *>(FocusedObject(*FGrid, *FSource));
}

void TMoneyActionsView::FocusAction(const TMoneyAction *action)
{
    FocusObject(*FGrid, *FSource, action);
}

void TMoneyActionsView::Add()
{
    if (FEditing || !FList->Active())
        return;
    // The dialog runs its own event loop, in which another Add or Change could arrive; the flag
    // makes those return at once.
    FEditing = true;
    // The new kind belongs to this pointer until it was saved, so a cancelled dialog discards it.
    // Moving the pointer does not move the object, so `action` can still be focused afterwards.
    std::unique_ptr<TqObject> item = FList->CreateItem();
    auto *action = static_cast<TMoneyAction *>(item.get());
    TMoneyActionEditor editor(this);
    const bool added = editor.Change(*action);
    if (added) {
        FList->Add(std::move(item));
        FocusAction(action);
    }
    FEditing = false;
}

void TMoneyActionsView::Change()
{
    TMoneyAction *action = FocusedAction();
    if (FEditing || !action || !FList->Active())
        return;
    FEditing = true;
    TMoneyActionEditor editor(this);
    if (editor.Change(*action)) {
        // The editor changed the listed object in place, so the list has to be told.
        FList->DataChanged(action);
        FocusAction(action);
    }
    FEditing = false;
}

void TMoneyActionsView::Delete()
{
    TMoneyAction *action = FocusedAction();
    if (!action || !FList->Active())
        return;
    // Row and ID are read now because the object may be gone after DeleteObject.
    const int row = FGrid->currentIndex().row();
    const int id = action->ID();
    try {
        FList->DeleteObject(action);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("delete money action %1").arg(id), error.Message()),
                                MessageBoxes::OkButton);
        return;
    }
    // The row that took its place, or the new last one.
    const int rows = FSource->rowCount();
    // Rows count from 0: of five rows, deleting row 4 focuses row 3, and deleting row 1 focuses
    // the new row 1. An emptied grid gets no focus.
    if (rows > 0) {
        const QModelIndex index = FSource->index(std::min(row, rows - 1), 0);
        FGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void TMoneyActionsView::BuildReport(TReport &report) const
{
    TGridPrintPage page;
    // Comes first so that the title, paper size and orientation set below win over its values.
    SetupDxPrinterPage(page);
    page.ReportTitle = Translate(QStringLiteral("Money actions"));
    page.PaperSize = {210, 297};
    page.Landscape = true;
    BuildShownGridReport(report, *FGrid, page);
    report.SetTitle(page.ReportTitle);
}

void TMoneyActionsView::Preview()
{
    try {
        TReport report;
        BuildReport(report);
        report.ShowPreview(this);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("preview money actions"), error.Message()), MessageBoxes::OkButton);
    }
}

std::unique_ptr<QMenu> TMoneyActionsView::PrintMenu()
{
    FMenuMode = mmPrint;
    auto menu = std::make_unique<QMenu>();
    connect(menu->addAction(Translate(QStringLiteral("Print"))), &QAction::triggered, this, &TMoneyActionsView::PrintGrid);
    connect(menu->addAction(Translate(QStringLiteral("Export to Excel"))), &QAction::triggered, this,
            &TMoneyActionsView::ExportToExcel);
    return menu;
}

void TMoneyActionsView::Print()
{
    // Kept in a member so the menu outlives this call; the next Print replaces and deletes it.
    FMenu = PrintMenu();
    if (QAction *button = GetCommandButton(CMD_PRINT))
        PopupMenu(button, FMenu.get());
    else
        PopupMenu(static_cast<QWidget *>(nullptr), FMenu.get());
}

void TMoneyActionsView::PrintGrid()
{
    try {
        TReport report;
        BuildReport(report);
        report.Print(this);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("print money actions"), error.Message()), MessageBoxes::OkButton);
    }
}

QString TMoneyActionsView::ExportTo(const QString &fileName) const
{
    const QString target = WithXlsx(fileName);
    ExportGrid(*FSource, target, TReportExportFormat::Xlsx, Translate(QStringLiteral("Money actions")));
    return target;
}

void TMoneyActionsView::ExportToExcel()
{
    const QString fileName = FileDialogs::SaveFileName(this, FileDialogs::TFileKind::Spreadsheet, Translate(QStringLiteral("Export to Excel")),
                                                        QStringLiteral("MoneyActions.xlsx"),
                                                        Translate(QStringLiteral("Excel file")) + QStringLiteral("(*.xlsx)"));
    if (fileName.isEmpty())
        return;
    try {
        // The export runs first, as the argument, so when it throws nothing is opened.
        QDesktopServices::openUrl(QUrl::fromLocalFile(ExportTo(fileName)));
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
    }
}
