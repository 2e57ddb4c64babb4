#include "vidrella1/core/program_state.h"

#include <cstdlib>

namespace v1 {

Program& P() {
  static Program* p = new Program();  // lives to the process's end; workers may still read it
  return *p;
}

namespace {
QuitHook quitHook = nullptr;
}

void SetQuitHook(QuitHook hook) { quitHook = hook; }

void RequestQuit(int mode) {
  if (quitHook) quitHook(mode);
  // No flow set the way out, or it came back: ending here beats running on half torn down.
  std::abort();
}

}  // namespace v1
