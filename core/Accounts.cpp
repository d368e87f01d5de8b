#include "core/Accounts.h"

#include "core/DravikData.h"
#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "foundation/TableUtils.h"
#include "foundation/Validity.h"
#include "foundation/ValidityEx.h"
#include "foundation/logging.h"
#include "foundation/qDataSources.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

#include <QSet>

namespace AccountsDetail {

// The table's field at that position, or null beyond its last field.
TField *FieldAt(TTable &table, int position)
{
    return position < table.FieldCount() ? &table.Fields(position) : nullptr;
}

void WriteAt(TTable &table, int position, const QVariant &value)
{
    if (TField *field = FieldAt(table, position))
        field->SetValue(value);
}

// A text longer than its field is refused naming the field, never cut.
void WriteTextAt(TTable &table, int position, const QString &text)
{
    if (TField *field = FieldAt(table, position))
        SetFittingText(table, field->FieldName(), text);
}

void WriteMoneyAt(TTable &table, int position, Money value)
{
    if (TField *field = FieldAt(table, position))
        field->SetAsCurrencyRaw(value.Raw());
}

QString LinkedAccountText(const TAccount &account, int linkedID)
{
    auto *list = dynamic_cast<TAccountList *>(account.Owner());
    if (!list || linkedID == 0)
        return {};
    const TAccount *linked = list->FindAccount(linkedID);
    return linked ? linked->Number + u' ' + linked->Name() : QString();
}

std::unique_ptr<TAccountList> &TheAccounts()
{
    static std::unique_ptr<TAccountList> accounts;
    return accounts;
}

} // namespace AccountsDetail

using namespace AccountsDetail;

// ---- TAccountRecord ----

void TAccountRecord::TakeGroupDefaults(const TAccountRecord &group)
{
    DebCred = group.DebCred;
    BuyPercent = group.BuyPercent;
    VatPercent = group.VatPercent;
    IntSale = group.IntSale;
    CorrPercent = group.CorrPercent;
    BuyAccount = group.BuyAccount;
    CorrBuyAccount = group.CorrBuyAccount;
    CorrVatAccount = group.CorrVatAccount;
    CorrSaleAccount = group.CorrSaleAccount;
    TegCorrAccount = group.TegCorrAccount;
}

void TAccountRecord::ClearGroupDefaults()
{
    TakeGroupDefaults(TAccountRecord());
}

void TAccountRecord::Read(TTable &table, bool remarks)
{
    ID = GetAsInteger(table, accN_NR);
    Number = GetAsString(table, accC_NR);
    Text = GetAsString(table, accC_TEXT);
    DebCred = GetAsInteger(table, accN_DEB_CRED);
    IntSale = GetAsBoolean(table, accL_INT_SALE);
    BuyPercent = GetAsCurrency(table, accN_BUY_PERC);
    BuyAccount = GetAsInteger(table, accN_BUY_ACC);
    VatPercent = GetAsCurrency(table, accN_VAT_PERC);
    CorrBuyAccount = GetAsInteger(table, accN_CORR_BUY);
    CorrPercent = GetAsCurrency(table, accN_CORR_PRC);
    CorrVatAccount = GetAsInteger(table, accN_CORR_VAT);
    CorrSaleAccount = GetAsInteger(table, accN_CORR_SAL);
    TegCorrAccount = GetAsInteger(table, accN_TEG_CORR);
    Deleted = GetAsBoolean(table, accL_DELETED);
    Parent = GetAsInteger(table, accN_PARENT);
    Group = GetAsBoolean(table, accL_GROUP);
    Remarks.clear();
    RemarksUnreadable = false;
    if (remarks) {
        // The recalculation list is binary: its bytes as stored, without a code page.
        if (TField *field = FieldAt(table, accM_REMARKS)) {
            try {
                Remarks = field->AsRawBytes();
            } catch (const Exception &error) {
                Logger()->Log(QStringLiteral("ACC_NR.DBF account %1: %2").arg(ID).arg(error.Message()), ltWarning);
                RemarksUnreadable = true;
            }
        }
    }
    const TField *repSale = table.FindField(QStringLiteral("L_REP_SALE"));
    RepSale = repSale && repSale->AsBoolean();
}

void TAccountRecord::Write(TTable &table, bool remarks) const
{
    WriteAt(table, accN_NR, ID);
    WriteTextAt(table, accC_NR, Number);
    WriteTextAt(table, accC_TEXT, Text);
    WriteAt(table, accN_DEB_CRED, DebCred);
    WriteAt(table, accL_INT_SALE, IntSale);
    WriteMoneyAt(table, accN_BUY_PERC, BuyPercent);
    WriteAt(table, accN_BUY_ACC, BuyAccount);
    WriteMoneyAt(table, accN_VAT_PERC, VatPercent);
    WriteAt(table, accN_CORR_BUY, CorrBuyAccount);
    WriteMoneyAt(table, accN_CORR_PRC, CorrPercent);
    WriteAt(table, accN_CORR_VAT, CorrVatAccount);
    WriteAt(table, accN_CORR_SAL, CorrSaleAccount);
    WriteAt(table, accN_TEG_CORR, TegCorrAccount);
    WriteAt(table, accL_DELETED, Deleted);
    WriteAt(table, accN_PARENT, Parent);
    WriteAt(table, accL_GROUP, Group);
    // Remarks that could not be read are never written over with the empty list they read as.
    if (remarks && !RemarksUnreadable)
        if (TField *field = FieldAt(table, accM_REMARKS))
            field->SetAsRawBytes(Remarks);
    if (TField *repSale = table.FindField(QStringLiteral("L_REP_SALE")))
        repSale->SetAsBoolean(RepSale);
}

// ---- TAccount ----

TAccount::TAccount() : FValidity(std::make_unique<TQBits>(PosValidity() ? PosValidity()->Size() : 0)) {}

TAccount::~TAccount() = default;

void TAccount::LoadFromDataSet(TTable &dataSet)
{
    TAccountRecord record;
    record.Read(dataSet);
    SetID(record.ID);
    SetName(record.Text);
    Number = record.Number;
    Credit = record.DebCred == 1;
    IntSale = record.IntSale;
    BuyPercent = record.BuyPercent;
    VatPercent = record.VatPercent;
    CorrPercent = record.CorrPercent;
    BuyAccount = record.BuyAccount;
    CorrBuyAccount = record.CorrBuyAccount;
    CorrVatAccount = record.CorrVatAccount;
    CorrSaleAccount = record.CorrSaleAccount;
    TegCorrAccount = record.TegCorrAccount;
    Deleted = record.Deleted;
    FParentID = record.Parent;
}

void TAccount::SaveToDataSet(TTable &dataSet)
{
    // The table keeps what the list does not hold (the type number, the remarks): read it first.
    TAccountRecord record;
    record.Read(dataSet);
    record.ID = ID();
    record.Text = Name();
    record.Number = Number;
    if (Credit != (record.DebCred == 1))
        record.DebCred = Credit ? 1 : 0;
    record.IntSale = IntSale;
    record.BuyPercent = BuyPercent;
    record.VatPercent = VatPercent;
    record.CorrPercent = CorrPercent;
    record.BuyAccount = BuyAccount;
    record.CorrBuyAccount = CorrBuyAccount;
    record.CorrVatAccount = CorrVatAccount;
    record.CorrSaleAccount = CorrSaleAccount;
    record.TegCorrAccount = TegCorrAccount;
    record.Deleted = Deleted;
    record.Parent = FParentID;
    record.Group = false;
    record.Write(dataSet);
}

QVariant TAccount::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case 1: return ID();
    case 2: return Name();
    case 3: return Number;
    case 4: return GroupName();
    case 5: return Translate(Credit ? QStringLiteral("CREDIT") : QStringLiteral("DEBET"));
    case 6: return IntSale;
    case 7: return QVariant::fromValue(BuyPercent);
    case 8: return QVariant::fromValue(VatPercent);
    case 9: return QVariant::fromValue(CorrPercent);
    case 10: return LinkedAccountText(*this, BuyAccount);
    case 11: return LinkedAccountText(*this, CorrBuyAccount);
    case 12: return LinkedAccountText(*this, CorrVatAccount);
    case 13: return LinkedAccountText(*this, CorrSaleAccount);
    case 14: return LinkedAccountText(*this, TegCorrAccount);
    default: return TqDBTreeObject::GetValue(valueIndex);
    }
}

QString TAccount::GroupName() const
{
    auto *list = dynamic_cast<TAccountList *>(Owner());
    if (!list)
        return Translate(QStringLiteral("UNKNOWN"));
    const TAccountGroup *group = list->FindGroup(FParentID);
    return group ? group->Name() : Translate(QStringLiteral("COMMON"));
}

bool TAccount::InGroup(int groupID) const
{
    if (FParentID == groupID)
        return true;
    auto *list = dynamic_cast<TAccountList *>(Owner());
    if (!list)
        return false;
    // Stored parents can run in a circle: each group is visited once.
    QSet<int> visited;
    for (const TAccountGroup *group = list->FindGroup(FParentID); group && !visited.contains(group->ID());
         group = list->FindGroup(group->ParentID())) {
        visited.insert(group->ID());
        if (group->ParentID() == groupID)
            return true;
    }
    return false;
}

// ---- TAccountList ----

TAccountList::TAccountList(const QString &dataPath)
    : TqDBObjectList(ItemClassOf<TAccount>()),
      FTable(std::make_unique<TTable>()),
      FAccountGroups(std::make_unique<TqObjectList>(ItemClassOf<TAccountGroup>())),
      FGroupSource(std::make_unique<TqTreeDataSource>())
{
    FTable->SetDatabaseName(dataPath);
    FTable->SetTableName(QStringLiteral("ACC_NR.DBF"));
    SetDataSet(FTable.get());
    CreateIndex();
    FAccountGroups->CreateIndex();
    AddFixedGroups();
    FGroupSource->SetObjectList(FAccountGroups.get());
    FGroupSource->SetColumns({{.Tag = 2, .Caption = Translate(QStringLiteral("Groups"))}});
    FWatcher = std::make_unique<TDBTableWatcher>(*FTable);
}

TAccountList::~TAccountList()
{
    FGroupSource.reset();   // before the groups it shows
}

void TAccountList::AddFixedGroups()
{
    auto root = std::make_unique<TAccountGroup>();
    root->SetID(ACCOUNTS_ROOT_GROUP);
    root->SetName(Translate(QStringLiteral("Accounts")));
    root->SetParentID(-2);
    FAccountGroups->Add(std::move(root));
    auto common = std::make_unique<TAccountGroup>();
    common->SetID(ACCOUNTS_COMMON_GROUP);
    common->SetName(Translate(QStringLiteral("COMMON")));
    common->SetParentID(ACCOUNTS_ROOT_GROUP);
    FAccountGroups->Add(std::move(common));
}

void TAccountList::Refresh(bool hard)
{
    if (hard || FWatcher->Changed())
        Load();
    if (FWatcher->FileFound())
        FWatcher->Update();
    else   // a table made since the list was built is watched from now on
        FWatcher = std::make_unique<TDBTableWatcher>(*FTable);
}

void TAccountList::Load()
{
    TCloseAgain guard(*FTable);
    try {
        if (!FTable->Active()) {
            FTable->Open();
            // N_NR order; an installation without the index tag gets one in memory.
            if (FTable->IndexNames().contains(QStringLiteral("N_NR"), Qt::CaseInsensitive))
                FTable->SetIndexName(QStringLiteral("N_NR"));
            else
                FTable->SetIndexFieldNames(QStringLiteral("N_NR"));
        } else {
            FTable->Refresh();
        }
    } catch (const Exception &error) {
        Logger()->Log(error.Message(), ltWarning);
    }
    LoadFromDataSet(*FTable);
}

void TAccountList::BeforeLoad(TTable &dataSet)
{
    FHasValidityField = dataSet.FindField(QStringLiteral("N_VALID")) != nullptr;
    FAccountGroups->BeginUpdate();
    FAccountGroups->Clear();
    AddFixedGroups();
    FAccountGroups->EndUpdate();
    TqDBObjectList::BeforeLoad(dataSet);
}

void TAccountList::LoadGroup(TTable &table)
{
    TAccountRecord record;
    record.Read(table);
    auto *group = static_cast<TAccountGroup *>(FAccountGroups->FindKey(record.ID));
    if (!group) {
        auto made = std::make_unique<TAccountGroup>();
        made->SetID(record.ID);
        group = made.get();
        FAccountGroups->Add(std::move(made));
    }
    group->SetName(record.Text);
    group->Number = record.Number;
    // A group without a parent hangs under the root, beside "COMMON".
    group->SetParentID(record.Parent == 0 ? ACCOUNTS_ROOT_GROUP : record.Parent);
    FAccountGroups->DataChanged(nullptr);
}

bool TAccountList::BeforeLoadItem(TTable &dataSet)
{
    if (!GetAsBoolean(dataSet, accL_GROUP))
        return TqDBObjectList::BeforeLoadItem(dataSet);
    if (!GetAsBoolean(dataSet, accL_DELETED))
        LoadGroup(dataSet);
    return false;
}

void TAccountList::ReadValidity(TAccount &account)
{
    if (!FHasValidityField) {
        account.Validity().Reset();
        return;
    }
    if (TPosValidity *validity = PosValidity()) {
        try {
            validity->SetAccountsValidity(account.ID());
            account.Validity().Assign(*validity);
        } catch (const Exception &error) {
            Logger()->Log(error.Message(), ltWarning);
        }
    }
}

bool TAccountList::AfterLoadItem(TTable &dataSet, TqObject *object)
{
    ReadValidity(*static_cast<TAccount *>(object));
    return TqDBObjectList::AfterLoadItem(dataSet, object);
}

bool TAccountList::WithRow(int id, const std::function<void(TTable &)> &action)
{
    TTable &table = *FTable;
    TCloseAgain guard(table);
    try {
        if (guard.WasOpen())
            table.Refresh();
        else
            table.Open();
    } catch (const Exception &) {
        return false;   // nothing changes when the table does not open
    }
    if (!table.Locate(KeyFieldName(), {id}))
        return false;
    action(table);
    return true;
}

TAccount *TAccountList::RefreshAccount(int accountID)
{
    TAccount *account = FindAccount(accountID);
    bool found = false;
    try {
        found = WithRow(accountID, [&](TTable &table) {
            if (GetAsBoolean(table, accL_GROUP))
                return;
            if (!account) {
                account = static_cast<TAccount *>(LoadItem(table));
                return;
            }
            account->LoadFromDataSet(table);
            ReadValidity(*account);
            DataChanged(account);
        });
    } catch (const Exception &error) {
        Logger()->Log(error.Message(), ltWarning);
    }
    return found ? account : nullptr;
}

void TAccountList::RefreshGroup(int groupID)
{
    try {
        WithRow(groupID, [&](TTable &table) {
            if (GetAsBoolean(table, accL_GROUP))
                LoadGroup(table);
        });
    } catch (const Exception &error) {
        Logger()->Log(error.Message(), ltWarning);
    }
}

QString TAccountList::GetAccountFullName(int accountID)
{
    const TAccount *account = FindAccount(accountID);
    return account ? account->Number + u'-' + account->Name() : QString();
}

bool TAccountList::EmptyGroup(int groupID) const
{
    for (int i = 0; i < Count(); ++i) {
        const auto *account = static_cast<const TAccount *>(Items(i));
        if (!account->Deleted && account->ParentID() == groupID)
            return false;
    }
    return true;
}

TAccountGroup *TAccountList::FindGroup(int groupID) const
{
    return static_cast<TAccountGroup *>(FAccountGroups->FindKey(groupID));
}

TAccount *TAccountList::FindAccount(int accountID)
{
    return static_cast<TAccount *>(FindKey(accountID));
}

bool TAccountList::BeforeDeleteItem(TTable &, TqObject *)
{
    return true;
}

void TAccountList::DeleteObject(TqObject *object)
{
    if (!object)
        return;
    if (auto *group = dynamic_cast<TAccountGroup *>(object)) {
        if (group->ID() <= 0)
            return;   // the root and "COMMON" have no row
        WithRow(group->ID(), [](TTable &table) {
            if (GetAsBoolean(table, accL_GROUP))
                table.Delete();
        });
        FAccountGroups->DeleteObject(group);
        return;
    }
    auto *account = dynamic_cast<TAccount *>(object);
    if (!account)
        return;
    WithRow(account->ID(), [](TTable &table) {
        table.Edit();
        try {
            WriteAt(table, accL_DELETED, true);
            table.Post();
        } catch (...) {
            table.Cancel();
            throw;
        }
    });
    account->Deleted = true;
    DataChanged(account);
}

TAccountList &Accounts()
{
    std::unique_ptr<TAccountList> &accounts = TheAccounts();
    if (!accounts) {
        accounts = std::make_unique<TAccountList>(DravikSettings().DataPath);
        accounts->Refresh(true);
    }
    return *accounts;
}

void FreeAccounts()
{
    TheAccounts().reset();
}

// ---- TAccountFilter ----

bool TAccountFilter::Accept(TqObject *object)
{
    if (!TCustomDataFilter::Accept(object))
        return false;
    if (GroupID < 0)
        return true;
    auto *account = dynamic_cast<TAccount *>(object);
    return account && account->InGroup(GroupID);
}

TCustomValidity &TAccountFilter::GetValidity()
{
    return Validities().AccountValidity();
}

bool TAccountFilter::GetObjectDeleted(TqObject *object)
{
    auto *account = dynamic_cast<TAccount *>(object);
    return account && account->Deleted;
}
