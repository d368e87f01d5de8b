/*
 * Builds the dialog for a program the tills start: its own boxes for name, module, parameters,
 * description and two options, above the key group and buttons that the base dialog makes. The
 * page fills the dialog through the setters and reads it back through the getters; line breaks are
 * converted on the way for the description. OK runs the base's TryAccept, which comes to
 * MissingValue here before it stores anything.
 */
#include "keyboards/ExtFuncDlg.h"

#include "core/DravikData.h"
#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "keyboards/FuncTables.h"
#include "keyboards/ImgPicker.h"
#include "platform/os/Exception.h"
#include "platform/ui/Refusal.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

TExtFuncEditor::TExtFuncEditor(QWidget *owner, const QString &databaseName) : TFuncLookEditor(owner, databaseName)
{
    setWindowTitle(Translate(QStringLiteral("External function")));
    NameEdit = new QLineEdit;
    ModuleEdit = new QLineEdit;
    ModuleButton = new QToolButton;
    ModuleButton->setText(QStringLiteral("..."));
    connect(ModuleButton, &QToolButton::clicked, this, [this] { ChooseModule(); });
    ParamsEdit = new QLineEdit;
    DescriptionEdit = new QPlainTextEdit;
    DescriptionEdit->setFixedHeight(70);
    WaitBox = new QCheckBox(Translate(QStringLiteral("Wait for finish")));
    CloseDBBox = new QCheckBox(Translate(QStringLiteral("Reopen DB")));

    auto *moduleRow = new QHBoxLayout;
    moduleRow->setContentsMargins(0, 0, 0, 0);
    moduleRow->addWidget(ModuleEdit, 1);
    moduleRow->addWidget(ModuleButton);
    auto *form = new QFormLayout;
    form->addRow(Translate(QStringLiteral("Name")), NameEdit);
    form->addRow(Translate(QStringLiteral("Module")), moduleRow);
    form->addRow(Translate(QStringLiteral("Parameters")), ParamsEdit);
    form->addRow(Translate(QStringLiteral("Description")), DescriptionEdit);
    auto *options = new QHBoxLayout;
    options->addWidget(WaitBox);
    options->addWidget(CloseDBBox);
    options->addStretch(1);
    form->addRow(options);

    // The colour rows carry this dialog's own captions.
    if (auto *lookForm = KeyGroup->findChild<QFormLayout *>()) {
        // labelForField answers null for a box the form does not hold, so the cast is tested
        // before the caption is changed.
        if (auto *label = qobject_cast<QLabel *>(lookForm->labelForField(BackgroundBox)))
            label->setText(Translate(QStringLiteral("Background Color")));
        if (auto *label = qobject_cast<QLabel *>(lookForm->labelForField(ForegroundBox)))
            label->setText(Translate(QStringLiteral("Foreground Color")));
    }

    // The file dialog is a replaceable default; it answers an empty string when cancelled, which
    // ChooseModule takes as no choice.
    AskModule = [this](const QString &folder) {
        return QFileDialog::getOpenFileName(this, Translate(QStringLiteral("Module")), folder);
    };

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(KeyGroup);
    layout->addWidget(Buttons);
}

QString TExtFuncEditor::FuncName() const { return NameEdit->text().trimmed(); }
void TExtFuncEditor::SetFuncName(const QString &value) { NameEdit->setText(value); }
QString TExtFuncEditor::Module() const { return ModuleEdit->text().trimmed(); }
void TExtFuncEditor::SetModule(const QString &value) { ModuleEdit->setText(value); }
// Unlike name and module, the parameters keep their outer blanks.
QString TExtFuncEditor::Params() const { return ParamsEdit->text(); }
void TExtFuncEditor::SetParams(const QString &value) { ParamsEdit->setText(value); }
QString TExtFuncEditor::Description() const
{
    // The box separates lines with a bare line feed, the stored text with CR LF; SetDescription
    // turns them back.
    return DescriptionEdit->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}
void TExtFuncEditor::SetDescription(const QString &value)
{
    QString text = value;
    DescriptionEdit->setPlainText(text.replace(QLatin1String("\r\n"), QLatin1String("\n")));
}
bool TExtFuncEditor::WaitFor() const { return WaitBox->isChecked(); }
void TExtFuncEditor::SetWaitFor(bool value) { WaitBox->setChecked(value); }
bool TExtFuncEditor::CloseDB() const { return CloseDBBox->isChecked(); }
void TExtFuncEditor::SetCloseDB(bool value) { CloseDBBox->setChecked(value); }

void TExtFuncEditor::SetBitmap(const QImage &value)
{
    // The picker's entry is reset first, so that the picture given is the one set last.
    Picture->SetImageID(0);
    TFuncLookEditor::SetBitmap(value);
}

void TExtFuncEditor::FitToTables(TFuncTables &tables)
{
    // The base limits the caption by the FuncImg table; the widths here come from the ExtFunc
    // table.
    TFuncLookEditor::FitToTables(tables);
    const std::pair<QLineEdit *, const char *> boxes[] = {{NameEdit, "C_NAME"}, {ModuleEdit, "C_PATH"}, {ParamsEdit, "C_PARAMS"}};
    for (const auto &[box, field] : boxes)
        LimitEdit(*box, TextFieldWidth(tables.ExtFunc(), QString::fromLatin1(field)));
}

void TExtFuncEditor::ChooseModule()
{
    const TDravikData *data = DravikData();
    // Without program data the folder is empty, and the chosen path is then kept whole.
    const QString folder = data ? data->PluginPath : QString();
    const QString chosen = AskModule ? AskModule(folder) : QString();
    if (chosen.isEmpty())
        return;
    // Inside the plug-in folder the module is kept by its name there; the tills resolve it.
    const QString relative = folder.isEmpty() ? chosen : QDir(folder).relativeFilePath(chosen);
    // With the folder C:/plug, C:/plug/a/x.exe is kept as a/x.exe, while C:/other/x.exe gives
    // ../other/x.exe and so keeps its full path. A file on another drive has no relative path and
    // comes back absolute.
    const QString module = relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative) ? chosen : relative;
    SetFittingEditText(*ModuleEdit, QStringLiteral("C_PATH"), module);
}

TFuncLookEditor::TMissingValue TExtFuncEditor::MissingValue() const
{
    // Checked from top to bottom, so the focus goes to the uppermost empty box; the caption,
    // checked by the base, comes last.
    if (FuncName().isEmpty())
        return {NameEdit, Translate(QStringLiteral("Enter the function's name."))};
    if (Module().isEmpty())
        return {ModuleEdit, Translate(QStringLiteral("Enter the module that runs the function."))};
    return TFuncLookEditor::MissingValue();
}
