// The skin list of the video manager: which folders count, their order, default names, the
// chooser's captions and the choice of an entry.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/screen/sprite3d.h"
#include "tests/skins/skin_test_support.h"
#include "vidrella2/ui/skin/skin_list.h"

using namespace skintest;
using namespace v2::skin;

namespace {

// Pixels of the caption line (y 82..99) at least as bright as `level` in every channel.
int CaptionPixels(int sprite, int level) {
  int n = 0;
  for (int y = 82; y < 100; ++y)
    for (int x = 0; x < 150; ++x) {
      gfx::Colour p = SpritePixel(sprite, x, y);
      n += std::min({gfx::Red(p), gfx::Green(p), gfx::Blue(p)}) >= level;
    }
  return n;
}

TEST(SkinList, FoldersOrderNamesAndCaptions) {
  SkinTree tree;
  tree.CopySkin(RedSkin(), "red");
  tree.CopySkin(BlueSkin(), "blue");
  SkinTree::Write(tree.Folder("v2", "plain") / "skin.ini", "[Other]\nx=1\n");  // no [Skin]
  tree.Folder("v2", "empty");
  SkinTree::Write(tree.root / "skins/v2/empty/skin.ini", "");
  tree.Folder("v2", "noini");
  SkinTree::Write(tree.root / "skins/v2/loose.ini", "[Skin]\n");
  SkinTree::Write(tree.Folder("v1", "default") / "skin.ini", "[Skin]\nSkin_name = Classic\n");
  WritePng(tree.root / "skins/v1/default/default_s.png", 150, 100, gfx::Rgb(0, 0, 90));

  ASSERT_TRUE(LoadDialogSkin(u"red"));
  SkinList().currentSkin = u"red";
  ASSERT_EQ(ListSkins(), 4);
  const auto& e = SkinList().entries;
  EXPECT_EQ(e[0].folder, u"blue");
  EXPECT_EQ(e[0].displayName, u"Blue");
  EXPECT_EQ(e[1].folder, u"plain");
  EXPECT_EQ(e[1].displayName, u"default 2");
  EXPECT_EQ(e[2].folder, u"red");
  EXPECT_EQ(e[3].folder, u"default");
  EXPECT_EQ(e[3].generation, 0);
  EXPECT_EQ(e[3].displayName, u"Classic");
  EXPECT_EQ(SkinList().currentIndex, 2);
  EXPECT_EQ(SkinList().chooserWidth, 4 * 200 - 50);
  EXPECT_NE(e[0].previewImage, 0);
  EXPECT_EQ(e[1].previewImage, 0);  // no picture: the name only
  ASSERT_NE(e[1].sprite, 0);
  EXPECT_NE(e[1].sprite3d, 0);
  EXPECT_EQ(screen::SpriteWidth(e[1].sprite), 150);
  EXPECT_EQ(screen::SpriteHeight(e[1].sprite), 100);
  // The current skin's caption in the active colour, the others in the inactive one.
  // (white and RGB 160, 160, 160 in these skins)
  ASSERT_EQ(Dialog().skinInactive & 0xFFFFFF, gfx::Rgb(160, 160, 160));
  EXPECT_GT(CaptionPixels(e[2].sprite, 230), 5);
  EXPECT_GT(CaptionPixels(e[3].sprite, 120), 5);
  EXPECT_EQ(CaptionPixels(e[3].sprite, 200), 0);

  // A first-generation entry is never taken over by the manager.
  EXPECT_FALSE(ChooseSkinEntry(3));
  EXPECT_EQ(SkinList().currentIndex, 2);
  // Choosing blue: it becomes current, captions swap, the manager's skin follows.
  ASSERT_TRUE(ChooseSkinEntry(0));
  EXPECT_EQ(SkinList().currentIndex, 0);
  EXPECT_EQ(SkinList().currentSkin, u"blue");
  EXPECT_EQ(Dialog().name, u"blue");
  EXPECT_GT(CaptionPixels(e[0].sprite, 230), 5);
  EXPECT_EQ(CaptionPixels(e[2].sprite, 200), 0);
  EXPECT_NE(e[0].previewImage, 0);  // the picture the skin file named is kept
  FreeSkinList();
  FreeDialogSkin();
}

// The video manager lists the skins only when its settings page first wants them, with the
// skin it shows by then as the current one; later wants keep the list and its choice.
TEST(SkinList, ListedWhenFirstWantedWithTheShownSkinCurrent) {
  SkinTree tree;
  tree.CopySkin(RedSkin(), "red");
  tree.CopySkin(BlueSkin(), "blue");
  FreeSkinList();
  ASSERT_TRUE(LoadDialogSkin(u"blue"));
  EXPECT_TRUE(SkinList().entries.empty());
  EnsureSkinsListed();
  ASSERT_EQ(SkinList().entries.size(), 2u);
  EXPECT_EQ(SkinList().currentIndex, 0);
  EXPECT_EQ(SkinList().currentSkin, u"blue");
  ASSERT_TRUE(ChooseSkinEntry(1));
  SkinList().entries[0].displayName = u"kept";
  EnsureSkinsListed();
  EXPECT_EQ(SkinList().currentIndex, 1);
  EXPECT_EQ(SkinList().entries[0].displayName, u"kept");
  // Freed, the list is read again when next wanted.
  FreeSkinList();
  EnsureSkinsListed();
  ASSERT_EQ(SkinList().entries.size(), 2u);
  EXPECT_EQ(SkinList().entries[0].displayName, u"Blue");
  EXPECT_EQ(SkinList().currentIndex, 1);
  FreeSkinList();
  FreeDialogSkin();
}

}  // namespace
