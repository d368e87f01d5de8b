#include "core/InfoForm.h"

#include "Version.h"
#include "core/DravikData.h"
#include "core/Links.h"
#include "foundation/LanguageManager.h"
#include "foundation/ModuleVersionInfoU.h"
#include "platform/os/CmdLine.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace InfoFormDetail {

// The picture behind the texts: the product's colours, drawn rather than loaded.
class TBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, QColor(0x1d, 0x4e, 0x89));
        gradient.setColorAt(1, QColor(0x6f, 0xa8, 0xdc));
        painter.fillRect(rect(), gradient);
        painter.setPen(QColor(255, 255, 255, 40));
        QFont font = painter.font();
        font.setPixelSize(height() / 3);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(rect().adjusted(0, 0, -28, -4), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("T"));
    }
};

// An address label: a pointing hand, and a click opens its text.
class TAddressLabel : public QLabel {
public:
    explicit TAddressLabel(const QString &text)
        : QLabel(text)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            TInfoForm::LabelWebSiteClick(this);
    }
};

QLabel *WhiteLabel(QLabel *label, int pixelSize, bool bold = false)
{
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent"));
    return label;
}

} // namespace InfoFormDetail

int TInfoForm::ScreenSwitch(const QStringList &arguments)
{
    QString value;
    if (!CmdLine::FindCmdLineSwitchValue(arguments, QStringLiteral("Screen"), &value))
        return -1;
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    return ok ? number : -1;
}

TInfoForm::TInfoForm(QWidget *owner, const QStringList &arguments)
    : TTallricForm(owner)
{
    using namespace InfoFormDetail;
    setObjectName(QStringLiteral("InfoForm"));
    QScreen *monitor = nullptr;
    if (!owner) {
        const int screen = ScreenSwitch(arguments.isEmpty() ? CmdLine::ProgramArguments() : arguments);
        if (screen >= 0 && screen < QGuiApplication::screens().size())
            monitor = QGuiApplication::screens().at(screen);
        qputenv("TallricMonitor", QByteArray::number(screen));
    }
    for (int command : {CMD_ADD, CMD_CHANGE, CMD_ERASE, CMD_SEEK, CMD_PREVIEW, CMD_PRINT})
        SetCommandEnable(command, false);

    FBackground = new TBackground(this);
    FBackground->setObjectName(QStringLiteral("BackgroundPanel"));
    FBackground->setFixedSize(560, 340);
    auto *column = new QVBoxLayout(FBackground);
    column->setContentsMargins(32, 28, 32, 24);
    column->addWidget(WhiteLabel(new QLabel(QStringLiteral(TALLRIC_PRODUCT_NAME)), 40, true));
    column->addWidget(WhiteLabel(new QLabel(QStringLiteral(TALLRIC_FILE_DESCRIPTION)), 15));
    column->addStretch(1);
    VersionLabel = WhiteLabel(new QLabel, 14, true);
    VersionLabel->setObjectName(QStringLiteral("VersionLabel"));
    CopyrightLabel = WhiteLabel(new QLabel, 12);
    CopyrightLabel->setObjectName(QStringLiteral("CopyrightLabel"));
    WebSiteLabel = WhiteLabel(new TAddressLabel(QStringLiteral("www.quarro.example")), 12);
    MailLabel = WhiteLabel(new TAddressLabel(QStringLiteral("support@quarro.example")), 12);
    SalesMailLabel = WhiteLabel(new TAddressLabel(QStringLiteral("sales@quarro.example")), 12);
    PhoneLabel = WhiteLabel(new TAddressLabel(QStringLiteral("Tel. +31 20 555 0100")), 12);
    for (QLabel *label : {VersionLabel, CopyrightLabel, WebSiteLabel, MailLabel, SalesMailLabel, PhoneLabel})
        column->addWidget(label);

    // Before the data module exists the dictionary opens from the folders of switch PATH.
    TallricLanguageManager()->OpenDictionary(QString());
    LanguageChanged(-1);
    CopyrightLabel->setText(ExeVersion().LegalCopyright);
    if (DravikData())
        return;
    FSplash = true;
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setFixedSize(FBackground->size());
    const QRect area = (monitor ? monitor : QGuiApplication::primaryScreen())->geometry();
    move(area.center() - rect().center());
}

void TInfoForm::LanguageChanged(int)
{
    VersionLabel->setText(QStringLiteral("%1 %2").arg(Translate(QStringLiteral("Version:")), QStringLiteral(TALLRIC_PRODUCT_VERSION)));
}

bool TInfoForm::CanNavigate(int) const
{
    return false;
}

void TInfoForm::LabelWebSiteClick(const QLabel *label)
{
    DesktopLinks::OpenAddressText(label->text());
}

void TInfoForm::resizeEvent(QResizeEvent *event)
{
    TTallricForm::resizeEvent(event);
    FBackground->move(std::max(0, (width() - FBackground->width()) / 2), std::max(0, (height() - FBackground->height()) / 2));
}
