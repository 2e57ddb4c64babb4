#include "vidrella1/core/program_state.h"

namespace v1 {

Program& P() {
  static Program* p = new Program();  // lives to the process's end; workers may still read it
  return *p;
}

}  // namespace v1
