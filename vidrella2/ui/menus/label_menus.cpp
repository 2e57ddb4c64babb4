/*
 * Builds the popup menus of the wall's row labels and carries out the item chosen from them.
 * BuildLabelMenu takes the entries from the shared popup tables and greys the disabled ones;
 * RunLabelMenuItem checks the chosen id against those same tables before it acts on the category
 * or portal at the menu's row. The actions change the wall's lists directly or send a request
 * through the command channel.
 */
#include "vidrella2/ui/menus/label_menus.h"

#include <algorithm>

#include "platform/gui/gui.h"
#include "platform/sys/sys.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/ui/menus/popup_menus.h"
#include "vidrella2/ui/wall/tabs_categories.h"
#include "vidrella2/ui/wall/wall_favourites.h"
#include "vidrella2/ui/wall/wall_model.h"

namespace wall {

namespace {

// These numbers have to equal the item ids that PopupMenuItems gives to the category and portal
// menus.
constexpr int kPlayCategory = 115, kDownloadAll = 116, kRenameCategory = 117, kDeleteCategory = 118;
constexpr int kHideOrShowPortal = 125, kPortalWebsite = 126, kPortalLogin = 127;

void DefaultOpenWebsite(const txt::Text& address) { gui::OpenWithShell(address); }

// Checks against the entries of this very kind: 127, for instance, belongs to a shown portal's
// menu but not to a hidden one's, though RunPortalItem would accept it for both.
bool MenuHolds(const LabelMenu& m, int id) {
  if (std::find(m.disabled.begin(), m.disabled.end(), id) != m.disabled.end()) return false;
  for (const v2::ui::PopupEntry& e : v2::ui::PopupMenuItems(m.kind, false))
    if (e.kind == v2::ui::PopupEntry::kItem && e.id == id) return true;
  return false;
}

bool RunCategoryItem(int c, int id, const txt::Text& dataFolder) {
  auto& cats = tabs::Categories();
  // The row was noted when the menu was shown, and the list may have become shorter since.
  if (c < 0 || size_t(c) >= cats.size()) return false;
  switch (id) {
    case kPlayCategory: {
      // The category plays from its first clip; the following ones come as each one ends.
      for (const auto& up : Clips()) {
        if (up->category != c) continue;
        FocusTile(up.get(), false);
        return true;
      }
      // A category without clips still counts as handled.
      return true;
    }
    case kDownloadAll: {
      std::vector<v2::ClipTexts> clips;
      for (const auto& up : Clips()) {
        if (up->category == c) clips.push_back({up->pageUrl, up->Title(), up->preview.url});
      }
      if (!clips.empty()) v2::SendManageClips(clips);
      return true;
    }
    case kRenameCategory:
      v2::SendRenameCategory(cats[size_t(c)].record.name);
      return true;
    case kDeleteCategory:
      // Saved only after a deletion that succeeded, and only when there is a folder to save into.
      if (tabs::DeleteCategory(c) && !dataFolder.empty()) tabs::SaveMyVideos(dataFolder);
      return true;
    default:
      return false;
  }
}

bool RunPortalItem(int index, int id) {
  auto& records = v2::Portals().records;
  if (index < 0 || size_t(index) >= records.size() || !records[size_t(index)]) return false;
  v2::PortalHostRecord& p = *records[size_t(index)];
  WallState& w = Wall();
  switch (id) {
    case kHideOrShowPortal:
      p.enabled = p.enabled ? 0 : 1;
      // Tiles name their portal by id, the labels by place.
      std::erase(w.disabledPortals, p.portalId);
      if (!p.enabled) w.disabledPortals.push_back(p.portalId);
      // Labels and records share their index, but the label list can be shorter, hence its own
      // bounds check.
      if (size_t(index) < w.portalLabels.size()) w.portalLabels[size_t(index)].enabled = p.enabled;
      RebuildWallList();
      w.redraw = 1;
      return true;
    case kPortalWebsite:
      // The display name is the portal's host name.
      if (!p.displayName.empty()) OpenWebsite(u"http://" + p.displayName);
      return true;
    case kPortalLogin:
      v2::SendShowLogin(p.displayName, p.userName, p.password);
      return true;
    default:
      return false;
  }
}

}  // namespace

std::function<void(const txt::Text&)> OpenWebsite = DefaultOpenWebsite;

LabelMenu& ShownLabelMenu() {
  static LabelMenu m;
  return m;
}

int BuildLabelMenu(const LabelMenu& m) {
  // The kind is added to 200, so a category menu gets number 205 and a hidden portal's 207.
  const int menu = v2::ui::BuildPopupMenu(200 + m.kind, m.kind, false, {});
  if (!menu) return 0;
  for (int id : m.disabled) gui::DisableMenuItem(menu, id, true);
  return menu;
}

bool RunLabelMenuItem(const LabelMenu& m, int id, const txt::Text& dataFolder) {
  if (!MenuHolds(m, id)) return false;
  // Any kind but the category one goes to the portal branch, which answers false to ids it doesn't
  // know.
  return m.kind == v2::ui::kMenuCategory ? RunCategoryItem(m.row, id, dataFolder) : RunPortalItem(m.row, id);
}

}  // namespace wall
