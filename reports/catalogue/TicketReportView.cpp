/*
 * Collects the tickets of a range of days from the journal and shows them as totals per period and
 * till, user or business unit. Collect fills FTicketList once; BuildRows then groups that list by
 * the radio buttons' state, so a change of grouping, period or source reads no files again.
 * BuildRows also fills the footer and the FSum fields, which the print table reuses. Printing and
 * exporting take their cells through Text, so BuildRows has to run before them for the output to
 * match the chosen options.
 */
#include "reports/catalogue/TicketReportView.h"

#include "core/DateRange.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/PosList.h"
#include "core/ReportOpener.h"
#include "core/ViewLayout.h"
#include "core/WaitForms.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "platform/os/Exception.h"
#include "platform/report/Report.h"
#include "reports/catalogue/CatalogueExport.h"
#include "tickets/JournalModule.h"
#include "tickets/JournalTicket.h"

#include <QAction>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace TicketReportViewDetail {

// The order is that of TColumn, as CaptionColumns uses the column number as index. The texts are
// also the keys for the translation.
const char *const StatCaptions[] = {"Period", "Name", "ID", "Total tickets", "Total sales", "Total items", "AVG"};

QString TrStat(const char *text)
{
    return Translate(QString::fromLatin1(text));
}

QString StatMoneyText(Money value)
{
    return value.ToString(2);
}

std::vector<TqColumn> StatColumns()
{
    return {
        {.Tag = 1},
        {.Tag = 2},
        {.Tag = 3},
        {.Tag = 4, .Kind = TqColumnKind::Integer},
        {.Tag = 5, .Kind = TqColumnKind::Money},
        {.Tag = 6, .Kind = TqColumnKind::Integer},
        {.Tag = 7, .Kind = TqColumnKind::Money},
    };
}

QRadioButton *AddStatChoice(QGridLayout *layout, QButtonGroup *group, const char *caption, int row, int column)
{
    auto *button = new QRadioButton(TrStat(caption));
    // The untranslated caption stays with the button, because LanguageChanged has to translate
    // from it and not from the text of the previous language.
    button->setProperty("caption", QString::fromLatin1(caption));
    group->addButton(button);
    layout->addWidget(button, row, column);
    return button;
}

} // namespace TicketReportViewDetail

using namespace TicketReportViewDetail;

// ---- the page ----

void TTicketReportView::CaptionColumns()
{
    for (int column = 0; column < ColumnCount; ++column)
        FRows->SetCaption(column, TrStat(StatCaptions[column]));
}

QString TTicketReportView::Text(int row, int column) const
{
    // The footer is a model of its own with a single row, so row -1 reads its node 0.
    return row < 0 ? FFooter->Text(FFooter->NodeAt(0), column) : FRows->Text(FRows->NodeAt(row), column);
}

TTicketReportView::TTicketReportView(QWidget *owner)
    : TSelectReportForm(owner),
      tblTablePrint(std::make_shared<TReportMemTable>(QStringList{QStringLiteral("Periode"), QStringLiteral("Name"), QStringLiteral("ID"),
                                                                  QStringLiteral("Total Tickets"), QStringLiteral("Total Sale"),
                                                                  QStringLiteral("Total Items"), QStringLiteral("AVG")})),
      FRows(std::make_unique<TqComputedRows>(StatColumns())), FFooter(std::make_unique<TqComputedRows>(StatColumns()))
{
    // StatColumns gives the columns no captions, so they are set here before the views show them.
    CaptionColumns();
    // Sums of no rows until the first collection.
    FFooter->SetRows({{{QVariant(), QVariant(), QVariant(), qint64(0), QVariant::fromValue(Money()), qint64(0), QString()}}});
    const auto groupBox = [](const char *caption, QGridLayout *&layout) {
        auto *box = new QGroupBox(TrStat(caption));
        box->setProperty("caption", QString::fromLatin1(caption));
        layout = new QGridLayout(box);
        return box;
    };
    QGridLayout *typeLayout, *groupingLayout, *sourceLayout;
    QGroupBox *typeBox = groupBox("Report type", typeLayout);
    QGroupBox *groupingBox = groupBox("Grouping", groupingLayout);
    QGroupBox *sourceBox = groupBox("Data source", sourceLayout);
    auto *types = new QButtonGroup(this);
    rbTotalTicketReport = AddStatChoice(typeLayout, types, "Total ticket report", 0, 0);
    rbAVGTicket = AddStatChoice(typeLayout, types, "AVG ticket report", 1, 0);
    rbAVGProduct = AddStatChoice(typeLayout, types, "AVG product report", 2, 0);
    auto *groupings = new QButtonGroup(this);
    rbPerTicket = AddStatChoice(groupingLayout, groupings, "All Tickets", 0, 0);
    rbPerUser = AddStatChoice(groupingLayout, groupings, "Per User", 0, 1);
    rbPerPOS = AddStatChoice(groupingLayout, groupings, "Per POS", 0, 2);
    rbPerBU = AddStatChoice(groupingLayout, groupings, "Per Business unit", 0, 3);
    auto *periods = new QButtonGroup(this);
    rbHourly = AddStatChoice(groupingLayout, periods, "Per Hour", 1, 0);
    rbDaily = AddStatChoice(groupingLayout, periods, "Per Day", 1, 1);
    rbWeekly = AddStatChoice(groupingLayout, periods, "Per Week", 1, 2);
    rbMonthly = AddStatChoice(groupingLayout, periods, "Per Month", 1, 3);
    auto *sources = new QButtonGroup(this);
    rbTickets = AddStatChoice(sourceLayout, sources, "Tickets", 0, 0);
    rbOrder = AddStatChoice(sourceLayout, sources, "Order", 1, 0);
    // One button of each group starts checked, since BuildRows and Title read the choices without
    // a case for none.
    for (QRadioButton *first : {rbTotalTicketReport, rbPerTicket, rbHourly, rbTickets})
        first->setChecked(true);
    // buttonClicked comes from clicks and not from setChecked, so code that sets a button itself
    // has to call BuildRows afterwards.
    for (QButtonGroup *group : {groupings, periods, sources})
        connect(group, &QButtonGroup::buttonClicked, this, [this] { BuildRows(); });
    connect(types, &QButtonGroup::buttonClicked, this, [this] { ReportTypeClick(); });

    auto *top = new QHBoxLayout;
    top->addWidget(typeBox);
    top->addWidget(groupingBox);
    top->addWidget(sourceBox);
    top->addStretch(1);

    FResultsView = new QTreeView;
    FResultsView->setObjectName(QStringLiteral("ResultsView"));
    FResultsView->setRootIsDecorated(false);
    FResultsView->setUniformRowHeights(true);
    FResultsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FResultsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FResultsView->setModel(FRows.get());
    FResultsView->header()->setSectionsMovable(false);
    FFooterView = new QTreeView;
    FFooterView->setRootIsDecorated(false);
    FFooterView->setHeaderHidden(true);
    FFooterView->setModel(FFooter.get());
    FFooterView->setSelectionMode(QAbstractItemView::NoSelection);
    FFooterView->setFocusPolicy(Qt::NoFocus);
    FFooterView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FFooterView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Just high enough for the single row of sums.
    FFooterView->setFixedHeight(FFooterView->fontMetrics().height() + 10);
    QFont bold = FFooterView->font();
    bold.setBold(true);
    FFooterView->setFont(bold);
    const int widths[] = {140, 200, 60, 110, 120, 110, 120};
    for (int column = 0; column < ColumnCount; ++column) {
        FResultsView->header()->resizeSection(column, widths[column]);
        FFooterView->header()->resizeSection(column, widths[column]);
    }
    // The footer follows the grid's columns.
    connect(FResultsView->header(), &QHeaderView::sectionResized, this,
            [this](int column, int, int size) { FFooterView->header()->resizeSection(column, size); });
    // The footer's own scroll bar is hidden, so it is moved along with the grid's to keep the sums
    // under their columns.
    connect(FResultsView->horizontalScrollBar(), &QScrollBar::valueChanged, FFooterView->horizontalScrollBar(), &QScrollBar::setValue);
    // The page starts with the total report, which has no average; ReportTypeClick shows the
    // column again.
    FResultsView->setColumnHidden(AVGColumn, true);
    FFooterView->setColumnHidden(AVGColumn, true);
    // The rows come in their computed order until the user sorts by a column.
    FResultsView->header()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling the sorting sorts at once by the header's indicator, so the indicator has to be -1
    // before this line.
    FResultsView->setSortingEnabled(true);

    FPopup = new QMenu(this);
    // LanguageChanged finds these two actions by position: Print is 0 and Export is 1.
    FPopup->addAction(TrStat("Print"), this, [this] { Output(true); });
    FPopup->addAction(TrStat("Export"), this, [this] {
        const QString name = CatalogueExport::AskFileName(this, QStringLiteral("Tickets_"));
        if (!name.isEmpty())
            Export(name);
    });

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addLayout(top);
    root->addWidget(FResultsView, 1);
    root->addWidget(FFooterView);
}

void TTicketReportView::AfterConstruction()
{
    TSelectReportForm::AfterConstruction();
    // The layout is kept under the form's name and concerns the grid; the footer gets its widths
    // through sectionResized.
    KeepViewLayout(*FResultsView, FormName());
}

TTicketReportView::~TTicketReportView()
{
    // The views are child widgets and are destroyed after the members, so they would outlive their
    // models. Both let go of them first.
    FResultsView->setModel(nullptr);
    FFooterView->setModel(nullptr);
}

void TTicketReportView::LanguageChanged(int languageIndex)
{
    TSelectReportForm::LanguageChanged(languageIndex);
    // Widgets built with a "caption" property are translated anew from it; the others are passed
    // over.
    for (QWidget *widget : findChildren<QWidget *>()) {
        const QString caption = widget->property("caption").toString();
        if (caption.isEmpty())
            continue;
        if (auto *button = qobject_cast<QRadioButton *>(widget))
            button->setText(Translate(caption));
        else if (auto *box = qobject_cast<QGroupBox *>(widget))
            box->setTitle(Translate(caption));
    }
    CaptionColumns();
    const QList<QAction *> items = FPopup->actions();
    items[0]->setText(TrStat("Print"));
    items[1]->setText(TrStat("Export"));
    // CaptionColumns has just reset the last column to "AVG", so its caption for the report type
    // is set again. With tickets collected this also rebuilds the rows, whose week texts are
    // translated.
    ReportTypeClick();
}

void TTicketReportView::ReportTypeClick()
{
    const bool average = !rbTotalTicketReport->isChecked();
    FResultsView->setColumnHidden(AVGColumn, !average);
    FFooterView->setColumnHidden(AVGColumn, !average);
    // The caption follows the type: average per ticket or average per item. In the total report
    // the column is hidden, so its caption does not show.
    FRows->SetCaption(AVGColumn, rbAVGTicket->isChecked() ? TrStat("Average ticket") : TrStat("Average sale"));
    if (!FTicketList.empty())
        BuildRows();
}

void TTicketReportView::Add()
{
    QDate from, to;
    if (!GetDateRange(from, to))
        return;
    // A cancelled period dialog returns before this, so the tickets and rows shown so far stay.
    Collect(from, to);
}

void TTicketReportView::Collect(const QDate &from, const QDate &to)
{
    // The old tickets go first. If reading fails halfway, the tickets read up to then stay in the
    // list and are shown together with the error.
    FTicketList.clear();
    QStringList errors;
    try {
        // The journal is opened on first use and kept for later collections and for the user names
        // in BuildRows. It is created inside the try, so a failure ends up in the error message.
        if (!Journal)
            Journal = std::make_unique<TJournalModule>(DravikSettings().DataPath);
        TLoadingForm loading;
        // Both ends count: from the 1st to the 3rd daysTo gives 2, so 3 days. A reversed range
        // gives 0, and the loop below does not run.
        const qint64 days = std::max<qint64>(0, from.daysTo(to) + 1);
        loading.Init(int(days));
        auto ticket = Journal->CreateTicket();
        int step = 0;
        for (QDate day = from; day <= to; day = day.addDays(1)) {
            // A day that can not be opened adds no tickets, but its errors are still gathered and
            // the progress still moves on.
            if (Journal->OpenArchiveDay(false, double(DateToDayNumber(day)))) {
                while (Journal->GetNextTicket(*ticket)) {
                    const TJournalTicketHeader &h = ticket->TicketHeader;
                    // Tickets and orders are both kept, so switching the data source later needs
                    // no new reading.
                    if (h.nType < 0 || h.nType > 2)
                        continue;
                    // The values follow the field order of TTicketinfo; the empty total and the 0
                    // are summed up from the product lines below.
                    TTicketinfo info{h.nType, h.nTicket, h.dDateTime, h.nPOS, h.nUser, h.nBusUnit, {}, 0};
                    for (const auto &product : ticket->Products()) {
                        info.FnTotal += product->nTotalPr;
                        info.FnTotalItems += product->nNr;
                    }
                    FTicketList.push_back(info);
                }
            }
            errors << Journal->ReadErrors();
            Journal->CloseDay();
            loading.Progress(++step);
        }
    } catch (const Exception &error) {
        errors << error.Message();
    }
    // Runs after a failure too, so the grid and the sums match the list before the message
    // appears.
    BuildRows();
    if (!errors.isEmpty())
        MessageBoxes::ShowError(errors.join(u'\n'), MessageBoxes::OkButton);
}

QString TTicketReportView::PeriodText(double moment) const
{
    const QDateTime at = DayNumberToDateTime(moment);
    const TFormatSettings &formats = ProgramFormatSettings();
    // The hour carries no date: with ':' as separator, tickets of 9:15 and 9:50 on different days
    // all come under "09:00".
    if (rbHourly->isChecked())
        return QStringLiteral("%1%2").arg(at.time().hour(), 2, 10, QChar(u'0')).arg(formats.TimeSeparator) + QStringLiteral("00");
    if (rbDaily->isChecked())
        return ProgramDateText(at.date());
    if (rbWeekly->isChecked())
        return TrStat("Week") + QStringLiteral(" : ") + QString::number(at.date().weekNumber());
    return FormatDateTime(QStringLiteral("mmmm"), at, formats);
}

QString TTicketReportView::PeriodKey(double moment) const
{
    // An ISO date puts the year first and pads month and day, so comparing keys as text gives
    // calendar order. The other periods use their shown text as key.
    if (rbDaily->isChecked())
        return DayNumberToDateTime(moment).date().toString(Qt::ISODate);
    return PeriodText(moment);
}

// Works in three steps: sum the tickets per period and number, turn each sum into a row with its
// name and average and sort the rows, then add the rows up for the footer. The models are replaced
// at the end, when both are complete.
void TTicketReportView::BuildRows()
{
    const bool orders = rbOrder->isChecked();
    struct TBuild {
        QString Key;
        QString Period;
        int Number = 0;
        TTicketCal Cal;
    };
    std::vector<TBuild> built;
    // A period's key and text are made once per hour of a day: tickets of one hour share them.
    // Period keys meet without regard to case, so each distinct lower-case key has one number,
    // and a row is found by that number and the till, user or unit.
    const bool hourly = rbHourly->isChecked();
    QHash<qint64, int> periodOfMoment;
    QHash<QString, int> periodOfText;
    std::vector<std::pair<QString, QString>> periodTexts;   // key, text
    QHash<qint64, size_t> byKey;
    const bool perTicket = rbPerTicket->isChecked();
    for (const TTicketinfo &ticket : FTicketList) {
        // Type 1 is an order and type 0 a ticket; a ticket of another type is not counted.
        if (ticket.FnType != (orders ? 1 : 0))
            continue;
        // The hour from the day number itself: a local date-time per ticket costs a time-zone lookup.
        const double day = std::floor(ticket.FnTicketDate);
        // A full hour may come out just below its number, such as 6.99999999 for 7 o'clock, and
        // would be cut to 6 without the small addition. The clamp keeps a time just before
        // midnight at 23 when that addition lifts it to 24.
        const int hour = std::clamp(int((ticket.FnTicketDate - day) * 24 + 1e-7), 0, 23);
        // Numbers the hours through: day 100 at 9 o'clock is 100 * 24 + 9 = 2409. Without the
        // hourly choice the day's tickets share 2400, so the period text is made once per day.
        const qint64 moment = qint64(day) * 24 + (hourly ? hour : 0);
        auto period = periodOfMoment.find(moment);
        if (period == periodOfMoment.end()) {
            const QString key = PeriodKey(ticket.FnTicketDate);
            auto known = periodOfText.find(key.toLower());
            if (known == periodOfText.end()) {
                // The number given is the index that the next line's entry will get, so the insert
                // has to come before periodTexts grows.
                known = periodOfText.insert(key.toLower(), int(periodTexts.size()));
                periodTexts.emplace_back(key, PeriodText(ticket.FnTicketDate));
            }
            period = periodOfMoment.insert(moment, *known);
        }
        const int number = rbPerUser->isChecked() ? ticket.FnUSER : rbPerPOS->isChecked() ? ticket.FnPOS : rbPerBU->isChecked() ? ticket.FnBU : 0;
        // The period's number fills the upper 32 bits and the till, user or unit the lower ones:
        // period 2 and user 7 give 2 * 4294967296 + 7 = 8589934599. The cast to quint32 keeps a
        // negative number from spilling into the period's half.
        const qint64 key = (qint64(*period) << 32) | quint32(perTicket ? 0 : number);
        auto found = byKey.find(key);
        if (found == byKey.end()) {
            // The hash holds positions in `built`, not pointers, since the vector moves its
            // elements as it grows.
            found = byKey.insert(key, built.size());
            const auto &[periodKey, periodText] = periodTexts[size_t(*period)];
            built.push_back({periodKey, periodText, number, {}});
        }
        TTicketCal &cal = built[*found].Cal;
        cal.FnTotal += ticket.FnTotal;
        cal.FnTotalItems += ticket.FnTotalItems;
        ++cal.FnTotalTickets;
    }
    // Names are read once per number.
    QHash<int, QString> names;
    // Looks up the name for the grouping chosen: users through the journal, tills and units
    // through the station list. Without that list a till 3 is named "Pos3" and a unit gets an
    // empty name.
    const auto nameOf = [&](int number) -> QString {
        auto known = names.find(number);
        if (known != names.end())
            return *known;
        QString name;
        TPosList *stations = DravikData() ? DravikData()->PosStations() : nullptr;
        if (rbPerUser->isChecked()) {
            try {
                if (!Journal)
                    Journal = std::make_unique<TJournalModule>(DravikSettings().DataPath);
                name = Journal->GetUserName(number, false);
            } catch (const Exception &) {
                // Without a data folder there are no tickets to name either.
            }
        }
        else if (rbPerPOS->isChecked())
            name = stations ? stations->PosName(number) : QStringLiteral("Pos%1").arg(number);
        else if (stations)
            name = stations->BussinesUnitName(number);
        // An empty name is stored as well, so a number that can not be named is looked up once and
        // not again for each period.
        return *names.insert(number, name);
    };
    std::vector<std::pair<QString, TTicketCal>> rows;
    rows.reserve(built.size());
    for (TBuild &b : built) {
        TTicketCal cal = b.Cal;
        cal.Periode = b.Period;
        // The sort text: the period's key first, then the name and the number, so each period's
        // rows stand together in order of name.
        QString text = b.Key + u' ';
        if (!rbPerTicket->isChecked()) {
            cal.Name = nameOf(b.Number);
            cal.ID = QString::number(b.Number);
            text = b.Key + u'_' + cal.Name + u'_' + cal.ID;
        }
        // An item count of 0 gives a zero average instead of a division by zero. The ticket count
        // needs no such test, because a row exists only once a ticket was counted into it. Sales
        // of 100.00 with 8 items give 12.50 per item.
        if (rbAVGProduct->isChecked())
            cal.fnAVG = cal.FnTotalItems == 0 ? Money() : cal.FnTotal.Div(Money::FromInt(cal.FnTotalItems));
        else if (rbAVGTicket->isChecked())
            cal.fnAVG = cal.FnTotal.Div(Money::FromInt(cal.FnTotalTickets));
        rows.emplace_back(std::move(text), std::move(cal));
    }
    // Rows with the same text keep the order in which their first tickets were met.
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<TqComputedRow> shown;
    shown.reserve(rows.size());
    FSumTickets = FSumItems = 0;
    FSumSales = Money();
    for (auto &row : rows) {
        const TTicketCal &cal = row.second;
        FSumTickets += cal.FnTotalTickets;
        FSumItems += cal.FnTotalItems;
        FSumSales += cal.FnTotal;
        shown.push_back({{cal.Periode, cal.Name, cal.ID, cal.FnTotalTickets, QVariant::fromValue(cal.FnTotal), cal.FnTotalItems,
                          QVariant::fromValue(cal.fnAVG)}});
    }
    // The footer divides the sums and does not average the rows' averages: 10.00 from 1 ticket and
    // 90.00 from 4 give 100.00 / 5 = 20.00, while the rows show 10.00 and 22.50.
    const qint64 divisor = rbAVGProduct->isChecked() ? FSumItems : FSumTickets;
    const QVariant average = divisor == 0 || rbTotalTicketReport->isChecked()
                                 ? QVariant(QStringLiteral("n/a"))
                                 : QVariant::fromValue(FSumSales.Div(Money::FromInt(std::llabs(divisor))));
    FFooter->SetRows({{{QVariant(), QVariant(), QVariant(), FSumTickets, QVariant::fromValue(FSumSales), FSumItems, average}}});
    FRows->SetRows(std::move(shown));
}

// Joins four translated parts: average ticket, tickets, per POS and per day give "AVG tickets per
// POS per day" before translation.
QString TTicketReportView::Title() const
{
    QString type = rbTotalTicketReport->isChecked() ? TrStat("Total") : rbAVGTicket->isChecked() ? TrStat("AVG") : TrStat("AVG Product on");
    QString source = rbTickets->isChecked() ? TrStat("tickets") : TrStat("orders");
    QString grouping = rbPerTicket->isChecked() ? TrStat("for all tickets") : rbPerPOS->isChecked() ? TrStat("per POS") : rbPerUser->isChecked() ? TrStat("per user") : QString();
    QString period = rbHourly->isChecked() ? TrStat("per hour") : rbDaily->isChecked() ? TrStat("per day") : rbWeekly->isChecked() ? TrStat("per week") : TrStat("per month");
    return type + u' ' + source + u' ' + grouping + u' ' + period;
}

void TTicketReportView::FillPrintTable()
{
    tblTablePrint->Clear();
    const bool average = !rbTotalTicketReport->isChecked();
    for (int row = 0; row < FRows->rowCount(); ++row) {
        QVariantList record;
        // The order has to match the field list given to tblTablePrint in the constructor, as a
        // record is filled by position.
        for (int column : {PeriodeColumn, NameColumn, IDColumn, TicketsColumn,
                           SalesColumn, ItemsColumn})
            record << Text(row, column);
        // The total report still fills the seventh field, with an empty text, so records have the
        // same length in either case.
        record << (average ? Text(row, AVGColumn) : QString());
        tblTablePrint->AppendRow(record);
    }
    // An empty record stands between the rows and the total.
    tblTablePrint->AppendRow({});
    QString avg;
    if (average) {
        // Uses the sums left by the last BuildRows. A divisor of 0 prints a zero average.
        const qint64 divisor = rbAVGProduct->isChecked() ? FSumItems : FSumTickets;
        avg = StatMoneyText(divisor == 0 ? Money() : FSumSales.Div(Money::FromInt(divisor)));
    }
    tblTablePrint->AppendRow(QVariantList{TrStat("TOTAL"), QString(), QString(), QString::number(FSumTickets), StatMoneyText(FSumSales),
                                          QString::number(FSumItems), avg});
}

bool TTicketReportView::Output(bool toPrinter)
{
    // The table is refilled on each run, so it follows the grid's present rows and report type.
    FillPrintTable();
    const bool average = !rbTotalTicketReport->isChecked();
    TReport report;
    const bool opened = openReport(QStringLiteral("TicketStatistics.fr3"), report, [&](const QString &, TReport &r) {
        r.SetDataSet(QStringLiteral("frxDBDataset1"), tblTablePrint);
        r.SetVariable(QStringLiteral("Title"), Title());
        r.SetVariable(QStringLiteral("Period"), TrStat("Period"));
        r.SetVariable(QStringLiteral("Name"), TrStat("Name"));
        r.SetVariable(QStringLiteral("TotalTickets"), TrStat("Total Tickets"));
        r.SetVariable(QStringLiteral("TotalSale"), TrStat("Total Sale"));
        r.SetVariable(QStringLiteral("TotalItems"), TrStat("Total Items"));
        // Tells the report template as a text, "1" or "0", whether there is an average to show.
        r.SetVariable(QStringLiteral("AVG"), average ? QStringLiteral("1") : QStringLiteral("0"));
        r.SetVariable(QStringLiteral("AVGTitle"), !average ? QString() : rbAVGTicket->isChecked() ? TrStat("AVG Ticket") : TrStat("AVG Product"));
    });
    if (!opened)
        return false;
    return CatalogueExport::SendReport(report, toPrinter, this);
}

void TTicketReportView::Preview()
{
    Output(false);
}

void TTicketReportView::Print()
{
    // Nothing is printed yet: the menu offers Print, which runs Output(true), and Export.
    CatalogueExport::PopupBelow(FPopup, GetCommandButton(CMD_PRINT));
}

bool TTicketReportView::Export(const QString &fileName)
{
    using ReportExport::TCell;
    const bool average = !rbTotalTicketReport->isChecked();
    // AVGColumn is the last column, so its number is also the count of columns before it: 6 for
    // the total report, 7 with the average.
    const int columns = average ? ColumnCount : AVGColumn;
    ReportExport::TExportTable table;
    table.ColumnCount = columns;
    table.HeaderRows = 1;
    std::vector<TCell> head;
    for (int column = 0; column < columns; ++column) {
        head.push_back({column, FRows->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), {}});
        table.ColumnWidths.push_back(FResultsView->header()->sectionSize(column));
    }
    table.Rows.push_back(std::move(head));
    // Emphasis runs parallel to Rows: each row pushed needs its own entry, true for the header and
    // the footer.
    table.Emphasis.push_back(true);
    const auto cellOf = [&](int row, int column) -> TCell {
        const QString text = Text(row, column);
        // Period, name and number stay texts, so an ID is not taken for a quantity. The footer's
        // "n/a" stays a text too; other cells also carry their value as a number.
        if (column < TicketsColumn || (row < 0 && column == AVGColumn && text == QStringLiteral("n/a")))
            return {column, text, {}};
        return {column, text, text.toDouble()};
    };
    for (int row = 0; row < FRows->rowCount(); ++row) {
        std::vector<TCell> cells;
        for (int column = 0; column < columns; ++column)
            cells.push_back(cellOf(row, column));
        table.Rows.push_back(std::move(cells));
        table.Emphasis.push_back(false);
    }
    std::vector<TCell> footer;
    // The footer has nothing in its first three columns. Each cell names its column, so the row
    // can begin at the ticket count and still line up.
    for (int column = TicketsColumn; column < columns; ++column)
        footer.push_back(cellOf(-1, column));
    table.Rows.push_back(std::move(footer));
    table.Emphasis.push_back(true);
    return CatalogueExport::WriteAndShow(table, fileName, QStringLiteral("ResultsView"));
}
