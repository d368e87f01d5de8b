/*
 * Keeps a page's layout in ini files in the user's layout folder, and adds a variant with dockable
 * side panels whose docking has a file of its own. Both files are read in AfterConstruction, when
 * virtual calls reach the descendant, and written at the latest on destruction. An empty layout
 * folder turns reading and writing off, and ini errors are logged as warnings instead of reaching
 * the caller.
 */
#include "core/FormTallricPage.h"

#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/ProfileManager.h"
#include "foundation/LanguageManager.h"
#include "foundation/QIni.h"
#include "foundation/qroTreeListEx.h"
#include "foundation/logging.h"
#include "platform/os/WinPath.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QMainWindow>
#include <QVBoxLayout>

TFormTallricPage::TFormTallricPage(QWidget *owner)
    : TTallricForm(owner)
{
    FormStorage.AddComponent(this, {});
}

TFormTallricPage::~TFormTallricPage()
{
    // A page destroyed without having been shown still writes its layout.
    SaveStore();
}

void TFormTallricPage::AfterConstruction()
{
    RestoreLayout();
}

// The object name wins over FormName. Program file "shop.exe", object "OrderPage" and component
// "FormStorage" give "shop_OrderPage_FormStorage".
QString TFormTallricPage::GetFormLayoutIniFileNameTemplate(const QString &componentName) const
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return program + u'_' + (objectName().isEmpty() ? FormName() : objectName()) + u'_' + componentName;
}

QString TFormTallricPage::GetFormLayoutIniFileName(const QString &componentName) const
{
    const QString folder = DravikSettings().LayoutPath();
    if (folder.isEmpty())
        return QString();
    return WinPath::FindNoCase(folder, WinPath::SafeComponent(GetFormLayoutIniFileNameTemplate(componentName) + QStringLiteral(".ini")));
}

void TFormTallricPage::RestoreLayout()
{
    const QString fileName = GetFormLayoutIniFileName(FormStorageName());
    // A missing file is no error: the page keeps its designed layout and nothing is logged.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return;
    try {
        TQIniFile ini(fileName, true);
        FormStorage.RestoreFrom(ini);
        // Restoring only reads, so nothing the ini object may hold as changed goes back to the
        // file.
        ini.DiscardChanges();
    } catch (const EQIniException &error) {
        Logger()->Log(error.Message(), ltWarning);
    }
}

void TFormTallricPage::SaveLayout()
{
    SaveStore();
}

void TFormTallricPage::SaveStore()
{
    if (FLayoutSaved)
        return;
    // Set before the attempt: after SaveLayout the destructor does not write again, and a failed
    // save is not repeated.
    FLayoutSaved = true;
    const QString fileName = GetFormLayoutIniFileName(FormStorageName());
    if (fileName.isEmpty())
        return;
    try {
        TQIniFile ini(fileName);
        // Starts from an empty file, so entries of components no longer in the store do not
        // linger.
        ini.Clear();
        FormStorage.StoreTo(ini);
        ini.UpdateFile();
    } catch (const EQIniException &error) {
        Logger()->Log(error.Message(), ltWarning);   // a page closing must not fail on its layout
    }
}

// ---- TFormCustomWithSidePanels ----

TFormCustomWithSidePanels::TFormCustomWithSidePanels(QWidget *owner)
    : TFormTallricPage(owner)
{
    // Qt::Widget makes the main window an embedded child of the page's layout instead of a window
    // of its own.
    FDockingManager = new QMainWindow(nullptr, Qt::Widget);
    // This name becomes part of the docking layout's file name, so changing it leaves stored
    // layouts unread.
    FDockingManager->setObjectName(QStringLiteral("dxDockingManager"));
    FMainDockPanel = new QWidget;
    FMainDockPanel->setObjectName(QStringLiteral("MainDockPanel"));
    FDockingManager->setCentralWidget(FMainDockPanel);
    FFilterPanel = new QDockWidget(QStringLiteral(" Filter"));
    FFilterPanel->setObjectName(QStringLiteral("FilterPanel"));
    FFilterPanel->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    FDockingManager->addDockWidget(Qt::RightDockWidgetArea, FFilterPanel);
    FFilterPanel->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FDockingManager);
}

TFormCustomWithSidePanels::~TFormCustomWithSidePanels()
{
    // The version is still 0 if AfterConstruction never ran, and then no half-built docking is
    // stored. The docking window is a child of the page and is still alive here.
    if (FDockVersion > 0)
        SaveRestoreDockingManagerLayout(*FDockingManager, false);
}

QDockWidget *TFormCustomWithSidePanels::AddSidePanel(const QString &objectName, const QString &title, QWidget *frame)
{
    auto *panel = new QDockWidget(title);
    panel->setObjectName(objectName);
    panel->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    panel->setWidget(frame);
    FDockingManager->addDockWidget(Qt::RightDockWidgetArea, panel);
    FDockingManager->tabifyDockWidget(FFilterPanel, panel);
    return panel;
}

TFramePosValidityForFilters *TFormCustomWithSidePanels::AddPosSidePanel(std::function<void()> changed, const QString &caption)
{
    auto *frame = new TFramePosValidityForFilters;
    FPosSidePanel = AddSidePanel(QStringLiteral("PosPanel"), Translate(caption), frame);
    // The global filter is written first, so that `changed` refilters with the new stations.
    // `frame` can be captured as a plain pointer because the handler is kept by the frame's own
    // tree.
    frame->TreeList()->TreeListPropertiesEx().OnCheckDataChanged = [frame, changed = std::move(changed)] {
        frame->SetGlobalFilter();
        if (changed)
            changed();
    };
    return frame;
}

void TFormCustomWithSidePanels::AfterConstruction()
{
    TFormTallricPage::AfterConstruction();
    // Taken now: in the destructor a descendant's version is no longer asked.
    FDockVersion = GetDockManagerLayoutFileVersion();
    // Needs FDockVersion set, as both the file name and the reading use it.
    SaveRestoreDockingManagerLayout(*FDockingManager, true);
}

QString TFormCustomWithSidePanels::DockLayoutFileName() const
{
    const QString folder = DravikSettings().LayoutPath();
    if (folder.isEmpty())
        return QString();
    // Version 1 ends the name in "_dxDockingManager_v1.ini"; a raised version names another file,
    // so the old one is not read.
    const QString name = GetFormLayoutIniFileNameTemplate(FDockingManager->objectName()) + QStringLiteral("_v%1.ini").arg(FDockVersion);
    return WinPath::FindNoCase(folder, WinPath::SafeComponent(name));
}

void TFormCustomWithSidePanels::SaveRestoreDockingManagerLayout(QMainWindow &docks, bool restore)
{
    const QString fileName = DockLayoutFileName();
    if (fileName.isEmpty())
        return;
    try {
        if (restore)
            ProfileFolders::ReadDockLayoutFile(fileName, docks, FDockVersion);
        else
            ProfileFolders::WriteDockLayoutFile(fileName, docks, FDockVersion);
    } catch (const EQIniException &error) {
        Logger()->Log(error.Message(), ltWarning);
    }
}
