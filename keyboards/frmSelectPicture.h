#pragma once
#include "keyboards/frmBasicImageSearch.h"

#include <QString>
#include <functional>

class QEventLoop;
class QPushButton;

// Type-ahead on the picture cards: keys typed within the pause of each other make one text, a key
// after a longer pause starts a new one.
class TBlindSearch {
public:
    // Milliseconds of a monotonic clock.
    using TClock = std::function<qint64()>;
    static constexpr qint64 PauseMs = 700;

    TBlindSearch();

    QString Text;
    qint64 LastKeyPress = 0;
    TClock Clock;
    std::function<void(TBlindSearch &sender, const QString &text)> OnText;

    // A key code of the card view (Qt::Key: letters as capitals); control and special keys are
    // ignored.
    void KeyDown(int keyCode);
};

// "Select a picture": the library browser with "OK" and "Cancel", run modally; it answers the ID
// of the chosen picture.
class TFormSelectPicture : public TFormBasicImage {
public:
    explicit TFormSelectPicture(QWidget *owner = nullptr, const QString &databaseName = QStringLiteral("DRAVIK"));
    ~TFormSelectPicture() override;

    int CurrentPictureId = -1;
    int SelectedPictureId = -1;
    bool OkPressed = false;
    TBlindSearch BlindSearch;

    // Shows the dialog modally with the current picture focused; true when it closed through OK.
    bool ShowModal();
    // OK: the first selected card in record order becomes the answer and the dialog closes; with
    // no card selected it stays open.
    void ActionOkButton();
    void Cancel();
    // Focuses the card of the current picture, else the first record.
    void FocusCurrentPicture();
    // Focuses the next card whose name begins with `text`, without regard to case.
    void OnText(const QString &text);

    QPushButton *ButtonOk = nullptr;
    QPushButton *ButtonCancel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QEventLoop *FLoop = nullptr;
};

// Lets the user choose a picture of the library; true and `pictureId` set when one was chosen,
// false and `pictureId` unchanged otherwise. The dialog's window belongs to `parent`'s window.
bool SelectPicture(int &pictureId, QWidget *parent);
