// kaptero's own set of download and text helpers.
#include <string>

#include "plugins/portal-a/common/download_helpers.h"
#include "plugins/portal-a/common/export_guard.h"
#include "plugins/portal-a/common/exports/exports_support.h"

extern "C" {

int32_t DownloadToMemory(const char16_t* url, MemBlock* block) {
  // A null block is answered before the address is read.
  if (!block) return 0;
  return pa::Guarded(int32_t{0}, [&] { return pa::ClampToInt32(pa::DownloadToMemory(pa::ArgText(url), block)); });
}

int32_t DownloadToMemoryPOST(const char16_t* host, const char16_t* path, MemBlock* block, const char16_t* formData) {
  pa::Guarded([&] {
    if (block) pa::DownloadToMemoryPOST(pa::ArgText(host), pa::ArgText(path), block, pa::ArgText(formData));
  });
  // The result is 0 on success and failure alike, so it tells the caller nothing about the
  // download.
  return 0;
}

void* AllocateMemorySave(int32_t bytes) {
  return pa::Guarded(static_cast<void*>(nullptr), [&] { return pa::AllocateMemorySave(bytes); });
}

const char16_t* UnicodeChar(const char16_t* text) {
  return pa::Guarded(pa::kNoText, [&] { return pa::ReturnText(pa::UnicodeChar(pa::ArgText(text))); });
}

const char* UniToAscii(const char16_t* text) {
  // Owns the returned characters: the pointer holds until the next call on the same thread, so
  // callers copy the text and never free it. Calls on other threads use their own storage.
  thread_local std::string storage;
  return pa::Guarded(static_cast<const char*>(""), [&] {
    storage = pa::UniToAscii(pa::ArgText(text));
    return storage.c_str();
  });
}

}  // extern "C"
