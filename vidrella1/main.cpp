// Vidrella, first generation: the fallback program of the second generation.
#include <malloc.h>

#include "vidrella1/app/startup.h"

int main(int argc, char** argv) {
  // Each thread that allocates while another does would get an allocator arena of its own,
  // and what is freed in one is kept resident for that arena: over a session of searches,
  // downloads and player windows the program grew by a fifth with nothing more in use. Two
  // arenas are plenty for the few threads it runs.
  mallopt(M_ARENA_MAX, 2);
  v1::MainProgram(argc, argv);
}
