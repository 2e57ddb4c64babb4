/*
 * Converts the program's settings between in-memory records and the bytes of a few small files,
 * and runs their loading at start and saving. The decoders write over a record that already holds
 * start values, so whatever a file fails to supply keeps its earlier value. LoadStartupSettings
 * layers the sources in order: settings.dat, settings3D.dat, then the one-time restart hand-over,
 * and last a check that the window lies on a desktop. Files judged damaged are renamed through
 * SetAside on the way, before a later save can replace them. Each encoder must write its fields in
 * exactly the order its decoder reads them.
 */
#include "vidrella2/core/settings_files.h"

#include <cmath>
#include <cstdio>

#include "platform/sys/sys.h"
#include "vidrella2/core/favourites_file.h"

namespace v2::settings {

namespace {

constexpr int32_t kMinWidth = 800;
constexpr int32_t kMinHeight = 300;
constexpr size_t kSettingsFileLimit = 64 * 1024;  // real files are a few hundred bytes

void BoundSize(WindowRect& r) {
  if (r.width < kMinWidth) r.width = kMinWidth;
  if (r.height < kMinHeight) r.height = kMinHeight;
}

// The sums run in 64 bits because a stored x plus width can exceed the 32-bit range. Edges that
// merely touch do not count: a window at x = 1920 beside a desktop spanning 0 to 1920 gives r == l
// and so false.
bool Overlaps(const WindowRect& a, const WindowRect& b) {
  int64_t l = std::max<int64_t>(a.x, b.x);
  int64_t t = std::max<int64_t>(a.y, b.y);
  int64_t r = std::min<int64_t>(int64_t{a.x} + a.width, int64_t{b.x} + b.width);
  int64_t bo = std::min<int64_t>(int64_t{a.y} + a.height, int64_t{b.y} + b.height);
  return r > l && bo > t;
}

// Saturates instead of wrapping, so an oversized number in a text file keeps its sign.
int32_t Clamp32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

Text DataFolder() { return sys::ApplicationDataFolder() + u"Tessaro/Tessaro Vidrella HD 2/"; }

Text OneLine(View s) {
  Text out;
  out.reserve(s.size());
  for (char16_t c : s)
    if (c != u'\r' && c != u'\n') out += c;
  return out;
}

// An empty result means the rename failed and the file still has its old name; callers then have
// no new name to report.
Text SetAside(View path) {
  const Text backup = favourites::FreeBackupName(path);
  return sys::RenameFile(Text(path), backup) ? backup : Text();
}

std::string ReadFileHead(View path, size_t maxBytes, bool* truncated, bool* opened) {
  if (truncated) *truncated = false;
  if (opened) *opened = false;
  std::string native = sys::ResolvePath(path);
  FILE* f = std::fopen(native.c_str(), "rb");
  if (!f) return {};
  if (opened) *opened = true;
  std::string out;
  char buf[65536];
  while (out.size() < maxBytes) {
    // Capping each request at what is left keeps the result from ever exceeding maxBytes.
    size_t want = std::min(sizeof buf, maxBytes - out.size());
    size_t got = std::fread(buf, 1, want, f);
    out.append(buf, got);
    // A short read means end of file or a read error; both end the loop, and what arrived so far
    // is returned.
    if (got < want) break;
  }
  // Reaching the limit is not proof of a longer file, so one more byte is tried: a file of exactly
  // maxBytes is not truncated.
  if (truncated && out.size() >= maxBytes) *truncated = std::fgetc(f) != EOF;
  std::fclose(f);
  return out;
}

// --- settings.dat ------------------------------------------------------------------------

DecodeResult DecodeSettings(std::string_view bytes, ProgramSettings& s, bool* unreadable) {
  bool local = false;
  bool& damaged = unreadable ? *unreadable : local;
  // Any non-empty input counts as damaged until the reserved byte has been read; a missing or
  // empty file is merely absent and must not be set aside.
  damaged = !bytes.empty();
  if (bytes.size() < 20) return DecodeResult::LanguageDefaults;
  txt::ByteReader r(bytes);
  Text line;
  if (!r.Line(line) || line != u"v100") return DecodeResult::LanguageDefaults;

  // Each field is taken only when it was there to read, so a file that ends early keeps
  // the start values of everything after the break.
  bool rectRead = false;
  // Common exit for an incomplete read. The size limits are applied only to a rectangle that came
  // from the file, not to the caller's start values.
  auto done = [&] {
    if (rectRead) BoundSize(s.window);
    return DecodeResult::LanguageDefaults;
  };
  // Braces guarantee left-to-right evaluation, so the four reads land in x, y, width, height;
  // ordinary function arguments would not promise that. The local copy keeps a half-read rectangle
  // out of `s`.
  WindowRect w{r.I32(), r.I32(), r.I32(), r.I32()};
  if (r.failed) return done();
  s.window = w;
  rectRead = true;
  uint8_t maximized = r.U8();
  if (r.failed) return done();
  s.maximized = maximized;
  // The second rectangle is in the file only when this byte is not zero. EncodeSettings uses the
  // same condition; if the two differed, every later field would be read from the wrong place.
  if (maximized != 0) {
    WindowRect rr{r.I32(), r.I32(), r.I32(), r.I32()};
    if (r.failed) return done();
    s.restored = rr;
  }
  if (!r.Line(line)) return done();
  s.skinVariant = line;
  uint8_t opts[10];
  // The ten bytes are read first and checked once, so the options change together or not at all.
  for (auto& o : opts) o = r.U8();
  if (r.failed) return done();
  for (int k = 0; k < 7; ++k) s.options[k] = opts[k];
  s.resultLimit = opts[7];
  s.option8 = opts[8];
  s.option9 = opts[9];
  r.U8();  // spare
  int32_t volume = r.I32();
  if (r.failed) return done();
  s.volume = volume;
  uint8_t reserved = r.U8();
  if (r.failed) return done();
  damaged = false;
  // A nonzero byte ends the read after `damaged` was cleared: LoadStartupSettings takes the
  // default language but leaves the file where it is.
  if (reserved != 0) return done();
  if (!r.Line(line)) return done();
  s.language = line;
  BoundSize(s.window);
  return DecodeResult::Read;
}

std::string EncodeSettings(const ProgramSettings& s) {
  txt::ByteWriter w;
  w.Line(u"v100");
  w.I32(s.window.x);
  w.I32(s.window.y);
  w.I32(s.window.width);
  w.I32(s.window.height);
  w.U8(s.maximized);
  if (s.maximized != 0) {
    w.I32(s.restored.x);
    w.I32(s.restored.y);
    w.I32(s.restored.width);
    w.I32(s.restored.height);
  }
  // A line end inside the name would end the field early and shift all the byte fields after it.
  w.Line(OneLine(s.skinVariant));
  // Writes as many bytes as `options` holds, while DecodeSettings reads seven, so the two sizes
  // must change together.
  for (uint8_t o : s.options) w.U8(o);
  w.U8(s.resultLimit);
  w.U8(s.option8);
  w.U8(s.option9);
  w.U8(0);  // spare
  w.I32(s.volume);
  w.U8(0);  // reserved: 0 tells the reader that the language follows
  w.Line(OneLine(s.language));
  return w.bytes;
}

// --- settings3D.dat ----------------------------------------------------------------------

bool DecodeSettings3D(std::string_view bytes, ProgramSettings& s) {
  txt::ByteReader r(bytes);
  Text line;
  if (!r.Line(line) || line != u"v201") return false;
  // All four fields go into locals first, so a file that ends early changes nothing in `s`.
  uint8_t a = r.U8();
  float v = r.F32();
  uint8_t hd = r.U8();
  uint8_t b = r.U8();
  if (r.failed) return false;
  s.option3dA = a;
  // A value that is not a number would poison the zoom arithmetic of the wall.
  if (std::isfinite(v)) s.value3d = v;
  // Modes above 2 are pulled down to 2, so a stored 3 or 255 both load as 2.
  s.hdSearchMode = hd <= 2 ? hd : 2;
  s.option3dB = b;
  return true;
}

std::string EncodeSettings3D(const ProgramSettings& s) {
  txt::ByteWriter w;
  w.Line(u"v201");
  w.U8(s.option3dA);
  w.F32(s.value3d);
  w.U8(s.hdSearchMode);
  w.U8(s.option3dB);
  return w.bytes;
}

// --- guisettings.dat ---------------------------------------------------------------------

bool DecodeGuiSettings(std::string_view bytes, GuiSettings& g) {
  std::vector<Text> lines = txt::SplitLines(bytes);
  // Without a skin name the file holds nothing this program can use.
  if (lines.empty() || txt::Trim(lines[0]).empty()) return false;
  g.skinVariant = lines[0];
  // A lone skin line is a valid file: `window`, `maximized` and `language` then keep what `g` held
  // before.
  g.hasPlacement = lines.size() > 1;
  if (!g.hasPlacement) return true;
  // Lines that are missing count as 0. A file ending after y thus gives a size of 0 x 0, which
  // LoadStartupSettings raises to 800 x 300.
  auto num = [&](size_t i) -> int32_t { return i < lines.size() ? Clamp32(txt::Val(lines[i])) : 0; };
  g.window = {num(1), num(2), num(3), num(4)};
  g.maximized = num(5) != 0 ? 1 : 0;
  g.language = lines.size() > 6 ? lines[6] : Text();
  return true;
}

// The position of a line is its meaning: skin, x, y, width, height, maximized, language, for
// example "red", "10", "20", "900", "600", "0", "de-de". Without a placement only the skin line is
// written.
std::string EncodeGuiSettings(const GuiSettings& g) {
  std::vector<Text> lines{OneLine(g.skinVariant)};
  if (g.hasPlacement) {
    lines.push_back(txt::Str(g.window.x));
    lines.push_back(txt::Str(g.window.y));
    lines.push_back(txt::Str(g.window.width));
    lines.push_back(txt::Str(g.window.height));
    lines.push_back(g.maximized ? u"1" : u"0");
    lines.push_back(OneLine(g.language));
  }
  return txt::JoinLinesCrLf(lines);
}

bool TakeGuiSettings(const Text& folder, GuiSettings& g, Text* setAside) {
  Text path = folder + u"guisettings.dat";
  bool opened = false;
  std::string bytes = ReadFileHead(path, kSettingsFileLimit, nullptr, &opened);
  if (!opened) return false;
  // Decoding into a local leaves the caller's `g` untouched unless the whole file passes the
  // checks below.
  GuiSettings read;
  bool ok = DecodeGuiSettings(bytes, read);
  // Both programs write a skin name and numbers in plain text: control characters, bytes that
  // are no UTF-8 or a placement that is no number come from damage, not from either program.
  const std::vector<Text> lines = txt::SplitLines(bytes);
  for (size_t i = 0; ok && i < lines.size(); ++i) {
    for (char16_t c : lines[i]) ok = ok && c >= 0x20 && c != 0x7F && c != 0xFFFD;
    // The number must print back to the same text. "12x" or "007" therefore fails, because no
    // printed number looks like that, and a blank line fails as well.
    if (i >= 1 && i <= 5) ok = ok && !txt::Trim(lines[i]).empty() && txt::Str(txt::Val(lines[i])) == txt::Trim(lines[i]);
  }
  if (ok) {
    g = read;
  } else if (!bytes.empty()) {
    // The rename has to come before the delete below, which removes whatever still lies under the
    // old name.
    const Text kept = SetAside(path);
    if (setAside && !kept.empty()) *setAside = kept;
  }
  sys::DeleteFile(path);  // read once only, also when it held nothing usable
  return ok;
}

bool WriteGuiSettings(const Text& folder, const GuiSettings& g) {
  sys::CreateFolder(folder);
  return sys::WriteFileAtomic(folder + u"guisettings.dat", EncodeGuiSettings(g));
}

GuiSettings RestartHandOver(View skin, const WindowRect& window, bool maximized, View language) {
  GuiSettings g;
  g.skinVariant = Text(skin);
  g.hasPlacement = true;
  g.window = window;
  g.maximized = maximized ? 1 : 0;
  g.language = Text(language);
  return g;
}

// --- gui.dat -----------------------------------------------------------------------------

bool WriteGuiDat(const Text& folder, View firstLine) {
  sys::CreateFolder(folder);
  return sys::WriteFileAtomic(folder + u"gui.dat", txt::JoinLinesCrLf({OneLine(firstLine)}));
}

namespace {

constexpr size_t kGuiDatLimit = 1 << 16;

// The hand-over as a user could have written it: text lines of any length within the limit.
bool GuiDatDamaged(const Text& path) {
  bool opened = false, truncated = false;
  const std::string bytes = ReadFileHead(path, kGuiDatLimit, &truncated, &opened);
  // Missing and empty files are not damage, so there is nothing to set aside.
  if (!opened || bytes.empty()) return false;
  if (truncated) return true;
  for (char16_t c : txt::FromUtf8(bytes))
    if ((c < 0x20 && c != u'\r' && c != u'\n' && c != u'\t') || c == 0x7F || c == 0xFFFD) return true;
  return false;
}

}  // namespace

bool DeleteGuiDat(const Text& folder) {
  const Text path = folder + u"gui.dat";
  // The check runs first and stops the delete. False therefore means either a damaged file left in
  // place or a delete that failed.
  return !GuiDatDamaged(path) && sys::DeleteFile(path);
}

Text SetAsideDamagedGuiDat(const Text& folder) {
  const Text path = folder + u"gui.dat";
  return GuiDatDamaged(path) ? SetAside(path) : Text();
}

// --- start-up and end --------------------------------------------------------------------

ProgramSettings StartValues(const DesktopLayout& desks) {
  ProgramSettings s;
  WindowRect d = desks.desktops.empty() ? WindowRect{0, 0, 1024, 768} : desks.desktops[0];
  s.window.width = 800;
  // On a 1920 x 1080 desktop this gives a height of 980, x = (1920 - 800) / 2 = 560 and y = (1080
  // - 980) / 2 = 50.
  s.window.height = d.height - 100;
  s.window.x = static_cast<int32_t>(std::lround((d.width - 800) * 0.5));
  s.window.y = static_cast<int32_t>(std::lround((d.height - s.window.height) * 0.5));
  // Applied after y was computed from the smaller height: a desktop 350 high gives 250 and y = 50,
  // then the height becomes 300.
  if (s.window.height < kMinHeight) s.window.height = kMinHeight;
  s.skinVariant = u"red";
  return s;
}

Text DefaultLanguageCode() {
  Text code = txt::Trim(ReadRegistryString(0, u"SOFTWARE\\Tessaro\\Tessaro Vidrella HD 2", u"defaultLangID"));
  if (code.empty()) code = UserLanguageCode();
  return code;
}

int ChooseLanguage(Text& code, View userCode, const std::function<int(View)>& find) {
  code = txt::Trim(code);
  if (code.empty()) code = txt::Trim(userCode);
  if (code == u"mi-de") code = u"de-de";
  // Without a `find` function the index is -1 here and again below, so `code` ends as "en-us" and
  // -1 is returned.
  int index = find ? find(code) : -1;
  if (index < 0) {
    code = u"en-us";
    index = find ? find(code) : -1;
  }
  return index;
}

bool KeepOnDesktop(ProgramSettings& s, const DesktopLayout& desks) {
  // One shared pixel with one desktop is enough to leave the window alone. An empty desktop list
  // matches nothing, so the window is then always reset, with a height of 768 - 100 = 668.
  for (const WindowRect& d : desks.desktops)
    if (Overlaps(s.window, d)) return false;
  int32_t deskHeight = desks.desktops.empty() ? 768 : desks.desktops[0].height;
  s.window.x = 0;
  s.window.y = 0;
  s.window.width = 703;
  // Takes the height of the strip below the task bar's top off once more, plus 50: desktop height
  // 1080 and top 1040 give 1040 - 40 - 50 = 950.
  s.window.height = desks.taskBarAtBottom ? desks.taskBarTop - (deskHeight - desks.taskBarTop) - 50
                                          : deskHeight - 100;
  // The task-bar formula can go below any usable size on odd layouts.
  if (s.window.height < kMinHeight) s.window.height = kMinHeight;
  return true;
}

StartupOutcome LoadStartupSettings(const Text& folder, ProgramSettings& s, const DesktopLayout& desks) {
  StartupOutcome out;
  // A file that cannot be read is set aside before anything can save over it; the start goes
  // on with the start values of what it held.
  auto setAside = [&](const Text& path) {
    const Text kept = SetAside(path);
    if (!kept.empty()) out.setAside.push_back(kept);
  };
  std::string bytes = ReadFileHead(folder + u"settings.dat", kSettingsFileLimit);
  bool unreadable = false;
  out.languageDefaults = DecodeSettings(bytes, s, &unreadable) != DecodeResult::Read;
  if (unreadable) setAside(folder + u"settings.dat");
  if (out.languageDefaults) s.language = DefaultLanguageCode();

  bool opened = false;
  std::string bytes3d = ReadFileHead(folder + u"settings3D.dat", kSettingsFileLimit, nullptr, &opened);
  // A missing or empty file is skipped without being set aside, and the 3D start values stay.
  if (opened && !bytes3d.empty() && !DecodeSettings3D(bytes3d, s)) setAside(folder + u"settings3D.dat");

  // gui.dat is not this program's to read, but a restart writes over it.
  const Text guiDatKept = SetAsideDamagedGuiDat(folder);
  if (!guiDatKept.empty()) out.setAside.push_back(guiDatKept);

  GuiSettings g;
  Text guiKept;
  const bool guiTaken = TakeGuiSettings(folder, g, &guiKept);
  if (!guiKept.empty()) out.setAside.push_back(guiKept);
  if (guiTaken) {
    s.skinVariant = g.skinVariant;
    if (g.hasPlacement) {
      // Must run before the window is overwritten. If settings.dat said maximized, `restored`
      // already holds the normal rectangle and is kept.
      if (s.maximized == 0) s.restored = s.window;
      s.window = g.window;
      s.maximized = g.maximized;
      if (!txt::Trim(g.language).empty()) s.language = g.language;
      // The other generation may have written a placement this one cannot use.
      BoundSize(s.window);
      out.fromRestart = true;
    }
  }
  // Comes last because the hand-over may have replaced the rectangle read from settings.dat.
  out.movedOnScreen = KeepOnDesktop(s, desks);
  return out;
}

SaveOutcome SaveSettings(const Text& folder, const ProgramSettings& s, int attempts) {
  SaveOutcome out;
  sys::CreateFolder(folder);
  std::string bytes = EncodeSettings(s);
  // At least one try is made even for zero or negative `attempts`. With the default of 100, a file
  // that stays blocked costs about one second of waiting.
  for (int k = 0; k < std::max(1, attempts); ++k) {
    if (sys::WriteFileAtomic(folder + u"settings.dat", bytes)) {
      out.settings = true;
      break;
    }
    sys::Delay(10);
  }
  // Written whether or not settings.dat succeeded; the two results are reported separately.
  out.settings3D = sys::WriteFileAtomic(folder + u"settings3D.dat", EncodeSettings3D(s));
  return out;
}

// --- system look-ups ---------------------------------------------------------------------

Text UserLanguageCode() {
  Text loc;
  for (const char16_t* name : {u"LC_ALL", u"LC_MESSAGES", u"LANG"}) {
    loc = sys::GetEnv(name);
    if (!loc.empty()) break;
  }
  // "de_DE.UTF-8@euro": language, country, then encoding and modifier, which do not matter.
  Text base = txt::StringField(txt::StringField(loc, 1, u"."), 1, u"@");
  // The encoding is already stripped, so "C.UTF-8" is caught here too.
  if (base == u"C" || base == u"POSIX") return u"";
  Text lang = txt::StringField(base, 1, u"_");
  Text country = txt::StringField(base, 2, u"_");
  // Must precede the next line, which clears the `lang` tested here. "de_DE" becomes "de-de",
  // while "english" loses both parts and ends as an empty code.
  if (lang.size() > 3 || country.size() != 2) country.clear();
  if (lang.size() > 3) lang.clear();
  Text code = txt::LCase(lang + u"-" + country);
  return code == u"-" ? Text() : code;
}

Text GetSpecialFolder(int csidl) { return csidl == 26 ? sys::ApplicationDataFolder() : Text(); }

Text ReadRegistryString(intptr_t, View keyPath, View valueName, View) {
  Text key(keyPath);
  // Accepts key paths written with a leading backslash by dropping one.
  if (!key.empty() && key[0] == u'\\') key.erase(0, 1);
  return sys::RegistryRead(key, valueName).value_or(Text());
}

PlayerSetting ReadPlayerSetting(View settingsFolder) {
  PlayerSetting out;
  sys::Preferences p;
  if (p.Open(Text(settingsFolder) + u"settings.ini"))
    out.path = p.ReadString(u"Player", u"MediaPlayerPath", u"");
  out.present = !out.path.empty() && sys::FileSize(out.path) > 0;
  return out;
}

// Each part is limited to 0..255 before shifting, so it cannot spill into its neighbour.
// "255,128,0" gives 255 + 128 * 256 = 33023.
uint32_t ParseColourText(View text) {
  auto part = [&](long i) -> uint32_t {
    int64_t v = txt::Val(txt::StringField(text, i, u","));
    return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  };
  return part(1) | (part(2) << 8) | (part(3) << 16);
}

}  // namespace v2::settings
