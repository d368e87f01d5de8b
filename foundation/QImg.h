#pragma once
#include "platform/os/Exception.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <functional>
#include <memory>

class QClipboard;
class QIODevice;
class QPainter;
class QRectF;

// The program's picture for photographs and key pictures: it keeps JPEG data (the "qmg" format:
// the bytes of a JPEG stream, nothing before or after, files ".qmg" or ".qimg") and decodes it
// to a bitmap only when the bitmap is asked for. A reader does not trust the first byte: it is
// taken as 0xFF, the first byte of every JPEG marker, so data whose first byte was overwritten
// still loads. A damaged or cut-short picture raises EJPEG and leaves the picture as it was.

enum TQPixelFormat { jf24Bit = 0, jf8Bit = 1 };
enum TQPerformance { jpBestQuality = 0, jpBestSpeed = 1 };
enum TQScale { jsFullSize = 0, jsHalf = 1, jsQuarter = 2, jsEighth = 3 };
enum TProgressStage { psStarting, psRunning, psEnding };

// The largest picture a use accepts, by the size its header declares: photographs (every new
// picture's bound) and the small pictures of keys and products.
inline constexpr qint64 PhotoMaxPixels = qint64(8192) * 8192;
inline constexpr qint64 KeyPictureMaxPixels = qint64(2048) * 2048;
// However a JPEG is coded, a header declaring more pixels than this per byte of data is damaged.
inline constexpr qint64 MaxPixelsPerByte = 4096;

// What every new picture starts with.
struct TQDefaults {
    int CompressionQuality = 25;
    bool Grayscale = false;
    TQPerformance Performance = jpBestQuality;
    TQPixelFormat PixelFormat = jf24Bit;
    bool ProgressiveDisplay = false;
    bool ProgressiveEncoding = false;
    TQScale Scale = jsFullSize;
    bool Smoothing = true;
};
extern TQDefaults JPEGDefaults;
// Sets JPEGDefaults; the pixel format follows the screen (8 bits: jf8Bit).
void InitJPEGDefaults();

class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

class EInvalidGraphicOperation : public Exception {
public:
    using Exception::Exception;
};

// A failure of the JPEG coder: "QIMG error #<libjpeg's message code>"; Detail is libjpeg's text.
class EJPEG : public EInvalidGraphic {
public:
    EJPEG(int code, const QString &detail);
    int Code() const { return FCode; }
    const QString &Detail() const { return FDetail; }

private:
    int FCode;
    QString FDetail;
};

// The JPEG data that pictures share; never changed once made.
struct TQData {
    QByteArray FData;        // empty: a picture not compressed yet
    int FWidth = 0, FHeight = 0;
    bool FGrayscale = false;
    bool FMultiScan = false;
};

class TQImage {
public:
    // Decoding and encoding report their progress; setting `abort` stops them (not an error).
    using TProgressEvent = std::function<void(TQImage &sender, TProgressStage stage, int percent, const QRect &band, bool &abort)>;
    using TChangeEvent = std::function<void(TQImage &sender)>;

    TQImage();
    ~TQImage();
    TQImage(const TQImage &) = delete;
    TQImage &operator=(const TQImage &) = delete;

    // Shares the other picture's data and copies its bitmap.
    void Assign(const TQImage &source);
    // The bitmap becomes the picture; it is compressed when the picture is saved.
    void Assign(const QImage &bitmap);
    void AssignTo(QImage &bitmap) { bitmap = GetBitmap(); }
    void Draw(QPainter &painter, const QRectF &rect);
    // Pictures with data compare their bytes; otherwise only pictures sharing one data are equal.
    bool Equals(const TQImage &other) const;
    bool GetEmpty() const;
    bool Empty() const { return GetEmpty(); }
    // The bitmap's size once decoded, else the data's size at the chosen scale and shown size.
    int GetWidth() const;
    int GetHeight() const;
    [[noreturn]] void SetWidth(int);
    [[noreturn]] void SetHeight(int);
    // The bitmap's colour table, else the palette kept for 8-bit screens; empty: none.
    QList<QRgb> GetPalette();
    void SetPalette(const QList<QRgb> &palette);

    // Everything from the stream's position to its end is the JPEG data.
    void LoadFromStream(QIODevice &stream);
    // Writes the JPEG bytes, compressing the bitmap first when there is no data.
    void SaveToStream(QIODevice &stream);
    void LoadFromFile(const QString &fileName);
    void SaveToFile(const QString &fileName);
    // The form used inside other streams: a 32-bit little-endian length, then the JPEG bytes.
    void ReadData(QIODevice &stream);
    void WriteData(QIODevice &stream);
    void LoadFromClipboardFormat(const QClipboard &clipboard);
    void SaveToClipboardFormat(QClipboard &clipboard);

    // Encodes the bitmap into new JPEG data (an empty bitmap gives empty data).
    void Compress();
    // The decoded picture; empty for an empty picture.
    const QImage &GetBitmap();
    const QImage &Bitmap() { return GetBitmap(); }
    void DIBNeeded() { GetBitmap(); }
    void QMGNeeded();
    // Decodes a JPEG in the caller's block (which stays as it is) into the bitmap; the picture
    // then holds only the bitmap.
    void LoadFromMem(const void *address, qsizetype size);

    bool HasData() const { return !FImage->FData.isEmpty(); }
    const QByteArray &Data() const { return FImage->FData; }

    bool Smoothing() const { return FSmoothing; }
    void SetSmoothing(bool value);
    bool Grayscale() const { return FGrayScale; }
    void SetGrayscale(bool value);
    TQPixelFormat PixelFormat() const { return FPixelFormat; }
    void SetPixelFormat(TQPixelFormat value);
    TQPerformance Performance() const { return FPerformance; }
    void SetPerformance(TQPerformance value);
    TQScale Scale() const { return FScale; }
    void SetScale(TQScale value);
    // Data declaring more pixels than this (or than its bytes can hold) is refused with EJPEG when
    // it is loaded or decoded.
    qint64 MaxPixels() const { return FMaxPixels; }
    void SetMaxPixels(qint64 value) { FMaxPixels = value; }
    // The size the picture is drawn at: decoding stops reducing (in eighths) where the output
    // would no longer cover it; empty: only Scale reduces.
    QSize ShownSize() const { return FShownSize; }
    void SetShownSize(QSize value);
    // Encoder settings: they apply to the next compression.
    int CompressionQuality() const { return FQuality; }
    void SetCompressionQuality(int value) { FQuality = qBound(1, value, 100); }
    bool ProgressiveEncoding() const { return FProgressiveEncoding; }
    void SetProgressiveEncoding(bool value) { FProgressiveEncoding = value; }
    bool ProgressiveDisplay() const { return FProgressiveDisplay; }
    void SetProgressiveDisplay(bool value) { FProgressiveDisplay = value; }

    TProgressEvent OnProgress;
    TChangeEvent OnChange;

private:
    void LoadFromBytes(QByteArray bytes);
    QImage DecodeBitmap(const void *data, size_t size);
    // A changed decode setting: a bitmap made from the data is made again when next asked for.
    template <typename T>
    void ChangeDecodeSetting(T &field, T value)
    {
        if (field == value)
            return;
        field = value;
        if (HasData() && !FBitmap.isNull()) {
            FBitmap = QImage();
            Changed();
        }
    }
    void Changed();

    std::shared_ptr<const TQData> FImage;
    QImage FBitmap;
    QList<QRgb> FTempPal;
    bool FSmoothing;
    bool FGrayScale;
    TQPixelFormat FPixelFormat;
    int FQuality;
    bool FProgressiveDisplay;
    bool FProgressiveEncoding;
    TQPerformance FPerformance;
    TQScale FScale;
    qint64 FMaxPixels = PhotoMaxPixels;
    QSize FShownSize;
};

// The file-dialog filter of the picture files.
QString QmgFileFilter();

// What a stored picture that does not decode is called in boxes and the log: its table, its row and
// "damaged or too large picture", then the coder's own words (an EJPEG's code and libjpeg's text).
QString StoredPictureError(const QString &table, const QString &row, const Exception &error);
