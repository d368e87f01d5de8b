#pragma once
#include "clients/Client.h"

#include <QDate>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QPainter;
class QRect;
class QTreeWidget;
class TDMClientPrinter;
class TDamageNote;
class TExClientSelection;
class TLastVisitsView;
class TLoadingForm;
class TReport;
class TTable;

// The list of all clients: deleting a client marks its row deleted and keeps the object.
class TMyClientList : public TClientList {
public:
    using TClientList::TClientList;
    void DeleteObject(TqObject *object) override;

protected:
    bool BeforeDeleteItem(TTable &dataSet, TqObject *object) override;
};

// A client's sorted full name and ID, for pick lists.
using TClientName = QPair<QString, int>;

// The rows of the grid that shows SelectionsList, as its filter and sort leave them: how many
// there are and the SelectionsList index each one shows.
struct TMailingRows {
    std::function<int()> RowCount;
    std::function<int(int row)> RecordIndex;
};

// Where the clients data module reads, and what it loads; by default the data module's
// databases and Sales.ini switches.
struct TClientsDataOptions {
    QString ClientsDatabase = QStringLiteral("KMData");
    QString LogDatabase = QStringLiteral("LOGDATA");
    bool RetailData = false;        // ClientRetailData: the clients' sales terms
    bool LoadVisitsData = false;    // LoadVisitsData: the visit figures at once
    bool ShowProgress = true;       // the loading bar while the clients load
    static TClientsDataOptions FromSettings();
};

// Every client of the client database in memory, with the small lookup lists beside them, the
// clients' photos, the check trees of the selection criteria, the client of a card number and
// the sorted name list of the pick lists. One per program, made on first use (ClientsDataEx).
class TClientsDataEx {
public:
    explicit TClientsDataEx(const TClientsDataOptions &options = TClientsDataOptions::FromSettings());
    ~TClientsDataEx();
    TClientsDataEx(const TClientsDataEx &) = delete;
    TClientsDataEx &operator=(const TClientsDataEx &) = delete;

    // A lookup or the client table did not load; the lists are then empty.
    bool Errors = false;
    // LastPhoto.DB is there: last photos live in it.
    bool SplitedFormat = false;

    TMyClientList &ClientList() { return *FClientList; }
    TClientList &VisitorsList() { return *FVisitorsList; }
    TClientList &SelectionsList() { return *FSelectionsList; }
    TClientList &BufferList() { return *FBufferList; }
    TqDBObjectList &Countries() { return *FCountries; }
    TqDBObjectList &Languages() { return *FLanguages; }
    TqDBObjectList &ClientGroups() { return *FClientGroups; }
    TqDBObjectList &Nationalities() { return *FNationalities; }
    TqDBObjectList &MailTypes() { return *FMailTypes; }
    const TClientsDataOptions &Options() const { return FOptions; }

    // Reads every client again; the lists that show clients, the name list and an open calendar
    // follow the new objects.
    void Refresh();
    // The visit figures of ClVisits.DB into the loaded clients.
    void LoadClientVisitData();

    // The client's first photo, or its last one (LastPhoto.DB in the split form); none when it
    // has none or the picture is damaged; then `damage` (when given) says so.
    QImage GetClientPhoto(int clientId, bool firstPhoto, QString *damage = nullptr);
    // The photo stretched into a photoWidth x photoHeight rectangle centred in `bounds`, on the
    // window colour; a damaged one is said there in a few words.
    void DrawClientPhoto(const TClient *client, bool firstPhoto, int photoHeight, int photoWidth, const QRect &bounds,
                         QPainter &painter);
    // The photo into a label; no client clears it. A damaged photo is said in `note`.
    void DrawClientPhoto(QLabel &image, const TClient *client, bool firstPhoto, TDamageNote *note = nullptr);

    // Refill a check tree with the mailing lists that have a description, the client groups or
    // the mailing types: the name, the ID as item data, a three-state box starting undecided.
    void FillMailSelectorBox(QTreeWidget &tree);
    void FillClientsTypeBox(QTreeWidget &tree);
    void FillMailingTypeBox(QTreeWidget &tree);

    // The loaded client holding the card number; none when there is none.
    TClient *FindClientByCard(const QString &cardId);
    // Every client that is neither blocked nor stopped by its sorted full name, sorted; built on
    // the first call, rebuilt after a refresh.
    const QList<TClientName> &GetClientStringList();

    // The client card printer, made on first use; raises when Cliens.DB does not open.
    TDMClientPrinter &GetClientPrinter();

    // The visits calendar for the client, made on first use; modal.
    void ShowVisits(TClient *client);
    TLastVisitsView *LastVisitsView() const { return FLastVisitsView.get(); }
    TLastVisitsView &VisitsView();

    // ---- visitors, selections and mail labels ----
    // The visitors of a period into VisitorsList, read again only when the period changed.
    void CreateVisitorsList(const QDate &start, const QDate &finish);
    // The visitors of the days from `start` to `finish`. One day lists a client once for each
    // entrance; a longer period lists it once and counts its further entrances in VisitsInRange.
    // A day whose log is missing or does not read is named in the program log; the others count.
    void LoadVisitorsList(TClientList &list, const QDate &finish, const QDate &start);
    // Opens the visitor log of a day: Log.DB of the log folder for today, else the dated file or
    // the archive's ClientsLog.db; false (logged) when it is missing or does not open.
    bool OpenVisitorsLog(const QDate &day);
    // What a selection picks from: 0 all clients, 1 the visitors of the period (in BufferList),
    // 2 a copy of the current result (in BufferList); null for any other.
    TClientList *GetSelectionSource(int source, const QDate &visitTo, const QDate &visitFrom);
    // SelectionsList from the clients of `sourceList` that `selection` accepts, without the
    // clients of the saved selections and the related clients it excludes.
    void CreateSelection(TClientList &sourceList, TExClientSelection &selection);
    // Removes the clients of a saved selection (a file of the Selections folder) from
    // SelectionsList; a name that is not one file name of that folder removes nothing (logged).
    void ExcludeSelection(const QString &name);
    // SelectionsList with the double entries of all clients, compared by TClient::Same(mask).
    void SelectDoubles(int mask);
    // The mail-label template (a full path) over the rows of the selected clients; texts name
    // client properties or Cliens.DB fields, printed as the values they are. False (nothing
    // shown, no message) when the template does not load.
    bool PrepareMailLabels(TReport &report, const QString &formName, const TMailingRows &rows);
    void PrintMailLabels(const QString &formName, const TMailingRows &rows);
    QDate StartVisitors, FinishVisitors;
    // The calendar date, for the choice of the live visitor log; invalid: the system's date.
    QDate Today;

private:
    void LoadVisitors(TClientList &list, bool countRepeats);
    void ExcludeRelations(const QList<int> &relationKinds);
    QDate CurrentDay() const;
    bool LoadClients();
    bool FillClientList();
    void LoadLookups();
    bool AfterLoadClient(TTable &dataSet, TqObject *object);
    // Fills in a client's sales terms what other tables hold: the delivery country's name and
    // the payment restrictions (ClientPayment.DB, read whole on the first client asked for).
    void SalesTermsRead(const TClient &client, TClientRetailData &terms);
    void ClientLoadingProgress(int progress, TTable &dataSet);
    void ReplaceListClients(TClientList &list);
    bool OpenClients();
    // Reads Cliens.DB again when it was written since the last read.
    void RefreshClientsTable();

    TClientsDataOptions FOptions;
    // Cliens.DB for the list's writes (open only while one is made) and for a client's row by ID;
    // the load reads it through a table of its own that holds no record.
    std::unique_ptr<TTable> FClientsTable, FClientRow, FLastPhotoTable;
    QByteArray FClientsStamp;
    std::unique_ptr<TqDBObjectList> FCountries, FLanguages, FClientGroups, FNationalities, FMailTypes;
    std::unique_ptr<TMyClientList> FClientList;
    std::unique_ptr<TClientList> FVisitorsList, FSelectionsList, FBufferList;
    std::unique_ptr<QList<TClientName>> FClientStringList;
    std::unique_ptr<TLastVisitsView> FLastVisitsView;
    std::unique_ptr<TDMClientPrinter> FClientPrinter;
    std::unique_ptr<TLoadingForm> FLoadingForm;
    std::unique_ptr<TTable> FVisitorsLogTable;
    QDate FVisitorsLogDay;
    // The payment restrictions by client, in the order written; read with the first client's
    // sales terms asked for after a load.
    QHash<int, QList<int>> FPaymentRows;
    bool FPaymentRowsRead = false;
    int ClientsCount = 0;
    int LoadPercent = -1;
};

// The program's clients data module, made on the first call.
TClientsDataEx *ClientsDataEx();
// Frees it (the data module's stop step); the next call makes a new one.
void FreeClientsDataEx();
