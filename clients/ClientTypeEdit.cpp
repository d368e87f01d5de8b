/*
 * Edits one client group of Cltype.DB: its name, icon, membership product and the entrance
 * products per weekday, for normal and special days. Each product is addressed by a tag, which
 * leads to both its stored number and the read-only edit that shows it. AddNewType() and
 * ChangeType() put the table into insert or edit state before the dialog runs, then either write
 * the record and post it or cancel it. The dialog's fields are plain members until WriteRecord()
 * copies them into the open record.
 */
#include "clients/ClientTypeEdit.h"

#include "clients/ClientTables.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/ui/FileDialogs.h"
#include "products/ProductsList.h"
#include "products/SeekProductDialog.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ClientTypeEditDetail {

const char *const PluFieldSuffix[] = {"1", "2", "3", "4", "5", "6", "7"};

// False means no product was chosen, and `plu` is then left alone. The search starts at startPLU,
// the product the field holds now.
bool DefaultSeek(int startPLU, int &plu)
{
    TProductInfo *product = nullptr;
    if (!SeekProductDialog()->SeekProduct(product, startPLU) || !product)
        return false;
    plu = product->PLU();
    return true;
}

} // namespace ClientTypeEditDetail

// Gives price level 1 with two decimals, then the name. Both 0, meaning no product, and a number
// the product list does not know give an empty text, so the edit looks the same for either.
QString ClientTypeProductText(int plu)
{
    if (plu == 0)
        return {};
    TProductInfo *product = ProductsList()->SeekProduct(plu);
    if (!product)
        return {};
    return product->GetPrice(1).ToString(2) + QStringLiteral(" - ") + product->Name();
}

TClientTypeEdit::TClientTypeEdit(const QString &clientsDatabase, QWidget *parent)
    : QDialog(parent), SeekPlu(ClientTypeEditDetail::DefaultSeek), ProductText(ClientTypeProductText)
{
    setWindowTitle(Translate(QStringLiteral("Client group")));
    FTable = std::make_unique<TTable>();
    FTable->SetDatabaseName(clientsDatabase);
    FTable->SetTableName(QStringLiteral("Cltype.DB"));
    FTable->Open();
    // The image field is looked up by name, ignoring case, because not every table has it. This
    // and the opening of the table must precede BuildLayout(), which asks for the size of the name
    // field and whether there is an image field.
    for (int i = 0; i < FTable->FieldCount(); ++i)
        if (FTable->Fields(i).FieldName().compare(QLatin1String("Image"), Qt::CaseInsensitive) == 0)
            FImageField = i;
    BuildLayout();
}

// Drops a record still in edit or insert state, so that nothing half entered is left pending when
// the dialog goes away.
TClientTypeEdit::~TClientTypeEdit()
{
    if (FTable && FTable->Active() && FTable->State() != dsBrowse)
        FTable->Cancel();
}

void TClientTypeEdit::BuildLayout()
{
    const QLocale locale;
    // The edit is read-only because its text is only a description of the product; the number
    // changes through the button, whose handler captures the tag.
    auto productEdit = [this](int tag) {
        auto *edit = new QLineEdit;
        edit->setReadOnly(true);
        edit->setProperty("tag", tag);
        edit->setMinimumWidth(260);
        QAction *button = edit->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
        button->setText(QStringLiteral("..."));
        connect(button, &QAction::triggered, this, [this, tag] { SeekProduct(tag); });
        return edit;
    };

    FImage = new QLabel;
    FImage->setFixedSize(48, 48);
    FImage->setFrameShape(QFrame::StyledPanel);
    FImage->setAlignment(Qt::AlignCenter);
    FImage->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *iconMenu = new QMenu(this);
    QAction *loadIcon = iconMenu->addAction(Translate(QStringLiteral("Load icon")));
    QAction *clearIcon = iconMenu->addAction(Translate(QStringLiteral("Clear icon")));
    // A table without the field keeps no icon: the commands are off.
    loadIcon->setEnabled(HasImageField());
    clearIcon->setEnabled(HasImageField());
    connect(loadIcon, &QAction::triggered, this, [this] {
        const QString file = FileDialogs::OpenFileName(this, FileDialogs::TFileKind::Icon, Translate(QStringLiteral("Load icon")),
                                                          Translate(QStringLiteral("Icons (*.ico)")));
        if (!file.isEmpty())
            LoadIcon(file);
    });
    connect(clearIcon, &QAction::triggered, this, [this] { ClearIcon(); });
    connect(FImage, &QLabel::customContextMenuRequested, this,
            [this, iconMenu](const QPoint &pos) { iconMenu->popup(FImage->mapToGlobal(pos)); });

    FNameEdit = new QLineEdit;
    if (const TField *name = FTable->FindField(QStringLiteral("Name")); name && name->Size() > 0)
        FNameEdit->setMaxLength(name->Size());
    auto *top = new QHBoxLayout;
    top->addWidget(FImage);
    auto *nameForm = new QFormLayout;
    nameForm->addRow(Translate(QStringLiteral("Description")), FNameEdit);
    top->addLayout(nameForm, 1);

    auto *membershipBox = new QGroupBox(Translate(QStringLiteral("Membership")));
    auto *membershipForm = new QFormLayout(membershipBox);
    FMembershipEdit = productEdit(MembershipTag);
    membershipForm->addRow(Translate(QStringLiteral("Price :")), FMembershipEdit);

    auto *tabs = new QTabWidget;
    for (int special = 0; special < 2; ++special) {
        auto *page = new QWidget;
        auto *form = new QFormLayout(page);
        // A reference to the member pointer, so that the assignment below sets FDefSPluEdit or
        // FDefPluEdit itself.
        QLineEdit *&def = special ? FDefSPluEdit : FDefPluEdit;
        def = productEdit(special ? DefSPluTag : DefPluTag);
        form->addRow(Translate(QStringLiteral("Default:")), def);
        for (int day = 1; day <= 7; ++day) {
            // Normal days use tags 1 to 7, special days the same numbers above SpecialTagBase. Qt
            // counts from Monday as 1, so tag 3 is Wednesday, sits at index 2 and is stored in
            // PLU3.
            QLineEdit *edit = productEdit(special ? SpecialTagBase + day : day);
            (special ? FSPluEdits : FPluEdits)[std::size_t(day - 1)] = edit;
            form->addRow(locale.dayName(day, QLocale::LongFormat), edit);
        }
        tabs->addTab(page, Translate(special ? QStringLiteral("Entrance price on special days") : QStringLiteral("Entrance price")));
    }

    auto *buttons = new QDialogButtonBox;
    QPushButton *ok = buttons->addButton(Translate(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    buttons->addButton(Translate(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    // Goes through TryAccept() and not straight to accept(), so the dialog stays open while the
    // description is missing.
    connect(ok, &QPushButton::clicked, this, [this] { TryAccept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(membershipBox);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    // Ties the dialog to the size its layout asks for; the user can not resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Null for a tag outside the known ranges. TagValue() and SetTagValue() split the tags in the same
// way, so a new tag has to be added to all three, or a product would be kept without being shown.
QLineEdit *TClientTypeEdit::ProductEdit(int tag) const
{
    if (tag == MembershipTag)
        return FMembershipEdit;
    if (tag == DefPluTag)
        return FDefPluEdit;
    if (tag == DefSPluTag)
        return FDefSPluEdit;
    if (tag >= 1 && tag <= 7)
        return FPluEdits[std::size_t(tag - 1)];
    if (tag >= SpecialTagBase + 1 && tag <= SpecialTagBase + 7)
        return FSPluEdits[std::size_t(tag - SpecialTagBase - 1)];
    return nullptr;
}

int TClientTypeEdit::TagValue(int tag) const
{
    if (tag == MembershipTag)
        return FMembership;
    if (tag == DefPluTag)
        return FDefPLU;
    if (tag == DefSPluTag)
        return FDefSPLU;
    if (tag >= 1 && tag <= 7)
        return FPLU[std::size_t(tag - 1)];
    if (tag >= SpecialTagBase + 1 && tag <= SpecialTagBase + 7)
        return FSPLU[std::size_t(tag - SpecialTagBase - 1)];
    return 0;
}

// The one place where a product number and its text change together. An unknown tag changes
// nothing.
void TClientTypeEdit::SetTagValue(int tag, int plu)
{
    if (tag == MembershipTag)
        FMembership = plu;
    else if (tag == DefPluTag)
        FDefPLU = plu;
    else if (tag == DefSPluTag)
        FDefSPLU = plu;
    else if (tag >= 1 && tag <= 7)
        FPLU[std::size_t(tag - 1)] = plu;
    else if (tag >= SpecialTagBase + 1 && tag <= SpecialTagBase + 7)
        FSPLU[std::size_t(tag - SpecialTagBase - 1)] = plu;
    else
        return;
    if (QLineEdit *edit = ProductEdit(tag))
        edit->setText(ProductText ? ProductText(plu) : QString());
}

void TClientTypeEdit::SeekProduct(int tag)
{
    int plu = 0;
    // `plu` is set to 0 again because a replaced SeekPlu may have written to it before returning
    // false.
    if (!SeekPlu || !SeekPlu(TagValue(tag), plu))
        plu = 0;   // a cancelled seek takes the product away
    SetTagValue(tag, plu);
}

// Only draws; FIcon and FIconChanged stay as they are. The picture is fitted into 44 by 44 of the
// 48 by 48 label, keeping its proportions, which leaves room for the frame. Bytes that Qt can not
// read as an image give an empty label.
void TClientTypeEdit::ShowIcon(const QByteArray &bytes)
{
    QPixmap pixmap;
    if (!bytes.isEmpty() && pixmap.loadFromData(bytes))
        FImage->setPixmap(pixmap.scaled(FImage->size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        FImage->clear();
}

bool TClientTypeEdit::LoadIcon(const QString &fileName)
{
    if (!HasImageField())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // FIcon keeps the bytes of the file as they are, and these are what WriteRecord() stores; the
    // scaled picture is for display alone.
    FIcon = file.readAll();
    FIconChanged = true;
    ShowIcon(FIcon);
    return true;
}

void TClientTypeEdit::ClearIcon()
{
    if (!HasImageField())
        return;
    // An empty FIcon together with FIconChanged is how WriteRecord() learns that the stored icon
    // must be cleared.
    FIcon.clear();
    FIconChanged = true;
    ShowIcon({});
}

void TClientTypeEdit::TryAccept()
{
    if (FNameEdit->text().isEmpty()) {
        RefuseField(FNameEdit, Translate(QStringLiteral("Enter a description of the group.")));
        return;
    }
    accept();
}

// The table must be in edit or insert state, and the caller posts. Exceptions are left to the
// caller, which cancels the record.
void TClientTypeEdit::WriteRecord()
{
    FTable->FieldByName(QStringLiteral("Name")).SetAsString(FNameEdit->text());
    FTable->FieldByName(QStringLiteral("Membership")).SetAsInteger(FMembership);
    FTable->FieldByName(QStringLiteral("PLU_DEF")).SetAsInteger(FDefPLU);
    FTable->FieldByName(QStringLiteral("SPLU_DEF")).SetAsInteger(FDefSPLU);
    for (int day = 1; day <= 7; ++day) {
        FTable->FieldByName(QStringLiteral("PLU%1").arg(day)).SetAsInteger(FPLU[std::size_t(day - 1)]);
        FTable->FieldByName(QStringLiteral("SPLU%1").arg(day)).SetAsInteger(FSPLU[std::size_t(day - 1)]);
    }
    // Without a change the image field is not touched, so the icon already in the record survives
    // an edit of the name or products.
    if (FIconChanged && HasImageField()) {
        if (FIcon.isEmpty())
            FTable->Fields(FImageField).Clear();
        else
            FTable->Fields(FImageField).SetAsBytes(FIcon);
    }
}

// Returns the ID of the new group, or 0 when none was added, be it by Cancel or by a failure that
// is logged. The record is appended before the dialog opens, so a table that refuses it is noticed
// before the user has typed anything.
int TClientTypeEdit::AddNewType()
{
    try {
        FTable->Append();
    } catch (const Exception &error) {
        Logger()->LogError(QStringLiteral("Can not add a client group. Reason: %1").arg(error.Message()));
        return 0;
    }
    if (exec() != QDialog::Accepted) {
        FTable->Cancel();
        return 0;
    }
    try {
        WriteRecord();
        FTable->Post();
        // Read after Post(), from the record as it was stored.
        return FTable->FieldByName(QStringLiteral("ID")).AsInteger();
    } catch (const Exception &error) {
        Logger()->LogError(QStringLiteral("Can not save client group. Reason: %1").arg(error.Message()));
        FTable->Cancel();
        return 0;
    }
}

// True only when the change was posted. A group that is not found, a cancelled dialog and a logged
// failure all give false, so the caller can not tell them apart.
bool TClientTypeEdit::ChangeType(int id)
{
    try {
        // Reads the table again first, so that the fields start from what is stored now and a
        // group deleted meanwhile is not found.
        FTable->Refresh();
        if (!FTable->Locate(QStringLiteral("ID"), {id}))
            return false;
        FNameEdit->setText(FTable->FieldByName(QStringLiteral("Name")).AsString());
        // Showing the stored icon does not set FIconChanged, so looking at a group does not cause
        // its image to be rewritten.
        if (HasImageField())
            ShowIcon(FTable->Fields(FImageField).AsBytes());
        SetMembership(FTable->FieldByName(QStringLiteral("Membership")).AsInteger());
        SetDefPLU(FTable->FieldByName(QStringLiteral("PLU_DEF")).AsInteger());
        SetDefSPLU(FTable->FieldByName(QStringLiteral("SPLU_DEF")).AsInteger());
        for (int day = 1; day <= 7; ++day) {
            SetPLU(day, FTable->FieldByName(QStringLiteral("PLU%1").arg(day)).AsInteger());
            SetSPLU(day, FTable->FieldByName(QStringLiteral("SPLU%1").arg(day)).AsInteger());
        }
        // Comes after all fields are loaded and before the dialog runs; from here on, each way out
        // must post or cancel.
        FTable->Edit();
    } catch (const Exception &error) {
        Logger()->LogError(QStringLiteral("Can not change client group %1. Reason: %2").arg(id).arg(error.Message()));
        // The failure may have come while still reading, when there is nothing to cancel, so the
        // state is tested first.
        if (FTable->State() != dsBrowse)
            FTable->Cancel();
        return false;
    }
    if (exec() != QDialog::Accepted) {
        FTable->Cancel();
        return false;
    }
    try {
        WriteRecord();
        FTable->Post();
        return true;
    } catch (const Exception &error) {
        Logger()->LogError(QStringLiteral("Can not save client group %1. Reason: %2").arg(id).arg(error.Message()));
        FTable->Cancel();
        return false;
    }
}
