#include "foundation/ValidityEx.h"

#include "foundation/logging.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// How a validity table's file looks from outside: its size (which follows the record count) and
// its modification time. Reading the table again costs a pass over every row, so a lookup does it
// only when one of these changed. Looking costs a system call, which on some machines outweighs
// the lookup itself many times over: a list page's thousands of lookups in a row look at the file
// once per interval.
class TValidityTableWatch {
public:
    enum class TLook { Same, Changed, Replaced };

    TValidityTableWatch(const QString &path, qint64 intervalNs) : FIntervalNs(intervalNs)
    {
        FFd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        Look();
    }
    ~TValidityTableWatch()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TValidityTableWatch(const TValidityTableWatch &) = delete;
    TValidityTableWatch &operator=(const TValidityTableWatch &) = delete;

    // Compares the file with the last look and remembers it as it is now; within the interval
    // after a look, the file counts as unchanged. Replaced: the file no longer has a name in its
    // folder (another file was put in its place, or it was removed), and an open table would go
    // on reading the old one.
    TLook Look()
    {
        const qint64 now = Clock(CLOCK_MONOTONIC);
        if (FStamp && now < FNextLookNs)
            return TLook::Same;
        FNextLookNs = now + FIntervalNs;
        struct stat info {};
        if (FFd < 0 || ::fstat(FFd, &info) != 0)
            return TLook::Changed;
        if (info.st_nlink == 0)
            return TLook::Replaced;
        const TStamp stamp{info.st_size, qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
        const bool same = FStamp && !FRacy && stamp == *FStamp;
        FStamp = stamp;
        // File times advance in clock ticks: a write later in the tick of the time just seen would
        // leave it unchanged, so a time that recent is not trusted at the next look.
        FRacy = Clock(CLOCK_REALTIME) - stamp.Modified < RacyNs;
        return same ? TLook::Same : TLook::Changed;
    }
    // After this program's own write, which the table already holds.
    void Settle()
    {
        FNextLookNs = 0;
        if (Look() != TLook::Replaced)
            FRacy = false;
    }

private:
    static constexpr qint64 RacyNs = 20'000'000;
    static qint64 Clock(clockid_t clock)
    {
        struct timespec time {};
        ::clock_gettime(clock, &time);
        return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    }
    struct TStamp {
        qint64 Size = 0;
        qint64 Modified = 0;
        bool operator==(const TStamp &other) const { return Size == other.Size && Modified == other.Modified; }
    };
    int FFd = -1;
    qint64 FIntervalNs;
    qint64 FNextLookNs = 0;
    std::optional<TStamp> FStamp;
    bool FRacy = false;
};

namespace ValidityExImpl {

// The error again with a new text, keeping its class where callers test for it.
[[noreturn]] void RethrowWithText(const Exception &error, const QString &text)
{
    if (auto *db = dynamic_cast<const EDBEngineError *>(&error))
        throw EDBEngineError(db->ErrorCode(), text, db->FileName());
    if (dynamic_cast<const EQBitsError *>(&error))
        throw EQBitsError(text);
    throw Exception(text);
}

TValidities *GlobalValidities = nullptr;

} // namespace ValidityExImpl

using namespace ValidityExImpl;

// --- TCustomValidity ---

TCustomValidity::TCustomValidity() = default;

TCustomValidity::~TCustomValidity() = default;

void TCustomValidity::SetSize(int size)
{
    if (size == FSize)
        return;
    FSize = size;
    FBits.reset();
}

std::unique_ptr<TQBits> TCustomValidity::CreateBits()
{
    return std::make_unique<TQBits>(GetBitsSize());
}

TQBits &TCustomValidity::GetBits()
{
    if (!FBits)
        FBits = CreateBits();
    if (FReloadPending) {
        FReloadPending = false;
        try {
            LoadBits();
        } catch (...) {
            FReloadPending = true;
            throw;
        }
    }
    return *FBits;
}

bool TCustomValidity::GetValid(int number)
{
    if (Ignore())
        return true;
    return GetBits().GetBit(number - 1);
}

void TCustomValidity::SetValid(int number, bool value)
{
    if (!Ignore())
        GetBits().SetBit(number - 1, value);
}

void TCustomValidity::SetCurrentRecordId(int recordId)
{
    FCurrentRecordId = recordId;
    FReloadPending = false;
    LoadBits();
}

TQBits &TCustomValidity::GetRecordBits(int recordId)
{
    SetCurrentRecordId(recordId);
    return GetBits();
}

bool TCustomValidity::GetRecordValid(int recordId, int number)
{
    SetCurrentRecordId(recordId);
    return GetValid(number);
}

void TCustomValidity::SetRecordBits(int recordId, const TQBits &bits)
{
    if (Ignore())
        return;
    GetBits().Assign(bits);
    SaveBits(recordId);
}

void TCustomValidity::StageRecordBits(int recordId, const TQBits &bits, TTableChange &change)
{
    if (Ignore())
        return;
    GetBits().Assign(bits);
    StageBits(recordId, change);
}

void TCustomValidity::StageRecordBits(int recordId, const TQBits &bits, TCustomValidity &other, const TQBits &otherBits,
                                      TTableChange &change)
{
    auto *own = dynamic_cast<TCustomDBValidity *>(this);
    auto *partner = dynamic_cast<TCustomDBValidity *>(&other);
    if (Ignore() || other.Ignore() || !own || !partner || own->GetTable().FullPath() != partner->GetTable().FullPath()) {
        StageRecordBits(recordId, bits, change);
        other.StageRecordBits(recordId, otherBits, change);
        return;
    }
    // Copied first: either set may be the kind's own, which finding the row loads over.
    TQBits otherCopy;
    otherCopy.Assign(otherBits);
    GetBits().Assign(bits);
    partner->GetBits().Assign(otherCopy);
    own->WriteBits(recordId, &change, partner);
}

void TCustomValidity::Reset()
{
    GetBits().Reset();
}

void TCustomValidity::LoadBits()
{
    if (Ignore() || FCurrentRecordId < 0)
        Reset();
}

void TCustomValidity::SaveBits(int) {}

void TCustomValidity::StageBits(int recordId, TTableChange &)
{
    SaveBits(recordId);
}

// --- TCustomDBValidity ---

TCustomDBValidity::TCustomDBValidity() = default;

TCustomDBValidity::~TCustomDBValidity() = default;

TTable &TCustomDBValidity::GetTable()
{
    if (!FTable) {
        auto table = std::make_unique<TTable>();
        table->SetDatabaseName(GetDataBaseName());
        table->SetTableName(GetTableName());
        // Watched from before the table reads anything: a change made meanwhile shows at the next look.
        auto watch = std::make_unique<TValidityTableWatch>(table->FullPath(), FRecheckMs * qint64(1000000));
        table->Open();
        try {
            table->SetIndexName(GetIndexName());
        } catch (const EDBEngineError &error) {
            // A table without the index tag is still searched by its ID field.
            if (error.ErrorCode() != TDbErrorCode::IndexNotFound)
                throw;
            table->SetIndexFieldNames(GetIdFieldName());
        }
        FWatch = std::move(watch);
        FTable = std::move(table);
        FFields.clear();
        FillFields();
    }
    return *FTable;
}

TTable &TCustomDBValidity::CurrentTable()
{
    if (!FTable)
        return GetTable();
    switch (FWatch->Look()) {
    case TValidityTableWatch::TLook::Same:
        break;
    case TValidityTableWatch::TLook::Changed:
        FTable->Refresh();
        break;
    case TValidityTableWatch::TLook::Replaced:
        CloseTable();
        break;
    }
    return GetTable();
}

void TCustomDBValidity::CloseTable()
{
    FFields.clear();
    FIdField = nullptr;
    FTable.reset();
    FWatch.reset();
}

void TCustomDBValidity::SetSize(int size)
{
    if (size == Size())
        return;
    TCustomValidity::SetSize(size);
    CloseTable();
}

void TCustomDBValidity::SetRecheckMs(int ms)
{
    FRecheckMs = qMax(ms, 0);
    CloseTable();
}

void TCustomDBValidity::FillFields()
{
    FIdField = &FTable->FieldByName(GetIdFieldName());
    FFields = ValueFields(*FTable);
}

QList<TField *> TCustomDBValidity::ValueFields(TTable &) const
{
    return {};
}

bool TCustomDBValidity::FindRecord(int recordId)
{
    // Other programs edit these tables too; the table's index follows this object's own writes.
    return CurrentTable().FindKey({recordId});
}

QString TCustomDBValidity::TablePathText() const
{
    QString folder = GetDataBaseName();
    if (!folder.isEmpty() && !folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    return folder + GetTableName();
}

void TCustomDBValidity::LoadFromFields()
{
    QString text;
    for (TField *field : std::as_const(FFields)) {
        const QString part = field->AsString().trimmed();
        if (part.isEmpty())
            break;
        text += part;
    }
    GetBits().SetAsHexString(text);
}

void TCustomDBValidity::SaveToFields(int recordId, const QList<TField *> &fields)
{
    TQBits &bits = GetBits();
    const QString text = bits.GetAsHexString();
    int capacity = 0;
    for (TField *field : fields)
        capacity += field->Size();
    if (text.size() > capacity) {
        // Bits the fields cannot hold read back as the default; say so when that changes them.
        const bool resetBit = bits.ResetValue() != 0;
        QList<int> lost;
        for (int bit = capacity * 4; bit < bits.Size(); ++bit)
            if (bits.GetBit(bit) != resetBit)
                lost << bit + 1;
        if (!lost.isEmpty())
            Logger()->Log(QStringLiteral("Validity of record %1 in %2: the table holds %3 numbers; "
                                         "numbers %4 to %5 are stored as the default.")
                              .arg(recordId)
                              .arg(TablePathText())
                              .arg(capacity * 4)
                              .arg(lost.first())
                              .arg(lost.last()),
                          ltWarning);
    }
    int from = 0;
    for (TField *field : fields) {
        field->SetAsString(from < text.size() ? text.mid(from, field->Size()) : QString());
        from += field->Size();
    }
}

void TCustomDBValidity::LoadBits()
{
    if (Ignore()) {
        TCustomValidity::LoadBits();
        return;
    }
    try {
        if (FCurrentRecordId < 0 || !FindRecord(FCurrentRecordId))
            Reset();
        else
            LoadFromFields();
    } catch (const Exception &error) {
        RethrowWithText(error, QStringLiteral("Can not load validity from table %1 record %2. Reason: %3")
                                   .arg(TablePathText())
                                   .arg(FCurrentRecordId)
                                   .arg(error.Message()));
    }
}

void TCustomDBValidity::SaveBits(int recordId)
{
    WriteBits(recordId, nullptr);
}

void TCustomDBValidity::StageBits(int recordId, TTableChange &change)
{
    WriteBits(recordId, &change);
}

void TCustomDBValidity::WriteBits(int recordId, TTableChange *change, TCustomDBValidity *other)
{
    if (Ignore())
        return;
    // The table holds a staged set once the change commits, and only then: whether it does or
    // not, the current sets (the staged ones now) are read from the table at their next use.
    const auto readAgain = qScopeGuard([&] {
        if (change) {
            FReloadPending = true;
            if (other)
                other->FReloadPending = true;
        }
    });
    try {
        const bool found = FindRecord(recordId);
        TTable &table = GetTable();
        if (found) {
            table.Edit();
        } else {
            table.Append();
            FIdField->SetAsInteger(recordId);
        }
        try {
            SaveToFields(recordId, FFields);
            if (other)
                other->SaveToFields(recordId, other->ValueFields(table));
            if (change)
                change->Post(table);
            else
                table.Post();
        } catch (...) {
            if (table.State() == dsEdit || table.State() == dsInsert)
                table.Cancel();
            throw;
        }
        // The table already holds its own write; only later changes by others need a new read.
        // A staged row is written at the commit: a set read meanwhile is the stored one, so the
        // current sets are read again once the row is there.
        if (!change) {
            FWatch->Settle();
        } else {
            change->AfterCommit([this, other] {
                FReloadPending = true;
                if (!other)
                    return;
                other->FReloadPending = true;
                // The other kind reads the row through a table object of its own.
                if (other->FTable && other->FTable != FTable) {
                    try {
                        other->FTable->Refresh();
                    } catch (const Exception &) {
                        other->CloseTable();
                    }
                }
            });
        }
    } catch (const Exception &error) {
        RethrowWithText(error, QStringLiteral("Can not save validity to table %1 record %2. Reason: %3")
                                   .arg(TablePathText())
                                   .arg(recordId)
                                   .arg(error.Message()));
    }
}

// --- TPosOrConceptValidity ---

void TPosOrConceptValidity::Setup(int mode, const QString &folder, bool defaultValue)
{
    if (folder != FContructorsDbName)
        CloseTable();
    FMode = mode;
    FContructorsDbName = folder;
    FDefaultValue = defaultValue;
    if (FBits) {
        FBits->SetResetValue(defaultValue ? 0xFFFFFFFFu : 0u);
        FBits->Reset();
    }
}

std::unique_ptr<TQBits> TPosOrConceptValidity::CreateBits()
{
    auto bits = TCustomDBValidity::CreateBits();
    bits->SetResetValue(FDefaultValue ? 0xFFFFFFFFu : 0u);
    bits->Reset();
    return bits;
}

QList<TField *> TPosOrConceptValidity::ValueFields(TTable &table) const
{
    QList<TField *> fields;
    int remaining = GetBitsSize();
    for (int n = 0; remaining > 0 && n < 65; ++n) {
        const QString name = n == 0 ? GetFirstValidityFieldName() : GetNumberedValidityFieldName() + QString::number(n);
        TField *field = table.FindField(name);
        if (!field)
            break;
        fields << field;
        remaining -= 4 * field->Size();
    }
    return fields;
}

// --- TValidities ---

TValidities::TValidities() = default;

TValidities::~TValidities()
{
    if (GlobalValidities == this)
        GlobalValidities = nullptr;
}

void TValidities::Register(std::unique_ptr<TPosOrConceptValidity> kind)
{
    kind->SetMode(0);
    kind->SetSize(kind->IsConceptValidity() ? DefaultConceptBitsSize : DefaultBitsSize);
    FValidityList.push_back(std::move(kind));
}

TCustomValidity *TValidities::FindValidity(const QString &className)
{
    for (const auto &kind : FValidityList)
        if (kind->ClassName().compare(className, Qt::CaseInsensitive) == 0)
            return kind.get();
    // Not requested yet: made by its class name, so that a plug-in may name any kind.
    struct TKindMaker {
        const char *ClassName;
        TPosOrConceptValidity &(*Make)(TValidities &);
    };
#define TALLRIC_VALIDITY_MAKER(Name, Base, Table) \
    {"T" #Name, [](TValidities &kinds) -> TPosOrConceptValidity & { return kinds.Name(); }},
    static const TKindMaker makers[] = {TALLRIC_VALIDITY_KINDS(TALLRIC_VALIDITY_MAKER)};
#undef TALLRIC_VALIDITY_MAKER
    for (const TKindMaker &maker : makers)
        if (className.compare(QLatin1String(maker.ClassName), Qt::CaseInsensitive) == 0)
            return &maker.Make(*this);
    return nullptr;
}

TQBits *TValidities::GetValidityBits(const QString &className, int recordId)
{
    TCustomValidity *kind = FindValidity(className);
    return kind ? &kind->GetRecordBits(recordId) : nullptr;
}

void TValidities::SetValidityBits(const QString &className, int recordId, const TQBits &bits)
{
    TCustomValidity *kind = FindValidity(className);
    if (!kind)
        return;
    // The caller may pass the kind's own set, which loading the record would overwrite.
    TQBits copy;
    copy.Assign(bits);
    kind->SetCurrentRecordId(recordId);
    kind->SetRecordBits(recordId, copy);
}

TValidities &Validities()
{
    if (!GlobalValidities)
        GlobalValidities = new TValidities;
    return *GlobalValidities;
}

void FreeValidities()
{
    delete GlobalValidities;
    GlobalValidities = nullptr;
}

void ExtSetValidityBits(const QString &validityName, int recordId, const TQBits &bits)
{
    Validities().SetValidityBits(validityName, recordId, bits);
}

TQBits *ExtGetValidityBits(const QString &validityName, int recordId)
{
    return Validities().GetValidityBits(validityName, recordId);
}
