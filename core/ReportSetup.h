#pragma once

class TDravikData;

// Tells the report layer what the program decides: warnings go to the program log, the preview's
// texts through the program's dictionary, dates by the program's date form, the program's printer
// (AppPrinter; -1 the system's default) as the printer of reports, and a template's own queries
// to the databases the data module opened. The data module calls it at start; again after the
// printer changes.
void SetupReportLayer(const TDravikData &data);
