/*
 * Checks BriefLZ packing by round trips over varied data, by unpacking one block built by hand,
 * and by giving Depack damaged and random input. The helper Pack sizes its buffer with
 * MaxPackedSize, so the round trips also test that bound. A block does not carry its unpacked
 * length: the caller passes it to Depack, which has to refuse a block that does not fill exactly
 * that many bytes.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "plugins/torvex/brieflz.h"

namespace {

std::vector<uint8_t> Pack(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out(blz::MaxPackedSize(in.size()));
  size_t n = blz::Pack(in.data(), in.size(), out.data(), out.size());
  // Cuts the worst-case buffer down to the bytes written; empty input leaves none.
  out.resize(n);
  return out;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

}  // namespace

TEST(BriefLZ, RoundTripsStayWithinTheWorstCaseBound) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "{\"url\": \"https://cdn.example/v/" + std::to_string(i % 37) + ".mp4\"}, ";
  std::vector<uint8_t> tenMb(10u << 20);
  // i * 7 repeats every 256 bytes and i >> 9 changes every 512, so there are matches to find, but
  // in a pattern that keeps shifting.
  for (size_t i = 0; i < tenMb.size(); ++i) tenMb[i] = uint8_t((i * 7) ^ (i >> 9));
  const struct {
    const char* name;
    std::vector<uint8_t> data;
  } cases[] = {
      {"empty", {}},
      {"one byte", Bytes("x")},
      {"three bytes", Bytes("abc")},
      {"four equal", Bytes("aaaa")},
      {"run", std::vector<uint8_t>(5000, 0)},
      {"text", Bytes(text)},
      {"random", RandomBytes(100000, 1)},
      {"random tiny", RandomBytes(17, 2)},
      {"10 MB", tenMb},
      {"10 MB random", RandomBytes(10u << 20, 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> packed = Pack(c.data);
    EXPECT_EQ(packed.empty(), c.data.empty());
    EXPECT_LE(packed.size(), blz::MaxPackedSize(c.data.size()));
    std::vector<uint8_t> back(c.data.size());
    ASSERT_TRUE(blz::Depack(packed.data(), packed.size(), back.data(), back.size()));
    EXPECT_TRUE(back == c.data);
  }
  EXPECT_LT(Pack(std::vector<uint8_t>(5000, 0)).size(), 40u);
  EXPECT_LT(Pack(Bytes(text)).size(), text.size() / 5);
}

TEST(BriefLZ, KnownBlockFromTheFormat) {
  // Literal 'a', tag 0x4000 (bits 0 = literal, 1 = match), literal 'b', then a match of
  // length 4 at offset 2: gamma(2) = "00", gamma(2) = "00", low offset byte 1.
  // Tag bits, most significant first: 0 1 0 0 0 0 ... = 0x4000.
  const uint8_t block[] = {'a', 0x00, 0x40, 'b', 0x01};
  // The match is longer than its offset, so it reads bytes it has just written: after "ab" it
  // copies "ab", then that copy again.
  uint8_t out[6] = {};
  ASSERT_TRUE(blz::Depack(block, sizeof block, out, 6));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), "ababab");
}

TEST(BriefLZ, DamagedBlocksAreRefused) {
  std::vector<uint8_t> data = Bytes("hello hello hello hello, a little text that repeats repeats repeats");
  std::vector<uint8_t> packed = Pack(data);
  std::vector<uint8_t> out(data.size() + 100);
  // truncated anywhere
  for (size_t cut = 0; cut < packed.size(); ++cut)
    EXPECT_FALSE(blz::Depack(packed.data(), cut, out.data(), data.size())) << cut;
  // asks for more than is there, or leaves bytes over
  EXPECT_FALSE(blz::Depack(packed.data(), packed.size(), out.data(), data.size() + 50));
  EXPECT_FALSE(blz::Depack(packed.data(), packed.size(), out.data(), data.size() - 1));
  // a match reaching before the start of the output
  const uint8_t before[] = {'a', 0x00, 0x40, 'b', 0x09};
  // Low offset byte 1 meant offset 2 in the known block, so 9 means offset 10, with two bytes
  // written so far.
  EXPECT_FALSE(blz::Depack(before, sizeof before, out.data(), 6));
  // random garbage never crashes or overruns (run under ASan)
  std::mt19937 rng(9);
  for (int i = 0; i < 2000; ++i) {
    std::vector<uint8_t> junk = RandomBytes(1 + rng() % 64, unsigned(i));
    std::vector<uint8_t> dst(1 + rng() % 256);
    // The result is ignored because junk may happen to be a valid block. Both buffers have their
    // exact size, so a step past either end is noticed.
    blz::Depack(junk.data(), junk.size(), dst.data(), dst.size());
  }
}
