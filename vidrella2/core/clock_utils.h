// The program's millisecond clock, font specifications of the skins, and the scroll
// arithmetic of the list views. Everything here is free of windows and safe on any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/text/text.h"

namespace v2 {

// --- clock -------------------------------------------------------------------------------
using ClockFunction = int64_t (*)();
// The clock chosen at start; every part of the program reads the time through it (or
// through ClockMilliseconds). Until a source is selected it is the tick count.
extern std::atomic<ClockFunction> ClockSourcePointer;

// Chooses the monotonic high-resolution counter when the system has one (returns 1), else
// the tick count (returns 0), and stores the choice in ClockSourcePointer.
int SelectClockSource();
// The same choice with the counter's availability given, for machines without one.
int SelectClockSourceFor(bool counterAvailable);
// Milliseconds since the source was selected.
int64_t PerfCounterMilliseconds();
// Milliseconds of the system's tick count.
int64_t TickCountMilliseconds();
int64_t ClockMilliseconds();

// --- fonts -------------------------------------------------------------------------------
// A skin's font: "face,size,style", e.g. "Arial,9,Bold Italic". The drawing layer loads
// the font from this record.
struct FontSpec {
  txt::Text face;      // blanks trimmed
  int pointSize = 0;   // 0 when the field is missing or not a number
  bool bold = false;   // style field contains "bold" in any case
  bool italic = false; // style field contains "italic" in any case
};
FontSpec FontFromSpec(txt::View text);

// --- scroll coordinates of the list views ------------------------------------------------
struct ScrollGeometry {
  double windowHeight = 0;  // H: height of the video manager's window
  double rowPitch = 0;      // P: scale value + tile height
  double firstRow = 0;      // R: the first shown row
  double zoomFactor = 0;    // Z: the zoom height factor
  double scrollIndex = 0;   // K: scroll index of the current view
};
// "Nearest integer" in these formulas rounds halves away from zero.
double ScrollEaseIn(const ScrollGeometry& g, bool tileFocused);
double ScrollEaseOut(const ScrollGeometry& g);
// The row position that the scroll value `value` shows. A row pitch of 0 or less (no tiles
// laid out yet) gives the first row instead of dividing by it.
double ScrollCurrentValue(const ScrollGeometry& g, double value);
// The row position the view is heading for; with `limit` not 0 it is at least limit + 400.
double ScrollTargetValue(const ScrollGeometry& g, double value, double limit);

}  // namespace v2
