#pragma once
#include <QString>

// Writes a complete demo installation of a small shop and restaurant into `folder`: Sales.ini,
// the data folders and the tables and journals of every subsystem. Throws Exception on failure.
void WriteDemoInstallation(const QString &folder);

// Writes the shipped report templates into `formsFolder`, keeping every template the installation
// has of its own.
void WriteDemoForms(const QString &formsFolder);
