#pragma once
#include <QString>

// The demo installation in `folder` for a case that reads it: a copy of the installation CTest
// writes once before the demo cases (TALLRIC_SHARED_DEMO), else written there anew. A copy takes a
// fraction of a second where writing takes seconds; the case may change its copy as it likes.
void CopyDemoInstallation(const QString &folder);
