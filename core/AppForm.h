#pragma once
#include <QMainWindow>
#include <QStringList>
#include <memory>

class QAction;
class QTabWidget;
class QTimer;
class QToolBar;
class TNavBar;
class TPagePanel;
class TRibbon;
class TTallricForm;
class TTallricPages;

// The main window: navigation bar on the left, the ribbon with the shared page commands on top
// and the page tabs below it. It checks the working time every 10 seconds and closes when it is
// over; a second copy of the program can ask it to come forward.
class TAppForm : public QMainWindow {
public:
    explicit TAppForm(QWidget *parent = nullptr);
    ~TAppForm() override;

    // Brings the window forward (restored when minimised), for a second copy that gives way.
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
    // The page ID given with switch Page (0 when absent or not a number), opened after log-on.
    static int StartPageOf(const QStringList &arguments);
    // Loads the logged-on user's group's navigation bar, then opens the start page.
    void StartApp(const QStringList &arguments);
    // Fills the navigation bar from the user group's stream; false (bar left as far as it got)
    // when the stream is damaged. An empty stream, or one that is no layout, keeps the bar.
    bool LoadExplorerBar(const QByteArray &navBarStream);
    // Enables the shared actions after the active page.
    void UpdateActions();

    int StartPage = 0;
    TNavBar *NavBar() const { return FNavBar; }
    TRibbon *Ribbon() const { return FRibbon; }
    QTabWidget *PageTabs() const { return FPageTabs; }
    // The shared action of a page command (1 Add .. 10 Print), or none.
    QAction *CommandAction(int command) const;
    QAction *QuitAction() const { return FQuit; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void CheckWorkTime();
    void BuildRibbon();
    void BuildDefaultNavBar();
    void UpdateExplorerBar();
    void ExecuteAction(int command);
    int NewTab();
    void OpenPage(int index);
    bool ClosePage(int index, bool freePage);
    void TabChanged(int index);
    int TabPageID(int index) const;
    TPagePanel *TabPanel(int index) const;

    QTimer *FWorkTimer;
    std::unique_ptr<TTallricPages> FPages;   // the page dispatcher, for as long as the window lives
    TNavBar *FNavBar = nullptr;
    TRibbon *FRibbon = nullptr;
    QTabWidget *FPageTabs = nullptr;
    QAction *FActions[11] = {};
    QAction *FQuit = nullptr;
    QList<QToolBar *> FMergedBars;
    int FOpenTab = -1;          // the tab whose page is opened (shown)
    bool FSwitching = false;    // a tab change made by the window itself
};

// The main window while it exists, else null.
TAppForm *AppForm();
// True when the program only exports the navigation bar's default layout ("GetOutlookBar").
extern bool TakeBar;
