// The file-name and byte helpers of ravelo and belvix.
#include "plugins/portal-a/common/export_guard.h"
#include "plugins/portal-a/common/exports/exports_support.h"
#include "plugins/portal-a/common/text_helpers.h"

extern "C" {

// The result stays readable until this thread's next text-returning call; an exception yields the
// static empty text, not null.
const char16_t* MakeFileName(const char16_t* text) {
  return pa::Guarded(pa::kNoText, [&] { return pa::ReturnText(pa::MakeFileName(pa::ArgText(text))); });
}

int32_t RemoveZeroBytes(void* memory, int32_t length) {
  if (memory) pa::RemoveZeroBytes(memory, length);
  return 0;
}

// The literal 0 fixes the guarded type as int, and is also the answer after an exception.
int32_t CString__HexToChar(const char16_t* text) {
  return pa::Guarded(0, [&] { return pa::CString__HexToChar(pa::ArgText(text)); });
}

}  // extern "C"
