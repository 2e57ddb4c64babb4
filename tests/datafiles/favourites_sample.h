// Two clearly different favourites lists of a few hundred kilobytes, shared by the crash test
// and the saver program it kills.
#pragma once

#include <string>

#include "vidrella2/core/data_records.h"

inline v2::Favourites SampleFavourites(int version) {
  v2::Favourites f;
  f.categories.push_back({u"Version " + txt::Str(version), 0, 0, 0});
  f.categories.push_back({u"", 1, 0, 0});
  int count = version == 0 ? 300 : 450;
  for (int i = 0; i < count; ++i) {
    v2::ClipItem c;
    c.pageUrl = u"http://portal.example/v/" + txt::Str(version) + u"/" + txt::Str(i);
    c.previewUrl = u"http://img.example/" + txt::Str(i) + u".jpg";
    c.title = u"Clip " + txt::Str(i) + u" of version " + txt::Str(version) + u" | with a pipe and some more words";
    c.infoText = txt::Str(i * 7);
    c.infoNumber = i;
    c.extraText = u"extra";
    c.value7 = version;
    c.value8 = -i;
    c.category = i % 2;
    f.clips.push_back(c);
  }
  return f;
}
