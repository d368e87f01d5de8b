#pragma once
#include "foundation/zrClasses.h"
#include "platform/os/Exception.h"

#include <QImage>
#include <QString>
#include <functional>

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
