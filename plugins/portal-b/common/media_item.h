// The fixed-layout media items that the plug-ins hand to their host.
#pragma once

#include <cstddef>
#include <vector>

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

// A media item in structured form: the named fields of the flat record as texts and numbers,
// with its thumbnails and media sources as lists (at most 5 and 15 reach the record).
struct MediaThumbnailData {
  Text address;
  int number = 0;
};
struct MediaSourceData {
  Text streamAddress, format, sourceText;
  int number1 = 0, number2 = 0;
  int numbers3to8[6] = {};
};
struct MediaItemData {
  Text title, description, sourceKind, portalName, sourceKind2, itemKind, pageAddress, itemId;
  int itemFlag = 0, itemFlag2 = 0, itemState = 0;
  int resultNumber1 = 0, resultNumber3 = 0;
  float resultNumber2 = 0.0f;
  int tag = 0, infoRequest = 0, ownerTag = 0, userData = 0;
  std::vector<MediaThumbnailData> thumbnails;
  std::vector<MediaSourceData> sources;
};

// Writes the structured item into the flat record: every text cut to its field width, the
// numbers, and the thumbnails and sources up to what the record holds, with their counts.
// Fields the structured form does not name are left as they are.
void MediaItemToRecord(MediaItem* flat, const MediaItemData& structured);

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
