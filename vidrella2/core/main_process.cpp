/*
 * Holds the main process's single shared state record, its quit hook and the smoothing of its pass
 * time.
 */
#include "vidrella2/core/main_process.h"

namespace v2 {

MainProcess& Main() {
  static MainProcess m;
  return m;
}

std::function<void(int mode, int save)> QuitMainProcess;

double NextSpeedFactor(double speed, int64_t elapsedMs) {
  double f = double(elapsedMs) / 5.0;
  speed = (speed * 2.0 + f) / 3.0;
  if (speed == 0.0) speed = 1.0;
  return speed;
}

}  // namespace v2
