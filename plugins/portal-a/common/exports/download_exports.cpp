// The download helpers as ravelo and belvix export them.
#include "plugins/portal-a/common/download_helpers.h"
#include "plugins/portal-a/common/export_guard.h"
#include "plugins/portal-a/common/exports/exports_support.h"

extern "C" {

// Clamping keeps a large result positive: 3000000000 comes back as 2147483647, where a plain cast
// would wrap it to a negative number.
int32_t DownloadToMemory(const char16_t* url, MemBlock* block) {
  if (!block) return 0;
  return pa::Guarded(int32_t{0}, [&] { return pa::ClampToInt32(pa::DownloadToMemory(pa::ArgText(url), block)); });
}

// The answer is 0 on success, on a null block and after an exception alike, so a caller has to
// look at the block.
int32_t DownloadToMemoryHeader(const char16_t* host, const char16_t* path, MemBlock* block, const char16_t* referer) {
  pa::Guarded([&] {
    if (block) pa::DownloadToMemoryHeader(pa::ArgText(host), pa::ArgText(path), block, pa::ArgText(referer));
  });
  return 0;
}

const char16_t* DownloadHeader(const char16_t* url, int32_t query, uint32_t openFlags) {
  return pa::Guarded(pa::kNoText,
                     [&] { return pa::ReturnText(pa::DownloadHeader(pa::ArgText(url), query, openFlags)); });
}

// The cast makes the failure type void*; a bare nullptr would deduce nullptr_t, to which the
// lambda's pointer cannot convert.
void* AllocateMemorySave(int32_t bytes) {
  return pa::Guarded(static_cast<void*>(nullptr), [&] { return pa::AllocateMemorySave(bytes); });
}

}  // extern "C"
