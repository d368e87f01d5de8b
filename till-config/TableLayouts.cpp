/*
 * Moves the floor plan between dBASE tables and objects: locations own their layouts, while the
 * picture library and the numbered sub-tables stand beside them. Loading goes top down, because a
 * layout is hung on a location already in the list. New records of the layout, location and
 * picture tables take their ID in AppendWithNewId. Where several rows belong together they are
 * staged into a single TTableChange, and the objects in memory follow after its Commit. The
 * sub-tables work differently: they are found by number, not by ID, and are posted one by one.
 */
#include "till-config/TableLayouts.h"

#include "core/DravikData.h"
#include "core/PosList.h"
#include "foundation/DBQUtils.h"
#include "foundation/ValidityEx.h"
#include "foundation/dmTableIdGeneratorU.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "till-config/FloorPlanStream.h"

#include <QFile>
#include <QFont>
#include <QTreeWidget>
#include <cmath>

namespace TableLayoutsDetail {

// The caller owns the open table. When Open throws, the half-made table is freed on the way out.
std::unique_ptr<TTable> OpenTable(const QString &folder, const char *name)
{
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(QString::fromLatin1(name));
    table->Open();
    return table;
}

// For columns a table may lack: a missing one gives an invalid QVariant, whose toInt() is 0, so a
// location without N_DEFLAYID loads with default layout 0.
QVariant FieldValue(TTable &table, const char *name)
{
    TField *field = table.FindField(QString::fromLatin1(name));
    return field ? field->Value() : QVariant();
}

// The counterpart of FieldValue: a value for a missing column is dropped without an error.
void SetField(TTable &table, const char *name, const QVariant &value)
{
    if (TField *field = table.FindField(QString::fromLatin1(name)))
        field->SetValue(value);
}

// A picture into its blob field: with the engine's graphic header for a field of the graphic type.
void SetPicture(TTable &table, const char *name, const QImage &image)
{
    if (TField *field = table.FindField(QString::fromLatin1(name)))
        field->SetAsBytes(PictureBlob::Write(image, field->DataType() == ftGraphic));
}

// Besides answering, this moves the table to the record, and the callers then edit or delete the
// current one. They refresh the table first, so that rows of other programs are seen.
bool LocateId(TTable &table, int id)
{
    return table.Locate(QStringLiteral("ID"), {id});
}

// The stations of a location, staged into `change` before its row; nothing for none.
void StageStations(int id, const TQBits *stations, TTableChange &change)
{
    // A null pointer leaves the stored stations alone, whereas a set without any bits is still
    // staged.
    if (stations)
        Validities().TableValidity().StageRecordBits(id, *stations, change);
}

// Appends a record with a new ID (the highest + 1) under the table lock, held until the record is
// in: two programs never get the same one. With `stations`, the location's stations row and the
// record are one change, the record last.
int AppendWithNewId(TTable &table, const std::function<void(int id)> &fill, const TQBits *stations = nullptr)
{
    table.Refresh();
    TTableLock lock(table);
    // Worked out after the lock is taken and before anything is staged, since the stations row and
    // the record must carry the same number: with 7 as the highest ID, both go in under 8.
    const int id = BiggestTableId(table, QStringLiteral("ID")) + 1;
    TTableChange change(QStringLiteral("%1 record %2").arg(table.TableName()).arg(id));
    StageStations(id, stations, change);
    table.Append();
    // The caller's fill runs on the appended record before Commit, so an exception from it leaves
    // the function with nothing committed.
    StageOrCancel(table, change, [&] { fill(id); });
    change.Commit();
    return id;
}

} // namespace TableLayoutsDetail

using namespace TableLayoutsDetail;

// ---- TLayoutElement ----

void TLayoutElement::LoadFromDataSet(TTable &table)
{
    SetID(table.FieldByName(QStringLiteral("ID")).AsInteger());
    // Character fields of a dBASE table are padded with blanks, which must not become part of the
    // name.
    SetName(table.FieldByName(QStringLiteral("C_NANE")).AsString().trimmed());
    // The arrangement is taken as raw bytes and not parsed here, so a damaged one does not stop
    // the load.
    Tables = table.FieldByName(QStringLiteral("B_TABLES")).AsBytes();
    // The flag belonged to the bytes held before; the new ones have not been shown yet.
    Damaged = false;
}

// Only fills the current record: the caller must have put the table into edit or append state and
// stores the record afterwards.
void TLayoutElement::SaveToDataSet(TTable &table) const
{
    table.FieldByName(QStringLiteral("ID")).SetAsInteger(ID());
    SetFittingText(table, QStringLiteral("C_NANE"), Name());
    table.FieldByName(QStringLiteral("B_TABLES")).SetAsBytes(Tables);
}

// ---- TLayout ----

QImage TLayout::Image() const
{
    // A layout has no picture of its own and is drawn on its location's background; without a
    // location the image is null.
    return FLocation ? FLocation->Background : QImage();
}

// Layout "Summer" of location "Terrace" gives "Terrace / Summer"; without a location the text
// starts with the separator.
QString TLayout::Title() const
{
    return (FLocation ? FLocation->Name() : QString()) + QStringLiteral(" / ") + Name();
}

int TLayout::LocationID() const
{
    return FLocation ? FLocation->ID() : 0;
}

// LOCATIONID is the link LoadLayouts uses to find the owner again, so a layout saved with 0 here
// is attached again only to a location with ID 0.
void TLayout::SaveToDataSet(TTable &table) const
{
    TLayoutElement::SaveToDataSet(table);
    table.FieldByName(QStringLiteral("LOCATIONID")).SetAsInteger(LocationID());
}

// ---- TLayoutLocation ----

TLayoutLocation::TLayoutLocation() : FLayouts(std::make_unique<TqOwnedObjectList>(ItemClassOf<TLayout>(), this))
{
    // Code that holds a TLayoutElement can thus ask for Location() without knowing which of the
    // two kinds it has.
    FLocation = this;
}

TLayoutLocation::~TLayoutLocation() = default;

void TLayoutLocation::LoadFromDataSet(TTable &table)
{
    TLayoutElement::LoadFromDataSet(table);
    bool ok = true;
    Background = PictureBlob::Read(table.FieldByName(QStringLiteral("B_BACKGRND")).AsBytes(), &ok);
    // The location is kept despite a bad picture: if it were left out, LoadLayouts would skip its
    // layouts too.
    if (!ok)
        Logger()->Log(QStringLiteral("The background of table location %1 is no bitmap").arg(ID()), ltWarning);
    DefaultLayoutID = FieldValue(table, "N_DEFLAYID").toInt();
    CurrentLayoutID = FieldValue(table, "N_CURRENT").toInt();
}

// Writes the whole record from the object, not just what changed. An object to be saved should
// therefore have been loaded first, or its empty members replace the stored arrangement and
// background.
void TLayoutLocation::SaveToDataSet(TTable &table) const
{
    TLayoutElement::SaveToDataSet(table);
    SetPicture(table, "B_BACKGRND", Background);
    SetField(table, "N_DEFLAYID", DefaultLayoutID);
    SetField(table, "N_CURRENT", CurrentLayoutID);
}

// The list owns the new layout, and the returned pointer is for use only. It is taken before the
// move, which empties the unique_ptr.
TLayout *TLayoutLocation::CreateLayout()
{
    auto layout = std::make_unique<TLayout>(this);
    TLayout *result = layout.get();
    FLayouts->Add(std::move(layout));
    return result;
}

// ---- TLocationFilter ----

TLocationFilter::TLocationFilter()
{
    // Without station data the filter item is still made, with 0 as the highest station and no
    // list, so Accept can rely on it.
    const TPosList *stations = DravikData() ? DravikData()->PosStations() : nullptr;
    FPosFilterItem = std::make_unique<TPosFilterItem>(stations ? stations->HiPos() : 0, stations);
}

TLocationFilter::~TLocationFilter() = default;

// A null object is refused before its ID is asked for.
bool TLocationFilter::Accept(TqObject *object)
{
    return object && FPosFilterItem->Accept(Validities().TableValidity(), object->ID());
}

// ---- TLayoutLocationList ----

TLayoutLocationList::TLayoutLocationList(const QString &dataFolder) : TqObjectList(ItemClassOf<TLayoutLocation>())
{
    FLocationTable = OpenTable(dataFolder, "TBLOCATE.DBF");
    // The locations must be in the list before LoadLayouts runs, which drops layouts whose
    // location it cannot find.
    LoadLocations();
    FLayoutTable = OpenTable(dataFolder, "TBLAYOUT.DBF");
    LoadLayouts();
}

TLayoutLocationList::~TLayoutLocationList()
{
    // Runs before the members are destroyed, so the locations go while both tables are still open.
    Clear();
}

// Clearing the locations takes their layouts with them, so LoadLayouts has to follow for the list
// to be whole again.
void TLayoutLocationList::LoadLocations()
{
    Clear();
    TTable &table = *FLocationTable;
    table.Refresh();
    for (table.First(); !table.Eof(); table.Next()) {
        auto location = std::make_unique<TLayoutLocation>();
        location->LoadFromDataSet(table);
        Add(std::move(location));
    }
}

// Adds to the layouts already there without clearing them, so it belongs after a fresh
// LoadLocations.
void TLayoutLocationList::LoadLayouts()
{
    TTable &table = *FLayoutTable;
    table.Refresh();
    for (table.First(); !table.Eof(); table.Next()) {
        TLayoutLocation *location = nullptr;
        const int locationID = table.FieldByName(QStringLiteral("LOCATIONID")).AsInteger();
        for (int i = 0; i < Count() && !location; ++i)
            if (Location(i)->ID() == locationID)
                location = Location(i);
        if (!location)
            continue;   // a layout of a location that is gone
        location->CreateLayout()->LoadFromDataSet(table);
    }
}

void TLayoutLocationList::LoadTreeView(QTreeWidget &tree)
{
    // Goes over the whole list, not just the selection: clearing the tree deletes its items, and a
    // location now filtered out would otherwise keep a pointer to a deleted one.
    for (int i = 0; i < Count(); ++i) {
        Location(i)->Node = nullptr;
        for (int j = 0; j < Location(i)->Layouts().Count(); ++j)
            Location(i)->Layout(j)->Node = nullptr;
    }
    // Clearing and refilling would otherwise send selection signals for a half-built tree.
    const QSignalBlocker blocker(&tree);
    tree.setUpdatesEnabled(false);
    tree.setCurrentItem(nullptr);
    tree.clear();
    QFont bold(QStringLiteral("Tahoma"));
    bold.setPointSize(8);
    QFont plain = bold;
    bold.setBold(true);
    const auto row = [](TLayoutElement &element, const QFont &font) {
        auto *item = new QTreeWidgetItem({element.Name(), QString::number(element.ID())});
        // Stored as a TLayoutElement pointer for both kinds. Whoever reads it back must cast the
        // void pointer to that same type and only then to a location or layout.
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void *>(&element)));
        item->setFont(0, font);
        element.Node = item;
        return item;
    };
    // RecordCount and GetObject walk the locations that pass the filter, unlike Count and Location
    // above.
    for (int i = 0; i < RecordCount(); ++i) {
        auto *location = static_cast<TLayoutLocation *>(GetObject(i));
        QTreeWidgetItem *node = row(*location, bold);
        tree.addTopLevelItem(node);
        for (int j = 0; j < location->Layouts().Count(); ++j)
            node->addChild(row(*location->Layout(j), plain));
    }
    tree.expandAll();
    tree.setUpdatesEnabled(true);
}

void TLayoutLocationList::SaveLayout(TLayoutElement &element, const TQBits *stations)
{
    const bool layout = dynamic_cast<TLayout *>(&element) != nullptr;
    TTable &table = layout ? *FLayoutTable : *FLocationTable;
    // Stations are filed by location ID. Layouts are numbered on their own, so the stations passed
    // with layout 3 would land on location 3.
    if (layout)
        stations = nullptr;
    table.Refresh();
    const auto fill = [&] { element.SaveToDataSet(table); };
    if (element.ID() == 0) {
        AppendWithNewId(table, [&](int id) {
            // Must come before fill, which writes the element's own ID into the record.
            element.SetID(id);
            fill();
        }, stations);
        return;
    }
    TTableChange change(QStringLiteral("%1 record %2").arg(table.TableName()).arg(element.ID()));
    StageStations(element.ID(), stations, change);
    // A record that has gone since it was loaded is written again under its old ID instead of
    // failing.
    if (LocateId(table, element.ID()))
        table.Edit();
    else
        table.Append();
    StageOrCancel(table, change, fill);
    change.Commit();
}

TLayoutLocation *TLayoutLocationList::AppendLocation(const QString &name, const TQBits *stations)
{
    TTable &table = *FLocationTable;
    // Just the ID and the name are filled in; reading the record back below gives the object the
    // values the other fields really have.
    const int id = AppendWithNewId(table, [&](int newId) {
        table.FieldByName(QStringLiteral("ID")).SetAsInteger(newId);
        SetFittingText(table, QStringLiteral("C_NANE"), name);
    }, stations);
    auto location = std::make_unique<TLayoutLocation>();
    table.Refresh();
    if (LocateId(table, id))
        location->LoadFromDataSet(table);
    location->SetID(id);
    TLayoutLocation *result = location.get();
    Add(std::move(location));
    return result;
}

void TLayoutLocationList::DeleteLayout(TLayoutElement *element)
{
    if (!element)
        return;
    FLayoutTable->Refresh();
    if (auto *layout = dynamic_cast<TLayout *>(element)) {
        TLayoutLocation *location = layout->Location();
        // Remembered before anything is staged, as it decides whether a second table takes part in
        // the change.
        const bool wasDefault = location && location->DefaultLayoutID == layout->ID();
        TTableChange change(QStringLiteral("%1 record %2").arg(FLayoutTable->TableName()).arg(layout->ID()));
        if (wasDefault) {
            // The location no longer opens on it: its row goes in the same change.
            FLocationTable->Refresh();
            if (LocateId(*FLocationTable, location->ID()))
                FLocationTable->Edit();
            else
                FLocationTable->Append();
            StageOrCancel(*FLocationTable, change, [&] {
                location->SaveToDataSet(*FLocationTable);
                // Has to follow SaveToDataSet, which has just written the old default from the
                // object. The object itself keeps that default until the commit, so a failure
                // leaves it matching the table.
                SetField(*FLocationTable, "N_DEFLAYID", 0);
            });
        }
        const bool found = LocateId(*FLayoutTable, layout->ID());
        if (found)
            change.Delete(*FLayoutTable);
        change.Commit();
        if (wasDefault)
            location->DefaultLayoutID = 0;
        if (found && location)
            location->Layouts().DeleteObject(layout);
        return;
    }
    auto *location = static_cast<TLayoutLocation *>(element);
    TTableChange change(QStringLiteral("%1 record %2").arg(FLocationTable->TableName()).arg(location->ID()));
    // Rows are only staged here, and a layout without a row is passed over. The layout objects
    // stay until the location is dropped after the commit.
    for (int i = location->Layouts().Count() - 1; i >= 0; --i)
        if (LocateId(*FLayoutTable, location->Layout(i)->ID()))
            change.Delete(*FLayoutTable);
    FLocationTable->Refresh();
    if (LocateId(*FLocationTable, location->ID()))
        change.Delete(*FLocationTable);
    change.Commit();
    DeleteObject(location);
}

// ---- TTableShapeList ----

TTableShapeList::TTableShapeList(const QString &dataFolder) : TqObjectList(ItemClassOf<TTableShape>())
{
    try {
        FTable = OpenTable(dataFolder, "TBLIB.DBF");
    } catch (const Exception &error) {
        // Without the table the library is empty; the page still draws its plans.
        Logger()->Log(CanNotText(QStringLiteral("open the table pictures"), error.Message()), ltWarning);
        FTable.reset();
        return;
    }
    LoadList();
}

TTableShapeList::~TTableShapeList() = default;

// LoadList and both ways of adding a picture rest on this, so a library without its table stays
// empty and takes no pictures.
bool TTableShapeList::IsOpen() const
{
    return FTable && FTable->Active();
}

void TTableShapeList::LoadList()
{
    Clear();
    if (!IsOpen())
        return;
    for (FTable->First(); !FTable->Eof(); FTable->Next()) {
        bool ok = false;
        const QImage image = PictureBlob::Read(FTable->FieldByName(QStringLiteral("B_IMAGE")).AsBytes(), &ok);
        // The null test also leaves out a field that reads without error but holds no picture.
        if (!ok || image.isNull())
            continue;   // a picture that cannot be read is left out
        auto shape = std::make_unique<TTableShape>();
        shape->SetID(FTable->FieldByName(QStringLiteral("ID")).AsInteger());
        shape->Bmp = image;
        Add(std::move(shape));
    }
}

// A file that cannot be opened and one that cannot be decoded both end in nullptr; the second case
// is caught by the null test of the overload.
TTableShape *TTableShapeList::AddTemplate(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return AddTemplate(FloorPlanStream::DecodeBmp(file.readAll()));
}

TTableShape *TTableShapeList::AddTemplate(const QImage &image)
{
    if (!IsOpen() || image.isNull())
        return nullptr;
    // Writes the row first: if that throws, the list has not gained a picture that is not stored.
    const int id = AppendWithNewId(*FTable, [&](int newId) {
        FTable->FieldByName(QStringLiteral("ID")).SetAsInteger(newId);
        SetPicture(*FTable, "B_IMAGE", image);
    });
    auto shape = std::make_unique<TTableShape>();
    shape->SetID(id);
    shape->Bmp = image;
    TTableShape *result = shape.get();
    Add(std::move(shape));
    return result;
}

// An index out of range is ignored. The row goes before the object, so a failed delete keeps the
// picture in the list.
void TTableShapeList::DeleteTemplate(int index)
{
    if (index < 0 || index >= Count())
        return;
    TTableShape *shape = Shape(index);
    if (IsOpen()) {
        FTable->Refresh();
        if (LocateId(*FTable, shape->ID()))
            FTable->Delete();
    }
    DeleteObject(shape);
}

// ---- TRestaurantTables ----

TRestaurantTables::TRestaurantTables(const QString &dataFolder) : FTable(OpenTable(dataFolder, "Tables.DBF"))
{
    // The number is required, as records are found by it; the other fields may be missing and are
    // then null, which the methods test before use. The pointers belong to FTable.
    FNr = &FTable->FieldByName(QStringLiteral("N_NR"));
    FLocation = FTable->FindField(QStringLiteral("N_LOCATION"));
    FName = FTable->FindField(QStringLiteral("C_NAME"));
    FSeats = FTable->FindField(QStringLiteral("N_SEATS"));
}

TRestaurantTables::~TRestaurantTables() = default;

int TRestaurantTables::NameWidth() const
{
    return FName ? TextFieldWidth(*FTable, QStringLiteral("C_NAME")) : 0;
}

// Scans from the first record and stays on the match, which the callers then read, edit or delete.
// Table 12, part 3 is sought as 123; rounding absorbs the binary error of 12.3 * 10. An empty
// number is skipped so it cannot pass for table 0. `sub` must be 0 to 9, since part 10 of table 12
// would be 130, which is table 13.
bool TRestaurantTables::Locate(int number, int sub)
{
    // Compared in tenths: the stored number has one decimal.
    const qint64 wanted = qint64(number) * 10 + sub;
    for (FTable->First(); !FTable->Eof(); FTable->Next())
        if (!FNr->IsNull() && std::llround(FNr->AsFloat() * 10) == wanted)
            return true;
    return false;
}

int TRestaurantTables::SplitCount(int number, QString *name, int *seats)
{
    FTable->Refresh();
    int count = 0;
    // With 12.0, 12.1 and 12.3 stored the count is 2. It ends at ten, as one decimal can number no
    // more parts. For an unknown table the caller's name and seats stay untouched.
    while (count < 10 && Locate(number, count)) {
        if (count == 0) {
            if (name && FName)
                *name = FName->AsString().trimmed();
            if (seats && FSeats)
                *seats = FSeats->AsInteger();
        }
        ++count;
    }
    return count;
}

void TRestaurantTables::WriteSubTables(int number, int split, int locationID, const QString &name, int seats)
{
    // A name too long is refused before any sub-table is written.
    CheckFittingText(QStringLiteral("C_NAME"), NameWidth(), name);
    FTable->Refresh();
    const auto fill = [&] {
        if (FLocation)
            FLocation->SetAsInteger(locationID);
        if (FName)
            FName->SetAsString(name);
        if (FSeats && seats > 0)
            FSeats->SetAsInteger(seats);
    };
    for (int i = 0; i < split; ++i) {
        if (Locate(number, i)) {
            // An existing record is left alone when the table keeps neither a location nor a name.
            if (!FLocation && !FName)
                continue;
            // The records are posted one at a time, so a lock met at 12.2 leaves 12.0 and 12.1
            // already written.
            if (!EditRecord(*FTable, false))
                throw Exception(QStringLiteral("Record locked by another user."));
            PostOrCancel(*FTable, fill);
        } else {
            FTable->Append();
            PostOrCancel(*FTable, [&] {
                // Dividing by 10.0 keeps the fraction: part 3 of table 12 becomes 12.3, where
                // whole-number division would give 12.
                FNr->SetAsFloat(number + i / 10.0);
                fill();
            });
        }
    }
}

void TRestaurantTables::DeleteSubTables(int number, int from, int to)
{
    FTable->Refresh();
    // Starts at 1 at the lowest, so sub-table 0, the table itself, stays: 0 to 3 deletes 12.1 and
    // 12.2. A gap does not end the loop, unlike in SplitCount.
    for (int i = std::max(from, 1); i < to; ++i)
        if (Locate(number, i))
            FTable->Delete();
}
