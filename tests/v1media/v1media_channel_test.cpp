// The download manager's channel as the first-generation program uses it, on a real X
// display: records pile up in the command control, and the finished downloads it reports
// through its reply control come into the download category from downloadfavs.dat.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include <thread>

#include "platform/gui/xwin.h"
#include "tests/sys/temp_folder.h"
#include "vidrella1/core/clip_manager.h"
#include "vidrella1/core/favourites.h"
#include "vidrella1/ui/menus/menu_commands.h"
#include "vidrella2/core/download_channel.h"

namespace {

using txt::Text;
using namespace v1;

struct Channel : ::testing::Test {
  TempFolder tmp;
  xwin::WindowId commands = 0, replies = 0;
  void SetUp() override {
    ASSERT_NE(xwin::Connection(), nullptr) << "needs a display";
    commands = xwin::CreatePlainWindow(0);
    replies = xwin::CreatePlainWindow(0);
    xwin::SetText(commands, u"");
    xwin::SetText(replies, u"");
    v2::ClipManagerChannel().commandEdit = commands;
    v2::ClipManagerChannel().replyEdit = replies;
    P().dataFolder = txt::U(tmp.path + "/");
    FavouritesState& f = Favs();
    for (const char16_t* name : {u"Mine", u"Downloads"}) {
      f.categories.push_back(std::make_unique<FavouriteCategory>());
      f.categories.back()->name = name;
    }
    f.downloadCategory = f.categories.back().get();
    f.downloadCategory->isDownloadCategory = 1;
    f.currentCategory = f.categories.front().get();
  }
  void TearDown() override {
    v2::ClipManagerChannel().commandEdit = v2::ClipManagerChannel().replyEdit = 0;
    xwin::DestroyWindow(commands);
    xwin::DestroyWindow(replies);
    Favs().entries.clear();
    Favs().categories.clear();
    Favs().currentCategory = Favs().downloadCategory = nullptr;
    Favs().currentEntry = nullptr;
  }
  std::vector<Text> Downloads() {
    std::vector<Text> v;
    for (FavouriteEntry* e : EntriesOf(Favs().downloadCategory)) v.push_back(e->pageUrl);
    return v;
  }
};

TEST_F(Channel, TwoCommandsInOnePassArriveAsOneText) {
  SendDownloadCommand(u"http://p/1", u"One", u"http://p/1.jpg");
  SendClipManagerWord(u"showwindow");
  EXPECT_EQ(xwin::GetText(commands).value_or(u"?"),
            u"download\x01http://p/1\x03One\x03http://p/1.jpg\x02showwindow\x01");
}

TEST_F(Channel, FinishedDownloadsJoinTheDownloadCategoryOnceReported) {
  const std::string list = "A|" + tmp.path + "/a.MP4|http://p/a.jpg\r\nB|" + tmp.path +
                           "/b.avi|http://p/b.jpg\r\nC||http://p/c.jpg\r\nD|" + tmp.path + "/d.flv|\r\n";
  tmp.Make("downloadfavs.dat", list);
  // Nothing reported yet: the file waits.
  EXPECT_EQ(ImportDownloadFavourites(), 0);
  EXPECT_TRUE(sys::FileExists(txt::U(tmp / "downloadfavs.dat")));
  xwin::SetText(replies, u"1");
  EXPECT_EQ(ImportDownloadFavourites(), 2);
  // Each new file goes to the head of the list.
  EXPECT_EQ(Downloads(), (std::vector<Text>{txt::U(tmp / "d.flv"), txt::U(tmp / "a.MP4")}));
  EXPECT_EQ(EntriesOf(Favs().downloadCategory).back()->previewUrl, u"http://p/a.jpg");
  EXPECT_FALSE(sys::FileExists(txt::U(tmp / "downloadfavs.dat")));
  EXPECT_EQ(xwin::TextLength(replies), 0u);
  // A report whose file cannot be read stays for the next try.
  xwin::SetText(replies, u"1");
  EXPECT_EQ(ImportDownloadFavourites(), 0);
  EXPECT_EQ(xwin::TextLength(replies), 1u);
}

TEST_F(Channel, AHandOverStaysUntilTheDownloadsAreSaved) {
  const std::string list = "A|" + tmp.path + "/a.mp4|\r\n";
  tmp.Make("downloadfavs.dat", list);
  // favoriten.dat cannot be written while a folder stands in its place.
  std::filesystem::create_directory(tmp / "favoriten.dat");
  xwin::SetText(replies, u"1");
  EXPECT_EQ(ImportDownloadFavourites(), 1);
  EXPECT_TRUE(sys::FileExists(txt::U(tmp / "downloadfavs.dat")));
  // Saving works again: the next report takes the same list without doubling its file.
  std::filesystem::remove(tmp / "favoriten.dat");
  tmp.Make("downloadfavs.dat", list + "B|" + tmp.path + "/b.mp4|\r\n");
  xwin::SetText(replies, u"1");
  EXPECT_EQ(ImportDownloadFavourites(), 1);
  EXPECT_EQ(Downloads(), (std::vector<Text>{txt::U(tmp / "b.mp4"), txt::U(tmp / "a.mp4")}));
  EXPECT_FALSE(sys::FileExists(txt::U(tmp / "downloadfavs.dat")));
  std::ifstream saved(tmp / "favoriten.dat");
  const std::string text((std::istreambuf_iterator<char>(saved)), {});
  EXPECT_NE(text.find("/a.mp4"), std::string::npos);
  EXPECT_NE(text.find("/b.mp4"), std::string::npos);
}

TEST_F(Channel, AFinishedDownloadIsFoundForConvertingByItsPageAddress) {
  SendDownloadCommand(u"http://p/watch?v=1", u"One", u"http://p/1.jpg");
  SendDownloadCommand(u"http://p/watch?v=2", u"Two", u"");
  tmp.Make("one.mp4", "video");
  tmp.Make("two.flv", "video");
  tmp.Make("downloadfavs.dat", "One|" + tmp.path + "/one.mp4|http://p/1.jpg\nTwo|" + tmp.path + "/two.flv|\n");
  xwin::SetText(replies, u"1");
  ASSERT_EQ(ImportDownloadFavourites(), 2);
  EXPECT_EQ(FindDownloadedFile(u" HTTP://p/watch?v=1 "), txt::U(tmp / "one.mp4"));
  EXPECT_EQ(FindDownloadedFile(u"http://p/watch?v=2"), txt::U(tmp / "two.flv"));
  // A file deleted since is forgotten: the clip is downloaded again.
  std::filesystem::remove(tmp / "one.mp4");
  EXPECT_EQ(FindDownloadedFile(u"http://p/watch?v=1"), u"");
  EXPECT_EQ(ClipManager().downloadedFiles.size(), 1u);
  ClipManager().downloadedFiles.clear();
}

}  // namespace
