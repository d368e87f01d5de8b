#pragma once
#include <QDialog>

// The delete confirmation: a warning picture, the message, "Yes" and "No" ("No" has the focus).
class TDeleteDlg : public QDialog {
public:
    // An empty message keeps the standard one.
    explicit TDeleteDlg(const QString &message = {}, QWidget *parent = nullptr);
    static QString StandardMessage();
};

// The common delete confirmation of the pages; true when the user chose "Yes". An empty `msg`
// keeps the standard "Deleting record cannot be undone." / "Are you sure you want to delete?".
bool CanDelete(const QString &msg = {});
// A warning box with "Yes" and "No"; true for "Yes".
bool ConfirmWarningDlg(const QString &dlgMessage);
