#include "vidrella2/ui/player_window.h"

#include <algorithm>
#include <cmath>

namespace v2 {

namespace {

bool g_controlsEnabled = false;

int Nearest(double v) { return int(std::lround(v)); }

}  // namespace

PlayerRect PlayerWindowPlace(int containerX, int containerY, const PlayerRect& clip, bool glow) {
  if (!glow) return {containerX + clip.x, containerY + clip.y, clip.width, clip.height};
  return {containerX + clip.x + 5, containerY + clip.y + 5, Nearest(clip.width * 0.65), Nearest(clip.height * 0.65)};
}

bool FitPlayerToVideo(int videoWidth, int videoHeight, int areaWidth, int areaHeight, int startWidth,
                      int startHeight, PlayerRect& out) {
  if (videoWidth == 0 || videoHeight == 0) return false;
  if (areaWidth <= 0 || areaHeight <= 0) return false;
  const double v = double(videoWidth) / videoHeight;
  const double f = double(areaWidth) / areaHeight;
  // A window that had no size yet when full screen began has no shape of its own: the
  // video's shape stands in for it.
  double a = startWidth > 0 && startHeight > 0 ? double(startWidth) / startHeight : v;
  if (std::fabs(a - v) < 0.01) a = v;
  if (a >= f || v <= a) {
    out = {0, 0, areaWidth, areaHeight};
  } else if (v < f) {
    int height = Nearest(v / a * areaHeight);
    int width = Nearest(a * height);
    out = {Nearest(-(width - areaWidth) * 0.5), Nearest(-(height - areaHeight) * 0.5), width, height};
  } else {
    int height = Nearest(areaWidth / a);
    out = {0, Nearest(-(height - areaHeight) * 0.5), areaWidth, height};
  }
  return true;
}

int MonitorForWindow(const std::vector<PlayerRect>& monitors, const PlayerRect& window) {
  if (monitors.empty()) return -1;
  const double cx = window.x + window.width * 0.5, cy = window.y + window.height * 0.5;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const PlayerRect& m = monitors[i];
    if (cx >= m.x && cy >= m.y && cx < m.x + m.width && cy < m.y + m.height) return int(i);
  }
  return int(monitors.size()) - 1;
}

bool FullScreenIdle::Step(int64_t now, bool moved, bool pressed, bool clickOnPlayerOrBar, int mouseY,
                          int areaHeight) {
  if (moved || pressed) {
    activityTick = now;
    cursorHidden = false;
  } else if (!cursorHidden && now - activityTick > kCursorIdleMs) {
    cursorHidden = true;
  }
  if (barVisible && now - activityTick > kBarIdleMs) barVisible = false;
  if ((moved && mouseY > areaHeight - barFullHeight) || clickOnPlayerOrBar) {
    barVisible = true;
    activityTick = now;
  }
  const int target = barVisible ? barFullHeight : 0;
  if (barShownHeight == target) return false;
  int step = std::max(1, std::abs(target - barShownHeight) / 4);
  barShownHeight += target > barShownHeight ? step : -step;
  return true;
}

bool AltEnterLatch::Step(bool altDown, bool enterDown) {
  if (!(altDown && enterDown)) {
    latched = false;
    return false;
  }
  if (latched) return false;
  latched = true;
  return true;
}

void EnablePlayerControls(MainDispatcher& d, bool enable) {
  g_controlsEnabled = enable;
  if (d.hooks.enablePlayButton) d.hooks.enablePlayButton(enable);
  if (d.hooks.redrawPlayerBar) d.hooks.redrawPlayerBar();
}

bool PlayerControlsEnabled() { return g_controlsEnabled; }

}  // namespace v2
