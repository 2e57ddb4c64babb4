// The bounds of the tests' waits. Each is set for the machine the test was written on; all of
// them stretch by one factor, VIDRELLA_TEST_TIME_SCALE (default 2, never less than 1), so that
// a machine several times slower or busier still sees the state the test waits for. A wait
// ends as soon as its state is there: the factor costs time only where a test fails or waits
// for something not to happen.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <thread>

namespace testtime {

inline double Scale() {
  static const double scale = [] {
    const char* given = getenv("VIDRELLA_TEST_TIME_SCALE");
    const double s = given ? atof(given) : 2.0;
    return s >= 1.0 ? s : 1.0;
  }();
  return scale;
}

// `ms` stretched by the factor.
inline int Ms(int ms) { return ms <= 0 ? ms : static_cast<int>(ms * Scale()); }

// Whether `state` holds within `ms` (stretched), looked at every 20 ms.
template <typename Pred>
bool Until(int ms, Pred state) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms(ms));
  for (;;) {
    if (state()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace testtime
