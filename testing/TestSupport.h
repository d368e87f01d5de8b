#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QByteArray;
class QProcess;
class QWidget;

// Test helpers shared by every test binary.
namespace TestSupport {

// The repository root, for fixtures kept beside the tests.
QString SourceDir();

// A helper mode of the test binary itself, for tests that need a second process:
// `<binary> --helper <name> <args...>` runs the registered function and exits with its result.
using HelperFunction = std::function<int(const QStringList &args)>;
bool RegisterHelper(const char *name, HelperFunction function);
// The same for a helper that shows widgets: it runs under a QApplication, not a QCoreApplication.
bool RegisterWidgetHelper(const char *name, HelperFunction function);
bool HelperNeedsWidgets(const QString &name);

// Runs a registered helper in a child process; the caller owns the returned QProcess's lifetime
// through the usual QProcess API (start, waitForReadyRead, write ...).
QString TestBinary();

// Reads the child's output into `seen` until it contains `text`; false when the child ends or a
// minute passes first.
bool WaitForOutput(QProcess &process, const QByteArray &text, QByteArray &seen);

// Types `text` into `widget` key by key, control characters too.
void TypeText(QWidget *widget, const QString &text);

// Holds a dBASE record's lock as a till's engine does: a byte-range lock on a plain file handle,
// until destroyed. Record 0 is the table's lock.
struct TTillRecordLock {
    TTillRecordLock(const QString &file, qint64 recNo);
    ~TTillRecordLock();
    TTillRecordLock(const TTillRecordLock &) = delete;
    TTillRecordLock &operator=(const TTillRecordLock &) = delete;
    int Fd = -1;
    bool Held = false;
};

} // namespace TestSupport

// Registers `int Name(const QStringList &args)` as a helper mode named #Name.
#define TALLRIC_TEST_HELPER(Name)                                                        \
    static int Name(const QStringList &args);                                            \
    [[maybe_unused]] static const bool Name##Registered =                                \
        TestSupport::RegisterHelper(#Name, Name);                                        \
    static int Name(const QStringList &args)

// The same for a helper that shows widgets.
#define TALLRIC_TEST_WIDGET_HELPER(Name)                                                 \
    static int Name(const QStringList &args);                                            \
    [[maybe_unused]] static const bool Name##Registered =                                \
        TestSupport::RegisterWidgetHelper(#Name, Name);                                  \
    static int Name(const QStringList &args)
