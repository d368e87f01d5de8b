#pragma once
#include "keyboards/frmBase.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class TDamageNote;
class TDbImageItem;
class TFrameImageGroups;
class TKeyPictureBox;

// "Picture editor": a picture's group (chosen in the group tree), name, picture and transparency.
class TFormEditBitmap : public TFormBase {
public:
    TFormEditBitmap(QWidget *owner, TPluginData &pluginData);

    TDbImageItem &Picture() const;

    // "Load picture": asks for a file and loads it.
    void LoadPicture();
    // Loads a picture file into the working copy, scaled down to the keyboard limits; the name
    // follows the file when it is empty. A file that does not decode leaves the picture empty.
    void LoadPictureFile(const QString &fileName);
    // The picture box's menu.
    void CutPicture();
    void CopyPicture();
    // Takes the clipboard's picture as it is; content that does not decode leaves the picture
    // empty and is logged.
    void PastePicture();
    void DeletePicture();
    void SavePicture();

    TFrameImageGroups *FrameGroups = nullptr;
    QLineEdit *EditGroup = nullptr;
    QLineEdit *EditName = nullptr;
    QPushButton *ButtonLoad = nullptr;
    TKeyPictureBox *Image = nullptr;
    QCheckBox *CheckTransparent = nullptr;
    TDamageNote *DamageNote = nullptr;  // why the stored picture does not show
    QMenu *PictureMenu = nullptr;
    QAction *ActionCut = nullptr, *ActionCopy = nullptr, *ActionPaste = nullptr, *ActionDelete = nullptr,
            *ActionSave = nullptr, *ActionLoad = nullptr;

protected:
    // A new picture goes into the group with that ID (0: none); a negative ID leaves it alone.
    void DoBeforeNewItem(int id) override;
    std::unique_ptr<TDbItem> GetItemClass() const override;
    TDbItemList &GetItemList() const override;
    void LoadItem() override;
    QString ItemKind() const override { return QStringLiteral("picture"); }

private:
    void ShowGroup();
    // A picture the box's own menu put there is taken as it is, not scaled.
    void TakeBoxPicture(const QImage &picture);

    bool FLoadingFromFile = false;
};
