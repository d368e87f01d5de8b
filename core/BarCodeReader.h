#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

// A scan receiver: the code text and the quantity.
using TScanReceiver = std::function<void(const QString &code, int quantity)>;

// The bar-code scanner link: one current receiver and a stack of at most 10 waiting ones, so a
// dialog opened on top of a page takes the scans and gives them back when it closes. The scans
// come from a keyboard-wedge scanner that frames each code with the start and end sentinels of
// Sales.ini ("ScanPrefix", "ScanSufix"): the framed keys never reach the focused control. Other
// sources hand their codes to Deliver.
class TBarCodeReader : public QObject {
public:
    static constexpr int STACK_SIZE = 10;
    static constexpr int MaxSentinel = 10;

    TBarCodeReader();
    ~TBarCodeReader() override;

    // Makes `receiver` the current one, the previous one waiting on the stack; false (nothing
    // changed) when the stack is full.
    bool OpenScanner(TScanReceiver receiver);
    // Gives the scans back to the previous receiver; none left: no receiver.
    void CloseScanner();
    bool HasReceiver() const { return static_cast<bool>(FCurrent); }
    int StackCount() const { return int(FStack.size()); }

    // A code read by the scanner: the current receiver gets it (nothing happens without one).
    void Deliver(const QString &code, int quantity = 1);

    // Sets the sentinels from their settings text and watches the keyboard for framed codes;
    // without a start sentinel the keyboard is not watched (typing and scans cannot be told apart).
    void SetSentinels(const QString &startText, const QString &endText);
    // A sentinel's settings text as bytes: "#" and the next three characters are the byte of that
    // decimal number (0 when they are no number); at most 10 bytes.
    static QByteArray DecodeSentinel(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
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
