/*
 * Draws skinned image buttons that fade between four state pictures: normal, hover, pressed and
 * disabled. Creating a button renders these pictures; after that UpdateButtonHover picks a target
 * state for each button, ButtonFadeStep moves its levels towards it, and BlendButtonStateImages
 * supplies the matching mix, kept for reuse. A pass does nothing unless the mouse, the capture, a
 * redraw request or a running fade calls for it, so code that changes a button from outside has to
 * request a redraw. The rest keeps background brushes for other controls, colours option boxes and
 * sets the sizing cursor.
 */
#include "vidrella1/ui/skin/skin_buttons.h"

#include <cmath>
#include <map>
#include <memory>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/gui/gui.h"
#include "vidrella1/core/program_state.h"
#include "vidrella1/ui/skin/skin_compose.h"
#include "vidrella1/ui/skin/skin_loader.h"

namespace v1 {

namespace {

// The button's images pointer refers to the set owned here, so it is valid only until
// FreeImageButton erases the entry.
struct Entry {
  ImageButton button;
  std::unique_ptr<ButtonImageSet> set = std::make_unique<ButtonImageSet>();
};
std::map<int, Entry> g_buttons;  // by gadget; map nodes keep their addresses
// Points of level moved per step, on a scale of 0 to 100; most fades use half of it, see
// ButtonFadeStep.
float g_fadeSpeed = 15.0f;
// Cleared at the start of each hover pass and set again by a button that still moves, which keeps
// the passes coming until all fades have ended.
bool g_fadeRunning = false;
bool g_redraw = false;
int g_lastCursor = 0;
// What the hover update saw on its last run.
int g_lastDown = 0, g_lastCaptured = 0;
std::map<int, CustomControl> g_custom;  // by gadget

// Reads the four weights, 0 to 4 each, as digits of a base 5 number with normal lowest. Normal 2
// and hover 2 give 12; the largest possible result is 624.
int Index(int wn, int wh, int wp, int wd) { return wd * 125 + wp * 25 + wh * 5 + wn; }

// The numbers are zeroed as well, because BlendButtonStateImages takes a nonzero mix as ready for
// use.
void FreePictures(ButtonImageSet& set) {
  for (int& p : set.pictures) {
    if (p) gfx::FreeImage(p);
    p = 0;
  }
  for (int& m : set.mixes) {
    if (m) gfx::FreeImage(m);
    m = 0;
  }
}

void Show(ImageButton& b) {
  if (b.current == b.shown) return;
  b.shown = b.current;
  if (b.gadget && gui::IsGadget(b.gadget)) gui::SetGadgetImage(b.gadget, b.current);
}

// One state aims at 100 and the others at 0, so a fade lowers the old state while it raises the
// new one.
void SetTarget(ImageButton& b, int state) {
  for (int i = 0; i < 4; ++i) b.target[i] = i == state ? 100.0f : 0.0f;
}

}  // namespace

float& FadeSpeed() { return g_fadeSpeed; }
bool FadeRunning() { return g_fadeRunning; }
void RequestButtonRedraw() { g_redraw = true; }

ImageButton* FindImageButton(int gadget) {
  auto it = g_buttons.find(gadget);
  return it == g_buttons.end() ? nullptr : &it->second.button;
}

// Overwrites the picture numbers without freeing them, so the button's old pictures have to be
// freed before the call.
void RenderButtonStateImages(ImageButton& b, bool preblend) {
  const SkinRecord& s = Skin();
  const SkinSlot* faces[4] = {&s.button.inactive, &s.button.over, &s.button.active, &s.button.disabled};
  const gfx::Colour colours[4] = {s.textInactive, s.textOver, s.textActive, s.textDisabled};
  const std::array<int, 6>& fonts = CaptionFallbackFonts();
  int font = fonts[5];
  // The first font that leaves 6 pixels free is taken: a button 80 wide accepts a caption of up to
  // 74. If none fits, the last font stays and the caption may overrun.
  for (int f : fonts)
    if (gfx::MeasureTextWidth(f, b.caption) <= b.width - 6) {
      font = f;
      break;
    }
  const int tw = gfx::MeasureTextWidth(font, b.caption), th = gfx::MeasureTextHeight(font, b.caption);
  for (int state = 0; state < 4; ++state) {
    const int scaled = BorderedCopy(faces[state]->image, b.width, b.height);
    const int pic = gfx::CreateImage(gfx::kAny, b.width, b.height, gfx::Rgb(255, 255, 255));
    b.images->pictures[state] = pic;
    if (pic && gfx::StartDrawing(gfx::ImageOutput(pic))) {
      // Shifts the background so that the part behind the button lands in the picture: for a
      // button at (200, 40), its pixel (200, 40) comes to (0, 0).
      if (b.background) gfx::DrawImage(b.background, -b.x, -b.y);
      if (scaled) {
        if (faces[state]->has_alpha) gfx::DrawAlphaImage(scaled, 0, 0);
        else gfx::DrawImage(scaled, 0, 0);
      }
      gfx::DrawingMode(gfx::kModeTransparent);
      gfx::DrawingFont(font);
      // The pressed caption sits one pixel lower, as if pushed in.
      gfx::DrawText(RoundEven((b.width - tw) * 0.5), RoundEven((b.height - th) * 0.5) + (state == kPressed ? 1 : 0),
                    b.caption, colours[state]);
      gfx::DrawingMode(gfx::kModeDefault);
      gfx::StopDrawing();
    }
    if (scaled) gfx::FreeImage(scaled);
  }
  // Prepares the five mixes between disabled and normal, from 0 and 4 to 4 and 0 quarters. Other
  // mixes are made when a fade first needs them.
  if (preblend)
    for (int i = 0; i <= 4; ++i) BlendButtonStateImages(b, i, 0, 0, 4 - i);
}

int BlendButtonStateImages(ImageButton& b, int wn, int wh, int wp, int wd) {
  ButtonImageSet& set = *b.images;
  const int idx = Index(wn, wh, wp, wd);
  if (set.mixes[idx]) return set.mixes[idx];
  const int weights[4] = {wn, wh, wp, wd};
  // A pure state is copied, not shared, because FreePictures frees pictures and mixes separately
  // and would free a shared number twice.
  for (int i = 0; i < 4; ++i)
    if (weights[i] == 4 && wn + wh + wp + wd == 4) return set.mixes[idx] = gfx::CopyImage(set.pictures[i], gfx::kAny);
  // Rounded weights need not add up to 4. Three equal levels become 1, 1 and 1, and dividing by 3
  // keeps the full brightness.
  const int sum = wn + wh + wp + wd;
  if (sum <= 0) return set.mixes[idx] = gfx::CopyImage(set.pictures[0], gfx::kAny);
  const int w = b.width, h = b.height;
  const int out = gfx::CreateImage(gfx::kAny, w, h);
  cairo_surface_t* target = gfx::ImageSurface(out);
  // Nothing is stored on this path, so the next call for the same weights tries again.
  if (!target) return 0;
  // Sums are kept as fractions and rounded once at the end. Red 200 at weight 3 and red 100 at
  // weight 1 give 150 + 25 = 175.
  std::vector<double> acc(size_t(w) * h * 3, 0.0);
  for (int i = 0; i < 4; ++i) {
    cairo_surface_t* src = gfx::ImageSurface(set.pictures[i]);
    if (weights[i] <= 0 || !src || gfx::BitmapWidth(src) != w || gfx::BitmapHeight(src) != h) continue;
    // Cairo may hold back drawing, so it must be flushed before the pixels are read directly.
    cairo_surface_flush(src);
    const double f = double(weights[i]) / sum;
    const uint32_t* px = gfx::BitmapPixels(src);
    // The pitch is in bytes and may exceed the visible width, so rows are stepped by pitch and not
    // by w.
    const int pitch = gfx::BitmapPitch(src) / 4;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t p = px[y * pitch + x];
        double* a = &acc[(size_t(y) * w + x) * 3];
        a[0] += ((p >> 16) & 255) * f;
        a[1] += ((p >> 8) & 255) * f;
        a[2] += (p & 255) * f;
      }
  }
  cairo_surface_flush(target);
  uint32_t* px = gfx::BitmapPixels(target);
  const int pitch = gfx::BitmapPitch(target) / 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double* a = &acc[(size_t(y) * w + x) * 3];
      const auto c = [](double v) { return uint32_t(std::clamp(RoundEven(v), 0, 255)); };
      px[y * pitch + x] = 0xFF000000u | c(a[0]) << 16 | c(a[1]) << 8 | c(a[2]);
    }
  // Tells cairo that the pixels were changed behind its back; without it, later drawing could use
  // stale contents.
  cairo_surface_mark_dirty(target);
  return set.mixes[idx] = out;
}

// Moves the levels one step, rounds them to quarters and shows the matching mix. It also runs for
// a button at rest, which then just shows its current mix.
void ButtonFadeStep(ImageButton& b) {
  int diff[4];
  bool moving = false;
  for (int i = 0; i < 4; ++i) {
    diff[i] = RoundEven(b.target[i] - b.level[i]);
    moving = moving || diff[i] != 0;
  }
  if (moving) {
    g_fadeRunning = true;
    // The first step of a press is a half step and the following ones are full. At speed 15 a
    // press goes 7.5, 22.5, 37.5 and arrives in 8 steps, while a fade to hover from 0 takes 14
    // steps of 7.5.
    const float step = b.level[kPressed] > 0 && diff[kPressed] > 0 ? g_fadeSpeed : g_fadeSpeed / 2;
    for (int i = 0; i < 4; ++i) {
      const int sign = (diff[i] > 0) - (diff[i] < 0);
      b.level[i] += float(sign) * step;
      const float rest = b.target[i] - b.level[i];
      const int restSign = (rest > 0) - (rest < 0);
      // A changed sign means that the step reached or passed the target, so the level is set
      // exactly on it and cannot swing around it.
      if (restSign != sign) b.level[i] = b.target[i];
    }
  }
  float sum = 0;
  for (float l : b.level) sum += l;
  // With all levels at 0 the normal picture is shown.
  int w[4] = {4, 0, 0, 0};
  // Quarters limit how many mixes a fade needs: normal 85 and hover 15 give 3.4 and 0.6, rounded
  // to weights 3 and 1.
  if (sum > 0)
    for (int i = 0; i < 4; ++i) w[i] = std::clamp(RoundEven(b.level[i] / sum * 4), 0, 4);
  const int idx = Index(w[0], w[1], w[2], w[3]);
  b.current = b.images->mixes[idx] ? b.images->mixes[idx] : BlendButtonStateImages(b, w[0], w[1], w[2], w[3]);
  Show(b);
}

int CreateImageButton(int gadget, int x, int y, int w, int h, txt::View caption, int kind, int background,
                      bool preblend) {
  const int g = gui::ImageGadget(gadget, x, y, w, h, 0);
  if (!g) return 0;
  // Drops a button still registered under this number, so that its pictures are freed and the
  // entry below starts empty.
  FreeImageButton(g);
  Entry& e = g_buttons[g];
  ImageButton& b = e.button;
  b.gadget = g;
  b.kind = kind;
  b.images = e.set.get();
  b.x = x;
  b.y = y;
  b.width = w;
  b.height = h;
  b.background = background;
  b.caption = txt::Text(caption);
  RenderButtonStateImages(b, preblend);
  SetTarget(b, kNormal);
  // Starting at the target level makes the new button appear at once without a fade.
  b.level = {100.0f, 0, 0, 0};
  b.current = BlendButtonStateImages(b, 4, 0, 0, 0);
  ButtonFadeStep(b);
  return g;
}

void SetButtonImageState(int gadget, int state) {
  if (ImageButton* b = FindImageButton(gadget)) SetTarget(*b, state);
}

void RebuildImageButton(int gadget, txt::View caption, int background) {
  ImageButton* b = FindImageButton(gadget);
  if (!b) return;
  // The old mixes must go too, or the fade would go on showing the former caption.
  FreePictures(*b->images);
  b->caption = txt::Text(caption);
  b->background = background;
  // Place and size are read again because the background is cut out at the button's position.
  if (gui::IsGadget(gadget)) {
    b->x = gui::GadgetX(gadget);
    b->y = gui::GadgetY(gadget);
    // A new caption may have given the button another width.
    if (gui::GadgetWidth(gadget) > 0 && gui::GadgetHeight(gadget) > 0) {
      b->width = gui::GadgetWidth(gadget);
      b->height = gui::GadgetHeight(gadget);
    }
  }
  RenderButtonStateImages(*b, false);
  // Makes Show set the picture again even if the new mix has the old number. Levels and target are
  // kept, so a fade goes on from where it was.
  b->shown = 0;
  ButtonFadeStep(*b);
}

void SetButtonDisabled(int gadget, int disabled) {
  ImageButton* b = FindImageButton(gadget);
  if (!b) return;
  b->disabled = disabled;
  // An enabled button aims at normal first; the pass requested here corrects that if the mouse is
  // over it.
  SetTarget(*b, disabled ? kDisabled : kNormal);
  g_redraw = true;
}

void SetControlValue(int gadget, int value) {
  // Only a button has an on flag.
  if (ImageButton* b = FindImageButton(gadget)) b->on = value;
  g_redraw = true;
}

int GetControlValue(int gadget) {
  const ImageButton* b = FindImageButton(gadget);
  return b ? b->on : 0;
}

void FreeImageButton(int gadget) {
  auto it = g_buttons.find(gadget);
  if (it == g_buttons.end()) return;
  // The gadget lets go of its picture before the picture is freed. The gadget itself is left in
  // place.
  if (gui::IsGadget(gadget)) gui::SetGadgetImage(gadget, 0);
  FreePictures(*it->second.set);
  g_buttons.erase(it);
}

// Looks up the first entry anew each round, since FreeImageButton erases it.
void FreeAllImageButtons() {
  while (!g_buttons.empty()) FreeImageButton(g_buttons.begin()->first);
}

// The callback must not free the button it is given, because that would break the loop over the
// map.
void ForEachImageButton(const std::function<void(ImageButton&)>& f) {
  for (auto& [gadget, e] : g_buttons) f(e.button);
}

// Takes the captured gadget from the caller and writes it back when a button accepts a press;
// clearing it after the release is left to the caller.
void UpdateButtonHover(HoverInput& in) {
  if (!in.mouseMoved && in.mouseDown == g_lastDown && in.captured == g_lastCaptured && !g_redraw && !g_fadeRunning)
    return;
  // Compared with the last pass so that holding the mouse down counts as one press and a kind 1
  // button toggles once.
  const bool pressedNow = in.mouseDown && !g_lastDown;
  g_redraw = false;
  g_fadeRunning = false;
  for (auto& [gadget, e] : g_buttons) {
    ImageButton& b = e.button;
    if (b.disabled) {
      SetTarget(b, kDisabled);
    } else if (in.underMouse == gadget && in.underMouseAtPress == gadget) {
      if (in.captured == gadget) SetTarget(b, kPressed);
      else if (in.captured == 0) SetTarget(b, b.kind == 1 && b.on ? kPressed : kHover);
      else SetTarget(b, kHover);
      if (pressedNow) {
        in.captured = gadget;
        if (b.kind == 1) b.on = !b.on;
        SetTarget(b, kPressed);
        // The release is seen by the main window even when it happens outside.
        const int main = P().mainWindow;
        if (main && gui::IsWindow(main)) gui::CaptureMouse(main);
      }
    } else if (b.kind == 1 && b.on) {
      SetTarget(b, kPressed);
    } else {
      // A button held with the mouse dragged off it shows hover instead of falling back to normal.
      SetTarget(b, in.captured == gadget ? kHover : kNormal);
    }
    ButtonFadeStep(b);
  }
  g_lastDown = in.mouseDown;
  // Stores the capture after this pass may have changed it, so the button's own press is not taken
  // for an outside change next time.
  g_lastCaptured = in.captured;
}

void RegisterCustomControl(int gadget, int window, int background) {
  if (!gadget) return;
  // Frees the brush of an earlier registration, which would be lost when the entry is overwritten.
  ForgetCustomControl(gadget);
  g_custom[gadget] = CustomControl{gadget, 0, 0, window, background};
  PaintCustomControls();
}

void SetControlsValueByKey(int gadget, int window, int background) {
  auto it = g_custom.find(gadget);
  if (it == g_custom.end() || it->second.window != window) return;
  CustomControl& c = it->second;
  if (c.brush) gfx::FreeImage(c.brush);
  // A brush of 0 is what makes PaintCustomControls build a new one.
  c.brush = c.brushSource = 0;
  c.background = background;
  PaintCustomControls();
}

// Makes the brushes still missing, for all registered controls. One that has no size yet is passed
// over and gets its turn in a later call.
void PaintCustomControls() {
  for (auto& [gadget, c] : g_custom) {
    if (c.brush || !gui::IsGadget(gadget)) continue;
    const int w = gui::GadgetWidth(gadget), h = gui::GadgetHeight(gadget);
    if (w <= 0 || h <= 0) continue;
    c.brush = gfx::CreateImage(gfx::kAny, w, h, gfx::Rgb(0, 0, 0));
    c.brushSource = c.background;
    if (c.background && gfx::IsImage(c.background) && gfx::StartDrawing(gfx::ImageOutput(c.brush))) {
      gfx::DrawImage(c.background, -gui::GadgetX(gadget), -gui::GadgetY(gadget));
      gfx::StopDrawing();
    }
    // Without a background the pattern is removed, but the brush is kept as a mark that this
    // control is done.
    gui::SetGadgetPattern(gadget, c.background ? c.brush : 0);
  }
}

// Only the brush belongs to the entry; the background image is left alone.
void ForgetCustomControl(int gadget) {
  auto it = g_custom.find(gadget);
  if (it == g_custom.end()) return;
  if (it->second.brush) gfx::FreeImage(it->second.brush);
  g_custom.erase(it);
}

void StyleOptionBox(int gadget) {
  const SkinRecord& s = Skin();
  const bool skin = SkinLoaded();
  gui::SetCheckBoxLook(gadget, skin ? s.videoBackground : gfx::Rgb(30, 30, 34), skin ? s.videoBorder : gfx::Rgb(70, 70, 78),
                       skin ? s.videoBorderSel : gfx::Rgb(196, 24, 24));
}

// Opposite edges or corners share one sizing cursor, so 4 and 7 both give index 3 of the table in
// SetBusyCursor. Unlisted zones give 0, the arrow.
int CursorForZone(int zone) {
  switch (zone) {
    case 0: case 1: return 1;
    case 2: case 3: return 2;
    case 4: case 7: return 3;
    case 5: case 6: return 4;
    default: return 0;
  }
}

void SetBusyCursor(int window, int zone) {
  static const int kCursors[5] = {gui::kCursorDefault, gui::kCursorSizeWE, gui::kCursorSizeNS, gui::kCursorSizeNWSE,
                                  gui::kCursorSizeNESW};
  const int index = CursorForZone(zone);
  // The arrow again leaves a cursor that other code set in place.
  if (index == 0 && g_lastCursor == 0) return;
  // Remembered so that leaving a zone restores the arrow once: zones 4, -1, -1 set the diagonal
  // cursor, then the arrow, then nothing.
  g_lastCursor = index;
  gui::SetWindowCursor(window, kCursors[index]);
}

}  // namespace v1
