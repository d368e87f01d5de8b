#pragma once

// Tables, databases, sessions, queries and batch moves over dBASE and Paradox files.
namespace DbLayer {
const char *Name();
}
