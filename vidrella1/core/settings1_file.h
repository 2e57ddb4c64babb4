// The first generation's own settings files in the data folder: settings1.dat (window
// placement, skin, display options, language), advertising1.dat (the advert shown last) and
// tempsetting.dat (display scale), the start-up read with its fall-backs, and the save.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/gui.h"
#include "vidrella1/core/program_state.h"

namespace v1 {

inline constexpr int32_t kMinimumWidth = 703;
inline constexpr int32_t kMinimumHeight = 300;

enum class SettingsRead {
  Read,      // a known version with a clear reserved byte: everything applied
  Defaults,  // unknown tag or a set reserved byte: the caller applies the defaults
};
// Reads settings1.dat (versions "v115", "v130", "v144beta") over `s`. Values read before a
// rejection stay in `s`. `unreadable` is set when the bytes are no such file or end before
// its reserved byte (cut, noise); a set reserved byte is a rejection the file asks for.
SettingsRead DecodeSettings1(std::string_view bytes, ProgramSettings& s, bool* unreadable = nullptr);
// Always "v144beta".
std::string EncodeSettings1(const ProgramSettings& s);
// settings_<user>.dat of an older version: true when it gave a usable skin ("black"/"red").
bool DecodeOldSettings(std::string_view bytes, ProgramSettings& s);

// The monitors and where the taskbar (the panel that takes space off the first monitor's
// bottom) begins.
struct DesktopLayout {
  std::vector<gui::Rect> desktops;
  bool taskbarAtBottom = false;
  int taskbarTop = 0;
};
DesktopLayout QueryDesktops();
// A window rectangle that touches no monitor goes back to 0,0 at the default width, as high
// as the first monitor leaves room for; never lower than the minimum height.
void KeepWindowOnDesktops(ProgramSettings& s, const DesktopLayout& layout);

// The defaults for a desktop of this height; `registryLanguage` is defaultLangID ("" when none).
void ApplyDefaultSettings(ProgramSettings& s, int desktopHeight, View registryLanguage);

// The whole start-up read: Cache folder, the three files, the old settings, defaults,
// guisettings.dat, the language choice and its texts, and the favourites.
void LoadStartupSettings();
// advertising1.dat and settings1.dat, then the favourites in every case; false when
// settings1.dat could not be written.
bool SaveSettings();
// Writes settings1.dat when the settings differ from what was last written (from what the
// start left at the first call); a failure is told once and tried again at the next call.
bool SaveChangedSettings();

}  // namespace v1
