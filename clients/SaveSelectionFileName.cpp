/*
 * Asks for the name of a selection in a modal dialog and turns it into a full path in the
 * "Selections" folder below the clients path. Both static entry points go through Run, which
 * returns an empty string on cancel and hands the "Join" choice back by reference. For loading,
 * the user picks from the files found; for saving, a name may be typed, and "Join" opens up only
 * when it is a listed one. Selection files are neither read nor written here.
 */
#include "clients/SaveSelectionFileName.h"

#include "core/DravikData.h"
#include "platform/os/WinPath.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace SaveSelectionFileNameDetail {

const QString SelectionExtension = QStringLiteral(".slk");

// The part after the last folder separator or drive, of either form.
QString FilePartOf(const QString &name)
{
    // Without a separator all three searches give -1, so the whole name is kept.
    // "C:\lists\Berlin.SLK" becomes "Berlin".
    const qsizetype at = std::max({name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'), name.lastIndexOf(u':')});
    QString part = name.mid(at + 1).trimmed();
    if (part.endsWith(SelectionExtension, Qt::CaseInsensitive))
        part.chop(SelectionExtension.size());
    return part;
}

} // namespace SaveSelectionFileNameDetail

using namespace SaveSelectionFileNameDetail;

TSaveSelectionFileName::TSaveSelectionFileName(bool loading, QWidget *parent)
    : TFormTallricDialog(parent), FLoading(loading)
{
    setWindowTitle(QStringLiteral("Save selection"));
    FileComboBox = new QComboBox;
    FileComboBox->setEditable(!loading);
    // Otherwise Enter would add the typed name to the list, and it would then pass for an existing
    // file.
    FileComboBox->setInsertPolicy(QComboBox::NoInsert);
    FileComboBox->setMinimumWidth(260);
    JoinBox = new QCheckBox(QStringLiteral("Join"));
    JoinBox->setEnabled(loading);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("File name :"), FileComboBox);
    form->addRow(QString(), JoinBox);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &TSaveSelectionFileName::OkButtonClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addWidget(buttons);

    const TDravikData *data = DravikData();
    const QString clients = data ? data->ClientsPath : QString();
    // Without a clients path DataPath stays empty; FileName() is then empty too and OK is refused.
    if (!clients.isEmpty()) {
        DataPath = WinPath::FindNoCase(clients, QStringLiteral("Selections"));
        QDir().mkpath(DataPath);
        DataPath += u'/';
        const QFileInfoList files =
            QDir(DataPath).entryInfoList({QStringLiteral("*.slk")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
        // Cuts only the last extension: "north.2.slk" is listed as "north.2", and FileName() puts
        // ".slk" back.
        for (const QFileInfo &file : files)
            FileComboBox->addItem(file.completeBaseName());
    }
    // The combo box selects the first item added by itself, so saving has to clear the choice
    // explicitly.
    FileComboBox->setCurrentIndex(loading ? 0 : -1);
    if (!loading) {
        FileComboBox->setEditText(QString());
        connect(FileComboBox, &QComboBox::editTextChanged, this, &TSaveSelectionFileName::FileComboBoxPropertiesChange);
    }
}

void TSaveSelectionFileName::FileComboBoxPropertiesChange()
{
    // The match ignores case, so "berlin" finds "Berlin".
    const bool listed = FileComboBox->findText(FileComboBox->currentText().trimmed(), Qt::MatchFixedString) >= 0
                        && !FileComboBox->currentText().trimmed().isEmpty();
    JoinBox->setEnabled(listed);
    // Clears the tick too, so it does not reappear when a listed name is typed later.
    if (!listed)
        JoinBox->setChecked(false);
}

// Empty when there is no folder or WinPath::IsSafeComponent turns the name down; OkButtonClick
// relies on this to keep the dialog open.
QString TSaveSelectionFileName::FileName() const
{
    const QString part = FilePartOf(FileComboBox->currentText());
    if (DataPath.isEmpty() || !WinPath::IsSafeComponent(part))
        return {};
    return DataPath + part + SelectionExtension;
}

bool TSaveSelectionFileName::Join() const
{
    return JoinBox->isEnabled() && JoinBox->isChecked();
}

void TSaveSelectionFileName::OkButtonClick()
{
    if (FileComboBox->currentText().trimmed().isEmpty() || FileName().isEmpty()) {
        RefuseField(FileComboBox, Translate(QStringLiteral("Enter or choose a file name.")));
        return;
    }
    accept();
}

QString TSaveSelectionFileName::Run(bool loading, bool &join, QWidget *parent)
{
    TSaveSelectionFileName dialog(loading, parent);
    // Reset before the dialog is shown, so a cancel leaves false whatever the caller passed in.
    join = false;
    if (dialog.exec() != Accepted)
        return {};
    join = dialog.Join();
    return dialog.FileName();
}

QString TSaveSelectionFileName::GetSaveSelectionFileName(bool &join, QWidget *parent)
{
    return Run(false, join, parent);
}

QString TSaveSelectionFileName::GetLoadSelectionFileName(bool &join, QWidget *parent)
{
    return Run(true, join, parent);
}
