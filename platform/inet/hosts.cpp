/*
 * Looks up one key in the [Hosts] section of an ini file, ignoring the case of section and key,
 * and falls back to the caller's default when file, key or value is missing.
 */
#include "platform/inet/hosts.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace inet {

namespace {

std::string Trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string Lower(std::string s) {
  // std::tolower is undefined for negative char values, hence the cast through unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// The file is read on every call: it is a few lines, looked up once per download at most,
// and tests change it between cases.
txt::Text Host(std::string_view key, txt::View builtInDefault) {
  const char* env = std::getenv("VIDRELLA_HOSTS");
  std::string path = env && *env ? std::string(env) : std::string("hosts.ini");
  std::ifstream in(path, std::ios::binary);
  if (!in) return txt::Text(builtInDefault);
  std::string wanted = Lower(std::string(key));
  std::string line;
  bool inHosts = false;
  int lines = 0;
  while (std::getline(in, line) && ++lines < 10000) {
    // A byte order mark left in place would hide a "[" that opens the first line.
    if (lines == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    std::string t = Trimmed(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t[0] == '[') {
      size_t close = t.find(']');
      inHosts = close != std::string::npos && Lower(Trimmed(t.substr(1, close - 1))) == "hosts";
      continue;
    }
    if (!inHosts) continue;
    // Only the first "=" splits, so "a = b=c" gives "b=c".
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    if (Lower(Trimmed(t.substr(0, eq))) != wanted) continue;
    std::string value = Trimmed(t.substr(eq + 1));
    // The first matching line decides: an empty value ends the search even if the key appears
    // again.
    if (value.empty()) return txt::Text(builtInDefault);
    return txt::FromUtf8(value);
  }
  return txt::Text(builtInDefault);
}

}  // namespace inet
