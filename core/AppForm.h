#pragma once
#include "core/Services.h"

#include <QMainWindow>
#include <QDate>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class TNavBar;
class TPagePanel;
class TRibbon;
class TTallricForm;
class TTallricPages;
class TAppMessageLink;
class TLoadingForm;
class TAddOnList;
class QMenu;

// The parameters of a command-line report run.
struct TReportBatchParams {
    int ReportID = 0;
    int PeriodID = 0;
    int PrintMode = 0;
};

// The main window: navigation bar on the left, the ribbon with the shared page commands on top
// and the page tabs below it. Made hidden; its start message logs the user on and shows it (or
// runs a command-line report and closes). It checks the working time every 10 seconds and closes
// when it is over; a second copy of the program can ask it to come forward. Card texts and other
// programs' product-edit requests arrive through the local message link, scans through the
// bar-code reader.
class TAppForm : public QMainWindow {
public:
    explicit TAppForm(QWidget *parent = nullptr);
    ~TAppForm() override;

    // Brings the window forward (restored when minimised), for a second copy that gives way; while
    // it is hidden for a log-on only the log-on dialog comes forward.
    void ActivateApplication();
    // The working-time check; tests shorten it. 10000 ms in the program.
    static int WorkTimeInterval;

    // Opens the page of `pageID` and answers it; none when nothing was opened (no page class,
    // the page already shown in a tab, which is then activated, the active page refusing to
    // close, or a failed creation). `newTab` (Ctrl with a navigation link) opens it beside the
    // others unless the page class keeps to one tab.
    TTallricForm *CreatePage(int pageID, bool newTab);
    // The page of the active tab, or none.
    TTallricForm *ActiveForm() const;
    // Closes the tab at `index` through its close button; the last tab never closes, nor one
    // whose page refuses. True when it closed.
    bool CloseTab(int index);
    // The monitor of switch Screen, when it names one of the monitors; else -1 (the primary).
    static int MonitorOf(const QStringList &arguments);
    // The page ID given with switch Page (0 when absent or not a number), opened after log-on.
    static int StartPageOf(const QStringList &arguments);
    // The start message with these arguments (the program's own otherwise): keeps the designed
    // navigation bar in the data module, logs on, refreshes the bar, opens the start page and
    // restores the window's stored properties. Runs once; the message posted at creation is then
    // dropped.
    void StartApp(const QStringList &arguments);
    void OnStartApp();
    // The log-on sequence of the start and of "Log off": hides the window, reads the switches, logs
    // a user on (command-line name and password, the login name, the log-on dialog), loads the
    // user group's bar and pages, then shows the window or runs the report and closes. False
    // when nobody logged on (the window closes).
    bool LogoffExecute();
    // The "Log off" action: the pages of the user who leaves are closed first (each may refuse,
    // which keeps that user logged on), so the next user sees only what his rights open; then the
    // log-on sequence, and the start page for the new user.
    bool LogOff();
    // Fills the navigation bar from the user group's stream; false (bar left as far as it got)
    // when the stream is damaged. An empty stream, or one that is no layout, keeps the bar.
    // `pageDefinitions`, when given, go to the page dispatcher whatever became of the bar.
    bool LoadExplorerBar(const QByteArray &navBarStream, const QByteArray &pageDefinitions = {});
    // Drops items 75 and 76 when concepts are not in use, names page data after their items and
    // removes the groups left empty.
    void UpdateExplorerBar();
    // The bar's captions in the current language.
    void TranslateExplorerBar();
    // Command-line report runs: open the report catalogue (69) or the report books (74) and ask
    // the page to print. False when the page did not open or printed nothing.
    bool PrintReport(const TReportBatchParams &params);
    bool PrintReportGroup(const TReportBatchParams &params);
    // A card text (at most one card slot): the data module's card receiver first, else the
    // active page.
    void CardEntered(const QString &cardText);
    // Another program asks to edit a product; true when it was changed. The product editor of
    // the service registry edits it; without one the request is logged and answers "not changed".
    bool EditProductRequest(int productNumber);
    // The loading bar of the data loaders' progress (Services().LoadingProgress), made on first
    // use and hidden when a load ends.
    TLoadingForm *LoadingForm() const { return FLoadingForm.get(); }
    // The program became the active application: the card readers are told ("CARDENORDIS").
    void AppActivate();
    // A scan: the active page gets it.
    void OnScanner(const QString &code, double quantity);
    // Installs the pages of every library of the plug-in folder into the bar.
    void InstallPlugInPages();
    // Posts the start message for these arguments (the program's start does; tests call StartApp).
    void PostStartMessage(const QStringList &arguments);
    // Receives card texts and product-edit requests from this user's programs on a socket in
    // `folder` (empty: the user's runtime folder). False (logged) when the link cannot be made.
    bool ListenForMessages(const QString &folder = {});
    // The local message link, while the window has one.
    TAppMessageLink *MessageLink() const { return FMessageLink.get(); }
    // Called when the window has closed (the program's start ends its loop).
    std::function<void()> OnClosed;
    // A close asked for by the window system (title-bar button, Alt+F4): confirmed first.
    void SystemClose();
    // Enables the shared actions after the active page.
    void UpdateActions();

    int StartPage = 0;
    bool OnlyReport = false;       // this run prints a report and ends
    bool PrintGroup = false;       // ... a report book
    TReportBatchParams ReportParams;
    bool FileAccess = false;       // the user logged on (the add-ons may reach files)
    // Whether the product seek may add and change products (the products page's group rights).
    bool SeekCanAddProducts = true, SeekCanChangeProducts = true;
    // Set when nobody logged on at the start or after a log-off; the window has closed.
    bool LogOnFailed = false;
    // ... because the command line's user name and password were refused.
    bool LogOnRefused = false;
    TNavBar *NavBar() const { return FNavBar; }
    TRibbon *Ribbon() const { return FRibbon; }
    QTabWidget *PageTabs() const { return FPageTabs; }
    // The button with the list of tabs to go to.
    QToolButton *TabList() const { return FTabList; }
    // The shared action of a page command (1 Add .. 10 Print), or none.
    QAction *CommandAction(int command) const;
    QAction *QuitAction() const { return FQuit; }

    // The application menu: the menu add-ons first, then "Setup printer", "Archive data", "Log off"
    // and "Quit".
    QMenu *ApplicationMenu() const { return FAppMenu; }
    // The add-on libraries of the plug-in folder, loaded at creation.
    TAddOnList *AddOnList() const { return FAddOnList.get(); }
    // Menu add-ons are enabled only after a log-on (not for runs without one).
    void UpdateMenu();
    // Every open page is told before and after; the palette, the status bar and the process
    // globals take the skin ("Office2010Blue", "Office2010Black", "Office2010Silver").
    void SetColorScheme(const QString &skinName);
    QString SkinName() const { return FSkinName; }
    // The colour-scheme buttons ("Blue", "Black", "Silver") and the language buttons.
    QList<QAction *> ColorSchemeButtons() const { return FSchemeButtons; }
    QList<QAction *> LanguageButtons() const { return FLanguageButtons; }
    // Sets the dictionary's language (an index of its languages) and re-translates the open pages,
    // the window and the tab captions; an error of a page restores the previous language and
    // passes on.
    void SwitchLanguage(int languageIndex);
    // Marks every file of the archive folders of the days between the two dates (either order)
    // read-only; days without a folder are skipped. The number of files marked.
    int ArchiveData(QDate fromDate, QDate toDate);
    // The help actions ("WebBrowse", "Support", "MailTo", "Help", "MoreHelp", "About",
    // "PrinterSetup", "ArchiveData") by name, or none.
    QAction *HelpAction(const QString &name) const;
    // The help button's action: "MoreHelp" with manuals, else "Help".
    QAction *HelpButtonAction() const;
    // The manuals menu the help button pops up.
    QMenu *ManualsMenu() const { return FManualsMenu; }
    // Fills the manuals menu from the manuals list and picks the help button's action.
    void UpdateHelpMenu();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Ctrl+Alt+C / Ctrl+Alt+E on a focused tree of rows collapse / expand all of them.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CheckWorkTime();
    void BuildRibbon();
    void BuildDefaultNavBar();
    void ExecuteAction(int command);
    void DoCloseApp();
    // Opens page `pageID` in the current tab and asks it to print the report run's report.
    bool PrintOnPage(int pageID, const TReportBatchParams &params);
    void StoreWindowProperties();
    void RestoreWindowProperties();
    int NewTab();
    // The close buttons and the list of tabs, shown while there are several tabs.
    void ShowTabControls();
    void OpenPage(int index);
    bool ClosePage(int index, bool freePage);
    // Closes and frees the page of every tab, the last tab first; the first tab stays, empty.
    // False, with the tabs left as far as they got, when a page refuses.
    bool CloseAllPages();
    void TabChanged(int index);
    int TabPageID(int index) const;
    TPagePanel *TabPanel(int index) const;

    QTimer *FWorkTimer;
    std::unique_ptr<TTallricPages> FPages;   // the page dispatcher, for as long as the window lives
    TNavBar *FNavBar = nullptr;
    TRibbon *FRibbon = nullptr;
    QTabWidget *FPageTabs = nullptr;
    QToolButton *FTabList = nullptr;
    QAction *FActions[11] = {};
    QAction *FQuit = nullptr;
    QList<QToolBar *> FMergedBars;
    std::unique_ptr<TAppMessageLink> FMessageLink;
    QStringList FArguments;
    class QSplitter *FSplitter = nullptr;
    QAction *FLogoff = nullptr;
    bool FScannerOpen = false;  // the window is one of the scanner's receivers
    bool FStarted = false;      // the start message ran
    bool FSystemClose = false;  // the close comes from the window system
    int FOpenTab = -1;          // the tab whose page is opened (shown)
    bool FSwitching = false;    // a tab change made by the window itself
    std::unique_ptr<TLoadingForm> FLoadingForm;
    TSubscription FDayClose, FLoadingProgress, FProductsLoaded;
    // The warning of plates with ingredients not valid here; a click lists them.
    QToolButton *FPlateWarning = nullptr;
    void UpdatePlateWarning();

    void BuildAppearanceTab();
    void BuildHelpTab();
    void BuildApplicationMenu();
    void ShowPrinterSetup();
    void AskArchiveData();
    void ApplyShownColorScheme();
    QList<TTallricForm *> OpenPages() const;
    QMenu *FAppMenu = nullptr;
    QMenu *FManualsMenu = nullptr;
    QToolButton *FHelpButton = nullptr;
    std::unique_ptr<TAddOnList> FAddOnList;
    QList<QAction *> FSchemeButtons, FLanguageButtons, FHelpActions;
    QString FSkinName;
    bool FSchemeApplied = false;   // the scheme of the button that is down was applied at showing
};

// The main window while it exists, else null.
TAppForm *AppForm();
// True when the program only exports the navigation bar's default layout ("GetOutlookBar").
extern bool TakeBar;
