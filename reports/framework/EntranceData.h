#pragma once
#include "reports/framework/ReportDataModule.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class TTable;

// One pass through an entrance (the record of rdEntrance).
class TEntranceAction {
public:
    int StationID = 0;
    double ActionDate = 0;     // day number with the time of the pass
    int PLU = 0;               // the admission product
    int Qty = 0;               // persons admitted
    int VisitorCount = 0;      // the card's visitors of the day, on one action per card and day
    int ClientId = 0;          // the client holding the subscription, 0 when none
    QString Barcode;           // the card or ticket code
    QString ActionType;
};

// The actions of a day, owned, with the action that carries each card's visitor count.
class TEntranceTicketList {
public:
    int Count() const { return int(FItems.size()); }
    TEntranceAction *Items(int index) const { return FItems.at(size_t(index)).get(); }
    // Appends the action and counts its visitors: the first action of a card and day carries the
    // largest number of persons of that card's passes that day.
    void Add(std::unique_ptr<TEntranceAction> action);
    void Clear();
    // The action registered under "<day number>_<barcode>", or null.
    TEntranceAction *FindEntranceItem(const QString &visitKey) const;
    static QString VisitKey(const TEntranceAction &action);

private:
    std::vector<std::unique_ptr<TEntranceAction>> FItems;
    QHash<QString, TEntranceAction *> FVisitors;
};

// The entrance journal of one business day (EntJournal.DBF of the entrance folder, or of the day's
// archive folder), granted passes only, each linked to the client whose subscription card was
// used. The journal and the subscription tables are only read.
class TEntranceDataModule : public TReportDataModule {
public:
    // Opens Subscriptions.DBF and Subscribers.DBF of the entrance folder; throws the table's error
    // when one can not be opened.
    TEntranceDataModule();
    ~TEntranceDataModule() override;

    TReportRecord GetData() override;
    bool OpenDay(double day, bool lastDay) override;
    bool GetNextData() override;
    void CloseDay() override;

    TEntranceTicketList &TicketList() { return FTicketList; }
    // The client of a subscription card: 0 unless the code begins with "2", is longer than one
    // character and is a subscription; then the subscription's card holder, else its first
    // subscriber.
    int GetClientId(const QString &cardCode);

    // `currentFolder` for the current business day or later, else the day's archive folder.
    static QString GetReportDataPath(const QString &currentFolder, double day);

protected:
    // Reads the open journal into the list; true when it holds an action.
    bool LoadData();

private:
    std::unique_ptr<TTable> CreateEntranceTable(const QString &tableName, const QString &indexName);

    std::unique_ptr<TTable> JornalTable;
    TEntranceTicketList FTicketList;
    int TicketIndex = -1;
    std::unique_ptr<TTable> SubscriptionTable;
    std::unique_ptr<TTable> SubscriberTable;
};
