// Vidrella, first generation: the fallback program of the second generation.
#include "vidrella1/core/startup.h"

int main(int argc, char** argv) { v1::MainProgram(argc, argv); }
