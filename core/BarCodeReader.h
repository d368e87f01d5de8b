#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QLibrary;

// A scan receiver: the code text and the quantity.
using TScanReceiver = std::function<void(const QString &code, int quantity)>;
// The receiver of a data collector's data, which it reads during the call.
using TDataCollectorProc = std::function<void(void *data)>;

// The bar-code scanner link: one current receiver and a stack of at most 10 waiting ones, so a
// dialog opened on top of a page takes the scans and gives them back when it closes. The scans
// come from a driver library (plugin-api/TallricDevices.h) named by the Sales.ini key "Scanner",
// or without one from a keyboard-wedge scanner that frames each code with the start and end
// sentinels of Sales.ini ("ScanPrefix", "ScanSufix"): the framed keys never reach the focused
// control. Other sources hand their codes to Deliver. Codes reach the receivers on the main
// thread, from whatever thread a driver reports them.
class TBarCodeReader : public QObject {
public:
    static constexpr int STACK_SIZE = 10;
    static constexpr int MaxSentinel = 10;

    TBarCodeReader();
    ~TBarCodeReader() override;

    // Loads the driver library `moduleName`, a file name in the plug-in folder, and asks it to
    // InitScanner; a ready driver gets the sentinels and starts with the first receiver. False,
    // and no driver, when the name is no file name, the file is missing or may be written by any
    // user, or the driver is not ready (logged); the caller then keeps the keyboard wedge.
    bool OpenModule(const QString &moduleName, const QString &startText, const QString &endText);
    bool HasDriver() const { return static_cast<bool>(FDriver); }

    // Makes `receiver` the current one, the previous one waiting on the stack; false (nothing
    // changed) when the stack is full. The first receiver starts the driver.
    bool OpenScanner(TScanReceiver receiver);
    // Gives the scans back to the previous receiver; none left: no receiver.
    void CloseScanner();
    bool HasReceiver() const { return static_cast<bool>(FCurrent); }
    int StackCount() const { return int(FStack.size()); }

    // A code read by the scanner: the current receiver gets it (nothing happens without one).
    void Deliver(const QString &code, int quantity = 1);

    // The data collector's receiver; without one its data is ignored.
    void OpenCollector(TDataCollectorProc callback) { FCollector = std::move(callback); }
    void CloseCollector() { FCollector = {}; }
    void Collect(void *data);

    // Sets the sentinels from their settings text: a driver gets them; without a driver the
    // keyboard is watched for framed codes, unless there is no start sentinel (typing and scans
    // could not be told apart).
    void SetSentinels(const QString &startText, const QString &endText);
    // A sentinel's settings text as bytes: "#" and the next three characters are the byte of that
    // decimal number (0 when they are no number); at most 10 bytes.
    static QByteArray DecodeSentinel(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using TOpenScannerFunc = void (*)(void (*)(const char *, int));
    using TSetBarSentinelsFunc = void (*)(const char *, const char *);
    using TProcedure = void (*)();
    void CloseModule();
    void WatchKeyboard(bool watch);

    std::unique_ptr<QLibrary> FDriver;
    TOpenScannerFunc FDriverOpen = nullptr;
    TProcedure FDriverClose = nullptr;   // looked up, not called: the driver runs until unloaded
    TSetBarSentinelsFunc FDriverSentinels = nullptr;
    TDataCollectorProc FCollector;
    TScanReceiver FCurrent;
    std::vector<TScanReceiver> FStack;
    QByteArray FStart, FEnd;
    QByteArray FMatched;     // the part of a sentinel typed so far
    QString FCode;
    bool FInCode = false;
    bool FWatching = false;
};

// The program's reader, made on first use; freed with FreeBarCodeReader.
TBarCodeReader *BarCodeReader();
void FreeBarCodeReader();
