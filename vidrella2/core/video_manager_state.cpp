/*
 * Keeps the one video manager record of the process, the hooks for its frame, menu and wheel, and
 * the translation of the launch values to program arguments and back. Lookups go from a tab number
 * to the tab, then by portal id into lists that grow on demand.
 */
#include "vidrella2/core/video_manager_state.h"

#include <algorithm>

#include "platform/gui/gui.h"
#include "vidrella2/core/plugin_host.h"

namespace v2 {

using txt::Text;

namespace {

Text Num(uint64_t v) { return txt::Str(int64_t(v)); }

}  // namespace

// Positions are the contract with ReadVideoManagerArguments, which gets the list without the
// switch: the player window is item 7 here and index 6 there.
std::vector<Text> VideoManagerArguments(const VideoManagerLaunch& l) {
  return {u"-videomanager", Num(l.eventWindow), Num(l.mainWindow),   l.pluginList,
          Num(l.childHostPanel), Num(l.background), Num(l.viewStateEdit), Num(l.playerWindow)};
}

VideoManagerLaunch ReadVideoManagerArguments(const std::vector<Text>& a) {
  auto at = [&](size_t i) { return i < a.size() ? a[i] : Text(); };
  VideoManagerLaunch l;
  l.eventWindow = xwin::WindowId(txt::Val(at(0)));
  l.mainWindow = xwin::WindowId(txt::Val(at(1)));
  l.pluginList = at(2);
  l.childHostPanel = xwin::WindowId(txt::Val(at(3)));
  l.background = uint32_t(txt::Val(at(4)));
  l.viewStateEdit = xwin::WindowId(txt::Val(at(5)));
  l.playerWindow = xwin::WindowId(txt::Val(at(6)));
  return l;
}

std::function<void()> DrawVideoManagerFrame;
std::function<void(int)>& ShownMenuTaker() {
  static std::function<void(int)> taker;
  return taker;
}

std::function<void(int)> VideoManagerMenuItem = [](int item) {
  // One choice per menu shown.
  std::function<void(int)> taker = std::move(ShownMenuTaker());
  // Emptied before the call, so that a taker which shows a further menu can install its own taker
  // without losing it here.
  ShownMenuTaker() = nullptr;
  if (taker) taker(item);
};
std::function<void(int)> VideoManagerWheel;

void ShowVideoManagerMenu(int menu, std::function<void(int)> taker) {
  ShownMenuTaker() = std::move(taker);
  if (menu) gui::DisplayPopupMenu(menu, VM().window);
}

VideoManager& VM() {
  static VideoManager vm;
  return vm;
}

// The pointer leads into the tabs vector, so adding or removing tabs can invalidate it; keep the
// number and look it up again.
VmTab* FindTab(int number) {
  for (VmTab& t : VM().tabs) {
    if (t.number == number) return &t;
  }
  return nullptr;
}

int* TabPortalCount(int tab, int portalId) {
  VmTab* t = FindTab(tab);
  if (!t || !PortalById(portalId)) return nullptr;
  // Sized for every portal at once, so that the counts handed out never move.
  const size_t size = std::max(Portals().records.size(), size_t(portalId) + 1);
  // Grows only: with 12 records and id 14 the list gets 15 places, old counts stay and new ones
  // start at 0.
  if (t->portalCounts.size() < size) t->portalCounts.resize(size, 0);
  return &t->portalCounts[size_t(portalId)];
}

PortalRowState* TabPortalState(int tab, int portalId) {
  VmTab* t = FindTab(tab);
  if (!t || !PortalById(portalId)) return nullptr;
  const size_t size = std::max(Portals().records.size(), size_t(portalId) + 1);
  if (t->portalStates.size() < size) t->portalStates.resize(size, PortalRowState::kNone);
  return &t->portalStates[size_t(portalId)];
}

}  // namespace v2
