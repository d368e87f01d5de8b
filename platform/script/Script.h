#pragma once
#include "platform/script/ScriptValue.h"
#include "platform/script/ValueFormat.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <initializer_list>
#include <memory>

namespace ScriptTree {
class TMachine;
struct TProgram;
}

// Where a script fails: the message and the line and column (from 1) of the place.
struct TScriptError {
    QString Message;
    int Line = 0;
    int Column = 0;

    bool IsEmpty() const { return Message.isEmpty(); }
    // "5:12"
    QString Position() const;
    // "Undeclared identifier: 'Amout' at 5:12", as the error box shows it.
    QString Text() const;
};

// A report script: functions in a small Pascal-like language (docs/report-scripts.md), compiled
// once to a tree and then called by name with values and published objects, such as the cells of
// a report. A script reaches nothing but its arguments, the published values of the classes
// registered with it and a library of text, number and date functions: no file, process, network
// or environment. A call that fails at run time (a division by zero, a type clash, a function that
// does not end within the step limit) gives Null; the first failure of a run is logged, the
// others are counted. A script is used by one thread at a time.
//
//     TScript script;
//     script.RegisterClass(TSalesCell::Published());
//     if (!script.Compile(text))
//         ShowError(script.Error().Text());
//     const int avg = script.FindFunction(u"AvgTicket");
//     const QVariant value = script.Call(avg, {TScriptValue::FromObject(cell)}).ToVariant();
class TScript {
public:
    TScript();
    ~TScript();
    TScript(const TScript &) = delete;
    TScript &operator=(const TScript &) = delete;

    // Makes a class known to scripts by its class name (ancestor TObject): a parameter or variable
    // of the class reads its published values (`Cell.Amount`) and writes those with a setter.
    // Register before compiling; the table must outlive the script.
    void RegisterClass(const TPublishedClass &published);
    // How the library writes and reads numbers and dates (FormatFloat, DateToStr ...); by default
    // '.' and ',' as separators and "dd/mm/yyyy".
    void SetFormatSettings(const ValueFormat::TFormatSettings &settings);
    // The most statements, loop rounds and calls that one call may take (default 1,000,000).
    void SetStepLimit(qint64 steps);
    // Names the script in log lines ("Sales report").
    void SetName(const QString &name);

    // Compiles the text: function and procedure declarations, var and const sections, and an
    // optional main block "begin ... end." (never run). False, with Error() set and one log line,
    // when it does not compile. Starts a new run.
    bool Compile(const QString &text);
    bool IsCompiled() const { return FProgram != nullptr; }
    const TScriptError &Error() const { return FError; }

    // The function (or procedure) of that name, letter case aside; -1 when the script has none.
    int FindFunction(QStringView name) const;
    // The number of parameters of a function; -1 for no function.
    int ParamCount(int function) const;

    // Calls a function with its arguments (TScriptValue::FromObject(nullptr) for a missing cell).
    // Gives Null when it fails, when the function does not exist or takes other arguments, and
    // for the rest of the run once the function was stopped at the step limit.
    TScriptValue Call(int function, const TScriptValue *args, int count);
    TScriptValue Call(int function, std::initializer_list<TScriptValue> args)
    {
        return Call(function, args.begin(), int(args.size()));
    }
    TScriptValue Call(QStringView name, std::initializer_list<TScriptValue> args)
    {
        return Call(FindFunction(name), args.begin(), int(args.size()));
    }

    // A run (one fill of a report grid): its first failure is logged, later ones are counted, and
    // functions stopped at the step limit stay stopped until the next run.
    void StartRun();
    int RunErrorCount() const { return FRunErrors; }
    const TScriptError &FirstRunError() const { return FFirstRunError; }

private:
    void RunFailed(const QString &function, const TScriptError &error);

    QHash<QString, const TPublishedClass *> FClasses;
    ValueFormat::TFormatSettings FSettings;
    qint64 FStepLimit = 1000000;
    QString FName;
    std::unique_ptr<ScriptTree::TProgram> FProgram;
    std::unique_ptr<ScriptTree::TMachine> FMachine;
    TScriptError FError;
    int FRunErrors = 0;
    TScriptError FFirstRunError;
    QSet<int> FStopped;
    bool FRunning = false;
};
