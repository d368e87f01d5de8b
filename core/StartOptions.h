#pragma once
#include "core/CheckAlone.h"

#include <QString>
#include <QStringList>
#include <optional>

// What the command line asks of the start, read once when the program begins and handed to the
// parts that start it: the run mode, the single-instance check, the data module and the main
// window (which reads its own switches from `Arguments`).
struct TStartOptions {
    QStringList Arguments;          // the command line as given, the program first
    bool BarExport = false;         // exactly one parameter, "GetOutlookBar"
    bool HistoryOrder = false;      // "MakeHistoryOrder" anywhere in the command line (letter case counts)
    TAloneMode Alone = crNone;      // switch Alone
    std::optional<int> StationID;   // switch ID, when it is given with a number
    QString IniPath;                // switch PATH as a local folder ending in '/'; empty when not given
    bool Training = false;          // switch Training
    bool ReportRun = false;         // switch PRINTREPORT or PRINTGROUP: a report printed or previewed, no window
    QString AloneID = QStringLiteral("Tallric alone");   // the name of the single-instance lock

    static TStartOptions Parse(const QStringList &arguments);
};
