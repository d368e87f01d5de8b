#pragma once
#include <QList>
#include <QPixmap>
#include <QWidget>
#include <functional>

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

    // The ribbon buttons Add, Change, Erase, Preview, Print and Seek, handed over at each opening.
    virtual QAction *GetAddButton() const { return FAddBtn; }
    virtual QAction *GetChgButton() const { return FChgBtn; }
    virtual QAction *GetDelButton() const { return FDelBtn; }
    virtual QAction *GetPvwButton() const { return FPvwBtn; }
    virtual QAction *GetPrnButton() const { return FPrnBtn; }
    virtual QAction *GetSeeButton() const { return FSeeBtn; }
    virtual void SetAddButton(QAction *button) { FAddBtn = button; }
    virtual void SetChgButton(QAction *button) { FChgBtn = button; }
    virtual void SetDelButton(QAction *button) { FDelBtn = button; }
    virtual void SetPvwButton(QAction *button) { FPvwBtn = button; }
    virtual void SetPrnButton(QAction *button) { FPrnBtn = button; }
    virtual void SetSeeButton(QAction *button) { FSeeBtn = button; }

    virtual bool GetAddEnable() const { return FAddEnable; }
    virtual bool GetChangeEnable() const { return FChangeEnable; }
    virtual bool GetEraseEnable() const { return FEraseEnable; }
    virtual bool GetPreviewEnable() const { return FPreviewEnable; }
    virtual bool GetPrintEnable() const { return FPrintEnable; }
    virtual bool GetSeekEnable() const { return FSeekEnable; }
    virtual bool GetQuitEnable() const { return FQuitEnable; }
    virtual void SetAddEnable(bool value) { FAddEnable = value; }
    virtual void SetChangeEnable(bool value) { FChangeEnable = value; }
    virtual void SetEraseEnable(bool value) { FEraseEnable = value; }
    virtual void SetPreviewEnable(bool value) { FPreviewEnable = value; }
    virtual void SetPrintEnable(bool value) { FPrintEnable = value; }
    virtual void SetSeekEnable(bool value) { FSeekEnable = value; }
    virtual void SetQuitEnable(bool value) { FQuitEnable = value; }

    // The panel's size changed. True: the page sizes itself (a page inside the program fills its
    // panel through the layout); false: the page takes 0,0,width,height.
    virtual bool OnResizePage(int width, int height);
    virtual bool DoCommandEnable(int command) const;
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
    // The commands the page offers (1 to 11), and those a user group's rights may switch off.
    virtual TCommandSet AccessibleCommands() const { return 4094; }
    virtual TCommandSet ConfigurableCommands() const { return 14; }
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
    void DisableCommands(TCommandSet commands);
    TCommandSet AccessibleCommandSet() const;
    // Pops `menu` up under a tool button of `action`, under a control, or at the page's top left.
    void PopupMenu(QAction *action, QMenu *menu);
    void PopupMenu(QWidget *control, QMenu *menu);
    // Asks the page panel for a multi seek into `list`; false without a panel or when nothing
    // was chosen.
    bool SelectProductList(QList<TProductInfo *> &list, bool includeNotLinked);
    // The page's panel, when it has one.
    TPagePanel *PagePanel() const;

    // The panel's resize notice.
    void PageResized(int width, int height);

protected:
    TMenuMode FMenuMode = mmAdd;

private:
    QAction *FAddBtn = nullptr, *FChgBtn = nullptr, *FDelBtn = nullptr;
    QAction *FSeeBtn = nullptr, *FPvwBtn = nullptr, *FPrnBtn = nullptr;
    bool FDelConfirmation = false;
    bool FAddEnable = true, FChangeEnable = true, FEraseEnable = true;
    bool FSeekEnable = false, FPreviewEnable = true, FPrintEnable = true, FQuitEnable = true;
    TCommandSet FDisabledCommands = 0;   // taken from AccessibleCommands when asked
};

// The panel inside each page tab: it paints a tiled background, tells its page its size and
// passes the page's seek requests to the main window.
class TPagePanel : public QWidget {
public:
    explicit TPagePanel(QWidget *parent = nullptr);

    const QPixmap &BackImage() const { return FBackImage; }
    void SetBackImage(const QPixmap &image);

    // The page shown in the panel, or none.
    TTallricForm *Page() const;

    // A multi seek (mode 1, or 2 to offer products not linked to the menu planner) into a
    // QList<TProductInfo *>, or a single seek (mode 0) on the main window's product record; true
    // when the user chose. Without a handler the answer is false.
    std::function<bool(void *request, int mode)> OnSeekProduct;
    std::function<bool(void *request, int mode)> OnSeekClient;
    bool SeekProduct(void *request, int mode) { return OnSeekProduct ? OnSeekProduct(request, mode) : false; }
    bool SeekClient(void *request, int mode) { return OnSeekClient ? OnSeekClient(request, mode) : false; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPixmap FBackImage;
};
