// Turns a fuzzer's bytes into the inputs the readers take: the bytes as they came (files and
// web answers), or as UTF-16 code units (texts between processes and libraries), so that every
// code unit, control characters and lone surrogates included, can reach the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzin {

inline std::string_view Bytes(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline std::u16string Units(const uint8_t* data, size_t size) {
  std::u16string t(size / 2, u'\0');
  for (size_t i = 0; i < t.size(); ++i) t[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
  return t;
}

// The first byte picks which reader of a group gets the rest.
struct Choice {
  unsigned which = 0;
  const uint8_t* data = nullptr;
  size_t size = 0;
};
inline Choice Choose(const uint8_t* data, size_t size, unsigned readers) {
  if (size == 0) return {readers, data, 0};
  return {data[0] % readers, data + 1, size - 1};
}

}  // namespace fuzzin
