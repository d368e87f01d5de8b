#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

class TDmConfigData;
class TSchemaDetail;
class TStationEx;

// The files the tills and their serving stations read instead of the configuration tables: one
// ".srv" per serving station (the devices it drives) and one "POS<n>.pos" per till (its profiles
// and where each device is served), written from the active routing schema. Each ".srv" is also
// pushed to its station when the push is on.
class TTillConfigWriter {
public:
    TTillConfigWriter(TDmConfigData &data, const QString &configPath);

    // Writes the files of the schema (0: the first selected one). False when there is none.
    bool CreateConfiguration(int schemaId);

    bool PushEnabled = true;
    int ConnectTimeoutMs = 5000;
    // A ".srv" file is a few kilobytes; anything larger is refused rather than sent.
    static constexpr qint64 MaxPushBytes = 1024 * 1024;

    // What the last run could not do: stations whose files were refused, files that failed.
    const QStringList &Problems() const { return FProblems; }

private:
    void UpdateData(const TSchemaDetail &row);
    void UpdateServers();
    void UpdateServerInfo(TStationEx &station);
    void UpdateStations();
    void UpdateStationInfo(TStationEx &station);
    void PushFile(const TStationEx &station, const QString &path);

    TDmConfigData &FData;
    QString FConfigPath;
    QStringList FProblems;
};

// The function's bit as the tills read it: the signed 32-bit 1 << ((id - 1) mod 32).
QString GetBinTask(int functionId);

// Sends a configuration file to a station: its length as a 32-bit little-endian number, then its
// bytes; nothing is read back. False with the reason when the connection or the send fails.
bool SendConfigFile(const QString &host, quint16 port, const QByteArray &bytes, int connectTimeoutMs, QString *reason);
