/*
 * Checks that settings files are read and written byte for byte as the stored samples have them,
 * and that cut, damaged or oversized ones still leave usable values. The builder functions give
 * the contents expected in the two window layouts, and ExpectSameStored compares what settings.dat
 * can carry. The codec tests work on strings in memory, while the startup and save tests work on
 * real files. There a TempFolder has to exist before the data folder is asked for, because it
 * points the environment at a fresh directory.
 */
#include "vidrella2/core/settings_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cmath>
#include <cstring>
#include <map>
#include <random>

#include "platform/sys/sys.h"
#include "tests/datafiles/temp_folder.h"

using namespace v2;
using txt::Text;
using txt::U;

namespace {

settings::DesktopLayout OneDesktop() { return {{{0, 0, 1920, 1080}}, true, 1040}; }

// The values expected in settings_normal.dat, so a change here needs the same change in the
// sample. The volume of 55 differs from the start value 80, which makes an unread field show up.
ProgramSettings NormalSettings() {
  ProgramSettings s;
  s.window = {10, 13, 1024, 700};
  s.maximized = 0;
  s.skinVariant = u"red";
  uint8_t opts[7] = {1, 0, 1, 1, 0, 1, 1};
  std::memcpy(s.options, opts, 7);
  s.resultLimit = 1;
  s.option8 = 1;
  s.option9 = 0;
  s.volume = 55;
  s.language = u"de-de";
  return s;
}

// The values expected in settings_maximized.dat. The window reaches 8 pixels past the monitor on
// each side, 1920 + 16 = 1936, and restored is the rectangle to go back to. The options alternate,
// so a shift by one byte would be noticed.
ProgramSettings MaximizedSettings() {
  ProgramSettings s;
  s.window = {-8, -8, 1936, 1056};
  s.maximized = 1;
  s.restored = {100, 50, 900, 600};
  s.skinVariant = U("Blau Grün");
  uint8_t opts[7] = {0, 1, 0, 1, 0, 1, 0};
  std::memcpy(s.options, opts, 7);
  s.resultLimit = 0;
  s.option8 = 0;
  s.option9 = 1;
  s.volume = 100;
  s.language = u"ru-ru";
  return s;
}

// Compares only what settings.dat holds. The restored rectangle counts just for a maximized
// window, because the file of a normal one has no place for it. The 3D values live in another file
// and are left to the caller.
void ExpectSameStored(const ProgramSettings& a, const ProgramSettings& b) {
  EXPECT_EQ(a.window.x, b.window.x);
  EXPECT_EQ(a.window.y, b.window.y);
  EXPECT_EQ(a.window.width, b.window.width);
  EXPECT_EQ(a.window.height, b.window.height);
  EXPECT_EQ(a.maximized, b.maximized);
  if (a.maximized) {
    EXPECT_EQ(a.restored.x, b.restored.x);
    EXPECT_EQ(a.restored.y, b.restored.y);
    EXPECT_EQ(a.restored.width, b.restored.width);
    EXPECT_EQ(a.restored.height, b.restored.height);
  }
  EXPECT_EQ(a.skinVariant, b.skinVariant);
  EXPECT_EQ(0, std::memcmp(a.options, b.options, 7));
  EXPECT_EQ(a.resultLimit, b.resultLimit);
  EXPECT_EQ(a.option8, b.option8);
  EXPECT_EQ(a.option9, b.option9);
  EXPECT_EQ(a.volume, b.volume);
  EXPECT_EQ(a.language, b.language);
}

}  // namespace

// Both window layouts, byte for byte against files laid out independently of the writer.
TEST(SettingsDat, GoldenNormalAndMaximizedLayouts) {
  struct Case {
    const char* file;
    ProgramSettings expected;
  } cases[] = {{"settings_normal.dat", NormalSettings()}, {"settings_maximized.dat", MaximizedSettings()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string golden = Fixture(c.file);
    ProgramSettings read;
    ASSERT_EQ(settings::DecodeResult::Read, settings::DecodeSettings(golden, read));
    ExpectSameStored(c.expected, read);
    // Encoding the values just read shows that decoding lost nothing. Encoding the hand-built ones
    // shows that they alone produce the file, with nothing carried over from the reading.
    EXPECT_EQ(golden, settings::EncodeSettings(read));
    EXPECT_EQ(golden, settings::EncodeSettings(c.expected));
  }
}

TEST(SettingsDat, SmallWindowIsBoundedAndRestoredRectOnlyWhenMaximized) {
  ProgramSettings s = NormalSettings();
  // Both sides lie under the smallest size of 800 by 300, so the round trip raises them to it.
  s.window = {0, 0, 500, 200};
  s.restored = {1, 2, 3, 4};  // not written for a normal window
  std::string bytes = settings::EncodeSettings(s);
  // The numbers have a fixed width and the texts are unchanged, so the equal length shows that the
  // restored rectangle was left out. Its four numbers would have added 16 bytes.
  EXPECT_EQ(Fixture("settings_normal.dat").size(), bytes.size());
  ProgramSettings read;
  ASSERT_EQ(settings::DecodeResult::Read, settings::DecodeSettings(bytes, read));
  EXPECT_EQ(800, read.window.width);
  EXPECT_EQ(300, read.window.height);
  EXPECT_EQ(0, read.restored.width);
}

TEST(SettingsDat, ForeignShortOrFlaggedFilesGiveLanguageDefaults) {
  std::string golden = Fixture("settings_normal.dat");
  std::string flagged = golden;
  // The reserved byte sits right before the language line.
  flagged[golden.size() - 8] = 1;
  // Changing the case of one letter is enough to make the tag foreign.
  std::string upper = golden;
  upper[0] = 'V';
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"empty", ""}, {"19 bytes", golden.substr(0, 19)}, {"other tag", upper}, {"reserved set", flagged}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramSettings s;
    // A preset language shows that the decoder leaves the field alone when it reports
    // LanguageDefaults, so the caller has to supply one.
    s.language = u"keep";
    EXPECT_EQ(settings::DecodeResult::LanguageDefaults, settings::DecodeSettings(c.bytes, s));
    EXPECT_EQ(u"keep", s.language);
  }
  // A flagged file still gave the window it held.
  ProgramSettings s;
  settings::DecodeSettings(flagged, s);
  EXPECT_EQ(1024, s.window.width);
  EXPECT_EQ(55, s.volume);
}

// Every cut of both layouts reads without running past the end; what came before the cut is
// taken, what came after keeps its start value.
TEST(SettingsDat, EveryTruncationKeepsWhatWasRead) {
  for (const char* file : {"settings_normal.dat", "settings_maximized.dat"}) {
    std::string golden = Fixture(file);
    ProgramSettings full;
    settings::DecodeSettings(golden, full);
    // Cuts begin at 20 because a file of 19 bytes is refused as a whole.
    for (size_t n = 20; n < golden.size(); ++n) {
      SCOPED_TRACE(std::string(file) + " cut at " + std::to_string(n));
      ProgramSettings s;
      auto result = settings::DecodeSettings(golden.substr(0, n), s);
      // A cut inside the last line cannot be told from a line without its end: the part
      // that is there is taken (and an unknown code falls back later).
      size_t languageStart = golden.size() - 7;
      // Both samples end in a five-letter code and its line end, 5 + 2 = 7 bytes. A cut exactly at
      // languageStart leaves none of them and so belongs to this branch; one byte more already
      // gives a language of one letter.
      if (n <= languageStart) {
        EXPECT_EQ(settings::DecodeResult::LanguageDefaults, result);
        EXPECT_TRUE(s.language.empty());
      } else {
        EXPECT_EQ(settings::DecodeResult::Read, result);
        EXPECT_TRUE(txt::StartsWith(full.language, s.language));
      }
      // The tag line takes 6 bytes and the four window numbers 16, so from 22 bytes on the window
      // is complete. The samples are 1024 and 1936 wide, so the lower bound of 800 changes
      // neither.
      if (n >= 6 + 16) {
        EXPECT_EQ(std::max(full.window.width, 800), s.window.width);
      }
      // 80 is the start value, and the samples store 55 and 100. A volume other than 80 therefore
      // came from the file and has to be the full value.
      if (s.volume != 80) {
        EXPECT_EQ(full.volume, s.volume);
      }
    }
  }
}

TEST(SettingsDat, NoiseNeverCrashesTheReader) {
  // The fixed seed gives the same inputs on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(rng() % 300, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    // Every second round gets the tag line in front. Pure noise would nearly always stop at the
    // tag check and leave the code behind it untried.
    if (round % 2) bytes = "v100\r\n" + bytes;
    ProgramSettings s;
    settings::DecodeSettings(bytes, s);
    settings::DecodeSettings3D(bytes, s);
    GuiSettings g;
    settings::DecodeGuiSettings(bytes, g);
    // Four random bytes can form a NaN or an infinity and a random byte can be as high as 255, so
    // both checks depend on the reader testing what it takes.
    EXPECT_TRUE(std::isfinite(s.value3d));
    EXPECT_LE(s.hdSearchMode, 2);
  }
}

TEST(Settings3D, GoldenRoundTripAndBadValues) {
  std::string golden = Fixture("settings3D.dat");
  ProgramSettings s;
  ASSERT_TRUE(settings::DecodeSettings3D(golden, s));
  EXPECT_EQ(0, s.option3dA);
  EXPECT_FLOAT_EQ(1.5f, s.value3d);
  EXPECT_EQ(1, s.hdSearchMode);
  EXPECT_EQ(1, s.option3dB);
  EXPECT_EQ(golden, settings::EncodeSettings3D(s));

  ProgramSettings fresh;
  // One missing byte refuses the whole file, unlike settings.dat, where the part before a cut
  // counts.
  EXPECT_FALSE(settings::DecodeSettings3D(golden.substr(0, golden.size() - 1), fresh));
  EXPECT_EQ(2, fresh.hdSearchMode);  // nothing taken from a short file
  EXPECT_FALSE(settings::DecodeSettings3D("v200\r\n\x01\x00\x00\x80\x3f\x02\x00", fresh));

  std::string nan = golden;
  // The number starts at offset 7, after 6 bytes of tag line and one option byte, and is stored
  // low byte first, so 00 00 C0 7F is a NaN. Offset 11 holds the search mode, where 9 is above the
  // highest mode, 2. The explicit length keeps the zero bytes in the string.
  nan.replace(7, 4, std::string("\x00\x00\xc0\x7f", 4));
  nan[11] = 9;
  // Bad values do not refuse the file: they come out as 1.0 and 2, and the result is still true.
  ASSERT_TRUE(settings::DecodeSettings3D(nan, fresh));
  EXPECT_FLOAT_EQ(1.0f, fresh.value3d);
  EXPECT_EQ(2, fresh.hdSearchMode);
}

TEST(GuiSettings, GoldenFullAndSkinOnly) {
  GuiSettings g;
  ASSERT_TRUE(settings::DecodeGuiSettings(Fixture("guisettings.dat"), g));
  EXPECT_EQ(u"black", g.skinVariant);
  EXPECT_TRUE(g.hasPlacement);
  EXPECT_EQ(105, g.window.x);
  EXPECT_EQ(160, g.window.y);
  EXPECT_EQ(990, g.window.width);
  EXPECT_EQ(643, g.window.height);
  EXPECT_EQ(0, g.maximized);
  EXPECT_EQ(u"de-de", g.language);
  EXPECT_EQ(Fixture("guisettings.dat"), settings::EncodeGuiSettings(g));

  GuiSettings only;
  // A skin line alone is a valid hand-over. Encoding it without a placement has to give that one
  // line back, not a line followed by zeros.
  ASSERT_TRUE(settings::DecodeGuiSettings(Fixture("guisettings_skin_only.dat"), only));
  EXPECT_FALSE(only.hasPlacement);
  EXPECT_EQ(Fixture("guisettings_skin_only.dat"), settings::EncodeGuiSettings(only));
}

TEST(StartupSettings, ReadsAllThreeFilesAndTakesTheHandOverOnce) {
  TempFolder tmp;
  Text folder = settings::DataFolder();
  std::string dir = txt::N(folder);
  WriteAll(dir + "settings.dat", Fixture("settings_normal.dat"));
  WriteAll(dir + "settings3D.dat", Fixture("settings3D.dat"));
  WriteAll(dir + "guisettings.dat", Fixture("guisettings.dat"));

  ProgramSettings s = settings::StartValues(OneDesktop());
  // The hand-over has to be applied after settings.dat: that file gives "red" and a window at 10,
  // and the hand-over puts "black" and a window at 105 over them.
  auto out = settings::LoadStartupSettings(folder, s, OneDesktop());
  EXPECT_FALSE(out.languageDefaults);
  EXPECT_TRUE(out.fromRestart);
  EXPECT_EQ(u"black", s.skinVariant);
  EXPECT_EQ(105, s.window.x);
  EXPECT_EQ(990, s.window.width);
  EXPECT_EQ(1024, s.restored.width);  // the normal window's rectangle became the one to restore
  EXPECT_EQ(1, s.hdSearchMode);
  EXPECT_EQ(55, s.volume);
  // Taking the hand-over removes it; otherwise the next ordinary start would count as a restart
  // too.
  EXPECT_FALSE(std::filesystem::exists(dir + "guisettings.dat"));

  // The skin line alone sets the skin and leaves the placement.
  WriteAll(dir + "guisettings.dat", Fixture("guisettings_skin_only.dat"));
  ProgramSettings t = settings::StartValues(OneDesktop());
  out = settings::LoadStartupSettings(folder, t, OneDesktop());
  // With a skin but no placement the start counts as an ordinary one.
  EXPECT_FALSE(out.fromRestart);
  EXPECT_EQ(u"black", t.skinVariant);
  EXPECT_EQ(10, t.window.x);
  EXPECT_EQ(1024, t.window.width);
}

TEST(StartupSettings, WindowOnADisconnectedMonitorComesBack) {
  TempFolder tmp;
  Text folder = settings::DataFolder();
  ProgramSettings stored = NormalSettings();
  stored.window = {2000, 100, 1000, 700};  // lay on a second monitor right of the first
  WriteAll(txt::N(folder) + "settings.dat", settings::EncodeSettings(stored));
  struct Case {
    settings::DesktopLayout desks;
    bool moved;
    int32_t height;
  } cases[] = {
      {{{{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}}, true, 1040}, false, 700},
      {{{{0, 0, 1920, 1080}}, true, 1040}, true, 1040 - (1080 - 1040) - 50},
      {{{{0, 0, 1920, 1080}}, false, 0}, true, 980},
  };
  // The window spans x 2000 to 3000, which the second monitor covers, so there it stays. On the
  // first monitor alone it goes to x 0, with a height of 1040 - 40 - 50 = 950, or 1080 - 100 = 980
  // when the layout's flag is cleared.
  for (const auto& c : cases) {
    ProgramSettings s = settings::StartValues(c.desks);
    auto out = settings::LoadStartupSettings(folder, s, c.desks);
    EXPECT_EQ(c.moved, out.movedOnScreen);
    EXPECT_EQ(c.moved ? 0 : 2000, s.window.x);
    EXPECT_EQ(c.moved ? 703 : 1000, s.window.width);
    EXPECT_EQ(c.height, s.window.height);
  }
}

TEST(StartupSettings, StartValuesAndMissingFiles) {
  TempFolder tmp;
  ProgramSettings s = settings::StartValues(OneDesktop());
  // The window is centred: (1920 - 800) / 2 = 560 across, and 50 rows stay free above and below,
  // 1080 - 100 = 980.
  EXPECT_EQ(800, s.window.width);
  EXPECT_EQ(980, s.window.height);
  EXPECT_EQ(560, s.window.x);
  EXPECT_EQ(50, s.window.y);
  EXPECT_EQ(u"red", s.skinVariant);
  EXPECT_EQ(80, s.volume);
  EXPECT_EQ(2, s.hdSearchMode);
  setenv("LANG", "fr_CA.UTF-8", 1);
  // LC_ALL and LC_MESSAGES take precedence over LANG, so a value inherited from the environment
  // would hide the one set here.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  auto out = settings::LoadStartupSettings(settings::DataFolder(), s, OneDesktop());
  EXPECT_TRUE(out.languageDefaults);
  EXPECT_EQ(u"fr-ca", s.language);
  EXPECT_EQ(980, s.window.height);
}

TEST(Language, ChoiceFallsBackAsTheLibraryAnswers) {
  auto find = [](txt::View code) { return code == u"de-de" ? 1 : code == u"en-us" ? 0 : -1; };
  struct Case {
    const char16_t* stored;
    const char16_t* user;
    const char16_t* code;
    int index;
  } cases[] = {
      {u"de-de", u"", u"de-de", 1},  {u"mi-de", u"", u"de-de", 1}, {u"xx-yy", u"de-de", u"en-us", 0},
      {u"  ", u"de-de", u"de-de", 1}, {u"", u"", u"en-us", 0},     {u" de-de ", u"", u"de-de", 1},
  };
  // A filled-in but unknown code does not lead to the user's language: "xx-yy" gives "en-us"
  // although the user has "de-de". The user's code counts when the stored one is blank, and spaces
  // alone are blank. The code is changed in place to name the language whose index is returned, so
  // "mi-de" becomes "de-de" with index 1.
  for (const auto& c : cases) {
    Text code = c.stored;
    EXPECT_EQ(c.index, settings::ChooseLanguage(code, c.user, find));
    EXPECT_EQ(Text(c.code), code);
  }
  Text code = u"de-de";
  // When the library knows not even the last fallback, the caller gets -1 and must not use it as
  // an index.
  EXPECT_EQ(-1, settings::ChooseLanguage(code, u"", [](txt::View) { return -1; }));
}

TEST(Lookups, UserLanguageCodeFromTheLocale) {
  struct Case {
    const char* lcAll;
    const char* lang;
    const char16_t* code;
  } cases[] = {{"", "de_DE.UTF-8", u"de-de"}, {"pt_BR", "de_DE", u"pt-br"}, {"", "C.UTF-8", u""},
               {"", "POSIX", u""},            {"", "sr_RS@latin", u"sr-rs"}, {"", "eo", u"eo-"},
               {"", "", u""}};
  unsetenv("LC_MESSAGES");
  // An empty LC_ALL counts as unset, so LANG decides, while "pt_BR" in it wins over "de_DE". The
  // encoding and "@latin" are dropped, "POSIX" names no language, and a language without a country
  // keeps its hyphen, as in "eo-".
  for (const auto& c : cases) {
    setenv("LC_ALL", c.lcAll, 1);
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(Text(c.code), settings::UserLanguageCode()) << c.lcAll << " " << c.lang;
  }
  unsetenv("LC_ALL");
  unsetenv("LANG");
}

TEST(Lookups, ColourRegistryAndPlayer) {
  // The first number goes into the lowest byte: 32, 64 and 128 are 0x20, 0x40 and 0x80. Numbers
  // out of range are limited, not wrapped, so -5 becomes 0 and 300 becomes 255, and the missing
  // third one counts as 0.
  EXPECT_EQ(0x00804020u, settings::ParseColourText(u"32,64,128"));
  EXPECT_EQ(0x0000FF00u, settings::ParseColourText(u"-5,300"));

  TempFolder tmp;
  EXPECT_EQ(sys::ApplicationDataFolder(), settings::GetSpecialFolder(26));
  ASSERT_TRUE(sys::RegistryWrite(u"SOFTWARE\\Tessaro\\Tessaro Vidrella HD 2", u"defaultLangID", u"de-at"));
  // The key was written without a leading backslash and is read with one; both forms must reach
  // the same key.
  EXPECT_EQ(u"de-at", settings::ReadRegistryString(0, u"\\SOFTWARE\\Tessaro\\Tessaro Vidrella HD 2", u"defaultLangID"));
  EXPECT_EQ(u"de-at", settings::DefaultLanguageCode());

  const Text folder = sys::ApplicationDataFolder() + u"Tessaro/Tessaro Polvera/";
  EXPECT_FALSE(settings::ReadPlayerSetting(folder).present);
  std::string player = tmp.path + "player-bin";
  // This path and folder are the same place, because the application data folder follows
  // XDG_DATA_HOME.
  WriteAll(tmp.path + "Tessaro/Tessaro Polvera/settings.ini", "[Player]\r\nMediaPlayerPath=" + player + "\r\n");
  WriteAll(player, "");
  EXPECT_FALSE(settings::ReadPlayerSetting(folder).present);  // an empty file is no player
  WriteAll(player, "x");
  auto p = settings::ReadPlayerSetting(folder);
  EXPECT_TRUE(p.present);
  EXPECT_EQ(U(player), p.path);
}

TEST(SettingsSave, RoundTripThroughTheDataFolderAndGuiDat) {
  TempFolder tmp;
  Text folder = settings::DataFolder();
  ProgramSettings s = MaximizedSettings();
  s.skinVariant = u"sky\r\nline";  // a line end inside a text must not shift the binary fields
  s.value3d = 0.25f;
  // The start value is 2, so finding 0 after loading shows that settings3D.dat was written and
  // read.
  s.hdSearchMode = 0;
  auto out = settings::SaveSettings(folder, s);
  EXPECT_TRUE(out.settings);
  EXPECT_TRUE(out.settings3D);
  ProgramSettings r = settings::StartValues(OneDesktop());
  settings::LoadStartupSettings(folder, r, OneDesktop());
  s.skinVariant = u"skyline";
  // The window starts at -8, -8, and the loader must not take that for a window off the screen, or
  // this comparison fails.
  ExpectSameStored(s, r);
  EXPECT_FLOAT_EQ(0.25f, r.value3d);
  EXPECT_EQ(0, r.hdSearchMode);

  EXPECT_FALSE(std::filesystem::exists(txt::N(folder) + "gui.dat"));
  EXPECT_TRUE(settings::WriteGuiDat(folder, u"1"));
  EXPECT_EQ("1\r\n", ReadAll(txt::N(folder) + "gui.dat"));
  EXPECT_TRUE(settings::DeleteGuiDat(folder));
  EXPECT_FALSE(std::filesystem::exists(txt::N(folder) + "gui.dat"));
  // A damaged one stays for the program that sets it aside and says so.
  WriteAll(txt::N(folder) + "gui.dat", std::string("\x00\x01\xFE", 3));
  EXPECT_FALSE(settings::DeleteGuiDat(folder));
  EXPECT_EQ(std::string("\x00\x01\xFE", 3), ReadAll(txt::N(folder) + "gui.dat"));

  GuiSettings g{u"black", true, {5, 60, 700, 500}, 1, u"en-us"};
  EXPECT_TRUE(settings::WriteGuiSettings(folder, g));
  GuiSettings back;
  EXPECT_TRUE(settings::TakeGuiSettings(folder, back));
  EXPECT_EQ(700, back.window.width);
  EXPECT_EQ(1, back.maximized);
  // The first take removed the file, so there is nothing left to hand over.
  EXPECT_FALSE(settings::TakeGuiSettings(folder, back));
}

// Tests run as root, for whom a read-only folder is no obstacle. Two failures that stop root
// as well stand in: a data folder whose parent is a regular file (nothing can be created
// there), and a file-size limit that makes the write fail part-way as a full disk would.
TEST(SettingsSave, FailedWritesAreReportedAndKeepTheOldFile) {
  TempFolder tmp;
  WriteAll(tmp.path + "blocker", "a regular file");
  Text impossible = U(tmp.path + "blocker/data/");
  auto out = settings::SaveSettings(impossible, NormalSettings(), 3);
  EXPECT_FALSE(out.settings);
  EXPECT_FALSE(out.settings3D);
  EXPECT_FALSE(settings::WriteGuiDat(impossible, u"1"));

  Text folder = settings::DataFolder();
  ASSERT_TRUE(settings::SaveSettings(folder, NormalSettings()).settings);
  std::string before = ReadAll(txt::N(folder) + "settings.dat");
  ProgramSettings big = NormalSettings();
  big.skinVariant = Text(20000, u'x');

  // 20000 characters need at least as many bytes, well past 4096, so the write breaks off
  // part-way. The limit is lifted again before the checks below run.
  out = WithFileSizeLimit(4096, [&] { return settings::SaveSettings(folder, big, 2); });

  EXPECT_FALSE(out.settings);
  EXPECT_EQ(before, ReadAll(txt::N(folder) + "settings.dat"));
  // No half-written temporary file is left beside it.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(txt::N(folder))) files += e.is_regular_file();
  // These are settings.dat and settings3D.dat from the successful save.
  EXPECT_EQ(2, files);
}

TEST(SettingsLoad, OversizedAndNoiseFilesKeepTheReadablePart) {
  TempFolder tmp;
  Text folder = settings::DataFolder();
  std::string dir = txt::N(folder);
  std::string big = Fixture("settings_normal.dat") + std::string(8u << 20, '\xAB');
  WriteAll(dir + "settings.dat", big);
  WriteAll(dir + "settings3D.dat", std::string(3u << 20, '\0'));
  WriteAll(dir + "guisettings.dat", std::string(1u << 20, '\n'));
  ProgramSettings s = settings::StartValues(OneDesktop());
  auto out = settings::LoadStartupSettings(folder, s, OneDesktop());
  EXPECT_FALSE(out.languageDefaults);
  EXPECT_EQ(u"de-de", s.language);
  EXPECT_EQ(1024, s.window.width);
  // The 3 MiB of zeros in settings3D.dat yielded nothing, so the start value is still there.
  EXPECT_EQ(2, s.hdSearchMode);
}

// A file the start cannot read is moved beside it before anything can save over it, the start
// goes on with the start values, and a second damaged file never replaces the first one's copy.
// Files the programs read as they stand, flagged ones included, stay where they are.
TEST(SettingsLoad, UnreadableFilesAreSetAsideUnderNewNames) {
  TempFolder tmp;
  Text folder = settings::DataFolder();
  std::string dir = txt::N(folder);
  std::string flagged = Fixture("settings_normal.dat");
  flagged[flagged.size() - 8] = 1;
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    bool setAside;
  } cases[] = {
      {"settings cut in half", "settings.dat", Fixture("settings_normal.dat").substr(0, 30), true},
      {"settings of noise", "settings.dat", std::string("\x93\x07\xFF\x00random bytes of no file at all", 33), true},
      {"settings flagged", "settings.dat", flagged, false},
      {"settings whole", "settings.dat", Fixture("settings_normal.dat"), false},
      {"3D cut", "settings3D.dat", Fixture("settings3D.dat").substr(0, 6), true},
      {"3D whole", "settings3D.dat", Fixture("settings3D.dat"), false},
      {"hand-over of noise", "guisettings.dat", std::string("\xFF\xFE\x01\x02", 4), true},
      {"hand-over with a placement of text", "guisettings.dat", "black\r\n1x\r\n2\r\n3\r\n4\r\n0\r\nde-de\r\n", true},
      {"hand-over whole", "guisettings.dat", Fixture("guisettings.dat"), false},
      {"restart mark of noise", "gui.dat", std::string("\x01\xFF\x00" "1\r\n", 6), true},
      {"restart mark beyond any hand-over", "gui.dat", std::string(70000, '2'), true},
      {"restart mark of any text", "gui.dat", "2 \r\nwritten by hand\tSchl\xC3\xBCssel\r\n", false},
      {"restart mark whole", "gui.dat", "1\r\n", false},
  };
  std::map<std::string, int> copies;
  // The cases share one folder and run in order. A readable file left by an earlier case is not
  // set aside, so the single entry expected below belongs to the file just written.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(dir);
    WriteAll(dir + c.file, c.bytes);
    ProgramSettings s = settings::StartValues(OneDesktop());
    auto out = settings::LoadStartupSettings(folder, s, OneDesktop());
    if (!c.setAside) {
      EXPECT_TRUE(out.setAside.empty());
      continue;
    }
    // Foretells the name of the copy: the first damage of settings.dat goes to ".old", the second
    // to ".old2".
    const int n = ++copies[c.file];
    const std::string copy = dir + c.file + ".old" + (n > 1 ? std::to_string(n) : "");
    ASSERT_EQ(1u, out.setAside.size());
    EXPECT_EQ(U(copy), out.setAside[0]);
    EXPECT_EQ(c.bytes, ReadAll(copy));
    EXPECT_FALSE(std::filesystem::exists(dir + c.file));
    // For a damaged settings.dat this is the start value; in the other cases it comes from the
    // whole settings.dat left in place.
    EXPECT_EQ(u"red", s.skinVariant);
  }
  // A second damage of the same file took a second name: both copies are there.
  EXPECT_TRUE(std::filesystem::exists(dir + "settings.dat.old"));
  EXPECT_TRUE(std::filesystem::exists(dir + "settings.dat.old2"));
}
