#pragma once
#include <QString>

// What the client editor's tabs show for the demo's clients, written over WriteDemoClients'
// tables: photos and identity-document pictures of the first persons, their additional values,
// the companies' delivery addresses and their document accounts (rtClientAccounts.DBF of the
// retail folder). Throws Exception on failure.
void WriteDemoClientDetails(const QString &clientsFolder, const QString &retailFolder);
