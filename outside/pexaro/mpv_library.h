// libmpv, opened at run time. Loading it pulls in a couple of hundred libraries, so it happens
// in a thread of its own once a player is about to be needed; whether it can be had at all is
// answered without loading it.
#pragma once

#include <mpv/client.h>

struct MpvLibrary {
  decltype(&::mpv_create) create;
  decltype(&::mpv_initialize) initialize;
  decltype(&::mpv_terminate_destroy) terminateDestroy;
  decltype(&::mpv_set_option_string) setOptionString;
  decltype(&::mpv_set_property_string) setPropertyString;
  decltype(&::mpv_get_property) getProperty;
  decltype(&::mpv_command) command;
  decltype(&::mpv_wait_event) waitEvent;
  decltype(&::mpv_set_wakeup_callback) setWakeupCallback;
  decltype(&::mpv_error_string) errorString;
};

enum class MpvState { kNotStarted, kLoading, kLoaded, kFailed };

// Starts loading libmpv in the background unless that has been started before.
void StartLoadingMpv();
MpvState MpvLoadState();
// The functions, once MpvLoadState() is kLoaded.
const MpvLibrary& Mpv();
// Whether libmpv is where the system's loader would look for it, without loading it.
bool MpvLibraryFound();
