#pragma once
#include <QString>

// The seven promotion rule tables of the retail folder: the rule types and operators with their
// sentence templates in English (1) and Dutch (2), an exclude list, and four rule sets for the
// demo's promotions, written through the program's rule saver (new IDs from the counters in
// `keyGenFolder`). Throws on failure.
void WriteDemoPromotionRules(const QString &retailFolder, const QString &keyGenFolder);
