/*
 * Keeps the settings a host hands to a portal library and answers simple questions from them. Host
 * texts are copied up to their zero, split or lower-cased, and stored in one process-wide state
 * that search code reads later. Texts in that state are changed and read under its text lock,
 * while the session and the HD flag are atomics. Which portal is served comes from a constant
 * table entry.
 */
#include "plugins/portal-a/common/plugin_lifecycle.h"

#include "plugins/portal-a/common/download_helpers.h"

#include <unistd.h>

#include <climits>
#include <cstring>

namespace pa {

const PortalData kRavelo{Variant::Ravelo, "ravelo_search", u"so.ravelo.com", "ravelo_stats", u"stats.ravelo.com",
                         "ravelo_streams", u"ups.ravelo.com", 150, true};
const PortalData kKaptero{Variant::Kaptero, "kaptero_search", u"www.kaptero.com", "", u"", "", u"", 67, false};
// With a count of 0, SetLanguage keeps no texts for this entry.
const PortalData kBelvix{Variant::Belvix, "belvix_search", u"so.belvix.com", "belvix_stats", u"stats.belvix.com",
                         "belvix_streams", u"ups.belvix.com", 0, false};

// Built on first use, which C++ makes safe when several threads arrive together.
LibraryState& State() {
  static LibraryState state;
  return state;
}

Text ProgramFolderText() {
  std::lock_guard<std::mutex> lock(State().textLock);
  return State().programFolder;
}

// Returns a copy made under the lock, so a later SetLanguage cannot change it. With 67 texts, 1 to
// 67 are valid; 0 or 68 gives an empty text.
Text UiText(int index) {
  std::lock_guard<std::mutex> lock(State().textLock);
  const auto& texts = State().uiTexts;
  if (index < 1 || static_cast<size_t>(index) > texts.size()) return {};
  return texts[index - 1];
}

Text ReadHostText(const char16_t* memory, size_t maxChars) {
  if (!memory) return {};
  size_t n = 0;
  while (n < maxChars && memory[n] != 0) ++n;
  return Text(memory, n);
}

void WriteHostText(char16_t* memory, View text) {
  if (!memory) return;
  std::memcpy(memory, text.data(), text.size() * sizeof(char16_t));
  memory[text.size()] = 0;
}

// If the working directory cannot be read, the folder becomes "/".
void InitSide(InetHandle* session) {
  State().session.store(session);
  char buffer[PATH_MAX];
  Text folder;
  if (getcwd(buffer, sizeof buffer)) folder = txt::FromUtf8(buffer);
  if (!txt::EndsWith(folder, u"/")) folder += u"/";
  std::lock_guard<std::mutex> lock(State().textLock);
  State().programFolder = folder;
}

void SetLanguage(const PortalData& portal, const char16_t* texts) {
  Text list = ReadHostText(texts, SIZE_MAX);
  std::vector<Text> ui(portal.uiTextCount);
  for (int i = 0; i < portal.uiTextCount; ++i) {
    // Fields count from 1, so entry 0 takes field 1.
    Text field = txt::StringField(list, i + 1, u"\u0001");
    ui[i] = portal.trimUiTexts ? txt::Trim(field) : field;
  }
  std::lock_guard<std::mutex> lock(State().textLock);
  State().uiTexts = std::move(ui);
}

// Each call replaces the flag: a list without HDFilter, or a null one, switches it off.
void SetVideoFilter(const char16_t* filters) {
  int32_t flag = 0;
  for (const Text& field : txt::Split(ReadHostText(filters, SIZE_MAX), u"\u0001"))
    if (field == u"HDFilter") flag = 1;
  State().hdFilter.store(flag);
}

bool IsURLVideo(const PortalData& portal, const char16_t* url) {
  Text u = txt::LCase(ReadHostText(url, SIZE_MAX));
  auto has = [&](View what) { return txt::FindString(u, what) > 0; };
  switch (portal.portal) {
    case Variant::Ravelo: return (has(u".ravelo.") || has(u"/ravelo.")) && has(u"/v_show/");
    case Variant::Kaptero: return has(u".kaptero.") || has(u"/kaptero.");
    case Variant::Belvix: return has(u".belvix.") || has(u"/belvix.");
  }
  return false;
}

void GetVideoInfos(const char16_t*, char16_t* memory) {
  // Video facts come from elsewhere; these portals always answer with an empty text.
  WriteHostText(memory, u"");
}

}  // namespace pa

namespace pa {

Variant LibraryVariant() { return ThisLibrary().portal; }
InetHandle* LibrarySession() { return State().session.load(); }

const char16_t* ReturnText(Text text) {
  thread_local Text storage;
  storage = std::move(text);
  return storage.c_str();
}

}  // namespace pa
