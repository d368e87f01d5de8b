#include "reports/catalogue/CashRegisterReport.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/PosList.h"
#include "core/ProfileManager.h"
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

// ---- TCashRegisterRows ----

TCashRegisterRows::TCashRegisterRows(std::vector<TColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), FColumns(std::move(columns))
{
}

int TCashRegisterRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FRows.size());
}

int TCashRegisterRows::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FColumns.size());
}

QString TCashRegisterRows::Cell(int row, int column) const
{
    if (row < 0 || row >= int(FRows.size()) || column < 0 || column >= FRows[size_t(row)].size())
        return QString();
    return FRows[size_t(row)].at(column);
}

QVariant TCashRegisterRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    const TColumn &column = FColumns[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole: {
        const QString text = Cell(index.row(), index.column());
        if (column.Merged && index.row() > 0 && Cell(index.row() - 1, index.column()) == text)
            return QString();
        return text;
    }
    case Qt::ToolTipRole:
    case Qt::EditRole:
        return Cell(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter | (column.Right ? Qt::AlignRight : Qt::AlignLeft));
    default:
        return QVariant();
    }
}

QVariant TCashRegisterRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QVariant();
    if (role == Qt::DisplayRole)
        return FColumns[size_t(section)].Caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | (FColumns[size_t(section)].Right ? Qt::AlignRight : Qt::AlignLeft));
    return QVariant();
}

void TCashRegisterRows::SetRows(std::vector<QStringList> rows)
{
    beginResetModel();
    FRows = std::move(rows);
    endResetModel();
}

void TCashRegisterRows::SetCaption(int column, const QString &caption)
{
    if (column < 0 || column >= columnCount())
        return;
    FColumns[size_t(column)].Caption = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

// ---- the page ----

namespace CashRegisterReportDetail {

struct TTabDef {
    const char *Caption;
    const char *Choice;       // the check box that shows the tab and prints its section
    std::vector<std::pair<const char *, TCashRegisterRows::TColumn>> Columns;   // caption (translated) and layout
};

const std::vector<TTabDef> &TabDefs()
{
    using C = TCashRegisterRows::TColumn;
    const auto lineColumns = [] {
        return std::vector<std::pair<const char *, C>>{{"Time", C{{}, 126, false, true}},    {"Ticket", C{{}, 86, true, true}},
                                                       {"PLU", C{{}, 94, true, false}},      {"Description", C{{}, 246, false, false}},
                                                       {"QTY", C{{}, 108, true, false}},     {"Price", C{{}, 116, true, false}}};
    };
    static const std::vector<TTabDef> tabs = {
        {"Cashflow", "Cashflow report",
         {{"Time", C{{}, 110}}, {"Action", C{{}, 205}}, {"Description", C{{}, 174}}, {"Value", C{{}, 184, true}}}},
        {"User / POS Report", "User/Pos report", {{"Description", C{{}, 218}}, {"Value", C{{}, 154, true}}}},
        {"Opendrawer report ", "Opendrawer report", {{"Time", C{{}, 116}}, {"User", C{{}, 261}}}},
        {"Deleted products report", "Deleted product report",
         {{"Time", C{{}, 130, false, true}}, {"Ticket", C{{}, 92, true, true}}, {"PLU", C{{}, 100, true}}, {"Description", C{{}, 304}},
          {"QTY", C{{}, 112, true}}}},
        {"Annulated products report", "Annulated products report", lineColumns()},
        {"Retour report", "Retour report", lineColumns()},
    };
    return tabs;
}

QString Tr(const char *text)
{
    return Translate(QString::fromLatin1(text));
}

// Empty for no moment (no start or end money counted yet).
QString MomentText(const char *format, double moment)
{
    if (moment == 0)
        return QString();
    return FormatDateTime(QString::fromLatin1(format), DayNumberToDateTime(moment), ProgramFormatSettings());
}

QString AmountText(Money value)
{
    return value.ToString(2);
}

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
    for (int i = 0; i < TabCount; ++i) {
        const TTab tab = order[i];
        FChoices[tab] = new QCheckBox(Tr(TabDefs()[size_t(tab)].Choice));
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

    FStore.AddComponent(this, {QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("Width")});
    ProfileManager()->RestoreProperties(FStore, QStringLiteral("TCashRegisterReport"));
}

TCashRegisterReport::~TCashRegisterReport()
{
    ProfileManager()->StoreProperties(FStore, QStringLiteral("TCashRegisterReport"));
    for (QTreeView *view : FViews)
        if (view)
            view->setModel(nullptr);
}

void TCashRegisterReport::BuildTabs()
{
    for (int tab = 0; tab < TabCount; ++tab) {
        const TTabDef &def = TabDefs()[size_t(tab)];
        std::vector<TCashRegisterRows::TColumn> columns;
        for (const auto &[caption, layout] : def.Columns) {
            columns.push_back(layout);
            columns.back().Caption = Tr(caption);
        }
        FRows[tab] = std::make_unique<TCashRegisterRows>(std::move(columns));
        auto *view = new QTreeView;
        view->setRootIsDecorated(false);
        view->setUniformRowHeights(true);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setModel(FRows[tab].get());
        view->header()->setSectionsMovable(false);
        for (int column = 0; column < FRows[tab]->columnCount(); ++column)
            view->header()->resizeSection(column, FRows[tab]->Columns()[size_t(column)].Width);
        FViews[tab] = view;
        FPages->addTab(view, Tr(def.Caption));
    }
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
        for (size_t column = 0; column < def.Columns.size(); ++column)
            FRows[tab]->SetCaption(int(column), Tr(def.Columns[column].first));
    }
    FillScreen();
}

void TCashRegisterReport::Add()
{
    user.reset();
    TfrmSelect dialog(this);
    if (!dialog.AskSelection(askDateFrom, askDateTo, userID, PosID, DetMoneyActions, AskPeriod))
        return;
    IsUser = dialog.RBUser->isChecked();
    user = Data->Execute(PosID, userID, askDateFrom, askDateTo, StartMoney, StopMoney, StartDate, stopDate, DetMoneyActions);
    FName.clear();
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
    std::vector<QStringList> rows;
    rows.push_back({MomentText("hh:nn", StartDate), Tr("Start money"), QString(), AmountText(StartMoney)});
    for (const auto &in : user->FMoneyIn)
        rows.push_back({MomentText("hh:nn", in->FDateHandling), in->FMoneyActionDescript, in->FMoneyActionCheckDescription, AmountText(in->FAmount)});
    for (const auto &sale : user->FSales)
        rows.push_back({QString(), Tr("Sales") + u' ' + sale->FPaymentName, QString(), AmountText(sale->FAmount)});
    for (const auto &out : user->FMoneyOut)
        rows.push_back({QString(), out->FMoneyActionDescript, out->FMoneyActionCheckDescription, AmountText(-out->FAmount)});
    const Money softCount = CashRegisterSoftCount(StartMoney, *user);
    rows.push_back({Separator, Separator, Separator, Separator});
    rows.push_back({QString(), Tr("Soft count"), QString(), AmountText(softCount)});
    rows.push_back({MomentText("hh:nn", stopDate), Tr("Money end"), QString(), AmountText(StopMoney)});
    rows.push_back({Separator, Separator, Separator, Separator});
    rows.push_back({QString(), Tr("Difference"), QString(), AmountText(StopMoney - softCount)});
    FRows[tabCashflow]->SetRows(std::move(rows));
}

void TCashRegisterReport::FillUserReport()
{
    Money sales;
    for (const auto &sale : user->FSales)
        sales += sale->FAmount;
    const Money softCount = CashRegisterSoftCount(StartMoney, *user);
    const QString percent = softCount.IsZero() ? QStringLiteral("0.00%") : AmountText(CashRegisterDifferencePercent(softCount, StopMoney)) + u'%';
    FRows[tabUserReport]->SetRows({
        {Tr("Sales"), AmountText(sales)},
        {Tr("Difference"), AmountText(StopMoney - softCount)},
        {Tr("Difference %"), percent},
        {Tr("QTY of products ordered"), QString::number(user->FTotalQTYOrders)},
        {Tr("QTY of products sold"), QString::number(user->FTotalQTYTickets)},
        {Tr("Number of orders"), QString::number(user->FTotalOrders)},
        {Tr("Number of Tickets"), QString::number(user->FTotalTickets)},
    });
}

void TCashRegisterReport::FillOpenDrawer()
{
    user->SortOpenDrawerList();
    std::vector<QStringList> rows;
    for (const auto &drawer : user->FopenDrawerList)
        rows.push_back({MomentText("dd/mm/yyyy hh:nn", drawer->FDate), drawer->FUsername});
    rows.push_back({Tr("Total :") + u' ' + QString::number(user->FopenDrawerList.size()) + u' ' + Tr("times"), QString()});
    FRows[tabOpenDrawer]->SetRows(std::move(rows));
}

void TCashRegisterReport::OpenDrawerHeaderClick(int column)
{
    if (!user || column < 0 || column > 1)
        return;
    user->FOpenDrawerSortAscDesc = user->FOpenDrawerSortAscDesc == 1 ? 2 : 1;
    user->SetOpenDrawerSort(column == 0 ? ArrOpenDrawer_Compare_Time : ArrOpenDrawer_Compare_username);
    FillOpenDrawer();
}

void TCashRegisterReport::FillDeletedProducts()
{
    std::vector<QStringList> rows;
    for (const auto &product : user->FDeletedProductList)
        rows.push_back({MomentText("dd/mm/yyyy hh:nn", product->FDeletionTimeDate), QString(), QString::number(product->FPLU),
                        product->FProductName, QString::number(-product->FProductQTY)});
    FRows[tabDeletedProducts]->SetRows(std::move(rows));
}

void TCashRegisterReport::FillLines(TTab tab, const std::vector<std::unique_ptr<TRetour>> &lines)
{
    std::vector<QStringList> rows;
    for (const auto &line : lines)
        rows.push_back({MomentText("dd/mm/yyyy hh:nn", line->FTime), line->FTicketID == -1 ? QString() : QString::number(line->FTicketID),
                        QString::number(line->FPLU), line->FName, QString::number(line->FQty), AmountText(line->FPrice)});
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
    printing.PasAnnRet(Data->AnnulationList(), Data->RetourList());
    printing.Print(toPrinter, job, *user, this);
}
