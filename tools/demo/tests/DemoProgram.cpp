/*
 * Builds the data module from command-line switches and makes it the shared one before the main
 * window is created and started.
 */
#include "tools/demo/tests/DemoProgram.h"

#include "core/AppForm.h"
#include "core/DravikData.h"

#include <QCoreApplication>
#include <QStringList>

TDemoProgram::TDemoProgram(const QString &installation) : FData(std::make_unique<TDravikData>())
{
    const QStringList arguments = {QStringLiteral("tallric"), QStringLiteral("-ID=1"), QStringLiteral("-PATH=") + installation};
    FData->DravikDataCreate(arguments);
    SetDravikData(FData.get());
    FForm = std::make_unique<TAppForm>();
    FForm->StartApp(arguments);
    FForm->resize(1280, 800);
    FForm->show();
    QCoreApplication::processEvents();
}

TDemoProgram::~TDemoProgram()
{
    // The window goes first, while the data module is still set.
    FForm.reset();
    SetDravikData(nullptr);
}
