#pragma once
#include <QString>

// The demo's till functions: FUNC3.DBF with the tills' internal functions (numbers not in use
// left empty), ExtFunc.dbf with two external functions, and key looks in FUNCIMG.DBF for some
// functions and payment methods (captions, colours, pictures of the key-image library's function
// group), one internal function's look marked deleted. Throws Exception on failure.
void WriteDemoFunctions(const QString &dataFolder);
