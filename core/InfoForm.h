#pragma once
#include <QWidget>

// The front page; at start it stands as the splash while the data module opens the installation.
class TInfoForm : public QWidget {
public:
    explicit TInfoForm(QWidget *parent = nullptr);
};
