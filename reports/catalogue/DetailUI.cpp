/*
 * Shows the tickets of a TDetailData report in a grid, draws the focused one beside it, and runs
 * the add, change, delete, print, export, mark and product search commands. Rows pass from the
 * report's row model through a proxy that only filters; sorting is handed on to the row model. The
 * grid's current row decides which ticket is drawn and which buttons are enabled, so focus and
 * model changes lead back to ShowFocusedTicket and UpdateActions. The search window holds no
 * search logic: it reports a mode and its fields through a callback, and SeekRequest turns these
 * into FindNext or FindAll. Bind must supply a report before the commands have anything to work
 * on.
 */
#include "reports/catalogue/DetailUI.h"

#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/Masks.h"
#include "foundation/logging.h"
#include "platform/os/Exception.h"
#include "platform/ui/FileDialogs.h"
#include "reports/catalogue/CatalogueExport.h"
#include "reports/catalogue/DetailData.h"
#include "tickets/TicketFormater.h"
#include "tickets/TicketListBox.h"
#include "tickets/TicketPrinter.h"
#include "tickets/TicketViews.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>
#include <optional>

namespace DetailUIDetail {

// The English caption itself is what Translate receives, so it has to be plain Latin-1 text.
QString DetailUITr(const char *text)
{
    return Translate(QString::fromLatin1(text));
}

// A ticket may be acted on: not an order, with lines, read from a closed day's journal.
bool IsJournalTicket(const TTicketObject *ticket)
{
    return ticket && ticket->FType != 1 && !ticket->DayFolder().isEmpty();
}

// What a product search looks for: a product number (not 0) or a description mask.
struct TProductSearch {
    qint64 Plu = 0;
    std::optional<TMask> Mask;

    // A product number wins: with a number of 5 and a description of "milk", only 5 is searched
    // and no mask is built. With neither, the search stays Empty. A bad mask ends in an
    // EMaskError, which SeekRequest catches.
    TProductSearch(qint64 plu, const QString &description)
    {
        if (plu != 0)
            Plu = plu;
        else if (!description.isEmpty())
            Mask.emplace(description);
    }
    bool Empty() const { return Plu == 0 && !Mask; }
    bool Matches(const TTicketObject &ticket) const
    {
        // A search over the month opens one ticket's lines at a time.
        const bool packed = ticket.Packed();
        // The packed state is read before this lookup, because looking for a product can open the
        // ticket's lines. Only a ticket that was packed is packed again, so one that was already
        // open, such as the focused one, keeps its lines.
        const bool found = Plu != 0 ? ticket.FindProduct(Plu) != nullptr : Mask && ticket.FindProduct(*Mask) != nullptr;
        if (packed)
            ticket.Pack();
        return found;
    }
};

} // namespace DetailUIDetail

using namespace DetailUIDetail;

// The "Find all" filter over the tickets' rows; the rows sort themselves (by raw value), the filter
// keeps their order.
class TDetailUI::TDetailSortModel : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // Replaces the proxy's own sorting, so the proxy has no order of its own and a click on a grid
    // header reaches the row model. Without a source there is nothing to sort.
    void sort(int column, Qt::SortOrder order) override
    {
        if (sourceModel())
            sourceModel()->sort(column, order);
    }

    // An empty optional switches the filter off. The row filter is run again at once, which
    // reaches the view as inserted and removed rows rather than as a model reset.
    void SetSearch(std::optional<TProductSearch> search)
    {
        FSearch = std::move(search);
        invalidateRowsFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &) const override
    {
        if (!FSearch)
            return true;
        // The cast relies on Bind, which gives this proxy a report's TDetailRows as its source.
        // The row is a source row here, not a grid row.
        const auto *source = static_cast<const TDetailRows *>(sourceModel());
        const TTicketObject *ticket = source->Ticket(row);
        return ticket && FSearch->Matches(*ticket);
    }

private:
    std::optional<TProductSearch> FSearch;
};

// ---- TSeekProdForm ----------------------------------------------------------------------------

TSeekProdForm::TSeekProdForm(QWidget *owner, TCallback callback) : QDialog(owner), FCallback(std::move(callback))
{
    setWindowTitle(DetailUITr("Find product"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    // Not modal, so the grid stays usable while the window is open and each "Find next" starts
    // from the row focused at that moment.
    setModal(false);
    FPlu = new QLineEdit;
    // Digits only, but of any length: the pattern also lets an empty field and numbers too long
    // for a qint64 through, and Report deals with both.
    FPlu->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), FPlu));
    FDescription = new QLineEdit;
    auto *form = new QFormLayout;
    form->addRow(DetailUITr("PLU : "), FPlu);
    form->addRow(DetailUITr("Description :"), FDescription);
    FFindNext = new QPushButton(DetailUITr("Find next"));
    FFindNext->setDefault(true);
    FFindAll = new QPushButton(DetailUITr("Find all"));
    auto *cancel = new QPushButton(DetailUITr("Cancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FFindNext);
    buttons->addWidget(FFindAll);
    buttons->addWidget(cancel);
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addLayout(buttons);
    connect(FFindNext, &QPushButton::clicked, this, [this] { Report(smFindNext); });
    connect(FFindAll, &QPushButton::clicked, this, [this] { Report(smFindAll); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The same window is used again for each search, so the previous entries are cleared before it is
// shown. The call to raise() brings it forward when it was already open.
void TSeekProdForm::Start()
{
    FPlu->clear();
    FDescription->clear();
    show();
    raise();
    FPlu->setFocus();
}

void TSeekProdForm::Report(TSeekMode mode)
{
    bool ok = false;
    // The conversion fails on an empty field and on a number beyond the qint64 range, and both
    // then count as 0. An entered "0" has the same effect: the description decides.
    qint64 plu = FPlu->text().toLongLong(&ok);
    if (!ok)
        plu = 0;   // no number: the description counts
    const QString description = FDescription->text().trimmed();
    // "Find next" with nothing entered is dropped here without a beep. "Find all" with nothing
    // entered does go on to the owner, where it brings every row back.
    if (mode == smFindNext && plu == 0 && description.isEmpty())
        return;
    if (FCallback)
        FCallback(mode, plu, description);
}

// QDialog::closeEvent calls reject() on a visible dialog, so one close can report smClose twice.
// The owner's handling of it must therefore bear repetition, as switching off a filter does.
void TSeekProdForm::closeEvent(QCloseEvent *event)
{
    if (FCallback)
        FCallback(smClose, 0, QString());
    QDialog::closeEvent(event);
}

// Reached by "Cancel" and by Escape. The window is hidden and not deleted, because FindClick keeps
// its pointer and starts the same window again.
void TSeekProdForm::reject()
{
    if (FCallback)
        FCallback(smClose, 0, QString());
    hide();
}

// ---- TDetailUI --------------------------------------------------------------------------------

TDetailUI::TDetailUI(QWidget *owner) : TBaseSelection(owner)
{
    setObjectName(QStringLiteral("DetailUI"));
    const TDravikData &settings = DravikSettings();
    // With no ticket view configured, or one that fails to load, FFormater stays null and the
    // ticket box is given null below.
    if (!settings.TicketView.isEmpty()) {
        try {
            FFormater = std::make_unique<TTicketFormater>(QDir(settings.FormsPath).filePath(settings.TicketView));
        } catch (const Exception &error) {
            // The tickets are then listed without being drawn.
            Logger()->Log(error.Message(), ltWarning);
        }
    }

    auto *bar = new QHBoxLayout;
    // Buttons appear on the bar in the order of these calls.
    const auto button = [bar](const char *caption) {
        auto *b = new QPushButton(DetailUITr(caption));
        bar->addWidget(b);
        return b;
    };
    FAdd = button("Add");
    FChange = button("Change");
    FDelete = button("Delete");
    FPreview = button("Preview");
    FPrint = button("Print");
    FExport = button("Export");
    FMark = button("Mark for invoice");
    FFind = button("Find");
    bar->addStretch();

    FSorted = new TDetailSortModel(this);
    FGrid = new QTreeView;
    FGrid->setObjectName(QStringLiteral("DetailGrid"));
    FGrid->setRootIsDecorated(false);
    FGrid->setUniformRowHeights(true);
    FGrid->setAlternatingRowColors(true);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setSortingEnabled(true);
    // Turning sorting on makes the view pick a sort column; -1 takes that choice back, so the rows
    // begin in the report's own order.
    FGrid->sortByColumn(-1, Qt::AscendingOrder);
    FGrid->setModel(FSorted);
    // The form's class name is its key, as a page's is; the columns come with the first report.
    KeepViewLayout(*FGrid, QStringLiteral("TDetailUI"));

    FTicketView = new TTicketListBox;
    // The box gets a bare pointer, while FFormater keeps the ownership; the destructor has to take
    // the pointer back.
    FTicketView->SetFormater(FFormater.get());
    FTicketScroll = new QScrollBar(Qt::Vertical);
    FTicketView->ConnectScrollBar(FTicketScroll);
    auto *ticketPane = new QWidget;
    auto *ticketLayout = new QHBoxLayout(ticketPane);
    ticketLayout->setContentsMargins(0, 0, 0, 0);
    ticketLayout->setSpacing(0);
    ticketLayout->addWidget(FTicketView);
    ticketLayout->addWidget(FTicketScroll);

    auto *splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(FGrid);
    splitter->addWidget(ticketPane);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addLayout(bar);
    root->addWidget(splitter, 1);

    // setModel gives the view a new selection model, so this connection has to come after it. A
    // connection made earlier would stay with the old one.
    connect(FGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        ShowFocusedTicket();
        UpdateActions();
    });
    // Setting another source model resets the proxy, so a bind passes through here as well.
    connect(FSorted, &QAbstractItemModel::modelReset, this, [this] {
        ShowFocusedTicket();
        UpdateActions();
    });
    // Filtering and list changes alter the row count, on which "Export" and "Find" depend.
    connect(FSorted, &QAbstractItemModel::rowsInserted, this, [this] { UpdateActions(); });
    connect(FSorted, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateActions(); });
    connect(FSorted, &QAbstractItemModel::layoutChanged, this, [this] { ShowFocusedTicket(); });
    connect(FAdd, &QPushButton::clicked, this, &TDetailUI::AddClick);
    connect(FChange, &QPushButton::clicked, this, &TDetailUI::ChangeClick);
    connect(FDelete, &QPushButton::clicked, this, &TDetailUI::DeleteClick);
    connect(FPreview, &QPushButton::clicked, this, [this] { PreviewClick(false); });
    connect(FPrint, &QPushButton::clicked, this, [this] { PreviewClick(true); });
    connect(FExport, &QPushButton::clicked, this, &TDetailUI::ExportClick);
    connect(FMark, &QPushButton::clicked, this, &TDetailUI::MarkClick);
    connect(FFind, &QPushButton::clicked, this, &TDetailUI::FindClick);
    UpdateActions();
}

// The child widgets are deleted by the QWidget base after this class's own members, so FFormater
// is gone before the ticket box. The box must let go of its lines and the formater while both
// still exist.
TDetailUI::~TDetailUI()
{
    FTicketView->Clear();
    FTicketView->SetFormater(nullptr);
}

// A search belongs to the report it was made in, so the filter is dropped before the source
// changes and the new report starts with all its rows. FReport is set before setSourceModel
// because the modelReset handlers run inside that call and read it.
void TDetailUI::Bind(TDetailData *report)
{
    FReport = report;
    FSorted->SetSearch(std::nullopt);
    FSorted->setSourceModel(report ? &report->DataSource() : nullptr);
    // The moment column holds a whole date and time.
    if (report && !FDateColumnSized) {
        FDateColumnSized = true;
        // Sized only now because the header has no sections until a source model brings the
        // columns. The width is that of a sample date and time in the grid's font plus 16 pixels;
        // a report without this column gives a negative number and is left alone.
        const int column = report->DataSource().ColumnOfTag(3);
        if (column >= 0)
            FGrid->header()->resizeSection(column, FGrid->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000 00:00:00")) + 16);
    }
    ShowFocusedTicket();
    UpdateActions();
}

QSortFilterProxyModel *TDetailUI::SortedModel() const
{
    return FSorted;
}

int TDetailUI::RowCount() const
{
    return FSorted->sourceModel() ? FSorted->rowCount() : 0;
}

// The row counts grid rows, after sorting and filtering, and is not a position in the report's
// list. A row out of range gives null, so callers may pass one unchecked.
TTicketObject *TDetailUI::RowTicket(int row) const
{
    if (!FSorted->sourceModel() || row < 0 || row >= FSorted->rowCount())
        return nullptr;
    return FReport->DataSource().TicketOf(FSorted->index(row, 0));
}

TTicketObject *TDetailUI::FocusedTicket() const
{
    const QModelIndex current = FGrid->currentIndex();
    return current.isValid() ? RowTicket(current.row()) : nullptr;
}

// The index is a position in the report's list and is mapped to the grid row that shows it. If the
// "Find all" filter hides that ticket the mapping is invalid and the focus stays where it was, for
// instance after adding a ticket without the searched product.
void TDetailUI::FocusTicket(int index)
{
    if (!FReport || !FSorted->sourceModel())
        return;
    const QModelIndex row = FSorted->mapFromSource(FReport->DataSource().IndexOf(index));
    if (!row.isValid())
        return;
    FGrid->setCurrentIndex(row);
    FGrid->scrollTo(row);
}

// Redraws the ticket box from scratch, between BeginUpdate and EndUpdate so that clearing and
// filling count as one change. Without a focused ticket the box ends up empty.
void TDetailUI::ShowFocusedTicket()
{
    FTicketView->BeginUpdate();
    FTicketView->Clear();
    // Amounts are written in the ticket view's own locale; nothing process-wide is switched.
    TTicketObject *ticket = FocusedTicket();
    // The list is told of the focused ticket before its lines are drawn, and also gets null when
    // no row has the focus.
    if (FReport)
        FReport->TicketList().KeepOpen(ticket);
    if (ticket) {
        TContextView(*ticket).CreateView(FTicketView->Lines());
        FTicketView->Changed();
    }
    FTicketView->EndUpdate();
}

// Combines three conditions: the user's rights, the kind of ticket focused, and whether there are
// rows. Preview and print work for any focused ticket, while change, delete and mark need one from
// the journal. The click methods test their conditions again, since they are public and can be
// called without the buttons.
void TDetailUI::UpdateActions()
{
    const TTicketObject *ticket = FocusedTicket();
    const bool journal = IsJournalTicket(ticket);
    FAdd->setEnabled(FReport && TDetailData::CanAddTicket());
    FChange->setEnabled(journal && TDetailData::CanChangeTicket());
    FDelete->setEnabled(journal && TDetailData::CanDelTicket());
    FMark->setEnabled(journal);
    FPreview->setEnabled(ticket != nullptr);
    FPrint->setEnabled(ticket != nullptr);
    // RowCount is taken after filtering, so a "Find all" without hits disables "Export" and "Find"
    // until the filter is lifted, which closing the search window does.
    FExport->setEnabled(RowCount() > 0);
    FFind->setEnabled(RowCount() > 0);
}

void TDetailUI::AddClick()
{
    if (!FReport || !TDetailData::CanAddTicket())
        return;
    const int index = FReport->AddTicket();
    if (index >= 0)
        FocusTicket(index);
}

// A missing ticket or right ends the command silently, as its button is disabled then anyway. A
// refusal by the report is shown with the reason CanChange filled in.
void TDetailUI::ChangeClick()
{
    TTicketObject *ticket = FocusedTicket();
    if (!FReport || !IsJournalTicket(ticket) || !TDetailData::CanChangeTicket())
        return;
    QString reason;
    if (!FReport->CanChange(*ticket, reason)) {
        MessageBoxes::ShowError(DetailUITr("Can not change ticket") + u'\n' + reason, MessageBoxes::CancelButton);
        return;
    }
    const int index = FReport->ChangeTicket(*ticket);
    if (index >= 0)
        FocusTicket(index);
}

void TDetailUI::DeleteClick()
{
    TTicketObject *ticket = FocusedTicket();
    if (!FReport || !IsJournalTicket(ticket) || !TDetailData::CanDelTicket())
        return;
    QString reason;
    if (!FReport->CanChange(*ticket, reason)) {
        MessageBoxes::ShowError(DetailUITr("Can not delete ticket") + u'\n' + reason, MessageBoxes::CancelButton);
        return;
    }
    // Asked only after the report has agreed, so nobody confirms a deletion that is then refused.
    if (!CanDelete())
        return;
    // The same text is filled again if the deletion itself fails, which a negative index reports.
    // Otherwise the index names the row to focus next, and the ticket pointer is not used after
    // this call.
    const int index = FReport->DeleteTicket(*ticket, &reason);
    if (index < 0) {
        MessageBoxes::ShowError(DetailUITr("Can not delete ticket") + u'\n' + reason, MessageBoxes::CancelButton);
        return;
    }
    FocusTicket(index);
}

void TDetailUI::PreviewClick(bool toPrinter)
{
    if (TTicketObject *ticket = FocusedTicket()) {
        // Tickets may be packed, so the lines are opened before printing.
        ticket->Unpack();
        PrintPosTicket(toPrinter, *ticket, this);
    }
}

void TDetailUI::ExportClick()
{
    if (RowCount() == 0)
        return;
    // The extension is added unless the name has it in any case: "may" becomes "may.xlsx",
    // "May.XLSX" stays, and "may.xls" becomes "may.xls.xlsx".
    const QString name = FileDialogs::SaveFileName(this, FileDialogs::TFileKind::Spreadsheet, DetailUITr("Export"), QString(),
                                                      DetailUITr("Excel file") + QStringLiteral("(*.xlsx)"));
    if (!name.isEmpty())
        ExportTo(name.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".xlsx"));
}

// Exports what the grid shows: the visible columns from left to right as the user arranged them,
// and only the rows the filter lets through, in their sorted order.
bool TDetailUI::ExportTo(const QString &fileName)
{
    if (!FReport)
        return false;
    using ReportExport::TCell;
    const QHeaderView *header = FGrid->header();
    std::vector<int> columns;
    // Walks the visual positions but stores logical columns. If logical column 2 was dragged to
    // the front of 0 and 1, and 1 is hidden, the result is {2, 0}; the sheet's own columns are
    // then numbered 0 and 1 by position in this list.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns.push_back(logical);
    }
    ReportExport::TExportTable table;
    table.ColumnCount = int(columns.size());
    table.HeaderRows = 1;
    std::vector<TCell> heads;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        heads.push_back({int(i), FSorted->headerData(columns[i], Qt::Horizontal, Qt::DisplayRole).toString(), {}, 1});
        // Widths follow the grid, but never drop below 60, however narrow the user made a column.
        table.ColumnWidths.push_back(std::max(60, header->sectionSize(columns[i])));
    }
    table.Rows.push_back(std::move(heads));
    const TDetailRows &source = FReport->DataSource();
    for (int row = 0; row < FSorted->rowCount(); ++row) {
        std::vector<TCell> cells;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const QModelIndex index = FSorted->index(row, columns[i]);
            // The tag tells what a column holds wherever it stands, so the choice below does not
            // depend on the column order.
            const int tag = source.Tag(columns[i]);
            const QVariant raw = index.data(Qt::EditRole);
            // Amounts are written from the raw Money value as numbers, not from their displayed
            // text.
            if (tag == 11 || tag == 12) {
                cells.push_back(CatalogueExport::AmountCell(int(i), raw.value<Money>().ToDouble()));
            } else if (tag == 14) {
                // A flag has no text of its own here: true becomes "Yes" and false an empty cell.
                cells.push_back({int(i), raw.toBool() ? DetailUITr("Yes") : QString(), {}, 1});
            } else {
                const QString text = index.data(Qt::DisplayRole).toString();
                // A whole number carries its raw value next to the text; every other type is
                // passed as text alone.
                const bool number = raw.typeId() == QMetaType::Int;
                cells.push_back({int(i), text, number ? raw : QVariant(), 1});
            }
        }
        table.Rows.push_back(std::move(cells));
    }
    return CatalogueExport::WriteAndShow(table, fileName, FReport->Title.isEmpty() ? DetailUITr("Detail report") : FReport->Title);
}

void TDetailUI::MarkClick()
{
    TTicketObject *ticket = FocusedTicket();
    // A ticket already selected is skipped, so clicking again does not mark it twice.
    if (FReport && IsJournalTicket(ticket) && !ticket->Selected)
        FReport->MarkForInvoice(*ticket);
}

void TDetailUI::FindClick()
{
    // Made on first use and then kept. This form is its owner, so it is deleted along with it and
    // the captured pointer stays valid for as long as the window can call back.
    if (!FSeekForm)
        FSeekForm = new TSeekProdForm(this, [this](TSeekProdForm::TSeekMode mode, qint64 plu, const QString &description) {
            SeekRequest(mode, plu, description);
        });
    FSeekForm->Start();
}

// Where the search window's requests arrive. Closing the window counts as an empty "Find all",
// which shows every row again. Mask errors are caught here and shown, so they do not escape into
// Qt's event handling.
void TDetailUI::SeekRequest(TSeekProdForm::TSeekMode mode, qint64 plu, const QString &description)
{
    try {
        switch (mode) {
        case TSeekProdForm::smFindNext:
            if (!FindNext(plu, description))
                QApplication::beep();
            break;
        case TSeekProdForm::smFindAll:
            FindAll(plu, description);
            break;
        case TSeekProdForm::smClose:
            FindAll(0, QString());
            break;
        }
    } catch (const EMaskError &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
    }
}

bool TDetailUI::FindNext(qint64 plu, const QString &description)
{
    const TProductSearch search(plu, description);
    if (search.Empty())
        return false;
    const QModelIndex current = FGrid->currentIndex();
    // Starts below the focused row, so repeating the search moves on instead of finding the same
    // ticket: with row 4 focused it begins at 5, with none at 0. It stops at the last row without
    // wrapping round, and with a filter on it looks at the filtered rows only.
    for (int row = current.isValid() ? current.row() + 1 : 0; row < RowCount(); ++row) {
        if (const TTicketObject *ticket = RowTicket(row); ticket && search.Matches(*ticket)) {
            const QModelIndex found = FSorted->index(row, 0);
            FGrid->setCurrentIndex(found);
            FGrid->scrollTo(found);
            return true;
        }
    }
    return false;
}

void TDetailUI::FindAll(qint64 plu, const QString &description)
{
    // Built before the filter is touched, so a mask that cannot be built leaves the present filter
    // in place.
    TProductSearch search(plu, description);
    FSorted->SetSearch(search.Empty() ? std::nullopt : std::optional<TProductSearch>(std::move(search)));
    // Filtering can take the focused row away without a model reset, so the drawn ticket is
    // refreshed here.
    ShowFocusedTicket();
    UpdateActions();
}
