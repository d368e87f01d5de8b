#pragma once
#include <QString>

class QPlainTextEdit;

// A stored multi-line text (a memo another program may have written with "\r\n" line ends) shown
// in a plain-text edit, which knows only "\n": the text to store for what the edit shows. A text
// the user did not change is the stored one, byte for byte, so that an untouched editor writes
// nothing; a changed text keeps the stored text's line ends ("\r\n" where it had them).
QString MemoTextToStore(const QString &stored, const QString &shown);
QString MemoTextToStore(const QString &stored, const QPlainTextEdit &edit);
