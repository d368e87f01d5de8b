#pragma once
#include <QString>

// A letter, an e-mail and a text-message template in the mailing template folders, their texts in
// the installation's code page with the clients' placeholders ("Param_FirstName" ...).
void WriteDemoMailingTemplates(const QString &letterFolder, const QString &emailFolder, const QString &smsFolder);
