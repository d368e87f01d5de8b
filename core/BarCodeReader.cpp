#include "core/BarCodeReader.h"

#include "core/DravikData.h"
#include "foundation/logging.h"
#include "platform/os/PluginLibrary.h"
#include "plugin-api/TallricDevices.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLibrary>
#include <QThread>
#include <cstring>
#include <memory>

namespace BarCodeReaderDetail {

// A code longer than this is no bar code: the rest is not read.
constexpr size_t MaxCode = 4096;

std::unique_ptr<TBarCodeReader> &TheReader()
{
    static std::unique_ptr<TBarCodeReader> reader;
    return reader;
}

QString CodeText(const char *code, size_t length)
{
    return QString::fromLatin1(code, qsizetype(strnlen(code, qMin(length, MaxCode))));
}

// Runs `work` with the program's reader on the main thread: at once when called there, else
// queued, or (`wait`) blocking until it ran, for data that is valid only during the call.
void OnMainThread(std::function<void(TBarCodeReader &)> work, bool wait)
{
    auto run = [work = std::move(work)] {
        if (const auto &reader = TheReader())
            work(*reader);
    };
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread())
        run();
    else
        QMetaObject::invokeMethod(application, run, wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

// The receiver the driver gets: one code, quantity 1.
void ScanProc(const char *data, int length)
{
    if (!data || length <= 0)
        return;
    const QString code = CodeText(data, size_t(length));
    OnMainThread([code](TBarCodeReader &reader) { reader.Deliver(code, 1); }, false);
}

} // namespace BarCodeReaderDetail

extern "C" void TallricScannerCode(int quantity, const char *code)
{
    if (!code)
        return;
    const QString text = BarCodeReaderDetail::CodeText(code, BarCodeReaderDetail::MaxCode);
    BarCodeReaderDetail::OnMainThread([text, quantity](TBarCodeReader &reader) { reader.Deliver(text, quantity); }, false);
}

extern "C" int TallricCollectorData(void *data)
{
    BarCodeReaderDetail::OnMainThread([data](TBarCodeReader &reader) { reader.Collect(data); }, true);
    return 1;
}

TBarCodeReader *BarCodeReader()
{
    auto &reader = BarCodeReaderDetail::TheReader();
    if (!reader)
        reader = std::make_unique<TBarCodeReader>();
    return reader.get();
}

void FreeBarCodeReader()
{
    BarCodeReaderDetail::TheReader().reset();
}

TBarCodeReader::TBarCodeReader() = default;

TBarCodeReader::~TBarCodeReader()
{
    WatchKeyboard(false);
    CloseModule();
}

bool TBarCodeReader::OpenModule(const QString &moduleName, const QString &startText, const QString &endText)
{
    CloseModule();
    QString error;
    std::unique_ptr<QLibrary> library = PluginLibrary::Open(DravikSettings().PluginPath, moduleName, error);
    const auto init = library ? reinterpret_cast<TallricInitScannerFunc>(library->resolve("InitScanner")) : nullptr;
    if (!init || !init()) {
        if (library && error.isEmpty())
            error = init ? QStringLiteral("the scanner is not ready") : QStringLiteral("it has no InitScanner");
        Logger()->Log(CanNotText(QStringLiteral("use the scanner driver %1").arg(moduleName), error), ltWarning);
        if (library)
            library->unload();
        return false;
    }
    FDriverOpen = reinterpret_cast<TOpenScannerFunc>(library->resolve("OpenScanner"));
    FDriverClose = reinterpret_cast<TProcedure>(library->resolve("CloseScanner"));
    FDriverSentinels = reinterpret_cast<TSetBarSentinelsFunc>(library->resolve("SetBarSentinels"));
    FDriver = std::move(library);
    SetSentinels(startText, endText);
    // A receiver that came before the driver gets its codes too.
    if (FCurrent && FDriverOpen)
        FDriverOpen(BarCodeReaderDetail::ScanProc);
    return true;
}

void TBarCodeReader::CloseModule()
{
    if (!FDriver)
        return;
    if (const auto final = reinterpret_cast<TProcedure>(FDriver->resolve("FinalScanner")))
        final();
    FDriver->unload();
    FDriver.reset();
    FDriverOpen = nullptr;
    FDriverClose = nullptr;
    FDriverSentinels = nullptr;
}

bool TBarCodeReader::OpenScanner(TScanReceiver receiver)
{
    if (int(FStack.size()) >= STACK_SIZE)
        return false;
    if (FCurrent)
        FStack.push_back(std::move(FCurrent));
    else if (FDriverOpen)
        FDriverOpen(BarCodeReaderDetail::ScanProc);
    FCurrent = std::move(receiver);
    return true;
}

void TBarCodeReader::CloseScanner()
{
    if (!FCurrent)
        return;
    if (FStack.empty()) {
        FCurrent = {};
        return;
    }
    FCurrent = std::move(FStack.back());
    FStack.pop_back();
}

void TBarCodeReader::Deliver(const QString &code, int quantity)
{
    if (!FCurrent)
        return;
    try {
        FCurrent(code, quantity);
    } catch (const std::exception &error) {
        Logger()->LogError(QStringLiteral("A scan was not taken: %1").arg(QString::fromLocal8Bit(error.what())));
    }
}

void TBarCodeReader::Collect(void *data)
{
    if (FCollector)
        FCollector(data);
}

QByteArray TBarCodeReader::DecodeSentinel(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    QByteArray result;
    for (qsizetype i = 0; i < bytes.size() && result.size() < MaxSentinel;) {
        if (bytes[i] == '#') {
            bool ok = false;
            const int value = bytes.mid(i + 1, 3).toInt(&ok);
            result += char(ok && value >= 0 && value <= 255 ? value : 0);
            i += 4;
        } else {
            result += bytes[i++];
        }
    }
    return result;
}

void TBarCodeReader::SetSentinels(const QString &startText, const QString &endText)
{
    // A sentinel ends at its first zero byte.
    FStart = DecodeSentinel(startText).split('\0').constFirst();
    FEnd = DecodeSentinel(endText).split('\0').constFirst();
    FMatched.clear();
    FInCode = false;
    FCode.clear();
    if (FDriver) {
        if (FDriverSentinels)
            FDriverSentinels(FStart.constData(), FEnd.constData());
        WatchKeyboard(false);
        return;
    }
    WatchKeyboard(!FStart.isEmpty());
}

void TBarCodeReader::WatchKeyboard(bool watch)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        watch = false;
    if (watch && !FWatching)
        application->installEventFilter(this);
    else if (!watch && FWatching && application)
        application->removeEventFilter(this);
    FWatching = watch;
}

bool TBarCodeReader::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const QString text = static_cast<QKeyEvent *>(event)->text();
    if (text.size() != 1)
        return false;
    // A sentinel key is a control character or one typed on purpose: ASCII only.
    const char key = text[0].unicode() < 128 ? char(text[0].unicode()) : '\xff';
    if (!FInCode) {
        if (key != FStart[FMatched.size()]) {
            FMatched.clear();
            return false;   // a key typed before a partial sentinel is not taken back
        }
        FMatched += key;
        if (FMatched.size() == FStart.size()) {
            FMatched.clear();
            FInCode = true;
            FCode.clear();
        }
        return true;
    }
    if (FEnd.isEmpty() ? (key == '\r' || key == '\n') : key == FEnd[FMatched.size()]) {
        FMatched += key;
        if (FEnd.isEmpty() || FMatched.size() == FEnd.size()) {
            FMatched.clear();
            FInCode = false;
            const QString code = FCode;
            FCode.clear();
            Deliver(code, 1);
        }
        return true;
    }
    FCode += QString::fromLatin1(FMatched) + text;
    FMatched.clear();
    if (FCode.size() > 256) {   // no end sentinel came: this was no scan
        FInCode = false;
        FCode.clear();
    }
    return true;
}
