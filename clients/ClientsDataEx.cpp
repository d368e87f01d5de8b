/*
 * Loads Cliens.DB and its lookup tables into memory and answers from there, going back to the
 * tables for photos, card numbers and sales terms. The constructor loads the lookups first, then
 * the clients, whose names are filled in from the lookups, and last the visit figures, which are
 * added to clients already loaded. Sales terms come later through callbacks set on the client
 * list, and a stamp of Cliens.DB decides whether terms already read still hold. Refresh builds the
 * clients anew and then brings everything that refers to them into step. The name list, the
 * printer and the visits view are made on first use, as is the single instance that ClientsDataEx
 * hands out.
 */
#include "clients/ClientsDataEx.h"

#include "clients/ClientDBData.h"
#include "clients/ClientFilters.h"
#include "clients/ClientPrinter.h"
#include "clients/ClientTables.h"
#include "clients/LastVisitsView.h"
#include "core/DravikData.h"
#include "core/WaitForms.h"
#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/db/TableFile.h"
#include "platform/os/Exception.h"
#include "platform/ui/DamageNote.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>

namespace ClientsDataExDetail {

// The one holder that ClientsDataEx fills and FreeClientsDataEx empties; handing out a reference
// to the pointer lets both work on the same object.
std::unique_ptr<TClientsDataEx> &Instance()
{
    static std::unique_ptr<TClientsDataEx> instance;
    return instance;
}

// A lookup list loaded from its table, which is only open for the load.
std::unique_ptr<TqDBObjectList> LoadLookupTable(TqObjectClass itemClass, const QString &database, const QString &tableName,
                                                bool &errors)
{
    // A list is returned even when the load fails, so callers can look names up without a null
    // test. `errors` is only ever set, not cleared, so one flag can gather the result of several
    // loads.
    auto list = std::make_unique<TqDBObjectList>(itemClass);
    TTable table;
    table.SetReadOnly(true);
    if (!OpenClientTable(table, database, tableName) || !list->LoadFromDataSet(table))
        errors = true;
    // The table is local and ends with this function, so the list must let go of it first.
    list->SetDataSet(nullptr);
    return list;
}

// Refills a check tree, the tree disabled and not painted meanwhile.
template <typename Fill>
void FillCheckTree(QTreeWidget &tree, Fill fill)
{
    tree.setEnabled(false);
    tree.setUpdatesEnabled(false);
    tree.clear();
    // Handed to `fill`, which calls it once per row. The tree given to the constructor owns the
    // item, and the ID kept under Qt::UserRole is what ties a checked row back to its record.
    const auto add = [&tree](const QString &name, int id) {
        auto *item = new QTreeWidgetItem(&tree, {name});
        item->setData(0, Qt::UserRole, id);
        // Qt::ItemIsUserTristate lets the user click back to the undecided state; with the
        // checkable flag alone a click could only switch between on and off.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate);
        item->setCheckState(0, Qt::PartiallyChecked);
    };
    fill(add);
    tree.setUpdatesEnabled(true);
    tree.setEnabled(true);
}

void FillFromList(QTreeWidget &tree, TqObjectList &list)
{
    FillCheckTree(tree, [&list](const auto &add) {
        for (int i = 0; i < list.Count(); ++i)
            add(list.Items(i)->Name(), list.Items(i)->ID());
    });
}

} // namespace ClientsDataExDetail

using namespace ClientsDataExDetail;

// ---- TMyClientList ----

void TMyClientList::DeleteObject(TqObject *object)
{
    // Objects that are not clients, and a list without a table, are left alone without a message.
    auto *client = dynamic_cast<TClient *>(object);
    if (!client || !DataSet())
        return;
    TTable &table = *DataSet();
    TCloseAgain closeAgain(table);
    // Another program may have written the file meanwhile, so the row is looked for in the records
    // as they are now, whether or not the table was already open.
    if (table.Active())
        table.Refresh();
    else
        table.Open();
    // The row stays for the other program and the journal: it is only marked.
    if (!table.Locate(KeyFieldName(), {client->ID()}) || BeforeDeleteItem(table, client))
        return;
    // Reached only when BeforeDeleteItem has posted the mark. A missing row, a missing L_DELETED
    // field or a locked record leaves the object unmarked, so memory does not run ahead of the
    // table.
    client->FIsDeleted = true;
    DataChanged(client);
}

// False means the row has been marked and must stay in the table; true means there is no open
// table or no L_DELETED field and nothing was written.
bool TMyClientList::BeforeDeleteItem(TTable &dataSet, TqObject *)
{
    TField *deleted = dataSet.Active() ? dataSet.FindField(QStringLiteral("L_DELETED")) : nullptr;
    if (!deleted)
        return true;
    // The exception leaves DeleteObject as well, before the object is marked, so the caller has to
    // be ready for it.
    if (!EditRecord(dataSet, false))
        throw Exception(QStringLiteral("Record locked by another user."));
    deleted->SetAsBoolean(true);
    dataSet.Post();
    return false;
}

// ---- TClientsDataEx ----

TClientsDataOptions TClientsDataOptions::FromSettings()
{
    TClientsDataOptions options;
    // Without the settings object both switches keep their default, false.
    if (const TDravikData *data = DravikData()) {
        options.RetailData = data->ClientRetailData;
        options.LoadVisitsData = data->LoadVisitsData;
    }
    // The wait cursor and the loading bar need a QApplication; under a plain QCoreApplication, or
    // with no application object, the load runs without them.
    options.ShowProgress = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    return options;
}

TClientsDataEx::TClientsDataEx(const TClientsDataOptions &options)
    : FOptions(options), FClientList(std::make_unique<TMyClientList>()),
      FVisitorsList(std::make_unique<TClientList>()), FSelectionsList(std::make_unique<TClientList>()),
      FBufferList(std::make_unique<TClientList>())
{
    QElapsedTimer timer;
    timer.start();
    if (FOptions.ShowProgress)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    // Must come before LoadClients: AfterLoadClient reads the lookup lists for each client and
    // does not test them for null.
    LoadLookups();
    if (!LoadClients())
        Errors = true;
    Logger()->Log(QStringLiteral("Clients loaded : %1").arg(timer.elapsed()), ltDebug1);
    if (FOptions.ShowProgress)
        QApplication::restoreOverrideCursor();
    FLastPhotoTable = std::make_unique<TTable>();
    // Decided once, here. GetClientPhoto uses FLastPhotoTable without a null test whenever
    // SplitedFormat is true, so the flag and the pointer must change together.
    SplitedFormat = OpenClientTable(*FLastPhotoTable, FOptions.ClientsDatabase, QStringLiteral("LastPhoto.DB"));
    if (!SplitedFormat)
        FLastPhotoTable.reset();
    if (FOptions.LoadVisitsData)
        LoadClientVisitData();
}

TClientsDataEx::~TClientsDataEx()
{
    // The view can hold a client of the list, so it goes first. The list goes next, while the
    // tables given to it by SetDataSet and SetRowTable still exist.
    FLastVisitsView.reset();
    FClientList.reset();
}

void TClientsDataEx::LoadLookups()
{
    const QString &db = FOptions.ClientsDatabase;
    FCountries = LoadLookupTable(ItemClassOf<TCountry>(), db, QStringLiteral("Countrys.DB"), Errors);
    FLanguages = LoadLookupTable(ItemClassOf<TLanguage>(), db, QStringLiteral("Language.DB"), Errors);
    FClientGroups = LoadLookupTable(ItemClassOf<TClientGroup>(), db, QStringLiteral("Cltype.DB"), Errors);
    FNationalities = LoadLookupTable(ItemClassOf<TClientGroup>(), db, QStringLiteral("National.DB"), Errors);
    FMailTypes = LoadLookupTable(ItemClassOf<TClientGroup>(), db, QStringLiteral("Mltype.DB"), Errors);
}

bool TClientsDataEx::OpenClients()
{
    // No table holds every record: the clients are built while Cliens.DB is read, the lookups by
    // ID afterwards go through FClientRow, which reads a client's row alone, and FClientsTable is
    // open only for the list's writes (a deleted mark). The stamp is taken before reading: a
    // write made meanwhile shows at the next check.
    if (!FClientsTable) {
        // Kept in a local until the file is known to exist, so a non-null FClientsTable means
        // Cliens.DB was found and FClientRow is set too; a failed call is simply tried again next
        // time.
        auto table = std::make_unique<TTable>();
        table->SetDatabaseName(FOptions.ClientsDatabase);
        table->SetTableName(QStringLiteral("Cliens.DB"));
        if (!table->Exists())
            return false;
        FClientsTable = std::move(table);
        FClientRow = std::make_unique<TTable>();
        FClientRow->SetDatabaseName(FOptions.ClientsDatabase);
        FClientRow->SetTableName(QStringLiteral("Cliens.DB"));
        FClientRow->SetReadOnly(true);
    }
    FClientsStamp = ClientTableStamp(*FClientsTable);
    return true;
}

bool TClientsDataEx::LoadClients()
{
    return FillClientList();
}

// Used for the first load and for each Refresh. The callbacks are set before reading starts, and
// the list is tied to the lasting tables afterwards, whether or not the load succeeded. Exceptions
// of the table layer are logged and become a false result.
bool TClientsDataEx::FillClientList()
{
    try {
        if (!OpenClients())
            return false;
    } catch (const Exception &error) {
        Logger()->LogError(CanNotText(QStringLiteral("load the clients"), error.Message()));
        return false;
    }
    // The sales terms and payment restrictions are read when a client's are first asked for.
    FPaymentRows.clear();
    FPaymentRowsRead = false;
    FClientList->WithRetailData = FOptions.RetailData;
    FClientList->OnSalesTermsRead = [this](const TClient &client, TClientRetailData &terms) { SalesTermsRead(client, terms); };
    // A client's terms are handed out as its row stands now, not as it stood at the load.
    FClientList->OnSalesTermsWanted = [this] {
        // A failure to check the table is only logged, so asking for a client's terms does not
        // fail because of it.
        try {
            RefreshClientsTable();
        } catch (const Exception &error) {
            Logger()->LogError(CanNotText(QStringLiteral("read Cliens.DB again"), error.Message()));
        }
    };
    FClientList->OnAfterLoadItem = [this](TTable &dataSet, TqObject *object) { return AfterLoadClient(dataSet, object); };
    TTable reader;
    reader.SetDatabaseName(FOptions.ClientsDatabase);
    reader.SetTableName(QStringLiteral("Cliens.DB"));
    reader.SetReadOnly(true);
    bool loaded = false;
    try {
        loaded = FClientList->LoadVisiting(reader, [this](int progress, TTable &dataSet) {
            ClientLoadingProgress(progress, dataSet);
        });
        if (!loaded)
            Logger()->LogError(CanNotText(QStringLiteral("load the clients"), QStringLiteral("Cliens.DB is missing.")));
    } catch (const Exception &error) {
        Logger()->LogError(CanNotText(QStringLiteral("load the clients"), error.Message()));
        // Part of the clients would look like a complete list, so a load that breaks off leaves
        // none.
        FClientList->Clear();
    }
    // Outside the try block, so the loading bar also goes away after an exception.
    FLoadingForm.reset();
    // From here on the list works with the member tables: `reader` ends with this function, and
    // the name lookup was meant for the load alone.
    FClientList->OnAfterLoadItem = nullptr;
    FClientList->SetDataSet(FClientsTable.get());
    FClientList->SetRowTable(FClientRow.get());
    return loaded;
}

// The cast is unchecked, so this may only be set on a list whose items are TClient. The names are
// stored in the client; Refresh fills them again but does not reload the lookup lists they come
// from.
bool TClientsDataEx::AfterLoadClient(TTable &, TqObject *object)
{
    auto *client = static_cast<TClient *>(object);
    client->FCountry = FCountries->LookupName(client->FCountryID);
    client->FNationality = FNationalities->LookupName(client->FNationalityID);
    client->FLanguage = FLanguages->LookupName(client->FLanguageID);
    client->FGroupName = FClientGroups->LookupName(client->FGroupID);
    client->FMailingType = FMailTypes->LookupName(client->FMailingID);
    return true;
}

void TClientsDataEx::SalesTermsRead(const TClient &client, TClientRetailData &terms)
{
    terms.DeliveryCountry = FCountries->LookupName(terms.DeliveryCountryID);
    if (!FPaymentRowsRead) {
        // Read once in the order written, rather than one range a client.
        FPaymentRowsRead = true;
        TTable payments;
        payments.SetReadOnly(true);
        if (OpenClientTable(payments, FOptions.ClientsDatabase, QStringLiteral("ClientPayment.DB"))) {
            const TField *clientID = payments.FindField(QStringLiteral("ClientID"));
            const TField *payment = payments.FindField(QStringLiteral("PaymentID"));
            // When either field is missing the condition fails at once and no rows are taken.
            for (payments.First(); clientID && payment && !payments.Eof(); payments.Next())
                FPaymentRows[clientID->AsInteger()].append(payment->AsInteger());
        }
    }
    // A first row of 0 is a switch, not a payment: rows 0, 5, 7 give ListKeepEnables false with
    // items 5, 7, while rows 5, 7 give true with the same items. A client without rows keeps the
    // terms as they came.
    if (const auto rows = FPaymentRows.constFind(client.ID()); rows != FPaymentRows.cend() && !rows->isEmpty()) {
        terms.ListKeepEnables = rows->first() != 0;
        terms.Items = terms.ListKeepEnables ? *rows : rows->mid(1);
    }
}

// A progress of 0 starts the bar, a negative one closes it, and a positive one is the number of
// records read so far.
void TClientsDataEx::ClientLoadingProgress(int progress, TTable &dataSet)
{
    if (!FOptions.ShowProgress)
        return;
    if (progress == 0) {
        // Read while the table hands its records over: the count its header gives.
        ClientsCount = int(dataSet.File() ? dataSet.File()->HeaderRecordCount() : dataSet.RecordCount());
        LoadPercent = 0;
        ShowLoadingProgress(FLoadingForm, 100, 0);
    } else if (progress < 0) {
        FLoadingForm.reset();
    } else if (ClientsCount > 0) {
        // The bar is redrawn only when the rounded percentage changes. Of 2000 clients, record 9
        // gives 0.45, rounded to 0 and not shown; record 15 gives 0.75 and shows 1; record 16
        // gives 0.8, again 1, and draws nothing.
        const int percent = int(std::lround(double(progress) / ClientsCount * 100));
        if (percent != LoadPercent && percent > 0) {
            LoadPercent = percent;
            ShowLoadingProgress(FLoadingForm, 100, percent);
        }
    }
}

void TClientsDataEx::LoadClientVisitData()
{
    TTable visits;
    visits.SetReadOnly(true);
    // When the table or its ClientID field is missing, ExtDataLoaded stays as it was, so the
    // figures do not count as loaded.
    if (!OpenClientTable(visits, FOptions.LogDatabase, QStringLiteral("ClVisits.DB")))
        return;
    const TField *id = visits.FindField(QStringLiteral("ClientID"));
    if (!id)
        return;
    const int count = int(visits.RecordCount());
    int row = 0;
    if (FOptions.ShowProgress)
        ShowLoadingProgress(FLoadingForm, std::max(count, 1), 0);
    try {
        for (visits.First(); !visits.Eof(); visits.Next()) {
            // Visit rows of a client that is not in the list are passed over.
            if (TClient *client = FClientList->FindClient(id->AsInteger()))
                client->LoadVisitsData(visits);
            // Drawing the bar for each row would slow the loop, so it moves at rows 1024, 2048 and
            // so on.
            if (FOptions.ShowProgress && ++row % 1024 == 0)
                ShowLoadingProgress(FLoadingForm, count, row);
        }
    } catch (const Exception &error) {
        Logger()->LogError(CanNotText(QStringLiteral("read ClVisits.DB"), error.Message()));
    }
    FLoadingForm.reset();
    FClientList->ExtDataLoaded = true;
}

void TClientsDataEx::ReplaceListClients(TClientList &list)
{
    list.BeginUpdate();
    // Runs from the end because DeleteObject takes an entry out, which would shift the ones still
    // to be visited.
    for (int i = list.Count() - 1; i >= 0; --i) {
        TClient *shown = list.Client(i);
        if (const TClient *fresh = FClientList->FindClient(shown->ID())) {
            // The count belongs to this list's period, not to the client's record, so it must
            // survive the Assign. The object itself stays in place and only takes over the fresh
            // values.
            const int visitsInRange = shown->FVisitsInRange;
            shown->Assign(*fresh);
            shown->FVisitsInRange = visitsInRange;
        } else
            list.DeleteObject(shown);
    }
    list.EndUpdate();
}

void TClientsDataEx::Refresh()
{
    // Both are noted before the load, which replaces the client objects; the shown client can
    // afterwards be found again only by its ID.
    const bool hadVisits = FClientList->ExtDataLoaded;
    const int shownClient = FLastVisitsView && FLastVisitsView->Client() ? FLastVisitsView->Client()->ID() : 0;
    if (!FillClientList()) {
        // A load that failed part way leaves the list empty: the view keeps none of the old clients.
        FClientStringList.reset();
        if (FLastVisitsView)
            FLastVisitsView->ReplaceClient(shownClient ? FClientList->FindClient(shownClient) : nullptr);
        return;
    }
    // The new clients carry no visit figures yet; LoadClientVisitData sets the flag again once it
    // has read them.
    FClientList->ExtDataLoaded = false;
    if (FOptions.LoadVisitsData || hadVisits)
        LoadClientVisitData();
    // Nothing may keep a client of the old list.
    for (TClientList *list : {FVisitorsList.get(), FSelectionsList.get(), FBufferList.get()})
        ReplaceListClients(*list);
    // Dropped, not rebuilt: the next GetClientStringList makes it from the new clients. A
    // reference that call returned earlier ends here.
    FClientStringList.reset();
    if (FLastVisitsView)
        FLastVisitsView->ReplaceClient(shownClient ? FClientList->FindClient(shownClient) : nullptr);
}

// Compares the stamp and, when it differs, makes the clients read their sales terms again on
// demand. The other values of the clients stay as loaded until Refresh.
void TClientsDataEx::RefreshClientsTable()
{
    if (!FClientsTable)
        return;
    const QByteArray now = ClientTableStamp(*FClientsTable);
    // An empty stamp proves nothing about the file, so it counts as changed even when the last one
    // was empty too.
    if (!now.isEmpty() && now == FClientsStamp)
        return;
    FClientsStamp = now;
    // The sales terms read so far may have changed with it, the payment restrictions too.
    if (FClientList->WithRetailData) {
        for (int i = 0; i < FClientList->Count(); ++i)
            FClientList->Client(i)->ReadSalesTermsAgain();
        FPaymentRows.clear();
        FPaymentRowsRead = false;
    }
}

// Last photos come from LastPhoto.DB in the split form; first photos, and last photos otherwise,
// come from the client's own row in Cliens.DB. An empty image with an empty `damage` means there
// is no photo.
QImage TClientsDataEx::GetClientPhoto(int clientId, bool firstPhoto, QString *damage)
{
    // Cleared first, so that a text from an earlier call is not taken for damage to this photo.
    if (damage)
        damage->clear();
    if (!firstPhoto && SplitedFormat) {
        FLastPhotoTable->Refresh();
        // The fields are taken by position: the first holds the client's ID, the second the
        // picture. A table with fewer fields, or without a row for the client, gives no photo.
        if (FLastPhotoTable->FieldCount() < 2 || !FLastPhotoTable->Locate(FLastPhotoTable->Fields(0).FieldName(), {clientId}))
            return {};
        const TField &photo = FLastPhotoTable->Fields(1);
        return DecodeClientPhoto(photo.IsNull() ? QByteArray() : photo.AsBytes(), QStringLiteral("LastPhoto.DB"),
                                 photo.FieldName(), clientId, damage);
    }
    QImage image;
    FClientList->WithRecord(clientId, [&](TTable &row) {
        const int pos = firstPhoto ? cfFirstPhoto : cfCurrentPhoto;
        if (pos >= row.FieldCount() || row.Fields(pos).IsNull())
            return;
        const TField &photo = row.Fields(pos);
        image = DecodeClientPhoto(photo.AsBytes(), QStringLiteral("Cliens.DB"), photo.FieldName(), clientId, damage);
    });
    return image;
}

// The height comes before the width in the parameters. The photo is stretched to exactly that
// size, whatever its own proportions.
void TClientsDataEx::DrawClientPhoto(const TClient *client, bool firstPhoto, int photoHeight, int photoWidth,
                                     const QRect &bounds, QPainter &painter)
{
    // Everything is drawn into a buffer of the size of `bounds` and copied in one go, which also
    // wipes what stood there before when there is no client or no photo.
    QPixmap buffer(bounds.size());
    buffer.fill(QApplication::palette().color(QPalette::Window));
    if (client) {
        QString damage;
        const QImage photo = GetClientPhoto(client->ID(), firstPhoto, &damage);
        if (!damage.isEmpty()) {
            // A card has room for a few words only; the client editor names the field.
            QPainter into(&buffer);
            into.setPen(QColor(0xa0, 0, 0));
            into.drawText(QRect(QPoint(), bounds.size()).adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWordWrap,
                          Translate(QStringLiteral("This photo can not be read.")));
        } else if (!photo.isNull()) {
            QPainter into(&buffer);
            // In bounds of 200 x 160 a photo of 120 wide and 100 high starts at 40, 30. One larger
            // than the bounds gets a negative start and is cut off evenly by the buffer's edges.
            into.drawImage(QRect((bounds.width() - photoWidth) / 2, (bounds.height() - photoHeight) / 2, photoWidth, photoHeight),
                           photo);
        }
    }
    painter.drawPixmap(bounds.topLeft(), buffer);
}

void TClientsDataEx::DrawClientPhoto(QLabel &image, const TClient *client, bool firstPhoto, TDamageNote *note)
{
    QString damage;
    const QImage photo = client ? GetClientPhoto(client->ID(), firstPhoto, &damage) : QImage();
    // Called for a readable photo too, with an empty text, so the note is told about every change
    // of client.
    if (note)
        note->ShowDamage(damage);
    if (photo.isNull())
        image.clear();
    else
        image.setPixmap(QPixmap::fromImage(photo));
}

void TClientsDataEx::FillMailSelectorBox(QTreeWidget &tree)
{
    TTable lists;
    lists.SetReadOnly(true);
    // When the table does not open, the tree keeps the rows it had.
    if (!OpenClientTable(lists, FOptions.ClientsDatabase, QStringLiteral("MailList.DB")))
        return;
    FillCheckTree(tree, [&lists](const auto &add) {
        for (lists.First(); !lists.Eof(); lists.Next()) {
            const QString description = lists.FieldByName(QStringLiteral("Description")).AsString().trimmed();
            if (!description.isEmpty())
                add(description, lists.FieldByName(QStringLiteral("ID")).AsInteger());
        }
    });
}

void TClientsDataEx::FillClientsTypeBox(QTreeWidget &tree)
{
    FillFromList(tree, *FClientGroups);
}

void TClientsDataEx::FillMailingTypeBox(QTreeWidget &tree)
{
    FillFromList(tree, *FMailTypes);
}

TDMClientPrinter &TClientsDataEx::GetClientPrinter()
{
    // If the constructor raises, the pointer stays null and the next call tries again.
    if (!FClientPrinter)
        FClientPrinter = std::make_unique<TDMClientPrinter>(FOptions.ClientsDatabase);
    return *FClientPrinter;
}

TClient *TClientsDataEx::FindClientByCard(const QString &cardId)
{
    if (!FClientsTable || cardId.isEmpty())
        return nullptr;
    // The rows as they are now, of which only the card's are held.
    TTable cards;
    cards.SetReadOnly(true);
    int cardField = -1;
    // The filter looks up the position of CardID at the first record and reuses it for the rest.
    // If there is no such field, cardField stays -1 and every record is kept.
    cards.SetKeepRecords([&](TTableFile &file, const char *record) {
        for (int i = 0; cardField < 0 && i < file.Fields().size(); ++i)
            if (file.Fields()[i].Name.compare(QStringLiteral("CardID"), Qt::CaseInsensitive) == 0)
                cardField = i;
        return cardField < 0 || file.AsString(record, cardField) == cardId;
    });
    int id = 0;
    try {
        if (OpenClientTable(cards, FOptions.ClientsDatabase, QStringLiteral("Cliens.DB"))
            && cards.Locate(QStringLiteral("CardID"), {cardId}))
            id = cards.FieldByName(QStringLiteral("ClientID")).AsInteger();
    } catch (const Exception &error) {
        Logger()->LogError(CanNotText(QStringLiteral("find the client of a card"), error.Message()));
    }
    // An ID of 0 stands for no row found or a failed read. The row comes from the table as it is
    // now but the client from memory, so the card number may be newer than the loaded client.
    return id ? FClientList->FindClient(id) : nullptr;
}

const QList<TClientName> &TClientsDataEx::GetClientStringList()
{
    if (!FClientStringList) {
        FClientStringList = std::make_unique<QList<TClientName>>();
        FClientStringList->reserve(FClientList->Count());
        for (int i = 0; i < FClientList->Count(); ++i) {
            const TClient *client = FClientList->Client(i);
            // Tested only while the list is built: a client blocked or stopped later stays in it
            // until the next Refresh.
            if (!client->GetBlocked() && !client->GetStopped())
                FClientStringList->append({client->GetSortedFullName(), client->ID()});
        }
        // Names that differ only in case compare as equal, and the stable sort keeps those in the
        // order of the client list.
        std::stable_sort(FClientStringList->begin(), FClientStringList->end(), [](const TClientName &a, const TClientName &b) {
            return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
        });
    }
    return *FClientStringList;
}

TLastVisitsView &TClientsDataEx::VisitsView()
{
    if (!FLastVisitsView)
        FLastVisitsView = std::make_unique<TLastVisitsView>(FOptions.LogDatabase);
    return *FLastVisitsView;
}

void TClientsDataEx::ShowVisits(TClient *client)
{
    VisitsView().ShowVisits(client);
}

TClientsDataEx *ClientsDataEx()
{
    auto &instance = Instance();
    // The pointer is set only after the constructor has returned, so code that runs during
    // construction must not call ClientsDataEx: it would find nothing and start building a second
    // one.
    if (!instance)
        instance = std::make_unique<TClientsDataEx>();
    return instance.get();
}

void FreeClientsDataEx()
{
    // Pointers and references obtained through ClientsDataEx are invalid after this, so users of
    // the module have to stop first. Without an instance it does nothing.
    Instance().reset();
}
