#include "core/TallricStartup.h"

#include "core/AppForm.h"
#include "core/BarCodeReader.h"
#include "core/CheckAlone.h"
#include "core/DataModuleHooks.h"
#include "core/DravikData.h"
#include "core/InfoForm.h"
#include "core/MessageBoxes.h"
#include "core/PhotoCamera.h"
#include "core/WaitForms.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/os/Exception.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <memory>

namespace TallricStartupDetail {

constexpr int ClosedMessageTime = 15000;

void ShowWorkTimeExpired()
{
    TformTimedMessage::ShowMessage(Translate(QStringLiteral("Closed")), Translate(QStringLiteral("Your work time is expired")),
                                   false, ClosedMessageTime);
}

// A borderless note at the top left that says the program runs on the training data.
std::unique_ptr<QWidget> MakeTrainingBanner()
{
    auto banner = std::make_unique<QLabel>(QStringLiteral("TRAINING"));
    banner->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    banner->setAlignment(Qt::AlignCenter);
    banner->setStyleSheet(QStringLiteral("background:#c00000;color:white;font:bold 20pt;"));
    banner->setFixedSize(270, 48);
    banner->move(10, 10);
    banner->show();
    return banner;
}

// The data module as the program's one, for as long as this object lives, and the training
// banner beside it (the data module holds no windows).
struct TDataModuleScope {
    TDravikData Data;
    std::unique_ptr<QWidget> TrainingBanner;
    TDataModuleScope() { SetDravikData(&Data); }
    ~TDataModuleScope()
    {
        SetDravikData(nullptr);
        FreeBarCodeReader();   // the scanner driver and the camera go with the data module
        FreePhotoCamera();
    }
};

// A start that raised an error: the error is logged and shown (where there is a screen), and the
// run ends with exit code 1.
void ReportFailedStart(TDravikData &data, const QString &message)
{
    Logger()->LogError(message);
    MessageBoxes::ShowError(message, QMessageBox::Ok);
    data.StartupError = true;
}

// Creates the data module; false when that raised an error (reported).
bool CreateDataModule(TDataModuleScope &scope, const TStartOptions &options)
{
    TDravikData &data = scope.Data;
    data.MoveProgramLog = true;
    if (options.Training && qobject_cast<QApplication *>(QCoreApplication::instance()))
        scope.TrainingBanner = MakeTrainingBanner();
    try {
        data.DravikDataCreate(options);
        return true;
    } catch (const Exception &error) {
        ReportFailedStart(data, error.Message());
    } catch (const std::exception &error) {
        ReportFailedStart(data, QString::fromLocal8Bit(error.what()));
    }
    return false;
}

int RunHistoryOrder(const TStartOptions &options)
{
    TDataModuleScope scope;
    TDravikData &data = scope.Data;
    if (!CreateDataModule(scope, options))
        return 1;
    if (!data.isWorktime()) {
        ShowWorkTimeExpired();
        return 0;
    }
    if (data.StartupError)
        return 1;
    data.GrantBatchRights();
    const DataModuleHooks::THook &batch = DataModuleHooks::HistoryOrderBatch();
    if (!batch) {
        Logger()->LogError(QStringLiteral("The order from history is not part of this program"));
        return 1;
    }
    try {
        batch(data);
    } catch (const Exception &error) {
        Logger()->LogError(error.Message());
        MessageBoxes::ShowError(CanNotText(Translate(QStringLiteral("make the order from history")), error.Message()), QMessageBox::Ok);
        return 1;
    }
    return 0;
}

int RunInteractive(const TStartOptions &options)
{
    TSingleInstance alone(options.AloneID);
    if (!alone.CheckAlone(options.Alone))
        return 0;
    bool endedByNewCopy = false;
    alone.OnEnd = [&endedByNewCopy] {
        endedByNewCopy = true;
        if (TAppForm *form = AppForm())
            form->close();
        QCoreApplication::exit(255);
    };

    auto splash = std::make_unique<TInfoForm>();
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents();

    TDataModuleScope scope;
    TDravikData &data = scope.Data;
    std::unique_ptr<TAppForm> form;
    bool workTimeOver = false;
    if (CreateDataModule(scope, options)) {
        try {
            workTimeOver = !data.isWorktime();
            if (workTimeOver)
                ShowWorkTimeExpired();
            else if (!data.StartupError)
                form = std::make_unique<TAppForm>();
        } catch (const Exception &error) {
            ReportFailedStart(data, error.Message());
        }
    }
    splash.reset();
    if (!form)
        return data.StartupError && !workTimeOver ? 1 : 0;

    alone.OnActivate = [&form] { form->ActivateApplication(); };
    // The window's start message logs the user on and shows it, or closes it again (failed
    // log-on, report run). The loop ends when it closes, or when a new copy takes over; a log-on
    // dialog shown while the window is hidden must not end it.
    const bool quitOnLast = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    TAppForm *window = form.get();
    form->OnClosed = [window] { QCoreApplication::exit(window->LogOnRefused ? LogOnRefusedExitCode : 0); };
    form->ListenForMessages();
    form->PostStartMessage(options.Arguments);
    const int code = QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(quitOnLast);
    return endedByNewCopy ? 255 : code;
}

} // namespace TallricStartupDetail

int RunTallric(const TStartOptions &options)
{
    MessageBoxes::SetBatchRun(options.BarExport || options.HistoryOrder);
    if (options.BarExport) {
        TakeBar = true;
        TAppForm form;   // in this mode the main window writes the bar's layout and is never shown
        return 0;
    }
    if (options.HistoryOrder)
        return TallricStartupDetail::RunHistoryOrder(options);
    return TallricStartupDetail::RunInteractive(options);
}
