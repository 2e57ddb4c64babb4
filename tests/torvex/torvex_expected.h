// Canned extractor answers and the exact replies they must give.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "plugins/torvex/extractor_run.h"

// One row of the table: which fixture to load, how the extractor printed it, and the three replies
// it must give, compared character for character.
struct ExpectedReply {
  const char* name;
  const char* fixture;  // under tests/fixtures/torvex; "" for no output at all
  bool needsResolver;   // holds an indirect address that only the unit tests' stub resolves
  bool onErrorOutput;   // the extractor prints the fixture on its error output
  // The plain reply is address, title and "true" on separate lines. The extended one replaces the
  // address with a marked list of entries, and info holds named fields.
  txt::Text plain, extended, info;
};

// VIDRELLA_FIXTURES_DIR must be defined as a string when compiling.
inline std::string FixturePath(const std::string& name) {
  return std::string(VIDRELLA_FIXTURES_DIR) + "/torvex/" + name;
}

// Binary mode keeps line endings as stored, so CollectLines sees the same bytes on each platform.
// A file that can't be opened gives an empty string, not an error.
inline std::string ReadFixture(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The answer as the extractor run collects it from the fixture printed on standard output.
inline txt::Text LoadAnswer(const ExpectedReply& c) {
  // Returns before the path is built, because an empty name would point at the directory itself.
  if (!*c.fixture) return txt::Text();
  // Error output is only converted from UTF-8 and doesn't pass through CollectLines.
  return c.onErrorOutput ? txt::FromUtf8(ReadFixture(c.fixture)) : torvex::CollectLines(ReadFixture(c.fixture));
}

inline txt::Text Info(const txt::Text& name, const txt::Text& preview) {
  return u"name\u0002" + name + u"\u0001description\u0002\u0001tags\u0002\u0001user\u0002\u0001uploadedtime\u0002"
         u"\u0001rating\u0002\u0001previewurl\u0002" + preview + u"\u0001";
}

inline std::vector<ExpectedReply> ExpectedReplies() {
  // Braces, quotes and a backslash inside a title must survive the object cutting and JSON parsing
  // unchanged.
  const txt::Text live = u"Live {at} \"the\" Hall }{ \\ end";
  // The title as it must look once separators and line breaks are gone. The words run together, so
  // "previewurl" stays part of the name and can't open a field of its own.
  const txt::Text forged = u"Forgedpreviewurlhttps://evil.example/linetab";
  return {
      {"qualities, manifest, audio-only, video-only, other schemes", "qualities.json", false, false,
       u"https://v.example/hls/1080.m3u8\n" + live + u"\ntrue",
       u"extended\u0001MP4\u0002\u00027\u0002https://v.example/720.mp4\u0001"
       u"MP4\u0002\u00024\u0002https://v.example/nocodec.mp4\u0001"
       u"MP4\u0002\u00023\u0002https://v.example/360.mp4\u0001\n" + live + u"\ntrue",
       Info(live, u"https://img.example/large.jpg")},
      {"only manifests, upper-case keys", "manifests_only.json", false, false,
       u"https://v.example/1280.m3u8\nOnly Manifests\ntrue",
       u"extended\u0001MP4\u0002\u000210\u0002https://v.example/1280.m3u8\u0001"
       u"MP4\u0002\u000210\u0002https://v.example/hds.f4m\u0001"
       u"MP4\u0002\u00025\u0002https://v.example/640.m3u8\u0001\nOnly Manifests\ntrue",
       Info(u"Only Manifests", u"")},
      {"no width anywhere", "no_width.json", false, false, u"https://v.example/sd.mp4\nNo Widths\ntrue",
       u"extended\u0001MP4\u0002\u00021\u0002https://v.example/sd.mp4\u0001"
       u"MP4\u0002\u00021\u0002https://v.example/hd.mp4\u0001\nNo Widths\ntrue",
       Info(u"No Widths", u"")},
      {"only webm", "webm_only.json", false, false, u"\nJust WebM\ntrue", u"extended\u0001\nJust WebM\ntrue",
       Info(u"Just WebM", u"")},
      {"first of several objects, noise around", "playlist.txt", false, false,
       u"https://v.example/first.mp4\nFirst\ntrue",
       u"extended\u0001MP4\u0002\u000210\u0002https://v.example/first.mp4\u0001\nFirst\ntrue", Info(u"First", u"")},
      {"wrong member types", "wrong_types.json", true, false, u"https://v.example/ok.mp4\n\ntrue",
       u"extended\u0001MP4\u0002\u000210\u0002https://v.example/ok.mp4\u0001"
       u"MP4\u0002\u00021\u0002https://v.example/blob?blob=1\u0001"
       u"MP4\u0002\u00021\u0002https://cdn.example/real.mp4\u0001\n\ntrue",
       Info(u"", u"")},
      {"separators and line breaks in the answer's texts", "separators.json", false, false,
       u"https://v.example/good.mp4\n" + forged + u"\ntrue",
       u"extended\u0001MP4\u0002\u000210\u0002https://v.example/good.mp4\u0001\n" + forged + u"\ntrue",
       Info(forged, u"https://img.example/p.jpg")},
      // Only the top level's members and their arrays' object elements are read; the same
      // names deeper down belong to something else.
      {"members nested deeper", "nested_members.json", false, false, u"https://v.example/outer.mp4\nOuter\ntrue",
       u"extended\u0001MP4\u0002\u000210\u0002https://v.example/outer.mp4\u0001"
       u"MP4\u0002\u00025\u0002https://v.example/small.mp4\u0001\nOuter\ntrue",
       Info(u"Outer", u"https://img.example/outer.jpg")},
      {"broken after its members", "broken_after_formats.json", false, false, u"\n\ntrue", u"extended\u0001\n\ntrue",
       Info(u"", u"")},
      {"error text only", "error.txt", false, true, u"\n\ntrue", u"extended\u0001\n\ntrue", Info(u"", u"")},
      {"no output", "", false, false, u"\n\ntrue", u"extended\u0001\n\ntrue", Info(u"", u"")},
  };
}
