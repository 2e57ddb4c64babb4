// Texts kept inside one field of a line or record: each character that would end the field is
// written as its code "&#n;", and a "&#" of the text itself as "&#38;#", so that every text
// reads back exactly.
#pragma once

#include <span>

#include "platform/text/text.h"

namespace v2::codes {

struct CharCode {
  char16_t c;
  const char16_t* code;
};

txt::Text Escape(txt::View s, std::span<const CharCode> codes);
// Reads "&#38;" and every code of `codes` back; anything else stays as it is.
txt::Text Unescape(txt::View s, std::span<const CharCode> codes);

}  // namespace v2::codes
