// The user's plug-in settings in plugins.dat (data folder): the order of the portals, whether
// each is switched on, and one account per portal; and the hand-over of an account to a
// plug-in. The first-generation program reads and writes the same file, so its layout is
// fixed: UTF-8 lines ended by CR LF,
//
//   <file name>;<enabled>;     one line per portal, in list order
//   <Userdata>
//   <user name>                two lines per portal, same order, each ShiftTextBytes(+1)
//   <password>
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text.h"
#include "vidrella2/core/plugin_host.h"

namespace v2 {

inline constexpr char16_t kPluginSettingsFile[] = u"plugins.dat";
inline constexpr char16_t kUserdataLine[] = u"<Userdata>";

// Adds `delta` to every byte of the UTF-16LE code units (modulo 256, no carry); the result
// ends early at a code unit that became 0. An empty text stays empty.
txt::Text ShiftTextBytes(txt::View text, int delta);

// The file's bytes for these records, in their order.
std::string EncodePluginSettings(const std::vector<const PortalHostRecord*>& records);
// Writes <dataFolder>plugins.dat atomically; false when it cannot be written (the settings of
// this session are then lost, the old file stays).
bool SavePluginList(txt::View dataFolder);
bool SavePluginList(txt::View dataFolder, const std::vector<const PortalHostRecord*>& records);

// What a plugins.dat says, read leniently.
struct PluginSettingsLine {
  bool readable = false;  // a file name and an enabled field that reads as a number or is empty
  txt::Text fileName;
  int32_t enabled = 1;
};
struct PluginAccount {
  txt::Text fileName;  // the portal of list line k owns account k
  txt::Text userName, password;
};
struct PluginSettingsFile {
  bool found = false;
  // Some list line could not be read (or names a file twice): the order and the enabled
  // flags are not trusted and the shipped list stays as it is.
  bool broken = false;
  std::vector<PluginSettingsLine> lines;
  bool userdata = false;
  std::vector<PluginAccount> accounts;  // accounts of readable lines only
};
PluginSettingsFile DecodePluginSettings(std::string_view bytes);

// Moves <dataFolder>plugins.dat aside (settings::SetAside) when none of its order can be
// trusted, before any reader takes the shipped list for it and a save writes that over it.
// The new name; "" when the file was readable, missing, or could not be moved.
txt::Text SetAsideUnreadablePluginSettings(txt::View dataFolder);

// Reorders `records` as the file says, sets the enabled flags, stores the accounts and hands
// each stored account to its plug-in (PluginLogin with 0). A missing file changes nothing.
void ApplyPluginSettings(const PluginSettingsFile& file, std::vector<std::unique_ptr<PortalHostRecord>>& records);
void ApplyPluginSettings(txt::View dataFolder, std::vector<std::unique_ptr<PortalHostRecord>>& records);

// Only the enabled flags, matched by file name, the list order untouched (search manager).
void ApplyEnabledFlags(const PluginSettingsFile& file, std::vector<std::unique_ptr<PortalHostRecord>>& records);

// Passes the record's account to its plug-in and, when doLogIn is not 0, asks it to log in.
void PluginLogin(PortalHostRecord& record, int doLogIn);

}  // namespace v2
