#pragma once

// Report templates, preview, printing and exports.
namespace ReportLayer {
const char *Name();
}
