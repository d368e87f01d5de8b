#include "core/InfoForm.h"

#include "Version.h"

#include <QLabel>
#include <QVBoxLayout>

TInfoForm::TInfoForm(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("InfoForm"));
    auto *title = new QLabel(QStringLiteral("<h1>%1</h1><p>%2</p>").arg(QStringLiteral(TALLRIC_PRODUCT_NAME), QStringLiteral(TALLRIC_VERSION)));
    title->setAlignment(Qt::AlignCenter);
    auto *root = new QVBoxLayout(this);
    root->addWidget(title);
    resize(420, 220);
}
