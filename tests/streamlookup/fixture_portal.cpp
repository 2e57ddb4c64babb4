// A portal plug-in for the stream look-up tests: it claims addresses of "fixture.example" and
// answers with a stream, and with video facts, only for pages whose address contains
// "/withstream".
#include <cstring>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
bool Contains(const char16_t* s, std::u16string_view what) {
  return s && std::u16string_view(s).find(what) != std::u16string_view::npos;
}
}  // namespace

EXPORT int initSide(void*) { return 0; }
EXPORT int IsURLVideo(const char16_t* url) { return Contains(url, u"fixture.example") ? 1 : 0; }
EXPORT int GetMovieFLV(const char16_t* url, const char16_t*, const char16_t* title, char16_t* memory) {
  std::u16string reply = u"\n";
  if (Contains(url, u"/withstream")) reply = u"http://media.fixture.example/clip.mp4\n";
  if (title) reply += title;
  std::memcpy(memory, reply.c_str(), (reply.size() + 1) * sizeof(char16_t));
  return 0;
}
EXPORT int GetVideoInfos(const char16_t* url, const char16_t*, char16_t* memory) {
  std::u16string reply;
  if (Contains(url, u"/withstream")) reply = u"name\u0002Fixture clip\u0001rating\u00024.4\u0001";
  std::memcpy(memory, reply.c_str(), (reply.size() + 1) * sizeof(char16_t));
  return 0;
}
