// Runs a fuzz harness without libFuzzer, for the normal test build: every seed file of the
// given folders, then a fixed number of changed copies of each (bytes flipped, cut, repeated,
// and markers the parsers look for spliced in), the same ones on every run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Run(const std::string& bytes) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string Changed(const std::string& seed, std::mt19937& random) {
  static const char* kTokens[] = {"\n", "\r", "\"", "\\\"", "&#10;", "&#x0a;", "&#1;", "&#", "\\u000a", "\\u0001",
                                  "{", "}", "[", "]", "\x01", "\x02", "\x03", "_mp4a.", "http://", "href=\\\"",
                                  "div class=\"v\"", "\\n\\t<a", "extended\x01", "\xff\xff\xff\x7f", "%00"};
  std::string s = seed;
  const int steps = 1 + int(random() % 8);
  for (int i = 0; i < steps; ++i) {
    const size_t at = s.empty() ? 0 : random() % (s.size() + 1);
    switch (random() % 5) {
      case 0:
        if (!s.empty()) s[at % s.size()] = char(random());
        break;
      case 1: s.insert(at, kTokens[random() % std::size(kTokens)]); break;
      case 2: s.resize(at); break;
      case 3: s.insert(at, s.substr(at, random() % 64)); break;
      default: s.insert(at, 1, char(random() % 32)); break;
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  // Readers that load many pictures per input ask for fewer changed copies.
  int changesPerSeed = 300;
  std::mt19937 random(20261213);
  int runs = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]).rfind("--changes=", 0) == 0) {
      changesPerSeed = std::atoi(argv[i] + 10);
      continue;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(argv[i]))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      const std::string seed((std::istreambuf_iterator<char>(in)), {});
      Run(seed);
      for (int k = 0; k < changesPerSeed; ++k) Run(Changed(seed, random));
      runs += 1 + changesPerSeed;
    }
  }
  std::printf("%d inputs\n", runs);
  return runs > 0 ? 0 : 1;
}
