#pragma once
#include "foundation/qBaseClasses.h"
#include "core/DataFilters.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class TQBits;
class TTable;
class TTableChange;
class TUserInfo;
class TUserInfoList;

// One kind of identifier (badge, key, tag) of CARDTYPE.DBF.
class TCardType : public TqObject {
};

// Every row of CARDTYPE.DBF, read once; a missing table gives an empty list.
class TCardsTypeList : public TqObjectList {
public:
    TCardsTypeList();
    void Load(const QString &dataFolder);
    TCardType *FindType(int id) const;
};

class TCardsInfoList;

// One identifier of CARDS.DBF: its code (Name), holder, level, kinds and the rights it opens.
// The code is a log-on credential: it is never written to the log.
class TCardInfo : public TqObject {
public:
    int UserID() const { return FUserID; }
    // Stores the holder's ID and resolves the holder through the owner list.
    void SetUserID(int id);
    TUserInfo *User() const { return FUser; }
    // A holder of none keeps the stored ID.
    void SetUser(TUserInfo *user);
    qint64 GetBinAutoValidity() const;
    void SetBinAutoValidity(qint64 bits);
    // The names of the card's kinds joined by "; "; empty outside a list.
    QString strCardType() const;
    // Copies holder, level, kinds, rights, code, ID and group; not the deleted flag.
    void Assign(const TCardInfo *source);
    // 1 ID, 2 holder ID (Null without a holder), 3 holder's log-on name, 4 code, 5 level,
    // 6 kinds, 7 the holder's group ID (-1 without a holder).
    QVariant GetValue(int valueIndex) const override;
    int Compare(const TqObject &other, int valueIndex) const override;

    int FLevel = 1;
    int FCardType = 1;             // bit k: the kind with ID k + 1
    QString AutoValidity = QStringLiteral("$7FFFFFFFFFFFFFFF");
    QByteArray AccessValidity;     // access-control locks, bit-set stream form
    int FGroupID = -1;             // the editor's transient choice; never stored
    bool Deleted = false;
    // The stations chosen in the editor, written with the card's row; none: left as stored. Not
    // copied by Assign.
    std::shared_ptr<const TQBits> Stations;

private:
    int FUserID = -1;
    TUserInfo *FUser = nullptr;
};

// The identifiers of CARDS.DBF, with the shared users list for their holders and the kinds.
class TCardsInfoList : public TqObjectList {
public:
    explicit TCardsInfoList(const QString &dataFolder);
    ~TCardsInfoList() override;

    // Every row of CARDS.DBF; a missing table leaves the list empty (logged).
    void Load();
    // Writes the card's row (edited when its ID is found, else appended) with its chosen
    // stations and the rows `alsoStage` gives, as one change, the card's row last; throws
    // Exception and then writes nothing.
    void Save(TCardInfo &card, const std::function<void(TTableChange &)> &alsoStage = {});
    // The characters a card's code holds in CARDS.DBF; 0 when not known. Save refuses a longer
    // code (without repeating it), never cuts it.
    int CodeWidth() const;
    // Deletes every card row of user `userID` in `dataFolder` with the cards' stations rows, as one
    // change; throws Exception and then deletes nothing. The list objects are left to the caller.
    static void DropUserCards(const QString &dataFolder, int userID);
    // The first card in list order with exactly this code, preferring a card that is not
    // deleted; null when none has it.
    TCardInfo *FindCard(const QString &code) const;
    // A card other than `exceptID` that is not deleted and has this code; null when none.
    TCardInfo *FindCodeInUse(const QString &code, int exceptID) const;
    TCardInfo *FindID(int id) const;
    TUserInfo *GetUser(int userID) const;
    QString GetCardType(int kinds) const;
    // A new ID of the record-ID generator, accepted at once; 0 when none could be taken.
    int GetNewID();
    TUserInfoList *UsersList() const { return FUsersList; }
    const TCardsTypeList &CardsTypeList() const { return FCardsTypeList; }
    const QString &DataFolder() const { return FDataFolder; }

private:
    QString FDataFolder;
    TUserInfoList *FUsersList;
    TCardsTypeList FCardsTypeList;
};

// Exact equality that takes as long whatever the first differing character: codes are secrets.
bool SameCardCode(const QString &a, const QString &b);

// The cards page's filter: erased cards and the station filter over the card validity.
class TCardsFilter : public TCustomDataFilter {
public:
    using TCustomDataFilter::TCustomDataFilter;
    TCustomValidity &GetValidity() override;
    bool GetObjectDeleted(TqObject *object) override;
};

// The process-wide card list, loaded by its first holder; each call counts one more holder.
TCardsInfoList *CreateCardsList(const QString &dataFolder);
// One holder less; the list is freed when none is left.
void DestroyCardsList();

// Creates empty CARDS.DBF and CARDTYPE.DBF in `dataFolder`, columns in the order the tills read.
void CreateCardTables(const QString &dataFolder);
