/*
 * Holds the look of a till function key while it is edited: caption, picture and two colours, with
 * a preview redrawn from the controls as they change. The base dialog makes the key group and the
 * buttons but no outer layout, so a derived constructor has to place both. OK goes through
 * TryAccept, which asks MissingValue, then StoreOnOk, and closes the dialog after both agree.
 * Captions use line feeds in the box and CR LF in what Title gives and SetTitle takes.
 */
#include "keyboards/FuncEditDlg.h"

#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "keyboards/FuncTables.h"
#include "keyboards/ImgPicker.h"
#include "keyboards/KbdClassesTallric.h"
#include "platform/db/Table.h"
#include "products/GroupDlg.h"
#include "till-config/KeyboardBtn.h"
#include "platform/ui/MemoText.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFuncLookEditor::TFuncLookEditor(QWidget *owner, const QString &databaseName) : TFormTallricDialog(owner)
{
    KeyGroup = new QGroupBox(Translate(QStringLiteral("POS Key")));
    Preview = new TKeyboardBtn;
    Preview->SetStyle(ksPreview);
    Preview->SetKeyType(ktFunction);
    Preview->setFixedSize(96, 72);
    TitleEdit = new QPlainTextEdit;
    // The limit measures the stored form of the caption, where a line break counts as two
    // characters: "Tea" and "hot" on two lines take 8, not 7. The lambda calls the virtual
    // StoredTitle, so a derived dialog's own form is the one measured.
    FTitleLimit = new TMemoLimit(TitleEdit, [this](const QString &shown) { return StoredTitle(shown); });
    TitleEdit->setFixedHeight(60);
    Picture = new TKeyImagePicker;
    Picture->setMinimumSize(80, 52);
    BackgroundBox = new TGroupColorBox;
    ForegroundBox = new TGroupColorBox;
    BackgroundBox->SetColor(Qt::white);
    ForegroundBox->SetColor(Qt::black);

    auto *lookForm = new QFormLayout;
    lookForm->addRow(Translate(QStringLiteral("Text")), TitleEdit);
    lookForm->addRow(Translate(QStringLiteral("Picture")), Picture);
    lookForm->addRow(Translate(QStringLiteral("Background color")), BackgroundBox);
    lookForm->addRow(Translate(QStringLiteral("Foreground color")), ForegroundBox);
    auto *keyLayout = new QHBoxLayout(KeyGroup);
    keyLayout->addWidget(Preview, 0, Qt::AlignTop);
    keyLayout->addLayout(lookForm, 1);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    Buttons->button(QDialogButtonBox::Ok)->setText(Translate(QStringLiteral("OK")));
    Buttons->button(QDialogButtonBox::Cancel)->setText(Translate(QStringLiteral("Cancel")));
    // Accepted is led to TryAccept and not to accept, as the checks and the store may keep the
    // dialog open.
    connect(Buttons, &QDialogButtonBox::accepted, this, [this] { TryAccept(); });
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The picker offers the library's pictures; the table is open only while they load.
    try {
        TTable images;
        images.SetDatabaseName(databaseName);
        images.SetTableName(QStringLiteral("KEYIMAGE.DBF"));
        images.Open();
        Picture->ImageList()->LoadFromDataSet(images, QStringLiteral("IMAGE"), QStringLiteral("TRNSPRNT"), QStringLiteral("ID"));
    } catch (const std::exception &error) {
        // The pictures are an extra: a table that can not be read is logged, and the dialog still
        // opens.
        Logger()->LogError(QStringLiteral("Can not load the key pictures. Reason: ") + QString::fromUtf8(error.what()));
    }
    // The handlers are connected after the pictures and first colours are in place; the call at
    // the end then draws the preview once for the starting values.
    Picture->OnChange = [this](TKeyImagePicker &, int) { UpdatePreview(); };
    Picture->SetEnable(true);
    connect(TitleEdit, &QPlainTextEdit::textChanged, this, [this] { UpdatePreview(); });
    connect(BackgroundBox, &QComboBox::currentIndexChanged, this, [this] { UpdatePreview(); });
    connect(ForegroundBox, &QComboBox::currentIndexChanged, this, [this] { UpdatePreview(); });
    UpdatePreview();
}

TFuncLookEditor::~TFuncLookEditor() = default;

QString TFuncLookEditor::StoredTitle(const QString &shown) const
{
    // The tills separate the caption's lines with CR LF.
    return QString(shown).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

QString TFuncLookEditor::Title() const
{
    return StoredTitle(TitleEdit->toPlainText());
}

void TFuncLookEditor::SetTitle(const QString &value)
{
    // replace works in place, hence the copy of the argument.
    QString text = value;
    FTitleLimit->Load(text.replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

void TFuncLookEditor::SetTitleWidth(int width)
{
    FTitleLimit->SetWidth(width);
}

void TFuncLookEditor::FitToTables(TFuncTables &tables)
{
    SetTitleWidth(TextFieldWidth(tables.FuncImg(), QStringLiteral("TITLE")));
}

bool TFuncLookEditor::StoreOnOk()
{
    // Without a Store, OK has nothing to write and simply closes the dialog.
    if (!Store)
        return true;
    try {
        Store();
    } catch (const std::exception &error) {
        // The error ends here, shown at the buttons, and false tells TryAccept not to close.
        RefuseField(Buttons, Translate(QStringLiteral("Can not save the function. Reason: ")) + QString::fromUtf8(error.what()));
        return false;
    }
    return true;
}

QString TFuncLookEditor::BColor() const
{
    return FuncColorText(BackgroundBox->Color());
}

void TFuncLookEditor::SetBColor(const QString &value)
{
    BackgroundBox->SetColor(FuncColorOfText(value));
}

QString TFuncLookEditor::FColor() const
{
    return FuncColorText(ForegroundBox->Color());
}

void TFuncLookEditor::SetFColor(const QString &value)
{
    ForegroundBox->SetColor(FuncColorOfText(value));
}

QImage TFuncLookEditor::Bitmap() const
{
    return Picture->Image->Picture();
}

void TFuncLookEditor::SetBitmap(const QImage &value)
{
    Picture->Image->SetPicture(value);
    UpdatePreview();
}

void TFuncLookEditor::UpdatePreview()
{
    // Each line of the box becomes a title line of the key, an empty box giving one empty line.
    Preview->SetTitle(TitleEdit->toPlainText().split(QLatin1Char('\n')));
    Preview->SetBkColor(BackgroundBox->Color());
    Preview->SetColor(ForegroundBox->Color());
    const QImage picture = Bitmap();
    // A null image is not converted; an empty pixmap stands for no picture.
    Preview->SetBitmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
}

TFuncLookEditor::TMissingValue TFuncLookEditor::MissingValue() const
{
    // A caption of blanks and line breaks alone counts as missing.
    if (TitleEdit->toPlainText().trimmed().isEmpty())
        return {TitleEdit, Translate(QStringLiteral("Enter the key's caption."))};
    return {};
}

void TFuncLookEditor::TryAccept()
{
    if (const TMissingValue missing = MissingValue(); missing.Field) {
        RefuseField(missing.Field, missing.Reason);
        return;
    }
    if (!StoreOnOk())
        return;
    accept();
}

TFuncEditor::TFuncEditor(QWidget *owner, const QString &databaseName) : TFuncLookEditor(owner, databaseName)
{
    setWindowTitle(Translate(QStringLiteral("POS function")));
    DescriptionLabel = new QLabel;
    // Plain text keeps angle brackets in a description from being read as markup.
    DescriptionLabel->setTextFormat(Qt::PlainText);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DescriptionLabel);
    layout->addWidget(KeyGroup);
    layout->addWidget(Buttons);
}

void TFuncEditor::SetDescription(const QString &value)
{
    FDescription = value;
    DescriptionLabel->setText(value);
}
