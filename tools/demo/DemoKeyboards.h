#pragma once
#include <QString>

// The tills' touch keyboards: a navigation template, the shop's and the bistro's keyboards (the
// keyboards their stations start on), a macro key, a key behind a password and a bar keyboard
// filled from its product group. Made anew; throws on failure.
void WriteDemoKeyboards(const QString &dataFolder);
