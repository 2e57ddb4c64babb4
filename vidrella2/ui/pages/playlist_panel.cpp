/*
 * Draws the playlist into one off-screen picture shown by an image gadget, and turns mouse and
 * menu input into changes of the shared entry list. UpdatePlaylistPanel is the recurring pass: it
 * collects presses, eases the scroll, advances the fade, removes expired entries, tests the
 * pointer and then places and redraws the window. Panel() holds the state between passes, and the
 * flag behind tabs::PlaylistRedraw() tells DrawListHeader that the picture is out of date. Drawing
 * and hit testing both compute an entry's place from its list index and the scroll, so those sums
 * must stay the same. Menu actions find their entry again by pointer, because indexes shift when
 * entries go.
 */
#include "vidrella2/ui/pages/playlist_panel.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/gfx/images.h"
#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "vidrella2/core/main_process.h"
#include "vidrella2/core/clock_utils.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/video_manager_state.h"
#include "vidrella2/core/playlist_files.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/core/start_pieces.h"
#include "vidrella2/ui/menus/label_menus.h"
#include "vidrella2/ui/menus/popup_menus.h"
#include "vidrella2/ui/skin/skin_file.h"
#include "vidrella2/ui/frame/skin_gadgets.h"
#include "vidrella2/ui/pages/skin_language_page.h"
#include "vidrella2/ui/frame/tab_strip.h"
#include "vidrella2/ui/wall/tabs_categories.h"
#include "vidrella2/ui/menus/tile_menus.h"
#include "vidrella2/ui/wall/tile_utils.h"
#include "vidrella2/ui/wall/wall_favourites.h"
#include "vidrella2/ui/wall/wall_model.h"
#include "vidrella2/ui/wall/wall_mouse.h"
#include "vidrella2/ui/frame/window_utils.h"

namespace v2::ui {

using txt::Text;
using txt::View;

namespace {

int Nearest(double v) { return int(std::lround(v)); }

// The picture of an entry resized to its box, made once per source picture and box.
struct Fitted {
  // The image number the copy was made from. UpdatePlaylistPanel compares it with the entry's
  // present picture to notice one that arrived, changed or went.
  int source = 0;
  PictureBox box;
  int image = 0;
};
// Keyed by the entry's own tile. The pointers are only compared, never followed, so a key may
// outlive its tile until DropStaleFitted removes it.
std::map<const wall::WallItem*, Fitted>& FittedPictures() {
  static std::map<const wall::WallItem*, Fitted> m;
  return m;
}

// Clears the image number but keeps source and box, so the record still tells which picture was
// tried last.
void FreeFitted(Fitted& f) {
  if (f.image && gfx::IsImage(f.image)) gfx::FreeImage(f.image);
  f.image = 0;
}

// Entries that left the list give back their copies.
void DropStaleFitted() {
  auto& m = FittedPictures();
  for (auto it = m.begin(); it != m.end();) {
    const auto& entries = tabs::PlaylistEntries();
    bool used = std::any_of(entries.begin(), entries.end(), [&](const tabs::PlaylistEntry& e) { return e.tile.get() == it->first; });
    if (used) {
      ++it;
    } else {
      FreeFitted(it->second);
      it = m.erase(it);
    }
  }
}

// Looks at the entry's own tile first and then at the wall's item, so a picture decoded for either
// one serves. Gives 0 while neither has a usable image.
int EntryPicture(const tabs::PlaylistEntry& e) {
  for (const wall::WallItem* from : {e.tile.get(), e.item}) {
    if (!from) continue;
    int image = from->decodedImage.load();
    if (image > 0 && gfx::IsImage(image)) return image;
  }
  return 0;
}

// The skin's font is asked for at every call, so a font set later takes over at once; the fallback
// is loaded on first need and kept.
int TitleFont() {
  static int font = 0;
  if (wall::Wall().skin.nameFont) return wall::Wall().skin.nameFont;
  if (!font) font = gfx::LoadFont(gfx::kAny, u"Arial", 10, gfx::kFontBold);
  return font;
}

int EntryFont() {
  static int font = 0;
  if (wall::Wall().skin.smallFont) return wall::Wall().skin.smallFont;
  if (!font) font = gfx::LoadFont(gfx::kAny, u"Arial", 8);
  return font;
}

// At least 1, so that the panel picture can be created even while the wall has no height yet.
int PanelHeight() { return std::max(1, wall::Wall().wallHeight); }

// Keeps the panel at the wall's right edge and at its full height. With a wall 1000 pixels wide
// the panel starts at 789 and ends before 989, which leaves 11 pixels beside it. Window and gadget
// are touched only when something differs, since this runs on every pass of the shown panel.
void PlacePanel(PlaylistPanel& p) {
  if (!p.window || !gui::IsWindow(p.window)) return;
  const wall::WallState& w = wall::Wall();
  const int x = w.wallWidth - kPanelRightInset, h = PanelHeight();
  if (gui::WindowX(p.window) != x || gui::WindowY(p.window) != 0 || gui::WindowHeight(p.window) != h) {
    gui::ResizeWindow(p.window, x, 0, kPanelWidth, h);
  }
  if (p.gadget && gui::IsGadget(p.gadget) && gui::GadgetHeight(p.gadget) != h) {
    gui::ResizeGadget(p.gadget, 0, 0, kPanelWidth, h);
  }
  // p.height belongs to the picture, not to the window. The flag makes DrawListHeader create a
  // picture of the new height.
  if (h != p.height) tabs::PlaylistRedraw() = true;
}

constexpr int kPlaylistMenuNumber = 300 + kMenuPlaylist, kEntryMenuNumber = 300 + kMenuPlaylistClip;
constexpr int kPlay = 1, kCopyAddress = 2, kDownload = 3, kRemove = 4, kAddToPlaylist = 5, kWebsite = 6;
constexpr int kAddPlaylist = 11, kSavePlaylist = 12;

// The identity of an entry for menus. It prefers the entry's own tile, while EntrySource prefers
// the wall's item, so the two can give different pointers for the same entry.
const wall::WallItem* EntryKey(const tabs::PlaylistEntry& e) { return e.tile ? e.tile.get() : e.item; }

// The entry that showed the menu, when it is still in the list.
long FindEntry(const wall::WallItem* key) {
  // Without this test an entry with neither tile nor item would match a null key.
  if (!key) return -1;
  const auto& entries = tabs::PlaylistEntries();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (EntryKey(entries[i]) == key) return long(i);
  }
  return -1;
}

// Whose texts an entry's actions use: the wall's item while it lives, else the entry's copy.
const wall::WallItem* EntrySource(const tabs::PlaylistEntry& e) { return e.item ? e.item : e.tile.get(); }

void ShowPlaylistMenu() {
  const int menu = BuildPopupMenu(kPlaylistMenuNumber, kMenuPlaylist, false, {});
  v2::ShowVideoManagerMenu(menu, [](int id) { RunPlaylistMenuItem(id); });
}

// The key must not be null, as its title is read here. UpdatePlaylistPanel keeps to this by
// passing only entries that UpdateEntryShown accepted, which have a tile or an item.
void ShowEntryMenu(const wall::WallItem* key) {
  std::vector<ListItem> categories;
  const auto& cats = tabs::Categories();
  // The item id carries the category's index: the third category gets 1002, and RunEntryMenuItem
  // subtracts the base again.
  for (size_t c = 0; c < cats.size(); ++c) categories.push_back({cats[c].record.name, kCategoryItemBase + int(c), false});
  const int menu = BuildPopupMenu(kEntryMenuNumber, kMenuPlaylistClip, State().mediaPlayerPresent, categories);
  TestDumpLine("vm.log", u"entrymenu " + key->Title());
  Panel().menuEntry = key;
  // The callback holds the key and not an index, because entries may be removed before an item is
  // chosen.
  v2::ShowVideoManagerMenu(menu, [key](int id) { RunEntryMenuItem(key, id); });
}

// The entries the list lays out: each one's own tile marks it as a playlist entry.
size_t ListLength() {
  // Entries hidden by view or tab are counted too, since they keep their slot in the layout.
  const auto& entries = tabs::PlaylistEntries();
  return size_t(std::count_if(entries.begin(), entries.end(),
                              [](const tabs::PlaylistEntry& e) { return wall::IsItemKindTwo(e.tile.get()) == 1; }));
}

// The scroll is added to an entry's y, so a list moved up has a negative offset. The limits follow
// from the present list length and panel height, so the target has to be clamped again after a
// removal.
float ClampScroll(float target) {
  return wall::ClampScrollOffset(target, PanelHeight(), PanelContentHeight(ListLength()));
}

// Entries of the other view, or of another tab of the result view, stay in the list but are
// neither drawn nor taken by the mouse. An entry made from a typed address has no tab and
// shows with every tab of its view.
bool UpdateEntryShown(tabs::PlaylistEntry& e) {
  // Besides answering, this stores the result in the entry and asks for a redraw when it changed.
  // In view 0 an entry of tab 3 is hidden while tab 5 is current; in the other views the tab plays
  // no part.
  const wall::WallItem* it = e.item ? e.item : e.tile.get();
  const wall::WallState& w = wall::Wall();
  bool shown = it && !it->hidden && e.view == w.view;
  if (shown && w.view == 0 && e.tab != 0 && e.tab != w.currentTab) shown = false;
  if (shown != (e.shown != 0)) tabs::PlaylistRedraw() = true;
  e.shown = shown ? 1 : 0;
  return shown;
}

// The mouse in the panel's own coordinates.
std::pair<int, int> PanelMouse(const PlaylistPanel& p) {
  // Root coordinates of the window are taken off the desktop position. When the geometry cannot be
  // had, the desktop position is returned unchanged.
  const std::optional<xwin::Geometry> g = xwin::GetGeometry(gui::WindowID(p.window));
  return {gui::DesktopMouseX() - (g ? g->rootX : 0), gui::DesktopMouseY() - (g ? g->rootY : 0)};
}

// The panel as a test sees it: its fade, the entry under the pointer and where each entry
// stands on the screen.
void DumpPanel(const PlaylistPanel& p) {
  static std::string last;
  const std::optional<xwin::Geometry> g = xwin::GetGeometry(gui::WindowID(p.window));
  std::string text = "alpha " + std::to_string(int(p.alpha)) + "\nhover " + std::to_string(p.hovered) + "\n";
  const auto& entries = tabs::PlaylistEntries();
  for (size_t i = 0; g && i < entries.size(); ++i) {
    const wall::WallItem* from = EntrySource(entries[i]);
    // The same sum as in DrawListHeader and UpdatePlaylistPanel. The point written out, 61 across
    // and 50 down, is the middle of the 100 x 100 area that takes the mouse.
    const int y = Nearest(double(i) * kEntryPitch + p.scroll + kEntryTop);
    text += "entry" + std::to_string(i) + " " + std::to_string(g->rootX + 61) + " " + std::to_string(g->rootY + y + 50) +
            " " + (from ? txt::ToUtf8(from->Title()) : std::string()) + "\n";
  }
  // Written only when the text differs from the last one, as this is reached on every pass while
  // dumps are on.
  if (text == last) return;
  last = text;
  TestDumpFile("playlist.txt", text);
}

}  // namespace

// Three entries give 3 * 105 + 40 = 355 pixels.
int PanelContentHeight(size_t entries) { return int(entries) * kEntryPitch + kEntryTop; }

void ScrollPlaylistPanel(int wheelDelta) {
  PlaylistPanel& p = Panel();
  const float before = p.scrollTarget;
  // A full notch of 120 moves the target by 50 pixels and a half notch of 60 by 25. Only the
  // target jumps; UpdatePlaylistPanel lets the drawn scroll follow.
  p.scrollTarget = ClampScroll(p.scrollTarget + float(wheelDelta) / 120.0f * kWheelStep);
  if (p.scrollTarget != before) tabs::PlaylistRedraw() = true;
}

bool PointerOverPlaylistPanel() {
  const PlaylistPanel& p = Panel();
  if (!PlaylistWindowOpen() || !gui::WindowVisible(p.window)) return false;
  const auto [mx, my] = PanelMouse(p);
  return mx >= 0 && my >= 0 && mx < kPanelWidth && my < PanelHeight();
}

bool PlaylistPanelShown() {
  const PlaylistPanel& p = Panel();
  return PlaylistWindowOpen() && gui::WindowVisible(p.window) && p.alpha > 0;
}

wall::ColumnView PlaylistColumnView() {
  wall::ColumnView v;
  v.kind = wall::ColumnView::kList;
  // Ten entries make 1090 pixels, so a panel 600 high gives an overflow of 490. The value is
  // negative when the list fits.
  v.overflow = float(PanelContentHeight(ListLength()) - PanelHeight());
  // The column counts its offset downwards from 0 while the panel's scroll goes negative, hence
  // the change of sign here and in moveTo.
  v.offset = -Panel().scroll;
  v.moveTo = [](float offset) {
    PlaylistPanel& p = Panel();
    p.scrollTarget = ClampScroll(-offset);
    tabs::PlaylistRedraw() = true;
  };
  v.step = [](int direction) {
    PlaylistPanel& p = Panel();
    // Steps start from the target, not from the eased scroll, so held steps add up in full while
    // the list is still catching up.
    p.scrollTarget = ClampScroll(p.scrollTarget - float(direction * kColumnStep));
    tabs::PlaylistRedraw() = true;
  };
  return v;
}

// Entries without a page address are left out. If that leaves nothing, the function returns before
// any file is written.
bool SavePlaylistEntries(View path) {
  v2::ClipList clips;
  for (const tabs::PlaylistEntry& e : tabs::PlaylistEntries()) {
    const wall::WallItem* from = EntrySource(e);
    if (!from || from->pageUrl.empty()) continue;
    v2::ClipItem c;
    c.pageUrl = from->pageUrl;
    c.previewUrl = from->preview.url;
    c.title = from->Title();
    c.mediaUrl = from->stored.mediaUrl;
    c.localFile = from->stored.localFile;
    c.category = 0;
    clips.push_back(std::move(c));
  }
  if (clips.empty()) return false;
  return v2::playlist::ExportPlaylistFile(path, clips, 0, tabs::ProgramGrabber(), {}, v2::kProductName,
                                          v2::kVersionText);
}

bool RunPlaylistMenuItem(int id) {
  if (id == kAddPlaylist) {
    // The main process asks for the name and answers with "addcurrentplaylist".
    SendCommand(u"addplaylist" + Text(1, kWordSeparator) + LocalText("VDL_Enter_Category_Name"), 1);
    return true;
  }
  if (id == kSavePlaylist) {
    // An empty playlist still counts as handled, but no file dialog opens.
    if (tabs::PlaylistEntries().empty()) return true;
    const int window = VM().window && gui::IsWindow(VM().window) ? VM().window : 0;
    // The windows stay disabled while the file dialog is open. The second call has to be reached
    // on every path, also when the path comes back empty, or they would stay locked.
    tabs::DisableProgramWindows(true, window);
    Text path = gui::SaveFileRequester(LocalText("VDL_Save_Playlist"),
                                       v2::playlist::DefaultExportName(LocalText("VDL_Playlist")), u"*.m3u|*.m3u");
    if (!path.empty()) SavePlaylistEntries(v2::playlist::WithM3uExtension(path));
    tabs::DisableProgramWindows(false, window);
    return true;
  }
  return false;
}

// The key is only compared until FindEntry has found it in the list, so a menu that outlived its
// entry ends here with false.
bool RunEntryMenuItem(const wall::WallItem* key, int id) {
  const long index = FindEntry(key);
  if (index < 0) return false;
  tabs::PlaylistEntry& e = tabs::PlaylistEntries()[size_t(index)];
  const wall::WallItem* from = EntrySource(e);
  if (!from) return false;
  const auto& cats = tabs::Categories();
  // Ids from 1000 up are categories: 1002 means index 2. The bound is checked against the present
  // list, which may have become shorter since the menu was built.
  if (id >= kCategoryItemBase && size_t(id - kCategoryItemBase) < cats.size()) {
    // My Videos is saved only when AddToCategory reports success.
    if (tabs::AddToCategory(id - kCategoryItemBase, const_cast<wall::WallItem*>(from), true))
      tabs::SaveMyVideos(v2::State().dataFolder);
    return true;
  }
  const Text sep(1, kFieldSeparator);
  // Conversion items are recognised by ConversionIndex and not by a fixed id, so they are tried
  // before the switch.
  if (const int format = ConversionIndex(id); format >= 0) {
    SendConvertClip(*from, format);
    return true;
  }
  switch (id) {
    case kPlay:
      wall::FocusTile(e.item ? e.item : e.tile.get(), false);
      wall::Wall().redraw = 1;
      return true;
    case kCopyAddress:
      gui::SetClipboardText(from->pageUrl);
      return true;
    case kMenuItemMediaPlayer:
      PlayWithMediaPlayer(*from);
      return true;
    case kDownload:
      // As a tile dropped on the main window: the main process hands it to the download manager.
      SendCommand(u"manageclip" + Text(1, kWordSeparator) + from->pageUrl + sep + from->Title() + sep +
                      from->preview.url,
                  1);
      return true;
    case kRemove:
      // Cleared before the removal so that the panel keeps no pointer to an entry that is gone.
      if (Panel().menuEntry == key) Panel().menuEntry = nullptr;
      // The references e and from must not be used after this call, as the entry they belong to
      // has left the list.
      tabs::RemovePlaylistEntry(size_t(index));
      // The list is now shorter, and the old target could lie beyond its end.
      Panel().scrollTarget = ClampScroll(Panel().scrollTarget);
      return true;
    case kWebsite:
      if (!from->pageUrl.empty()) wall::OpenWebsite(from->pageUrl);
      return true;
    case kAddToPlaylist:
      // Once more at the end of the list, to be played again. An entry of its own (made from
      // an address) is no wall item that a second entry could point at: the address is
      // opened again instead.
      if (e.item) tabs::OpenTabView(e.item, -1);
      else tabs::LoadTabInThread(from->pageUrl, 0);
      return true;
    default:
      return false;
  }
}

PlaylistPanel& Panel() {
  static PlaylistPanel p;
  return p;
}

// Pictures wider than 4:3 fill the width and are centred vertically; the others fill the height
// and are centred across. 320 x 180 becomes 100 x 56 at y + 9, and 120 x 240 becomes 38 x 75 at x
// 42.
PictureBox FitEntryPicture(int w, int h, int y) {
  if (w <= 0 || h <= 0) return {11, y, 100, 75};
  if (double(w) / h > 4.0 / 3.0) {
    int height = Nearest(100.0 / w * h);
    return {11, y + (75 - height) / 2, 100, height};
  }
  int width = Nearest(75.0 / h * w);
  return {11 + (100 - width) / 2, y, width, 75};
}

Text CutEntryTitle(View title, const std::function<int(View)>& measure) {
  return CutTitle(title, 190, false, measure);
}

// The entry must have a tile or an item, because the text is read from one of them without a
// further test. DrawListHeader checks this before calling.
void DrawListItemText(tabs::PlaylistEntry& e, int index, int y) {
  const PlaylistPanel& p = Panel();
  const int source = EntryPicture(e);
  if (!source) {
    const int none = skin::Dialog().preview;
    if (none && gfx::IsImage(none)) gfx::DrawImage(none, 11, y);
  } else {
    const PictureBox box = FitEntryPicture(gfx::ImageWidth(source), gfx::ImageHeight(source), y);
    Fitted& f = FittedPictures()[e.tile.get()];
    // Only the size of the box is compared. Its y changes with every scroll step, and comparing
    // that as well would resize the picture again each time the list moves. A new record has
    // source 0 and so always fails the test.
    if (f.source != source || f.box.width != box.width || f.box.height != box.height || !gfx::IsImage(f.image)) {
      FreeFitted(f);
      f.source = source;
      f.box = box;
      // Resizing works on a copy, because the source image belongs to the tile or wall item and
      // must keep its size.
      f.image = gfx::CopyImage(source, gfx::kAny);
      // If resizing fails the copy is dropped but source stays set, so UpdatePlaylistPanel does
      // not ask for a redraw on every pass. The next drawing tries again.
      if (f.image && !gfx::ResizeImage(f.image, box.width, box.height)) FreeFitted(f);
    }
    // Uses the box computed for this drawing, since the stored one may hold an older y.
    if (f.image) gfx::DrawImage(f.image, box.x, box.y);
  }
  const wall::WallItem* focused = wall::Wall().focused;
  // Both pointers are tested because a click focuses the wall's item when there is one and
  // otherwise the entry's own tile.
  const bool isFocused = focused && (e.item == focused || e.tile.get() == focused);
  // Hover wins over focus. Each inner frame is one pixel smaller on every side, so the three lie
  // directly inside one another and get brighter towards the picture.
  if (index == p.hovered) {
    gfx::OutlineBox(11, y, 100, 75, gfx::Rgb(200, 200, 200));
    gfx::OutlineBox(12, y + 1, 98, 73, gfx::Rgb(220, 220, 220));
    gfx::OutlineBox(13, y + 2, 96, 71, gfx::Rgb(255, 255, 255));
  } else if (isFocused) {
    gfx::OutlineBox(11, y, 100, 75, gfx::Rgb(255, 255, 255));
    gfx::OutlineBox(12, y + 1, 98, 73, gfx::Rgb(200, 200, 200));
  } else {
    gfx::OutlineBox(11, y, 100, 75, gfx::Rgb(200, 200, 200));
  }
  gfx::DrawingMode(gfx::kModeTransparent);
  // Chosen before the title is cut, because gfx::TextWidth is given no font and the cut must fit
  // the text as drawn.
  gfx::DrawingFont(EntryFont());
  const wall::WallItem& shown = e.tile ? *e.tile : *e.item;
  const Text title = CutEntryTitle(shown.Title(), [](View t) { return gfx::TextWidth(t); });
  gfx::DrawText(9, y + 78, title, gfx::Rgb(255, 255, 255));
  gfx::DrawText(124, y, shown.durationText, gfx::Rgb(255, 255, 255));
}

bool DrawListHeader(bool forced) {
  PlaylistPanel& p = Panel();
  bool& flag = tabs::PlaylistRedraw();
  if (!flag && !forced) return false;
  // Leaves before the flag is cleared, so a change made while the window does not exist is still
  // drawn later.
  if (!forced && !PlaylistWindowOpen()) return false;
  // Cleared before the entries are visited: UpdateEntryShown may set it again below, and that
  // request must survive for the next pass.
  flag = false;
  const int height = PanelHeight();
  if (!p.picture || !gfx::IsImage(p.picture) || p.height != height) {
    if (p.picture && gfx::IsImage(p.picture)) gfx::FreeImage(p.picture);
    p.picture = gfx::CreateImage(gfx::kAny, kPanelWidth, height, gfx::Rgb(0, 0, 0));
    p.height = height;
  }
  if (!p.picture || !gfx::StartDrawing(gfx::ImageOutput(p.picture))) return false;
  const skin::DialogSkin& d = skin::Dialog();
  gfx::Box(0, 0, kPanelWidth, height, gfx::Rgb(0, 0, 0));
  // Stays 0 without a background image, which also guards the division below.
  const int step = d.playlistBackground ? gfx::ImageHeight(d.playlistBackground) : 0;
  if (step > 0) {
    // The tiles run past the lower edge if need be: with height 600 and step 250 three are drawn,
    // reaching to 750.
    for (int k = 0; k <= height / step; ++k) gfx::DrawImage(d.playlistBackground, 0, k * step);
  }
  if (d.playlistTop && gfx::IsImage(d.playlistTop)) gfx::DrawImage(d.playlistTop, 0, 0);
  gfx::DrawingMode(gfx::kModeTransparent);
  gfx::DrawingFont(TitleFont());
  gfx::DrawText(9, 4, LocalText("VDL_Playlist"), gfx::Rgb(255, 255, 255));
  // The header takes the top 24 pixels. Clipping after it is drawn lets scrolled entries disappear
  // beneath it, and the mouse tests use the same limit of 24.
  gfx::ClipOutput(0, 24, kPanelWidth, height - 24);
  auto& entries = tabs::PlaylistEntries();
  for (size_t i = 0; i < entries.size(); ++i) {
    if ((!entries[i].tile && !entries[i].item) || !UpdateEntryShown(entries[i])) continue;
    // The place comes from the index in the whole list, so a skipped entry leaves its gap and the
    // others do not move.
    const int y = Nearest(double(i) * kEntryPitch + p.scroll + kEntryTop);
    DrawListItemText(entries[i], int(i), y);
  }
  gfx::UnclipOutput();
  gfx::StopDrawing();
  // Done after the drawing has ended, when the copies are no longer being drawn from.
  DropStaleFitted();
  if (p.gadget && gui::IsGadget(p.gadget)) gui::SetGadgetImage(p.gadget, p.picture);
  return true;
}

bool PlaylistWindowOpen() {
  const PlaylistPanel& p = Panel();
  return p.window && gui::IsWindow(p.window);
}

// The panel lives inside the wall's own window: a child of the main process's player window
// would be cut to that window, which is small or hidden, while the wall is where the panel
// is seen. `parent` is kept to know which player asked.
bool CreatePlaylistWindow(uint64_t parent) {
  PlaylistPanel& p = Panel();
  const int wallWindow = VM().window;
  if (!wallWindow || !gui::IsWindow(wallWindow)) return false;
  const wall::WallState& w = wall::Wall();
  const int height = PanelHeight();
  p.window = gui::OpenWindow(gui::kAny, w.wallWidth - kPanelRightInset, 0, kPanelWidth, height, u"Playlist",
                             gui::kWindowBorderless | gui::kWindowChild | gui::kWindowInvisible, wallWindow);
  if (!p.window) return false;
  p.parent = parent;
  // New gadgets go to the current gadget list, so it is switched to the panel for the image gadget
  // and then back to the wall window for whatever is created next.
  gui::UseGadgetList(p.window);
  p.gadget = gui::ImageGadget(gui::kAny, 0, 0, kPanelWidth, height, 0);
  gui::UseGadgetList(wallWindow);
  gui::AddKeyboardShortcut(p.window, 0xffbe, 0, kShortcutHelp);
  gui::AddKeyboardShortcut(p.window, 't', gui::kModControl, kShortcutNewTab);
  // Forced, so that the new gadget has a picture before the window is first shown.
  DrawListHeader(true);
  return true;
}

void ShowPlaylistWindow(uint64_t parent) {
  PlaylistPanel& p = Panel();
  if (!PlaylistWindowOpen()) {
    if (!CreatePlaylistWindow(parent)) return;
  } else {
    p.parent = parent;
    DrawListHeader(true);
  }
  // The settings page would otherwise stay up, so the main process is asked to select the wall's
  // current view.
  if (SettingsPageShown()) {
    SendCommand(u"selecttab" + Text(1, kWordSeparator) + txt::Str(int64_t(wall::Wall().view)) +
                    Text(1, kFieldSeparator),
                1);
  }
  // Set before the window becomes visible, so that it does not flash at full opacity ahead of the
  // fade.
  gui::SetWindowOpacity(p.window, 1);
  gui::HideWindow(p.window, false);
  PlacePanel(p);
  // The toolkit maps the panel now; the wall's own events stay queued for its loop.
  ProcessPendingEvents();
  const int wallWindow = VM().window;
  if (wallWindow && gui::IsWindow(wallWindow)) gui::SetActiveWindow(wallWindow);
  if (VM().launch.mainWindow) xwin::Raise(VM().launch.mainWindow);
  // Alpha starts at 0, and UpdatePlaylistPanel leaves early when alpha is 0 and no fade is
  // running; without this flag the panel would never appear.
  p.fading = true;
  p.fadeStart = ClockMilliseconds();
  p.alpha = 0;
  // With the panel shown, a click beside the focused tile keeps the focus.
  wall::Wall().showPlaylistPanel = true;
}

void ShowPlaylistCommand(View argument) {
  // A window that exists but is hidden is treated like a missing one and goes through the full
  // showing with a new fade. For a visible panel the argument is ignored.
  if (!PlaylistWindowOpen() || gui::WindowVisible(Panel().window) == false) {
    ShowPlaylistWindow(uint64_t(txt::Val(argument)));
    return;
  }
  const int wallWindow = VM().window;
  if (wallWindow && gui::IsWindow(wallWindow)) gui::SetActiveWindow(wallWindow);
  if (VM().launch.mainWindow) xwin::Raise(VM().launch.mainWindow);
}

void HidePlaylistWindow() {
  PlaylistPanel& p = Panel();
  if (PlaylistWindowOpen()) gui::HideWindow(p.window, true);
  // Fade and alpha are both reset, so PlaylistPanelShown is false and a later showing starts from
  // nothing. Scroll and entries are left as they are.
  p.fading = false;
  p.alpha = 0;
  wall::Wall().showPlaylistPanel = false;
}

void UpdatePlaylistPanel() {
  PlaylistPanel& p = Panel();
  // Every press is looked at, so that one made while the panel was away never reaches it; the
  // last press of each button on the panel counts, at its place however short it was.
  static gui::PressReader reader;
  for (gui::Press press; gui::NextPress(reader, press);) {
    if (!press.down || !p.window || press.window != p.window || (press.button != 1 && press.button != 2)) continue;
    const std::optional<xwin::Geometry> g = xwin::GetGeometry(gui::WindowID(p.window));
    // Presses carry desktop positions and are turned into panel coordinates here, to match the
    // entry boxes.
    const int x = press.x - (g ? g->rootX : 0), y = press.y - (g ? g->rootY : 0);
    if (press.button == 1) {
      ++p.leftPresses;
      p.leftPressX = x;
      p.leftPressY = y;
    } else {
      ++p.rightPresses;
      p.rightPressX = x;
      p.rightPressY = y;
    }
  }
  if (!PlaylistWindowOpen() || !gui::WindowVisible(p.window)) {
    // Presses that came while the panel was hidden are dropped, so they cannot act on it when it
    // is shown again.
    p.leftPresses = p.rightPresses = 0;
    return;
  }
  if (!p.fading && p.alpha <= 0) return;
  // 1. Scroll easing.
  // The step that lands on the target is drawn too: else the list stays a pixel short of it.
  const float scrolledFrom = p.scroll;
  // Each pass covers a fifth of the remaining way: from 0 towards -100 the scroll goes to -20, -36
  // and -48.8. Within one pixel it jumps to the target, which it would otherwise only approach.
  p.scroll = (p.scroll * 4 + p.scrollTarget) / 5;
  if (std::fabs(p.scroll - p.scrollTarget) < 1.0f) p.scroll = p.scrollTarget;
  if (p.scroll != scrolledFrom) tabs::PlaylistRedraw() = true;
  // 2. Fade-in by the clock.
  if (p.fading) {
    const float elapsed = float(ClockMilliseconds() - p.fadeStart);
    // Alpha equals the milliseconds since the start, so 100 ms give 100 and the fade to 255 lasts
    // 255 ms, whatever the rate of the passes.
    p.alpha = std::clamp(elapsed, 0.0f, float(p.alphaTarget));
    if (p.alpha >= float(p.alphaTarget)) p.fading = false;
  }
  // 3. The mouse over the entries, at full alpha.
  const auto [mx, my] = PanelMouse(p);
  const bool left = gui::MouseButtonDown(1);
  const bool press = p.leftPresses > 0, rightPress = p.rightPresses > 0;
  const int pressX = p.leftPressX, pressY = p.leftPressY, rightX = p.rightPressX, rightY = p.rightPressY;
  // The counts are cleared before the alpha test, so a press made during the fade is used up
  // without effect and does not fire once the panel is fully visible.
  p.leftPresses = p.rightPresses = 0;
  int hovered = -1, pressed = -1, rightPressed = -1;
  if (p.alpha >= float(p.alphaTarget)) {
    auto& entries = tabs::PlaylistEntries();
    // The area is 100 pixels high, not 75, so the title line below the picture belongs to the
    // entry too. With a pitch of 105 a gap of 5 pixels remains between neighbours.
    auto onEntry = [](int x, int y, int top) { return x >= 11 && x < 111 && y >= top && y < top + 100 && y >= 24; };
    // The index advances only when the entry stays, since a removal moves the next one into its
    // place. Indexes already found lie before the removed entry and remain valid.
    for (size_t i = 0; i < entries.size();) {
      tabs::PlaylistEntry& e = entries[i];
      if (e.kind == 1 && e.pinned == 0 && (!e.item || e.item->removed.load() == 0)) {
        if (p.menuEntry == EntryKey(e)) p.menuEntry = nullptr;
        tabs::RemovePlaylistEntry(i);
        continue;
      }
      const int y = Nearest(double(i) * kEntryPitch + p.scroll + kEntryTop);
      if (UpdateEntryShown(e)) {
        if (onEntry(mx, my, y)) hovered = int(i);
        if (press && onEntry(pressX, pressY, y)) pressed = int(i);
        if (rightPress && onEntry(rightX, rightY, y)) rightPressed = int(i);
      }
      ++i;
    }
    const bool onMenuButton = pressX >= kMenuButtonX && pressX < kMenuButtonX + kMenuButtonSize &&
                              pressY >= kMenuButtonY && pressY < kMenuButtonY + kMenuButtonSize;
    // One action is taken per pass: the menu button, then an entry, then a drag, and a right press
    // only if none of these applied. The button lies above y 24, where no entry takes the mouse.
    if (press && onMenuButton) {
      ShowPlaylistMenu();
    } else if (pressed >= 0) {
      tabs::PlaylistEntry& e = entries[size_t(pressed)];
      if (wall::WallItem* item = e.item ? e.item : e.tile.get()) wall::FocusTile(item, false);
      wall::Wall().redraw = 1;
    } else if (press && left && pressY >= 24) {
      // A press beside the entries drags the list while the button stays down.
      p.dragging = true;
      // The grab point is where the press fell, not where the pointer is now, so movement in
      // between is not lost.
      p.dragGrabY = pressY;
      p.dragOrigin = p.scrollTarget;
    } else if (rightPressed >= 0) {
      ShowEntryMenu(EntryKey(entries[size_t(rightPressed)]));
    }
  }
  if (p.dragging && !left) p.dragging = false;
  // Grabbed at y 300 with an origin of -50, a pointer at 260 gives a target of -90, then clamped.
  // Counting from the origin and not from the last pass keeps rounding and clamping from adding
  // up.
  if (p.dragging) p.scrollTarget = ClampScroll(p.dragOrigin + float(my - p.dragGrabY));
  if (hovered != p.hovered) {
    p.hovered = hovered;
    tabs::PlaylistRedraw() = true;
  }
  if (TestDumpEnabled()) DumpPanel(p);
  // A picture that arrived (or went) since the last drawing.
  for (const tabs::PlaylistEntry& e : tabs::PlaylistEntries()) {
    // An entry without a copy counts as source 0, so this notices a first picture, a changed one
    // and one that is gone.
    auto f = FittedPictures().find(e.tile.get());
    if (EntryPicture(e) != (f == FittedPictures().end() ? 0 : f->second.source)) tabs::PlaylistRedraw() = true;
  }
  // 4. Alpha and place.
  gui::SetWindowOpacity(p.window, int(p.alpha));
  // Comes before the drawing, because a new wall height sets the redraw flag here and the picture
  // is then remade in the same pass.
  PlacePanel(p);
  DrawListHeader(false);
}

}  // namespace v2::ui
