// The log-in dialog that takes the account of the portal owning a video address and hands it
// to the portal's plug-in.
#pragma once

#include "vidrella1/core/program_state.h"

namespace v1 {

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
