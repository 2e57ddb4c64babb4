#include "vidrella2/core/playlist_files.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/sys/sys.h"
#include "vidrella2/core/settings_files.h"

namespace v2::playlist {

namespace {

constexpr size_t kPlaylistLimit = 32u << 20;
constexpr const char16_t* kNoMedia = u"<noflv>";

// The last component of a path or address.
Text FilePart(View s) {
  size_t cut = s.find_last_of(u"/\\");
  return Text(cut == View::npos ? s : s.substr(cut + 1));
}

bool IsWebAddress(View line) {
  // Absolute paths contain "/" here, so only a scheme or a bare "www." makes an address.
  return txt::FindString(line, u"://") > 0 || txt::StartsWith(txt::LCase(line), u"www.");
}

bool IsVideoId(View id) {
  if (id.empty() || id.size() > 64) return false;
  for (char16_t c : id)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_'))
      return false;
  return true;
}

Text TrimBlank(View s) {
  size_t a = 0, b = s.size();
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (a < b && blank(s[a])) ++a;
  while (b > a && blank(s[b - 1])) --b;
  return Text(s.substr(a, b - a));
}

// The lines of a playlist text. Playlists come from every kind of system: a line may end in
// CR LF, LF or a lone CR (older Mac players), and none of them belongs to an address or title.
std::vector<Text> PlaylistLines(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r') text += bytes[i];
    else if (i + 1 >= bytes.size() || bytes[i + 1] != '\n') text += '\n';
  }
  return txt::SplitLines(text);
}

}  // namespace

// --- export ------------------------------------------------------------------------------

Text WithM3uExtension(View name) {
  if (txt::EndsWith(txt::LCase(name), u".m3u")) return Text(name);
  return Text(name) + u".m3u";
}

Text DefaultExportName(View categoryName) { return WithM3uExtension(txt::Trim(categoryName)); }

GrabberQuery GrabberQueryFor(SnitvaneGetMovieFLVQualityFn fn, InetHandle* session) {
  return [fn, session](const ClipItem& clip) -> Text {
    if (!fn) return Text();
    constexpr size_t kUnits = SNITVANE_ANSWER_BYTES / sizeof(char16_t);
    std::vector<char16_t> memory(kUnits + 1, u'\0');  // one more unit: always terminated
    fn(session, clip.pageUrl.c_str(), clip.previewUrl.c_str(), clip.title.c_str(), 1, memory.data());
    memory[kUnits] = u'\0';
    return Text(memory.data());
  };
}

Text ResolveExportMediaUrl(ClipItem& clip, const GrabberQuery& grabber, const ProgressText& progress) {
  if (!clip.mediaUrl.empty()) return clip.mediaUrl;
  if (clip.localFile == 1) {
    clip.mediaUrl = clip.pageUrl;
    return clip.mediaUrl;
  }
  if (progress) progress(clip.title);
  // Fields are trimmed one by one: an empty first line (no stream) must stay the first line,
  // or the title would pass for the stream address.
  Text reply = grabber ? grabber(clip) : Text();
  Text media = TrimBlank(txt::StringField(reply, 1, u"\n"));
  Text title = TrimBlank(txt::StringField(reply, 2, u"\n"));
  if (TrimBlank(txt::StringField(reply, 3, u"\n")) == u"true") clip.locked = 1;
  if (clip.title.empty()) clip.title = title;
  if (media.empty() || media == u"locked") return kNoMedia;
  clip.mediaUrl = media;
  return media;
}

std::string EncodeM3U(ClipList& clips, int category, const GrabberQuery& grabber, const ProgressText& progress,
                      View productName, View version) {
  std::vector<Text> lines{u"#EXTM3U"};
  for (ClipItem& clip : clips) {
    if (clip.category != category) continue;
    Text media = ResolveExportMediaUrl(clip, grabber, progress);
    lines.push_back(u"#EXTINF:-1," + settings::OneLine(clip.title));
    lines.push_back(settings::OneLine(media));
    lines.push_back(u"#EXTOURL:" + settings::OneLine(clip.pageUrl));
    lines.push_back(u"#EXTPURL:" + settings::OneLine(clip.previewUrl));
    lines.push_back(u"");
  }
  lines.push_back(u"");
  // The first generation signs with its product line alone.
  lines.push_back(u"#Created by " + Text(productName) + (version.empty() ? Text() : u" (" + Text(version) + u")"));
  return txt::JoinLinesCrLf(lines);
}

bool ExportPlaylistFile(View path, ClipList& clips, int category, const GrabberQuery& grabber,
                        const ProgressText& progress, View productName, View version) {
  if (path.empty()) return false;
  if (progress) progress(u"...");
  std::string bytes = EncodeM3U(clips, category, grabber, progress, productName, version);
  return sys::WriteFileAtomic(path, bytes);
}

// --- import ------------------------------------------------------------------------------

namespace {

// One entry as a playlist file names it: a media line (an address or a path), and where the
// file has them its title, page and preview.
struct Entry {
  Text title, pageUrl, previewUrl, media;
  bool hasPage = false, hasPreview = false, hasMedia = false;
};

// The entry as a clip; false when it names nothing to play (a local file that is not there,
// no address at all).
bool EntryClip(const Entry& p, const Text& folder, const ImportOptions& options, ClipItem& clip) {
  Text title = p.title;
  Text pageUrl = p.pageUrl;
  if (p.media == kNoMedia) {
    if (title.empty()) {
      title = FilePart(pageUrl);
      if (title.size() > 30) title = options.defaultTitle;
    }
  } else {
    if (title.empty()) title = FilePart(p.media);
    if (IsWebAddress(p.media)) {
      clip.mediaUrl = p.media;
    } else {
      Text path = p.media[0] == u'/' ? p.media : folder + p.media;
      if (!sys::FileExists(path)) return false;
      clip.mediaUrl = path;
      clip.localFile = 1;
    }
    if (pageUrl.empty()) pageUrl = clip.mediaUrl;
  }
  if (pageUrl.empty()) return false;
  clip.pageUrl = pageUrl;
  clip.previewUrl = p.previewUrl;
  clip.title = title;
  if (!clip.localFile && options.findPortal) clip.portal = options.findPortal(clip.pageUrl);
  return true;
}

Text WithSlash(View folder) {
  Text f(folder);
  if (!f.empty() && f.back() != u'/') f += u'/';
  return f;
}

// Where the title of an "#EXTINF:" line starts: after the first "," that stands outside the
// quoted attribute values (tvg-name="A, B" belongs to the attributes).
long ExtinfTitleStart(View line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == u'"') quoted = !quoted;
    else if (line[i] == u',' && !quoted) return long(i) + 1;
  }
  return -1;
}

}  // namespace

std::vector<ClipItem> ParseM3U(std::string_view bytes, View playlistFolder, const ImportOptions& options, int* leftOut) {
  std::vector<ClipItem> out;
  const Text folder = WithSlash(playlistFolder);
  int left = 0;

  // The file writes an entry's page and preview lines after its media line, other writers
  // before it; both belong to the entry, so an entry ends only where the next one begins.
  Entry e;
  auto finish = [&] {
    Entry p = std::move(e);
    e = Entry{};
    if (!p.hasMedia) return;
    ClipItem clip;
    if (EntryClip(p, folder, options, clip)) out.push_back(std::move(clip));
    else ++left;
  };

  for (const Text& rawLine : PlaylistLines(bytes)) {
    Text line = TrimBlank(rawLine);
    if (txt::StartsWith(line, u"#EXTINF:")) {
      finish();
      // Everything after that "," is the title, so a title with commas comes back whole.
      const long start = ExtinfTitleStart(line);
      e.title = start > 0 ? TrimBlank(View(line).substr(size_t(start))) : Text();
      continue;
    }
    if (txt::StartsWith(line, u"#EXTOURL:")) {
      if (e.hasPage) finish();
      e.pageUrl = TrimBlank(txt::Mid(line, 10));
      e.hasPage = true;
      continue;
    }
    if (txt::StartsWith(line, u"#EXTPURL:")) {
      if (e.hasPreview) finish();
      e.previewUrl = TrimBlank(txt::Mid(line, 10));
      e.hasPreview = true;
      continue;
    }
    if (line.empty() || line[0] == u'#') continue;
    if (e.hasMedia) finish();
    e.media = line;
    e.hasMedia = true;
  }
  finish();
  if (leftOut) *leftOut = left;
  return out;
}

std::vector<ClipItem> ParsePls(std::string_view bytes, View playlistFolder, const ImportOptions& options, int* leftOut) {
  const Text folder = WithSlash(playlistFolder);
  // "FileN", "TitleN" and "LengthN" of the "[playlist]" section, by N. The length has no
  // place in a clip; it is read so that it is not taken for anything else.
  std::map<int64_t, Entry> entries;
  bool inList = false;
  for (const Text& rawLine : PlaylistLines(bytes)) {
    const Text line = TrimBlank(rawLine);
    if (line.empty() || line[0] == u';' || line[0] == u'#') continue;
    if (line[0] == u'[') {
      inList = txt::LCase(line) == u"[playlist]";
      continue;
    }
    const size_t eq = line.find(u'=');
    if (!inList || eq == Text::npos) continue;
    const Text key = txt::LCase(TrimBlank(View(line).substr(0, eq)));
    const Text value = TrimBlank(View(line).substr(eq + 1));
    for (const char16_t* name : {u"file", u"title", u"length"}) {
      const View n(name);
      if (!txt::StartsWith(key, n) || key.size() == n.size()) continue;
      const View digits = View(key).substr(n.size());
      if (digits.find_first_not_of(u"0123456789") != View::npos || digits.size() > 9) continue;
      Entry& e = entries[txt::Val(digits)];
      if (n == u"file") {
        e.media = value;
        e.hasMedia = !value.empty();
      } else if (n == u"title") {
        e.title = value;
      }
    }
  }
  std::vector<ClipItem> out;
  int left = 0;
  for (const auto& [number, e] : entries) {
    ClipItem clip;
    if (e.hasMedia && EntryClip(e, folder, options, clip)) out.push_back(std::move(clip));
    else if (e.hasMedia || !e.title.empty()) ++left;
  }
  if (leftOut) *leftOut = left;
  return out;
}

PlaylistFormat DetectPlaylistFormat(std::string_view bytes, View path) {
  for (const Text& rawLine : PlaylistLines(bytes.substr(0, 4096))) {
    const Text line = txt::LCase(TrimBlank(rawLine));
    if (line.empty()) continue;
    if (line == u"[playlist]") return PlaylistFormat::kPls;
    if (txt::StartsWith(line, u"#extm3u")) return PlaylistFormat::kM3U;
    break;
  }
  const Text file = txt::LCase(FilePart(path));
  if (txt::EndsWith(file, u".muziic")) return PlaylistFormat::kMuziic;
  if (txt::EndsWith(file, u".pls")) return PlaylistFormat::kPls;
  if (txt::EndsWith(file, u".m3u") || txt::EndsWith(file, u".m3u8")) return PlaylistFormat::kM3U;
  return PlaylistFormat::kUnknown;
}

ParsedPlaylist ParsePlaylist(std::string_view bytes, View path, const ImportOptions& options) {
  ParsedPlaylist r;
  r.format = DetectPlaylistFormat(bytes, path);
  const Text file = FilePart(path);
  const View folder = path.substr(0, path.size() - file.size());
  switch (r.format) {
    case PlaylistFormat::kM3U:
      r.clips = ParseM3U(bytes, folder, options, &r.leftOut);
      break;
    case PlaylistFormat::kPls:
      r.clips = ParsePls(bytes, folder, options, &r.leftOut);
      break;
    case PlaylistFormat::kMuziic:
      r.clips = ParseMuziic(bytes, options);
      break;
    case PlaylistFormat::kUnknown:
      break;
  }
  return r;
}

std::vector<ClipItem> ParseMuziic(std::string_view bytes, const ImportOptions& options) {
  std::vector<ClipItem> out;
  Text text = txt::ReplaceString(txt::FromUtf8(bytes), u"::-::", u"\u0001");
  Text lists = txt::StringField(text, 1, u":::::: MUZIIC PLAYLISTS ::::::");
  std::vector<Text> fields = txt::Split(lists, u"|");
  for (size_t i = 1; i < fields.size(); ++i) {
    // A field may carry more after the id, behind the replaced separator.
    Text id = TrimBlank(txt::StringField(fields[i], 1, u"\u0001"));
    if (id.empty() || id == u"playlist" || !IsVideoId(id)) continue;
    ClipItem clip;
    clip.pageUrl = options.watchHost + u"/watch?v=" + id;
    if (options.findPortal) clip.portal = options.findPortal(clip.pageUrl);
    out.push_back(std::move(clip));
  }
  return out;
}

Text UniqueCategoryName(View base, const std::vector<Text>& taken) {
  auto used = [&](const Text& n) { return std::find(taken.begin(), taken.end(), n) != taken.end(); };
  Text name(base);
  // Bounded: at most one more candidate than there are names.
  for (size_t n = 2; used(name) && n <= taken.size() + 2; ++n) name = Text(base) + u" (" + txt::Str(int64_t(n)) + u")";
  return name;
}

ImportResult ImportPlaylistFile(View path, const CategoryList& categories, const ImportOptions& options) {
  ImportResult r;
  bool opened = false;
  std::string bytes = settings::ReadFileHead(path, kPlaylistLimit, nullptr, &opened);
  if (!opened) return r;
  Text file = FilePart(path);
  size_t dot = file.rfind(u'.');
  Text base = dot == Text::npos ? file : file.substr(0, dot);
  if (txt::Trim(base).empty()) base = options.defaultTitle;
  std::vector<Text> names;
  for (const CategoryRecord& c : categories) names.push_back(c.name);
  r.categoryName = UniqueCategoryName(base, names);
  ParsedPlaylist parsed = ParsePlaylist(bytes, path, options);
  r.format = parsed.format;
  r.ok = parsed.format != PlaylistFormat::kUnknown;
  r.clips = std::move(parsed.clips);
  r.leftOut = parsed.leftOut;
  return r;
}

}  // namespace v2::playlist
