// A second GTK process for the widget-layer tests. Roles:
//   plug CONTAINER REPORT   embeds a coloured window into CONTAINER (XEmbed), writes its own
//                           window handle into REPORT, runs until REPORT says "quit"
//   owner REPORT            a hidden top-level with a title, user data and three hidden edits
//   drag X Y REPORT         a window at X, Y whose surface is a drag source of one file
#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/gfx/images.h"
#include "platform/gui/gui.h"
#include "platform/gui/gui_internal.h"
#include "platform/gui/xwin.h"

namespace {

using Clock = std::chrono::steady_clock;
xwin::WindowId Id(const char* s) { return xwin::WindowId(std::strtoul(s, nullptr, 10)); }

bool RunUntilQuit(xwin::WindowId report) {
  auto deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline) {
    gui::WaitWindowEvent(5);
    if (xwin::GetText(report).value_or(u"") == u"quit") return true;
  }
  return false;
}

int Plug(xwin::WindowId container, xwin::WindowId report) {
  int w = gui::OpenPlugWindow(1, container, 200, 120);
  if (!w) return 3;
  gui::SetWindowColor(1, gfx::Rgb(200, 40, 40));
  gui::ContainerGadget(2, 20, 30, 60, 40);
  gui::SetGadgetColor(2, 0, gfx::Rgb(30, 60, 220));
  gui::CloseGadgetList();
  xwin::SetText(report, txt::Str(int64_t(gui::WindowID(1))));
  return RunUntilQuit(report) ? 0 : 4;
}

int Owner(xwin::WindowId report) {
  gui::OpenWindow(1, 0, 0, 0, 0, u"Tessaro\u00ae Vidrella peer window", gui::kWindowInvisible | gui::kWindowBorderless);
  gui::SetWindowUserData(1, 123456789);
  txt::Text ids = txt::Str(int64_t(gui::WindowID(1)));
  for (int i = 0; i < 3; ++i) {
    gui::StringGadget(10 + i, 0, 0, 0, 0, i == 0 ? u"input" : i == 1 ? u"output" : u"");
    gui::HideGadget(10 + i, true);
    ids += u" " + txt::Str(int64_t(gui::GadgetID(10 + i)));
  }
  xwin::SetText(report, ids);
  return RunUntilQuit(report) ? 0 : 4;
}

void OnDragGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  const gchar* uris[] = {"file:///tmp/dropped%20file.mp4", nullptr};
  gtk_selection_data_set_uris(data, const_cast<gchar**>(uris));
}

int DragSource(int x, int y, xwin::WindowId report) {
  gui::OpenWindow(1, x, y, 120, 80, u"drag source", gui::kWindowBorderless);
  gui::SetWindowColor(1, gfx::Rgb(250, 160, 0));
  GtkWidget* top = gui::detail::FindWin(1)->layout;  // the top-level takes its surface presses itself
  GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(top, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(top, "drag-data-get", G_CALLBACK(OnDragGet), nullptr);
  xwin::SetText(report, txt::Str(int64_t(gui::WindowID(1))));
  return RunUntilQuit(report) ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gui::Init()) return 2;
  std::string role = argc > 1 ? argv[1] : "";
  if (role == "plug" && argc == 4) return Plug(Id(argv[2]), Id(argv[3]));
  if (role == "owner" && argc == 3) return Owner(Id(argv[2]));
  if (role == "drag" && argc == 5) return DragSource(std::atoi(argv[2]), std::atoi(argv[3]), Id(argv[4]));
  return 1;
}
