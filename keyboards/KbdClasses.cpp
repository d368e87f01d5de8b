#include "keyboards/KbdClasses.h"

#include <algorithm>

TKeyDef::~TKeyDef() = default;

TMacroList &TKeyDef::GetMacrosList()
{
    if (!FMacros)
        FMacros = std::make_unique<TMacroList>();
    return *FMacros;
}

void TKeyDef::SetCode(int newCode)
{
    if (newCode == Code)
        return;
    Code = newCode;
    Value = 0;
    Caption.clear();
    Params.clear();
    UserPassword.clear();
    Image = 0;
    UseText = true;
    UseIcon = false;
}

TKeyboardDef::~TKeyboardDef() = default;

TKeyDef *TKeyboardDef::Add(std::unique_ptr<TKeyDef> key)
{
    key->FOwner = this;
    FKeys.push_back(std::move(key));
    KeyAdded(FKeys.back().get());
    return FKeys.back().get();
}

void TKeyboardDef::Remove(TKeyDef *key)
{
    const auto it = std::find_if(FKeys.begin(), FKeys.end(), [key](const auto &item) { return item.get() == key; });
    if (it != FKeys.end())
        FKeys.erase(it);
}

TKeyboardList::~TKeyboardList() = default;

TKeyboardDef *TKeyboardList::Add(std::unique_ptr<TKeyboardDef> keyboard)
{
    keyboard->FOwner = this;
    FItems.push_back(std::move(keyboard));
    return FItems.back().get();
}

void TKeyboardList::Remove(TKeyboardDef *keyboard)
{
    const auto it = std::find_if(FItems.begin(), FItems.end(), [keyboard](const auto &item) { return item.get() == keyboard; });
    if (it != FItems.end())
        FItems.erase(it);
}
