// Running the extractor for one video page address, with one extraction per address at a
// time on the machine and a compressed answer cache in the data folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text.h"

namespace torvex {

using txt::Text;
using txt::View;

// How long a cached answer stays usable, in seconds.
constexpr int64_t kCacheSeconds = 300;
// A cache entry larger than this is treated as damaged rather than allocated.
constexpr uint32_t kMaxEntryBytes = 64u << 20;

// SHA3-256 of the lower-cased address in UTF-8, as 64 lower-case hex digits.
Text AddressKey(View url);
// The data folder's "Extract/" folder (ends with "/").
Text CacheFolderPath();
// Prepares the cache folder; does its work only on the first call in a process.
void ExtractCacheFolder(View key, int waited);

// The file bytes of a cache entry: 4-byte length, then the packed entry.
std::string EncodeCacheFile(int64_t stamp, View answer);
struct CacheEntry {
  int64_t stamp = 0;
  Text answer;
};
// nullopt for anything damaged: short file, wrong length, bad block, no terminator.
std::optional<CacheEntry> DecodeCacheFile(std::string_view bytes);

struct ProgramRun {
  bool started = false;
  bool timedOut = false;
  bool tooLarge = false;
  int exitStatus = -1;
  std::string out, err;
};
// Runs a program with an argument vector (never a shell) at below-normal priority, drains
// standard output and error output together and ends it, with everything it started, once
// `timeoutMs` have passed.
ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& args, int timeoutMs);
// Output lines, each followed by "\r", a line equal to the one before it left out.
Text CollectLines(std::string_view out);

// Time limit of one extraction in milliseconds.
int ExtractorTimeLimitMs();

// The extractor's answer for the address: from a fresh cache entry, else from a run of
// "plugins/extract". "" when the address is empty or nothing could be obtained.
Text RunExtractor(View url);

}  // namespace torvex
