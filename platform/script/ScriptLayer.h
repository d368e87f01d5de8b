#pragma once

// The sandboxed interpreter of report scripts.
namespace ScriptLayer {
const char *Name();
}
