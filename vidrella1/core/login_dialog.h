// Two hand-overs to a portal plug-in that are not searches: the log-in dialog that takes the
// account of the portal owning a video address, and the user-interface texts each plug-in
// shows in its own dialogs.
#pragma once

#include <string_view>
#include <vector>

#include "vidrella1/core/program_state.h"

namespace v1 {

// The 157 keys whose texts a plug-in receives, in its order.
const std::vector<std::string_view>& PluginLanguageKeys();
// The current texts of those keys, each followed by U+0001. A U+0001 inside a translated text
// would shift every later text of the plug-in's list, so it is left out.
Text PluginLanguageList();
// Hands the list to the plug-in's "SetLanguage" (nothing without a library or the export).
void SendLanguageToPlugin(Portal& record);

// The portal's name in the dialog title: the display name up to its last ".".
Text PortalTitle(View displayName);
// Takes a confirmed account: the record keeps it, the grabber gets it, the plug-in logs in,
// and the record becomes the current portal.
void ConfirmLogin(Portal& record, View user, View password);

// The modal log-in dialog for the portal that owns `url`: 1 when the user confirmed an
// account, 0 when cancelled or when no plug-in owns the address. `owner` is not used: the
// window in the foreground owns the dialog.
int SkinLoginDialog(View url, int owner);

}  // namespace v1
