/*
 * Lists one client's stored documents from a header table in a tick grid and hands back the IDs of
 * the ticked rows. SelectDocs drives it: LoadDocs refills the grid, the dialog runs only when
 * something was listed, and Ticked then reads the choice back from the grid. The grid is the only
 * store of the listed documents, so the ID column is what ties a row to its document. Both hooks
 * are called while SelectDocs runs, so a caller sets them before that.
 */
#include "sales-documents/OfferSelector.h"

#include "core/DravikData.h"
#include "foundation/DateTimeFormat.h"
#include "sales-documents/OfferEditor.h"
#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "tickets/SaleDoc.h"
#include "till-config/UserInfo.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using OfferEditorDetail::Tr;

namespace {

// The order must match the header labels set in the constructor; colCount stays last because it
// gives the grid its number of columns.
enum TColumn { colSelect, colDocument, colDate, colReference, colValidUntil, colOwner, colID, colCount };

} // namespace

TOfferSelector::TOfferSelector(QWidget *parent) : TFormTallricDialog(parent)
{
    setWindowTitle(Tr("Select Offers"));
    FUsers = CreateUsersList(DravikSettings().DataPath);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(Tr("Client : ")));
    top->addWidget(FClient = new QLabel);
    top->addStretch(1);
    FGrid = new QTableWidget(0, colCount);
    FGrid->setHorizontalHeaderLabels({Tr("Select"), Tr("Document"), Tr("Date"), Tr("Reference"), Tr("Valid until"), Tr("Owner"), Tr("ID")});
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->verticalHeader()->hide();
    FGrid->horizontalHeader()->setStretchLastSection(true);
    // The hook is looked up at the double click, not here, so it may be set after construction.
    connect(FGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (OnOpenDoc)
            OnOpenDoc(FGrid->item(row, colID)->data(Qt::DisplayRole).toInt());
    });
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(Tr("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(Tr("Cancel"), QDialogButtonBox::RejectRole);
    // Goes through OkClick rather than straight to accept, so that "OK" without a tick leaves the
    // dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OkClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addWidget(FGrid, 1);
    root->addWidget(buttons);
    resize(720, 360);
}

TOfferSelector::~TOfferSelector()
{
    // Released only when the constructor got a list, so that the create and destroy calls stay
    // paired.
    if (FUsers)
        DestroyUsersList();
}

QString TOfferSelector::OwnerName(int userID) const
{
    // ID 0 is answered before the list is consulted, so it has a name even without a list; an
    // unknown user gives an empty cell.
    if (userID == 0)
        return Tr("SUPERVISOR");
    const TUserInfo *user = FUsers ? std::as_const(*FUsers).Find(userID) : nullptr;
    return user ? user->Name : QString();
}

int TOfferSelector::LoadDocs(int clientID, const QString &clientName, const QString &tableName, int state, const QString &dataPath)
{
    FClient->setText(clientName);
    FGrid->setRowCount(0);
    std::unique_ptr<TTable> table;
    try {
        table = SaleDocument::OpenIndexed(dataPath.isEmpty() ? DravikSettings().InvoicePath : dataPath, tableName, QString(), true);
        // Fetched once before the loop; both references follow the table's current row as it
        // moves.
        const TField &client = table->FieldByName(QStringLiteral("CLIENTID"));
        const TField &status = table->FieldByName(QStringLiteral("STATE"));
        auto text = [&table](const char *name) { return table->FieldByName(QString::fromLatin1(name)).AsString(); };
        // Day 0 stands for no date and gives an empty cell; the cast drops a fraction of the day.
        auto date = [&table](const char *name) {
            const double day = table->FieldByName(QString::fromLatin1(name)).AsDateTime();
            return day == 0 ? QString() : ProgramDateText(DayNumberToDate(qint64(day)));
        };
        for (table->First(); !table->Eof(); table->Next()) {
            // The hook comes last, so it is asked only about documents of the right client and
            // state. It gets the table itself, and the cells below are read from the row it leaves
            // current.
            if (client.AsInteger() != clientID || status.AsInteger() != state || (BeforeLoadSaleDocument && !BeforeLoadSaleDocument(*table)))
                continue;
            const int row = FGrid->rowCount();
            FGrid->insertRow(row);
            auto *tick = new QTableWidgetItem;
            tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            tick->setCheckState(Qt::Unchecked);
            FGrid->setItem(row, colSelect, tick);
            FGrid->setItem(row, colDocument, new QTableWidgetItem(text("NUMBER")));
            FGrid->setItem(row, colDate, new QTableWidgetItem(date("DOCDATE")));
            FGrid->setItem(row, colReference, new QTableWidgetItem(text("REFERENCE")));
            FGrid->setItem(row, colValidUntil, new QTableWidgetItem(date("VALIDUNTIL")));
            FGrid->setItem(row, colOwner, new QTableWidgetItem(OwnerName(table->FieldByName(QStringLiteral("CREATEBY")).AsInteger())));
            auto *id = new QTableWidgetItem;
            // Stored as a number, since Ticked and the double click read it back with toInt.
            id->setData(Qt::DisplayRole, table->FieldByName(QStringLiteral("ID")).AsInteger());
            FGrid->setItem(row, colID, id);
        }
    } catch (const std::exception &error) {
        // A table that does not open or read offers nothing to take over.
        Logger()->Log(QStringLiteral("Can not list %1. Reason: %2").arg(tableName, QString::fromUtf8(error.what())), ltWarning);
        // Drops rows listed before the failure too, so the result is 0 and SelectDocs shows no
        // partial list.
        FGrid->setRowCount(0);
    }
    FGrid->resizeColumnsToContents();
    return FGrid->rowCount();
}

QList<int> TOfferSelector::Ticked() const
{
    QList<int> ids;
    for (int row = 0; row < FGrid->rowCount(); ++row)
        if (FGrid->item(row, colSelect)->checkState() == Qt::Checked)
            ids.append(FGrid->item(row, colID)->data(Qt::DisplayRole).toInt());
    return ids;
}

bool TOfferSelector::OkClick()
{
    if (Ticked().isEmpty())
        return false;
    accept();
    return true;
}

std::optional<QList<int>> TOfferSelector::SelectDocs(int clientID, const QString &clientName, const QString &tableName, int state,
                                                     const QString &dataPath)
{
    // The order matters: exec is reached only after at least one row was listed.
    if (LoadDocs(clientID, clientName, tableName, state, dataPath) == 0 || exec() != QDialog::Accepted)
        return std::nullopt;
    return Ticked();
}
