/*
 * Lets a user edit one identification card in a modal dialog and hands it back for saving. Change
 * lends the editor a card and a save callback while exec() runs: FillControls copies the card into
 * the controls, OkButtonClick checks them, ReadControls writes them back, and then the callback
 * stores the card. Choosing another holder replaces the three sets of rights on screen with those
 * ReadUserRights and the user validity give for him. Lock rights are bytes in the card and TQBits
 * in the tree; AccessStream and ReadAccess convert between the two.
 */
#include "till-config/CardInfoEditor.h"

#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "platform/ui/Refusal.h"
#include "till-config/AccessLists.h"
#include "till-config/CardsInfo.h"
#include "till-config/CheckTreeList.h"
#include "till-config/UserInfo.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace CardInfoEditorDetail {

constexpr int AutomationPicture = 1;
constexpr int AccessPicture = 2;

// The access set as the table keeps it.
QByteArray AccessStream(const TQBits &bits)
{
    // The buffer writes straight into `stream`, so nothing has to be copied out of it before the
    // return.
    QByteArray stream;
    QBuffer buffer(&stream);
    buffer.open(QIODevice::WriteOnly);
    bits.SaveToStream(buffer);
    return stream;
}

// A stored access set; a damaged one opens no lock (logged).
void ReadAccess(const QByteArray &stream, TQBits &bits)
{
    // Clearing first makes an empty stream mean no locks, whatever the caller's set held before.
    bits.Reset(0);
    if (stream.isEmpty())
        return;
    QBuffer buffer;
    buffer.setData(stream);
    buffer.open(QIODevice::ReadOnly);
    try {
        bits.LoadFromStream(buffer);
    } catch (const Exception &) {
        Logger()->LogError(QStringLiteral("A damaged access-control set opens no lock"));
        // A load that fails half-way may already have set bits, so the set is cleared a second
        // time.
        bits.Reset(0);
    }
}

// While the editor is open it hears the card reader; the receiver goes whatever way it closes.
class TCardReceiverScope {
public:
    // The receiver keeps a reference to the editor, so it must be gone before the editor is.
    // Without program data nothing is installed.
    explicit TCardReceiverScope(TCardInfoEditor &editor)
    {
        if (TDravikData *data = DravikData())
            data->CardReceiver = [&editor](const QString &text) { return editor.OnCard(text); };
    }
    // The receiver is cleared, not put back to an earlier one, so two scopes must not be nested.
    ~TCardReceiverScope()
    {
        if (TDravikData *data = DravikData())
            data->CardReceiver = nullptr;
    }
    // A copy would clear the receiver when it is destroyed, while the first scope is still in use.
    TCardReceiverScope(const TCardReceiverScope &) = delete;
    TCardReceiverScope &operator=(const TCardReceiverScope &) = delete;
};

} // namespace CardInfoEditorDetail

using namespace CardInfoEditorDetail;

// The result tells whether Users.DBF has the user's row; the lock table does not change it.
// `autoValidity` keeps the caller's value when there is no row or the read fails, so it must be
// preset. `accessStream` comes back empty when no lock rights are found.
bool ReadUserRights(const QString &dataFolder, const QString &accessPath, int userID, qint64 &autoValidity,
                    QByteArray &accessStream)
{
    bool found = false;
    try {
        TTable users;
        users.SetDatabaseName(dataFolder);
        users.SetTableName(QStringLiteral("Users.DBF"));
        users.SetReadOnly(true);
        users.Open();
        if (users.Locate(QStringLiteral("N_NR"), {userID})) {
            found = true;
            // The column is read in whichever form it has: text is parsed, a number is taken as
            // the bits themselves, and a missing or null field counts as an empty text.
            TField *field = users.FindField(QStringLiteral("N_AUTO_VAL"));
            if (!field || field->IsNull())
                autoValidity = BinValidityFromText(QString());
            else if (field->DataType() == ftString)
                autoValidity = BinValidityFromText(field->AsString());
            else
                autoValidity = field->AsLargeInt();
        }
    } catch (const Exception &error) {
        // A failure here is logged and the lock rights are still read, as they come from another
        // table.
        Logger()->LogError(QStringLiteral("Can not read the user's rights. Reason: ") + error.Message());
    }
    // Cleared before the early returns, so one user's locks cannot stay behind for the next.
    accessStream.clear();
    if (accessPath.isEmpty())
        return found;
    try {
        TTable access;
        access.SetDatabaseName(accessPath);
        access.SetTableName(QStringLiteral("AccUserAccess.db"));
        // A folder without this table means no lock rights; it is not an error and is not logged.
        if (!access.Exists())
            return found;
        access.SetReadOnly(true);
        access.Open();
        if (access.Locate(QStringLiteral("UserID"), {userID})) {
            TQBits bits;
            // When the text column exists it is used, even if it is empty, and AccessMap is not
            // looked at. The set is first made as long as the text but at least 1: 12 characters
            // give size 12, an empty text gives 1. AccessStream then turns it into the byte form
            // that ReadAccess loads.
            if (TField *json = access.FindField(QStringLiteral("AccessMapJson"))) {
                bits.SetSize(qMax(json->AsString().size(), 1));
                bits.SetAsString(json->AsString());
                accessStream = AccessStream(bits);
            } else if (TField *map = access.FindField(QStringLiteral("AccessMap")); map && !map->IsNull()) {
                accessStream = map->AsBytes();
            }
        }
    } catch (const Exception &error) {
        Logger()->LogError(QStringLiteral("Can not read the user's access. Reason: ") + error.Message());
    }
    return found;
}

TCardInfoEditor::TCardInfoEditor(TCardsInfoList &cards, QWidget *parent) : QDialog(parent), FCards(cards)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setObjectName(QStringLiteral("TCardInfoEditor"));
    setWindowTitle(Translate(QStringLiteral("Identification")));
    HolderCombo = new QComboBox;
    HolderCombo->setObjectName(QStringLiteral("HolderCombo"));
    CodeEdit = new QLineEdit;
    CodeEdit->setObjectName(QStringLiteral("CodeEdit"));
    LimitEdit(*CodeEdit, FCards.CodeWidth());
    LevelCombo = new QComboBox;
    LevelCombo->setObjectName(QStringLiteral("LevelCombo"));
    // Levels 1 to 9 sit at indexes 0 to 8. FillControls and ReadControls rely on this offset of
    // one.
    for (int level = 1; level <= 9; ++level)
        LevelCombo->addItem(Translate(QStringLiteral("Level %1").arg(level)));
    CardTypeList = new TCheckTreeList;
    CardTypeList->setObjectName(QStringLiteral("CardTypeList"));

    auto *form = new QFormLayout;
    form->addRow(Translate(QStringLiteral("Holder :")), HolderCombo);
    form->addRow(Translate(QStringLiteral("Code :")), CodeEdit);
    form->addRow(Translate(QStringLiteral("Level :")), LevelCombo);
    auto *left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(CardTypeList, 1);

    auto *availability = new QGroupBox(Translate(QStringLiteral("Availability")));
    auto *trees = new QHBoxLayout(availability);
    const auto boxed = [trees](const QString &title, QWidget *tree) {
        auto *box = new QGroupBox(Translate(title));
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(2, 2, 2, 2);
        layout->addWidget(tree);
        trees->addWidget(box);
    };
    Stations = new TFramePosValidity;
    AutomationTree = new TCheckTreeList;
    AccessTree = new TCheckTreeList;
    boxed(QStringLiteral("Stations"), Stations);
    boxed(QStringLiteral("Automation"), AutomationTree);
    boxed(QStringLiteral("Access control"), AccessTree);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    Buttons->button(QDialogButtonBox::Ok)->setText(Translate(QStringLiteral("OK")));
    Buttons->button(QDialogButtonBox::Cancel)->setText(Translate(QStringLiteral("Cancel")));
    connect(Buttons, &QDialogButtonBox::accepted, this, &TCardInfoEditor::OkButtonClick);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // `activated` comes from the user's choice, not from setCurrentIndex, so filling the combo
    // does not replace the card's rights with the holder's. Choosing the same holder again loads
    // his rights anew.
    connect(HolderCombo, &QComboBox::activated, this, &TCardInfoEditor::HolderChosen);

    auto *body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addWidget(availability, 3);
    // The controls were made without a parent. This layout is set on the dialog, which adopts them
    // and deletes them with itself.
    auto *root = new QVBoxLayout(this);
    root->addLayout(body);
    root->addWidget(Buttons);
    resize(900, 480);

    // Sites and locks are read once for the life of the editor; later loads change just the ticks.
    // Without program data the folder name passed is empty.
    const TDravikData *data = DravikData();
    AutoSiteList = CreateAutoSiteList(data ? data->AutomationPath : QString());
    AutomationTree->LoadAccess(*AutoSiteList, AutomationPicture);
    AccessList = CreateAccessLockList(data ? data->AccessPath : QString());
    AccessTree->LoadAccess(*AccessList, AccessPicture);
    QApplication::restoreOverrideCursor();
}

// Defined here, where TAccessItemList is a complete type, as the unique_ptr members need that to
// delete it.
TCardInfoEditor::~TCardInfoEditor() = default;

// Changes the edit alone; the card gets the code when OK runs ReadControls.
bool TCardInfoEditor::OnCard(const QString &cardText)
{
    // A cut code would be another card's.
    SetFittingEditText(*CodeEdit, QStringLiteral("C_CARD_NR"), cardText, true);
    return true;
}

void TCardInfoEditor::FillControls()
{
    const QSignalBlocker blocker(HolderCombo);
    HolderCombo->clear();
    // The editor is used again for other cards, so the locked, editable state left by a deleted
    // holder has to be undone.
    HolderCombo->setEnabled(true);
    HolderCombo->setEditable(false);
    if (TUserInfoList *users = FCards.UsersList())
        for (const auto &user : users->Items())
            if (!user->Deleted)
                HolderCombo->addItem(user->Name, user->ID);
    // Qt selects the first item added to an empty combo. Without this a card that has no holder
    // would seem to belong to the first user.
    HolderCombo->setCurrentIndex(-1);
    if (TUserInfo *holder = CardInfo->User()) {
        // Deleted users were left out above, so a holder may have no entry. The disabled combo is
        // then also a signal: OkButtonClick and ReadControls take it to mean that the card keeps
        // its present holder.
        const int index = HolderCombo->findData(holder->ID);
        if (index >= 0) {
            HolderCombo->setCurrentIndex(index);
        } else {
            // A deleted holder is shown but cannot be chosen again.
            HolderCombo->setEditable(true);
            HolderCombo->setEditText(holder->Name);
            HolderCombo->setEnabled(false);
        }
    }
    CodeEdit->setText(CardInfo->Name());
    // A level outside 1 to 9 is shown as the nearest one and stored so on OK: 0 becomes level 1,
    // 12 becomes level 9.
    LevelCombo->setCurrentIndex(qBound(0, CardInfo->FLevel - 1, 8));

    CardTypeList->LoadJList(FCards.CardsTypeList(), -1);
    // Going through quint32 stops the sign from spreading. With the top bit set, -2147483648
    // becomes 0x80000000 and not 0xFFFFFFFF80000000, which would set bits 32 to 63 as well.
    CardTypeList->LoadBinValidity(qint64(quint32(CardInfo->FCardType)));

    LoadStations(Validities().CardValidity(), CardInfo->ID());
    AutomationTree->LoadBinValidity(CardInfo->GetBinAutoValidity());
    TQBits locks;
    ReadAccess(CardInfo->AccessValidity, locks);
    AccessTree->LoadBitValidity(locks);
}

// The holder is written to the card at once, before OK, so a caller that must be able to cancel
// passes a copy. Ticks made by hand are replaced.
void TCardInfoEditor::HolderChosen()
{
    const int userID = HolderCombo->currentData().toInt();
    TUserInfo *user = FCards.GetUser(userID);
    if (!user)
        return;
    CardInfo->SetUser(user);
    // A new holder brings his own rights.
    LoadStations(Validities().UserValidity(), userID);
    const TDravikData *data = DravikData();
    // Stands when the user has no readable row, as ReadUserRights then leaves it alone.
    qint64 autoValidity = BinValidityFromText(QString());
    QByteArray access;
    ReadUserRights(FCards.DataFolder(), data ? data->AccessPath : QString(), userID, autoValidity, access);
    AutomationTree->LoadBinValidity(autoValidity);
    TQBits locks;
    ReadAccess(access, locks);
    AccessTree->LoadBitValidity(locks);
}

// `kind` decides whose record the ID names: a card's when the controls are filled, a user's when a
// holder is chosen.
void TCardInfoEditor::LoadStations(TCustomValidity &kind, int recordID)
{
    try {
        Stations->LoadBits(kind.GetRecordBits(recordID));
    } catch (const Exception &error) {
        // Unreadable: the stations are shown unticked and the set is written anew on OK.
        Logger()->LogError(error.Message());
        Stations->Reset(false);
    }
}

void TCardInfoEditor::OkButtonClick()
{
    // With the combo disabled its index says nothing, so the card's own holder is tested; a
    // negative user ID means none.
    const bool holderChosen = HolderCombo->isEnabled() ? HolderCombo->currentIndex() >= 0 : CardInfo->UserID() >= 0;
    if (!holderChosen) {
        HolderCombo->setFocus();
        return;
    }
    // Trimming serves the test for an empty code. The search and the card get the text as typed,
    // spaces included.
    const QString code = CodeEdit->text();
    if (code.trimmed().isEmpty()) {
        CodeEdit->setFocus();
        return;
    }
    // A code is a credential of one holder: a live card's code is not given to a second card.
    if (const TCardInfo *other = FCards.FindCodeInUse(code, CardInfo->ID())) {
        QString message = Translate(QStringLiteral("This code is used by identificator ID")) + u' ' +
                          QString::number(other->ID()) + u'\n';
        if (other->User())
            message += Translate(QStringLiteral("Holder")) + QStringLiteral(" : ") + other->User()->Name + u'\n';
        MessageBoxes::ShowError(message, MessageBoxes::OkButton);
        CodeEdit->setFocus();
        return;
    }
    // ID 0 marks a new card. The number is taken after the checks, so refused input uses none up,
    // and it stays in the card, so another OK after a failed save does not take a second one.
    if (CardInfo->ID() == 0) {
        const int id = FCards.GetNewID();
        if (id == 0) {
            MessageBoxes::ShowError(Translate(QStringLiteral("Can not add card record. Reason: ")) +
                                        Translate(QStringLiteral("no new card ID could be taken")),
                                    MessageBoxes::OkButton);
            return;
        }
        CardInfo->SetID(id);
    }
    // After an exception part of the card may be written already; the next OK writes the fields
    // again from the controls.
    try {
        ReadControls();
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::CancelButton);
        return;
    }
    // Without a callback OK just fills the card. When saving fails the dialog stays open, since
    // accept() is not reached.
    if (FSave && !MessageBoxes::SaveOrShow(FSave))
        return;
    accept();
}

void TCardInfoEditor::ReadControls()
{
    CardInfo->SetName(CodeEdit->text());
    CardInfo->FLevel = LevelCombo->currentIndex() + 1;
    if (HolderCombo->isEnabled() && HolderCombo->currentIndex() >= 0)
        CardInfo->SetUser(FCards.GetUser(HolderCombo->currentData().toInt()));
    // The reverse of the widening in FillControls: the low 32 bits are kept, and 0x80000000
    // becomes -2147483648 again.
    CardInfo->FCardType = int(quint32(CardTypeList->GetBinValidity() & 0xFFFFFFFF));
    auto stations = std::make_shared<TQBits>();   // written with the card's row
    stations->Assign(Stations->GetBits());
    CardInfo->Stations = std::move(stations);
    CardInfo->SetBinAutoValidity(AutomationTree->GetBinValidity());
    TQBits locks;
    AccessTree->GetBitValidity(locks);
    CardInfo->AccessValidity = AccessStream(locks);
    // OK on an erased card brings it back to life.
    CardInfo->Deleted = false;
}

// The card must be set before FillControls reads it, and the card reader is connected after the
// filling, which would overwrite a code just read. Both members are cleared at the end because the
// card and what the callback refers to belong to the caller.
bool TCardInfoEditor::Change(TCardInfo &card, const std::function<void()> &save)
{
    CardInfo = &card;
    FSave = save;
    FillControls();
    const TCardReceiverScope receiver(*this);
    const bool ok = exec() == QDialog::Accepted;
    CardInfo = nullptr;
    FSave = nullptr;
    return ok;
}
