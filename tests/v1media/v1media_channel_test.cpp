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
#include "vidrella1/core/menu_commands.h"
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

// The converter's setup ran: once its window is gone the converter is looked for and started,
// and once the converter's own window is up every file the user asked for meanwhile is handed
// to it. A setup that was cancelled ends the offer, so that "Convert video" offers again.
TEST_F(Channel, FilesWaitingForTheConverterReachItOnceItIsInstalled) {
  const std::string log = tmp / "converter.txt";
  tmp.Make("conv/Convelle", "#!/bin/sh\n#" + std::string(100, '-') + "\necho \"[$*]\" >> '" + log + "'\n");
  ASSERT_EQ(std::system(("chmod +x '" + tmp / "conv/Convelle" + "'").c_str()), 0);
  tmp.Make("a.mp4", "video");
  tmp.Make("b b.mp4", "video");
  ClipManagerState& c = ClipManager();
  auto watchUntil = [&](auto done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      ConverterInstallWatch();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  auto logText = [&] {
    std::ifstream in(log);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  setenv("XDG_DATA_HOME", tmp.path.c_str(), 1);

  // Cancelled: the installer's window goes away and no converter is there.
  ASSERT_TRUE(sys::RegistryWrite(u"SOFTWARE\\tessaro\\Tessaro Convelle", u"AppDir", txt::U(tmp / "none")));
  c.converterOfferActive = 1;
  c.converterQueue = {txt::U(tmp / "a.mp4")};
  ASSERT_TRUE(watchUntil([&] { return c.converterOfferActive == 0; }, 20000));
  EXPECT_TRUE(c.converterQueue.empty());

  // Installed while the installer's window shows; two files wait.
  const xwin::WindowId installer = xwin::CreatePlainWindow(0);
  xwin::SetTitle(installer, u"Setup - Tessaro Convelle");
  xwin::Show(installer);
  c.converterOfferActive = 1;
  c.converterQueue = {txt::U(tmp / "a.mp4"), txt::U(tmp / "b b.mp4")};
  ASSERT_TRUE(sys::RegistryWrite(u"SOFTWARE\\tessaro\\Tessaro Convelle", u"AppDir", txt::U(tmp / "conv")));
  EXPECT_FALSE(watchUntil([&] { return c.converterOfferActive == 0; }, 6000)) << "the installer still shows";
  xwin::DestroyWindow(installer);
  ASSERT_TRUE(watchUntil([&] { return c.converterOfferActive == 0; }, 20000));
  ASSERT_TRUE(watchUntil([&] { return !logText().empty(); }, 10000));
  EXPECT_EQ(logText(), "[]\n");  // started without files first
  EXPECT_EQ(c.converterQueue.size(), 2u);
  // Its window shows: brought forward, then handed the files, each after "-vdl".
  const xwin::WindowId converter = xwin::CreatePlainWindow(0);
  xwin::SetTitle(converter, u"Tessaro\u00AE Convelle");
  xwin::Show(converter);
  ASSERT_TRUE(watchUntil([&] { return c.converterQueue.empty(); }, 20000));
  // Each file is a converter run of its own; they may note themselves in any order.
  auto lines = [&] {
    std::vector<std::string> out;
    std::istringstream in(logText());
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  };
  ASSERT_TRUE(watchUntil([&] { return lines().size() == 3; }, 10000));
  std::vector<std::string> runs = lines();
  std::sort(runs.begin() + 1, runs.end());
  EXPECT_EQ(runs, (std::vector<std::string>{"[]", "[-vdl " + tmp / "a.mp4" + "]", "[-vdl " + tmp / "b b.mp4" + "]"}));
  EXPECT_EQ(c.installedConverterState, 0);
  xwin::DestroyWindow(converter);
  unsetenv("XDG_DATA_HOME");
}

}  // namespace
