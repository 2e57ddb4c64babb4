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
#include <cstdlib>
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
  std::u16string picture16;  // the same path as handed out (stays valid while the window is open)
  intptr_t dialog = 0, parent = 0;
  // Pointer protocol of the first generation's dialogs.
  int hover = 0, pressed = 0, clicked = 0;
};

struct Button {
  intptr_t window = 0;
  std::string under;  // picture the button stands on ("" = none)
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
// Handles of the first generation's skin windows, far above the X window ids the second
// generation uses as keys of the same table.
intptr_t g_nextSkinWindow = 0x60000000;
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

// Pictures go to a folder only this process can have made (mkdtemp, mode 0700): a folder at a
// name others can guess could be planted beforehand, with links that turn our writes onto the
// user's files or our reads onto foreign pictures. It goes away with the process.
struct PrivateFolder {
  std::string path;
  PrivateFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorlite-XXXXXX";
    if (mkdtemp(pattern.data())) path = pattern + "/";
  }
  ~PrivateFolder() {
    if (path.empty()) return;
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::string OutputFolder() {
  static PrivateFolder folder;
  return folder.path;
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
  // Without the private folder there is nowhere safe to write.
  if (path.empty() || path[0] != '/') return false;
  return cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool FirstGeneration() { return g_skin.generation == "v1"; }

// The dialog's background: the skin colour, a title band cut from the header slice (the
// first generation's window picture stretched over the whole dialog), a frame line.
std::string RenderWindow(intptr_t window, const SkinWindow& w) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w.width, w.height);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, g_skin.background.r, g_skin.background.g, g_skin.background.b);
  cairo_paint(cr);
  if (FirstGeneration()) {
    std::string name = ReadKey(g_skin.folder + "skin.ini", "Windows", "Window_img");
    if (cairo_surface_t* picture = LoadPng(name.empty() ? "window.png" : name)) {
      PaintScaled(cr, picture, 0, 0, w.width, w.height);
      cairo_surface_destroy(picture);
    }
  }
  cairo_surface_t* head = nullptr;
  if (!FirstGeneration()) {
    std::string headName = ReadKey(g_skin.folder + "skin.ini", "MainWindow", "Background_top");
    head = LoadPng(headName.empty() ? "head.png" : headName);
  }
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
    if (!b.under.empty()) {
      cairo_surface_t* under = cairo_image_surface_create_from_png(b.under.c_str());
      if (cairo_surface_status(under) == CAIRO_STATUS_SUCCESS) {
        cairo_set_source_surface(cr, under, -b.x, -b.y);
        cairo_paint(cr);
      }
      cairo_surface_destroy(under);
    }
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
  g_skin.background = ParseColour(
      ReadKey(g_skin.folder + "skin.ini", gen == "v1" ? "MainWindow Background" : "MainWindow", "Background_color"),
      g_skin.background);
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
  if (it == g_windows.end()) {
    g_answer.clear();
    return g_answer.c_str();
  }
  // Kept with the window: the first generation hands it back as a button's background.
  it->second.picture16 = Utf16(it->second.picture);
  return it->second.picture16.c_str();
}

// A skin button; its three state pictures are ButtonImage's. Two call forms share the name:
// the second generation's (gadget -1, x, y, width, height, text, flags, image) for the window
// opened last, and the first generation's (skin window, gadget, x, y, width, height, caption,
// flags, window image, 0), whose button stands on the window image (GetWindowImage's path).
QUORLITE_EXPORT int SkinButtonGadget(intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5,
                                     intptr_t a6, intptr_t, intptr_t a8, intptr_t) {
  std::lock_guard<std::mutex> l(g_lock);
  const bool firstForm = int32_t(a0) != -1;
  intptr_t window;
  int x, y, width, height;
  const char16_t* text;
  std::string under;
  if (firstForm) {
    if (g_windows.find(a0) == g_windows.end()) return 0;
    window = a0;
    x = int(a2), y = int(a3), width = int(a4), height = int(a5);
    text = reinterpret_cast<const char16_t*>(a6);
    under = Utf8(reinterpret_cast<const char16_t*>(a8));
  } else {
    window = g_windows.empty() ? 0 : g_windows.rbegin()->first;
    x = int(a1), y = int(a2), width = int(a3), height = int(a4);
    text = reinterpret_cast<const char16_t*>(a5);
  }
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return 0;
  int number = g_nextButton++;
  Button& b = g_buttons[number];
  b.window = window;
  b.x = x;
  b.y = y;
  b.width = width;
  b.height = height;
  b.text = text ? std::u16string(text) : std::u16string();
  b.under = under;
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

// The first generation's dialog window: `dialog` is the program's (borderless, hidden)
// window, the result the handle every further call takes (0 for a bad size).
QUORLITE_EXPORT intptr_t OpenSkinWindow(intptr_t dialog, int width, int height, const char16_t* title, intptr_t parent) {
  std::lock_guard<std::mutex> l(g_lock);
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return 0;
  const intptr_t handle = g_nextSkinWindow++;
  SkinWindow& w = g_windows[handle];
  w.width = width;
  w.height = height;
  w.title = title ? std::u16string(title) : std::u16string();
  w.dialog = dialog;
  w.parent = parent;
  w.picture = RenderWindow(handle, w);
  if (w.picture.empty()) {
    g_windows.erase(handle);
    return 0;
  }
  w.picture16 = Utf16(w.picture);
  return handle;
}

// Event record of a first-generation dialog: window, event type, menu item, event code,
// event data, gadget. Mouse codes the library follows, with event data = x + 65536 * y in
// window coordinates: 512 moved, 513 left button down, 514 left button up. A release over the
// button the press started on is a click for ButtonEvents. Code 16 (close) is left as it is.
enum : int32_t { kEventMouseMove = 512, kEventLeftDown = 513, kEventLeftUp = 514 };

QUORLITE_EXPORT int GetWindowEvent(intptr_t window, int32_t* record) {
  std::lock_guard<std::mutex> l(g_lock);
  auto it = g_windows.find(window);
  if (it == g_windows.end() || !record) return 0;
  SkinWindow& w = it->second;
  const int32_t code = record[3];
  if (code != kEventMouseMove && code != kEventLeftDown && code != kEventLeftUp) return 0;
  const int x = int16_t(record[4] & 0xFFFF), y = int16_t((record[4] >> 16) & 0xFFFF);
  int over = 0;
  for (const auto& [number, b] : g_buttons)
    if (b.window == window && x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height) over = number;
  w.hover = over;
  if (code == kEventLeftDown) w.pressed = over;
  if (code == kEventLeftUp) {
    if (over && over == w.pressed) w.clicked = over;
    w.pressed = 0;
  }
  return 0;
}

// The skinned button clicked since the last call (taken), or 0.
QUORLITE_EXPORT int ButtonEvents(intptr_t window) {
  std::lock_guard<std::mutex> l(g_lock);
  auto it = g_windows.find(window);
  if (it == g_windows.end()) return 0;
  const int clicked = it->second.clicked;
  it->second.clicked = 0;
  return clicked;
}

// The picture a button shows now: 0 normal, 1 hover, 2 pressed (held over it).
QUORLITE_EXPORT int ButtonShownState(int button) {
  std::lock_guard<std::mutex> l(g_lock);
  auto b = g_buttons.find(button);
  if (b == g_buttons.end()) return 0;
  auto w = g_windows.find(b->second.window);
  if (w == g_windows.end() || w->second.hover != button) return 0;
  return w->second.pressed == button ? 2 : 1;
}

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
