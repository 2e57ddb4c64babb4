// What the main process does with the commands of the video manager. The plain main window
// acts on none of them yet; the command dispatcher takes this function over.
#include "vidrella2/core/main_loop.h"
#include "vidrella2/core/process_state.h"

namespace v2 {

void DispatchMainCommand(const txt::Text& word, const txt::Text& argument) {
  (void)argument;
  TestDumpLine("main.log", u"command " + word);
}

}  // namespace v2
