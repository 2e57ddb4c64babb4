// What differs between the three portal libraries that share this code: which portal a
// library serves, where its hosts are, and the few switches their routines test.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/text/text.h"
#include "plugins/portal-a/common/portal_interface.h"
#include "plugins/portal-a/common/text_helpers.h"

namespace pa {

using txt::Text;
using txt::View;

struct PortalData {
  Variant portal;
  // Configuration keys of the web hosts (see platform/inet/hosts.h) and their defaults.
  const char* searchHostKey;
  const char16_t* searchHostDefault;
  const char* statsHostKey;
  const char16_t* statsHostDefault;
  const char* streamHostKey;
  const char16_t* streamHostDefault;
  int uiTextCount;  // texts kept from SetLanguage
  bool trimUiTexts;
};

extern const PortalData kRavelo;
extern const PortalData kKaptero;
extern const PortalData kBelvix;

// Process-wide state of one library (each library links its own copy of this code).
struct LibraryState {
  std::atomic<InetHandle*> session{nullptr};
  std::atomic<int32_t> hdFilter{0};
  std::atomic<int32_t> searchBusyCount{0};
  std::atomic<int32_t> searchesWaiting{0};  // searches waiting to take the library

  std::mutex textLock;  // guards the texts below
  Text programFolder;
  std::vector<Text> uiTexts;
  // The query whose pages a search with the HD flag set walked to the end; used by belvix,
  // whose page addresses do not change with the flag.
  Text walkedWithHdFilter;
};
LibraryState& State();

Text ProgramFolderText();
Text UiText(int index);  // 1-based; "" when not set

// Reads a host-owned UTF-16 text up to its zero, at most `maxChars` characters.
Text ReadHostText(const char16_t* memory, size_t maxChars);
// Writes text and a terminating zero; the caller has checked that it fits.
void WriteHostText(char16_t* memory, View text);

}  // namespace pa

namespace pa {

// The portal of the library this code is linked into (defined by each library; the variant
// and the session the helpers ask for follow from it).
const PortalData& ThisLibrary();

// Returns a text across the library boundary: valid until the next call that returns a
// text on the same thread.
const char16_t* ReturnText(Text text);

}  // namespace pa
