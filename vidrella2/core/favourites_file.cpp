#include "vidrella2/core/favourites_file.h"

#include <vector>

#include "platform/sys/sys.h"
#include "vidrella2/core/char_codes.h"
#include "vidrella2/core/settings_files.h"

namespace v2::favourites {

namespace {

// "]" ends a category name, but is plain text in a clip's fields: it stays last so that the
// field escape can leave it out.
constexpr codes::CharCode kEscapes[] = {{u'|', u"&#124;"}, {u'\r', u"&#13;"}, {u'\n', u"&#10;"}, {u']', u"&#93;"}};

Text EscapeText(View s, bool nameField) {
  return codes::Escape(s, std::span(kEscapes).first(nameField ? 4 : 3));
}

// An address with control characters or undecodable bytes comes from a damaged line.
bool ReadableAddress(View s) {
  if (s.empty()) return false;
  for (char16_t c : s)
    if (c < 0x20 || c == 0x7F || c == 0xFFFD) return false;
  return true;
}

// The bytes of each line as SplitLines cuts them: a line's text decoded and written again must
// give these back, or a save would change the line (bytes of another encoding become U+FFFD).
std::vector<std::string_view> RawLines(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    size_t stop = end == std::string_view::npos ? bytes.size() : end;
    std::string_view line = bytes.substr(pos, stop - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = end == std::string_view::npos ? bytes.size() : end + 1;
  }
  return lines;
}

Text CategoryHeaderName(View line) {
  // The name is the text after the first "]" up to the next one.
  return UnescapeField(txt::Trim(txt::StringField(line, 2, u"]")));
}

}  // namespace

Text EscapeField(View s) { return EscapeText(s, false); }

bool IsLocalPath(View s) { return !s.empty() && s[0] == u'/'; }

Text UnescapeField(View s) { return codes::Unescape(s, kEscapes); }

namespace {

Text CategoryHeader(const CategoryRecord& cat) {
  return cat.fixed ? Text(u"[d-category]") : u"[category]" + EscapeText(cat.name, true);
}

Text ClipLine(const ClipItem& clip) {
  Text line = EscapeField(clip.pageUrl);
  // A page that reads like a header ("[category] …", from a line that escaped its "]") would
  // come back as a category and take the clips after it along: its "]" stays escaped.
  const Text lead = txt::LTrim(line);
  if (txt::StartsWith(lead, u"[category]") || txt::StartsWith(lead, u"[d-category]"))
    line = EscapeText(clip.pageUrl, true);
  for (const Text& field : {EscapeField(clip.previewUrl), EscapeField(clip.title), EscapeField(clip.infoText),
                            txt::Str(clip.infoNumber), EscapeField(clip.extraText), txt::Str(clip.value7),
                            txt::Str(clip.value8)}) {
    line += u'|';
    line += field;
  }
  return line;
}

}  // namespace

std::string EncodeFavourites(const Favourites& f) {
  std::vector<Text> lines{u"v1"};
  for (size_t c = 0; c < f.categories.size(); ++c) {
    lines.push_back(CategoryHeader(f.categories[c]));
    for (const ClipItem& clip : f.clips)
      if (clip.category == static_cast<int>(c)) lines.push_back(ClipLine(clip));
  }
  return txt::JoinLinesCrLf(lines);
}

Favourites ParseFavourites(std::string_view bytes, ParseOutcome* outcome) {
  ParseOutcome local;
  ParseOutcome& out = outcome ? *outcome : local;
  out = {};
  Favourites f;
  std::vector<Text> lines = txt::SplitLines(bytes);
  if (lines.empty() || txt::Trim(lines[0]) != u"v1") return f;
  out.versionOk = true;
  const std::vector<std::string_view> raw = RawLines(bytes);

  int current = -1;
  int download = -1;
  for (size_t n = 1; n < lines.size(); ++n) {
    // The checks below compare decoded text, which no longer shows bytes that were not UTF-8.
    const bool keepsBytes = n < raw.size() && txt::ToUtf8(lines[n]) == raw[n];
    Text line = txt::LTrim(lines[n]);
    if (txt::StartsWith(line, u"[d-category]")) {
      // One download category only; clips under a repeated header still belong to it.
      if (download < 0) {
        CategoryRecord cat;
        cat.fixed = 1;
        f.categories.push_back(cat);
        download = static_cast<int>(f.categories.size()) - 1;
      }
      current = download;
      out.hadDownloadCategory = true;
      if (lines[n] != u"[d-category]" || !keepsBytes) ++out.changedLines;
      continue;
    }
    if (txt::StartsWith(line, u"[category]")) {
      CategoryRecord cat;
      cat.name = CategoryHeaderName(line);
      if (CategoryHeader(cat) != lines[n] || !keepsBytes) ++out.changedLines;
      f.categories.push_back(cat);
      current = static_cast<int>(f.categories.size()) - 1;
      continue;
    }
    if (txt::Trim(line).empty()) continue;
    std::vector<Text> fields = txt::Split(lines[n], u"|");
    auto field = [&](size_t i) -> const Text& {
      static const Text kEmpty;
      return i <= fields.size() ? fields[i - 1] : kEmpty;
    };
    Text rawPage = txt::Trim(field(1));
    if (current < 0 || !ReadableAddress(rawPage)) {
      ++out.skippedLines;
      continue;
    }
    ClipItem clip;
    clip.pageUrl = UnescapeField(rawPage);
    clip.previewUrl = UnescapeField(txt::Trim(field(2)));
    clip.title = UnescapeField(txt::Trim(field(3)));
    // A number kept as text; an empty one stays empty rather than becoming "0".
    const Text info = UnescapeField(field(4));
    clip.infoText = txt::Trim(info).empty() ? Text() : txt::Str(txt::Val(info));
    auto int32 = [&](long i) {
      int64_t v = txt::Val(field(i));
      return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
    };
    clip.infoNumber = int32(5);
    clip.extraText = UnescapeField(field(6));
    clip.value7 = int32(7);
    clip.value8 = int32(8);
    clip.category = current;
    clip.localFile = IsLocalPath(clip.pageUrl) ? 1 : 0;
    // What a save would write for this line: anything else (another program's fields, a
    // damaged number) is lost with the next save unless the file is kept. Fields left out at
    // the end and empty numbers come back as the empty texts and zeros they stood for.
    std::vector<Text> stood = fields;
    if (stood.size() < 8) stood.resize(8);
    for (size_t i : {4u, 6u, 7u})
      if (txt::Trim(stood[i]).empty()) stood[i] = u"0";
    Text asRead = stood[0];
    for (size_t i = 1; i < stood.size(); ++i) asRead += u'|' + stood[i];
    if (ClipLine(clip) != asRead || !keepsBytes) ++out.changedLines;
    f.clips.push_back(std::move(clip));
  }
  CountClips(f);
  return f;
}

int DownloadCategory(const Favourites& f) {
  for (size_t i = 0; i < f.categories.size(); ++i)
    if (f.categories[i].fixed) return static_cast<int>(i);
  return -1;
}

int EnsureDownloadCategory(Favourites& f, View downloadName) {
  int index = DownloadCategory(f);
  if (index >= 0) {
    f.categories[index].name = Text(downloadName);
    return index;
  }
  CategoryRecord cat;
  cat.name = Text(downloadName);
  cat.fixed = 1;
  cat.lastFlag = f.categories.empty() ? 1 : 0;
  f.categories.push_back(cat);
  return static_cast<int>(f.categories.size()) - 1;
}

void CountClips(Favourites& f) {
  for (auto& c : f.categories) c.clipCount = 0;
  for (const auto& clip : f.clips)
    if (clip.category >= 0 && clip.category < static_cast<int>(f.categories.size()))
      ++f.categories[clip.category].clipCount;
}

Favourites LoadFavourites(const Text& folder, View downloadName, ParseOutcome* outcome, size_t maxBytes) {
  Text path = folder + u"favoriten.dat";
  if (!sys::FileExists(path)) {
    sys::Library lib = sys::OpenLibrary(u"plugins/brimtal.dll");
    if (lib) {
      sys::CallByName<int>(lib, "ConvertFavoriteData");
      sys::CloseLibrary(lib);
    }
  }
  bool truncated = false;
  std::string bytes = settings::ReadFileHead(path, maxBytes, &truncated);
  const bool hadBytes = !bytes.empty();
  if (truncated) {
    // The last line was cut by the limit: drop it rather than keep half a clip.
    size_t lf = bytes.rfind('\n');
    bytes.resize(lf == std::string::npos ? 0 : lf + 1);
  }
  ParseOutcome local;
  ParseOutcome& out = outcome ? *outcome : local;
  Favourites f = ParseFavourites(bytes, &out);
  // The next save replaces the file with what could be read; a file that was not read whole
  // (another version, noise, beyond the limit) is kept aside instead of being overwritten, and
  // one with lines a save would lose or change is copied before that save.
  if (hadBytes && (truncated || !out.versionOk)) {
    const Text backup = settings::SetAside(path);
    if (!backup.empty()) {
      out.keptCopy = backup;
      out.setAside = true;
    }
  } else if (out.skippedLines + out.changedLines > 0) {
    const Text backup = FreeBackupName(path);
    if (sys::WriteFileAtomic(backup, bytes)) out.keptCopy = backup;
  }
  EnsureDownloadCategory(f, downloadName);
  return f;
}

Text FreeBackupName(View path) {
  Text name = Text(path) + u".old";
  for (int n = 2; sys::FileSize(name) >= 0 || sys::FolderExists(name); ++n) name = Text(path) + u".old" + txt::Str(n);
  return name;
}

bool SaveFavourites(const Text& folder, const Favourites& f) {
  sys::CreateFolder(folder);
  return sys::WriteFileAtomic(folder + u"favoriten.dat", EncodeFavourites(f));
}

namespace {

// A record's line has at least its title and path fields and only text: a line without "|",
// with bytes of no encoding or control characters was never written by the download manager.
bool HandOverLineReadable(View line) {
  if (line.find(u'|') == View::npos) return false;
  for (char16_t c : line)
    if ((c < 0x20 && c != u'\t') || c == 0x7F || c == 0xFFFD) return false;
  return true;
}

int AddHandedOver(std::vector<HandedOverFile> files, Favourites& f, View downloadName, int* alreadyKnown) {
  int added = 0;
  if (alreadyKnown) *alreadyKnown = 0;
  int target = -1;
  for (HandedOverFile& file : files) {
    // Finished downloads always go to the download category, wherever it stands.
    if (target < 0) target = EnsureDownloadCategory(f, downloadName);
    // A hand-over kept after a failed save comes again: its files are there already.
    bool known = false;
    for (const ClipItem& c : f.clips) known = known || (c.category == target && c.pageUrl == file.path);
    if (known) {
      if (alreadyKnown) ++*alreadyKnown;
      continue;
    }
    ClipItem clip;
    clip.title = std::move(file.title);
    clip.pageUrl = std::move(file.path);
    clip.previewUrl = std::move(file.previewUrl);
    clip.category = target;
    clip.localFile = 1;
    f.clips.push_back(std::move(clip));
    ++added;
  }
  if (added) CountClips(f);
  return added;
}

}  // namespace

std::vector<HandedOverFile> ReadDownloadHandOver(std::string_view bytes, int* unreadable) {
  std::vector<HandedOverFile> files;
  if (unreadable) *unreadable = 0;
  for (const Text& line : txt::SplitLines(bytes)) {
    if (txt::Trim(line).empty()) continue;
    if (!HandOverLineReadable(line)) {
      if (unreadable) ++*unreadable;
      continue;
    }
    Text path = txt::StringField(line, 2, u"|");
    if (path.empty()) continue;
    const Text lower = txt::LCase(path);
    const size_t dot = lower.rfind(u'.');
    const Text ext = dot == Text::npos ? Text() : lower.substr(dot + 1);
    if (ext != u"flv" && ext != u"mov" && ext != u"mp4" && ext != u"m4v" && ext != u"h264") continue;
    files.push_back({txt::StringField(line, 1, u"|"), std::move(path), txt::StringField(line, 3, u"|")});
  }
  return files;
}

bool ReadHandOverFile(const Text& path, std::vector<HandedOverFile>& files, bool& damaged) {
  bool opened = false, truncated = false;
  std::string bytes = settings::ReadFileHead(path, kFavouritesFileLimit, &truncated, &opened);
  files.clear();
  damaged = false;
  if (!opened) return false;
  if (truncated) {
    // The line the limit cut is no record.
    size_t lf = bytes.rfind('\n');
    bytes.resize(lf == std::string::npos ? 0 : lf + 1);
  }
  int unreadable = 0;
  files = ReadDownloadHandOver(bytes, &unreadable);
  damaged = truncated || unreadable > 0;
  return true;
}

Text DoneWithHandOver(const Text& path, bool damaged) {
  // Set aside, the file no longer stands where the next import looks; when even that fails it
  // stays, and the next import takes it again (its files are known by then).
  if (damaged) return settings::SetAside(path);
  sys::DeleteFile(path);
  return Text();
}

int ImportDownloadFavourites(const Text& folder, Favourites& f, View downloadName, Text* setAside) {
  if (setAside) setAside->clear();
  Text path = folder + u"downloadfavs.dat";
  std::vector<HandedOverFile> files;
  bool damaged = false;
  if (!ReadHandOverFile(path, files, damaged)) return 0;
  int known = 0;
  int added = AddHandedOver(std::move(files), f, downloadName, &known);
  // Until the favourites file holds them, the hand-over is the only lasting record of these
  // downloads (the ones already known may so far be in memory only).
  if ((added || known) && !SaveFavourites(folder, f)) return added;
  const Text kept = DoneWithHandOver(path, damaged);
  if (setAside) *setAside = kept;
  return added;
}

}  // namespace v2::favourites
