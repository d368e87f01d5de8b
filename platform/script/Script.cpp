#include "platform/script/Script.h"

#include "platform/script/ScriptCompiler.h"
#include "platform/script/ScriptLayer.h"
#include "platform/script/ScriptMachine.h"

#include <QScopedValueRollback>

QString TScriptError::Position() const
{
    return QStringLiteral("%1:%2").arg(Line).arg(Column);
}

QString TScriptError::Text() const
{
    return Line > 0 ? Message + QStringLiteral(" at ") + Position() : Message;
}

TScript::TScript() = default;
TScript::~TScript() = default;

void TScript::RegisterClass(const TPublishedClass &published)
{
    FClasses.insert(published.ClassName().toLower(), &published);
}

void TScript::SetFormatSettings(const ValueFormat::TFormatSettings &settings)
{
    FSettings = settings;
}

void TScript::SetStepLimit(qint64 steps)
{
    FStepLimit = std::max<qint64>(steps, 1);
    if (FMachine)
        FMachine->SetStepLimit(FStepLimit);
}

void TScript::SetName(const QString &name)
{
    FName = name;
}

bool TScript::Compile(const QString &text)
{
    if (FRunning) {
        // From a published value's getter, while a function of this script runs.
        FError = {QStringLiteral("A running script cannot be compiled again"), 0, 0};
        return false;
    }
    FMachine.reset();
    FProgram.reset();
    FError = {};
    StartRun();
    auto program = std::make_unique<ScriptTree::TProgram>();
    try {
        ScriptCompiler::Compile(text, FClasses, FSettings, *program);
    } catch (const ScriptCompiler::EScriptCompileError &error) {
        FError = {error.Message(), error.Line, error.Column};
    } catch (const std::exception &error) {
        FError = {QString::fromUtf8(error.what()), 1, 1};
    }
    if (!FError.IsEmpty()) {
        ScriptLayer::Log(QStringLiteral("Report script%1 does not compile: %2")
                             .arg(FName.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(FName), FError.Text()));
        return false;
    }
    FProgram = std::move(program);
    FMachine = std::make_unique<ScriptTree::TMachine>(*FProgram, FSettings);
    FMachine->SetStepLimit(FStepLimit);
    return true;
}

int TScript::FindFunction(QStringView name) const
{
    return FProgram ? FProgram->FunctionIndex.value(name.toString().toLower(), -1) : -1;
}

int TScript::ParamCount(int function) const
{
    if (!FProgram || function < 0 || size_t(function) >= FProgram->Functions.size())
        return -1;
    return int(FProgram->Functions[size_t(function)]->Params.size());
}

TScriptValue TScript::Call(int function, const TScriptValue *args, int count)
{
    if (!FProgram || function < 0 || size_t(function) >= FProgram->Functions.size()) {
        RunFailed(QString(), {FProgram ? QStringLiteral("No such function") : QStringLiteral("The script is not compiled")});
        return {};
    }
    if (FStopped.contains(function))
        return {};
    if (FRunning) {
        RunFailed(QString(), {QStringLiteral("A script cannot be called while one of its functions runs")});
        return {};
    }
    const QScopedValueRollback running(FRunning, true);
    const ScriptTree::TFunction &called = *FProgram->Functions[size_t(function)];
    const auto failed = [&](const QString &message) {
        const ScriptTree::TNode *at = FMachine->FaultAt();
        RunFailed(called.Name, {message, at ? at->Line : called.Line, at ? at->Column : called.Column});
    };
    try {
        return FMachine->Run(called, args, count);
    } catch (const ScriptTree::EScriptStepLimit &error) {
        FStopped.insert(function);
        failed(error.Message());
    } catch (const EScriptFault &error) {
        failed(error.Message());
    } catch (const std::exception &error) {
        // A getter of the host that raised, or memory running out.
        failed(QString::fromUtf8(error.what()));
    }
    return {};
}

void TScript::StartRun()
{
    FRunErrors = 0;
    FFirstRunError = {};
    FStopped.clear();
}

void TScript::RunFailed(const QString &function, const TScriptError &error)
{
    if (FRunErrors++ > 0)
        return;
    FFirstRunError = error;
    ScriptLayer::Log(QStringLiteral("Report script%1%2: %3")
                         .arg(FName.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(FName),
                              function.isEmpty() ? QString() : QStringLiteral(", function %1").arg(function), error.Text()));
}
