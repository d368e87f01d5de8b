#pragma once
#include <QHash>
#include <QString>

// The program's own dictionary: the English texts of its text keys, the words the code hands to
// Translate that are not English themselves ("Products_Article"). Translation falls back to them
// wherever the installation's dictionary has nothing in the current language, so that a key never
// reaches the screen; an installation's dictionary may still translate a key like any other text.
const QHash<QString, QString> &ProgramTexts();

// The English text of `text` when it is a text key; `text` itself otherwise.
QString ProgramText(const QString &text);
