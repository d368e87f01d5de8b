#pragma once
#include "clients/Client.h"
#include "core/FormWithFrameFilters.h"

#include <QString>
#include <cstdint>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class TDamageNote;
class QListView;
class QMenu;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;
class TClientDataFilter;
class TClientFilter;
class TClientEditor;
class TFrameClientPosFilter;
class TGridView;

// The value index of the card view's photo row.
constexpr int ClientPhotoTag = -1;

// The grid source of the client pages over a client list: dates in the program's short form (nothing for
// none), deleted clients in maroon, and card numbers masked unless ShowCardIds.
class TClientListSource : public TClientDataSource {
public:
    using TClientDataSource::TClientDataSource;
    bool ShowCardIds = false;
    TClient *ClientOfRow(int row) const;
    int RowOfClient(const TClient *client) const;
    // The value index a column shows, and the first column showing a value index (-1: none).
    int ColumnTag(int column) const;
    int ColumnOfTag(int tag) const;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};

// What the client list pages share: the list ("List", a grid with a count footer) and the card
// view ("Thumbnail") over one client list, the focused client's photo, the mailing-list tree,
// Change, Preview, Print, the navigation and the grid menu ("Show visits", "Edit").
class TExCustomClientsView : public TFormWithFrameFilters {
public:
    explicit TExCustomClientsView(QWidget *owner = nullptr);
    ~TExCustomClientsView() override;

    void AfterConstruction() override;
    void Change() override;
    void Preview() override;
    void Print() override;
    // The list or the thumbnail view, whichever is shown.
    QAbstractItemView *MainGrid() const override;
    void Navigate(int direction) override;
    bool GetCommandEnable(int command) const override;

    TClientList &ClientList() const { return *FList; }
    // The client of the current row or card of the active view; null when none.
    TClient *FocusedClient() const;
    // Makes the client current in both views; nothing when it is not shown.
    void FocusClient(const TClient *client);
    // The first row shown becomes current when none is.
    void FocusFirstClient();
    // The mailing-list conditions of the tree: a checked list into `selected`, an unchecked one
    // into `unselected`, a grey one into neither.
    void GetMailMasks(std::uint64_t &selected, std::uint64_t &unselected) const;
    // The card view takes over the list view's sorting when it changed.
    void SyncCardView();
    void ShowFocusedPhoto();
    // Opens the client in the shared editor; after OK its object is read again.
    void ChangeClient(TClient *client);
    // The shared client editor, taken on first use and given back when the page goes.
    TClientEditor &Editor();
    TClientEditor *EditorIfTaken() const { return FEditor; }
    // Whether the user's group may change clients: only then are card numbers shown.
    bool MayChangeClients() const;
    // Add, Change, Erase, the navigation, Seek, Preview, Print and Exit: a page that edits clients.
    static TCommandSet EditingPageCommands();

    TGridView *ListView() const { return FListView; }
    QListView *CardView() const { return FCardView; }
    QTabWidget *ViewTabs() const { return FViewTabs; }
    QTreeWidget *MailTree() const { return FMailTree; }
    QLabel *PhotoBox() const { return FPhotoBox; }
    TDamageNote *PhotoDamage() const { return FPhotoDamage; }
    QRadioButton *FirstPhotoButton() const { return FFirstPhoto; }
    QRadioButton *LastPhotoButton() const { return FLastPhoto; }
    QMenu *GridMenu() const { return FGridMenu; }
    TClientListSource &ListSource() const { return *ClientListDataSource; }
    TClientListSource &CardSource() const { return *ClientTumbDataSource; }
    bool CardViewActive() const;

    bool SortingChanged = false;

protected:
    // The list the page shows, from the page's constructor: the two data sources and the columns
    // (with "Card ID", or with a second "Visits count" of the visits in a period, when asked).
    void SetClientList(TClientList &list, bool withCardId, bool withVisitsInRange = false);
    // The right panel, below the mailing-list tree: where a page adds its own controls.
    QVBoxLayout *RightPanelLayout() const { return FRightLayout; }
    // A check changed in the mailing-list tree.
    virtual void MailTreeChanged() {}
    // The tree's masks into `filter`; the list selected with it when a mask has a bit, else
    // without a filter.
    void SelectByMailMasks(TClientFilter &filter);
    void PrintClient(bool toPrinter);

    std::unique_ptr<TClientListSource> ClientListDataSource, ClientTumbDataSource;
    bool FEditing = false;

private:
    void SetColumns(TClientListSource &source, bool withCardId, bool withVisitsInRange);
    void ShowGridMenu(const QPoint &at, QWidget *view);

    TClientList *FList = nullptr;
    TGridView *FListView = nullptr;
    QListView *FCardView = nullptr;
    QTabWidget *FViewTabs = nullptr;
    QTreeWidget *FMailTree = nullptr;
    QLabel *FPhotoBox = nullptr;
    TDamageNote *FPhotoDamage = nullptr;   // in the photo's place when it does not read
    QRadioButton *FFirstPhoto = nullptr, *FLastPhoto = nullptr;
    QVBoxLayout *FRightLayout = nullptr;
    QMenu *FGridMenu = nullptr;
    QAction *FShowVisitsAction = nullptr, *FEditAction = nullptr;
    QObject *FMarkCursor = nullptr;
    TClientEditor *FEditor = nullptr;
};

// Page 33, "Clients": every client of the client database; add, change and erase clients, find
// one by its card, filter by station, name, mailing lists and the deleted mark.
class TExClientsView : public TExCustomClientsView {
public:
    explicit TExClientsView(QWidget *owner = nullptr);
    ~TExClientsView() override;
    static TTallricForm *Create(QWidget *owner) { return new TExClientsView(owner); }

    void AfterConstruction() override;
    void OpenView() override;
    void CloseView() override;
    void Add() override;
    void Delete() override;
    void Seek() override;
    void OnCardEnter(const QString &cardText) override;
    bool GetCommandEnable(int command) const override;
    TCommandSet AccessibleCommands() const override;

    // A new private person (true) or organisation; focused after OK.
    void AddClient(bool privatePerson);
    // The mailing lists, the "Show deleted" box and the frames into the client filter, then the
    // list selected with it.
    void ApplyFilter();
    TClientDataFilter &ClientFilter() const;

    TFrameClientPosFilter *PosFilterFrame() const { return FPosFrame; }
    QCheckBox *ShowDeletedBox() const { return FShowDeleted; }
    QLineEdit *NameEdit() const { return FNameEdit; }
    QToolButton *ClearNameButton() const { return FClearName; }
    QMenu *AddMenu() const { return FAddMenu; }

protected:
    std::unique_ptr<TCustomFilterController> GetFilterControllerClass() override;
    void RegisterFilters(TCustomFilterController &controller) override;
    void DoApplyFilter(TtrDataFilter &filter) override;
    void MailTreeChanged() override;

private:
    TFrameClientPosFilter *FPosFrame = nullptr;
    QCheckBox *FShowDeleted = nullptr;
    QLineEdit *FNameEdit = nullptr;
    QToolButton *FClearName = nullptr;
    QMenu *FAddMenu = nullptr;
    QIcon SavedSeekIcon;
    QString SavedSeekCaption;
    bool FShown = false;
};
