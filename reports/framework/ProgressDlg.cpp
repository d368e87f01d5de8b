#include "reports/framework/ProgressDlg.h"

#include "foundation/LanguageManager.h"
#include "platform/report/ReportFormat.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TProgressDlg::TProgressDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(Translate(QStringLiteral("Progress")));
    setModal(false);
    cxGroupBox1 = new QGroupBox(this);
    FCurrentDataLabel = new QLabel(QStringLiteral("CurrentData"), cxGroupBox1);
    FProgressBar = new QProgressBar(cxGroupBox1);
    FProgressBar->setTextVisible(false);
    auto *box = new QVBoxLayout(cxGroupBox1);
    box->addWidget(FCurrentDataLabel);
    box->addWidget(FProgressBar);
    FCancelBtn = new QPushButton(Translate(QStringLiteral("Cancel")), this);
    connect(FCancelBtn, &QPushButton::clicked, this, [this] { FStop = true; });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FCancelBtn);
    auto *root = new QVBoxLayout(this);
    root->addWidget(cxGroupBox1);
    root->addLayout(buttons);
    setMinimumWidth(360);
}

void TProgressDlg::StartProgress(int maxValue)
{
    FPosition = 0;
    FMaximum = maxValue;
    FProgressBar->setRange(0, qMax(maxValue, 0));
    FProgressBar->setValue(0);
    FCurrentDataLabel->clear();
    show();
    repaint();
    QCoreApplication::processEvents();
}

void TProgressDlg::IncProgress(const QString &text)
{
    ++FPosition;
    FProgressBar->setValue(qBound(0, FPosition, FProgressBar->maximum()));
    if (text.isEmpty()) {
        FCurrentDataLabel->setText(QStringLiteral("%1 : %2").arg(FPosition).arg(FMaximum));
    } else if (text == QLatin1String("%")) {
        // "%3.0f %": the percentage right-aligned in three places.
        FCurrentDataLabel->setText(
            FMaximum == 0 ? QString()
                          : ReportFormat::Format(QStringLiteral("%3.0f"), {100.0 * FPosition / FMaximum})
                    + QStringLiteral(" %"));
    } else {
        FCurrentDataLabel->setText(text);
    }
    QCoreApplication::processEvents();
}

void TProgressDlg::reject()
{
    FStop = true;
}

void TProgressDlg::closeEvent(QCloseEvent *event)
{
    FStop = true;
    event->ignore();
}
