// Window-theme library stand-in: keeps the current skin of the program and draws the pictures
// of skinned dialog windows and their buttons from it. The library owns no windows: a dialog's
// background and each button's state pictures are written as PNG files whose paths the
// program loads into its own images, so nothing of the program's image or window tables is
// shared across the library boundary. Texts cross it as UTF-16; every call is safe to make in
// any order and with unknown handles.
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#define QUORLITE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

namespace fs = std::filesystem;

struct Colour {
  double r = 0, g = 0, b = 0;
};

struct Skin {
  std::string generation = "v2";
  std::string name = "red";
  std::string folder;  // "skins/v2/red/"
  Colour background{24 / 255.0, 24 / 255.0, 26 / 255.0};
  Colour text{1, 1, 1};
  intptr_t mainWindow = 0;
  bool known = false;
};

struct SkinWindow {
  int width = 0, height = 0;
  std::u16string title;
  std::string picture;  // PNG of the skinned background
};

struct Button {
  intptr_t window = 0;
  int x = 0, y = 0, width = 0, height = 0;
  std::u16string text;
  std::string pictures[3];  // normal, hover, down
};

std::mutex g_lock;
bool g_init = false;
Skin g_skin;
std::map<intptr_t, SkinWindow> g_windows;
std::map<int, Button> g_buttons;
int g_nextButton = 1;
thread_local std::u16string g_answer;

std::string Utf8(const char16_t* s) {
  std::string out;
  if (!s) return out;
  for (size_t i = 0; s[i]; ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) out += char(c);
    else if (c < 0x800) out += {char(0xC0 | c >> 6), char(0x80 | (c & 63))};
    else if (c < 0x10000) out += {char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 63)), char(0x80 | (c & 63))};
    else out += {char(0xF0 | c >> 18), char(0x80 | (c >> 12 & 63)), char(0x80 | (c >> 6 & 63)), char(0x80 | (c & 63))};
  }
  return out;
}

std::u16string Utf16(const std::string& s) {
  std::u16string out;
  for (unsigned char c : s) out += char16_t(c);  // paths are ASCII here
  return out;
}

// A skin folder name may not lead out of "skins/<generation>/".
bool PlainName(const std::string& s) {
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos && s.find('\\') == std::string::npos;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// One key of the skin file (sections and keys without regard to case).
std::string ReadKey(const std::string& file, const std::string& section, const std::string& key) {
  std::ifstream in(file);
  std::string line, current;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      current = Lower(Trim(line.substr(1, line.find(']') == std::string::npos ? std::string::npos : line.find(']') - 1)));
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos || current != Lower(section)) continue;
    if (Lower(Trim(line.substr(0, eq))) == Lower(key)) return Trim(line.substr(eq + 1));
  }
  return {};
}

Colour ParseColour(const std::string& text, Colour def) {
  int r, g, b;
  if (std::sscanf(text.c_str(), "%d , %d , %d", &r, &g, &b) != 3) return def;
  auto c = [](int v) { return std::clamp(v, 0, 255) / 255.0; };
  return {c(r), c(g), c(b)};
}

std::string OutputFolder() {
  const char* tmp = std::getenv("TMPDIR");
  fs::path p = fs::path(tmp && *tmp ? tmp : "/tmp") / ("quorlite-" + std::to_string(getpid()));
  std::error_code ec;
  fs::create_directories(p, ec);
  return p.string() + "/";
}

cairo_surface_t* LoadPng(const std::string& name) {
  if (name.empty()) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create_from_png((g_skin.folder + name).c_str());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

void PaintScaled(cairo_t* cr, cairo_surface_t* s, double x, double y, double w, double h) {
  if (!s) return;
  double sw = cairo_image_surface_get_width(s), sh = cairo_image_surface_get_height(s);
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, w / sw, h / sh);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_paint(cr);
  cairo_restore(cr);
}

void CentredText(cairo_t* cr, const std::string& text, double x, double y, double w, double h, double size, bool bold,
                 Colour c) {
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
  cairo_move_to(cr, x + (w - e.width) / 2 - e.x_bearing, y + (h - e.height) / 2 - e.y_bearing);
  cairo_show_text(cr, text.c_str());
}

bool WritePicture(cairo_surface_t* s, const std::string& path) {
  return cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// The dialog's background: the skin colour, a title band cut from the header slice, a frame line.
std::string RenderWindow(intptr_t window, const SkinWindow& w) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w.width, w.height);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, g_skin.background.r, g_skin.background.g, g_skin.background.b);
  cairo_paint(cr);
  std::string headName = ReadKey(g_skin.folder + "skin.ini", "MainWindow", "Background_top");
  cairo_surface_t* head = LoadPng(headName.empty() ? "head.png" : headName);
  if (head) {
    // The header's plain right part, stretched under the title.
    int hw = cairo_image_surface_get_width(head), hh = cairo_image_surface_get_height(head);
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w.width, 30);
    cairo_clip(cr);
    cairo_scale(cr, double(w.width) / 40.0, 30.0 / std::max(1, std::min(hh, 60)));
    cairo_set_source_surface(cr, head, -(hw - 40), 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(head);
  }
  cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
  cairo_rectangle(cr, 0.5, 0.5, w.width - 1, w.height - 1);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  CentredText(cr, Utf8(w.title.c_str()), 8, 0, w.width - 16, 30, 12, true, g_skin.text);
  cairo_destroy(cr);
  std::string path = OutputFolder() + "window-" + std::to_string(window) + ".png";
  bool ok = WritePicture(s, path);
  cairo_surface_destroy(s);
  return ok ? path : std::string();
}

void RenderButton(int number, Button& b) {
  static const char* kKeys[3][2] = {{"Buttoninactive_img", "button_normal.png"},
                                    {"Buttonover_img", "button_hover.png"},
                                    {"Buttonactive_img", "button_down.png"}};
  std::string text = Utf8(b.text.c_str());
  for (int state = 0; state < 3; ++state) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, b.width, b.height);
    cairo_t* cr = cairo_create(s);
    std::string name = ReadKey(g_skin.folder + "skin.ini", "Buttons", kKeys[state][0]);
    cairo_surface_t* face = LoadPng(name.empty() ? kKeys[state][1] : name);
    if (face) {
      PaintScaled(cr, face, 0, 0, b.width, b.height);
      cairo_surface_destroy(face);
    } else {
      cairo_set_source_rgb(cr, 0.3 + 0.1 * state, 0.3, 0.3);
      cairo_paint(cr);
    }
    CentredText(cr, text, 0, 0, b.width, b.height, 11, true, g_skin.text);
    cairo_destroy(cr);
    b.pictures[state] = OutputFolder() + "button-" + std::to_string(number) + "-" + std::to_string(state) + ".png";
    if (!WritePicture(s, b.pictures[state])) b.pictures[state].clear();
    cairo_surface_destroy(s);
  }
}

}  // namespace

QUORLITE_EXPORT int InitSkins() {
  std::lock_guard<std::mutex> l(g_lock);
  g_init = true;
  return 1;
}

// 1 when the skin's folder holds a skin file; the skin is kept either way, as the program
// falls back to its own default when it cannot read it.
QUORLITE_EXPORT int SetSkin(const char16_t* generation, const char16_t* skin, intptr_t mainWindow) {
  std::lock_guard<std::mutex> l(g_lock);
  std::string gen = Utf8(generation), name = Utf8(skin);
  if (!PlainName(gen)) gen = "v2";
  if (!PlainName(name)) name = "red";
  g_skin.generation = gen;
  g_skin.name = name;
  g_skin.folder = "skins/" + gen + "/" + name + "/";
  g_skin.mainWindow = mainWindow;
  std::error_code ec;
  g_skin.known = fs::file_size(g_skin.folder + "skin.ini", ec) > 0 && !ec;
  g_skin.background = ParseColour(ReadKey(g_skin.folder + "skin.ini", "MainWindow", "Background_color"), g_skin.background);
  g_skin.text = ParseColour(ReadKey(g_skin.folder + "skin.ini", "Buttons", "Textactive_color"), Colour{1, 1, 1});
  return g_skin.known ? 1 : 0;
}

// The current skin as "generation:name" (for the program's diagnostics and tests).
QUORLITE_EXPORT const char16_t* CurrentSkin() {
  std::lock_guard<std::mutex> l(g_lock);
  g_answer = Utf16(g_skin.generation + ":" + g_skin.name);
  return g_answer.c_str();
}

QUORLITE_EXPORT int OpenSkinWindowNoIcon(intptr_t window, const char16_t* title, int width, int height, int) {
  std::lock_guard<std::mutex> l(g_lock);
  if (!window || width <= 0 || height <= 0 || width > 4096 || height > 4096) return 0;
  SkinWindow& w = g_windows[window];
  w.width = width;
  w.height = height;
  w.title = title ? std::u16string(title) : std::u16string();
  w.picture = RenderWindow(window, w);
  return w.picture.empty() ? 0 : 1;
}

// Path of the PNG with the window's skinned background ("" for an unknown window).
QUORLITE_EXPORT const char16_t* GetWindowImage(intptr_t window) {
  std::lock_guard<std::mutex> l(g_lock);
  auto it = g_windows.find(window);
  g_answer = it == g_windows.end() ? std::u16string() : Utf16(it->second.picture);
  return g_answer.c_str();
}

// A skin button for the window opened last; its three state pictures are ButtonImage's.
QUORLITE_EXPORT int SkinButtonGadget(int, int x, int y, int width, int height, const char16_t* text, int, int) {
  std::lock_guard<std::mutex> l(g_lock);
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return 0;
  int number = g_nextButton++;
  Button& b = g_buttons[number];
  b.window = g_windows.empty() ? 0 : g_windows.rbegin()->first;
  b.x = x;
  b.y = y;
  b.width = width;
  b.height = height;
  b.text = text ? std::u16string(text) : std::u16string();
  RenderButton(number, b);
  return number;
}

// Path of a button's picture: state 0 normal, 1 hover, 2 pressed.
QUORLITE_EXPORT const char16_t* ButtonImage(int button, int state) {
  std::lock_guard<std::mutex> l(g_lock);
  auto it = g_buttons.find(button);
  g_answer = it == g_buttons.end() || state < 0 || state > 2 ? std::u16string() : Utf16(it->second.pictures[state]);
  return g_answer.c_str();
}

// The dialogs read their own events; the library adds none.
QUORLITE_EXPORT int GetWindowEvent(intptr_t, void*) { return 0; }
QUORLITE_EXPORT int ButtonEvents(intptr_t) { return 0; }

QUORLITE_EXPORT int CloseSkinWindow(intptr_t window) {
  std::lock_guard<std::mutex> l(g_lock);
  auto it = g_windows.find(window);
  if (it == g_windows.end()) return 0;
  std::error_code ec;
  if (!it->second.picture.empty()) fs::remove(it->second.picture, ec);
  for (auto b = g_buttons.begin(); b != g_buttons.end();) {
    if (b->second.window == window) {
      for (auto& p : b->second.pictures)
        if (!p.empty()) fs::remove(p, ec);
      b = g_buttons.erase(b);
    } else {
      ++b;
    }
  }
  g_windows.erase(it);
  return 1;
}
