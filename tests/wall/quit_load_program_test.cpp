// Quits of the running program beside processes of the test's own that keep every processor
// busy: the video manager, which runs at idle priority once it is ready, still writes the
// favourites and the plug-in settings before the program ends, every time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/support/test_server.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "tests/support/x_input.h"
#include "tests/wall/program_support.h"

namespace {

using namespace wallprog;

// One spinning process per processor, ended with the object.
struct BusyMachine {
  std::vector<pid_t> spinners;
  BusyMachine() {
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        volatile unsigned long x = 0;
        for (;;) x = x + 1;
      }
      if (pid > 0) spinners.push_back(pid);
    }
  }
  ~BusyMachine() {
    for (pid_t p : spinners) kill(p, SIGKILL);
    for (pid_t p : spinners) waitpid(p, nullptr, 0);
  }
};

TEST(QuitUnderLoad, EveryQuitWritesFavouritesAndPluginSettings) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  // A longer series by hand: VIDRELLA_QUIT_ROUNDS.
  const char* asked = std::getenv("VIDRELLA_QUIT_ROUNDS");
  const int rounds = asked && std::atoi(asked) > 0 ? std::atoi(asked) : 5;
  Folder f;
  testsrv::PointHosts(f.root + "/hosts.ini", {{"adfeed", "127.0.0.1:1"}, {"ravelo_search", "127.0.0.1:1"}});
  const std::string dir = f.data + "/Tessaro/Tessaro Vidrella HD 2/";
  int lost = 0;
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove(dir + "plugins.dat");
    fs::remove(dir + "favoriten.dat");
    fs::remove(f.dump + "/main.log");
    fs::remove(f.dump + "/vm.log");
    staged::Running r = staged::Start(f, "Ravelo;ravelo.dll;1\n");
    ASSERT_TRUE(r.ok) << ReadAll(f.dump + "/main.log");
    int code = -1;
    const auto quit = Clock::now();
    {
      BusyMachine busy;
      xinput::CloseWindow(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
      code = sys::WaitForExit(r.main, 120000);
    }
    std::printf("round %d: the quit took %lld ms\n", round,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - quit).count()));
    EXPECT_EQ(0, code) << ReadAll(f.dump + "/main.log");
    const bool saved = fs::exists(dir + "plugins.dat") && fs::exists(dir + "favoriten.dat");
    EXPECT_TRUE(saved) << ReadAll(f.dump + "/vm.log") << ReadAll(f.dump + "/main.log");
    lost += saved ? 0 : 1;
    staged::Quit(r);
  }
  std::printf("%d of %d quits under load lost data\n", lost, rounds);
}

}  // namespace
