#pragma once
#include "core/DataFilters.h"
#include "foundation/qBaseClasses.h"

#include <QByteArray>
#include <QImage>
#include <memory>

class QTreeWidget;
class QTreeWidgetItem;
class TField;
class TLayoutLocation;
class TQBits;
class TTable;

// What a location and a layout share: a name, the location it belongs to (a location is its own),
// and its arrangement of tables as the floor-plan stream of B_TABLES.
class TLayoutElement : public TqObject {
public:
    TLayoutLocation *Location() const { return FLocation; }
    virtual QImage Image() const = 0;
    virtual QString Title() const = 0;
    virtual void LoadFromDataSet(TTable &table);
    virtual void SaveToDataSet(TTable &table) const;

    QByteArray Tables;                  // the bytes of B_TABLES
    QTreeWidgetItem *Node = nullptr;    // the row that shows it on the page, never stored
    // The arrangement could not be read when it was shown: it is kept as it is until the plan
    // shown in its place is changed.
    bool Damaged = false;

protected:
    TLayoutLocation *FLocation = nullptr;
};

class TLayout : public TLayoutElement {
public:
    explicit TLayout(TLayoutLocation *location = nullptr) { FLocation = location; }
    QImage Image() const override;
    QString Title() const override;
    int LocationID() const;
    void SaveToDataSet(TTable &table) const override;
};

class TLayoutLocation : public TLayoutElement {
public:
    TLayoutLocation();
    ~TLayoutLocation() override;

    QImage Image() const override { return Background; }
    QString Title() const override { return Name(); }
    void LoadFromDataSet(TTable &table) override;
    void SaveToDataSet(TTable &table) const override;

    // A new layout of this location, added to its layouts; nothing is stored.
    TLayout *CreateLayout();
    TqObjectList &Layouts() { return *FLayouts; }
    const TqObjectList &Layouts() const { return *FLayouts; }
    TLayout *Layout(int index) const { return static_cast<TLayout *>(FLayouts->Items(index)); }
    TLayout *FindLayout(int id) const { return static_cast<TLayout *>(FLayouts->FindKey(id)); }

    QImage Background;
    int DefaultLayoutID = 0;
    int CurrentLayoutID = 0;

private:
    std::unique_ptr<TqObjectList> FLayouts;
};

// The locations that pass the station filter: the location's ID under the table validity.
class TLocationFilter : public TqBaseFilter {
public:
    TLocationFilter();
    ~TLocationFilter() override;
    bool Accept(TqObject *object) override;
    TPosFilterItem &PosFilterItem() { return *FPosFilterItem; }

private:
    std::unique_ptr<TPosFilterItem> FPosFilterItem;
};

// Every table location with its layouts, from TBLOCATE.DBF and TBLAYOUT.DBF in the data folder;
// both tables stay open while the list lives. Every change is written at once.
class TLayoutLocationList : public TqObjectList {
public:
    // Opens and loads both tables: the table layer's error when one cannot be read.
    explicit TLayoutLocationList(const QString &dataFolder);
    ~TLayoutLocationList() override;

    TLayoutLocation *Location(int index) const { return static_cast<TLayoutLocation *>(Items(index)); }
    TLayoutLocation *FindLocation(int id) { return static_cast<TLayoutLocation *>(FindKey(id)); }
    void LoadLocations();
    void LoadLayouts();
    // Fills the tree (name, ID) with the locations of the selection, each with its layouts.
    void LoadTreeView(QTreeWidget &tree);
    // Writes one location or layout record; one without an ID gets the highest ID + 1 first. A
    // location's `stations` (when given) are written with its record, as one change.
    void SaveLayout(TLayoutElement &element, const TQBits *stations = nullptr);
    // A new location record under the table lock, with its `stations` (when given) as one change,
    // then its object, added to the list.
    TLayoutLocation *AppendLocation(const QString &name, const TQBits *stations = nullptr);
    // Deletes a layout (clearing its location's default when it was that), or a location with all
    // its layouts: the rows as one change, then the objects; throws Exception and then changes
    // nothing.
    void DeleteLayout(TLayoutElement *element);

    TTable &LocationTable() const { return *FLocationTable; }
    TTable &LayoutTable() const { return *FLayoutTable; }

private:
    std::unique_ptr<TTable> FLocationTable;
    std::unique_ptr<TTable> FLayoutTable;
};

// One picture of the library of table pictures.
class TTableShape : public TqObject {
public:
    QImage Bmp;
};

// The library of table pictures, TBLIB.DBF. A table that cannot be opened leaves it empty.
class TTableShapeList : public TqObjectList {
public:
    explicit TTableShapeList(const QString &dataFolder);
    ~TTableShapeList() override;

    bool IsOpen() const;
    TTableShape *Shape(int index) const { return static_cast<TTableShape *>(Items(index)); }
    void LoadList();
    // Adds a picture from a bitmap file: the new picture, or nullptr when the file holds none.
    TTableShape *AddTemplate(const QString &fileName);
    TTableShape *AddTemplate(const QImage &image);
    void DeleteTemplate(int index);

private:
    std::unique_ptr<TTable> FTable;
};

// The restaurant tables of Tables.DBF: a table number split into sub-tables number.0, number.1 ...
// Records are written only into the fields the table has; the state of open tables is left alone.
class TRestaurantTables {
public:
    explicit TRestaurantTables(const QString &dataFolder);
    ~TRestaurantTables();

    TTable &Table() const { return *FTable; }
    bool HasName() const { return FName != nullptr; }
    bool HasLocation() const { return FLocation != nullptr; }
    // The characters a table's name holds; 0 without a name field.
    int NameWidth() const;
    // Moves to sub-table `sub` of `number`: false when there is none.
    bool Locate(int number, int sub);
    // How many sub-tables 0, 1 ... of the number exist (stopping at the first missing one), with
    // the name and seats of sub-table 0.
    int SplitCount(int number, QString *name = nullptr, int *seats = nullptr);
    // Writes sub-tables 0 .. split - 1: appended when missing, else their location and name (and
    // the seats, when `seats` is 1 or more) changed when the table keeps those.
    void WriteSubTables(int number, int split, int locationID, const QString &name, int seats);
    // Deletes sub-tables `from` .. `to` - 1 that exist.
    void DeleteSubTables(int number, int from, int to);

private:
    std::unique_ptr<TTable> FTable;
    TField *FNr = nullptr;
    TField *FLocation = nullptr;
    TField *FName = nullptr;
    TField *FSeats = nullptr;
};
