// The fixed-layout media items that the plug-ins hand to their host.
#pragma once

#include <cstddef>

#include "platform/text/text.h"
#include "plugins/portal-b/common/video_portal.h"

namespace portalb {

using txt::Text;
using txt::View;

struct ItemFields {
  Text title;
  Text pageAddress;
  Text thumbnailAddress;
  Text description;
  int number1 = 0;
  int number2 = 0;
  int number3 = 0;
  int tag = 0;
  int userData = 0;
  int ownerTag = MEDIA_ITEM_OWNER_SEARCH;
  Text portalName;
};

// A zero-filled item with the given fields; nullptr when memory runs out. Numbers of 0 or less
// are stored as -1. Released with DeleteMediaItem.
MediaItem* CreateMediaItem(const ItemFields& fields);
void DeleteMediaItem(MediaItem* item);

// 40 lower-case hexadecimal digits of the SHA-1 of the lower-cased, space-trimmed address.
Text ItemId(View pageAddress);

// A text field of `width` code units: cut to the width, zero-terminated only when shorter.
// A cut never leaves the first half of a surrogate pair at the end.
void WriteField(char16_t* field, size_t width, View text);
Text ReadField(const char16_t* field, size_t width);
template <size_t N>
void WriteField(char16_t (&field)[N], View text) { WriteField(field, N, text); }
template <size_t N>
Text ReadField(const char16_t (&field)[N]) { return ReadField(field, N); }

}  // namespace portalb
