#pragma once
#include "clients/ClientDBData.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class TDamageNote;
class QRadioButton;
class QTableWidget;
class QTreeWidget;
class TZImage;

// Picture files the user picks are refused above these sizes, before they are decoded.
constexpr qint64 MaxPictureFileBytes = 64 * 1024 * 1024;
constexpr qint64 MaxPicturePixels = 50'000'000;

// Reads a picture file (PNG, GIF, JPEG, bitmap, the qmg form) into `picture`. False with the
// reason, `picture` untouched, when the file can not be read, is damaged or cut short, or is
// larger than the limits above.
bool LoadPictureFile(const QString &fileName, QImage &picture, QString &reason);

// The client editor's "Photo" tab: the first ("Original photo") and the last photo, each with its
// change mark; the changed ones are stored with the client on OK.
class TClientPhotoTab : public QWidget {
public:
    enum TPhotoKind { pkFirst, pkLast };
    // Takes a photo into the picture; false when the camera gave none.
    using TCamera = std::function<bool(QImage &)>;

    explicit TClientPhotoTab(QWidget *parent = nullptr);

    void Load(TDmClientDBData &data, int clientId, bool isNew);

    // The popup menu's commands. A file that does not load changes nothing and is reported.
    void LoadPhoto();
    bool LoadPhotoFile(const QString &fileName);
    bool TakePhoto();
    void ErasePhoto();
    void SetCamera(TCamera camera, bool videoPresent);

    TPhotoKind ShownKind() const;
    void ShowKind(TPhotoKind kind);
    const QImage &Photo(TPhotoKind kind) const { return kind == pkFirst ? FirstPhoto : LastPhoto; }
    bool PhotoIsChanged(TPhotoKind kind) const { return kind == pkFirst ? FirstPhotoIsChanged : LastPhotoIsChanged; }
    QMenu *PopupMenu() const { return FMenu; }
    // Says in the picture's place that a stored photo can not be read.
    TDamageNote *DamageNote() const { return FDamage; }

private:
    QImage &ShownPhoto() { return ShownKind() == pkFirst ? FirstPhoto : LastPhoto; }
    QString &ShownDamage() { return ShownKind() == pkFirst ? FirstDamage : LastDamage; }
    void MarkShownChanged();
    void ShowPhoto();
    void UpdateMenu();

    QImage FirstPhoto, LastPhoto;
    QString FirstDamage, LastDamage;   // why a stored photo loaded empty
    bool FirstPhotoIsChanged = false, LastPhotoIsChanged = false;
    TCamera FCamera;
    bool FVideoPresent = false;
    QRadioButton *FOriginal, *FLast;
    QLabel *FPicture;
    TDamageNote *FDamage;
    QMenu *FMenu;
    QAction *FLoadAction, *FTakeAction, *FEraseAction;
};

// The client field that keeps an additional value: "Str<ID>" for text (DataType 0), else
// "Int<ID>"; empty when the ID has no such field (1 to 10).
QString AdditionalFieldName(const TMemRecord &definition);

// The client editor's "Info" tab: four identity-document pictures in a zoom control, and the
// additional values.
class TClientInfoTab : public QWidget {
public:
    explicit TClientInfoTab(QWidget *parent = nullptr);

    // The definitions (ID, DataType, Caption), once, when the editor is made; a text value is
    // limited to its field's width as `widthOf` gives it (0: unknown).
    void SetAdditionalFields(const TMemRecords &definitions, const std::function<int(const QString &field)> &widthOf = {});
    void LoadDocuments(TDmClientDBData &data, int clientId);
    void ShowDocument(int number);
    // The values from the client's fields, and back into the record where the user changed them.
    void LoadValues(const TMemRecord &record);
    void StoreValues(TMemRecord &record) const;

    const std::array<QImage, 4> &DocPhotos() const { return FDocPhotos; }
    int ShownDocument() const { return FShownDocument; }
    TZImage *DocumentImage() const { return FImage; }
    // Says in the picture's place that the shown document's stored picture can not be read.
    TDamageNote *DamageNote() const { return FDamage; }
    QTableWidget *FieldsGrid() const { return FGrid; }
    // The value of the additional field with that ID as the grid shows it.
    QString Value(int id) const;
    void SetValue(int id, const QString &value);

private:
    std::array<QImage, 4> FDocPhotos;
    std::array<QString, 4> FDocDamages;   // why a stored picture loaded empty
    int FShownDocument = 1;
    TZImage *FImage;
    TDamageNote *FDamage;
    QTableWidget *FGrid;
    TMemRecords FFields;      // sorted by DataType; Value as loaded
};

// The client editor's "Mailing" tab: one entry per described mailing list, checked by the
// client's membership. Lists above 96 have no bit and are shown disabled. Memberships of lists the
// tab does not offer are kept, and the words are stored only when the tab changed them.
class TClientMailingTab : public QWidget {
public:
    explicit TClientMailingTab(QWidget *parent = nullptr);

    void SetLists(const QList<TMailListEntry> &lists);
    bool HasEntries() const;
    // False when the client table keeps no membership (the tab then goes).
    bool Load(TDmClientDBData &data, bool isNew);
    // The membership words as loaded, with the bits of the offered lists 1 to 96 by their checks.
    std::array<std::uint32_t, 3> CheckedWords() const;
    bool Changed() const { return CheckedWords() != FLoaded; }
    QListWidget *List() const { return FList; }

private:
    QListWidget *FList;
    std::array<std::uint32_t, 3> FLoaded{};
};

// The client editor's "Relations" tab: the client's relations from both sides, grouped by
// relation name. Added and deleted rows reach the relation table only on OK.
class TClientRelationsTab : public QWidget {
public:
    explicit TClientRelationsTab(QWidget *parent = nullptr);

    void SetDataModule(TDmClientDBData *data, const QString &clientsDatabase);
    // False when the relation tables are not there.
    bool Load(int clientId);
    // "Add": the "Relation" dialog, then the chosen row.
    void Add();
    bool AddRelation(int relationId, int clientId);
    // "Delete" on the focused row: an unsaved row goes, a stored one is marked deleted.
    void DeleteFocused();

    const TMemRecords &Relations() const { return FRelations; }
    QTreeWidget *Grid() const { return FGrid; }
    // The visible data rows' indexes into Relations(), in the order shown.
    QList<int> ShownRows() const;
    void FocusRow(int position);

private:
    void Rebuild();

    TDmClientDBData *FData = nullptr;
    QString FClientsDatabase;
    TMemRecords FRelations;
    QTreeWidget *FGrid;
};
