// Text routines the portal libraries build their scrapers, stream look-ups and hand-over from.
//
// Texts are UTF-16; positions count UTF-16 units from 1 and a start below 1 counts as 1;
// finding, replacing and removing are case-sensitive. Where the portals' pages are faulty
// the routines decode once and never twice: an entity that decodes to "&lt;" stays "&lt;",
// "%25" becomes "%" and is not read again, and characters beyond the first plane (emoji in a
// title or a query) stay whole surrogate pairs and become four UTF-8 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "plugins/portal-a/common/memblock.h"

namespace pa {

using txt::Text;
using txt::View;

// Text format codes of PokeString and the conversions.
inline constexpr int kFormatUtf8 = 2;
inline constexpr int kFormatAnsi = 24;  // Windows-1252, the system code page here
inline constexpr int kFormatUtf16 = 25;

// The three portal libraries share these routines; where they differ (entity tables, request
// time-outs) the variant decides.
enum class Variant { Ravelo, Kaptero, Belvix };

// Defined by each portal library: which variant it is (see also LibrarySession in
// download_helpers.h). Only the overloads without a variant argument call it.
Variant LibraryVariant();

// Text between the first `startMarker` at or after `position` and the next `endMarker`;
// "" when either is missing.
Text GetString(View text, View startMarker, View endMarker, int64_t position);

// Writes `text` in `format` with its terminating zero (2 bytes for UTF-16, else 1) into
// `memory`. maxBytes >= 0 limits the text's bytes (without the zero): whole characters are
// dropped from the end until it fits, a surrogate pair always together. Returns 0.
int PokeString(void* memory, View text, int64_t maxBytes, int format);

// Removes \ / : * ? " < > | so that the text can serve as a file name.
Text MakeFileName(View text);

// Every zero byte among the first `length` bytes becomes '"'. Returns 0.
int RemoveZeroBytes(void* memory, int64_t length);

// Hexadecimal digits to a 16-bit code (no character is rejected; see the table tests).
int CString__HexToChar(View text);

// The UTF-8 bytes of `text`, one character per byte through the system code page, for
// handing UTF-8 to single-byte interfaces. Converting back with ToCp1252 gives the bytes.
Text UNItoUTF8(View text);

// Turns the UTF-8 bytes of a downloaded block (up to the first zero byte, within the data)
// into UTF-16 with a terminating zero in place; used becomes the UTF-16 byte count. The
// capacity stays, and the memory keeps at least capacity + 2 bytes. A block without data
// (null pointer) is left alone. Returns 0.
int UTF8toUNImem(MemBlock* block);

// "\uXXXX" (exactly four hex digits, either case) becomes that UTF-16 unit; a "\u" without
// them turns its backslash into a blank.
Text UnicodeChar(View text);

// Single-byte characters of the system code page ('?' for what it lacks).
std::string UniToAscii(View text);

// "%" + two upper-case hexadecimal digits becomes the character of that code (one pass;
// "%00" is dropped). Lower-case digits and incomplete escapes stay as they are.
Text ReplacePHPStrings(View text);

// For a text that goes into one part of an address's path: everything but letters, digits
// and "-._~" is escaped, so that a "/", "?" or "#" in it stays inside that part.
Text URLEncodePathPart(View text);

// HTML entities of the variant's table, "<wbr>" removed, and numeric references ("&#65;",
// "&#x41;", with or without ";") decoded, all in one pass. References to code points that
// cannot be characters (beyond U+10FFFF, surrogates, zero) become U+FFFD.
Text ReplaceHTMLStrings(View text, Variant variant);
inline Text ReplaceHTMLStrings(View text) { return ReplaceHTMLStrings(text, LibraryVariant()); }

// A text as one field of a line-feed-separated result or reply: every control character
// (line breaks, NUL, the separators U+0001-U+0003 that hosts split texts at) becomes a blank,
// so that nothing a page writes can end the field early or forge the fields after it.
// Blanks around the text go.
Text RecordField(View text);

struct MarkerBlock {
  Text text;      // from the start marker through the end of the end marker
  int64_t start;  // 1-based position of the start marker
  int64_t end;    // 1-based position of the end marker
};
// Appends every non-overlapping start...end block to `list`; returns how many it appended.
int64_t CollectBetweenMarkers(View text, View startMarker, View endMarker, std::vector<MarkerBlock>& list);

// Write callbacks for an HTTP client library: curlWriteData collects into the library-wide
// text that curlGetData hands out (and empties), curlWriteStreamData into the Text at `user`.
// Both count (size & 0xFF) x count bytes, as the exported functions always did.
size_t curlWriteData(const void* data, size_t size, size_t count, void* user);
size_t curlWriteStreamData(const void* data, size_t size, size_t count, void* user);
Text curlGetData();

}  // namespace pa
