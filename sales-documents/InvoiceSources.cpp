/*
 * Supplies the dialogs that pick what goes into an invoice: a till ticket by number and day,
 * tickets marked for invoice, stored orders, deliveries or packages, and an invoice template.
 * Marked tickets live in one shared list, read from InvTicket.DBF when first asked for; the ticket
 * dialog re-reads it and sets the ticks in it, and DelSelected later removes the ticked ones from
 * table and list. Grid rows carry only a list index or a document ID, so the grids must be
 * refilled when their source changes. Both grid dialogs keep the ticks within one client. Failures
 * while reading the tables are logged and leave an empty choice.
 */
#include "sales-documents/InvoiceSources.h"

#include "core/DateRange.h"
#include "clients/Client.h"
#include "clients/ClientsDataEx.h"
#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "foundation/DBQUtils.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/DayNumber.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "sales-documents/OfferEditor.h"
#include "sales-documents/SalesDocument.h"
#include "tickets/ProxiViewer.h"
#include "tickets/SaleDoc.h"
#include "tickets/TicketFormater.h"
#include "tickets/TicketListBox.h"
#include "tickets/TicketModel.h"
#include "tickets/TicketViews.h"
#include "till-config/UserInfo.h"

#include <QBuffer>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

using OfferEditorDetail::Tr;

namespace InvoiceSourcesDetail {

// Null for an ID of 0 or below, without asking for the client data, and also when that data is not
// available or does not hold the client.
const TClient *SourceClient(int clientID)
{
    TClientsDataEx *clients = clientID > 0 ? ClientsDataEx() : nullptr;
    return clients ? clients->ClientList().FindClient(clientID) : nullptr;
}

// The client's full name, or "Unknown" for a client not in the client list.
QString SourceClientName(int clientID)
{
    const TClient *client = SourceClient(clientID);
    return client ? client->GetFullName() : Tr("Unknown");
}

// Day 0 stands for no date and gives an empty text. A time of day in the fraction is cut off, so
// 45000.75 shows as day 45000.
QString InvSrcDayText(double day)
{
    return day == 0 ? QString() : ProgramDateText(DayNumberToDate(qint64(day)));
}

// The width of the ticket text when no ticket view layout draws the ticket: a line's text without
// the two digits of its line kind that follow it.
constexpr int PlainTicketColumns = 38;

} // namespace InvoiceSourcesDetail

using namespace InvoiceSourcesDetail;

// ---- "Select ticket" -------------------------------------------------------------------------

TAddTicketDlg::TAddTicketDlg(QWidget *parent) : TFormTallricDialog(parent)
{
    setWindowTitle(Tr("Select ticket"));
    auto *form = new QFormLayout;
    form->addRow(Tr("Date and time :"), FDate = new TDateTimeBox);
    form->addRow(Tr("Ticket number :"), FNumber = new QLineEdit);
    FDate->setCalendarPopup(true);
    // Only days already closed have an archive to look in.
    const QDateTime latest = StartShift(QDateTime::currentDateTime());
    FDate->setMaximumDateTime(latest);
    FDate->setDateTime(latest);
    // Up to nine digits, so the largest entry, 999999999, still fits an int. Zero digits are
    // allowed too, so the field can be emptied while typing.
    FNumber->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), FNumber));
    auto *buttons = new QDialogButtonBox;
    FOk = buttons->addButton(Tr("Ok"), QDialogButtonBox::AcceptRole);
    buttons->addButton(Tr("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FDate, &QDateTimeEdit::dateTimeChanged, this, [this] { UpdateOk(); });
    connect(FNumber, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addWidget(buttons);
    // The fields were filled before their signals were connected, so the first state of Ok has to
    // be set by hand; with no number yet it is disabled.
    UpdateOk();
}

TAddTicketDlg::~TAddTicketDlg() = default;

// An empty field does not convert and gives 0, the value SelectTicket treats as no ticket.
int TAddTicketDlg::Ticket() const
{
    bool whole = false;
    const int number = FNumber->text().toInt(&whole);
    return whole ? number : 0;
}

// Goes through StartShift just as CanAccept does, so the day handed out is the one whose archive
// was checked.
double TAddTicketDlg::DayStart() const
{
    return DateTimeToDayNumber(StartShift(FDate->dateTime()));
}

// The number must be above 1000 (1000 is refused, 1001 goes on), and the archive folder of the
// chosen business day must hold SALEDATA.DBF. The ticket itself is not looked up here, so an
// enabled Ok does not promise that it exists.
bool TAddTicketDlg::CanAccept() const
{
    if (Ticket() <= 1000)
        return false;
    const QDate day = StartShift(FDate->dateTime()).date();
    return QFileInfo::exists(QDir(DravikSettings().GetArchiveFolder(day)).filePath(QStringLiteral("SALEDATA.DBF")));
}

void TAddTicketDlg::UpdateOk()
{
    FOk->setEnabled(CanAccept());
}

// Returns 0 on Cancel and then leaves `dayStart` as the caller set it; it is written only together
// with a real ticket number.
int SelectTicket(QWidget *parent, double &dayStart)
{
    TAddTicketDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted || dialog.Ticket() <= 0)
        return 0;
    dayStart = dialog.DayStart();
    return dialog.Ticket();
}

// ---- tickets marked for invoice --------------------------------------------------------------

QVariant TivTicket::GetValue(int tag) const
{
    // The tags are plain numbers shared with SetValue, where 2 is the tick as well. An unknown tag
    // gives an invalid QVariant.
    switch (tag) {
    case 1: return ClientID;
    case 2: return Selected;
    case 3: return Date;
    case 4: return Ticket;
    case 5: return QVariant::fromValue(Total);
    default: return {};
    }
}

// Only the tick can be written; for another tag the ticket stays as it is and the result is false.
bool TivTicket::SetValue(int tag, const QVariant &value)
{
    if (tag != 2)
        return false;
    Selected = value.toBool();
    return true;
}

// Built from the business day and the opening time in the settings, not from the moment of sale.
// With opening at 06:00, a ticket sold at 01:30 on 6 March with WorkDay 5 March gives 5 March
// 06:00.
double TivTicket::DayStart() const
{
    return DateTimeToDayNumber(QDateTime(WorkDay, DravikSettings().OpenTime));
}

// Parses the stored bytes anew on each call and hands the result to the caller. Null means they
// could not be read; the reason is only in the log, so callers must test for it.
std::unique_ptr<TCustomTicketContext> TivTicket::ReadTicket() const
{
    auto ticket = std::make_unique<TCustomTicketContext>();
    // QBuffer wants a non-const array and this method is const, so it works on a copy. The copy
    // must outlive the buffer, hence its declaration first.
    QByteArray bytes = Context;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        ticket->LoadFromStream(buffer);
    } catch (const std::exception &error) {
        Logger()->Log(QStringLiteral("Marked ticket %1 does not read: %2").arg(Ticket).arg(QString::fromUtf8(error.what())), ltWarning);
        return nullptr;
    }
    return ticket;
}

// Only remembers the folder; the list stays empty until Refresh is called.
TivTicketList::TivTicketList(const QString &folder) : FFolder(folder) {}

TivTicketList::~TivTicketList() = default;

namespace InvoiceSourcesDetail {

// Both callers open the table inside their try block, so an exception from here becomes their
// error text.
std::unique_ptr<TTable> OpenMarked(const QString &folder, bool readOnly)
{
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(QStringLiteral("InvTicket.DBF"));
    table->SetReadOnly(readOnly);
    table->Open();
    return table;
}

// A column the table does not have reads as 0, so a table without it still loads.
int MarkedIntOf(TTable &table, const char *name)
{
    const TField *field = table.FindField(QString::fromLatin1(name));
    return field ? field->AsInteger() : 0;
}

} // namespace InvoiceSourcesDetail

// Replaces the whole list: every TivTicket pointer handed out before is dead afterwards, and ticks
// made earlier are lost. On failure the list is empty, the message is in FLastError and the result
// is false.
bool TivTicketList::Refresh()
{
    FItems.clear();
    FLastError.clear();
    try {
        auto table = OpenMarked(FFolder, true);
        // The fields are looked up once and then read the current record as the loop moves on.
        // TIME and CONTEXT are optional, which is why they are tested for null below.
        const TField &number = table->FieldByName(QStringLiteral("TICKET"));
        const TField &day = table->FieldByName(QStringLiteral("WORK_DAY"));
        const TField &date = table->FieldByName(QStringLiteral("DATE"));
        const TField &total = table->FieldByName(QStringLiteral("TOTAL"));
        const TField *time = table->FindField(QStringLiteral("TIME"));
        const TField *context = table->FindField(QStringLiteral("CONTEXT"));
        for (table->First(); !table->Eof(); table->Next()) {
            auto ticket = std::make_unique<TivTicket>();
            // The record number at the time of this read. DelSelected does not rely on it but
            // finds its rows again by ticket number and business day.
            ticket->ID = int(table->RecNo());
            ticket->Ticket = number.AsInteger();
            ticket->WorkDay = day.AsDate();
            // The date is cut to whole days before TIME is added as a fraction. Day 45000 with
            // "18:00:00" gives 64800000 / 86400000 = 0.75, so 45000.75; a time that does not parse
            // leaves the start of the day.
            ticket->Date = std::floor(date.AsDateTime());
            if (time) {
                const QTime moment = QTime::fromString(time->AsString().trimmed(), QStringLiteral("hh:mm:ss"));
                if (moment.isValid())
                    ticket->Date += moment.msecsSinceStartOfDay() / 86400000.0;
            }
            ticket->Total = Money::FromRaw(total.AsCurrencyRaw());
            ticket->UserID = MarkedIntOf(*table, "USER");
            ticket->ClientID = MarkedIntOf(*table, "CLIENT");
            ticket->PaymentID = MarkedIntOf(*table, "PAYMENT");
            ticket->InvoiceID = MarkedIntOf(*table, "INVOICE");
            if (context)
                ticket->Context = context->AsBytes();
            FItems.push_back(std::move(ticket));
        }
    } catch (const std::exception &error) {
        // Tickets read before the failure are dropped too, so a partly read table is not taken for
        // the full list.
        FItems.clear();
        FLastError = CanNotText(Tr("read") + QStringLiteral(" InvTicket.DBF"), QString::fromUtf8(error.what()));
        Logger()->Log(FLastError, ltWarning);
        return false;
    }
    return true;
}

// The ticket passed in wins: ticked tickets of other clients lose their tick. With two tickets of
// client 7 ticked, ticking one of client 9 unticks both and returns true, which tells the caller
// that other rows changed. An unticked ticket changes nothing.
bool TivTicketList::CheckSelection(const TivTicket &ticket)
{
    if (!ticket.Selected)
        return false;
    bool changed = false;
    for (const auto &other : FItems)
        if (other->Selected && other->ClientID != ticket.ClientID) {
            other->Selected = false;
            changed = true;
        }
    return changed;
}

bool TivTicketList::Selected() const
{
    return std::any_of(FItems.begin(), FItems.end(), [](const auto &ticket) { return ticket->Selected; });
}

// The pointers are borrowed from the list and die with the next Refresh, a successful DelSelected
// or FreeIvTicketList.
QList<TivTicket *> TivTicketList::GetSelected() const
{
    QList<TivTicket *> selected;
    for (const auto &ticket : FItems)
        if (ticket->Selected)
            selected.append(ticket.get());
    return selected;
}

// With nothing ticked this succeeds without opening the table. Otherwise a first pass finds the
// rows and a second deletes them, and only after that do the tickets leave the list. On failure
// the list keeps its tickets and ticks, and FLastError holds the reason.
bool TivTicketList::DelSelected()
{
    FLastError.clear();
    const QList<TivTicket *> selected = GetSelected();
    if (selected.isEmpty())
        return true;
    try {
        auto table = OpenMarked(FFolder, false);
        // The lock comes before the re-read, so the record numbers collected below are taken from
        // locked, current data. Being declared after the table, it is also released before the
        // table goes, even when an exception is thrown.
        TTableLock lock(*table);
        table->Refresh();
        const TField &number = table->FieldByName(QStringLiteral("TICKET"));
        const TField &day = table->FieldByName(QStringLiteral("WORK_DAY"));
        // Every mark is found before the first goes: the marks leave together or not at all.
        std::vector<qint64> rows;
        // Two ticked entries with the same number and day must claim two different rows. A row
        // already in `rows` is passed over, so matches in rows 4 and 9 are both taken, not row 4
        // twice.
        for (const TivTicket *ticket : selected) {
            qint64 found = 0;
            for (table->First(); !table->Eof(); table->Next())
                if (number.AsInteger() == ticket->Ticket && day.AsDate() == ticket->WorkDay &&
                    std::find(rows.begin(), rows.end(), table->RecNo()) == rows.end()) {
                    found = table->RecNo();
                    break;
                }
            // Row 0 means no match was found. The throw leaves before the deleting loop starts and
            // ends in the catch below.
            if (found == 0)
                throw Exception(Tr("Ticket %1 of %2 is not marked for invoice.").arg(ticket->Ticket).arg(ProgramDateText(ticket->WorkDay)));
            rows.push_back(found);
        }
        for (qint64 row : rows) {
            table->SetRecNo(row);
            table->Delete();
        }
    } catch (const std::exception &error) {
        FLastError = CanNotText(Tr("delete") + QStringLiteral(" InvTicket.DBF"), QString::fromUtf8(error.what()));
        Logger()->Log(FLastError, ltWarning);
        return false;
    }
    // Reached only once the table rows are gone. This destroys the tickets, so the pointers in
    // `selected` must not be used past this point.
    std::erase_if(FItems, [](const auto &ticket) { return ticket->Selected; });
    return true;
}

namespace InvoiceSourcesDetail {

// Returns a reference to the holder itself, so that IvTicketList can fill it and FreeIvTicketList
// can empty it.
std::unique_ptr<TivTicketList> &MarkedInstance()
{
    static std::unique_ptr<TivTicketList> instance;
    return instance;
}

} // namespace InvoiceSourcesDetail

// The list is kept only after a successful read; after a failure the result is null and the next
// call tries again. Later calls return the kept list without reading the table. It stays owned
// here, so callers must not delete it.
TivTicketList *IvTicketList()
{
    auto &instance = MarkedInstance();
    if (!instance) {
        auto list = std::make_unique<TivTicketList>(DravikSettings().InvoicePath);
        if (!list->Refresh())
            return nullptr;
        instance = std::move(list);
    }
    return instance.get();
}

// Destroys the shared list with its tickets; the next IvTicketList call reads the table again.
void FreeIvTicketList()
{
    MarkedInstance().reset();
}

// ---- "Select tickets" ------------------------------------------------------------------------

namespace InvoiceSourcesDetail {
// Holds the ticket's index in the list. Client rows have no value under this role, which is how
// TicketOf tells the two kinds of row apart.
constexpr int MarkedTicketRole = Qt::UserRole + 1;
enum TMarkedTicketColumn { mtcSelect, mtcDate, mtcTicket, mtcTotal, mtcCount };
} // namespace InvoiceSourcesDetail

// The list is held by reference and must outlive the dialog. The ticket is drawn through the
// layout named in the settings; with no layout, or one that fails to load, FFormater stays null
// and a plain text box takes its place.
TTicketSelector::TTicketSelector(TivTicketList &list, QWidget *parent) : TFormTallricDialog(parent), FList(list)
{
    setWindowTitle(Tr("Select tickets"));
    const TDravikData &settings = DravikSettings();
    if (!settings.TicketView.isEmpty()) {
        try {
            FFormater = std::make_unique<TTicketFormater>(QDir(settings.FormsPath).filePath(settings.TicketView));
        } catch (const std::exception &error) {
            Logger()->Log(QString::fromUtf8(error.what()), ltWarning);   // shown as plain text then
        }
    }
    FGrid = new QTreeWidget;
    FGrid->setColumnCount(mtcCount);
    FGrid->setHeaderLabels({QString(), Tr("Date"), Tr("Ticket"), Tr("Total")});
    FGrid->setRootIsDecorated(true);

    auto *ticketPanel = new QHBoxLayout;
    ticketPanel->setSpacing(0);
    if (FFormater) {
        FTicketBox = new TTicketListBox;
        FTicketBox->SetFormater(FFormater.get());
        FTicketBox->setFixedWidth(FFormater->TicketWidth());
        FScroll = new QScrollBar(Qt::Vertical);
        FTicketBox->ConnectScrollBar(FScroll);
        ticketPanel->addWidget(FTicketBox);
        ticketPanel->addWidget(FScroll);
        CreateProxiViewer();
        // Records that the viewer was taken, so that the destructor gives it back only in that
        // case.
        FProxyTaken = true;
    } else {
        FPlain = new QPlainTextEdit;
        FPlain->setReadOnly(true);
        FPlain->setLineWrapMode(QPlainTextEdit::NoWrap);
        FPlain->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        FPlain->setFixedWidth(FPlain->fontMetrics().horizontalAdvance(QString(PlainTicketColumns + 2, u'M')) + 24);
        ticketPanel->addWidget(FPlain);
    }
    auto *panes = new QHBoxLayout;
    panes->addWidget(FGrid, 1);
    panes->addLayout(ticketPanel);

    FOk = new QPushButton(Tr("OK"), this);
    FCancel = new QPushButton(Tr("Cancel"), this);
    connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *root = new QVBoxLayout(this);
    root->addLayout(panes, 1);
    root->addSpacing(FOk->sizeHint().height() + 12);   // the buttons are centred by hand below
    resize(760, 480);

    // A client row, or no row at all, gives a null ticket here, which empties the ticket view.
    connect(FGrid, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) { ShowTicket(TicketOf(item)); });
    connect(FGrid, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        TivTicket *ticket = TicketOf(item);
        // SyncTicks sets check marks itself, and each one raises this signal again; without the
        // flag Tick would call itself through the grid.
        if (FSyncing || !ticket || column != mtcSelect)
            return;
        Tick(*ticket, item->checkState(mtcSelect) == Qt::Checked);
    });
    // Re-read for each new dialog, so ticket pointers taken from the list earlier are no longer
    // valid. A failed read simply shows an empty grid with OK disabled.
    FList.Refresh();
    Fill();
}

// The grid is emptied first because that can change the current row and run ShowTicket, which
// needs the members still alive. The shown ticket is then released before the viewer is given
// back.
TTicketSelector::~TTicketSelector()
{
    FGrid->clear();
    FShown.reset();
    if (FProxyTaken)
        DestroyProxiViewer();
}

// Maps a row to its ticket by index, so it is right only while the list is unchanged since Fill.
// The range check merely keeps an outdated index from reaching past the end.
TivTicket *TTicketSelector::TicketOf(const QTreeWidgetItem *item) const
{
    if (!item || !item->data(mtcSelect, MarkedTicketRole).isValid())
        return nullptr;
    const int index = item->data(mtcSelect, MarkedTicketRole).toInt();
    return index >= 0 && index < FList.Count() ? &FList.Items(index) : nullptr;
}

// Groups are keyed by client name, not ID: two clients of the same name share a group, and clients
// not in the client list all come under "Unknown".
void TTicketSelector::Fill()
{
    // Setting the check marks below would otherwise run Tick for rows still being built.
    const QSignalBlocker quiet(FGrid);
    FGrid->clear();
    std::map<QString, QTreeWidgetItem *> groups;
    for (int i = 0; i < FList.Count(); ++i) {
        const TivTicket &ticket = FList.Items(i);
        const QString client = SourceClientName(ticket.ClientID);
        // A new name gets a null pointer in the map. The reference lets the block below store the
        // group there, so it is created once per name.
        QTreeWidgetItem *&group = groups[client];
        if (!group) {
            group = new QTreeWidgetItem(FGrid, {client});
            group->setFirstColumnSpanned(true);
            group->setFlags(Qt::ItemIsEnabled);
        }
        auto *row = new QTreeWidgetItem(group);
        row->setData(mtcSelect, MarkedTicketRole, i);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        row->setCheckState(mtcSelect, ticket.Selected ? Qt::Checked : Qt::Unchecked);
        row->setText(mtcDate, ProgramDateTimeText(DayNumberToDateTime(ticket.Date)));
        row->setText(mtcTicket, QString::number(ticket.Ticket));
        row->setText(mtcTotal, ticket.Total == Money() ? QString() : ticket.Total.ToString(2));
        row->setTextAlignment(mtcTotal, Qt::AlignRight | Qt::AlignVCenter);
    }
    FGrid->expandAll();
    for (int column = 0; column < mtcCount; ++column)
        FGrid->resizeColumnToContents(column);
    FOk->setEnabled(FList.Selected());
}

// The list decides and the grid follows: one tick can untick rows of other clients, so all rows
// are set again. OK is enabled only while a ticket is ticked.
void TTicketSelector::SyncTicks()
{
    FSyncing = true;
    for (int g = 0; g < FGrid->topLevelItemCount(); ++g)
        for (int r = 0; r < FGrid->topLevelItem(g)->childCount(); ++r) {
            QTreeWidgetItem *row = FGrid->topLevelItem(g)->child(r);
            if (const TivTicket *ticket = TicketOf(row))
                row->setCheckState(mtcSelect, ticket->Selected ? Qt::Checked : Qt::Unchecked);
        }
    FSyncing = false;
    FOk->setEnabled(FList.Selected());
}

// The tick must be stored before CheckSelection is called, since that does nothing for an unticked
// ticket.
void TTicketSelector::Tick(TivTicket &ticket, bool on)
{
    ticket.SetValue(2, on);
    if (on)
        FList.CheckSelection(ticket);
    SyncTicks();
}

// Compares addresses, so the ticket must come from this dialog's list; a copy matches no row.
// Making the row current also shows its ticket.
void TTicketSelector::Focus(const TivTicket &ticket)
{
    for (int g = 0; g < FGrid->topLevelItemCount(); ++g)
        for (int r = 0; r < FGrid->topLevelItem(g)->childCount(); ++r)
            if (TicketOf(FGrid->topLevelItem(g)->child(r)) == &ticket)
                FGrid->setCurrentItem(FGrid->topLevelItem(g)->child(r));
}

// Null, or a ticket that does not read, clears the view. The parsed ticket stays in FShown for as
// long as it is on show.
void TTicketSelector::ShowTicket(const TivTicket *ticket)
{
    FShown = ticket ? ticket->ReadTicket() : nullptr;
    if (FTicketBox) {
        FTicketBox->BeginUpdate();
        FTicketBox->Clear();
        if (FShown) {
            TContextView(*FShown).CreateView(FTicketBox->Lines());
            FTicketBox->Changed();
        }
        FTicketBox->EndUpdate();
        return;
    }
    QStringList lines;
    if (FShown)
        for (int i = 0; i < FShown->GetCount(); ++i)
            lines << FShown->GetItems(i)->AsText().left(PlainTicketColumns);
    FPlain->setPlainText(lines.join(u'\n'));
}

// Empty when a layout draws the ticket. Blank lines are left out, so positions here need not match
// the ticket's own line numbers.
QStringList TTicketSelector::PlainLines() const
{
    return FPlain ? FPlain->toPlainText().split(u'\n', Qt::SkipEmptyParts) : QStringList();
}

// Centres the two buttons as a pair with 15 pixels between them. At width 760 with buttons 80
// wide, OK starts at (760 - 160 - 15) / 2 = 292 and Cancel at 292 + 80 + 15 = 387.
void TTicketSelector::resizeEvent(QResizeEvent *event)
{
    TFormTallricDialog::resizeEvent(event);
    const int buttonWidth = FOk->sizeHint().width();
    const int left = (width() - 2 * buttonWidth - 15) / 2;
    const int top = height() - FOk->sizeHint().height() - 8;
    FOk->setGeometry(left, top, buttonWidth, FOk->sizeHint().height());
    FCancel->setGeometry(left + buttonWidth + 15, top, buttonWidth, FOk->sizeHint().height());
}

// Tells only whether OK was chosen; the tickets themselves are read from the list with
// GetSelected. Cancel does not take the ticks back, so the result has to be checked first.
bool TTicketSelector::SelectTickets()
{
    FGrid->expandAll();
    return exec() == QDialog::Accepted;
}

// ---- "Select ..." ----------------------------------------------------------------------------

namespace InvoiceSourcesDetail {
// Both values sit on document rows only; a row without a document ID is a client row.
constexpr int InvSrcDocIDRole = Qt::UserRole + 1, InvSrcClientRole = Qt::UserRole + 2;
enum TInvSrcColumn { isdSelect, isdDocument, isdDate, isdReference, isdOwner, isdCount };
} // namespace InvoiceSourcesDetail

// An empty path means the invoice folder of the settings. The grid stays empty until LoadDocs is
// called.
TInvSrcDlg::TInvSrcDlg(QWidget *parent, const QString &dataPath)
    : TFormTallricDialog(parent), FDataPath(dataPath.isEmpty() ? DravikSettings().InvoicePath : dataPath)
{
    FGrid = new QTreeWidget;
    FGrid->setColumnCount(isdCount);
    FGrid->setHeaderLabels({QString(), Tr("Document"), Tr("Date"), Tr("Reference"), Tr("Owner")});
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(Tr("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(Tr("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OkClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FGrid, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        if (!FSyncing && column == isdSelect && item->data(isdSelect, InvSrcDocIDRole).isValid())
            Tick(item->data(isdSelect, InvSrcDocIDRole).toInt(), item->checkState(isdSelect) == Qt::Checked);
    });
    auto *root = new QVBoxLayout(this);
    root->addWidget(FGrid, 1);
    root->addWidget(buttons);
    resize(640, 400);
}

TInvSrcDlg::~TInvSrcDlg() = default;

// Lists the documents in the given state whose client is known and, for orders and deliveries,
// which still have something open. Returns how many were listed; 0 means either none or a failure,
// and FLoadError tells them apart.
int TInvSrcDlg::LoadDocs(TLookupDocType type, int state)
{
    static const struct {
        const char *Title, *Table, *Lines;   // Lines: where what is left to invoice is counted
    } kinds[] = {{"Select orders", "Orders.DBF", "OrdersDetail.DBF"},
                 {"Select deliveries", "Delivery.DBF", "DelivDetail.DBF"},
                 {"Select packages", "Packages.DBF", nullptr}};
    // The document type is used as an index, so the rows above must keep the order of
    // TLookupDocType.
    const auto &kind = kinds[type];
    setWindowTitle(Tr(kind.Title));
    // Building rows sets check marks, which would otherwise run Tick on a grid still being filled.
    FSyncing = true;
    FGrid->clear();
    FLoadError.clear();
    int count = 0;
    TUserInfoList *users = CreateUsersList(DravikSettings().DataPath);   // shared, given back below
    try {
        auto table = SaleDocument::OpenIndexed(FDataPath, QString::fromLatin1(kind.Table), QString(), true);
        // A document whose lines were all delivered or invoiced would only show an empty choice.
        std::optional<std::set<int>> open;
        if (kind.Lines)
            open = DocumentsLeftOpen(FDataPath, QString::fromLatin1(kind.Lines));
        std::map<QString, QTreeWidgetItem *> groups;
        for (table->First(); !table->Eof(); table->Next()) {
            const int clientID = table->FieldByName(QStringLiteral("CLIENTID")).AsInteger();
            const TClient *client = SourceClient(clientID);
            if (table->FieldByName(QStringLiteral("STATE")).AsInteger() != state || !client)
                continue;
            // No set at all, as for packages, lets every document pass; an empty set hides them
            // all.
            if (open && !open->contains(table->FieldByName(QStringLiteral("ID")).AsInteger()))
                continue;
            QTreeWidgetItem *&group = groups[client->GetFullName()];
            if (!group) {
                group = new QTreeWidgetItem(FGrid, {client->GetFullName()});
                group->setFirstColumnSpanned(true);
                group->setFlags(Qt::ItemIsEnabled);
            }
            const int owner = table->FieldByName(QStringLiteral("CREATEBY")).AsInteger();
            const TUserInfo *user = owner != 0 && users ? std::as_const(*users).Find(owner) : nullptr;
            auto *row = new QTreeWidgetItem(group);
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            row->setCheckState(isdSelect, Qt::Unchecked);
            row->setData(isdSelect, InvSrcDocIDRole, table->FieldByName(QStringLiteral("ID")).AsInteger());
            row->setData(isdSelect, InvSrcClientRole, clientID);
            row->setText(isdDocument, table->FieldByName(QStringLiteral("NUMBER")).AsString());
            row->setText(isdDate, InvSrcDayText(table->FieldByName(QStringLiteral("DOCDATE")).AsDateTime()));
            row->setText(isdReference, table->FieldByName(QStringLiteral("REFERENCE")).AsString());
            // Creator 0 is shown as the supervisor, while another ID missing from the user list
            // leaves the column blank.
            row->setText(isdOwner, owner == 0 ? Tr("SUPERVISOR") : user ? user->Name : QString());
            ++count;
        }
    } catch (const std::exception &error) {
        FLoadError = Tr("Can not list %1. Reason: %2").arg(QString::fromLatin1(kind.Table), QString::fromUtf8(error.what()));
        Logger()->Log(FLoadError, ltWarning);
        // Rows added before the failure go as well, so the returned 0 agrees with an empty grid.
        FGrid->clear();
        count = 0;
    }
    // Reached after success and failure alike, because the catch above does not rethrow. The
    // `user` pointers are not used beyond the loop.
    if (users)
        DestroyUsersList();
    FGrid->expandAll();
    for (int column = 0; column < isdCount; ++column)
        FGrid->resizeColumnToContents(column);
    FSyncing = false;
    return count;
}

// Goes over the rows twice because the client is known only once the document has been found, and
// rows of other clients may stand above it. Ticking an order of client 9 while two of client 7 are
// ticked leaves only client 9's ticks. The ID must be a listed one: for an unknown ID, `client`
// stays 0 and ticking clears every row.
void TInvSrcDlg::Tick(int id, bool on)
{
    FSyncing = true;
    int client = 0;
    QList<QTreeWidgetItem *> rows;
    for (int g = 0; g < FGrid->topLevelItemCount(); ++g)
        for (int r = 0; r < FGrid->topLevelItem(g)->childCount(); ++r) {
            QTreeWidgetItem *row = FGrid->topLevelItem(g)->child(r);
            rows << row;
            if (row->data(isdSelect, InvSrcDocIDRole).toInt() == id) {
                row->setCheckState(isdSelect, on ? Qt::Checked : Qt::Unchecked);
                client = row->data(isdSelect, InvSrcClientRole).toInt();
            }
        }
    if (on)
        for (QTreeWidgetItem *row : rows)
            if (row->data(isdSelect, InvSrcClientRole).toInt() != client)
                row->setCheckState(isdSelect, Qt::Unchecked);
    FSyncing = false;
}

// `clientID` is written only when a row is ticked, so the caller must preset it. Tick keeps the
// ticks to one client, so it does not matter which ticked row sets it last.
QList<int> TInvSrcDlg::Ticked(int *clientID) const
{
    QList<int> ids;
    for (int g = 0; g < FGrid->topLevelItemCount(); ++g)
        for (int r = 0; r < FGrid->topLevelItem(g)->childCount(); ++r) {
            const QTreeWidgetItem *row = FGrid->topLevelItem(g)->child(r);
            if (row->checkState(isdSelect) != Qt::Checked)
                continue;
            ids << row->data(isdSelect, InvSrcDocIDRole).toInt();
            if (clientID)
                *clientID = row->data(isdSelect, InvSrcClientRole).toInt();
        }
    return ids;
}

// With nothing ticked the dialog stays open.
bool TInvSrcDlg::OkClick()
{
    if (Ticked().isEmpty())
        return false;
    accept();
    return true;
}

// Returns the client of the chosen documents, or 0 when nothing was listed or the user cancelled;
// with nothing to list the dialog is not shown at all. The IDs are appended, so entries already in
// `list` stay. Listed clients have IDs above 0, so 0 cannot be mistaken for one.
int TInvSrcDlg::SelectDocs(QList<int> &list, TLookupDocType type, int state)
{
    if (LoadDocs(type, state) == 0 || exec() != QDialog::Accepted)
        return 0;
    int client = 0;
    list << Ticked(&client);
    return client;
}

// ---- "Select template" -----------------------------------------------------------------------

TTemplateSelector::TTemplateSelector(QWidget *parent, const QString &dataPath) : TFormTallricDialog(parent)
{
    setWindowTitle(Tr("Select template"));
    FList = new QListWidget;
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(Tr("Ok"), QDialogButtonBox::AcceptRole);
    buttons->addButton(Tr("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (FList->currentItem())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FList, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    auto *root = new QVBoxLayout(this);
    root->addWidget(FList, 1);
    root->addWidget(buttons);
    resize(320, 360);
    // The templates are read once, here. A failure is only logged and leaves the list empty, which
    // makes Select return 0 without opening the dialog.
    try {
        auto table = SaleDocument::OpenIndexed(dataPath.isEmpty() ? DravikSettings().InvoicePath : dataPath, QStringLiteral("InvoiceTemplate.DBF"),
                                               QString(), true);
        for (table->First(); !table->Eof(); table->Next()) {
            auto *item = new QListWidgetItem(table->FieldByName(QStringLiteral("TEMPNAME")).AsString().trimmed(), FList);
            item->setData(Qt::UserRole, table->FieldByName(QStringLiteral("ID")).AsInteger());
        }
    } catch (const std::exception &error) {
        Logger()->Log(QStringLiteral("Can not list InvoiceTemplate.DBF. Reason: ") + QString::fromUtf8(error.what()), ltWarning);
        FList->clear();
    }
    // The first template is chosen beforehand, so Ok works at once.
    if (FList->count() > 0)
        FList->setCurrentRow(0);
}

TTemplateSelector::~TTemplateSelector() = default;

int TTemplateSelector::SelectedID() const
{
    return FList->currentItem() ? FList->currentItem()->data(Qt::UserRole).toInt() : 0;
}

// Gives 0 both for no templates and for Cancel, so callers can not tell the two apart.
int TTemplateSelector::Select()
{
    if (FList->count() == 0 || exec() != QDialog::Accepted)
        return 0;
    return SelectedID();
}

// The temporary dialog lives until Select has returned, and the ID is handed back by value.
int SelectInvoiceTemplate(QWidget *parent, const QString &dataPath)
{
    return TTemplateSelector(parent, dataPath).Select();
}
