// The environment of every program a test starts, for test programs run without the wrappers
// of tests/support too (see tests/support/test-environment): no sound device, no session bus.
#pragma once

#include <stdlib.h>

namespace testenv {

inline void QuietDevices() {
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("VIDRELLA_AUDIO_OUTPUT", "null", 1);
}

}  // namespace testenv
