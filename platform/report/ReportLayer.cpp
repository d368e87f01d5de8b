#include "platform/report/ReportLayer.h"

namespace ReportLayer {
const char *Name() { return "platform_report"; }
}
