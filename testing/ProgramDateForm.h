#pragma once
#include "foundation/DateTimeFormat.h"

namespace TestSupport {

// Sets the program's short date form for one test and puts the previous forms back.
class TProgramDateForm {
public:
    TProgramDateForm(const char *shortDate, QChar separator) : FSaved(ProgramFormatSettings())
    {
        TFormatSettings settings;
        settings.ShortDateFormat = QString::fromLatin1(shortDate);
        settings.DateSeparator = separator;
        settings.LongTimeFormat = QStringLiteral("hh:nn:ss");
        SetProgramFormatSettings(settings);
    }
    ~TProgramDateForm() { SetProgramFormatSettings(FSaved); }
    TProgramDateForm(const TProgramDateForm &) = delete;
    TProgramDateForm &operator=(const TProgramDateForm &) = delete;

private:
    TFormatSettings FSaved;
};

} // namespace TestSupport
