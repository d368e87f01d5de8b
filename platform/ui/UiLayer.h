#pragma once

// Grids, tree lists, ribbon, navigation bar and docking built on Qt Widgets.
namespace UiLayer {
const char *Name();
}
