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

class TQImage;
class TTable;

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
    // Stores the client (a new one takes a new ID first); its ID, 0 when nothing was stored.
    virtual int SaveClientData(const TMemRecord &record, bool isNew);
    // Whether a new client ID could be taken now; leaves no lock behind.
    virtual bool LockClientTable() { return true; }
    virtual void UnclockClientTable() {}
    virtual void SaveClientPicture(int clientId, const QPixmap &picture, const QString &fieldName);
    virtual void LoadClientPicture(int clientId, QPixmap &picture, const QString &fieldName);
    virtual void LoadFirstPhoto(int clientId, QImage &photo);
    virtual void LoadLastPhoto(int clientId, QImage &photo);
    virtual void SaveFirstPhoto(int clientId, const QImage &photo);
    virtual void SaveLastPhoto(int clientId, const QImage &photo);
    virtual void LoadDocPhotos(int clientId, std::array<QImage, 4> &photos);
    // The captions of the additional values (ID, DataType, Caption) with an empty Value each.
    virtual void LoadAdditionalTable(TMemRecords &values);
    virtual void LoadMailingList(QList<TMailListEntry> &lists);
    // B_Mail of the current client as three words; false when the table keeps no mailing lists.
    virtual bool LoadMailingListValues(std::array<std::uint32_t, 3> &values);
    virtual void SaveMailingListValues(const std::array<std::uint32_t, 3> &values);
    // The client's relations from both sides (ID, RelationID, RelationName, RelatedClientID,
    // ClientName); false when the relation tables are not there.
    virtual bool LoadRelations(TMemRecords &relations, int clientId);
    virtual bool AppendRelation(TMemRecords &relations, int id, int relationId, int clientId);
    // Deletes the relations marked Deleted and adds the rows without ID.
    virtual void SaveRelations(const TMemRecords &relations, int clientId);
    // The client that holds the card number, other than `clientId`; 0 when none.
    virtual int CheckCardData(int clientId, const QString &cardId);
    virtual bool IsDeliveryEnabled() { return true; }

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
    int SaveClientData(const TMemRecord &record, bool isNew) override;
    bool LockClientTable() override;
    void UnclockClientTable() override;
    void SaveClientPicture(int clientId, const QPixmap &picture, const QString &fieldName) override;
    void LoadClientPicture(int clientId, QPixmap &picture, const QString &fieldName) override;
    void LoadFirstPhoto(int clientId, QImage &photo) override;
    void LoadLastPhoto(int clientId, QImage &photo) override;
    void SaveFirstPhoto(int clientId, const QImage &photo) override;
    void SaveLastPhoto(int clientId, const QImage &photo) override;
    void LoadDocPhotos(int clientId, std::array<QImage, 4> &photos) override;
    void LoadAdditionalTable(TMemRecords &values) override;
    void LoadMailingList(QList<TMailListEntry> &lists) override;
    bool LoadMailingListValues(std::array<std::uint32_t, 3> &values) override;
    void SaveMailingListValues(const std::array<std::uint32_t, 3> &values) override;
    bool LoadRelations(TMemRecords &relations, int clientId) override;
    bool AppendRelation(TMemRecords &relations, int id, int relationId, int clientId) override;
    void SaveRelations(const TMemRecords &relations, int clientId) override;
    int CheckCardData(int clientId, const QString &cardId) override;
    bool IsDeliveryEnabled() override;

    // Takes the next client ID under the lock of the IDGen.DB row, adds its Cliens.DB row and its
    // visits row; 0 when no ID could be taken or the row not added (reported).
    int CreateNewClient();
    // The table of the client's identity-document photos, open; none when it can not be opened.
    std::unique_ptr<TTable> GetDocTable(int clientId);
    bool Splited() const { return FSplited; }

private:
    bool FindClient(int clientId);
    // Puts the current client row in edit, changes it and posts it; a failure is reported
    // ("Can not <action>. Reason: ...") and the row left as it was.
    bool ChangeClientRow(const QString &action, const std::function<void(TTable &)> &change);
    std::unique_ptr<TTable> OpenSide(const QString &tableName, bool logDatabase = false);
    void WritePhoto(TTable &table, const QString &fieldName, const QImage &photo);

    QString FClientsDatabase, FLogDatabase;
    std::unique_ptr<TTable> ClientsTable, ClVisitsTable, LastPhotoTable, MailListTable, RelationsTable,
        ClientRelationTable;
    std::unique_ptr<TQImage> FPicture;
    bool FSplited = false;
};

// A picture blob of the client database decoded; a damaged one gives no picture and is logged
// once with the table, the field and the client (the blob itself is left as it is).
QImage DecodeClientPhoto(const QByteArray &blob, const QString &tableName, const QString &fieldName, int clientId);
