#include "plugin-api/TallricPage.h"
#include "plugin-api/TallricPlugin.h"

#include <string>
#include <unordered_map>

int TallricPluginApi::TallricPluginApiVersion(void)
{
    return TALLRIC_PLUGIN_API_VERSION;
}

namespace PluginApiTexts {

struct TText {
    std::string Value;
    int References = 0;
};

// The texts of the records pages exchange; main thread only, as the seeks are.
struct TTexts {
    std::unordered_map<TallricText, TText> Items;
    TallricText Last = 0;
};

TTexts &Texts()
{
    static TTexts texts;
    return texts;
}

} // namespace PluginApiTexts

extern "C" TallricText TallricTextNew(const char *text)
{
    if (!text || !*text)
        return 0;
    auto &texts = PluginApiTexts::Texts();
    do
        ++texts.Last;   // wraps past 0, skipping handles still in use
    while (texts.Last == 0 || texts.Items.count(texts.Last));
    texts.Items[texts.Last] = {text, 1};
    return texts.Last;
}

extern "C" const char *TallricTextGet(TallricText handle)
{
    auto &items = PluginApiTexts::Texts().Items;
    const auto found = items.find(handle);
    return found == items.end() ? "" : found->second.Value.c_str();
}

extern "C" void TallricTextAddRef(TallricText handle)
{
    auto &items = PluginApiTexts::Texts().Items;
    if (const auto found = items.find(handle); found != items.end())
        ++found->second.References;
}

extern "C" void TallricTextRelease(TallricText handle)
{
    auto &items = PluginApiTexts::Texts().Items;
    if (const auto found = items.find(handle); found != items.end() && --found->second.References <= 0)
        items.erase(found);
}
