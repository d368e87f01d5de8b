#pragma once
#include <QString>

class TDravikData;

// The folder the save dialogs of exports start in: the results folder, unless it is one of the
// tills' live data folders (empty then: the dialogs start in the documents folder).
QString ExportFolder(const TDravikData &data);

// Tells the report layer what the program decides: warnings go to the program log, the preview's
// texts through the program's dictionary, dates by the program's date form and numbers without
// grouped thousands, the program's printer (AppPrinter; -1 the system's default) as the printer of
// reports, a template's own queries to the databases the data module opened, the layer's
// questions and failures to the program's message boxes; and the save and open dialogs the
// installation's folders. The data module calls it whenever its formats change (at start and with
// the language); again after the printer changes.
void SetupReportLayer(const TDravikData &data);
