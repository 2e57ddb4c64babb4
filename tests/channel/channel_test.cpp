// The command channel and the download-manager channel between real processes on the test
// display: the record format, the start handshake, and appends racing with takes.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/channel/peer_process.h"
// Xlib's macros (None, Bool) must come after the test framework.
#include <X11/Xlib.h>
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/download_channel.h"
#include "tests/support/test_time.h"

namespace {

using txt::Text;
using Clock = std::chrono::steady_clock;

Text Sep(char16_t c) { return Text(1, c); }
const Text W = Sep(v2::kWordSeparator), R = Sep(v2::kRecordSeparator),
           F = Sep(v2::kFieldSeparator), C = Sep(v2::kClipSeparator);

std::string Dec(xwin::WindowId w) { return std::to_string(w); }

// A fresh set of channel controls owned by this process, as the main window would hold them.
struct MainControls {
  xwin::WindowId panel = 0;
  MainControls() {
    EXPECT_NE(xwin::Connection(), nullptr) << "no test display";
    v2::CommandChannel& ch = v2::Channel();
    panel = xwin::CreatePlainWindow();
    ch = v2::CommandChannel{};
    ch.childHostPanel = panel;
    ch.mainInputEdit = xwin::CreatePlainWindow(panel);
    ch.mainOutputEdit = xwin::CreatePlainWindow(panel);
    ch.mainViewStateEdit = xwin::CreatePlainWindow(panel);
  }
  ~MainControls() { xwin::DestroyWindow(panel); }
};

TEST(CommandRecords, FormatSplitAndChannelSafeText) {
  EXPECT_EQ(v2::CommandRecordText(u"stopsearching"), u"stopsearching" + W);
  EXPECT_EQ(v2::CommandRecordText(u"renamecategory", {u"New", u"Old"}), u"renamecategory" + W + u"New" + F + u"Old");
  // User text cannot add records, words or fields.
  EXPECT_EQ(v2::CommandRecordText(u"search", {u"a" + W + u"b" + R + u"c" + F + u"d" + C + u"e"}),
            u"search" + W + u"abcde");

  struct Case {
    Text text;
    std::vector<std::pair<Text, Text>> records;
  } cases[] = {
      {u"", {}},
      {u"stopclip" + W, {{u"stopclip", u""}}},
      {u"selecttab" + W + u"3" + F + R + u"search" + W + u"cats", {{u"selecttab", u"3" + F}, {u"search", u"cats"}}},
      {u"restarting", {{u"restarting", u""}}},
      // Processing stops at the first empty record.
      {u"a" + W + u"1" + R + R + u"b" + W + u"2", {{u"a", u"1"}}},
  };
  for (const Case& c : cases) {
    auto got = v2::SplitCommands(c.text);
    ASSERT_EQ(got.size(), c.records.size()) << txt::N(c.text);
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].word, c.records[i].first);
      EXPECT_EQ(got[i].argument, c.records[i].second);
    }
  }
  EXPECT_EQ(txt::Val(v2::SplitCommands(u"selecttab" + W + u"3" + F)[0].argument), 3);
}

TEST(CommandChannel, SendsAppendAndReceiveTakesEverything) {
  MainControls main;
  v2::CommandChannel& ch = v2::Channel();
  // Mode 0 writes into MainOutputEdit; read it as the video manager would.
  ch.parentOutputEdit = ch.mainOutputEdit;
  v2::SendSearch(u"cats" + W + u"x");
  v2::SendCreateTab(4);
  EXPECT_EQ(v2::ReceiveCommand(1), u"search" + W + u"catsx" + R + u"createtab" + W + u"4");
  EXPECT_EQ(v2::ReceiveCommand(1), u"");  // taken and cleared

  // Mode 1 writes into ParentInputEdit, which the main process takes with mode 0.
  ch.parentInputEdit = ch.mainInputEdit;
  v2::SendCategoryList({u"Music", u"Fun" + F});
  v2::SendSetting(1, 1.0);
  v2::SendSelectLanguage(2);
  v2::SendSelectSkin(true, u"Blue");
  v2::SendShowLogin(u"Ravelo", u"me", u"pw");
  v2::SendRenameCategory(u"Old");
  v2::SendManageClips({{u"http://a/1", u"One", u"http://a/1.jpg"}, {u"http://a/2", u"Two", u""}});
  auto got = v2::SplitCommands(v2::ReceiveCommand(0));
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[0].argument, u"2" + F + u"Music" + F + u"Fun" + F);
  EXPECT_EQ(got[1].word, u"setsetting");
  EXPECT_EQ(txt::Val(txt::StringField(got[1].argument, 1, F)), 1);
  EXPECT_DOUBLE_EQ(txt::ValF(txt::StringField(got[1].argument, 2, F)), 1.0);
  EXPECT_EQ(got[2].argument, u"2");
  EXPECT_EQ(got[3].argument, u"1:Blue");
  EXPECT_EQ(got[4].argument, u"Ravelo" + F + u"me" + F + u"pw");
  EXPECT_EQ(got[5].argument, u"Old");
  EXPECT_EQ(got[6].argument, u"http://a/1" + F + u"One" + F + u"http://a/1.jpg" + C + u"http://a/2" + F + u"Two" + F + C);

  ch.parentOutputEdit = ch.mainOutputEdit;
  v2::SendSetSettings(100, 1, 0.0, 2, 0);
  auto s = v2::SplitCommands(v2::ReceiveCommand(1));
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].word, u"setsettings");
  EXPECT_EQ(txt::StringField(s[0].argument, 1, u"|"), u"100");
  EXPECT_EQ(txt::StringField(s[0].argument, 4, u"|"), u"2");
  EXPECT_EQ(txt::CountString(s[0].argument, u"|"), 4);

  // Nothing pending: the receiver leaves the control as it is (an empty text stays a text).
  xwin::SetText(ch.mainInputEdit, u"");
  EXPECT_EQ(v2::ReceiveCommand(0), u"");
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(xwin::Connection(), ch.mainInputEdit, XInternAtom(xwin::Connection(), "_VIDRELLA_TEXT", False),
                     0, 1, False, AnyPropertyType, &type, &format, &n, &after, &data);
  if (data) XFree(data);
  EXPECT_NE(type, Atom(0));

  // Unknown modes neither write nor read.
  v2::SendCommand(u"x" + W, 7);
  EXPECT_EQ(v2::ReceiveCommand(7), u"");
  EXPECT_EQ(xwin::GetText(ch.mainOutputEdit).value_or(u"?"), u"");
}

TEST(CommandChannel, SendToAWindowThatIsGoneEndsQuickly) {
  MainControls main;
  v2::CommandChannel& ch = v2::Channel();
  xwin::WindowId gone = xwin::CreatePlainWindow();
  xwin::DestroyWindow(gone);
  ch.parentInputEdit = gone;
  int pumped = 0;
  ch.pumpEvents = [&] { ++pumped; };
  v2::SendCommand(u"stopclip" + W, 1);
  // Retrying until the retries run out would pump events a thousand times.
  EXPECT_LT(pumped, 5) << "the sender kept retrying a window that is gone";
  EXPECT_EQ(v2::ReceiveCommand(1), u"");  // ParentOutputEdit unknown: nothing to take
}

// Four writer processes append while this process takes: every record arrives exactly once
// and in each writer's order.
TEST(CommandChannel, StressFourWritersNoLossNoDuplicateOrderKept) {
  MainControls main;
  const int kWriters = 4, kCount = 5000;
  xwin::WindowId target = v2::Channel().mainInputEdit;
  std::vector<peer::Child> writers;
  for (int i = 0; i < kWriters; ++i) {
    writers.push_back(peer::Start({"writer", Dec(target), std::to_string(i), std::to_string(kCount)}));
    ASSERT_GT(writers.back().pid, 0);
  }
  std::vector<int> next(kWriters, 0);
  int total = 0, takes = 0, bad = 0;
  auto deadline = Clock::now() + std::chrono::seconds(120);
  bool allEnded = false;
  while (Clock::now() < deadline) {
    // Ended before the take: everything they sent is in this text or an earlier one.
    bool endedBefore = true;
    for (auto& w : writers) endedBefore = endedBefore && !peer::Running(w);
    Text t = v2::ReceiveCommand(0);
    if (!t.empty()) ++takes;
    for (const auto& c : v2::SplitCommands(t)) {
      int who = int(txt::Val(txt::StringField(c.argument, 1, F)));
      int n = int(txt::Val(txt::StringField(c.argument, 2, F)));
      if (c.word != u"rec" || who < 0 || who >= kWriters || n != next[who]) {
        if (++bad < 5) ADD_FAILURE() << "unexpected record " << txt::N(c.word) << " " << who << " " << n;
        continue;
      }
      ++next[who];
      ++total;
    }
    if (endedBefore) {
      allEnded = true;
      break;
    }
    // Vary the rhythm so that takes land both between and during appends.
    if (takes % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300 * (takes % 7)));
  }
  ASSERT_TRUE(allEnded) << "writers did not finish in time";
  for (auto& w : writers) EXPECT_EQ(w.code, 0);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(total, kWriters * kCount);
  for (int i = 0; i < kWriters; ++i) EXPECT_EQ(next[i], kCount) << "writer " << i;
  EXPECT_GT(takes, 10);  // the receiver really raced the writers
  EXPECT_EQ(v2::ReceiveCommand(0), u"");
}

TEST(StartHandshake, VideoManagerRepliesReadyAndCommandsFlowBothWays) {
  MainControls main;
  v2::CommandChannel& ch = v2::Channel();
  v2::PrepareChannelForStart(u"Blue");
  EXPECT_EQ(xwin::GetText(ch.mainInputEdit), Text(u"input"));
  EXPECT_EQ(xwin::GetText(ch.mainOutputEdit), u"output" + W + u"Blue");
  peer::Child vm = peer::Start({"vm", Dec(main.panel)});
  auto alive = [&] { return peer::Running(vm); };

  auto reply = v2::WaitForPanelReply(10000, alive);
  ASSERT_TRUE(reply.has_value());
  xwin::WindowId vmWindow = xwin::WindowId(txt::Val(*reply));
  EXPECT_TRUE(xwin::IsWindow(vmWindow)) << txt::N(*reply);
  // The video manager found and cleared both controls.
  EXPECT_EQ(xwin::GetText(ch.mainInputEdit), Text(u""));
  EXPECT_EQ(xwin::GetText(ch.mainOutputEdit), Text(u""));
  v2::ClearPanelReply();

  // A record before "setlanguage" is not accepted first.
  v2::SendCommand(u"focus" + W, 0);
  v2::SendCommand(u"setlanguage" + W + u"Clips|Clip|en|", 0);
  reply = v2::WaitForPanelReply(10000, alive);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(*reply, u"ready");
  v2::ClearPanelReply();
  auto cats = v2::SplitCommands(v2::ReceiveCommand(0));
  ASSERT_EQ(cats.size(), 1u);
  EXPECT_EQ(cats[0].word, u"setcats");
  EXPECT_EQ(cats[0].argument, u"2" + F + u"Music" + F + u"Sport Blue" + F);

  // Two records sent before the receiver polls arrive as one text and are handled in order.
  v2::SendCommand(u"selecttab" + W + u"3" + F, 0);
  v2::SendCommand(u"search" + W + u"dogs", 0);
  std::vector<v2::ParsedCommand> echoes;
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (echoes.size() < 2 && Clock::now() < deadline) {
    for (auto& c : v2::SplitCommands(v2::ReceiveCommand(0))) echoes.push_back(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(echoes.size(), 2u);
  EXPECT_EQ(echoes[0].argument, u"selecttab" + F + u"3" + F);
  EXPECT_EQ(echoes[1].argument, u"search" + F + u"dogs");
  v2::SendCommand(u"end" + W, 0);
  EXPECT_EQ(peer::Wait(vm, 10000), 0);
}

TEST(StartHandshake, FailedReplyAndAChildThatEndsWithoutAnswer) {
  {
    MainControls main;
    v2::PrepareChannelForStart(u"");  // no skin name: the video manager cannot work
    peer::Child vm = peer::Start({"vm", Dec(main.panel)});
    auto reply = v2::WaitForPanelReply(10000, [&] { return peer::Running(vm); });
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, u"failed");
    EXPECT_EQ(peer::Wait(vm, 10000), 0);
  }
  {
    MainControls main;
    v2::PrepareChannelForStart(u"Blue");
    peer::Child silent = peer::Start({"silent"});
    auto t0 = Clock::now();
    auto reply = v2::WaitForPanelReply(60000, [&] { return peer::Running(silent); });
    EXPECT_FALSE(reply.has_value());
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(testtime::Ms(10000)));
  }
}

// The start's wait tells a child that a busy machine runs slowly from one that is stuck: only
// time in which the child neither worked nor waited for a processor counts, up to the cap.
TEST(StartHandshake, ASlowChildIsWaitedForAStuckOrEndlessOneIsNot) {
  MainControls main;
  v2::PrepareChannelForStart(u"Blue");
  // A child that is still being loaded from a busy disk neither works nor waits for a
  // processor: the wait leaves room for that, as the program's own twenty seconds do.
  const int wait = testtime::Ms(500);
  const struct {
    const char* name;
    std::vector<std::string> args;
    int capMs;
    bool answers;
  } cases[] = {
      {"works three times the wait, then answers", {"busy", Dec(main.panel), std::to_string(3 * wait)}, 120000, true},
      {"does nothing", {"stuck"}, 120000, false},
      {"works without end", {"busy", Dec(main.panel), "600000"}, 3 * wait, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peer::Child child = peer::Start(c.args);
    ASSERT_GT(child.pid, 0);
    const auto t0 = Clock::now();
    auto reply = v2::WaitForPanelReply(
        wait, [&] { return peer::Running(child); }, [&] { return sys::ActiveMilliseconds(child.pid); }, c.capMs);
    const auto waited = Clock::now() - t0;
    EXPECT_EQ(reply.has_value(), c.answers);
    if (reply) {
      EXPECT_EQ(*reply, u"late");
    } else {
      EXPECT_LT(waited, std::chrono::milliseconds(testtime::Ms(20000)));
    }
    if (c.capMs < 10000) {
      EXPECT_GE(waited, std::chrono::milliseconds(c.capMs));
    }
    v2::ClearPanelReply();
    if (peer::Running(child)) kill(child.pid, SIGKILL);
    peer::Wait(child, 10000);
  }
}

TEST(DownloadChannel, RecordsCommandLineAndReply) {
  EXPECT_EQ(v2::ClipManagerDownloadRecord(u"http://v/1", u"-", u""),
            u"download" + W + u"http://v/1" + F + u"-" + F);
  EXPECT_EQ(v2::ClipManagerWordRecord(u"showwindow"), u"showwindow" + W);
  EXPECT_EQ(v2::ClipManagerSetSkinRecord(u"Blue"), u"setskin" + W + u"v2" + F + u"Blue");
  EXPECT_EQ(v2::ClipManagerLoginRecord(u"Ravelo", u"me", u"p" + F + u"w"),
            u"login" + W + u"Ravelo" + F + u"me" + F + u"pw" + F);
  EXPECT_EQ(v2::ClipManagerRestartingRecord(), u"restarting");
  std::vector<Text> texts(17, u"x");
  texts[0] = u"Replace\nfile";
  Text lang = v2::ClipManagerLanguageRecord(texts, u"de");
  EXPECT_EQ(txt::CountString(lang, F), 18);
  EXPECT_TRUE(txt::EndsWith(lang, u"de" + F));
  EXPECT_EQ(v2::DownloadManagerArguments(77, u"Blue", 5, 6),
            (std::vector<Text>{u"-downloadmanager", u"77", u"Blue", u"v2", u"5", u"6"}));

  ASSERT_NE(xwin::Connection(), nullptr);
  v2::DownloadChannel& dc = v2::ClipManagerChannel();
  dc.holderWindow = xwin::CreatePlainWindow();
  dc.commandEdit = xwin::CreatePlainWindow(dc.holderWindow);
  dc.replyEdit = xwin::CreatePlainWindow(dc.holderWindow);
  xwin::WindowId report = xwin::CreatePlainWindow();
  EXPECT_EQ(v2::FindDownloadManagerWindow(), 0u);

  // Sent before the download manager runs: the records wait, joined by U+0002.
  v2::SendClipManagerCommand(v2::ClipManagerDownloadRecord(u"http://v/1", u"-", u""));
  v2::SendClipManagerCommand(v2::ClipManagerWordRecord(u"changesettings"));
  EXPECT_EQ(xwin::GetText(dc.commandEdit),
            u"download" + W + u"http://v/1" + F + u"-" + F + R + u"changesettings" + W);

  peer::Child dm = peer::Start({"dm", Dec(dc.commandEdit), Dec(dc.replyEdit), Dec(report)});
  xwin::WindowId found = 0;
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!found && Clock::now() < deadline) {
    found = v2::FindDownloadManagerWindow();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_NE(found, 0u);
  EXPECT_TRUE(xwin::IsWindow(found));
  EXPECT_FALSE(v2::TakeClipManagerReply());
  v2::SendClipManagerCommand(v2::ClipManagerSetSkinRecord(u"Blue"));
  v2::SendClipManagerCommand(v2::ClipManagerRestartingRecord());
  bool replied = false;
  deadline = Clock::now() + std::chrono::seconds(10);
  while (!replied && Clock::now() < deadline) {
    replied = v2::TakeClipManagerReply();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(replied);
  EXPECT_FALSE(v2::TakeClipManagerReply());  // taken once
  auto got = v2::SplitCommands(xwin::GetText(report).value_or(u""));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].word, u"download");
  EXPECT_EQ(got[1].word, u"changesettings");
  EXPECT_EQ(got[2].argument, u"v2" + F + u"Blue");
  EXPECT_EQ(got[3].word, u"restarting");
  EXPECT_EQ(peer::Wait(dm, 10000), 0);

  // Nobody reads: the pending text stops growing at the cap instead of without end.
  Text big(200000, u'x');
  for (int i = 0; i < 24; ++i) v2::SendClipManagerCommand(u"download" + W + big);
  EXPECT_LE(xwin::GetText(dc.commandEdit).value_or(u"").size(), v2::kClipManagerPendingLimit);
  EXPECT_GT(xwin::GetText(dc.commandEdit).value_or(u"").size(), v2::kClipManagerPendingLimit / 2);
  xwin::DestroyWindow(dc.holderWindow);
  xwin::DestroyWindow(report);
  // A control that is gone drops the record without hanging.
  v2::SendClipManagerCommand(u"hidewindow" + W);
}

}  // namespace
