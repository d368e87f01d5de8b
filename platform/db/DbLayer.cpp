#include "platform/db/DbLayer.h"

namespace DbLayer {
const char *Name() { return "platform_db"; }
}
