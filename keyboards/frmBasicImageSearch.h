#pragma once
#include "core/FormTallricPage.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QList>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QBoxLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSplitter;
class TDbImageGroupItem;
class TDamageNote;
class TDbImageItem;
class TFrameImageGroups;
class TPluginData;

// The cards of a key-image library: one record per picture, holding the picture's ID, name and
// group ID as they were last written to the card.
class TImageCardModel final : public QAbstractListModel {
public:
    enum Roles { PictureIdRole = Qt::UserRole + 1, NameRole, GroupIdRole, GroupNameRole };
    struct TRecord {
        int PictureId = 0;
        QString Name;
        int GroupId = 0;
    };

    explicit TImageCardModel(TPluginData &data, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void Fill();
    int Append(const TDbImageItem &picture);
    void Rewrite(int record, const TDbImageItem &picture);
    void Remove(int record);
    const TRecord &Record(int record) const { return FRecords.at(size_t(record)); }
    // The picture of a record, none when the library has no picture of its ID.
    TDbImageItem *Picture(int record) const;
    // The name of the group with that ID; empty when none has it.
    QString GroupName(int groupId) const;

private:
    static TRecord RecordOf(const TDbImageItem &picture);

    TPluginData &FData;
    std::vector<TRecord> FRecords;
};

// The rows of a card that carry a filter button (the picture row has no caption, the ID row is
// hidden).
enum class TCardRow { Group, Name };

// Which cards show and in what order: the pictures of a set of groups and of a name part, or those
// whose row shows a text chosen from its filter button (both without regard to case), sorted by
// name or by group name.
class TImageCardFilter final : public QSortFilterProxyModel {
public:
    enum class TSortBy { None, Name, Group };
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // Replaces every condition, the filter buttons' choices too.
    void SetConditions(std::optional<QSet<int>> groupIds, const QString &namePart);
    // A filter button's choice: only cards whose row shows that text; it replaces the row's other
    // conditions. None: the row no longer filters.
    void SetRowValue(TCardRow row, std::optional<QString> shownText);
    std::optional<QString> RowValue(TCardRow row) const;
    bool RowFiltered(TCardRow row) const;
    void SetSort(TSortBy by, bool descending);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    std::optional<QSet<int>> FGroupIds;
    QString FNamePart;
    std::optional<QString> FGroupValue, FNameValue;
    TSortBy FSortBy = TSortBy::None;
};

// Draws a card: a caption column with the filter buttons of the group and name rows beside the
// group's name, the picture in its cell and the picture's name.
class TImageCardDelegate final : public QStyledItemDelegate {
public:
    static constexpr int CardWidth = 70;
    static constexpr int CaptionWidth = 20;
    static constexpr int CardBorder = 2;
    static constexpr int PictureCell = CardWidth - CaptionWidth - 2 * CardBorder;   // 46

    TImageCardDelegate(TImageCardModel &model, QObject *parent = nullptr) : QStyledItemDelegate(parent), FModel(model) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where a picture goes in its cell: shrunk with its proportions kept when it is larger,
    // else at its own size; centred either way.
    static QRect PictureRect(const QRect &cell, const QSize &picture);
    // The filter button of a row, in the caption column of the card drawn in `card`.
    static QRect FilterButtonRect(const QRect &card, int lineHeight, TCardRow row);

private:
    TImageCardModel &FModel;
};

// The card view; a window that drags cards starts the drag itself. A press on a card's filter
// button goes to OnFilterButton (with the button's rectangle on the screen) and neither selects
// nor drags.
class TImageCardView final : public QListView {
public:
    using QListView::QListView;
    std::function<void()> OnStartDrag;
    std::function<void(TCardRow row, const QRect &button)> OnFilterButton;
    std::function<QString(TCardRow row)> FilterButtonTip;
    // The row whose filter button lies under a point of the viewport.
    std::optional<TCardRow> FilterButtonAt(const QPoint &pos) const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    bool FButtonPressed = false;
};

// The library browser the picture windows build on: the group tree beside the picture cards, a
// search box, sorting by name or group.
class TFormBasicImage : public TFormTallricPage {
public:
    // Loads the library from the database (a name or folder); a failure leaves the form disabled.
    explicit TFormBasicImage(QWidget *owner = nullptr, const QString &databaseName = QStringLiteral("DRAVIK"));
    ~TFormBasicImage() override;

    TPluginData &PluginData() { return *FPluginData; }
    bool HasErrors() const { return FHasErrors; }
    TDbImageGroupItem *FilterGroup = nullptr;

    virtual void OnSelectGroup(TFrameImageGroups &sender, TDbImageGroupItem *group);
    void OnDeleteGroup(TFrameImageGroups &sender, int groupId);

    void FillCardView();
    // Names the library's pictures that can not be read, once, above the cards (hidden when
    // every picture reads); they show as empty cards.
    void ShowDamagedPictures();
    void AddItemToGrid(const TDbImageItem &picture);
    void SaveImageItemToCardView(int recordIndex, const TDbImageItem &picture);
    TDbImageItem *GetImageItem(int recordIndex) const;
    TDbImageItem *GetFocusedImageItem() const;
    // The record of the focused card; -1 for none.
    int FocusedRecord() const;
    // The records of the selected cards in record order.
    QList<int> SelectedRecords() const;
    // Selects and focuses the card of a record when the filter shows it; false (and nothing
    // changed) otherwise.
    bool FocusRecord(int recordIndex);
    void MakeFilter(bool withSearch);
    void ResortImages();
    // The search button: opens a closed search box, else filters by the typed name.
    void Search();
    void Seek() override { Search(); }

    // The picture IDs of the cards shown, in their order.
    QList<int> ShownPictureIds() const;
    // The filter as the user reads it (empty without conditions).
    QString FilterText() const;
    // The texts a row's filter button offers: each text the row shows on some card once (without
    // regard to case), sorted; an empty text (the blanks) first.
    QStringList RowFilterValues(TCardRow row) const;
    // A filter button's choice (none: "(All)"); the other row's conditions stay.
    void SetRowFilter(TCardRow row, std::optional<QString> shownText);
    // Pops up the list of a row's filter button below `button` (screen coordinates).
    void ShowRowFilter(TCardRow row, const QRect &button);
    // The list last popped up, while it exists.
    QListWidget *RowFilterList() const;

    TFrameImageGroups *FrameGroups = nullptr;
    TImageCardView *cxImageCardView = nullptr;
    QLineEdit *EditSearch = nullptr;
    QPushButton *ButtonSearch = nullptr;
    QRadioButton *RadioSortByName = nullptr;
    QRadioButton *RadioSortByGroup = nullptr;
    QCheckBox *CheckDescending = nullptr;
    QSplitter *SearchSplitter = nullptr;
    // The empty column at the right of the search box, for the buttons of a window built on it.
    QBoxLayout *SearchBoxSide = nullptr;
    TImageCardModel *CardModel = nullptr;
    TImageCardFilter *CardFilter = nullptr;
    TDamageNote *DamageNote = nullptr;

private:
    bool SearchBoxOpen() const;
    // The conditions as the filter buttons' tips read them, one per row (empty: none).
    QString RowConditionText(TCardRow row) const;

    std::unique_ptr<TPluginData> FPluginData;
    bool FHasErrors = false;
    QString FConditionText[2];
    QPointer<QListWidget> FRowFilterList;
};
