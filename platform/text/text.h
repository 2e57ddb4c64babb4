// UTF-16 text and the string functions the programs use.
//
// Positions are 1-based, as everywhere in the programs: position 1 is the first character,
// 0 means "not found". Every function accepts positions and lengths outside the text and
// answers with the part that exists (possibly empty), never with an error.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace txt {

using Text = std::u16string;
using View = std::u16string_view;

// --- parts and search --------------------------------------------------------------------
Text Left(View s, long n);
Text Right(View s, long n);
// Characters from 1-based position `start`; length < 0 means "to the end".
Text Mid(View s, long start, long length = -1);
// 1-based position of `what` at or after `start`, 0 when absent (also for an empty `what`).
long FindString(View s, View what, long start = 1);
// Case-insensitive variant (simple case folding of Latin-1 and ASCII letters).
long FindStringNoCase(View s, View what, long start = 1);
// Every occurrence of `what` replaced by `with`, left to right, without rescanning replacements.
Text ReplaceString(View s, View what, View with);
// Field `index` (1-based) of `s` split at `separator`; "" when there are fewer fields.
Text StringField(View s, long index, View separator);
long CountString(View s, View what);
std::vector<Text> Split(View s, View separator);

Text Trim(View s, char16_t c = u' ');
Text LTrim(View s, char16_t c = u' ');
Text RTrim(View s, char16_t c = u' ');
Text LCase(View s);
Text UCase(View s);
bool StartsWith(View s, View prefix);
bool EndsWith(View s, View suffix);
// An http or https address (the scheme in any case) with something after the scheme and no
// control character anywhere: what may go to a web request or a player as it stands. An
// address cut out of a web answer with a separator or line end still on it is not one.
bool IsWebAddress(View s);

// A text shortened until its width is at most `maxWidth`: characters go from its end and "..."
// follows what is left, or, for a text that reads from right to left, they go from its start
// and "..." comes first. A text that fits is returned unchanged.
Text FitWithEllipsis(View text, int maxWidth, const std::function<int(View)>& width, bool rightToLeft = false);
// Whether the first letter of the text with a direction of its own belongs to a script read
// from right to left (Hebrew, Arabic and their neighbours).
bool ReadsRightToLeft(View text);

// --- numbers -----------------------------------------------------------------------------
// Lenient reading: optional blanks, a sign, then digits; stops at the first character that
// cannot continue the number. "" and non-numbers read 0. Out-of-range saturates.
int64_t Val(View s);
double ValF(View s);
// Hexadecimal digits (optional "$" or "0x"), lenient like Val.
int64_t HexVal(View s);
Text Str(int64_t v);
// Fixed number of decimals, rounded; decimals < 0 gives the shortest text that reads back.
Text StrF(double v, int decimals = 10);
Text Hex(uint64_t v);

// --- encodings ---------------------------------------------------------------------------
// Invalid input (bad UTF-8 bytes, lone surrogates) becomes U+FFFD; nothing is ever dropped
// silently and nothing crashes.
Text FromUtf8(std::string_view s);
// Appends one code point (0..0x10FFFF, no surrogate: the caller has checked) as one unit or
// a surrogate pair.
void AppendCodePoint(Text& out, char32_t cp);
std::string ToUtf8(View s);
// Windows-1252 ("ANSI"): unmappable characters become '?'.
Text FromCp1252(std::string_view s);
std::string ToCp1252(View s);
// ASCII: characters above 127 become '?'.
std::string ToAscii(View s);
Text FromAscii(std::string_view s);

// Shorthand for literals and std::string at OS boundaries.
inline Text U(std::string_view utf8) { return FromUtf8(utf8); }
inline std::string N(View s) { return ToUtf8(s); }

// --- line files --------------------------------------------------------------------------
// A text file as the programs write it: UTF-8 without BOM, CR LF line ends. Reading accepts
// LF or CR LF, skips a leading BOM, and keeps a last line without a line end.
std::vector<Text> SplitLines(std::string_view bytes);
std::string JoinLinesCrLf(const std::vector<Text>& lines);

// --- binary fields -----------------------------------------------------------------------
// Little-endian writer and bounds-checked reader for the binary settings files.
struct ByteWriter {
  std::string bytes;
  void U8(uint8_t v);
  void I32(int32_t v);
  void F32(float v);
  void Raw(std::string_view s);
  void Line(View s);  // UTF-8 text plus CR LF
};

struct ByteReader {
  std::string_view bytes;
  size_t pos = 0;
  bool failed = false;  // set once a read went past the end; later reads give 0
  explicit ByteReader(std::string_view b) : bytes(b) {}
  uint8_t U8();
  int32_t I32();
  float F32();
  // Reads up to the next LF (dropping a CR before it); false at the end of the data.
  bool Line(Text& out);
  bool AtEnd() const { return pos >= bytes.size(); }
};

}  // namespace txt
