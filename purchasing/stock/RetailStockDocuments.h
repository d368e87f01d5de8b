#pragma once
#include "core/DataFilters.h"
#include "core/FormWithFrameFilters.h"
#include "core/FrameCustomDataFilter.h"
#include "foundation/qDataSources.h"
#include "foundation/qGridModel.h"

#include <QDate>
#include <QList>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <functional>
#include <memory>
#include <span>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeView;
class TFramePosValidityForFilters;
class TPosList;
class TqObject;

// Which grid columns of a supplier-document page hold the values its filter reads (-1: none).
struct TRetailStockDocumentFieldIndexes {
    int StateIndex = -1;
    int PosIdIndex = -1;
    int DocumentIndex = -1;
    QList<int> SearchStringIndexes;
    int SupplierIdIndex = -1;
    int DateIndex = -1;
};

// One column of a document grid: its tag, its caption before translation, its kind and first width.
struct TRetailStockDocColumn {
    int Tag;
    const char *Caption;
    TqColumnKind Kind;
    int Width;
    bool BlankZero = false;   // a zero amount shows no text
};

// The values of one document row the filter looks at.
struct TRetailStockDocRow {
    int State = 0;
    int PosId = 0;        // below 1: the document has no station
    int SupplierId = 0;
    QDate Date;
    QString Document;
    QStringList SearchTexts;
};

// What the side panels of the supplier-document pages chose.
class TRetailStockDocFilter : public TtrDataFilter {
public:
    // The station mask covers `stations` (null: the data module's station list).
    explicit TRetailStockDocFilter(const TPosList *stations = nullptr);
    ~TRetailStockDocFilter() override;

    void Reset() override;

    TPosFilterItem &PosFilterItem() { return *FPosFilterItem; }
    const TPosFilterItem &PosFilterItem() const { return *FPosFilterItem; }
    QDate DocumentDateFrom, DocumentDateTo;   // null: no bound
    int State = -1;                           // index of the state list: 0 all, 1..4 state 0..3, -1 none
    bool ShowClosedDocuments = false;
    TSearchStringFilterItem DocumentName, SearchString;
    int SupplierId = 0;                       // 0: any supplier

    // Whether the row is shown. `filterSet`: one of the frames restricts the rows; without, only
    // the state decides. `stationListed`, when given, is the regional operations manager's rule:
    // a row of a station it refuses is never shown.
    bool Accepts(const TRetailStockDocRow &row, bool filterSet, const std::function<bool(int)> &stationListed = {}) const;
    bool StateAccepts(int state) const;

private:
    const TPosList *FStations;
    std::unique_ptr<TPosFilterItem> FPosFilterItem;
};

class TRetailStockDocFilterController : public TCustomFilterController {
public:
    explicit TRetailStockDocFilterController(const TPosList *stations = nullptr);
    TRetailStockDocFilter &DocFilter() const;
};

class TFrameRetailStockDocFilter : public TFrameCustomDataFilter {
public:
    using TFrameCustomDataFilter::TFrameCustomDataFilter;
    TRetailStockDocFilter *GetFilter() const;
    bool GetIsFilterSet() const override { return FIsFilterSet; }

protected:
    bool FIsFilterSet = false;
};

// " POS systems": the stations, each checked at first, and "None" for documents without one.
class TFrameRetailStockDocPosFilter : public TFrameRetailStockDocFilter {
public:
    explicit TFrameRetailStockDocPosFilter(QWidget *parent = nullptr, const TPosList *stations = nullptr);
    void DoUpdateFilter() override;

    TFramePosValidityForFilters *FramePosValidity1;
};

// " Filters": dates, document, search text, state, closed documents and supplier.
class TFrameRetailStockDocGeneralFilter : public TFrameRetailStockDocFilter {
public:
    explicit TFrameRetailStockDocGeneralFilter(QWidget *parent = nullptr);
    void DoUpdateFilter() override;
    // Fills the supplier list from Vendors.DB of the folder, none chosen; empty when it does not read.
    void LoadSuppliers(const QString &stockPath);
    // Empties the dates and texts, the state and supplier lists and the check box, one update.
    void ClearFilter();
    // A page may call the entries of the state list and the check box its own way.
    void SetCaptions(const QString &allEntry, const QString &showClosed);

    QDateEdit *editDateFrom, *editDateTo;
    QLineEdit *editDocument, *editSearchString;
    QComboBox *editState;
    QCheckBox *ckbShowClosedDocuments;
    QComboBox *SupplierComboBox;
    QPushButton *btnClearFilter;
};

// A page's documents; those `Closed` names are drawn in the closed style (maroon text).
class TRetailStockDocSource final : public TqDataSourceEx {
public:
    TRetailStockDocSource(TqObjectList *list, std::function<bool(const TqObject &)> closed)
        : TqDataSourceEx(list), FClosed(std::move(closed)) {}
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::function<bool(const TqObject &)> FClosed;
};

// The grid's rows as the filter lets them through; sorting is the source model's own.
class TRetailStockDocRows : public QSortFilterProxyModel {
public:
    explicit TRetailStockDocRows(QObject *parent = nullptr) : QSortFilterProxyModel(parent) {}
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // Reads the rows again through the filter.
    void Refilter() { invalidateFilter(); }

    std::function<bool(int sourceRow)> RowFilter;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};

// The base of the supplier-document list pages (deliveries, orders, supplier invoices, transfers,
// stock counts): a grid over the page's documents, the side panels " Filters" and " POS systems",
// and the row filter over the columns the page names.
class TFormRetailStockDocuments : public TFormWithFrameFilters {
public:
    // `stations` null: the data module's station list.
    explicit TFormRetailStockDocuments(QWidget *owner = nullptr, const TPosList *stations = nullptr);
    ~TFormRetailStockDocuments() override;

    // The base's, then the page's columns, then the rows filtered once.
    void AfterConstruction() override;
    QAbstractItemView *MainGrid() const override;
    // The captions of the columns again, in the new language.
    void LanguageChanged(int languageIndex) override;

    TFrameRetailStockDocPosFilter *FrameRetailStockDocPosFilter1;
    TFrameRetailStockDocGeneralFilter *FrameRetailStockDocGeneralFilter1;
    QTreeView *Grid() const { return FGrid; }
    TRetailStockDocRows &Rows() const { return *FRows; }
    TRetailStockDocFilter &Filter() const;
    // The source row of a grid row and back (-1: none).
    int SourceRowOf(int gridRow) const;
    int GridRowOf(int sourceRow) const;
    // With a TqDataSourceEx as the page's model: the document of the focused row (null: none), and
    // focusing the row of a document by its ID (false when it is not shown).
    TqObject *FocusedDocument() const;
    bool FocusDocument(int id);
    // Focuses grid row `row`, or the last one below it; nothing without rows.
    void FocusGridRow(int row);
    // The grid menu at a cell; false (nothing shown) where the page has none to offer.
    virtual bool ShowGridMenu(const QPoint &) { return false; }
    // The grid's context menu; null on a page without one (AddGridMenu makes it).
    QMenu *GridMenu() const { return FGridMenu; }
    // Reads the page's documents again; a table that can not be read is shown as its message and
    // leaves the rows empty.
    virtual void Reload() = 0;

    // The regional operations manager's rule; by default from the data module (a restricted
    // regional user sees only the documents of the stations of his station list).
    std::function<bool(int station)> StationListed;
    // Asks the period of a report; by default the date-range question (tests answer it here).
    std::function<bool(QDate &from, QDate &until)> OnAskDateRange;

    bool DocumentsDataControllerFilterRecord(int sourceRow) const;

protected:
    std::unique_ptr<TCustomFilterController> GetFilterControllerClass() override;
    void RegisterFilters(TCustomFilterController &controller) override;
    void DoApplyFilter(TtrDataFilter &filter) override;

    virtual void FillFieldIndexes(TRetailStockDocumentFieldIndexes &indexes) = 0;
    // The model of the page's documents, shown through the filter; by default the one SetDocuments named.
    virtual QAbstractItemModel *GetDocumentsDataController();

    // The page's documents and their grid columns: the first `shown` are visible, the rest are
    // those the filter reads. The page keeps `source` and `columns` alive.
    void SetDocuments(TqDataSourceEx &source, std::span<const TRetailStockDocColumn> columns, int shown);
    // The columns' widths and hidden sections, then the layout the user kept; once the rows are read.
    void LayOutDocumentColumns();
    // The grid's context menu, shown through ShowGridMenu; the page adds its actions.
    QMenu *AddGridMenu();
    // Focuses the row of the grid cell at `at` (viewport coordinates) and answers its document;
    // null, nothing focused, off the rows.
    TqObject *FocusDocumentAt(const QPoint &at);
    // Shows the grid menu at `at`.
    void PopupGridMenu(const QPoint &at);
    // The end of a page's AfterConstruction: its documents read, the columns laid out and grid row
    // `row` focused.
    void ShowDocuments(int row = 0);
    // Runs one of the page's document dialogs; false, nothing run, while one of them is open.
    bool RunDialogOnce(const std::function<void()> &run);
    enum class TDocumentChange { Made, Refused, Failed };
    // Runs a change of a stored document. A failure goes to `fail` (by default an error box); a
    // refusal, the document changed at another station meanwhile, beeps.
    static TDocumentChange RunDocumentChange(const std::function<bool()> &change,
                                             const std::function<void(const QString &)> &fail = {});
    // The period of the report named `caption`, through OnAskDateRange; false when not given.
    bool AskReportPeriod(const QString &caption, QDate &from, QDate &until);
    // Asks that period and, once given, shows the report through `show`.
    void ShowPeriodReport(const QString &caption, const std::function<void(QDate from, QDate until)> &show);
    // Takes the page's documents off the grid; a page calls it before its source goes.
    void DetachDocuments();

private:
    void SetDocumentColumns();

    const TPosList *FStations;
    TRetailStockDocumentFieldIndexes FFieldIndexes;
    TRetailStockDocRows *FRows;
    QTreeView *FGrid;
    TqDataSourceEx *FDocuments = nullptr;
    std::span<const TRetailStockDocColumn> FColumns;
    int FShownColumns = 0;
    QMenu *FGridMenu = nullptr;
    bool FDialogOpen = false;
};
