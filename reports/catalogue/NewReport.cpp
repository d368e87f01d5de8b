/*
 * Asks for a report's title and kind and hands both back only when they are complete.
 * EditReportItem runs the dialog: it fills in the title, fixes the kind for an existing report,
 * and copies the results out after OK. The list of kinds is built once, in the constructor,
 * leaving out those the exclusion text names.
 */
#include "reports/catalogue/NewReport.h"

#include "foundation/LanguageManager.h"
#include "reports/catalogue/ReportClasses.h"
#include "reports/framework/DimensionHeader.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

QSet<int> ExcludedReportKinds(const QString &text)
{
    QSet<int> kinds;
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (const QString &word : text.split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        // The text counts kinds from 1 and the program from 0: "1, 3;x;0" gives {0, 2}, as "x" is
        // no number and 0 is out of range. Repeated numbers fall together in the set.
        const int number = word.trimmed().toInt(&ok);
        if (ok && number > 0)
            kinds.insert(number - 1);
    }
    return kinds;
}

TNewSubrepDlg::TNewSubrepDlg(QWidget *owner, const QString *excludeReports) : TFormTallricDialog(owner)
{
    setWindowTitle(Translate(QStringLiteral("New report")));
    auto *form = new QFormLayout;
    form->addRow(Translate(QStringLiteral("Report title:")), TitleEdit = new QLineEdit);
    form->addRow(Translate(QStringLiteral("Report type:")), TypeComboBox = new QComboBox);
    TitleEdit->setMaxLength(60);
    const QSet<int> excluded =
        ExcludedReportKinds(excludeReports ? *excludeReports : ReportsTitleTemplate(QStringLiteral("ExcludeReports")));
    // The kind is stored as the entry's data because exclusions shift the positions: with kind 0
    // left out, kind 1 stands at position 0.
    for (int kind = 0; kind < TallricReportClasses::KindCount; ++kind)
        if (!excluded.contains(kind))
            TypeComboBox->addItem(Translate(TallricReportClasses::TypeName(kind)), kind);
    // Nothing is chosen beforehand, so the user has to pick a kind; SelectedKind gives -1 until
    // then.
    TypeComboBox->setCurrentIndex(-1);
    auto *buttons = new QDialogButtonBox;
    OKButton = buttons->addButton(Translate(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    CancelButton = buttons->addButton(Translate(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    connect(OKButton, &QPushButton::clicked, this, &TNewSubrepDlg::TryAccept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addWidget(buttons);
}

void TNewSubrepDlg::FixKind(int kind)
{
    TypeComboBox->setCurrentIndex(TypeComboBox->findData(kind));
    TypeComboBox->setEnabled(false);
}

int TNewSubrepDlg::SelectedKind() const
{
    const QVariant kind = TypeComboBox->currentData();
    return kind.isValid() ? kind.toInt() : -1;
}

// The dialog closes with OK only through here. The title is checked first, so with both fields
// missing the user is sent to the title.
void TNewSubrepDlg::TryAccept()
{
    if (TitleEdit->text().trimmed().isEmpty()) {
        RefuseField(TitleEdit, Translate(QStringLiteral("Enter a title for the report.")));
        return;
    }
    if (SelectedKind() < 0) {
        RefuseField(TypeComboBox, Translate(QStringLiteral("Choose the kind of report.")));
        return;
    }
    accept();
}

bool EditReportItem(QString &title, int &typeID, QWidget *owner)
{
    TNewSubrepDlg dialog(owner);
    dialog.TitleEdit->setText(title);
    if (typeID >= 0)
        dialog.FixKind(typeID);
    // Leaving without OK returns before either reference is written, so the caller's values stay
    // as they were.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    title = dialog.TitleEdit->text().trimmed();
    typeID = dialog.SelectedKind();
    return true;
}
