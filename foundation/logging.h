#pragma once
#include <QList>
#include <QMutex>
#include <QString>
#include <atomic>

// The kind of a program-log line.
enum TLogType { ltNormal, ltWarning, ltError, ltDebug1, ltDebug2, ltDebug3, ltTrace };

// Watches the program log: called with each finished line (time stamp included) and its kind.
class ILogListener {
public:
    virtual ~ILogListener() = default;
    virtual void OnLog(const QString &text, TLogType kind) = 0;
};

// The program log: one text file of time-stamped lines, "<program>.log" in the user's state folder
// until the run knows its installation's log folder.
// A line is "[<date> hh:nn:ss,zzz] " and the text; warnings begin "WARNING: ", errors
// "ERROR: Pid=[p],Tid=[t] ". Any thread may log; lines of different threads (and of two copies of
// the program) never interleave. Nothing here raises towards the caller: a line that cannot be
// written is lost. Never pass secrets (passwords, card codes) to the log.
class TLogger {
public:
    explicit TLogger(const QString &fileName);
    virtual ~TLogger();
    TLogger(const TLogger &) = delete;
    TLogger &operator=(const TLogger &) = delete;

    // Writes `text` as a line of `kind` and returns the line as written (the text alone when it
    // could not be written, the text unchanged while the logger is disabled).
    QString Log(const QString &text, TLogType kind = ltNormal);
    void LogError(const QString &text);
    // LogError of `format` with its %1, %2 ... filled from `args` in order.
    template <typename... Args>
    void LogErrorFmt(QString format, const Args &...args)
    {
        ((format = format.arg(args)), ...);
        LogError(format);
    }
    void Trace(const QString &text);
    // Debug lines are written only in debug mode.
    void DebugLog(const QString &text, TLogType kind = ltDebug1);
    void DebugLogError(const QString &text);

    QString GetFileName() const;
    void SetFileName(const QString &fileName);
    // Continues the log in `fileName`: a line in the current file says where, and the new file
    // gets the start header. A file this user cannot write keeps the log where it is (a warning
    // says why); false then.
    bool MoveTo(const QString &fileName);
    // The start header: two trace lines, the program with its version and build date, and the
    // command line (a password switch's value written as ***).
    void WriteHeader();
    // The group of the program's events in the system's event log; "Quarro" when none is set.
    QString GetEventLogSourceGroupName() const;
    void SetEventLogSourceGroupName(const QString &name);
    // The time-stamp pattern (see FormatDateTime); empty means the default.
    QString CustomDateTimeFormat() const;
    void SetCustomDateTimeFormat(const QString &format);
    static QString DefaultDateTimeFormat();

    void RegisterListener(ILogListener *listener);
    void UnregisterListener(ILogListener *listener);

    // "Pid=[p],Tid=[t]" of the calling thread.
    static QString FormatLogInfo();

    std::atomic<bool> UnattendedMode{false};   // warnings and errors also go to the system's event log
    std::atomic<bool> DebugMode{false};        // debug lines are written
    std::atomic<bool> GuiDebugMode{false};     // debug lines also reach the listeners
    std::atomic<bool> LogToOneLine{false};     // line breaks are taken out of the text
    std::atomic<bool> UseTime{true};           // lines get a time stamp
    std::atomic<bool> Enabled{true};           // the logger writes at all
    std::atomic<bool> NoFileLog{false};        // lines are formed but not written

protected:
    // Reports a warning (event type 2) or an error (1) to the system's event log.
    virtual void WriteToEventLog(const QString &text, int eventType);

private:
    QString WriteLine(const QString &text);
    void Notify(const QString &line, TLogType kind);

    QString FFileName;
    QString FCustomDateTimeFormat;
    QString FEventLogSourceGroupName;
    QList<ILogListener *> FLogListeners;
    QMutex FListLocker;
};

// The program's log, "<program>.log" in the user's state folder; made by its first use, which
// writes the start header. It lives until the process ends, so code that runs at exit can still
// log. The start moves it into the installation's log folder once Sales.ini names one.
TLogger *Logger();

// The user's folder for the program log: $XDG_STATE_HOME/tallric, by default
// ~/.local/state/tallric.
QString UserLogFolder();
// The log file of a module: in a program run as a library the environment variable
// "SysLogFileName" when it is set, otherwise the module's file name with the extension ".log"
// in UserLogFolder().
QString LogFileNameFor(const QString &modulePath, bool runsAsLibrary);
// The program's log file in `folder` ("tallric.log" for the program).
QString LogFileNameIn(const QString &folder);

// False when the program was started with the switch "notrace".
bool TraceMode();
