// The settings page's portal list on the test display: moving a portal moves its row, and an
// account edited in place reaches the cell and the portal.
#include <gtest/gtest.h>

#include "platform/gui/gui.h"
#include "tests/v1portals/v1_fixture.h"
#include "vidrella1/core/portal_host.h"
#include "vidrella2/core/plugin_host.h"

namespace v1test {
namespace {

using v1::P;

class PortalList : public V1Core {};

TEST_F(PortalList, RowsFollowTheirPortalsAndTakeAccounts) {
  ASSERT_TRUE(gui::Init());
  // Emptied first so that the count of three and the indexes used below cover just the plug-ins
  // loaded here.
  P().portals.clear();
  const txt::Text folder = P().programFolder + u"plugins/";
  v1::ReadPluginList(v2::ParsePluginList(*sys::ReadFileBytes(folder + u"plugins.dat"), folder));
  ASSERT_EQ(P().portals.size(), 3u);
  // Set before the rows are built, because each password cell gets its masked text when its row is
  // added. Four characters give four dots, which mark this portal's row after the move.
  v1::PortalAt(0)->host.password = u"abcd";
  const int window = gui::OpenWindow(gui::kAny, 0, 0, 600, 300, u"portal list", 0);
  ASSERT_NE(window, 0);
  gui::UseGadgetList(window);
  const int list = gui::ListIconGadget(gui::kAny, 10, 10, 530, 155, u"Portal", 200, gui::kListFullRowSelect);
  gui::AddGadgetColumn(list, 1, u"User", 150);
  gui::AddGadgetColumn(list, 2, u"Password", 150);
  for (auto& portal : P().portals) {
    // Line feeds split the text into the cells of columns 0, 1 and 2; the returned row number is
    // needed to attach the portal.
    const int row = gui::AddGadgetItem(list, -1,
                                       portal->host.displayName + u"\n" + portal->host.userName + u"\n" +
                                           v1::MaskedPassword(portal->host.password));
    // The row holds a bare pointer; the portal stays owned by the portal list, so it must outlive
    // the row.
    gui::SetGadgetItemData(list, row, reinterpret_cast<intptr_t>(portal.get()));
  }
  gui::CloseGadgetList();

  // The top row has nowhere to go up, so the move is refused and the next one starts from the
  // loaded order.
  EXPECT_FALSE(v1::MovePortalRow(list, 0, -1));
  ASSERT_TRUE(v1::MovePortalRow(list, 0, +1));
  EXPECT_EQ(gui::GetGadgetItemText(list, 0), u"Kaptero");
  EXPECT_EQ(gui::GetGadgetItemText(list, 1), u"Ravelo");
  EXPECT_EQ(gui::GetGadgetItemText(list, 1, 2), u"\u25CF\u25CF\u25CF\u25CF");
  EXPECT_EQ(gui::GetGadgetState(list), 1);  // the moved row stays selected
  EXPECT_EQ(v1::PortalAt(1)->host.displayName, u"Ravelo");
  // Each row stands for the portal it now shows.
  EXPECT_EQ(gui::GetGadgetItemData(list, 0), reinterpret_cast<intptr_t>(v1::PortalAt(0)));
  EXPECT_EQ(gui::GetGadgetItemData(list, 1), reinterpret_cast<intptr_t>(v1::PortalAt(1)));

  // Row 1 is Ravelo since the move. Column 1 takes the user name, column 2 the password.
  v1::CommitAccountEdit(list, 1, 1, u"robin");
  v1::CommitAccountEdit(list, 1, 2, u"pw");
  EXPECT_EQ(gui::GetGadgetItemText(list, 1, 1), u"robin");
  // The cell shows one dot per character, while the portal keeps the plain text.
  EXPECT_EQ(gui::GetGadgetItemText(list, 1, 2), u"\u25CF\u25CF");
  EXPECT_EQ(v1::PortalAt(1)->host.userName, u"robin");
  EXPECT_EQ(v1::PortalAt(1)->host.password, u"pw");
  // Kaptero now sits in Ravelo's old row; an edit sent by the old order would show up here.
  EXPECT_EQ(v1::PortalAt(0)->host.userName, u"");
  gui::CloseWindow(window);
}

}  // namespace
}  // namespace v1test
