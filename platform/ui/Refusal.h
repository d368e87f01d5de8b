#pragma once
#include <QString>

class QWidget;

// A dialog that refuses OK says why: the field that stops OK is brought into view (its tab page
// forward) and takes the focus, the dialog's message line (made on first use, above its buttons)
// shows `reason`, and the computer beeps when `beep` is set. The dialog stays open.
void RefuseField(QWidget *field, const QString &reason, bool beep = true);

// What the message line of the window holding `widget` says; empty before any refusal.
QString RefusalText(const QWidget *widget);

// The caption the dialog shows before `field` (its form row's label or the label it is the buddy
// of), without accelerator marks and the closing colon; empty when it has none.
QString FieldCaption(const QWidget *field);
