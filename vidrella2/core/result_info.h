// Facts about a wall item fetched by its information thread, the tile brightness by depth,
// and the choice of the advert shown in an item's preview.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/text/text.h"
#include "vidrella2/core/advert_feed.h"

namespace v2 {

// The fields of a result or clip item that the information text fills. Items of the wall
// carry one of these.
struct ItemInfo {
  txt::Text infoText;        // key U+0002 value U+0001 pairs, kept until parsed
  int infoState = 0;         // 2 = a fetched text waits to be parsed, 1 = parsed
  int titleLocked = 0;
  int previewFixed = 0;
  txt::Text title;
  txt::Text description;
  txt::Text tags;
  txt::Text uploader;
  txt::Text uploadTime;
  int rating = 0;
  txt::Text previewUrl;
  txt::Text extraText;       // the further text whose emptiness counts as "information found"
  // preview image pipeline
  int imageState = 0;
  bool hasDecodedImage = false;
  int downloadState = 0;
  int texture = 0;
  int reload = 0;
};

// The pairs of an information text that are closed by U+0001, in order.
std::vector<std::pair<txt::Text, txt::Text>> ReadInfoPairs(txt::View text);

// Video-manager state the parser reads and writes.
struct InfoAnnouncement {
  bool announced = false;     // "infosavailable" was sent
  bool itemFocused = false;
  bool redrawWall = false;
  bool redrawLabels = false;
};

// Spreads an item's information text over its fields. Returns true when "infosavailable"
// is to be sent to the main process (the caller sends it). `shortenText` is the user
// interface's hook, called when a focused item's facts arrive first.
bool ParseSearchResultRecord(ItemInfo& item, InfoAnnouncement& ann, const std::function<void()>& shortenText = {});

// Tile brightness 0..255 from its depth.
float ItemFadeAlpha(float depth, float startDepth, float farDepth, float cameraDepth, int fadeDistance);

// Index of the advert to show in the preview of an item of portal `portalKey` (the plug-in's
// file name), or -1. `random100` draws a number 0..100 per qualifying advert.
int PickPreviewAd(const std::vector<AdRecord>& ads, txt::View portalKey, const std::function<double()>& random100);

}  // namespace v2
