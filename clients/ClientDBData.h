#pragma once
#include <QHash>
#include <QImage>
#include <QList>
#include <QPair>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class TQImage;
class TTable;
class TTableChange;

// One row of the client editor's in-memory data sets: values by field name, names compared
// without regard to case as the tables compare them, in the order they were first set.
class TMemRecord {
public:
    bool Has(const QString &name) const { return FValues.contains(name.toUpper()); }
    // Null when the record has no such value.
    QVariant Value(const QString &name) const { return FValues.value(name.toUpper()); }
    int IntValue(const QString &name) const { return Value(name).toInt(); }
    QString Text(const QString &name) const { return Value(name).toString(); }
    void SetValue(const QString &name, const QVariant &value);
    const QStringList &Names() const { return FNames; }

private:
    QStringList FNames;
    QHash<QString, QVariant> FValues;   // by upper-case name
};
using TMemRecords = QList<TMemRecord>;

// A mailing list of MailList.DB: ID and description.
using TMailListEntry = QPair<int, QString>;

// What one OK of the client editor stores: the client's row with its values, membership and
// pictures, and its side rows. What is not given stays as it is.
struct TClientSave {
    TMemRecord Record;     // by field name; ClientID names the client unless it is new
    bool IsNew = false;
    std::optional<std::array<std::uint32_t, 3>> MailingWords;   // B_Mail
    // The icon (Mark) and the photos; a null picture clears its field.
    std::optional<QPixmap> Icon;
    std::optional<QImage> FirstPhoto, LastPhoto;
    // The relations as the editor keeps them: rows marked Deleted go, rows without ID are added.
    const TMemRecords *Relations = nullptr;
    // The new lookup values the client names (countries, places, ...), given to the change before
    // its other rows; their IDs are set in `record`, the client's row as it is stored.
    std::function<void(TMemRecord &record, TTableChange &change)> StageLookups;
    // The rows other modules keep for the client (stations, payment methods, accounts), given to
    // the change under the client's ID.
    std::function<void(int clientId, TTableChange &change)> StageOthers;
    // Set by the save: false when a stored client's rows already held every value, so that
    // nothing was written.
    mutable bool Written = false;
};

// The client editor's access to the client tables. This face does nothing and gives neutral
// answers; TDmClientDbBDEData works on the client database.
class TDmClientDBData {
public:
    virtual ~TDmClientDBData();

    virtual void Prepare() {}
    // Every field of the client's row into `record`, by name, with its visit figures.
    virtual void LoadClientData(int clientId, TMemRecord &record);
    // The forms of address (Title, Sex): the three defaults here.
    virtual void LoadClientTitleData(TMemRecords &titles);
    // Stores everything `save` gives as one change, the client's row last; a new client takes its
    // ID from the counter first. The client's ID; 0 when nothing was stored (reported).
    virtual int SaveClient(const TClientSave &save);
    // Whether a new client ID could be taken now; leaves no lock behind.
    virtual bool LockClientTable() { return true; }
    virtual void UnclockClientTable() {}
    virtual void LoadClientPicture(int clientId, QPixmap &picture, const QString &fieldName);
    // A stored photo that does not decode loads empty, and `damage` (when given) says so.
    virtual void LoadFirstPhoto(int clientId, QImage &photo, QString *damage = nullptr);
    virtual void LoadLastPhoto(int clientId, QImage &photo, QString *damage = nullptr);
    // `damages`, when given, gets why each stored picture did not read (empty: it read or is none).
    virtual void LoadDocPhotos(int clientId, std::array<QImage, 4> &photos, std::array<QString, 4> *damages = nullptr);
    // The captions of the additional values (ID, DataType, Caption) with an empty Value each.
    virtual void LoadAdditionalTable(TMemRecords &values);
    virtual void LoadMailingList(QList<TMailListEntry> &lists);
    // B_Mail of the current client as three words; false when the table keeps no mailing lists.
    virtual bool LoadMailingListValues(std::array<std::uint32_t, 3> &values);
    // The client's relations from both sides (ID, RelationID, RelationName, RelatedClientID,
    // ClientName); false when the relation tables are not there.
    virtual bool LoadRelations(TMemRecords &relations, int clientId);
    virtual bool AppendRelation(TMemRecords &relations, int id, int relationId, int clientId);
    // The client that holds the card number, other than `clientId`; 0 when none.
    virtual int CheckCardData(int clientId, const QString &cardId);
    virtual bool IsDeliveryEnabled() { return true; }
    // The width of a text field of the client's row; 0 when there is no such text field.
    virtual int TextWidth(const QString &) { return 0; }

    // The last failure reported ("Can not ... Reason: ...", also logged and shown); empty when none.
    const QString &LastError() const { return FLastError; }

protected:
    void ReportError(const QString &action, const QString &reason);
    QString FLastError;
};

// The client editor's data module over the client database (Cliens.DB and its side tables) and
// the visits table of the log database.
class TDmClientDbBDEData : public TDmClientDBData {
public:
    // Cliens.DB and ClVisits.DB must open (the error's text is raised); the side tables are used
    // when they are there.
    explicit TDmClientDbBDEData(const QString &clientsDatabase = QStringLiteral("KMData"),
                                const QString &logDatabase = QStringLiteral("LOGDATA"));
    ~TDmClientDbBDEData() override;

    void Prepare() override;
    void LoadClientData(int clientId, TMemRecord &record) override;
    void LoadClientTitleData(TMemRecords &titles) override;
    int SaveClient(const TClientSave &save) override;
    bool LockClientTable() override;
    void UnclockClientTable() override;
    void LoadClientPicture(int clientId, QPixmap &picture, const QString &fieldName) override;
    void LoadFirstPhoto(int clientId, QImage &photo, QString *damage = nullptr) override;
    void LoadLastPhoto(int clientId, QImage &photo, QString *damage = nullptr) override;
    void LoadDocPhotos(int clientId, std::array<QImage, 4> &photos, std::array<QString, 4> *damages = nullptr) override;
    void LoadAdditionalTable(TMemRecords &values) override;
    void LoadMailingList(QList<TMailListEntry> &lists) override;
    bool LoadMailingListValues(std::array<std::uint32_t, 3> &values) override;
    bool LoadRelations(TMemRecords &relations, int clientId) override;
    bool AppendRelation(TMemRecords &relations, int id, int relationId, int clientId) override;
    int CheckCardData(int clientId, const QString &cardId) override;
    bool IsDeliveryEnabled() override;
    int TextWidth(const QString &fieldName) override;

    // The table of the client's identity-document photos, open; none when it can not be opened.
    std::unique_ptr<TTable> GetDocTable(int clientId);
    bool Splited() const { return FSplited; }

private:
    bool FindClient(int clientId);
    // The rows of one save, each given to the change (see SaveClient).
    void StageVisits(int clientId, TTableChange &change);
    void StageRelations(const TMemRecords &relations, int clientId, TTableChange &change);
    void StageLastPhoto(int clientId, const QImage &photo, TTableChange &change);
    void StageClientRow(const TClientSave &save, const TMemRecord &record, int clientId, TTableChange &change);
    std::unique_ptr<TTable> OpenSide(const QString &tableName, bool logDatabase = false);
    void WritePhoto(TTable &table, const QString &fieldName, const QImage &photo);

    QString FClientsDatabase, FLogDatabase;
    std::unique_ptr<TTable> ClientsTable, ClVisitsTable, LastPhotoTable, MailListTable, RelationsTable,
        ClientRelationTable;
    std::unique_ptr<TQImage> FPicture;
    bool FSplited = false;
};

// A picture blob of the client database decoded; a damaged one gives no picture and is logged
// once with the table, the field and the client (the blob itself is left as it is); `damage`, when
// given, gets what the user is shown in the photo's place (empty for a photo that reads).
QImage DecodeClientPhoto(const QByteArray &blob, const QString &tableName, const QString &fieldName, int clientId,
                         QString *damage = nullptr);
