/*
 * Maps client rows of a database table onto TClient objects and back, and keeps lists of such
 * clients. A load runs through TClientList, which sets up a TClientLoad in BeforeLoad for the rows
 * to share and drops it when the load ends; TClient::LoadFromDataSet then reads its row by field
 * position. Sales terms are left out of that pass: the getters fetch them through SalesTerms when
 * first asked, so a list's table must still be reachable then. SaveToDataSet writes back what
 * differs, using the same positions as the load. Properties can be read by name or by column
 * number, and selections of clients are stored as files of plain IDs.
 */
#include "clients/Client.h"

#include "clients/ClientTables.h"
#include "core/DravikData.h"
#include "foundation/BlockPool.h"
#include "foundation/DBQUtils.h"
#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "platform/os/WinPath.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QSaveFile>
#include <cmath>
#include <cstddef>
#include <functional>

namespace ClientDetail {

// A field by position; a table with fewer fields reads as 0, empty or false there.
TField *At(TTable &table, int pos)
{
    // The pointer refers to the table's own field, so it shows whichever row the table stands on
    // at the time it is read.
    return pos >= 0 && pos < table.FieldCount() ? &table.Fields(pos) : nullptr;
}

int IntAt(TTable &table, int pos)
{
    const TField *field = At(table, pos);
    return field ? field->AsInteger() : 0;
}

QString TextAt(TTable &table, int pos)
{
    const TField *field = At(table, pos);
    return field ? field->AsString() : QString();
}

} // namespace ClientDetail

// The state of a client list's load. A hundred thousand clients carry a few thousand first
// names, surnames, places and post codes: each distinct text is kept once and shared (the
// clients' copies are the same value), instead of one allocation a client and field.
class TClientLoad {
public:
    // The field is looked up by name once for the load instead of once a row. A table without it
    // gives null, which LoadFromDataSet reads as not deleted.
    explicit TClientLoad(TTable &dataSet) : FDeleted(dataSet.FindField(QStringLiteral("L_DELETED"))) {}

    const TField *DeletedField() const { return FDeleted; }

    // Reads the field into the scratch buffer and looks that up in the set, so a text seen before
    // costs no new allocation. If two rows hold "Gent", the second gets the QString stored for the
    // first, and both share one buffer.
    QString SharedText(TTable &table, int pos)
    {
        const TField *field = ClientDetail::At(table, pos);
        if (!field)
            return {};
        field->ReadString(FScratch);
        if (FScratch.isEmpty())
            return field->AsString();   // as the field gives it, null or empty
        if (const auto known = FTexts.constFind(FScratch); known != FTexts.cend())
            return *known;
        // A copy of its own length: the scratch buffer is reused for the next field.
        const QString text(FScratch.constData(), FScratch.size());
        // Both the set and the caller hold the text by reference count, so it outlives this object
        // for as long as a client uses it.
        FTexts.insert(text);
        return text;
    }

private:
    const TField *FDeleted;
    QSet<QString> FTexts;
    QString FScratch;
};

namespace ClientDetail {

bool BoolAt(TTable &table, int pos)
{
    const TField *field = At(table, pos);
    return field && field->AsBoolean();
}

Money MoneyAt(TTable &table, int pos)
{
    const TField *field = At(table, pos);
    // Raw units go straight into Money, without a detour through a floating-point number that
    // could change the amount.
    return field ? Money::FromRaw(field->AsCurrencyRaw()) : Money();
}

// A date that does not read is none.
double DateAt(TTable &table, int pos)
{
    const TField *field = At(table, pos);
    // 0 stands for "no date" throughout TClient: DateValue turns it into an empty QVariant and
    // PutDate clears the field for it.
    if (!field || field->IsNull())
        return 0;
    try {
        return field->AsDateTime();
    } catch (const Exception &) {
        return 0;
    }
}

// Writes change only what differs, so a value the other program stored in its own form (a yes
// of 5, trailing blanks) stays as it was when the client did not change it.
void PutText(TTable &table, int pos, const QString &value)
{
    if (TField *field = At(table, pos); field && field->AsString() != value) {
        // An empty text clears the field instead of storing a text of length 0.
        if (value.isEmpty())
            field->Clear();
        else
            field->SetAsString(value);
    }
}

void PutInt(TTable &table, int pos, qint64 value)
{
    // A null field counts as already holding 0: a value of 0 leaves it null, a value of 3 is
    // stored.
    if (TField *field = At(table, pos); field && (field->IsNull() ? value != 0 : field->AsLargeInt() != value))
        field->SetAsInteger(value);
}

void PutYes(TTable &table, int pos, bool value)
{
    if (TField *field = At(table, pos); field && (field->AsInteger() != 0) != value)
        field->SetAsInteger(value ? 1 : 0);
}

void PutBool(TTable &table, int pos, bool value)
{
    if (TField *field = At(table, pos); field && field->AsBoolean() != value)
        field->SetAsBoolean(value);
}

void PutMoney(TTable &table, int pos, Money value)
{
    // The raw amounts are compared, so the smallest difference that Money can hold is still
    // written.
    if (TField *field = At(table, pos); field && field->AsCurrencyRaw() != value.Raw())
        field->SetAsCurrencyRaw(value.Raw());
}

void PutDate(TTable &table, int pos, double dayNumber)
{
    TField *field = At(table, pos);
    // A stored date that is null or does not read compares as 0, so a client without that date
    // leaves the field untouched instead of clearing it.
    if (!field || DateAt(table, pos) == dayNumber)
        return;
    if (dayNumber > 0)
        field->SetAsDateTime(dayNumber);
    else
        field->Clear();
}

QVariant DateValue(double dayNumber)
{
    // The conversion to qint64 drops the time of day. A day number of 0 or less gives an invalid
    // QVariant, which shows as blank instead of as a date far in the past.
    return dayNumber > 0 ? QVariant(DayNumberToDate(qint64(dayNumber))) : QVariant();
}

int CompareText(const QString &a, const QString &b)
{
    // Both sides are lowered first, so case does not affect the order, while accented letters
    // still sort by the user's locale.
    return QString::localeAwareCompare(a.toLower(), b.toLower());
}

int CompareDays(double a, double b)
{
    // The sign gives the order: 45000 against 44998 gives 2. A missing date, being 0, comes before
    // a day number of 1 or more.
    return int(std::lround(a - b));
}

QString DigitsOf(const QString &text)
{
    QString digits;
    // Keeps ASCII digits alone, so the way a number is written does not count: "+32 470-12" and
    // "32470 12" both become "3247012".
    for (QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}

bool SameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

using TPropertyReader = std::function<QVariant(const TClient &)>;

// The readers by lower-case name, and the names in declaration order.
struct TClientPropertyTable {
    QHash<QString, TPropertyReader> Readers;
    QStringList Names;
};

const TClientPropertyTable &ClientProperties()
{
    // Built on the first call and constant afterwards, so references to it stay valid and later
    // calls just return it.
    static const TClientPropertyTable properties = [] {
        TClientPropertyTable p;
        const auto add = [&p](const char *name, TPropertyReader reader) {
            // The name is appended first because the key on the next line is made from
            // p.Names.last(). Lookups must lower the name in the same way, as GetPropertyValue
            // does.
            p.Names << QString::fromLatin1(name);
            p.Readers.insert(p.Names.last().toLower(), std::move(reader));
        };
        add("FullName", [](const TClient &c) { return QVariant(c.GetFullName()); });
        add("ClientID", [](const TClient &c) { return QVariant(c.ID()); });
        add("ClientName", [](const TClient &c) { return QVariant(c.ClientName()); });
        add("FirstName", [](const TClient &c) { return QVariant(c.FFirstName); });
        add("ClientKind", [](const TClient &c) { return QVariant(c.GetClientKind()); });
        add("Birthdate", [](const TClient &c) { return DateValue(c.FBirthdate); });
        add("Place", [](const TClient &c) { return QVariant(c.FPlace); });
        add("PostCode", [](const TClient &c) { return QVariant(c.FPostCode); });
        add("Country", [](const TClient &c) { return QVariant(c.FCountry); });
        add("Nationality", [](const TClient &c) { return QVariant(c.FNationality); });
        add("Language", [](const TClient &c) { return QVariant(c.FLanguage); });
        add("GSM", [](const TClient &c) { return QVariant(c.FGSM); });
        add("EMail", [](const TClient &c) { return QVariant(c.FEMail); });
        add("GroupName", [](const TClient &c) { return QVariant(c.FGroupName); });
        add("MailingType", [](const TClient &c) { return QVariant(c.FMailingType); });
        add("ValidUntil", [](const TClient &c) { return DateValue(c.FValidUntil); });
        add("Blocked", [](const TClient &c) { return QVariant(c.GetBlocked()); });
        add("Stopped", [](const TClient &c) { return QVariant(c.GetStopped()); });
        add("Watched", [](const TClient &c) { return QVariant(c.GetWatched()); });
        add("BadPhoto", [](const TClient &c) { return QVariant(c.GetBadPhoto()); });
        add("BadDocument", [](const TClient &c) { return QVariant(c.GetBadDocument()); });
        add("SeeManager", [](const TClient &c) { return QVariant(c.GetSeeManager()); });
        add("SendMail", [](const TClient &c) { return QVariant(c.FSendMail); });
        add("SendSMS", [](const TClient &c) { return QVariant(c.FSendSMS); });
        add("SendEMail", [](const TClient &c) { return QVariant(c.FSendEMail); });
        add("HasRemarks", [](const TClient &c) { return QVariant(c.FHasRemarks); });
        add("FirstVisit", [](const TClient &c) { return DateValue(c.FFirstVisit); });
        add("LastVisit", [](const TClient &c) { return DateValue(c.FLastVisit); });
        add("VisitCount", [](const TClient &c) { return QVariant(c.FVisitCount); });
        // Money is not a type QVariant has a constructor for, so it is wrapped with fromValue; a
        // reader gets it back with value<Money>().
        add("MoneyCredit", [](const TClient &c) { return QVariant::fromValue(c.FMoneyCredit); });
        add("BonusAmount", [](const TClient &c) { return QVariant(c.FBonusAmount); });
        add("VisitsInRange", [](const TClient &c) { return QVariant(c.FVisitsInRange); });
        add("Address", [](const TClient &c) { return QVariant(c.FAddress); });
        add("MidName", [](const TClient &c) { return QVariant(c.FMidName); });
        add("CardId", [](const TClient &c) { return QVariant(c.FCardId); });
        // From here to DeliveryCountry the readers go through SalesTerms, so reading one of them
        // may open the list's table and move its current row.
        add("CreditDays", [](const TClient &c) { return QVariant(c.GetCreditDays()); });
        add("NormalPriceLevel", [](const TClient &c) { return QVariant(c.GetNormalPriceLevel()); });
        add("SpecialPriceLevel", [](const TClient &c) { return QVariant(c.GetSpecialPriceLevel()); });
        add("Discount", [](const TClient &c) { return QVariant::fromValue(c.GetDiscount()); });
        add("FreeDeliveryLimit", [](const TClient &c) { return QVariant::fromValue(c.GetFreeDeliveryLimit()); });
        add("BackorderEnabled", [](const TClient &c) { return QVariant(c.GetBackorderEnabled()); });
        add("VATNumber", [](const TClient &c) { return QVariant(c.GetVatNumber()); });
        add("DeliveryAddress", [](const TClient &c) { return QVariant(c.GetDeliveryAddress()); });
        add("DeliveryPostal", [](const TClient &c) { return QVariant(c.GetDeliveryPostal()); });
        add("DeliveryPlace", [](const TClient &c) { return QVariant(c.GetDeliveryPlace()); });
        add("DeliveryCountry", [](const TClient &c) { return QVariant(c.GetDeliveryCountry()); });
        add("SortedFullName", [](const TClient &c) { return QVariant(c.GetSortedFullName()); });
        add("VatInclude", [](const TClient &c) { return QVariant(c.GetVatInclude()); });
        add("IsDeleted", [](const TClient &c) { return QVariant(c.FIsDeleted); });
        return p;
    }();
    return properties;
}

static_assert(alignof(TClient) <= alignof(std::max_align_t), "pool slots are aligned for max_align_t");

// Never destroyed: clients may outlive every other static at exit.
TBlockPool &ClientPool()
{
    static TBlockPool *pool = new TBlockPool(sizeof(TClient), 256);
    return *pool;
}

// The address sanitizer watches each object only when it has an allocation of its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool PoolClients = false;
#else
constexpr bool PoolClients = true;
#endif

} // namespace ClientDetail

using namespace ClientDetail;

// ---- TClient ----

TClient::TClient() = default;
TClient::~TClient() = default;

void *TClient::operator new(std::size_t size)
{
    // A class derived from TClient with a larger size does not fit the pool's slots and goes to
    // the global allocator.
    if (PoolClients && size == sizeof(TClient))
        return ClientPool().Allocate();
    return ::operator new(size);
}

void TClient::operator delete(void *object, std::size_t size)
{
    // This test must stay the same as the one in operator new: a block has to go back to the
    // allocator it came from, or it corrupts the other one's heap.
    if (PoolClients && size == sizeof(TClient))
        ClientPool().Free(object);
    else
        ::operator delete(object);
}

QString TClient::GetClientKind() const
{
    // FSex holds 1 for a man and anything above 1 for an organisation. Other values, including the
    // 0 that a missing field reads as, show as Female.
    if (FSex > 1)
        return Translate(QStringLiteral("Organisation"));
    return FSex == 1 ? Translate(QStringLiteral("Male")) : Translate(QStringLiteral("Female"));
}

QString TClient::GetFullName() const
{
    if (IsOrganisation())
        return ClientName();
    // The middle name brings its own space, so leaving it out gives no double one: "Jan", "van",
    // "Dam" become "Jan van Dam", and without the middle name "Jan Dam". An organisation has just
    // its ClientName.
    QString name = FFirstName;
    if (!FMidName.isEmpty())
        name += u' ' + FMidName;
    return name + u' ' + ClientName();
}

QString TClient::GetSortedFullName() const
{
    // Surname first, with the middle name left out: "Dam Jan" for Jan van Dam.
    return IsOrganisation() ? ClientName() : ClientName() + u' ' + FFirstName;
}

bool TClient::GetVatInclude() const
{
    // True for a person in any case; for an organisation it depends on a nationality ID other than
    // 0.
    return !IsOrganisation() || FNationalityID != 0;
}

// Returns the client's sales terms, reading them from the list's table on first use. The result is
// null when they are not wanted or could not be read, so the getters below each have a fallback.
// The client owns the object: the pointer ends with the next LoadFromDataSet or Assign.
const TClientRetailData *TClient::SalesTerms() const
{
    if (auto *list = dynamic_cast<TClientList *>(Owner())) {
        // Called on each request, also when the terms are already here, and before the read, so
        // the handler can still prepare for it.
        if (list->OnSalesTermsWanted)
            list->OnSalesTermsWanted();
        // The flag is set by LoadSalesTerms, so a row that was not found is looked for again at
        // the next request. The cast is needed because a getter on a const client fills in its
        // terms here.
        if (!FRetailRead)
            list->ReadSalesTerms(const_cast<TClient &>(*this));
    }
    return FRetailData.get();
}

// Without terms the getters answer as for an ordinary client: no credit days, price level 1, no
// discount, no free delivery limit, no back orders and no VAT number.
int TClient::GetCreditDays() const { const auto *t = SalesTerms(); return t ? t->CreditDays : 0; }
int TClient::GetNormalPriceLevel() const { const auto *t = SalesTerms(); return t ? t->NormalPriceLevel : 1; }
int TClient::GetSpecialPriceLevel() const { const auto *t = SalesTerms(); return t ? t->SpecialPriceLevel : 1; }
Money TClient::GetDiscount() const { const auto *t = SalesTerms(); return t ? t->Discount : Money(); }
Money TClient::GetFreeDeliveryLimit() const { const auto *t = SalesTerms(); return t ? t->FreeDeliveryLimit : Money(); }
bool TClient::GetBackorderEnabled() const { const auto *t = SalesTerms(); return t && t->BackorderEnabled; }
QString TClient::GetVatNumber() const { const auto *t = SalesTerms(); return t ? t->VatNumber : QString(); }
// Without terms a delivery goes to the client's own address, the same rule LoadSalesTerms applies
// to a row with a blank delivery address.
QString TClient::GetDeliveryAddress() const { const auto *t = SalesTerms(); return t ? t->DeliveryAddress : FAddress; }
QString TClient::GetDeliveryPostal() const { const auto *t = SalesTerms(); return t ? t->DeliveryPostal : FPostCode; }
QString TClient::GetDeliveryPlace() const { const auto *t = SalesTerms(); return t ? t->DeliveryPlace : FPlace; }
QString TClient::GetDeliveryCountry() const { const auto *t = SalesTerms(); return t ? t->DeliveryCountry : FCountry; }

// The column numbers are shared with Compare, so a change to one switch needs the same change in
// the other. Column n is also the name at position n + 1 of ClientPropertyNames, which starts with
// FullName at 0: column 4 is Birthdate, at position 5.
QVariant TClient::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case 0: return ID();
    case 1: return ClientName();
    case 2: return FFirstName;
    case 3: return GetClientKind();
    case 4: return DateValue(FBirthdate);
    case 5: return FPlace;
    case 6: return FPostCode;
    case 7: return FCountry;
    case 8: return FNationality;
    case 9: return FLanguage;
    case 10: return FGSM;
    case 11: return FEMail;
    case 12: return FGroupName;
    case 13: return FMailingType;
    case 14: return DateValue(FValidUntil);
    case 15: return GetBlocked();
    case 16: return GetStopped();
    case 17: return GetWatched();
    case 18: return GetBadPhoto();
    case 19: return GetBadDocument();
    case 20: return GetSeeManager();
    case 21: return FSendMail;
    case 22: return FSendSMS;
    case 23: return FSendEMail;
    case 24: return FHasRemarks;
    case 25: return DateValue(FFirstVisit);
    case 26: return DateValue(FLastVisit);
    case 27: return FVisitCount;
    case 28: return QVariant::fromValue(FMoneyCredit);
    case 29: return FBonusAmount;
    case 30: return FVisitsInRange;
    case 31: return FAddress;
    case 32: return FMidName;
    case 33: return FCardId;
    default: return {};
    }
}

int TClient::Compare(const TqObject &other, int valueIndex) const
{
    const auto *that = dynamic_cast<const TClient *>(&other);
    // An object of another class counts as equal, so it has no order relative to clients.
    if (!that)
        return 0;
    const auto flag = [](bool a, bool b) { return int(a) - int(b); };
    switch (valueIndex) {
    // Compared instead of subtracted, because the difference of two ints far apart overflows.
    case 0: return ID() < that->ID() ? -1 : ID() > that->ID() ? 1 : 0;
    case 1: return CompareText(ClientName(), that->ClientName());
    case 2: return CompareText(FFirstName, that->FFirstName);
    // Sorts by the stored number, so women come before men and men before organisations, whatever
    // the translated words are.
    case 3: return FSex - that->FSex;
    case 4: return CompareDays(FBirthdate, that->FBirthdate);
    case 5: return CompareText(FPlace, that->FPlace);
    case 6: return CompareText(FPostCode, that->FPostCode);
    case 7: return CompareText(FCountry, that->FCountry);
    case 8: return CompareText(FNationality, that->FNationality);
    case 9: return CompareText(FLanguage, that->FLanguage);
    case 10: return CompareText(FGSM, that->FGSM);
    case 11: return CompareText(FEMail, that->FEMail);
    case 12: return CompareText(FGroupName, that->FGroupName);
    case 13: return CompareText(FMailingType, that->FMailingType);
    case 14: return CompareDays(FValidUntil, that->FValidUntil);
    // The yes/no columns go through GetValue, so what counts as yes is decided in one place; false
    // sorts before true.
    case 15: case 16: case 17: case 18: case 19: case 20: case 21: case 22: case 23: case 24:
        return flag(GetValue(valueIndex).toBool(), that->GetValue(valueIndex).toBool());
    case 25: return CompareDays(FFirstVisit, that->FFirstVisit);
    case 26: return CompareDays(FLastVisit, that->FLastVisit);
    case 27: return FVisitCount - that->FVisitCount;
    case 28: return int((FMoneyCredit - that->FMoneyCredit).Round(0).Raw() / Money::Scale);
    // The difference is brought back to whole units to fit the int result, so 10.30 and 10.00
    // compare as equal.
    case 29: return FBonusAmount - that->FBonusAmount;
    case 30: return FVisitsInRange - that->FVisitsInRange;
    case 31: return CompareText(FAddress, that->FAddress);
    case 32: return CompareText(FMidName, that->FMidName);
    case 33: return CompareText(FCardId, that->FCardId);
    default: return 0;
    }
}

QVariant TClient::GetPropertyValue(const QString &propName) const
{
    const auto &properties = ClientProperties().Readers;
    // The built-in names win over table fields of the same name, and their case does not matter.
    if (const auto found = properties.constFind(propName.toLower()); found != properties.cend())
        return (*found)(*this);
    auto *owner = dynamic_cast<TqDBObjectList *>(Owner());
    if (!owner)
        return {};
    try {
        // Any other name is tried as a field of the list's table. A name the table does not know,
        // or a failing read, ends as an invalid QVariant instead of an exception.
        return owner->GetFieldValue(const_cast<TClient *>(this), propName);
    } catch (const Exception &) {
        return {};
    }
}

bool TClient::SetPropertyValue(const QString &propName, const QVariant &value)
{
    // IsDeleted is the one property that can be set by name. It changes the object alone; the
    // table gets it with the next SaveToDataSet.
    if (propName.compare(QStringLiteral("IsDeleted"), Qt::CaseInsensitive) != 0)
        return false;
    FIsDeleted = value.toBool();
    return true;
}

// Each bit of mask asks for one more field to agree: 1 surname, 2 middle name, 4 first name, 8
// birth date, 16 place, 32 post code, 64 e-mail, 128 GSM. A mask of 13 (1 + 4 + 8) compares
// surname, first name and birth date. A mask of 0 asks for nothing and gives true.
bool TClient::Same(const TClient &other, int mask) const
{
    if ((mask & 1) && !SameText(ClientName(), other.ClientName()))
        return false;
    if ((mask & 2) && !SameText(FMidName, other.FMidName))
        return false;
    if ((mask & 4) && !SameText(FFirstName, other.FFirstName))
        return false;
    // The whole part alone is compared, so a time of day stored with one of the dates makes no
    // difference.
    if ((mask & 8) && std::floor(FBirthdate) != std::floor(other.FBirthdate))
        return false;
    if ((mask & 16) && !SameText(FPlace, other.FPlace))
        return false;
    if ((mask & 32) && DigitsOf(FPostCode) != DigitsOf(other.FPostCode))
        return false;
    if ((mask & 64) && !SameText(FEMail, other.FEMail))
        return false;
    if ((mask & 128) && DigitsOf(FGSM) != DigitsOf(other.FGSM))
        return false;
    return true;
}

// Copies field by field and leaves the owner as it is. A field added to TClient has to be added
// here too, or the copies made by TClientList::AddCopy lack it.
void TClient::Assign(const TClient &source)
{
    SetID(source.ID());
    SetName(source.Name());
    FIsDeleted = source.FIsDeleted;
    FMidName = source.FMidName;
    FFirstName = source.FFirstName;
    FBirthdate = source.FBirthdate;
    FAddress = source.FAddress;
    FPlace = source.FPlace;
    FPostCode = source.FPostCode;
    FGSM = source.FGSM;
    FEMail = source.FEMail;
    FSex = source.FSex;
    FCountryID = source.FCountryID;
    FCountry = source.FCountry;
    FNationalityID = source.FNationalityID;
    FNationality = source.FNationality;
    FLanguageID = source.FLanguageID;
    FLanguage = source.FLanguage;
    FGroupID = source.FGroupID;
    FGroupName = source.FGroupName;
    FMailingID = source.FMailingID;
    FMailingType = source.FMailingType;
    IntValue = source.IntValue;
    StrValue = source.StrValue;
    bMail = source.bMail;
    FValidUntil = source.FValidUntil;
    FBitState = source.FBitState;
    FSendMail = source.FSendMail;
    FSendSMS = source.FSendSMS;
    FSendEMail = source.FSendEMail;
    FHasRemarks = source.FHasRemarks;
    FVisitsInRange = source.FVisitsInRange;
    FFirstVisit = source.FFirstVisit;
    FLastVisit = source.FLastVisit;
    FVisitCount = source.FVisitCount;
    FMoneyCredit = source.FMoneyCredit;
    FBonusAmount = source.FBonusAmount;
    FCardId = source.FCardId;
    FRecNo = source.FRecNo;
    // The copy's list need not reach the source's table: the terms are read now, where they can be.
    const TClientRetailData *terms = source.SalesTerms();
    // The copy gets terms of its own, so changing them on one client does not change the other.
    FRetailData = terms ? std::make_unique<TClientRetailData>(*terms) : nullptr;
    // Set even when the source had no terms, so that the copy's getters do not look for them in
    // its own list's table.
    FRetailRead = true;
}

bool TClient::WantsRetailData() const
{
    // A list decides for its clients; the program-wide setting counts for a client without one,
    // and is taken as off while there is no DravikData.
    if (const auto *list = dynamic_cast<const TClientList *>(Owner()))
        return list->WithRetailData;
    const TDravikData *data = DravikData();
    return data && data->ClientRetailData;
}

void TClient::LoadFromDataSet(TTable &dataSet)
{
    const auto *list = dynamic_cast<const TClientList *>(Owner());
    // Non-null just while a list is being loaded. A single client read at another time takes its
    // texts straight from the table.
    TClientLoad *load = list ? list->Loading() : nullptr;
    // Texts that clients have in common; an address, phone or card number is the client's own.
    const auto commonText = [&](int pos) { return load ? load->SharedText(dataSet, pos) : TextAt(dataSet, pos); };
    SetID(IntAt(dataSet, cfClientID));
    // The field names do not match the members one to one: cfName is the first name, cfPrename the
    // middle name and cfSurnames the object's Name. SaveToDataSet uses the same pairs, and they
    // must stay in step.
    FFirstName = commonText(cfName);
    FMidName = commonText(cfPrename);
    SetName(commonText(cfSurnames));
    FAddress = TextAt(dataSet, cfStreetNr);
    FPostCode = commonText(cfPostCode);
    FPlace = commonText(cfCity);
    FCountryID = IntAt(dataSet, cfCountry);
    FSex = IntAt(dataSet, cfSexe);
    FNationalityID = IntAt(dataSet, cfNationality);
    FLanguageID = IntAt(dataSet, cfLanguage);
    FBirthdate = DateAt(dataSet, cfBirthDate);
    FGSM = TextAt(dataSet, cfGSM);
    FEMail = TextAt(dataSet, cfEMail);
    FCardId = TextAt(dataSet, cfCardID);
    FGroupID = IntAt(dataSet, cfClientType);
    FMailingID = IntAt(dataSet, cfMailingType);
    FValidUntil = DateAt(dataSet, cfValidUntil);
    const TField *remark = At(dataSet, cfRemark);
    // The remark's text is not held, just whether there is one; SaveToDataSet therefore leaves the
    // remark alone.
    FHasRemarks = remark && !remark->IsNull();
    FBitState = IntAt(dataSet, cfFlags);
    // Relies on the five cfInt and the five cfStr positions each following one another: i = 2
    // reads cfInt1 + 2 and cfStr1 + 2.
    for (int i = 0; i < 5; ++i) {
        IntValue[size_t(i)] = IntAt(dataSet, cfInt1 + i) != 0;
        StrValue[size_t(i)] = commonText(cfStr1 + i);
    }
    FSendMail = IntAt(dataSet, cfInt6) != 0;
    FSendSMS = IntAt(dataSet, cfInt7) != 0;
    FSendEMail = IntAt(dataSet, cfInt8) != 0;
    if (const TField *mail = At(dataSet, cfBMail); mail && !mail->IsNull())
        bMail = MailListBits(mail->AsBytes());
    else
        bMail = 0;
    const TField *deleted = load ? load->DeletedField() : dataSet.FindField(QStringLiteral("L_DELETED"));
    FIsDeleted = deleted && deleted->AsBoolean();

    // Kept as a shortcut: ReadSalesTerms goes to this record first before searching by key.
    FRecNo = dataSet.RecNo();
    // Terms from an earlier load belong to the old row and are dropped, so the next request reads
    // them anew.
    FRetailData.reset();
    // When terms are not wanted they are marked as read, which keeps SalesTerms from going to the
    // table for them.
    FRetailRead = !WantsRetailData();
    // A client of a list reads its terms from the list's table when they are first asked for;
    // one without a list has only this row to read them from.
    if (!FRetailRead && !dynamic_cast<TClientList *>(Owner()))
        LoadSalesTerms(dataSet);
}

// Fills the terms from the row the table stands on; the caller must have placed it on this
// client's row, as the ID is not checked here. The returned object belongs to the client.
TClientRetailData &TClient::LoadSalesTerms(TTable &dataSet)
{
    // An existing object is refilled instead of replaced, so pointers to it handed out earlier
    // stay valid.
    if (!FRetailData)
        FRetailData = std::make_unique<TClientRetailData>();
    FRetailRead = true;
    TClientRetailData &retail = *FRetailData;
    // These two do not come from the row. They start afresh so that nothing from an earlier read
    // stays; TClientList::ReadSalesTerms calls OnSalesTermsRead afterwards.
    retail.Items.clear();
    retail.ListKeepEnables = false;
    retail.CreditDays = IntAt(dataSet, cfEntranceCode);
    // A level of 0 or less reads as 1, others as stored: -2 and 0 give 1, and 3 gives 3.
    retail.NormalPriceLevel = std::max(IntAt(dataSet, cfPriceLevel1), 0) == 0 ? 1 : IntAt(dataSet, cfPriceLevel1);
    retail.SpecialPriceLevel = std::max(IntAt(dataSet, cfPriceLevel2), 0) == 0 ? 1 : IntAt(dataSet, cfPriceLevel2);
    retail.Discount = MoneyAt(dataSet, cfDiscount);
    retail.FreeDeliveryLimit = MoneyAt(dataSet, cfFreeDeliveryLimit);
    retail.BackorderEnabled = BoolAt(dataSet, cfBackOrderEnabled);
    // The VAT number is kept in the field at cfPassportNr; the save writes it to the same place.
    retail.VatNumber = TextAt(dataSet, cfPassportNr);
    retail.DeliveryAddress = TextAt(dataSet, cfDeliveryAddress);
    // The delivery address decides for the four parts together. When it is blank, a delivery post
    // code, place or country in the row is ignored, so that parts of two addresses are never
    // mixed.
    if (retail.DeliveryAddress.isEmpty()) {
        // The row's own address, which may be newer than what the list loaded.
        retail.DeliveryAddress = TextAt(dataSet, cfStreetNr);
        retail.DeliveryPostal = TextAt(dataSet, cfPostCode);
        retail.DeliveryPlace = TextAt(dataSet, cfCity);
        retail.DeliveryCountryID = IntAt(dataSet, cfCountry);
    } else {
        retail.DeliveryPostal = TextAt(dataSet, cfDeliveryPostCode);
        retail.DeliveryPlace = TextAt(dataSet, cfDeliveryPlace);
        retail.DeliveryCountryID = IntAt(dataSet, cfDeliveryCountry);
    }
    return retail;
}

// Puts the values into the row the table stands on, through the Put functions, which skip what is
// unchanged. Posting the row is left to the caller.
void TClient::SaveToDataSet(TTable &dataSet)
{
    PutInt(dataSet, cfClientID, ID());
    PutText(dataSet, cfName, FFirstName);
    PutText(dataSet, cfPrename, FMidName);
    PutText(dataSet, cfSurnames, ClientName());
    PutText(dataSet, cfStreetNr, FAddress);
    PutText(dataSet, cfPostCode, FPostCode);
    PutText(dataSet, cfCity, FPlace);
    PutInt(dataSet, cfCountry, FCountryID);
    PutInt(dataSet, cfSexe, FSex);
    PutInt(dataSet, cfNationality, FNationalityID);
    PutInt(dataSet, cfLanguage, FLanguageID);
    PutDate(dataSet, cfBirthDate, FBirthdate);
    PutText(dataSet, cfGSM, FGSM);
    PutText(dataSet, cfEMail, FEMail);
    PutText(dataSet, cfCardID, FCardId);
    PutInt(dataSet, cfClientType, FGroupID);
    PutInt(dataSet, cfMailingType, FMailingID);
    PutDate(dataSet, cfValidUntil, FValidUntil);
    PutInt(dataSet, cfFlags, FBitState);
    for (int i = 0; i < 5; ++i) {
        PutYes(dataSet, cfInt1 + i, IntValue[size_t(i)]);
        PutText(dataSet, cfStr1 + i, StrValue[size_t(i)]);
    }
    PutYes(dataSet, cfInt6, FSendMail);
    PutYes(dataSet, cfInt7, FSendSMS);
    PutYes(dataSet, cfInt8, FSendEMail);
    if (TField *mail = At(dataSet, cfBMail)) {
        // The stored bytes are the base of the new value, and a null field counts as no bytes. The
        // result is cut to the field's size, but not below MailListBytes.
        const QByteArray stored = mail->IsNull() ? QByteArray() : mail->AsBytes();
        // Lists 65 to 96 (the third word) are not held here: they are written back as read.
        if (MailListBits(stored) != bMail || (stored.isEmpty() && bMail != 0))
            mail->SetAsBytes(WithMailListBits(stored, bMail).left(std::max(mail->Size(), MailListBytes)));
    }
    if (TField *deleted = dataSet.FindField(QStringLiteral("L_DELETED")); deleted && deleted->AsBoolean() != FIsDeleted)
        deleted->SetAsBoolean(FIsDeleted);

    // Terms never read were not changed either.
    if (!FRetailData)
        return;
    const TClientRetailData &retail = *FRetailData;
    PutInt(dataSet, cfEntranceCode, retail.CreditDays);
    // A level of 1 is what a stored 0 reads as: a 0 the table holds stays.
    if (IntAt(dataSet, cfPriceLevel1) != 0 || retail.NormalPriceLevel != 1)
        PutInt(dataSet, cfPriceLevel1, retail.NormalPriceLevel);
    // With 0 stored, level 1 leaves the 0 and level 2 writes 2; with 3 stored, level 1 writes 1.
    if (IntAt(dataSet, cfPriceLevel2) != 0 || retail.SpecialPriceLevel != 1)
        PutInt(dataSet, cfPriceLevel2, retail.SpecialPriceLevel);
    PutMoney(dataSet, cfDiscount, retail.Discount);
    PutMoney(dataSet, cfFreeDeliveryLimit, retail.FreeDeliveryLimit);
    PutBool(dataSet, cfBackOrderEnabled, retail.BackorderEnabled);
    PutText(dataSet, cfPassportNr, retail.VatNumber);
    // A delivery address that is the client's own is kept as none, as it was read.
    const bool own = retail.DeliveryAddress == FAddress && retail.DeliveryPostal == FPostCode
                     && retail.DeliveryPlace == FPlace && retail.DeliveryCountryID == FCountryID;
    // Both conditions matter: a delivery address the row already holds goes through the writes
    // below even when it equals the client's own.
    if (own && TextAt(dataSet, cfDeliveryAddress).isEmpty())
        return;
    PutText(dataSet, cfDeliveryAddress, retail.DeliveryAddress);
    PutText(dataSet, cfDeliveryPostCode, retail.DeliveryPostal);
    PutText(dataSet, cfDeliveryPlace, retail.DeliveryPlace);
    PutInt(dataSet, cfDeliveryCountry, retail.DeliveryCountryID);
}

// Takes the visit figures from a row of a different layout than the client's, mostly by field
// name. A missing column gives 0 or no date, so figures from an earlier call do not linger.
void TClient::LoadVisitsData(TTable &dataSet)
{
    const auto dateOf = [&dataSet](const char *name) {
        const TField *field = dataSet.FindField(QString::fromLatin1(name));
        // The same rule as in DateAt, for a field found by name: missing, null or unreadable means
        // 0.
        if (!field || field->IsNull())
            return 0.0;
        try {
            return field->AsDateTime();
        } catch (const Exception &) {
            return 0.0;
        }
    };
    FFirstVisit = dateOf("FirstVisit");
    FLastVisit = dateOf("LastVisit1");
    const TField *count = dataSet.FindField(QStringLiteral("VisitAmount"));
    FVisitCount = count ? count->AsInteger() : 0;
    const TField *credit = dataSet.FindField(QStringLiteral("MoneyCredit"));
    FMoneyCredit = credit ? Money::FromRaw(credit->AsCurrencyRaw()) : Money();
    // Unlike the others, this one is read by its position in the visits table.
    FBonusAmount = IntAt(dataSet, cvBonusAmount);
}

// ---- TClientList ----

TClientList::TClientList(TTable *dataSet) : TqDBObjectList(ItemClassOf<TClient>(), dataSet)
{
    const TDravikData *data = DravikData();
    // Taken over when the list is made; from then on WantsRetailData asks the list and not the
    // program-wide setting.
    WithRetailData = data && data->ClientRetailData;
}

TClientList::~TClientList()
{
    // The clients go while this is still a TClientList. In the base destructor a dynamic_cast of
    // their Owner() to TClientList would give null.
    Clear();
}

void TClientList::BeforeLoad(TTable &dataSet)
{
    // Made before the base class goes on, so that the shared texts and the deleted field are ready
    // when rows are read.
    FLoading = std::make_unique<TClientLoad>(dataSet);
    TqDBObjectList::BeforeLoad(dataSet);
}

bool TClientList::LoadFromDataSet(TTable &dataSet, const ProgressEvent &progress)
{
    return EndingLoad([&] { return TqDBObjectList::LoadFromDataSet(dataSet, progress); });
}

bool TClientList::LoadVisiting(TTable &dataSet, const ProgressEvent &progress)
{
    return EndingLoad([&] { return TqDBObjectList::LoadVisiting(dataSet, progress); });
}

bool TClientList::EndingLoad(const std::function<bool()> &load)
{
    // However the load ends, its state goes with it (the clients keep their texts).
    struct TEndLoad {
        // A reference to FLoading itself, so the reset leaves Loading() null for clients read
        // later.
        std::unique_ptr<TClientLoad> &Load;
        ~TEndLoad() { Load.reset(); }
    } endLoad{FLoading};
    // endLoad is destroyed after the load has returned, and also when it throws, so no field
    // pointer of this table is left for a later load.
    return load();
}

// Runs action on the row with this ID and tells whether the row was found. With a row table, the
// list's own table is not touched and keeps its position; without one the base class does the
// work.
bool TClientList::WithRecord(int id, const std::function<void(TTable &)> &action)
{
    if (!FRowTable)
        return TqDBObjectList::WithRecord(id, action);
    TTable &table = *FRowTable;
    try {
        // Read for this key: the row as another program may have left it since.
        table.SetKeepKey({id});
        if (!table.Active())
            table.Open();
        // A client deleted since the load ends here, and action is not called.
        if (!table.Locate(KeyFieldName(), {id}))
            return false;
    } catch (const Exception &) {
        return false;
    }
    // Outside the try on purpose of the result: an exception thrown by action reaches the caller
    // instead of passing for a row that was not found.
    action(table);
    return true;
}

// Finds the client's row and has the client load its terms from it. It gives false, without an
// exception, when terms are not wanted, there is no table, the row is gone or the database fails;
// SalesTerms then returns what the client has, which may be null.
bool TClientList::ReadSalesTerms(TClient &client)
{
    TTable *table = DataSet();
    if (!WithRetailData || (!table && !FRowTable))
        return false;
    TClientRetailData *terms = nullptr;
    try {
        if (FRowTable) {
            // The pointer can be used after the row table has moved on, because it refers to the
            // client's own object and not to the row.
            if (!WithRecord(client.ID(), [&](TTable &row) { terms = &client.LoadSalesTerms(row); }))
                return false;
        } else {
            TCloseAgain closeAgain(*table);
            if (!table->Active())
                table->Open();
            bool found = false;
            try {
                table->SetRecNo(client.RecNo());
                // Rows may have shifted since the load, so the ID has to confirm the record
                // number. If client 55 was loaded from record 120 and that record now holds client
                // 56, the search by key below finds 55 again.
                found = IntAt(*table, cfClientID) == client.ID();
            } catch (const EDBEngineError &) {
                // Deleted since, or the table read again with rows of another program before it.
            }
            if (!found && !table->Locate(KeyFieldName(), {client.ID()}))
                return false;
            terms = &client.LoadSalesTerms(*table);
        }
    } catch (const Exception &) {
        return false;
    }
    // Reached after a successful read. The client is already marked as read, so a handler that
    // calls its getters does not start a second read.
    if (OnSalesTermsRead)
        OnSalesTermsRead(client, *terms);
    return true;
}

TClient *TClientList::AddCopy(const TClient &source)
{
    // A client already in the list is returned as it is, without taking over the source's values,
    // so an ID is not added twice by this route.
    if (TClient *present = FindClient(source.ID()))
        return present;
    auto item = CreateItem();
    // The cast holds because the constructor gave the base class TClient as the class of its
    // items.
    auto *client = static_cast<TClient *>(item.get());
    client->Assign(source);
    // The list becomes the owner. Moving the pointer does not move the object, so client stays
    // valid for the return.
    Add(std::move(item));
    return client;
}

bool TClientList::SaveToFile(const QString &fileName, bool join, TqBaseFilter *filter, QString *errorText)
{
    QList<int> ids;
    ids.reserve(Count());
    for (int i = 0; i < Count(); ++i) {
        TqObject *client = Items(i);
        // Without a filter the whole list is saved, in its present order.
        if (!filter || filter->Accept(client))
            ids.append(client->ID());
    }
    return SaveSelectionIds(fileName, join, ids, errorText);
}

// Writes the IDs one after another, four bytes each, with no header or count. The same list of IDs
// without join replaces the file, and an empty one leaves it empty.
bool SaveSelectionIds(const QString &fileName, bool join, const QList<int> &ids, QString *errorText)
{
    QByteArray bytes;
    bytes.reserve(ids.size() * 4);
    for (int value : ids) {
        // Unsigned, so that the shifts are well defined for a negative ID too; LoadFromFile turns
        // it back into the same int.
        const auto id = std::uint32_t(value);
        // Lowest byte first, whatever the machine's own order: ID 1000 (0x3E8) becomes E8 03 00
        // 00.
        for (int b = 0; b < 4; ++b)
            bytes.append(char((id >> (8 * b)) & 0xFF));
    }
    QFile file(fileName);
    // Joining adds to the end without looking at what the file holds, so an ID can appear twice;
    // LoadFromFile passes over the repeats.
    const bool append = join && file.exists();
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    // QFile buffers what it writes, so a full disk may not show until the flush; that is why its
    // result counts as well.
    if (!file.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(bytes) != bytes.size() || !file.flush()) {
        if (errorText)
            *errorText = QStringLiteral("Can not save selection %1. Reason: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

// Adds copies of the clients whose IDs the file holds, taken from lookup. False means that the
// file is missing or does not open, and the list is then unchanged. IDs that lookup does not know
// still give true and are counted in skipped.
bool TClientList::LoadFromFile(const QString &fileName, bool join, TClientList *lookup, TLoadSkipped *skipped)
{
    TLoadSkipped ignored;
    // Gives the code below one place to count in, whether or not the caller asked for the counts.
    TLoadSkipped &left = skipped ? *skipped : ignored;
    left = {};
    QFile file(fileName);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        Logger()->LogError(QStringLiteral("Can not open selection %1. Reason: %2").arg(fileName, file.errorString()));
        return false;
    }
    const QByteArray bytes = file.readAll();
    left.TrailingBytes = int(bytes.size() % 4);
    if (bytes.size() % 4 != 0)
        Logger()->Log(QStringLiteral("Selection %1 ends in an incomplete client ID (%2 bytes): ignored.")
                          .arg(fileName).arg(bytes.size() % 4),
                      ltWarning);
    BeginUpdate();
    if (!join)
        Clear();
    CreateIndex();
    // Stops before an incomplete last ID: 10 bytes give the IDs at 0 and 4, and TrailingBytes is
    // 2.
    for (qsizetype at = 0; at + 4 <= bytes.size(); at += 4) {
        std::uint32_t id = 0;
        // The step through uint8 prevents sign extension: a byte E8 held in a signed char would
        // otherwise become FFFFFFE8 and set the bits of the higher bytes.
        for (int b = 0; b < 4; ++b)
            id |= std::uint32_t(std::uint8_t(bytes[at + b])) << (8 * b);
        // Covers repeats in the file as well as clients kept by join; neither is counted as
        // unknown.
        if (FindKey(int(id)))
            continue;
        // Without a lookup list there is nothing to copy from, so an ID not already present counts
        // as unknown.
        auto *found = lookup ? dynamic_cast<TClient *>(lookup->DBFindKey(int(id))) : nullptr;
        if (found)
            AddCopy(*found);
        else
            ++left.UnknownIds;
    }
    EndUpdate();
    return true;
}

const QStringList &ClientPropertyNames()
{
    return ClientProperties().Names;
}

QString SelectionFileName(const QString &clientsFolder, const QString &name)
{
    // An empty result means the name was refused, so a caller has to test for it before using the
    // path.
    if (!WinPath::IsSafeComponent(name))
        return {};
    QString folder = WinPath::FindNoCase(clientsFolder, QStringLiteral("Selections"));
    // Builds the path and nothing more: no file is opened or created here, and SaveSelectionIds
    // makes the folder when it saves.
    return WinPath::FindNoCase(folder, name + QStringLiteral(".slk"));
}
