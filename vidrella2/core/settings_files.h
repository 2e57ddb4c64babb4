// The settings files of the main process (settings.dat, settings3D.dat, guisettings.dat,
// gui.dat) and the small system look-ups the start-up uses. The Encode/Decode functions are
// pure; the Load/Save functions add the file access, and every write replaces the file
// atomically so that the previous file survives a crash or a full disk.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text.h"
#include "vidrella2/core/data_records.h"

namespace v2::settings {

using txt::Text;
using txt::View;

// The per-user data folder both generations share; ends with "/".
Text DataFolder();

// --- settings.dat ------------------------------------------------------------------------
enum class DecodeResult {
  Read,              // everything including the language code was read
  LanguageDefaults,  // short, missing, foreign or flagged file: the language defaults apply
};
// Reads settings.dat over `s`; every field read before the data ends stays in `s`. Bounds
// the window to at least 800 x 300 when the rectangle was read. `unreadable` is set when the
// bytes are no settings file or end before the language (cut, noise, another program's file);
// a file flagged by its reserved byte is read as it asks.
DecodeResult DecodeSettings(std::string_view bytes, ProgramSettings& s, bool* unreadable = nullptr);
std::string EncodeSettings(const ProgramSettings& s);

// --- settings3D.dat ----------------------------------------------------------------------
bool DecodeSettings3D(std::string_view bytes, ProgramSettings& s);  // false: nothing taken
std::string EncodeSettings3D(const ProgramSettings& s);

// --- guisettings.dat ---------------------------------------------------------------------
bool DecodeGuiSettings(std::string_view bytes, GuiSettings& g);  // false: no skin line
std::string EncodeGuiSettings(const GuiSettings& g);
// Reads the hand-over file and deletes it; false when there was none. A file that holds no
// skin and placement is set aside instead, its new name in `setAside`.
bool TakeGuiSettings(const Text& folder, GuiSettings& g, Text* setAside = nullptr);
bool WriteGuiSettings(const Text& folder, const GuiSettings& g);
// The hand-over both generations write before a restart into a skin: the main window's own
// rectangle, the one each of them creates its window from at the next start, so the window
// comes back where it was whichever generation starts.
GuiSettings RestartHandOver(View skin, const WindowRect& window, bool maximized, View language);

// --- gui.dat -----------------------------------------------------------------------------
bool WriteGuiDat(const Text& folder, View firstLine);
// Deletes the hand-over. A damaged one stays for the program that reads it, which sets it
// aside and says so (this one falls back before it can tell anybody).
bool DeleteGuiDat(const Text& folder);
// Any text is a value of gui.dat; bytes that are no text (not UTF-8, control characters, more
// than a hand-over ever holds) come from damage: such a file is set aside, its new name
// returned; "" when the file is missing, empty or readable.
Text SetAsideDamagedGuiDat(const Text& folder);

// --- start-up and end --------------------------------------------------------------------
struct DesktopLayout {
  std::vector<WindowRect> desktops;  // desktop 0 first
  bool taskBarAtBottom = false;
  int32_t taskBarTop = 0;
};

// Start values of every setting, the default window geometry for desktop 0 and the default
// skin "red".
ProgramSettings StartValues(const DesktopLayout& desks);

// Language code when none is stored: the registry's defaultLangID, else UserLanguageCode().
Text DefaultLanguageCode();

// Picks the language: an empty code becomes `userCode`, "mi-de" becomes "de-de", a code the
// library does not know becomes "en-us". Returns the index `find` gave (-1 when even "en-us"
// is unknown); `code` holds the code chosen.
int ChooseLanguage(Text& code, View userCode, const std::function<int(View)>& find);

struct StartupOutcome {
  bool languageDefaults = false;  // settings.dat gave no language
  bool fromRestart = false;       // guisettings.dat set the window placement
  bool movedOnScreen = false;     // the stored rectangle lay on no desktop
  std::vector<Text> setAside;     // files that could not be read, where they lie now
};
// Reads settings.dat, settings3D.dat and guisettings.dat (deleting the last) over `s`, which
// should hold StartValues(), then keeps the window on a desktop. The language code is left
// for ChooseLanguage.
StartupOutcome LoadStartupSettings(const Text& folder, ProgramSettings& s, const DesktopLayout& desks);

// Puts a rectangle that overlaps no desktop back at 0, 0 with a width of 703.
bool KeepOnDesktop(ProgramSettings& s, const DesktopLayout& desks);

struct SaveOutcome {
  bool settings = false;
  bool settings3D = false;
};
// settings.dat is tried about 100 times, 10 ms apart; settings3D.dat once.
SaveOutcome SaveSettings(const Text& folder, const ProgramSettings& s, int attempts = 100);

// --- system look-ups ---------------------------------------------------------------------
// "de-de" from LC_ALL, LC_MESSAGES or LANG ("de_DE.UTF-8"); "" for C/POSIX or nothing set.
Text UserLanguageCode();
Text GetSpecialFolder(int csidl);  // 26: the application data folder; "" for others
Text ReadRegistryString(intptr_t rootKey, View keyPath, View valueName, View computer = u"");
struct PlayerSetting {
  Text path;
  bool present = false;  // the path names a non-empty file
};
// The media player's settings.ini in `settingsFolder` (ending in a separator): the program
// path under [Player] MediaPlayerPath. Both programs read it here, each from its own folder.
PlayerSetting ReadPlayerSetting(View settingsFolder);
// "r,g,b" as an RGB colour value (red in the low byte).
uint32_t ParseColourText(View text);

// A text stored as one line must not carry its own line end: `s` without "\r" and "\n".
Text OneLine(View s);

// Moves a file that could not be read to a free name beside it ("settings.dat.old", then
// ".old2", ...), so that the next save cannot destroy it and no earlier copy is replaced.
// The new name; "" when the file could not be moved.
Text SetAside(View path);

// Reads at most `maxBytes` of a file from its start; "" when it cannot be opened.
std::string ReadFileHead(View path, size_t maxBytes, bool* truncated = nullptr, bool* opened = nullptr);

}  // namespace v2::settings
