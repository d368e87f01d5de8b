/*
 * Keeps keys, keyboards and key pictures in memory and fills the pictures from a table. Keyboards
 * and their list own their entries and set the owner pointer on adding, so a pointer handed out is
 * good until its entry is removed or the container is cleared. When pictures are loaded, the type
 * of the picture field chooses the class for each row: a blob is decoded at once, while a file
 * name is only noted and the file read at the first GetImage. A row that raises an Exception is
 * left out and the load goes on.
 */
#include "keyboards/KbdClasses.h"

#include "foundation/QImg.h"
#include "foundation/logging.h"
#include "keyboards/KeyImageFormat.h"
#include "platform/db/Table.h"
#include "platform/os/WinPath.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>

TKeyDef::~TKeyDef() = default;

TMacroList &TKeyDef::GetMacrosList()
{
    // Creating the list makes HasMacroList true from then on; code that only wants to look should
    // use Macros().
    if (!FMacros)
        FMacros = std::make_unique<TMacroList>();
    return *FMacros;
}

void TKeyDef::SetCode(int newCode)
{
    // Setting the same code again must not wipe an action that is already filled in.
    if (newCode == Code)
        return;
    // Colours, size, user level, AsciiCode and macro steps are not part of the reset and stay as
    // they were.
    Code = newCode;
    Value = 0;
    Caption.clear();
    Params.clear();
    UserPassword.clear();
    Image = 0;
    UseText = true;
    UseIcon = false;
}

TKeyboardDef::~TKeyboardDef() = default;

TKeyDef *TKeyboardDef::Add(std::unique_ptr<TKeyDef> key)
{
    key->FOwner = this;
    FKeys.push_back(std::move(key));
    // The hook runs when the owner is set and the key is already in the list, so an override can
    // rely on both.
    KeyAdded(FKeys.back().get());
    return FKeys.back().get();
}

void TKeyboardDef::Remove(TKeyDef *key)
{
    // Compares addresses, not IDs, so a key that is not held here is simply not found.
    const auto it = std::find_if(FKeys.begin(), FKeys.end(), [key](const auto &item) { return item.get() == key; });
    if (it != FKeys.end())
        FKeys.erase(it);
}

TKeyboardList::~TKeyboardList() = default;

TKeyboardDef *TKeyboardList::Add(std::unique_ptr<TKeyboardDef> keyboard)
{
    keyboard->FOwner = this;
    // The vector holds pointers, so growing or sorting it does not move the keyboards themselves
    // and earlier pointers stay good.
    FItems.push_back(std::move(keyboard));
    return FItems.back().get();
}

void TKeyboardList::Remove(TKeyboardDef *keyboard)
{
    const auto it = std::find_if(FItems.begin(), FItems.end(), [keyboard](const auto &item) { return item.get() == keyboard; });
    if (it != FItems.end())
        FItems.erase(it);
}

namespace KbdClassesImpl {

bool IsBlobField(const TField &field)
{
    // Any type other than these three is read as text holding a file name.
    const TFieldType type = field.DataType();
    return type == ftBlob || type == ftGraphic || type == ftBytes;
}

} // namespace KbdClassesImpl

ENoImageException::ENoImageException() : Exception(QStringLiteral("No image stored.")) {}

void TFileKeyImage::LoadFromField(TField &field)
{
    // Does not touch the disk; Loaded stays false, which makes GetImage call LoadImage later.
    // Trimming keeps padding blanks out of the file name.
    FFileName = field.AsString().trimmed();
}

void TFileKeyImage::LoadImage(const QString &imageFolder)
{
    // Set before the checks, so a refused, missing or unreadable file is tried once and not at
    // every GetImage. A file that turns up later is seen only after the list is loaded again.
    Loaded = true;
    // The name comes from a table other programs write: only a plain file name in the folder.
    if (!WinPath::IsSafeComponent(FFileName))
        return;
    const QString fileName = QDir(imageFolder).filePath(FFileName);
    if (!QFileInfo::exists(fileName))
        return;
    QImageReader reader(fileName);
    QImage picture;
    if (!reader.read(&picture)) {
        Logger()->DebugLogError(QStringLiteral("Can not load image file ") + fileName + QStringLiteral(". Reason: ") +
                                reader.errorString());
        return;
    }
    Bitmap = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

void TBlobFieldKeyImage::LoadFromField(TField &field)
{
    const QByteArray blob = field.AsBytes();
    // A blob of 0 to 7 bytes is shorter than the header and counts as no picture; LoadRows then
    // skips the row without logging it.
    if (blob.size() < KeyImageFormat::GraphicHeaderSize)
        throw ENoImageException();
    Bitmap = KeyImageFormat::DecodeBlob(blob, KeyImageFormat::LargestShownSize());
    Loaded = true;
}

TKeyImageList::TKeyImageList(const QString &retailPathDir)
    : TzrIndexedList<TKeyImage>(limByKey, true),
      FImageFilePath(QDir::cleanPath(retailPathDir) + QLatin1Char('/') + QLatin1String(IMAGE_SUBFOLDER) + QLatin1Char('/'))
{
}

std::unique_ptr<TKeyImage> TKeyImageList::GetImageClass(const TField &field)
{
    if (KbdClassesImpl::IsBlobField(field))
        return std::make_unique<TBlobFieldKeyImage>();
    return std::make_unique<TFileKeyImage>();
}

bool TKeyImageList::Find(int id, TKeyImage *&keyImage) const
{
    keyImage = FindKey(id);
    return keyImage != nullptr;
}

const QImage *TKeyImageList::GetImage(int id)
{
    // Null means an unknown ID. A known ID whose file could not be read gives a pointer to an
    // empty QImage, so callers have to expect both. The first call for a file picture reads the
    // disk.
    TKeyImage *image = FindKey(id);
    if (!image)
        return nullptr;
    if (!image->Loaded)
        image->LoadImage(FImageFilePath);
    return &image->Bitmap;
}

void TKeyImageList::AddRowImage(TField &imageField, TField *transField, TField *idField, int rowNumber,
                                bool transparentWithoutField)
{
    std::unique_ptr<TKeyImage> image = GetImageClass(imageField);
    image->ID = idField ? idField->AsInteger() : rowNumber;
    // May raise; as the picture is added only at the end, a failing row leaves no entry behind.
    image->LoadFromField(imageField);
    image->Transparent = transField ? transField->AsBoolean() : transparentWithoutField;
    // Read out before the call, because the order of evaluating arguments is not fixed and the
    // move could empty the pointer first.
    const int id = image->ID;
    AddPair(id, std::move(image));
}

bool TKeyImageList::LoadRows(TTable &dataSet, const QString &imageFieldName, const QString &transFieldName,
                             const QString &idFieldName, bool tillRules)
{
    TField *imageField = dataSet.FindField(imageFieldName);
    if (!imageField)
        return false;
    TField *transField = dataSet.FindField(transFieldName);
    TField *idField = dataSet.FindField(idFieldName);
    int rowNumber = 0;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        // Counted before the row is read, so a skipped row keeps its number: without an ID field,
        // a failing second row of three leaves IDs 1 and 3.
        ++rowNumber;
        try {
            // The missing-picture error is derived from Exception and has to be caught first, or
            // each row without a picture would be logged as a failure.
            AddRowImage(*imageField, transField, idField, rowNumber, tillRules);
        } catch (const ENoImageException &) {
        } catch (const Exception &error) {
            // The till's list leaves a bad row out quietly.
            if (!tillRules) {
                const QString id = QString::number(idField ? idField->AsInteger() : rowNumber);
                Logger()->LogError(QStringLiteral("Can not load Image with Id ") + id + QStringLiteral(". Reason: ")
                                        + StoredPictureError(dataSet.TableName(), QStringLiteral("Id ") + id, error));
            }
        }
    }
    return true;
}

void TKeyImageList::LoadFromDataSet(TTable &dataSet, const QString &imageFieldName, const QString &transFieldName,
                                    const QString &idFieldName)
{
    // Cleared before the field is looked up, so a table without the picture field leaves an empty
    // list and not the old one.
    Clear();
    LoadRows(dataSet, imageFieldName, transFieldName, idFieldName, false);
}
