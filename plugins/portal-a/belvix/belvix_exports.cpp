// The exports of belvix: ravelo's set without the language texts, plus its own session and
// path helpers.
#include "plugins/portal-a/belvix/belvix_session.h"
#include "plugins/portal-a/common/export_guard.h"
#include "plugins/portal-a/common/plugin_lifecycle.h"
#include "plugins/portal-a/common/result_pages.h"
#include "plugins/portal-a/common/stream_resolution.h"

namespace pa {
const PortalData& ThisLibrary() { return kBelvix; }
}  // namespace pa

extern "C" {

int32_t initSide(InetHandle* session) {
  pa::Guarded([&] {
    belvix::InitSide(session);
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
  return pa::Guarded(int32_t{0}, [&] { return pa::IsURLVideo(pa::kBelvix, url) ? 1 : 0; });
}
int32_t IsURLVideoExtern(const char16_t* url, int32_t* out) {
  pa::Guarded([&] {
    if (out) *out = pa::IsURLVideo(pa::kBelvix, url) ? 1 : 0;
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
    pa::RunSearch(pa::kBelvix, record, searchId, done, pa::ResultPagesLoop);
  });
}
int32_t TestKill(PortalRecord* record, char16_t* killListMemory, PortalAtomicInt* currentId, int32_t searchId) {
  // Failing to read the kill list ends the search rather than let it run on unchecked.
  return pa::Guarded(int32_t{1}, [&] { return pa::TestKill(record, killListMemory, currentId, searchId); });
}
int32_t GetMovieFLV(const char16_t* url, const char16_t*, const char16_t* text3, char16_t* memory) {
  pa::GuardedOr([&] {
    pa::ResolveStreamsByService(pa::kBelvix, url, text3, memory);
  }, [&] { pa::WriteStreamReply(memory, u""); });
  return 0;
}

// Unhandled errors keep the platform's default handling; the hook itself does nothing.
void ErrorHandler(void) {}
const char16_t* ProgramPath(void) {
  return pa::Guarded(pa::kNoText, [] { return pa::ReturnText(belvix::ProgramFile()); });
}
const char16_t* GetSpecialeFolder(int32_t folderId) {
  return pa::Guarded(pa::kNoText, [&] { return pa::ReturnText(belvix::SpecialFolder(folderId)); });
}

}  // extern "C"
