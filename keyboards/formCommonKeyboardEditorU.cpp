/*
 * Provides the common part of a keyboard editing dialog: a name, the POS systems it is valid for
 * and, if concepts are in use, the concepts. BeforeEdit fills the validity trees for a new or an
 * existing record. The OK button runs TryOk, which checks the name, takes over the control values,
 * saves, and closes only if nothing failed. RunStore and StageValidity are helpers for saving: one
 * turns failures into one kind of message, the other adds the validity bits to a table change.
 */
#include "keyboards/formCommonKeyboardEditorU.h"

#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "foundation/DBQUtils.h"
#include "foundation/classConceptList.h"
#include "platform/os/Exception.h"
#include "foundation/qDataSources.h"
#include "keyboards/KeyboardStore.h"
#include "products/ProductFilterFrames.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormCommonKeyboardEditor::TFormCommonKeyboardEditor(QWidget *owner, const QString &databaseName)
    : TFormCommonEditor(owner), FDatabaseName(databaseName)
{
    auto *nameGroup = new QGroupBox;
    NameLabel = new QLabel(Translate(QStringLiteral("Name")));
    NameEdit = new QLineEdit;
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    NameLabel->setBuddy(NameEdit);
    auto *nameLayout = new QHBoxLayout(nameGroup);
    nameLayout->addWidget(NameLabel);
    nameLayout->addWidget(NameEdit, 1);

    PosGroup = new QGroupBox(Translate(QStringLiteral("POS Systems")));
    PosFrame = new TFramePosValidity;
    (new QVBoxLayout(PosGroup))->addWidget(PosFrame);

    PanelConcepts = new QWidget;
    PanelConcepts->setObjectName(QStringLiteral("PanelConcepts"));
    ConceptFrame = new TFrameConceptCheckTree;
    auto *conceptLayout = new QVBoxLayout(PanelConcepts);
    conceptLayout->setContentsMargins(0, 0, 0, 0);
    conceptLayout->addWidget(new QLabel(Translate(QStringLiteral("Concepts"))));
    conceptLayout->addWidget(ConceptFrame, 1);
    const TDravikData *data = DravikData();
    // Read once here and used for showing, loading and storing alike, so the three agree for the
    // dialog's whole life.
    FConceptsInUse = data && data->UseOfConcepts();
    PanelConcepts->setVisible(FConceptsInUse);

    FValidityLayout = new QHBoxLayout;
    FValidityLayout->addWidget(PosGroup, 1);
    FValidityLayout->addWidget(PanelConcepts, 1);
    FFieldsLayout = new QVBoxLayout;
    auto *root = new QVBoxLayout(EditorPanel());
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(nameGroup);
    // Added empty between the name and the validity trees; widgets put into FFieldsLayout later
    // appear there.
    root->addLayout(FFieldsLayout);
    root->addLayout(FValidityLayout, 1);

    // OK runs through TryOk, so a store that fails keeps the dialog open.
    disconnect(OKButton(), &QPushButton::clicked, nullptr, nullptr);
    // The null receiver above drops each earlier connection of this signal, so TryOk must be
    // connected after it.
    connect(OKButton(), &QPushButton::clicked, this, [this] { TryOk(); });
}

TFormCommonKeyboardEditor::~TFormCommonKeyboardEditor() = default;

void TFormCommonKeyboardEditor::LoadValidity(TCustomValidity &stations, TCustomValidity &concepts, int recordId)
{
    PosFrame->LoadBits(stations.GetRecordBits(recordId));
    if (FConceptsInUse)
        ConceptFrame->LoadBits(concepts.GetRecordBits(recordId));
}

void TFormCommonKeyboardEditor::BeforeEdit()
{
    LimitEdit(*NameEdit, TKeyboardStore(FDatabaseName).NameWidth(NameTable()));
    // An id of 0 or below means a new record, which starts valid everywhere: all POS systems are
    // ticked, and a bit set sized for the highest concept id is filled with ones.
    if (GetObjectId() <= 0) {
        PosFrame->Reset(true);
        TQBits all(ConceptList().MaxConceptId());
        all.Reset(0xFFFFFFFFu);
        ConceptFrame->LoadBits(all);
    } else {
        LoadValidity(GetPosValidity(), GetConceptValidity(), GetObjectId());
    }
}

bool TFormCommonKeyboardEditor::CanCloseOnOk()
{
    if (!NameEdit->text().isEmpty())
        return true;
    RefuseField(NameEdit, Translate(QStringLiteral("Enter a name.")), false);
    return false;
}

void TFormCommonKeyboardEditor::OnOkButton()
{
    // The values are taken before saving because SaveToDb has no parameters to receive them. If it
    // throws, RestoreValues undoes the taking, and the bare throw passes the same exception on to
    // TryOk.
    TakeControlValues();
    try {
        SaveToDb();
    } catch (...) {
        RestoreValues();
        throw;
    }
}

// A store can fail in two ways, by an exception or by returning false for a table that cannot be
// opened; both leave here as an Exception naming the action.
void TFormCommonKeyboardEditor::RunStore(const QString &action, const QString &tableName, const std::function<bool()> &store)
{
    bool stored = false;
    try {
        stored = store();
    } catch (const Exception &error) {
        throw Exception(CanNotText(action, error.Message()));
    }
    // Stands outside the try block, so this message is not wrapped a second time.
    if (!stored)
        throw Exception(CanNotText(action, QStringLiteral("%1 can not be opened.").arg(tableName)));
}

void TFormCommonKeyboardEditor::StageValidity(TTableChange &change, int recordId, TCustomValidity &stations, TCustomValidity &concepts)
{
    // Without a valid record number there is nothing to attach the bits to, so nothing is staged.
    if (recordId <= 0)
        return;
    // Both sets of bits go into the same change, and committing it is left to the caller. With
    // concepts not in use, the hidden tree's bits are not passed on.
    if (FConceptsInUse)
        stations.StageRecordBits(recordId, PosFrame->GetBits(), concepts, ConceptFrame->GetBits(), change);
    else
        stations.StageRecordBits(recordId, PosFrame->GetBits(), change);
}

bool TFormCommonKeyboardEditor::TryOk()
{
    if (!CanCloseOnOk()) {
        QApplication::beep();
        return false;
    }
    // Any std::exception from saving is shown and the dialog stays open with the user's input;
    // accept is reached only after OnOkButton has returned normally.
    try {
        OnOkButton();
    } catch (const std::exception &error) {
        MessageBoxes::ShowError(QString::fromUtf8(error.what()), MessageBoxes::OkButton);
        return false;
    }
    accept();
    return true;
}
