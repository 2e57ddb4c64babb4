// Skins and language files: a skin.ini of either program generation beside the shipped
// pictures' names (the pictures it names are loaded, so a skin can point the readers at any
// of them), the dialog skin, and a language file read through the language library.
#include <stdlib.h>
#include <unistd.h>

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "vidrella1/ui/skin/skin_loader.h"
#include "vidrella2/ui/skin/skin_file.h"

extern "C" {
void* qorLangMan_create(const char16_t* folder, const char16_t* prefix, int);
int qorLangMan_getLangCount(void* h);
const char16_t* qorLangMan_getLangID(void* h, int index);
const char16_t* qorLangMan_getNativeLangName(void* h, int index);
int qorLangMan_setCurrentLang(void* h, int index);
const char16_t* qorLangMan_getLocalString(void* h, const char16_t* key, const char16_t* englishDefault);
void qorLangMan_destroy(void* h);
}

namespace fs = std::filesystem;

namespace {

void TinyPicture(const fs::path& file) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, 0.6, 0.1, 0.1, 0.8);
  cairo_paint(cr);
  cairo_destroy(cr);
  fuzzcheck::Require(cairo_surface_write_to_png(s, file.c_str()) == CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);
}

// A program folder of the harness's own: the shipped skins' pictures under a skin "fz" of
// each generation, and a language folder.
struct Folder {
  fs::path root;
  Folder() {
    char pattern[] = "/tmp/skins-fuzz-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    fuzzcheck::Require(made != nullptr);
    root = made;
    for (const char* generation : {"v1", "v2"}) {
      const fs::path shipped = fs::path(VIDRELLA_DATA_DIR) / "skins" / generation / (generation[1] == '1' ? "black" : "red");
      const fs::path mine = root / "skins" / generation / "fz";
      fs::create_directories(mine);
      // Every shipped picture's name, each a tiny picture: a skin names them all by default, and
      // decoding the real ones would take most of each input's time. One is drawn, the rest copied.
      const fs::path tiny = root / "tiny.png";
      if (!fs::exists(tiny)) TinyPicture(tiny);
      for (const fs::directory_entry& e : fs::directory_iterator(shipped))
        if (e.path().extension() == ".png") fs::copy_file(tiny, mine / e.path().filename());
    }
    fs::create_directories(root / "lang");
    v2::skin::SetSkinBaseFolder(txt::FromUtf8(root.string() + "/"));
    v1::SetSkinRoot(txt::FromUtf8(root.string()));
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Folder& Here() {
  static Folder f;
  return f;
}

void Write(const fs::path& file, const uint8_t* data, size_t size) {
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Folder& f = Here();
  const fuzzin::Choice c = fuzzin::Choose(data, size, 4);
  switch (c.which) {
    case 0:
      Write(f.root / "skins/v2/fz/skin.ini", c.data, c.size);
      v2::skin::LoadMainSkin(u"fz");
      v2::skin::FreeMainSkin();
      break;
    case 1:
      Write(f.root / "skins/v2/fz/skin.ini", c.data, c.size);
      v2::skin::LoadDialogSkin(u"fz");
      v2::skin::FreeDialogSkin();
      break;
    case 2:
      Write(f.root / "skins/v1/fz/skin.ini", c.data, c.size);
      v1::LoadSkin(u"fz");
      v1::FreeSkinImages();
      break;
    case 3: {
      Write(f.root / "lang/VDL-fz-fz.lang", c.data, c.size);
      const std::u16string folder = txt::FromUtf8(f.root.string() + "/lang/");
      void* h = qorLangMan_create(folder.c_str(), u"VDL-", 0);
      const int count = qorLangMan_getLangCount(h);
      for (int i = 0; i < count; ++i) {
        fuzzcheck::Require(qorLangMan_getLangID(h, i) != nullptr);
        qorLangMan_getNativeLangName(h, i);
        if (qorLangMan_setCurrentLang(h, i)) qorLangMan_getLocalString(h, u"VDL_Download", u"Download");
      }
      qorLangMan_destroy(h);
      break;
    }
  }
  return 0;
}
