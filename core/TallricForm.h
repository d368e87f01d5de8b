#pragma once
#include <QList>
#include <QPixmap>
#include <QWidget>
#include <array>
#include <functional>
#include <initializer_list>

class QAbstractItemView;
class QAction;
class QMenu;
class QToolBar;
class TProductInfo;

// Page commands: the ribbon's shared actions carry these numbers. A set of commands is a 32-bit
// word, bit n standing for command n.
enum TPageCommand : int {
    CMD_MIN = 0,
    CMD_ADD = 1,
    CMD_CHANGE = 2,
    CMD_ERASE = 3,
    CMD_FIRST = 4,
    CMD_PRIOR = 5,
    CMD_NEXT = 6,
    CMD_LAST = 7,
    CMD_SEEK = 8,
    CMD_PREVIEW = 9,
    CMD_PRINT = 10,
    CMD_QUIT = 11,
    CMD_FORM = 12,
    CMD_MAX = 31,
};
using TCommandSet = quint32;
constexpr TCommandSet CommandBit(int command) { return command >= 0 && command <= CMD_MAX ? TCommandSet(1) << command : 0; }
constexpr TCommandSet CommandSet(std::initializer_list<int> commands)
{
    TCommandSet set = 0;
    for (int command : commands)
        set |= CommandBit(command);
    return set;
}
// The sets pages offer, named so that a page says which commands it has in words.
constexpr TCommandSet EditCommands = CommandSet({CMD_ADD, CMD_CHANGE, CMD_ERASE});
constexpr TCommandSet NavigationCommands = CommandSet({CMD_FIRST, CMD_PRIOR, CMD_NEXT, CMD_LAST});
constexpr TCommandSet PrintCommands = CommandSet({CMD_PREVIEW, CMD_PRINT});
constexpr TCommandSet QuitCommand = CommandBit(CMD_QUIT);
// Every command of the page base, Add to Exit.
constexpr TCommandSet AllPageCommands = EditCommands | NavigationCommands | CommandBit(CMD_SEEK) | PrintCommands | QuitCommand;
// The untranslated names of the page base's commands 1 ("Add") to 11 ("Exit"); empty for others.
QString BaseCommandName(int command);

enum TNavigateType : int { NAVIGATE_TYPE_FIRST = 1, NAVIGATE_TYPE_PREV = 2, NAVIGATE_TYPE_NEXT = 3, NAVIGATE_TYPE_LAST = 4 };
enum TMenuMode { mmAdd, mmChange, mmDelete, mmPreview, mmPrint };

class TPagePanel;

// The base of every page: the page commands the ribbon calls, their enable flags, the commands
// the page offers less those the user's group may not use, the ribbon buttons the page may
// decorate, and the hooks through which the main window opens, closes, re-translates and feeds
// the page.
class TTallricForm : public QWidget {
public:
    // `owner` is the page panel of a tab (or any widget the page fills); none for a loose page.
    explicit TTallricForm(QWidget *owner = nullptr);
    ~TTallricForm() override;

    // Runs once the page and all its descendants' parts exist; the page table calls it after
    // making a page. The layout-keeping pages restore their layout here.
    virtual void AfterConstruction() {}

    virtual bool GetDelConfirmation() const { return FDelConfirmation; }
    virtual void SetDelConfirmation(bool value) { FDelConfirmation = value; }
    bool DelConfirmation() const { return GetDelConfirmation(); }

    // The ribbon buttons a page may decorate (Add, Change, Erase, Seek, Preview, Print), handed
    // over at each opening; none for any other command.
    virtual QAction *GetCommandButton(int command) const;
    virtual void SetCommandButton(int command, QAction *button);
    // The page's own enable flag of a command (Add, Change, Erase, Seek, Preview, Print, Quit; Seek
    // is off at first, the others on). DoCommandEnable asks it; a page whose commands depend on
    // its state overrides it.
    virtual bool GetCommandEnable(int command) const;
    virtual void SetCommandEnable(int command, bool value);

    // The panel's size changed. True: the page sizes itself (a page inside the program fills its
    // panel through the layout); false: the page takes 0,0,width,height.
    virtual bool OnResizePage(int width, int height);
    virtual bool DoCommandEnable(int command) const;
    // First, Prior, Next and Last move the current row of the page's main grid; a page without
    // one (MainGrid answers none) cannot navigate. A page navigates otherwise by overriding both.
    virtual bool CanNavigate(int direction) const;
    virtual void Add() {}
    virtual void Change() {}
    virtual void Delete() {}
    virtual void Preview() {}
    virtual void Print() {}
    virtual void Navigate(int direction);
    virtual void Seek() {}
    // Each time the page becomes the shown page of its tab, and when it stops being shown.
    virtual void OpenView() {}
    virtual void CloseView() {}
    virtual void OnCardEnter(const QString &cardText);
    virtual void OnBarcode(const QString &code, double quantity);
    // A command-line report run asks the report pages to print report `reportID` for period
    // `periodID` in `printMode`; true when it was printed. Other pages print nothing.
    virtual bool PrintBatchReport(int reportID, int periodID, int printMode);
    // The page's own tool bars, which the main window merges into the ribbon while it is shown.
    virtual QList<QToolBar *> BarManager() const { return {}; }
    // The grid that shows the page's objects, which the ribbon's navigation moves through; none
    // for a page without a list.
    virtual QAbstractItemView *MainGrid() const { return nullptr; }
    // The commands the page offers (1 to 11), and those a user group's rights may switch off.
    virtual TCommandSet AccessibleCommands() const { return AllPageCommands; }
    virtual TCommandSet ConfigurableCommands() const { return EditCommands; }
    virtual QString CommandName(int command) const;
    virtual void ExecuteCommand(int command);
    virtual void SkinChanging(const QString &skinName);
    virtual void SkinChanged(const QString &skinName);
    virtual void LanguageChanged(int languageIndex);
    virtual bool FormCanClose() { return true; }

    // Whether the command may run now: offered and not disabled for the group (unless forced),
    // and enabled by the page. Numbers above 31 are never offered.
    bool CommandEnable(int command, bool force = false) const;
    // Takes the group's disabled commands away from the offered ones.
    virtual void DisableCommands(TCommandSet commands);
    TCommandSet AccessibleCommandSet() const;
    // Pops `menu` up under a tool button of `action`, under a control, or at the page's top left.
    void PopupMenu(QAction *action, QMenu *menu);
    void PopupMenu(QWidget *control, QMenu *menu);
    // A multi seek into `list`, asked of the page's panel; false for a page without a panel, a
    // panel nobody answers, or when nothing was chosen.
    bool SelectProductList(QList<TProductInfo *> &list, bool includeNotLinked);
    // The page's panel, when it has one.
    TPagePanel *PagePanel() const;

    // The page's name for what is kept per page (its section of the user's settings file): its
    // class name in the page table, which the table gives every page it makes; else the object
    // name, else the meta-object's class name.
    QString FormName() const;
    void SetFormName(const QString &name) { FFormName = name; }
    // A value of the user's settings file in the page's section (nothing without the file).
    bool StoreFormVariable(const QString &item, const QString &value) const;
    QString LoadFormVariable(const QString &item) const;

    // The panel's resize notice.
    void PageResized(int width, int height);

protected:
    TMenuMode FMenuMode = mmAdd;

private:
    static bool HasButton(int command);
    static bool HasEnableFlag(int command);

    std::array<QAction *, CMD_QUIT + 1> FButtons{};   // by command
    std::array<bool, CMD_QUIT + 1> FEnable{};         // by command
    bool FDelConfirmation = false;
    TCommandSet FDisabledCommands = 0;   // taken from AccessibleCommands when asked
    QString FFormName;
};

// A page's seek request: `wParam` the record or list to fill, `lParam` its kind
// (plugin-api/TallricPage.h, TALLRIC_SEEK_*); true when the user chose.
using TPageSeekEvent = std::function<bool(quintptr wParam, qintptr lParam)>;

// The panel inside each page tab: it paints a tiled background, tells its page its size, and
// passes the page's seek requests to whoever answers them (the main window).
class TPagePanel : public QWidget {
public:
    explicit TPagePanel(QWidget *parent = nullptr);

    TPageSeekEvent OnSeekProduct, OnSeekClient;
    // A page's request; false without an event.
    bool SeekProduct(quintptr wParam, qintptr lParam) const { return OnSeekProduct && OnSeekProduct(wParam, lParam); }
    bool SeekClient(quintptr wParam, qintptr lParam) const { return OnSeekClient && OnSeekClient(wParam, lParam); }

    const QPixmap &BackImage() const { return FBackImage; }
    void SetBackImage(const QPixmap &image);

    // The page shown in the panel, or none.
    TTallricForm *Page() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPixmap FBackImage;
};

// The main window's answer to a page's product seek, through the product seek service: a single
// seek fills the TProductDef record at `wParam` (lParam TALLRIC_SEEK_SINGLE), a multi seek the
// QList<TProductInfo *> at `wParam`. False without the service or when nothing was chosen; the
// record is then untouched.
bool PagePanelSeekProduct(quintptr wParam, qintptr lParam);
