/*
 * Loads the ordering settings from an ini file and holds the program's one instance of them. Each
 * value goes through a typed reader that chooses between the station's section and the main one
 * key by key. Loading the order settings also loads the advice settings they own, then turns the
 * plugin lines into a list searched by name. OrderConfig hands out a bare pointer, so
 * SetOrderConfig has to run first, and the pointer lasts only until the next SetOrderConfig or
 * FreeOrderConfig.
 */
#include "purchasing/orders/OrderConfig.h"

#include "foundation/QIni.h"

#include <algorithm>

namespace {

// The section a value is read from: the station's when it has the key, else the main one (where a
// missing key is then added with its default).
const QString &SectionOf(const TQIniFile &ini, const QString &section, const QString &posSection, const QString &key)
{
    // Returns a reference to one of the arguments, not a copy, so the result must be used while
    // the caller's strings still live. An empty posSection skips the ValueExists lookup.
    return !posSection.isEmpty() && ini.ValueExists(posSection, key) ? posSection : section;
}

std::unique_ptr<TRtOrderConfig> TheOrderConfig;

} // namespace

QString GetPosString(TQIniFile &ini, const QString &section, const QString &posSection, const QString &key, const QString &def)
{
    return ini.ReadString(SectionOf(ini, section, posSection, key), key, def);
}

int GetPosInteger(TQIniFile &ini, const QString &section, const QString &posSection, const QString &key, int def)
{
    return ini.ReadInteger(SectionOf(ini, section, posSection, key), key, def);
}

bool GetPosBool(TQIniFile &ini, const QString &section, const QString &posSection, const QString &key, bool def)
{
    return ini.ReadBool(SectionOf(ini, section, posSection, key), key, def);
}

double GetPosFloat(TQIniFile &ini, const QString &section, const QString &posSection, const QString &key, double def)
{
    return ini.ReadFloat(SectionOf(ini, section, posSection, key), key, def);
}

void TRtOrderAdviseConfig::loadFromIni(const QString &section, const QString &posSection, TQIniFile &ini)
{
    // These defaults equal the member initializers in the header, so settings that were never
    // loaded answer like settings loaded from an empty ini; change both together.
    FUseFormerOrders = GetPosBool(ini, section, posSection, QStringLiteral("UseFormerOrders"), true);
    FLookFormerOrders = GetPosInteger(ini, section, posSection, QStringLiteral("LookFormerOrders"), 4);
    FFormerOrdersWeeksEditable = GetPosBool(ini, section, posSection, QStringLiteral("FormerOrdersWeeksEditable"), false);
    FUseMenuOrder = GetPosBool(ini, section, posSection, QStringLiteral("UseMenuOrder"), true);
    FMenuOrderStartDateOffset = GetPosInteger(ini, section, posSection, QStringLiteral("MenuOrderStartDateOffset"), 1);
    FMenuOrderEndDateOffset = GetPosInteger(ini, section, posSection, QStringLiteral("MenuOrderEndDateOffset"), 7);
    FAutoImportOrderFile = GetPosString(ini, section, posSection, QStringLiteral("AutoImportOrderFile"), QString());
    FImportFileKeyValue = GetPosString(ini, section, posSection, QStringLiteral("ImportFileKeyValue"), QStringLiteral("PLU"));
    FUseStockLevels = GetPosBool(ini, section, posSection, QStringLiteral("UseStockLevels"), false);
    // Asks about the whole ini object, so a default added by an earlier read, such as
    // DeliveryDateOffset, goes out in this save too.
    if (!ini.Modified())
        return;
    try {
        ini.UpdateFile();
    } catch (const EQIniException &) {
        // Logged by the ini file; the values read stay valid and the start goes on.
    }
}

TRtOrderConfig::TRtOrderConfig() : FAdvise(std::make_unique<TRtOrderAdviseConfig>()) {}

TRtOrderConfig::~TRtOrderConfig() = default;

void TRtOrderConfig::loadFromIni(const QString &section, const QString &posSection, TQIniFile &ini)
{
    const QString sales = QStringLiteral("SALES");
    FDeliveryDateOffset = GetPosInteger(ini, section, posSection, QStringLiteral("DeliveryDateOffset"), 1);
    FPrintSortField = GetPosString(ini, section, posSection, QStringLiteral("PrintSortField"), QString());
    FAdvise->loadFromIni(section, posSection, ini);
    // The member keeps the HideOpenBookColumns value without inverting it. The main section for
    // this key is SALES, while the station's section is the same as for the other keys.
    FOpenBookColumns = GetPosBool(ini, sales, posSection, QStringLiteral("HideOpenBookColumns"), true);
    FOrderByCategory = GetPosBool(ini, section, posSection, QStringLiteral("OrderByCategory"), false);
    FOrderCatFreshID = GetPosInteger(ini, section, posSection, QStringLiteral("OrderCatFreshID"), -1);
    FOrderCatLongLifeID = GetPosInteger(ini, section, posSection, QStringLiteral("OrderCatLongLifeID"), -1);
    FOrderCatFrozenID = GetPosInteger(ini, section, posSection, QStringLiteral("OrderCatFrozenID"), -1);
    FOrderPackagePortion = GetPosFloat(ini, sales, posSection, QStringLiteral("OrderPackagePortion"), 1);

    // "name=library" lines in file order; a later line of the same name replaces the earlier one.
    for (const QString &line : ini.ReadSectionValues(PluginsSection())) {
        // Splits at the first equals sign: "A=b=c" gives the name "A" and the library "b=c".
        // Nothing is trimmed, and a line without the sign is skipped.
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString name = line.left(equals);
        SetPlugin(name, std::make_unique<TRtOrderPlugin>(name, line.mid(equals + 1)));
    }
}

TRtOrderPlugin *TRtOrderConfig::GetPlugin(const QString &name) const
{
    const qsizetype index = IndexOfPlugin(name);
    return index < 0 ? nullptr : FPlugins[std::size_t(index)].get();
}

void TRtOrderConfig::SetPlugin(const QString &name, std::unique_ptr<TRtOrderPlugin> plugin)
{
    // The search compares Name(), so the caller must pass the plugin's own name. Replacing keeps
    // the place in the list and destroys the old object, which ends pointers to it from GetPlugin:
    // A=1, B=2, A=3 leaves A with 3 ahead of B with 2.
    const qsizetype index = IndexOfPlugin(name);
    if (index >= 0)
        FPlugins[std::size_t(index)] = std::move(plugin);
    else
        FPlugins.push_back(std::move(plugin));
}

qsizetype TRtOrderConfig::IndexOfPlugin(const QString &name) const
{
    const auto found = std::find_if(FPlugins.begin(), FPlugins.end(), [&name](const auto &plugin) { return plugin->Name() == name; });
    return found == FPlugins.end() ? -1 : found - FPlugins.begin();
}

TRtOrderConfig *OrderConfig()
{
    return TheOrderConfig.get();
}

void SetOrderConfig(std::unique_ptr<TRtOrderConfig> config)
{
    TheOrderConfig = std::move(config);
}

void FreeOrderConfig()
{
    TheOrderConfig.reset();
}
