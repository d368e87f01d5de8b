/*
 * Edits one key image in a dialog. The controls and the menu write into the working copy reached
 * through Picture(), and the picture box is refreshed from that copy after a change. LoadItem goes
 * the other way and fills the controls from it. A picture comes in by two paths: from a file
 * through the item's own loaders, or from the clipboard through TakeBoxPicture, which also serves
 * deleting. The working copy must exist before a handler runs, so the constructor connects the
 * handlers last.
 */
#include "keyboards/frmEditBitmap.h"

#include "core/MessageBoxes.h"
#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "keyboards/ImgPicker.h"
#include "keyboards/dmData.h"
#include "keyboards/frameKBGroupTree.h"
#include "platform/os/Exception.h"
#include "platform/ui/DamageNote.h"
#include "platform/ui/FileDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

namespace EditBitmapImpl {

// The picture on the clipboard; `offered` tells whether the clipboard held a picture at all (one
// that does not decode comes back empty).
QImage ClipboardPicture(const QMimeData *mime, bool &offered)
{
    // Set before the first return, so the caller gets a defined answer even without clipboard
    // data.
    offered = false;
    if (!mime)
        return {};
    if (mime->hasImage()) {
        offered = true;
        const QVariant data = mime->imageData();
        // A ready QImage is taken as it is; other data is treated as an encoded image. Data that
        // does not convert to bytes gives an empty array, which decodes to a null image.
        if (data.metaType() == QMetaType::fromType<QImage>())
            return data.value<QImage>();
        return QImage::fromData(data.toByteArray());
    }
    // Reached when Qt itself sees no image in the data. The first "image/" format decides: if its
    // bytes do not decode, later formats are not tried.
    for (const QString &format : mime->formats())
        if (format.startsWith(QStringLiteral("image/"))) {
            offered = true;
            return QImage::fromData(mime->data(format));
        }
    return {};
}

// Enter in the name moves on to the next control.
class TEnterAsTab final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // sendEvent delivers at once, so the Tab event can live on the stack. It passes
                // this filter again but is no Enter key, so there is no recursion. Returning true
                // stops the Enter from going further.
                QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                QApplication::sendEvent(watched, &tab);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace EditBitmapImpl

using namespace EditBitmapImpl;

TFormEditBitmap::TFormEditBitmap(QWidget *owner, TPluginData &pluginData) : TFormBase(owner, pluginData)
{
    setWindowTitle(Translate(QStringLiteral("Picture editor")));

    auto *groupBox = new QGroupBox(Translate(QStringLiteral("Select a group")));
    auto *groupLayout = new QVBoxLayout(groupBox);
    FrameGroups = new TFrameImageGroups;
    FrameGroups->PluginData = &pluginData;
    FrameGroups->SetTreeReadOnly(true);
    FrameGroups->DoAfterCreate();
    groupLayout->addWidget(FrameGroups, 1);
    EditGroup = new QLineEdit;
    EditGroup->setReadOnly(true);
    EditGroup->setEnabled(false);
    groupLayout->addWidget(EditGroup);

    auto *pictureBox = new QGroupBox(Translate(QStringLiteral("Picture")));
    auto *pictureLayout = new QVBoxLayout(pictureBox);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(Translate(QStringLiteral("Name:"))));
    EditName = new QLineEdit;
    // The filter is a child of the edit it watches and is destroyed together with it.
    EditName->installEventFilter(new TEnterAsTab(EditName));
    nameRow->addWidget(EditName, 1);
    pictureLayout->addLayout(nameRow);
    ButtonLoad = new QPushButton(Translate(QStringLiteral("Load picture")));
    pictureLayout->addWidget(ButtonLoad, 0, Qt::AlignLeft);
    Image = new TKeyPictureBox;
    Image->setMinimumSize(128, 128);
    Image->setAutoFillBackground(true);
    Image->setBackgroundRole(QPalette::Base);
    pictureLayout->addWidget(Image, 1);
    DamageNote = new TDamageNote;
    pictureLayout->addWidget(DamageNote);
    CheckTransparent = new QCheckBox(Translate(QStringLiteral("Transparent Background")));
    pictureLayout->addWidget(CheckTransparent);

    auto *columns = new QHBoxLayout;
    columns->addWidget(groupBox, 1);
    columns->addWidget(pictureBox, 1);
    EditorLayout()->addLayout(columns);
    resize(560, 400);

    PictureMenu = new QMenu(this);
    ActionCut = PictureMenu->addAction(Translate(QStringLiteral("Cut")), this, [this] { CutPicture(); });
    ActionCopy = PictureMenu->addAction(Translate(QStringLiteral("Copy")), this, [this] { CopyPicture(); });
    ActionPaste = PictureMenu->addAction(Translate(QStringLiteral("Paste")), this, [this] { PastePicture(); });
    ActionDelete = PictureMenu->addAction(Translate(QStringLiteral("Delete")), this, [this] { DeletePicture(); });
    ActionSave = PictureMenu->addAction(Translate(QStringLiteral("Save")), this, [this] { SavePicture(); });
    PictureMenu->addSeparator();
    ActionLoad = PictureMenu->addAction(Translate(QStringLiteral("Load")), this, [this] { LoadPicture(); });
    // Worked out at each opening, because the clipboard can change while the dialog stays open.
    // Paste depends on a picture being offered, not on its decoding, so a broken one can still be
    // pasted and then ends up in the log.
    connect(PictureMenu, &QMenu::aboutToShow, this, [this] {
        const bool hasPicture = !Picture().Picture.isNull();
        for (QAction *action : {ActionCut, ActionCopy, ActionDelete, ActionSave})
            action->setEnabled(hasPicture);
        bool offered = false;
        ClipboardPicture(QApplication::clipboard()->mimeData(), offered);
        ActionPaste->setEnabled(offered);
    });
    Image->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) { PictureMenu->popup(Image->mapToGlobal(at)); });
    Image->OnDoubleClick = [this] { LoadPicture(); };

    // The handlers below go through Picture(), which dereferences DbItem, so the working copy is
    // made before they are connected.
    MakeWorkingCopy();
    // No group is stored as ID 0, which ShowGroup shows as an empty line.
    FrameGroups->OnSelectGroupItem = [this](TFrameImageGroups &, TDbImageGroupItem *group) {
        Picture().GroupId = group ? group->Id : 0;
        ShowGroup();
    };
    // textEdited comes from typing and not from setText, so filling the edit in LoadItem does not
    // write back. toggled on the next line does fire for setChecked, which is why LoadItem blocks
    // it.
    connect(EditName, &QLineEdit::textEdited, this, [this](const QString &text) { Picture().Name = text; });
    connect(CheckTransparent, &QCheckBox::toggled, this, [this](bool on) { Picture().Transparent = on; });
    connect(ButtonLoad, &QPushButton::clicked, this, [this] { LoadPicture(); });
}

TDbImageItem &TFormEditBitmap::Picture() const
{
    // The cast is unchecked. It holds because GetItemClass creates a TDbImageItem, and items
    // passed in for editing must be of that type too.
    return static_cast<TDbImageItem &>(*DbItem);
}

void TFormEditBitmap::DoBeforeNewItem(int id)
{
    if (id >= 0)
        Picture().GroupId = id;
}

std::unique_ptr<TDbItem> TFormEditBitmap::GetItemClass() const
{
    return std::make_unique<TDbImageItem>();
}

TDbItemList &TFormEditBitmap::GetItemList() const
{
    return PluginData->ImageItemList();
}

void TFormEditBitmap::LoadItem()
{
    TDbImageItem &picture = Picture();
    Image->SetPicture(picture.Picture);
    // OK without a new picture keeps the stored bytes, damaged or not.
    DamageNote->ShowDamage(picture.PictureDamage);
    // Without a table there is no NAME field to take a width from, so the edit's limit is then
    // left alone.
    if (TTable *table = picture.Table())
        LimitEdit(*EditName, TextFieldWidth(*table, QStringLiteral("NAME")));
    EditName->setText(picture.Name);
    {
        // setChecked would otherwise emit toggled and write to the item while it is still being
        // shown.
        const QSignalBlocker quiet(CheckTransparent);
        CheckTransparent->setChecked(picture.Transparent);
    }
    // ShowGroup follows directly, so the group line is right whether or not the tree reports this
    // selection.
    FrameGroups->SelectGroup(picture.GroupId);
    ShowGroup();
}

void TFormEditBitmap::ShowGroup()
{
    const TDbImageGroupItem *group = PluginData->ImageGroupItemList().GroupById(Picture().GroupId);
    // ID 0 stands for no group, so the line stays empty for it whatever the lookup returns. An
    // unknown ID shows empty as well.
    EditGroup->setText(group && Picture().GroupId != 0 ? group->Name : QString());
}

void TFormEditBitmap::LoadPicture()
{
    // While the flag is up TakeBoxPicture returns at once, so nothing arriving from the box can
    // replace the picture being loaded.
    FLoadingFromFile = true;
    const bool loaded = Picture().LoadPictureFromFile();
    FLoadingFromFile = false;
    // Without a loaded picture the box and the name stay as they were.
    if (!loaded)
        return;
    Image->SetPicture(Picture().Picture);
    // A name already in the edit stays. setText does not emit textEdited, and need not: the text
    // comes from the item itself.
    if (EditName->text().isEmpty())
        EditName->setText(Picture().Name);
}

void TFormEditBitmap::LoadPictureFile(const QString &fileName)
{
    FLoadingFromFile = true;
    Picture().LoadPictureFromFileName(fileName);
    FLoadingFromFile = false;
    // No result is tested here, unlike in LoadPicture: the box shows whatever the item holds after
    // the attempt.
    Image->SetPicture(Picture().Picture);
    if (EditName->text().isEmpty())
        EditName->setText(Picture().Name);
}

void TFormEditBitmap::TakeBoxPicture(const QImage &picture)
{
    if (FLoadingFromFile)
        return;
    Picture().LoadPictureFromSource(picture);
    // The box is filled from the item and not from the argument, so it shows what the item has
    // kept.
    Image->SetPicture(Picture().Picture);
}

void TFormEditBitmap::CutPicture()
{
    // The order matters: deleting first would leave nothing to copy.
    CopyPicture();
    DeletePicture();
}

void TFormEditBitmap::CopyPicture()
{
    // Without this test an empty picture would replace what the clipboard holds.
    if (!Picture().Picture.isNull())
        QApplication::clipboard()->setImage(Picture().Picture);
}

void TFormEditBitmap::PastePicture()
{
    bool offered = false;
    const QImage picture = ClipboardPicture(QApplication::clipboard()->mimeData(), offered);
    // No picture on the clipboard leaves the current one alone. One that is offered but does not
    // decode goes on: for "image/png" with broken bytes, offered is true and picture is null, so
    // the error is logged and the box is emptied.
    if (!offered)
        return;
    if (picture.isNull())
        Logger()->LogError(CanNotText(QStringLiteral("paste the picture from the clipboard"), QStringLiteral("it can not be decoded.")));
    TakeBoxPicture(picture);
}

void TFormEditBitmap::DeletePicture()
{
    // A null QImage stands for no picture.
    TakeBoxPicture(QImage());
}

void TFormEditBitmap::SavePicture()
{
    if (Picture().Picture.isNull())
        return;
    const QString fileName = FileDialogs::SaveFileName(this, FileDialogs::TFileKind::Picture, Translate(QStringLiteral("Save")), Picture().Name,
                                                        QStringLiteral("Bitmap (*.bmp);;PNG (*.png);;JPEG (*.jpg)"));
    // An empty name means that the dialog was cancelled.
    if (fileName.isEmpty())
        return;
    // No format is set, so QImageWriter picks it from the file's suffix: "key.png" is written as
    // PNG. A suffix it can not write fails in write() and is reported through errorString().
    QImageWriter writer(fileName);
    if (!writer.write(Picture().Picture))
        MessageBoxes::ShowError(CanNotText(QStringLiteral("save picture to ") + fileName, writer.errorString()), MessageBoxes::OkButton);
}
