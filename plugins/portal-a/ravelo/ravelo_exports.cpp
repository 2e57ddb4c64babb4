// The exports of ravelo: the full set of helpers and the search, stream and settings calls.
#include "plugins/portal-a/common/export_guard.h"
#include "plugins/portal-a/common/plugin_lifecycle.h"
#include "plugins/portal-a/common/result_pages.h"
#include "plugins/portal-a/common/stream_resolution.h"

namespace pa {
const PortalData& ThisLibrary() { return kRavelo; }
}  // namespace pa

extern "C" {

int32_t initSide(InetHandle* session) {
  pa::Guarded([&] {
    pa::InitSide(session);
  });
  return 0;
}
int32_t SetLanguage(const char16_t* texts) {
  pa::Guarded([&] {
    pa::SetLanguage(pa::kRavelo, texts);
  });
  return 0;
}
int32_t SetVideoFilter(const char16_t* filters) {
  pa::Guarded([&] {
    pa::SetVideoFilter(filters);
  });
  return 0;
}
int32_t IsURLVideo(const char16_t* url) {
  return pa::Guarded(int32_t{0}, [&] { return pa::IsURLVideo(pa::kRavelo, url) ? 1 : 0; });
}
int32_t IsURLVideoExtern(const char16_t* url, int32_t* out) {
  pa::Guarded([&] {
    if (out) *out = pa::IsURLVideo(pa::kRavelo, url) ? 1 : 0;
  });
  return 0;
}
int32_t GetVideoInfos(const char16_t* url, const char16_t*, char16_t* memory) {
  pa::Guarded([&] {
    pa::GetVideoInfos(url, memory);
  });
  return 0;
}
void GetPageSearch(PortalRecord* record, int32_t searchId, int32_t* done) {
  pa::Guarded([&] {
    pa::RunSearch(pa::kRavelo, record, searchId, done, pa::ResultPagesLoop);
  });
}
int32_t TestKill(PortalRecord* record, char16_t* killListMemory, PortalAtomicInt* currentId, int32_t searchId) {
  // Failing to read the kill list ends the search rather than let it run on unchecked.
  return pa::Guarded(int32_t{1}, [&] { return pa::TestKill(record, killListMemory, currentId, searchId); });
}
int32_t GetMovieFLV(const char16_t* url, const char16_t*, const char16_t* text3, char16_t* memory) {
  pa::GuardedOr([&] {
    pa::ResolveStreamsByService(pa::kRavelo, url, text3, memory);
  }, [&] { pa::WriteStreamReply(memory, u""); });
  return 0;
}

}  // extern "C"
