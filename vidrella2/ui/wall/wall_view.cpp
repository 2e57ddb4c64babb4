#include "vidrella2/ui/wall/wall_view.h"


#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <X11/keysym.h>

#include "platform/gui/gui.h"
#include "platform/gui/read_mark.h"
#include "platform/gui/xwin.h"
#include "platform/screen/screen.h"
#include "platform/sys/sys.h"
#include "vidrella2/core/clock_utils.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/http_fetch.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/core/video_manager_state.h"
#include "vidrella2/ui/dialogs/about_box.h"
#include "vidrella2/ui/wall/preview_images.h"
#include "vidrella2/ui/pages/skin_language_page.h"
#include "vidrella2/ui/menus/label_menus.h"
#include "vidrella2/ui/pages/playlist_panel.h"
#include "vidrella2/ui/wall/search_adverts.h"
#include "vidrella2/ui/wall/tabs_categories.h"
#include "vidrella2/ui/wall/tile_drag.h"
#include "vidrella2/ui/menus/tile_menus.h"
#include "vidrella2/ui/wall/wall_favourites.h"
#include "vidrella2/ui/wall/wall_draw.h"
#include "vidrella2/ui/wall/wall_geometry.h"
#include "vidrella2/ui/wall/wall_model.h"
#include "vidrella2/ui/wall/wall_mouse.h"
#include "vidrella2/ui/wall/wall_portals.h"
#include "vidrella2/ui/wall/wall_scroll_column.h"
#include "vidrella2/ui/wall/wall_scrollbar.h"
#include "vidrella2/ui/wall/wall_zoom.h"
#include "vidrella2/ui/frame/window_utils.h"

namespace wall {

namespace {

struct Sync {
  int64_t takenSerial = 0;  // serial of the last result of the video manager made into an item
  int tab = -1;
  int width = 0, height = 0;
  gui::PressReader presses;
  int64_t lastDump = 0;
  std::string lastDumpText;  // the test dump last written, without its frame counters
  int64_t searchSerial = 0;  // the video manager's search the adverts were placed for
  ArrowKeys keys;
  Text viewState;            // last view state published
  int viewKey = -1;          // view and tab it was published for
  const WallItem* focused = nullptr;  // the tile whose facts are announced to the main process
  // For the test dump: a focus that a failed play drops again within a frame or two still
  // leaves its mark here.
  int64_t focusesTaken = 0;
  std::string lastFocused = "-";
};


Sync& S() {
  static Sync s;
  return s;
}

// The key state is the whole display's: the arrow keys count only while the keyboard belongs
// to one of the program's windows, so keys typed into another program never move the wall.
// Where the focus follows the pointer, the window under the pointer holds it.
bool ProgramInFront(const v2::VideoManager& vm) {
  if (!vm.launch.mainWindow) return false;
  xwin::WindowId holder = xwin::KeyboardFocusWindow();
  if (holder == 1) holder = xwin::QueryPointer().child;
  if (holder <= 1) return false;
  const xwin::WindowId root = xwin::RootAncestor(holder);
  for (xwin::WindowId own : {vm.launch.mainWindow, vm.launch.playerWindow, vm.windowId}) {
    if (own && root == xwin::RootAncestor(own)) return true;
  }
  return false;
}

// The button state is the whole display's: a press counts for the wall only where no other
// window (a popup of the main process, a dialog) lies over it. The picture of a dragged tile
// follows the pointer and does not hide the wall.
bool CoveredByOtherWindow(const v2::VideoManager& vm, const xwin::PointerState& p) {
  if (!p.child || !vm.windowId) return false;
  // A window manager frames the preview: the pointer then names the frame, not the preview.
  const DragPreview& preview = CurrentDragPreview();
  static xwin::WindowId previewId = 0, previewTop = 0;
  if (preview.shown && preview.window && gui::IsWindow(preview.window)) {
    const xwin::WindowId id = gui::WindowID(preview.window);
    // Asked again until the manager has put its frame around the preview.
    if (id != previewId || !previewTop || previewTop == id) {
      previewId = id;
      previewTop = xwin::RootAncestor(id);
    }
    if (p.child == id || (previewTop && p.child == previewTop)) return false;
  }
  // The walk up the window tree is asked anew when the pointer's window changes or the windows
  // at the top changed (a window re-parented under a pointer at rest). Where those cannot be
  // watched, a few times a second as well.
  static xwin::WindowId lastChild = 0, lastOwn = 0;
  static unsigned long long lastTops = 0;
  static int64_t lastAsked = 0;
  static bool covered = false;
  const int64_t now = v2::ClockMilliseconds();
  const unsigned long long tops = xwin::TopLevelChanges();
  if (p.child != lastChild || vm.windowId != lastOwn || tops != lastTops ||
      (tops == 0 && now - lastAsked >= xwin::kInputStateMaxAgeMs)) {
    lastChild = p.child;
    lastOwn = vm.windowId;
    lastTops = tops;
    lastAsked = now;
    covered = xwin::RootAncestor(p.child) != xwin::RootAncestor(vm.windowId);
  }
  return covered;
}

void PublishViewState(const v2::VideoManager& vm) {
  Sync& s = S();
  if (!vm.launch.viewStateEdit) return;
  const WallState& w = Wall();
  const int key = w.view * 100000 + w.currentTab;
  std::vector<int> tabNumbers;
  for (const v2::VmTab& t : vm.tabs) tabNumbers.push_back(t.number);
  // By ascending number: the main process puts them into its strip's order.
  std::sort(tabNumbers.begin(), tabNumbers.end());
  Text text = ViewStateText(CurrentViewState(tabNumbers, key != s.viewKey));
  s.viewKey = key;
  if (text == s.viewState) return;
  s.viewState = text;
  xwin::SetText(vm.launch.viewStateEdit, text);
}

void MakeItem(const v2::VmResult& r) {
  WallItem* it = NewItem(kResultItem);
  it->tab = r.tab;
  it->portal = r.portal;
  it->resultIndex = r.resultIndex;
  it->pageUrl = r.pageUrl;
  it->durationText = r.durationText;
  it->info.title = r.title;
  it->info.extraText = r.extraText;
  it->preview.url = r.previewUrl;
  it->created = r.created;
  float rowHeight = float(v2::Portals().rowHeight > 0 ? v2::Portals().rowHeight : Wall().rowHeight);
  int row = r.portal;
  bool last = false;
  // The record names its portal by id; plugins.dat may have put that portal on another row.
  if (const v2::PortalHostRecord* found = v2::PortalById(r.portal)) {
    const v2::PortalHostRecord& p = *found;
    row = p.portalIndex;
    it->portalKey = p.fileName;
    last = p.lastPortal != 0;
  }
  PlaceInGrid(*it, r.resultIndex, std::max(0, row), rowHeight);
  it->SetMirrorWanted(last && r.resultIndex % 2 == 1 ? 1 : 0);
}


// Where a tile dragged off the wall lands. The main window counts where it shows around the
// wall (header, tabs, bars): over the wall itself the panel and the category rows take it.
void DropDraggedTile(WallItem* item, const WallInput& in, const v2::VideoManager& vm, const xwin::PointerState& p,
                     bool wallPlaced) {
  const WallState& w = Wall();
  DropContext at;
  const bool overWall = wallPlaced && in.inside;
  // The preview window lies under the pointer: the main window is found by its place instead.
  // A window that cannot be measured counts as unmapped.
  const xwin::Geometry main = (vm.launch.mainWindow ? xwin::GetGeometry(xwin::RootAncestor(vm.launch.mainWindow))
                                                    : std::nullopt)
                                  .value_or(xwin::Geometry{});
  at.overMainWindow = !overWall && main.mapped && p.x >= main.rootX && p.y >= main.rootY &&
                      p.x < main.rootX + main.width && p.y < main.rootY + main.height;
  at.playlistOpen = v2::ui::PlaylistWindowOpen();
  at.playlistX = in.mouseX - (w.wallWidth - v2::ui::kPanelRightInset);
  at.playlistY = in.mouseY;
  at.mouseInPlaylist = overWall && at.playlistX >= 0 && at.playlistX < v2::ui::kPanelWidth;
  at.panelScroll = int(v2::ui::Panel().scroll);
  at.wallX = in.mouseX;
  at.wallY = in.mouseY;
  at.sendMain = [](txt::View record) { v2::SendCommand(record, 1); };
  if (DragAndHoverTracking(item, at) == kDropCategory) tabs::SaveMyVideos(v2::State().dataFolder);
}

}  // namespace

bool SyncWallWithResults() {
  WallState& w = Wall();
  v2::VideoManager& vm = v2::VM();
  Sync& s = S();
  bool changed = false;
  if (vm.searchCounter != s.searchSerial) {
    // A search has started: its portal rows may open with an advert.
    s.searchSerial = vm.searchCounter;
    if (w.adverts && PickFirstResultAd(*w.adverts, VideoManagerAdvertRows(), vm.currentTab,
                                       [] { return sys::Random(10000); }) > 0) {
      changed = true;
    }
  }
  if (vm.resultSerial < s.takenSerial) {
    // The manager started its list afresh: so does the wall.
    while (!Results().empty()) {
      std::unique_ptr<WallItem> item = std::move(Results().front());
      Results().pop_front();
      DiscardItem(std::move(item));
    }
    s.takenSerial = 0;
    changed = true;
  }
  if (vm.resultSerial > s.takenSerial) {
    // The results are in the order taken: the new ones are at the end.
    auto first = std::partition_point(vm.results.begin(), vm.results.end(),
                                      [&](const v2::VmResult& r) { return r.serial <= s.takenSerial; });
    for (auto it = first; it != vm.results.end(); ++it) MakeItem(*it);
    s.takenSerial = vm.resultSerial;
    changed = true;
  }
  if (vm.currentTab != s.tab) {
    s.tab = vm.currentTab;
    w.currentTab = vm.currentTab;
    if (w.focused) DropFocus();
    changed = true;
  }
  w.allResults = !vm.resultLimit;
  w.playState = vm.playState;
  w.glowOption = vm.clipInfos ? 1 : 0;
  w.skin.background = vm.launch.background;
  w.disabledPortals.clear();
  for (const auto& p : v2::Portals().records)
    if (p && !p->enabled) w.disabledPortals.push_back(p->portalId);
  if (changed) RebuildWallList();
  return changed;
}

void TakeWindowSize() {
  v2::VideoManager& vm = v2::VM();
  Sync& s = S();
  const int width = std::min(screen::ScreenWidth(), std::max(1, vm.width));
  const int height = std::min(screen::ScreenHeight(), std::max(1, vm.height));
  if (width > 0 && height > 0 && (width != s.width || height != s.height)) {
    s.width = width;
    s.height = height;
    SetWallSize(width, height);
  }
}

void VideoWallFrame() {
  WallState& w = Wall();
  v2::VideoManager& vm = v2::VM();
  Sync& s = S();
  // The window's own size: the toolkit does not always report a new size of the embedded
  // window (a maximised main window), and the wall must follow every size. The server tells
  // the connection of every change (an event the toolkit reads, even when it reports none), so
  // it is asked again only after one; a look serves the whole pass.
  static xwin::ReadMark sizeMark;
  static std::optional<xwin::Geometry> g;
  if (xwin::ReadAgain(sizeMark)) g = vm.windowId ? xwin::GetGeometry(vm.windowId) : std::nullopt;
  if (g && g->width > 1 && g->height > 1 && (g->width != vm.width || g->height != vm.height)) {
    vm.width = g->width;
    vm.height = g->height;
    vm.redraw = true;
  }
  TakeWindowSize();
  EnsureWallSkin();
  SyncWallWithResults();
  SyncPortalLabels();
  PumpInfoQueue();
  CollectDiscardedItems();
  tabs::FreeButtonIcons();

  if (v2::TestDumpEnabled() && !w.onFocus) {
    w.onFocus = [](WallItem* it) {
      ++S().focusesTaken;
      S().lastFocused = txt::ToUtf8(it->Title());
    };
  }

  WallInput in;
  xwin::PointerState p = xwin::QueryPointer();
  if (g) {
    in.mouseX = p.x - g->rootX;
    in.mouseY = p.y - g->rootY;
    in.inside = in.mouseX >= 0 && in.mouseY >= 0 && in.mouseX < w.wallWidth && in.mouseY < w.wallHeight &&
                !CoveredByOtherWindow(vm, p);
  }
  in.leftDown = p.left;
  // The presses since the last frame, however short: only those that went to the wall's own
  // window count (one on a window above it, a notice or the playlist panel, is not the wall's),
  // and a press acts where it was made.
  gui::Press press;
  while (gui::NextPress(s.presses, press)) {
    if (!press.down || press.window != vm.window || !g || !vm.window) continue;
    const int x = press.x - g->rootX, y = press.y - g->rootY;
    if (x < 0 || y < 0 || x >= w.wallWidth || y >= w.wallHeight) continue;
    // A click acts on the tile where it was made, even when the pointer came there within
    // this frame and the hover still names the tile it left.
    if (press.button == 1 || press.button == 2) {
      in.inside = true;
      in.mouseX = x;
      in.mouseY = y;
    }
    in.leftPressed |= press.button == 1;
    in.rightPressed |= press.button == 2;
    in.middlePressed |= press.button == 3;
  }
  w.windowHidden = vm.paused;

  if (vm.videoSizeKnown) {
    vm.videoSizeKnown = false;
    ReportVideoResolution(int(vm.videoWidth), int(vm.videoHeight));
  }
  auto sendMain = [](txt::View record) { v2::SendCommand(record, 1); };
  const bool arrows[4] = {v2::KeyIsDown(XK_Left), v2::KeyIsDown(XK_Right), v2::KeyIsDown(XK_Up),
                          v2::KeyIsDown(XK_Down)};
  // Which window is in front is asked only when a key is down: it costs the server a walk
  // up the window tree.
  const bool anyArrow = arrows[0] || arrows[1] || arrows[2] || arrows[3];
  HandleArrowKeys(s.keys, arrows, vm.mainFocus, anyArrow && ProgramInFront(vm));
  if (vm.nextVideoRequest != 0) {
    // The clip ended or could not be played: in "My Videos" the next clip of the categories
    // follows, and the player takes it up as the focus moves there.
    vm.nextVideoRequest = 0;
    if (w.view == 1 && w.focused) FocusNextClip();
  }
  // The scroll column's buttons and runner take their presses before the tiles do.
  if (ScrollColumnMouse(in.mouseX, in.mouseY, in.leftPressed && in.inside, p.left)) in.leftPressed = false;
  // The settings and about pages are drawn over the wall: while either is chosen, what the
  // user points at is the page, and the tiles beneath take no hover nor click. One fading out
  // has been left for the wall, which the user then sees through it.
  if (v2::ui::SettingsPageShown() || v2::ui::AboutPageShown()) {
    in.inside = false;
    in.leftPressed = in.rightPressed = in.middlePressed = false;
  }
  StepViewTurn();
  StepWallDrag(p.x, p.left);
  TileDrag& drag = CurrentTileDrag();
  WallItem* dropped = StepTileDrag(drag, w.hover, in.leftPressed, p.left, p.x, p.y);
  in.dragRan = drag.running || dropped;
  // A right click on a tile shows its menu; with a tile focused it leaves the play view instead.
  // The tile is the one under the click, known once the wall has taken this frame's place.
  const bool focusedBefore = w.focused != nullptr;
  // New results would move tiles under a drag: the intake waits while one runs.
  if (drag.running) vm.intakePause = v2::ClockMilliseconds();
  UpdateDragPreview(drag, p.x, p.y);
  if (dropped) DropDraggedTile(dropped, in, vm, p, g.has_value());
  WallZoomAndMouse(in, sendMain);
  // Each newly focused tile announces its facts once, when they have arrived.
  if (w.focused != s.focused) {
    s.focused = w.focused;
    w.announcement.announced = false;
  }
  w.announcement.itemFocused = w.focused != nullptr;
  UpdateVideoWall(in);
  // The open playlist panel takes the clicks that fall on it.
  if (in.rightPressed && !focusedBefore && w.hover && !in.dragRan && !v2::ui::PointerOverPlaylistPanel())
    v2::ui::ShowTileMenu(w.hover);
  StepTilePlayer(vm.playState, sendMain);
  w.playState = vm.playState;
  if (vm.playState == 2 && !w.playerShown && vm.launch.playerWindow) {
    // The loading picture on the tile stays until the main process shows its player.
    std::optional<xwin::Geometry> pg = xwin::GetGeometry(vm.launch.playerWindow);
    if (pg && pg->mapped) {
      w.playerShown = true;
      w.redraw = 1;
    }
  }
  PublishViewState(vm);
  StepWallScrollColumn();
  if (w.redraw.load() == 1) {
    DrawWallFrame();
    DrawWallScrollColumn();
    w.redraw = 0;
  }
  // Keep passes coming: the wall polls the mouse and its workers every pass. A frame is drawn
  // and shown only when something on it changed.
  vm.redraw = true;
  if (v2::TestDumpEnabled()) {
    int textured = 0, arrived = 0, left = 1 << 30, right = -(1 << 30), visible = 0, visibleTextured = 0;
    for (WallElement& e : w.list) {
      if (!e.item) continue;
      PlacePassedTile(e);
      textured += e.item->hasTexture && e.item->sprite != w.noPreviewSprite;
      visible += e.visible != 0;
      visibleTextured += e.visible && e.item->hasTexture && e.item->sprite != w.noPreviewSprite;
      arrived += e.item->arrived && e.item->lift == e.item->liftTarget;
      if (e.item->quad) {
        left = std::min(left, e.item->screenX);
        right = std::max(right, e.item->screenX);
      }
    }
    const char* page = v2::ui::SettingsPageShown() ? "settings" : v2::ui::AboutPageShown() ? "about" : "-";
    std::string text = "view " + std::to_string(w.view) + "\npage " + page + "\nitems " +
                       std::to_string(Results().size()) + "\ntiles " + std::to_string(w.wallCount) + "\ntextured " + std::to_string(textured) +
                       "\nvisible " + std::to_string(visible) + " " + std::to_string(visibleTextured) +
                       "\narrived " + std::to_string(arrived) + "\nhover " +
                       (w.hover ? txt::ToUtf8(w.hover->Title()) : std::string("-")) + "\nfocus " +
                       (w.focused ? txt::ToUtf8(w.focused->Title()) : std::string("-")) + "\nadverts " +
                       std::to_string(w.adverts ? w.adverts->size() : 0) + "\nzoom " +
                       std::to_string(std::lround(w.zoomDepth)) + "\nmoving " + (Camera().moving ? "1" : "0") +
                       "\ntiles-x " + std::to_string(left) + " " + std::to_string(right) + "\nturn " +
                       std::to_string(std::lround(w.turnAngle)) + "\nturned " + std::to_string(w.turnFrames) + "\nadvert " +
                       (w.focused && w.focused->advertRecord ? txt::ToUtf8(w.focused->advertRecord->name) : "-") + "\n";
    // Asking who is in front walks the window tree: the dump asks again only after an event.
    static xwin::ReadMark frontMark;
    static bool front = false;
    if (xwin::ReadAgain(frontMark)) front = ProgramInFront(vm);
    text += "keyboard " + std::string(vm.mainFocus ? "search" : "-") + " " + (front ? "program" : "other") + "\n";
    text += "held " + (drag.item ? txt::ToUtf8(drag.item->Title()) : std::string("-")) + "\n";
    text += "searches " + std::to_string(vm.searches.size()) + "\n";
    const ScrollColumn& column = WallScrollColumn();
    static const char* const kHeldNames[] = {"-", "up", "down", "runner"};
    static const char* const kServedNames[] = {"wall", "list", "page"};
    text += "column " + std::string(column.hidden ? "-" : column.needed ? "1" : "0") + " " + kServedNames[column.serves] + " " +
            std::to_string(std::lround(column.thumbY)) + " " + kHeldNames[column.held] + "\n";
    text += "focused " + std::to_string(s.focusesTaken) + " " + s.lastFocused + "\n";
    int captionLeft = 0, captionRight = 0;
    bool captionCut = false;
    if (HoverCaptionOnScreen(captionLeft, captionRight, captionCut))
      text += "caption " + std::to_string(captionLeft) + " " + std::to_string(captionRight) + " " +
              (captionCut ? "cut" : "whole") + "\n";
    text += "view " + std::to_string(w.view) + "\nentries " + std::to_string(tabs::PlaylistEntries().size()) + "\n";
    for (size_t i = 0; i < w.list.size(); ++i) {
      const WallItem* it = w.list[i].item;
      if (!it || !it->quad) continue;
      text += "tile" + std::to_string(i) + " " + std::to_string(it->screenX) + " " +
              std::to_string((it->screenTop + it->screenBottom) / 2) + " " + txt::ToUtf8(it->Title()) + "\n";
    }
    // Written as soon as the wall changed, so that a reader sees a frame's state with that
    // frame; unchanged, every tenth frame for the counters.
    if (text != s.lastDumpText || vm.frames - s.lastDump >= 10) {
      s.lastDump = vm.frames;
      s.lastDumpText = text;
      v2::TestDumpFile("wall.txt", text + "frames " + std::to_string(vm.frames) + "\nshown " +
                                       std::to_string(vm.framesShown) + "\n");
    }
  }
}

namespace {

void TakeMenuItem(int id) {
  LabelMenu& m = ShownLabelMenu();
  if (m.kind == 0) return;
  RunLabelMenuItem(m, id, v2::State().dataFolder);
  m = LabelMenu{};
}

// A label's menu as a popup menu of the video manager's window; the chosen item comes back as
// a menu event of that window and is taken against the menu shown.
void ShowLabelMenuNow(const LabelMenu& m) {
  const int menu = BuildLabelMenu(m);
  if (!menu) return;
  ShownLabelMenu() = m;
  v2::ShowVideoManagerMenu(menu, TakeMenuItem);
}

}  // namespace

void ForgetTab(int tab) {
  auto& results = Results();
  std::vector<std::unique_ptr<WallItem>> gone;
  for (auto it = results.begin(); it != results.end();) {
    if ((*it)->tab == tab) {
      gone.push_back(std::move(*it));
      it = results.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& item : gone) DiscardItem(std::move(item));
  results.shrink_to_fit();
  CollectDiscardedItems();
  Wall().redraw = 1;
}

bool TakeWallCommand(const Text& word, const Text& argument) {
  if (word == u"scrollz") {
    const int delta = int(std::lround(txt::ValF(argument)));
    // The wheel over the playlist panel moves its list; over a page, the page: never the
    // wall behind them.
    if (v2::ui::PointerOverPlaylistPanel()) {
      v2::ui::ScrollPlaylistPanel(delta);
      return true;
    }
    if (v2::ui::SettingsPageShown()) {
      v2::ui::ScrollSettingsPage(delta);
      return true;
    }
    if (v2::ui::AboutPageShown()) {
      v2::ui::ScrollAboutPage(delta);
      return true;
    }
  }
  return DispatchWallCommand(word, argument, xwin::QueryPointer().x, v2::VM().playState);
}

void InstallVideoWall() {
  // Preview pictures come over the browser-agent session of the start-up.
  if (!v2::BrowserSession() && v2::State().browserSession) v2::SetBrowserSession(v2::State().browserSession);
  v2::DrawVideoManagerFrame = VideoWallFrame;
  // The main process enables its information button.
  Wall().onInfosAvailable = [] { v2::SendCommand(v2::CommandRecordText(u"infosavailable"), 1); };
  ShowLabelMenu = ShowLabelMenuNow;
  // The wheel over the wall's own window follows the same rule as over the main window.
  v2::VideoManagerWheel = [](int delta) { TakeWallCommand(u"scrollz", txt::Str(int64_t(delta))); };
}

}  // namespace wall
