/*
 * Splits a wall item's information text into fields, works out tile brightness and picks a preview
 * advert. ParseSearchResultRecord takes its pairs from ReadInfoPairs and returns true only while
 * the caller's InfoAnnouncement is not yet marked announced. The other two functions work from
 * their arguments alone and store nothing.
 */
#include "vidrella2/core/result_info.h"

#include <cmath>

namespace v2 {

using txt::Text;
using txt::View;

std::vector<std::pair<Text, Text>> ReadInfoPairs(View text) {
  std::vector<std::pair<Text, Text>> pairs;
  size_t pos = 0;
  for (;;) {
    size_t close = text.find(u'\u0001', pos);
    if (close == View::npos) break;  // a pair without its closing mark is not read
    View pair = text.substr(pos, close - pos);
    // Only the first U+0002 splits, so a value may itself contain that mark.
    size_t sep = pair.find(u'\u0002');
    if (sep == View::npos) pairs.emplace_back(Text(pair), Text());
    else pairs.emplace_back(Text(pair.substr(0, sep)), Text(pair.substr(sep + 1)));
    pos = close + 1;
  }
  return pairs;
}

bool ParseSearchResultRecord(ItemInfo& item, InfoAnnouncement& ann, const std::function<void()>& shortenText) {
  bool found = false;
  bool armed = false;
  if (!ann.announced || !ann.itemFocused || item.infoState == 2) {
    if (!txt::Trim(item.infoText).empty()) {
      for (auto& [key, rawValue] : ReadInfoPairs(item.infoText)) {
        // The trimmed copy serves the empty test, tags and rating; the other fields keep the raw
        // blanks.
        Text value = txt::Trim(rawValue);
        if (value.empty()) continue;
        if (key == u"name") {
          if (!item.titleLocked) item.title = rawValue;
          continue;
        }
        if (key == u"previewurl") {
          // A preview that is already decoded stays; otherwise the new address restarts the whole
          // image pipeline.
          if (!item.previewFixed && (item.previewUrl.empty() || item.imageState <= 0 || !item.hasDecodedImage)) {
            item.previewUrl = rawValue;
            item.imageState = 0;
            item.hasDecodedImage = false;
            item.downloadState = 0;
            item.texture = 0;
            item.reload = 1;
          }
          continue;
        }
        if (key == u"description") item.description = rawValue;
        else if (key == u"tags") item.tags = txt::EndsWith(value, u",") ? value.substr(0, value.size() - 1) : value;
        else if (key == u"user") item.uploader = rawValue;
        else if (key == u"uploadedtime") item.uploadTime = rawValue;
        else if (key == u"rating") item.rating = static_cast<int>(std::lround(txt::ValF(value)));
        else continue;
        // A name or preview address alone never gets here, so neither counts as information found.
        found = true;
      }
    }
    if (ann.itemFocused && !ann.announced) {
      if (shortenText) shortenText();
      armed = true;
    }
  }
  if (item.rating != 0 || item.extraText.empty()) found = true;
  bool send = false;
  if (found && armed) {
    ann.announced = true;
    send = true;
  }
  item.infoText.clear();
  item.infoState = 1;
  ann.redrawWall = true;
  ann.redrawLabels = true;
  return send;
}

float ItemFadeAlpha(float depth, float startDepth, float farDepth, float cameraDepth, int fadeDistance) {
  long a = std::lround(255.0 - (depth - farDepth - cameraDepth) / 25.0);
  if (a > 255) a = 255;
  // Equal depths or a zero fadeDistance skip the division. Example: 153 with depths 200 apart and
  // fadeDistance 1000 loses 51, giving 102.
  if (startDepth != farDepth && fadeDistance != 0)
    a -= std::lround((startDepth - farDepth) * 255.0 / fadeDistance);
  if (a < 0) a = 0;
  // Needed again: a startDepth below farDepth makes the subtracted part negative and raises the
  // value.
  if (a > 255) a = 255;
  return static_cast<float>(a);
}

int PickPreviewAd(const std::vector<AdRecord>& ads, View portalKey, const std::function<double()>& random100) {
  Text key = txt::LCase(portalKey);
  int winner = -1;
  for (size_t i = 0; i < ads.size(); ++i) {
    const AdRecord& ad = ads[i];
    if (ad.adType != u"video" || ad.mode != u"prev") continue;
    Text portals = txt::LCase(ad.portals);
    if (txt::FindString(portals, u"all") == 0 && (key.empty() || txt::FindString(portals, key) == 0)) continue;
    double r = random100();
    // The last advert that passes wins: draws 40 and 70 against probabilities 50 and 80 pick the
    // second.
    if (ad.probability >= r && (!ad.showOnce || !ad.shown)) winner = static_cast<int>(i);
  }
  return winner;
}

}  // namespace v2
