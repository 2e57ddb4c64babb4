// A portal plug-in for the tests that look streams up: it claims addresses that hold
// "fixture.example" and answers with a stream, and with video facts, only for pages whose
// address contains "/withstream". Pages under "/locked" want the account "ann" / "secret":
// until it has logged in with it the answer is "locked"; afterwards it is the clip that the
// page's own server serves at "/media/clip.mp4".
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
bool Contains(const char16_t* s, std::u16string_view what) {
  return s && std::u16string_view(s).find(what) != std::u16string_view::npos;
}
std::mutex gAccountLock;
std::u16string gUser, gPassword;
std::atomic<bool> gLoggedIn{false};

std::u16string ServedClip(std::u16string_view page) {
  size_t at = page.find(u"/fixture.example");
  return std::u16string(page.substr(0, at == std::u16string_view::npos ? 0 : at)) + u"/media/clip.mp4";
}
}  // namespace

EXPORT int initSide(void*) { return 0; }
EXPORT int IsURLVideo(const char16_t* url) { return Contains(url, u"fixture.example") ? 1 : 0; }
EXPORT int GetMovieFLV(const char16_t* url, const char16_t*, const char16_t* title, char16_t* memory) {
  std::u16string reply = u"\n";
  if (Contains(url, u"/withstream")) reply = u"http://media.fixture.example/clip.mp4\n";
  if (Contains(url, u"/locked")) reply = gLoggedIn ? ServedClip(url) + u"\n" : u"locked\n";
  if (title) reply += title;
  if (Contains(url, u"/locked") && !gLoggedIn) reply += u"\ntrue";
  std::memcpy(memory, reply.c_str(), (reply.size() + 1) * sizeof(char16_t));
  return 0;
}
EXPORT int GetVideoInfos(const char16_t* url, const char16_t*, char16_t* memory) {
  std::u16string reply;
  if (Contains(url, u"/withstream")) reply = u"name\u0002Fixture clip\u0001rating\u00024.4\u0001";
  std::memcpy(memory, reply.c_str(), (reply.size() + 1) * sizeof(char16_t));
  return 0;
}
EXPORT int SetLoginData(const char16_t* user, const char16_t* password) {
  std::lock_guard<std::mutex> lock(gAccountLock);
  gUser = user ? user : u"";
  gPassword = password ? password : u"";
  return 0;
}
EXPORT int LogIn() {
  std::lock_guard<std::mutex> lock(gAccountLock);
  gLoggedIn = gUser == u"ann" && gPassword == u"secret";
  return gLoggedIn ? 1 : 0;
}
