#pragma once
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TTable;
class TTableChange;
class TDbItemList;

// The records of the key-image library: pictures (KEYIMAGE.DBF) and their groups
// (ImageGroup.DBF), each item one row found by its ID, each list the rows of one table in
// physical order.

class TDbObject {
public:
    virtual ~TDbObject() = default;
    virtual void LoadFromTable() {}
    virtual void SaveToTable() {}
};

class TDbItem : public TDbObject {
public:
    TDbItem() = default;
    TDbItem(const TDbItem &) = delete;
    TDbItem &operator=(const TDbItem &) = delete;

    bool Deleted = false;
    int Id = -1;                        // -1 until loaded or saved
    TDbItemList *ItemList = nullptr;    // not owned

    // The list's table, or none.
    TTable *Table() const;

    // Reads the item: with Id < 0 from the current row (taking its ID), else from the row with
    // the item's ID (the current row when none has it).
    void LoadFromTable() override;
    // Writes the item to the row with its ID, or appends a row under the next free ID: the
    // highest ID in the table + 1, read and appended under the table lock.
    void SaveToTable() override;
    // Gives the row with the item's ID, rewritten, to `change` (written at its Commit); raises
    // when the table has no such row.
    void StageToTable(TTableChange &change);
    // Deletes the row with the item's ID; a failing delete is ignored.
    virtual void DeleteFromTable();
    // Takes the item out of its list without freeing it; the caller owns it from then on.
    virtual std::unique_ptr<TDbItem> RemoveSelfFromItemList();
    // Copies the source when it is of this item's class or one derived from it; false (and
    // nothing changed) otherwise.
    virtual bool Assign(const TDbItem &source);
    // Whether the item holds the same values as `other` (an editor's working copy), so that an
    // editor closed without a change writes nothing.
    virtual bool SameValues(const TDbItem &other) const { return Id == other.Id; }

protected:
    virtual void ReadFields(TTable &table) {}
    virtual void DoSaveTable(TTable &table) {}
    // After the item's row was written by SaveToTable.
    virtual void AfterSave() {}
};

class TDbNamedItem : public TDbItem {
public:
    QString Name;
    bool Assign(const TDbItem &source) override;
    bool SameValues(const TDbItem &other) const override;

protected:
    void ReadFields(TTable &table) override;
    void DoSaveTable(TTable &table) override;
};

class TDbImageGroupItem : public TDbNamedItem {
public:
    int ParentId = 0;                           // 0: top level
    TDbImageGroupItem *ParentGroup = nullptr;   // in the same list; not owned
    QString Description;

    bool Assign(const TDbItem &source) override;
    bool SameValues(const TDbItem &other) const override;
    // Children first get ParentId 0 and no parent group (in memory only).
    std::unique_ptr<TDbItem> RemoveSelfFromItemList() override;
    // The groups of the same list whose ParentId is this group's Id, in list order.
    std::vector<TDbImageGroupItem *> GetChildList() const;

protected:
    void ReadFields(TTable &table) override;
    void DoSaveTable(TTable &table) override;
};

class TDbImageItem : public TDbNamedItem {
public:
    bool Transparent = false;
    int GroupId = 0;
    QImage Picture;
    int UserControlRecordId = -1;
    // Why the stored picture can not be read, naming table and row (it then shows empty); empty
    // when it reads.
    QString PictureDamage;

    bool Assign(const TDbItem &source) override;
    bool SameValues(const TDbItem &other) const override;
    // Asks for a picture file and loads it (see LoadPictureFromFileName); false on Cancel.
    bool LoadPictureFromFile();
    // Loads a picture file, scales it down to the keyboard limits and names the item after the
    // file (as much of its name as the table's names hold) when it has no name. A file that can not be read leaves the picture empty and is logged.
    void LoadPictureFromFileName(const QString &fileName);
    // Scales the picture down to fit the limits (0 in either: no limit).
    void StretchImage(int maxWidth, int maxHeight);
    void StretchImage();
    // Takes another picture as it is (no scaling).
    void LoadPictureFromSource(const QImage &source);

protected:
    void ReadFields(TTable &table) override;
    // IMAGE is written only for a picture other than the one read: a picture the item did not
    // change keeps its stored bytes (no JPEG written anew, a damaged one not blanked).
    void DoSaveTable(TTable &table) override;
    void AfterSave() override;

private:
    bool PictureChanged() const;

    bool FPictureRead = false;      // the picture came from the row
    QImage FReadPicture;            // as read
    bool FPictureReplaced = false;  // a picture was loaded, pasted or deleted since
};

class TDbItemList : public TDbObject {
public:
    using TItemClass = std::function<std::unique_ptr<TDbItem>()>;

    explicit TDbItemList(TItemClass itemClass);
    ~TDbItemList() override;
    TDbItemList(const TDbItemList &) = delete;
    TDbItemList &operator=(const TDbItemList &) = delete;

    TTable *Table = nullptr;    // set by the owner

    int Count() const { return int(FItems.size()); }
    TDbItem *Items(int index) const { return FItems.at(size_t(index)).get(); }

    // Frees every item, opens the table when closed and reads one item per row.
    void LoadFromTable() override;
    // A new item of the list's class, appended; nothing is saved.
    TDbItem *AddItem();
    void AddExistingItem(std::unique_ptr<TDbItem> item);
    // Takes the item out without freeing it; none when it is not in the list.
    std::unique_ptr<TDbItem> RemoveItem(TDbItem *item);
    // The first item with that Id, or none.
    TDbItem *ItemById(int id) const;
    void Clear() { FItems.clear(); }

private:
    TItemClass FItemClass;
    std::vector<std::unique_ptr<TDbItem>> FItems;
};

class TDbImageGroupItemList : public TDbItemList {
public:
    TDbImageGroupItemList();
    TDbImageGroupItem *Groups(int index) const { return static_cast<TDbImageGroupItem *>(Items(index)); }
    TDbImageGroupItem *GroupById(int id) const { return static_cast<TDbImageGroupItem *>(ItemById(id)); }

    void LoadFromTable() override;
    // Links every group to the group of its ParentId (none for 0 or an unknown ID).
    void AssociateGroups();
    // A new group below `parent` (none: top level); not saved.
    TDbImageGroupItem *AddGroup(TDbImageGroupItem *parent);
};

class TDbImageItemList : public TDbItemList {
public:
    TDbImageItemList();
    TDbImageItem *Images(int index) const { return static_cast<TDbImageItem *>(Items(index)); }
    TDbImageItem *ImageById(int id) const { return static_cast<TDbImageItem *>(ItemById(id)); }

    // The keyboard picture limits StretchImage applies (Sales.ini's MaxKbdImageWidth and
    // MaxKbdImageHeight; 0: no limit).
    int MaxImageWidth = 0;
    int MaxImageHeight = 0;
    // The folder the open-picture dialog starts in; kept between uses.
    QString PictureFolder;
};

// The next ID for a new row: the highest value of the field over every row + 1 (1 for an empty
// table). Call it under the table lock, and append under the same lock.
int GetNewId(TTable &table, int fieldIndex);
