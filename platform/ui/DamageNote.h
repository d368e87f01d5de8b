#pragma once
#include <QLabel>

// A short note in red where a stored picture should show but does not read: it names the picture
// or says why, so the user sees the damage where it is, not only in the log. Hidden while there
// is nothing to say.
class TDamageNote : public QLabel {
public:
    explicit TDamageNote(QWidget *parent = nullptr);

    // Shows `text`; an empty text hides the note.
    void ShowDamage(const QString &text);
};
