/*
 * Turns search results into the fixed-size records the host reads, and frees them again.
 * CreateMediaItem gathers the caller's fields and the defaults in a MediaItemData, which
 * MediaItemToRecord copies into zeroed memory, cutting texts and lists to the record's sizes.
 * Nothing here takes a lock or keeps track of items, so the caller must do both.
 */
#include "plugins/portal-b/common/media_item.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

namespace portalb {

void WriteField(char16_t* field, size_t width, View text) {
  size_t n = text.size() < width ? text.size() : width;
  // With width 4 and a surrogate pair at indices 3 and 4, n drops from 4 to 3 and field[3] becomes
  // the terminator.
  if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  for (size_t i = 0; i < n; ++i) field[i] = text[i];
  if (n < width) field[n] = 0;
}

// The width bounds the scan because a text that fills its field has no terminator.
Text ReadField(const char16_t* field, size_t width) {
  size_t n = 0;
  while (n < width && field[n] != 0) ++n;
  return Text(field, n);
}

// Addresses that differ only in letter case share one id; a failed digest gives an empty id.
Text ItemId(View pageAddress) {
  std::string bytes = txt::ToUtf8(txt::Trim(txt::LCase(pageAddress)));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr) != 1) return Text();
  static constexpr char kHex[] = "0123456789abcdef";
  Text id;
  for (unsigned int i = 0; i < length; ++i) {
    id.push_back(kHex[digest[i] >> 4]);
    id.push_back(kHex[digest[i] & 15]);
  }
  return id;
}

void MediaItemToRecord(MediaItem* flat, const MediaItemData& d) {
  WriteField(flat->title, d.title);
  WriteField(flat->description, d.description);
  WriteField(flat->sourceKind, d.sourceKind);
  WriteField(flat->portalName, d.portalName);
  WriteField(flat->sourceKind2, d.sourceKind2);
  WriteField(flat->itemKind, d.itemKind);
  WriteField(flat->pageAddress, d.pageAddress);
  WriteField(flat->itemId, d.itemId);
  flat->itemFlag = d.itemFlag;
  flat->itemFlag2 = d.itemFlag2;
  flat->itemState = d.itemState;
  flat->resultNumber1 = d.resultNumber1;
  flat->resultNumber2 = d.resultNumber2;
  flat->resultNumber3 = d.resultNumber3;
  flat->tag = d.tag;
  flat->infoRequest = d.infoRequest;
  flat->ownerTag = d.ownerTag;
  flat->userData = d.userData;
  // The stored count is the capped one, so a reader that trusts it stays inside the array.
  const size_t thumbnails = std::min(d.thumbnails.size(), std::size(flat->thumbnails));
  flat->thumbnailCount = static_cast<int32_t>(thumbnails);
  for (size_t i = 0; i < thumbnails; ++i) {
    WriteField(flat->thumbnails[i].address, d.thumbnails[i].address);
    flat->thumbnails[i].number = d.thumbnails[i].number;
  }
  const size_t sources = std::min(d.sources.size(), std::size(flat->sources));
  flat->sourceCount = static_cast<int32_t>(sources);
  for (size_t i = 0; i < sources; ++i) {
    MediaSource& to = flat->sources[i];
    const MediaSourceData& from = d.sources[i];
    WriteField(to.streamAddress, from.streamAddress);
    WriteField(to.format, from.format);
    WriteField(to.sourceText, from.sourceText);
    to.number1 = from.number1;
    to.number2 = from.number2;
    std::copy(std::begin(from.numbers3to8), std::end(from.numbers3to8), std::begin(to.numbers3to8));
  }
}

MediaItem* CreateMediaItem(const ItemFields& f) {
  // Zeroed memory matters: MediaItemToRecord leaves array entries past the counts untouched.
  auto* item = static_cast<MediaItem*>(std::calloc(1, sizeof(MediaItem)));
  if (!item) return nullptr;
  MediaItemData d;
  d.itemId = ItemId(f.pageAddress);
  d.sourceKind = d.sourceKind2 = u"onlinemedia";
  d.itemKind = u"item";
  d.itemState = 0;
  d.itemFlag = d.itemFlag2 = 1;
  d.title = f.title;
  d.portalName = f.portalName;
  d.pageAddress = f.pageAddress;
  if (!f.thumbnailAddress.empty()) d.thumbnails.push_back({f.thumbnailAddress, 0});
  d.description = f.description;
  // Zero counts as unknown too, so the 0, -1 and 0 from ParseImageBlock all become -1.
  d.resultNumber1 = f.number1 > 0 ? f.number1 : -1;
  d.resultNumber2 = f.number2 > 0 ? static_cast<float>(f.number2) : -1.0f;
  d.resultNumber3 = f.number3 > 0 ? f.number3 : -1;
  d.tag = f.tag;
  d.userData = f.userData;
  d.ownerTag = f.ownerTag;
  MediaItemToRecord(item, d);
  return item;
}

// The memory comes from calloc, hence free; ReleaseItem removes the item from the job's list and
// the registry first.
void DeleteMediaItem(MediaItem* item) { std::free(item); }

}  // namespace portalb
