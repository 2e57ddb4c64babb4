// The barrier at every exported function: the host calls through a C interface, so an
// exception (an allocation failing on a huge page, say) must never leave the library; the
// call answers with its failure form instead.
#pragma once

#include <utility>

namespace pa {

template <class R, class Body>
R Guarded(R failed, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return failed;
  }
}

template <class Body>
void Guarded(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
  }
}

template <class Body, class Failed>
void GuardedOr(Body&& body, Failed&& failed) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    Guarded(std::forward<Failed>(failed));
  }
}

// The failure form of an export that hands out a text.
inline constexpr const char16_t* kNoText = u"";

}  // namespace pa
