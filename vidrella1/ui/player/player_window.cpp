#include "vidrella1/ui/player/player_window.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/gui/gui.h"
#include "platform/sys/sys.h"
#include "vidrella1/core/adverts.h"
#include "vidrella1/core/favourites.h"
#include "vidrella1/core/flash_host.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/play_requests.h"
#include "vidrella1/ui/dialogs/login_dialog.h"
#include "vidrella1/ui/menus/menu_commands.h"
#include "vidrella1/ui/myvideos/entry_drag.h"
#include "vidrella1/ui/results/ui_common.h"
#include "vidrella1/ui/skin/skin_change.h"
#include "vidrella1/ui/skin/skin_loader.h"
#include "vidrella1/ui/skin/skin_tabs.h"
#include "vidrella1/ui/window/command_buttons.h"
#include "vidrella1/ui/window/window_chrome.h"
#include "vidrella2/core/process_state.h"

namespace v1 {

namespace {

constexpr uint32_t kFrameColour = gfx::Rgb(40, 40, 46);
// The keys of the played clip, as the window's shortcut items (clear of the menus' items).
constexpr int kKeyPause = 1050, kKeyBack = 1051, kKeyForward = 1052, kKeyLouder = 1053, kKeyQuieter = 1054;
constexpr float kSeekStep = 10;
constexpr int kVolumeStep = 10;

// What the window keeps besides its record: the size to go back to from the maximised state.
struct PlayerExtra {
  int restoredX = 0, restoredY = 0, restoredWidth = 0, restoredHeight = 0;
  int caption = 0;
  int background = 0;
  PlaylistState playlist;
  int stripGadget = 0;
  int barGadget = 0;
  int infoBar = 0, infoText = 0, infoSeconds = -1;
  int controls[3] = {0, 0, 0};  // back, middle, forward
  int bottom[3] = {0, 0, 0};    // favourites, download, copy address (0 when absent)
  int openPage = 0, login = 0;  // shown with the notice of a video behind a log-in
  int icon = 0;
  // What the user asked of the playing clip: paused, the volume, the position sought last.
  bool paused = false;
  int volume = 100;
  float position = 0;
};
std::unordered_map<const PlayerWindow*, PlayerExtra>& Extras() {
  static std::unordered_map<const PlayerWindow*, PlayerExtra> m;
  return m;
}

void PlaceBottomButtons(PlayerWindow& w);

void Layout(PlayerWindow& w) {
  const int playlist = Extras()[&w].playlist.width;
  w.videoWidth = w.width - playlist;
  w.videoHeight = playlist ? w.height - 40 : w.height;
  w.innerWidth = w.videoWidth - 48;
  w.innerHeight = w.videoHeight - 76;
}

void PlaceGadgets(PlayerWindow& w) {
  gui::ResizeGadget(w.closeButton, w.videoWidth - 26, 5, 18, 18);
  gui::ResizeGadget(w.maximizeButton, w.videoWidth - 49, 5, 18, 18);
  gui::ResizeGadget(w.minimizeButton, w.videoWidth - 72, 5, 18, 18);
  gui::ResizeGadget(Extras()[&w].caption, 33, 9, std::max(1, w.videoWidth - 110), 18);
  gui::ResizeGadget(w.hostGadget, 24, 34, std::max(1, w.innerWidth), std::max(1, w.innerHeight));
  gui::ResizeGadget(w.label, 40, static_cast<int>(std::lround(w.videoHeight * 0.5 - 10)), std::max(1, w.videoWidth - 80), 100);
  PlaceBottomButtons(w);
  PlayerExtra& e = Extras()[&w];
  if (!e.playlist.category) return;
  // The rows stand between the video and the bar; folded, only the bar shows.
  const int rows = std::max(1, w.width - kPlaylistBar - w.videoWidth);
  gui::ResizeGadget(e.stripGadget, w.videoWidth, 0, rows, w.height);
  gui::HideGadget(e.stripGadget, e.playlist.width <= 40);
  gui::ResizeGadget(e.barGadget, w.width - kPlaylistBar, 0, kPlaylistBar, w.height);
  DrawPlaylistStrip(e.playlist, w.height);
  gui::SetGadgetImage(e.barGadget, e.playlist.bar);
  for (int i = 0; i < 3; ++i)
    gui::ResizeGadget(e.controls[i], w.videoWidth / 2 - 60 + 45 * i, w.videoHeight - 34, 30, 30);
  // The scroll bar stands in the strip only while it is expanded.
  if (e.playlist.width > 40) gui::ResizeGadget(e.playlist.scrollBar, w.width - 55, 25, 16, w.height - 27);
  else gui::ResizeGadget(e.playlist.scrollBar, w.width + 265, 25, 16, w.height - 27);
  DrawPlaylist(w, 1, 0);
}

// The bottom buttons stand in slots from the left in the order favourites, download, copy.
constexpr int kBottomSlots[3] = {23, 152, 281};

void PlaceBottomButtons(PlayerWindow& w) {
  PlayerExtra& e = Extras()[&w];
  int slot = 0;
  for (int g : e.bottom)
    if (g) gui::ResizeGadget(g, kBottomSlots[slot++], w.height - 30, 120, 21);
  // The portal's page and the log-in stand side by side under the notice.
  const int y = static_cast<int>(std::lround(w.videoHeight * 0.5 - 10)) + 70;
  if (e.openPage) gui::ResizeGadget(e.openPage, w.videoWidth / 2 - 185, y, 180, 20);
  if (e.login) gui::ResizeGadget(e.login, w.videoWidth / 2 + 5, y, 180, 20);
}

// The portal's name in the notice texts.
Text LockedSide(const PlayerWindow& w) {
  return w.job && w.job->portal ? PortalTitle(w.job->portal->host.displayName) : Text();
}

void RemoveLockedNotice(PlayerWindow& w) {
  PlayerExtra& e = Extras()[&w];
  for (int* g : {&e.openPage, &e.login}) {
    if (*g && gui::IsGadget(*g)) gui::FreeGadget(*g);
    *g = 0;
  }
}

// The log-in asked for by the notice: a confirmed account asks for the video again.
void LoginPressed(PlayerWindow& w) {
  PlayJob* job = w.job;
  if (!job || SkinLoginDialog(job->address, w.window) != 1) return;
  RemoveLockedNotice(w);
  ClosePlayerInfoBar(w);
  job->downloadRequested = 1;
  job->state = 2;
  job->failed = 0;
  if (job->title == job->address) job->title.clear();
  StartResolver(*job);
  SetPlayerLabel(w, u"");
}

// Faces of the skin: active (pressed), inactive, hover; a flat caption without them.
PictureSet BottomButtonPictures(int button) {
  const size_t i = size_t(button);
  const SkinRecord& s = Skin();
  PictureSet pictures{s.playerButtons[1][i], s.playerButtons[2][i], s.playerButtons[0][i], s.playerButtons[1][i]};
  if (gfx::IsImage(pictures.normal)) return pictures;
  static int plain[3] = {0, 0, 0};
  if (!gfx::IsImage(plain[i])) {
    static const char* const keys[3] = {"VDL_Favorites", "VDL_Download", "VDL_Copy_URL"};
    plain[i] = ButtonImage(T(keys[i]), 120, 21);
  }
  return PictureSet{plain[i], plain[i], plain[i], plain[i]};
}

// A bottom button let go over: the window's clip becomes the menus' target.
void BottomButtonCommand(int window, int button) {
  PlayerWindow* w = FindPlayerWindow(window);
  if (!w || !w->job || !w->job->source) return;
  MenuState& m = Menus();
  m.target = w->job->source;
  m.player = window;
  if (button == 0) gui::DisplayPopupMenu(kMenuPlayerFavourites, window);
  else HandleMenuCommand(button == 1 ? kIdDownload : kIdCopyUrl);
}

void DrawPart(int image, int x, int y, int width, int height) {
  if (gfx::IsImage(image) && width > 0 && height > 0) gfx::DrawImage(image, x, y, width, height);
}

FavouriteCategory* CategoryOfJob(const PlayJob& job) {
  if (job.playlist < 0) return nullptr;
  int i = 0;
  for (auto& c : Favs().categories)
    if (i++ == job.playlist) return c.get();
  return nullptr;
}

FavouriteEntry* EntryOfJob(const PlayJob& job) {
  for (auto& e : Favs().entries)
    if (static_cast<ResultItem*>(e.get()) == job.source) return e.get();
  return nullptr;
}

int ControlPicture(int control, bool active) {
  const SkinRecord& k = Skin();
  const gfx::SkinImage* slots[3][2] = {{&k.plBackInactive, &k.plBackActive},
                                       {&k.plStopInactive, &k.plStopActive},
                                       {&k.plNextInactive, &k.plNextActive}};
  const int skin = slots[control][active ? 1 : 0]->image;
  if (gfx::IsImage(skin)) return skin;
  static int plain[3][2] = {};
  if (!plain[control][active ? 1 : 0]) {
    static const char16_t* const marks[3] = {u"<", u"\u25A0", u">"};
    plain[control][active ? 1 : 0] = ButtonImage(marks[control], 30, 30);
  }
  return plain[control][active ? 1 : 0];
}

void BuildPlaylistGadgets(PlayerWindow& w) {
  PlayerExtra& e = Extras()[&w];
  PlaylistState& s = e.playlist;
  gui::UseGadgetList(w.window);
  s.scrollBar = gui::ScrollBarGadget(gui::kAny, w.width + 265, 25, 16, std::max(1, w.height - 27), 1, 1,
                                     std::max(1, VisiblePlaylistRows(w.videoHeight)), gui::kScrollBarVertical);
  e.stripGadget = gui::ImageGadget(gui::kAny, w.videoWidth, 0, std::max(1, w.width - kPlaylistBar - w.videoWidth), w.height, 0);
  gui::HideGadget(e.stripGadget, s.width <= 40);
  DrawPlaylistStrip(s, w.height);
  e.barGadget = gui::ImageGadget(gui::kAny, w.width - kPlaylistBar, 0, kPlaylistBar, w.height, s.bar);
  for (int i = 0; i < 3; ++i)
    e.controls[i] = gui::ImageGadget(gui::kAny, w.videoWidth / 2 - 60 + 45 * i, w.videoHeight - 34, 30, 30,
                                     ControlPicture(i, false));
  gui::CloseGadgetList();
  // The controls light up under the mouse; a press acts at once (the window's own events).
  for (int i = 0; i < 3; ++i) {
    TrackPictureButton(e.controls[i], [i] {
      return PictureSet{ControlPicture(i, false), ControlPicture(i, true), ControlPicture(i, true), ControlPicture(i, false)};
    }, nullptr);
    TrackControlPlace(e.controls[i], ControlPlace{w.window, {}});
  }
  DrawPlaylist(w, 1, 1);
}

// The bar opens or folds the playlist; a press on a row marks it.
void BarPressed(PlayerWindow& w) {
  PlaylistState& s = Extras()[&w].playlist;
  s.width = s.width > 40 ? kCollapsedPlaylist : kExpandedPlaylist;
  LayoutPlayerWindow(w, w.x, w.y, w.width, w.height);
}

void StripPressed(PlayerWindow& w, int y) {
  PlaylistState& s = Extras()[&w].playlist;
  const int row = (y - 29) / kPlaylistRow + 1;
  if (y < 29 || row < 1 || row > VisiblePlaylistRows(w.videoHeight)) return;
  const int index = s.firstVisible + row - 1;
  RedrawHoveredPlaylistRows(w, index);
  // The pressed row's entry may be dragged to another row or onto a category.
  if (index >= 1 && index <= std::min(s.entryCount, kPlaylistSlots))
    if (FavouriteEntry* e = s.entries[size_t(index)]) RecordPendingEntryDrag(e, w.window);
}

// The skin's title pictures (active, inactive, over) as a picture set; a flat stand-in with
// the symbol when the skin has none.
PictureSet TitlePictures(const std::array<int, 3>& skin, View symbol) {
  if (gfx::IsImage(skin[1]))
    return PictureSet{skin[1], gfx::IsImage(skin[2]) ? skin[2] : skin[1], gfx::IsImage(skin[0]) ? skin[0] : skin[1], skin[1]};
  const int plain = ButtonImage(symbol, 18, 18);
  return PictureSet{plain, plain, plain, plain};
}

// The title buttons show hover and pressed pictures and act when let go over them, as every
// skinned button does; the maximise button shows the restore picture while maximised.
void TrackTitleButtons(PlayerWindow& w) {
  const int window = w.window;
  auto find = [window] { return FindPlayerWindow(window); };
  TrackPictureButton(w.closeButton, [] { return TitlePictures(Skin().closeButton, u"x"); }, [find] {
    if (PlayerWindow* p = find()) p->closeRequested = 1;
  });
  TrackPictureButton(w.minimizeButton, [] { return TitlePictures(Skin().minimizeButton, u"_"); }, [find] {
    if (PlayerWindow* p = find()) gui::MinimizeWindow(p->window);
  });
  TrackPictureButton(
      w.maximizeButton,
      [find] {
        const PlayerWindow* p = find();
        return p && p->maximized ? TitlePictures(Skin().restoreButton, u"-") : TitlePictures(Skin().maximizeButton, u"+");
      },
      [find] {
        PlayerWindow* p = find();
        if (!p) return;
        if (p->maximized) UpdatePlayerWindow(*p);
        else TogglePlayerWindowMaximized(*p);
        TrackTitleButtons(*p);
      });
  for (int g : {w.closeButton, w.minimizeButton, w.maximizeButton}) TrackControlPlace(g, ControlPlace{w.window, {}});
}

// Where the clip plays now, as the player reports it; `fallback` when no report comes in time.
float ReportedPosition(PlayerHostRecord& r, float fallback) {
  r.statusFlag = 3;
  for (int i = 0; i < 100 && r.statusFlag.load() != 2; ++i) sys::Delay(5);
  if (r.statusFlag.load() != 2) return fallback;
  const float at = r.position.load();
  r.statusFlag = 3;
  return at;
}

void PlayerKey(PlayerWindow& w, int key) {
  PlayerExtra& e = Extras()[&w];
  PlayerHostRecord* r = PlayerRecordOf(w);
  if (!r) return;
  if (key == kKeyPause) {
    e.paused = !e.paused;
    r->playStateRequest = e.paused ? 0 : 1;
    r->playRequestSend = 1;
    PlayerRing(*r);
    v2::TestDumpLine("v1-events.txt", e.paused ? u"player pause" : u"player play");
  } else if (key == kKeyBack || key == kKeyForward) {
    const float from = ReportedPosition(*r, e.position);
    e.position = std::max(0.0f, from + (key == kKeyBack ? -kSeekStep : kSeekStep));
    r->seekPosition = e.position;
    r->seekRequest = 1;
    PlayerRing(*r);
    v2::TestDumpLine("v1-events.txt", u"player seek " + txt::Str(static_cast<int64_t>(std::lround(from))) + u" " +
                                          txt::Str(static_cast<int64_t>(std::lround(e.position))));
  } else {
    e.volume = std::clamp(e.volume + (key == kKeyLouder ? kVolumeStep : -kVolumeStep), 0, 100);
    r->volume = e.volume;
    r->volumeRequest = 1;
    PlayerRing(*r);
    v2::TestDumpLine("v1-events.txt", u"player volume " + txt::Str(static_cast<int64_t>(e.volume)));
  }
}

void ControlPressed(PlayerWindow& w, int control) {
  PlaylistState& s = Extras()[&w].playlist;
  if (control == 0 || control == 2) {
    s.currentIndex = StepPlaylistIndex(s.currentIndex, s.entryCount, control == 0 ? -1 : 1);
    s.currentEntry = s.currentIndex >= 1 && s.currentIndex <= kPlaylistSlots ? s.entries[static_cast<size_t>(s.currentIndex)] : nullptr;
  } else {
    w.noAutoStart = 1;
  }
  DrawPlaylist(w, 1, 0);
}

// Every open player takes the new skin at its current size: frame, title icon, playlist strip
// and bar (the title buttons and controls follow the picture buttons' own step).
void ReskinPlayerWindows() {
  for (auto& w : P().players) {
    if (!gui::IsWindow(w->window)) continue;
    PlayerExtra& e = Extras()[w.get()];
    ComposePlayerBackground(*w, w->width, w->height, 1, 1);
    if (gui::IsGadget(e.icon)) gui::SetGadgetImage(e.icon, SkinLoaded() ? Skin().playerTitleIcon : 0);
    if (e.playlist.category) {
      DrawPlaylistStrip(e.playlist, w->height);
      if (gui::IsGadget(e.barGadget)) gui::SetGadgetImage(e.barGadget, e.playlist.bar);
    }
    gui::RedrawWindow(w->window);
  }
}

}  // namespace

PlayerWindow* CreatePlayerWindow(int width, int height, View title, PlayJob& job) {
  Program& p = P();
  static bool reskinned = false;
  if (!reskinned) {
    reskinned = true;
    AddReskinStep(ReskinPlayerWindows);
  }
  auto rec = std::make_unique<PlayerWindow>();
  PlayerWindow& w = *rec;
  w.window = gui::OpenWindow(gui::kAny, 0, 0, width, height, title, gui::kWindowBorderless);
  if (!w.window) return nullptr;
  w.width = width;
  w.height = height;
  w.title = Text(title);
  w.job = &job;
  Layout(w);
  gui::SetWindowColor(w.window, kFrameColour);
  gui::SetWindowShapeRoundRect(w.window, 12, 12);
  gui::EnableWindowDrop(w.window, true, true);
  gui::UseGadgetList(w.window);
  w.closeButton = gui::ImageGadget(gui::kAny, w.videoWidth - 26, 5, 18, 18, 0);
  w.maximizeButton = gui::ImageGadget(gui::kAny, w.videoWidth - 49, 5, 18, 18, 0);
  w.minimizeButton = gui::ImageGadget(gui::kAny, w.videoWidth - 72, 5, 18, 18, 0);
  Extras()[&w].icon = gui::ImageGadget(gui::kAny, 7, 7, 22, 22, SkinLoaded() ? Skin().playerTitleIcon : 0);
  const int caption = gui::TextGadget(gui::kAny, 33, 9, w.videoWidth - 110, 18, title);
  Extras()[&w].caption = caption;
  if (FavouriteCategory* category = CategoryOfJob(job)) {
    PlaylistState& s = Extras()[&w].playlist;
    s.category = category;
    s.currentEntry = EntryOfJob(job);
    s.width = kCollapsedPlaylist;
    RefreshPlaylistView();
    Layout(w);
  }
  Extras()[&w].restoredWidth = width;
  Extras()[&w].restoredHeight = height;
  gui::SetGadgetColor(caption, gfx::Rgb(255, 255, 255));
  w.hostGadget = gui::ContainerGadget(gui::kAny, 24, 34, w.innerWidth, w.innerHeight, gui::kContainerNative);
  gui::CloseGadgetList();
  w.label = gui::TextGadget(gui::kAny, 40, static_cast<int>(std::lround(w.videoHeight * 0.5 - 10)), w.videoWidth - 80, 100, u"",
                            gui::kTextCenter);
  gui::SetGadgetColor(w.label, gfx::Rgb(220, 220, 220));
  TrackTitleButtons(w);
  // The played clip answers the keys: Space pauses and plays on, the arrows seek and set the
  // volume.
  gui::AddKeyboardShortcut(w.window, ' ', 0, kKeyPause);
  gui::AddKeyboardShortcut(w.window, 0xff51, 0, kKeyBack);      // Left
  gui::AddKeyboardShortcut(w.window, 0xff53, 0, kKeyForward);   // Right
  gui::AddKeyboardShortcut(w.window, 0xff52, 0, kKeyLouder);    // Up
  gui::AddKeyboardShortcut(w.window, 0xff54, 0, kKeyQuieter);   // Down
  gui::StickyWindow(w.window, p.settings.playersOnTop != 0);
  gui::HideWindow(w.window, false);
  // A new player comes in front with the keyboard, over the main window it was asked from.
  gui::SetActiveWindow(w.window);
  if (Extras()[&w].playlist.category) BuildPlaylistGadgets(w);
  // A clip from the web can be kept, downloaded and passed on; a local file cannot.
  const bool web = job.source && job.source->status.load() != -3;
  RebuildPlayerButtons(w, web && job.buttons[0], web && job.buttons[1], web && job.buttons[2]);
  ComposePlayerBackground(w, width, height, 0, 0);
  w.hostXid = gui::GadgetID(w.hostGadget);
  PlayerWindow* raw = rec.get();
  p.players.push_back(std::move(rec));
  raw->flashCreated = SendFlashCommand(1, raw) == -2 ? -2 : 1;
  if (raw->flashCreated == -2) p.flashFailed = 1;
  UpdatePlayerMenuItems(job.source);
  return raw;
}

void RebuildPlayerButtons(PlayerWindow& w, bool favourite, bool download, bool copy) {
  PlayerExtra& e = Extras()[&w];
  for (int& g : e.bottom) {
    if (g) {
      ForgetControl(g);
      if (gui::IsGadget(g)) gui::FreeGadget(g);
    }
    g = 0;
  }
  const bool wanted[3] = {favourite, download, copy};
  gui::UseGadgetList(w.window);
  for (int b = 0; b < 3; ++b) {
    if (!wanted[b]) continue;
    e.bottom[b] = gui::ImageGadget(gui::kAny, 0, 0, 120, 21, 0);
    TrackPictureButton(e.bottom[b], [b] { return BottomButtonPictures(b); },
                       [window = w.window, b] { BottomButtonCommand(window, b); });
    TrackControlPlace(e.bottom[b], ControlPlace{w.window, {}});
  }
  gui::CloseGadgetList();
  PlaceBottomButtons(w);
}

void UpdateHoveredPlaylistRows(int x, int y) {
  bool taken = false;
  for (auto& w : P().players) {
    if (!gui::IsWindow(w->window)) continue;
    int row = 0;
    bool under = false;
    // Only the topmost window under the pointer shows a hovered row; a row past the last
    // entry (where a drop would append) has nothing to light up.
    if (!taken && gui::WindowVisible(w->window)) {
      const int wx = gui::WindowX(w->window), wy = gui::WindowY(w->window);
      if (x >= wx && y >= wy && x < wx + gui::WindowWidth(w->window) && y < wy + gui::WindowHeight(w->window)) {
        taken = true;
        under = true;
        row = PlaylistDropRow(*w, x - wx, y - wy);
        if (row > PlaylistOf(*w).entryCount) row = 0;
      }
    }
    // The bar shows its hover picture while the mouse is over it.
    PlayerExtra& e = Extras()[w.get()];
    const bool overBar =
        e.playlist.category && under && row == 0 && x >= gui::WindowX(w->window) + w->width - kPlaylistBar;
    if (e.playlist.category && overBar != (e.playlist.barHovered != 0)) {
      e.playlist.barHovered = overBar ? 1 : 0;
      DrawPlaylistStrip(e.playlist, w->height);
      if (gui::IsGadget(e.barGadget)) gui::SetGadgetImage(e.barGadget, e.playlist.bar);
    }
    if (row != PlaylistOf(*w).hoveredRow) RedrawHoveredPlaylistRows(*w, row);
  }
}

int PlaylistDropRow(const PlayerWindow& w, int x, int y) {
  auto it = Extras().find(&w);
  if (it == Extras().end() || !it->second.playlist.category || it->second.playlist.width <= 40) return 0;
  const PlaylistState& s = it->second.playlist;
  // The rows: 274 wide from 330 left of the right edge, from 29 down to 3 above the bottom.
  const int left = w.width - 330, top = 29;
  if (x < left || x >= left + 274 || y < top || y >= top + w.height - 32) return 0;
  return std::min(s.firstVisible + (y - top) / kPlaylistRow, s.entryCount + 1);
}

namespace {

// The entry a new one goes after so that it stands at `row` of the window's category; null
// when it goes first.
FavouriteEntry* EntryBeforeRow(const PlaylistState& s, int row) {
  FavouriteEntry* before = row >= 1 && row <= s.entryCount ? s.entries[size_t(row)] : nullptr;
  FavouriteEntry* after = nullptr;
  if (before) {
    for (auto& e : Favs().entries) {
      if (e.get() == before) break;
      after = e.get();
    }
  } else if (s.entryCount >= 1) {
    after = s.entries[size_t(std::min(s.entryCount, kPlaylistSlots))];
  }
  return after;
}

}  // namespace

void InsertIntoPlaylist(PlayerWindow& w, int row, View path) {
  PlaylistState& s = Extras()[&w].playlist;
  if (!s.category) return;
  FavouritesState& f = Favs();
  // The new entry goes after the one before the row in the favourites' order, which puts it
  // at that row of its category; the current entry stays what it was.
  FavouriteEntry* after = EntryBeforeRow(s, row);
  FavouriteEntry* const current = f.currentEntry;
  f.currentEntry = after;
  AddLocalFileEntry(path, u"", s.category, after ? 0 : 1);
  f.currentEntry = current;
  DrawPlaylist(w, 1, 0);
}

FavouriteEntry* InsertItemIntoPlaylist(PlayerWindow& w, int row, ResultItem& item) {
  PlaylistState& s = Extras()[&w].playlist;
  if (!s.category) return nullptr;
  FavouritesState& f = Favs();
  FavouriteEntry* after = EntryBeforeRow(s, row);
  FavouriteEntry* added = CopyItemToCategory(s.category, item);
  if (!added) return nullptr;
  // The copy comes first in the favourites' order; it moves behind the entry before its row.
  auto it = f.entries.begin();
  auto at = f.entries.end();
  for (auto e = f.entries.begin(); e != f.entries.end(); ++e) {
    if (e->get() == added) it = e;
    if (e->get() == after) at = e;
  }
  if (at != f.entries.end()) f.entries.splice(std::next(at), f.entries, it);
  PlaylistChanged();
  DrawPlaylist(w, 1, 0);
  return added;
}

bool MoveWithinPlaylist(PlayerWindow& w, int row, FavouriteEntry& entry) {
  PlaylistState& s = Extras()[&w].playlist;
  if (!s.category || entry.category != s.category || row < 1) return false;
  FavouritesState& f = Favs();
  FavouriteEntry* after = EntryBeforeRow(s, row);
  if (after == &entry || (row <= s.entryCount && s.entries[size_t(row)] == &entry)) return false;
  auto it = f.entries.end(), at = f.entries.end();
  for (auto e = f.entries.begin(); e != f.entries.end(); ++e) {
    if (e->get() == &entry) it = e;
    if (e->get() == after) at = e;
  }
  if (it == f.entries.end()) return false;
  f.entries.splice(at == f.entries.end() ? f.entries.begin() : std::next(at), f.entries, it);
  PlaylistChanged();
  DrawPlaylist(w, 1, 0);
  return true;
}

void ShowLockedNotice(PlayerWindow& w) {
  PlayerExtra& e = Extras()[&w];
  const Text side = LockedSide(w);
  SetPlayerLabel(w, txt::ReplaceString(T("VDL_Video_is_locked"), u"<side>", side));
  RemoveLockedNotice(w);
  gui::UseGadgetList(w.window);
  e.openPage = gui::ImageGadget(gui::kAny, 0, 0, 180, 20,
                                ButtonImage(txt::ReplaceString(T("VDL_Goto_Video"), u"<side>", side), 180, 20));
  e.login = gui::ImageGadget(gui::kAny, 0, 0, 180, 20, ButtonImage(T("VDL_Login"), 180, 20));
  gui::CloseGadgetList();
  PlaceBottomButtons(w);
}

bool LockedNoticeShown(const PlayerWindow& w, int* openPage, int* login) {
  auto it = Extras().find(&w);
  if (it == Extras().end() || !it->second.login) return false;
  if (openPage) *openPage = it->second.openPage;
  if (login) *login = it->second.login;
  return true;
}

int PlayerBottomButton(const PlayerWindow& w, int button) {
  auto it = Extras().find(&w);
  return it == Extras().end() || button < 0 || button > 2 ? 0 : it->second.bottom[button];
}

PlayerWindow* FindPlayerWindow(int window) {
  for (auto& w : P().players)
    if (w->window == window) return w.get();
  return nullptr;
}

void SetPlayerLabel(PlayerWindow& w, View text) {
  if (gui::IsGadget(w.label)) gui::SetGadgetText(w.label, text);
  // The video's container has a window of its own, which covers whatever the player window
  // draws beneath it: a message (and the buttons of a locked video) shows only without it.
  if (gui::IsGadget(w.hostGadget)) gui::HideGadget(w.hostGadget, !text.empty());
}

void ClosePlayerWindow(PlayerWindow* w) {
  Program& p = P();
  if (!w) return;
  gui::HideWindow(w->window, true);
  if (w->slot) SendFlashCommand(4, w);
  for (int g : Extras()[w].bottom)
    if (g) ForgetControl(g);
  for (int g : Extras()[w].controls)
    if (g) ForgetControl(g);
  for (int g : {w->closeButton, w->minimizeButton, w->maximizeButton}) ForgetControl(g);
  gui::CloseWindow(w->window);
  if (w->job) w->job->playerWindow = -1;
  ClosePlayerInfoBar(*w);
  if (Extras()[w].playlist.image) gfx::FreeImage(Extras()[w].playlist.image);
  if (Extras()[w].playlist.bar) gfx::FreeImage(Extras()[w].playlist.bar);
  if (Extras()[w].background) gfx::FreeImage(Extras()[w].background);
  Extras().erase(w);
  ResultItem* source = w->job ? w->job->source : nullptr;
  p.players.remove_if([&](auto& r) { return r.get() == w; });
  UpdatePlayerMenuItems(source);
  // What the window and its clip's threads freed lies spread over the allocator's per-thread
  // arenas, which keep it resident for reuse; without this a long session grows with every
  // window opened, though nothing of it is still in use.
  malloc_trim(0);
}

void ClosePlayerWindowsOnRequest() {
  Program& p = P();
  std::vector<PlayerWindow*> closing;
  for (auto& w : p.players)
    if (w->closeRequested.load() || !gui::IsWindow(w->window)) closing.push_back(w.get());
  for (PlayerWindow* w : closing) ClosePlayerWindow(w);
}

int PlayerFixedWidth(const PlayerWindow& w) {
  auto it = Extras().find(&w);
  return it == Extras().end() ? 0 : it->second.playlist.width;
}

PlaylistState& PlaylistOf(const PlayerWindow& w) { return Extras()[&w].playlist; }

Text PlayerInfoText(View title, int seconds) {
  Text text(title);
  if (seconds >= 1) text += u"  -  " + txt::ReplaceString(T("VDL_Advertising_Text"), u"<time>", txt::Str(seconds));
  return text;
}

namespace {

// The info bar's place over the bottom of the video, 30 high, for the player window where it
// stands now: with a playlist the video ends 40 higher and the bar with it, clear of the three
// controls under it.
gui::Rect InfoBarPlace(const PlayerWindow& w, const PlayerExtra& e) {
  const bool playlist = e.playlist.category != nullptr;
  const bool live = gui::IsWindow(w.window);
  const int x = live ? gui::WindowX(w.window) : w.x, y = live ? gui::WindowY(w.window) : w.y;
  const int width = live ? gui::WindowWidth(w.window) : w.width, height = live ? gui::WindowHeight(w.window) : w.height;
  return {x + 24, y + height - 69 - (playlist ? 40 : 0), std::max(1, width - 48 - (playlist ? e.playlist.width : 0)), 30};
}

}  // namespace

int ShowPlayerInfoBar(PlayerWindow& w, int seconds) {
  PlayerExtra& e = Extras()[&w];
  ClosePlayerInfoBar(w);
  const gui::Rect r = InfoBarPlace(w, e);
  const int width = r.width, height = r.height;
  e.infoBar = gui::OpenWindow(gui::kAny, r.x, r.y, width, height, u"",
                              gui::kWindowBorderless | gui::kWindowNoTaskbar | gui::kWindowTopmost | gui::kWindowInvisible);
  if (!e.infoBar) return 0;
  gui::SetWindowColor(e.infoBar, gfx::Rgb(255, 255, 255));
  gui::UseGadgetList(e.infoBar);
  e.infoText = gui::TextGadget(gui::kAny, 0, 4, width, height - 4, PlayerInfoText(w.title, seconds));
  e.infoSeconds = seconds;
  gui::SetGadgetColor(e.infoText, gfx::Rgb(130, 120, 20), gfx::Rgb(255, 255, 255));
  gui::SetGadgetFont(e.infoText, u"Arial", 9);
  gui::CloseGadgetList();
  gui::HideWindow(e.infoBar, false);
  // Bound to its player: a window manager keeps it in front of the player wherever that goes.
  gui::KeepWindowAbove(e.infoBar, w.window);
  v2::TestDumpLine("v1-player.txt", u"info " + PlayerInfoText(w.title, seconds));
  return e.infoBar;
}

bool SetPlayerInfoSeconds(PlayerWindow& w, int seconds) {
  auto it = Extras().find(&w);
  if (it == Extras().end() || !it->second.infoBar || !gui::IsWindow(it->second.infoBar)) return false;
  PlayerExtra& e = it->second;
  if (e.infoSeconds == seconds) return true;
  e.infoSeconds = seconds;
  if (gui::IsGadget(e.infoText)) gui::SetGadgetText(e.infoText, PlayerInfoText(w.title, seconds));
  v2::TestDumpLine("v1-player.txt", u"info " + PlayerInfoText(w.title, seconds));
  return true;
}

void FollowPlayerInfoBar(PlayerWindow& w, bool toFront) {
  auto it = Extras().find(&w);
  if (it == Extras().end() || !it->second.infoBar || !gui::IsWindow(it->second.infoBar)) return;
  PlayerExtra& e = it->second;
  // The bar is a window of its own over the player's: it goes where the player goes, and away
  // while the player is out of sight.
  const bool seen = gui::IsWindow(w.window) && gui::WindowVisible(w.window) && !gui::WindowMinimized(w.window);
  if (!seen) {
    if (gui::WindowVisible(e.infoBar)) gui::HideWindow(e.infoBar, true);
    return;
  }
  const gui::Rect r = InfoBarPlace(w, e);
  if (gui::WindowX(e.infoBar) != r.x || gui::WindowY(e.infoBar) != r.y || gui::WindowWidth(e.infoBar) != r.width) {
    gui::ResizeWindow(e.infoBar, r.x, r.y, r.width, r.height);
    if (gui::IsGadget(e.infoText)) gui::ResizeGadget(e.infoText, 0, 4, r.width, r.height - 4);
  }
  if (!gui::WindowVisible(e.infoBar)) {
    gui::HideWindow(e.infoBar, false);
    toFront = true;
  }
  // Without a window manager nothing but this keeps it over a player that was raised.
  if (toFront) gui::KeepWindowAbove(e.infoBar, w.window);
}

void ClosePlayerInfoBar(PlayerWindow& w) {
  PlayerExtra& e = Extras()[&w];
  if (e.infoBar && gui::IsWindow(e.infoBar)) {
    gui::CloseWindow(e.infoBar);
    // Nothing else paints where the bar stood over the video.
    if (gui::IsWindow(w.window)) gui::RedrawWindow(w.window);
  }
  e.infoBar = e.infoText = 0;
  e.infoSeconds = -1;
}

void ComposePlayerBackground(PlayerWindow& w, int width, int height, int rebuildPlaylist, int newImage) {
  PlayerExtra& e = Extras()[&w];
  if (width <= 0 || height <= 0) return;
  if (newImage || !gfx::IsImage(e.background) || gfx::ImageWidth(e.background) < width ||
      gfx::ImageHeight(e.background) < height) {
    if (e.background) gfx::FreeImage(e.background);
    e.background = gfx::CreateImage(gfx::kAny, width, height);
  }
  const SkinRecord& k = Skin();
  const gfx::Colour frame = SkinLoaded() ? k.playerBackground : kFrameColour;
  const int vw = w.videoWidth;
  if (gfx::StartDrawing(gfx::ImageOutput(e.background))) {
    gfx::Box(0, 0, gfx::ImageWidth(e.background), gfx::ImageHeight(e.background), frame);
    DrawPart(k.playerHeadLeft, 0, 0, 7, 34);
    DrawPart(k.playerHeadMiddle, 7, 0, vw - 14, 34);
    DrawPart(k.playerHeadRight, vw - 7, 0, 7, 34);
    DrawPart(k.playerLeft, 0, 34, 24, height - 76);
    DrawPart(k.playerRight, vw - 24, 34, 24, height - 76);
    DrawPart(k.playerBottomLeft, 0, height - 42, 7, 42);
    DrawPart(k.playerBottomMiddle, 7, height - 42, vw - 14, 42);
    DrawPart(k.playerBottomRight, vw - 7, height - 42, 7, 42);
    gfx::Box(24, 34, std::max(0, w.innerWidth), std::max(0, w.innerHeight), frame);
    // The playlist's three controls stand on the skin's control bar, which shows between them.
    if (e.playlist.category) DrawPart(k.plMenu, vw / 2 - 60, w.videoHeight - 34, 120, 30);
    gfx::StopDrawing();
  }
  gui::SetWindowBackground(w.window, e.background, false);
  if (gui::IsGadget(e.caption)) {
    gui::SetGadgetText(e.caption, SkinLoaded() ? FitPlayerTitle(w.title, vw, UiFonts().arial9Bold) : w.title);
    gui::SetGadgetColor(e.caption, SkinLoaded() ? k.playerTitle : gfx::Rgb(255, 255, 255));
  }
  if (e.playlist.category) {
    Favs().currentCategory = e.playlist.category;
    if (rebuildPlaylist || !gfx::IsImage(e.playlist.image) || gfx::ImageHeight(e.playlist.image) != height) DrawPlaylist(w, 1, 0);
  }
}

void ShowPlaylistImage(PlayerWindow& w) {
  PlayerExtra& e = Extras()[&w];
  if (gui::IsGadget(e.stripGadget) && gfx::IsImage(e.playlist.image)) gui::SetGadgetImage(e.stripGadget, e.playlist.image);
}

void LayoutPlayerWindow(PlayerWindow& w, int x, int y, int width, int height) {
  w.x = x;
  w.y = y;
  w.width = width;
  w.height = height;
  Layout(w);
  gui::ResizeWindow(w.window, x, y, width, height);
  gui::SetWindowShapeRoundRect(w.window, 12, 12);
  PlaceGadgets(w);
  ComposePlayerBackground(w, width, height, 0, 0);
}

void TogglePlayerWindowMaximized(PlayerWindow& w) {
  PlayerExtra& e = Extras()[&w];
  if (!w.maximized) {
    e.restoredX = w.x;
    e.restoredY = w.y;
    e.restoredWidth = w.width;
    e.restoredHeight = w.height;
  }
  const gui::Rect area = gui::WorkArea(gui::WindowMonitor(w.window));
  LayoutPlayerWindow(w, area.x, area.y, area.width, area.height);
  gui::SetActiveWindow(w.window);
  FollowPlayerInfoBar(w, true);
  w.maximized = 1;
}

void UpdatePlayerWindow(PlayerWindow& w) {
  const PlayerExtra& e = Extras()[&w];
  w.maximized = 0;
  LayoutPlayerWindow(w, e.restoredX, e.restoredY, e.restoredWidth, e.restoredHeight);
}

int StepPlaylistIndex(int current, int count, int step) {
  if (count <= 0) return 0;
  if (step < 0) return current <= 1 ? count : current - 1;
  if (step > 0) return current >= count ? 1 : current + 1;
  return current;
}

void HandlePlayerWindowEvent(int window, int event, int type, int gadget, int x, int y) {
  PlayerWindow* w = FindPlayerWindow(window);
  if (!w) {
    // A listed window that no longer exists is closed by the main loop.
    for (auto& r : P().players)
      if (!gui::IsWindow(r->window)) r->closeRequested = 1;
    return;
  }
  if (event == gui::kEventClose) w->closeRequested = 1;
  PlayerExtra& extra = Extras()[w];
  if (extra.playlist.category && gadget > 0) {
    if (event == gui::kEventLeftDown || event == gui::kEventLeftDouble) {
      for (int i = 0; i < 3; ++i)
        if (gadget == extra.controls[i]) ControlPressed(*w, i);
      if (gadget == extra.stripGadget && event == gui::kEventLeftDown) StripPressed(*w, y);
      if (gadget == extra.barGadget && event == gui::kEventLeftDown) BarPressed(*w);
    }
    if (event == gui::kEventGadget && gadget == extra.playlist.scrollBar) {
      extra.playlist.firstVisible = std::max(1, gui::GetGadgetState(gadget));
      DrawPlaylist(*w, 1, 0);
    }
  }
  if (event == gui::kEventMenu && gadget >= kKeyPause && gadget <= kKeyQuieter) {
    PlayerKey(*w, gadget);
    return;
  }
  if (event == gui::kEventMenu && gadget > 0 && gadget < kAddToCategoryMenuBase && gadget != kIdNewCategory)
    HandleMenuCommand(gadget);
  // A new category from the favourites button's menu takes the window's clip at once.
  if (event == gui::kEventMenu && gadget == kIdNewCategory && w->job && w->job->source) {
    ResultItem* source = w->job->source;
    if (FavouriteCategory* created = AskNewCategory()) {
      int index = 0;
      for (auto& c : Favs().categories) {
        if (c.get() == created) break;
        ++index;
      }
      AddEntryToCategory(kAddToCategoryMenuBase + index, *source);
    }
  }
  if (event == gui::kEventRightDown && w->job && w->job->source) {
    Menus().target = w->job->source;
    Menus().player = w->window;
    gui::DisplayPopupMenu(kMenuPlayer, w->window);
  }
  if (event == gui::kEventSizeOrActivate) {
    if (gui::WindowMinimized(w->window) && (gui::GetActiveWindow() == w->window || gui::MouseButtonDown(1)))
      gui::RestoreWindow(w->window);
    // A maximised window follows a changed work area.
    if (w->maximized && !gui::WindowMinimized(w->window)) {
      const gui::Rect area = gui::WorkArea(gui::WindowMonitor(w->window));
      if (area.x != w->x || area.y != w->y || area.width != w->width || area.height != w->height)
        TogglePlayerWindowMaximized(*w);
    }
  }
  if (event == gui::kEventMenu && gadget >= kAddToCategoryMenuBase && w->job && w->job->source) {
    // Only a category that still exists takes the clip.
    const size_t index = static_cast<size_t>(gadget - kAddToCategoryMenuBase);
    if (index < Favs().categories.size()) AddEntryToCategory(gadget, *w->job->source);
  }
  if (event == gui::kEventGadget && type == gui::kTypeLeftClick && gadget > 0) {
    if (gadget == extra.openPage && w->job) gui::OpenWithShell(w->job->address);
    if (gadget == extra.login) {
      LoginPressed(*w);
      return;
    }
  }
  // The window's own surface: a double click brings a maximised window back; on a normal
  // window a press in a border resizes it and elsewhere moves it.
  if (gadget >= 0 || (event != gui::kEventLeftDown && event != gui::kEventLeftDouble)) return;
  if (w->maximized) {
    if (event == gui::kEventLeftDouble) UpdatePlayerWindow(*w);
    return;
  }
  if (event != gui::kEventLeftDown) return;
  if (x < 0 || y < 0) {
    x = gui::DesktopMouseX() - gui::WindowX(w->window);
    y = gui::DesktopMouseY() - gui::WindowY(w->window);
  }
  const int zone = BorderZone(x, y, w->width, w->height);
  if (zone >= 0) ResizeWindowByBorder(w->window, zone);
  else DragWindowLoop(w->window, 0);
  if (FindPlayerWindow(window)) {
    w->x = gui::WindowX(window);
    w->y = gui::WindowY(window);
  }
}

}  // namespace v1
