/*
 * Keeps the advert lists and turns the banners. InitAdverts puts in the built-in banner, a feed
 * thread brings a list, and AdvertPass takes that list over, has the banner pictures fetched one
 * at a time, decides when SelectAdvert moves on and steps the slide. All of this works on the one
 * AdvertState, where previous differs from current while a slide runs and selectionAllowed holds
 * back a new choice that could not turn out differently. Video adverts stay out of the rotation:
 * ChooseVideoAd draws one by mode, portal and chance.
 */
#include "vidrella1/core/adverts.h"

#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/gfx/images.h"
#include "platform/gfx/loaders.h"
#include "platform/gui/gui.h"
#include "platform/inet/inet.h"
#include "vidrella1/core/play_requests.h"
#include "vidrella1/core/searches.h"
#include "vidrella2/core/http_fetch.h"

namespace v1 {

namespace {

constexpr int kMaxResultItems = 100000000;
constexpr float kSlideStart = -50.0f;

// A record without a language is shown under every user-interface language.
bool LanguageShown(const AdRecord& r) {
  return r.ad.language.empty() || r.ad.language == P().uiLanguageCode;
}

// The list has no index access, so the walk works on pointers to its records; they stay valid
// while records are only appended.
std::vector<AdRecord*> BannerOrder() {
  std::vector<AdRecord*> v;
  for (AdRecord& r : Adverts().banners) v.push_back(&r);
  return v;
}

int IndexOf(const std::vector<AdRecord*>& v, const AdRecord* r) {
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == r) return static_cast<int>(i);
  return -1;
}

// Walks the banners cyclically from the one after the current; past the end it goes on at the
// second (the built-in one is skipped) unless the first is the current one. `visit` returns
// true to end the walk.
template <class Visit>
void WalkBanners(Visit visit) {
  const std::vector<AdRecord*> order = BannerOrder();
  const int n = static_cast<int>(order.size());
  const int c = IndexOf(order, Adverts().current);
  if (n == 0 || c < 0) return;
  for (int i = c + 1, steps = 0; steps < n; ++steps, ++i) {
    // With four banners and the third current (c = 2) the walk visits 3, then 1, and ends at 2.
    // With c = 0 it wraps to 0 and ends there, so the current banner is never visited.
    if (i >= n) i = c == 0 ? 0 : 1;
    if (i == c) return;
    if (visit(*order[i])) return;
  }
}

void FinishSelection() {
  AdvertState& s = Adverts();
  s.slide = kSlideStart;
  s.shownSince = sys::ElapsedMilliseconds();
  // A change of banner opens the next selection. Without one the gate stays as the walk left it,
  // so a lone banner is not chosen again and again.
  if (s.previous != s.current) s.selectionAllowed = 1;
  // While resume is set, the number stored by the previous run is left alone.
  if (!s.resume) P().settings.lastAdvertNumber = CurrentBannerNumber();
}

void AdImageThread(AdRecord* record) {
  v2::AdFeedThreadStart(Adverts().feed, record->ad, v2::FetchOverBrowserSession);
}

void TakeFeed() {
  AdvertState& s = Adverts();
  Text body, language;
  {
    // The feed thread shares these two texts, so they are copied under the lock and parsed after
    // it is released.
    std::lock_guard<std::mutex> lock(s.feed.listLock);
    body = txt::FromUtf8(s.feed.block);
    language = s.feed.language;
  }
  ParseAdList(body, language);
  if (s.resume) ResumeAdvertRotation(s.savedNumber);
  else SelectAdvert(1);
  s.resume = 0;
  // Set last: AdvertPass rotates and fetches pictures only in state 3, when the list is parsed and
  // a first choice is made.
  s.feed.state = 3;
}

}  // namespace

AdvertState& Adverts() {
  // Feed and picture threads may still run when the program ends.
  static AdvertState* s = [] {
    auto* a = new AdvertState();
    a->random = [](int n) { return sys::Random(n); };
    return a;
  }();
  return *s;
}

// Clearing the lists destroys their records, so this must run before a result item, a job or a
// picture thread points at one.
void InitAdverts(View target, int32_t savedNumber) {
  AdvertState& s = Adverts();
  s.banners.clear();
  s.videoAds.clear();
  AdRecord& builtIn = s.banners.emplace_back();
  builtIn.ad.time = -2;
  // Marked as requested so that AdvertPass does not fetch a picture for the built-in banner.
  builtIn.ad.pictureRequested = 1;
  builtIn.ad.blockNumber = 0;
  builtIn.ad.target = Text(target);
  s.current = s.previous = &builtIn;
  s.pending = nullptr;
  s.selectionAllowed = 1;
  s.savedNumber = savedNumber;
  s.resume = 1;
  s.shownSince = sys::ElapsedMilliseconds();
}

void SetBuiltInBanner(View text, View target) {
  AdvertState& s = Adverts();
  if (s.banners.empty()) return;
  s.banners.front().ad.text = Text(text);
  s.banners.front().ad.target = Text(target);
}

void StartAdFeed() { v2::StartAdvertFeed(Adverts().feed, P().uiLanguageCode); }

void ParseAdList(View text, View language) {
  AdvertState& s = Adverts();
  for (v2::AdRecord& ad : v2::ParseAdList(text, language)) {
    const bool video = ad.adType == u"video";
    AdRecord& r = (video ? s.videoAds : s.banners).emplace_back();
    r.ad = std::move(ad);
    // Lets AdvertPass pick the record for a picture fetch; appending at the end keeps the built-in
    // banner first.
    r.ad.pictureRequested = 0;
    if (!video) s.selectionAllowed = 1;
  }
}

void SelectAdvert(int fromStart) {
  AdvertState& s = Adverts();
  if (s.selectionAllowed != 1 || s.banners.empty()) return;
  s.selectionAllowed = 0;
  s.previous = s.current;
  // Starting from the front lets the walk begin at the first banner of the feed instead of after
  // the current one.
  if (fromStart == 1) s.current = &s.banners.front();
  WalkBanners([&](AdRecord& r) {
    if (!LanguageShown(r)) return false;
    if (r.image) {
      s.current = &r;
      return true;
    }
    // A banner passed over for want of its picture may be ready later, so the selection stays open
    // for another try.
    s.selectionAllowed = 1;
    return false;
  });
  // After a change of language the current banner may no longer fit; the built-in one then takes
  // its place.
  if (s.current && !LanguageShown(*s.current)) s.current = &s.banners.front();
  FinishSelection();
}

void ResumeAdvertRotation(int32_t savedNumber) {
  AdvertState& s = Adverts();
  if (s.selectionAllowed != 1 || s.banners.empty()) return;
  s.selectionAllowed = 0;
  s.previous = s.current;
  bool made = false;
  WalkBanners([&](AdRecord& r) {
    // The rotation goes on after the banner shown last: a saved number of 4 looks for block number
    // 5.
    if (!LanguageShown(r) || r.ad.blockNumber != savedNumber + 1) return false;
    if (r.image) {
      s.current = &r;
      made = true;
      return true;
    }
    // Freshly parsed banners have no picture yet, so the match is noted here and AdvertPass brings
    // it in once its picture is decoded.
    s.pending = &r;
    s.selectionAllowed = 1;
    return false;
  });
  if (!made) {
    const std::vector<AdRecord*> order = BannerOrder();
    if (order.size() > 1 && LanguageShown(*order[1]) && order[1]->image) s.current = order[1];
    else s.selectionAllowed = 1;
  }
  FinishSelection();
}

bool AdvertPass() {
  Program& p = P();
  AdvertState& s = Adverts();
  const int64_t now = sys::ElapsedMilliseconds();
  if (s.feed.state.load() == 3 && s.current) {
    const int time = s.current->ad.time;
    // A time of 8 gives way after more than 8000 ms. The built-in banner's -2 sets the limit at
    // -2000 ms, which is passed at once, so it yields as soon as a selection succeeds; -1 and 0
    // stay.
    if (time != -1 && (time > 0 || time == -2) && now - s.shownSince > static_cast<int64_t>(time) * 1000)
      SelectAdvert(0);
    if (s.imagePending == 1 && s.feed.pictureState.load() == 0) {
      // Cleared first and set again only when a banner still needs its picture, so the fetching
      // ends by itself after the last one.
      s.imagePending = 0;
      for (AdRecord& r : s.banners) {
        if (r.ad.language != p.uiLanguageCode || r.image || r.ad.pictureRequested) continue;
        // Set before the fetch, so a picture that fails is not requested again.
        r.ad.pictureRequested = 1;
        s.fetching = &r;
        s.feed.pictureState = 1;
        s.imagePending = 1;
        try {
          std::thread(AdImageThread, &r).detach();
        } catch (const std::system_error& e) {
          std::fprintf(stderr, "vidrella: no advert picture thread: %s\n", e.what());
          // The same state as a finished fetch, so the block below tidies up and the next banner
          // gets its turn.
          s.feed.pictureState = 2;
        }
        break;
      }
    }
    if (s.imagePending == 1 && s.feed.pictureState.load() == 2) {
      if (AdRecord* r = s.fetching; r && r->ad.pictureUsed > 0) {
        r->image = gfx::CatchImageFromMemory(gfx::kAny, reinterpret_cast<const uint8_t*>(r->ad.picture.data()),
                                             r->ad.picture.size());
      }
      // The swap gives the memory back, which clear() need not do; the decoded image is all that
      // is used from here on.
      if (s.fetching) std::string().swap(s.fetching->ad.picture);
      s.fetching = nullptr;
      s.feed.pictureState = 0;
    }
    if (s.pending && s.pending != s.current && s.pending->image) {
      s.previous = s.current;
      s.current = s.pending;
      s.slide = kSlideStart;
      s.pending = nullptr;
      if (!s.resume) p.settings.lastAdvertNumber = CurrentBannerNumber();
    }
    if (s.previous != s.current) {
      // The slide ends where the new banner stands.
      const float step = static_cast<float>(std::min(p.smoothedPassTime / 10.0, 2.0));
      s.slide += step;
      if (s.slide >= 0.0f) {
        s.slide = 0.0f;
        s.previous = s.current;
      }
    }
  }
  // Looks for a new list on one pass in fifteen. It stands after the rotation, so the new banners
  // are first handled on the next pass.
  if (p.passCounter % 15 == 1 && s.feed.state.load() == 1) {
    s.imagePending = 1;
    TakeFeed();
  }
  // The box shows another banner, or the same with its picture or a new text.
  static const AdRecord* drawn = nullptr;
  static int drawnImage = 0;
  static Text drawnText;
  // Compares with what was last reported, so each change returns true once; a caption set by
  // SetBuiltInBanner is noticed here too.
  if (s.current != drawn || (s.current && (s.current->image != drawnImage || s.current->ad.text != drawnText))) {
    drawn = s.current;
    drawnImage = s.current ? s.current->image : 0;
    drawnText = s.current ? s.current->ad.text : Text();
    return true;
  }
  return false;
}

void BannerClick() {
  AdvertState& s = Adverts();
  if (!s.current) return;
  if (!s.current->ad.target.empty()) gui::OpenWithShell(s.current->ad.target);
  // Sets the clock back so that one second is left: a time of 8 counts as shown for 7000 ms. For
  // the built-in -2 it gives -3000 against a limit of -2000, again one second.
  s.shownSince = sys::ElapsedMilliseconds() - static_cast<int64_t>(s.current->ad.time - 1) * 1000;
}

int32_t CurrentBannerNumber() {
  const AdRecord* c = Adverts().current;
  return c ? c->ad.blockNumber : 0;
}

AdRecord* ChooseVideoAd(View mode, View portalName) {
  AdvertState& s = Adverts();
  const Text name = txt::LCase(portalName);
  AdRecord* candidate = nullptr;
  for (AdRecord& r : s.videoAds) {
    if (r.ad.adType != u"video" || r.ad.mode != mode) continue;
    const Text portals = txt::LCase(r.ad.portals);
    // An empty portal name matches only adverts meant for "all".
    if (txt::FindString(portals, u"all") == 0 && (name.empty() || txt::FindString(portals, name) == 0)) continue;
    // The draw runs from 0 to 10000 and is compared in hundredths: a probability of 25 passes for
    // draws up to 2500. The loop goes on after a hit, so later records take precedence.
    const int draw = s.random(10000);
    if (r.ad.probability >= draw / 100.0 && !(r.ad.showOnce && r.ad.shown > 0)) candidate = &r;
  }
  return candidate;
}

void PickFirstResultAd(Portal& portal) {
  if (AdRecord* r = ChooseVideoAd(u"firstresult", portal.host.displayName)) InsertAdIntoResults(*r, portal);
}

void InsertAdIntoResults(AdRecord& record, Portal& portal) {
  Program& p = P();
  record.ad.shown += 1;
  SearchTab* tab = p.currentTab.load();
  PortalTabState* state = StateOf(tab, &portal);
  // With the hundred limit on, a portal holding 99 results still takes the advert as its
  // hundredth; at 100 it is refused.
  if (!tab || !state || static_cast<int64_t>(p.results.size()) >= kMaxResultItems ||
      (p.settings.maxHundredResults && state->resultCount >= 100))
    return;
  auto item = std::make_unique<ResultItem>();
  item->advert = &record;
  item->tab = tab;
  item->status = portal.portalNumber;
  item->portal = &portal;
  item->pageUrl = record.ad.url;
  item->previewUrl = record.ad.previewUrl;
  item->title = record.ad.name;
  item->text = u"-1";
  item->playCount = u"-1";
  item->ordinal = state->resultCount + 1;
  // The list takes ownership on the next line; the item itself does not move, so this pointer
  // stays good for the links below.
  ResultItem* raw = item.get();
  p.results.push_back(std::move(item));
  if (!state->firstItem || state->resultCount <= 0) state->firstItem = raw;
  if (!portal.firstShown) portal.firstShown = raw;
  if (portal.lastIndex < StripTiles()) MergeSearchResults(portal, portal.firstShown, 0, 0);
  portal.resultCount += 1;
  state->resultCount = portal.resultCount;
  portal.redraw = 1;
  p.gridRedraw = 1;
}

AdRecord* PickPreviewAd(PlayJob& job, const ResultItem& item) {
  AdRecord* r = ChooseVideoAd(u"prev", item.portal ? View(item.portal->host.displayName) : View());
  if (!r) return nullptr;
  StampItemTime(job, 0, r);
  return r;
}

}  // namespace v1
