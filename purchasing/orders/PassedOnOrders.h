#pragma once
#include <QDateTime>
#include <QString>
#include <vector>

struct TOrderSetup;

// An order an export library took, with when it was passed on.
struct TPassedOnOrder {
    int ID = 0;
    QString OrderNr;
    int SupplierID = 0;
    QDateTime PassedOn;
};

// The orders passed on to their supplier whose state "sent" (1) is not saved in the orders table
// yet: the record that keeps such an order from being sent twice. The orders table is the tills'
// and has no room for a mark, so the record is this program's own file beside it in the stock
// folder, which every station of the installation reads. An order is noted before its state is
// written and dropped once the state is there; SaveStates writes the state of what is left as
// soon as its row is free. Each change rewrites the file whole (a new file, flushed, renamed over
// the old one) under a lock file beside it, so a kill leaves the old list or the new one. A file
// that is there but does not read raises: nobody can tell then what went out.
class TPassedOnOrders {
public:
    explicit TPassedOnOrders(const QString &stockPath);

    static QString FileName() { return QStringLiteral("PassedOnOrders.json"); }
    QString Path() const { return FPath; }

    // The orders noted; failures raise Exception.
    std::vector<TPassedOnOrder> Read() const;
    // The order noted under its ID (0 when not there).
    TPassedOnOrder Find(int id) const;
    // Notes the order (replacing an older note of its ID) / drops its note; failures raise.
    void Add(const TPassedOnOrder &order);
    void Remove(int id);

    // Writes state 1 (with the user, station and now) into every noted order's header that is
    // still open (state 0) and drops the notes of those saved, of orders that are no longer open
    // and of orders gone. A row another program holds keeps its note. Gives the notes left; a
    // failure of the record itself raises.
    std::vector<TPassedOnOrder> SaveStates(int userID, int stationID);

private:
    std::vector<TPassedOnOrder> ReadUnlocked() const;
    void Write(const std::vector<TPassedOnOrder> &orders) const;

    QString FStockPath;
    QString FPath;
};

// SaveStates of the record beside the order tables of `setup`, as its user and station; a record
// that can not be used is logged (a send then says why it is refused).
void SavePassedOnStates(const TOrderSetup &setup);
