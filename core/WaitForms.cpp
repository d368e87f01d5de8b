#include "core/WaitForms.h"

#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "platform/os/Exception.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

int TformTimedMessage::TickInterval = 1000;
std::function<void(TformTimedMessage &)> TformTimedMessage::OnShow;

namespace WaitFormsDetail {
// The bar shows hundredths of a second, so a fractional maximum still fills it.
constexpr int BarScale = 100;

void CentreOnScreen(QWidget &window)
{
    window.adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
}
} // namespace WaitFormsDetail

TformTimedMessage::TformTimedMessage()
{
    setWindowTitle(Translate(QStringLiteral("Closed")));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    FText = new QPlainTextEdit;
    FText->setReadOnly(true);
    FBar = new QProgressBar;
    FBar->setTextVisible(false);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { PressOk(); });
    CloseTimer = new QTimer(this);
    connect(CloseTimer, &QTimer::timeout, this, [this] { Tick(); });
    auto *root = new QVBoxLayout(this);
    root->addWidget(FText);
    root->addWidget(FBar);
    root->addWidget(buttons);
    resize(360, 200);
}

QString TformTimedMessage::Message() const
{
    return FText->toPlainText();
}

void TformTimedMessage::PressOk()
{
    CloseTimer->stop();
    FDone = true;
}

// Escape and the close box count as OK, like the OK button that is also the Cancel button.
void TformTimedMessage::ShowMessage(const QString &ACaption, const QString &AMessage, bool Modal, int MaxValue)
{
    std::unique_ptr<TformTimedMessage> form(new TformTimedMessage);
    form->setWindowTitle(ACaption);
    form->FText->setPlainText(AMessage);
    form->DoProgress(Modal, MaxValue);
}

void TformTimedMessage::Tick()
{
    ++FTicks;
    FPosition += 1;
    FBar->setValue(int(std::min(FPosition, FMaximum) * WaitFormsDetail::BarScale));
    if (FPosition >= FMaximum) {
        CloseTimer->stop();
        FDone = true;
    }
}

void TformTimedMessage::DoProgress(bool Modal, int MaxValue)
{
    FPosition = 0;
    FMaximum = MaxValue / 1000.0;
    FBar->setRange(0, std::max(1, int(FMaximum * WaitFormsDetail::BarScale)));
    FBar->setValue(0);
    setWindowModality(Modal ? Qt::ApplicationModal : Qt::NonModal);
    WaitFormsDetail::CentreOnScreen(*this);
    connect(this, &QDialog::finished, this, [this] { PressOk(); });
    show();
    repaint();
    QCoreApplication::processEvents();
    if (OnShow)
        OnShow(*this);
    CloseTimer->start(TickInterval);
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
        if (FDone)
            loop.quit();
    });
    poll.start(10);
    while (!FDone) {
        try {
            loop.exec();
        } catch (const std::exception &error) {
            MessageBoxes::ShowError(QString::fromUtf8(error.what()), QMessageBox::Cancel);
            break;
        }
    }
    CloseTimer->stop();
    hide();
}

TFrmWaitMsg::TFrmWaitMsg()
{
    setWindowTitle(Translate(QStringLiteral("Wait a moment...")));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    FLabel = new QLabel(Translate(QStringLiteral("Wait a moment please...")));
    auto *picture = new QLabel;
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    auto *row = new QHBoxLayout(this);
    row->addWidget(FLabel, 1);
    row->addWidget(picture);
}

void TFrmWaitMsg::SetMsg(const QString &msg)
{
    FLabel->setText(msg);
}

QString TFrmWaitMsg::Msg() const
{
    return FLabel->text();
}

namespace WaitFormsDetail {
QPointer<TFrmWaitMsg> &WaitNote()
{
    static QPointer<TFrmWaitMsg> note;
    return note;
}
} // namespace WaitFormsDetail

TFrmWaitMsg *FrmWaitMsg()
{
    return WaitFormsDetail::WaitNote().data();
}

void ShowWaitingMsg(const QString &AMsg)
{
    QPointer<TFrmWaitMsg> &note = WaitFormsDetail::WaitNote();
    if (!note) {
        note = new TFrmWaitMsg;
        if (!AMsg.isEmpty())
            note->SetMsg(AMsg);
        WaitFormsDetail::CentreOnScreen(*note);
    }
    note->show();
    QCoreApplication::processEvents();
}

void CloseWaitingMsg()
{
    QPointer<TFrmWaitMsg> &note = WaitFormsDetail::WaitNote();
    if (note)
        note->close();   // deletes itself
    note = nullptr;
}

TLoadingForm::TLoadingForm()
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    FLabel = new QLabel(Translate(QStringLiteral("Loading...")));
    FBar = new QProgressBar;
    auto *root = new QVBoxLayout(this);
    root->addWidget(FLabel);
    root->addWidget(FBar);
    resize(300, 70);
}

void TLoadingForm::Init(int Value, const QString &ACaption)
{
    FLabel->setText(ACaption.isEmpty() ? Translate(QStringLiteral("Loading...")) : ACaption);
    FBar->setRange(0, Value);
    FBar->setValue(0);
    WaitFormsDetail::CentreOnScreen(*this);
    show();
    repaint();
}

void TLoadingForm::Progress(int Value)
{
    if (FBar->value() == Value)
        return;
    FBar->setValue(Value);
    FBar->repaint();
    ++FRepaints;
}

void ShowLoadingProgress(std::unique_ptr<TLoadingForm> &form, int max, int value)
{
    if (!form)
        form = std::make_unique<TLoadingForm>();
    if (value == 0)
        form->Init(max);
    else
        form->Progress(value);
}
