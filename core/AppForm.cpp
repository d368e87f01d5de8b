/*
 * Runs the main window: navigation bar, ribbon, page tabs, log-on and the way the program closes.
 * StartApp or PostStartMessage leads to OnStartApp, which logs on through LogoffExecute and opens
 * the start page; LogOff repeats that after closing the pages. Pages go through CreatePage,
 * OpenPage and ClosePage, with FOpenTab naming the tab whose view is open and FSwitching silencing
 * tab changes made by the code itself. Ribbon commands, scanner codes and most card input go to
 * the page of the current tab. Closing the window passes through closeEvent, where the user or the
 * page can still refuse.
 */
#include "core/AppForm.h"

#include "Version.h"
#include "core/AppMessageLink.h"
#include "core/BarCodeReader.h"
#include "core/PluginPages.h"
#include "core/DeleteDlg.h"
#include "core/AddOns.h"
#include "core/LogOnDlg.h"
#include "core/ProfileManager.h"
#include "core/PropertiesStore.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/NavBarImages.h"
#include "core/NavBarStream.h"
#include "core/TallricPages.h"
#include "core/WaitForms.h"
#include "foundation/EventsLog.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/os/CmdLine.h"
#include "platform/ui/NavBar.h"
#include "platform/ui/Ribbon.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QStyle>
#include <QToolButton>
#include <QKeyEvent>
#include <QTreeView>
#include <QVBoxLayout>

// Read by the constructor, so it has to be set before the window is made.
bool TakeBar = false;
// In milliseconds, so the working time is checked every 10 seconds. It is read when showEvent
// starts the timer; a later change does not affect a timer already running.
int TAppForm::WorkTimeInterval = 10000;

namespace AppFormDetail {

// A bar item keeps the caption it was given and the translation shown, so a later language
// starts from that caption again; a caption set since (a new layout) is the new source.
constexpr int SourceCaptionRole = Qt::UserRole + 20;
// Comparing this with the item's text tells whether the caption was replaced since the last
// translation.
constexpr int ShownCaptionRole = Qt::UserRole + 21;

// Say an item was given "Clients" and shows "Klanten". While its text is still "Klanten" the
// source is "Clients"; once a layout sets the text to "Customers", the two differ and "Customers"
// becomes the source. An item never translated is its own source.
QString SourceCaption(const QTreeWidgetItem *item)
{
    const QVariant shown = item->data(0, ShownCaptionRole);
    return shown.isValid() && shown.toString() == item->text(0) ? item->data(0, SourceCaptionRole).toString() : item->text(0);
}

// The source has to be fetched before either role or the text is written, as SourceCaption
// compares them. Because of that, translating twice in a row starts from the same source and does
// not translate a translation.
void TranslateCaption(QTreeWidgetItem *item)
{
    const QString source = SourceCaption(item);
    const QString shown = Translate(source);
    item->setData(0, SourceCaptionRole, source);
    item->setData(0, ShownCaptionRole, shown);
    item->setText(0, shown);
}
// Set early in the constructor and cleared by the destructor; null means there is no window.
TAppForm *TheAppForm = nullptr;

// Tag is stored on the group item, and Pages holds the page numbers of its links in the order
// shown.
struct TDefaultGroup {
    int Tag;
    const char *Caption;
    std::initializer_list<int> Pages;
};

// The designed navigation bar: what a user without a user group sees.
const TDefaultGroup DefaultGroups[] = {
    {0, "Info", {0}},
    {2, "Results", {69, 72, 23, 24, 74}},
    {3, "Product data", {17, 11, 12, 13, 52, 50, 51, 49, 48, 75, 76, 77}},
    {7, "Finances", {57, 66, 68, 4}},
    {4, "Keyboards", {8, 7, 14, 53, 31, 20}},
    {5, "Users data", {9, 5, 3, 46}},
    {6, "Clients", {70, 33, 34, 35, 60, 61, 62, 63, 64}},
    {8, "Stock control", {36, 39, 40, 41, 42, 43, 44, 45, 37, 38}},
    {12, "Config", {16, 21, 56, 67}},
};

// Captions of items that differ from their page's name.
QString ItemCaption(int pageID)
{
    switch (pageID) {
    case 14: return QStringLiteral("Keyboards");
    default: return TallricForms::Caption(pageID);
    }
}

// Command doubles as the index into FActions, and Name becomes the action's object name.
struct TActionDef {
    int Command;
    const char *Name;
    const char *Caption;
    Qt::Key Key;
};
// UpdateActions walks from CMD_ADD to CMD_PRINT and uses every FActions entry without a null test,
// so a command added within that range needs a row here.
const TActionDef ActionDefs[] = {
    {CMD_ADD, "Add", "Add", Qt::Key_F2},           {CMD_CHANGE, "Change", "Change", Qt::Key_F3},
    {CMD_ERASE, "Erase", "Erase", Qt::Key_F4},     {CMD_FIRST, "First", "First", Qt::Key_F5},
    {CMD_PRIOR, "Previous", "Previous", Qt::Key_F6}, {CMD_NEXT, "Next", "Next", Qt::Key_F8},
    {CMD_LAST, "Last", "Last", Qt::Key_F9},        {CMD_SEEK, "Seek", "Seek", Qt::Key_F7},
    {CMD_PREVIEW, "Preview", "Preview", Qt::Key_F10}, {CMD_PRINT, "Print", "Print", Qt::Key_F11},
};
} // namespace AppFormDetail

TAppForm *AppForm()
{
    return AppFormDetail::TheAppForm;
}

TAppForm::TAppForm(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("AppForm"));
    setWindowTitle(QStringLiteral("Tallric"));
    FNavBar = new TNavBar;
    // Filled before the TakeBar branch, which saves exactly this bar, and before any user's layout
    // can replace it.
    BuildDefaultNavBar();
    FWorkTimer = new QTimer(this);
    AppFormDetail::TheAppForm = this;
    if (TakeBar) {
        // Only the designed navigation bar is exported; nothing else of the window is set up.
        QSaveFile file(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("NavBar.ini")));
        // QSaveFile writes to a temporary file and replaces NavBar.ini at commit, so a failed
        // write leaves an existing file as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(NavBarStream::Save(*FNavBar)) < 0 || !file.commit())
            Logger()->LogError(QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()));
        // The bar has no parent yet on this path, so nothing else would free it.
        delete FNavBar;
        FNavBar = nullptr;
        // Ribbon and tabs are not made on this path; the destructor, UpdateActions, showEvent and
        // closeEvent test for them before use.
        return;
    }
    FNavBar->OnLinkClick = [this](int pageID, bool control) { CreatePage(pageID, control); };
    FNavBar->SetImages(NavBarGroupImages(), NavBarItemImages());
    FRibbon = new TRibbon;
    BuildRibbon();
    FPageTabs = new QTabWidget;
    FPageTabs->setObjectName(QStringLiteral("PageTabs"));
    FPageTabs->setTabPosition(QTabWidget::South);
    connect(FPageTabs, &QTabWidget::currentChanged, this, [this](int index) { TabChanged(index); });
    connect(FPageTabs, &QTabWidget::tabCloseRequested, this, [this](int index) { CloseTab(index); });
    // The list of tabs to go to, shown beside the tabs while there are several.
    FTabList = new QToolButton;
    FTabList->setObjectName(QStringLiteral("TabList"));
    FTabList->setArrowType(Qt::UpArrow);
    FTabList->setPopupMode(QToolButton::InstantPopup);
    auto *tabMenu = new QMenu(FTabList);
    FTabList->setMenu(tabMenu);
    // The menu is filled anew each time it opens, so it follows the current tabs and captions. An
    // entry holds only a tab index, which is checked again when chosen.
    connect(tabMenu, &QMenu::aboutToShow, this, [this, tabMenu] {
        tabMenu->clear();
        for (int i = 0; i < FPageTabs->count(); ++i)
            connect(tabMenu->addAction(FPageTabs->tabText(i)), &QAction::triggered, this, [this, i] {
                if (i < FPageTabs->count())
                    FPageTabs->setCurrentIndex(i);
            });
    });
    FPageTabs->setCornerWidget(FTabList, Qt::BottomRightCorner);
    FTabList->hide();

    auto *right = new QWidget;
    auto *column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(FRibbon);
    column->addWidget(FPageTabs, 1);
    FSplitter = new QSplitter;
    FSplitter->addWidget(FNavBar);
    FSplitter->addWidget(right);
    FSplitter->setStretchFactor(1, 1);
    FSplitter->setSizes({200, 824});
    setCentralWidget(FSplitter);
    statusBar()->showMessage(QStringLiteral("Tallric %1").arg(QStringLiteral(TALLRIC_VERSION)));
    resize(1024, 700);
    // The command line the start handed to the data module; the process's own without one.
    FArguments = DravikData() ? DravikData()->StartOptions().Arguments : CmdLine::ProgramArguments();
    // Without a usable "Screen" switch the window stays on the default monitor. The move comes
    // before the maximized state is set, so that the window is maximized on the chosen screen.
    if (const int monitor = MonitorOf(FArguments); monitor >= 0) {
        QScreen *screen = QGuiApplication::screens().at(monitor);
        setScreen(screen);
        move(screen->geometry().topLeft());
    }
    setWindowState(windowState() | Qt::WindowMaximized);   // the designed state; shown so at log-on
    // The pages must exist and be published before UpdateExplorerBar, which looks up each link's
    // page in them.
    FPages = std::make_unique<TTallricPages>();
    SetTallricPages(FPages.get());
    UpdateExplorerBar();
    connect(FWorkTimer, &QTimer::timeout, this, [this] { CheckWorkTime(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            AppActivate();   // nothing is told on deactivation
    });
    // On the application and not on the window, so the filter also sees key presses in dialogs and
    // other windows. The destructor takes it off again.
    qApp->installEventFilter(this);
    // Whether the scanner opened is remembered, as the destructor closes it only then.
    FScannerOpen = BarCodeReader()->OpenScanner([this](const QString &code, int quantity) { OnScanner(code, quantity); });
    // The settings' driver library, or without one (or when it refuses) the keyboard wedge.
    const TDravikData *data = DravikData();
    if (data && (data->Scanner.trimmed().isEmpty() || !BarCodeReader()->OpenModule(data->Scanner.trimmed(), data->ScanPrefix, data->ScanSufix)))
        BarCodeReader()->SetSentinels(data->ScanPrefix, data->ScanSufix);
    // A till closed the day: the program ends. The loaders' progress shows in the loading bar.
    FDayClose = Services().DayClose.Subscribe([this](const QString &) { close(); });
    // A value of -1 ends the progress and hides the form, if one was ever made; any other value
    // updates it.
    FLoadingProgress = Services().LoadingProgress.Subscribe([this](int max, int value) {
        if (value == -1) {
            if (FLoadingForm)
                FLoadingForm->hide();
            return;
        }
        ShowLoadingProgress(FLoadingForm, max, value);
    });
    FPlateWarning = new QToolButton;
    FPlateWarning->setObjectName(QStringLiteral("PlateWarning"));
    FPlateWarning->setAutoRaise(true);
    FPlateWarning->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FPlateWarning->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    FPlateWarning->setStyleSheet(QStringLiteral("color: red"));
    connect(FPlateWarning, &QToolButton::clicked, this, [] {
        if (Services().NotValidIngredients)
            Services().NotValidIngredients->ShowPlates();
    });
    statusBar()->insertWidget(0, FPlateWarning);
    FPlateWarning->hide();
    FProductsLoaded = Services().ProductsLoaded.Subscribe([this](int) { UpdatePlateWarning(); });
    // Called once by hand as well, for products that were loaded before the subscription above.
    UpdatePlateWarning();
    // Enables the commands after the page's state; cheap, and pages change it at any moment.
    auto *actionTimer = new QTimer(this);
    connect(actionTimer, &QTimer::timeout, this, [this] { UpdateActions(); });
    actionTimer->start(250);
    UpdateActions();
}

// Shows the warning while at least one plate product has an ingredient not valid here, and empties
// and hides it at zero or when no service is registered. The count replaces "%d" after
// translation, so a translated text has to keep that mark.
void TAppForm::UpdatePlateWarning()
{
    const int plates = Services().NotValidIngredients ? Services().NotValidIngredients->PlateCount() : 0;
    FPlateWarning->setVisible(plates > 0);
    if (plates <= 0) {
        FPlateWarning->setText({});
        return;
    }
    // The version message would be drawn over the warning.
    statusBar()->clearMessage();
    FPlateWarning->setText(
        Translate(QStringLiteral("There are %d plate product(s) containing ingredient(s) not valid for the current location."))
            .replace(QStringLiteral("%d"), QString::number(plates))
        + u' ' + Translate(QStringLiteral("Click for more details.")));
}

void TAppForm::PostStartMessage(const QStringList &arguments)
{
    FArguments = arguments;
    // Queued, so the start runs from the event loop after the caller has returned. With the window
    // as context, the call is dropped if the window is destroyed first.
    QMetaObject::invokeMethod(this, [this] { OnStartApp(); }, Qt::QueuedConnection);
}

bool TAppForm::ListenForMessages(const QString &folder)
{
    // Both callbacks are set before Listen, so a message arriving at once finds them. When
    // listening fails the link is dropped, and AppActivate then has nobody to notify.
    FMessageLink = std::make_unique<TAppMessageLink>(folder);
    FMessageLink->OnCardEnter = [this](const QString &text) { CardEntered(text); };
    FMessageLink->OnEditProduct = [this](int product) { return EditProductRequest(product); };
    if (FMessageLink->Listen())
        return true;
    FMessageLink.reset();
    return false;
}

TAppForm::~TAppForm()
{
    if (FScannerOpen)
        BarCodeReader()->CloseScanner();
    // The link goes before the pages, since its callbacks capture this window and reach the active
    // page.
    FMessageLink.reset();
    if (FRibbon)
        qApp->removeEventFilter(this);
    if (FPageTabs) {
        // Deleting pages must not set off TabChanged, which would open or close views in a
        // half-destroyed window.
        FPageTabs->blockSignals(true);
        for (int i = 0; i < FPageTabs->count(); ++i)
            if (TTallricForm *page = TabPanel(i) ? TabPanel(i)->Page() : nullptr) {
                // Only the page in the open tab has an open view; the others had theirs closed
                // when their tab was left.
                if (i == FOpenTab)
                    page->CloseView();
                delete page;
            }
        // The navigation bar and the scheme buttons still exist here, as Qt deletes the window's
        // children after this body.
        if (!TakeBar && DravikData())
            StoreWindowProperties();
    }
    // This and the next test clear the global pointer only if it still refers to this window, so
    // that one set since is left alone.
    if (AppFormDetail::TheAppForm == this)
        AppFormDetail::TheAppForm = nullptr;
    if (TallricPages() == FPages.get())
        SetTallricPages(nullptr);
}

void TAppForm::BuildRibbon()
{
    QWidget *home = FRibbon->Tab(QStringLiteral("Home"), Translate(QStringLiteral("Home")));
    QToolBar *actions = FRibbon->AddBar(home, QStringLiteral("Actions"), Translate(QStringLiteral("Actions")));
    QToolBar *navigation = FRibbon->AddBar(home, QStringLiteral("Navigation"), Translate(QStringLiteral("Navigation")));
    QToolBar *printer = FRibbon->AddBar(home, QStringLiteral("Printer"), Translate(QStringLiteral("Printer")));
    for (const auto &def : AppFormDetail::ActionDefs) {
        auto *action = new QAction(Translate(QString::fromLatin1(def.Caption)), this);
        action->setObjectName(QString::fromLatin1(def.Name));
        action->setData(def.Command);
        action->setShortcut(QKeySequence(def.Key));
        // The function keys work in any window of the program, not only here. A key press still
        // ends in ExecuteAction, which asks the page first.
        action->setShortcutContext(Qt::ApplicationShortcut);
        connect(action, &QAction::triggered, this, [this, command = def.Command] { ExecuteAction(command); });
        addAction(action);
        FActions[def.Command] = action;
    }
    actions->addActions({FActions[CMD_ADD], FActions[CMD_CHANGE], FActions[CMD_ERASE]});
    navigation->addActions({FActions[CMD_FIRST], FActions[CMD_PRIOR], FActions[CMD_SEEK], FActions[CMD_NEXT], FActions[CMD_LAST]});
    printer->addActions({FActions[CMD_PREVIEW], FActions[CMD_PRINT]});

    FQuit = new QAction(Translate(QStringLiteral("Quit")), this);
    FQuit->setObjectName(QStringLiteral("Quit"));
    FQuit->setShortcut(QKeySequence(Qt::Key_F12));
    FQuit->setShortcutContext(Qt::ApplicationShortcut);
    // Quit asks only when the start had the "CloseConfirm" switch. The close that follows comes
    // from the program and not from the window system, so closeEvent does not ask a second time.
    connect(FQuit, &QAction::triggered, this, [this] {
        if (!CmdLine::FindCmdLineSwitch(FArguments, QStringLiteral("CloseConfirm"))
            || MessageBoxes::Confirm(Translate(QStringLiteral("Are you sure you want to close application?"))))
            close();
    });
    addAction(FQuit);
    FLogoff = new QAction(Translate(QStringLiteral("Log off")), this);
    FLogoff->setObjectName(QStringLiteral("Logoff"));
    connect(FLogoff, &QAction::triggered, this, [this] { LogOff(); });
    addAction(FLogoff);
    BuildAppearanceTab();
    BuildHelpTab();
    printer->addSeparator();
    printer->addAction(FLogoff);
    printer->addAction(FQuit);
    BuildApplicationMenu();
}

// Clears the bar first, so calling it again gives the designed bar and not a doubled one.
void TAppForm::BuildDefaultNavBar()
{
    FNavBar->clear();
    for (const auto &group : AppFormDetail::DefaultGroups) {
        QTreeWidgetItem *item = FNavBar->AddGroup(QString::fromLatin1(group.Caption), group.Tag);
        for (int pageID : group.Pages)
            FNavBar->AddLink(item, AppFormDetail::ItemCaption(pageID), pageID);
    }
}

// Applies a user group's bar and page definitions. False means that some part was unreadable; the
// parts that could be read are in force all the same, so a caller may log the failure and go on.
// An empty argument leaves that part as it is. The disabled commands are cleared first, because
// those of the last user would otherwise stay in force where the new definitions set none.
bool TAppForm::LoadExplorerBar(const QByteArray &navBarStream, const QByteArray &pageDefinitions)
{
    // Plug-in pages are made anew for each user: his group's layout names the libraries.
    PluginPages::FreePlugInPages(*FPages);
    // A group's disabled commands hold only while its member is logged on.
    for (int i = 0; i < FPages->Count(); ++i)
        static_cast<TPageData *>(FPages->Items(i))->DisabledActions = 0;
    bool loaded = true;
    if (!navBarStream.isEmpty()) {
        if (!NavBarStream::IsLayout(navBarStream)) {
            loaded = false;   // not a bar's layout at all: the bar stays, the page rights still apply
        } else {
            FNavBar->clear();
            // The bar is emptied before loading, so a layout that proves damaged halfway leaves
            // only what was read up to then.
            loaded = LoadNavigationBarFromSream(*FNavBar, navBarStream, true);
            FNavBar->DeleteHidden();   // what the group's bar hides is not offered
        }
    }
    if (!pageDefinitions.isEmpty()) {
        QBuffer buffer;
        buffer.setData(pageDefinitions);
        buffer.open(QIODevice::ReadOnly);
        try {
            FPages->LoadFromStream(buffer);
        } catch (const Exception &error) {
            Logger()->LogError(error.Message());   // the pages keep their definitions
            loaded = false;
        }
    }
    // Links are checked by tag: numbers above the last built-in page up to 999 belong to no page,
    // and from 1000 on they stand for plug-in pages that need their library. Links of built-in
    // pages pass untouched.
    for (QTreeWidgetItem *link : FNavBar->Links())
        if (TNavBar::Tag(link) > TallricForms::MaxPageID && TNavBar::Tag(link) <= 999)
            delete link;   // no such page
        else if (TNavBar::Tag(link) > 999 && !PluginPages::LoadExternalPage(*FPages, *FNavBar, link, DravikSettings().PluginPath))
            delete link;   // a plug-in page without its library in the plug-in folder
    // Read after the page definitions were loaded, so the flags follow the new user. If the bit of
    // CMD_ADD is set for page 11, SeekCanAddProducts becomes false.
    const TCommandSet products = FPages->GetPage(11)->DisabledActions;
    SeekCanAddProducts = (products & CommandBit(CMD_ADD)) == 0;
    SeekCanChangeProducts = (products & CommandBit(CMD_CHANGE)) == 0;
    UpdateExplorerBar();
    return loaded;
}

void TAppForm::InstallPlugInPages()
{
    // A second log-on installs them afresh, never twice.
    for (QTreeWidgetItem *link : FNavBar->Links())
        if (TNavBar::Tag(link) >= TallricForms::FirstPlugInPageID)
            delete link;
    PluginPages::FreePlugInPages(*FPages);
    PluginPages::InstallExtPages(*FPages, *FNavBar, DravikSettings().PluginPath);
}

// Brings links and pages into line after the bar changed: concept pages leave when concepts are
// not in use, pages without a name take one from their link, and groups left empty go. Translation
// comes last, when the bar has its final items.
void TAppForm::UpdateExplorerBar()
{
    const TDravikData *data = DravikData();
    const bool concepts = !data || data->UseOfConcepts();
    for (QTreeWidgetItem *link : FNavBar->Links()) {
        const int tag = TNavBar::Tag(link);
        if (tag < 0 || tag > 999)
            continue;
        if ((tag == 75 || tag == 76) && !concepts) {
            delete link;
            continue;
        }
        // The untranslated caption is stored, since CreatePage translates the name for the tab. A
        // page that already has a name keeps it.
        if (TPageData *page = FPages->GetPage(tag); page && page->Name().isEmpty())
            page->SetName(AppFormDetail::SourceCaption(link));
    }
    FNavBar->DeleteEmptyGroups();
    TranslateExplorerBar();
}

void TAppForm::TranslateExplorerBar()
{
    for (int g = 0; g < FNavBar->GroupCount(); ++g) {
        QTreeWidgetItem *group = FNavBar->Group(g);
        AppFormDetail::TranslateCaption(group);
        for (int l = 0; l < group->childCount(); ++l)
            if (const int tag = TNavBar::Tag(group->child(l)); tag >= 0 && tag <= 999)   // plug-in pages name themselves
                AppFormDetail::TranslateCaption(group->child(l));
    }
}

namespace AppFormDetail {

// The number given with switch `name`; `defaultValue` when the switch is absent or no number.
int SwitchNumber(const QStringList &arguments, const QString &name, int defaultValue)
{
    QString value;
    if (!CmdLine::FindCmdLineSwitchValue(arguments, name, &value))
        return defaultValue;
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    return ok ? number : defaultValue;
}

} // namespace AppFormDetail

int TAppForm::StartPageOf(const QStringList &arguments)
{
    return AppFormDetail::SwitchNumber(arguments, QStringLiteral("Page"), 0);
}

// Screens count from 0: with two of them 0 and 1 are accepted, while 2, a negative number or a
// missing switch gives -1, which leaves the window where it is.
int TAppForm::MonitorOf(const QStringList &arguments)
{
    const int monitor = AppFormDetail::SwitchNumber(arguments, QStringLiteral("Screen"), -1);
    return monitor >= 0 && monitor < QGuiApplication::screens().size() ? monitor : -1;
}

void TAppForm::StartApp(const QStringList &arguments)
{
    FArguments = arguments;
    OnStartApp();
}

// FStarted makes this run once, whether StartApp or the posted message gets here first; a later
// change of user goes through LogOff.
void TAppForm::OnStartApp()
{
    if (FStarted)
        return;
    FStarted = true;
    // The designed bar is saved before the log-on, because a group's layout may replace it there.
    // LogoffExecute loads this copy for users without a bar of their own.
    if (TDravikData *data = DravikData())
        data->DefaultNavBar = NavBarStream::Save(*FNavBar);
    LogoffExecute();
    if (LogOnFailed || OnlyReport)
        return;   // the window has closed
    UpdateExplorerBar();
    CreatePage(StartPage, false);
    RestoreWindowProperties();
}

// Reads the command line, logs a user on or sets up a run without log-on, and then shows the
// window or prints the report and closes. The window is hidden meanwhile, so the pages and rights
// of the previous user are not seen. The result is false when the log-on failed or the report was
// not printed.
bool TAppForm::LogoffExecute()
{
    using AppFormDetail::SwitchNumber;
    hide();
    const QStringList &arguments = FArguments;
    StartPage = StartPageOf(arguments);
    OnlyReport = PrintGroup = false;
    // Reset on each call, since a later log-on starts from a clean state and closeEvent reads
    // LogOnFailed.
    LogOnFailed = LogOnRefused = false;
    int batchUser = 0;
    if (CmdLine::FindCmdLineSwitch(arguments, QStringLiteral("PRINTREPORT")))
        OnlyReport = true;
    else if (CmdLine::FindCmdLineSwitch(arguments, QStringLiteral("PRINTGROUP")))
        OnlyReport = PrintGroup = true;
    // The values are report, period and print mode. "PRINTREPORT" with 12 and no further switch
    // gives 12, 1, 1; "PRINTGROUP" with 12 gives 12, -1, 1.
    if (OnlyReport) {
        // Without "Period" a report book keeps its stored periods (-1).
        ReportParams = {SwitchNumber(arguments, PrintGroup ? QStringLiteral("PRINTGROUP") : QStringLiteral("PRINTREPORT"), 0),
                        SwitchNumber(arguments, QStringLiteral("Period"), PrintGroup ? -1 : 1),
                        SwitchNumber(arguments, QStringLiteral("PrintMode"), 1)};
        batchUser = SwitchNumber(arguments, QStringLiteral("UserID"), 0);
    }
    TDravikData *data = DravikData();
    // "PRIVATE" counts only in capitals. The log-on is skipped for it and for report runs, but the
    // test below brings it back where the installation does not enable runs without log-on.
    bool logOn = !CmdLine::FindCmdLineSwitch(arguments, QStringLiteral("PRIVATE"), Qt::CaseSensitive) && !OnlyReport;
    if (!logOn && data && !data->UnattendedRuns) {
        // Skipping the log-on must be granted by the installation.
        Logger()->Log(QStringLiteral("A run without log-on is not enabled on this machine; the user logs on"), ltWarning);
        logOn = true;
    }
    if (!data) {
        logOn = false;   // the window alone, without a data module: nobody to log on, no rights
    } else if (logOn) {
        if (!LogOnAtStart(*data, arguments, &LogOnRefused)) {
            // Set before close, because closeEvent reads it to let the window go even if a page
            // refuses.
            LogOnFailed = true;
            close();
            return false;
        }
        if (const std::optional<TLogonGroup> &group = data->CurrentUserGroup()) {
            // A group without a usable bar of its own sees the designed one, not the bar of
            // whoever logged off; its page definitions hold all the same.
            const bool ownBar = !group->NavBarStream.isEmpty() && NavBarStream::IsLayout(group->NavBarStream);
            try {
                // The log entry covers two cases: the loading reported damage, or the group has a
                // layout that is no layout at all and got the designed bar instead.
                if (!LoadExplorerBar(ownBar ? group->NavBarStream : data->DefaultNavBar, group->PageDefStream)
                    || (!ownBar && !group->NavBarStream.isEmpty()))
                    Logger()->LogError(QStringLiteral("The navigation bar of user group %1 is damaged").arg(group->Name));
            } catch (const Exception &error) {
                Logger()->LogError(error.Message());   // the bar keeps what was loaded
            }
        } else {
            // After a group's member logged off, the next user without a group gets the designed bar
            // and none of the group's disabled commands (also when the group used the designed bar).
            LoadExplorerBar(data->DefaultNavBar);
            InstallPlugInPages();
        }
    }
    if (!logOn) {
        InstallPlugInPages();
        if (data) {
            // A report run works with the user named on the command line, 0 without one; any other
            // run without log-on gets the batch rights.
            if (OnlyReport)
                data->SetBatchUser(batchUser);
            else
                data->GrantBatchRights();
        }
    }
    FileAccess = logOn;
    UpdateMenu();
    if (!OnlyReport) {
        show();
        return true;
    }
    // Printing comes before close, since closing frees the page that prints. The result is kept
    // for the caller.
    const bool printed = PrintGroup ? PrintReportGroup(ReportParams) : PrintReport(ReportParams);
    close();
    return printed;
}

// The pages close first, while the old user is still logged on, and any page may refuse; then the
// user stays, though tabs closed before the refusal are gone.
bool TAppForm::LogOff()
{
    if (!CloseAllPages())
        return false;
    if (!LogoffExecute())
        return false;
    if (!OnlyReport)
        CreatePage(StartPage, false);
    return true;
}

bool TAppForm::CloseAllPages()
{
    // From the last tab down, so that closing one does not shift those still to come. Tab 0 is
    // left out because CloseTab refuses the only tab.
    for (int index = FPageTabs->count() - 1; index > 0; --index)
        if (!CloseTab(index))
            return false;
    if (FPageTabs->count() == 0)
        return true;
    if (!ClosePage(0, true))
        return false;
    // The last tab stays as an empty shell. Without its page number CreatePage does not mistake it
    // for a tab showing that page, and the next page opened fills it.
    FPageTabs->tabBar()->setTabData(0, QVariant());
    FPageTabs->setTabText(0, QString());
    FOpenTab = -1;
    UpdateActions();
    return true;
}

bool TAppForm::PrintReport(const TReportBatchParams &params)
{
    return PrintOnPage(69, params);
}

bool TAppForm::PrintReportGroup(const TReportBatchParams &params)
{
    return PrintOnPage(74, params);
}

// Opens the page in the usual way and has it print; false when CreatePage hands back no page or
// the page reports failure.
bool TAppForm::PrintOnPage(int pageID, const TReportBatchParams &params)
{
    TTallricForm *page = CreatePage(pageID, false);
    return page && page->PrintBatchReport(params.ReportID, params.PeriodID, params.PrintMode);
}

// A receiver set in the data module gets the card first; the active page sees it only if the
// receiver is missing or declines.
void TAppForm::CardEntered(const QString &cardText)
{
    if (const TDravikData *data = DravikData(); data && data->CardReceiver && data->CardReceiver(cardText))
        return;
    if (TTallricForm *page = ActiveForm())
        page->OnCardEnter(cardText);
}

bool TAppForm::EditProductRequest(int productNumber)
{
    IProductEditor *editor = Services().ProductEditor.Get();
    if (!editor) {
        Logger()->Log(QStringLiteral("Product %1 was asked to be edited, but there is no product editor; it is not changed").arg(productNumber),
                      ltWarning);
        return false;
    }
    return editor->EditProduct(productNumber);
}

void TAppForm::AppActivate()
{
    if (FMessageLink)
        FMessageLink->NotifyActivated();
}

void TAppForm::OnScanner(const QString &code, double quantity)
{
    if (TTallricForm *page = ActiveForm())
        page->OnBarcode(code, quantity);
}

// Must name the same components, properties and key as RestoreWindowProperties, or a stored value
// is not found again.
void TAppForm::StoreWindowProperties()
{
    TPropertiesStore store;
    store.AddComponent(FNavBar, {QStringLiteral("Width")});
    for (QAction *button : FSchemeButtons)
        store.AddComponent(button, {QStringLiteral("checked")});
    ProfileManager()->StoreProperties(store, QStringLiteral("TAppForm"));
}

void TAppForm::RestoreWindowProperties()
{
    if (!DravikData())
        return;
    // Kept to tell whether the restore changed the width; only then are the splitter's sizes set.
    const int before = FNavBar->width();
    TPropertiesStore store;
    store.AddComponent(FNavBar, {QStringLiteral("Width")});
    for (QAction *button : FSchemeButtons)
        store.AddComponent(button, {QStringLiteral("checked")});
    ProfileManager()->RestoreProperties(store, QStringLiteral("TAppForm"));
    // A scheme restored after the window was shown is applied now.
    if (FSchemeApplied) {
        FSchemeApplied = false;
        ApplyShownColorScheme();
    }
    // The splitter lays out the bar, so it has to be told the new width. With a splitter 1000 wide
    // and a restored width of 260 it gets 260 and 740; the lower bound of 1 keeps the page side
    // from a zero or negative size.
    if (const int width = FNavBar->width(); width > 0 && width != before)
        FSplitter->setSizes({width, std::max(1, FSplitter->width() - width)});
}

TPagePanel *TAppForm::TabPanel(int index) const
{
    return index >= 0 && index < FPageTabs->count() ? static_cast<TPagePanel *>(FPageTabs->widget(index)) : nullptr;
}

// The page number sits in the tab's data; -1 marks a tab that shows no page.
int TAppForm::TabPageID(int index) const
{
    const QVariant id = FPageTabs->tabBar()->tabData(index);
    return id.isValid() ? id.toInt() : -1;
}

TTallricForm *TAppForm::ActiveForm() const
{
    TPagePanel *panel = FPageTabs ? TabPanel(FPageTabs->currentIndex()) : nullptr;
    return panel ? panel->Page() : nullptr;
}

// The range test guards the array index; commands such as CMD_QUIT have no entry there.
QAction *TAppForm::CommandAction(int command) const
{
    return command >= CMD_ADD && command <= CMD_PRINT ? FActions[command] : nullptr;
}

int TAppForm::NewTab()
{
    auto *panel = new TPagePanel;
    panel->setObjectName(QStringLiteral("PagePanel"));
    panel->OnSeekProduct = PagePanelSeekProduct;
    // Adding the first tab makes it current at once. TabChanged is silenced for that, because the
    // panel has no page yet and CreatePage opens it later.
    FSwitching = true;
    const int index = FPageTabs->addTab(panel, QString());
    FSwitching = false;
    ShowTabControls();
    return index;
}

// A single tab gets neither a close button nor scroll buttons nor the tab list, matching CloseTab,
// which refuses to close the last one.
void TAppForm::ShowTabControls()
{
    const bool several = FPageTabs->count() > 1;
    FPageTabs->setTabsClosable(several);
    FPageTabs->tabBar()->setUsesScrollButtons(several);
    FTabList->setVisible(several);
}

// Shows a page in the current tab or in a new one. If a tab has the page already, it is brought
// forward instead, unless a new tab is wanted and the page allows several. Null comes back then
// too, so it does not always mean failure: a caller gets a pointer only for a page made by this
// call.
TTallricForm *TAppForm::CreatePage(int pageID, bool newTab)
{
    TPageData *data = FPages->GetPage(pageID);
    if (!data || !data->PageClass)
        return nullptr;
    int tab = -1;
    for (int i = 0; i < FPageTabs->count() && tab < 0; ++i)
        if (TabPageID(i) == pageID)
            tab = i;
    if (!newTab || data->PageClass->SingleInstance) {
        if (tab >= 0) {
            FPageTabs->setCurrentIndex(tab);
            return nullptr;
        }
    }
    int index;
    if (newTab || FPageTabs->count() == 0) {
        index = NewTab();
    } else {
        index = FPageTabs->currentIndex();
        // The old page may refuse to close, and then it stays and nothing is made.
        if (!ClosePage(index, true))
            return nullptr;
        // The tab no longer shows its old page, also when the new one fails to open.
        FPageTabs->tabBar()->setTabData(index, QVariant());
        FPageTabs->setTabText(index, QString());
    }
    TTallricForm *page = nullptr;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        page = data->CreatePage(TabPanel(index));
        QApplication::restoreOverrideCursor();
    }
    if (!page)
        return nullptr;
    // The user group's restrictions are set before the page is shown or opened, so its view never
    // starts with commands the group forbids.
    page->DisableCommands(data->DisabledActions);
    zrTranslateForm(page);
    FPageTabs->setTabText(index, Translate(data->Name().isEmpty() ? TallricForms::Caption(pageID) : data->Name()));
    // The number is stored before the tab is made current, so that a search by page number finds
    // the tab from the moment it opens.
    FPageTabs->tabBar()->setTabData(index, pageID);
    page->setVisible(true);
    // In a new tab beside others the change of index runs TabChanged, which first closes the view
    // of the tab being left. In a reused tab, or the first one, the index does not change and no
    // signal comes, so the page is opened directly.
    if (FPageTabs->currentIndex() != index)
        FPageTabs->setCurrentIndex(index);   // the change opens the page
    else
        OpenPage(index);
    UpdateActions();
    return page;
}

// Makes a tab's page the live one: it gets the command buttons, opens its view and lends its bars
// to the ribbon. FOpenTab is set even for an empty tab, so that the next change knows where it
// came from.
void TAppForm::OpenPage(int index)
{
    TTallricForm *page = TabPanel(index) ? TabPanel(index)->Page() : nullptr;
    FOpenTab = index;
    if (!page)
        return;
    page->setVisible(true);
    for (int command : {CMD_ADD, CMD_CHANGE, CMD_ERASE, CMD_PREVIEW, CMD_PRINT, CMD_SEEK})
        page->SetCommandButton(command, FActions[command]);
    page->OpenView();
    QWidget *home = FRibbon->Tab(QStringLiteral("Home"), Translate(QStringLiteral("Home")));
    for (QToolBar *bar : page->BarManager()) {
        // Only bars with tag 0, which is also what a bar without the property gives, are merged
        // into the ribbon.
        if (bar->property("tag").toInt() != 0)
            continue;
        QToolBar *merged = FRibbon->AddBar(home, bar->objectName(), bar->windowTitle());
        // The merged bar shows the page's own actions and does not copy them, so ClosePage must
        // take it down before the page is deleted.
        merged->addActions(bar->actions());
        FMergedBars << merged;
    }
}

// Closes the view of a tab's page and deletes the page when `freePage`; a page merely left is kept
// and opened again later. An empty tab counts as closed. On refusal nothing has changed yet, as
// the page is asked first. The merged bars belong to the open page, which is why CloseTab makes
// its tab current before calling this.
bool TAppForm::ClosePage(int index, bool freePage)
{
    TPagePanel *panel = TabPanel(index);
    TTallricForm *page = panel ? panel->Page() : nullptr;
    if (!page)
        return true;
    if (!page->FormCanClose())
        return false;
    for (QToolBar *bar : std::as_const(FMergedBars))
        FRibbon->RemoveBar(bar);
    FMergedBars.clear();
    if (FOpenTab == index) {
        page->CloseView();
        FOpenTab = -1;
    }
    if (freePage)
        delete page;
    return true;
}

// Called after the tab widget has already changed, so FOpenTab still names the tab being left. Its
// page is closed without being deleted, and then the new one opens.
void TAppForm::TabChanged(int index)
{
    if (FSwitching)
        return;
    if (FOpenTab >= 0 && FOpenTab != index && !ClosePage(FOpenTab, false)) {
        // The shown page refuses to be left: back to its tab.
        FSwitching = true;
        FPageTabs->setCurrentIndex(FOpenTab);
        FSwitching = false;
        return;
    }
    OpenPage(index);
    UpdateActions();
}

bool TAppForm::CloseTab(int index)
{
    if (FPageTabs->count() <= 1 || index < 0 || index >= FPageTabs->count())
        return false;
    // The tab is brought forward first, so the user sees the page that may ask something. If the
    // index did not follow, the page being left refused and this tab stays.
    if (FPageTabs->currentIndex() != index) {
        FPageTabs->setCurrentIndex(index);
        if (FPageTabs->currentIndex() != index)
            return false;
    }
    if (!ClosePage(index, true))
        return false;
    QWidget *panel = FPageTabs->widget(index);
    // Removing the tab changes the current index, which would run TabChanged with tab numbers that
    // no longer fit. The neighbour is opened by hand below instead.
    FSwitching = true;
    FPageTabs->removeTab(index);
    FSwitching = false;
    delete panel;
    FOpenTab = -1;
    OpenPage(FPageTabs->currentIndex());
    ShowTabControls();
    UpdateActions();
    return true;
}

// Without a page all commands are disabled but Quit stays available; a page can disable Quit as
// well.
void TAppForm::UpdateActions()
{
    if (!FRibbon)
        return;
    TTallricForm *page = ActiveForm();
    for (int command = CMD_ADD; command <= CMD_PRINT; ++command)
        FActions[command]->setEnabled(page && page->CommandEnable(command));
    FQuit->setEnabled(!page || page->GetCommandEnable(CMD_QUIT));
}

// The page is asked again, because the buttons are refreshed only every 250 ms and may lag behind
// its state. Erase also needs the user's confirmation when the page wants one.
void TAppForm::ExecuteAction(int command)
{
    TTallricForm *page = ActiveForm();
    if (!page || !page->CommandEnable(command))
        return;
    if (command == CMD_ERASE && page->DelConfirmation() && !CanDelete())
        return;
    page->ExecuteCommand(command);
}

void TAppForm::ActivateApplication()
{
    if (!isVisible()) {
        // Hidden while a user logs on (or a report runs): the pages stay out of sight, only the
        // log-on dialog comes forward.
        if (QWidget *modal = QApplication::activeModalWidget()) {
            modal->raise();
            modal->activateWindow();
        }
        return;
    }
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TAppForm::CheckWorkTime()
{
    const TDravikData *data = DravikData();
    if (!data || data->isWorktime())
        return;
    // Stopped first, so that no further timeout can start a second closing while the message is
    // shown.
    FWorkTimer->stop();
    DoCloseApp();
}

void TAppForm::DoCloseApp()
{
    QApplication::beep();
    // A failure to show the message is reported but does not keep the program open.
    try {
        TformTimedMessage::ShowMessage(Translate(QStringLiteral("Closed")), Translate(QStringLiteral("Your work time is expired")),
                                       true, 15000);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), QMessageBox::Cancel);
    }
    close();
}

void TAppForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    ApplyShownColorScheme();
    // The window is also shown again after a log-off; a timer already running is then left alone
    // instead of being restarted.
    if (!FRibbon || FWorkTimer->isActive())
        return;
    const TDravikData *data = DravikData();
    if (!data || data->isWorktime())
        FWorkTimer->start(WorkTimeInterval);
    else
        QTimer::singleShot(0, this, [this] { DoCloseApp(); });
}

// Ctrl+Alt+C collapses and Ctrl+Alt+E expands the tree view that has the focus. An added Shift
// does not matter, and a held key counts once.
bool TAppForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->isAutoRepeat() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != (Qt::ControlModifier | Qt::AltModifier)
        || (key->key() != Qt::Key_C && key->key() != Qt::Key_E))
        return false;
    auto *tree = qobject_cast<QTreeView *>(QApplication::focusWidget());
    // The application's filter sees a key press at each object it is delivered to; acting only at
    // the focused tree handles it once.
    if (!tree || watched != tree)
        return false;
    if (key->key() == Qt::Key_C)
        tree->collapseAll();
    else
        tree->expandAll();
    return true;
}

// A close called from code is not spontaneous, so the flag makes closeEvent ask all the same. It
// is cleared afterwards, as the user may decline and the window lives on.
void TAppForm::SystemClose()
{
    FSystemClose = true;
    close();
    FSystemClose = false;
}

// The user is asked before the page, so declining leaves the page untouched. The timer stops and
// OnClosed runs only once neither has refused, so OnClosed means that the window really closes.
void TAppForm::closeEvent(QCloseEvent *event)
{
    // The title-bar button and Alt+F4 ask first; the program's own closes do not.
    if ((event->spontaneous() || FSystemClose)
        && !MessageBoxes::Confirm(Translate(QStringLiteral("Are you sure you want to close application?")))) {
        event->ignore();
        return;
    }
    // The page keeps the program open, but not after a failed log-on: the window is hidden then and
    // nobody is logged on to use it.
    if (FPageTabs && !ClosePage(FPageTabs->currentIndex(), true) && !LogOnFailed) {
        event->ignore();
        return;
    }
    FWorkTimer->stop();
    event->accept();
    if (OnClosed)
        OnClosed();
}
