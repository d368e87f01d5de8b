// The lists of the clients data module that the client pages show: the visitors of a period,
// selections, the double entries, and the mail labels printed over a selection.
#include "clients/ClientSelection.h"
#include "clients/ClientTables.h"
#include "clients/ClientsDataEx.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "platform/report/Report.h"
#include "platform/report/ReportData.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <vector>

namespace ClientsDataExLists {

// Keeps a list's notices back while it is refilled, also when the refill fails.
class TListUpdate {
public:
    explicit TListUpdate(TClientList &list) : FList(list) { FList.BeginUpdate(); }
    ~TListUpdate() { FList.EndUpdate(); }
    TListUpdate(const TListUpdate &) = delete;
    TListUpdate &operator=(const TListUpdate &) = delete;

private:
    TClientList &FList;
};

// A copy of the client at the end of the list, also when the list holds it already.
TClient *AppendCopy(TClientList &list, const TClient &source)
{
    auto item = list.CreateItem();
    auto *client = static_cast<TClient *>(item.get());
    client->Assign(source);
    list.Add(std::move(item));
    return client;
}

void CopyVisitFigures(TClient &to, const TClient &from)
{
    to.FFirstVisit = from.FFirstVisit;
    to.FLastVisit = from.FLastVisit;
    to.FVisitCount = from.FVisitCount;
    to.FMoneyCredit = from.FMoneyCredit;
    to.FBonusAmount = from.FBonusAmount;
}

// What TClient::Same compares, in a form equal for every two clients it finds the same.
QString DoubleKey(const TClient &client, int mask)
{
    QString key;
    const auto add = [&key](const QString &part) {
        key += part;
        key += QChar(0);
    };
    const auto digits = [](const QString &text) {
        QString only;
        for (QChar c : text)
            if (c >= u'0' && c <= u'9')
                only += c;
        return only;
    };
    if (mask & 1)
        add(client.ClientName().toCaseFolded());
    if (mask & 2)
        add(client.FMidName.toCaseFolded());
    if (mask & 4)
        add(client.FFirstName.toCaseFolded());
    if (mask & 8)
        add(QString::number(qint64(std::floor(client.FBirthdate))));
    if (mask & 16)
        add(client.FPlace.toCaseFolded());
    if (mask & 32)
        add(digits(client.FPostCode));
    if (mask & 64)
        add(client.FEMail.toCaseFolded());
    if (mask & 128)
        add(digits(client.FGSM));
    return key;
}

} // namespace ClientsDataExLists

using namespace ClientsDataExLists;

QDate TClientsDataEx::CurrentDay() const
{
    return Today.isValid() ? Today : QDate::currentDate();
}

// ---- visitors ----

void TClientsDataEx::CreateVisitorsList(const QDate &start, const QDate &finish)
{
    if (start == StartVisitors && finish == FinishVisitors)
        return;
    LoadVisitorsList(*FVisitorsList, finish, start);
    StartVisitors = start;
    FinishVisitors = finish;
}

void TClientsDataEx::LoadVisitorsList(TClientList &list, const QDate &finish, const QDate &start)
{
    TListUpdate update(list);
    list.Clear();
    if (!start.isValid() || !finish.isValid())
        return;
    const bool countRepeats = start != finish;
    for (QDate day = start; day <= finish; day = day.addDays(1))
        if (OpenVisitorsLog(day))
            LoadVisitors(list, countRepeats);
}

bool TClientsDataEx::OpenVisitorsLog(const QDate &day)
{
    const TDravikData &settings = DravikSettings();
    auto table = std::make_unique<TTable>();
    FVisitorsLogTable.reset();
    QString file;
    try {
        if (day == CurrentDay()) {
            table->SetDatabaseName(FOptions.LogDatabase);
            table->SetTableName(QStringLiteral("Log.DB"));
        } else if (settings.VisitsInLog) {
            table->SetDatabaseName(FOptions.LogDatabase);
            table->SetTableName(day.toString(QStringLiteral("yyMMdd")) + QStringLiteral(".db"));
        } else {
            table->SetDatabaseName(settings.GetArchiveFolder(day));
            table->SetTableName(QStringLiteral("ClientsLog.db"));
        }
        file = table->FullPath();
        if (!table->Exists())
            throw Exception(QStringLiteral("the file is missing"));
        table->SetReadOnly(true);
        table->Open();
        if (table->FieldCount() < 6)
            throw Exception(QStringLiteral("the log has %1 fields").arg(table->FieldCount()));
    } catch (const Exception &error) {
        Logger()->Log(QStringLiteral("Can not read the visitors of %1 in %2. Reason: %3")
                          .arg(day.toString(Qt::ISODate), file.isEmpty() ? table->TableName() : file, error.Message()),
                      ltWarning);
        return false;
    }
    FVisitorsLogTable = std::move(table);
    FVisitorsLogDay = day;
    return true;
}

void TClientsDataEx::LoadVisitors(TClientList &list, bool countRepeats)
{
    if (!FVisitorsLogTable)
        return;
    TTable &log = *FVisitorsLogTable;
    // The day counts whole or not at all: a log that breaks off halfway adds nothing.
    std::vector<int> entrances;
    try {
        for (log.First(); !log.Eof(); log.Next())
            if (log.Fields(5).AsInteger() == 1)
                entrances.push_back(log.Fields(0).AsInteger());
    } catch (const Exception &error) {
        Logger()->Log(QStringLiteral("Can not read the visitors of %1 in %2. Reason: %3")
                          .arg(FVisitorsLogDay.toString(Qt::ISODate), log.FullPath(), error.Message()),
                      ltWarning);
        entrances.clear();
    }
    FVisitorsLogTable.reset();
    QHash<int, TClient *> listed;
    if (countRepeats)
        for (int i = 0; i < list.Count(); ++i)
            listed.insert(list.Client(i)->ID(), list.Client(i));
    for (const int id : entrances) {
        if (countRepeats) {
            if (TClient *present = listed.value(id)) {
                ++present->FVisitsInRange;
                continue;
            }
        }
        const TClient *client = FClientList->FindClient(id);
        if (!client)
            continue;
        TClient *added = AppendCopy(list, *client);
        added->FVisitsInRange = 0;
        if (countRepeats)
            listed.insert(id, added);
    }
}

TClientList *TClientsDataEx::GetSelectionSource(int source, const QDate &visitTo, const QDate &visitFrom)
{
    switch (source) {
    case 0: return FClientList.get();
    case 1: LoadVisitorsList(*FBufferList, visitTo, visitFrom); return FBufferList.get();
    case 2: {
        TListUpdate update(*FBufferList);
        FBufferList->Clear();
        for (int i = 0; i < FSelectionsList->Count(); ++i)
            AppendCopy(*FBufferList, *FSelectionsList->Client(i));
        return FBufferList.get();
    }
    default: return nullptr;
    }
}

// ---- selections ----

void TClientsDataEx::CreateSelection(TClientList &sourceList, TExClientSelection &selection)
{
    const bool fromAll = &sourceList == FClientList.get();
    if (selection.ExternalData() && !FClientList->ExtDataLoaded) {
        LoadClientVisitData();
        // The copies of another source were made before the figures were there.
        if (!fromAll)
            for (int i = 0; i < sourceList.Count(); ++i)
                if (const TClient *loaded = FClientList->FindClient(sourceList.Client(i)->ID()))
                    CopyVisitFigures(*sourceList.Client(i), *loaded);
    }
    selection.Prepare();
    {
        TListUpdate update(*FSelectionsList);
        FSelectionsList->Clear();
        QSet<int> taken;
        for (int i = 0; i < sourceList.Count(); ++i) {
            TClient *client = sourceList.Client(i);
            if (fromAll)
                client->FVisitsInRange = 0;
            if (selection.AcceptClient(*client) && !taken.contains(client->ID())) {
                taken.insert(client->ID());
                AppendCopy(*FSelectionsList, *client);
            }
        }
        if (selection.ExcludeSelections.isEmpty() && selection.ExcludeRelations.isEmpty())
            return;
        FSelectionsList->CreateIndex();
        for (const QString &name : std::as_const(selection.ExcludeSelections))
            ExcludeSelection(name);
    }
    if (!selection.ExcludeRelations.isEmpty())
        ExcludeRelations(selection.ExcludeRelations);
}

void TClientsDataEx::ExcludeSelection(const QString &name)
{
    // The stored name only chooses a file of the Selections folder: its extension becomes .slk.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString file = SelectionFileName(DravikSettings().ClientsPath, base);
    if (file.isEmpty()) {
        Logger()->Log(QStringLiteral("Can not exclude the selection \"%1\". Reason: it is not a file name of the Selections folder.")
                          .arg(name),
                      ltWarning);
        return;
    }
    {
        TListUpdate update(*FBufferList);
        FBufferList->Clear();
    }
    FBufferList->LoadFromFile(file, false, FClientList.get());
    TListUpdate update(*FSelectionsList);
    for (int i = 0; i < FBufferList->Count(); ++i)
        while (TClient *shown = FSelectionsList->FindClient(FBufferList->Client(i)->ID()))
            FSelectionsList->DeleteObject(shown);
}

void TClientsDataEx::ExcludeRelations(const QList<int> &relationKinds)
{
    TTable relations;
    relations.SetReadOnly(true);
    if (!OpenClientTable(relations, FOptions.ClientsDatabase, QStringLiteral("ClientRelations.DB")) || relations.RecordCount() == 0)
        return;
    // Every link of the chosen kinds, both ways, read once rather than twice a client.
    QHash<int, QList<int>> partners;
    const QSet<int> kinds(relationKinds.begin(), relationKinds.end());
    try {
        const TField &client = relations.FieldByName(QStringLiteral("ClientID"));
        const TField &kind = relations.FieldByName(QStringLiteral("RelationID"));
        const TField &related = relations.FieldByName(QStringLiteral("RelatedClient"));
        for (relations.First(); !relations.Eof(); relations.Next()) {
            if (!kinds.contains(kind.AsInteger()))
                continue;
            partners[client.AsInteger()].append(related.AsInteger());
            partners[related.AsInteger()].append(client.AsInteger());
        }
    } catch (const Exception &error) {
        Logger()->LogError(CanNotText(QStringLiteral("read ClientRelations.DB"), error.Message()));
        return;
    }
    // Walking up by ID, a client goes when a partner with a higher ID is still selected: of each
    // group of linked clients the one with the highest ID stays.
    TListUpdate update(*FSelectionsList);
    FSelectionsList->CreateIndex();
    for (int at = 0; at < FSelectionsList->Count();) {
        TClient *client = FSelectionsList->Client(at);
        const QList<int> linked = partners.value(client->ID());
        const bool goes = std::any_of(linked.begin(), linked.end(), [&](int other) {
            return other > client->ID() && FSelectionsList->FindClient(other);
        });
        if (goes)
            FSelectionsList->DeleteObject(client);
        else
            ++at;
    }
}

void TClientsDataEx::SelectDoubles(int mask)
{
    TListUpdate update(*FSelectionsList);
    FSelectionsList->Clear();
    // Clients that can be the same share a key; within a key Same decides, in list order.
    QHash<QString, std::vector<int>> buckets;
    const int count = FClientList->Count();
    std::vector<const std::vector<int> *> bucketOf(size_t(count), nullptr);
    for (int i = 0; i < count; ++i)
        buckets[DoubleKey(*FClientList->Client(i), mask)].push_back(i);
    for (const auto &bucket : std::as_const(buckets))
        for (int i : bucket)
            bucketOf[size_t(i)] = &bucket;
    QSet<const TClient *> added;
    const auto add = [&](const TClient *client) {
        if (!added.contains(client)) {
            added.insert(client);
            AppendCopy(*FSelectionsList, *client);
        }
    };
    for (int i = 0; i < count; ++i) {
        const TClient *client = FClientList->Client(i);
        const std::vector<int> &bucket = *bucketOf[size_t(i)];
        for (auto later = std::upper_bound(bucket.begin(), bucket.end(), i); later != bucket.end(); ++later) {
            const TClient *other = FClientList->Client(*later);
            if (client->Same(*other, mask)) {
                add(client);
                add(other);
                break;
            }
        }
    }
}

// ---- mail labels ----

bool TClientsDataEx::PrepareMailLabels(TReport &report, const QString &formName, const TMailingRows &rows)
{
    try {
        report.LoadFromFile(formName);
    } catch (const Exception &error) {
        Logger()->Log(CanNotText(QStringLiteral("load the mail labels %1").arg(formName), error.Message()), ltWarning);
        return false;
    }
    TClientList *selection = FSelectionsList.get();
    TMyClientList *all = FClientList.get();
    const auto clientOfRow = [rows, selection](int row) -> TClient * {
        const int index = rows.RecordIndex ? rows.RecordIndex(row) : -1;
        return index >= 0 && index < selection->Count() ? selection->Client(index) : nullptr;
    };
    // A property of the client, else a field of its Cliens.DB row: values, never expressions.
    const auto value = [clientOfRow, all](int row, const QString &name) -> QVariant {
        const TClient *client = clientOfRow(row);
        if (!client)
            return QString();
        QVariant found = client->GetPropertyValue(name);
        if (found.isNull())
            if (const TClient *loaded = all->FindClient(client->ID()))
                found = loaded->GetPropertyValue(name);
        return found;
    };
    const auto count = [rows] { return rows.RowCount ? rows.RowCount() : 0; };
    static const QString dataSetName = QStringLiteral("MailingDataSet");
    report.SetDataSet(dataSetName, std::make_shared<TReportListDataSet>(count, value));
    report.SetValueLookup([&report](const QString &name, QVariant &found) {
        found = report.CurrentValue(dataSetName, name);
        return true;
    });
    return true;
}

void TClientsDataEx::PrintMailLabels(const QString &formName, const TMailingRows &rows)
{
    TReport report;
    if (!PrepareMailLabels(report, formName, rows))
        return;
    try {
        report.ShowPreview();
    } catch (const Exception &error) {
        const QString text = CanNotText(QStringLiteral("print the mail labels"), error.Message());
        Logger()->LogError(text);
        MessageBoxes::ShowError(text, MessageBoxes::CancelButton);
    }
}
