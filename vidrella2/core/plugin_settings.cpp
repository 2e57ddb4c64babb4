#include "vidrella2/core/plugin_settings.h"

#include <algorithm>

#include "platform/sys/sys.h"
#include "vidrella2/core/settings_files.h"

namespace v2 {

using txt::Text;
using txt::View;

namespace {

constexpr size_t kSettingsFileLimit = 4u << 20;

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// UTF-8, except that a code unit of a broken surrogate pair is written as its own three-byte
// sequence: shifted account texts are arbitrary code units, and a plain UTF-8 writer would
// turn those into U+FFFD and lose the password.
void AppendUnits(std::string& out, View text) {
  auto put3 = [&](uint32_t c) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      uint32_t cp = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      put3(c);
    }
  }
}

// The reverse of AppendUnits; bytes that are no such sequence read as U+FFFD.
Text DecodeUnits(std::string_view s) {
  Text out;
  size_t i = 0;
  auto cont = [&](size_t k) { return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80; };
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t n = 1;
    if (b < 0x80) {
      cp = b;
    } else if (b >= 0xC2 && b < 0xE0 && cont(i + 1)) {
      cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
      n = 2;
    } else if (b >= 0xE0 && b < 0xF0 && cont(i + 1) && cont(i + 2)) {
      cp = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(s[i + 2]) & 0x3F);
      n = 3;
      if (cp < 0x800) cp = 0xFFFD;
    } else if (b >= 0xF0 && b < 0xF5 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      cp = ((b & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) | (static_cast<unsigned char>(s[i + 3]) & 0x3F);
      n = 4;
      if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
    }
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return out;
}

// Lines end with CR LF; a single CR or LF inside a line can come out of the byte shift of an
// account and belongs to it. A file written by hand with bare LF line ends is read too.
std::vector<std::string_view> FileLines(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const std::string_view end = bytes.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    size_t p = bytes.find(end);
    if (p == std::string_view::npos) {
      lines.push_back(bytes);
      break;
    }
    lines.push_back(bytes.substr(0, p));
    bytes.remove_prefix(p + end.size());
  }
  return lines;
}

bool ReadsAsNumber(View field) {
  Text f = txt::Trim(field);
  if (f.empty()) return true;
  size_t i = f[0] == u'-' || f[0] == u'+' ? 1 : 0;
  if (i == f.size()) return false;
  for (; i < f.size(); ++i)
    if (f[i] < u'0' || f[i] > u'9') return false;
  return true;
}

bool ReadableName(View name) {
  if (txt::Trim(name).empty()) return false;
  for (char16_t c : name)
    if (c < 0x20 || c == 0xFFFD || IsSurrogate(c)) return false;
  return true;
}

}  // namespace

namespace {

// An account line: shifted text, or the marked hexadecimal form (a NUL byte first).
Text AccountText(std::string_view line) {
  if (line.empty() || line[0] != '\0') return ShiftTextBytes(DecodeUnits(line), -1);
  Text out;
  for (size_t i = 1; i + 4 <= line.size(); i += 4)
    out.push_back(static_cast<char16_t>(txt::HexVal(txt::FromAscii(line.substr(i, 4)))));
  return out;
}

}  // namespace

Text ShiftTextBytes(View text, int delta) {
  if (text.empty()) return Text(text);
  const unsigned d = static_cast<unsigned>(delta) & 0xFF;
  Text out;
  out.reserve(text.size());
  for (char16_t c : text) {
    unsigned lo = ((c & 0xFFu) + d) & 0xFF;
    unsigned hi = ((static_cast<unsigned>(c) >> 8) + d) & 0xFF;
    char16_t shifted = static_cast<char16_t>((hi << 8) | lo);
    if (shifted == 0) break;
    out.push_back(shifted);
  }
  return out;
}

std::string EncodePluginSettings(const std::vector<const PortalHostRecord*>& records) {
  std::string out;
  auto line = [&](View text) {
    AppendUnits(out, text);
    out += "\r\n";
  };
  for (const PortalHostRecord* r : records) line(r->fileName + u";" + txt::Str(r->enabled) + u";");
  line(kUserdataLine);
  for (const PortalHostRecord* r : records) {
    for (const Text* account : {&r->userName, &r->password}) {
      Text shifted = ShiftTextBytes(*account, 1);
      if (txt::FindString(shifted, u"\r\n") == 0) {
        line(shifted);
      } else {
        // The shift made a line end out of two characters: such a text goes as a marked
        // line of hexadecimal code units, which a shifted text can never look like.
        out.push_back('\0');
        for (char16_t c : *account) {
          static const char kDigits[] = "0123456789ABCDEF";
          for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kDigits[(c >> shift) & 0xF]);
        }
        out += "\r\n";
      }
    }
  }
  return out;
}

bool SavePluginList(View dataFolder, const std::vector<const PortalHostRecord*>& records) {
  sys::CreateFolder(dataFolder);
  return sys::WriteFileAtomic(Text(dataFolder) + kPluginSettingsFile, EncodePluginSettings(records));
}

bool SavePluginList(View dataFolder) {
  std::vector<const PortalHostRecord*> records;
  for (const auto& r : Portals().records) records.push_back(r.get());
  // In the order of the wall's rows: dragging a portal's row moves it on the wall only.
  std::stable_sort(records.begin(), records.end(),
                   [](const PortalHostRecord* a, const PortalHostRecord* b) { return a->portalIndex < b->portalIndex; });
  return SavePluginList(dataFolder, records);
}

PluginSettingsFile DecodePluginSettings(std::string_view bytes) {
  PluginSettingsFile f;
  f.found = true;
  std::vector<std::string_view> lines = FileLines(bytes);
  size_t i = 0;
  for (; i < lines.size(); ++i) {
    Text text = DecodeUnits(lines[i]);
    if (txt::Trim(text) == kUserdataLine) {
      f.userdata = true;
      ++i;
      break;
    }
    PluginSettingsLine l;
    l.fileName = txt::Trim(txt::StringField(text, 1, u";"));
    Text enabled = txt::StringField(text, 2, u";");
    l.readable = txt::FindString(text, u";") > 0 && ReadableName(l.fileName) && ReadsAsNumber(enabled);
    l.enabled = txt::Trim(enabled).empty() ? 1 : static_cast<int32_t>(txt::Val(enabled));
    if (!l.readable) f.broken = true;
    f.lines.push_back(std::move(l));
  }
  if (!f.userdata) return f;
  for (size_t k = 0; k < f.lines.size() && i < lines.size(); ++k, i += 2) {
    if (!f.lines[k].readable) continue;  // nobody can tell whose account this is
    PluginAccount a;
    a.fileName = f.lines[k].fileName;
    a.userName = AccountText(lines[i]);
    if (i + 1 < lines.size()) a.password = AccountText(lines[i + 1]);
    f.accounts.push_back(std::move(a));
  }
  return f;
}

void ApplyEnabledFlags(const PluginSettingsFile& file, std::vector<std::unique_ptr<PortalHostRecord>>& records) {
  if (!file.found || file.broken) return;
  std::vector<bool> set(records.size(), false);
  for (const PluginSettingsLine& l : file.lines)
    for (size_t j = 0; j < records.size(); ++j)
      if (!set[j] && records[j]->fileName == l.fileName) {
        records[j]->enabled = l.enabled;
        set[j] = true;
        break;
      }
}

void ApplyPluginSettings(const PluginSettingsFile& file, std::vector<std::unique_ptr<PortalHostRecord>>& records) {
  if (!file.found) return;
  if (!file.broken) {
    // A record placed by an earlier line stays where it is: a plug-in listed twice keeps
    // the place of its first line, and a second record of the same file takes the second.
    std::vector<bool> placed(records.size(), false);
    for (size_t k = 0; k < file.lines.size(); ++k) {
      const PluginSettingsLine& l = file.lines[k];
      size_t j = 0;
      while (j < records.size() && (placed[j] || records[j]->fileName != l.fileName)) ++j;
      if (j == records.size()) continue;
      records[j]->enabled = l.enabled;
      if (k < records.size()) {
        std::swap(records[k], records[j]);
        placed[k] = true;
      }
    }
  }
  std::vector<bool> given(records.size(), false);
  for (const PluginAccount& a : file.accounts)
    for (size_t j = 0; j < records.size(); ++j)
      if (!given[j] && records[j]->fileName == a.fileName) {
        given[j] = true;
        records[j]->userName = a.userName;
        records[j]->password = a.password;
        PluginLogin(*records[j], 0);
        break;
      }
}

Text SetAsideUnreadablePluginSettings(View dataFolder) {
  const Text path = Text(dataFolder) + kPluginSettingsFile;
  auto bytes = sys::ReadFileBytes(path, kSettingsFileLimit);
  if (!bytes || bytes->empty() || !DecodePluginSettings(*bytes).broken) return Text();
  return settings::SetAside(path);
}

void ApplyPluginSettings(View dataFolder, std::vector<std::unique_ptr<PortalHostRecord>>& records) {
  auto bytes = sys::ReadFileBytes(Text(dataFolder) + kPluginSettingsFile, kSettingsFileLimit);
  if (!bytes) return;
  ApplyPluginSettings(DecodePluginSettings(*bytes), records);
}

void PluginLogin(PortalHostRecord& record, int doLogIn) {
  auto setLoginData = reinterpret_cast<PortalSetLoginDataFn>(sys::LibrarySymbol(record.library, "SetLoginData"));
  if (!setLoginData) return;
  const Text user = txt::Trim(record.userName);
  const Text password = txt::Trim(record.password);
  setLoginData(user.c_str(), password.c_str());
  if (doLogIn != 0) sys::CallByName<int32_t>(record.library, "LogIn");
}

}  // namespace v2
