// What every process of the program shares from its start: the product's names and version,
// the pieces of the common start-up that need no window, and the program's own pictures.
// The fallback program draws its splash with the same pictures.
#pragma once

#include <functional>
#include <vector>

#include "platform/text/text.h"

namespace v2 {

inline constexpr char16_t kProgramFileName[] = u"Vidrella";
inline constexpr char16_t kVersionText[] = u"2.52";
inline constexpr char16_t kProductCode[] = u"0255";
inline constexpr char16_t kProductName[] = u"Tessaro Vidrella HD 2";
inline constexpr char16_t kProductTitle[] = u"Tessaro Vidrella HD";

// --- pieces of the common start-up, free of windows -------------------------------------
// The browser agent of the web requests; `random(n)` gives a whole number 0..n.
txt::Text BuildBrowserAgent(const std::function<int(int)>& random);
// The first argument, trimmed ("" when none or only blanks).
txt::Text FirstArgument(const std::vector<txt::Text>& args);
enum class Role { Main, VideoManager, SearchManager, DownloadManager };
Role RoleFor(txt::View firstArgument);
// Generation codes under which the program runs.
bool OsGenerationAccepted(int code);

// The program's own pictures, drawn at start.
int MakeBuiltInImage();
int MakeSplashImage(txt::View versionText);
// The fonts of the splash picture, loaded once; the plain main window's buttons use the bold one.
void LoadSplashFonts();
int SplashBoldFont();

}  // namespace v2
