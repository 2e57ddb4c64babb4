// Shared set-up of the portal plug-in tests: a local server that plays the portals, the
// hosts file that points the plug-ins at it, and the host's internet session.
#pragma once

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/inet/inet.h"
#include "tests/support/portal_host.h"
#include "tests/support/stage_files.h"
#include "tests/support/test_server.h"

namespace portal_test {

inline std::string FixtureText(const std::string& name) {
  std::ifstream in(std::string(VIDRELLA_FIXTURES_DIR) + "/portal-a/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using staged::ReplaceAll;

inline std::string TempFolder() {
  static std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/portal-a-test-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    return std::string(made ? made : "/tmp");
  }();
  return folder;
}

// The host's session, opened once per test program as a host opens it.
inline InetHandle* HostSession() {
  static InetHandle* session = InetOpen(u"VidrellaTestHost/1.0", INET_ACCESS_DIRECT, nullptr);
  return session;
}

// Opens a plug-in and hands it the host's session, as the hosts do at load.
inline PluginLibrary LoadPlugin(const std::string& fileName) {
  PluginLibrary lib = PluginLibrary::Open(fileName);
  if (auto initSide = lib.Bind<PortalInitSideFn>("initSide")) initSide(HostSession());
  return lib;
}

}  // namespace portal_test
