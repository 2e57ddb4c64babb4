// Test helper: "argv_probe OUTFILE [args...]" writes each argument to OUTFILE, one per line,
// its niceness on a last line "nice=N", prints "out" to stdout and "err" to stderr, and exits
// with the code named by an argument "exit=N" (0 otherwise). "sleep=MS" waits first.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  int code = 0;
  for (int i = 2; i < argc; ++i) {
    if (std::strncmp(argv[i], "exit=", 5) == 0) code = std::atoi(argv[i] + 5);
    if (std::strncmp(argv[i], "sleep=", 6) == 0) usleep(static_cast<useconds_t>(std::atoi(argv[i] + 6)) * 1000);
  }
  if (argc > 1 && std::strcmp(argv[1], "-") != 0) {
    FILE* f = std::fopen(argv[1], "w");
    if (!f) return 99;
    for (int i = 2; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
    errno = 0;
    std::fprintf(f, "nice=%d\n", getpriority(PRIO_PROCESS, 0));
    std::fclose(f);
  }
  std::fputs("out\n", stdout);
  std::fflush(stdout);
  std::fputs("err\n", stderr);
  return code;
}
