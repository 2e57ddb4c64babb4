// Writes the English language file of the language library from the programs' key table.
#include <cstdio>
#include <string>

#include "vidrella2/core/language_texts.h"

// Builds the whole text in memory, writes it to a temporary file and renames that over the target,
// so a failed run leaves an earlier output untouched.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_english_lang <output file>\n");
    return 2;
  }
  std::string out =
      "# English texts of Vidrella, written from the key table at build time.\n"
      "@id=en-us\n@english=English\n@native=English\n@comment=English\n\n";
  for (const auto& k : v2::lang::kLanguageKeys) {
    out += k.key;
    out += '=';
    out += txt::ToUtf8(k.english);
    out += '\n';
  }
  std::string tmp = std::string(argv[1]) + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return 1;
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // Closing flushes buffered bytes, so a full disk may show only here; fclose stands first so that
  // it runs even after a short write.
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), argv[1]) != 0) {
    std::remove(tmp.c_str());
    std::fprintf(stderr, "make_english_lang: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
