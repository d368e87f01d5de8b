#pragma once
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

class QFrame;
class QToolButton;
class TTRKeyImageList;
class TKeyImageList;

// A picture box: the picture centred, shrunk with its proportions kept only when it is larger
// than the box.
class TKeyPictureBox : public QWidget {
public:
    explicit TKeyPictureBox(QWidget *parent = nullptr);

    const QImage &Picture() const { return FPicture; }
    void SetPicture(const QImage &picture);
    // Whether the picture is drawn shrunk (it is larger than the box).
    bool Stretched() const;

    std::function<void()> OnDoubleClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QImage FPicture;
};

// Two arrow buttons that step a value through a range.
class TImageSpinButton : public QWidget {
public:
    explicit TImageSpinButton(QWidget *parent = nullptr);

    int Min() const { return FMin; }
    int Max() const { return FMax; }
    int Value() const { return FValue; }
    // Set by the program: no change notice.
    void SetRange(int min, int max);
    void SetValue(int value);
    // One step up (+1) or down (-1) as the user clicks; the change notice runs when the value moved.
    void Step(int delta);

    std::function<void(int value)> OnChanged;
    QToolButton *UpButton = nullptr;
    QToolButton *DownButton = nullptr;

private:
    int FMin = 0, FMax = 0, FValue = 0;
};

// The picture chooser of the till-key editors: a picture box with a spin button that steps
// through the pictures the host loaded into ImageList; a double click on the picture opens
// "Select a picture" on the whole library.
class TKeyImagePicker : public QWidget {
public:
    // Makes its own (empty) picture list over the retail folder; the host loads it.
    explicit TKeyImagePicker(QWidget *owner = nullptr);
    ~TKeyImagePicker() override;

    TTRKeyImageList *ImageList() const { return FImageList; }
    // Uses a list that someone else owns (and frees); the picker's own list goes.
    void SetList(TTRKeyImageList *list);

    // The ID of the picture shown; -1 for none.
    int ImageID() const { return FImageID; }
    // Shows the picture with that ID, or nothing when the list has none; no change notice.
    void SetImageID(int id);

    bool Enabled() const { return FEnabled; }
    // Usable only with `value` true and at least one picture besides the empty one.
    void SetEnable(bool value);

    // The bitmap of the picture shown; none when the picker is not usable or no picture has the ID.
    const QImage *GetImage() const;
    const QImage *Icon() const { return GetImage(); }

    // The picker's change notice: the ID shown after a step of the spin button or a choice from
    // the library.
    std::function<void(TKeyImagePicker &sender, int imageId)> OnChange;

    // Opens "Select a picture" on the ID shown; a choice is shown and reported.
    void PickFromLibrary();
    // Shows the entry at an index of the list (a spin step) and reports it.
    void SpinTo(int index);

    QFrame *Panel = nullptr;
    TKeyPictureBox *Image = nullptr;
    TImageSpinButton *ImageSpinButton = nullptr;

private:
    void AfterLoadImages(TKeyImageList &list);
    void SetSpinRange();
    void ShowEntry(int id);

    std::unique_ptr<TTRKeyImageList> FOwnList;
    TTRKeyImageList *FImageList = nullptr;
    int FImageID = -1;
    bool FEnabled = false;
};
