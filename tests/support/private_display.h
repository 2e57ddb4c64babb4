// A display server of the test's own, for a test that ends the server under a program: the
// test display of the run must outlive the test. Started before the test makes its first X
// call; DISPLAY points at it from then on, for the test and the programs it starts.
#pragma once

#include <signal.h>

#include <cstdlib>
#include <string>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/support/test_time.h"

namespace privdisplay {

struct PrivateDisplay {
  sys::Process server;
  std::string name;  // ":N", empty when the server did not start

  PrivateDisplay() {
    sys::SpawnOptions o;
    o.captureOutput = true;
    // The server picks a free number itself and writes it once it takes connections.
    server = sys::Spawn(u"Xvfb", {u"-displayfd", u"1", u"-screen", u"0", u"1280x800x24", u"-nolisten", u"tcp",
                                  u"-noreset", u"+extension", u"XTEST"}, o);
    if (server.pid <= 0) return;
    std::string out;
    testtime::Until(20000, [&] {
      sys::ReadOutput(server, out, 50);
      for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string line = out.substr(at, nl - at);
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
          name = ":" + line;
          return true;
        }
      }
      return false;
    });
    if (!name.empty()) setenv("DISPLAY", name.c_str(), 1);
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;
  ~PrivateDisplay() { End(); }

  // Ends the server as it ends under a session. The test's own connection is closed first: the
  // test goes on without the display.
  bool End() {
    if (server.pid <= 0 || server.ended) return true;
    xwin::CloseConnection();
    kill(server.pid, SIGTERM);
    sys::WaitForExit(server, testtime::Ms(10000));
    if (!server.ended) sys::KillProcess(server);
    sys::CloseProcess(server);
    return server.ended;
  }
};

}  // namespace privdisplay
