// Text helpers of the video-portal plug-ins: entity and percent decoding, marker-based
// cutting, link completion, the ANSI conversion and the duration reader. Positions are
// 1-based, searches case-sensitive.
#pragma once

#include <string>

#include "platform/text/text.h"

namespace portalb {

using txt::Text;
using txt::View;

// Named entities in a fixed order, then "<wbr>" removed, then decimal references. The named
// rows run one after the other over the whole text, so "&amp;quot;" ends as a quotation mark.
Text ReplaceHTMLStrings(View text);
// Percent decoding: "%" and exactly two hexadecimal digits of either case, in one pass; runs
// of escaped bytes read as UTF-8 when they form it, else one character per byte. "%00" is
// dropped; anything that is not an escape stays as it is.
Text ReplacePHPStrings(View text);
// Without carriage returns and line feeds, tabs as spaces, trimmed.
Text CollapseWhitespace(View text);
// The text between the first `start` at or after `from` and the next `end`, widened by the
// extras; "" when either marker is missing.
Text TextBetween(View text, View start, View end, long from, long extraBefore = 0, long extraAfter = 0);
// Entity-decoded and trimmed; "\/" read as "/"; "//x" gets "http:", "/x" gets `baseAddress`.
Text MakeLinkAbsolute(View baseAddress, View link);
// Scheme, "://" and host (with port) of an address; "" when it has no scheme.
Text SchemeAndHost(View address);
// Windows-1252 bytes.
std::string UniToAscii(View text);
// Format 0 "mm:ss", 1 decimal seconds, 2 "hh:mm:ss"; -1 when the text does not fit the mask.
// With `retry`, a result of 0 makes the other formats try in order 0, 1, 2.
int ParseDuration(View text, int format, bool retry);
// UTF-8 percent encoding for a query inside an address; unreserved characters stay, a space
// becomes `space`.
Text EncodeQuery(View query, View space);

}  // namespace portalb
