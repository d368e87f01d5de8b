#pragma once
#include "foundation/TouchKeyTypes.h"
#include "foundation/zrClasses.h"
#include "platform/os/Exception.h"

#include <QImage>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class TKeyboardDef;
class TKeyboardList;

// The value of a keyboard switch key that stands for a menu-of-the-day section.
inline constexpr int VIRTKEYBOARDCODE = -1234;

// Windows colour values (00BBGGRR); a system colour keeps its high byte.
inline constexpr quint32 KeyWhite = 0x00FFFFFF;
inline constexpr quint32 KeyBlack = 0;

// One macro step.
class TMacro {
public:
    int Action = 0;
    int Value = 0;
    QString Params;
};

using TMacroList = std::vector<std::unique_ptr<TMacro>>;

// One key of a keyboard; ID is its top-left cell, 1-based and row-major.
class TKeyDef {
public:
    TKeyDef() = default;
    virtual ~TKeyDef();
    TKeyDef(const TKeyDef &) = delete;
    TKeyDef &operator=(const TKeyDef &) = delete;

    TKeyboardDef *Owner() const { return FOwner; }
    // The steps, created empty on first call.
    TMacroList &GetMacrosList();
    bool HasMacroList() const { return bool(FMacros); }
    // The steps when the list exists, else nullptr.
    const TMacroList *Macros() const { return FMacros.get(); }
    void FreeMacros() { FMacros.reset(); }
    // A new code empties the action (value, caption, parameters, password, picture) and shows
    // the text; the same code changes nothing.
    void SetCode(int newCode);

    int ID = 0;
    int ScaleX = 1;
    int ScaleY = 1;
    int Code = 0;
    int Value = 0;
    quint32 BColor = 0;
    quint32 FColor = 0;
    QString Caption;
    QString Params;
    int Image = 0;
    int UserLevel = 0;
    QString UserPassword;
    bool UseText = false;
    bool UseIcon = false;
    int AsciiCode = 0;

private:
    friend class TKeyboardDef;
    TKeyboardDef *FOwner = nullptr;
    std::unique_ptr<TMacroList> FMacros;
};

// The keys of one keyboard in load order.
class TKeyboardDef {
public:
    TKeyboardDef() = default;
    virtual ~TKeyboardDef();
    TKeyboardDef(const TKeyboardDef &) = delete;
    TKeyboardDef &operator=(const TKeyboardDef &) = delete;

    TKeyboardList *Owner() const { return FOwner; }
    int Count() const { return int(FKeys.size()); }
    TKeyDef *Items(int index) const { return FKeys[size_t(index)].get(); }
    // Takes the key and makes this keyboard its owner; the key as added.
    TKeyDef *Add(std::unique_ptr<TKeyDef> key);
    // Removes and frees the key; a key of another keyboard is left alone.
    void Remove(TKeyDef *key);
    void Clear() { FKeys.clear(); }

    int ID = 0;
    QString Name;
    int TemplateID = 0;
    int Rows = 0;
    int Cols = 0;
    bool IsMenuOfDayType = false;

protected:
    virtual void KeyAdded(TKeyDef *) {}

private:
    friend class TKeyboardList;
    TKeyboardList *FOwner = nullptr;
    std::vector<std::unique_ptr<TKeyDef>> FKeys;
};

// Keyboards, owned.
class TKeyboardList {
public:
    TKeyboardList() = default;
    virtual ~TKeyboardList();
    TKeyboardList(const TKeyboardList &) = delete;
    TKeyboardList &operator=(const TKeyboardList &) = delete;

    int Count() const { return int(FItems.size()); }
    TKeyboardDef *Items(int index) const { return FItems[size_t(index)].get(); }
    TKeyboardDef *Add(std::unique_ptr<TKeyboardDef> keyboard);
    void Remove(TKeyboardDef *keyboard);
    void Clear() { FItems.clear(); }

protected:
    std::vector<std::unique_ptr<TKeyboardDef>> FItems;
};

class TField;
class TTable;

// The folder below the retail folder that holds the picture files of file-based lists.
inline constexpr const char *IMAGE_SUBFOLDER = "RtImages";

// A blob that holds no picture: "No image stored.".
class ENoImageException : public Exception {
public:
    ENoImageException();
};

// A key picture held in memory under its ID. The base class is an empty picture.
class TKeyImage {
public:
    virtual ~TKeyImage() = default;

    bool Loaded = false;
    int ID = 0;
    bool Transparent = false;
    QImage Bitmap;

    virtual void LoadImage(const QString &imageFolder) {}
    virtual void LoadFromField(TField &field) {}
};

// A picture kept as a file in the picture folder, read when first asked for.
class TFileKeyImage : public TKeyImage {
public:
    QString FFileName;

    // The field's text is the file name: one path component inside the picture folder.
    void LoadFromField(TField &field) override;
    // Reads the file once; a missing file, or a name that is not one plain file name, leaves the
    // picture empty; a file that can not be decoded is logged as a debug error.
    void LoadImage(const QString &imageFolder) override;
};

// A picture stored in a blob field (the key-image picture field format), read when loaded.
class TBlobFieldKeyImage : public TKeyImage {
public:
    // Raises ENoImageException for fewer than 8 bytes, EInvalidGraphic or EJPEG for data that can
    // not be read.
    void LoadFromField(TField &field) override;
};

// Key pictures by ID, filled from a table whose picture field is a blob (the picture) or text
// (a picture file name in the retail folder's RtImages).
class TKeyImageList : public TzrIndexedList<TKeyImage> {
public:
    explicit TKeyImageList(const QString &retailPathDir);
    virtual ~TKeyImageList() = default;

    std::function<void(TKeyImageList &)> OnAfterLoad;
    const QString &ImageFilePath() const { return FImageFilePath; }

    // The picture class for a picture field: blob pictures for a blob field, else file pictures.
    static std::unique_ptr<TKeyImage> GetImageClass(const TField &field);
    bool Find(int id, TKeyImage *&keyImage) const;
    // The picture's bitmap (loaded first when needed); none for an unknown ID. The bitmap belongs
    // to the list.
    const QImage *GetImage(int id);
    const QImage *Image(int id) { return GetImage(id); }

    // Reads every row: the ID from idFieldName (else 1, 2, 3 in row order), the picture from
    // imageFieldName, the transparency from transFieldName (else false). Rows that fail are left
    // out and logged.
    virtual void LoadFromDataSet(TTable &dataSet, const QString &imageFieldName, const QString &transFieldName,
                                 const QString &idFieldName);

protected:
    // Adds a picture per row of the data set; false when it has no picture field. With the till's
    // rules a picture is transparent when there is no transparency field and failing rows are not
    // logged.
    bool LoadRows(TTable &dataSet, const QString &imageFieldName, const QString &transFieldName, const QString &idFieldName,
                  bool tillRules);

private:
    void AddRowImage(TField &imageField, TField *transField, TField *idField, int rowNumber, bool transparentWithoutField);

    QString FImageFilePath;
};
