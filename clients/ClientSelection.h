#pragma once
#include "clients/DataRange.h"
#include "foundation/qBaseClasses.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <array>
#include <cstdint>

class TClient;

// A yes/no criterion: not used, must hold, must not hold (stored as 0, 1, 2).
enum TExBoolean : std::uint8_t { ebUndef = 0, ebTrue = 1, ebFalse = 2 };

struct TMailingListItem {
    int ID = 0;                 // client group, mailing type or mailing list
    TExBoolean State = ebUndef;
    bool operator==(const TMailingListItem &) const = default;
};

// Client groups or mailing types: the first item naming the client's ID decides; a client that
// no item names is refused once some item must hold (Excluded).
class TMailingList {
public:
    QList<TMailingListItem> Items;
    void Add(int id, TExBoolean state) { Items.append({id, state}); }
    void Clear() { Items.clear(); }
    // True when every item is undecided; sets Excluded when some item must hold.
    virtual bool IsEmpty();
    bool Excluded() const { return FExcluded; }
    virtual ~TMailingList() = default;

    bool Passes(int id) const;

protected:
    bool FExcluded = false;
};

// Mailing lists 1 to 64 as bits (list n is bit n-1): the client must be on every list that must
// hold and on none that must not. A list above 64 has no bit and no effect.
class TMailingBinList : public TMailingList {
public:
    bool IsEmpty() override;
    std::uint64_t Include = 0;
    std::uint64_t Exclude = 0;
};

// The criteria with which clients are picked from all clients, the visitors of a period or the
// current result. Prepare compiles the set criteria into a short list of tests; Accept runs them on
// one client, never accepting a blocked one.
class TExClientSelection : public TqBaseFilter {
public:
    TExClientSelection();

    TExBoolean Male = ebUndef, Female = ebUndef, Organisation = ebUndef;
    TDataRange Birthdate{peDate}, FirstVisit{peDate}, LastVisit{peDate}, ValidUntil{peDate};
    TDataRange RangeVisit{peInteger};       // visits in the visitor period
    TDataRange VisitCount{peInteger};
    TDataRange MoneyCredit{peCurrency};
    TDataRange BonusAmount{peInteger};
    TExBoolean SendMail = ebUndef, SendSMS = ebUndef, SendEMail = ebUndef, BadPhoto = ebUndef, BadDocument = ebUndef,
               SeeManager = ebUndef, HasRemarks = ebUndef, Watched = ebUndef, Stopped = ebUndef;
    TMailingList ClientType;
    TMailingList MailingType;
    TMailingBinList MailingList;
    TDataRange PostCode{peString};
    std::array<TExBoolean, 5> IntegerValue{};
    std::array<TDataRange, 5> StringValue{};
    // The five texts: false ("fields") compares text i with range i; true ("values") asks of each
    // set range that one of the client's five texts lies in it.
    bool CompareStringByValue = false;
    QStringList ExcludeSelections;          // saved selections whose clients are removed
    QList<int> ExcludeRelations;            // relation kinds whose lower-ID partner is removed
    bool SeekDoubles = false;
    int DoubleMask = 0;

    // Every criterion unset; SeekDoubles and DoubleMask stay.
    void Reset();
    // The day relative dates count from, for every date range; invalid: the current date.
    void SetToday(const QDate &today);
    // Compiles the tests; true when some criterion is set.
    bool Prepare();
    bool Accept(TqObject *object) override;
    bool AcceptClient(const TClient &client) const;
    // Whether a criterion needs the visit figures of ClVisits.DB.
    bool ExternalData();
    int TaskCount() const { return int(FTaskArray.size()); }

    static constexpr std::int32_t StreamVersion = 100;
    // The stored form, little-endian, strings in Windows-1252.
    QByteArray SaveToStream() const;
    // Resets, then reads a stored form. Another version leaves the selection reset (false); a
    // stream that is cut short or damaged leaves it reset too (false) and is logged under `what`.
    bool LoadFromStream(const QByteArray &stream, const QString &what = QString());

private:
    enum class TTask : std::uint8_t {
        Gender, Birthdate, FirstVisit, LastVisit, ValidUntil, RangeVisit, VisitCount, MoneyCredit, BonusAmount,
        SendMail, SendSMS, SendEMail, BadPhoto, BadDocument, SeeManager, HasRemarks, Watched, Stopped,
        ClientGroup, MailingType, MailingList, PostCode, IntegerValues, StringValues
    };
    bool RunTask(TTask task, const TClient &client) const;
    bool GenderPasses(const TClient &client) const;
    bool StringValuesPass(const TClient &client) const;
    std::vector<TTask> FTaskArray;
    std::array<bool, 5> FStringSet{};       // which additional texts Prepare found set
};

// The selection template of Selects.db (ID, Name, Info, Data) with that ID, read-only: a missing
// table or row gives false, a stream that does not read an empty selection (logged); the table is
// never written.
bool ReadSelectionTemplate(const QString &databaseName, int id, TExClientSelection &selection);
