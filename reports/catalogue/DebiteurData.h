#pragma once
#include "foundation/Money.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TProgressDlg;
class TTable;

// What the clients paid on their account over a range of business days, read straight from the
// tills' journal tables: per client and payment method the number of payments, the amount in the
// payment's currency and the amount after its exchange rate, optionally per month and day.
// Every list keeps its objects in the order they were met; its "text" is the key the page sorts by.

struct TDayData {
    QDate FDataDate;
    QString FName;          // "yyyy-mm-dd"
    Money FAmount, FExAmount;
    int FQTY = 0;
};

struct TMonthData {
    QDate FDataDate;        // the first day of the month
    QString FName;          // "yyyy-mm"
    Money FAmount, FExAmount;
    int FQTY = 0;
    std::vector<std::unique_ptr<TDayData>> FDayDataList;

    TDayData &Day(const QDate &day);
};

// One payment method of one client.
struct TSaleType {
    int FID = 0;
    QString FName;
    Money FAmount;          // in the payment's currency
    Money FExchangeRate;    // the method's rate
    Money FExAmount;        // after the exchange rate
    int FQTY = 0;
    int FGroup = 0;         // payment group; the sort text
    std::vector<std::unique_ptr<TMonthData>> FMonthDataList;

    QString Text() const { return QString::number(FGroup); }
    TMonthData &Month(const QDate &day);
};

struct TPaymentReportClient {
    int FID = 0;
    QString FName, FCLType, FCardID;
    Money FtotalAmount;     // sum of the exchanged amounts
    int FTOTALQTY = 0;
    std::vector<std::unique_ptr<TSaleType>> FPaymentList;

    QString Text() const { return QString::number(FID); }
};

// Sorts a result list by its objects' texts, as plain text ("10" before "9").
template <typename T, typename TText>
void SortByText(std::vector<std::unique_ptr<T>> &list, TText text)
{
    std::stable_sort(list.begin(), list.end(), [&](const auto &a, const auto &b) { return text(*a) < text(*b); });
}

class TDebiteurData {
public:
    // Opens the client tables of the clients folder; a table that is there but can not be opened is
    // reported once in a box, and the clients then go without names.
    explicit TDebiteurData(QWidget *parent = nullptr);
    ~TDebiteurData();
    TDebiteurData(const TDebiteurData &) = delete;
    TDebiteurData &operator=(const TDebiteurData &) = delete;

    // Gathers the business days from `fromDate` to `toDate` into ClientList; nothing for a range
    // that ends before it starts. Stopping the progress window leaves the list empty. Days that
    // could not be read are listed in one box at the end.
    void OpenDate(const QDate &toDate, const QDate &fromDate);
    void CleanClientList();

    bool GroupOnMonth() const { return FGroupOnMonth; }
    void SetGroupOnMonth(bool value) { FGroupOnMonth = value; }
    std::vector<std::unique_ptr<TPaymentReportClient>> &ClientList() { return FClientList; }
    // The days of the last gathering that could not be read, "dd.mm.yy" a line each.
    const QString &EmptyDates() const { return FEmptyDates; }

    // Reads one journal table into the result as the rows of business day `day`; throws on a
    // table that can not be read.
    void CollectTable(TTable &table, const QDate &day);

    // Asked after each day's step with the progress window (tests stop it here).
    static void SetProgressHook(std::function<void(TProgressDlg &)> hook);
    // Runs the hook, when set, on a step of this data's progress windows (the gathering, the export).
    static void ProgressStep(TProgressDlg &progress);

private:
    TPaymentReportClient &Client(int id);
    TSaleType &Method(TPaymentReportClient &client, int id);
    void ReadArchive(const QDate &day);
    void ReadLive(const QDate &day);

    QWidget *FParent;
    std::unique_ptr<TTable> TableClients, TableCLType;
    bool FGroupOnMonth = false;
    QString FEmptyDates;
    std::vector<std::unique_ptr<TPaymentReportClient>> FClientList;
    QHash<int, TPaymentReportClient *> FClientIndex;
};
