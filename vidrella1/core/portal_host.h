// The portal plug-ins of the first interface: the shipped list, the user's plugins.dat (order,
// enabled flags, accounts), one record per loaded plug-in, saving, which portal claims an
// address, and the texts each plug-in shows in its own dialogs.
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
// The portal's logos from "images/": the header logo (PNG, else any picture) and the small
// logo (BMP) when its file exists.
void LoadPortalLogos(Portal& record);
// plugins.dat in the data folder; false when it could not be written.
bool SavePluginList();
// The first portal, in list order, whose plug-in claims the address; null when none.
Portal* FindPluginForUrl(View url);
// Hands the record's account to the video grabber.
void PassLoginData(Portal& record);
// Index of a record in the list, -1 when it is not there.
int PortalIndex(const Portal* record);
// The record at a position of the list, null when there is none.
Portal* PortalAt(int index);

// Moves the portal at `row` one place up (-1) or down (+1): the list, every search tab's
// view states and the panels follow. False when there is no place to move to.
bool MovePortal(int row, int direction);
// Exchanges the view states of two portals in every search tab and gives the states new tops.
void SwapPortalEntries(const Portal* a, const Portal* b);
// Gives every panel its top, one below the other from 5.
void RestackPanels();

// A changed account of a portal (mode 1 user name, 2 password): stored, handed to the
// grabber on a thread of its own (which also asks the plug-in to log out), and the stream
// addresses of the portal's favourites are looked up again.
void SetPortalAccount(Portal& record, int mode, View text);
// The account column's text of a password: one dot per character.
Text MaskedPassword(View password);

// The settings page's portal list (rows in portal order: name, user, password marks, the
// record as item data). Moving row `row` up (-1) or down (+1) moves the portal and its row,
// which stays selected. False when there is no place to move to.
bool MovePortalRow(int listGadget, int row, int direction);
// An account cell edited in place (mode 1 user name, 2 password): the cell and the portal's
// account take the text.
void CommitAccountEdit(int listGadget, int row, int mode, View text);

// The 157 keys whose texts a plug-in receives, in its order.
const std::vector<std::string_view>& PluginLanguageKeys();
// The current texts of those keys, each followed by U+0001. A U+0001 inside a translated text
// would shift every later text of the plug-in's list, so it is left out.
Text PluginLanguageList();
// Hands the list to the plug-in's "SetLanguage" (nothing without a library or the export).
void SendLanguageToPlugin(Portal& record);

}  // namespace v1
