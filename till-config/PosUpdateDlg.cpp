/*
 * Lets the user pick the one active routing schema, stores that choice, writes the tills'
 * configuration files from it and sends them to the stations. TPosUpdateDlg wraps a TSchemaFrame;
 * once the user accepts, RunUpdate saves the marks first, then has the frame's TTillConfigWriter
 * write the files, and last opens TConfigPushDlg when the writer lists push targets. The frame's
 * check marks are only a draft until SaveData compares them with the schemas in TDmConfigData.
 * TConfigPushDlg ties one list row to each target by index and follows the signals of its
 * TConfigPush.
 */
#include "till-config/PosUpdateDlg.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "till-config/DmConfigData.h"
#include "till-config/TillConfigFiles.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace PosUpdateDlgDetail {

// Each row carries its schema's ID, so UpdateSchema finds the schema again without relying on row
// order or names.
constexpr int SchemaIdRole = Qt::UserRole + 1;

// Qt stacks override cursors, so this may be nested; the destructor takes off exactly one, also
// when an exception leaves the scope.
struct TBusyCursor {
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace PosUpdateDlgDetail

using namespace PosUpdateDlgDetail;

TSchemaFrame::TSchemaFrame(TDmConfigData &data, QWidget *parent)
    : QWidget(parent), FData(data), FTree(new QTreeWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(Translate(QStringLiteral("ACTIVE SCHEMA")), this));
    FTree->setColumnCount(2);
    FTree->setHeaderHidden(true);
    FTree->setRootIsDecorated(false);
    FTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(FTree);
    connect(FTree, &QTreeWidget::itemClicked, this, [this] { SchemaTreeListClick(); });
}

// Defined here because the header only declares TTillConfigWriter, and the unique_ptr needs the
// full type to delete it.
TSchemaFrame::~TSchemaFrame() = default;

void TSchemaFrame::Open(const QString &configFolder)
{
    TBusyCursor busy;
    // "C:/till" becomes "C:/till/"; an empty path stays empty, since a lone slash would mean the
    // root.
    FConfigPath = configFolder.isEmpty() || configFolder.endsWith(QLatin1Char('/')) ? configFolder : configFolder + QLatin1Char('/');
    FWriter = std::make_unique<TTillConfigWriter>(FData, FConfigPath);
    SelectSchema();
}

void TSchemaFrame::SelectSchema()
{
    FTree->clear();
    const TSchemasList &schemas = *FData.SchemasList;
    for (int i = 0; i < schemas.Count(); ++i) {
        auto *row = new QTreeWidgetItem(FTree);
        // The mark shows the state; it is changed by choosing the row, not in place.
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        row->setCheckState(0, schemas[i]->Selected ? Qt::Checked : Qt::Unchecked);
        row->setText(1, schemas[i]->Name());
        row->setData(0, SchemaIdRole, schemas[i]->ID());
    }
}

// Clears every mark before setting the current row's, so one is left at most. Clicking the marked
// row again leaves it marked. The schemas themselves change only in UpdateSchema.
void TSchemaFrame::SchemaTreeListClick()
{
    QTreeWidgetItem *focused = FTree->currentItem();
    if (!focused)
        return;
    for (int i = 0; i < FTree->topLevelItemCount(); ++i)
        FTree->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    focused->setCheckState(0, Qt::Checked);
}

bool TSchemaFrame::SaveData()
{
    return UpdateSchema();
}

bool TSchemaFrame::UpdateSchema()
{
    // The schema that goes out of use and the one that comes in are one change: a kill between
    // them would leave two active schemas or none.
    TConfigChange change(QStringLiteral("save the active routing schema"));
    bool changed = false;
    for (int i = 0; i < FTree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = FTree->topLevelItem(i);
        TRoutingSchema *schema = FData.SchemasList->Find(row->data(0, SchemaIdRole).toInt());
        const bool marked = row->checkState(0) == Qt::Checked;
        // Only differences are edited: moving the mark from schema 3 to schema 5 gives two edits,
        // one false and one true, under one Commit. A row whose ID is no longer in the list is
        // skipped.
        if (schema && schema->Selected != marked) {
            // The first function writes the table field, the second brings the schema in memory
            // into line with it.
            change.Edit(
                *schema, [marked](TTable &table) { table.FieldByName(QStringLiteral("SELECTED")).SetAsBoolean(marked); },
                [schema, marked] { schema->Selected = marked; });
            changed = true;
        }
    }
    change.Commit();
    return changed;
}

bool TSchemaFrame::CreateConfiguration(int schemaId)
{
    // Without an earlier Open the writer is made here, for FData's own path.
    if (!FWriter)
        Open(FData.ConfigPath());
    // Taken over at each call; without settings the writer keeps the PushEnabled it has.
    if (const TDravikData *settings = DravikData())
        FWriter->PushEnabled = settings->UpdateSystemConfig;
    return FWriter->CreateConfiguration(schemaId);
}

TPosUpdateDlg::TPosUpdateDlg(TDmConfigData &data, const QString &configFolder, QWidget *owner)
    : TFormTallricDialog(owner), FFrame(new TSchemaFrame(data, this))
{
    setWindowTitle(Translate(QStringLiteral("Update configuration")));
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(Translate(QStringLiteral("Update")), QDialogButtonBox::AcceptRole);
    buttons->addButton(Translate(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *root = new QVBoxLayout(this);
    root->addWidget(FFrame);
    root->addWidget(buttons);
    FFrame->Open(configFolder);
}

bool TPosUpdateDlg::Execute()
{
    if (exec() != QDialog::Accepted)
        return false;
    return RunUpdate();
}

bool TPosUpdateDlg::RunUpdate()
{
    try {
        FFrame->SaveData();
    } catch (const Exception &error) {
        // No till file is written from a schema that is not stored as active.
        MessageBoxes::ShowError(CanNotText(QStringLiteral("save the active routing schema"), error.Message()),
                                MessageBoxes::OkButton);
        return false;
    }
    bool written = false;
    {
        // The inner scope ends the wait cursor before a message box opens.
        TBusyCursor busy;
        written = FFrame->CreateConfiguration(0);
    }
    if (!written) {
        MessageBoxes::ShowInformation(Translate(QStringLiteral("No routing schema is active: no configuration file was written.")),
                                      MessageBoxes::OkButton);
        return false;
    }
    // Problems are reported but do not end the run: the push still follows and the result stays
    // true.
    const QStringList &problems = FFrame->Writer().Problems();
    if (!problems.isEmpty())
        MessageBoxes::ShowError(problems.join(QLatin1Char('\n')), MessageBoxes::OkButton);
    if (!FFrame->Writer().PushTargets().empty()) {
        // This dialog is already closed when the update runs, so its parent owns the push window.
        TConfigPushDlg push(FFrame->Writer().PushTargets(), PushConnectTimeoutMs, parentWidget());
        push.exec();
    }
    return true;
}

TConfigPushDlg::TConfigPushDlg(std::vector<TConfigPushTarget> targets, int connectTimeoutMs, QWidget *owner)
    : TFormTallricDialog(owner), FCount(new QLabel(this)), FProgress(new QProgressBar(this)), FList(new QTreeWidget(this)),
      FClose(new QPushButton(Translate(QStringLiteral("Cancel")), this))
{
    setWindowTitle(Translate(QStringLiteral("Sending the configuration")));
    FList->setColumnCount(3);
    FList->setHeaderLabels({Translate(QStringLiteral("Station")), Translate(QStringLiteral("Address")),
                            Translate(QStringLiteral("Result"))});
    FList->setRootIsDecorated(false);
    FList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    FList->setMinimumWidth(520);
    // Rows are added in target order, since ShowResult uses the push's index as the row number.
    for (const TConfigPushTarget &target : targets) {
        auto *row = new QTreeWidgetItem(FList);
        row->setText(0, target.Station);
        row->setText(1, target.Host + QLatin1Char(':') + QString::number(target.Port));
    }
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(FClose, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *root = new QVBoxLayout(this);
    root->addWidget(FCount);
    root->addWidget(FProgress);
    root->addWidget(FList);
    root->addWidget(buttons);

    // Connected before Start, so that a result reported early is not missed.
    connect(&FPush, &TConfigPush::Changed, this, &TConfigPushDlg::ShowResult);
    connect(&FPush, &TConfigPush::Finished, this, [this] {
        ShowCount();
        FClose->setText(Translate(QStringLiteral("Close")));
        // Set by done() when the user closed the window during the push; the close held back there
        // is carried out now.
        if (FCloseWhenDone)
            QDialog::done(QDialog::Rejected);
    });
    FPush.ConnectTimeoutMs = connectTimeoutMs;
    // The size is taken before Start, which gets the targets moved into it.
    FProgress->setRange(0, int(targets.size()));
    FPush.Start(std::move(targets));
    // Fills the result column with each station's first state, without waiting for a signal.
    for (int i = 0; i < FPush.Count(); ++i)
        ShowResult(i);
}

// The Cancel button, Esc and the window's close box all arrive here through reject().
void TConfigPushDlg::done(int result)
{
    // Closing while stations are still under way cancels them; the dialog goes once they report.
    if (FPush.Running()) {
        FCloseWhenDone = true;
        FClose->setEnabled(false);
        FPush.Cancel();
        return;
    }
    QDialog::done(result);
}

void TConfigPushDlg::ShowResult(int index)
{
    const TConfigPushResult &result = FPush.Result(index);
    QString text = TConfigPush::StateText(result.State);
    if (!result.Reason.isEmpty())
        text += QStringLiteral(": ") + result.Reason;
    QTreeWidgetItem *row = FList->topLevelItem(index);
    row->setText(2, text);
    // The default brush takes off a red left from an earlier state.
    row->setForeground(2, result.State == TConfigPushState::Failed ? QBrush(Qt::red) : QBrush());
    ShowCount();
}

void TConfigPushDlg::ShowCount()
{
    FProgress->setValue(FPush.DoneCount());
    FCount->setText(Translate(QStringLiteral("%1 of %2 stations done")).arg(FPush.DoneCount()).arg(FPush.Count()));
}
