// The playlist commands of "My Videos" with their file requesters on the test display: a
// cancelled requester changes nothing, a chosen file is written or read, and the video
// manager's window is disabled only while the export runs.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/gui/gui.h"
#include "tests/datafiles/temp_folder.h"
#include "tests/wall/wall_support.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/ui/wall/tabs_categories.h"
#include "vidrella2/ui/wall/wall_favourites.h"

using namespace tabs;
using txt::Text;

namespace {

struct Answer {
  int code = 2;
  std::string text;
  int window = 0;
  bool answered = false;
  bool windowDisabled = false;
};
Answer g_answer;

// Answers the next requester as soon as it is open, noting the window's state at that moment.
void AnswerSoon(int code, const std::string& text, int window) {
  g_answer = Answer{code, text, window};
  g_timeout_add(50, [](gpointer) -> gboolean {
    if (!gui::RequesterOpen()) return G_SOURCE_CONTINUE;
    g_answer.windowDisabled = g_answer.window && gui::WindowDisabled(g_answer.window);
    g_answer.answered = true;
    gui::AnswerOpenRequester(g_answer.code, txt::FromUtf8(g_answer.text));
    return G_SOURCE_REMOVE;
  }, nullptr);
}

TEST(MyVideosRequesters, PlaylistCommandsThroughTheirRequesters) {
  ASSERT_TRUE(gui::Init()) << "needs the test display";
  TempFolder tmp;
  wallt::FreshWall();
  ResetCategories();
  const Text folder = txt::FromUtf8(tmp.path);
  LoadMyVideos(folder);
  const int vm = gui::OpenWindow(gui::kAny, 40, 40, 320, 200, u"Video manager", gui::kWindowBorderless);
  ASSERT_GT(vm, 0);
  int c = NewCategory(u"Trip", 0, 0);
  for (int i = 0; i < 2; ++i) {
    v2::ClipItem s;
    s.category = c;
    s.pageUrl = u"http://127.0.0.1:1/v/" + txt::Str(int64_t(i));
    s.title = u"Ferry " + txt::Str(int64_t(i));
    s.mediaUrl = u"http://127.0.0.1:1/m/" + txt::Str(int64_t(i)) + u".mp4";
    ASSERT_NE(AddStoredClip(s), nullptr);
  }

  // Cancelled: nothing written, the window enabled again.
  AnswerSoon(2, "", vm);
  EXPECT_TRUE(DispatchMyVideosCommand(folder, u"savecategory", u"Trip", vm));
  EXPECT_TRUE(g_answer.answered);
  EXPECT_TRUE(g_answer.windowDisabled);
  EXPECT_FALSE(gui::WindowDisabled(vm));

  // A chosen name without the extension gets it; the progress window is gone afterwards.
  const std::string chosen = tmp.path + "Trip export";
  AnswerSoon(1, chosen, vm);
  EXPECT_TRUE(DispatchMyVideosCommand(folder, u"savecategory", u"Trip", vm));
  EXPECT_TRUE(g_answer.windowDisabled);
  EXPECT_FALSE(gui::WindowDisabled(vm));
  const std::string text = ReadAll(chosen + ".m3u");
  EXPECT_EQ(text.rfind("#EXTM3U\r\n#EXTINF:-1,Ferry 0\r\nhttp://127.0.0.1:1/m/0.mp4\r\n", 0), 0u) << text;
  EXPECT_EQ(xwin::FindTopLevel(u"Info"), 0u);
  EXPECT_EQ(gui::GetWindowCursor(vm), gui::kCursorDefault);

  // Reading it back makes a second, uniquely named category; a cancelled one adds none.
  AnswerSoon(1, chosen + ".m3u", 0);
  EXPECT_TRUE(DispatchMyVideosCommand(folder, u"loadcategory", u"", vm));
  ASSERT_EQ(CategoryNames().size(), 3u);
  EXPECT_EQ(CategoryNames()[2], u"Trip export");
  EXPECT_EQ(Categories()[2].record.clipCount, 2);
  AnswerSoon(2, "", 0);
  EXPECT_TRUE(DispatchMyVideosCommand(folder, u"loadcategory", u"", vm));
  EXPECT_EQ(CategoryNames().size(), 3u);
  // The imported category is in the favourites file at once.
  EXPECT_NE(ReadAll(tmp.path + "favoriten.dat").find("[category]Trip export\r\n"), std::string::npos);

  gui::CloseWindow(vm);
  ResetCategories();
  wall::ResetWall();
  screen::FreeAllSprite3D();
  screen::FreeAllSprites();
}

}  // namespace
