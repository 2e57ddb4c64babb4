// A temporary program folder with "skins/v1/" and "skins/v2/" for the first generation's skin
// tests, and small pictures written into it.
#pragma once

#include <unistd.h>

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gfx/draw.h"
#include "platform/gfx/images.h"
#include "vidrella1/ui/skin/skin_loader.h"

namespace v1skins {

namespace fs = std::filesystem;

struct SkinFolder {
  fs::path root;
  SkinFolder() {
    root = fs::temp_directory_path() / ("vidrella-v1skins-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::remove_all(root);
    fs::create_directories(root / "skins/v1");
    fs::create_directories(root / "skins/v2");
    v1::SetSkinRoot(txt::FromUtf8(root.string()));
  }
  ~SkinFolder() {
    v1::FreeSkinImages();
    v1::SetSkinRoot(u"");
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path Skin(const std::string& gen, const std::string& name, const std::string& ini = "") {
    fs::path p = root / "skins" / gen / name;
    fs::create_directories(p);
    if (!ini.empty()) Write(p / "skin.ini", ini);
    return p;
  }
  static void Write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
};

// A w x h PNG of one colour: with an alpha channel (RGBA, never quite opaque) when
// `withAlpha`, else plain RGB.
inline void Png(const fs::path& file, int w, int h, gfx::Colour c, bool withAlpha = false, int alpha = 255) {
  // The writer drops an alpha channel that is opaque everywhere.
  if (withAlpha && alpha == 255) alpha = 254;
  cairo_surface_t* s = cairo_image_surface_create(withAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, gfx::Red(c) / 255.0, gfx::Green(c) / 255.0, gfx::Blue(c) / 255.0, alpha / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, file.string().c_str());
  cairo_surface_destroy(s);
}

// The colour at (x, y) of an image, alpha in the top byte.
inline gfx::Colour Pixel(int image, int x, int y) {
  gfx::StartDrawing(gfx::ImageOutput(image));
  gfx::Colour c = gfx::Point(x, y);
  gfx::StopDrawing();
  return c;
}
inline gfx::Colour Opaque(gfx::Colour c) { return c & 0xFFFFFFu; }

}  // namespace v1skins
