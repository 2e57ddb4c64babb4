// The language library: reads the language files of a folder once, answers the language
// list, and looks texts up in the current language with English behind it.
//
// Language files are named <prefix>-<id>.lang ("lang/VDL-de-de.lang"), UTF-8, one entry per
// line, LF or CR LF:
//   # a comment                 ignored, as are empty lines and lines without "="
//   @id=de-de                   the language code the programs ask for (letter case ignored)
//   @english=German             the language's name in English
//   @native=Deutsch             its name in itself
//   @comment=...                a free text shown with it
//   VDL_Search=Suchen           a key, "=", and the text: everything after the first "=",
//                               blanks included, so a text may end in a blank
// A key given twice keeps its first text. A file without @id takes the id from its name.
// The language with the id "en-us" is the English one, asked for any key the current
// language lacks; a key neither knows answers the caller's English default.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "outside/qor_lang/qor_lang.h"
#include "platform/text/text.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using txt::Text;

constexpr size_t kFileLimit = 4u << 20;  // far above any translation

struct Language {
  Text id, english, native, comment;
  std::unordered_map<std::string, Text> texts;  // key (UTF-8) -> text
};

struct Manager {
  std::vector<Language> languages;
  int english = -1;
  std::atomic<int> current{-1};
};

Language ReadLanguageFile(const std::filesystem::path& path, const std::string& idFromName) {
  Language lang;
  std::ifstream f(path, std::ios::binary);
  // Read as far as the file goes: a buffer of the whole limit would cost more than the file.
  std::string bytes;
  char chunk[16384];
  while (bytes.size() < kFileLimit && f.read(chunk, sizeof chunk).gcount() > 0)
    bytes.append(chunk, std::min(static_cast<size_t>(f.gcount()), kFileLimit - bytes.size()));
  for (const Text& line : txt::SplitLines(bytes)) {
    if (line.empty() || line[0] == u'#') continue;
    size_t eq = line.find(u'=');
    if (eq == Text::npos || eq == 0) continue;
    Text key = txt::Trim(line.substr(0, eq));
    Text value = line.substr(eq + 1);
    if (key == u"@id") lang.id = txt::Trim(value);
    else if (key == u"@english") lang.english = value;
    else if (key == u"@native") lang.native = value;
    else if (key == u"@comment") lang.comment = value;
    else if (key[0] != u'@') lang.texts.emplace(txt::ToUtf8(key), value);
  }
  if (lang.id.empty()) lang.id = txt::FromUtf8(idFromName);
  lang.id = txt::LCase(lang.id);
  return lang;
}

Manager* M(void* h) { return static_cast<Manager*>(h); }

const char16_t* LangText(void* h, int index, Text Language::*field) {
  Manager* m = M(h);
  if (!m || index < 0 || index >= static_cast<int>(m->languages.size())) return u"";
  return (m->languages[index].*field).c_str();
}

const Text* Lookup(const Manager& m, int index, const std::string& key) {
  if (index < 0 || index >= static_cast<int>(m.languages.size())) return nullptr;
  const auto& texts = m.languages[index].texts;
  auto it = texts.find(key);
  return it == texts.end() ? nullptr : &it->second;
}

}  // namespace

EXPORT void* qorLangMan_create(const char16_t* folder, const char16_t* prefix, int) {
  auto* m = new Manager;
  std::string dir = txt::ToUtf8(folder ? folder : u"");
  std::string start = txt::ToUtf8(prefix ? prefix : u"") + "-";
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
    std::string name = e.path().filename().string();
    if (name.size() > start.size() + 5 && name.compare(0, start.size(), start) == 0 &&
        name.compare(name.size() - 5, 5, ".lang") == 0 && e.is_regular_file(ec))
      files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    std::string name = path.filename().string();
    Language lang = ReadLanguageFile(path, name.substr(start.size(), name.size() - start.size() - 5));
    bool known = std::any_of(m->languages.begin(), m->languages.end(), [&](const Language& l) { return l.id == lang.id; });
    if (!known) m->languages.push_back(std::move(lang));
  }
  for (size_t i = 0; i < m->languages.size(); ++i)
    if (m->languages[i].id == u"en-us") m->english = static_cast<int>(i);
  m->current = m->english;
  return m;
}

EXPORT int qorLangMan_getLangCount(void* h) { return M(h) ? static_cast<int>(M(h)->languages.size()) : 0; }

EXPORT const char16_t* qorLangMan_getEnglishLangName(void* h, int index) { return LangText(h, index, &Language::english); }
EXPORT const char16_t* qorLangMan_getNativeLangName(void* h, int index) { return LangText(h, index, &Language::native); }
EXPORT const char16_t* qorLangMan_getLangComment(void* h, int index) { return LangText(h, index, &Language::comment); }
EXPORT const char16_t* qorLangMan_getLangID(void* h, int index) { return LangText(h, index, &Language::id); }

EXPORT int qorLangMan_findLangWithMatchingID(void* h, const char16_t* code) {
  Manager* m = M(h);
  if (!m || !code) return -1;
  Text want = txt::LCase(txt::Trim(code));
  for (size_t i = 0; i < m->languages.size(); ++i)
    if (m->languages[i].id == want) return static_cast<int>(i);
  return -1;
}

EXPORT int qorLangMan_setCurrentLang(void* h, int index) {
  Manager* m = M(h);
  if (!m || index < 0 || index >= static_cast<int>(m->languages.size())) return 0;
  m->current = index;
  return 1;
}

EXPORT const char16_t* qorLangMan_getLocalString(void* h, const char16_t* key, const char16_t* englishDefault) {
  Manager* m = M(h);
  if (m && key) {
    std::string k = txt::ToUtf8(key);
    if (const Text* t = Lookup(*m, m->current, k)) return t->c_str();
    if (const Text* t = Lookup(*m, m->english, k)) return t->c_str();
  }
  return englishDefault;
}

EXPORT void qorLangMan_destroy(void* h) { delete M(h); }
