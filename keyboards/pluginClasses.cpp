/*
 * Turns the rows of the picture and group tables into objects and writes them back. An item
 * reaches its table through the list it belongs to, and the fields are read and written by virtual
 * methods that call their base class first. Loading and saving share the table's cursor: the list
 * walks it row by row, while saving and deleting move it to the row with the item's ID. Picture
 * items also remember the picture as it was read, so that a save leaves unchanged image bytes
 * alone.
 */
#include "keyboards/pluginClasses.h"

#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/QImg.h"
#include "foundation/dmTableIdGeneratorU.h"
#include "foundation/logging.h"
#include "keyboards/KeyImageFormat.h"
#include "platform/db/DbError.h"
#include "platform/os/Exception.h"
#include "platform/db/Table.h"
#include "platform/ui/FileDialogs.h"

#include <QFileInfo>
#include <QImageReader>
#include <cmath>
#include <limits>

namespace PluginClassesImpl {

const QString IdField = QStringLiteral("ID");

// Moves the table's cursor to the row found, which the caller then edits, reads or deletes.
bool LocateId(TTable &table, int id)
{
    return table.Locate(IdField, {QVariant(id)});
}

// Built from the formats this Qt installation can read, so the dialog offers what QImageReader
// accepts, in the form "Pictures (*.bmp *.png)".
QString PictureFileFilter()
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return Translate(QStringLiteral("Pictures")) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
}

} // namespace PluginClassesImpl

using namespace PluginClassesImpl;

// --- items ----------------------------------------------------------------------------------

TTable *TDbItem::Table() const
{
    // An item outside any list has no table: loading, saving and deleting then do nothing, while
    // StageToTable raises.
    return ItemList ? ItemList->Table : nullptr;
}

void TDbItem::LoadFromTable()
{
    TTable *table = Table();
    if (!table)
        return;
    // A new item has Id -1 and takes the row under the cursor, which is how the list fills its
    // items while it walks the table.
    if (Id < 0)
        Id = table->FieldByName(IdField).AsInteger();
    else
        LocateId(*table, Id);
    ReadFields(*table);
}

void TDbItem::SaveToTable()
{
    TTable *table = Table();
    if (!table)
        return;
    // An item whose row has vanished falls through to the append below and gets a new ID.
    if (Id >= 0 && LocateId(*table, Id)) {
        table->Edit();
        PostOrCancel(*table, [&] { DoSaveTable(*table); });
        AfterSave();
        return;
    }
    // Read the highest ID and append under one table lock, so that no other program takes the
    // same ID in between.
    TTableLock lock(*table);
    const int newId = GetNewId(*table, 0);
    table->Append();
    PostOrCancel(*table, [&] {
        // GetNewId looked at this same column 0, which must be the ID column that LocateId
        // searches by name.
        table->Fields(0).SetAsInteger(newId);
        DoSaveTable(*table);
    });
    // Taken over after the post, so an exception there leaves the item with its old Id and its
    // picture still marked as changed.
    Id = newId;
    AfterSave();
}

void TDbItem::StageToTable(TTableChange &change)
{
    TTable *table = Table();
    if (!table || Id < 0 || !LocateId(*table, Id))
        throw Exception(QStringLiteral("The record %1 is no longer there.").arg(Id));
    table->Edit();
    // AfterSave is not called here, because the row is not written until the change is committed;
    // until then a new picture still counts as changed.
    StageOrCancel(*table, change, [&] { DoSaveTable(*table); });
}

// Removes just the row; the item stays in its list until RemoveSelfFromItemList takes it out.
void TDbItem::DeleteFromTable()
{
    TTable *table = Table();
    if (!table || !table->Active() || !LocateId(*table, Id))
        return;
    try {
        table->Delete();
    } catch (const Exception &) {
    }
}

std::unique_ptr<TDbItem> TDbItem::RemoveSelfFromItemList()
{
    return ItemList ? ItemList->RemoveItem(this) : nullptr;
}

// The copy takes over the Id and the list pointer, so it can save to the same row although the
// list does not hold it.
bool TDbItem::Assign(const TDbItem &source)
{
    Id = source.Id;
    ItemList = source.ItemList;
    Deleted = source.Deleted;
    return true;
}

bool TDbNamedItem::Assign(const TDbItem &source)
{
    // The class is checked before anything is copied, so a source of the wrong class leaves this
    // item untouched. The derived classes do the same.
    const auto *named = dynamic_cast<const TDbNamedItem *>(&source);
    if (!named)
        return false;
    TDbItem::Assign(source);
    Name = named->Name;
    return true;
}

bool TDbNamedItem::SameValues(const TDbItem &other) const
{
    const auto *named = dynamic_cast<const TDbNamedItem *>(&other);
    return named && TDbItem::SameValues(other) && Name == named->Name;
}

void TDbNamedItem::ReadFields(TTable &table)
{
    Name = table.FieldByName(QStringLiteral("NAME")).AsString().trimmed();
}

void TDbNamedItem::DoSaveTable(TTable &table)
{
    SetFittingText(table, QStringLiteral("NAME"), Name);
}

bool TDbImageGroupItem::Assign(const TDbItem &source)
{
    const auto *group = dynamic_cast<const TDbImageGroupItem *>(&source);
    if (!group)
        return false;
    TDbNamedItem::Assign(source);
    ParentId = group->ParentId;
    ParentGroup = group->ParentGroup;
    Description = group->Description;
    return true;
}

bool TDbImageGroupItem::SameValues(const TDbItem &other) const
{
    const auto *group = dynamic_cast<const TDbImageGroupItem *>(&other);
    // ParentGroup is left out, being a link derived from ParentId.
    return group && TDbNamedItem::SameValues(other) && ParentId == group->ParentId && Description == group->Description;
}

std::unique_ptr<TDbItem> TDbImageGroupItem::RemoveSelfFromItemList()
{
    // The children let go of this group first, since the caller may free it and their ParentGroup
    // pointers would then dangle.
    for (TDbImageGroupItem *child : GetChildList()) {
        child->ParentId = 0;
        child->ParentGroup = nullptr;
    }
    return TDbNamedItem::RemoveSelfFromItemList();
}

std::vector<TDbImageGroupItem *> TDbImageGroupItem::GetChildList() const
{
    std::vector<TDbImageGroupItem *> children;
    if (!ItemList)
        return children;
    for (int i = 0; i < ItemList->Count(); ++i) {
        auto *group = static_cast<TDbImageGroupItem *>(ItemList->Items(i));
        // Direct children only; deeper levels need a call on each child. A group that names itself
        // as parent is not its own child.
        if (group != this && group->ParentId == Id)
            children.push_back(group);
    }
    return children;
}

void TDbImageGroupItem::ReadFields(TTable &table)
{
    TDbNamedItem::ReadFields(table);
    // ParentGroup is not set here, because the parent's row may not have been read yet;
    // AssociateGroups links the groups once all are loaded.
    ParentId = table.FieldByName(QStringLiteral("PARENTID")).AsInteger();
    Description = table.FieldByName(QStringLiteral("DESCRIPT")).AsString().trimmed();
}

void TDbImageGroupItem::DoSaveTable(TTable &table)
{
    TDbNamedItem::DoSaveTable(table);
    table.FieldByName(QStringLiteral("PARENTID")).SetAsInteger(ParentId);
    SetFittingText(table, QStringLiteral("DESCRIPT"), Description);
}

bool TDbImageItem::Assign(const TDbItem &source)
{
    const auto *image = dynamic_cast<const TDbImageItem *>(&source);
    if (!image)
        return false;
    TDbNamedItem::Assign(source);
    GroupId = image->GroupId;
    Transparent = image->Transparent;
    // A deep copy, so the two items do not share pixel data. The read state below must go with it,
    // or the copy could not tell whether the stored bytes still match its picture.
    Picture = image->Picture.copy();
    PictureDamage = image->PictureDamage;
    FPictureRead = image->FPictureRead;
    FReadPicture = image->FReadPicture;
    FPictureReplaced = image->FPictureReplaced;
    return true;
}

bool TDbImageItem::SameValues(const TDbItem &other) const
{
    const auto *image = dynamic_cast<const TDbImageItem *>(&other);
    // Comparing the pixels is not enough: deleting a damaged picture, which already shows empty,
    // changes no pixel, yet it has to be saved.
    return image && TDbNamedItem::SameValues(other) && GroupId == image->GroupId && Transparent == image->Transparent &&
           PictureChanged() == image->PictureChanged() && Picture == image->Picture;
}

bool TDbImageItem::PictureChanged() const
{
    // A picture counts as changed when it never came from a row, was replaced through a load
    // method, or was altered directly.
    return !FPictureRead || FPictureReplaced || Picture != FReadPicture;
}

bool TDbImageItem::LoadPictureFromFile()
{
    auto *list = static_cast<TDbImageItemList *>(ItemList);
    const QString fileName = FileDialogs::OpenFileName(nullptr, FileDialogs::TFileKind::Picture, Translate(QStringLiteral("Open")),
                                                        PictureFileFilter(), list ? list->PictureFolder : QString());
    if (fileName.isEmpty())
        return false;
    if (list)
        list->PictureFolder = QFileInfo(fileName).absolutePath();
    // True tells that a file was chosen, not that it could be read.
    LoadPictureFromFileName(fileName);
    return true;
}

void TDbImageItem::LoadPictureFromFileName(const QString &fileName)
{
    QImageReader reader(fileName);
    QImage picture;
    // Set before reading, so a failed load counts as a change too and the next save writes the
    // IMAGE field.
    FPictureReplaced = true;
    if (!reader.read(&picture)) {
        Picture = QImage();
        Logger()->LogError(CanNotText(QStringLiteral("load image file ") + fileName, reader.errorString()));
        return;
    }
    Picture = picture;
    StretchImage();
    if (Name.isEmpty()) {
        // A name made from the file's: as much of it as the table's names hold.
        Name = QFileInfo(fileName).fileName();
        if (const int width = Table() ? TextFieldWidth(*Table(), QStringLiteral("NAME")) : 0; width > 0)
            Name.truncate(width);
    }
}

void TDbImageItem::StretchImage()
{
    const auto *list = static_cast<const TDbImageItemList *>(ItemList);
    if (list)
        StretchImage(list->MaxImageWidth, list->MaxImageHeight);
}

void TDbImageItem::StretchImage(int maxWidth, int maxHeight)
{
    const int width = Picture.width(), height = Picture.height();
    // A limit of 0 in either direction switches scaling off for both, which also keeps the
    // divisions below from dividing by zero.
    if (maxWidth <= 0 || maxHeight <= 0 || width <= 0 || height <= 0)
        return;
    if (width <= maxWidth && height <= maxHeight)
        return;
    // The larger ratio makes both sides fit. A 400 x 100 picture under limits of 100 x 50 has
    // ratios 4 and 2, so it is divided by 4 and becomes 100 x 25.
    const double factor = std::max(double(width) / maxWidth, double(height) / maxHeight);
    // A very thin picture keeps at least one pixel across rather than vanishing.
    const int newWidth = std::max(1, int(std::trunc(width / factor)));
    const int newHeight = std::max(1, int(std::trunc(height / factor)));
    // The new size already keeps the proportions, so Qt must not adjust it again.
    Picture = Picture.scaled(newWidth, newHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void TDbImageItem::LoadPictureFromSource(const QImage &source)
{
    FPictureReplaced = true;
    Picture = source.copy();
}

void TDbImageItem::ReadFields(TTable &table)
{
    TDbNamedItem::ReadFields(table);
    GroupId = table.FieldByName(QStringLiteral("GROUPID")).AsInteger();
    Transparent = table.FieldByName(QStringLiteral("TRNSPRNT")).AsBoolean();
    // The Id names the row in the damage text, so it has to be set before the fields are read, as
    // LoadFromTable does.
    Picture = KeyImageFormat::ReadStoredPicture(table.FieldByName(QStringLiteral("IMAGE")), QStringLiteral("Id %1").arg(Id), &PictureDamage);
    FPictureRead = true;
    FReadPicture = Picture;
    FPictureReplaced = false;
}

void TDbImageItem::AfterSave()
{
    // An unchanged picture was not written, so a damage text stays: the damaged bytes are still in
    // the row.
    if (!PictureChanged())
        return;
    FPictureRead = true;
    // The saved picture becomes the new point of comparison, so a second save does not write it
    // again.
    FReadPicture = Picture;
    FPictureReplaced = false;
    PictureDamage.clear();
}

void TDbImageItem::DoSaveTable(TTable &table)
{
    TDbNamedItem::DoSaveTable(table);
    table.FieldByName(QStringLiteral("GROUPID")).SetAsInteger(GroupId);
    table.FieldByName(QStringLiteral("TRNSPRNT")).SetAsBoolean(Transparent);
    if (!PictureChanged())
        return;
    const QByteArray blob = KeyImageFormat::WriteBlob(Picture);
    // With no bytes to store, the field is emptied rather than given a blob of length zero.
    if (blob.isEmpty())
        table.FieldByName(QStringLiteral("IMAGE")).Clear();
    else
        table.FieldByName(QStringLiteral("IMAGE")).SetAsBytes(blob);
}

// --- lists ----------------------------------------------------------------------------------

TDbItemList::TDbItemList(TItemClass itemClass) : FItemClass(std::move(itemClass)) {}

TDbItemList::~TDbItemList() = default;

void TDbItemList::LoadFromTable()
{
    // Frees the items even when there is no table, so pointers to them from before a reload must
    // not be used afterwards.
    FItems.clear();
    if (!Table)
        return;
    if (!Table->Active())
        Table->Open();
    // Each new item still has Id -1, so it reads the current row without a search and the cursor
    // stays in place for Next.
    for (Table->First(); !Table->Eof(); Table->Next())
        AddItem()->LoadFromTable();
}

TDbItem *TDbItemList::AddItem()
{
    std::unique_ptr<TDbItem> item = FItemClass();
    // The pointer stays valid as the list grows, because the vector moves its owning pointers and
    // not the items.
    TDbItem *added = item.get();
    AddExistingItem(std::move(item));
    return added;
}

void TDbItemList::AddExistingItem(std::unique_ptr<TDbItem> item)
{
    item->ItemList = this;
    FItems.push_back(std::move(item));
}

std::unique_ptr<TDbItem> TDbItemList::RemoveItem(TDbItem *item)
{
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if (it->get() == item) {
            // The removed item keeps its ItemList, so it can still reach the table as long as the
            // list lives.
            std::unique_ptr<TDbItem> removed = std::move(*it);
            FItems.erase(it);
            return removed;
        }
    return nullptr;
}

TDbItem *TDbItemList::ItemById(int id) const
{
    // Unsaved items all share Id -1, so a search for -1 finds just the first of them.
    for (const auto &item : FItems)
        if (item->Id == id)
            return item.get();
    return nullptr;
}

TDbImageGroupItemList::TDbImageGroupItemList() : TDbItemList([] { return std::make_unique<TDbImageGroupItem>(); }) {}

void TDbImageGroupItemList::LoadFromTable()
{
    TDbItemList::LoadFromTable();
    // Linked after all rows are read, since a parent may stand later in the table than its child.
    AssociateGroups();
}

void TDbImageGroupItemList::AssociateGroups()
{
    for (int i = 0; i < Count(); ++i) {
        TDbImageGroupItem *group = Groups(i);
        TDbImageGroupItem *parent = group->ParentId == 0 ? nullptr : GroupById(group->ParentId);
        // A group that names itself as parent gets no parent link; its ParentId stays as stored.
        group->ParentGroup = parent == group ? nullptr : parent;
    }
}

TDbImageGroupItem *TDbImageGroupItemList::AddGroup(TDbImageGroupItem *parent)
{
    auto *group = static_cast<TDbImageGroupItem *>(AddItem());
    if (parent) {
        // The Id is copied now, so the parent should have been saved before: an unsaved one would
        // pass on -1.
        group->ParentId = parent->Id;
        group->ParentGroup = parent;
    }
    return group;
}

TDbImageItemList::TDbImageItemList() : TDbItemList([] { return std::make_unique<TDbImageItem>(); }) {}

int GetNewId(TTable &table, int fieldIndex)
{
    const int highest = BiggestTableId(table, table.Fields(fieldIndex).FieldName());
    // Adding 1 to the largest int would overflow, so a full range raises instead.
    if (highest == std::numeric_limits<int>::max())
        throw EDBEngineError(TDbErrorCode::General, QStringLiteral("The table has no free ID left."), table.TableName());
    // Gaps are not filled: IDs 1, 2 and 7 give 8.
    return highest + 1;
}
