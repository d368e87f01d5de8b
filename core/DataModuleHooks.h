#pragma once
#include <QString>
#include <functional>

class TDravikData;
class TQIniFile;

// What the data module starts and stops in feature libraries, which the core does not include:
// each feature registers its part through its Register...Module() function.
namespace DataModuleHooks {

enum TStage {
    dmsLoaders,   // after the main database opened: users, product groups and products
    dmsStock,     // after the other databases: the stock data module
};

using THook = std::function<void(TDravikData &)>;
// `start` runs during the data module's creation at `stage`; `stop` during its destruction, in
// the reverse order of registration.
void Register(const QString &name, TStage stage, THook start, THook stop = {});
void Start(TStage stage, TDravikData &data);
void StopAll(TDravikData &data);

// Settings of feature libraries, read from Sales.ini while the data module reads it: `read` gets
// the open file and this station's section ("POS" and the station ID). Defaults a reader adds are
// saved with the data module's own.
using TIniReader = std::function<void(TDravikData &, TQIniFile &, const QString &posSection)>;
void RegisterIniReader(const QString &name, TIniReader read);
void ReadIni(TDravikData &data, TQIniFile &ini, const QString &posSection);

// The order-from-history batch of the purchasing library, run by the "MakeHistoryOrder" mode.
void SetHistoryOrderBatch(THook batch);
const THook &HistoryOrderBatch();

// The products loaded notice (Services().ProductsLoaded), sent by the product library on the main
// thread once its list is loaded.
void NotifyProductsLoaded(int notValidPlates);

} // namespace DataModuleHooks
