// The other process of the cross-process tests. Roles (first argument):
//   writer TARGET INDEX COUNT    sends COUNT records "rec" U+0001 INDEX U+0003 n into TARGET
//   vm PANEL                     the video-manager side of the start handshake
//   dm COMMAND REPLY REPORT      a download manager: parent window with user data, reads records
//   owner REPORT                 owns a titled top-level window with three children
//   silent                       ends at once without answering
//   busy PANEL MS                works MS ms of processor time, then writes "late" into PANEL
//   stuck                        answers nothing and does no work until killed
// Results go back through the texts of windows the test owns, so everything travels over X.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/gui/xwin.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/download_channel.h"

namespace {

using txt::Text;
using Clock = std::chrono::steady_clock;

xwin::WindowId Id(const char* s) { return xwin::WindowId(std::strtoul(s, nullptr, 10)); }
void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int Writer(xwin::WindowId target, int index, int count) {
  v2::Channel().parentInputEdit = target;
  for (int n = 0; n < count; ++n) {
    v2::SendCommand(v2::CommandRecordText(u"rec", {txt::Str(index), txt::Str(n)}), 1);
  }
  return 0;
}

int VideoManager(xwin::WindowId panel) {
  if (!xwin::IsWindow(panel)) return 3;
  v2::FoundControls found = v2::FindChannelControls(panel);
  if (found.skinName.empty() || !found.input || !found.output) {
    v2::WritePanelReply(panel, u"failed");
    return 0;
  }
  xwin::WindowId own = xwin::CreatePlainWindow();
  v2::WritePanelReply(panel, txt::Str(int64_t(own)));
  auto deadline = Clock::now() + std::chrono::seconds(20);
  bool language = false;
  while (Clock::now() < deadline) {
    for (const auto& c : v2::SplitCommands(v2::ReceiveCommand(1))) {
      if (!language) {
        if (c.word != u"setlanguage") continue;  // the first accepted record
        language = true;
        v2::SendCategoryList({u"Music", u"Sport " + found.skinName});
        // "ready" once the main process has taken the window handle out of the slot.
        while (Clock::now() < deadline && !xwin::GetText(panel).value_or(u"x").empty()) Sleep(1);
        v2::WritePanelReply(panel, u"ready");
      } else if (c.word == u"end") {
        return 0;
      } else {
        Text echo = u"echo";
        echo.push_back(v2::kWordSeparator);
        v2::SendCommand(echo + c.word + Text(1, v2::kFieldSeparator) + c.argument, 1);
      }
    }
    Sleep(2);
  }
  return 4;
}

int DownloadManager(xwin::WindowId command, xwin::WindowId reply, xwin::WindowId report) {
  xwin::WindowId parent = xwin::CreatePlainWindow();
  xwin::WindowId own = xwin::CreatePlainWindow();
  xwin::SetTitle(parent, v2::kDownloadManagerParentTitle);
  xwin::SetUserData(parent, int64_t(own));
  Text all;
  auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    Text t = xwin::TakeText(command);
    if (!t.empty()) {
      if (!all.empty()) all.push_back(v2::kRecordSeparator);
      all += t;
      for (const auto& c : v2::SplitCommands(t)) {
        if (c.word == u"restarting") {
          xwin::SetText(report, all);
          xwin::SetText(reply, u"1");
          Sleep(200);  // keep the windows until the reply has been seen
          return 0;
        }
      }
    }
    Sleep(2);
  }
  return 4;
}

int Owner(xwin::WindowId report) {
  xwin::WindowId top = xwin::CreatePlainWindow();
  Text title = u"Vidrella peer \u00e9 " + txt::Str(getpid());
  xwin::SetTitle(top, title);
  xwin::SetUserData(top, -123456789);
  Text ids = txt::Str(int64_t(top));
  const char16_t* names[] = {u"one", u"two", u"three"};
  for (const char16_t* n : names) {
    xwin::WindowId c = xwin::CreatePlainWindow(top);
    xwin::SetText(c, n);
    ids += u" " + txt::Str(int64_t(c));
  }
  xwin::SetText(report, title + u"\n" + ids);
  auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    if (xwin::GetText(report).value_or(u"") == u"quit") return 0;
    Sleep(5);
  }
  return 4;
}

// Processor time used by this process, in milliseconds.
long CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return long(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int Busy(xwin::WindowId panel, long ms) {
  volatile unsigned long sink = 0;
  for (long until = CpuMs() + ms; CpuMs() < until;)
    for (int i = 0; i < 100000; ++i) sink = sink + unsigned(i);
  return xwin::SetText(panel, u"late") ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (!xwin::Connection()) return 2;
  std::string role = argc > 1 ? argv[1] : "";
  int rc = 1;
  if (role == "writer" && argc == 5) rc = Writer(Id(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
  else if (role == "vm" && argc == 3) rc = VideoManager(Id(argv[2]));
  else if (role == "dm" && argc == 5) rc = DownloadManager(Id(argv[2]), Id(argv[3]), Id(argv[4]));
  else if (role == "owner" && argc == 3) rc = Owner(Id(argv[2]));
  else if (role == "silent") rc = 0;
  else if (role == "busy" && argc == 4) rc = Busy(Id(argv[2]), std::atol(argv[3]));
  else if (role == "stuck") pause();
  xwin::CloseConnection();
  return rc;
}
