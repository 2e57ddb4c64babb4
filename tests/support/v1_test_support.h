// Set-ups the first-generation window tests share: a fresh data folder, the shipped skin, and
// a small playlist to open a player window on.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/sys.h"
#include "platform/text/text.h"
#include "tests/support/test_clip.h"
#include "tests/support/test_environment.h"
#include "vidrella1/core/favourites.h"
#include "vidrella1/core/program_state.h"
#include "vidrella1/ui/skin/skin_loader.h"

namespace v1support {

// An empty folder under the temporary folder, named after `name` and this process, made both
// the data and the program folder so that nothing a test writes reaches a real one.
inline std::filesystem::path UseFreshDataFolder(const std::string& name) {
  const std::filesystem::path data = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(data);
  std::filesystem::create_directories(data);
  v1::Program& p = v1::P();
  p.dataFolder = txt::FromUtf8(data.string() + "/");
  p.programFolder = txt::FromUtf8(data.string() + "/");
  testenv::QuietDevices();
  return data;
}

// The skin of the source tree's data folder; LoadSkin's answer (1 when it loaded).
inline int LoadShippedSkin(txt::View name = u"black") {
  v1::SetSkinRoot(txt::FromUtf8(std::string(VIDRELLA_SOURCE_DIR) + "/data/"));
  return v1::LoadSkin(name);
}

// The favourites become one "Music" category of "one", "two" and "three"; `job` plays the
// first of them as a playlist.
inline void MusicPlaylist(v1::PlayJob& job) {
  v1::FavouritesState& f = v1::Favs();
  f.categories.clear();
  f.entries.clear();
  f.categories.push_back(std::make_unique<v1::FavouriteCategory>());
  f.categories.back()->name = u"Music";
  for (const char16_t* t : {u"one", u"two", u"three"}) {
    f.entries.push_back(std::make_unique<v1::FavouriteEntry>());
    f.entries.back()->category = f.categories.back().get();
    f.entries.back()->title = t;
  }
  job.playlist = 0;
  job.source = f.entries.front().get();
}

// A one-second test clip made by ffmpeg at `path`; its bytes, "" when ffmpeg failed.
inline std::string MakeShortClip(const std::filesystem::path& path) {
  if (!testclip::Make(path.string(), "testsrc=duration=1:size=96x72:rate=10")) return {};
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace v1support
