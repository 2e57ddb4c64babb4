/*
 * Rewrites a text so that it fits inside one field, and back, in a single pass from left to right;
 * both directions must be given the same table.
 */
#include "vidrella2/core/char_codes.h"

namespace v2::codes {

using txt::Text;
using txt::View;

namespace {
constexpr View kAmpersand = u"&#38;";
}  // namespace

Text Escape(View s, std::span<const CharCode> codes) {
  Text out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // Only the "&" is replaced; the "#" follows as ordinary text, so "&#9;" becomes "&#38;#9;".
    if (s[i] == u'&' && i + 1 < s.size() && s[i + 1] == u'#') {
      out += kAmpersand;
      continue;
    }
    bool done = false;
    for (const CharCode& c : codes) {
      if (s[i] == c.c) {
        out += c.code;
        done = true;
        break;
      }
    }
    if (!done) out += s[i];
  }
  return out;
}

Text Unescape(View s, std::span<const CharCode> codes) {
  Text out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    bool matched = false;
    if (s[i] == u'&') {
      // Stepped over whole, so "&#38;#9;" gives "&" and the remaining "#9;" is copied instead of
      // being decoded again.
      if (s.substr(i, kAmpersand.size()) == kAmpersand) {
        out += u'&';
        i += kAmpersand.size();
        matched = true;
      } else {
        for (const CharCode& c : codes) {
          View code(c.code);
          if (s.substr(i, code.size()) == code) {
            out += c.c;
            i += code.size();
            matched = true;
            break;
          }
        }
      }
    }
    if (!matched) out += s[i++];
  }
  return out;
}

}  // namespace v2::codes
