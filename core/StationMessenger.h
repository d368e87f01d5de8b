#pragma once
#include <QString>
#include <functional>
#include <memory>

class TDravikData;
class TMessenger;

// The data module's messenger: the tills' box "PEVRANE.BOX" on its UDP port, section
// [Mailslots] of Sales.ini (box name = port; 3501 when not set), listening to the installation's
// stations only: the addresses of STATIONS.DBF in the configuration folder (host names are looked
// up as the program runs) and this computer's own. Its failures and the messages it drops go to
// the program log. Never null; inactive when the box could not open.
namespace StationMessenger {

constexpr const char *BoxName = "PEVRANE.BOX";
constexpr quint16 DefaultPort = 3501;

using TLineHandler = std::function<void(const QString &origin, const QString &line)>;
std::unique_ptr<TMessenger> Open(const TDravikData &data, TLineHandler onLine);

} // namespace StationMessenger
