// The plug-in's internet session and page downloads.
#pragma once

#include <string_view>

#include "platform/inet/inet.h"
#include "platform/text/text.h"

namespace portalb {

using txt::Text;
using txt::View;

// The browser agent of row 0..5, with the version numbers filled from `variant` (any value;
// it is reduced to each row's range).
Text BrowserAgent(int row, int variant, int variant2);
// One of the six agents, each row and version equally likely.
Text RandomAgent();
// A session with a random agent: direct when `proxy` is "", else through that proxy.
InetHandle* OpenInternetRandomAgent(View proxy);
// Opens the library's shared session unless it is already open.
void InitInternet();
// The page as text (UTF-8 up to the first zero byte), or "" when it cannot be had: no session,
// an address that does not open, an error answer, a read error or an empty answer. A
// non-empty agent is used for this download alone; the shared session stays as it is.
// With `abortFlag`, the download ends as soon as the flag is non-zero, also in the middle of
// a page; totalMs (0: none) bounds the whole download, idleMs (0: the session's) the wait for
// the answer and for more of it.
Text DownloadPageText(View address, View userAgent, int timeoutMs, const int32_t* abortFlag = nullptr,
                      uint32_t totalMs = 0, uint32_t idleMs = 0);
// Closes the shared session; only when no download can be running any more.
void CloseInternet();

// Built-in engine host of every plug-in; installations name theirs in the hosts file.
inline constexpr char16_t kDefaultEngineHost[] = u"search.example.net";

// The start of an engine address: the configured value when it carries a scheme of its own
// (tests point it at a local server), else `scheme` + "://" + the value.
Text EngineBase(std::string_view key, View defaultHost, View scheme);

}  // namespace portalb
