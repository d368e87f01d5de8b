#include "core/StationMessenger.h"

#include "core/DravikData.h"
#include "foundation/QIni.h"
#include "foundation/logging.h"
#include "platform/db/CodePage.h"
#include "platform/db/Table.h"
#include "platform/os/Messenger.h"
#include "platform/os/WinPath.h"

#include <QFileInfo>
#include <QHostInfo>
#include <QNetworkInterface>

namespace StationMessengerDetail {

// The box's port from Sales.ini; the default when the key is missing or no port.
quint16 BoxPort(const TDravikData &data)
{
    const QString iniFile = WinPath::FindNoCase(data.IniPath, QStringLiteral("Sales.ini"));
    if (data.IniPath.isEmpty() || !QFileInfo(iniFile).isFile())
        return StationMessenger::DefaultPort;
    try {
        TQIniFile ini(iniFile, true);
        const int port = ini.ReadInteger(QStringLiteral("Mailslots"), QString::fromLatin1(StationMessenger::BoxName), StationMessenger::DefaultPort);
        if (port > 0 && port < 65536)
            return quint16(port);
        Logger()->Log(QStringLiteral("Sales.ini [Mailslots] %1=%2 is no port; the messenger uses %3")
                          .arg(QString::fromLatin1(StationMessenger::BoxName)).arg(port).arg(StationMessenger::DefaultPort), ltWarning);
    } catch (const Exception &error) {
        Logger()->Log(error.Message(), ltWarning);
    }
    return StationMessenger::DefaultPort;
}

// The network addresses (IP addresses or host names) of the installation's stations.
QStringList StationAddresses(const TDravikData &data)
{
    QStringList addresses;
    if (data.ConfigPath.isEmpty())
        return addresses;
    try {
        TTable stations;
        stations.SetDatabaseName(data.ConfigPath);
        stations.SetTableName(QStringLiteral("STATIONS.DBF"));
        stations.SetReadOnly(true);
        if (!stations.Exists())
            return addresses;
        stations.Open();
        for (stations.First(); !stations.Eof(); stations.Next()) {
            const QString address = stations.FieldByName(QStringLiteral("ADDRESS")).AsString().trimmed();
            if (!address.isEmpty() && !stations.FieldByName(QStringLiteral("DELETED")).AsBoolean())
                addresses << address;
        }
    } catch (const Exception &error) {
        Logger()->Log(CanNotText(QStringLiteral("read the stations' addresses"), error.Message()), ltWarning);
    }
    return addresses;
}

} // namespace StationMessengerDetail

std::unique_ptr<TMessenger> StationMessenger::Open(const TDravikData &data, TLineHandler onLine)
{
    using namespace StationMessengerDetail;
    auto messenger = std::make_unique<TMessenger>();
    messenger->SetBoxPort(QString::fromLatin1(BoxName), BoxPort(data));
    messenger->SetBoxName(QString::fromLatin1(BoxName));
    // The tills write Windows-1252 text.
    const TCodePage &codePage = TCodePage::Windows1252();
    messenger->SetTextCodec([&codePage](const QByteArray &bytes) { return codePage.Decode(bytes); },
                            [&codePage](const QString &text) {
                                QByteArray bytes;
                                return codePage.Encode(text, bytes) ? bytes : text.toLatin1();
                            });
    messenger->OnError = [](TCustomMessenger &, const QString &error) { Logger()->Log(QStringLiteral("Messenger: ") + error, ltWarning); };
    messenger->OnNewLine = [onLine = std::move(onLine)](TCustomMessenger &, const QString &origin, const QString &line, const QString &) {
        if (onLine)
            onLine(origin, line);
    };

    // This computer is a station of the installation too (a till may run beside the office).
    for (const QHostAddress &own : QNetworkInterface::allAddresses())
        messenger->AllowAddress(own);
    for (const QString &station : StationAddresses(data)) {
        if (const QHostAddress address(station); !address.isNull()) {
            messenger->AllowAddress(address);
            continue;
        }
        // A name is looked up without holding the start; its messages count once it is known.
        TMessenger *target = messenger.get();
        QHostInfo::lookupHost(station, target, [target, station](const QHostInfo &info) {
            if (info.error() != QHostInfo::NoError)
                Logger()->Log(CanNotText(QStringLiteral("find the station %1").arg(station), info.errorString()), ltWarning);
            for (const QHostAddress &address : info.addresses())
                target->AllowAddress(address);
        });
    }
    messenger->Open();
    return messenger;
}
