// Test helper: "argv_probe OUTFILE [args...]" writes each argument to OUTFILE, one per line,
// its niceness on a last line "nice=N", prints "out" to stdout and "err" to stderr, and exits
// with the code named by an argument "exit=N" (0 otherwise). "sleep=MS" waits first,
// "spin=MS" works MS ms of processor time first, "thread" starts a second thread that sleeps.
#include <sys/resource.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {
long CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return long(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
}  // namespace

int main(int argc, char** argv) {
  int code = 0;
  for (int i = 2; i < argc; ++i) {
    if (std::strncmp(argv[i], "exit=", 5) == 0) code = std::atoi(argv[i] + 5);
    if (std::strcmp(argv[i], "thread") == 0) std::thread([] { usleep(30000000); }).detach();
    if (std::strncmp(argv[i], "spin=", 5) == 0) {
      volatile unsigned long sink = 0;
      for (long until = CpuMs() + std::atol(argv[i] + 5); CpuMs() < until;)
        for (int n = 0; n < 100000; ++n) sink = sink + unsigned(n);
    }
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
