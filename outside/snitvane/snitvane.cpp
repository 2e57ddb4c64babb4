// The video grabber library. It knows no portal itself: it loads the portal plug-ins named by
// the program's plug-in list and lets the plug-in that claims an address answer for it.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "outside/snitvane/snitvane_interface.h"
#include "platform/sys/sys.h"
#include "platform/text/text.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using txt::Text;

using InitSideFn = int (*)(InetHandle*);
using IsURLVideoFn = int (*)(const char16_t*);
using PluginGetMovieFLVFn = int (*)(const char16_t*, const char16_t*, const char16_t*, char16_t*);
using PluginGetVideoInfosFn = int (*)(const char16_t*, const char16_t*, char16_t*);
using PluginSetLoginDataFn = int (*)(const char16_t*, const char16_t*);

struct Plugin {
  Text displayName;  // field 1 of the plug-in list: the name the program knows the portal by
  sys::Library library;
  InitSideFn initSide = nullptr;
  IsURLVideoFn isURLVideo = nullptr;
  PluginGetMovieFLVFn getMovieFLV = nullptr;
  PluginGetVideoInfosFn getVideoInfos = nullptr;
  PluginSetLoginDataFn setLoginData = nullptr;
};

std::mutex gLock;
std::vector<Plugin> gPlugins;

constexpr size_t kAnswerChars = SNITVANE_ANSWER_BYTES / 2;

void WriteAnswer(char16_t* memory, txt::View text) {
  if (!memory) return;
  size_t n = text.size() < kAnswerChars - 1 ? text.size() : kAnswerChars - 1;
  // never split a surrogate pair at the cut
  if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  std::memcpy(memory, text.data(), n * sizeof(char16_t));
  memory[n] = 0;
}

Text ReadAnswer(const char16_t* memory) {
  size_t n = 0;
  while (n < kAnswerChars && memory[n]) ++n;
  return Text(memory, n);
}

const Plugin* PluginFor(const char16_t* url) {
  if (!url) return nullptr;
  for (const auto& p : gPlugins)
    if (p.isURLVideo && p.getMovieFLV && p.isURLVideo(url)) return &p;
  return nullptr;
}

// Asks the owning plug-in for the plain stream answer; "" when no plug-in claims the address.
Text AskPlugin(const char16_t* url, const char16_t* second, const char16_t* third) {
  std::lock_guard<std::mutex> lock(gLock);
  const Plugin* p = PluginFor(url);
  if (!p) return Text();
  std::vector<char16_t> memory(kAnswerChars, 0);
  p->getMovieFLV(url, second ? second : u"", third ? third : u"", memory.data());
  memory.back() = 0;
  return ReadAnswer(memory.data());
}

}  // namespace

EXPORT void Init(const char16_t* pluginListName) {
  std::lock_guard<std::mutex> lock(gLock);
  for (auto& p : gPlugins) sys::CloseLibrary(p.library);
  gPlugins.clear();
  if (!pluginListName) return;
  auto bytes = sys::ReadFileBytes(u"plugins/" + Text(pluginListName), 1 << 20);
  if (!bytes) {
    fprintf(stderr, "snitvane: plug-in list %s not found\n", txt::N(pluginListName).c_str());
    return;
  }
  for (const Text& raw : txt::SplitLines(*bytes)) {
    Text line = txt::Trim(raw);
    if (line.empty()) continue;
    Text file = txt::Trim(txt::StringField(line, 2, u";"));
    if (file.empty()) continue;
    Plugin p;
    p.displayName = txt::Trim(txt::StringField(line, 1, u";"));
    p.library = sys::OpenLibrary(u"plugins/" + file);
    if (!p.library) {
      fprintf(stderr, "snitvane: plug-in %s could not be loaded\n", txt::N(file).c_str());
      continue;
    }
    p.initSide = reinterpret_cast<InitSideFn>(sys::LibrarySymbol(p.library, "initSide"));
    p.isURLVideo = reinterpret_cast<IsURLVideoFn>(sys::LibrarySymbol(p.library, "IsURLVideo"));
    p.getMovieFLV = reinterpret_cast<PluginGetMovieFLVFn>(sys::LibrarySymbol(p.library, "GetMovieFLV"));
    p.getVideoInfos = reinterpret_cast<PluginGetVideoInfosFn>(sys::LibrarySymbol(p.library, "GetVideoInfos"));
    p.setLoginData = reinterpret_cast<PluginSetLoginDataFn>(sys::LibrarySymbol(p.library, "SetLoginData"));
    gPlugins.push_back(p);
  }
}

EXPORT void InitSides(InetHandle* session) {
  std::lock_guard<std::mutex> lock(gLock);
  for (auto& p : gPlugins)
    if (p.initSide) p.initSide(session);
}

EXPORT int GetMovieFLV(InetHandle*, const char16_t* url, const char16_t* second, const char16_t* third, int,
                       char16_t* memory) {
  WriteAnswer(memory, AskPlugin(url, second, third));
  return 0;
}

// The plug-ins cannot start at a position; the stream answer is the same and the player seeks.
EXPORT int GetMoviePositionFLV(InetHandle*, const char16_t* url, const char16_t*, const char16_t* second,
                               const char16_t* third, int, float, char16_t* memory) {
  WriteAnswer(memory, AskPlugin(url, second, third));
  return 0;
}

// Lines: media address (empty, or "locked" when the portal wants a log-in), title, "true" when locked.
EXPORT int GetMovieFLVQuality(InetHandle*, const char16_t* url, const char16_t*, const char16_t* title, int,
                              char16_t* memory) {
  Text answer = AskPlugin(url, u"", title);
  Text media = txt::Trim(txt::StringField(answer, 1, u"\n"));
  Text shownTitle = txt::StringField(answer, 2, u"\n");
  if (shownTitle.empty() && title) shownTitle = title;
  bool locked = media == u"locked";
  WriteAnswer(memory, media + u"\n" + shownTitle + u"\n" + (locked ? u"true" : u""));
  return 0;
}

// The facts the claiming plug-in knows of the video; "" when no plug-in claims the address or
// the plug-in has nothing to say.
EXPORT int GetVideoInfos(const char16_t* url, const char16_t* second, char16_t* memory) {
  Text answer;
  {
    std::lock_guard<std::mutex> lock(gLock);
    const Plugin* p = PluginFor(url);
    if (p && p->getVideoInfos) {
      std::vector<char16_t> reply(kAnswerChars, 0);
      p->getVideoInfos(url, second ? second : u"", reply.data());
      reply.back() = 0;
      answer = ReadAnswer(reply.data());
    }
  }
  WriteAnswer(memory, answer);
  return 0;
}

// The streams of a portal that wants a log-in come through its plug-in, so the plug-in listed
// under the portal's name keeps the account, an empty one included.
EXPORT int SetLoginData(const char16_t* portalName, const char16_t* user, const char16_t* password) {
  if (!portalName) return 0;
  PluginSetLoginDataFn fn = nullptr;
  {
    // Not held for the call: a stream lookup may hold the lock for as long as a download takes,
    // and the program hands accounts over on its window thread.
    std::lock_guard<std::mutex> lock(gLock);
    for (const auto& p : gPlugins)
      if (p.setLoginData && txt::LCase(p.displayName) == txt::LCase(Text(portalName))) {
        fn = p.setLoginData;
        break;
      }
  }
  if (fn) fn(user ? user : u"", password ? password : u"");
  return 0;
}
