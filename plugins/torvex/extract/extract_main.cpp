// The extractor program: "extract <options...> <address>" runs the system's yt-dlp with the
// same options and the address behind "--", so that no address is ever read as an option.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  // The answer is read by the thread that started us, and by nobody once its program has
  // ended, however it ended: then the extraction ends too. The host names itself, so that a
  // host gone before this line is seen as well.
  if (const char* host = std::getenv("VIDRELLA_EXTRACT_HOST"); host && *host) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != pid_t(std::strtol(host, nullptr, 10))) return 1;
    ::unsetenv("VIDRELLA_EXTRACT_HOST");
  }
  if (argc < 2) {
    std::fprintf(stderr, "extract: usage: extract [options] address\n");
    return 2;
  }
  std::vector<char*> args;
  args.push_back(const_cast<char*>("yt-dlp"));
  // The address is always the last argument, whatever it looks like; a "--" the caller put
  // before it is not passed twice.
  int last = argc - 1;
  for (int i = 1; i < last; ++i) {
    if (i == last - 1 && std::strcmp(argv[i], "--") == 0) break;
    args.push_back(argv[i]);
  }
  args.push_back(const_cast<char*>("--"));
  args.push_back(argv[last]);
  args.push_back(nullptr);
  ::execvp("yt-dlp", args.data());
  std::fprintf(stderr, "extract: cannot run yt-dlp: %s\n", std::strerror(errno));
  return 127;
}
