#pragma once
#include <QString>

// What the system configuration page shows beyond the hardware of WriteDemoTillConfig (which must
// run first): a till station template and a serial port template, and the drivers and layout files
// that the demo's assignments name, as the tills' installation has them in the configuration folder.
// Throws Exception on failure.
void WriteDemoHwConfig(const QString &configFolder);
