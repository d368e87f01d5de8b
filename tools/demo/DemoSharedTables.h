#pragma once
#include <QString>

// The tables of the data module's shared components that no other part of the demo writes: the
// payment values, suppliers, units, stock articles, user levels, till functions with their
// pictures, product barcodes and descriptions. Throws Exception on failure.
void WriteDemoSharedTables(const QString &dataFolder);
