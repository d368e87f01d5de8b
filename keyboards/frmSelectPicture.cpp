/*
 * Lets the user pick one picture from the library and blocks the caller until the window closes.
 * SelectPicture hands the current ID to the dialog, ShowModal runs a local event loop, and
 * closeEvent ends that loop, whichever way the window was closed. The outcome travels through
 * OkPressed and SelectedPictureId, so both must be set before close() is called. Keys typed on the
 * cards pass through the event filter into the type-ahead text, whose callback moves the focus to
 * a matching card.
 */
#include "keyboards/frmSelectPicture.h"

#include "foundation/LanguageManager.h"
#include "keyboards/dmData.h"
#include "keyboards/frameKBGroupTree.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QBoxLayout>
#include <chrono>

TBlindSearch::TBlindSearch()
    : Clock([] {
          // The steady clock does not jump when the system time is set, so such a change can
          // neither split nor join typed text.
          return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
      })
{
}

void TBlindSearch::KeyDown(int keyCode)
{
    // Qt's special keys (arrows, modifiers, function keys) lie above the characters.
    if (keyCode <= 31 || keyCode >= Qt::Key_Escape)
        return;
    const qint64 now = Clock();
    const char32_t character = char32_t(keyCode);
    const QString typed = QString::fromUcs4(&character, 1);
    // With a pause of 700, a key at 1000 followed by one at 1700 still extends the text; at 1701
    // it starts a new one.
    if (LastKeyPress + PauseMs < now)
        Text = typed;
    else
        Text += typed;
    LastKeyPress = now;
    if (OnText)
        OnText(*this, Text);
}

TFormSelectPicture::TFormSelectPicture(QWidget *owner, const QString &databaseName)
    : TFormBasicImage(nullptr, databaseName)
{
    // The base was built without a parent. Qt::Dialog keeps this a window of its own, owned by the
    // owner's window, instead of a widget embedded in it.
    setParent(owner ? owner->window() : nullptr, Qt::Dialog);
    setWindowTitle(Translate(QStringLiteral("Select a picture")));
    setMinimumSize(695, 270);
    ButtonOk = new QPushButton(Translate(QStringLiteral("OK")));
    ButtonCancel = new QPushButton(Translate(QStringLiteral("Cancel")));
    SearchBoxSide->addWidget(ButtonOk);
    SearchBoxSide->addWidget(ButtonCancel);
    SearchBoxSide->addStretch(1);
    connect(ButtonOk, &QPushButton::clicked, this, [this] { ActionOkButton(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { Cancel(); });
    BlindSearch.OnText = [this](TBlindSearch &, const QString &text) { OnText(text); };
    if (HasErrors()) {
        // Only closing is left: the window stays usable, its contents do not.
        setEnabled(true);
        for (QWidget *part : std::initializer_list<QWidget *>{FrameGroups, cxImageCardView, EditSearch, ButtonSearch, RadioSortByName,
                                                              RadioSortByGroup, CheckDescending, ButtonOk})
            part->setEnabled(false);
        return;
    }
    Search();   // the search box is open
    connect(cxImageCardView, &QAbstractItemView::doubleClicked, this, [this] { ActionOkButton(); });
    cxImageCardView->installEventFilter(this);
}

TFormSelectPicture::~TFormSelectPicture()
{
    if (FLoop)
        FLoop->quit();
}

bool TFormSelectPicture::ShowModal()
{
    // Cleared on each run, so that closing by the title bar, which sets nothing, counts as not
    // chosen.
    OkPressed = false;
    setWindowModality(Qt::ApplicationModal);
    show();
    if (!HasErrors())
        FocusCurrentPicture();
    QEventLoop loop;
    // Set only while the loop runs; closeEvent tests it before quitting.
    FLoop = &loop;
    loop.exec(QEventLoop::DialogExec);
    FLoop = nullptr;
    hide();
    return OkPressed;
}

void TFormSelectPicture::FocusCurrentPicture()
{
    // Stays 0, the first record, when no card has the current ID, as with the initial -1.
    int record = 0;
    for (int i = 0; i < CardModel->rowCount(); ++i)
        if (CardModel->Record(i).PictureId == CurrentPictureId) {
            record = i;
            break;
        }
    if (FocusRecord(record))
        cxImageCardView->setFocus();
}

void TFormSelectPicture::ActionOkButton()
{
    if (HasErrors())
        return;
    const QList<int> selected = SelectedRecords();
    if (selected.isEmpty())
        return;
    SelectedPictureId = CardModel->Record(selected.first()).PictureId;
    OkPressed = true;
    close();
}

void TFormSelectPicture::Cancel()
{
    OkPressed = false;
    close();
}

void TFormSelectPicture::OnText(const QString &text)
{
    const int rows = CardFilter->rowCount();
    if (rows == 0)
        return;
    const QModelIndex current = cxImageCardView->currentIndex();
    int start = current.isValid() ? current.row() : -1;
    // A single character starts after the current card, so the same letter typed again after the
    // pause steps on; a longer text may stay where it is. From row 2 of 5, "A" tries 3, 4, 0, 1,
    // 2, but "AB" tries 2, 3, 4, 0, 1.
    if (text.size() < 2 && start + 1 < rows)
        ++start;
    start = qMax(start, 0);
    for (int step = 0; step < rows; ++step) {
        const QModelIndex index = CardFilter->index((start + step) % rows, 0);
        if (index.data(TImageCardModel::NameRole).toString().startsWith(text, Qt::CaseInsensitive)) {
            // The search runs over the filtered rows in their shown order, while FocusRecord takes
            // a row of the underlying model.
            FocusRecord(CardFilter->mapToSource(index).row());
            return;
        }
    }
}

bool TFormSelectPicture::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cxImageCardView && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            ActionOkButton();
            return true;
        }
        // Typed characters search by name; the view's own keys (arrows, Ctrl+A) keep working.
        if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && key->key() > 31 && key->key() < Qt::Key_Escape) {
            // Returning true afterwards keeps the key from the view, whose own keyboard search
            // would otherwise move the focus as well.
            BlindSearch.KeyDown(key->key());
            return true;
        }
    }
    return TFormBasicImage::eventFilter(watched, event);
}

void TFormSelectPicture::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        Cancel();
        return;
    }
    TFormBasicImage::keyPressEvent(event);
}

void TFormSelectPicture::closeEvent(QCloseEvent *event)
{
    if (FLoop)
        FLoop->quit();
    event->accept();
}

bool SelectPicture(int &pictureId, QWidget *parent)
{
    TFormSelectPicture dialog(parent);
    dialog.CurrentPictureId = pictureId;
    dialog.SelectedPictureId = pictureId;
    if (!dialog.ShowModal())
        return false;
    // The caller's variable is written on this path alone, so a cancelled dialog leaves it as it
    // was.
    pictureId = dialog.SelectedPictureId;
    return true;
}
