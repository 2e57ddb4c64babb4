// The portal plug-ins of the first interface: the shipped list, the user's plugins.dat (order,
// enabled flags, accounts), one record per loaded plug-in, saving, and which portal claims an
// address.
#pragma once

#include <string_view>
#include <vector>

#include "vidrella1/core/program_state.h"
#include "vidrella2/core/plugin_host.h"

namespace v1 {

// Loads every plug-in in the user's order; the shipped entries the user file does not name
// join at their shipped position, enabled. Returns the height of all panels expanded.
int ReadPluginList(const std::vector<v2::PluginListLine>& shipped);
// Opens "plugins/<file>" and, when it opens, inserts its record before `before` (the end when
// null). Null when the library does not open.
Portal* LoadPortalPlugin(const v2::PluginListLine& entry, int32_t enabled, Portal* before);
// plugins.dat in the data folder; false when it could not be written.
bool SavePluginList();
// The first portal, in list order, whose plug-in claims the address; null when none.
Portal* FindPluginForUrl(View url);
Text PortalNameForUrl(View url);
// Hands the record's account to the video grabber.
void PassLoginData(Portal& record);
// Index of a record in the list, -1 when it is not there.
int PortalIndex(const Portal* record);

}  // namespace v1
