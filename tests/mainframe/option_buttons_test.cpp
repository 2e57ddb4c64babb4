// The settings page's option toggles: their states from the settings text and the setting
// each toggle sends.
#include <gtest/gtest.h>

#include "vidrella2/ui/pages/option_buttons.h"

using namespace v2::ui;

namespace {

TEST(OptionButtons, StatesFromTheSettingsText) {
  struct Case {
    const char16_t* text;
    // This array's order is not the text's: in the cases below the text's first three fields line
    // up with maximal 100, highest quality and zoom, so "0|1|0.5" turns on highest quality alone.
    std::array<bool, 5> on;  // highest quality, zoom, maximal 100, HD filter, new tab
  };
  // Filter modes 1 and 2 both read as on, zoom 0.5 as off, and an empty text leaves every toggle
  // off.
  for (Case c : {Case{u"1|0|1.0|2|0", {false, true, true, true, false}},
                 Case{u"0|1|0.5|0|1", {true, false, false, false, true}}, Case{u"", {}},
                 Case{u"0|0|1|1|0", {false, true, false, true, false}}}) {
    EXPECT_EQ(OptionsFromSettingsText(c.text), c.on) << txt::ToUtf8(c.text);
  }
}

TEST(OptionButtons, ToggleSendsItsSetting) {
  struct Case {
    int option;
    bool on;
    int index;
    double value;
  };
  // The HD filter sends mode 2 when switched on, not 1; index -1 marks the buttons that carry no
  // setting.
  for (Case c : {Case{kOptionHighestQuality, true, 0, 1}, Case{kOptionZoomNative, false, 1, 0},
                 Case{kOptionMaximal100, true, 2, 1}, Case{kOptionHdFilter, true, 3, 2},
                 Case{kOptionHdFilter, false, 3, 0}, Case{kOptionAlwaysNewTab, true, 4, 1},
                 Case{kOptionDownloadManager, true, -1, 0}, Case{kOptionReset, true, -1, 0}}) {
    SettingChange s = OptionSetting(c.option, c.on);
    EXPECT_EQ(s.index, c.index) << c.option;
    EXPECT_EQ(s.value, c.value) << c.option;
  }
  int x, y;
  // The fraction of 10.4 is dropped: y comes to 162.
  OptionButtonPlace(4, 300, 10.4f, 60, x, y);
  EXPECT_EQ(x, 300 + 170 + 95);
  EXPECT_EQ(y, 10 + 60 + 40 + 52);
}

}  // namespace
