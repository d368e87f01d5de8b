#include "till-config/TillConfigFiles.h"

#include "foundation/QIni.h"
#include "foundation/logging.h"
#include "platform/os/WinPath.h"
#include "till-config/DmConfigData.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTcpSocket>
#include <QtEndian>

namespace TillConfigFilesDetail {

// Each entry once, in the order of its first appearance.
template <class T>
std::vector<T *> Distinct(const std::vector<T *> &items)
{
    std::vector<T *> result;
    QSet<const T *> seen;
    for (T *item : items)
        if (!seen.contains(item)) {
            seen.insert(item);
            result.push_back(item);
        }
    return result;
}

template <std::size_t N>
QString VocabularyText(const char *const (&names)[N], int index)
{
    return index >= 0 && index < int(N) ? QString::fromLatin1(names[index]) : QString::number(index);
}

// The assignment's device when it can serve: present and not out of order.
TFuncDevice *Serving(TDmConfigData &data, int assignmentId)
{
    TFuncDevice *assignment = data.FuncDevicesList->Find(assignmentId);
    if (!assignment)
        return nullptr;
    assignment->Device = data.DevicesList->Find(assignment->DeviceID);
    if (!assignment->Device || assignment->Device->Damage)
        return nullptr;
    return assignment;
}

TStation *ServingStation(const TFuncDevice &assignment)
{
    return assignment.Device && assignment.Device->Port ? assignment.Device->Port->Station : nullptr;
}

// Writes the lines into `path` from an empty file; raises EQIniException when it cannot be saved.
void WriteIniFile(const QString &path, const std::function<void(TQIniFile &)> &fill)
{
    TQIniFile ini(path, true);
    ini.Clear();
    fill(ini);
    ini.UpdateFile();
}

} // namespace TillConfigFilesDetail

using namespace TillConfigFilesDetail;

QString GetBinTask(int functionId)
{
    return QString::number(qint32(quint32(1) << (quint32(functionId - 1) & 31u)));
}

TTillConfigWriter::TTillConfigWriter(TDmConfigData &data, const QString &configPath)
    : FData(data), FConfigPath(configPath)
{
}

bool TTillConfigWriter::CreateConfiguration(int schemaId)
{
    FProblems.clear();
    if (schemaId == 0)
        for (int i = 0; i < FData.SchemasList->Count(); ++i)
            if ((*FData.SchemasList)[i]->Selected) {
                schemaId = (*FData.SchemasList)[i]->ID();
                break;
            }
    if (schemaId == 0)
        return false;
    TStationsList &stations = *FData.StationsList;
    for (int i = 0; i < stations.Count(); ++i) {
        stations[i]->ServerList.clear();
        stations[i]->ProfileList.clear();
    }
    const TSchemaDetailList &rows = *FData.SchemaDetailList;
    for (int i = 0; i < rows.Count(); ++i)
        if (const TSchemaDetail *row = rows[i]; !row->Deleted && row->SchemaID == schemaId)
            UpdateData(*row);
    UpdateServers();
    UpdateStations();
    return true;
}

void TTillConfigWriter::UpdateData(const TSchemaDetail &row)
{
    TStationEx *till = FData.StationsList->Find(row.StationID);
    if (!till)
        return;
    if (row.IsProfile()) {
        till->GetProfile(row.ID())->Name = row.Name();
        return;
    }
    TFuncDevice *candidate = Serving(FData, row.DeviceID);
    if (!candidate && row.AltDeviceID != 0)
        candidate = Serving(FData, row.AltDeviceID);
    if (!candidate)
        return;
    candidate->Task = FData.FunctionsList->Find(candidate->TaskID);
    TDevice &device = *candidate->Device;
    device.Port = FData.PortsList->Find(device.PortID);
    if (!device.Port)
        return;
    device.Port->Station = FData.StationsList->Find(device.Port->StationID);
    auto *server = static_cast<TStationEx *>(device.Port->Station);
    if (!server)
        return;
    till->GetProfile(row.ProfileID)->Devices.push_back(candidate);
    server->ServerList.push_back(candidate);
}

void TTillConfigWriter::UpdateServers()
{
    TStationsList &stations = *FData.StationsList;
    // A station's file is named after it: the name must be one safe file name, and no two serving
    // stations may name one file (the folder is shared with Windows, which ignores letter case).
    QHash<QString, QStringList> byFileName;
    for (int i = 0; i < stations.Count(); ++i)
        if (!stations[i]->ServerList.empty())
            byFileName[stations[i]->Name().toLower()].append(stations[i]->Name());
    QSet<QString> reported;
    for (int i = 0; i < stations.Count(); ++i) {
        TStationEx &station = *stations[i];
        if (station.ServerList.empty())
            continue;
        const QString fileName = station.Name() + QStringLiteral(".srv");
        if (!WinPath::IsSafeComponent(station.Name()) || !WinPath::IsSafeComponent(fileName)) {
            FProblems.append(QStringLiteral("The station name \"%1\" is no valid file name: its configuration file was not written.")
                                 .arg(station.Name()));
            continue;
        }
        const QStringList &sharing = byFileName.value(station.Name().toLower());
        if (sharing.size() > 1) {
            if (!reported.contains(station.Name().toLower()))
                FProblems.append(QStringLiteral("The stations %1 give one configuration file \"%2\": it was not written.")
                                 .arg(sharing.join(QStringLiteral(", ")), fileName));
            reported.insert(station.Name().toLower());
            continue;
        }
        UpdateServerInfo(station);
    }
}

void TTillConfigWriter::UpdateServerInfo(TStationEx &station)
{
    const QString path = QDir(FConfigPath).filePath(station.Name() + QStringLiteral(".srv"));
    const std::vector<TFuncDevice *> assignments = Distinct(station.ServerList);
    std::vector<TPort *> ports;
    for (TFuncDevice *assignment : assignments)
        ports.push_back(assignment->Device->Port);
    ports = Distinct(ports);
    try {
        WriteIniFile(path, [&](TQIniFile &ini) {
            ini.WriteString(QStringLiteral("Settings"), QStringLiteral("IP_Port"), QString::number(station.IPPort));
            for (std::size_t n = 1; n <= assignments.size(); ++n)
                ini.WriteString(QStringLiteral("Devices"), QString::number(n), QStringLiteral("Device") + QString::number(n));
            for (std::size_t n = 1; n <= assignments.size(); ++n) {
                const TFuncDevice &assignment = *assignments[n - 1];
                const QString section = QStringLiteral("Device") + QString::number(n);
                ini.WriteString(section, QStringLiteral("ID"), QString::number(assignment.ID()));
                ini.WriteString(section, QStringLiteral("Driver"), assignment.Driver);
                ini.WriteString(section, QStringLiteral("Layout"), assignment.Form);
                ini.WriteString(section, QStringLiteral("Port"), assignment.Device->Port->Name());
                ini.WriteString(section, QStringLiteral("Task"), GetBinTask(assignment.TaskID));
                ini.WriteString(section, QStringLiteral("Include"),
                                QString::number(assignment.Task ? assignment.Task->Include : 0u));
                ini.WriteString(section, QStringLiteral("DeviceName"), assignment.Device->Name());
            }
            for (const TPort *port : ports) {
                const QString section = port->Name();
                ini.WriteString(section, QStringLiteral("PortType"), QString::number(port->PortType));
                if (port->PortType == ptCom) {
                    ini.WriteString(section, QStringLiteral("BaudRate"), QString::number(port->BaudRate));
                    ini.WriteString(section, QStringLiteral("DataBits"), QString::number(port->DataBits));
                    ini.WriteString(section, QStringLiteral("Parity"), VocabularyText(ParityType, port->Parity));
                    ini.WriteString(section, QStringLiteral("StopBits"), VocabularyText(StopType, port->Stopbits));
                    ini.WriteString(section, QStringLiteral("FlowControl"), VocabularyText(FlowType, port->FlowControl));
                } else {
                    ini.WriteString(section, QStringLiteral("Params"), port->Params);
                }
            }
        });
    } catch (const Exception &error) {
        FProblems.append(CanNotText(QStringLiteral("write ") + path, error.Message()));
        Logger()->Log(FProblems.last(), ltError);
        return;
    }
    if (PushEnabled)
        PushFile(station, path);
}

void TTillConfigWriter::PushFile(const TStationEx &station, const QString &path)
{
    const auto failed = [&](const QString &reason) {
        Logger()->Log(QStringLiteral("The configuration was not sent to station %1 (%2:%3): %4")
                          .arg(station.Name(), station.IP, QString::number(quint16(station.IPPort)), reason),
                      ltWarning);
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        failed(file.errorString());
        return;
    }
    if (file.size() > MaxPushBytes) {
        failed(QStringLiteral("the file has %1 bytes, more than %2").arg(file.size()).arg(MaxPushBytes));
        return;
    }
    const QByteArray bytes = file.readAll();
    QString reason;
    if (!SendConfigFile(station.IP, quint16(station.IPPort), bytes, ConnectTimeoutMs, &reason))
        failed(reason);
}

void TTillConfigWriter::UpdateStations()
{
    TStationsList &stations = *FData.StationsList;
    for (int i = 0; i < stations.Count(); ++i)
        UpdateStationInfo(*stations[i]);
}

void TTillConfigWriter::UpdateStationInfo(TStationEx &station)
{
    if (station.StationID == 0)
        return;
    const QString fileName = QStringLiteral("POS") + QString::number(station.StationID) + QStringLiteral(".pos");
    const QString path = QDir(FConfigPath).filePath(fileName);
    if (station.Deleted || station.ProfileList.empty()) {
        // A deleted till, or one without profiles, keeps no file.
        const QString existing = WinPath::FindNoCase(FConfigPath, fileName);
        if (QFile::exists(existing) && !QFile::remove(existing)) {
            FProblems.append(QStringLiteral("Can not delete %1.").arg(existing));
            Logger()->Log(FProblems.last(), ltError);
        }
        return;
    }
    try {
        WriteIniFile(path, [&](TQIniFile &ini) {
            for (std::size_t v = 0; v < station.ProfileList.size(); ++v)
                ini.WriteString(QStringLiteral("Profiles"), QString::number(v), station.ProfileList[v]->Name);
            for (std::size_t v = 0; v < station.ProfileList.size(); ++v) {
                const std::vector<TFuncDevice *> devices = Distinct(station.ProfileList[v]->Devices);
                for (std::size_t n = 1; n <= devices.size(); ++n) {
                    const TFuncDevice &assignment = *devices[n - 1];
                    const TStation &server = *ServingStation(assignment);
                    const QString section = QStringLiteral("Device%1.%2").arg(v).arg(n);
                    ini.WriteString(section, QStringLiteral("StationID"), QString::number(server.ID()));
                    ini.WriteString(section, QStringLiteral("StationName"), server.Name());
                    ini.WriteString(section, QStringLiteral("StationAddress"), server.IP);
                    ini.WriteString(section, QStringLiteral("Port"), QString::number(server.IPPort));
                    ini.WriteString(section, QStringLiteral("DeviceID"), QString::number(assignment.ID()));
                    ini.WriteString(section, QStringLiteral("DeviceName"), assignment.Name());
                    ini.WriteString(section, QStringLiteral("Task"), GetBinTask(assignment.TaskID));
                    ini.WriteString(section, QStringLiteral("TaskType"),
                                    QString::number(assignment.Task ? assignment.Task->FuncType : -1));
                }
            }
        });
    } catch (const Exception &error) {
        FProblems.append(CanNotText(QStringLiteral("write ") + path, error.Message()));
        Logger()->Log(FProblems.last(), ltError);
    }
}

bool SendConfigFile(const QString &host, quint16 port, const QByteArray &bytes, int connectTimeoutMs, QString *reason)
{
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(connectTimeoutMs)) {
        if (reason)
            *reason = socket.errorString();
        return false;
    }
    QByteArray packet(4, '\0');
    qToLittleEndian<quint32>(quint32(bytes.size()), packet.data());
    packet += bytes;
    bool sent = socket.write(packet) == packet.size();
    while (sent && socket.bytesToWrite() > 0)
        sent = socket.waitForBytesWritten(connectTimeoutMs);
    if (!sent && reason)
        *reason = socket.errorString();
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(connectTimeoutMs);
    return sent;
}
