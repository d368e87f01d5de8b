#pragma once
#include "reports/catalogue/CashRegisterRecords.h"

#include <QDate>
#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TJournalModule;
class TTicket;
class TUserInfoList;
struct TPayment;

// Gathers the cash-register report: for every day of a date range the till's check table
// (Check.dbf: start and end money, money put in and taken out, drawer openings, deleted products,
// clocking, business unit) and the day's journal (takings per cash payment method, ticket and order
// counts, returned and voided lines), for one user on every till, one till with every user, or
// everything; then one total user of them all.
//
// The tills' tables are only read. A day whose check table cannot be read (damaged, cut short,
// locked) adds none of its rows and is named in ReadErrors; the other days still count.
class TData {
public:
    // `dataPath`: the data folder (empty: the data module's). The money-action names come from its
    // MoneyActions.dbf; a table that cannot be read is shown once in an error box (the names then
    // stay empty).
    explicit TData(const QString &dataPath = {});
    ~TData();
    TData(const TData &) = delete;
    TData &operator=(const TData &) = delete;

    // Gathers from `dateFrom` to `dateTo`, both included (none when the end lies before the
    // start), for `posID` (0: every till) and `userID` (-1: every user), and answers the new total
    // user, owned by the caller. The four references get the start and end money summed over the
    // users, and the moments of the first start and end entry of the last user that has one (left
    // as they were when no user has one). `detailed` keeps every money action as its own entry.
    std::unique_ptr<TReporterUser> Execute(int posID, int userID, const QDate &dateFrom, const QDate &dateTo, Money &startMoney,
                                           Money &stopMoney, double &startDate, double &stopDate, bool detailed);

    // The negative lines of order tickets, and of all other tickets.
    const std::vector<std::unique_ptr<TRetour>> &RetourList() const { return FRetourList; }
    const std::vector<std::unique_ptr<TRetour>> &AnnulationList() const { return FAnnulationList; }
    // One per user and till met, in the order met.
    const std::vector<std::unique_ptr<TReporterUser>> &UserList() const { return FUserList; }
    // What the last Execute could not read: "The report data of <day> are incomplete: ...".
    const QStringList &ReadErrors() const { return FReadErrors; }
    // Why MoneyActions.dbf could not be read; empty when it was.
    const QString &MoneyActionsError() const { return FMoneyActionsError; }

    int PosID = 0;         // 0: no till chosen
    int UserID = -1;       // -1: every user
    bool FDetailedMoneyActions = false;

    // The product name of a deleted or returned line; the product list's short name by default.
    std::function<QString(int plu)> ProductName;

    // Steps of Execute, open for the tests.
    void EmptyLists();
    bool Selected(int user, int pos) const;
    void ReadTableCheck(const QDate &day);
    void ReadSales(TJournalModule &journal, const QDate &day);
    void HandleTicket(const TTicket &ticket);
    std::unique_ptr<TReporterUser> GetTotalUser(Money &startMoney, Money &stopMoney, double &startDate, double &stopDate);
    TReporterUser &GetUser(int user, int pos);
    QString GetMoneyActionsDescription(int typeID) const;
    QString GetProductName(int plu) const;

private:
    struct TCheckRowValues;
    void ApplyCheckRow(const TCheckRowValues &row);
    void AddStartStopMoney(TReporterUser &user, const TCheckRowValues &row, bool start);
    void AddMoneyHandling(TReporterUser &user, const TCheckRowValues &row, TReporterUser::TOwnedList<TMoneyHandles> &list);
    TMoneyHandles *FindMoneyHandling(int typeID, TReporterUser::TOwnedList<TMoneyHandles> &list, double moment);
    void HandlePayment(const TPayment &payment, TReporterUser &user);
    bool TicketHasMarker(const TTicket &ticket) const;

    QString FDataPath;
    std::vector<std::unique_ptr<TRetour>> FRetourList;
    std::vector<std::unique_ptr<TRetour>> FAnnulationList;
    std::vector<std::unique_ptr<TReporterUser>> FUserList;
    TUserInfoList *UsersInfo = nullptr;
    QHash<int, QString> FMoneyActionNames;   // TypeID -> Descript, the first row of each
    QString FMoneyActionsError;
    QStringList FReadErrors;
};
