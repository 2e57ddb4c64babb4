// The context menus' items by kind, with and without the media player's item.
#include <gtest/gtest.h>

#include "vidrella2/ui/menus/popup_menus.h"

using namespace v2::ui;

namespace {

// Item ids in order; 0 a separator, -1 the list's place.
std::vector<int> Ids(int kind, bool player) {
  std::vector<int> ids;
  for (const PopupEntry& e : PopupMenuItems(kind, player))
    ids.push_back(e.kind == PopupEntry::kLine ? 0 : e.kind == PopupEntry::kList ? -1 : e.id);
  return ids;
}

TEST(PopupMenus, ItemsByKind) {
  EXPECT_EQ(Ids(kMenuSearchResult, true), (std::vector<int>{1, 128, 0, 5, -1, 0, 6, 2, 0, 3}));
  // Without the media player option there is no item 128.
  EXPECT_EQ(Ids(kMenuSearchResult, false), (std::vector<int>{1, 0, 5, -1, 0, 6, 2, 0, 3}));
  EXPECT_EQ(Ids(kMenuCategoryClip, true), (std::vector<int>{1, 128, 0, -1, 0, 6, 2, 0, 4, 0, 3}));
  EXPECT_EQ(Ids(kMenuPlaylistClip, false), (std::vector<int>{1, 0, 5, -1, 0, 6, 2, 0, 4, 0, 3}));
  EXPECT_EQ(Ids(kMenuPlaylist, true), (std::vector<int>{11, 0, 12}));
  EXPECT_EQ(Ids(kMenuFilter, true), (std::vector<int>{101, 0, 102, 103}));
  EXPECT_EQ(Ids(kMenuCategory, true), (std::vector<int>{115, 0, 116, 0, 117, 118}));
  EXPECT_EQ(Ids(kMenuShownPortal, true), (std::vector<int>{125, 0, 127, 126}));
  EXPECT_EQ(Ids(kMenuHiddenPortal, true), (std::vector<int>{125, 0, 126}));
  EXPECT_TRUE(Ids(9, true).empty());
  EXPECT_STREQ(PopupMenuItems(kMenuHiddenPortal, true)[0].key, "VDL_Show");
  EXPECT_STREQ(PopupMenuItems(kMenuShownPortal, true)[0].key, "VDL_Hide");
}

}  // namespace
