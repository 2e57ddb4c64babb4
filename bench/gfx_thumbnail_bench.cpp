// Preview thumbnails: a 480 x 360 JPEG decoded (scaled decoding) and fitted to 100 x 75, one core.
#include "platform/gfx/decode.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Smooth gradients with grain of noise_bits (5 = heavy: about 54 KB, 3 = usual: about 21 KB).
std::vector<unsigned char> PhotoLikeJpeg(int w, int h, int noise_bits) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = unsigned(w);
  c.image_height = unsigned(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(std::size_t(w) * 3);
  unsigned seed = 1;
  while (c.next_scanline < c.image_height) {
    int y = int(c.next_scanline);
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      int noise = int(seed >> (32 - noise_bits));
      row[x * 3] = (unsigned char)(128 + 100 * std::sin(x * 0.03 + y * 0.01) + noise);
      row[x * 3 + 1] = (unsigned char)(128 + 90 * std::cos(y * 0.05) + noise);
      row[x * 3 + 2] = (unsigned char)((x + y) / 4 % 256);
    }
    JSAMPROW rp = row.data();
    jpeg_write_scanlines(&c, &rp, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<unsigned char> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

void BM_JpegThumbnail(benchmark::State& state) {
  const std::vector<unsigned char> jpeg = PhotoLikeJpeg(480, 360, int(state.range(0)));
  for (auto _ : state) {
    gfx::Bitmap t = gfx::DecodeThumbnail(jpeg.data(), jpeg.size(), 100, 75);
    if (!t) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(t.surface);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["jpeg_bytes"] = double(jpeg.size());
  state.counters["thumbnails_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_JpegThumbnail)->Arg(3)->Arg(5)->ArgName("grain")->Unit(benchmark::kMicrosecond);

// The full-size decode, for comparison.
void BM_JpegFullDecode(benchmark::State& state) {
  static const std::vector<unsigned char> jpeg = PhotoLikeJpeg(480, 360, 3);
  for (auto _ : state) {
    gfx::Bitmap t = gfx::DecodePicture(jpeg.data(), jpeg.size());
    benchmark::DoNotOptimize(t.surface);
  }
  state.counters["pictures_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_JpegFullDecode)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
