// Used only while the search-manager role is not part of the build: the process says so and
// ends, so the video manager's intake simply receives nothing.
#include <cstdio>

#include "vidrella2/core/search_manager.h"

namespace v2 {

int RunSearchManager(const std::vector<txt::Text>&) {
  std::fprintf(stderr, "vidrella: this build has no search manager\n");
  return 0;
}

}  // namespace v2
