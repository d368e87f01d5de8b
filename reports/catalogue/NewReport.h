#pragma once
#include "core/FormTallricDialog.h"

#include <QSet>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;

// The report kinds a REPORTS "ExcludeReports" text keeps out of the new-report dialog: words
// separated by "," or ";", each a whole number n above 0 standing for kind n-1; other words are
// ignored.
QSet<int> ExcludedReportKinds(const QString &text);

// "New report": a report's title and kind. The kinds offered are those the installation does not
// exclude, in kind order.
class TNewSubrepDlg : public TFormTallricDialog {
public:
    // `excludeReports` is the ExcludeReports text; by default the installation's.
    explicit TNewSubrepDlg(QWidget *owner = nullptr, const QString *excludeReports = nullptr);

    // Selects the entry of `kind` (none when that kind is not offered) and fixes the choice.
    void FixKind(int kind);
    // The kind of the selected entry; -1 for none.
    int SelectedKind() const;

    QLineEdit *TitleEdit = nullptr;
    QComboBox *TypeComboBox = nullptr;
    QPushButton *OKButton = nullptr;
    QPushButton *CancelButton = nullptr;

private:
    void TryAccept();
};

// Asks for a report's title and kind. A `typeID` of -1 asks for a new report's kind; 0 or more
// shows that kind and keeps it. True on OK, with both given back.
bool EditReportItem(QString &title, int &typeID, QWidget *owner = nullptr);
