/*
 * Makes and redraws the pictures that stand beside each portal's row on the wall. While the portal
 * list loads, every portal gets its logo and a blank caption; later a tab's counts and search
 * states run from DrawTabCaptions through DrawPortalCaption to DrawRecordCaption, which words and
 * paints the text. The last state drawn for a portal is remembered by its id, so a call that
 * brings only a new count keeps the words. SyncPortalLabels then copies rows and pictures into the
 * wall's labels, and the login functions pass accounts between the portal records, the plug-ins
 * and the command channel.
 */
#include "vidrella2/ui/wall/wall_portals.h"

#include <cmath>

#include "platform/gfx/draw.h"
#include "platform/screen/sprite.h"
#include "platform/screen/sprite3d.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/core/plugin_settings.h"
#include "vidrella2/core/video_manager_state.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/ui/wall/tabs_categories.h"
#include "vidrella2/ui/wall/wall_model.h"

namespace wall {

using txt::Text;

namespace {

constexpr int kCaptionWidth = 500, kCaptionHeight = 30;

// Passed to the portal loader as a hook. The sprite's own size is read first, because the 3D
// sprite is scaled to the shown size and not the picture itself.
void MakeLogo(v2::PortalHostRecord& r, txt::View path) {
  r.logoSprite = screen::LoadSprite(gfx::kAny, txt::N(path), screen::kSpriteTexture);
  if (!r.logoSprite) return;  // a logo that does not decode leaves the row without one
  const int w = screen::SpriteWidth(r.logoSprite), h = screen::SpriteHeight(r.logoSprite);
  r.logoSprite3D = screen::CreateSprite3D(gfx::kAny, r.logoSprite);
  // Every row shows its logo 25 pixels high, whatever size the picture has.
  const LogoSize shown = ShownLogoSize(w, h);
  if (r.logoSprite3D) screen::ZoomSprite3D(r.logoSprite3D, shown.width, shown.height);
  r.logoWidth = shown.width;
  r.logoHeight = h;
}

// The caption starts as a plain box in the background colour, and that colour is then made
// transparent, so nothing shows until DrawRecordCaption writes text on it.
void MakeCaption(v2::PortalHostRecord& r) {
  const gfx::Colour background = Wall().skin.captionBackground;
  r.captionSprite = screen::CreateSprite(gfx::kAny, kCaptionWidth, kCaptionHeight, screen::kSpriteTexture);
  if (!r.captionSprite) return;
  if (gfx::StartDrawing(screen::SpriteOutput(r.captionSprite))) {
    gfx::Box(0, 0, kCaptionWidth, kCaptionHeight, background);
    gfx::StopDrawing();
  }
  screen::TransparentSpriteColour(r.captionSprite, background);
  r.captionSprite3D = screen::CreateSprite3D(gfx::kAny, r.captionSprite);
}

}  // namespace

// The width is divided by the same factor as the height: a 200 x 50 picture has the factor 50 / 25
// = 2 and is shown 100 x 25. An empty picture gives 0 x 0, which also keeps the division away from
// a zero height.
LogoSize ShownLogoSize(int width, int height) {
  if (width <= 0 || height <= 0) return {0, 0};
  return {int(std::lround(width / (height / double(kLogoHeight)))), kLogoHeight};
}

// The loader in v2 gets the two picture makers as hooks, so the drawing stays on this side.
bool LoadWallPortals(txt::View listName, txt::View dataFolder, txt::View programFolder) {
  v2::CaptionHooks hooks;
  hooks.makeLogo = MakeLogo;
  hooks.makeCaption = MakeCaption;
  return v2::LoadPortalPluginsWithCaptions(listName, dataFolder, hooks, programFolder);
}

// Builds the state's words first and joins the count to them at the end. 12 clips while searching
// give the clip text, a dash and the searching word; 12 clips after a finished search give the
// clip text alone. `offline` only matters for kNoConnection.
Text CaptionText(int count, v2::PortalRowState state, bool offline) {
  using v2::PortalRowState;
  Text news;
  switch (state) {
    case PortalRowState::kSearching: news = tabs::LangText("VDL_Searching", u"Searching\u2026"); break;
    case PortalRowState::kFinished:
      // With results the count says enough, so a finished search adds words only when it found
      // nothing.
      if (count == 0) news = tabs::LangText("VDL_Nothing_Found", u"Nothing found");
      break;
    case PortalRowState::kNoConnection:
      news = offline ? txt::Trim(tabs::LangText("VDL_No_Internet_Connection", u"No internet connection"))
                     : tabs::LangText("VDL_Portal_No_Connection", u"No connection to the portal");
      break;
    case PortalRowState::kErrorAnswer: news = tabs::LangText("VDL_Portal_Error_Answer", u"The portal answered with an error"); break;
    case PortalRowState::kNotAnswering: news = tabs::LangText("VDL_Portal_Not_Answering", u"The portal does not answer"); break;
    case PortalRowState::kStopped: news = tabs::LangText("VDL_Search_Stopped", u"Search stopped"); break;
    case PortalRowState::kNone: break;
  }
  // A count of 0 is not written out; the state's words stand alone, or the caption is empty for
  // kNone.
  if (count <= 0) return news;
  const Text clips = tabs::ClipCountText(count);
  return news.empty() ? clips : clips + u" \u2013 " + news;
}

namespace {

struct RowNews {
  v2::PortalRowState state = v2::PortalRowState::kNone;
  bool offline = false;
};

// The state each portal's caption shows, by portal id: a redraw for a new count keeps it.
std::vector<RowNews>& ShownNews() {
  static std::vector<RowNews> news;
  return news;
}

}  // namespace

void DrawPortalCaption(int portalId, int count, v2::PortalRowState state, bool offline) {
  if (const v2::PortalHostRecord* found = v2::PortalById(portalId)) DrawRecordCaption(*found, count, state, offline);
}

void DrawRecordCaption(const v2::PortalHostRecord& r, int count) {
  RowNews news;
  // The entry is copied, since the call below may resize the list and writes to it.
  if (r.portalId >= 0 && size_t(r.portalId) < ShownNews().size()) news = ShownNews()[size_t(r.portalId)];
  DrawRecordCaption(r, count, news.state, news.offline);
}

void DrawRecordCaption(const v2::PortalHostRecord& r, int count, v2::PortalRowState state, bool offline) {
  if (r.portalId >= 0) {
    auto& shown = ShownNews();
    // Drawing id 5 first makes six entries; the ones skipped over hold kNone until their own
    // portal is drawn.
    if (shown.size() <= size_t(r.portalId)) shown.resize(size_t(r.portalId) + 1);
    // Stored before the picture is tested, so the state is kept even when the caption cannot be
    // drawn now.
    shown[size_t(r.portalId)] = {state, offline};
  }
  const WallSkin& k = Wall().skin;
  const Text text = CaptionText(count, state, offline);
  v2::TestDumpLine("vm.log", u"caption " + txt::Str(int64_t(r.portalId)) + u" " + text);
  // The order of the tests matters: the sprite's output is asked for only once the sprite is known
  // to exist. After a successful StartDrawing every path must reach StopDrawing.
  if (!r.captionSprite || !screen::IsSprite(r.captionSprite) || !gfx::StartDrawing(screen::SpriteOutput(r.captionSprite))) return;
  v2::TestDumpLine("vm.log", u"rowcount " + txt::Str(int64_t(r.portalId)) + u" " + txt::Str(int64_t(count)));
  // Wipes the previous text; an empty caption is just this box.
  gfx::Box(0, 0, kCaptionWidth, kCaptionHeight, k.captionBackground);
  if (!text.empty()) {
    gfx::DrawingMode(gfx::kModeTransparent);
    if (k.smallFont) gfx::DrawingFont(k.smallFont);
    // Beside the logo, which shares the caption's band of the label.
    gfx::DrawText(r.logoWidth + 7, 7, text, k.labelCountColour);
  }
  gfx::StopDrawing();
  // Set again on each redraw because the skin's background may differ from the one the sprite was
  // created with.
  screen::TransparentSpriteColour(r.captionSprite, k.captionBackground);
  // A still wall draws no frame of its own: a caption that changed alone must ask for one.
  Wall().redraw = 1;
}

// Labels and portal records share their index. Fields not assigned here keep their values, so a
// repeated call does not disturb what the camera step has settled.
void SyncPortalLabels() {
  WallState& w = Wall();
  const auto& portals = v2::Portals().records;
  w.portalLabels.resize(portals.size());
  for (size_t i = 0; i < portals.size(); ++i) {
    RowLabel& l = w.portalLabels[i];
    const v2::PortalHostRecord* p = portals[i].get();
    if (!p) continue;
    l.row = p->wallRow;
    l.enabled = p->enabled;
    l.logo3d = p->logoSprite3D;
    l.caption3d = p->captionSprite3D;
    // Without a logo the label still needs a height, so it takes the height logos are shown at.
    l.height = p->logoHeight > 0 ? p->logoHeight : 25;
    l.width = p->logoWidth;
  }
}

void SendPortalLogins() {
  for (const auto& r : v2::Portals().records)
    if (r && r->Loaded())
      v2::SendCommand(v2::CommandRecordText(u"setlogin", {r->displayName, r->userName, r->password}), 1);
}

bool TakePortalLogin(txt::View name, txt::View user, txt::View password) {
  v2::PortalHostRecord* r = v2::PortalByName(name);
  // Nothing is stored for a portal that is not loaded.
  if (!r || !r->Loaded()) return false;
  r->userName = txt::Text(user);
  r->password = txt::Text(password);
  // The account must be in the record before this call, which is handed only the record.
  v2::PluginLogin(*r, 1);
  return true;
}

}  // namespace wall

namespace v2 {

// Portals at kNone took no part and are skipped; one portal with any other state proves the
// network was there. {kNone, kNoConnection, kNoConnection} gives true, {kNoConnection, kFinished}
// false, and a tab with nothing but kNone false, because `any` is never set.
bool SearchedOffline(const VmTab& tab) {
  bool any = false;
  for (PortalRowState s : tab.portalStates) {
    if (s == PortalRowState::kNone) continue;
    if (s != PortalRowState::kNoConnection) return false;
    any = true;
  }
  return any;
}

// Walks the portals rather than the tab's lists, so a portal the tab knows nothing of is cleared
// instead of keeping another tab's text.
void DrawTabCaptions(const VmTab* tab) {
  const bool offline = tab && SearchedOffline(*tab);
  for (const auto& r : Portals().records) {
    if (!r) continue;
    int count = 0;
    PortalRowState state = PortalRowState::kNone;
    // Either list may be shorter than the number of portals. The cast turns a negative id into a
    // huge index, which fails the same test.
    if (tab && size_t(r->portalId) < tab->portalCounts.size()) count = tab->portalCounts[size_t(r->portalId)];
    if (tab && size_t(r->portalId) < tab->portalStates.size()) state = tab->portalStates[size_t(r->portalId)];
    wall::DrawPortalCaption(r->portalId, count, state, offline);
  }
}

void DrawCurrentPortalCaptions() { DrawTabCaptions(FindTab(VM().currentTab)); }

}  // namespace v2
