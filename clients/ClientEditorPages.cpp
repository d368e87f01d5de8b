/*
 * Runs the photo, info, mailing and relations pages of the client dialog, and reads picture files
 * within limits on bytes and pixels. Photos, documents, mailing words and relations come in
 * through the client data module, the additional fields from a client record. Edits then stay in
 * the pages: as images with changed flags, as controls that StoreValues and CheckedWords turn back
 * into stored form, and as a list of relations from which the tree is rebuilt. The order of calls
 * matters: SetAdditionalFields goes before LoadValues, SetLists before loading the mailing marks,
 * and SetDataModule before loading relations.
 */
#include "clients/ClientEditorPages.h"

#include "clients/RelationEditor.h"
#include "clients/ZImage.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/QImg.h"
#include "platform/os/Exception.h"
#include "platform/ui/DamageNote.h"
#include "platform/ui/FileDialogs.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ClientEditorPagesDetail {

// The limit is shown in whole millions by integer division, so 2,500,000 would read as 2.
QString TooLargeText(int width, int height)
{
    return QStringLiteral("the picture of %1 x %2 pixels is larger than %3 million pixels.")
        .arg(width)
        .arg(height)
        .arg(MaxPicturePixels / 1'000'000);
}

// The width is widened before the multiplication, because 65536 x 65536 does not fit in 32 bits. A
// picture of exactly the limit passes.
bool TooLarge(const QSize &size) { return qint64(size.width()) * size.height() > MaxPicturePixels; }

// Holds a tree row's index in FRelations. The index is good only until the next Rebuild, since
// removing a relation shifts the ones after it.
constexpr int RowIndexRole = Qt::UserRole + 1;

} // namespace ClientEditorPagesDetail

using namespace ClientEditorPagesDetail;

// The checks run from cheap to costly: bytes on disk, size in the header, size after decoding. On
// failure `reason` is filled and `picture` keeps its old content; on success `reason` is left
// alone.
bool LoadPictureFile(const QString &fileName, QImage &picture, QString &reason)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return false;
    }
    // Tested before readAll, so that an oversized file is never brought into memory.
    if (file.size() > MaxPictureFileBytes) {
        reason = QStringLiteral("the file is larger than %1 MB.").arg(MaxPictureFileBytes / (1024 * 1024));
        return false;
    }
    // Format detection, the header's size and the decoding all work on this one copy in memory,
    // which can be rewound.
    QByteArray data = file.readAll();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray suffix = QFileInfo(fileName).suffix().toLower().toLatin1();
    const bool qmg = suffix == "qmg" || suffix == "qimg";
    // For qmg and qimg the suffix names the format; for other files an empty format lets the
    // reader detect it from the content. A JPEG named .png is therefore still recognised as "jpeg"
    // and goes to our own decoder.
    QImageReader reader(&buffer, qmg ? suffix : QByteArray());
    QImage read;
    const bool ownDecoder = qmg || reader.format() == "jpeg";
    // The header's size first: the decoder's own bounds would refuse it too, in less plain words.
    const QSize declared = reader.size();
    // A format may not tell its size before decoding. The declared size is then invalid, and the
    // checks after decoding have to catch a picture that is too large.
    if (declared.isValid() && TooLarge(declared)) {
        reason = TooLargeText(declared.width(), declared.height());
        return false;
    }
    if (ownDecoder) {
        // Our own decoder refuses a damaged or cut-short stream that a reader would paint grey.
        try {
            // Asking the reader for format and size may have moved the buffer, and the decoder has
            // to start at the first byte.
            buffer.seek(0);
            TQImage jpeg;
            jpeg.LoadFromStream(buffer);
            // Measured again with the decoder's own figures, because the reader may have given no
            // size above.
            if (TooLarge(QSize(jpeg.GetWidth(), jpeg.GetHeight()))) {
                reason = TooLargeText(jpeg.GetWidth(), jpeg.GetHeight());
                return false;
            }
            read = jpeg.GetBitmap();
        } catch (const Exception &error) {
            // The decoder reports trouble by raising; here that becomes a reason and false, the
            // same way the other failures are told.
            reason = error.Message();
            return false;
        }
    } else {
        // The limit is in megabytes, at 4 bytes a pixel: 100 million pixels would give 381. It is
        // a static setting of QImageReader and so holds for every reader in the process. The
        // result must not come out as 0, which Qt takes as no limit.
        reader.setAllocationLimit(int(MaxPicturePixels * 4 / (1024 * 1024)));
        if (!reader.read(&read)) {
            reason = reader.errorString();
            return false;
        }
    }
    if (read.isNull()) {
        reason = QStringLiteral("the file holds no picture.");
        return false;
    }
    if (TooLarge(read.size())) {
        reason = TooLargeText(read.width(), read.height());
        return false;
    }
    // The caller's picture is assigned only here, after the last check.
    picture = read;
    return true;
}

// ---- "Photo" ----

TClientPhotoTab::TClientPhotoTab(QWidget *parent) : QWidget(parent)
{
    FOriginal = new QRadioButton(QStringLiteral("Original photo"));
    FLast = new QRadioButton(QStringLiteral("Last photo"));
    // Checked before the signal is connected: ShowPhoto uses FPicture and FDamage, which do not
    // exist yet at this point.
    FOriginal->setChecked(true);
    auto *kinds = new QButtonGroup(this);
    kinds->addButton(FOriginal);
    kinds->addButton(FLast);
    // A switch toggles two buttons, one off and one on; reacting to the one going on paints once.
    connect(kinds, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *, bool on) {
        if (on)
            ShowPhoto();
    });
    FMenu = new QMenu(this);
    FLoadAction = FMenu->addAction(QStringLiteral("Load photo..."), this, [this] { LoadPhoto(); });
    FTakeAction = FMenu->addAction(QStringLiteral("Take photo..."), this, [this] { TakePhoto(); });
    FEraseAction = FMenu->addAction(QStringLiteral("Erase photo"), this, [this] { ErasePhoto(); });
    connect(FMenu, &QMenu::aboutToShow, this, [this] { UpdateMenu(); });
    FPicture = new QLabel;
    FPicture->setObjectName(QStringLiteral("PhotoPicture"));
    FPicture->setFixedSize(240, 300);
    FPicture->setFrameShape(QFrame::StyledPanel);
    FPicture->setAlignment(Qt::AlignCenter);
    FPicture->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FPicture, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) { FMenu->popup(FPicture->mapToGlobal(at)); });
    // The note sits in a layout inside the picture label, so a damage text appears where the photo
    // would be.
    FDamage = new TDamageNote;
    FDamage->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(FPicture))->addWidget(FDamage);
    auto *commands = new QToolButton;
    commands->setText(QStringLiteral("Photo"));
    commands->setMenu(FMenu);
    commands->setPopupMode(QToolButton::InstantPopup);

    auto *side = new QVBoxLayout;
    side->addWidget(FOriginal);
    side->addWidget(FLast);
    side->addWidget(commands);
    side->addStretch();
    auto *root = new QHBoxLayout(this);
    root->addWidget(FPicture);
    root->addLayout(side);
    root->addStretch();
    // Nothing is loaded and no camera is set yet, so this starts with "Erase photo" and "Take
    // photo..." disabled.
    UpdateMenu();
}

// "Take photo..." needs both a callable camera and a video source; either one missing keeps it
// disabled.
void TClientPhotoTab::SetCamera(TCamera camera, bool videoPresent)
{
    FCamera = std::move(camera);
    FVideoPresent = videoPresent;
    UpdateMenu();
}

TClientPhotoTab::TPhotoKind TClientPhotoTab::ShownKind() const { return FLast->isChecked() ? pkLast : pkFirst; }

// Checking the button repaints through buttonToggled. When the kind is already shown nothing
// toggles, so nothing is repainted.
void TClientPhotoTab::ShowKind(TPhotoKind kind) { (kind == pkFirst ? FOriginal : FLast)->setChecked(true); }

// The photo is fitted into the label's 240 x 300 with its proportions kept: 1200 x 900 becomes 240
// x 180, and smaller photos are enlarged. The full-size image stays untouched in its member.
void TClientPhotoTab::ShowPhoto()
{
    const QImage &photo = ShownPhoto();
    FPicture->setPixmap(photo.isNull() ? QPixmap()
                                       : QPixmap::fromImage(photo.scaled(FPicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // A damage text shows only while there is no photo; an empty string takes away the one of the
    // previous photo or client.
    FDamage->ShowDamage(photo.isNull() ? ShownDamage() : QString());
    UpdateMenu();
}

void TClientPhotoTab::UpdateMenu()
{
    FEraseAction->setEnabled(!ShownPhoto().isNull());
    FTakeAction->setEnabled(FVideoPresent && FCamera);
}

// Acts on the kind the radio buttons select now, so it has to run before the selection changes.
// The other photo's flag and damage text stay as they are.
void TClientPhotoTab::MarkShownChanged()
{
    (ShownKind() == pkFirst ? FirstPhotoIsChanged : LastPhotoIsChanged) = true;
    ShownDamage().clear();   // replaced or erased: the stored one is no more
}

// Everything of the previous client is cleared first, so a new client, for which nothing is read,
// starts empty. The changed flags are reset because what was just loaded is the stored state.
void TClientPhotoTab::Load(TDmClientDBData &data, int clientId, bool isNew)
{
    FirstPhoto = QImage();
    LastPhoto = QImage();
    FirstDamage.clear();
    LastDamage.clear();
    if (!isNew) {
        data.LoadFirstPhoto(clientId, FirstPhoto, &FirstDamage);
        data.LoadLastPhoto(clientId, LastPhoto, &LastDamage);
    }
    FirstPhotoIsChanged = LastPhotoIsChanged = false;
    ShowPhoto();
}

void TClientPhotoTab::LoadPhoto()
{
    const QString filter = Translate(QStringLiteral("All pictures")) + QStringLiteral(" (*.png *.qmg *.qimg *.gif *.jpg *.jpeg *.bmp);;")
                           + QStringLiteral("PNG (*.png);;qmg (*.qmg *.qimg);;GIF (*.gif);;JPEG (*.jpg *.jpeg);;")
                           + Translate(QStringLiteral("Bitmaps")) + QStringLiteral(" (*.bmp)");
    // An empty name means that no file was chosen, and the photo stays as it is.
    const QString file = FileDialogs::OpenFileName(this, FileDialogs::TFileKind::Picture, QString(), filter);
    if (!file.isEmpty())
        LoadPhotoFile(file);
}

// Replaces the photo of the shown kind only. When the file can not be read, the user gets the
// reason and the old photo and its flag remain.
bool TClientPhotoTab::LoadPhotoFile(const QString &fileName)
{
    QImage picture;
    QString reason;
    if (!LoadPictureFile(fileName, picture, reason)) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("load the photo %1").arg(QFileInfo(fileName).fileName()), reason),
                                MessageBoxes::OkButton);
        return false;
    }
    // A bitmap of the picture's size with the picture drawn at the top left: transparency goes.
    QImage bitmap(picture.size(), QImage::Format_RGB32);
    // A new QImage has undefined pixels, so without the fill the transparent parts of the picture
    // would show whatever was in memory.
    bitmap.fill(Qt::white);
    // The temporary painter ends with this statement, so the bitmap is no longer being painted on
    // when it is handed over below.
    QPainter(&bitmap).drawImage(0, 0, picture);
    ShownPhoto() = bitmap;
    MarkShownChanged();
    ShowPhoto();
    return true;
}

// Replaces both photos at once, whichever is shown, and so sets both flags and clears both damage
// texts itself instead of calling MarkShownChanged. No camera, a false result or a null image
// changes nothing.
bool TClientPhotoTab::TakePhoto()
{
    QImage photo;
    if (!FCamera || !FCamera(photo) || photo.isNull())
        return false;
    FirstPhoto = LastPhoto = photo;
    FirstPhotoIsChanged = LastPhotoIsChanged = true;
    FirstDamage.clear();
    LastDamage.clear();
    ShowPhoto();
    return true;
}

void TClientPhotoTab::ErasePhoto()
{
    ShownPhoto() = QImage();
    // Has to come before ShowPhoto: with the photo now null, a damage text not yet cleared would
    // be shown in its place.
    MarkShownChanged();
    ShowPhoto();
}

// ---- "Info" ----

QString AdditionalFieldName(const TMemRecord &definition)
{
    const int id = definition.IntValue(QStringLiteral("ID"));
    // Record fields exist here for IDs 1 to 10: ID 3 gives "Str3" for DataType 0 and "Int3"
    // otherwise. Another ID gives an empty name, which LoadValues and StoreValues take as having
    // no field in the record.
    if (id < 1 || id > 10)
        return {};
    return (definition.IntValue(QStringLiteral("DataType")) == 0 ? QStringLiteral("Str") : QStringLiteral("Int")) + QString::number(id);
}

TClientInfoTab::TClientInfoTab(QWidget *parent) : QWidget(parent)
{
    FImage = new TZImage;
    FImage->SetBorderWidth(12);
    FImage->resize(649 + 12, 241 + 12);
    // Fixes the size set just above, 661 x 253, so the layout does not stretch the image.
    FImage->setFixedSize(FImage->size());
    FDamage = new TDamageNote;
    FDamage->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(FImage))->addWidget(FDamage);
    auto *buttons = new QHBoxLayout;
    for (int number = 1; number <= 4; ++number) {
        auto *button = new QPushButton(QStringLiteral("Doc %1").arg(number));
        button->setObjectName(QStringLiteral("Doc%1").arg(number));
        // The number is captured by value, because the loop variable is gone by the time a button
        // is clicked.
        connect(button, &QPushButton::clicked, this, [this, number] { ShowDocument(number); });
        buttons->addWidget(button);
    }
    buttons->addStretch();
    auto *documents = new QVBoxLayout;
    documents->addWidget(FImage);
    documents->addLayout(buttons);

    FGrid = new QTableWidget(0, 2);
    FGrid->setHorizontalHeaderLabels({QStringLiteral("Caption"), QStringLiteral("Value")});
    FGrid->verticalHeader()->hide();
    FGrid->horizontalHeader()->setStretchLastSection(true);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);

    auto *root = new QHBoxLayout(this);
    root->addLayout(documents);
    root->addWidget(FGrid, 1);
}

// Grid row n belongs to FFields[n]; Value and SetValue rely on that, so the list must not be
// reordered without rebuilding the grid. The stable sort puts text fields before check boxes and
// keeps the given order within a type.
void TClientInfoTab::SetAdditionalFields(const TMemRecords &definitions, const std::function<int(const QString &field)> &widthOf)
{
    FFields = definitions;
    std::stable_sort(FFields.begin(), FFields.end(), [](const TMemRecord &a, const TMemRecord &b) {
        return a.IntValue(QStringLiteral("DataType")) < b.IntValue(QStringLiteral("DataType"));
    });
    FGrid->setRowCount(int(FFields.size()));
    for (int row = 0; row < FFields.size(); ++row) {
        const TMemRecord &field = FFields[row];
        auto *caption = new QTableWidgetItem(field.Text(QStringLiteral("Caption")));
        caption->setFlags(Qt::ItemIsEnabled);
        FGrid->setItem(row, 0, caption);
        if (field.IntValue(QStringLiteral("DataType")) == 1)
            FGrid->setCellWidget(row, 1, new QCheckBox);
        else {
            auto *edit = new QLineEdit;
            const int width = widthOf ? widthOf(AdditionalFieldName(field)) : 0;
            // The text is limited to the field's width but to 16 at most: a width of 10 gives 10,
            // while 40, 0 or no `widthOf` gives 16.
            edit->setMaxLength(width > 0 && width < 16 ? width : 16);
            edit->setFrame(false);
            FGrid->setCellWidget(row, 1, edit);
        }
    }
}

// Pictures and damage texts are emptied first, so nothing of the previous client stays visible. ID
// 0 reads nothing, and document 1 is shown in either case.
void TClientInfoTab::LoadDocuments(TDmClientDBData &data, int clientId)
{
    for (QImage &photo : FDocPhotos)
        photo = QImage();
    FDocDamages.fill(QString());
    if (clientId != 0)
        data.LoadDocPhotos(clientId, FDocPhotos, &FDocDamages);
    ShowDocument(1);
}

void TClientInfoTab::ShowDocument(int number)
{
    // Documents count from 1 and the arrays from 0; another number is ignored before it can index
    // outside them.
    if (number < 1 || number > 4)
        return;
    FShownDocument = number;
    FImage->SetBitmap(FDocPhotos[size_t(number - 1)]);
    FImage->SetZoom(100);
    FDamage->ShowDamage(FDocDamages[size_t(number - 1)]);
}

// Looks the row up by ID, because sorting by type separates row numbers from IDs. A check box
// answers "1" or "0", and an unknown ID gives an empty string. The cast holds because
// SetAdditionalFields puts only check boxes and line edits in this column.
QString TClientInfoTab::Value(int id) const
{
    for (int row = 0; row < FFields.size(); ++row)
        if (FFields[row].IntValue(QStringLiteral("ID")) == id) {
            if (auto *box = qobject_cast<QCheckBox *>(FGrid->cellWidget(row, 1)))
                return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
            return static_cast<QLineEdit *>(FGrid->cellWidget(row, 1))->text();
        }
    return {};
}

void TClientInfoTab::SetValue(int id, const QString &value)
{
    for (int row = 0; row < FFields.size(); ++row)
        if (FFields[row].IntValue(QStringLiteral("ID")) == id) {
            if (auto *box = qobject_cast<QCheckBox *>(FGrid->cellWidget(row, 1)))
                box->setChecked(value.trimmed() == QLatin1String("1"));
            else
                static_cast<QLineEdit *>(FGrid->cellWidget(row, 1))->setText(value);
        }
}

// The value shown is also kept in the definition's "Value", which StoreValues later compares with.
// A Null field shows as empty text or 0 and is remembered that way, so leaving it alone counts as
// no change.
void TClientInfoTab::LoadValues(const TMemRecord &record)
{
    for (TMemRecord &field : FFields) {
        const QString name = AdditionalFieldName(field);
        const bool text = field.IntValue(QStringLiteral("DataType")) == 0;
        QString value = text ? QString() : QStringLiteral("0");
        if (!name.isEmpty() && record.Value(name).isValid())
            value = text ? record.Text(name) : QString::number(record.IntValue(name));
        field.SetValue(QStringLiteral("Value"), value);
        SetValue(field.IntValue(QStringLiteral("ID")), value);
    }
}

void TClientInfoTab::StoreValues(TMemRecord &record) const
{
    for (const TMemRecord &field : FFields) {
        const QString name = AdditionalFieldName(field);
        const QString value = Value(field.IntValue(QStringLiteral("ID")));
        // Only what the user changed: a field the other program left Null stays Null.
        if (name.isEmpty() || value == field.Text(QStringLiteral("Value")))
            continue;
        // Fields other than text are stored as numbers; text that is no number, or an empty one,
        // becomes 0.
        if (field.IntValue(QStringLiteral("DataType")) == 0)
            record.SetValue(name, value);
        else
            record.SetValue(name, value.trimmed().toInt());
    }
}

// ---- "Mailing" ----

TClientMailingTab::TClientMailingTab(QWidget *parent) : QWidget(parent)
{
    FList = new QListWidget;
    auto *root = new QVBoxLayout(this);
    root->addWidget(FList);
}

// Items start unchecked, and Load sets the marks, so it has to run again after the lists are
// replaced. A list without a description gets no item.
void TClientMailingTab::SetLists(const QList<TMailListEntry> &lists)
{
    FList->clear();
    for (const TMailListEntry &list : lists) {
        if (list.second.isEmpty())
            continue;
        auto *item = new QListWidgetItem(list.second, FList);
        item->setData(Qt::UserRole, list.first);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Unchecked);
        // Three words hold lists 1 to 96; a list beyond them can not be stored.
        if (list.first > 96)
            item->setFlags(Qt::ItemIsUserCheckable);
    }
}

bool TClientMailingTab::HasEntries() const { return FList->count() > 0; }

// For a new client the words stay zero and nothing is read. When reading fails, both the marks and
// FLoaded keep their former state.
bool TClientMailingTab::Load(TDmClientDBData &data, bool isNew)
{
    std::array<std::uint32_t, 3> words{};
    if (!isNew && !data.LoadMailingListValues(words))
        return false;
    FLoaded = words;
    for (int i = 0; i < FList->count(); ++i) {
        QListWidgetItem *item = FList->item(i);
        const int list = item->data(Qt::UserRole).toInt();
        // List n is bit (n - 1) modulo 32 of word (n - 1) / 32: list 40 is bit 7 of the second
        // word. The range test must come first, as it keeps the index and the shift valid.
        const bool member = list >= 1 && list <= 96 && (words[size_t((list - 1) / 32)] >> ((list - 1) % 32)) & 1u;
        item->setCheckState(member ? Qt::Checked : Qt::Unchecked);
    }
    return true;
}

std::array<std::uint32_t, 3> TClientMailingTab::CheckedWords() const
{
    // The lists the tab does not offer (no description, not in MailList.DB) keep their bits.
    std::array<std::uint32_t, 3> words = FLoaded;
    for (int i = 0; i < FList->count(); ++i) {
        const QListWidgetItem *item = FList->item(i);
        const int list = item->data(Qt::UserRole).toInt();
        if (list < 1 || list > 96)
            continue;
        const std::uint32_t bit = 1u << ((list - 1) % 32);
        std::uint32_t &word = words[size_t((list - 1) / 32)];
        // Changes this list's bit alone: with lists 1 and 3 set the word is 5, and unchecking list
        // 1 leaves 4, so list 3 stays.
        word = item->checkState() == Qt::Checked ? word | bit : word & ~bit;
    }
    return words;
}

// ---- "Relations" ----

TClientRelationsTab::TClientRelationsTab(QWidget *parent) : QWidget(parent)
{
    FGrid = new QTreeWidget;
    FGrid->setHeaderHidden(true);
    FGrid->setColumnCount(1);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setRootIsDecorated(true);
    auto *add = new QPushButton(QStringLiteral("Add"));
    auto *remove = new QPushButton(QStringLiteral("Delete"));
    add->setObjectName(QStringLiteral("AddRelation"));
    remove->setObjectName(QStringLiteral("DeleteRelation"));
    connect(add, &QPushButton::clicked, this, [this] { Add(); });
    connect(remove, &QPushButton::clicked, this, [this] { DeleteFocused(); });
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    auto *root = new QHBoxLayout(this);
    root->addWidget(FGrid, 1);
    root->addLayout(buttons);
}

void TClientRelationsTab::SetDataModule(TDmClientDBData *data, const QString &clientsDatabase)
{
    FData = data;
    FClientsDatabase = clientsDatabase;
}

// The tree is rebuilt even when reading fails or no module is set, so the rows of the previous
// client do not stay behind.
bool TClientRelationsTab::Load(int clientId)
{
    FRelations.clear();
    const bool available = FData && FData->LoadRelations(FRelations, clientId);
    Rebuild();
    return available;
}

void TClientRelationsTab::Add()
{
    int clientId = 0, relationId = 0;
    // CreateRelations fills the client first, while AddRelation takes the relation first. Both are
    // ints, so the compiler would not notice a swap.
    if (CreateRelations(this, clientId, relationId, FClientsDatabase))
        AddRelation(relationId, clientId);
}

bool TClientRelationsTab::AddRelation(int relationId, int clientId)
{
    if (!FData || !FData->AppendRelation(FRelations, 0, relationId, clientId))
        return false;
    Rebuild();
    const QList<int> shown = ShownRows();
    // The new relation is taken to be the last in FRelations, but sorting may show it anywhere.
    // With shown rows 2, 0, 3, 1 the new index 3 is at position 2.
    FocusRow(int(shown.indexOf(int(FRelations.size()) - 1)));
    return true;
}

// Gives indexes into FRelations in the order on screen, leaving out group rows. Relations marked
// deleted are missing, because Rebuild makes no rows for them.
QList<int> TClientRelationsTab::ShownRows() const
{
    QList<int> rows;
    for (int group = 0; group < FGrid->topLevelItemCount(); ++group) {
        const QTreeWidgetItem *item = FGrid->topLevelItem(group);
        for (int child = 0; child < item->childCount(); ++child)
            rows.append(item->child(child)->data(0, RowIndexRole).toInt());
    }
    return rows;
}

// The position counts relation rows across the groups: with groups of 2 and 3 rows, position 3 is
// the second row of the second group. A position past the end leaves the focus alone.
void TClientRelationsTab::FocusRow(int position)
{
    int seen = 0;
    for (int group = 0; group < FGrid->topLevelItemCount(); ++group) {
        QTreeWidgetItem *item = FGrid->topLevelItem(group);
        if (position < seen + item->childCount()) {
            FGrid->setCurrentItem(item->child(position - seen));
            return;
        }
        seen += item->childCount();
    }
}

void TClientRelationsTab::DeleteFocused()
{
    const QTreeWidgetItem *current = FGrid->currentItem();
    if (!current || !current->parent())
        return;   // a group row
    const int index = current->data(0, RowIndexRole).toInt();
    // Read before Rebuild, which destroys the tree's items, `current` included.
    const int position = int(ShownRows().indexOf(index));
    // A relation with an ID below 1 is dropped from the list at once. One with an ID stays in
    // FRelations marked "Deleted", and Rebuild merely hides it.
    if (FRelations[index].IntValue(QStringLiteral("ID")) < 1)
        FRelations.removeAt(index);
    else
        FRelations[index].SetValue(QStringLiteral("Deleted"), true);
    Rebuild();
    const int count = int(ShownRows().size());
    // Focus stays at the same position, or moves to the new last row: deleting position 3 of four
    // rows leaves three, so position 2 gets it.
    if (count > 0)
        FocusRow(std::min(position, count - 1));
}

// Makes the tree anew from FRelations, so it must follow every change to that list; otherwise the
// indexes kept in the rows point at wrong relations.
void TClientRelationsTab::Rebuild()
{
    FGrid->clear();
    QList<int> rows;
    for (int i = 0; i < FRelations.size(); ++i)
        if (!FRelations[i].Value(QStringLiteral("Deleted")).toBool())
            rows.append(i);
    // The indexes are sorted, not FRelations itself, whose order AddRelation relies on to find the
    // newest entry.
    std::stable_sort(rows.begin(), rows.end(), [this](int a, int b) {
        const QString ra = FRelations[a].Text(QStringLiteral("RelationName")), rb = FRelations[b].Text(QStringLiteral("RelationName"));
        if (ra != rb)
            return QString::localeAwareCompare(ra, rb) < 0;
        return QString::localeAwareCompare(FRelations[a].Text(QStringLiteral("ClientName")),
                                           FRelations[b].Text(QStringLiteral("ClientName"))) < 0;
    });
    QTreeWidgetItem *group = nullptr;
    for (const int i : rows) {
        const QString relation = FRelations[i].Text(QStringLiteral("RelationName"));
        // Comparing with the latest group is enough only because the sort put equal relation names
        // next to each other.
        if (!group || group->text(0) != relation) {
            group = new QTreeWidgetItem(FGrid, {relation});
            group->setFlags(Qt::ItemIsEnabled);
            group->setExpanded(true);
        }
        auto *row = new QTreeWidgetItem(group, {FRelations[i].Text(QStringLiteral("ClientName"))});
        row->setData(0, RowIndexRole, i);
    }
    FGrid->expandAll();
}
