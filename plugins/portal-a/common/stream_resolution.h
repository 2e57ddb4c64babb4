// Turning a portal's video page address into stream addresses (the answer of GetMovieFLV).
#pragma once

#include "plugins/portal-a/common/portal_data.h"

namespace pa {

// ravelo and belvix: the portal's stream-information service.
void ResolveStreamsByService(const PortalData& portal, const char16_t* url, const char16_t* text3, char16_t* memory);
// kaptero: the quality list of the video page itself. onLocked is called when the page says
// that the video needs a logged-in account.
void ResolveStreamsFromPage(const char16_t* url, const char16_t* text3, char16_t* memory, void (*onLocked)());

// True for an absolute http or https address without control characters: the only kind of
// address taken from a page or a caller that is ever requested or handed on.
bool IsWebAddress(View address);
// An address as a page writes it, made a web address where it can be: blanks and control
// characters around it go, blanks inside are percent-encoded (the internet layer sends them so
// anyway). A control character inside leaves it no web address.
Text EncodedWebAddress(View address);
// Writes a reply into the caller's stream memory, cut at a character boundary to fit.
void WriteStreamReply(char16_t* memory, View reply);

}  // namespace pa
