#include "clients/Correction.h"

#include "clients/PaymentsDelegate.h"
#include "clients/RepCards.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "foundation/uHelpers.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "tickets/JournalModule.h"
#include "tickets/TicketFormater.h"
#include "tickets/TicketListBox.h"
#include "tickets/TicketModel.h"
#include "tickets/TicketNumbers.h"
#include "tickets/TicketViews.h"
#include "till-config/PaymentList.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace CorrectionDetail {

constexpr double OneSecond = 1.0 / 86400.0;

QString Tr(const char *text)
{
    return Translate(QString::fromLatin1(text));
}

void RemoveTotals(TCustomTicketContext &context)
{
    for (int i = context.GetCount() - 1; i >= 0; --i) {
        TCustomTicketItem *line = context.GetItems(i);
        if (line->n_Code == N_CODE_SUBTOTAL || line->n_Code == N_CODE_SEPARATOR)
            context.Remove(line);
    }
}

// A separator and a subtotal line with the ticket's quantity and amount.
void AddTotals(TCustomTicketContext &context)
{
    context.UpdateSubtotal();
    context.Add(context.CreateItem(N_CODE_SEPARATOR));
    auto subtotal = context.CreateItem(N_CODE_SUBTOTAL);
    subtotal->n_Qty = context.Qty;
    subtotal->n_TotalPrice = context.SubTotal;
    context.Add(std::move(subtotal));
}

void AddProductLine(TCustomTicketContext &context, std::unique_ptr<TCustomTicketItem> line)
{
    context.AddProduct(line, 0, true);
    if (line)
        context.Add(std::move(line));
}

} // namespace CorrectionDetail

using namespace CorrectionDetail;
using namespace PaymentColumns;

// ---- TcrTicket ----

TcrTicket::TcrTicket(TcrTicketList &owner)
    : FOwner(owner), FContext(std::make_unique<TCustomTicketContext>()),
      FPayments(std::make_unique<TcrPayments>(owner.DataPath()))
{
}

TcrTicket::~TcrTicket() = default;

void TcrTicket::SetContext(const TCustomTicketContext &source)
{
    FContext->Clear();
    for (int i = 0; i < source.GetCount(); ++i) {
        const TCustomTicketItem *line = source.GetItems(i);
        // A ticket written without a subtotal line: its sale lines end where the payments start.
        if (line->IsPayment() || line->n_Code == N_CODE_LASTLINE) {
            AddTotals(*FContext);
            return;
        }
        auto copy = FContext->CreateItem(0);
        copy->Assign(*line);
        FContext->Add(std::move(copy));
        if (line->n_Code == N_CODE_SUBTOTAL)
            break;
    }
    FContext->UpdateSubtotal();
}

void TcrTicket::SplitTo(TcrTicket &destination)
{
    TCustomTicketContext &source = *FContext;
    TCustomTicketContext &target = *destination.FContext;
    RemoveTotals(source);
    RemoveTotals(target);
    for (int i = 0; i < source.GetCount();) {
        TCustomTicketItem *line = source.GetItems(i);
        if (!line->HasProduct()) {
            ++i;
            continue;
        }
        const int selected = line->n_Selected;
        const int quantity = line->n_Qty;
        line->n_Selected = 0;
        if (selected == 0) {
            AddProductLine(target, source.Remove(line));
            continue;
        }
        if (selected != quantity) {
            auto rest = line->CreateOfSameClass();
            rest->Assign(*line);
            rest->ChangeQty(quantity - selected);
            line->ChangeQty(selected);
            AddProductLine(target, std::move(rest));
        }
        ++i;
    }
    AddTotals(source);
    AddTotals(target);
    target.SetDateTime(source.FDateTime);
}

TPaymentItem *TcrTicket::AddPayment()
{
    ClearSelection();
    auto line = FPayments->CreateItem();
    line->SetNettoAmount(FContext->SubTotal - FPayments->GetNettoAmount());
    TPaymentItem *added = line.get();
    FPayments->Add(std::move(line));
    return added;
}

void TcrTicket::CloseContext(int correctedTicket, std::vector<TBudgetMove> &moves)
{
    TCustomTicketContext &context = *FContext;
    context.UpdateSubtotal();
    AppendPaymentLines(context, *FPayments, moves);
    context.Add(context.CreateItem(N_CODE_LASTLINE));
    auto addition = context.CreateItem(N_CODE_2ADDITION);
    addition->c_Name = QStringLiteral("2ND ADDITION");
    addition->n_PLU = correctedTicket;
    context.Insert(std::min(2, context.GetCount()), std::move(addition));
}

bool TcrTicket::HasSelected() const
{
    for (int i = 0; i < FContext->GetCount(); ++i) {
        const TCustomTicketItem *line = FContext->GetItems(i);
        if (line->HasProduct() && line->n_Selected != 0)
            return true;
    }
    return false;
}

bool TcrTicket::CanSplit() const
{
    if (!HasSelected())
        return false;
    for (int i = 0; i < FContext->GetCount(); ++i) {
        const TCustomTicketItem *line = FContext->GetItems(i);
        if (line->HasProduct() && line->n_Selected != line->n_Qty)
            return true;
    }
    return false;
}

void TcrTicket::ClearSelection()
{
    for (int i = 0; i < FContext->GetCount(); ++i)
        FContext->GetItems(i)->n_Selected = 0;
}

bool TcrTicket::IsPaid() const
{
    return FPayments->GetNettoAmount() >= FContext->SubTotal;
}

// ---- TcrTicketList ----

TcrTicketList::TcrTicketList(const QString &dataPath)
    : FDataPath(dataPath), FPaymentList(std::make_unique<TPaymentList>(false, dataPath))
{
}

TcrTicketList::~TcrTicketList() = default;

int TcrTicketList::IndexOf(const TcrTicket *ticket) const
{
    for (int i = 0; i < Count(); ++i)
        if (FTickets[size_t(i)].get() == ticket)
            return i;
    return -1;
}

QString TcrTicketList::CardDatabase() const
{
    return FDataPath.isEmpty() ? QStringLiteral("DRAVIK") : FDataPath;
}

TcrTicket *TcrTicketList::CreateTicket(const TCustomTicketContext &header)
{
    auto ticket = std::make_unique<TcrTicket>(*this);
    TCustomTicketContext &context = ticket->Context();
    context.SetTicket(header.FTicket);
    context.SetDateTime(header.FDateTime);
    context.SetPos(header.FPOS);
    context.SetUser(header.FUser);
    context.SetSaleType(header.FSaleType);
    context.SetTypeNr(header.FTypeNr);
    context.SetType(header.FType);
    context.SetBusUnit(header.FBusUnit);
    context.FPriceLevel = header.FPriceLevel;
    context.SubTable = header.SubTable;
    context.FDiscountPercent = header.FDiscountPercent;
    context.FClientDiscountPercent = header.FClientDiscountPercent;
    context.TextLocale = header.TextLocale;
    FTickets.push_back(std::move(ticket));
    return FTickets.back().get();
}

TcrTicket *TcrTicketList::SplitTicket(TcrTicket &ticket)
{
    const int index = IndexOf(&ticket);
    TcrTicket *destination = index >= 0 && index + 1 < Count() ? Items(index + 1) : CreateTicket(ticket.Context());
    ticket.SplitTo(*destination);
    return destination;
}

void TcrTicketList::ReturnBudget(const TCustomTicketContext &context, std::vector<TBudgetMove> &moves)
{
    for (int i = 0; i < context.GetCount(); ++i) {
        const TCustomTicketItem *line = context.GetItems(i);
        if (!line->IsPayment() || line->n_WhosPro == 0)
            continue;
        const TPaymentInfo *method = FPaymentList->SeekPayment(line->n_TypeNr);
        if (method && method->PaymentType() == ptInternal)
            moves.push_back({line->n_WhosPro, line->n_TotalPrice});
    }
}

TRepCardBudgetResult TcrTicketList::UpdateBudget(int cardID, Money amount, QString *errorText)
{
    return ChangeRepCardBudget(CardDatabase(), cardID, amount, errorText);
}

// ---- TCorrectionResult ----

QString TCorrectionResult::Text() const
{
    QStringList lines;
    if (!Error.isEmpty())
        lines << CanNotText(Tr("save correction"), Error);
    if (!Written.isEmpty())
        lines << Tr("Written: %1.").arg(Written.join(QStringLiteral(", ")));
    if (!NotWritten.isEmpty())
        lines << Tr("Not written: %1.").arg(NotWritten.join(QStringLiteral(", ")));
    lines << BudgetFailures;
    return lines.join(QLatin1Char('\n'));
}

// ---- TCorrection ----

TCorrection::TCorrection(const QString &dataPath, const QString &layoutFile, QWidget *parent)
    : TFormTallricDialog(parent), FOriginal(std::make_unique<TCustomTicketContext>()),
      FTicketList(std::make_unique<TcrTicketList>(dataPath))
{
    setWindowTitle(Tr("Correction"));
    setObjectName(QStringLiteral("Correction"));

    QString layout = layoutFile;
    if (layout.isEmpty() && !DravikSettings().TicketView.isEmpty())
        layout = QDir(DravikSettings().FormsPath).filePath(DravikSettings().TicketView);
    if (!layout.isEmpty()) {
        try {
            TicketFormater = std::make_unique<TTicketFormater>(layout);
        } catch (const Exception &error) {
            // The ticket is then shown without drawing.
            Logger()->Log(error.Message(), ltWarning);
        }
    }

    auto *bar = new QHBoxLayout;
    FCreateTicket = new QPushButton(Tr("Create ticket"));
    FSelectQty = new QSpinBox;
    FSelectQty->setObjectName(QStringLiteral("SelectQty"));
    FSelectQty->setToolTip(Tr("Select qty"));
    FSelectProduct = new QPushButton(Tr("Select product"));
    FSplit = new QPushButton(Tr("Split selected"));
    FAddPayment = new QPushButton(Tr("Add payment"));
    FDeletePayment = new QPushButton(Tr("Delete payment"));
    FCancel = new QPushButton(Tr("Cancel"));
    for (QPushButton *button : {FCreateTicket, FSelectProduct, FSplit, FAddPayment, FDeletePayment, FCancel})
        button->setAutoDefault(false);
    bar->addWidget(FCreateTicket);
    bar->addWidget(new QLabel(Tr("Select qty")));
    bar->addWidget(FSelectQty);
    bar->addWidget(FSelectProduct);
    bar->addWidget(FSplit);
    bar->addWidget(FAddPayment);
    bar->addWidget(FDeletePayment);
    bar->addStretch(1);
    bar->addWidget(FCancel);

    auto *contextBox = new QGroupBox(Tr("Context"));
    auto *contextLayout = new QHBoxLayout(contextBox);
    FTicketView = new TTicketListBox;
    auto *scrollBar = new QScrollBar(Qt::Vertical);
    FTicketView->SetFormater(TicketFormater.get());
    FTicketView->ConnectScrollBar(scrollBar);
    FTicketView->installEventFilter(this);
    contextLayout->addWidget(FTicketView);
    contextLayout->addWidget(scrollBar);

    auto *paymentsBox = new QGroupBox(Tr("Payments"));
    auto *paymentsLayout = new QVBoxLayout(paymentsBox);
    FGrid = new QTreeView;
    FGrid->setRootIsDecorated(false);
    FGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    FGrid->setItemDelegate(new TPaymentsDelegate(
        [this]() -> TPayments * { return FActive ? &FActive->Payments() : nullptr; },
        [this](const QModelIndex &index) { ChooseCard(index); }, FGrid));
    FFooter = new QLabel;
    FFooter->setAlignment(Qt::AlignRight);
    paymentsLayout->addWidget(FGrid);
    paymentsLayout->addWidget(FFooter);

    auto *panes = new QHBoxLayout;
    panes->addWidget(contextBox);
    panes->addWidget(paymentsBox, 1);
    auto *root = new QVBoxLayout(this);
    root->addLayout(bar);
    root->addLayout(panes, 1);

    connect(FCreateTicket, &QPushButton::clicked, this, [this] { NextTicket(); });
    connect(FSelectProduct, &QPushButton::clicked, this, [this] { SelectProduct(); });
    connect(FSplit, &QPushButton::clicked, this, [this] { SplitSelected(); });
    connect(FAddPayment, &QPushButton::clicked, this, [this] { AddPayment(); });
    connect(FDeletePayment, &QPushButton::clicked, this, [this] { DeletePayment(); });
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FSelectQty, &QSpinBox::valueChanged, this, [this] { UpdateControls(); });
    connect(FTicketView, &TTicketListBox::ChangeSelection, this,
            [this](TTicketListBox *, TCustomTicketItem *item) { LineSelected(item); });
    UpdateControls();
}

TCorrection::~TCorrection()
{
    // The views let go of the payment lists, the tickets and the formatter before these go.
    FGrid->setModel(nullptr);
    FTicketView->Clear();
    FTicketView->SetFormater(nullptr);
}

void TCorrection::RestoreLayout()
{
    TFormTallricDialog::RestoreLayout();
    KeepViewLayout(*FGrid, objectName());
}

bool TCorrection::MakeCorrection(const TCustomTicketContext &ticket, TTable &journal, QWidget *parent, const QString &dataPath)
{
    // A table of its own, opened for writing: the report reads the day read-only.
    TTable writer;
    writer.SetTableName(journal.FullPath());
    try {
        writer.Open();
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(Tr("open table"), error.Message()), MessageBoxes::OkButton);
        return false;
    }
    TCorrection dialog(dataPath, {}, parent);
    dialog.Start(ticket);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const TCorrectionResult result = dialog.WriteResults(writer);
    if (!result.Complete) {
        Logger()->Log(result.Text(), ltError);
        MessageBoxes::ShowError(result.Text(), MessageBoxes::OkButton);
    }
    return !result.Written.isEmpty();
}

void TCorrection::Start(const TCustomTicketContext &ticket)
{
    FOriginal->AssignAsStored(ticket);
    for (int i = 0; i < FOriginal->GetCount(); ++i)
        FOriginal->GetItems(i)->n_ExtCode &= ~(ITEM_EXT_CODE_POS_STOCK_HNDL | ITEM_EXT_CODE_NEG_STOCK_HNDL);
    TcrTicket *first = FTicketList->CreateTicket(*FOriginal);
    first->SetContext(*FOriginal);
    SetActiveTicket(first);
}

int TCorrection::ResultCount() const
{
    return FTicketList->Count() + 1;
}

TCustomTicketContext *TCorrection::GetResult(int index) const
{
    if (index == 0)
        return FOriginal.get();
    return index > 0 && index <= FTicketList->Count() ? &FTicketList->Items(index - 1)->Context() : nullptr;
}

TCorrectionResult TCorrection::WriteResults(TTable &journal)
{
    TCorrectionResult result;
    std::vector<TBudgetMove> returned;
    std::vector<std::vector<TBudgetMove>> lowered(size_t(FTicketList->Count()));
    bool annulledWritten = false;
    int ticketsWritten = 0;
    bool numbered = false;
    try {
        // No other program appends to the table between finding the highest number and the last append.
        TTableLock lock(journal);
        const int highest = HighestTicketNumber(journal, FOriginal->FPOS);
        if (!FAnnulled) {
            FAnnulled = true;
            FTicketList->ReturnBudget(*FOriginal, returned);
            FOriginal->Annulate(arReadition);
            FOriginal->SetDateTime(FOriginal->FDateTime + OneSecond);
            for (int i = 0; i < FTicketList->Count(); ++i) {
                TCustomTicketContext &context = FTicketList->Items(i)->Context();
                FTicketList->Items(i)->CloseContext(FOriginal->FTicket, lowered[size_t(i)]);
                if (context.GetCount() > 0)
                    context.GetItems(0)->c_Name.clear();
                context.SetTicket(highest + 1 + i);
                context.SetDateTime(context.FDateTime + OneSecond);
            }
        }
        numbered = true;
        // Every row of the annulled copy and of the new tickets is tried before the first is
        // written: a refused ticket leaves the journal, and the day's turnover, as it was.
        FOriginal->CheckSave(journal);
        for (int i = 0; i < FTicketList->Count(); ++i)
            FTicketList->Items(i)->Context().CheckSave(journal);
        FOriginal->Save(journal);
        annulledWritten = true;
        result.Written << Tr("annulled ticket %1").arg(FOriginal->FTicket);
        for (; ticketsWritten < FTicketList->Count(); ++ticketsWritten) {
            TCustomTicketContext &context = FTicketList->Items(ticketsWritten)->Context();
            context.Save(journal);
            result.Written << Tr("ticket %1").arg(context.FTicket);
        }
    } catch (const Exception &error) {
        result.Error = error.Message();
        if (!annulledWritten)
            result.NotWritten << Tr("annulled ticket %1").arg(FOriginal->FTicket);
        for (int i = ticketsWritten; i < FTicketList->Count(); ++i)
            result.NotWritten << (numbered ? Tr("ticket %1").arg(FTicketList->Items(i)->Context().FTicket)
                                           : Tr("new ticket %1").arg(i + 1));
    }
    // A closed day is read from SALEDATA.BIN while that file is not older than the table.
    const QFileInfo written(journal.FullPath());
    if ((annulledWritten || ticketsWritten > 0) && written.fileName().compare(QLatin1String("SALEDATA.DBF"), Qt::CaseInsensitive) == 0
        && !MakeSaledataNewerThanBin(written.path()) && result.Error.isEmpty())
        result.Error = Tr("SALEDATA.BIN in %1 is newer than the journal table and hides the correction from the reports.").arg(written.path());
    // The budgets follow what the journal holds now: the corrected ticket's cards get theirs back
    // once its annulled copy is written, a new ticket's cards pay once that ticket is written.
    const auto move = [&](const TBudgetMove &budget) {
        QString error;
        if (FTicketList->UpdateBudget(budget.CardID, budget.Amount, &error) == TRepCardBudgetResult::Failed)
            result.BudgetFailures << CanNotText(Tr("change the budget of representation card %1 by %2")
                                                    .arg(budget.CardID)
                                                    .arg(budget.Amount.ToString(2)),
                                                error);
    };
    if (annulledWritten)
        for (const TBudgetMove &budget : returned)
            move(budget);
    for (int i = 0; i < ticketsWritten; ++i)
        for (const TBudgetMove &budget : lowered[size_t(i)])
            move(budget);
    if (!result.Error.isEmpty() && (!returned.empty() || std::any_of(lowered.begin(), lowered.end(), [](const auto &m) { return !m.empty(); })))
        result.BudgetFailures << Tr("The card budgets were changed for the tickets written only.");
    result.Complete = result.Error.isEmpty() && result.BudgetFailures.isEmpty();
    return result;
}

bool TCorrection::SelectLine(const TCustomTicketItem *line)
{
    for (int i = 0; i < FTicketView->GetCount(); ++i) {
        const TTicketBoxData *data = FTicketView->GetData(i);
        if (data && data->Item == line) {
            FTicketView->SetSelected(i);
            return FTicketView->GetSelectedItem() == line;
        }
    }
    return false;
}

void TCorrection::ToggleSelectedLine()
{
    if (!FSelectedItem) {
        QApplication::beep();
        return;
    }
    FSelectedItem->n_Selected = FSelectedItem->n_Selected != 0 ? 0 : FSelectedItem->n_Qty;
    FTicketView->update();
    UpdateControls();
}

void TCorrection::UpdateControls()
{
    const bool active = FActive != nullptr;
    const Money paid = active ? FActive->Payments().GetNettoAmount() : Money();
    const bool canSelect = active && paid.IsZero() && FSelectedItem;
    FSelectQty->setEnabled(canSelect);
    FSelectProduct->setEnabled(canSelect && FSelectQty->value() != 0);
    FSplit->setEnabled(active && FActive->CanSplit());
    FCreateTicket->setEnabled(active && FActive->IsPaid());
    FAddPayment->setEnabled(active);
    FDeletePayment->setEnabled(FocusedPayment() != nullptr);
    FFooter->setText(QString::asprintf("%.2f", paid.ToDouble()));
}

void TCorrection::SetActiveTicket(TcrTicket *ticket)
{
    FActive = ticket;
    TqDataSource *source = ticket ? &ticket->Payments().DataSource() : nullptr;
    if (source) {
        TPaymentList *methods = &ticket->Payments().PaymentList();
        source->SetColumns({
            {.Tag = tagPayment, .Caption = Tr("Payment"), .Kind = TqColumnKind::Lookup,
             .Lookup = [methods](const QVariant &id) {
                 const TPaymentInfo *method = methods->SeekPayment(id.toInt());
                 return method ? method->Name() : QString();
             }},
            {.Tag = tagAmount, .Caption = Tr("Amount"), .Kind = TqColumnKind::Money, .Decimals = 2},
            {.Tag = tagProperties, .Caption = Tr("Properties")},
        });
    }
    QAbstractItemModel *old = FGrid->model();
    if (old)
        disconnect(old, nullptr, this, nullptr);
    FGrid->setModel(source);
    if (source) {
        const auto changed = [this] { UpdateControls(); };
        connect(source, &QAbstractItemModel::dataChanged, this, changed);
        connect(source, &QAbstractItemModel::rowsInserted, this, changed);
        connect(source, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(source, &QAbstractItemModel::modelReset, this, changed);
        connect(FGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, changed);
    }
    RebuildView();
}

void TCorrection::RebuildView()
{
    FSelectedItem = nullptr;
    FTicketView->BeginUpdate();
    FTicketView->Clear();
    if (FActive) {
        TContextView(FActive->Context()).CreateView(FTicketView->Lines());
        FTicketView->Changed();
    }
    FTicketView->EndUpdate();
    FSelectQty->setRange(0, 0);
    UpdateControls();
}

void TCorrection::LineSelected(TCustomTicketItem *item)
{
    FSelectedItem = item;
    const int quantity = item ? item->n_Qty : 0;
    FSelectQty->setRange(std::min(0, quantity), std::max(0, quantity));
    FSelectQty->setValue(0);
    UpdateControls();
}

void TCorrection::SelectProduct()
{
    if (!FSelectedItem)
        return;
    FSelectedItem->n_Selected = FSelectQty->value();
    FTicketView->update();
    UpdateControls();
}

void TCorrection::SplitSelected()
{
    if (!FActive || !FActive->CanSplit())
        return;
    FTicketList->SplitTicket(*FActive);
    RebuildView();
}

void TCorrection::AddPayment()
{
    if (!FActive)
        return;
    TPaymentItem *line = FActive->AddPayment();
    RebuildView();
    TqDataSource &source = FActive->Payments().DataSource();
    const int row = source.RowOfRecord(source.GetRecordIndex(line));
    if (row >= 0) {
        FGrid->setCurrentIndex(source.index(row, 1));
        FGrid->setFocus();
    }
    UpdateControls();
}

void TCorrection::DeletePayment()
{
    if (TPaymentItem *line = FocusedPayment())
        FActive->Payments().DeleteObject(line);
    UpdateControls();
}

void TCorrection::NextTicket()
{
    if (!FActive || !FActive->IsPaid())
        return;
    const int index = FTicketList->IndexOf(FActive);
    if (index + 1 >= FTicketList->Count()) {
        accept();
        return;
    }
    SetActiveTicket(FTicketList->Items(index + 1));
}

void TCorrection::ChooseCard(const QModelIndex &index)
{
    if (!FActive || !index.isValid())
        return;
    TqDataSource &source = FActive->Payments().DataSource();
    auto *line = static_cast<TPaymentItem *>(source.GetItem(source.RecordOfRow(index.row())));
    if (!line || !line->IsRepCardPayment())
        return;
    TRepCardRecord card;
    if (SelectRepCard(card, FTicketList->CardDatabase(), this)) {
        line->RepCardRecord = card;
        FActive->Payments().DataChanged(line);
    }
}

TPaymentItem *TCorrection::FocusedPayment() const
{
    if (!FActive)
        return nullptr;
    const QModelIndex current = FGrid->currentIndex();
    if (!current.isValid())
        return nullptr;
    TqDataSource &source = FActive->Payments().DataSource();
    return static_cast<TPaymentItem *>(source.GetItem(source.RecordOfRow(current.row())));
}

bool TCorrection::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FTicketView && event->type() == QEvent::MouseButtonDblClick) {
        ToggleSelectedLine();
        return true;
    }
    return TFormTallricDialog::eventFilter(watched, event);
}
