/*
 * Shows the cash-register report as a page of tabs and sends it to the preview or printer. Add
 * asks for the choice, has TData gather the total user and the line lists, and fills the tabs;
 * LanguageChanged refills them from the same records. The total user links the steps: without one,
 * filling, sorting the drawer list and output do nothing. Output passes the same records to a new
 * TDataPrint on each run. One check box per section decides both whether its tab is visible and
 * whether it prints.
 */
#include "reports/catalogue/CashRegisterReport.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/PosList.h"
#include "core/ProfileManager.h"
#include "core/ViewLayout.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "reports/catalogue/CashRegisterData.h"
#include "reports/catalogue/ReporterSelect.h"
#include "till-config/UserInfo.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

// ---- the page ----

namespace CashRegisterReportDetail {

// One column of a tab: caption (translated when shown), kind, width; a right-aligned text column
// (the summary's values: amounts, a percentage, counts); a merged one.
struct TTabColumn {
    const char *Caption;
    TqColumnKind Kind = TqColumnKind::Text;
    int Width = 100;
    bool Right = false;
    bool Merged = false;
};

struct TTabDef {
    const char *Caption;
    const char *Choice;       // the check box that shows the tab and prints its section
    std::vector<TTabColumn> Columns;
};

// The entries are reached with a TTab value as index, so their order must follow that enumeration.
// The captions stay untranslated here, because they are translated again at each language change.
const std::vector<TTabDef> &TabDefs()
{
    using K = TqColumnKind;
    // The annulated and returned products have the same columns, and FillLines gives both six
    // values in this order.
    const auto lineColumns = [] {
        return std::vector<TTabColumn>{{"Time", K::Text, 126, false, true}, {"Ticket", K::Integer, 86, false, true}, {"PLU", K::Integer, 94},
                                       {"Description", K::Text, 246},       {"QTY", K::Integer, 108},                 {"Price", K::Money, 116}};
    };
    static const std::vector<TTabDef> tabs = {
        {"Cashflow", "Cashflow report", {{"Time", K::Text, 110}, {"Action", K::Text, 205}, {"Description", K::Text, 174}, {"Value", K::Money, 184}}},
        {"User / POS Report", "User/Pos report", {{"Description", K::Text, 218}, {"Value", K::Text, 154, true}}},
        {"Opendrawer report ", "Opendrawer report", {{"Time", K::Text, 116}, {"User", K::Text, 261}}},
        {"Deleted products report", "Deleted product report",
         {{"Time", K::Text, 130, false, true}, {"Ticket", K::Text, 92, true, true}, {"PLU", K::Integer, 100}, {"Description", K::Text, 304},
          {"QTY", K::Integer, 112}}},
        {"Annulated products report", "Annulated products report", lineColumns()},
        {"Retour report", "Retour report", lineColumns()},
    };
    return tabs;
}

QVariant AmountVariant(Money value)
{
    return QVariant::fromValue(value);
}

QString Tr(const char *text)
{
    return Translate(QString::fromLatin1(text));
}

// Empty for no moment (no start or end money counted yet).
QString MomentText(const QString &format, double moment)
{
    if (moment == 0)
        return QString();
    return FormatDateTime(format, DayNumberToDateTime(moment), ProgramFormatSettings());
}

// A moment to the minute, its date in the program's short form.
QString DayAndMinuteText(double moment)
{
    return MomentText(ProgramFormatSettings().ShortDateFormat + QStringLiteral(" hh:nn"), moment);
}

QString AmountText(Money value)
{
    return value.ToString(2);
}

// A row of values in column order.
TqComputedRow Row(QVariantList values)
{
    return {std::move(values)};
}

// Put in every cell of a row, the money column included, to draw a line between the parts of the
// cash flow.
const QString Separator = QStringLiteral("-------------------------");

} // namespace CashRegisterReportDetail

using namespace CashRegisterReportDetail;

TCashRegisterReport::TCashRegisterReport(QWidget *owner) : TSelectReportForm(owner), Data(std::make_unique<TData>())
{
    const QDate today = QDate::currentDate();
    askDateFrom = today;
    askDateTo = today;

    auto *pChoice = new QWidget;
    auto *choices = new QGridLayout(pChoice);
    // The check boxes in the panel's order; each stands for one tab.
    const TTab order[] = {tabAnnulation, tabRetour, tabDeletedProducts, tabOpenDrawer, tabCashflow, tabUserReport};
    // Fills two rows column by column: i = 3 lands in row 1, column 1. The title then takes the
    // column after the boxes, across both rows.
    for (int i = 0; i < TabCount; ++i) {
        const TTab tab = order[i];
        FChoices[tab] = new QCheckBox(Tr(TabDefs()[size_t(tab)].Choice));
        // Ticked before the signal is connected, so this does not reach FPages, which has not been
        // created yet.
        FChoices[tab]->setChecked(true);
        choices->addWidget(FChoices[tab], i % 2, i / 2);
    }
    lblTitle = new QLabel;
    lblTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont titleFont = lblTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    lblTitle->setFont(titleFont);
    choices->addWidget(lblTitle, 0, TabCount / 2, 2, 1);
    choices->setColumnStretch(TabCount / 2, 1);

    FPages = new QTabWidget;
    BuildTabs();
    for (int tab = 0; tab < TabCount; ++tab)
        connect(FChoices[tab], &QCheckBox::toggled, this, [this, tab](bool checked) { FPages->setTabVisible(tab, checked); });

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(pChoice);
    root->addWidget(FPages, 1);

    // The destructor writes the same store back under the same key, so these properties last from
    // one page to the next.
    FStore.AddComponent(this, {QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("Width")});
    ProfileManager()->RestoreProperties(FStore, QStringLiteral("TCashRegisterReport"));
}

TCashRegisterReport::~TCashRegisterReport()
{
    ProfileManager()->StoreProperties(FStore, QStringLiteral("TCashRegisterReport"));
    // The rows are members and are destroyed before the base class deletes the child views, so the
    // views let go of their models first.
    for (QTreeView *view : FViews)
        if (view)
            view->setModel(nullptr);
}

void TCashRegisterReport::AfterConstruction()
{
    TSelectReportForm::AfterConstruction();
    for (QTreeView *view : FViews)
        KeepViewLayout(*view, FormName());
}

void TCashRegisterReport::BuildTabs()
{
    for (int tab = 0; tab < TabCount; ++tab) {
        const TTabDef &def = TabDefs()[size_t(tab)];
        std::vector<TqColumn> columns;
        for (const TTabColumn &column : def.Columns)
            columns.push_back({.Tag = int(columns.size()) + 1, .Kind = column.Kind,
                               .Alignment = column.Right ? Qt::AlignRight | Qt::AlignVCenter : Qt::Alignment()});
        FRows[tab] = std::make_unique<TqComputedRows>(std::move(columns));
        for (size_t column = 0; column < def.Columns.size(); ++column)
            FRows[tab]->SetMerged(int(column), def.Columns[column].Merged);
        CaptionColumns(tab);
        auto *view = new QTreeView;
        view->setObjectName(QStringLiteral("TabView%1").arg(tab));
        view->setRootIsDecorated(false);
        view->setUniformRowHeights(true);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setModel(FRows[tab].get());
        view->header()->setSectionsMovable(false);
        // Widths can be set only now: the header has no sections until the view has its model.
        for (int column = 0; column < FRows[tab]->columnCount(); ++column)
            view->header()->resizeSection(column, def.Columns[size_t(column)].Width);
        FViews[tab] = view;
        FPages->addTab(view, Tr(def.Caption));
    }
    // The product lines sort by a click on a head; they come in the order of the events. The cash
    // flow and the summary are statements read top down, the drawer tab orders by its own click.
    for (const TTab tab : {tabDeletedProducts, tabAnnulation, tabRetour}) {
        // Enabling sorting sorts at once by the indicator's column; -1 means no column, so the
        // rows keep the order they were filled in until a click.
        FViews[tab]->header()->setSortIndicator(-1, Qt::AscendingOrder);
        FViews[tab]->setSortingEnabled(true);
    }
    // Makes the header report clicks without letting the view sort. The user's own list is ordered
    // instead, which keeps the total line at the bottom.
    FViews[tabOpenDrawer]->header()->setSectionsClickable(true);
    connect(FViews[tabOpenDrawer]->header(), &QHeaderView::sectionClicked, this, [this](int column) { OpenDrawerHeaderClick(column); });
}

void TCashRegisterReport::LanguageChanged(int languageIndex)
{
    TSelectReportForm::LanguageChanged(languageIndex);
    for (int tab = 0; tab < TabCount; ++tab) {
        const TTabDef &def = TabDefs()[size_t(tab)];
        FPages->setTabText(tab, Tr(def.Caption));
        FChoices[tab]->setText(Tr(def.Choice));
        CaptionColumns(tab);
    }
    // The rows hold translated labels, such as those for the start money and the drawer total, so
    // they are built again; nothing is gathered anew.
    FillScreen();
}

void TCashRegisterReport::CaptionColumns(int tab)
{
    const TTabDef &def = TabDefs()[size_t(tab)];
    for (size_t column = 0; column < def.Columns.size(); ++column)
        FRows[tab]->SetCaption(int(column), Tr(def.Columns[column].Caption));
}

void TCashRegisterReport::Add()
{
    // Dropped before the dialog opens, so after a cancel there is no user, and Preview and Print
    // do nothing until the next gathering.
    user.reset();
    TfrmSelect dialog(this);
    if (!dialog.AskSelection(askDateFrom, askDateTo, userID, PosID, DetMoneyActions, AskPeriod))
        return;
    IsUser = dialog.RBUser->isChecked();
    user = Data->Execute(PosID, userID, askDateFrom, askDateTo, StartMoney, StopMoney, StartDate, stopDate, DetMoneyActions);
    FName.clear();
    // A single user gives the name first, then a single till, whose name falls back to a text such
    // as Pos3 when the station list is not there. With every user on every till the name stays
    // empty.
    if (userID > 0) {
        if (const TUserInfoList *users = CreateUsersList(DravikSettings().DataPath))
            FName = users->UserName(userID);
        DestroyUsersList();
    } else if (PosID > 0) {
        const TDravikData *data = DravikData();
        FName = data && data->PosStations() ? data->PosStations()->PosName(PosID) : QStringLiteral("Pos%1").arg(PosID);
    }
    UpdateTitle();
    FillScreen();
    // Comes last, so the days that could be read are already on the page behind the message.
    ShowReadErrors();
}

void TCashRegisterReport::UpdateTitle()
{
    lblTitle->setText(FName + u'\n' + TDataPrint::DateText(askDateFrom, askDateTo, AskPeriod));
}

void TCashRegisterReport::ShowReadErrors()
{
    if (!Data->ReadErrors().isEmpty())
        MessageBoxes::ShowError(Data->ReadErrors().join(u'\n'), QMessageBox::Ok);
}

void TCashRegisterReport::FillScreen()
{
    if (!user)
        return;
    FillCashFlow();
    FillUserReport();
    FillOpenDrawer();
    FillDeletedProducts();
    FillLines(tabAnnulation, Data->AnnulationList());
    FillLines(tabRetour, Data->RetourList());
}

void TCashRegisterReport::FillCashFlow()
{
    std::vector<TqComputedRow> rows;
    // With start money 100, 50 put in, sales of 200 and 30 taken out, the rows read 100, 50, 200
    // and -30; the soft count is 320, and end money of 310 gives a difference of -10.
    rows.push_back(Row({MomentText("hh:nn", StartDate), Tr("Start money"), QString(), AmountVariant(StartMoney)}));
    for (const auto &in : user->FMoneyIn)
        rows.push_back(Row({MomentText("hh:nn", in->FDateHandling), in->FMoneyActionDescript, in->FMoneyActionCheckDescription, AmountVariant(in->FAmount)}));
    for (const auto &sale : user->FSales)
        rows.push_back(Row({QString(), Tr("Sales") + u' ' + sale->FPaymentName, QString(), AmountVariant(sale->FAmount)}));
    for (const auto &out : user->FMoneyOut)
        rows.push_back(Row({QString(), out->FMoneyActionDescript, out->FMoneyActionCheckDescription, AmountVariant(-out->FAmount)}));
    const Money softCount = CashRegisterSoftCount(StartMoney, *user);
    rows.push_back(Row({Separator, Separator, Separator, Separator}));
    rows.push_back(Row({QString(), Tr("Soft count"), QString(), AmountVariant(softCount)}));
    rows.push_back(Row({MomentText("hh:nn", stopDate), Tr("Money end"), QString(), AmountVariant(StopMoney)}));
    rows.push_back(Row({Separator, Separator, Separator, Separator}));
    rows.push_back(Row({QString(), Tr("Difference"), QString(), AmountVariant(StopMoney - softCount)}));
    FRows[tabCashflow]->SetRows(std::move(rows));
}

void TCashRegisterReport::FillUserReport()
{
    // The sum of the cash takings per payment method, not FTotalSales, which holds the subtotals
    // of the sale tickets.
    Money sales;
    for (const auto &sale : user->FSales)
        sales += sale->FAmount;
    const Money softCount = CashRegisterSoftCount(StartMoney, *user);
    const QString percent = softCount.IsZero() ? QStringLiteral("0.00%") : AmountText(CashRegisterDifferencePercent(softCount, StopMoney)) + u'%';
    FRows[tabUserReport]->SetRows({
        Row({Tr("Sales"), AmountVariant(sales)}),
        Row({Tr("Difference"), AmountVariant(StopMoney - softCount)}),
        Row({Tr("Difference %"), percent}),
        Row({Tr("QTY of products ordered"), user->FTotalQTYOrders}),
        Row({Tr("QTY of products sold"), user->FTotalQTYTickets}),
        Row({Tr("Number of orders"), user->FTotalOrders}),
        Row({Tr("Number of Tickets"), user->FTotalTickets}),
    });
}

void TCashRegisterReport::FillOpenDrawer()
{
    // Sorts the user's own list, not a copy, so a later printout lists the drawer openings in the
    // order seen here.
    user->SortOpenDrawerList();
    std::vector<TqComputedRow> rows;
    for (const auto &drawer : user->FopenDrawerList)
        rows.push_back(Row({DayAndMinuteText(drawer->FDate), drawer->FUsername}));
    // Added after the sort, so it stays the last row; an empty list still gives a total of 0.
    rows.push_back(Row({Tr("Total :") + u' ' + QString::number(user->FopenDrawerList.size()) + u' ' + Tr("times"), QString()}));
    FRows[tabOpenDrawer]->SetRows(std::move(rows));
}

void TCashRegisterReport::OpenDrawerHeaderClick(int column)
{
    if (!user || column < 0 || column > 1)
        return;
    // An accepted click turns the direction whichever column it hits: from 1, a click on the time
    // gives descending, and a following click on the user gives ascending by name.
    user->FOpenDrawerSortAscDesc = user->FOpenDrawerSortAscDesc == 1 ? 2 : 1;
    user->SetOpenDrawerSort(column == 0 ? ArrOpenDrawer_Compare_Time : ArrOpenDrawer_Compare_username);
    FillOpenDrawer();
}

void TCashRegisterReport::FillDeletedProducts()
{
    std::vector<TqComputedRow> rows;
    // The ticket is not known from the check table, so its cell stays empty. The quantity changes
    // sign: -2 shows as 2.
    for (const auto &product : user->FDeletedProductList)
        rows.push_back(Row({DayAndMinuteText(product->FDeletionTimeDate), QString(), product->FPLU, product->FProductName,
                            -product->FProductQTY}));
    FRows[tabDeletedProducts]->SetRows(std::move(rows));
}

void TCashRegisterReport::FillLines(TTab tab, const std::vector<std::unique_ptr<TRetour>> &lines)
{
    std::vector<TqComputedRow> rows;
    // A ticket number of -1 stands for a ticket with a marker row and shows as an empty cell.
    for (const auto &line : lines)
        rows.push_back(Row({DayAndMinuteText(line->FTime), line->FTicketID == -1 ? QVariant() : QVariant(line->FTicketID), line->FPLU,
                            line->FName, line->FQty, AmountVariant(line->FPrice)}));
    FRows[tab]->SetRows(std::move(rows));
}

void TCashRegisterReport::Preview()
{
    Output(false);
}

void TCashRegisterReport::Print()
{
    Output(true);
}

void TCashRegisterReport::Output(bool toPrinter)
{
    if (!user)
        return;
    TCashRegisterPrintJob job;
    job.Name = FName;
    job.DateFrom = askDateFrom;
    job.DateTo = askDateTo;
    job.Period = AskPeriod;
    job.IsUser = IsUser;
    // The section flags are read from the boxes at this moment, so a section unticked after the
    // gathering is left out without gathering again.
    job.Sections.CashFlow = FChoices[tabCashflow]->isChecked();
    job.Sections.UserReport = FChoices[tabUserReport]->isChecked();
    job.Sections.OpenDrawer = FChoices[tabOpenDrawer]->isChecked();
    job.Sections.DeletedProducts = FChoices[tabDeletedProducts]->isChecked();
    job.Sections.Annulation = FChoices[tabAnnulation]->isChecked();
    job.Sections.Retour = FChoices[tabRetour]->isChecked();
    job.StartMoney = StartMoney;
    job.StopMoney = StopMoney;
    job.StartDate = StartDate;
    job.StopDate = stopDate;
    TDataPrint printing;
    printing.PasUser(*user);
    // Both lists have the same type, so swapping them would compile and print the voids as
    // returns. Both fills must come before Print, which reads the tables.
    printing.PasAnnRet(Data->AnnulationList(), Data->RetourList());
    printing.Print(toPrinter, job, *user, this);
}
