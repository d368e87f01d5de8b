/*
 * Asks for a related client and a relation kind and gives back their two IDs. CreateRelations
 * builds the dialog, which opens the kinds table and fills the list from it, and reads the IDs
 * after OK. accept() does the checking and, for a name that is not listed, stores the new kind
 * before the dialog closes. A refused field or a failed store leaves the dialog open with what was
 * typed.
 */
#include "clients/RelationEditor.h"

#include "clients/ClientTables.h"
#include "clients/SeekClientDlg.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

TRelationEditor::TRelationEditor(QWidget *owner, const QString &clientsDatabase)
    : TFormTallricDialog(owner), FRelations(std::make_unique<TTable>())
{
    setObjectName(QStringLiteral("RelationEditor"));
    setWindowTitle(QStringLiteral("Relation"));
    auto *clientRow = new QHBoxLayout;
    clientRow->setSpacing(1);
    clientRow->addWidget(FClient = new QLineEdit, 1);
    FClient->setReadOnly(true);
    auto *seek = new QToolButton;
    seek->setText(QStringLiteral("..."));
    seek->setObjectName(QStringLiteral("SeekClient"));
    clientRow->addWidget(seek);
    connect(seek, &QToolButton::clicked, this, [this] { SeekClient(); });
    FRelation = new QComboBox;
    FRelation->setEditable(true);
    FRelation->setInsertPolicy(QComboBox::NoInsert);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Client :"), clientRow);
    form->addRow(QStringLiteral("Relation:"), FRelation);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &TRelationEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addWidget(buttons);
    setFixedSize(360, sizeHint().height());
    // Without the kinds table the list stays empty and OK can not add to it.
    if (!OpenClientTable(*FRelations, clientsDatabase, QStringLiteral("Relations.DB")))
        FRelations.reset();
    Fill();
}

TRelationEditor::~TRelationEditor() = default;

void TRelationEditor::Fill()
{
    FRelation->clear();
    if (!FRelations)
        return;
    FRelations->Refresh();
    for (FRelations->First(); !FRelations->Eof(); FRelations->Next())
        FRelation->addItem(FRelations->FieldByName(QStringLiteral("Name")).AsString(),
                           FRelations->FieldByName(QStringLiteral("ID")).AsInteger());
    // Adding the first item to an empty box selects it; without this reset the first kind would
    // pass as the user's choice.
    FRelation->setCurrentIndex(-1);
}

void TRelationEditor::SetClient(int clientId, const QString &name)
{
    ClientID = clientId;
    FClient->setText(clientId != 0 ? name : QString());
}

void TRelationEditor::SeekClient()
{
    QString name;
    // The ID is taken as it comes: 0 goes on to SetClient, which empties the box, and accept()
    // then refuses until a client is chosen.
    const int id = SeekClientName(this, name);
    SetClient(id, name);
}

void TRelationEditor::accept()
{
    if (ClientID == 0) {
        RefuseField(FClient, Translate(QStringLiteral("Choose the related client.")));
        return;
    }
    const QString text = FRelation->currentText();
    if (text.trimmed().isEmpty()) {
        RefuseField(FRelation, Translate(QStringLiteral("Enter or choose the relation.")));
        return;
    }
    // The match is on the whole text and on case, so with "Brother" listed, "brother" is stored as
    // a kind of its own.
    const int index = FRelation->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        RelationID = FRelation->itemData(index).toInt();
    else {
        if (!FRelations) {
            RefuseField(FRelation, Translate(QStringLiteral("Choose one of the listed relations: new ones can not be stored now.")));
            return;
        }
        try {
            FRelations->Append();
            FRelations->FieldByName(QStringLiteral("Name")).SetAsString(text);
            FRelations->Post();
            // Read after Post, so that it is the ID of the stored row.
            RelationID = FRelations->FieldByName(QStringLiteral("ID")).AsInteger();
        } catch (const Exception &error) {
            // A failed Append or Post can leave the table in insert mode; Cancel drops the
            // half-made row so that the next OK starts from browse mode.
            if (FRelations->State() != dsBrowse)
                FRelations->Cancel();
            MessageBoxes::ReportFailure(CanNotText(QStringLiteral("add the relation %1").arg(text), error.Message()));
            return;
        }
        // Fill() empties the box and its selection, so the new kind is looked up again by its ID.
        Fill();
        FRelation->setCurrentIndex(FRelation->findData(RelationID));
    }
    TFormTallricDialog::accept();
}

bool CreateRelations(QWidget *owner, int &clientId, int &relationId, const QString &clientsDatabase)
{
    TRelationEditor editor(owner, clientsDatabase);
    if (editor.exec() != QDialog::Accepted)
        return false;
    clientId = editor.ClientID;
    relationId = editor.RelationID;
    return true;
}
