// The data files of the main program as a user, another program or an older version may have
// left them: favourites, finished downloads, plug-in settings and lists, settings, playlists
// and the advertising feed.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "vidrella2/core/advert_feed.h"
#include "vidrella2/core/favourites_file.h"
#include "vidrella2/core/playlist_files.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/core/plugin_settings.h"
#include "vidrella2/core/settings_files.h"

namespace {

bool SameClips(const v2::Favourites& a, const v2::Favourites& b) {
  if (a.categories.size() != b.categories.size() || a.clips.size() != b.clips.size()) return false;
  for (size_t i = 0; i < a.categories.size(); ++i)
    if (a.categories[i].name != b.categories[i].name) return false;
  for (size_t i = 0; i < a.clips.size(); ++i) {
    const v2::ClipItem &x = a.clips[i], &y = b.clips[i];
    if (x.category != y.category || x.pageUrl != y.pageUrl || x.previewUrl != y.previewUrl || x.title != y.title ||
        x.extraText != y.extraText)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzin::Choice c = fuzzin::Choose(data, size, 10);
  const std::string_view bytes = fuzzin::Bytes(c.data, c.size);
  switch (c.which) {
    case 0: {
      // What is saved is read back as the same categories with the same clips in the same order.
      const v2::Favourites first = v2::favourites::ParseFavourites(bytes);
      const v2::Favourites again = v2::favourites::ParseFavourites(v2::favourites::EncodeFavourites(first));
      fuzzcheck::Require(SameClips(first, again));
      break;
    }
    case 1: {
      v2::Favourites f;
      v2::favourites::ParseDownloadFavourites(bytes, f, u"Downloads");
      break;
    }
    case 2:
      v2::DecodePluginSettings(bytes);
      break;
    case 3:
      v2::ParsePluginList(bytes, u"/plugins/");
      break;
    case 4: {
      v2::ProgramSettings s;
      v2::settings::DecodeSettings(bytes, s);
      break;
    }
    case 5: {
      v2::ProgramSettings s;
      v2::settings::DecodeSettings3D(bytes, s);
      break;
    }
    case 6: {
      v2::GuiSettings g;
      v2::settings::DecodeGuiSettings(bytes, g);
      break;
    }
    case 7: {
      v2::playlist::ImportOptions o;
      o.defaultTitle = u"Video";
      o.watchHost = u"https://www.video.example";
      v2::playlist::ParseM3U(bytes, u"/home/user/", o);
      break;
    }
    case 8: {
      v2::playlist::ImportOptions o;
      o.watchHost = u"https://www.video.example";
      v2::playlist::ParseMuziic(bytes, o);
      break;
    }
    case 9:
      v2::ParseAdList(fuzzin::Units(c.data, c.size), u"en");
      break;
  }
  return 0;
}
