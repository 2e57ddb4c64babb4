// The data files of the main program as a user, another program or an older version may have
// left them: favourites, finished downloads, plug-in settings and lists, settings, playlists
// and the advertising feed.
#include <cstdio>
#include <set>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "vidrella2/core/advert_feed.h"
#include "vidrella2/core/favourites_file.h"
#include "vidrella2/core/playlist_files.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/core/plugin_settings.h"
#include "vidrella2/core/settings_files.h"

namespace {

// The clips of one category, in their order.
std::vector<const v2::ClipItem*> ClipsOf(const v2::Favourites& f, int category) {
  std::vector<const v2::ClipItem*> clips;
  for (const v2::ClipItem& c : f.clips)
    if (c.category == category) clips.push_back(&c);
  return clips;
}

// The file is written category by category, so only the order within a category is kept.
// Says on stderr what differs, so that a found input explains itself.
bool SameClips(const v2::Favourites& a, const v2::Favourites& b) {
  auto differs = [](const char* what, size_t c, size_t i, txt::View x, txt::View y) {
    std::fprintf(stderr, "%s %zu of category %zu: \"%s\" became \"%s\"\n", what, i, c, txt::ToUtf8(x).c_str(),
                 txt::ToUtf8(y).c_str());
    return false;
  };
  if (a.categories.size() != b.categories.size() || a.clips.size() != b.clips.size()) {
    std::fprintf(stderr, "%zu categories and %zu clips became %zu and %zu\n", a.categories.size(), a.clips.size(),
                 b.categories.size(), b.clips.size());
    return false;
  }
  for (size_t c = 0; c < a.categories.size(); ++c) {
    if (a.categories[c].name != b.categories[c].name)
      return differs("name", c, 0, a.categories[c].name, b.categories[c].name);
    const auto x = ClipsOf(a, static_cast<int>(c)), y = ClipsOf(b, static_cast<int>(c));
    if (x.size() != y.size()) return differs("clip count", c, 0, txt::Str(x.size()), txt::Str(y.size()));
    for (size_t i = 0; i < x.size(); ++i) {
      if (x[i]->pageUrl != y[i]->pageUrl) return differs("page of clip", c, i, x[i]->pageUrl, y[i]->pageUrl);
      if (x[i]->previewUrl != y[i]->previewUrl)
        return differs("preview of clip", c, i, x[i]->previewUrl, y[i]->previewUrl);
      if (x[i]->title != y[i]->title) return differs("title of clip", c, i, x[i]->title, y[i]->title);
      if (x[i]->infoText != y[i]->infoText) return differs("info of clip", c, i, x[i]->infoText, y[i]->infoText);
      if (x[i]->extraText != y[i]->extraText)
        return differs("extra text of clip", c, i, x[i]->extraText, y[i]->extraText);
      for (auto field : {&v2::ClipItem::infoNumber, &v2::ClipItem::value7, &v2::ClipItem::value8})
        if (x[i]->*field != y[i]->*field) return differs("number of clip", c, i, txt::Str(x[i]->*field), txt::Str(y[i]->*field));
    }
  }
  return true;
}

// A clip line as a save writes what it stood for: the fields it left out at its end empty,
// empty numbers 0.
txt::Text Completed(const txt::Text& line) {
  std::vector<txt::Text> fields = txt::Split(line, u"|");
  if (fields.size() < 8) fields.resize(8);
  for (size_t i : {4u, 6u, 7u})
    if (txt::Trim(fields[i]).empty()) fields[i] = u"0";
  txt::Text out = fields[0];
  for (size_t i = 1; i < fields.size(); ++i) out += u'|' + fields[i];
  return out;
}

// Every line of `file` after its version line, blank ones aside, is a line of `saved`.
bool KeepsEveryLine(std::string_view file, std::string_view saved) {
  const std::vector<txt::Text> out = txt::SplitLines(saved);
  const std::set<txt::Text> written(out.begin(), out.end());
  const std::vector<txt::Text> in = txt::SplitLines(file);
  for (size_t n = 1; n < in.size(); ++n) {
    if (txt::Trim(in[n]).empty() || written.count(in[n]) || written.count(Completed(in[n]))) continue;
    std::fprintf(stderr, "line %zu \"%s\" was not saved\n", n + 1, txt::ToUtf8(in[n]).c_str());
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzin::Choice c = fuzzin::Choose(data, size, 11);
  const std::string_view bytes = fuzzin::Bytes(c.data, c.size);
  switch (c.which) {
    case 0: {
      // What is saved is read back as the same categories with the same clips in the same order.
      v2::favourites::ParseOutcome outcome;
      const v2::Favourites first = v2::favourites::ParseFavourites(bytes, &outcome);
      const std::string saved = v2::favourites::EncodeFavourites(first);
      const v2::Favourites again = v2::favourites::ParseFavourites(saved);
      fuzzcheck::Require(SameClips(first, again));
      // A save keeps every line of the file, unless the reader said which it could not keep
      // (the program then keeps the file beside it first).
      if (outcome.versionOk && outcome.skippedLines + outcome.changedLines == 0)
        fuzzcheck::Require(KeepsEveryLine(bytes, saved));
      break;
    }
    case 1: {
      v2::favourites::ReadDownloadHandOver(bytes);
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
    case 10: {
      // A playlist whose name says nothing: its first line picks the reader.
      v2::playlist::ImportOptions o;
      o.defaultTitle = u"Video";
      o.watchHost = u"https://www.video.example";
      const v2::playlist::ParsedPlaylist p = v2::playlist::ParsePlaylist(bytes, u"/home/user/list", o);
      for (const v2::ClipItem& clip : p.clips) fuzzcheck::Require(!clip.pageUrl.empty());
      fuzzcheck::Require(p.leftOut >= 0);
      break;
    }
  }
  return 0;
}
