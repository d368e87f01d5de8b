#pragma once
#include "platform/db/Session.h"
#include "platform/db/tests/DbTestUtil.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <vector>

// The folders of a client editor test inside its temporary folder, reached by the database names
// the editor's data modules use (KMData, LOGDATA, DRAVIK, RETAIL), with an empty PAYMENTS.DBF.
struct TClientEditorFolders {
    explicit TClientEditorFolders(const QTemporaryDir &dir)
        : Clients(dir.filePath("clients")), Log(dir.filePath("log")), Main(dir.filePath("data"))
    {
        for (const QString &folder : {Clients, Log, Main})
            QDir().mkpath(folder);
        TFieldDefs payments;
        payments.Add("ID", ftInteger);
        payments.Add("C_ABBREV", ftString, 8);
        payments.Add("L_DELETED", ftBoolean);
        DbTest::CreateTable(Main, "PAYMENTS.DBF", payments);
        for (auto [name, folder] : {std::pair{"KMData", Clients}, std::pair{"LOGDATA", Log}, std::pair{"DRAVIK", Main},
                                    std::pair{"RETAIL", Main}}) {
            auto &database = Databases.emplace_back(std::make_unique<TDatabase>());
            database->SetDatabaseName(name);
            database->SetParam("PATH", folder);
            database->Open();
        }
    }

    QString Clients, Log, Main;
    std::vector<std::unique_ptr<TDatabase>> Databases;
};
