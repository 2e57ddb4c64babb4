/*
 * Reads the time through one replaceable function pointer, parses font texts, and converts between
 * scroll values and row positions. The scroll functions come in pairs: ScrollCurrentValue undoes
 * ScrollEaseIn and ScrollTargetValue undoes ScrollEaseOut, apart from truncation, so a constant
 * changed in one must change in its partner.
 */
#include "vidrella2/core/clock_utils.h"

#include <algorithm>
#include <cmath>

#include "platform/sys/sys.h"

namespace v2 {

// Constant-initialized, so the clock already works while other files' globals are being
// constructed.
std::atomic<ClockFunction> ClockSourcePointer{&TickCountMilliseconds};

int64_t PerfCounterMilliseconds() { return sys::PerfCounterMilliseconds(); }
int64_t TickCountMilliseconds() { return sys::TickCountMilliseconds(); }

int SelectClockSourceFor(bool counterAvailable) {
  if (counterAvailable && sys::SelectClockSource() == 1) {
    ClockSourcePointer.store(&PerfCounterMilliseconds);
    return 1;
  }
  ClockSourcePointer.store(&TickCountMilliseconds);
  return 0;
}

int SelectClockSource() { return SelectClockSourceFor(true); }

int64_t ClockMilliseconds() { return ClockSourcePointer.load()(); }

FontSpec FontFromSpec(txt::View text) {
  FontSpec f;
  f.face = txt::Trim(txt::Trim(txt::StringField(text, 1, u",")), u'\t');
  int64_t size = txt::Val(txt::StringField(text, 2, u","));
  // Limited to 0..1000 before narrowing, so a huge number cannot overflow the int.
  f.pointSize = size < 0 ? 0 : static_cast<int>(std::min<int64_t>(size, 1000));
  txt::Text style = txt::LCase(txt::StringField(text, 3, u","));
  f.bold = txt::FindString(style, u"bold") > 0;
  f.italic = txt::FindString(style, u"italic") > 0;
  return f;
}

namespace {
double Nearest(double v) { return std::round(v); }  // halves away from zero
double Shift(const ScrollGeometry& g) { return ((g.scrollIndex - 0.3) * g.zoomFactor + 1) * 90; }
}  // namespace

// With height 1000, pitch 577, first row 0 and no focused tile: 810 + 100 - 90 = 820, which
// ScrollCurrentValue turns back into row 100.
double ScrollEaseIn(const ScrollGeometry& g, bool tileFocused) {
  double n = tileFocused ? Nearest(g.windowHeight * 0.5) : 100;
  return g.windowHeight * 0.81 + g.rowPitch * (n - g.firstRow) / 577 - 90;
}

double ScrollEaseOut(const ScrollGeometry& g) {
  return g.windowHeight * 0.81 + g.rowPitch * (Nearest(g.windowHeight * 0.5) - g.firstRow) / 577 - Shift(g);
}

double ScrollCurrentValue(const ScrollGeometry& g, double value) {
  if (!(g.rowPitch > 0)) return g.firstRow;
  return std::trunc((value - g.windowHeight * 0.81 + 90) * 577) / g.rowPitch + g.firstRow;
}

double ScrollTargetValue(const ScrollGeometry& g, double value, double limit) {
  double r = g.firstRow;
  if (g.rowPitch > 0) r += std::trunc((Shift(g) + value - g.windowHeight * 0.81) * 577) / g.rowPitch;
  // A limit of 200 raises a row of 450 to 600.
  if (limit != 0 && !(r > limit + 400)) r = limit + 400;
  return r;
}

}  // namespace v2
