#include "plugins/portal-b/common/media_item.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <string>

namespace portalb {

void WriteField(char16_t* field, size_t width, View text) {
  size_t n = text.size() < width ? text.size() : width;
  if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  for (size_t i = 0; i < n; ++i) field[i] = text[i];
  if (n < width) field[n] = 0;
}

Text ReadField(const char16_t* field, size_t width) {
  size_t n = 0;
  while (n < width && field[n] != 0) ++n;
  return Text(field, n);
}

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

MediaItem* CreateMediaItem(const ItemFields& f) {
  auto* item = static_cast<MediaItem*>(std::calloc(1, sizeof(MediaItem)));
  if (!item) return nullptr;
  WriteField(item->itemId, ItemId(f.pageAddress));
  WriteField(item->sourceKind2, u"onlinemedia");
  item->itemState = 0;
  item->itemFlag2 = 1;
  WriteField(item->title, f.title);
  WriteField(item->sourceKind, u"onlinemedia");
  WriteField(item->portalName, f.portalName);
  item->itemFlag = 1;
  WriteField(item->pageAddress, f.pageAddress);
  if (!f.thumbnailAddress.empty()) {
    item->thumbnailCount = 1;
    WriteField(item->thumbnails[0].address, f.thumbnailAddress);
  }
  WriteField(item->description, f.description);
  item->resultNumber1 = f.number1 > 0 ? f.number1 : -1;
  item->resultNumber2 = f.number2 > 0 ? static_cast<float>(f.number2) : -1.0f;
  item->resultNumber3 = f.number3 > 0 ? f.number3 : -1;
  item->tag = f.tag;
  item->userData = f.userData;
  WriteField(item->itemKind, u"item");
  item->ownerTag = f.ownerTag;
  return item;
}

void DeleteMediaItem(MediaItem* item) { std::free(item); }

}  // namespace portalb
