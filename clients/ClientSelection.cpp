/*
 * Selects clients by a set of optional criteria and stores such a set as bytes. Prepare turns the
 * criteria that are set into a task list and works out the state that the lists and texts need;
 * AcceptClient then runs just those tasks and stops at the first one that fails. Prepare must
 * therefore run after each change of the criteria, loading included. SaveToStream and
 * LoadFromStream walk the same fields in the same order, and ReadSelectionTemplate feeds the
 * loader from a row of Selects.db.
 */
#include "clients/ClientSelection.h"

#include "clients/Client.h"
#include "clients/ClientTables.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/db/CodePage.h"

#include <QtEndian>
#include <algorithm>
#include <utility>

namespace ClientSelectionDetail {

// Reads the stored form; every read past the end, or a value no writer makes, marks it damaged.
class TSelectionReader {
public:
    explicit TSelectionReader(const QByteArray &bytes) : FBytes(bytes) {}
    bool Damaged() const { return FDamaged; }
    QString Fault() const { return FFault; }

    std::int32_t Int32()
    {
        if (!Need(4, "a number"))
            return 0;
        const auto value = qFromLittleEndian<std::int32_t>(FBytes.constData() + FAt);
        FAt += 4;
        return value;
    }
    // `highest` is the last value the target enumeration allows. A higher byte is still returned
    // after the fault is noted, so the caller must drop what it read once Damaged() is true.
    std::uint8_t Byte(int highest, const char *what)
    {
        if (!Need(1, what))
            return 0;
        const auto value = std::uint8_t(FBytes[FAt++]);
        // FAt has already moved past the byte, so FAt - 1 is its position.
        if (value > highest)
            Fail(QStringLiteral("%1 of %2 at byte %3").arg(QString::fromLatin1(what)).arg(value).arg(FAt - 1));
        return value;
    }
    // A count that the rest of the stream can hold, each item taking at least `itemSize` bytes.
    int Count(int itemSize, const char *what)
    {
        const std::int32_t count = Int32();
        // Checking the count against the bytes left stops a damaged number from driving a huge
        // loop. With 60 bytes left, 12 items of 5 bytes pass and 13 do not. The product is taken
        // in 64 bits because a large count times the item size can overflow 32.
        if (!FDamaged && (count < 0 || qint64(count) * itemSize > FBytes.size() - FAt))
            Fail(QStringLiteral("%1 %2 at byte %3").arg(QString::fromLatin1(what)).arg(count).arg(FAt - 4));
        return FDamaged ? 0 : count;
    }
    // Texts are read whole: their length is bounded only by what the stream holds.
    QString Text()
    {
        const int length = Count(1, "a text of length");
        if (FDamaged)
            return {};
        const QString text = TCodePage::Windows1252().Decode(FBytes.constData() + FAt, length);
        FAt += length;
        return text;
    }

private:
    bool Need(qsizetype size, const char *what)
    {
        // After the first fault each read returns 0 or an empty text without moving on.
        // LoadFromStream can so read straight through and look at the damage once at its end.
        if (FDamaged)
            return false;
        if (FBytes.size() - FAt >= size)
            return true;
        Fail(QStringLiteral("it ends at byte %1 where %2 was due").arg(FAt).arg(QString::fromLatin1(what)));
        return false;
    }
    void Fail(const QString &fault)
    {
        // Later faults only follow from the first, so the first is the one kept for the log.
        if (!FDamaged)
            FFault = fault;
        FDamaged = true;
    }
    // Held by reference: the byte array must outlive the reader.
    const QByteArray &FBytes;
    qsizetype FAt = 0;
    bool FDamaged = false;
    QString FFault;
};

void PutInt32(QByteArray &out, std::int32_t value)
{
    char bytes[4];
    // The byte order is fixed whatever the machine: 258 is stored as 02 01 00 00.
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void PutText(QByteArray &out, const QString &text)
{
    QByteArray encoded;
    if (!TCodePage::Windows1252().Encode(text, encoded)) {
        // A character the code page lacks is stored as '?', as the system's own conversion does.
        encoded.clear();
        QByteArray one;
        // Reached only when the text as a whole could not be encoded. Going character by character
        // keeps those that fit: "Zoë Ж" is stored as "Zoë ?".
        for (const QChar c : text) {
            one.clear();
            encoded.append(TCodePage::Windows1252().Encode(QStringView(&c, 1), one) ? one : QByteArray("?"));
        }
    }
    // The length counts encoded bytes, not the characters of the QString, since Text() takes that
    // many bytes from the stream.
    PutInt32(out, std::int32_t(encoded.size()));
    out.append(encoded);
}

// Four single bytes, then two texts with their lengths, so a range takes at least 12 bytes.
// ReadRange must keep the same order.
void PutRange(QByteArray &out, const TDataRange &range)
{
    out.append(char(range.DataType()));
    out.append(char(range.Expression1));
    out.append(char(range.Expression2));
    out.append(char(range.Expression3));
    PutText(out, range.DataFrom);
    PutText(out, range.DataTo);
}

void ReadRange(TSelectionReader &in, TDataRange &range)
{
    range.SetDataType(TDataType(in.Byte(peCurrency, "a value type")));
    range.Expression1 = TPeriodExpression(in.Byte(peLess, "a comparison"));
    range.Expression2 = TPeriodExpression(in.Byte(peLess, "a comparison"));
    range.Expression3 = TConnectExpression(in.Byte(ceOr, "a connector"));
    range.DataFrom = in.Text();
    range.DataTo = in.Text();
}

void PutList(QByteArray &out, const TMailingList &list)
{
    PutInt32(out, std::int32_t(list.Items.size()));
    for (const TMailingListItem &item : list.Items) {
        // An item takes 5 bytes, 4 for the ID and 1 for the state; ReadList passes that 5 to
        // Count, so both change together.
        PutInt32(out, item.ID);
        out.append(char(item.State));
    }
}

void ReadList(TSelectionReader &in, TMailingList &list)
{
    const int count = in.Count(5, "a list of");
    // Stopping at damage keeps the rest of the count from adding items made of the zeros a damaged
    // reader returns.
    for (int i = 0; i < count && !in.Damaged(); ++i) {
        const int id = in.Int32();
        list.Add(id, TExBoolean(in.Byte(ebFalse, "a list state")));
    }
}

TExBoolean ReadBool(TSelectionReader &in)
{
    return TExBoolean(in.Byte(ebFalse, "a yes/no criterion"));
}

// ebTrue asks for the flag, ebFalse for its absence.
bool FlagPasses(TExBoolean criterion, bool flag)
{
    // Callers must rule out ebUndef first, as it would be treated like ebFalse here.
    return criterion == ebTrue ? flag : !flag;
}

} // namespace ClientSelectionDetail

using namespace ClientSelectionDetail;

// ---- TMailingList ----

bool TMailingList::IsEmpty()
{
    // More than a question: this also sets FExcluded, on which Passes relies, so it must run again
    // after the items change. FExcluded becomes true as soon as one item is ebTrue.
    FExcluded = false;
    bool empty = true;
    for (const TMailingListItem &item : Items) {
        if (item.State != ebUndef)
            empty = false;
        if (item.State == ebTrue)
            FExcluded = true;
    }
    return empty;
}

// Says whether a client's single ID fits the list. If only ID 3 is ebTrue, 3 passes and 5 does
// not; if only ID 3 is ebFalse, 3 is refused and 5 passes. When an ID is listed twice, the first
// item with a defined state decides.
bool TMailingList::Passes(int id) const
{
    for (const TMailingListItem &item : Items) {
        if (item.ID != id || item.State == ebUndef)
            continue;
        return item.State == ebTrue;
    }
    return !FExcluded;
}

// Builds the two masks that the MailingList task compares with a client's bits. With IDs 1 and 3
// ebTrue and ID 2 ebFalse, Include is 5 and Exclude is 2.
bool TMailingBinList::IsEmpty()
{
    TMailingList::IsEmpty();
    Include = Exclude = 0;
    for (const TMailingListItem &item : Items) {
        // IDs outside 1 to 64 have no bit in the mask, and shifting by such an amount would be
        // undefined. A list holding nothing but such IDs counts as empty.
        if (item.ID < 1 || item.ID > 64)
            continue;
        const std::uint64_t bit = std::uint64_t(1) << (item.ID - 1);
        if (item.State == ebTrue)
            Include |= bit;
        else if (item.State == ebFalse)
            Exclude |= bit;
    }
    return Include == 0 && Exclude == 0;
}

// ---- TExClientSelection ----

TExClientSelection::TExClientSelection() = default;

void TExClientSelection::Reset()
{
    Male = Female = Organisation = ebUndef;
    // A stored selection may have changed the types: each range gets its own back.
    const std::pair<TDataRange *, TDataType> ranges[] = {
        {&Birthdate, peDate}, {&FirstVisit, peDate},     {&LastVisit, peDate},        {&ValidUntil, peDate},
        {&RangeVisit, peInteger}, {&VisitCount, peInteger}, {&MoneyCredit, peCurrency}, {&BonusAmount, peInteger},
        {&PostCode, peString}};
    for (const auto &[range, type] : ranges) {
        range->Reset();
        range->SetDataType(type);
    }
    SendMail = SendSMS = SendEMail = BadPhoto = BadDocument = SeeManager = HasRemarks = Watched = Stopped = ebUndef;
    ClientType.Clear();
    MailingType.Clear();
    MailingList.Clear();
    IntegerValue.fill(ebUndef);
    for (TDataRange &range : StringValue) {
        range.Reset();
        range.SetDataType(peString);
    }
    CompareStringByValue = false;
    ExcludeSelections.clear();
    ExcludeRelations.clear();
    // With no tasks AcceptClient lets every client through that is not blocked, until Prepare
    // builds the list anew.
    FTaskArray.clear();
}

void TExClientSelection::SetToday(const QDate &today)
{
    for (TDataRange *range : {&Birthdate, &FirstVisit, &LastVisit, &ValidUntil})
        range->Today = today;
}

// Returns false when no criterion is set. The order of the add calls is the order in which the
// tasks later run.
bool TExClientSelection::Prepare()
{
    FTaskArray.clear();
    // The condition is an argument and so is evaluated even when no task is added. The IsEmpty
    // calls on the lists depend on this, because they also refresh FExcluded and the masks.
    const auto add = [this](bool set, TTask task) {
        if (set)
            FTaskArray.push_back(task);
    };
    add(Male != ebUndef || Female != ebUndef || Organisation != ebUndef, TTask::Gender);
    add(!Birthdate.IsEmpty(), TTask::Birthdate);
    add(!FirstVisit.IsEmpty(), TTask::FirstVisit);
    add(!LastVisit.IsEmpty(), TTask::LastVisit);
    add(!ValidUntil.IsEmpty(), TTask::ValidUntil);
    add(!RangeVisit.IsEmpty(), TTask::RangeVisit);
    add(!VisitCount.IsEmpty(), TTask::VisitCount);
    add(!MoneyCredit.IsEmpty(), TTask::MoneyCredit);
    add(!BonusAmount.IsEmpty(), TTask::BonusAmount);
    add(SendMail != ebUndef, TTask::SendMail);
    add(SendSMS != ebUndef, TTask::SendSMS);
    add(SendEMail != ebUndef, TTask::SendEMail);
    add(BadPhoto != ebUndef, TTask::BadPhoto);
    add(BadDocument != ebUndef, TTask::BadDocument);
    add(SeeManager != ebUndef, TTask::SeeManager);
    add(HasRemarks != ebUndef, TTask::HasRemarks);
    add(Watched != ebUndef, TTask::Watched);
    add(Stopped != ebUndef, TTask::Stopped);
    add(!ClientType.IsEmpty(), TTask::ClientGroup);
    add(!MailingType.IsEmpty(), TTask::MailingType);
    add(!MailingList.IsEmpty(), TTask::MailingList);
    // The post code the user sets narrows the selection like every other range.
    add(!PostCode.IsEmpty(), TTask::PostCode);
    add(std::any_of(IntegerValue.begin(), IntegerValue.end(), [](TExBoolean v) { return v != ebUndef; }),
        TTask::IntegerValues);
    // The loop has no early exit on purpose: it must rewrite each entry of FStringSet, or an entry
    // from an earlier Prepare would stay set. The inner assignment stores the entry and its value
    // is then gathered into anyText.
    bool anyText = false;
    for (size_t i = 0; i < StringValue.size(); ++i)
        anyText |= FStringSet[i] = !StringValue[i].IsEmpty();
    add(anyText, TTask::StringValues);
    return !FTaskArray.empty();
}

// Asks the ranges themselves and not the task list, so the answer does not depend on Prepare
// having run.
bool TExClientSelection::ExternalData()
{
    return !FirstVisit.IsEmpty() || !LastVisit.IsEmpty() || !VisitCount.IsEmpty() || !MoneyCredit.IsEmpty()
           || !BonusAmount.IsEmpty();
}

bool TExClientSelection::Accept(TqObject *object)
{
    const auto *client = dynamic_cast<const TClient *>(object);
    return client && AcceptClient(*client);
}

bool TExClientSelection::AcceptClient(const TClient &client) const
{
    // Blocked clients are refused whatever the criteria, even when none is set.
    if (client.GetBlocked())
        return false;
    // The tasks are joined by "and"; a client must pass each of them.
    for (const TTask task : FTaskArray)
        if (!RunTask(task, client))
            return false;
    return true;
}

// The three kinds are joined by "or", unlike the tasks. With Male and Organisation ebTrue, clients
// with FSex 1 or 2 pass and one with 0 does not. Kinds left undefined take no part, and Prepare
// adds this task only when at least one is defined.
bool TExClientSelection::GenderPasses(const TClient &client) const
{
    const bool male = client.FSex == 1, female = client.FSex == 0, organisation = client.FSex > 1;
    return (Male != ebUndef && FlagPasses(Male, male)) || (Female != ebUndef && FlagPasses(Female, female))
           || (Organisation != ebUndef && FlagPasses(Organisation, organisation));
}

// Normally criterion i is compared with the client's text i. With CompareStringByValue on, it is
// enough that any of the client's texts fits, whatever its position. Either way each criterion
// that is set must be met.
bool TExClientSelection::StringValuesPass(const TClient &client) const
{
    for (size_t i = 0; i < StringValue.size(); ++i) {
        if (!FStringSet[i])
            continue;
        if (!CompareStringByValue) {
            if (!StringValue[i].InRange(client.StrValue[i]))
                return false;
        } else if (std::none_of(client.StrValue.begin(), client.StrValue.end(),
                                [&](const QString &text) { return StringValue[i].InRange(text); })) {
            return false;
        }
    }
    return true;
}

bool TExClientSelection::RunTask(TTask task, const TClient &client) const
{
    switch (task) {
    case TTask::Gender: return GenderPasses(client);
    case TTask::Birthdate: return Birthdate.InRange(client.FBirthdate);
    case TTask::FirstVisit: return FirstVisit.InRange(client.FFirstVisit);
    case TTask::LastVisit: return LastVisit.InRange(client.FLastVisit);
    case TTask::ValidUntil: return ValidUntil.InRange(client.FValidUntil);
    case TTask::RangeVisit: return RangeVisit.InRange(client.FVisitsInRange);
    case TTask::VisitCount: return VisitCount.InRange(client.FVisitCount);
    case TTask::MoneyCredit: return MoneyCredit.InRange(QVariant::fromValue(client.FMoneyCredit));
    case TTask::BonusAmount: return BonusAmount.InRange(client.FBonusAmount);
    case TTask::SendMail: return FlagPasses(SendMail, client.FSendMail);
    case TTask::SendSMS: return FlagPasses(SendSMS, client.FSendSMS);
    case TTask::SendEMail: return FlagPasses(SendEMail, client.FSendEMail);
    case TTask::BadPhoto: return FlagPasses(BadPhoto, client.GetBadPhoto());
    case TTask::BadDocument: return FlagPasses(BadDocument, client.GetBadDocument());
    case TTask::SeeManager: return FlagPasses(SeeManager, client.GetSeeManager());
    case TTask::HasRemarks: return FlagPasses(HasRemarks, client.FHasRemarks);
    case TTask::Watched: return FlagPasses(Watched, client.GetWatched());
    case TTask::Stopped: return FlagPasses(Stopped, client.GetStopped());
    case TTask::ClientGroup: return ClientType.Passes(client.FGroupID);
    case TTask::MailingType: return MailingType.Passes(client.FMailingID);
    case TTask::MailingList:
        // A client can be on many lists, so all Include bits are needed and no Exclude bit may be
        // set. With Include 5 and Exclude 2, bMail 13 passes, 4 and 7 do not.
        return (client.bMail & MailingList.Include) == MailingList.Include && (client.bMail & MailingList.Exclude) == 0;
    case TTask::PostCode: return PostCode.InRange(client.FPostCode);
    case TTask::IntegerValues:
        // Each defined entry is compared with the client's value at the same index, and one
        // mismatch refuses the client.
        for (size_t i = 0; i < IntegerValue.size(); ++i)
            if (IntegerValue[i] != ebUndef && !FlagPasses(IntegerValue[i], client.IntValue[i]))
                return false;
        return true;
    case TTask::StringValues: return StringValuesPass(client);
    }
    return true;
}

// Writes the version, then the criteria without field names or markers, so the order alone gives
// the bytes their meaning. A change to the order or the number of fields must be made in
// LoadFromStream too. The task list and the masks are not stored, since Prepare derives them.
QByteArray TExClientSelection::SaveToStream() const
{
    QByteArray out;
    out.reserve(256);
    PutInt32(out, StreamVersion);
    for (TExBoolean kind : {Male, Female, Organisation})
        out.append(char(kind));
    for (const TDataRange *range : {&Birthdate, &FirstVisit, &LastVisit, &ValidUntil, &RangeVisit, &VisitCount,
                                    &MoneyCredit, &BonusAmount})
        PutRange(out, *range);
    for (TExBoolean flag : {SendMail, SendSMS, SendEMail, BadPhoto, BadDocument, SeeManager, HasRemarks, Watched, Stopped})
        out.append(char(flag));
    // The cast gives the braced list a single pointer type; without it the types differ and the
    // loop does not compile.
    for (const TMailingList *list : {&ClientType, &MailingType, static_cast<const TMailingList *>(&MailingList)})
        PutList(out, *list);
    PutRange(out, PostCode);
    for (TExBoolean value : IntegerValue)
        out.append(char(value));
    for (const TDataRange &range : StringValue)
        PutRange(out, range);
    out.append(char(CompareStringByValue ? 1 : 0));
    PutInt32(out, std::int32_t(ExcludeSelections.size()));
    for (const QString &name : ExcludeSelections)
        PutText(out, name);
    PutInt32(out, std::int32_t(ExcludeRelations.size()));
    for (int kind : ExcludeRelations)
        PutInt32(out, kind);
    return out;
}

bool TExClientSelection::LoadFromStream(const QByteArray &stream, const QString &what)
{
    // Starting from a cleared selection means that the early return for another version leaves no
    // criteria from before.
    Reset();
    TSelectionReader in(stream);
    const std::int32_t version = in.Int32();
    // Another version returns false without a log entry. A stream too short to hold the version
    // goes on instead: the reads below do nothing, and the damage is logged at the end.
    if (!in.Damaged() && version != StreamVersion)
        return false;
    Male = ReadBool(in);
    Female = ReadBool(in);
    Organisation = ReadBool(in);
    for (TDataRange *range : {&Birthdate, &FirstVisit, &LastVisit, &ValidUntil, &RangeVisit, &VisitCount, &MoneyCredit,
                              &BonusAmount})
        ReadRange(in, *range);
    for (TExBoolean *flag : {&SendMail, &SendSMS, &SendEMail, &BadPhoto, &BadDocument, &SeeManager, &HasRemarks,
                             &Watched, &Stopped})
        *flag = ReadBool(in);
    // Only the items are filled here; Include, Exclude and FExcluded follow when Prepare asks the
    // lists whether they are empty.
    for (TMailingList *list : {&ClientType, &MailingType, static_cast<TMailingList *>(&MailingList)})
        ReadList(in, *list);
    ReadRange(in, PostCode);
    for (TExBoolean &value : IntegerValue)
        value = ReadBool(in);
    for (TDataRange &range : StringValue)
        ReadRange(in, range);
    CompareStringByValue = in.Byte(1, "a comparison mode") == 1;
    // A name takes at least the 4 bytes of its length, even when it is empty, which gives the item
    // size for the check.
    const int names = in.Count(4, "a list of names of");
    for (int i = 0; i < names && !in.Damaged(); ++i)
        ExcludeSelections.append(in.Text());
    const int kinds = in.Count(4, "a list of relation kinds of");
    for (int i = 0; i < kinds && !in.Damaged(); ++i)
        ExcludeRelations.append(in.Int32());
    // Only reads that failed count as damage; bytes left over after the last value are not looked
    // at.
    if (!in.Damaged())
        return true;
    Logger()->Log(QStringLiteral("Can not read the client selection%1. Reason: %2; the selection is left empty.")
                      .arg(what.isEmpty() ? QString() : u' ' + what, in.Fault()),
                  ltWarning);
    // The reads before the fault have already filled some criteria. Keeping them would give a
    // selection that is narrowed by only a part of what was stored.
    Reset();
    return false;
}

bool ReadSelectionTemplate(const QString &databaseName, int id, TExClientSelection &selection)
{
    // Cleared first, so that each return of false leaves an empty selection, and so does a
    // template without data.
    selection.Reset();
    TTable selects;
    selects.SetReadOnly(true);
    if (!OpenClientTable(selects, databaseName, QStringLiteral("Selects.db")))
        return false;
    try {
        if (!selects.Locate(QStringLiteral("ID"), {id}))
            return false;
        // A missing column raises here and ends in the handler below, as a failed search does.
        const TField &data = selects.FieldByName(QStringLiteral("Data"));
        // A template saved without criteria holds no stream.
        if (data.IsNull())
            return true;
        return selection.LoadFromStream(data.AsBytes(), QStringLiteral("%1 of Selects.db").arg(id));
    } catch (const Exception &error) {
        Logger()->Log(CanNotText(QStringLiteral("read selection %1 of Selects.db").arg(id), error.Message()), ltWarning);
        // The exception may come after some criteria were loaded, so they are cleared again.
        selection.Reset();
        return false;
    }
}
