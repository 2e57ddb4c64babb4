// Preview pictures of the wall: a 480 x 360 JPEG decoded (scaled decoding) and fitted into the
// tile texture, as the decode thread does for each arriving preview; one core.
#include "platform/gfx/decode.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/gfx/images.h"
#include "tests/gfx/encoders.h"
#include "vidrella2/ui/wall/preview_images.h"

namespace {

// Smooth gradients with grain of noise_bits (5 = heavy: about 54 KB, 3 = usual: about 21 KB).
std::vector<unsigned char> PhotoLikeJpeg(int w, int h, int noise_bits) {
  unsigned seed = 1;
  // The encoder asks for the pixels in scanline order, so the grain runs on from pixel to pixel.
  auto pixel = [&seed, noise_bits](int x, int y) {
    seed = seed * 1103515245u + 12345u;
    int noise = int(seed >> (32 - noise_bits));
    return testpic::Rgba{(unsigned char)(128 + 100 * std::sin(x * 0.03 + y * 0.01) + noise),
                         (unsigned char)(128 + 90 * std::cos(y * 0.05) + noise), (unsigned char)((x + y) / 4 % 256),
                         255};
  };
  return testpic::Jpeg(w, h, pixel, false, 85);
}

void BM_JpegThumbnail(benchmark::State& state) {
  const std::vector<unsigned char> jpeg = PhotoLikeJpeg(480, 360, int(state.range(0)));
  for (auto _ : state) {
    const int image = wall::DecodePreviewPicture(jpeg.data(), jpeg.size());
    if (!image) state.SkipWithError("decode failed");
    gfx::FreeImage(image);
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
