#include "core/AppForm.h"

#include "Version.h"
#include "core/DravikData.h"
#include "core/TallricPages.h"
#include "core/WaitForms.h"
#include "foundation/LanguageManager.h"

#include <QCloseEvent>
#include <QLabel>
#include <QTimer>

bool TakeBar = false;
int TAppForm::WorkTimeInterval = 10000;

namespace AppFormDetail {
TAppForm *TheAppForm = nullptr;
}

TAppForm *AppForm()
{
    return AppFormDetail::TheAppForm;
}

TAppForm::TAppForm(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("AppForm"));
    setWindowTitle(QStringLiteral("Tallric"));
    QString text = QStringLiteral("Tallric %1").arg(QStringLiteral(TALLRIC_VERSION));
    if (const TDravikData *data = DravikData()) {
        if (!data->CompanyName.isEmpty())
            setWindowTitle(QStringLiteral("Tallric - ") + data->CompanyName.section(u'\n', 0, 0));
        text += QStringLiteral("\n%1\n%2").arg(data->CompanyName, data->IniPath);
    }
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);
    resize(1024, 700);
    FPages = std::make_unique<TTallricPages>();
    SetTallricPages(FPages.get());
    FWorkTimer = new QTimer(this);
    connect(FWorkTimer, &QTimer::timeout, this, [this] { CheckWorkTime(); });
    FWorkTimer->start(WorkTimeInterval);
    AppFormDetail::TheAppForm = this;
}

TAppForm::~TAppForm()
{
    if (AppFormDetail::TheAppForm == this)
        AppFormDetail::TheAppForm = nullptr;
    if (TallricPages() == FPages.get())
        SetTallricPages(nullptr);
}

void TAppForm::ActivateApplication()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void TAppForm::CheckWorkTime()
{
    const TDravikData *data = DravikData();
    if (!data || data->isWorktime())
        return;
    FWorkTimer->stop();
    TformTimedMessage::ShowMessage(Translate(QStringLiteral("Closed")), Translate(QStringLiteral("Your work time is expired")),
                                   false, 15000);
    close();
}

void TAppForm::closeEvent(QCloseEvent *event)
{
    FWorkTimer->stop();
    event->accept();
}
