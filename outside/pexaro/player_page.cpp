#include "outside/pexaro/player_page.h"

#include "platform/text/text.h"

namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Undoes the host's encoding of the address: %XX of the encoded characters; a "%" that does
// not start an escape stays as it is (local paths are encoded without "%").
std::u16string Unescape(std::u16string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out += static_cast<char16_t>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

PlayerPage ParsePlayerPage(const std::u16string& address) {
  PlayerPage page;
  size_t q = address.find(u'?');
  if (q == std::u16string::npos) return page;
  std::u16string_view query = std::u16string_view(address).substr(q + 1);
  std::u16string file;
  bool haveFile = false;
  // "file" comes first and runs to the last "&vol=", so an address with its own "&" survives
  // even where the host did not encode it.
  if (txt::StartsWith(query, u"file=")) {
    size_t vol = query.rfind(u"&vol=");
    file = Unescape(query.substr(5, vol == std::u16string_view::npos ? std::u16string_view::npos : vol - 5));
    haveFile = true;
    if (vol != std::u16string_view::npos) page.volume = static_cast<int>(txt::Val(query.substr(vol + 5)));
  }
  if (!haveFile) return page;
  bool web = txt::IsWebAddress(file);
  bool local = !file.empty() && file[0] == u'/';
  if (web || local) page.media = txt::ToUtf8(file);
  if (page.volume > 100) page.volume = 100;
  if (page.volume < -1) page.volume = 0;
  return page;
}
