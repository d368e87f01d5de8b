#include "platform/script/ScriptLayer.h"

namespace ScriptLayer {
const char *Name() { return "platform_script"; }
}
