/*
 * Keeps a process-wide table of Pango font descriptions by number and turns a number plus text
 * into a Pango layout, for measuring here or for drawing on a cairo context. One mutex guards the
 * table. Layouts are built from a copy of the description taken under that lock, so shaping the
 * text runs outside it. Measuring and drawing share the same font options and resolution, which
 * keeps measured widths in step with drawn ones.
 */
#include "platform/gfx/fonts.h"

#include "platform/gfx/text_layout.h"

#include <cmath>
#include <map>
#include <mutex>

namespace gfx {

namespace {

// The table owns desc through a plain pointer, so copying a record copies only the address. Code
// that replaces or erases an entry has to free the old description itself, exactly once.
struct FontRec {
  PangoFontDescription* desc = nullptr;
  int pixels = 0;
};

struct Fonts {
  std::mutex mu;
  std::map<int, FontRec> fonts;
  int next_any = 1'000'000;
  PangoFontDescription* fallback = nullptr;
};

Fonts& Reg() {
  static Fonts* f = new Fonts;  // lives until exit
  return *f;
}

PangoFontDescription* MakeDesc(const std::string& face, int pixels, unsigned style) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, face.c_str());
  // Whole-pixel ems, as the programs' text metrics were made with.
  pango_font_description_set_absolute_size(d, double(pixels) * PANGO_SCALE);
  pango_font_description_set_weight(d, (style & kFontBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, (style & kFontItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

// 1 point gives 1 pixel (1.33 rounded) and 500 points give 667 (666.67 rounded), so the sizes
// LoadFont accepts stay within the 1..700 pixels that LoadFontPixels allows.
int PixelsFor(int points) { return int(std::lround(points * 96.0 / 72.0)); }

cairo_font_options_t* TextOptions() {
  static cairo_font_options_t* o = [] {
    cairo_font_options_t* f = cairo_font_options_create();
    cairo_font_options_set_antialias(f, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(f, CAIRO_HINT_STYLE_SLIGHT);
    // Whole-pixel advances: widths are integers and the same wherever the text is drawn.
    cairo_font_options_set_hint_metrics(f, CAIRO_HINT_METRICS_ON);
    return f;
  }();
  return o;
}

// Copy of the font's description under the registry lock (null when unknown).
PangoFontDescription* CopyDesc(int font) {
  Fonts& r = Reg();
  std::lock_guard lock(r.mu);
  if (font == 0) {
    // Font 0 has no table entry; its description is built on first use, under the lock so that two
    // threads cannot both create it, and is then kept.
    if (!r.fallback) r.fallback = MakeDesc("Arial", PixelsFor(8), kFontNormal);
    return pango_font_description_copy(r.fallback);
  }
  auto it = r.fonts.find(font);
  return it == r.fonts.end() ? nullptr : pango_font_description_copy(it->second.desc);
}

PangoContext* MeasureContext() {
  // Pango's cairo font map is per thread; so is this context.
  static thread_local struct Holder {
    PangoContext* ctx = nullptr;
    ~Holder() { if (ctx) g_object_unref(ctx); }
  } h;
  if (!h.ctx) {
    h.ctx = pango_font_map_create_context(pango_cairo_font_map_get_default());
    pango_cairo_context_set_font_options(h.ctx, TextOptions());
    pango_cairo_context_set_resolution(h.ctx, 96);
  }
  return h.ctx;
}

// Takes over the caller's reference to layout: for an unknown font it is released here and null
// comes back, otherwise the caller must g_object_unref the result.
PangoLayout* FillLayout(PangoLayout* layout, int font, txt::View text) {
  PangoFontDescription* d = CopyDesc(font);
  if (!d) {
    g_object_unref(layout);
    return nullptr;
  }
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  std::string utf8 = txt::ToUtf8(text);
  pango_layout_set_text(layout, utf8.data(), int(utf8.size()));
  // Line breaks in the text do not start new paragraphs, so the result stays one line and its
  // height is one line's height.
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  return layout;
}

}  // namespace

namespace detail {

PangoLayout* NewLayout(int font, txt::View text) {
  return FillLayout(pango_layout_new(MeasureContext()), font, text);
}

PangoLayout* NewLayoutFor(cairo_t* cr, int font, txt::View text) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoContext* ctx = pango_layout_get_context(layout);
  pango_cairo_context_set_font_options(ctx, TextOptions());
  pango_cairo_context_set_resolution(ctx, 96);
  // The layout was created before its context got these options, so it must be told to drop
  // anything worked out from the old ones.
  pango_layout_context_changed(layout);
  return FillLayout(layout, font, text);
}

}  // namespace detail

int LoadFont(int id, txt::View face, int points, unsigned style) {
  if (points < 1 || points > 500) return 0;
  return LoadFontPixels(id, face, PixelsFor(points), style);
}

int LoadFontPixels(int id, txt::View face, int pixels, unsigned style) {
  if (face.empty() || pixels < 1 || pixels > 700 || (id != kAny && id < 1)) return 0;
  FontRec rec;
  rec.pixels = pixels;
  rec.desc = MakeDesc(txt::ToUtf8(face), rec.pixels, style);
  Fonts& r = Reg();
  PangoFontDescription* old = nullptr;
  {
    std::lock_guard lock(r.mu);
    if (id == kAny) {
      while (r.fonts.count(r.next_any)) ++r.next_any;
      id = r.next_any++;
    } else {
      auto it = r.fonts.find(id);
      // The description being replaced is only remembered here and freed after the lock is gone;
      // overwriting the entry without this would lose the last pointer to it.
      if (it != r.fonts.end()) old = it->second.desc;
    }
    r.fonts[id] = rec;
  }
  if (old) pango_font_description_free(old);
  return id;
}

// An unknown number is ignored. That includes 0, which can never be a key, so the default font
// cannot be freed.
void FreeFont(int id) {
  Fonts& r = Reg();
  PangoFontDescription* old = nullptr;
  {
    std::lock_guard lock(r.mu);
    auto it = r.fonts.find(id);
    if (it == r.fonts.end()) return;
    old = it->second.desc;
    r.fonts.erase(it);
  }
  pango_font_description_free(old);
}

bool IsFont(int id) {
  Fonts& r = Reg();
  std::lock_guard lock(r.mu);
  return r.fonts.count(id) != 0;
}

int FontPixelSize(int id) {
  if (id == 0) return PixelsFor(8);
  Fonts& r = Reg();
  std::lock_guard lock(r.mu);
  auto it = r.fonts.find(id);
  return it == r.fonts.end() ? 0 : it->second.pixels;
}

std::string FontResolvedFamily(int id) {
  PangoFontDescription* d = CopyDesc(id);
  if (!d) return {};
  std::string family;
  PangoFont* f = pango_font_map_load_font(pango_cairo_font_map_get_default(), MeasureContext(), d);
  if (f) {
    PangoFontDescription* got = pango_font_describe(f);
    if (const char* fam = pango_font_description_get_family(got)) family = fam;
    pango_font_description_free(got);
    g_object_unref(f);
  }
  pango_font_description_free(d);
  return family;
}

int MeasureTextWidth(int font, txt::View text) {
  PangoLayout* l = detail::NewLayout(font, text);
  if (!l) return 0;
  PangoRectangle logical;
  // The logical rectangle counts advances, including those of spaces, where the ink rectangle
  // would cover only the visible marks.
  pango_layout_get_pixel_extents(l, nullptr, &logical);
  g_object_unref(l);
  return logical.width;
}

int MeasureTextHeight(int font, txt::View text) {
  PangoLayout* l = detail::NewLayout(font, text);
  if (!l) return 0;
  PangoRectangle logical;
  pango_layout_get_pixel_extents(l, nullptr, &logical);
  g_object_unref(l);
  return logical.height;
}

}  // namespace gfx
