/*
 * Turns one schema of the loaded configuration data into ini files: a .srv file for a station that
 * serves devices and a POS<number>.pos file for a till with profiles. CreateConfiguration first
 * spreads the schema's rows over the stations' ServerList and ProfileList, and the two update
 * passes then write from those lists. Files go to a staging folder and replace the old ones only
 * after a stored list names them. FinishStaged works through that list, both at the end of a
 * normal run and when an interrupted one is picked up by FinishConfigGeneration. Both entry points
 * hold the folder lock around it.
 */
#include "till-config/TillConfigFiles.h"

#include "foundation/QIni.h"
#include "foundation/logging.h"
#include "platform/db/PosixFile.h"
#include "platform/os/WinPath.h"
#include "till-config/DmConfigData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace TillConfigFilesDetail {

// Each entry once, in the order of its first appearance.
template <class T>
std::vector<T *> Distinct(const std::vector<T *> &items)
{
    // Compares pointers, not IDs: A, B, A gives A, B. The kept order matters to the writers,
    // because the position in the result becomes the device number in the ini file.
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
    // An index outside the vocabulary is written as its number, so a stored value without a name
    // still shows up in the file: with three names, 1 gives the second name, 5 gives "5" and -1
    // gives "-1".
    return index >= 0 && index < int(N) ? QString::fromLatin1(names[index]) : QString::number(index);
}

// The assignment's device when it can serve: present and not out of order.
TFuncDevice *Serving(TDmConfigData &data, int assignmentId)
{
    TFuncDevice *assignment = data.FuncDevicesList->Find(assignmentId);
    if (!assignment)
        return nullptr;
    // A side effect the callers rely on: the assignment keeps this link, and the writers later
    // read Device from it. The link is set even when the device is damaged and the answer is null.
    assignment->Device = data.DevicesList->Find(assignment->DeviceID);
    if (!assignment->Device || assignment->Device->Damage)
        return nullptr;
    return assignment;
}

TStation *ServingStation(const TFuncDevice &assignment)
{
    // Null as soon as one link of the chain device, port, station is missing. UpdateData sets
    // these links before it puts an assignment into a profile, so UpdateStationInfo can use the
    // result without a check.
    return assignment.Device && assignment.Device->Port ? assignment.Device->Port->Station : nullptr;
}

// Writes the lines into `path` from an empty file; raises EQIniException when it cannot be saved.
// Every change of the configuration folder counts as a write of the table layer does (see
// FileWrites), so that a test can end a run before any one of them.
void WriteIniFile(const QString &path, const std::function<void(TQIniFile &)> &fill)
{
    TQIniFile ini(path, true);
    // Two stations with the same till number write the same path in one run; clearing keeps the
    // keys of the first out of the file of the second.
    ini.Clear();
    fill(ini);
    FileWrites::Count();
    ini.UpdateFile();
}

// The files of a run are written into this folder of the configuration folder; once all are there,
// the list of what to put in place is stored beside them, and from then on the run counts as done:
// if the program dies while putting the files in place, the next run (or the next start) finishes.
const QString StagingFolder = QStringLiteral(".tillconfig-new");
// The list holds one line per file, a mark and then the bare name, such as "put POS3.pos" or
// "remove POS4.pos". It lies in the same folder as the staged files, whose names end in .srv or
// .pos, so the names do not collide.
const QString ManifestName = QStringLiteral("put-in-place");
const QString PutMark = QStringLiteral("put ");
const QString RemoveMark = QStringLiteral("remove ");

QString FileError()
{
    // Reads errno, so it must be asked right after the call that failed, before another call can
    // overwrite it.
    return QString::fromLocal8Bit(std::strerror(errno));
}

void SyncFolder(const QString &folder)
{
    // Renames and deletions are entries of the folder, so the folder itself has to be synced for
    // them to outlast a power loss. This is best effort: a folder that cannot be opened is passed
    // over and no error is reported.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Keeps two copies of the program from writing the files at once: an exclusive lock on the folder.
class TFolderLock {
public:
    // The lock lasts as long as this descriptor stays open, so the object must live through the
    // whole work on the folder. The system drops it when the process ends, and a crash leaves no
    // stale lock behind. LOCK_NB makes a held lock show as Busy instead of waiting.
    explicit TFolderLock(const QString &folder)
        : FFd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        // A file system without these locks leaves the folder unguarded, as before.
        FBusy = FFd >= 0 && ::flock(FFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    }
    ~TFolderLock()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    // A copy would close the same descriptor a second time, and the first close would already give
    // up the lock.
    TFolderLock(const TFolderLock &) = delete;
    TFolderLock &operator=(const TFolderLock &) = delete;
    bool Busy() const { return FBusy; }

private:
    // -1 when the folder could not be opened; Busy is then false and there is nothing to close.
    int FFd;
    bool FBusy = false;
};

// Under the folder lock. Finishes a run whose list of files is stored; drops one whose is not.
// False with the reason when a file could not be put in place (the run stays to be finished).
bool FinishStaged(const QString &configPath, QString *reason)
{
    const QDir config(configPath);
    const QDir staging(config.filePath(StagingFolder));
    if (!staging.exists())
        return true;
    QFile manifest(staging.filePath(ManifestName));
    // The list is stored through QSaveFile, which makes it appear under its name only on commit.
    // If it can be opened here, it is therefore complete, and so are the files written before it.
    if (manifest.open(QIODevice::ReadOnly)) {
        const QStringList lines = QString::fromUtf8(manifest.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        manifest.close();
        bool whole = true;
        for (const QString &line : lines) {
            // Both marks end in a space, so the rest of the line is the name: "put POS3.pos" gives
            // put and "POS3.pos". A line with neither mark, or with a name the component check
            // refuses, is logged and skipped without making the run count as failed.
            const bool put = line.startsWith(PutMark);
            const QString name = line.mid((put ? PutMark : RemoveMark).size());
            if ((!put && !line.startsWith(RemoveMark)) || !WinPath::IsSafeComponent(name)) {
                Logger()->Log(QStringLiteral("%1 holds a line that is no file to put in place: \"%2\"").arg(manifest.fileName(), line),
                              ltError);
                continue;
            }
            const QString target = config.filePath(name);
            if (put) {
                const QString source = staging.filePath(name);
                if (!QFile::exists(source))
                    continue;   // put in place before the program stopped
                // The rename brings in a new file with its own permissions, so those of the file
                // being replaced are copied over first.
                if (QFile::exists(target))
                    QFile::setPermissions(source, QFile::permissions(target));
                FileWrites::Count();
                // Both paths lie under the configuration folder, and rename replaces the target in
                // one step: a reader sees the old file or the new one, not a half-written one.
                if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0) {
                    *reason = CanNotText(QStringLiteral("put %1 in place").arg(target), FileError());
                    // The remaining lines are still worked through, so the reason told is that of
                    // the last failure. A later pass skips what was already moved, since its
                    // source is gone.
                    whole = false;
                }
            } else {
                FileWrites::Count();
                // A file that is already gone counts as deleted; otherwise a list worked through
                // for the second time would fail here.
                if (::unlink(QFile::encodeName(target).constData()) != 0 && errno != ENOENT) {
                    *reason = CanNotText(QStringLiteral("delete %1").arg(target), FileError());
                    whole = false;
                }
            }
        }
        // Must come before the staging folder is removed: if the list vanished from the disk
        // before the renames reached it, a power loss could leave a mix of old and new files that
        // nothing would finish.
        SyncFolder(configPath);
        // Leaving here keeps the staging folder with its list, which is what lets a later call try
        // the failed lines again.
        if (!whole)
            return false;
    } else if (!staging.entryList(QDir::Files | QDir::Hidden).isEmpty()) {
        Logger()->Log(QStringLiteral("The configuration files of a run that did not finish writing them were dropped from %1.")
                          .arg(staging.path()),
                      ltWarning);
    }
    FileWrites::Count();
    QDir(staging).removeRecursively();
    return true;
}

} // namespace TillConfigFilesDetail

using namespace TillConfigFilesDetail;

QString GetBinTask(int functionId)
{
    // The bit functionId - 1 as a signed 32-bit number: 1 gives "1", 3 gives "4", 32 gives
    // "-2147483648". The mask keeps the shift within 0 to 31, so 33 wraps round to "1" and 0 lands
    // on bit 31. The shift is done unsigned because a signed one could overflow.
    return QString::number(qint32(quint32(1) << (quint32(functionId - 1) & 31u)));
}

TTillConfigWriter::TTillConfigWriter(TDmConfigData &data, const QString &configPath)
    : FData(data), FConfigPath(configPath)
{
}

void FinishConfigGeneration(const QString &configPath)
{
    // An empty path would make QDir mean the current directory. The look for the staging folder
    // comes before the lock, so the usual start with nothing left over ends here.
    if (configPath.isEmpty() || !QDir(QDir(configPath).filePath(StagingFolder)).exists())
        return;
    TFolderLock lock(configPath);
    if (lock.Busy())
        return;   // the copy that holds it finishes its own run
    QString reason;
    if (!FinishStaged(configPath, &reason))
        Logger()->Log(reason, ltError);
    else
        Logger()->Log(QStringLiteral("The configuration files of an unfinished run were put in place in %1.").arg(configPath), ltWarning);
}

bool TTillConfigWriter::CreateConfiguration(int schemaId)
{
    // The results of the previous run are dropped first, so they are empty too when no schema is
    // found.
    FProblems.clear();
    FPushTargets.clear();
    FWritten.clear();
    FRemoved.clear();
    // Schema 0 stands for the first selected one in list order. Only when there is none does the
    // method answer false; later failures answer true and are told through FProblems.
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
        // UpdateData only appends to these lists, so without the clearing a second run would add
        // its devices to those of the first.
        stations[i]->ServerList.clear();
        stations[i]->ProfileList.clear();
    }
    const TSchemaDetailList &rows = *FData.SchemaDetailList;
    for (int i = 0; i < rows.Count(); ++i)
        if (const TSchemaDetail *row = rows[i]; !row->Deleted && row->SchemaID == schemaId)
            UpdateData(*row);

    const auto fail = [this](const QString &problem) {
        FProblems.append(problem);
        Logger()->Log(problem, ltError);
        // Files that were not put in place must not be sent to the stations either, so the targets
        // gathered so far are dropped. The answer true lets a caller write "return fail(...)".
        FPushTargets.clear();
        return true;
    };
    // Held until the method returns, which covers the staging, the storing of the list and the
    // renames.
    TFolderLock lock(FConfigPath);
    if (lock.Busy())
        return fail(CanNotText(QStringLiteral("write the configuration files"),
                               QStringLiteral("another copy of the program is writing them")));
    QString reason;
    // An earlier run has to be finished or dropped first, because the new one uses the same
    // staging folder and their files would mix. If that fails, nothing of the new run is written.
    if (!FinishStaged(FConfigPath, &reason))
        return fail(reason);
    const QString staging = QDir(FConfigPath).filePath(StagingFolder);
    FileWrites::Count();
    if (!QDir().mkpath(staging))
        return fail(CanNotText(QStringLiteral("write the configuration files"), QStringLiteral("%1 can not be made").arg(staging)));
    // While this is set, ExistingName looks names up through it. It is made after FinishStaged,
    // which may just have changed the folder, and the guard below drops it on each way out.
    FConfigFolder.emplace(FConfigPath);
    const auto forgetFolder = qScopeGuard([this] { FConfigFolder.reset(); });
    // Each file is saved through a copy beside it; the copies left by saves that never finished
    // are looked for once in the staging folder, not at every save.
    const TQIniSaveRun saveRun;
    // A station that cannot be written adds to FProblems and the run goes on with the others, so a
    // run can end with some files replaced and some problems reported.
    UpdateServers();
    UpdateStations();

    // The run is done once this list is stored; before, the old files all stand.
    QSaveFile manifest(QDir(staging).filePath(ManifestName));
    QByteArray lines;
    // A name whose writing failed is still listed. When no staged copy of it exists, FinishStaged
    // passes over the line and the old file stays.
    for (const QString &name : std::as_const(FWritten))
        lines += (PutMark + name + QLatin1Char('\n')).toUtf8();
    for (const QString &name : std::as_const(FRemoved))
        lines += (RemoveMark + name + QLatin1Char('\n')).toUtf8();
    FileWrites::Count();
    // A short write counts as a failure too, so a cut-off list is not committed.
    const bool opened = manifest.open(QIODevice::WriteOnly) && manifest.write(lines) == lines.size();
    if (opened)
        FileWrites::Count();
    if (!opened || !manifest.commit()) {
        // The error text is taken before the clean-up. Removing the folder then leaves no
        // half-finished run for the next call to deal with.
        const QString problem = CanNotText(QStringLiteral("write the configuration files"), manifest.errorString());
        QDir(staging).removeRecursively();
        return fail(problem);
    }
    // Brings the list's own folder entry to the disk before the first old file is touched; the
    // recovery depends on finding the list there.
    SyncFolder(staging);
    // If this fails, the list stays stored and the next run or FinishConfigGeneration goes on from
    // it.
    if (!FinishStaged(FConfigPath, &reason))
        return fail(reason);
    return true;
}

// The name of the configuration folder's file of that name whatever its letter case, else `fileName`.
QString TTillConfigWriter::ExistingName(const QString &fileName) const
{
    const QString path = FConfigFolder ? FConfigFolder->Find(fileName) : WinPath::FindNoCase(FConfigPath, fileName);
    // Only the bare name is wanted, since it serves for both the staging and the configuration
    // folder: with "pos3.POS" on disk, asking for "POS3.pos" gives "pos3.POS".
    return QFileInfo(path).fileName();
}

QString TTillConfigWriter::Staged(const QString &fileName)
{
    // An existing file keeps its name, whatever its letter case.
    const QString name = ExistingName(fileName);
    // An earlier deleted station of the same till number may have listed this file for removal.
    // Writing it now wins, and a name stands in only one of the two lists.
    FRemoved.removeAll(name);
    if (!FWritten.contains(name))
        FWritten.append(name);
    return QDir(QDir(FConfigPath).filePath(StagingFolder)).filePath(name);
}

void TTillConfigWriter::UpdateData(const TSchemaDetail &row)
{
    // One row either names a profile of the till or adds a device to one. A row of an unknown
    // station is ignored.
    TStationEx *till = FData.StationsList->Find(row.StationID);
    if (!till)
        return;
    if (row.IsProfile()) {
        // The profile row's own ID is the key here; device rows name the same profile through
        // ProfileID.
        till->GetProfile(row.ID())->Name = row.Name();
        return;
    }
    TFuncDevice *candidate = Serving(FData, row.DeviceID);
    // The alternative is tried only when the first assignment is unknown, has no device or its
    // device is out of order: with 5 damaged and 8 as the alternative, 8 serves.
    if (!candidate && row.AltDeviceID != 0)
        candidate = Serving(FData, row.AltDeviceID);
    if (!candidate)
        return;
    // May stay null for an unknown task; the writers then put 0 for Include and -1 for TaskType.
    candidate->Task = FData.FunctionsList->Find(candidate->TaskID);
    TDevice &device = *candidate->Device;
    device.Port = FData.PortsList->Find(device.PortID);
    if (!device.Port)
        return;
    // From here on the chain device, port, station is complete. Rows that break off earlier are
    // not added, so the writers follow these links without checking them.
    device.Port->Station = FData.StationsList->Find(device.Port->StationID);
    auto *server = static_cast<TStationEx *>(device.Port->Station);
    if (!server)
        return;
    // The same assignment goes to the till that uses it and to the station that serves it. Several
    // tills may share one device, so ServerList can hold it repeatedly until Distinct thins it
    // out.
    till->GetProfile(row.ProfileID)->Devices.push_back(candidate);
    server->ServerList.push_back(candidate);
}

void TTillConfigWriter::UpdateServers()
{
    TStationsList &stations = *FData.StationsList;
    // A station's file is named after it: the name must be one safe file name, and no two serving
    // stations may name one file (the folder is shared with Windows, which ignores letter case).
    QHash<QString, QStringList> byFileName;
    // The names are counted before a file is written, because a clash can only be known once the
    // serving stations have been gone through. "Bar" and "BAR" both land under "bar", and then
    // neither gets a file.
    for (int i = 0; i < stations.Count(); ++i)
        if (!stations[i]->ServerList.empty())
            byFileName[stations[i]->Name().toLower()].append(stations[i]->Name());
    QSet<QString> reported;
    for (int i = 0; i < stations.Count(); ++i) {
        TStationEx &station = *stations[i];
        if (station.ServerList.empty())
            continue;
        const QString fileName = station.Name() + QStringLiteral(".srv");
        // The bare name is checked as well as the full one, so the suffix cannot carry through a
        // name that is refused by itself.
        if (!WinPath::IsSafeComponent(station.Name()) || !WinPath::IsSafeComponent(fileName)) {
            FProblems.append(QStringLiteral("The station name \"%1\" is no valid file name: its configuration file was not written.")
                                 .arg(station.Name()));
            continue;
        }
        const QStringList &sharing = byFileName.value(station.Name().toLower());
        if (sharing.size() > 1) {
            // One problem per group of clashing names: the first station reports them together and
            // the others are skipped silently.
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
    const QString path = Staged(station.Name() + QStringLiteral(".srv"));
    const std::vector<TFuncDevice *> assignments = Distinct(station.ServerList);
    std::vector<TPort *> ports;
    for (TFuncDevice *assignment : assignments)
        ports.push_back(assignment->Device->Port);
    // Several devices can hang on one port, which still gets a single section.
    ports = Distinct(ports);
    try {
        WriteIniFile(path, [&](TQIniFile &ini) {
            ini.WriteString(QStringLiteral("Settings"), QStringLiteral("IP_Port"), QString::number(station.IPPort));
            // The Devices section lists the section names, counted from 1: 1=Device1, 2=Device2.
            // The details follow under those names.
            for (std::size_t n = 1; n <= assignments.size(); ++n)
                ini.WriteString(QStringLiteral("Devices"), QString::number(n), QStringLiteral("Device") + QString::number(n));
            for (std::size_t n = 1; n <= assignments.size(); ++n) {
                const TFuncDevice &assignment = *assignments[n - 1];
                const QString section = QStringLiteral("Device") + QString::number(n);
                ini.WriteString(section, QStringLiteral("ID"), QString::number(assignment.ID()));
                ini.WriteString(section, QStringLiteral("Driver"), assignment.Driver);
                ini.WriteString(section, QStringLiteral("Layout"), assignment.Form);
                // Refers to the port section written further down, which bears the same name.
                ini.WriteString(section, QStringLiteral("Port"), assignment.Device->Port->Name());
                ini.WriteString(section, QStringLiteral("Task"), GetBinTask(assignment.TaskID));
                ini.WriteString(section, QStringLiteral("Include"),
                                QString::number(assignment.Task ? assignment.Task->Include : 0u));
                ini.WriteString(section, QStringLiteral("DeviceName"), assignment.Device->Name());
            }
            for (const TPort *port : ports) {
                const QString section = port->Name();
                ini.WriteString(section, QStringLiteral("PortType"), QString::number(port->PortType));
                // Serial settings are written only for a COM port; other kinds carry their
                // settings as one text in Params.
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
        // A file that could not be written gets no push target.
        return;
    }
    if (PushEnabled)
        AddPushTarget(station, path);
}

void TTillConfigWriter::AddPushTarget(const TStationEx &station, const QString &stagedPath)
{
    // A failure here concerns only the sending: the staged file stays listed and is still put in
    // place.
    const auto failed = [&](const QString &reason) {
        FProblems.append(QStringLiteral("The configuration was not sent to station %1 (%2:%3): %4")
                             .arg(station.Name(), station.IP, QString::number(quint16(station.IPPort)), reason));
        Logger()->Log(FProblems.last(), ltWarning);
    };
    QFile file(stagedPath);
    if (!file.open(QIODevice::ReadOnly)) {
        failed(file.errorString());
        return;
    }
    // Checked before reading, so an oversized file is not loaded into memory.
    if (file.size() > MaxPushBytes) {
        failed(QStringLiteral("the file has %1 bytes, more than %2").arg(file.size()).arg(MaxPushBytes));
        return;
    }
    // The content is read now and kept, because the staged file is moved away at the end of the
    // run.
    FPushTargets.push_back({station.Name(), station.IP, quint16(station.IPPort), file.readAll()});
}

void TTillConfigWriter::UpdateStations()
{
    TStationsList &stations = *FData.StationsList;
    // Deleted stations are passed on too, since that is how their old files get removed.
    for (int i = 0; i < stations.Count(); ++i)
        UpdateStationInfo(*stations[i]);
}

void TTillConfigWriter::UpdateStationInfo(TStationEx &station)
{
    if (station.StationID == 0)
        return;
    // The file is named after the till number StationID, not after ID(). Two stations may share a
    // number, and then the later one in the list decides whether the file is written or removed.
    const QString fileName = QStringLiteral("POS") + QString::number(station.StationID) + QStringLiteral(".pos");
    if (station.Deleted || station.ProfileList.empty()) {
        // A deleted till, or one without profiles, keeps no file.
        const QString name = ExistingName(fileName);
        if (FWritten.removeAll(name) > 0) {   // another station of the same number wrote it earlier
            FileWrites::Count();
            const QString staged = QDir(QDir(FConfigPath).filePath(StagingFolder)).filePath(name);
            QFile::remove(staged);
            TQIniSaveRun::Removed(staged);
        }
        // Only noted here; the old file stands until the list is stored and FinishStaged deletes
        // it. A file that does not exist needs no line.
        if (QFile::exists(QDir(FConfigPath).filePath(name)) && !FRemoved.contains(name))
            FRemoved.append(name);
        return;
    }
    const QString path = Staged(fileName);
    try {
        WriteIniFile(path, [&](TQIniFile &ini) {
            // Profiles count from 0 and devices from 1, so the second device of the first profile
            // is in section Device0.2. A profile without devices is still listed here but has no
            // device section.
            for (std::size_t v = 0; v < station.ProfileList.size(); ++v)
                ini.WriteString(QStringLiteral("Profiles"), QString::number(v), station.ProfileList[v]->Name);
            for (std::size_t v = 0; v < station.ProfileList.size(); ++v) {
                const std::vector<TFuncDevice *> devices = Distinct(station.ProfileList[v]->Devices);
                for (std::size_t n = 1; n <= devices.size(); ++n) {
                    const TFuncDevice &assignment = *devices[n - 1];
                    const TStation &server = *ServingStation(assignment);
                    const QString section = QStringLiteral("Device%1.%2").arg(v).arg(n);
                    // This is the record ID of the serving station, not the till number used in
                    // the file name.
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
        // The exception ends here, so the remaining stations are still written.
        FProblems.append(CanNotText(QStringLiteral("write ") + path, error.Message()));
        Logger()->Log(FProblems.last(), ltError);
    }
}
