// The context menus of the wall's row labels (categories in the category view, portals in the
// result view): shown as popup menus of the video manager's window, and what their items do
// once chosen.
#pragma once

#include <functional>

#include "platform/text/text.h"
#include "vidrella2/ui/wall/wall_zoom.h"

namespace wall {

// Builds the menu of a label (texts by its kind, its greyed items) as a popup menu; the menu
// number, 0 on failure.
int BuildLabelMenu(const LabelMenu& m);
// The menu last shown; a chosen item is taken against it.
LabelMenu& ShownLabelMenu();
// Runs a chosen item of a label menu. Categories: play the category from its first clip,
// download all its clips, ask the main process for a new name, delete it (and save "My
// Videos" into `dataFolder`). Portals: hide or show the portal's row, open its website, ask
// the main process for its log-in. False for an item the menu does not hold, a greyed one or
// a row that no longer exists.
bool RunLabelMenuItem(const LabelMenu& m, int id, const txt::Text& dataFolder);
// Opens an address in the user's browser; replaceable in tests.
extern std::function<void(const txt::Text& address)> OpenWebsite;

}  // namespace wall
