// A first-interface portal plug-in that claims addresses holding "noteportal" and notes every
// text list and log-in it is handed in the file named by $NOTE_PORTAL_LOG.
#include <cstdio>
#include <cstdlib>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void Note(const std::string& line) {
  const char* path = std::getenv("NOTE_PORTAL_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

}  // namespace

EXPORT int IsURLVideo(const char16_t* url) {
  std::u16string u = url ? url : u"";
  return u.find(u"noteportal") != std::u16string::npos ? 1 : 0;
}

// "language <separators> <first text>"
EXPORT int SetLanguage(const char16_t* texts) {
  std::u16string t = texts ? texts : u"";
  size_t count = 0;
  for (char16_t c : t) count += c == u'\x01';
  std::string first;
  for (char16_t c : t.substr(0, t.find(u'\x01'))) first += c < 128 ? static_cast<char>(c) : '?';
  Note("language " + std::to_string(count) + " " + first);
  return 1;
}

EXPORT int LogIn() {
  Note("login");
  return 1;
}
