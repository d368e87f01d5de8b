/*
 * Lets the user choose a key picture by stepping through a picture list or by picking from a
 * dialog, and keeps the chosen ID. The picker points at one list at a time, its own or one handed
 * in, and asks it for bitmaps when a picture is shown. An arrow click moves the spin value, which
 * is a list index; the picker turns it into that entry's ID, draws the picture and reports the ID.
 * Usability is worked out only in SetEnable, so the host has to call it again after loading or
 * swapping the list.
 */
#include "keyboards/ImgPicker.h"

#include "core/DravikData.h"
#include "keyboards/KbdClassesTallric.h"
#include "keyboards/frmBasicImageSearch.h"
#include "keyboards/frmSelectPicture.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

// --- picture box ------------------------------------------------------------------------------

TKeyPictureBox::TKeyPictureBox(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(32, 32);
}

void TKeyPictureBox::SetPicture(const QImage &picture)
{
    FPicture = picture;
    update();
}

bool TKeyPictureBox::Stretched() const
{
    // One side too large is enough: a 40 x 20 picture in a 32 x 32 box is drawn shrunk.
    return FPicture.width() > width() || FPicture.height() > height();
}

void TKeyPictureBox::paintEvent(QPaintEvent *)
{
    if (FPicture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(TImageCardDelegate::PictureRect(rect(), FPicture.size()), FPicture);
}

void TKeyPictureBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (OnDoubleClick)
        OnDoubleClick();
    // Accepted even without a handler, so the double click does not travel on to the parent
    // widget.
    event->accept();
}

// --- spin button ------------------------------------------------------------------------------

TImageSpinButton::TImageSpinButton(QWidget *parent) : QWidget(parent)
{
    UpButton = new QToolButton;
    UpButton->setArrowType(Qt::UpArrow);
    DownButton = new QToolButton;
    DownButton->setArrowType(Qt::DownArrow);
    for (QToolButton *button : {UpButton, DownButton}) {
        // Holding an arrow down repeats its click, so the value runs on until the end of the
        // range.
        button->setAutoRepeat(true);
        button->setFixedWidth(18);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(UpButton);
    layout->addWidget(DownButton);
    connect(UpButton, &QToolButton::clicked, this, [this] { Step(1); });
    connect(DownButton, &QToolButton::clicked, this, [this] { Step(-1); });
}

void TImageSpinButton::SetRange(int min, int max)
{
    FMin = min;
    // A maximum below the minimum is lifted to it: an empty list asks for 0 to -1 and gets 0 to 0.
    // qBound needs this order.
    FMax = qMax(min, max);
    // The old value is pulled into the new range without a notice: 7 becomes 3 when the range
    // shrinks to 0 to 3.
    FValue = qBound(FMin, FValue, FMax);
}

void TImageSpinButton::SetValue(int value)
{
    FValue = qBound(FMin, value, FMax);
}

void TImageSpinButton::Step(int delta)
{
    // At the end of the range the bound returns the old value, so a further click there changes
    // nothing and reports nothing.
    const int value = qBound(FMin, FValue + delta, FMax);
    if (value == FValue)
        return;
    FValue = value;
    if (OnChanged)
        OnChanged(FValue);
}

// --- picker -----------------------------------------------------------------------------------

TKeyImagePicker::TKeyImagePicker(QWidget *owner) : QWidget(owner)
{
    const TDravikData *data = DravikData();
    FOwnList = std::make_unique<TTRKeyImageList>(data ? data->RetailPath : QString());
    FImageList = FOwnList.get();
    // Only the own list gets this handler. For a list from SetList the spin range is renewed when
    // it is set and whenever a picture is shown.
    FImageList->OnAfterLoad = [this](TKeyImageList &list) { AfterLoadImages(list); };

    Panel = new QFrame;
    Panel->setFrameShape(QFrame::StyledPanel);
    Panel->setAutoFillBackground(true);
    Image = new TKeyPictureBox;
    Image->OnDoubleClick = [this] { PickFromLibrary(); };
    auto *panelLayout = new QHBoxLayout(Panel);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    panelLayout->addWidget(Image);
    ImageSpinButton = new TImageSpinButton;
    ImageSpinButton->OnChanged = [this](int index) { SpinTo(index); };
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(Panel, 1);
    layout->addWidget(ImageSpinButton);
    // The list is still empty, so this leaves the picker disabled; the call is here to bring
    // colours, picture box and arrows in line with that.
    SetEnable(true);
}

TKeyImagePicker::~TKeyImagePicker()
{
    if (FOwnList)
        FOwnList->OnAfterLoad = nullptr;
}

void TKeyImagePicker::AfterLoadImages(TKeyImageList &)
{
    SetSpinRange();
}

void TKeyImagePicker::SetSpinRange()
{
    // The range holds indexes, not IDs: five entries give 0 to 4.
    ImageSpinButton->SetRange(0, FImageList ? FImageList->Count() - 1 : 0);
}

void TKeyImagePicker::SetList(TTRKeyImageList *list)
{
    // Handing the own list back must not free it, or FImageList would point at a dead object. Null
    // is accepted and leaves the picker without a list.
    if (list != FOwnList.get())
        FOwnList.reset();
    FImageList = list;
    if (!list || list->Count() < 2) {
        ImageSpinButton->setVisible(false);
        return;
    }
    SetSpinRange();
    ImageSpinButton->SetValue(0);
    ImageSpinButton->setVisible(true);
}

void TKeyImagePicker::SetEnable(bool value)
{
    // The till's list holds an empty entry besides the real pictures, hence more than one.
    // FEnabled also decides whether GetImage returns a bitmap and whether the library opens.
    FEnabled = value && FImageList && FImageList->Count() > 1;
    Panel->setBackgroundRole(FEnabled ? QPalette::Base : QPalette::Button);
    Image->setVisible(FEnabled);
    ImageSpinButton->setEnabled(FEnabled);
}

void TKeyImagePicker::ShowEntry(int id)
{
    const QImage *picture = FImageList ? FImageList->GetImage(id) : nullptr;
    FImageID = id;
    // The box keeps its own QImage, so what it paints does not depend on the list's entry staying
    // alive.
    Image->SetPicture(picture ? *picture : QImage());
    SetSpinRange();
}

void TKeyImagePicker::SetImageID(int id)
{
    TKeyImage *entry = nullptr;
    if (FImageList && FImageList->Find(id, entry)) {
        ShowEntry(id);
        return;
    }
    FImageID = -1;
    Image->SetPicture(QImage());
    SetSpinRange();
    ImageSpinButton->SetValue(0);
}

const QImage *TKeyImagePicker::GetImage() const
{
    if (!FEnabled || !FImageList || FImageID < 0)
        return nullptr;
    return FImageList->GetImage(FImageID);
}

void TKeyImagePicker::SpinTo(int index)
{
    if (!FImageList || index < 0 || index >= FImageList->Count())
        return;
    // With entries of ID 0, 12 and 40 in that order, index 2 shows and reports 40.
    ShowEntry(FImageList->Items(index)->ID);
    if (OnChange)
        OnChange(*this, FImageID);
}

void TKeyImagePicker::PickFromLibrary()
{
    if (!FEnabled)
        return;
    // Works on a copy, so a cancelled dialog leaves the shown ID untouched.
    int id = FImageID;
    if (!SelectPicture(id, window()))
        return;
    SetImageID(id);
    // Reports FImageID and not the chosen id: when the current list lacks that picture, SetImageID
    // has fallen back to -1 and the host is told so.
    if (OnChange)
        OnChange(*this, FImageID);
}
