/*
 * Shows the payments of a range of days as a tree and sends the same gathered data to paper,
 * preview or spreadsheet. A selection stores the range, passes the grouping box to the data
 * object, gathers, and fills the tree, sorting the data lists on the way. FLastDataWithGroup
 * remembers how the data were gathered; when the box is switched away from it, the tree is
 * emptied, and Preview and Print do nothing until the two agree again. Export takes its layout
 * from that flag, not from the box.
 */
#include "reports/catalogue/ClPaymentsView.h"

#include "core/DateRange.h"
#include "core/ViewLayout.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/LanguageManager.h"
#include "reports/catalogue/CatalogueExport.h"
#include "reports/catalogue/DebiteurPrint.h"
#include "reports/framework/ProgressDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

namespace ClPaymentsViewDetail {

// Indexed by TColumn, so order and number must follow that enum; the texts are translation keys,
// looked up again on a language change.
const char *const TreeCaptions[] = {"Client / Payment", "Tickets count", "Amount", "Exchange rate", "Amount in euro"};

} // namespace ClPaymentsViewDetail

using namespace ClPaymentsViewDetail;

// ---- the page ----

TClPaymentsView::TClPaymentsView(QWidget *owner)
    : TSelectReportForm(owner), StartDate(QDate::currentDate()), StopDate(QDate::currentDate()), FData(std::make_unique<TDebiteurData>(this)),
      FTree(std::make_unique<TqComputedRows>(std::vector<TqColumn>{
          {.Tag = 1},
          {.Tag = 2, .Kind = TqColumnKind::Integer, .BlankZero = true},
          {.Tag = 3, .Kind = TqColumnKind::Money, .BlankZero = true},
          {.Tag = 4, .Kind = TqColumnKind::Money, .Decimals = 4, .BlankZero = true},
          {.Tag = 5, .Kind = TqColumnKind::Money, .BlankZero = true},
      }))
{
    CaptionColumns();
    auto *pChoice = new QWidget;
    auto *choice = new QHBoxLayout(pChoice);
    FGroupOnMonth = new QCheckBox(Translate(QStringLiteral("Group by date")));
    choice->addWidget(FGroupOnMonth);
    choice->addStretch(1);
    connect(FGroupOnMonth, &QCheckBox::clicked, this, [this] { GroupOnMonthClick(); });

    FResultList = new QTreeView;
    FResultList->setObjectName(QStringLiteral("ResultList"));
    FResultList->setModel(FTree.get());
    FResultList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FResultList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FResultList->setUniformRowHeights(true);
    FResultList->header()->setSectionsMovable(false);
    // Sorting orders the rows within their client or day; they come in their computed order.
    FResultList->header()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the header's indicator, so the indicator must be cleared
    // to -1 before this line or the computed order would be lost.
    FResultList->setSortingEnabled(true);
    const int widths[] = {320, 110, 120, 120, 140};
    for (int column = 0; column < ColumnCount; ++column)
        FResultList->header()->resizeSection(column, widths[column]);

    // LanguageChanged addresses these entries by position: Print must stay first and Export
    // second.
    FPopup = new QMenu(this);
    FPopup->addAction(Translate(QStringLiteral("Print")), this, [this] { Output(true); });
    FPopup->addAction(Translate(QStringLiteral("Export")), this, [this] {
        const QString name = CatalogueExport::AskFileName(this, QStringLiteral("BetaalwijzenPerDebiteur_"));
        if (!name.isEmpty())
            Export(name);
    });

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(pChoice);
    root->addWidget(FResultList, 1);
}

void TClPaymentsView::AfterConstruction()
{
    TSelectReportForm::AfterConstruction();
    KeepViewLayout(*FResultList, FormName());
}

TClPaymentsView::~TClPaymentsView()
{
    // The tree model is a member and is destroyed before the base class deletes the child view, so
    // the view lets go of it first.
    FResultList->setModel(nullptr);
}

void TClPaymentsView::LanguageChanged(int languageIndex)
{
    TSelectReportForm::LanguageChanged(languageIndex);
    FGroupOnMonth->setText(Translate(QStringLiteral("Group by date")));
    CaptionColumns();
    const QList<QAction *> items = FPopup->actions();
    items[0]->setText(Translate(QStringLiteral("Print")));
    items[1]->setText(Translate(QStringLiteral("Export")));
}

void TClPaymentsView::Add()
{
    // The dialog gets copies, so leaving it without a range keeps the last one.
    QDate start = StartDate, stop = StopDate;
    if (!GetDateRange(start, stop))
        return;
    Select(start, stop);
}

void TClPaymentsView::Select(const QDate &start, const QDate &stop)
{
    StartDate = start;
    StopDate = stop;
    // The grouping must be set before OpenDate, since it decides whether the data are gathered by
    // date. The call below takes the stop date first, the reverse of Select.
    FData->SetGroupOnMonth(FGroupOnMonth->isChecked());
    FData->OpenDate(StopDate, StartDate);
    FillTree();
    // Recorded after the gathering: from here on this flag, not the box, tells whether the data
    // hold months and days.
    FLastDataWithGroup = FData->GroupOnMonth();
}

void TClPaymentsView::CaptionColumns()
{
    for (int column = 0; column < ColumnCount; ++column)
        FTree->SetCaption(column, Translate(QString::fromLatin1(TreeCaptions[column])));
}

// Clients, methods, months and days sorted by their texts; months and days only when the data
// were gathered by date.
void TClPaymentsView::FillTree()
{
    auto &clients = FData->ClientList();
    const bool withDates = FData->GroupOnMonth();
    std::vector<TqComputedRow> rows;
    // Appends one row and returns its index, which the rows below it use as parent, so a parent
    // must be added before its children. A client with one method, one month and two days gives
    // rows 0 to 4 with the parents -1, 0, 1, 2 and 2.
    const auto add = [&rows](int parent, const QString &name, int count, const QVariant &amount, const QVariant &rate, Money exAmount) {
        rows.push_back({{name, count, amount, rate, QVariant::fromValue(exAmount)}, parent});
        return int(rows.size()) - 1;
    };
    const auto money = [](Money value) { return QVariant::fromValue(value); };
    // Sorts the data object's own list, not a copy, so the export writes the clients in this order
    // too.
    SortByText(clients, [](const TPaymentReportClient &c) { return c.Text(); });
    for (const auto &client : clients) {
        const int clientRow = add(-1, client->FName, client->FTOTALQTY, {}, {}, client->FtotalAmount);
        SortByText(client->FPaymentList, [](const TSaleType &m) { return m.Text(); });
        for (const auto &method : client->FPaymentList) {
            const int methodRow = add(clientRow, method->FName, method->FQTY, money(method->FAmount), money(method->FExchangeRate), method->FExAmount);
            if (!withDates)
                continue;
            SortByText(method->FMonthDataList, [](const TMonthData &m) { return m.FName; });
            for (const auto &month : method->FMonthDataList) {
                const int monthRow = add(methodRow, month->FName, month->FQTY, money(month->FAmount), {}, month->FExAmount);
                SortByText(month->FDayDataList, [](const TDayData &d) { return d.FName; });
                for (const auto &day : month->FDayDataList)
                    add(monthRow, day->FName, day->FQTY, money(day->FAmount), {}, day->FExAmount);
            }
        }
    }
    FTree->SetRows(std::move(rows));
    FResultList->expandAll();
}

// Switching the box away from the gathered grouping empties the tree but keeps the data. Switching
// it back finds the tree empty and the grouping equal again, and refills the tree without
// gathering.
void TClPaymentsView::GroupOnMonthClick()
{
    FData->SetGroupOnMonth(FGroupOnMonth->isChecked());
    if (FData->GroupOnMonth() != FLastDataWithGroup)
        FTree->Clear();   // the data lack or carry the dates the box no longer asks for: Select again
    else if (FTree->IsEmpty())
        FillTree();
}

// True also before the first selection while the box is off, since the flag starts as false.
bool TClPaymentsView::GroupingMatches() const
{
    return FGroupOnMonth->isChecked() == FLastDataWithGroup;
}

void TClPaymentsView::Preview()
{
    Output(false);
}

// Only opens the menu; the chosen entry then calls Output or asks for a file name.
void TClPaymentsView::Print()
{
    if (GroupingMatches())
        CatalogueExport::PopupBelow(FPopup, GetCommandButton(CMD_PRINT));
}

bool TClPaymentsView::Output(bool toPrinter)
{
    if (!GroupingMatches())
        return false;
    const QString range = ProgramDateText(StartDate) + QStringLiteral(" - ") + ProgramDateText(StopDate);
    TDebiteurPrint printing;
    return printing.Print(toPrinter, FLastDataWithGroup, FData->ClientList(), range, this);
}

bool TClPaymentsView::Export(const QString &fileName)
{
    using ReportExport::TCell;
    const bool grouped = FLastDataWithGroup;
    QStringList captions{QStringLiteral("ClientID"), QStringLiteral("Client"), QStringLiteral("ClType"), QStringLiteral("CardID"),
                         QStringLiteral("Betaalwijze")};
    if (grouped)
        captions << QStringLiteral("Datum");
    // Nine columns without dates, ten with; addRow below must fill them in this same order.
    captions << QStringLiteral("Aantal bonnen") << QStringLiteral("Waarde") << QStringLiteral("Wisselkoers") << QStringLiteral("Bedrag");

    ReportExport::TExportTable table;
    table.ColumnCount = int(captions.size());
    table.ColumnWidths.assign(size_t(table.ColumnCount), 120);
    table.HeaderRows = 1;
    std::vector<TCell> head;
    for (int column = 0; column < table.ColumnCount; ++column)
        head.push_back({column, captions[column], {}});
    table.Rows.push_back(std::move(head));

    const auto &clients = FData->ClientList();
    {
        TProgressDlg progress(this);
        progress.setWindowTitle(Translate(QStringLiteral("Gathering report data")));
        progress.StartProgress(int(clients.size()));
        for (const auto &client : clients) {
            // The cells shared by all rows of one client; addRow copies them for each row. The
            // card number goes out in its masked form.
            const std::vector<TCell> person{{0, QString::number(client->FID), client->FID},
                                            {1, client->FName, {}},
                                            {2, client->FCLType, {}},
                                            {3, MaskedCardID(client->FCardID), {}}};
            for (const auto &method : client->FPaymentList) {
                // Without a date the count lands in column 5 and the three amounts in 6 to 8; with
                // one, the date takes column 5, the count 6 and the amounts 7 to 9.
                const auto addRow = [&](const QDate *date, int count, Money amount, Money exAmount) {
                    std::vector<TCell> row = person;
                    int column = 4;
                    row.push_back({column++, method->FName, {}});
                    if (date)   // a date cell, shown in the program's form
                        row.push_back({column++, ProgramDateText(*date), *date});
                    row.push_back({column, QString::number(count), count});
                    row.push_back(CatalogueExport::AmountCell(column + 1, amount.ToDouble()));
                    row.push_back(CatalogueExport::AmountCell(column + 2, method->FExchangeRate.ToDouble()));
                    row.push_back(CatalogueExport::AmountCell(column + 3, exAmount.ToDouble()));
                    table.Rows.push_back(std::move(row));
                };
                // Ungrouped, each method gives one row; grouped, each of its days does, and month
                // totals get no row of their own.
                if (!grouped) {
                    addRow(nullptr, method->FQTY, method->FAmount, method->FExAmount);
                    continue;
                }
                for (const auto &month : method->FMonthDataList)
                    for (const auto &day : month->FDayDataList)
                        addRow(&day->FDataDate, day->FQTY, day->FAmount, day->FExAmount);
            }
            progress.IncProgress(client->FName);
            TDebiteurData::ProgressStep(progress);
            // Stopping leaves before WriteAndShow, so nothing has been written yet.
            if (progress.Stop())
                return false;
        }
    }
    // The header row is already in the table, so a size of 1 means there are no payment rows.
    if (table.Rows.size() <= 1)
        return false;
    {
        // The rows are in; the second round stands for writing them.
        TProgressDlg progress(this);
        progress.setWindowTitle(Translate(QStringLiteral("Gathering report data")));
        progress.StartProgress(int(table.Rows.size() - 1));
        for (size_t row = 1; row < table.Rows.size(); ++row) {
            progress.IncProgress(QStringLiteral("%"));
            TDebiteurData::ProgressStep(progress);
            if (progress.Stop())
                return false;
        }
    }
    return CatalogueExport::WriteAndShow(table, fileName, QStringLiteral("ResultsView"));
}
