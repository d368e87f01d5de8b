#pragma once
#include <QString>

// The stations the demo's identifiers are valid on (CARDS.DBF N_VALID, a whole-number mask), which
// the printed user list names. After the identifiers.
void WriteDemoUserList(const QString &dataFolder);
