#pragma once
#include "platform/os/WinPath.h"
#include "till-config/ConfigPush.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class TDmConfigData;
class TSchemaDetail;
class TStationEx;

// The files the tills and their serving stations read instead of the configuration tables: one
// ".srv" per serving station (the devices it drives) and one "POS<n>.pos" per till (its profiles
// and where each device is served), written from the active routing schema. All files of a run
// are written aside first and then put in place together (see FinishConfigGeneration), so that the
// tills never stay on a mix of two runs. Each ".srv" is then to be pushed to its station when the
// push is on: PushTargets, for TConfigPush.
class TTillConfigWriter {
public:
    TTillConfigWriter(TDmConfigData &data, const QString &configPath);

    // Writes the files of the schema (0: the first selected one). False when there is none.
    bool CreateConfiguration(int schemaId);

    bool PushEnabled = true;
    // A ".srv" file is a few kilobytes; anything larger is refused rather than sent.
    static constexpr qint64 MaxPushBytes = 1024 * 1024;

    // What the last run could not do: stations whose files were refused, files that failed.
    const QStringList &Problems() const { return FProblems; }
    // The ".srv" files of the last run that are to be sent, in station order.
    const std::vector<TConfigPushTarget> &PushTargets() const { return FPushTargets; }

private:
    void UpdateData(const TSchemaDetail &row);
    void UpdateServers();
    void UpdateServerInfo(TStationEx &station);
    void UpdateStations();
    void UpdateStationInfo(TStationEx &station);
    void AddPushTarget(const TStationEx &station, const QString &stagedPath);
    QString Staged(const QString &fileName);
    QString ExistingName(const QString &fileName) const;

    TDmConfigData &FData;
    QString FConfigPath;
    QStringList FProblems;
    std::vector<TConfigPushTarget> FPushTargets;
    // File names of the run: written aside, to be put in place; to be removed.
    QStringList FWritten;
    QStringList FRemoved;
    // The configuration folder as listed at the start of a run: a run writes beside it, in its
    // staging folder, until the end, so each file's name is found without listing it again.
    std::optional<WinPath::TNoCaseFolder> FConfigFolder;
};

// Puts the files of a run that was stopped after its files were all written (the program was
// killed while putting them in place) where they belong, and drops the files of a run stopped
// before that. Every run does it first; the program also does it when it starts.
void FinishConfigGeneration(const QString &configPath);

// The function's bit as the tills read it: the signed 32-bit 1 << ((id - 1) mod 32).
QString GetBinTask(int functionId);
