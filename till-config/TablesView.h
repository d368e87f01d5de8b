#pragma once
#include "core/FormTallricPage.h"
#include "foundation/qDBClasses.h"

#include <QDialog>
#include <QHash>
#include <memory>

class QLineEdit;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class QTreeView;
class TqComputedRows;
class TQBits;

// A location of restaurant tables (a hall, a terrace): one row of TBLOCATE.DBF.
class TLocation : public TqDBObject {
public:
    TLocation();
    ~TLocation() override;

    QString Validity;   // N_VALID, kept as stored
    // The stations chosen in the location dialog; none until the dialog was confirmed.
    std::unique_ptr<TQBits> Stations;

    // ID, C_NANE and N_VALID (when the table has it).
    void LoadFromDataSet(TTable &dataSet) override;
    void SaveToDataSet(TTable &dataSet) override;
};

// The locations of TBLOCATE.DBF in ID order, then "NOT LOCATED" (ID 0), made here for the tables
// of no known location.
class TLocationList : public TqDBObjectList {
public:
    TLocationList();
    // Loads `dataFolder`'s TBLOCATE.DBF; throws Exception naming the file when it cannot be read.
    void Load(const QString &dataFolder);
    TLocation *Location(int index) const { return static_cast<TLocation *>(Items(index)); }
    TLocation *NotLocated() const { return FNotLocated; }
    // The stored location of that ID; null for an unknown ID and for "NOT LOCATED".
    TLocation *FindLocation(int id);
    // Stores a location through the floor-plan model (a new one under a new ID, the highest + 1,
    // taken under the table lock) with its chosen stations in the table validity, both as one
    // change: written whole or not at all. Throws Exception "Can not save ...".
    void SaveLocation(TLocation &location);
    // A new location taken into the list after it was saved.
    TLocation *AddLocation(std::unique_ptr<TLocation> location);
    void Clear() override;
    // The characters a location's description holds (0: not known).
    int NameWidth() const { return FNameWidth; }

protected:
    void AfterLoad(TTable &dataSet) override;

private:
    QString FDataFolder;
    int FNameWidth = 0;
    TLocation *FNotLocated = nullptr;
};

// One restaurant table: its number (ID), name, location and the number of parts it is split in
// (0: not split). Its rows are read by the list.
class TTafel : public TqDBObject {
public:
    int Location = 0;
    int Splitted = 0;
    void SaveToDataSet(TTable &) override {}
};

// The tables of TABLES.DBF, one object per table number: the parts of a split table (12.0, 12.1,
// 12.2) are one table split in three.
class TTafelList : public TqDBObjectList {
public:
    TTafelList();
    // Loads `dataFolder`'s TABLES.DBF; throws Exception naming the file when it cannot be read.
    void Load(const QString &dataFolder);
    TTafel *Tafel(int index) const { return static_cast<TTafel *>(Items(index)); }
    TqObject *LoadItem(TTable &dataSet) override;

protected:
    void BeforeLoad(TTable &dataSet) override;
    void AfterLoad(TTable &dataSet) override;

private:
    QHash<int, TTafel *> FByNumber;   // while loading
};

// "Tables location": the location's description and the stations it serves, grouped by
// business unit. OK needs a description.
class TTableLocationEditor : public QDialog {
public:
    explicit TTableLocationEditor(QWidget *parent = nullptr);
    ~TTableLocationEditor() override;

    // Shows the location; on OK its name and chosen stations are set and true is answered.
    bool Change(TLocation &location);
    void accept() override;

    QLineEdit *Description() const { return FDescription; }
    QTreeWidget *Stations() const { return FStations; }
    // The checked stations, bit ID - 1.
    void GetStations(TQBits &bits) const;

private:
    QLineEdit *FDescription;
    QTreeWidget *FStations;
};

// Page 56, "Tables": the restaurant tables by location, split tables with their number of parts.
// Add "Location" makes a new location.
class TTablesView : public TFormTallricPage {
public:
    explicit TTablesView(QWidget *owner = nullptr);
    ~TTablesView() override;

    void AfterConstruction() override;
    void OpenView() override;
    void Add() override;
    QAbstractItemView *MainGrid() const override;
    bool GetCommandEnable(int command) const override;
    TCommandSet AccessibleCommands() const override;

    // Reads both tables and builds the tree; a table that cannot be read is said in a box and
    // leaves the tree empty.
    void LoadData();
    // Builds the tree from the lists read; the location with the key `focusID` (else the one in
    // focus, else the first) takes the focus.
    void BuildTree(const QVariant &focusID = {});
    // The location dialog on the location: true when confirmed.
    bool ChangeTableLocation(TLocation &location);
    // A new location through the dialog: stored and shown when confirmed, else dropped.
    void AddLocation();
    std::unique_ptr<QMenu> AddMenu();

    QTreeView *Tree() const { return FTree; }
    // Top rows are the locations (their ID the key; none for "NOT LOCATED"), the tables below.
    const TqComputedRows &Rows() const { return *FRows; }
    TLocationList &Locations() const { return *FLocations; }
    TTafelList &Tafels() const { return *FTafels; }
    // Why the tables could not be read; empty when they were.
    const QString &LoadError() const { return FLoadError; }

private:
    QVariant FocusedLocation() const;

    std::unique_ptr<TLocationList> FLocations;
    std::unique_ptr<TTafelList> FTafels;
    TqComputedRows *FRows;
    QTreeView *FTree;
    std::unique_ptr<QMenu> FMenu;
    QString FLoadError;
    bool FLoaded = false;
    bool FRunning = false;
};
