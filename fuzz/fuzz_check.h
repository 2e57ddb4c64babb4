// Shared by the fuzz harnesses: what every record and reply handed between processes must
// hold, whatever the input was.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/text/text.h"

namespace fuzzcheck {

// Ends the run so that the fuzzer keeps the input that broke a rule.
[[noreturn]] inline void Broken() { std::abort(); }

inline void Require(bool rule) {
  if (!rule) Broken();
}

// A line-feed-separated record: no control character but its line feeds, and one of the
// given field counts (the line after the last line feed is empty).
inline void RequireRecord(txt::View record, std::vector<size_t> fieldCounts) {
  size_t lines = 0;
  bool clean = !record.empty() && record.back() == u'\n';
  for (char16_t c : record) {
    if (c == u'\n') ++lines;
    else clean = clean && c >= 0x20;
  }
  if (!clean) std::fprintf(stderr, "record with a control character: %s\n", txt::ToUtf8(record).c_str());
  Require(clean);
  bool known = false;
  for (size_t n : fieldCounts) known = known || n == lines;
  if (!known) std::fprintf(stderr, "record with %zu fields: %s\n", lines, txt::ToUtf8(record).c_str());
  Require(known);
}

}  // namespace fuzzcheck
