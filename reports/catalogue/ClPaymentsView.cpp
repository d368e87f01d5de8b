#include "reports/catalogue/ClPaymentsView.h"

#include "core/DateRange.h"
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

const char *const TreeCaptions[] = {"Client / Payment", "Tickets count", "Amount", "Exchange rate", "Amount in euro"};

// "0.00;-0.00; " and "0.0000;-0.0000; ": a zero shows blank.
QString BlankZero(Money value, int decimals)
{
    return value.IsZero() ? QString() : value.Round(decimals).ToString(decimals);
}

} // namespace ClPaymentsViewDetail

using namespace ClPaymentsViewDetail;

// ---- TClPaymentsTree ----

TClPaymentsTree::TClPaymentsTree(QObject *parent) : QAbstractItemModel(parent)
{
    RetranslateCaptions();
}

void TClPaymentsTree::RetranslateCaptions()
{
    FCaptions.clear();
    for (const char *caption : TreeCaptions)
        FCaptions << Translate(QString::fromLatin1(caption));
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

const TClPaymentsTree::TNode *TClPaymentsTree::NodeOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    const auto node = size_t(index.internalId());
    return node < FNodes.size() ? &FNodes[node] : nullptr;
}

QModelIndex TClPaymentsTree::index(int row, int column, const QModelIndex &parent) const
{
    if (column < 0 || column >= ColumnCount || row < 0)
        return {};
    const std::vector<int> &rows = parent.isValid() ? FNodes[size_t(parent.internalId())].Children : FTop;
    if (row >= int(rows.size()))
        return {};
    return createIndex(row, column, quintptr(rows[size_t(row)]));
}

QModelIndex TClPaymentsTree::parent(const QModelIndex &child) const
{
    const TNode *node = NodeOf(child);
    if (!node || node->Parent < 0)
        return {};
    return createIndex(FNodes[size_t(node->Parent)].Row, 0, quintptr(node->Parent));
}

int TClPaymentsTree::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(FTop.size());
    if (parent.column() != 0)
        return 0;
    const TNode *node = NodeOf(parent);
    return node ? int(node->Children.size()) : 0;
}

int TClPaymentsTree::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QVariant TClPaymentsTree::data(const QModelIndex &index, int role) const
{
    const TNode *node = NodeOf(index);
    if (!node)
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | (index.column() == ClientColumn ? Qt::AlignLeft : Qt::AlignRight));
    if (role == Qt::EditRole) {
        switch (index.column()) {
        case ClientColumn: return node->Name;
        case TicketsColumn: return node->Count;
        case AmountColumn: return node->Amount.ToDouble();
        case RateColumn: return node->Rate.ToDouble();
        default: return node->ExAmount.ToDouble();
        }
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case ClientColumn: return node->Name;
    case TicketsColumn: return node->Count == 0 ? QString() : QString::number(node->Count);
    case AmountColumn: return BlankZero(node->Amount, 2);
    case RateColumn: return BlankZero(node->Rate, 4);
    default: return BlankZero(node->ExAmount, 2);
    }
}

QVariant TClPaymentsTree::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return FCaptions.value(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | (section == ClientColumn ? Qt::AlignLeft : Qt::AlignRight));
    return {};
}

void TClPaymentsTree::Clear()
{
    beginResetModel();
    FNodes.clear();
    FTop.clear();
    endResetModel();
}

int TClPaymentsTree::AddNode(int parent, TNode node)
{
    node.Parent = parent;
    std::vector<int> &rows = parent < 0 ? FTop : FNodes[size_t(parent)].Children;
    node.Row = int(rows.size());
    const int id = int(FNodes.size());
    FNodes.push_back(std::move(node));
    (parent < 0 ? FTop : FNodes[size_t(parent)].Children).push_back(id);
    return id;
}

void TClPaymentsTree::Fill(std::vector<std::unique_ptr<TPaymentReportClient>> &clients, bool withDates)
{
    beginResetModel();
    FNodes.clear();
    FTop.clear();
    const auto node = [](const QString &name, int count, Money amount, Money rate, Money exAmount) {
        TNode made;
        made.Name = name;
        made.Count = count;
        made.Amount = amount;
        made.Rate = rate;
        made.ExAmount = exAmount;
        return made;
    };
    SortByText(clients, [](const TPaymentReportClient &c) { return c.Text(); });
    for (const auto &client : clients) {
        const int clientRow = AddNode(-1, node(client->FName, client->FTOTALQTY, {}, {}, client->FtotalAmount));
        SortByText(client->FPaymentList, [](const TSaleType &m) { return m.Text(); });
        for (const auto &method : client->FPaymentList) {
            const int methodRow = AddNode(clientRow, node(method->FName, method->FQTY, method->FAmount, method->FExchangeRate, method->FExAmount));
            if (!withDates)
                continue;
            SortByText(method->FMonthDataList, [](const TMonthData &m) { return m.FName; });
            for (const auto &month : method->FMonthDataList) {
                const int monthRow = AddNode(methodRow, node(month->FName, month->FQTY, month->FAmount, {}, month->FExAmount));
                SortByText(month->FDayDataList, [](const TDayData &d) { return d.FName; });
                for (const auto &day : month->FDayDataList)
                    AddNode(monthRow, node(day->FName, day->FQTY, day->FAmount, {}, day->FExAmount));
            }
        }
    }
    endResetModel();
}

// ---- the page ----

TClPaymentsView::TClPaymentsView(QWidget *owner)
    : TSelectReportForm(owner), StartDate(QDate::currentDate()), StopDate(QDate::currentDate()), FData(std::make_unique<TDebiteurData>(this)),
      FTree(std::make_unique<TClPaymentsTree>())
{
    auto *pChoice = new QWidget;
    auto *choice = new QHBoxLayout(pChoice);
    FGroupOnMonth = new QCheckBox(Translate(QStringLiteral("Group by date")));
    choice->addWidget(FGroupOnMonth);
    choice->addStretch(1);
    connect(FGroupOnMonth, &QCheckBox::clicked, this, [this] { GroupOnMonthClick(); });

    FResultList = new QTreeView;
    FResultList->setModel(FTree.get());
    FResultList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FResultList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FResultList->setUniformRowHeights(true);
    FResultList->header()->setSectionsMovable(false);
    const int widths[] = {320, 110, 120, 120, 140};
    for (int column = 0; column < TClPaymentsTree::ColumnCount; ++column)
        FResultList->header()->resizeSection(column, widths[column]);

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

TClPaymentsView::~TClPaymentsView()
{
    FResultList->setModel(nullptr);
}

void TClPaymentsView::LanguageChanged(int languageIndex)
{
    TSelectReportForm::LanguageChanged(languageIndex);
    FGroupOnMonth->setText(Translate(QStringLiteral("Group by date")));
    FTree->RetranslateCaptions();
    const QList<QAction *> items = FPopup->actions();
    items[0]->setText(Translate(QStringLiteral("Print")));
    items[1]->setText(Translate(QStringLiteral("Export")));
}

void TClPaymentsView::Add()
{
    QDate start = StartDate, stop = StopDate;
    if (!GetDateRange(start, stop))
        return;
    Select(start, stop);
}

void TClPaymentsView::Select(const QDate &start, const QDate &stop)
{
    StartDate = start;
    StopDate = stop;
    FData->SetGroupOnMonth(FGroupOnMonth->isChecked());
    FData->OpenDate(StopDate, StartDate);
    FillTree();
    FLastDataWithGroup = FData->GroupOnMonth();
}

void TClPaymentsView::FillTree()
{
    FTree->Fill(FData->ClientList(), FData->GroupOnMonth());
    FResultList->expandAll();
}

void TClPaymentsView::GroupOnMonthClick()
{
    FData->SetGroupOnMonth(FGroupOnMonth->isChecked());
    if (FData->GroupOnMonth() != FLastDataWithGroup)
        FTree->Clear();   // the data lack or carry the dates the box no longer asks for: Select again
    else if (FTree->IsEmpty())
        FillTree();
}

bool TClPaymentsView::GroupingMatches() const
{
    return FGroupOnMonth->isChecked() == FLastDataWithGroup;
}

void TClPaymentsView::Preview()
{
    Output(false);
}

void TClPaymentsView::Print()
{
    if (GroupingMatches())
        CatalogueExport::PopupBelow(FPopup, GetCommandButton(CMD_PRINT));
}

bool TClPaymentsView::Output(bool toPrinter)
{
    if (!GroupingMatches())
        return false;
    const QString range = StartDate.toString(QStringLiteral("dd-MM-yyyy")) + QStringLiteral(" - ") + StopDate.toString(QStringLiteral("dd-MM-yyyy"));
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
            const std::vector<TCell> person{{0, QString::number(client->FID), client->FID},
                                            {1, client->FName, {}},
                                            {2, client->FCLType, {}},
                                            {3, MaskedCardID(client->FCardID), {}}};
            for (const auto &method : client->FPaymentList) {
                const auto addRow = [&](const QString *date, int count, Money amount, Money exAmount) {
                    std::vector<TCell> row = person;
                    int column = 4;
                    row.push_back({column++, method->FName, {}});
                    if (date)
                        row.push_back({column++, *date, {}});
                    row.push_back({column, QString::number(count), count});
                    row.push_back(CatalogueExport::AmountCell(column + 1, amount.ToDouble()));
                    row.push_back(CatalogueExport::AmountCell(column + 2, method->FExchangeRate.ToDouble()));
                    row.push_back(CatalogueExport::AmountCell(column + 3, exAmount.ToDouble()));
                    table.Rows.push_back(std::move(row));
                };
                if (!grouped) {
                    addRow(nullptr, method->FQTY, method->FAmount, method->FExAmount);
                    continue;
                }
                for (const auto &month : method->FMonthDataList)
                    for (const auto &day : month->FDayDataList) {
                        const QString date = day->FDataDate.toString(QStringLiteral("dd-MM-yyyy"));
                        addRow(&date, day->FQTY, day->FAmount, day->FExAmount);
                    }
            }
            progress.IncProgress(client->FName);
            TDebiteurData::ProgressStep(progress);
            if (progress.Stop())
                return false;
        }
    }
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
