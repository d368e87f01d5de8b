#pragma once
#include <QList>
#include <QWidget>

class QComboBox;
class QIcon;
class QToolButton;

// A combo box with extra edit buttons beside it (an ellipsis that opens a dialog, a clear button
// ...), all reported through one signal with the button's index.
class TqcxComboBox : public QWidget {
    Q_OBJECT
public:
    explicit TqcxComboBox(QWidget *parent = nullptr);

    QComboBox *ComboBox() const { return FComboBox; }

    // Adds a button after the others and returns its index.
    int AddButton(const QString &caption, const QIcon &icon);
    int AddButton(const QString &caption);
    const QList<QToolButton *> &Buttons() const { return FButtons; }

signals:
    void OnButtonClick(int AButtonIndex);

private:
    QComboBox *FComboBox;
    QList<QToolButton *> FButtons;
};
