/*
 * Resolves the numbers stored on ticket lines into display texts and payment definitions. The
 * constructor opens the user and product-set tables for keyed lookups and copies payment methods
 * and groups into memory, so those two lists do not follow later table changes. Client getters go
 * through one private lookup that turns a read failure into a logged "no client", and so answer
 * with empty texts instead of throwing. The free functions at the end share one instance by
 * counting holders: a pointer from them is good only until the last holder gives it back.
 */
#include "tickets/ProxiViewer.h"

#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"

#include <algorithm>

namespace ProxiViewerImpl {

// Set exactly while RefCount is above 0; CreateProxiViewer and DestroyProxiViewer change the two
// together.
std::unique_ptr<TProxiViewer> Instance;
int RefCount = 0;

Money MoneyOf(TTable &table, const QString &field)
{
    // A missing column gives zero instead of an exception, so tables with fewer columns still
    // load.
    TField *f = table.FindField(field);
    return f ? Money::FromRaw(f->AsCurrencyRaw()) : Money();
}

bool FlagOf(TTable &table, const QString &field)
{
    TField *f = table.FindField(field);
    return f && f->AsBoolean();
}

// Opens a table of the payment data read-only; none (and nothing said) when it is not there.
std::unique_ptr<TTable> OpenPaymentTable(const QString &database, const QString &name)
{
    // A table that is absent and one that fails to open both end as null, which the loaders take
    // as "nothing to read".
    auto table = std::make_unique<TTable>();
    try {
        table->SetDatabaseName(database);
        table->SetTableName(name);
        table->SetReadOnly(true);
        if (!table->Exists())
            return nullptr;
        table->Open();
        return table;
    } catch (const Exception &) {
        return nullptr;
    }
}

} // namespace ProxiViewerImpl

int TPaymentDef::RoundingDecimals(Money unit, int currencyDecimals)
{
    // Signs are settled before the loop: multiplying zero or a negative unit by 10 never climbs to
    // 1.
    if (unit < Money())
        return 0;
    if (unit.IsZero())
        return currencyDecimals;
    int decimals = 0;
    while (unit < Money::FromInt(1)) {   // four decimals: at most four steps
        unit = unit * 10;
        ++decimals;
    }
    return decimals;
}

void TPaymentDef::LoadFromTable(TTable &t)
{
    using namespace ProxiViewerImpl;
    // Read once per row and used for both rounding columns, where a unit of 0 means the currency's
    // own decimals.
    const int currencyDecimals = DravikSettings().CurrencyDecimals;
    FID = LookupInt(t, QStringLiteral("ID"));
    Abbrev = LookupText(t, QStringLiteral("C_ABBREV"));
    FIX_CST = MoneyOf(t, QStringLiteral("N_FIX_CST"));
    FIX_PRCT = MoneyOf(t, QStringLiteral("N_FIX_PRCT"));
    BUY_VAL = MoneyOf(t, QStringLiteral("N_BUY_VAL"));
    BUY_RND = RoundingDecimals(MoneyOf(t, QStringLiteral("N_BUY_RND")), currencyDecimals);
    SELL_VAL = MoneyOf(t, QStringLiteral("N_SELL_VAL"));
    SELL_RND = RoundingDecimals(MoneyOf(t, QStringLiteral("N_SELL_RND")), currencyDecimals);
    RET_VAL = LookupInt(t, QStringLiteral("N_RET_VAL"));
    // The array counts from 0, the columns from 1: UNITS[0] is read from N_UNIT1 and UNITS[19]
    // from N_UNIT20.
    for (int i = 0; i < int(UNITS.size()); ++i)
        UNITS[std::size_t(i)] = MoneyOf(t, QStringLiteral("N_UNIT%1").arg(i + 1));
    N_START = LookupInt(t, QStringLiteral("N_START"));
    N_END = LookupInt(t, QStringLiteral("N_END"));
    FIN_ACC = LookupInt(t, QStringLiteral("N_FIN_ACC"));
    CASH = FlagOf(t, QStringLiteral("L_CASH"));
    INT_SALE = FlagOf(t, QStringLiteral("L_INT_SALE"));
    BUY_PERC = MoneyOf(t, QStringLiteral("N_BUY_PERC"));
    BUY_ACC = LookupInt(t, QStringLiteral("N_BUY_ACC"));
    VAT_PERC = MoneyOf(t, QStringLiteral("N_VAT_PERC"));
    GROUPID = LookupInt(t, QStringLiteral("N_GROUPID"));
    // This column is read as a whole number and then converted, unlike the neighbouring amounts,
    // which come from the raw currency value.
    CORR_BUY = Money::FromInt(LookupInt(t, QStringLiteral("N_CORR_BUY")));
    CORR_PRC = MoneyOf(t, QStringLiteral("N_CORR_PRC"));
    CORR_VAT = LookupInt(t, QStringLiteral("N_CORR_VAT"));
    CORR_SAL = LookupInt(t, QStringLiteral("N_CORR_SAL"));
    PAYTYPE = LookupInt(t, QStringLiteral("N_PAYTYPE"));
    COPIES = LookupInt(t, QStringLiteral("N_COPIES"));
    EXTRALN = LookupInt(t, QStringLiteral("N_EXTRALN"));
    PR_LEVEL = LookupInt(t, QStringLiteral("PR_LEVEL"));
}

TProxiViewer::TProxiViewer(const QString &dravik, const QString &kmData, const QString &retail)
    : UsersTable(OpenKeyedLookup(dravik, QStringLiteral("USERS.DBF"), QStringLiteral("N_NR"))),
      PromoSetTable(OpenKeyedLookup(retail, QStringLiteral("rtPromoSet.DBF"), QStringLiteral("ID")))
{
    FClients = MakeClientDirectory(kmData);
    LoadPayments(dravik);
    LoadGroups(dravik);
}

TProxiViewer::~TProxiViewer() = default;

void TProxiViewer::LoadPayments(const QString &dravik)
{
    // The payment mode decides which of two tables supplies the definitions; both are read through
    // the same column names.
    const QString name = DravikSettings().PaymentMode != 0 ? QStringLiteral("PAYMENTS.DBF") : QStringLiteral("VALUES.DBF");
    const auto table = ProxiViewerImpl::OpenPaymentTable(dravik, name);
    if (!table)
        return;
    try {
        // A failure halfway is logged and keeps the definitions read so far.
        for (table->First(); !table->Eof(); table->Next()) {
            auto def = std::make_unique<TPaymentDef>();
            def->LoadFromTable(*table);
            // Definitions are held by pointer, so the address GetPaymentType hands out belongs to
            // the definition and not to a slot of the vector.
            FPaymentsList.push_back(std::move(def));
        }
    } catch (const Exception &error) {
        Logger()->LogError(CanNotText(QStringLiteral("read %1").arg(name), error.Message()));
    }
}

void TProxiViewer::LoadGroups(const QString &dravik)
{
    // Added before the table is opened, so group 0, the default GROUPID of a payment, has a name
    // even without PAYGROUP.DBF.
    FGroupsList.append({Translate(QStringLiteral("COMMON")), 0});
    const auto table = ProxiViewerImpl::OpenPaymentTable(dravik, QStringLiteral("PAYGROUP.DBF"));
    if (!table)
        return;
    try {
        for (table->First(); !table->Eof(); table->Next())
            FGroupsList.append({LookupText(*table, QStringLiteral("C_ABBREV")), LookupInt(*table, QStringLiteral("ID"))});
    } catch (const Exception &error) {
        Logger()->LogError(CanNotText(QStringLiteral("read PAYGROUP.DBF"), error.Message()));
    }
    // Sorting comes after the catch, so a partly read list is ordered too. Names differing only in
    // case compare equal and keep the order in which they were appended.
    std::stable_sort(FGroupsList.begin(), FGroupsList.end(),
                     [](const auto &a, const auto &b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
}

QString TProxiViewer::GetUserName(int userID) const
{
    // A successful FindKey leaves the table on the user's row, which the next read depends on.
    if (!UsersTable || !UsersTable->FindKey({userID}))
        return {};
    return LookupText(*UsersTable, QStringLiteral("C_NAME"));
}

const TPaymentDef *TProxiViewer::GetPaymentType(int paymentID) const
{
    // The first definition with the number wins. The viewer keeps ownership, and an unknown number
    // gives null, which callers must test.
    for (const auto &def : FPaymentsList)
        if (def->FID == paymentID)
            return def.get();
    return nullptr;
}

QString TProxiViewer::GetPaymentGroup(int groupID) const
{
    for (const auto &group : FGroupsList)
        if (group.second == groupID)
            return group.first;
    return {};
}

QString TProxiViewer::GetProductSetName(int setID) const
{
    if (!PromoSetTable || !PromoSetTable->FindKey({setID}))
        return {};
    return LookupText(*PromoSetTable, QStringLiteral("NAME"));
}

// Client 0 stands for no client: it is never looked up.
std::optional<TClientRecord> TProxiViewer::Client(int clientID) const
{
    if (clientID == 0 || !FClients)
        return std::nullopt;
    // The exception stops here, so one unreadable client leaves a blank on the ticket view and a
    // line in the log.
    try {
        return FClients->FindClient(clientID);
    } catch (const Exception &error) {
        Logger()->LogError(CanNotText(QStringLiteral("read client %1").arg(clientID), error.Message()));
        return std::nullopt;
    }
}

QString TProxiViewer::ClientText(int clientID, QString TClientRecord::*field) const
{
    // The member pointer selects which text to return, so the plain getters below share one lookup
    // and one rule for missing clients.
    const auto client = Client(clientID);
    return client ? (*client).*field : QString();
}

QString TProxiViewer::NameOf(const TClientRecord &client)
{
    // Above 1 the surname field alone is the whole name. Otherwise Name comes first, then the
    // first name if there is one, then the surname.
    if (client.Sexe > 1)
        return client.Surnames;
    const QString person = client.Prename.isEmpty() ? client.Surnames : client.Prename + u' ' + client.Surnames;
    return client.Name + u' ' + person;
}

QString TProxiViewer::GetClientName(int clientID) const
{
    const auto client = Client(clientID);
    return client ? NameOf(*client) : QString();
}

QString TProxiViewer::GetClientAddress(int clientID) const
{
    // Two lines of text: the street, then post code and city separated by a blank.
    const auto c = Client(clientID);
    return c ? c->StreetNr + u'\n' + c->PostCode + u' ' + c->City : QString();
}

Money TProxiViewer::GetClientDiscount(int clientID) const
{
    const auto c = Client(clientID);
    return c ? c->Discount : Money();
}

QString TProxiViewer::GetClientCardID(int clientID) const { return ClientText(clientID, &TClientRecord::CardID); }
QString TProxiViewer::GetClientEmailAddress(int clientID) const { return ClientText(clientID, &TClientRecord::Email); }
QString TProxiViewer::GetClientMobileNr(int clientID) const { return ClientText(clientID, &TClientRecord::Gsm); }
QString TProxiViewer::GetClientPhoneNr(int clientID) const { return ClientText(clientID, &TClientRecord::Phone); }

QString TProxiViewer::GetClientCountry(int clientID) const
{
    // The client record holds only a country value; a second question to the directory turns it
    // into a name.
    const auto c = Client(clientID);
    return c && FClients ? FClients->CountryName(c->Country) : QString();
}

QString TProxiViewer::GetClientDeliveryCountry(int clientID) const
{
    const auto c = Client(clientID);
    return c && FClients ? FClients->CountryName(c->DeliveryCountry) : QString();
}

QString TProxiViewer::GetClientDeliveryAddress(int clientID) const
{
    const auto c = Client(clientID);
    return c ? c->DeliveryAddress + u'\n' + c->DeliveryPostCode + u' ' + c->DeliveryPlace : QString();
}

QString TProxiViewer::GetClientPassportNr(int clientID) const
{
    // PassportNr serves two purposes: below Sexe 2 it is returned here, at 2 it is returned by
    // GetCompanyVATNr. The two tests keep a company's VAT number from being shown as a passport.
    const auto c = Client(clientID);
    return c && c->Sexe < 2 ? c->PassportNr : QString();
}

QString TProxiViewer::GetCompanyCoCNr(int clientID) const
{
    const auto c = Client(clientID);
    // Str6 is read as the registration number only for Sexe 2; for other clients the getter
    // answers empty.
    return c && c->Sexe == 2 ? c->Str6 : QString();
}

QString TProxiViewer::GetCompanyVATNr(int clientID) const
{
    const auto c = Client(clientID);
    return c && c->Sexe == 2 ? c->PassportNr : QString();
}

QString TProxiViewer::GetCompanyFAX(int clientID) const
{
    const auto c = Client(clientID);
    return c && c->Sexe == 2 ? c->Fax : QString();
}

QString TProxiViewer::GetCompanyContactPersonName(int clientID) const
{
    const auto c = Client(clientID);
    // The contact person is a client too, so the name comes from a second lookup by that number
    // and is empty if that client is not found.
    return c && c->Sexe == 2 && c->ContactPerson ? GetClientName(*c->ContactPerson) : QString();
}

TProxiViewer *CreateProxiViewer()
{
    using namespace ProxiViewerImpl;
    if (!Instance) {
        Instance = std::make_unique<TProxiViewer>();
        RefCount = 1;
    } else {
        ++RefCount;
    }
    return Instance.get();
}

void DestroyProxiViewer()
{
    using namespace ProxiViewerImpl;
    if (!Instance)
        return;
    // With two holders the first call lowers the count to 1 and returns; the second reaches 0 and
    // frees the instance.
    if (--RefCount > 0)
        return;
    RefCount = 0;
    Instance.reset();
}

TProxiViewer *ProxiViewer()
{
    return ProxiViewerImpl::Instance.get();
}

int ProxiViewerRefCount()
{
    return ProxiViewerImpl::RefCount;
}
