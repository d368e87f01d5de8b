#include "core/BarCodeReader.h"

#include "foundation/logging.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <memory>

namespace BarCodeReaderDetail {
std::unique_ptr<TBarCodeReader> &TheReader()
{
    static std::unique_ptr<TBarCodeReader> reader;
    return reader;
}
} // namespace BarCodeReaderDetail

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
    if (FWatching && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool TBarCodeReader::OpenScanner(TScanReceiver receiver)
{
    if (int(FStack.size()) >= STACK_SIZE)
        return false;
    if (FCurrent)
        FStack.push_back(std::move(FCurrent));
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
    const bool watch = !FStart.isEmpty() && QCoreApplication::instance();
    if (watch && !FWatching)
        QCoreApplication::instance()->installEventFilter(this);
    else if (!watch && FWatching && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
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
