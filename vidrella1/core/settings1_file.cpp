/*
 * Converts the settings record to bytes and back, and builds the start-up settings from several
 * sources in a fixed order. LoadStartupSettings tries settings1.dat, then the older per-user file,
 * then the defaults, and lets the GUI settings override skin, placement and language before the
 * language is chosen. The loaders and savers share the one settings object in P(). Both savers go
 * through EncodeSettings1 and WriteSettingsFile, which remembers the bytes last written so that
 * SaveChangedSettings can skip a write that would change nothing.
 */
#include "vidrella1/core/settings1_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/gui/gui.h"
#include "vidrella1/core/favourites.h"
#include "vidrella1/core/language.h"
#include "vidrella2/core/data_records.h"
#include "vidrella2/core/settings_files.h"

namespace v1 {

namespace {

constexpr size_t kMinimumFileBytes = 20;

// The list order is the byte order in the file and EncodeSettings1 writes the same order, so the
// two must change together. Any nonzero byte becomes 1.
void ReadFlags(txt::ByteReader& r, ProgramSettings& s, bool withPlayersOnTop) {
  for (uint8_t* f : {&s.showPreview, &s.showLength, &s.showViewers, &s.showRanking, &s.showName, &s.showRating,
                     &s.showNumber, &s.maxHundredResults, &s.showClipPreview})
    *f = r.U8() ? 1 : 0;
  if (withPlayersOnTop) s.playersOnTop = r.U8() ? 1 : 0;
}

void RaiseToMinimum(ProgramSettings& s) {
  s.windowWidth = std::max(s.windowWidth, kMinimumWidth);
  s.windowHeight = std::max(s.windowHeight, kMinimumHeight);
}

int DesktopHeight() {
  if (!gui::Initialised() || gui::ExamineDesktops() < 1) return 768;
  return gui::DesktopRect(0).height;
}

}  // namespace

SettingsRead DecodeSettings1(std::string_view bytes, ProgramSettings& s, bool* unreadable) {
  bool local = false;
  bool& damaged = unreadable ? *unreadable : local;
  // Non-empty input counts as damaged until the reserved byte has been read, so the early returns
  // in between report it by themselves.
  damaged = !bytes.empty();
  if (bytes.size() < kMinimumFileBytes) return SettingsRead::Defaults;
  txt::ByteReader r(bytes);
  Text tag;
  if (!r.Line(tag)) return SettingsRead::Defaults;
  const bool v115 = tag == u"v115", v130 = tag == u"v130", v144 = tag == u"v144beta";
  if (!v115 && !v130 && !v144) return SettingsRead::Defaults;
  s.windowX = r.I32();
  s.windowY = r.I32();
  s.windowWidth = r.I32();
  s.windowHeight = r.I32();
  s.windowMaximized = r.U8() ? 1 : 0;
  // These sixteen bytes exist only in a file saved maximized; reading them in the other case would
  // shift the skin and the flags after it.
  if (s.windowMaximized) {
    s.restoredX = r.I32();
    s.restoredY = r.I32();
    s.restoredWidth = r.I32();
    s.restoredHeight = r.I32();
  }
  Text skin;
  r.Line(skin);
  s.skinVariant = skin;
  // v115 holds nine flags, v130 adds playersOnTop, and v144beta adds askPortalSearch too. v130
  // turns askPortalSearch off, while v115 leaves the value `s` came with.
  ReadFlags(r, s, !v115);
  if (v144) s.askPortalSearch = r.U8() ? 1 : 0;
  if (v130) s.askPortalSearch = 0;
  const uint8_t reserved = r.U8();
  // A file cut short reads as zeros; what it did not hold is not trusted either.
  if (r.failed) return SettingsRead::Defaults;
  damaged = false;
  // The oldest version keeps what it read and takes nothing more after a set reserved byte.
  if (reserved != 0) return v115 ? SettingsRead::Read : SettingsRead::Defaults;
  // The failure check is already past, so a file that ends right after the reserved byte still
  // counts as read.
  Text language;
  r.Line(language);
  s.languageCode = language;
  RaiseToMinimum(s);
  return SettingsRead::Read;
}

// Has to mirror the v144beta path of DecodeSettings1 field by field, including the restored
// rectangle that is written only when maximized.
std::string EncodeSettings1(const ProgramSettings& s) {
  txt::ByteWriter w;
  w.Line(u"v144beta");
  w.I32(s.windowX);
  w.I32(s.windowY);
  w.I32(s.windowWidth);
  w.I32(s.windowHeight);
  w.U8(s.windowMaximized ? 1 : 0);
  if (s.windowMaximized) {
    w.I32(s.restoredX);
    w.I32(s.restoredY);
    w.I32(s.restoredWidth);
    w.I32(s.restoredHeight);
  }
  // A line end inside a text would shift every later field.
  w.Line(v2::settings::OneLine(s.skinVariant));
  for (uint8_t f : {s.showPreview, s.showLength, s.showViewers, s.showRanking, s.showName, s.showRating,
                    s.showNumber, s.maxHundredResults})
    w.U8(f);
  // A suspended clip preview is stored as on, so the suspension does not carry over into the next
  // run.
  w.U8(s.clipPreviewSuspended ? 1 : s.showClipPreview);
  w.U8(s.playersOnTop);
  w.U8(s.askPortalSearch);
  // The reserved byte: any other value would make DecodeSettings1 reject the file.
  w.U8(0);
  w.Line(v2::settings::OneLine(s.languageCode));
  return w.bytes;
}

// This format has no tag, width or maximized flag. Values land in `s` even when the answer is
// false; ApplyDefaultSettings then replaces placement and skin, but the display flags read here
// stay.
bool DecodeOldSettings(std::string_view bytes, ProgramSettings& s) {
  if (bytes.size() < kMinimumFileBytes) return false;
  txt::ByteReader r(bytes);
  s.windowX = r.I32();
  s.windowY = r.I32();
  s.windowHeight = r.I32();
  s.windowWidth = kMinimumWidth;
  s.windowMaximized = 0;
  Text skin;
  r.Line(skin);
  s.skinVariant = skin;
  for (uint8_t* f : {&s.showPreview, &s.showLength, &s.showViewers, &s.showRanking, &s.showName, &s.showRating,
                     &s.showNumber, &s.maxHundredResults})
    *f = r.U8() ? 1 : 0;
  // A byte this program does not use; it must be consumed to reach the language line.
  r.U8();
  Text language;
  r.Line(language);
  s.languageCode = language;
  Text low = txt::LCase(s.skinVariant);
  return low == u"black" || low == u"red";
}

DesktopLayout QueryDesktops() {
  DesktopLayout layout;
  if (!gui::Initialised()) return layout;
  const int n = gui::ExamineDesktops();
  for (int i = 0; i < n; ++i) layout.desktops.push_back(gui::DesktopRect(i));
  if (n > 0) {
    const gui::Rect d = layout.desktops[0], w = gui::WorkArea(0);
    const int workBottom = w.y + w.height, deskBottom = d.y + d.height;
    // A bottom panel leaves the top edge alone and ends the work area early: on a 1080 high
    // desktop with a work area of 0 to 1040 the taskbar begins at 1040. A panel at the top moves
    // w.y and fails the test.
    layout.taskbarAtBottom = w.width > 0 && w.y == d.y && workBottom < deskBottom;
    layout.taskbarTop = workBottom;
  }
  return layout;
}

void KeepWindowOnDesktops(ProgramSettings& s, const DesktopLayout& layout) {
  // Describes the same span with a positive size: origin 500 and size -200 become 300 and 200.
  auto normal = [](int& origin, int& size) {
    if (size < 0) {
      origin += size;
      size = -size;
    }
  };
  int x = s.windowX, y = s.windowY, w = s.windowWidth, h = s.windowHeight;
  normal(x, w);
  normal(y, h);
  for (gui::Rect d : layout.desktops) {
    normal(d.x, d.width);
    normal(d.y, d.height);
    // Touching edges count as overlap: a window at x 1920 beside a desktop 0 to 1920 wide is left
    // where it is. The test uses copies, so the stored numbers stay untouched on this return.
    if (x + w >= d.x && d.x + d.width >= x && y + h >= d.y && d.y + d.height >= y) return;
  }
  if (layout.desktops.empty()) return;  // nothing known to test against
  const int desktopHeight = layout.desktops[0].height;
  s.windowX = 0;
  s.windowY = 0;
  s.windowWidth = kMinimumWidth;
  // With a 1080 high desktop and a taskbar from 1040 this gives 1040 - 40 - 50 = 950; without a
  // bottom taskbar it gives 980.
  s.windowHeight = layout.taskbarAtBottom ? layout.taskbarTop - (desktopHeight - layout.taskbarTop) - 50
                                          : desktopHeight - 100;
  // A tall panel on a small screen would leave no window at all.
  s.windowHeight = std::max(s.windowHeight, kMinimumHeight);
}

void ApplyDefaultSettings(ProgramSettings& s, int desktopHeight, View registryLanguage) {
  // A language already in `s`, perhaps from a rejected file, wins over the registry, and the
  // registry wins over the locale.
  if (txt::Trim(s.languageCode).empty())
    s.languageCode = txt::Trim(registryLanguage).empty() ? s.localeLanguageCode : Text(registryLanguage);
  s.windowX = 0;
  s.windowY = 0;
  s.windowWidth = kMinimumWidth;
  s.windowHeight = std::max(desktopHeight - 100, kMinimumHeight);
  s.skinVariant = u"red";
  // Makes LoadStartupSettings skip its first KeepWindowOnDesktops call.
  s.centreMainWindow = 1;
}

void LoadStartupSettings() {
  Program& p = P();
  ProgramSettings& s = p.settings;
  // The Cache folder starts empty: clips of an earlier run are not reused.
  std::error_code ec;
  // The error code form keeps a folder that cannot be removed from ending the start with an
  // exception.
  std::filesystem::remove_all(sys::ResolvePath(p.cacheFolder), ec);
  sys::CreateFolder(p.cacheFolder);

  // A file that cannot be read is set aside before a save can write over it; the start goes
  // on with the start values of what it held.
  auto setAside = [&](const Text& path) {
    const Text kept = v2::settings::SetAside(path);
    if (!kept.empty()) p.setAsideFiles.push_back(kept);
  };
  // Both small files hold one four-byte value and nothing else.
  if (auto b = sys::ReadFileBytes(p.dataFolder + u"advertising1.dat", 64); b && b->size() == 4) {
    txt::ByteReader r(*b);
    s.lastAdvertNumber = r.I32();
  } else if (b && !b->empty()) {
    setAside(p.dataFolder + u"advertising1.dat");
  }
  if (auto b = sys::ReadFileBytes(p.dataFolder + u"tempsetting.dat", 64); b && b->size() == 4) {
    txt::ByteReader r(*b);
    s.displayScale = r.F32();
  } else if (b && !b->empty()) {
    setAside(p.dataFolder + u"tempsetting.dat");
  }
  // A function rather than a value, so the registry is read only when defaults are really applied.
  auto registryLanguage = [] {
    return sys::RegistryRead(u"SOFTWARE\\tessaro\\Tessaro Vidrella HD 2", u"defaultLangID").value_or(Text());
  };
  auto bytes = sys::ReadFileBytes(p.dataFolder + u"settings1.dat", 1 << 20);
  bool unreadable = false;
  if (bytes && bytes->size() >= kMinimumFileBytes) {
    // A file long enough to decode but rejected goes straight to the defaults; the older per-user
    // file is tried only when settings1.dat is absent or under twenty bytes.
    if (DecodeSettings1(*bytes, s, &unreadable) == SettingsRead::Defaults)
      ApplyDefaultSettings(s, DesktopHeight(), registryLanguage());
    if (unreadable) setAside(p.dataFolder + u"settings1.dat");
  } else {
    if (bytes && !bytes->empty()) setAside(p.dataFolder + u"settings1.dat");
    auto old = sys::ReadFileBytes(p.dataFolder + u"settings_" + p.userName + u".dat", 1 << 20);
    if (!old || !DecodeOldSettings(*old, s)) ApplyDefaultSettings(s, DesktopHeight(), registryLanguage());
  }

  const DesktopLayout desktops = QueryDesktops();
  if (!s.centreMainWindow) KeepWindowOnDesktops(s, desktops);

  v2::GuiSettings g;
  Text guiKept;
  const bool guiTaken = v2::settings::TakeGuiSettings(p.dataFolder, g, &guiKept);
  if (!guiKept.empty()) p.setAsideFiles.push_back(guiKept);
  if (guiTaken) {
    s.skinVariant = g.skinVariant;
    if (g.hasPlacement) {
      // The normal placement becomes the restore rectangle before it is overwritten below. If
      // settings1.dat was saved maximized, its own restore rectangle is already in place and must
      // survive.
      if (!s.windowMaximized) {
        s.restoredX = s.windowX;
        s.restoredY = s.windowY;
        s.restoredWidth = s.windowWidth;
        s.restoredHeight = s.windowHeight;
      }
      s.windowX = g.window.x;
      s.windowY = g.window.y;
      s.windowWidth = g.window.width;
      s.windowHeight = g.window.height;
      s.windowMaximized = g.maximized;
      s.languageCode = g.language;
      s.guiSettingsTaken = 1;
      // The other generation may have written it on another monitor layout or with a window
      // too small to use: the same limits as for the settings file.
      RaiseToMinimum(s);
      // Needs the raised size, since the overlap test depends on it, and runs even when the window
      // is to be centred.
      KeepWindowOnDesktops(s, desktops);
    }
  }
  // Comes after all the sources above, as each of them may still change the language code.
  ChooseLanguage(s.languageCode);
  LoadFavourites();
}

namespace {
// What settings1.dat holds as far as this run knows; empty before the first look.
std::optional<std::string> g_settingsWritten;
// Not reset after a later success, so the message on stderr appears once per run; TellNotSaved is
// called at each failure.
bool g_settingsFailTold = false;

bool WriteSettingsFile(const std::string& bytes) {
  Program& p = P();
  sys::CreateFolder(p.dataFolder);
  if (!sys::WriteFileAtomic(p.dataFolder + u"settings1.dat", bytes)) return false;
  // Remembered only after a successful write: a failed one leaves the difference standing, and the
  // next SaveChangedSettings tries again.
  g_settingsWritten = bytes;
  return true;
}

void TellSettingsUnsaved() {
  if (!g_settingsFailTold)
    std::fprintf(stderr, "vidrella: settings1.dat could not be written in %s\n", txt::N(P().dataFolder).c_str());
  g_settingsFailTold = true;
  TellNotSaved();
}
}  // namespace

bool SaveChangedSettings() {
  const std::string bytes = EncodeSettings1(P().settings);
  // The first call only takes the baseline and writes nothing. It has to come before the user can
  // change a setting, or that change passes as already saved.
  if (!g_settingsWritten) g_settingsWritten = bytes;
  if (bytes == *g_settingsWritten) return true;
  if (WriteSettingsFile(bytes)) return true;
  TellSettingsUnsaved();
  return false;
}

bool SaveSettings() {
  Program& p = P();
  sys::CreateFolder(p.dataFolder);
  txt::ByteWriter ad;
  ad.I32(p.settings.lastAdvertNumber);
  sys::WriteFileAtomic(p.dataFolder + u"advertising1.dat", ad.bytes);
  const std::string bytes = EncodeSettings1(p.settings);
  bool written = false;
  // Tries for about a second at 10 ms a round, blocking the caller, and sends the same bytes each
  // time. The delay also follows the successful attempt.
  for (int attempt = 0; attempt < 101 && !written; ++attempt) {
    written = WriteSettingsFile(bytes);
    sys::Delay(10);
  }
  if (!written) TellSettingsUnsaved();
  SaveFavourites();
  return written;
}

}  // namespace v1
