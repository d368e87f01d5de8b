#pragma once
#include <QString>

// The validity tables of every kind (the station and concept sets of records), each with the
// index "ID": the suppliers' in the stock folder, the clients' in the clients folder, the others in
// the data folder. The bistro's products (groups from 100) are valid on the bistro till only.
// Made anew; throws on failure.
void WriteDemoValidityTables(const QString &dataFolder, const QString &stockFolder, const QString &clientsFolder);
