#include "platform/ui/UiLayer.h"

namespace UiLayer {
const char *Name() { return "platform_ui"; }
}
