#include "promotions/VoucherTypes.h"

#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "foundation/qDataSources.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Table.h"
#include "promotions/rules/PromoRuleTables.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

TFormSelectVoucherType *FormSelectVoucherType = nullptr;

namespace {

const QString VoucherFile = QStringLiteral("rtVoucherTypes.DBF");

} // namespace

void TPromoVoucherType::SaveToDataSet(TTable &dataSet)
{
    dataSet.FieldByName(QStringLiteral("NAME")).SetAsString(Name());
}

TDmPromoVoucherData::TDmPromoVoucherData()
    : TDmPromoVoucherData(DravikData() ? DravikData()->RetailPath : QString(), DravikData() ? DravikData()->RecordKeyGen() : nullptr)
{
}

TDmPromoVoucherData::TDmPromoVoucherData(const QString &folder, TKeyGen *keyGen)
    : FTable(std::make_unique<TTable>()), FKeyGen(keyGen)
{
    FTable->SetDatabaseName(folder);
    FTable->SetTableName(VoucherFile);
    TDmPromoRuleModule::OnTable(QStringLiteral("open"), *FTable, [&] {
        FTable->SetReadOnly(true);
        FTable->Open();
        VoucherTypeList.LoadFromDataSet(*FTable);
        FTable->Close();
        FTable->SetReadOnly(false);
        FTable->Open();
        FTable->SetIndexName(QStringLiteral("ID"));
    });
    Reload();
}

TDmPromoVoucherData::~TDmPromoVoucherData() = default;

void TDmPromoVoucherData::Reload()
{
    TDmPromoRuleModule::OnTable(QStringLiteral("load"), *FTable, [&] {
        FTable->Refresh();
        FRows.LoadFromDataSet(*FTable);
    });
}

int TDmPromoVoucherData::SaveVoucherType(const QString &name, bool isNew, int id)
{
    TDmPromoRuleModule::OnTable(QStringLiteral("save"), *FTable, [&] {
        bool keyTaken = false;
        try {
            FTable->Refresh();
            if (isNew) {
                if (!FKeyGen)
                    throw EPromoRuleTableError(QStringLiteral("No record-ID generator."));
                FTable->Append();
                id = FKeyGen->GenerateKey(*FTable, QStringLiteral("RetailDir"));
                keyTaken = true;
                FTable->FieldByName(QStringLiteral("ID")).SetAsInteger(id);
            } else {
                if (!FTable->Locate(QStringLiteral("ID"), {id}))
                    throw EPromoRuleTableError(QStringLiteral("Voucher type %1 is not there.").arg(id));
                FTable->Edit();
            }
            FTable->FieldByName(QStringLiteral("NAME")).SetAsString(name);
            if (keyTaken) {
                keyTaken = false;
                FKeyGen->AcceptKey();
            }
            FTable->Post();
        } catch (...) {
            if (keyTaken)
                FKeyGen->CancelKey();
            if (FTable->State() == dsEdit || FTable->State() == dsInsert)
                FTable->Cancel();
            throw;
        }
    });
    Reload();
    return id;
}

void TDmPromoVoucherData::DeleteVoucherType(int id)
{
    TDmPromoRuleModule::OnTable(QStringLiteral("delete from"), *FTable, [&] {
        FTable->Refresh();
        if (FTable->Locate(QStringLiteral("ID"), {id}))
            FTable->Delete();
    });
    Reload();
}

void CreateVoucherTypesTable(const QString &folder)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(VoucherFile);
    for (const auto &[name, type, size] : {std::tuple{"ID", ftInteger, 0}, std::tuple{"NAME", ftString, 40}}) {
        TFieldDef def;
        def.Name = QString::fromLatin1(name);
        def.DataType = type;
        def.Size = size;
        table.FieldDefs().Add(def);
    }
    table.IndexDefs().Add(QStringLiteral("ID"), QStringLiteral("ID"));
    table.CreateTable();
}

// --- frame ---------------------------------------------------------------------------------------

TFrameVoucherType::TFrameVoucherType(TDmPromoVoucherData &data, QWidget *owner)
    : QWidget(owner), FSource(std::make_unique<TqDataSourceEx>(&data.Rows()))
{
    SetColumns();
    FGrid = new QTreeView;
    FGrid->setObjectName(QStringLiteral("VoucherGrid"));
    SetupListGrid(*FGrid, FSource.get(), 0);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->header()->setStretchLastSection(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FGrid);
    if (FSource->rowCount() > 0)
        FGrid->selectionModel()->setCurrentIndex(FSource->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

TFrameVoucherType::~TFrameVoucherType()
{
    FGrid->setModel(nullptr);
}

void TFrameVoucherType::SetColumns()
{
    FSource->SetColumns({
        {.Tag = 1, .Caption = Translate(QStringLiteral("Id")), .Kind = TqColumnKind::Integer},
        {.Tag = 2, .Caption = Translate(QStringLiteral("Name"))},
    });
}

TqObject *TFrameVoucherType::Focused() const
{
    return FocusedObject(*FGrid, *FSource);
}

void TFrameVoucherType::Focus(int id)
{
    if (TqObject *object = FSource->ObjectList() ? FSource->ObjectList()->FindKey(id) : nullptr)
        FocusObject(*FGrid, *FSource, object);
}

// --- editor and page -----------------------------------------------------------------------------

TFormVoucherTypeEditor::TFormVoucherTypeEditor(QWidget *owner) : TFormCommonNameEditor(owner)
{
    setWindowTitle(Translate(QStringLiteral("Voucher Type")));
}

TFormVoucherPage::TFormVoucherPage(QWidget *owner) : TFormTallricPage(owner)
{
    setObjectName(QStringLiteral("TFormVoucherPage"));
    SetDelConfirmation(true);
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
}

TFormVoucherPage::~TFormVoucherPage()
{
    delete FFrame;
}

void TFormVoucherPage::Open()
{
    try {
        if (!FData)
            FData = std::make_unique<TDmPromoVoucherData>();
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return;
    }
    FFrame = new TFrameVoucherType(*FData, this);
    layout()->addWidget(FFrame);
    connect(FFrame->VoucherGrid(), &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && CommandEnable(CMD_CHANGE))
            Change();
    });
}

void TFormVoucherPage::AfterConstruction()
{
    TFormTallricPage::AfterConstruction();
    Open();
    if (FFrame)
        KeepViewLayout(*FFrame->VoucherGrid(), FormName());
}

void TFormVoucherPage::LanguageChanged(int)
{
    if (FFrame)
        FFrame->SetColumns();
}

TCommandSet TFormVoucherPage::AccessibleCommands() const
{
    return EditCommands | NavigationCommands | QuitCommand;
}

bool TFormVoucherPage::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_ADD: return FData != nullptr;
    case CMD_CHANGE:
    case CMD_ERASE: return FFrame && FFrame->Focused() != nullptr;
    case CMD_QUIT: return TFormTallricPage::GetCommandEnable(command);
    default: return false;
    }
}

QAbstractItemView *TFormVoucherPage::MainGrid() const
{
    return FFrame ? FFrame->VoucherGrid() : nullptr;
}

void TFormVoucherPage::EditRecord(bool isNew)
{
    TqObject *focused = FFrame ? FFrame->Focused() : nullptr;
    if (FEditing || !FData || (!isNew && !focused))
        return;
    FEditing = true;
    const int id = focused ? focused->ID() : 0;
    QString name = isNew ? QString() : focused->Name();
    TFormVoucherTypeEditor editor(this);
    if (editor.Edit(&name)) {
        try {
            FFrame->Focus(FData->SaveVoucherType(editor.Text(), isNew, id));
        } catch (const Exception &error) {
            MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        }
    }
    FEditing = false;
}

void TFormVoucherPage::Add()
{
    EditRecord(true);
}

void TFormVoucherPage::Change()
{
    EditRecord(false);
}

void TFormVoucherPage::Delete()
{
    TqObject *focused = FFrame ? FFrame->Focused() : nullptr;
    if (!focused)
        return;
    const int row = FFrame->VoucherGrid()->currentIndex().row();
    try {
        FData->DeleteVoucherType(focused->ID());
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return;
    }
    if (const int rows = FFrame->Source().rowCount(); rows > 0)
        FFrame->VoucherGrid()->selectionModel()->setCurrentIndex(FFrame->Source().index(std::min(row, rows - 1), 0),
                                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// --- chooser -------------------------------------------------------------------------------------

TFormSelectVoucherType::TFormSelectVoucherType(TDmPromoVoucherData &data, QWidget *owner)
    : TFormTallricDialog(owner), FFrame(new TFrameVoucherType(data))
{
    setWindowTitle(Translate(QStringLiteral("Select promotion voucher type")));
    auto *buttons = new QDialogButtonBox;
    FSelect = buttons->addButton(Translate(QStringLiteral("Select")), QDialogButtonBox::AcceptRole);
    FSelect->setObjectName(QStringLiteral("btnSelect"));
    FSelect->setDefault(true);
    buttons->addButton(Translate(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FFrame);
    layout->addWidget(buttons);
    const auto select = [this] {
        if (FFrame->Focused())
            accept();
    };
    connect(buttons, &QDialogButtonBox::accepted, this, select);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FFrame->VoucherGrid(), &QTreeView::doubleClicked, this, select);
    connect(FFrame->VoucherGrid()->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateButton(); });
    UpdateButton();
}

TFormSelectVoucherType::~TFormSelectVoucherType()
{
    if (FormSelectVoucherType == this)
        FormSelectVoucherType = nullptr;
}

void TFormSelectVoucherType::UpdateButton()
{
    FSelect->setEnabled(FFrame->Focused() != nullptr);
}

bool TFormSelectVoucherType::Select(int &id)
{
    if (id > 0)
        FFrame->Focus(id);
    UpdateButton();
    if (exec() != QDialog::Accepted || !FFrame->Focused())
        return false;
    id = FFrame->Focused()->ID();
    return true;
}

QString TFormSelectVoucherType::GetSelectedName() const
{
    TqObject *focused = FFrame->Focused();
    return focused ? focused->Name() : QString();
}
