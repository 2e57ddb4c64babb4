#include <gtest/gtest.h>

#include <cmath>

#include "platform/sys/sys.h"
#include "vidrella2/core/clock_utils.h"
#include "tests/support/test_time.h"

TEST(ClockSource, CounterWhenAvailableTickCountOtherwise) {
  EXPECT_EQ(v2::SelectClockSourceFor(false), 0);
  EXPECT_EQ(v2::ClockSourcePointer.load(), &v2::TickCountMilliseconds);
  // Same unit: the tick-count clock moves in milliseconds like the counter.
  int64_t t0 = v2::ClockMilliseconds();
  sys::Delay(40);
  int64_t dt = v2::ClockMilliseconds() - t0;
  EXPECT_GE(dt, 30);
  EXPECT_LT(dt, testtime::Ms(5000));

  EXPECT_EQ(v2::SelectClockSource(), 1);
  EXPECT_EQ(v2::ClockSourcePointer.load(), &v2::PerfCounterMilliseconds);
  int64_t c0 = v2::ClockMilliseconds();
  EXPECT_LT(c0, testtime::Ms(1000));  // counts from the selection
  sys::Delay(40);
  EXPECT_GE(v2::ClockMilliseconds() - c0, 40);
}

TEST(FontSpec, FieldsAndStyles) {
  struct Case {
    const char16_t* text;
    const char16_t* face;
    int size;
    bool bold, italic;
  } cases[] = {
      {u"Arial,9,Bold", u"Arial", 9, true, false},
      {u"Arial,12", u"Arial", 12, false, false},  // no third field: normal and upright
      {u" Liberation Sans , 10 , bold ITALIC", u"Liberation Sans", 10, true, true},
      {u"Tahoma,8,Italic", u"Tahoma", 8, false, true},
      {u"Verdana,11,SemiBold", u"Verdana", 11, true, false},  // contains "bold"
      {u"Arial", u"Arial", 0, false, false},
      {u"Arial,big,", u"Arial", 0, false, false},
      {u"Arial,-5,regular", u"Arial", 0, false, false},
      {u"", u"", 0, false, false},
      // Style words in any case and order, as skin files of both generations write them.
      {u"Arial,9,Bold Italic", u"Arial", 9, true, true},
      {u"Arial,10,ITALIC", u"Arial", 10, false, true},
      {u"Tahoma, 8 ,bold", u"Tahoma", 8, true, false},
      {u"Arial,7", u"Arial", 7, false, false},
      {u"Arial,8,italic BOLD", u"Arial", 8, true, true},
      {u"Arial,8,BoldItalic", u"Arial", 8, true, true},
      {u"Arial,8,", u"Arial", 8, false, false},
      {u"Arial,8,Regular", u"Arial", 8, false, false},
  };
  for (const auto& c : cases) {
    v2::FontSpec f = v2::FontFromSpec(c.text);
    EXPECT_EQ(f.face, c.face) << txt::N(c.text);
    EXPECT_EQ(f.pointSize, c.size) << txt::N(c.text);
    EXPECT_EQ(f.bold, c.bold) << txt::N(c.text);
    EXPECT_EQ(f.italic, c.italic) << txt::N(c.text);
  }
}

TEST(ScrollFormulas, ValuesForKnownGeometry) {
  v2::ScrollGeometry g;
  g.windowHeight = 601;  // odd: half of it is 300.5, which rounds to 301
  g.rowPitch = 120;
  g.firstRow = 3;
  g.zoomFactor = 2;
  g.scrollIndex = 1.3;  // ((1.3 - 0.3) * 2 + 1) * 90 = 270

  EXPECT_NEAR(v2::ScrollEaseIn(g, false), 601 * 0.81 + 120.0 * 97 / 577 - 90, 1e-9);
  EXPECT_NEAR(v2::ScrollEaseIn(g, true), 601 * 0.81 + 120.0 * 298 / 577 - 90, 1e-9);
  EXPECT_NEAR(v2::ScrollEaseOut(g), 601 * 0.81 + 120.0 * 298 / 577 - 270, 1e-9);

  // The current value inverts the ease-in value (up to the integer cut of the product).
  double v = v2::ScrollEaseIn(g, true);
  EXPECT_NEAR(v2::ScrollCurrentValue(g, v), 301, 0.01);
  EXPECT_NEAR(v2::ScrollCurrentValue(g, 500), std::trunc((500 - 601 * 0.81 + 90) * 577) / 120 + 3, 1e-9);

  double target = std::trunc((270 + 500 - 601 * 0.81) * 577) / 120 + 3;
  EXPECT_NEAR(v2::ScrollTargetValue(g, 500, 0), target, 1e-9);
  EXPECT_NEAR(v2::ScrollTargetValue(g, 500, target - 400), target - 400 + 400, 1e-9);  // not above: raised
  EXPECT_NEAR(v2::ScrollTargetValue(g, 500, target - 401), target, 1e-9);             // above: kept
  EXPECT_NEAR(v2::ScrollTargetValue(g, 500, 5000), 5400, 1e-9);

  // No tiles laid out yet: no division by a zero pitch.
  g.rowPitch = 0;
  EXPECT_EQ(v2::ScrollCurrentValue(g, 500), 3);
  EXPECT_EQ(v2::ScrollTargetValue(g, 500, 0), 3);
  EXPECT_EQ(v2::ScrollTargetValue(g, 500, 10), 410);
}
