#pragma once
#include "foundation/Money.h"
#include "tickets/ClientTables.h"

#include <QList>
#include <QPair>
#include <QString>
#include <array>
#include <memory>
#include <vector>

class TTable;

// One payment method as the ticket views show it, loaded by column name from the payment-method
// table. The invoice notes and the three flags at the end are not kept in that table.
struct TPaymentDef {
    int FID = 0;                  // ID
    QString Abbrev;               // C_ABBREV
    Money FIX_CST, FIX_PRCT;
    Money BUY_VAL;                // exchange rate in
    int BUY_RND = 0;              // decimals of the purchase rounding unit
    Money SELL_VAL;               // exchange rate out
    int SELL_RND = 0;             // decimals of the sale rounding unit
    int RET_VAL = 0;
    std::array<Money, 20> UNITS{};   // N_UNIT1 .. N_UNIT20
    int N_START = 0, N_END = 0;
    int FIN_ACC = 0;
    bool CASH = false, INT_SALE = false;
    Money BUY_PERC;
    int BUY_ACC = 0;
    Money VAT_PERC;
    int GROUPID = 0;              // 0: the common group
    Money CORR_BUY;               // a whole amount
    Money CORR_PRC;
    int CORR_VAT = 0, CORR_SAL = 0;
    int PAYTYPE = 0;
    int COPIES = 0;
    int EXTRALN = 0;
    int PR_LEVEL = 0;
    QString INV_NOTES;
    bool DRAWEROPEN = false, CORRECTIONALLOWED = false, ANNULATEONLOCALCOIN = false;

    int ID() const { return FID; }
    const QString &Name() const { return Abbrev; }
    // Fills the definition from the table's current row; a missing column reads 0.
    void LoadFromTable(TTable &table);
    // The decimals of a rounding unit: a negative unit 0, 0 the currency's decimals, otherwise how
    // often the unit is multiplied by 10 to reach 1 (0.05 gives 2, 1 and above 0).
    static int RoundingDecimals(Money unit, int currencyDecimals);
};

// Turns the numbers on ticket lines into names: users, clients and companies, countries,
// product sets of the promotions, payment methods and their groups. One instance serves the
// program (CreateProxiViewer / DestroyProxiViewer); payments and groups are read once, at creation.
// Tables that cannot be opened are logged and their lookups answer empty.
class TProxiViewer {
public:
    // The databases (names or folders) of the installation's data, client and retail tables.
    TProxiViewer(const QString &dravik = QStringLiteral("DRAVIK"), const QString &kmData = QStringLiteral("KMData"),
                 const QString &retail = QStringLiteral("RETAIL"));
    ~TProxiViewer();
    TProxiViewer(const TProxiViewer &) = delete;
    TProxiViewer &operator=(const TProxiViewer &) = delete;

    QString GetUserName(int userID) const;
    const TPaymentDef *GetPaymentType(int paymentID) const;
    // The group's name; the translated "COMMON" for 0, empty for an unknown group.
    QString GetPaymentGroup(int groupID) const;
    QString GetProductSetName(int setID) const;

    // Client lookups; client 0 and unknown clients give empty texts (0 for the discount).
    QString GetClientName(int clientID) const;
    QString GetClientAddress(int clientID) const;
    Money GetClientDiscount(int clientID) const;
    QString GetClientCardID(int clientID) const;
    QString GetClientCountry(int clientID) const;
    QString GetClientDeliveryAddress(int clientID) const;
    QString GetClientDeliveryCountry(int clientID) const;
    QString GetClientEmailAddress(int clientID) const;
    QString GetClientMobileNr(int clientID) const;
    QString GetClientPhoneNr(int clientID) const;
    QString GetClientPassportNr(int clientID) const;
    // Company details: empty unless the client is a company.
    QString GetCompanyCoCNr(int clientID) const;
    QString GetCompanyContactPersonName(int clientID) const;
    QString GetCompanyFAX(int clientID) const;
    QString GetCompanyVATNr(int clientID) const;

    const std::vector<std::unique_ptr<TPaymentDef>> &PaymentsList() const { return FPaymentsList; }
    // Group names with their numbers, sorted by name (the common group among them).
    const QList<QPair<QString, int>> &GroupsList() const { return FGroupsList; }

private:
    std::optional<TClientRecord> Client(int clientID) const;
    QString ClientText(int clientID, QString TClientRecord::*field) const;
    static QString NameOf(const TClientRecord &client);
    void LoadPayments(const QString &dravik);
    void LoadGroups(const QString &dravik);

    std::unique_ptr<TTable> UsersTable, PromoSetTable;
    std::unique_ptr<IClientDirectory> FClients;
    std::vector<std::unique_ptr<TPaymentDef>> FPaymentsList;
    QList<QPair<QString, int>> FGroupsList;
};

// The shared instance: the first call makes it, every call counts one holder.
TProxiViewer *CreateProxiViewer();
// Gives one holder back; the last frees the instance. Calls beyond the holders do nothing.
void DestroyProxiViewer();
// The shared instance; null while nobody holds it.
TProxiViewer *ProxiViewer();
int ProxiViewerRefCount();
