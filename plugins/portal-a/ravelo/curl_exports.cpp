// ravelo's write callbacks for an HTTP client library and the text they collect.
#include "plugins/portal-a/common/export_guard.h"
#include "plugins/portal-a/common/exports/exports_support.h"
#include "plugins/portal-a/common/text_helpers.h"

extern "C" {

const char16_t* curlGetData(void) {
  return pa::Guarded(pa::kNoText, [] { return pa::ReturnText(pa::curlGetData()); });
}

// A callback that cannot keep the data answers 0, which tells the client to stop.
size_t curlWriteData(void* data, size_t size, size_t count, void* user) {
  return pa::Guarded(size_t{0}, [&] { return pa::curlWriteData(data, size, count, user); });
}

size_t curlWriteStreamData(void* data, size_t size, size_t count, void* user) {
  return pa::Guarded(size_t{0}, [&] { return pa::curlWriteStreamData(data, size, count, user); });
}

}  // extern "C"
