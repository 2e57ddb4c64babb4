// Calls one export of torvex.so in a process of its own, as the programs do:
//   torvex_probe <torvex.so> <program folder> streams|extended|info <address>
// and prints the reply in UTF-8 on standard output.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/text/text.h"
#include "plugins/torvex/torvex.h"

int main(int argc, char** argv) {
  if (argc != 5 || ::chdir(argv[2]) != 0) return 2;
  void* lib = ::dlopen(argv[1], RTLD_NOW);
  if (!lib) {
    std::fprintf(stderr, "%s\n", ::dlerror());
    return 3;
  }
  const std::string mode = argv[3];
  const std::u16string url = txt::FromUtf8(argv[4]);
  char16_t buffer[2501] = {};
  if (mode == "info") {
    auto fn = reinterpret_cast<GetStreamInfoFn>(::dlsym(lib, "GetStreamInfo"));
    if (!fn || fn(url.c_str(), u"", buffer) != 0) return 4;
  } else {
    auto fn = reinterpret_cast<GetStreamsFn>(::dlsym(lib, "GetStreams"));
    if (mode == "extended") std::char_traits<char16_t>::copy(buffer, u"extended", 8);
    if (!fn || fn(url.c_str(), u"", u"", buffer) != 0) return 4;
  }
  std::string out = txt::ToUtf8(buffer);
  std::fwrite(out.data(), 1, out.size(), stdout);
  // The library stays loaded: unloading one that used thread-local storage makes the leak
  // checker of the sanitised build crash while it walks this thread at exit.
  return 0;
}
