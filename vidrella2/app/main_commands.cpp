// What the main process does with the commands of the video manager: the command dispatcher.
#include "vidrella2/app/main_loop.h"
#include "vidrella2/ui/dispatch/dispatcher.h"

namespace v2 {

void DispatchMainCommand(const txt::Text& word, const txt::Text& argument) {
  HandleMainCommand(TheDispatcher(), word, argument);
}

}  // namespace v2
