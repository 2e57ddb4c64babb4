// The text helpers every portal library exports.
#include "plugins/portal-a/common/export_guard.h"
#include "plugins/portal-a/common/exports/exports_support.h"
#include "plugins/portal-a/common/text_helpers.h"

extern "C" {

// ArgText copies each argument up to its zero and turns a null pointer into an empty text, so a
// missing marker reaches the search as an empty one.
const char16_t* GetString(const char16_t* text, const char16_t* startMarker, const char16_t* endMarker,
                          int32_t position) {
  return pa::Guarded(pa::kNoText, [&] {
    return pa::ReturnText(
        pa::GetString(pa::ArgText(text), pa::ArgText(startMarker), pa::ArgText(endMarker), position));
  });
}

// A null target is skipped before the text is read. The return value is 0 in every case and tells
// nothing about what was written.
int32_t PokeString(void* memory, const char16_t* text, int32_t maxBytes, int32_t format) {
  pa::Guarded([&] {
    if (memory) pa::PokeString(memory, pa::ArgText(text), maxBytes, format);
  });
  return 0;
}

const char16_t* ReplaceHTMLStrings(const char16_t* text) {
  return pa::Guarded(pa::kNoText, [&] { return pa::ReturnText(pa::ReplaceHTMLStrings(pa::ArgText(text))); });
}

const char16_t* ReplacePHPStrings(const char16_t* text) {
  return pa::Guarded(pa::kNoText, [&] { return pa::ReturnText(pa::ReplacePHPStrings(pa::ArgText(text))); });
}

const char16_t* UNItoUTF8(const char16_t* text) {
  return pa::Guarded(pa::kNoText, [&] { return pa::ReturnText(pa::UNItoUTF8(pa::ArgText(text))); });
}

// The block is handed on by pointer, so the caller sees the outcome there and not in the constant
// 0.
int32_t UTF8toUNImem(MemBlock* block) {
  pa::Guarded([&] {
    if (block) pa::UTF8toUNImem(block);
  });
  return 0;
}

}  // extern "C"
