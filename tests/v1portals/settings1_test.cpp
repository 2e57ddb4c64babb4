// The first generation's settings files: settings1.dat in its three versions, the older
// per-user file, the defaults, the monitor check and the start-up read with its hand-over.
#include <gtest/gtest.h>

#include "tests/v1portals/v1_fixture.h"
#include "vidrella1/core/settings1_file.h"

namespace v1test {
namespace {

using v1::ProgramSettings;

// A settings1.dat body written field by field.
struct Settings1 {
  std::string tag = "v144beta";
  int32_t x = 10, y = 20, w = 800, h = 600;
  uint8_t maximized = 0;
  int32_t restored[4] = {1, 2, 3, 4};
  std::string skin = "black";
  // The one byte set to 1 is the fourth. The tests expect showRanking to be 1 and showPreview to
  // be 0, so flags read one place off show up.
  uint8_t flags[9] = {0, 0, 0, 1, 0, 0, 0, 0, 0};
  uint8_t playersOnTop = 0, ask = 1, reserved = 0;
  std::string language = "de-de";

  // Builds the body in file order from the current fields. The tag decides which optional bytes
  // are written, so a case that changes only the tag also gets the layout belonging to that
  // version.
  std::string Bytes() const {
    txt::ByteWriter b;
    b.Line(txt::FromUtf8(tag));
    for (int32_t v : {x, y, w, h}) b.I32(v);
    b.U8(maximized);
    // The restored rectangle exists only in a maximised file. Its four 32-bit values move the skin
    // and everything after it back by 16 bytes.
    if (maximized)
      for (int32_t v : restored) b.I32(v);
    b.Line(txt::FromUtf8(skin));
    for (uint8_t f : flags) b.U8(f);
    // The versions differ by two bytes: v115 has neither flag, v130 has playersOnTop only, and
    // v144beta has both.
    if (tag != "v115") b.U8(playersOnTop);
    if (tag == "v144beta") b.U8(ask);
    b.U8(reserved);
    b.Line(txt::FromUtf8(language));
    return b.bytes;
  }
};

TEST(Settings1File, VersionsAndTheirFields) {
  struct Case {
    const char* what;
    Settings1 file;
    v1::SettingsRead read;
    // Values expected after decoding. Where the file lacks the byte or its tag is refused, this is
    // the start value 1; the default body writes playersOnTop as 0 to tell the two apart.
    uint8_t playersOnTop, ask;
    const char* language;
  } cases[] = {
      {"v144beta", {}, v1::SettingsRead::Read, 0, 1, "de-de"},
      {"v130 has no question flag", {.tag = "v130", .ask = 0}, v1::SettingsRead::Read, 0, 0, "de-de"},
      {"v115 keeps the start values", {.tag = "v115"}, v1::SettingsRead::Read, 1, 1, "de-de"},
      {"v115 with a set reserved byte", {.tag = "v115", .reserved = 1}, v1::SettingsRead::Read, 1, 1, ""},
      {"v144beta with a set reserved byte", {.reserved = 7}, v1::SettingsRead::Defaults, 0, 1, ""},
      {"tag in other letters", {.tag = "V144beta"}, v1::SettingsRead::Defaults, 1, 1, ""},
      {"shortened tag", {.tag = "v144"}, v1::SettingsRead::Defaults, 1, 1, ""},
  };
  for (const Case& c : cases) {
    // Fresh settings for each case, since decoding leaves unread fields alone and values from the
    // previous case would otherwise pass for start values.
    ProgramSettings s;
    EXPECT_EQ(v1::DecodeSettings1(c.file.Bytes(), s), c.read) << c.what;
    EXPECT_EQ(s.playersOnTop, c.playersOnTop) << c.what;
    EXPECT_EQ(s.askPortalSearch, c.ask) << c.what;
    EXPECT_EQ(txt::N(s.languageCode), c.language) << c.what;
    // Rows refused for their tag are left out, because nothing after the tag was taken from them.
    // A set reserved byte comes late in the file, so the fields before it are already stored.
    if (c.read == v1::SettingsRead::Read || c.file.reserved) {
      // What was read before a rejection stays.
      EXPECT_EQ(s.windowX, 10) << c.what;
      EXPECT_EQ(s.skinVariant, u"black") << c.what;
      EXPECT_EQ(s.showPreview, 0) << c.what;
      EXPECT_EQ(s.showRanking, 1) << c.what;
    }
  }
}

TEST(Settings1File, MaximisedLayoutMinimumsAndShortFiles) {
  ProgramSettings s;
  // Both sizes lie below the minimum: 500 by 200 must come back as 703 by 300.
  Settings1 max{.w = 500, .h = 200, .maximized = 1, .skin = "red"};
  ASSERT_EQ(v1::DecodeSettings1(max.Bytes(), s), v1::SettingsRead::Read);
  EXPECT_EQ(s.restoredWidth, 3);
  EXPECT_EQ(s.skinVariant, u"red");  // read after the 16 bytes of the restored rectangle
  EXPECT_EQ(s.windowWidth, 703);
  EXPECT_EQ(s.windowHeight, 300);
  // The settings are still maximised while the compared body is not, so the encoded file is longer
  // by exactly the four 32-bit values of the rectangle.
  EXPECT_EQ(v1::EncodeSettings1(s).size(), Settings1{.skin = "red"}.Bytes().size() + 16);

  // 19 bytes count as no file; a file that ends early is not trusted.
  EXPECT_EQ(v1::DecodeSettings1(Settings1{}.Bytes().substr(0, 19), s), v1::SettingsRead::Defaults);
  const std::string whole = Settings1{}.Bytes();
  // Cutting 12 bytes removes the language line and the three single bytes before it, and reaches
  // into the nine flags.
  EXPECT_EQ(v1::DecodeSettings1(whole.substr(0, whole.size() - 12), s), v1::SettingsRead::Defaults);
}

TEST(Settings1File, WrittenAsTheNewestVersionAndReadBack) {
  ProgramSettings s;
  s.windowX = -5;
  s.skinVariant = u"blue\r\nsky";  // a line end would shift every later field
  s.showClipPreview = 0;
  s.clipPreviewSuspended = 1;  // switched off by the program, not by the user
  s.askPortalSearch = 0;
  s.languageCode = u"fr-fr";
  const std::string bytes = v1::EncodeSettings1(s);
  EXPECT_EQ(bytes.substr(0, 10), "v144beta\r\n");
  ProgramSettings back;
  ASSERT_EQ(v1::DecodeSettings1(bytes, back), v1::SettingsRead::Read);
  EXPECT_EQ(back.windowX, -5);
  // The file keeps the user's choice: a preview that is off only because it is suspended is
  // written as on.
  EXPECT_EQ(back.showClipPreview, 1);
  EXPECT_EQ(back.askPortalSearch, 0);
  // The language is the last field, so reading it back intact shows that the line end inside the
  // skin name moved nothing.
  EXPECT_EQ(back.languageCode, u"fr-fr");
}

TEST(Settings1File, OlderUserFileAndDefaults) {
  // The older layout has no version tag and no window width: x, y and height, the skin, eight
  // flags, one more byte, then the language. The non-zero byte 9 does not get the file refused.
  auto oldFile = [](const char* skin) {
    txt::ByteWriter b;
    for (int32_t v : {30, 40, 500}) b.I32(v);
    b.Line(txt::FromUtf8(skin));
    for (int i = 0; i < 8; ++i) b.U8(i == 0 ? 0 : 1);
    b.U8(9);
    b.Line(u"it-it");
    return b.bytes;
  };
  ProgramSettings s;
  EXPECT_TRUE(v1::DecodeOldSettings(oldFile("Black"), s));
  EXPECT_EQ(s.windowHeight, 500);
  EXPECT_EQ(s.windowWidth, 703);
  EXPECT_EQ(s.showRanking, 1);
  // Another skin is refused; the defaults keep the flags and the language just read.
  ProgramSettings blue;
  EXPECT_FALSE(v1::DecodeOldSettings(oldFile("Blue"), blue));
  // The second argument governs the window height: 900 gives 800 here, and 400 gives 300 in the
  // cases below.
  v1::ApplyDefaultSettings(blue, 900, u"");
  EXPECT_EQ(blue.skinVariant, u"red");
  EXPECT_EQ(blue.windowHeight, 800);
  EXPECT_EQ(blue.centreMainWindow, 1);
  EXPECT_EQ(blue.showPreview, 0);
  EXPECT_EQ(blue.languageCode, u"it-it");

  struct Case {
    const char16_t* language;
    const char16_t* registry;
    const char* result;
  } cases[] = {{u"", u"nl-nl", "nl-nl"}, {u" ", u"", "pt-br"}, {u"de-de", u"nl-nl", "de-de"}};
  // The language already set wins, then the registry's, then the locale's. A single space counts
  // as not set, so the second case ends at "pt-br".
  for (const Case& c : cases) {
    ProgramSettings d;
    d.languageCode = c.language;
    d.localeLanguageCode = u"pt-br";
    v1::ApplyDefaultSettings(d, 400, c.registry);
    EXPECT_EQ(txt::N(d.languageCode), c.result);
    EXPECT_EQ(d.windowHeight, 300);  // never below the minimum
  }
}

TEST(Settings1File, WindowsOffEveryMonitorComeBack) {
  v1::DesktopLayout two;
  two.desktops = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  // Copied after the desktops are filled in, so both layouts have the same monitors and differ
  // only in the taskbar.
  v1::DesktopLayout panel = two;
  panel.taskbarAtBottom = true;
  panel.taskbarTop = 1040;
  struct Case {
    const char* what;
    int x, y, w, h;
    const v1::DesktopLayout& layout;
    int expectX, expectW, expectH;
  } cases[] = {
      {"on the second monitor", 2000, 100, 703, 600, two, 2000, 703, 600},
      {"touching an edge", -703, 0, 703, 600, two, -703, 703, 600},
      {"negative size reaching back", 4000, 100, -900, 600, two, 4000, -900, 600},
      {"right of everything", 3300, 100, 800, 600, two, 0, 703, 980},
      {"above everything", 100, -900, 800, 600, panel, 0, 703, 1040 - 40 - 50},
  };
  // The monitors span x from 0 to 3200. A window at -703 that is 703 wide ends at 0, and touching
  // counts as on. With width -900, x 4000 reaches back to 3100, which is also on. Only 3300, and
  // the window whose bottom lies at -300, are moved.
  for (const Case& c : cases) {
    ProgramSettings s;
    s.windowX = c.x;
    s.windowY = c.y;
    s.windowWidth = c.w;
    s.windowHeight = c.h;
    v1::KeepWindowOnDesktops(s, c.layout);
    EXPECT_EQ(s.windowX, c.expectX) << c.what;
    EXPECT_EQ(s.windowWidth, c.expectW) << c.what;
    EXPECT_EQ(s.windowHeight, c.expectH) << c.what;
  }
}

class StartupSettings : public V1Core {};

TEST_F(StartupSettings, HandOverFileWinsAndIsConsumed) {
  WriteAll(data + "settings1.dat", Settings1{.language = "en-us"}.Bytes());
  // The length is given because the number, stored low byte first, contains zero bytes that would
  // otherwise end the string.
  WriteAll(data + "advertising1.dat", std::string("\x05\x00\x00\x00", 4));
  WriteAll(data + "Cache/old-clip.flv", "x");
  // A hand-over with nothing but a skin line is used and deleted, yet guiSettingsTaken stays 0.
  WriteAll(data + "guisettings.dat", "blue\r\n");
  v1::LoadStartupSettings();
  // A reference, so the checks after the second load below see the new values.
  const ProgramSettings& s = v1::P().settings;
  EXPECT_EQ(s.skinVariant, u"blue");  // only the skin changed
  EXPECT_EQ(s.windowWidth, 800);
  EXPECT_EQ(s.guiSettingsTaken, 0);
  EXPECT_EQ(s.lastAdvertNumber, 5);
  EXPECT_FALSE(std::filesystem::exists(data + "guisettings.dat"));
  EXPECT_TRUE(std::filesystem::is_directory(data + "Cache"));
  EXPECT_FALSE(std::filesystem::exists(data + "Cache/old-clip.flv"));
  // The favourites come with the settings.
  EXPECT_EQ(CategoryNames(), (std::vector<std::string>{"My Videos", "Downloads"}));

  // A whole hand-over sets the window, but never smaller than the program can use.
  WriteAll(data + "guisettings.dat", "red\r\n15\r\n25\r\n100\r\n100\r\n0\r\nen-us\r\n");
  // The first load deleted its hand-over, so this one reads the new file over the same
  // settings1.dat.
  v1::LoadStartupSettings();
  EXPECT_EQ(s.guiSettingsTaken, 1);
  EXPECT_EQ(s.windowX, 15);
  EXPECT_EQ(s.windowWidth, 703);
  EXPECT_EQ(s.windowHeight, 300);
  EXPECT_EQ(s.restoredX, 10);  // the settings file's rectangle to go back to
}

TEST_F(StartupSettings, SaveWritesSettingsAdvertAndFavourites) {
  v1::LoadFavourites();
  v1::P().settings.lastAdvertNumber = 3;
  v1::P().settings.windowMaximized = 1;
  ASSERT_TRUE(v1::SaveSettings());
  EXPECT_EQ(ReadAll(data + "advertising1.dat"), std::string("\x03\x00\x00\x00", 4));
  ProgramSettings back;
  EXPECT_EQ(v1::DecodeSettings1(ReadAll(data + "settings1.dat"), back), v1::SettingsRead::Read);
  EXPECT_EQ(back.windowMaximized, 1);
  EXPECT_EQ(ReadAll(data + "favoriten.dat").substr(0, 4), "v1\r\n");
}

}  // namespace
}  // namespace v1test
