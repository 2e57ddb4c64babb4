// Small conversions shared by the export wrappers of the portal libraries.
#pragma once

#include <climits>
#include <cstdint>

#include "plugins/portal-a/common/portal_data.h"

namespace pa {

inline Text ArgText(const char16_t* text) { return ReadHostText(text, SIZE_MAX); }

inline int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

}  // namespace pa
