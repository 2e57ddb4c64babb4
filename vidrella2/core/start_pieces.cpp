/*
 * Supplies start-up decisions that work on plain values (browser agent, role, accepted system
 * generation) and draws two pictures in memory. The pictures come back as image numbers, and
 * drawing is always closed before a finished one is returned. The splash fonts are shared globals
 * filled on first use, so MakeSplashImage and SplashBoldFont may be called in either order.
 */
#include "vidrella2/core/start_pieces.h"

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/gfx/images.h"
#include "platform/inet/browser_agent.h"

namespace v2 {

using txt::Text;
using txt::View;

// --- pure pieces of the common start-up --------------------------------------------------

Text BuildBrowserAgent(const std::function<int(int)>& random) {
  inet::AgentChoice c;
  // `random` includes its upper bound, so the form is 0 to 5. Form 5 gets an opera value of 55 to
  // 61, form 3 gets no number, and the others get a mozilla value of 3 to 5; form 2 adds an msie
  // value of 6 or 7.
  c.form = random(5);
  if (c.form == 5) {
    c.opera = 55 + random(6);
  } else if (c.form != 3) {
    c.mozilla = 3 + random(2);
    if (c.form == 2) c.msie = 6 + random(1);
  }
  return inet::BrowserAgentText(c, inet::AgentStyle::kSpaced);
}

Text FirstArgument(const std::vector<Text>& args) {
  if (args.empty()) return {};
  return txt::Trim(args[0]);
}

// The match is exact and case-sensitive; an empty or unknown argument means the main process.
Role RoleFor(View first) {
  if (first == u"-videomanager") return Role::VideoManager;
  if (first == u"-searchmanager") return Role::SearchManager;
  if (first == u"-downloadmanager") return Role::DownloadManager;
  return Role::Main;
}

bool OsGenerationAccepted(int code) {
  switch (code) {
    case 50: case 60: case 65: case 70: case 75: case 80: case 100:
      return true;
    default:
      return false;
  }
}

// --- pictures --------------------------------------------------------------------------------

int MakeBuiltInImage() {
  int img = gfx::CreateImage(gfx::kAny, 32, 32, gfx::Rgba(0, 0, 0, 0));
  // If drawing cannot start, the image is returned as created, and StopDrawing is not called.
  if (!img || !gfx::StartDrawing(gfx::ImageOutput(img))) return img;
  gfx::DrawingMode(gfx::kModeAlphaBlend);
  gfx::Box(2, 2, 28, 28, gfx::Rgba(190, 20, 20, 255));
  cairo_t* cr = gfx::DrawingContext();
  if (cr) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, 11, 8);
    cairo_line_to(cr, 24, 16);
    cairo_line_to(cr, 11, 24);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  gfx::StopDrawing();
  return img;
}

namespace {

constexpr int kSplashWidth = 460;
constexpr int kSplashHeight = 280;
int g_font8 = 0, g_font9Bold = 0, g_titleFont = 0;

}  // namespace

void LoadSplashFonts() {
  // Zero marks a font not loaded yet, which makes repeated calls cheap.
  if (!g_font8) g_font8 = gfx::LoadFont(gfx::kAny, u"Arial", 8);
  if (!g_font9Bold) g_font9Bold = gfx::LoadFont(gfx::kAny, u"Arial", 9, gfx::kFontBold);
  if (!g_titleFont) g_titleFont = gfx::LoadFont(gfx::kAny, u"Arial", 26, gfx::kFontBold);
}

int SplashBoldFont() {
  LoadSplashFonts();
  return g_font9Bold;
}

int MakeSplashImage(View versionText) {
  LoadSplashFonts();
  int img = gfx::CreateImage(gfx::kAny, kSplashWidth, kSplashHeight, gfx::Rgb(24, 24, 28));
  if (!img || !gfx::StartDrawing(gfx::ImageOutput(img))) return img;
  cairo_t* cr = gfx::DrawingContext();
  if (cr) {
    cairo_pattern_t* pat = cairo_pattern_create_linear(0, 0, 0, kSplashHeight);
    cairo_pattern_add_color_stop_rgb(pat, 0, 0.32, 0.03, 0.03);
    cairo_pattern_add_color_stop_rgb(pat, 1, 0.06, 0.06, 0.08);
    cairo_rectangle(cr, 0, 0, kSplashWidth, kSplashHeight);
    cairo_set_source(cr, pat);
    cairo_fill(cr);
    // Cairo holds its own reference to the source pattern, so only ours is released here.
    cairo_pattern_destroy(pat);
  }
  gfx::DrawingMode(gfx::kModeTransparent);
  gfx::DrawingFont(g_titleFont);
  gfx::DrawText(40, 90, u"Vidrella HD", gfx::Rgb(255, 255, 255));
  gfx::DrawingFont(g_font9Bold);
  gfx::DrawText(302, 245, versionText, gfx::Rgb(207, 4, 4));
  // Must be measured while the bold font is still selected. A width of 30 puts the closing words
  // at 336, four pixels after the version ends at 332.
  int versionWidth = gfx::TextWidth(versionText);
  gfx::DrawingFont(g_font8);
  gfx::DrawText(261, 245, u"Version", gfx::Rgb(255, 255, 255));
  gfx::DrawText(306 + versionWidth, 245, u"is loading...", gfx::Rgb(255, 255, 255));
  gfx::StopDrawing();
  return img;
}

}  // namespace v2
