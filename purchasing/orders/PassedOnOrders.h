#pragma once
#include "foundation/DocumentSave.h"

#include <QDateTime>
#include <QString>
#include <vector>

struct TOrderSetup;

// An order an export library took, with when it was passed on; or, while `Sending`, an order
// its library is being asked to take (since `PassedOn`), whose answer is not known yet.
struct TPassedOnOrder {
    int ID = 0;
    QString OrderNr;
    int SupplierID = 0;
    QDateTime PassedOn;
    bool Sending = false;
};

// The orders passed on to their supplier whose state "sent" (1) is not saved in the orders table
// yet: the record that keeps such an order from being sent twice. The orders table is the tills'
// and has no room for a mark, so the record is this program's own file beside it in the stock
// folder, which every station of the installation reads. An order is noted as being sent before
// its library is asked, noted as passed on when the library took it, and dropped once its state
// is written or the library refused it; SaveStates writes the state of what is left as soon as
// its row is free. A note still "being sent" is what a run that ended while the library was
// asked leaves: nobody knows whether the supplier has the order, so it is neither marked sent
// nor sent again without the user's word. Each change rewrites the file whole (a new file, flushed, renamed over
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
    // Claims the order for sending, as one step under the record's lock right before its library
    // is asked: refused, with the reason, when the order is noted already (another window or
    // station is passing it on or has passed it on), when it is no longer open, or when its stored
    // header is no longer `saved` (the header as this window last saved it: it was saved, placed
    // or withdrawn elsewhere since). Otherwise notes it as being sent. Failures raise.
    QString Claim(const TPassedOnOrder &order, const TDocumentVersion &saved);
    void Remove(int id);

    // Writes state 1 (with the user, station and now) into every header of an order noted as
    // passed on that is still open (state 0) and drops the notes of those saved, of orders that
    // are no longer open and of orders gone. A row another program holds keeps its note, and so
    // does an open order noted as being sent. Gives the notes left; a failure of the record
    // itself raises.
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
