// Runs the search-manager role the way the program does after its common start-up, for the
// process tests while the program itself is not part of the build.
#include <cstdio>

#include "platform/inet/inet.h"
#include "platform/sys/sys.h"
#include "vidrella2/core/search_manager.h"

int main(int argc, char** argv) {
  std::vector<txt::Text> args;
  for (int i = 1; i < argc; ++i) args.push_back(txt::FromUtf8(argv[i]));
  if (args.empty() || args[0] != v2::kSearchManagerSwitch) {
    std::fprintf(stderr, "usage: search_manager_probe -searchmanager ...\n");
    return 2;
  }
  v2::SearchManagerSetup setup;
  setup.dataFolder = sys::ApplicationDataFolder() + u"Tessaro/Tessaro Vidrella HD 2/";
  setup.browserSession = InetOpen(u"Mozilla/5.0 (probe)", INET_ACCESS_DIRECT, nullptr);
  setup.shortAgentSession = InetOpen(u"Mozilla/4.0 (compatible; ST)", INET_ACCESS_DIRECT, nullptr);
  v2::EndSearchManager(v2::RunSearchManagerWith({args.begin() + 1, args.end()}, setup));
}
