// The search-manager role inside the program: what the common start-up prepared (data
// folder, internet sessions) goes to the search, and the process ends with it.
#include "vidrella2/core/process_state.h"
#include "vidrella2/core/search_manager.h"

namespace v2 {

int RunSearchManager(const std::vector<txt::Text>& args) {
  const ProcessState& s = State();
  SearchManagerSetup setup;
  setup.dataFolder = s.dataFolder;
  setup.browserSession = s.browserSession;
  setup.shortAgentSession = s.stSession;
  EndSearchManager(RunSearchManagerWith(args, setup));
}

}  // namespace v2
