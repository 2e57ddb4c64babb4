// Adverts among the search results: which advert a portal row gets, and the tile it becomes.
#include <gtest/gtest.h>

#include "tests/wall/wall_support.h"
#include "vidrella2/ui/wall/search_adverts.h"
#include "vidrella2/ui/wall/wall_portals.h"

using namespace wall;
using txt::Text;
using wallt::FreshWall;

namespace {

v2::AdRecord Ad(txt::View name, txt::View portals, double probability = 100, int showOnce = 0) {
  v2::AdRecord a;
  a.adType = u"video";
  a.mode = u"firstresult";
  a.name = Text(name);
  a.portals = Text(portals);
  a.probability = probability;
  a.showOnce = showOnce;
  a.url = u"http://127.0.0.1:1/ad/" + Text(name);
  a.previewUrl = u"http://127.0.0.1:1/ad/" + Text(name) + u".jpg";
  return a;
}

struct Adverts : ::testing::Test {
  std::vector<std::unique_ptr<v2::PortalHostRecord>> portals;
  std::vector<int> counts;
  void SetUp() override { FreshWall(); }
  void TearDown() override {
    for (auto& p : portals)
      if (p->captionSprite) screen::FreeSprite(p->captionSprite);
    ResetWall();
  }
  v2::PortalHostRecord& Portal(txt::View name, bool last = false) {
    auto p = std::make_unique<v2::PortalHostRecord>();
    p->displayName = Text(name);
    p->portalIndex = int(portals.size());
    p->portalId = int(portals.size());
    p->lastPortal = last ? 1 : 0;
    p->visible = 1;
    p->logoWidth = 60;
    portals.push_back(std::move(p));
    return *portals.back();
  }
  std::vector<AdvertRow> Rows() {
    counts.resize(portals.size(), 0);
    std::vector<AdvertRow> rows;
    for (size_t i = 0; i < portals.size(); ++i) rows.push_back({portals[i].get(), &counts[i]});
    return rows;
  }
  std::vector<Text> Placed() {
    std::vector<Text> out;
    for (auto& up : Results())
      if (up->advert) out.push_back(up->Title() + u"@" + txt::Str(int64_t(up->portal)));
    return out;
  }
};

TEST_F(Adverts, WhichAdvertQualifies) {
  auto zero = [] { return 0; };
  struct Case {
    v2::AdRecord ad;
    const char16_t* portal;
    bool want;
  } cases[] = {
      {Ad(u"a", u"ALL,kaptero"), u"ravelo", true},       // "all" in any case
      {Ad(u"a", u"smallest"), u"ravelo", true},          // ... anywhere in the text
      {Ad(u"a", u"ravelo,kaptero"), u"Kaptero", true},
      {Ad(u"a", u"ravelo,kaptero"), u"o,kap", true},     // a plain substring, across a comma
      {Ad(u"a", u"ravelo"), u"ravelo2", false},          // the portal's name is searched in the text
      {Ad(u"a", u"kaptero"), u"ravelo", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstResultAdQualifies(c.ad, c.portal, zero), c.want) << txt::ToUtf8(c.ad.portals);
  v2::AdRecord wrongType = Ad(u"a", u"all");
  wrongType.adType = u"Video";
  v2::AdRecord wrongMode = Ad(u"a", u"all");
  wrongMode.mode = u"preview";
  int draws = 0;
  auto counting = [&] {
    ++draws;
    return 0;
  };
  EXPECT_FALSE(FirstResultAdQualifies(wrongType, u"ravelo", counting));
  EXPECT_FALSE(FirstResultAdQualifies(wrongMode, u"ravelo", counting));
  EXPECT_FALSE(FirstResultAdQualifies(Ad(u"a", u"kaptero"), u"ravelo", counting));
  EXPECT_EQ(draws, 0);  // no number is drawn for an advert of another kind or portal
  EXPECT_TRUE(FirstResultAdQualifies(Ad(u"a", u"all"), u"ravelo", counting));
  EXPECT_EQ(draws, 1);
}

TEST_F(Adverts, ProbabilityIsAPercentageOfTheDraw) {
  auto draw = [](int r) { return [r] { return r; }; };
  EXPECT_TRUE(FirstResultAdQualifies(Ad(u"a", u"all", 0), u"p", draw(0)));
  EXPECT_FALSE(FirstResultAdQualifies(Ad(u"a", u"all", 0), u"p", draw(1)));
  EXPECT_TRUE(FirstResultAdQualifies(Ad(u"a", u"all", 100), u"p", draw(10000)));
  EXPECT_TRUE(FirstResultAdQualifies(Ad(u"a", u"all", 250), u"p", draw(10000)));
  EXPECT_TRUE(FirstResultAdQualifies(Ad(u"a", u"all", 12.34), u"p", draw(1234)));
  EXPECT_FALSE(FirstResultAdQualifies(Ad(u"a", u"all", 12.34), u"p", draw(1235)));
  v2::AdRecord once = Ad(u"a", u"all", 100, 1);
  EXPECT_TRUE(FirstResultAdQualifies(once, u"p", draw(0)));
  once.shown = 1;
  EXPECT_FALSE(FirstResultAdQualifies(once, u"p", draw(0)));
}

TEST_F(Adverts, TheLaterQualifyingAdvertWinsAndOnlyItIsCounted) {
  Portal(u"ravelo");
  std::vector<v2::AdRecord> ads = {Ad(u"first", u"all"), Ad(u"second", u"ravelo"), Ad(u"other", u"kaptero")};
  EXPECT_EQ(PickFirstResultAd(ads, Rows(), 1, [] { return 0; }), 1);
  EXPECT_EQ(Placed(), (std::vector<Text>{u"second@0"}));
  EXPECT_EQ(ads[0].shown, 0);
  EXPECT_EQ(ads[1].shown, 1);
  EXPECT_EQ(counts[0], 1);
}

TEST_F(Adverts, AShowOnceAdvertGoesIntoTheFirstRowOnly) {
  Portal(u"ravelo");
  Portal(u"kaptero");
  std::vector<v2::AdRecord> ads = {Ad(u"once", u"all", 100, 1)};
  EXPECT_EQ(PickFirstResultAd(ads, Rows(), 1, [] { return 0; }), 1);
  EXPECT_EQ(Placed(), (std::vector<Text>{u"once@0"}));
  EXPECT_EQ(ads[0].shown, 1);
  // A later search of the same list.
  counts.assign(counts.size(), 0);
  EXPECT_EQ(PickFirstResultAd(ads, Rows(), 1, [] { return 0; }), 0);
}

TEST_F(Adverts, TheAdvertTileTakesTheRowsNextPlace) {
  Portal(u"ravelo");
  v2::PortalHostRecord& last = Portal(u"kaptero", true);
  last.captionSprite = screen::CreateSprite(gfx::kAny, 500, 30, screen::kSpriteTexture);
  Wall().skin.smallFont = 0;
  std::vector<AdvertRow> rows = Rows();
  counts[1] = 3;  // three results already: the advert is the fourth, odd index
  v2::AdRecord ad = Ad(u"promo", u"all");
  WallItem* it = InsertAdIntoResults(ad, rows[1], 1);
  ASSERT_NE(it, nullptr);
  EXPECT_EQ(it->resultIndex, 3);
  EXPECT_EQ(counts[1], 4);
  EXPECT_EQ(it->advert, 1);
  EXPECT_EQ(it->advertRecord, &ad);
  EXPECT_EQ(it->pageUrl, u"http://127.0.0.1:1/ad/promo");
  EXPECT_EQ(it->preview.url, u"http://127.0.0.1:1/ad/promo.jpg");
  EXPECT_EQ(it->Title(), u"promo");
  EXPECT_FLOAT_EQ(it->column, 1);
  EXPECT_FLOAT_EQ(it->targetRow, float(Wall().rowHeight) + 1.2f);
  EXPECT_EQ(it->mirrorWanted, 1);  // odd index in the bottom row
  EXPECT_EQ(it->loadingFrame, -1);
  EXPECT_FLOAT_EQ(it->depth, Wall().farDepth);
  ASSERT_EQ(Wall().list.size(), 1u);
  EXPECT_EQ(Wall().list[0].item, it);
  EXPECT_EQ(Wall().largestIndex, 3);
  // The caption now shows the count right of the logo, exactly where the row's own results
  // draw it: the number does not jump when a result follows the advert.
  auto caption = [&] {
    std::vector<uint32_t> px;
    gfx::StartDrawing(screen::SpriteOutput(last.captionSprite));
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 200; ++x) px.push_back(gfx::Point(x, y) & 0xFFFFFF);
    gfx::StopDrawing();
    return px;
  };
  const std::vector<uint32_t> afterAdvert = caption();
  int inked = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 200; ++x) {
      const bool ink = afterAdvert[size_t(y * 200 + x)] != 0;
      inked += ink;
      if (x < last.logoWidth + 7) {
        EXPECT_FALSE(ink) << x << "," << y;
      }
    }
  EXPECT_GT(inked, 10);
  DrawRecordCaption(last, 4);
  EXPECT_EQ(caption(), afterAdvert);
  // A row not shown now keeps the tile off the wall until the list is rebuilt; the rebuild
  // keeps it, as it belongs to the search's tab.
  portals[0]->visible = 0;
  v2::AdRecord other = Ad(u"other", u"all");
  WallItem* hidden = InsertAdIntoResults(other, rows[0], 1);
  EXPECT_EQ(Wall().list.size(), 1u);
  EXPECT_EQ(hidden->mirrorWanted, 0);
  RebuildWallList();
  EXPECT_EQ(Wall().list.size(), 2u);
}

}  // namespace
