/*
 * Pumps GLib events inside waits, syncs the display, and wraps a few window and keyboard calls.
 * Desktop maxima and the child list live in two file-level variables, so their getters return what
 * the last read stored.
 */
#include "vidrella2/ui/frame/window_utils.h"

#include <X11/Xlib.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/gfx/draw.h"
#include "platform/gfx/images.h"
#include "vidrella2/core/process_state.h"

namespace v2 {

namespace {

DesktopMaxima g_maxima;
std::vector<xwin::WindowId> g_children;

}  // namespace

void ProcessPendingEvents(int maxRounds) {
  if (!gui::Initialised()) return;
  for (int i = 0; i < maxRounds; ++i) {
    // The FALSE keeps a round from blocking; a round that dispatched nothing ends the loop early.
    if (!g_main_context_iteration(nullptr, FALSE)) break;
  }
}

void SyncDisplay() {
  if (Display* d = xwin::Connection()) XSync(d, False);
}

void ReadDesktopMetrics() {
  g_maxima = {};
  int n = gui::ExamineDesktops();
  for (int i = 0; i < n; ++i) {
    gui::Rect r = gui::DesktopRect(i);
    // Taken separately: desktops of 1920x1080 and 1080x1920 give 1920x1920, a size neither has.
    g_maxima.width = std::max(g_maxima.width, r.width);
    g_maxima.height = std::max(g_maxima.height, r.height);
  }
}

DesktopMaxima DesktopMetrics() { return g_maxima; }

int LoadProgramIcon() { return State().builtInImage; }

int ListChildWindows(xwin::WindowId window) {
  g_children = xwin::ChildWindows(window, true);
  return int(g_children.size());
}

const std::vector<xwin::WindowId>& ChildWindowList() { return g_children; }

void ActivateMainWindow(int window, int focusGadget) {
  if (!gui::IsWindow(window)) return;
  gui::SetActiveWindow(window);
  if (focusGadget && gui::IsGadget(focusGadget)) gui::SetActiveGadget(focusGadget);
}


bool KeyIsDown(unsigned long keysym) { return xwin::KeyDown(keysym); }

void SleepWithEvents(int milliseconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    // The deadline is checked only between rounds, so a slow handler lengthens the wait; zero
    // milliseconds pumps nothing.
    ProcessPendingEvents(50);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace v2
