#pragma once

// Registers the menus and kitchen production with the core; app/ calls it once at start.
void RegisterMenusModule();

// Frees the program's menu objects: the schema list, the additions list, the section enabler
// the template list and the allergen variable handler (each is made again on its next use).
void FreeMenuModel();
