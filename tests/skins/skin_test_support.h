// A temporary program folder with a "skins/" tree for the skin tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/gfx/draw.h"
#include "platform/gfx/images.h"
#include "platform/gui/gui.h"
#include "platform/screen/screen.h"
#include "platform/screen/sprite.h"
#include "vidrella2/ui/frame/main_frame.h"
#include "vidrella2/ui/frame/frame_paint.h"
#include "vidrella2/ui/skin/skin_file.h"
#include "vidrella2/ui/frame/skin_gadgets.h"

namespace skintest {

namespace fs = std::filesystem;

inline fs::path RedSkin() { return fs::path(VIDRELLA_SOURCE_DIR) / "data/skins/v2/red"; }
inline fs::path BlueSkin() { return fs::path(VIDRELLA_FIXTURES_DIR) / "skins/v2/blue"; }

struct SkinTree {
  fs::path root;
  SkinTree() {
    root = fs::temp_directory_path() / ("vidrella-skins-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::remove_all(root);
    fs::create_directories(root / "skins/v2");
    fs::create_directories(root / "skins/v1");
    v2::skin::SetSkinBaseFolder(txt::FromUtf8(root.string()));
  }
  ~SkinTree() {
    v2::skin::SetSkinBaseFolder(u"");
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path Folder(const std::string& gen, const std::string& name) {
    fs::path p = root / "skins" / gen / name;
    fs::create_directories(p);
    return p;
  }
  // A copy of a whole skin folder.
  fs::path CopySkin(const fs::path& from, const std::string& name, const std::string& gen = "v2") {
    fs::path to = Folder(gen, name);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return to;
  }
  static void Write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }
};

// A w x h PNG of one colour (with alpha when `alpha` is below 255).
inline void WritePng(const fs::path& file, int w, int h, gfx::Colour c, int alpha = 255) {
  gfx::Bitmap b = gfx::NewBitmap(w, h, alpha == 0 ? gfx::Rgba(0, 0, 0, 0) : (c & 0xFFFFFF) | gfx::Colour(alpha) << 24);
  cairo_surface_write_to_png(b.surface, file.string().c_str());
}

inline gfx::Colour ImagePixel(int image, int x, int y) {
  gfx::StartDrawing(gfx::ImageOutput(image));
  gfx::Colour c = gfx::Point(x, y);
  gfx::StopDrawing();
  return c;
}

inline gfx::Colour SpritePixel(int sprite, int x, int y) {
  gfx::StartDrawing(screen::SpriteOutput(sprite));
  gfx::Colour c = gfx::Point(x, y);
  gfx::StopDrawing();
  return c;
}

// The skinned main window of 900 x 600 at (40, 30) in skin "red", left hidden: the window, the
// screen's container under everything (the screen opened on it), a panel standing for the video
// manager's window and the search edit. `pump` lets the toolkit work for that many milliseconds.
inline void OpenSkinnedWindow(int window, int screenBox, int panel, int search, const std::function<void(int)>& pump) {
  ASSERT_EQ(gui::OpenWindow(window, 40, 30, 900, 600, u"Skinned frame", gui::kWindowBorderless | gui::kWindowInvisible),
            window);
  gui::UseGadgetList(window);
  gui::ContainerGadget(screenBox, 0, 0, 1940, 1100, gui::kContainerNative);
  gui::CloseGadgetList();
  gui::ContainerGadget(panel, 8, 102, 100, 100, gui::kContainerNative);
  gui::CloseGadgetList();
  gui::StringGadget(search, 335, 26, 300, 16, u"", gui::kStringBorderless);
  gui::CloseGadgetList();
  pump(50);
  ASSERT_TRUE(screen::OpenScreen(gui::GadgetID(screenBox), 1940, 1100));
  ASSERT_TRUE(v2::ui::CreateMainWindow(window, screenBox, panel, search, u"red", 40, 30, 900, 600));
}

// Frees what OpenSkinnedWindow made, in the order the program does at its end.
inline void CloseSkinnedWindow(int window, const std::function<void(int)>& pump) {
  v2::ui::FreeButtonRecords();
  v2::ui::FreeFramePictures();
  v2::skin::FreeMainSkin();
  screen::CloseScreen();
  gui::CloseWindow(window);
  pump(50);
}

}  // namespace skintest
