/*
 * Turns the favourites of one category into the playlist beside a player's video. DrawPlaylist is
 * the main path: WalkPlaylist numbers the entries, fills the tables and returns the rows that fit,
 * then the strip is painted into an image held in PlaylistState and put on the window.
 * RedrawHoveredPlaylistRows later repaints single rows of that image from the same tables, so it
 * needs a DrawPlaylist before it. RefreshPlaylistView renumbers the entries without painting, and
 * StepPlaylistEntry moves the favourites' own current entry rather than a window's.
 */
#include "vidrella1/ui/player/playlist_view.h"

#include <algorithm>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/gui/gui.h"
#include "vidrella1/core/language.h"
#include "vidrella1/ui/player/player_window.h"
#include "vidrella1/ui/results/ui_common.h"
#include "vidrella1/ui/skin/skin_loader.h"

namespace v1 {

namespace {

// Strip-relative places: the rows stand left of the 44-pixel bar at the strip's right edge.
constexpr int kBar = 44;
constexpr int kRowLeft = 4, kTextLeft = 13, kRowTop = 29, kHeaderTop = 5;

gfx::Colour Or(gfx::Colour skin, gfx::Colour plain) { return SkinLoaded() ? skin : plain; }

void DrawSlot(const gfx::SkinImage& slot, int x, int y) {
  if (!gfx::IsImage(slot.image)) return;
  if (slot.has_alpha) gfx::DrawAlphaImage(slot.image, x, y);
  else gfx::DrawImage(slot.image, x, y);
}

// Paints the row whole, background first, so it also wipes an earlier highlight. Drawing must
// already be started, with the font and transparent mode set. `visibleRow` counts from 1: row 1
// lies at y 29, row 3 at 3 * 20 + 29 - 20 = 69.
void DrawRow(const PlaylistState& s, int visibleRow, View text, bool current, bool hovered, int stripWidth) {
  const SkinRecord& k = Skin();
  const int y = visibleRow * kPlaylistRow + kRowTop - kPlaylistRow;
  // Keeps a long title from running into the bar: a strip of 330 leaves 330 - 44 - 4 = 282 pixels.
  gfx::ClipOutput(kRowLeft, y, std::max(1, stripWidth - kBar - kRowLeft), kPlaylistRow);
  gfx::Box(kRowLeft, y, stripWidth - kBar - kRowLeft, kPlaylistRow, Or(k.playerBackground, gfx::Rgb(30, 30, 34)));
  gfx::Colour colour = Or(k.plTextInactive, gfx::Rgb(200, 200, 200));
  if (current) {
    DrawSlot(k.plItemActive, kRowLeft, y);
    if (!gfx::IsImage(k.plItemActive.image)) gfx::Box(kRowLeft, y, stripWidth - kBar - kRowLeft, kPlaylistRow - 2, gfx::Rgb(150, 20, 20));
    colour = Or(k.plTextActive, gfx::Rgb(255, 255, 255));
  } else if (hovered) {
    DrawSlot(k.plItemHover, kRowLeft, y);
    if (!gfx::IsImage(k.plItemHover.image)) gfx::Box(kRowLeft, y, stripWidth - kBar - kRowLeft, kPlaylistRow - 2, gfx::Rgb(70, 70, 75));
    colour = Or(k.plTextOver, gfx::Rgb(255, 255, 255));
  }
  gfx::DrawText(kTextLeft, y + 2, text, colour);
  DrawSlot(k.plItemLine, kRowLeft, y + 18);
  gfx::UnclipOutput();
  (void)s;
}

void DrawStripBackground(int width, int height) {
  const SkinRecord& k = Skin();
  gfx::Box(0, 0, width, height, Or(k.playerBackground, gfx::Rgb(30, 30, 34)));
  const int area = k.plArea.image;
  if (!gfx::IsImage(area)) return;
  // The top 215 rows, the bottom part, and row 215 repeated between them.
  const int ah = gfx::ImageHeight(area), aw = gfx::ImageWidth(area);
  const int top = std::min(215, ah);
  gfx::ClipOutput(0, 0, width, std::min(top, height));
  gfx::DrawImage(area, 0, 0);
  gfx::UnclipOutput();
  // With a picture 600 high and a strip of 500, `bottom` is 184, and drawing at 500 - 600 = -100
  // puts picture rows 416 to 599 at the strip's end. A picture of 215 rows or fewer has no bottom
  // part and no filler, so the plain colour shows below it.
  const int bottom = std::min(184, std::max(0, ah - top));
  if (bottom > 0 && height > top) {
    gfx::ClipOutput(0, height - bottom, width, bottom);
    gfx::DrawImage(area, 0, height - ah);
    gfx::UnclipOutput();
  }
  // Shifting the picture by y - top under a one-pixel clip puts its row 215 on each line y.
  for (int y = top; y < height - bottom && top < ah; ++y) {
    gfx::ClipOutput(0, y, std::min(width, aw), 1);
    gfx::DrawImage(area, 0, y - top);
    gfx::UnclipOutput();
  }
}

}  // namespace

Text PlaylistRowText(const FavouriteEntry& e) {
  Text text = e.title;
  if (!e.text.empty()) text += u" (" + e.text + u")";
  return text;
}

// A height of 400 gives 360 / 20 = 18 rows, 399 gives 17, and anything below 60 gives none.
int VisiblePlaylistRows(int videoHeight) { return std::max(0, (videoHeight - 40) / kPlaylistRow); }

// Slots above `entryCount` keep what an earlier, longer walk put there, so an index must be
// checked against `entryCount` before the tables are read. Without a category the count is 0 and
// the tables stay untouched.
std::vector<PlaylistRow> WalkPlaylist(const FavouritesState& favs, PlaylistState& s, int visibleRows) {
  std::vector<PlaylistRow> rows;
  s.entryCount = 0;
  if (!s.category) return rows;
  int left = visibleRows;
  for (const auto& entry : favs.entries) {
    FavouriteEntry* e = entry.get();
    if (e->category != s.category || e->removed) continue;
    const int index = ++s.entryCount;
    // Either key can match, and the first hit rewrites both, so at most one entry is current. With
    // currentEntry third and currentIndex 5, entry 3 sets the index to 3 and entry 5 no longer
    // matches.
    const bool current = e == s.currentEntry || index == s.currentIndex;
    if (current) {
      s.currentIndex = index;
      s.currentEntry = e;
    }
    // Counting goes on after the rows are used up, since the scroll bar needs the full number.
    if (index >= s.firstVisible && left > 0) {
      rows.push_back({index, PlaylistRowText(*e), current});
      --left;
    }
    // Only the first 10,000 entries are kept; the rows still show and count every one.
    if (index <= kPlaylistSlots) {
      s.entries[static_cast<size_t>(index)] = e;
      s.texts[static_cast<size_t>(index)] = e->pageUrl + u"\t" + e->title + u"\t" + e->text;
    }
  }
  return rows;
}

void DrawPlaylistStrip(PlaylistState& s, int height) {
  if (height <= 0) return;
  if (!gfx::IsImage(s.bar) || gfx::ImageHeight(s.bar) != height) {
    if (s.bar) gfx::FreeImage(s.bar);
    s.bar = gfx::CreateImage(gfx::kAny, kPlaylistBar, height);
  }
  if (!gfx::StartDrawing(gfx::ImageOutput(s.bar))) return;
  const SkinRecord& k = Skin();
  const gfx::SkinImage& face = s.barHovered ? k.plBorderHover : k.plBorderNormal;
  gfx::Box(0, 0, kPlaylistBar, height, Or(k.playerBackground, s.barHovered ? gfx::Rgb(70, 70, 75) : gfx::Rgb(50, 50, 55)));
  if (gfx::IsImage(face.image)) {
    // The top 50 rows, the bottom 310, and 110-row middle pieces between them.
    gfx::ClipOutput(0, 0, kPlaylistBar, std::min(50, height));
    DrawSlot(face, 0, 0);
    gfx::UnclipOutput();
    // At height 500 the pieces start at 50 and 160, the second cut to 500 - 310 - 160 = 30 rows so
    // that it meets the bottom part at 190. The offset y - 50 shows picture rows from 50 on.
    for (int y = 50; y < height - 310; y += 110) {
      gfx::ClipOutput(0, y, kPlaylistBar, std::min(110, height - 310 - y));
      DrawSlot(face, 0, y - 50);
      gfx::UnclipOutput();
    }
    gfx::ClipOutput(0, std::max(0, height - 310), kPlaylistBar, 310);
    DrawSlot(face, 0, height - 470);
    gfx::UnclipOutput();
  }
  gfx::DrawingMode(gfx::kModeTransparent);
  gfx::DrawingFont(UiFonts().turned ? UiFonts().turned : UiFonts().arial9Bold);
  const Text caption = s.width <= 40 ? T("VDL_Show_Playlist") + u" \u25BC" : T("VDL_Hide_Playlist") + u" \u25B2";
  const int w = gfx::TextWidth(caption);
  // The turned text runs upwards from its start, so this centres it: height 400 and width 120
  // start at 260 and end at 140.
  gfx::DrawRotatedText(kPlaylistBar - 27, (height + w) / 2, caption, 90, Or(k.playerTitle, gfx::Rgb(255, 255, 255)));
  gfx::DrawingMode(gfx::kModeDefault);
  gfx::StopDrawing();
}

// The tables and the scroll bar are renewed even when `draw` is 0. A collapsed strip, 39 wide, is
// never painted here.
void DrawPlaylist(PlayerWindow& w, int draw, int reset) {
  if (!gui::IsWindow(w.window)) return;
  PlaylistState& s = PlaylistOf(w);
  if (!s.category) return;
  Favs().currentCategory = s.category;
  // A leftover index could hit another entry before WalkPlaylist reaches currentEntry and take its
  // place; with 0 only the pointer decides.
  if (reset) s.currentIndex = 0;
  const std::vector<PlaylistRow> rows = WalkPlaylist(Favs(), s, VisiblePlaylistRows(w.videoHeight));
  // The scroll bar only when not every row fits.
  const int visible = VisiblePlaylistRows(w.videoHeight);
  if (gui::IsGadget(s.scrollBar)) {
    const bool needed = s.entryCount > visible && s.width > 40;
    gui::SetScrollBarRange(s.scrollBar, 1, std::max(1, s.entryCount), std::max(1, visible));
    gui::DisableGadget(s.scrollBar, !needed);
    gui::HideGadget(s.scrollBar, !needed);
  }
  if (!draw || s.width < 40) return;
  if (!gfx::IsImage(s.image) || gfx::ImageWidth(s.image) != s.width || gfx::ImageHeight(s.image) != w.height) {
    if (s.image) gfx::FreeImage(s.image);
    s.image = gfx::CreateImage(gfx::kAny, s.width, w.height);
  }
  if (!gfx::StartDrawing(gfx::ImageOutput(s.image))) return;
  DrawStripBackground(s.width, w.height);
  gfx::DrawingMode(gfx::kModeTransparent);
  gfx::DrawingFont(UiFonts().arial8);
  const Text header = T("VDL_Playlist") + u" - " + (s.category ? s.category->name : T("VDL_Unnamed"));
  gfx::DrawText(kRowLeft, kHeaderTop, header, Or(Skin().plInfoText, gfx::Rgb(255, 255, 255)));
  int visibleRow = 1;
  for (const PlaylistRow& r : rows)
    DrawRow(s, visibleRow++, r.text, r.current, r.index == s.hoveredRow, s.width);
  gfx::DrawingMode(gfx::kModeDefault);
  gfx::StopDrawing();
  ShowPlaylistImage(w);
}

// Works in three passes: number the entries and find each category's first, fill in missing
// current entries, then renew the tables of the open windows.
void RefreshPlaylistView() {
  FavouritesState& f = Favs();
  struct Count {
    int n = 0;
    FavouriteEntry* first = nullptr;
  };
  std::vector<std::pair<FavouriteCategory*, Count>> counts;
  for (auto& c : f.categories) counts.push_back({c.get(), {}});
  for (auto& e : f.entries) {
    if (e->removed) continue;
    for (auto& [category, count] : counts)
      if (category == e->category) {
        e->orderNumber = ++count.n;
        if (!count.first) count.first = e.get();
      }
    // A local file plays from where it lies.
    if (e->isLocalFile && e->mediaUrl.empty()) e->mediaUrl = e->pageUrl;
  }
  for (auto& [category, count] : counts) {
    // The current category's entry is held in the favourites themselves, the others' in their
    // category. One already chosen is left alone; a category without entries gets null.
    if (category == f.currentCategory) {
      if (!f.currentEntry) f.currentEntry = count.first;
    } else if (!category->currentEntry) {
      category->currentEntry = count.first;
    }
  }
  for (auto& w : P().players) {
    PlaylistState& s = PlaylistOf(*w);
    if (!gui::IsWindow(w->window) || !s.category) continue;
    s.currentIndex = 0;
    DrawPlaylist(*w, 0, 1);
  }
}

// Walks the whole favourites list, skipping removed entries and those of other categories. `it`
// moves only when a step found an entry, so 5 steps with 2 entries left stop on the last one.
void StepPlaylistEntry(int steps) {
  FavouritesState& f = Favs();
  if (!f.currentEntry || f.entries.empty()) return;
  if (steps == 0) {
    UpdatePlaylistPrevNext();
    return;
  }
  auto it = std::find_if(f.entries.begin(), f.entries.end(), [&](auto& e) { return e.get() == f.currentEntry; });
  if (it == f.entries.end()) return;
  FavouriteCategory* category = f.currentEntry->category;
  for (int i = 0; i < std::abs(steps); ++i) {
    auto step = it;
    do {
      if (steps < 0) {
        // Checked before the decrement, since going below begin() is undefined. end() serves as
        // the stop mark for both directions.
        if (step == f.entries.begin()) {
          step = f.entries.end();
          break;
        }
        --step;
      } else {
        ++step;
        if (step == f.entries.end()) break;
      }
    } while ((*step)->category != category || (*step)->removed);
    if (step == f.entries.end()) break;  // past either end: the entry before the step stays
    it = step;
  }
  f.currentEntry = it->get();
  UpdatePlaylistPrevNext();
}

void RedrawHoveredPlaylistRows(PlayerWindow& w, int row) {
  PlaylistState& s = PlaylistOf(w);
  if (!gui::IsWindow(w.window) || !gfx::IsImage(s.image) || row == s.hoveredRow) return;
  const int old = s.hoveredRow;
  // Stored before drawing starts, so a later DrawPlaylist lights the right row even if this
  // repaint cannot begin.
  s.hoveredRow = row;
  if (!gfx::StartDrawing(gfx::ImageOutput(s.image))) return;
  gfx::DrawingMode(gfx::kModeTransparent);
  gfx::DrawingFont(UiFonts().arial8);
  const int visible = VisiblePlaylistRows(w.videoHeight);
  for (int index : {old, row}) {
    // Rows past the kept 10,000 have no text to redraw from.
    if (index <= 0 || index > kPlaylistSlots || index > s.entryCount) continue;
    // With firstVisible 11, entry 13 is screen row 3; entries scrolled out of view fall outside 1
    // to `visible`.
    const int visibleRow = index - s.firstVisible + 1;
    if (visibleRow < 1 || visibleRow > visible) continue;
    // From the entry itself: a title holding a TAB would split the TAB-separated record.
    const FavouriteEntry* e = s.entries[static_cast<size_t>(index)];
    if (!e) continue;
    DrawRow(s, visibleRow, PlaylistRowText(*e), index == s.currentIndex, index == row, s.width);
  }
  gfx::DrawingMode(gfx::kModeDefault);
  gfx::StopDrawing();
  ShowPlaylistImage(w);
}

}  // namespace v1
