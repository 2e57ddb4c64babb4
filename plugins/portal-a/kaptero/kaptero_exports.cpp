// The exports of kaptero: search, streams, the portal account and the gadget backgrounds.
#include "plugins/portal-a/common/export_guard.h"
#include "plugins/portal-a/common/plugin_lifecycle.h"
#include "plugins/portal-a/common/stream_resolution.h"
#include "plugins/portal-a/kaptero/gadget_backgrounds.h"
#include "plugins/portal-a/kaptero/kaptero_account.h"
#include "plugins/portal-a/kaptero/kaptero_search.h"

namespace pa {
const PortalData& ThisLibrary() { return kKaptero; }
}  // namespace pa

extern "C" {

int32_t initSide(InetHandle* session) {
  pa::Guarded([&] {
    pa::InitSide(session);
    kaptero::OpenSiblings();
  });
  return 0;
}
int32_t SetLanguage(const char16_t* texts) {
  pa::Guarded([&] {
    pa::SetLanguage(pa::kKaptero, texts);
    // Returns at once while no log-in window number is stored.
    kaptero::CloseLoginWindow();
  });
  return 0;
}
int32_t IsURLVideo(const char16_t* url) {
  return pa::Guarded(int32_t{0}, [&] { return pa::IsURLVideo(pa::kKaptero, url) ? 1 : 0; });
}
int32_t IsURLVideoExtern(const char16_t* url, int32_t* out) {
  // The answer goes only to out, which may be null; the return value is 0 either way.
  pa::Guarded([&] {
    if (out) *out = pa::IsURLVideo(pa::kKaptero, url) ? 1 : 0;
  });
  return 0;
}
void GetPageSearch(PortalRecord* record, int32_t searchId, int32_t* done) {
  pa::Guarded([&] {
    // The page loop returns false when the run has to stop, and true when the pages end or keep
    // failing.
    pa::RunSearch(pa::kKaptero, record, searchId, done, kaptero::SearchPagesLoop);
  });
}
int32_t TestKill(PortalRecord* record, char16_t* killListMemory, PortalAtomicInt* currentId, int32_t searchId) {
  // Failing to read the kill list ends the search rather than let it run on unchecked.
  return pa::Guarded(int32_t{1}, [&] { return pa::TestKill(record, killListMemory, currentId, searchId); });
}
int32_t GetMovieFLV(const char16_t* url, const char16_t*, const char16_t* text3, char16_t* memory) {
  // The second lambda is the fallback: when resolving fails, the host still gets a reply written
  // to memory.
  pa::GuardedOr([&] {
    pa::ResolveStreamsFromPage(url, text3, memory, kaptero::MarkLoggedOut);
  }, [&] { pa::WriteStreamReply(memory, u""); });
  return 0;
}

int32_t SetLoginData(const char16_t* user, const char16_t* password) {
  pa::Guarded([&] {
    // Both texts are read before the account is touched, so a failed read leaves the stored pair
    // as it was.
    kaptero::SetLoginData(pa::ReadHostText(user, 10000), pa::ReadHostText(password, 10000));
  });
  return 0;
}
int32_t LogIn(void) {
  pa::Guarded([&] {
    kaptero::LogIn();
  });
  // The 1 does not mean logged in; the call only stores the request.
  return 1;
}
int32_t LogOut(void) {
  pa::Guarded([&] {
    kaptero::LogOut();
  });
  return 0;
}

int32_t CreateGadgetBackGround(intptr_t gadget, intptr_t window, intptr_t image) {
  pa::Guarded([&] {
    // The image stays the host's and is first read when the gadget is painted, so it must live
    // until then.
    kaptero::CreateGadgetBackground(gadget, window, image);
  });
  return 0;
}
int32_t FreeGadgetBackGrounds(void) {
  pa::Guarded([&] {
    // Destroys brushes that GetPageSearchCallback has handed out, so the host must not use one
    // afterwards without its own cairo reference.
    kaptero::FreeGadgetBackgrounds();
  });
  return 0;
}
intptr_t GetPageSearchCallback(intptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Serves gadget painting, not the search; the fallback 0 means no brush.
  return pa::Guarded(intptr_t{0}, [&] { return kaptero::GadgetBackgroundCallback(window, message, wParam, lParam); });
}

}  // extern "C"
