// The result-page parsers of the three first-interface portal libraries: whatever a page
// holds, every record has exactly its fields and no character that could split one.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "plugins/portal-a/common/result_pages.h"
#include "plugins/portal-a/common/stream_resolution.h"
#include "plugins/portal-a/common/text_helpers.h"
#include "plugins/portal-a/kaptero/kaptero_search.h"

namespace pa {
const PortalData& ThisLibrary() { return kRavelo; }
}  // namespace pa

namespace {

// A result's link is a web address (blanks in it percent-encoded), its picture one or empty.
void RequireAddresses(const pa::Text& record) {
  const std::vector<pa::Text> fields = txt::Split(record, u"\n");
  if (fields.size() < 4) return;
  fuzzcheck::Require(pa::IsWebAddress(fields[2]));
  fuzzcheck::Require(fields[3].empty() || pa::IsWebAddress(fields[3]));
}

// Whatever the user typed stays inside its own part of the search address: no "/", "?", "#",
// "&" or "=" of the term may reach the address as such. (Control characters and blanks left
// in kaptero's query value are escaped by the internet layer on the way out.)
void RequireSearchAddresses(const pa::Text& term) {
  const pa::Text inPath = pa::URLEncodePathPart(term);
  const pa::Text inQuery = kaptero::EncodeQuery(term);
  for (const char16_t c : u"/?#&=")
    if (c) fuzzcheck::Require(inPath.find(c) == pa::Text::npos && inQuery.find(c) == pa::Text::npos);
  for (const pa::PortalData* portal : {&pa::kRavelo, &pa::kBelvix})
    for (const bool hd : {false, true})
      fuzzcheck::Require(pa::IsWebAddress(pa::SearchPageAddress(*portal, inPath, 1, hd)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const pa::Text page = txt::FromUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  // A first byte from 0xF0 on makes the rest a search term rather than a page.
  if (data[0] >= 0xF0) {
    RequireSearchAddresses(page);
    return 0;
  }
  switch (data[0] % 3) {
    case 0:
    case 1: {
      const pa::PortalData& portal = data[0] % 3 == 0 ? pa::kRavelo : pa::kBelvix;
      pa::WalkResultPage(portal, page, u"so.ravelo.com", 3, [](const pa::Text& record) {
        fuzzcheck::RequireRecord(record, {2, 10});
        RequireAddresses(record);
        return true;
      });
      break;
    }
    default: {
      pa::Text lastLink;
      kaptero::PageWalk walk(page, 3, lastLink);
      pa::Text record;
      bool found = false;
      // A new link that is no web address still counts as found, and gives the error form.
      while (walk.Next(record, found)) {
        fuzzcheck::RequireRecord(record, found ? std::vector<size_t>{2, 8} : std::vector<size_t>{2});
        RequireAddresses(record);
      }
      break;
    }
  }
  return 0;
}
