/*
 * Shows the current favourites category as a page of tiles painted into one off-screen picture,
 * and paints again when a hash of what should show differs from the one noted at the last draw.
 * BuildMyVideosPage has to run first; PlaceMyVideosPage then refits the gadgets to a changed
 * layout, and MyVideosStep follows the mouse, repeats held paging and redraws. Paging moves the
 * favourites' current entry and derives the page start from where it lands, so a change of that
 * entry made elsewhere turns the page too. Events and drawing share one view record, in which a
 * drawn value of 0 asks for a fresh picture on the next pass.
 */
#include "vidrella1/ui/myvideos/my_videos_view.h"

#include <algorithm>
#include <functional>

#include "platform/gfx/draw.h"
#include "platform/gui/gui.h"
#include "platform/sys/sys.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/play_requests.h"
#include "vidrella1/core/previews.h"
#include "vidrella1/ui/menus/menu_commands.h"
#include "vidrella1/ui/myvideos/category_list.h"
#include "vidrella1/ui/myvideos/entry_drag.h"
#include "vidrella1/ui/player/playlist_view.h"
#include "vidrella1/ui/results/ui_common.h"
#include "vidrella1/ui/skin/skin_buttons.h"
#include "vidrella1/ui/skin/skin_loader.h"
#include "vidrella1/ui/window/command_buttons.h"
#include "vidrella2/core/process_state.h"

namespace v1 {

namespace {

// The list window stands 5 pixels in and 30 down on the page; the category list, the
// entries' picture and the paging pictures are placed inside it.
constexpr int kViewX = 5, kViewY = 30;
// Relative to the list window, so on the page itself the entries' picture starts at (5 + 270, 30 +
// 50) = (275, 80).
constexpr int kListX = 270, kListY = 50;
constexpr int kPagingWidth = 42, kPagingHeight = 131, kPagingY = 174;
constexpr int kButtonWidth = 130, kButtonHeight = 21;
constexpr int64_t kHeldStepMs = 1200, kHeldRepeatMs = 400;

// The lower bounds keep the picture at least one tile step (113) wide however small the layout
// gets; a myVideosWidth of 500 gives 407.
int ListWidth() { return std::max(113, Main().layout.myVideosWidth - 93); }
int ListHeight() { return std::max(465, Main().layout.listHeight - 63); }
int Columns() { return std::max(1, Main().layout.myVideosPerRow); }
int Rows() { return std::max(1, Main().layout.rows); }

gfx::Colour PageColour() { return SkinLoaded() ? Skin().backgroundColour : gfx::Rgb(35, 35, 40); }

// Index counts from the start of the page, not of the category. Tiles repeat every 113 by 115
// pixels: with 3 columns, index 4 is column 1 of row 1 and lands at left + 118, top + 120. Drawing
// and hit testing both use this, so a tile is clicked where it is seen.
void TileOrigin(int index, int& x, int& y) {
  const MainLayout& l = Main().layout;
  int left = 0, top = 0;
  GridOrigin(l.myVideosWidth, l.listHeight, Columns(), Rows(), left, top);
  x = left + (index % Columns()) * 113 + 5;
  y = top + (index / Columns()) * 115 + 5;
}

// The list window's background: the skin's picture for it, scaled with its borders kept
// (made again for every layout, which also follows a new skin).
void MakeBackdrop(MyVideosView& v) {
  const MainLayout& l = Main().layout;
  const int w = std::max(1, l.enlargedWidth), h = std::max(1, l.listHeight);
  // The old picture is freed while the backdrop gadget may still hold it, so a caller with a built
  // page must hand the new one to the gadget straight after.
  if (v.backdropImage && gfx::IsImage(v.backdropImage)) gfx::FreeImage(v.backdropImage);
  v.backdropImage = gfx::CreateImage(gfx::kAny, w, h, PageColour());
  if (SkinLoaded() && gfx::IsImage(Skin().previewAreaTab))
    DrawBorderedImage(v.backdropImage, Skin().previewAreaTab, w, h, 290, 50);
}

// Fetched anew for each use instead of being kept in the view, so entries added or removed
// elsewhere count at the next step; an index is good only for the list it came from.
std::vector<FavouriteEntry*> ShownEntries() { return EntriesOf(Favs().currentCategory); }

// A page start that still lies inside the category, on a page boundary.
int ClampFirst(int first, int count) {
  // With 6 tiles a page and 14 entries, 7 becomes 6, and 20 is first held to 13 and then becomes
  // 12. An empty category gives 0 before the clamp, whose upper bound would otherwise be -1.
  const int per = MyVideosPerPage();
  if (count <= 0) return 0;
  first = std::clamp(first, 0, count - 1);
  return first / per * per;
}

// The page is the one that holds the category's current playlist entry: paging moves that
// entry, and a category chosen again comes back at the page it was left on.
void FollowCurrentEntry(MyVideosView& v, const std::vector<FavouriteEntry*>& entries) {
  // When the current entry is not in this list, the page start is left as it was.
  const auto at = std::find(entries.begin(), entries.end(), Favs().currentEntry);
  if (at != entries.end()) v.first = ClampFirst(static_cast<int>(at - entries.begin()), static_cast<int>(entries.size()));
}

// Takes the desktop mouse position down to the gadget's own coordinates by way of the window and
// the page. False for gadgets MyVideosOrigin does not know and while the page is hidden.
bool MouseOver(int gadget) {
  const MainWindow& m = Main();
  int gx = 0, gy = 0;
  if (!MyVideosOrigin(gadget, gx, gy) || !gui::IsWindow(m.window)) return false;
  const int mx = gui::DesktopMouseX() - gui::WindowX(m.window) - gx;
  const int my = gui::DesktopMouseY() - gui::WindowY(m.window) - gy;
  return mx >= 0 && my >= 0 && mx < gui::GadgetWidth(gadget) && my < gui::GadgetHeight(gadget);
}

// The tests run from strongest to weakest: nothing to page to shows disabled even under the mouse,
// and a captured arrow shows pressed only while the mouse is over it. While another gadget holds
// the mouse, this one shows normal instead of lighting up.
void FollowPaging(PictureControl& c, bool right) {
  const MainWindow& m = Main();
  const PictureSet& pics = PagingPictures(right, true);
  if (!MyVideosCanPage(right ? 1 : -1)) {
    ShowPicture(c, pics.disabled);
    return;
  }
  if (!MouseOver(c.gadget)) ShowPicture(c, pics.normal);
  else if (m.captured == c.gadget) ShowPicture(c, pics.pressed);
  else ShowPicture(c, m.captured ? pics.normal : pics.hover);
}

// What the picture shows: when any of it changes, it is drawn again.
size_t Shown(const std::vector<FavouriteEntry*>& entries) {
  // Order matters in the mix, so two entries that swap places change the result. Something that is
  // not mixed in, such as a title, does not bring a redraw by itself; code that changes it has to
  // set drawn to 0.
  const MyVideosView& v = MyVideos();
  const ProgramSettings& s = P().settings;
  size_t h = std::hash<const void*>()(Favs().currentCategory);
  auto mix = [&h](size_t value) { h ^= value + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(static_cast<size_t>(v.first));
  mix(entries.size());
  mix(std::hash<const void*>()(v.hover));
  // With settings of 0 or 1, each has its own bit: showPreview and showName alone give 1 + 16 =
  // 17.
  mix(static_cast<size_t>(s.showPreview | s.showLength << 1 | s.showViewers << 2 | s.showRanking << 3 |
                          s.showName << 4 | s.showRating << 5));
  const int end = std::min(static_cast<int>(entries.size()), v.first + MyVideosPerPage());
  for (int i = v.first; i < end; ++i) {
    const FavouriteEntry* e = entries[static_cast<size_t>(i)];
    mix(std::hash<const void*>()(e));
    // Preview loaders report back through these two values: a new state or picture changes the
    // hash, and the next pass paints the tile again.
    mix(static_cast<size_t>(e->previewState.load() + 10));
    mix(static_cast<size_t>(e->previewImage.load() + 10));
  }
  return h;
}

}  // namespace

MyVideosView& MyVideos() {
  static MyVideosView v;
  return v;
}

int MyVideosPerPage() { return Columns() * Rows(); }

void BuildMyVideosPage(MainWindow& m, int page) {
  MyVideosView& v = MyVideos();
  const MainLayout& l = m.layout;
  // The backdrop must exist before the gadget below is created with it.
  MakeBackdrop(v);
  v.backdrop = gui::ImageGadget(gui::kAny, kViewX, kViewY, l.enlargedWidth, l.listHeight, v.backdropImage);
  // The label keeps clear of the buttons beside it.
  m.favouritesLabel = gui::TextGadget(gui::kAny, 10, 10, 118, 18, T("VDL_Favorites"));
  gui::SetGadgetColor(m.favouritesLabel, SkinLoaded() ? Skin().onlineSearchText : gfx::Rgb(255, 255, 255));
  v.image = gfx::CreateImage(gfx::kAny, ListWidth(), ListHeight(), PageColour());
  v.list = gui::ImageGadget(gui::kAny, kViewX + kListX, kViewY + kListY, ListWidth(), ListHeight(), v.image);
  v.back.gadget = gui::ImageGadget(gui::kAny, kViewX + 221, kViewY + kPagingY, kPagingWidth, kPagingHeight,
                                   PagingPictures(false, true).disabled);
  v.more.gadget = gui::ImageGadget(gui::kAny, kViewX + l.panelWidth - 77, kViewY + kPagingY, kPagingWidth,
                                   kPagingHeight, PagingPictures(true, true).disabled);
  // Records the picture the gadgets were created with; the first FollowPaging then picks the one
  // that fits the category.
  v.back.shown = PagingPictures(false, true).disabled;
  v.more.shown = PagingPictures(true, true).disabled;
  MainGadgets& b = MainButtons();
  b.newCategory = CreateImageButton(gui::kAny, 130, 8, kButtonWidth, kButtonHeight, T("VDL_New_Category"), 0, 0, false);
  b.loadCategory = CreateImageButton(gui::kAny, 265, 8, kButtonWidth, kButtonHeight, T("VDL_Load_Category"), 0, 0, false);
  const Text addFlash = T("VDL_Add_flash_video");
  b.addFlashVideo = CreateImageButton(gui::kAny, 400, 8, CaptionButtonWidth(addFlash, kButtonWidth, kAddFlashVideoMostWidth),
                                      kButtonHeight, addFlash, 0, 0, false);
  for (int g : {b.newCategory, b.loadCategory, b.addFlashVideo}) TrackControlPlace(g, ControlPlace{m.window, {page}});
  gui::CloseGadgetList();
  // The category list lies over the list window's background.
  AttachCategoryList(page, kViewX + 1, kViewY + 36, std::max(45, l.listHeight - 45));
  // Makes the first MyVideosStep paint the entries, as the list picture holds just the page colour
  // so far.
  v.drawn = 0;
}

void PlaceMyVideosPage(MainWindow& m) {
  MyVideosView& v = MyVideos();
  // A layout change can come before the page has been built.
  if (!gui::IsGadget(v.list)) return;
  const MainLayout& l = m.layout;
  MakeBackdrop(v);
  gui::ResizeGadget(v.backdrop, kViewX, kViewY, l.enlargedWidth, l.listHeight);
  gui::SetGadgetImage(v.backdrop, v.backdropImage);
  gui::ResizeGadget(v.more.gadget, kViewX + l.panelWidth - 77, -1, -1, -1);
  // The picture is replaced only when its size changed. The -1 arguments leave that coordinate or
  // size of a gadget as it is.
  if (gfx::ImageWidth(v.image) != ListWidth() || gfx::ImageHeight(v.image) != ListHeight()) {
    gfx::FreeImage(v.image);
    v.image = gfx::CreateImage(gfx::kAny, ListWidth(), ListHeight(), PageColour());
    gui::ResizeGadget(v.list, -1, -1, ListWidth(), ListHeight());
  }
  const CategoryListView& c = CategoryView();
  if (gui::IsGadget(c.container)) {
    gui::ResizeGadget(c.container, -1, -1, -1, std::max(45, l.listHeight - 45));
    // The visible part is the container less 45 pixels: a list height of 600 gives a container of
    // 555 and 510 visible, and at the smallest container, 45, nothing is left.
    Favs().categoryListVisible = std::max(45, l.listHeight - 45) - 45;
  }
  // A list picture made above is blank and not yet set on its gadget; the forced redraw does both.
  v.drawn = 0;
}

bool MyVideosOrigin(int gadget, int& x, int& y) {
  const MainWindow& m = Main();
  const MyVideosView& v = MyVideos();
  const int page = m.pages[kTabMyVideos];
  if (!gadget || !gui::IsGadget(gadget) || !gui::IsGadget(page) || gui::GadgetHidden(page)) return false;
  // Gadgets that are not the list or an arrow are refused, and x and y then stay untouched, so
  // callers must test the result before using them.
  if (gadget != v.list && gadget != v.back.gadget && gadget != v.more.gadget) return false;
  // A gadget's position counts from its page container, so the container's own place is added.
  x = gui::GadgetX(page) + gui::GadgetX(gadget);
  y = gui::GadgetY(page) + gui::GadgetY(gadget);
  return true;
}

FavouriteEntry* MyVideosEntryAt(int x, int y, int* tileX, int* tileY) {
  const MyVideosView& v = MyVideos();
  const std::vector<FavouriteEntry*> entries = ShownEntries();
  const int end = std::min(static_cast<int>(entries.size()), v.first + MyVideosPerPage());
  for (int i = v.first; i < end; ++i) {
    int tx = 0, ty = 0;
    TileOrigin(i - v.first, tx, ty);
    // The tile is 108 by 103 within a step of 113 by 115, so the gaps of 5 and 12 pixels between
    // tiles hit nothing.
    if (x >= tx && y >= ty && x < tx + 108 && y < ty + 103) {
      if (tileX) *tileX = tx;
      if (tileY) *tileY = ty;
      return entries[static_cast<size_t>(i)];
    }
  }
  return nullptr;
}

bool MyVideosCanPage(int direction) {
  const MyVideosView& v = MyVideos();
  if (direction < 0) return v.first > 0;
  // With 6 tiles a page and the start at 6, 12 entries leave nothing further on, while a 13th
  // opens another page.
  return v.first + MyVideosPerPage() < static_cast<int>(ShownEntries().size());
}

void StepMyVideosPage(int direction) {
  MyVideosView& v = MyVideos();
  if (!MyVideosCanPage(direction)) return;
  const std::vector<FavouriteEntry*> entries = ShownEntries();
  FavouritesState& f = Favs();
  // A current entry of another category (or none) gives way to the page's first one.
  if (std::find(entries.begin(), entries.end(), f.currentEntry) == entries.end())
    f.currentEntry = entries[static_cast<size_t>(v.first)];
  // The page start is not stepped directly. From entry index 7 on the page starting at 6, a move
  // of 6 reaches index 13, and FollowCurrentEntry turns that into a start of 12.
  StepPlaylistEntry(direction * MyVideosPerPage());
  FollowCurrentEntry(v, entries);
  const auto at = std::find(entries.begin(), entries.end(), f.currentEntry);
  v2::TestDumpLine("v1-events.txt", u"playlist " + txt::Str(static_cast<int64_t>(at - entries.begin() + 1)) + u" " +
                                        txt::Str(static_cast<int64_t>(v.first + 1)));
  // The hovered entry stays behind on the page being left. It still belongs to the category, so
  // DrawMyVideosPage would keep it and paint it at the picture's corner.
  v.hover = nullptr;
  DrawMyVideosPage();
}

void DrawMyVideosPage() {
  MyVideosView& v = MyVideos();
  if (!gfx::IsImage(v.image) || !gui::IsGadget(v.list)) return;
  const std::vector<FavouriteEntry*> entries = ShownEntries();
  // Another category starts at its first page.
  if (v.category != Favs().currentCategory) {
    v.category = Favs().currentCategory;
    v.first = 0;
    v.hover = nullptr;
  }
  // Following comes after the reset to 0, so a category holding the current entry opens at that
  // entry's page. The clamp then covers the case where the entry is elsewhere and the category has
  // shrunk.
  FollowCurrentEntry(v, entries);
  v.first = ClampFirst(v.first, static_cast<int>(entries.size()));
  // Compares pointers without reading through them, so an entry removed in the meantime is dropped
  // before it is used.
  if (v.hover && std::find(entries.begin(), entries.end(), v.hover) == entries.end()) v.hover = nullptr;
  // On failure drawn keeps its old value, so a pending change is tried again on the next pass.
  if (!gfx::StartDrawing(gfx::ImageOutput(v.image))) return;
  const int width = gfx::OutputWidth();
  gfx::Box(0, 0, width, gfx::OutputHeight(), PageColour());
  // The list picture lies at (270, 50) of the backdrop; the negative offset paints the very part
  // it covers, and the two join without a seam.
  if (gfx::IsImage(v.backdropImage)) gfx::DrawImage(v.backdropImage, -kListX, -kListY);
  const int end = std::min(static_cast<int>(entries.size()), v.first + MyVideosPerPage());
  int hoverX = 0, hoverY = 0;
  for (int i = v.first; i < end; ++i) {
    FavouriteEntry* e = entries[static_cast<size_t>(i)];
    int x = 0, y = 0;
    TileOrigin(i - v.first, x, y);
    if (e == v.hover) {
      hoverX = x;
      hoverY = y;
      continue;
    }
    DrawListLine(e, x, y, false, 0, 0, width, nullptr);
  }
  // The hovered tile last, so that its long title lies over its neighbours. The clip preview
  // belongs to the result strips; a kept entry shows its picture.
  if (v.hover) DrawListLine(v.hover, hoverX, hoverY, true, 0, 0, width, nullptr);
  gfx::StopDrawing();
  gui::SetGadgetImage(v.list, v.image);
  // What was drawn is noted before the loaders start: the states they set draw the page again.
  v.drawn = Shown(entries);
  static Text lastNote;
  Text note = u"shown " + (v.category ? v.category->name : Text());
  for (int i = v.first; i < end; ++i) note += u" | " + entries[static_cast<size_t>(i)]->title;
  if (note != lastNote) {
    lastNote = note;
    v2::TestDumpLine("v1-events.txt", note);
  }
  for (int i = v.first; i < end; ++i) StartItemLoader(*entries[static_cast<size_t>(i)], true);
}

bool MyVideosPressed(MainWindow& m, int event, int gadget) {
  MyVideosView& v = MyVideos();
  if (!IsPress(event) || m.captured || m.currentMainTab != kTabMyVideos) return false;
  const bool back = gadget == v.back.gadget, more = gadget == v.more.gadget;
  // A zero gadget is turned away first, since arrows not yet built have 0 as their number as well.
  if (!gadget || (!back && !more)) return false;
  // With nothing to page to the picture shows disabled and takes no press.
  if (MyVideosCanPage(back ? -1 : 1)) {
    m.captured = gadget;
    // The held repeat in MyVideosStep counts from here.
    v.heldSince = sys::ElapsedMilliseconds();
    gui::CaptureMouse(m.window);
    ShowPicture(back ? v.back : v.more, PagingPictures(more, true).pressed);
  }
  // Taken even when the arrow is disabled, so the caller does not treat the press as meant for
  // something else.
  return true;
}

bool MyVideosReleased(int pressed, int gadget) {
  MyVideosView& v = MyVideos();
  if (!pressed || (pressed != v.back.gadget && pressed != v.more.gadget)) return false;
  // A release away from the pressed arrow turns no page, which lets the user back out of a press.
  if (pressed == gadget) StepMyVideosPage(pressed == v.more.gadget ? 1 : -1);
  FollowPaging(v.back, false);
  FollowPaging(v.more, true);
  return true;
}

void MyVideosListEvent(int type, int x, int y) {
  Program& p = P();
  MyVideosView& v = MyVideos();
  int tileX = 0, tileY = 0;
  FavouriteEntry* entry = MyVideosEntryAt(x, y, &tileX, &tileY);
  if (!entry) return;
  // 1 for an entry whose source is local; the double click below passes the reverse, 0 for local
  // and 1 for others.
  const int mark = entry->status.load() == kSourceLocal ? 1 : 0;
  if (type == gui::kTypeLeftClick) {
    v.hover = entry;
    // This does nothing while a drag already runs, hence the check that the drag now holds this
    // entry before it is marked as a favourite.
    RecordPendingDrag(entry, v.list, tileX, tileY, x, y);
    // The entry is a favourite: the drag keeps it as such, so that a playlist moves it.
    if (Drag().item == entry) Drag().entry = entry;
  } else if (type == gui::kTypeLeftDoubleClick) {
    HideHoverWindow();
    PlayDoubleClicked(entry, 1 - mark, 0, 1);
    v.hover = nullptr;
  } else if (type == gui::kTypeRightClick) {
    if (Hover().state == 2) HideHoverWindow();
    UpdatePlayerMenuItems(entry);
    ShowItemMenu(entry, -1, p.mainWindow);
    InvalidateAllResultItems();
  }
  // If the draw below returns early, the 0 stays and the next pass tries again.
  v.drawn = 0;
  DrawMyVideosPage();
}

void MyVideosStep() {
  MyVideosView& v = MyVideos();
  const MainWindow& m = Main();
  if (m.currentMainTab != kTabMyVideos || !gui::IsGadget(v.list) || !gui::IsWindow(m.window)) return;
  int gx = 0, gy = 0;
  FavouriteEntry* over = nullptr;
  // While a menu is open, the hover is left alone, so the tile the menu was opened on stays
  // highlighted.
  if (MyVideosOrigin(v.list, gx, gy) && !gui::MenuShown()) {
    const int mx = gui::DesktopMouseX() - gui::WindowX(m.window) - gx;
    const int my = gui::DesktopMouseY() - gui::WindowY(m.window) - gy;
    if (mx >= 0 && my >= 0 && mx < gui::GadgetWidth(v.list) && my < gui::GadgetHeight(v.list))
      over = MyVideosEntryAt(mx, my);
    // Over a gap or outside the list this is null, which ends the highlight.
    v.hover = over;
  }
  // Held down over its picture, an arrow pages on its own after 1.2 seconds, then every 0.4.
  const bool heldBack = m.captured == v.back.gadget, heldMore = m.captured == v.more.gadget;
  if ((heldBack || heldMore) && gui::MouseButtonDown(1) && MouseOver(m.captured)) {
    const int64_t now = sys::ElapsedMilliseconds();
    if (now - v.heldSince >= kHeldStepMs) {
      StepMyVideosPage(heldMore ? 1 : -1);
      // Sets the start back so that 400 ms are left to wait: pressed at 0, the first page turns at
      // 1200, the start becomes 400, and the next turn comes at 1600.
      v.heldSince = now - kHeldStepMs + kHeldRepeatMs;
    }
  }
  // Must come before the hash is compared, as the hash includes the page start. With another
  // category chosen it is left to DrawMyVideosPage, which resets the start first.
  if (v.category == Favs().currentCategory) FollowCurrentEntry(v, ShownEntries());
  if (v.category != Favs().currentCategory || Shown(ShownEntries()) != v.drawn) DrawMyVideosPage();
  // Done last, because paging or a redraw above may have changed which directions are still open.
  FollowPaging(v.back, false);
  FollowPaging(v.more, true);
}

}  // namespace v1

