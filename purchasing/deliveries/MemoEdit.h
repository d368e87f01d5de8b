#pragma once
#include "core/FormTallricDialog.h"

class QPlainTextEdit;

// "Edit text": edits a reason of several lines.
class TFrmMemoEdit : public TFormTallricDialog {
public:
    explicit TFrmMemoEdit(QWidget *owner = nullptr);

    // Shows `AReason` for editing; the edited text (lines joined by line breaks) after OK, `AReason`
    // unchanged after Cancel.
    static QString EditReasonText(const QString &AReason, QWidget *owner = nullptr);

    QPlainTextEdit *cxMemo;
};
