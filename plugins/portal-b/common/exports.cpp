// The exported functions of every video-portal plug-in. Nothing may leave them as an
// exception: a failure is the documented neutral answer.
#include <string>

#include "plugins/portal-b/common/search.h"
#include "plugins/portal-b/common/text_helpers.h"
#include "plugins/portal-b/common/video_portal.h"
#include "plugins/portal-b/common/web.h"

namespace {

// Text results stay valid until the same thread asks for the next one.
thread_local std::u16string t_text;
thread_local std::string t_bytes;

txt::View Arg(const char16_t* s) { return s ? txt::View(s) : txt::View(); }

}  // namespace

extern "C" {

int32_t InitPlugin(void) {
  try {
    portalb::InitInternet();
  } catch (...) {
  }
  return 0;
}

int32_t IsVideoURL(const char16_t* address) {
  try {
    return address && portalb::IsVideoUrl(address) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

SearchTask* GetPageSearch(const char16_t* query, int32_t tag, ResultCallback callback, int32_t wanted,
                          int32_t priority, int32_t userData) {
  try {
    return portalb::StartSearch(Arg(query), tag, callback, wanted, priority, userData);
  } catch (...) {
    return nullptr;
  }
}

int32_t GetPageSearchThread(SearchTask* task) {
  try {
    portalb::RunSearch(task);
  } catch (...) {
  }
  return 0;
}

MediaItem* GetSearchResult(SearchTask* task, int32_t index) {
  try {
    return portalb::SearchResult(task, index);
  } catch (...) {
    return nullptr;
  }
}

int32_t FreeSearch(SearchTask* task) {
  try {
    portalb::StopSearch(task);
  } catch (...) {
  }
  return 0;
}

int32_t GetVideoInformation(MediaItem* item, int32_t request) {
  try {
    portalb::RequestInformation(item, request);
  } catch (...) {
  }
  // The worker adds no sources; running it here spares a thread that would outlive nothing.
  return GetVideoInformationThread(item);
}

int32_t GetVideoInformationThread(MediaItem*) { return 0; }

int32_t AddMediaSourceItem(MediaItem*, const char16_t*) { return 0; }

int32_t FreeMediaItem(MediaItem* item, int32_t ownerTag) {
  try {
    portalb::ReleaseItem(item, ownerTag);
  } catch (...) {
  }
  return 0;
}

int32_t GetVideoPortalVersion(void) { return VIDEO_PORTAL_VERSION; }

const char16_t* ReplaceHTMLStrings(const char16_t* text) {
  try {
    t_text = portalb::ReplaceHTMLStrings(Arg(text));
  } catch (...) {
    t_text.clear();
  }
  return t_text.c_str();
}

const char16_t* ReplacePHPStrings(const char16_t* text) {
  try {
    t_text = portalb::ReplacePHPStrings(Arg(text));
  } catch (...) {
    t_text.clear();
  }
  return t_text.c_str();
}

const char* UniToAscii(const char16_t* text) {
  try {
    t_bytes = portalb::UniToAscii(Arg(text));
  } catch (...) {
    t_bytes.clear();
  }
  return t_bytes.c_str();
}

}  // extern "C"
