// Set-up and settings exports shared by the portal libraries.
#pragma once

#include "plugins/portal-a/common/portal_data.h"

namespace pa {

void InitSide(InetHandle* session);
void SetLanguage(const PortalData& portal, const char16_t* texts);
void SetVideoFilter(const char16_t* filters);
bool IsURLVideo(const PortalData& portal, const char16_t* url);
void GetVideoInfos(const char16_t* url, char16_t* memory);

}  // namespace pa
