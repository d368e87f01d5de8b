/*
 * Fills a dialog from one stock location, lets the user edit it and saves it through the list that
 * owns it. Change loads the controls with SetControls and runs the dialog; on OK, CanCloseOnOk
 * takes a snapshot, lets GetControls write into the caller's own object, and then saves. Because
 * the object is edited in place, the snapshot is put back when the save fails or nothing was
 * changed. FClientID and FShownBits carry what the controls cannot: the client's ID behind its
 * name, and the stations as first shown.
 */
#include "purchasing/stock/StockEditor.h"

#include "clients/Client.h"
#include "clients/ClientTables.h"
#include "clients/SeekClientDlg.h"
#include "core/AccountLookup.h"
#include "core/Accounts.h"
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/ValidityEx.h"
#include "platform/db/Table.h"
#include "purchasing/stock/StockList.h"
#include "platform/ui/MemoText.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <array>

namespace StockEditorDetail {

// Station by station over the stations both sets hold; the location keeps the rest.
void CopyStations(TQBits &target, const TQBits &source)
{
    // The shorter set bounds the loop: with 100 stations in the target and 60 in the source, 0 to
    // 59 are copied and 60 to 99 stay as they were.
    const int size = std::min(target.Size(), source.Size());
    for (int bit = 0; bit < size; ++bit)
        target.SetBit(bit, source.GetBit(bit));
}

// The free field's label from the CAPTIONS lines ("FreeFieldN=caption").
QString FreeFieldCaption(int number)
{
    // The "=" belongs to the key, so number 1 does not match a line starting "FreeField10=". For
    // number 2 the key has 11 characters, and "FreeField2=Colour" gives "Colour". The first
    // matching line wins, and one with nothing after the "=" gives an empty caption, not the
    // default.
    const QString key = QStringLiteral("FreeField%1=").arg(number);
    for (const QString &line : DravikSettings().Labels)
        if (line.startsWith(key, Qt::CaseInsensitive))
            return line.mid(key.size());
    return Translate(QStringLiteral("Free Field %1").arg(number));
}

// What the editor changes in a location, to put back when writing it failed.
struct TStockValues {
    explicit TStockValues(const TStock &stock)
        : ID(stock.ID()), Name(stock.Name()), Type(stock.StockType), Account1(stock.Account1), Account2(stock.Account2),
          Client(stock.ClientID), Free{stock.FreeField1, stock.FreeField2, stock.FreeField3, stock.FreeField4, stock.FreeField5},
          AltDescription(stock.AltDescription), Address(stock.Address), Bits(stock.PosBits().GetAsBinString())
    {
    }
    void Restore(TStock &stock) const
    {
        // The ID goes back too, so a location that came in as new is still new after a failed save
        // and can be saved again.
        stock.SetID(ID);
        stock.SetName(Name);
        stock.StockType = Type;
        stock.Account1 = Account1;
        stock.Account2 = Account2;
        stock.ClientID = Client;
        stock.FreeField1 = Free[0];
        stock.FreeField2 = Free[1];
        stock.FreeField3 = Free[2];
        stock.FreeField4 = Free[3];
        stock.FreeField5 = Free[4];
        stock.AltDescription = AltDescription;
        stock.Address = Address;
        stock.PosBits().SetAsBinString(Bits);
    }
    // Everything the editor shows but the stations, which it compares on their own.
    bool SameShownValues(const TStockValues &other) const
    {
        // Text is compared exactly, so a change of case or an added space counts as a change.
        return ID == other.ID && Name == other.Name && Type == other.Type && Account1 == other.Account1 && Account2 == other.Account2 &&
               Client == other.Client && std::equal(std::begin(Free), std::end(Free), std::begin(other.Free)) &&
               AltDescription == other.AltDescription && Address == other.Address;
    }
    int ID;
    QString Name;
    int Type, Account1, Account2, Client;
    QString Free[5];
    QString AltDescription, Address;
    QByteArray Bits;
};

// Slot n - 1 points to free field n, the same order as the editor's arrays. The pointers lead into
// the location itself, so writing through them changes it, and they are valid only as long as it
// lives.
std::array<QString *, 5> FreeFields(TStock &stock)
{
    return {&stock.FreeField1, &stock.FreeField2, &stock.FreeField3, &stock.FreeField4, &stock.FreeField5};
}

} // namespace StockEditorDetail

using namespace StockEditorDetail;

QString StockClientName(int clientID)
{
    if (clientID <= 0)
        return {};
    // A database error gives an empty name instead of stopping the editor from opening. The client
    // is not lost by that, since SetControls keeps its ID apart from the text.
    try {
        TTable table;
        if (!OpenClientTable(table, QStringLiteral("KMData"), QStringLiteral("Cliens.DB")))
            return {};
        if (!table.Locate(QStringLiteral("ClientID"), {clientID}))
            return {};
        TClient client;
        client.LoadFromDataSet(table);
        return client.GetFullName();
    } catch (const std::exception &) {
        return {};
    }
}

TStockEditor::TStockEditor(QWidget *owner) : TFormCommonEditor(owner)
{
    setWindowTitle(Translate(QStringLiteral("Stock")));
    FDescription = new QLineEdit;
    FDescription->setObjectName(QStringLiteral("edDescription"));
    FStockType = new QComboBox;
    FStockType->setObjectName(QStringLiteral("cbStockType"));
    // Each entry carries the level's ID as its data, which SetControls searches for and
    // GetControls reads back. The names and IDs are copied into the box before the list is
    // released.
    if (TStockLevelNameList *levels = CreateStockLevels()) {
        for (int i = 0; i < levels->Count(); ++i)
            FStockType->addItem(levels->Items(i)->Name(), levels->Items(i)->ID());
        DestroyStockLevels();
    }
    FAccount1 = new TAccountLookup;
    FAccount1->setObjectName(QStringLiteral("lcAccount1"));
    FAccount1->SetAccountList(&Accounts());
    FAccount2 = new TAccountLookup;
    FAccount2->setObjectName(QStringLiteral("lcAccount2"));
    FAccount2->SetAccountList(&Accounts());
    FClient = new QLineEdit;
    FClient->setObjectName(QStringLiteral("edClient"));
    // Typing is blocked because the text is only a display of FClientID; the two buttons change
    // both together.
    FClient->setReadOnly(true);
    FClearClient = new QToolButton;
    FClearClient->setText(QStringLiteral("X"));
    FSeekClient = new QToolButton;
    FSeekClient->setText(QStringLiteral("..."));
    auto *client = new QWidget;
    auto *clientLayout = new QHBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->addWidget(FClient, 1);
    clientLayout->addWidget(FClearClient);
    clientLayout->addWidget(FSeekClient);
    FAddress = new QPlainTextEdit;
    FAddress->setObjectName(QStringLiteral("mmAddress"));
    FAddress->setFixedHeight(60);
    FAltDescription = new QLineEdit;
    FAltDescription->setObjectName(QStringLiteral("edAltDescription"));

    auto *properties = new QGroupBox(Translate(QStringLiteral("Properties")));
    auto *form = new QFormLayout(properties);
    form->addRow(Translate(QStringLiteral("Description")), FDescription);
    form->addRow(Translate(QStringLiteral("Stock type")), FStockType);
    form->addRow(Translate(QStringLiteral("Account 1")), FAccount1);
    form->addRow(Translate(QStringLiteral("Account 2")), FAccount2);
    form->addRow(Translate(QStringLiteral("Client")), client);
    form->addRow(Translate(QStringLiteral("Address")), FAddress);
    for (int n = 1; n <= 5; ++n) {
        FFreeFields[n - 1] = new QLineEdit;
        FFreeFields[n - 1]->setObjectName(QStringLiteral("edFreeField%1").arg(n));
        FFreeLabels[n - 1] = new QLabel(FreeFieldCaption(n));
        FFreeLabels[n - 1]->setBuddy(FFreeFields[n - 1]);
        form->addRow(FFreeLabels[n - 1], FFreeFields[n - 1]);
    }
    form->addRow(Translate(QStringLiteral("Alt. Description")), FAltDescription);

    auto *stations = new QGroupBox(Translate(QStringLiteral("POS Systems")));
    FPosFrame = new TFramePosValidity(stations);
    FPosFrame->setObjectName(QStringLiteral("FramePosValidity"));
    auto *stationsLayout = new QVBoxLayout(stations);
    stationsLayout->addWidget(FPosFrame);

    auto *layout = new QHBoxLayout(EditorPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(properties, 3);
    layout->addWidget(stations, 2);
    OKButton()->setText(Translate(QStringLiteral("OK")));
    CancelButton()->setText(Translate(QStringLiteral("Cancel")));
    setMinimumWidth(640);

    connect(FClearClient, &QToolButton::clicked, this, &TStockEditor::ClearClient);
    connect(FSeekClient, &QToolButton::clicked, this, &TStockEditor::SeekClient);
}

TStockEditor::~TStockEditor() = default;

void TStockEditor::SetControls(TStock &stock)
{
    // Kept as a pointer, not a copy: CanCloseOnOk edits this very object, so it must outlive the
    // dialog's run.
    FStock = &stock;
    FDescription->setText(stock.Name());
    // A type missing from the list gives index -1, which leaves the box without a selection;
    // GetControls relies on that.
    FStockType->setCurrentIndex(FStockType->findData(stock.StockType));
    FAccount1->SetAccountID(stock.Account1);
    FAccount2->SetAccountID(stock.Account2);
    FClientID = stock.ClientID;
    FClient->setText(StockClientName(FClientID));
    const std::array<QString *, 5> fields = FreeFields(stock);
    for (int n = 1; n <= 5; ++n)
        FFreeFields[n - 1]->setText(*fields[n - 1]);
    FAltDescription->setText(stock.AltDescription);
    FAddress->setPlainText(stock.Address);

    // The frame holds as many stations as a location does, listed or not.
    FPosFrame->GetBits().SetSize(TStock::PosBitsSize);
    // This must come before LoadBits. It is the final state only for a new location without a
    // parent, where nothing is loaded over it.
    FPosFrame->Reset(DravikSettings().StocksAreValidOnNewPosSystems);
    // Without the validity kind the location's own set (a sub-location's taken from its parent)
    // is what it holds.
    TCustomValidity &validity = Validities().StockValidity();
    // A stored location 12 reads record 12; a new one with ID 0 under parent 7 reads record 7;
    // with both at 0 the loading is skipped.
    const int from = stock.ID() > 0 ? stock.ID() : stock.ParentID();
    if (from > 0)
        FPosFrame->LoadBits(validity.Ignore() ? stock.PosBits() : validity.GetRecordBits(from));
    // Read back from the frame after loading, so that CanCloseOnOk compares like with like. The
    // location's own set may differ from the validity record shown here, which would look like a
    // change by the user.
    FShownBits = FPosFrame->GetBits().GetAsBinString();
    FDescription->setFocus();
}

void TStockEditor::GetControls(TStock &stock) const
{
    stock.SetName(FDescription->text());
    // A stored type the list no longer has is kept rather than turned into 0.
    if (FStockType->currentIndex() >= 0)
        stock.StockType = FStockType->currentData().toInt();
    stock.Account1 = FAccount1->GetAccountID();
    stock.Account2 = FAccount2->GetAccountID();
    stock.ClientID = FClientID;
    const std::array<QString *, 5> fields = FreeFields(stock);
    for (int n = 1; n <= 5; ++n)
        *fields[n - 1] = FFreeFields[n - 1]->text();
    stock.AltDescription = FAltDescription->text();
    stock.Address = MemoTextToStore(stock.Address, *FAddress);
    CopyStations(stock.PosBits(), FPosFrame->GetBits());
}

bool TStockEditor::CanCloseOnOk()
{
    if (!FStock)
        return false;
    if (FDescription->text().trimmed().isEmpty()) {
        FDescription->setFocus();
        return false;
    }
    // Looked up before the location is touched, so refusing here leaves it unaltered.
    auto *list = dynamic_cast<TStockList *>(FStock->Owner());
    if (!list)
        return false;
    // Must precede GetControls, which overwrites the location.
    const TStockValues before(*FStock);
    GetControls(*FStock);
    // OK on a stored location the user did not change writes nothing.
    if (FStock->ID() > 0 && before.SameShownValues(TStockValues(*FStock)) && FPosFrame->GetBits().GetAsBinString() == FShownBits) {
        // The shown values are equal, but GetControls has also copied the frame's stations into
        // the location, and these may come from the validity record.
        before.Restore(*FStock);
        FNothingChanged = true;
        return true;
    }
    try {
        list->SaveToDataSet(*FStock);
        return true;
    } catch (const Exception &error) {
        // Only the location goes back; the controls keep what the user typed, ready for another
        // try.
        before.Restore(*FStock);
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return false;
    }
}

bool TStockEditor::Change(TStock &stock)
{
    SetControls(stock);
    const bool confirmed = exec() == Accepted;
    // Ends the hold on the caller's object; CanCloseOnOk refuses while this is null.
    FStock = nullptr;
    return confirmed;
}

void TStockEditor::ClearClient()
{
    // Changes only the dialog; the location gets the 0 when OK runs GetControls.
    FClientID = 0;
    FClient->clear();
}

void TStockEditor::SeekClient()
{
    TSeekClientDlg seek(this);
    seek.SetCompanyOnly(true);
    // An ID of 0 or below leaves the current client in place.
    if (const int id = seek.Seek(); id > 0) {
        FClientID = id;
        const QString name = StockClientName(id);
        // When the lookup finds no name, the one from the seek dialog is shown, so a chosen client
        // does not appear as a blank box.
        FClient->setText(name.isEmpty() ? seek.ClientName() : name);
    }
}
