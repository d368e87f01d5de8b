#include "foundation/QImg.h"

#include <QBuffer>
#include <QtPlugin>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QtEndian>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <exception>
#include <iterator>
#include <jpeglib.h>
#include <jerror.h>

// libjpeg reports errors through a callback that must not return. It jumps back with longjmp to
// the function that started the run; the frames in between are libjpeg's and the runner's, which
// keep everything that needs destroying in the run object made before the jump point.
namespace QImgDetail {

constexpr int PaletteColors = 236;
constexpr qint64 MaxBitmapBytes = qint64(1) << 30;
constexpr qint64 ProgressInterval = 500;

// Warnings that mean the data is damaged or cut short; anything else libjpeg warns about
// (unknown JFIF version, an odd colour transform) decodes fine.
bool IsDamage(int code)
{
    switch (code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_TOO_MUCH_DATA:
        return true;
    default:
        return false;
    }
}

// The JPEG bytes in memory, served with 0xFF in place of the first byte.
struct TSource {
    jpeg_source_mgr Manager;   // first, so libjpeg's pointer is this object's
    const JOCTET *Data;
    size_t Size;
    bool RestServed;
    JOCTET First;
};

const JOCTET FakeEoi[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr info)
{
    auto *source = reinterpret_cast<TSource *>(info->src);
    if (!source->RestServed && source->Size > 1) {
        source->RestServed = true;
        source->Manager.next_input_byte = source->Data + 1;
        source->Manager.bytes_in_buffer = source->Size - 1;
        return TRUE;
    }
    WARNMS(info, JWRN_JPEG_EOF);   // an error here: the data is cut short
    source->Manager.next_input_byte = FakeEoi;
    source->Manager.bytes_in_buffer = 2;
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count)
{
    auto *source = reinterpret_cast<TSource *>(info->src);
    if (count <= 0)
        return;
    while (size_t(count) > source->Manager.bytes_in_buffer) {
        count -= long(source->Manager.bytes_in_buffer);
        FillInputBuffer(info);
    }
    source->Manager.next_input_byte += count;
    source->Manager.bytes_in_buffer -= size_t(count);
}

void SetSource(j_decompress_ptr info, TSource &source, const void *data, size_t size)
{
    source.Data = static_cast<const JOCTET *>(data);
    source.Size = size;
    source.RestServed = false;
    source.First = 0xFF;
    source.Manager.init_source = InitSource;
    source.Manager.fill_input_buffer = FillInputBuffer;
    source.Manager.skip_input_data = SkipInputData;
    source.Manager.resync_to_restart = jpeg_resync_to_restart;
    source.Manager.term_source = TermSource;
    source.Manager.next_input_byte = &source.First;
    source.Manager.bytes_in_buffer = size > 0 ? 1 : 0;
    info->src = &source.Manager;
}

// Sides of the output when libjpeg reduces to `eighths` / 8 (it rounds up).
int ScaledSide(int side, int eighths)
{
    return int((qint64(side) * eighths + 7) / 8);
}

// The reduction the decoder uses: Scale's, or more while the output still covers the shown size.
int OutputEighths(int width, int height, TQScale scale, QSize shown)
{
    int eighths = 8 >> scale;
    while (eighths > 1 && !shown.isEmpty() && ScaledSide(width, eighths - 1) >= shown.width() &&
           ScaledSide(height, eighths - 1) >= shown.height())
        --eighths;
    return eighths;
}

// What libjpeg may hold for a picture within the bound: its coefficients (2 bytes a sample, up to
// three full-size components) for multi-scan data, and room for its tables and row buffers.
long CoderMemory(qint64 maxPixels)
{
    return long(qMin<qint64>(maxPixels, qint64(1) << 28) * 6 + (qint64(16) << 20));
}

// One libjpeg run: its error handling and progress reports.
struct TJpegRun {
    jpeg_error_mgr Error{};
    jpeg_progress_mgr Progress{};
    std::jmp_buf Jump{};
    int Code = 0;
    char Text[JMSG_LENGTH_MAX] = {};
    TQImage *Sender = nullptr;
    const TQImage::TProgressEvent *Handler = nullptr;
    bool Aborted = false;
    std::exception_ptr HandlerError;
    QElapsedTimer Clock;
    int LastPercent = -1;
    int BandTop = 0;
    j_decompress_ptr Decoder = nullptr;   // set while decoding: the progress carries rows

    [[noreturn]] void Raise() const { throw EJPEG(Code, QString::fromLocal8Bit(Text)); }
};

// Refuses a header whose size its bytes can not hold or the use does not accept, before anything
// of the picture's size is allocated. Called right in the function that set the jump point.
void CheckDeclaredSize(TJpegRun &run, const jpeg_decompress_struct &info, size_t bytes, qint64 maxPixels)
{
    const qint64 pixels = qint64(info.image_width) * info.image_height;
    const char *why = nullptr;
    if (pixels > qint64(bytes) * MaxPixelsPerByte)
        why = "more than its data can hold";
    else if (pixels > maxPixels)
        why = "more than this picture may have";
    if (!why)
        return;
    run.Code = JERR_IMAGE_TOO_BIG;
    std::snprintf(run.Text, sizeof run.Text, "The picture declares %u x %u pixels in %zu bytes, %s", info.image_width,
                  info.image_height, bytes, why);
    std::longjmp(run.Jump, 1);
}

TJpegRun &RunOf(j_common_ptr info)
{
    return *static_cast<TJpegRun *>(info->client_data);
}

[[noreturn]] void ErrorExit(j_common_ptr info)
{
    TJpegRun &run = RunOf(info);
    run.Code = info->err->msg_code;
    info->err->format_message(info, run.Text);
    std::longjmp(run.Jump, 1);
}

void EmitMessage(j_common_ptr info, int level)
{
    if (level < 0 && IsDamage(info->err->msg_code))
        ErrorExit(info);
}

// Calls the progress handler; true when the run must stop (an abort, or the handler raised).
bool Notify(TJpegRun &run, TProgressStage stage, int percent, const QRect &band)
{
    if (!run.Handler || !*run.Handler)
        return false;
    try {
        bool abort = false;
        (*run.Handler)(*run.Sender, stage, percent, band, abort);
        run.Aborted = abort;
    } catch (...) {
        run.HandlerError = std::current_exception();
    }
    return run.Aborted || run.HandlerError;
}

// The start stage; false when the handler stopped the run there.
bool StartRun(TJpegRun &run)
{
    run.Clock.start();
    if (!Notify(run, psStarting, 0, QRect()))
        return true;
    if (run.HandlerError)
        std::rethrow_exception(run.HandlerError);
    return false;
}

// The end stage of a run that has released libjpeg: what the handler raised, libjpeg's error
// (after the end stage at 0), or the end at 100 (0 after an abort).
void FinishRun(TJpegRun &run, bool done)
{
    if (run.HandlerError)
        std::rethrow_exception(run.HandlerError);
    Notify(run, psEnding, done ? 100 : 0, QRect());
    if (!done && !run.Aborted)
        run.Raise();
}

void ProgressMonitor(j_common_ptr info)
{
    TJpegRun &run = RunOf(info);
    const jpeg_progress_mgr &progress = run.Progress;
    if (progress.pass_limit <= 0 || progress.total_passes <= 0)
        return;
    const int percent = int((double(progress.pass_counter) / double(progress.pass_limit) + progress.completed_passes) * 100.0 / progress.total_passes);
    if (percent == run.LastPercent || run.Clock.elapsed() < ProgressInterval)
        return;
    run.LastPercent = percent;
    run.Clock.restart();
    QRect band;
    if (run.Decoder && int(run.Decoder->output_scanline) > run.BandTop) {
        band = QRect(0, run.BandTop, int(run.Decoder->output_width), int(run.Decoder->output_scanline) - run.BandTop);
        run.BandTop = int(run.Decoder->output_scanline);
    }
    if (Notify(run, psRunning, percent, band))
        std::longjmp(run.Jump, 2);
}

void PrepareRun(TJpegRun &run, j_common_ptr info, TQImage *sender, const TQImage::TProgressEvent *handler)
{
    info->err = jpeg_std_error(&run.Error);
    run.Error.error_exit = ErrorExit;
    run.Error.emit_message = EmitMessage;
    run.Sender = sender;
    run.Handler = handler;
    run.Progress.progress_monitor = ProgressMonitor;
}

void Attach(TJpegRun &run, j_common_ptr info, qint64 maxPixels)
{
    info->client_data = &run;
    info->mem->max_memory_to_use = CoderMemory(maxPixels);
    info->progress = &run.Progress;
}

// ---- header ----

struct THeaderRun : TJpegRun {
    jpeg_decompress_struct Info{};
    TSource Source{};
};

bool RunHeader(THeaderRun &run, const QByteArray &bytes, qint64 maxPixels, TQData &data)
{
    if (setjmp(run.Jump))
        return false;
    jpeg_create_decompress(&run.Info);
    Attach(run, reinterpret_cast<j_common_ptr>(&run.Info), maxPixels);
    SetSource(&run.Info, run.Source, bytes.constData(), size_t(bytes.size()));
    jpeg_read_header(&run.Info, TRUE);
    CheckDeclaredSize(run, run.Info, size_t(bytes.size()), maxPixels);
    data.FWidth = int(run.Info.image_width);
    data.FHeight = int(run.Info.image_height);
    data.FGrayscale = run.Info.num_components == 1;
    data.FMultiScan = jpeg_has_multiple_scans(&run.Info);
    return true;
}

void ReadHeader(const QByteArray &bytes, qint64 maxPixels, TQData &data)
{
    auto run = std::make_unique<THeaderRun>();
    PrepareRun(*run, reinterpret_cast<j_common_ptr>(&run->Info), nullptr, nullptr);
    const bool done = RunHeader(*run, bytes, maxPixels, data);
    jpeg_destroy_decompress(&run->Info);
    if (!done)
        run->Raise();
}

// ---- decoding ----

struct TDecodeSettings {
    TQScale Scale;
    bool Smoothing;
    bool Grayscale;
    TQPixelFormat PixelFormat;
    TQPerformance Performance;
    bool ProgressiveDisplay;
    QList<QRgb> Palette;   // quantise to these colours (8 bits, colour output)
    qint64 MaxPixels;
    QSize Shown;
};

struct TDecodeRun : TJpegRun {
    jpeg_decompress_struct Info{};
    TSource Source{};
    TDecodeSettings Settings;
    QImage Bitmap;
    QByteArray FirstRow;
    bool Quantize = false;
};

// The requested settings, or the fast ones for the early scans of a progressive display.
void ApplyOutputSettings(TDecodeRun &run, bool fast)
{
    jpeg_decompress_struct &info = run.Info;
    const bool speed = fast || run.Settings.Performance == jpBestSpeed;
    info.dct_method = speed ? JDCT_IFAST : JDCT_ISLOW;
    info.two_pass_quantize = speed ? FALSE : TRUE;
    info.dither_mode = speed ? JDITHER_ORDERED : JDITHER_FS;
}

void MakeBitmap(TDecodeRun &run)
{
    jpeg_decompress_struct &info = run.Info;
    const int bytes = run.Quantize ? 1 : 3;
    if (qint64(info.output_width) * info.output_height * bytes > MaxBitmapBytes)
        ERREXIT(&info, JERR_OUT_OF_MEMORY);
    run.Bitmap = QImage(int(info.output_width), int(info.output_height), run.Quantize ? QImage::Format_Indexed8 : QImage::Format_RGB888);
    if (run.Bitmap.isNull())
        ERREXIT(&info, JERR_OUT_OF_MEMORY);
    run.Bitmap.fill(0);
}

// The colour table of an 8-bit bitmap: the decoder's colour map of this pass.
void ApplyColormap(TDecodeRun &run)
{
    if (!run.Quantize)
        return;
    jpeg_decompress_struct &info = run.Info;
    QList<QRgb> table(info.actual_number_of_colors);
    for (int i = 0; i < info.actual_number_of_colors; ++i)
        table[i] = info.out_color_components == 1
            ? qRgb(info.colormap[0][i], info.colormap[0][i], info.colormap[0][i])
            : qRgb(info.colormap[0][i], info.colormap[1][i], info.colormap[2][i]);
    run.Bitmap.setColorTable(table);
}

// Rows go from the decoder straight into the bitmap's rows. The bitmap is made once the first
// row has decoded, so data that fails at once costs no picture-sized memory.
void ReadRows(TDecodeRun &run)
{
    jpeg_decompress_struct &info = run.Info;
    run.BandTop = 0;
    if (run.Bitmap.isNull()) {
        run.FirstRow = QByteArray(qsizetype(info.output_width) * info.output_components, '\0');
        JSAMPROW row = reinterpret_cast<JSAMPROW>(run.FirstRow.data());
        jpeg_read_scanlines(&info, &row, 1);
        MakeBitmap(run);
        std::memcpy(run.Bitmap.scanLine(0), row, size_t(run.FirstRow.size()));
        run.FirstRow = QByteArray();
    }
    ApplyColormap(run);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[16];
        const int count = qMin(int(info.output_height - info.output_scanline), int(std::size(rows)));
        for (int i = 0; i < count; ++i)
            rows[i] = run.Bitmap.scanLine(int(info.output_scanline) + i);
        jpeg_read_scanlines(&info, rows, JDIMENSION(count));
    }
}

bool RunDecode(TDecodeRun &run, const void *data, size_t size)
{
    if (setjmp(run.Jump))
        return false;
    jpeg_decompress_struct &info = run.Info;
    const TDecodeSettings &settings = run.Settings;
    jpeg_create_decompress(&info);
    Attach(run, reinterpret_cast<j_common_ptr>(&info), settings.MaxPixels);
    run.Decoder = &info;
    SetSource(&info, run.Source, data, size);
    jpeg_read_header(&info, TRUE);
    CheckDeclaredSize(run, info, size, settings.MaxPixels);

    info.scale_num = unsigned(OutputEighths(int(info.image_width), int(info.image_height), settings.Scale, settings.Shown));
    info.scale_denom = 8;
    info.do_block_smoothing = settings.Smoothing ? TRUE : FALSE;
    if (settings.Grayscale)
        info.out_color_space = JCS_GRAYSCALE;
    else if (info.out_color_space != JCS_GRAYSCALE)
        info.out_color_space = JCS_RGB;
    run.Quantize = settings.PixelFormat == jf8Bit || info.out_color_space == JCS_GRAYSCALE;
    if (run.Quantize) {
        info.quantize_colors = TRUE;
        info.desired_number_of_colors = PaletteColors;
        if (!settings.Palette.isEmpty() && info.out_color_space != JCS_GRAYSCALE) {
            const int colors = int(qMin<qsizetype>(settings.Palette.size(), 256));
            info.colormap = info.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, JDIMENSION(colors), 3);
            for (int i = 0; i < colors; ++i) {
                info.colormap[0][i] = JSAMPLE(qRed(settings.Palette[i]));
                info.colormap[1][i] = JSAMPLE(qGreen(settings.Palette[i]));
                info.colormap[2][i] = JSAMPLE(qBlue(settings.Palette[i]));
            }
            info.actual_number_of_colors = colors;
        }
    }
    ApplyOutputSettings(run, false);

    if (!settings.ProgressiveDisplay || !jpeg_has_multiple_scans(&info)) {
        jpeg_start_decompress(&info);
        ReadRows(run);
        jpeg_finish_decompress(&info);
        return true;
    }

    // Each scan is shown as it comes, the early ones with the fast settings; the last one is
    // known when the input reaches its end right after it.
    info.buffered_image = TRUE;
    info.enable_1pass_quant = info.enable_2pass_quant = run.Quantize ? TRUE : FALSE;
    jpeg_start_decompress(&info);
    for (int scan = 1;; ++scan) {
        while (!jpeg_input_complete(&info) && info.input_scan_number <= scan)
            if (jpeg_consume_input(&info) == JPEG_SUSPENDED)
                break;
        const bool last = jpeg_input_complete(&info);
        ApplyOutputSettings(run, !last);
        if (settings.Palette.isEmpty())
            info.colormap = nullptr;   // each pass picks its quantiser and builds its colour map
        jpeg_start_output(&info, last ? info.input_scan_number : scan);
        ReadRows(run);
        jpeg_finish_output(&info);
        if (last)
            break;
    }
    jpeg_finish_decompress(&info);
    return true;
}

QImage Decode(const void *data, size_t size, TDecodeSettings settings, TQImage *sender, const TQImage::TProgressEvent *handler)
{
    auto run = std::make_unique<TDecodeRun>();
    run->Settings = std::move(settings);
    PrepareRun(*run, reinterpret_cast<j_common_ptr>(&run->Info), sender, handler);
    if (!StartRun(*run))
        return QImage();
    const bool done = RunDecode(*run, data, size);
    jpeg_destroy_decompress(&run->Info);
    FinishRun(*run, done);
    return std::move(run->Bitmap);   // after an abort: what was decoded so far
}

// ---- encoding ----

struct TEncodeRun : TJpegRun {
    jpeg_compress_struct Info{};
    unsigned char *Out = nullptr;
    unsigned long OutSize = 0;
    QImage Rgb;
};

bool RunEncode(TEncodeRun &run, int quality, bool grayscale, bool progressive)
{
    if (setjmp(run.Jump))
        return false;
    jpeg_compress_struct &info = run.Info;
    jpeg_create_compress(&info);
    Attach(run, reinterpret_cast<j_common_ptr>(&info), qint64(run.Rgb.width()) * run.Rgb.height());
    jpeg_mem_dest(&info, &run.Out, &run.OutSize);
    info.image_width = JDIMENSION(run.Rgb.width());
    info.image_height = JDIMENSION(run.Rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (grayscale)
        jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(run.Rgb.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

// The JPEG bytes of the bitmap; empty after an abort.
QByteArray Encode(const QImage &bitmap, int quality, bool grayscale, bool progressive, TQImage *sender, const TQImage::TProgressEvent *handler)
{
    auto run = std::make_unique<TEncodeRun>();
    run->Rgb = bitmap.convertToFormat(QImage::Format_RGB888);
    PrepareRun(*run, reinterpret_cast<j_common_ptr>(&run->Info), sender, handler);
    if (!StartRun(*run))
        return QByteArray();
    const bool done = RunEncode(*run, quality, grayscale, progressive);
    jpeg_destroy_compress(&run->Info);
    QByteArray bytes;
    if (done)
        bytes = QByteArray(reinterpret_cast<const char *>(run->Out), qsizetype(run->OutSize));
    std::free(run->Out);
    FinishRun(*run, done);
    return bytes;
}

int ScreenBitsPerPixel()
{
    const QScreen *screen = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? screen->depth() : 24;
}

// The palette an 8-bit screen shows photographs with: a 6 x 6 x 6 colour cube and greys.
QList<QRgb> HalftonePalette()
{
    QList<QRgb> palette;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette << qRgb(r * 51, g * 51, b * 51);
    for (int i = 1; i <= 40; ++i)
        palette << qRgb(i * 255 / 41, i * 255 / 41, i * 255 / 41);
    return palette;
}

EJPEG CutShort()
{
    return EJPEG(JERR_INPUT_EOF, QStringLiteral("Premature end of input file"));
}

} // namespace QImgDetail

// Qt's image readers and writers know the picture files from the start (QmgImagePlugin.h).
Q_IMPORT_PLUGIN(TQmgImageIOPlugin)

TQDefaults JPEGDefaults;

void InitJPEGDefaults()
{
    JPEGDefaults = TQDefaults();
    JPEGDefaults.PixelFormat = QImgDetail::ScreenBitsPerPixel() < 9 ? jf8Bit : jf24Bit;
}

EJPEG::EJPEG(int code, const QString &detail)
    : EInvalidGraphic(QStringLiteral("QIMG error #%1").arg(code)), FCode(code), FDetail(detail)
{
}

QString StoredPictureError(const QString &table, const QString &row, const Exception &error)
{
    QString reason = error.Message();
    if (const auto *jpeg = dynamic_cast<const EJPEG *>(&error); jpeg && !jpeg->Detail().isEmpty())
        reason += QStringLiteral(": ") + jpeg->Detail();
    return QStringLiteral("%1, %2: damaged or too large picture (%3)").arg(table, row, reason);
}

QString QmgFileFilter()
{
    return QStringLiteral("QIMG Image File (*.qimg *.qmg)");
}

TQImage::TQImage()
    : FImage(std::make_shared<TQData>()),
      FSmoothing(JPEGDefaults.Smoothing),
      FGrayScale(JPEGDefaults.Grayscale),
      FPixelFormat(JPEGDefaults.PixelFormat),
      FQuality(JPEGDefaults.CompressionQuality),
      FProgressiveDisplay(JPEGDefaults.ProgressiveDisplay),
      FProgressiveEncoding(JPEGDefaults.ProgressiveEncoding),
      FPerformance(JPEGDefaults.Performance),
      FScale(JPEGDefaults.Scale)
{
}

TQImage::~TQImage() = default;

void TQImage::Changed()
{
    if (OnChange)
        OnChange(*this);
}

void TQImage::Assign(const TQImage &source)
{
    if (&source == this)
        return;
    FImage = source.FImage;
    FBitmap = source.FBitmap;
    Changed();
}

void TQImage::Assign(const QImage &bitmap)
{
    FImage = std::make_shared<TQData>();
    FBitmap = bitmap;
    Changed();
}

void TQImage::Draw(QPainter &painter, const QRectF &rect)
{
    const QImage &bitmap = GetBitmap();
    if (!bitmap.isNull())
        painter.drawImage(rect, bitmap);
}

bool TQImage::Equals(const TQImage &other) const
{
    if (HasData() && other.HasData())
        return Data() == other.Data();
    return FImage == other.FImage;
}

bool TQImage::GetEmpty() const
{
    if (HasData())
        return false;
    return FBitmap.isNull() || FBitmap.width() == 0 || FBitmap.height() == 0;
}

int TQImage::GetWidth() const
{
    if (!FBitmap.isNull())
        return FBitmap.width();
    return QImgDetail::ScaledSide(FImage->FWidth, QImgDetail::OutputEighths(FImage->FWidth, FImage->FHeight, FScale, FShownSize));
}

int TQImage::GetHeight() const
{
    if (!FBitmap.isNull())
        return FBitmap.height();
    return QImgDetail::ScaledSide(FImage->FHeight, QImgDetail::OutputEighths(FImage->FWidth, FImage->FHeight, FScale, FShownSize));
}

void TQImage::SetWidth(int)
{
    throw EInvalidGraphicOperation(QStringLiteral("Cannot change the size of a QIMG image"));
}

void TQImage::SetHeight(int)
{
    throw EInvalidGraphicOperation(QStringLiteral("Cannot change the size of a QIMG image"));
}

QList<QRgb> TQImage::GetPalette()
{
    if (!FBitmap.isNull() && !FBitmap.colorTable().isEmpty())
        return FBitmap.colorTable();
    if (FTempPal.isEmpty() && FPixelFormat == jf24Bit && QImgDetail::ScreenBitsPerPixel() <= 8)
        FTempPal = QImgDetail::HalftonePalette();
    return FTempPal;
}

void TQImage::SetPalette(const QList<QRgb> &palette)
{
    FTempPal = palette;
    // A bitmap decoded with other colours is decoded again; one without data cannot be.
    if (!FBitmap.isNull() && HasData() && FBitmap.colorTable() != palette) {
        FBitmap = QImage();
        Changed();
    }
}

void TQImage::LoadFromBytes(QByteArray bytes)
{
    auto data = std::make_shared<TQData>();
    if (!bytes.isEmpty()) {
        bytes[0] = char(0xFF);
        QImgDetail::ReadHeader(bytes, FMaxPixels, *data);   // raises before the picture changes
        data->FData = std::move(bytes);
        FProgressiveEncoding = data->FMultiScan;
    }
    FImage = std::move(data);
    FBitmap = QImage();
    Changed();
}

void TQImage::LoadFromStream(QIODevice &stream)
{
    LoadFromBytes(stream.readAll());
}

void TQImage::SaveToStream(QIODevice &stream)
{
    QMGNeeded();
    if (stream.write(Data()) != Data().size())
        throw EInvalidGraphic(CanNotText(QStringLiteral("write the picture"), stream.errorString()));
}

void TQImage::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInvalidGraphic(CanNotText(QStringLiteral("open the picture file %1").arg(fileName), file.errorString()));
    LoadFromStream(file);
}

void TQImage::SaveToFile(const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInvalidGraphic(CanNotText(QStringLiteral("save the picture file %1").arg(fileName), file.errorString()));
    SaveToStream(file);
    if (!file.commit())
        throw EInvalidGraphic(CanNotText(QStringLiteral("save the picture file %1").arg(fileName), file.errorString()));
}

void TQImage::ReadData(QIODevice &stream)
{
    char prefix[4];
    if (stream.read(prefix, 4) != 4)
        throw QImgDetail::CutShort();
    const qint32 length = qFromLittleEndian<qint32>(prefix);
    if (length < 0 || (!stream.isSequential() && length > stream.bytesAvailable()))
        throw QImgDetail::CutShort();
    // Read as it comes, so a length no stream holds allocates nothing.
    QByteArray bytes;
    while (bytes.size() < length) {
        const QByteArray chunk = stream.read(qMin<qint64>(length - bytes.size(), 1 << 20));
        if (chunk.isEmpty())
            throw QImgDetail::CutShort();
        bytes += chunk;
    }
    LoadFromBytes(std::move(bytes));
}

void TQImage::WriteData(QIODevice &stream)
{
    QMGNeeded();   // a picture that holds only a bitmap is written too
    char prefix[4];
    qToLittleEndian<qint32>(qint32(Data().size()), prefix);
    if (stream.write(prefix, 4) != 4 || stream.write(Data()) != Data().size())
        throw EInvalidGraphic(CanNotText(QStringLiteral("write the picture"), stream.errorString()));
}

void TQImage::LoadFromClipboardFormat(const QClipboard &clipboard)
{
    Assign(clipboard.image());
}

void TQImage::SaveToClipboardFormat(QClipboard &clipboard)
{
    clipboard.setImage(GetBitmap());
}

void TQImage::Compress()
{
    auto data = std::make_shared<TQData>();
    FImage = data;
    if (FBitmap.isNull() || FBitmap.width() == 0 || FBitmap.height() == 0)
        return;
    QByteArray bytes = QImgDetail::Encode(FBitmap, FQuality, FGrayScale, FProgressiveEncoding, this, &OnProgress);
    if (bytes.isEmpty())
        return;   // stopped: the picture stays without data
    data->FData = std::move(bytes);
    data->FWidth = FBitmap.width();
    data->FHeight = FBitmap.height();
    data->FGrayscale = FGrayScale;
    data->FMultiScan = FProgressiveEncoding;
}

QImage TQImage::DecodeBitmap(const void *data, size_t size)
{
    QImgDetail::TDecodeSettings settings{FScale, FSmoothing, FGrayScale, FPixelFormat, FPerformance, FProgressiveDisplay,
                                         FPixelFormat == jf8Bit ? FTempPal : QList<QRgb>(), FMaxPixels, FShownSize};
    return QImgDetail::Decode(data, size, std::move(settings), this, &OnProgress);
}

const QImage &TQImage::GetBitmap()
{
    if (FBitmap.isNull() && HasData()) {
        const std::shared_ptr<const TQData> data = FImage;   // a handler may replace the picture's data
        FBitmap = DecodeBitmap(data->FData.constData(), size_t(data->FData.size()));
    }
    return FBitmap;
}

void TQImage::QMGNeeded()
{
    if (!HasData())
        Compress();
}

void TQImage::LoadFromMem(const void *address, qsizetype size)
{
    QImage bitmap;
    if (address && size > 0)
        bitmap = DecodeBitmap(address, size_t(size));
    FImage = std::make_shared<TQData>();
    FBitmap = std::move(bitmap);
    Changed();
}

void TQImage::SetSmoothing(bool value)
{
    ChangeDecodeSetting(FSmoothing, value);
}

void TQImage::SetGrayscale(bool value)
{
    ChangeDecodeSetting(FGrayScale, value);
}

void TQImage::SetPixelFormat(TQPixelFormat value)
{
    ChangeDecodeSetting(FPixelFormat, value);
}

void TQImage::SetPerformance(TQPerformance value)
{
    ChangeDecodeSetting(FPerformance, value);
}

void TQImage::SetScale(TQScale value)
{
    ChangeDecodeSetting(FScale, value);
}

void TQImage::SetShownSize(QSize value)
{
    ChangeDecodeSetting(FShownSize, value);
}
