// The extractor program: "extract <options...> <address>" runs the system's yt-dlp with the
// same options and the address behind "--", so that no address is ever read as an option.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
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
