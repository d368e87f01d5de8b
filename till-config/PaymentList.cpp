/*
 * Holds the rows of PAYMENTS.DBF and PAYGROUP.DBF as objects for lookup by ID, for grid columns
 * and for filtering. Both lists read their table through a read-only table object into a separate
 * vector and touch the held objects after the whole read has succeeded, so a failed read leaves
 * the previous content standing. Methods are merged into the existing objects, while groups are
 * cleared and built again. The shared method list is created on first use and polled by a timer,
 * which reloads when the watcher reports a change. Deleting a method sets a flag in the table
 * through a second table object, then in memory.
 */
#include "till-config/PaymentList.h"

#include "core/Accounts.h"
#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "foundation/DBQUtils.h"
#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "foundation/TableUtils.h"
#include "foundation/Validity.h"
#include "foundation/ValidityEx.h"
#include "foundation/logging.h"
#include "foundation/qDataSources.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

#include <QSet>
#include <QTimer>
#include <cmath>

namespace PaymentListDetail {

// An error of a payment table's content (a layout that cannot be read by position, a missing field).
class EPaymentTableError : public Exception {
public:
    using Exception::Exception;
};

// An explicit folder wins over the configured one, so a list can be built on tables that lie
// elsewhere.
QString DataFolder(const QString &given)
{
    return given.isEmpty() ? DravikSettings().DataPath : given;
}

// Read once per payment object, when its station set is constructed; 0 when there is no position
// validity object.
int HighestStation()
{
    return PosValidity() ? PosValidity()->Size() : 0;
}

// Numbers other than 1 and 2, including 0, give an empty text, not an error.
QString ModeName(int mode)
{
    switch (mode) {
    case 1: return Translate(QStringLiteral("Total"));
    case 2: return Translate(QStringLiteral("Detail"));
    default: return {};
    }
}

// The enum value is the index into the names, so their order must follow TPaymentType.
// LoadFromDataSet turns unknown kinds into ptStandart, which keeps a loaded type inside the array.
QString KindName(TPaymentType type)
{
    static const char *const names[] = {"", "Representation", "Client card", "Staff card", "Own use", "Bonus"};
    return type == ptStandart ? QString() : Translate(QString::fromLatin1(names[type]));
}

// Day number 0 means no date and gives a null variant. NaN and infinity are sorted out first
// because converting them to an integer is undefined. The time of day is dropped: 45000.75 gives
// day 45000.
QVariant DateOrNull(double dayNumber)
{
    if (dayNumber == 0 || !std::isfinite(dayNumber))
        return {};
    return DayNumberToDate(qint64(std::floor(dayNumber)));
}

// Opens a closed table, reads an open one again.
void OpenOrRefresh(TTable &table)
{
    if (table.Active())
        table.Refresh();
    else
        table.Open();
}

// Read by position: every field up to the record ID, the ID where the format puts it.
void CheckPaymentsLayout(TTable &table)
{
    // The count is checked before the ID field is fetched by its position below.
    if (table.FieldCount() < PaymentsRequiredFields)
        throw EPaymentTableError(QStringLiteral("The table has %1 fields; payment methods need at least %2.")
                                     .arg(table.FieldCount())
                                     .arg(PaymentsRequiredFields));
    // A field added or dropped ahead of the ID would shift it, and every value after the gap would
    // be read from the wrong column; the name at this position reveals that. The message counts
    // fields from one, hence the + 1.
    const QString idField = table.Fields(payN_ID).FieldName();
    if (idField.compare(QStringLiteral("ID"), Qt::CaseInsensitive) != 0)
        throw EPaymentTableError(QStringLiteral("Field %1 is %2, not ID: the fields are not in the order of payment methods.")
                                     .arg(payN_ID + 1)
                                     .arg(idField));
}

// Throws at the first name that is missing. The order of the fields does not matter here, as group
// fields are reached by name.
void CheckFields(TTable &table, const QStringList &names)
{
    for (const QString &name : names)
        if (!table.FindField(name))
            throw EPaymentTableError(QStringLiteral("The table has no field %1.").arg(name));
}

// Logs a load failure once, not every second while the table stays as it is.
void ReportLoadFailure(QString &lastError, const QString &text)
{
    // The last text belongs to the calling list, which clears it after a good load, so the same
    // failure is logged again if it returns later.
    if (text != lastError)
        Logger()->Log(text, ltWarning);
    lastError = text;
}

// Returned by reference to the owning pointer, so that Payments() can fill it and FreePayments()
// can empty it.
std::unique_ptr<TPaymentList> &ThePayments()
{
    static std::unique_ptr<TPaymentList> payments;
    return payments;
}

// The group tree: the groups' parents are those of table-backed tree objects.
class TPaymentGroupSource : public TqTreeDataSource {
public:
    using TqTreeDataSource::TqTreeDataSource;
    // An object that is not a table-backed tree object gets an invalid variant as its parent.
    QVariant GetParentKeyValue(int recordHandle) const override
    {
        const auto *group = dynamic_cast<const TqDBTreeObject *>(GetObject(recordHandle));
        return group ? QVariant(group->ParentID()) : QVariant();
    }
};

} // namespace PaymentListDetail

using namespace PaymentListDetail;

// ---- TPaymentInfo ----

TPaymentInfo::TPaymentInfo() : FValidity(std::make_unique<TQBits>(HighestStation())) {}

TPaymentInfo::~TPaymentInfo() = default;

// Reads the current row by field position, so CheckPaymentsLayout must have passed for this table.
// A field added here must be added to Assign too, or methods already in the list keep the old
// value on a reload.
void TPaymentInfo::LoadFromDataSet(TTable &dataSet)
{
    SetID(GetAsInteger(dataSet, payN_ID));
    SetName(GetAsString(dataSet, payC_ABBREV));
    FBayValue = GetAsCurrency(dataSet, payN_BUY_VAL);
    FSaleValue = GetAsCurrency(dataSet, payN_SELL_VAL);
    FRetVal = GetAsInteger(dataSet, payN_RET_VAL);
    FStartModeID = GetAsInteger(dataSet, payN_START);
    FEndModeID = GetAsInteger(dataSet, payN_END);
    FFinAccount = GetAsInteger(dataSet, payN_FIN_ACC);
    FCash = GetAsBoolean(dataSet, payL_CASH);
    FDeleted = GetAsBoolean(dataSet, payL_DELETED);
    const int type = GetAsInteger(dataSet, payN_PAYTYPE);
    // An unknown kind number in the table is treated as the standard kind.
    FPaymentType = type >= ptStandart && type <= ptBonus ? TPaymentType(type) : ptStandart;
    FGroupID = GetAsInteger(dataSet, payN_GROUPID);
    FValidFrom = GetAsDateTime(dataSet, payD_VAILDFROM);
    FValidUntil = GetAsDateTime(dataSet, payD_VALIDUNTIL);
    FCopies = GetAsInteger(dataSet, payN_COPIES);
    FExtraLines = GetAsInteger(dataSet, payN_EXTRALN);
    FPriceLevel = GetAsInteger(dataSet, payPR_LEVEL);
    FEndDiff = GetAsCurrency(dataSet, payN_ENDDIFF);
    FDiffPercent = GetAsBoolean(dataSet, payL_DIFPERC);
    FCreditText = GetAsString(dataSet, payC_INVNOTES);
    // Credit has no field of its own: it follows from the text, and a text of blanks alone does
    // not count. The text itself is kept untrimmed.
    FCredit = !FCreditText.trimmed().isEmpty();
    FDrawerOpen = GetAsBoolean(dataSet, payL_DRWROPN);
    FAllowCorrection = GetAsBoolean(dataSet, payL_CORALLOW);
    FAnnulateOnLocalCoin = GetAsBoolean(dataSet, payL_ANLCCOIN);
    // The stations go by name: a table without N_VALID leaves every station set.
    const TField *valid = dataSet.FindField(QStringLiteral("N_VALID"));
    if (valid)
        FValidity->SetAsHexString(valid->AsString());
    else
        FValidity->Reset();
}

// Merge uses this to bring a listed method up to date without replacing the object, so pointers to
// it stay valid over a reload. The station set is assigned into this object's own set; the two
// objects do not share one.
void TPaymentInfo::Assign(const TPaymentInfo &source)
{
    SetID(source.ID());
    SetName(source.Name());
    FCreditText = source.FCreditText;
    FCredit = source.FCredit;
    FBayValue = source.FBayValue;
    FSaleValue = source.FSaleValue;
    FRetVal = source.FRetVal;
    FStartModeID = source.FStartModeID;
    FEndModeID = source.FEndModeID;
    FCash = source.FCash;
    FDrawerOpen = source.FDrawerOpen;
    FAllowCorrection = source.FAllowCorrection;
    FAnnulateOnLocalCoin = source.FAnnulateOnLocalCoin;
    FDeleted = source.FDeleted;
    FGroupID = source.FGroupID;
    FValidFrom = source.FValidFrom;
    FValidUntil = source.FValidUntil;
    FFinAccount = source.FFinAccount;
    FPaymentType = source.FPaymentType;
    FCopies = source.FCopies;
    FExtraLines = source.FExtraLines;
    FPriceLevel = source.FPriceLevel;
    FEndDiff = source.FEndDiff;
    FDiffPercent = source.FDiffPercent;
    FValidity->Assign(*source.FValidity);
}

// The index is the column number; numbers not handled here go to the base class.
QVariant TPaymentInfo::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case 1: return ID();
    case 2: return Name();
    case 3: return QString();
    case 4: return KindName(FPaymentType);
    case 5: return FCash;
    case 6: {
        // The change method is stored as an ID and looked up in the owning list. The text is empty
        // for ID 0, for an object without an owner and for an ID the list does not hold.
        const TqObject *change = FRetVal != 0 && Owner() ? Owner()->FindKey(FRetVal) : nullptr;
        return change ? change->Name() : QString();
    }
    case 7: return QVariant::fromValue(FBayValue);
    case 8: return QVariant::fromValue(FSaleValue);
    case 9: return FFinAccount != 0 ? Accounts().GetAccountFullName(FFinAccount) : QString();
    case 10: return DateOrNull(FValidFrom);
    case 11: return DateOrNull(FValidUntil);
    case 12: return ModeName(FStartModeID);
    case 13: return ModeName(FEndModeID);
    case 14: return FCopies;
    case 15: return FExtraLines;
    case 16: return FPriceLevel > 0 ? QVariant(PriceLevelName(FPriceLevel)) : QVariant();
    case 17:
        // A difference of zero or less shows as no value. Otherwise the percent flag decides
        // whether the number is followed by a percent sign or stands as a plain amount.
        if (FEndDiff <= Money())
            return {};
        return FEndDiff.ToString(0) + (FDiffPercent ? QStringLiteral("%") : QString());
    case 18: return FDrawerOpen;
    case 19: return FAllowCorrection;
    case 20: return FAnnulateOnLocalCoin;
    default: return TqDBObject::GetValue(valueIndex);
    }
}

// ---- TPaymentList ----

TPaymentList::TPaymentList(bool loadDeleted, const QString &dataPath)
    : TqDBObjectList(ItemClassOf<TPaymentInfo>()), FTable(std::make_unique<TTable>()), FLoadDeleted(loadDeleted)
{
    FTable->SetDatabaseName(DataFolder(dataPath));
    FTable->SetTableName(QStringLiteral("PAYMENTS.DBF"));
    FTable->SetReadOnly(true);
    SetDataSet(FTable.get());
    CreateIndex();
    // The watcher is made once folder and table name are set, and before Load, which calls it
    // first. If that first load fails with an Exception, the list is still constructed, but empty.
    FWatcher = std::make_unique<TDBTableWatcher>(*FTable);
    Load();
}

TPaymentList::~TPaymentList() = default;

// The cast relies on the list holding TPaymentInfo objects. Methods marked deleted are found too,
// so callers must check Deleted() where it matters.
TPaymentInfo *TPaymentList::SeekPayment(int id)
{
    return static_cast<TPaymentInfo *>(FindKey(id));
}

// A function number is PaymentFunctionBase plus the method's ID, for IDs 1 to 999: base + 12 seeks
// method 12, while base + 0 and base + 1000 give null.
TPaymentInfo *TPaymentList::SeekFunction(int functionNumber)
{
    const int id = functionNumber - PaymentFunctionBase;
    return id >= 1 && id < 1000 ? SeekPayment(id) : nullptr;
}

// True means the table was read and merged. False covers both an unchanged table and a failed
// load, so it is no sign of an error by itself.
bool TPaymentList::Refresh(bool hard)
{
    if (!FWatcher->FileFound()) {
        // A table that was not there when last looked for is watched from when it comes.
        FWatcher = std::make_unique<TDBTableWatcher>(*FTable);
        // A file that has just appeared is loaded without asking Changed(), as the new watcher has
        // no earlier state to compare with. A hard refresh goes on to Load even when the file is
        // still absent.
        if (!FWatcher->FileFound() && !hard)
            return false;
    } else if (!hard && !FWatcher->Changed()) {
        return false;
    }
    return Load();
}

bool TPaymentList::Load()
{
    // Taken before reading: a write while the table is read shows at the next look.
    FWatcher->Update();
    // ReadTable finishes before Merge starts, so an error while reading leaves the methods and the
    // local currency as they were. Exceptions of other types pass to the caller.
    try {
        Merge(ReadTable());
    } catch (const Exception &error) {
        ReportLoadFailure(FLastError, CanNotText(QStringLiteral("read payment methods from %1").arg(FTable->FullPath()),
                                                 error.Message()));
        return false;
    }
    FLastError.clear();
    return true;
}

std::vector<std::unique_ptr<TPaymentInfo>> TPaymentList::ReadTable()
{
    TTable &table = *FTable;
    TCloseAgain closeAgain(table);
    OpenOrRefresh(table);
    CheckPaymentsLayout(table);
    std::vector<std::unique_ptr<TPaymentInfo>> rows;
    for (table.First(); !table.Eof(); table.Next()) {
        // Without FLoadDeleted a flagged row is not read at all, so Merge sees it as having left
        // the table and removes its object.
        if (!FLoadDeleted && GetAsBoolean(table, payL_DELETED))
            continue;
        // Made by the list, so the row knows its owner (the change method's name is looked up there).
        std::unique_ptr<TPaymentInfo> row(static_cast<TPaymentInfo *>(CreateItem().release()));
        row->LoadFromDataSet(table);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Matches by ID. With 1, 2 and 3 in the list and rows 2 and 4 read, 2 is updated in place, 4 is
// added, and 1 and 3 are marked deleted or removed, depending on FLoadDeleted.
void TPaymentList::Merge(std::vector<std::unique_ptr<TPaymentInfo>> rows)
{
    BeginUpdate();
    // Ends the update from a destructor, so the list does not stay locked in updating when
    // something below throws.
    struct TEndUpdate {
        TqObjectList &List;
        ~TEndUpdate() { List.EndUpdate(); }
    } endUpdate{*this};

    QSet<int> read;
    for (auto &row : rows) {
        const int id = row->ID();
        if (read.contains(id)) {
            Logger()->Log(QStringLiteral("%1: payment method %2 is in the table twice; the first row counts")
                              .arg(FTable->TableName())
                              .arg(id),
                          ltWarning);
            continue;
        }
        read.insert(id);
        // Assign copies the deleted flag as well, so a method marked deleted because its row was
        // gone comes back when the row does.
        if (TPaymentInfo *kept = SeekPayment(id))
            kept->Assign(*row);
        else
            Add(std::move(row));
    }
    // Methods that left the table: marked deleted where deleted ones are kept, removed elsewhere.
    for (int i = Count() - 1; i >= 0; --i) {
        // Running from the end keeps the indices still to be visited right when an item is
        // removed.
        auto *method = static_cast<TPaymentInfo *>(Items(i));
        if (read.contains(method->ID()))
            continue;
        // The base class version is named explicitly because this class's own DeleteObject writes
        // to the table instead of removing the object.
        if (FLoadDeleted)
            method->FDeleted = true;
        else
            TqObjectList::DeleteObject(method);
    }
    // Looked up after every merge, since the object it pointed to may just have been removed. Null
    // when no method has the configured ID.
    FLocalCurrency = SeekPayment(DravikSettings().LocalCurrencyID);
}

// Zero or less stops the polling. The timer is made once; a later call restarts it with the new
// interval. The callback may capture this because the list owns the timer.
void TPaymentList::SetWatchInterval(int ms)
{
    if (ms <= 0) {
        FWatchTimer.reset();
        return;
    }
    if (!FWatchTimer) {
        FWatchTimer = std::make_unique<QTimer>();
        FWatchTimer->callOnTimeout([this] {
            // Qt does not support exceptions leaving a slot into the event loop, so they end here
            // in the log and the next tick tries again.
            try {
                Refresh(false);
            } catch (const std::exception &error) {
                Logger()->Log(QString::fromUtf8(error.what()), ltWarning);
            }
        });
    }
    FWatchTimer->start(ms);
}

int TPaymentList::WatchInterval() const
{
    return FWatchTimer ? FWatchTimer->interval() : 0;
}

// Methods marked deleted do not count, so a group holding nothing else is empty. The answer comes
// from the loaded objects, not from a fresh look at the table.
bool TPaymentList::EmptyGroup(int groupID) const
{
    for (int i = 0; i < Count(); ++i) {
        const auto *method = static_cast<const TPaymentInfo *>(Items(i));
        if (!method->Deleted() && method->GroupID() == groupID)
            return false;
    }
    return true;
}

// Flags the row instead of removing it, and leaves the object in the list. A list that skips
// deleted rows drops it at its next load. Null and objects of other types are ignored; table
// errors go to the caller.
void TPaymentList::DeleteObject(TqObject *object)
{
    auto *method = dynamic_cast<TPaymentInfo *>(object);
    if (!method)
        return;
    // A second table object: the list's own is read-only and closed between loads.
    TTable table;
    table.SetDatabaseName(FTable->DatabaseName());
    table.SetTableName(FTable->TableName());
    table.Open();
    CheckPaymentsLayout(table);
    TField *deleted = table.FindField(QStringLiteral("L_DELETED"));
    if (!deleted)
        throw EPaymentTableError(QStringLiteral("The table has no field L_DELETED."));
    // When the row is no longer there, nothing is written and the object stays unmarked; the next
    // load deals with it.
    if (!table.Locate(KeyFieldName(), {method->ID()}))
        return;
    table.Edit();
    try {
        deleted->SetAsBoolean(true);
        table.Post();
    } catch (...) {
        // Ends the edit that was begun before passing the error on.
        table.Cancel();
        throw;
    }
    // Set after Post has succeeded, so a failed write does not leave a method that looks deleted
    // in memory alone.
    method->FDeleted = true;
    DataChanged(method);
}

// The first call builds the list, deleted methods included, and starts a look at the table every
// 1000 ms. The reference is valid until FreePayments().
TPaymentList &Payments()
{
    std::unique_ptr<TPaymentList> &payments = ThePayments();
    if (!payments) {
        payments = std::make_unique<TPaymentList>(true);
        payments->SetWatchInterval(1000);
    }
    return *payments;
}

// Destroys the list with its methods and timer, so pointers obtained from it become invalid. A
// later Payments() call builds a new one.
void FreePayments()
{
    ThePayments().reset();
}

// ---- TPaymentGroup ----

void TPaymentGroup::LoadFromDataSet(TTable &dataSet)
{
    // ID and C_ABBREV must exist, which Load checks beforehand. The parent and business unit
    // fields are optional: without them a group is a top group and has no units.
    SetID(dataSet.FieldByName(QStringLiteral("ID")).AsInteger());
    SetName(dataSet.FieldByName(QStringLiteral("C_ABBREV")).AsString());
    const TField *parent = dataSet.FindField(QStringLiteral("N_PARENT"));
    const int parentID = parent ? parent->AsInteger() : 0;
    // Top groups hang under the root, beside "COMMON".
    SetParentID(parentID == 0 ? PAYMENT_GROUPS_ROOT : parentID);
    const TField *business = dataSet.FindField(QStringLiteral("N_BUSINESS"));
    BusinessUnits = business ? business->AsString().trimmed() : QString();
}

// ---- TPaymentGroupList ----

TPaymentGroupList::TPaymentGroupList(const QString &dataPath)
    : TqDBObjectList(ItemClassOf<TPaymentGroup>()), FTable(std::make_unique<TTable>()),
      FDataSource(std::make_unique<TPaymentGroupSource>())
{
    FTable->SetDatabaseName(DataFolder(dataPath));
    FTable->SetTableName(QStringLiteral("PAYGROUP.DBF"));
    FTable->SetReadOnly(true);
    SetDataSet(FTable.get());
    CreateIndex();
    // Added before the load so that the root and "COMMON" are there even when the table cannot be
    // read.
    AddFixedGroups();
    FDataSource->SetObjectList(this);
    FDataSource->SetColumns({{.Tag = 2, .Caption = Translate(QStringLiteral("Groups"))}});
    Load();
}

TPaymentGroupList::~TPaymentGroupList()
{
    FDataSource.reset();   // before the groups it shows
}

void TPaymentGroupList::AddFixedGroups()
{
    auto root = std::make_unique<TPaymentGroup>();
    root->SetID(PAYMENT_GROUPS_ROOT);
    root->SetName(Translate(QStringLiteral("Groups")));
    // Load accepts only IDs above 0, so no group from the table can become the parent of the root.
    root->SetParentID(-2);
    Add(std::move(root));
    auto common = std::make_unique<TPaymentGroup>();
    common->SetID(PAYMENT_GROUP_COMMON);
    common->SetName(Translate(QStringLiteral("COMMON")));
    common->SetParentID(PAYMENT_GROUPS_ROOT);
    Add(std::move(common));
}

// A successful load replaces every group object, so pointers to groups must not be kept across it;
// look them up again by ID. On failure the old groups stay.
bool TPaymentGroupList::Load()
{
    std::vector<std::unique_ptr<TPaymentGroup>> groups;
    bool hasBusinessUnits = false;
    try {
        TTable &table = *FTable;
        TCloseAgain closeAgain(table);
        OpenOrRefresh(table);
        CheckFields(table, {QStringLiteral("ID"), QStringLiteral("C_ABBREV")});
        hasBusinessUnits = table.FindField(QStringLiteral("N_BUSINESS")) != nullptr;
        const TField *deleted = table.FindField(QStringLiteral("L_DELETED"));
        for (table.First(); !table.Eof(); table.Next()) {
            if (deleted && deleted->AsBoolean())
                continue;
            auto group = std::make_unique<TPaymentGroup>();
            group->LoadFromDataSet(table);
            if (group->ID() > 0)   // the root and "COMMON" have no row
                groups.push_back(std::move(group));
        }
    } catch (const Exception &error) {
        ReportLoadFailure(FLastError, CanNotText(QStringLiteral("read payment groups from %1").arg(FTable->FullPath()),
                                                 error.Message()));
        return false;
    }
    FLastError.clear();
    // Taken over together with the groups, so that after a failed read the flag still fits the
    // groups held.
    FHasBusinessUnits = hasBusinessUnits;
    BeginUpdate();
    // Clearing takes the fixed groups along, so they are added again ahead of the rows. Of several
    // rows with the same ID the first is kept and the others are dropped without a log entry.
    Clear();
    AddFixedGroups();
    for (auto &group : groups)
        if (!FindKey(group->ID()))
            Add(std::move(group));
    EndUpdate();
    return true;
}

// ---- TPaymentFilter ----

bool TPaymentFilter::Accept(TqObject *object)
{
    if (!TCustomDataFilter::Accept(object))
        return false;
    // A negative group switches the group condition off. 0 is a real condition: it lets through
    // the methods whose group ID is 0.
    if (GroupID < 0)
        return true;
    // Once a group is set, an object that is not a payment method is refused.
    auto *method = dynamic_cast<TPaymentInfo *>(object);
    return method && method->GroupID() == GroupID;
}

TCustomValidity &TPaymentFilter::GetValidity()
{
    return Validities().PaymentValidity();
}

// An object that is not a payment method counts as not deleted.
bool TPaymentFilter::GetObjectDeleted(TqObject *object)
{
    auto *method = dynamic_cast<TPaymentInfo *>(object);
    return method && method->Deleted();
}
