#pragma once
#include <QString>

// The tills' touch keyboards: a navigation template with function keys, the shop's and the
// bistro's keyboards (the keyboards their stations start on) with key pictures and the dishes'
// own pictures, a macro key, a key behind a password, a bar keyboard filled from its product
// group and a menu-of-the-day keyboard. Made anew; throws on failure.
void WriteDemoKeyboards(const QString &dataFolder);
