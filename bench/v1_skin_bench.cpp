// The first generation's skin work that runs while the user waits: recomposing the main
// background for each size of a window being resized, and mixing one cross-fade picture of a
// skinned button on a cache miss. The skin is the shipped "black" of the staged program folder.
#include <benchmark/benchmark.h>

#include "platform/gfx/images.h"
#include "vidrella1/ui/skin/skin_buttons.h"
#include "vidrella1/ui/skin/skin_compose.h"
#include "vidrella1/ui/skin/skin_loader.h"

namespace {

bool LoadShippedSkin() {
  static const bool loaded = [] {
    v1::SetSkinRoot(txt::FromUtf8(VIDRELLA_STAGE_DIR));
    const bool ok = v1::LoadSkin(u"black") == 1;
    v1::SetDesignWidth(703 + 2 * v1::Skin().borderWidth);
    return ok;
  }();
  return loaded;
}

void ComposeMainBackgroundWhileResizing(benchmark::State& state) {
  if (!LoadShippedSkin()) {
    state.SkipWithError("the shipped skin did not load");
    return;
  }
  const int height = 700;
  int width = int(state.range(0));
  for (auto _ : state) {
    // One pixel wider each time, as a resize drag delivers them.
    v1::ComposeMainBackground(width++, height, 0);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ComposeMainBackgroundWhileResizing)->Arg(800)->Arg(1280)->Arg(1920)->Unit(benchmark::kMicrosecond);

void BlendOneButtonMix(benchmark::State& state) {
  const int w = int(state.range(0)), h = 24;
  v1::ButtonImageSet set;
  v1::ImageButton b;
  b.images = &set;
  b.width = w;
  b.height = h;
  for (int i = 0; i < 4; ++i) set.pictures[i] = gfx::CreateImage(gfx::kAny, w, h, gfx::Rgb(40 * i, 200 - 40 * i, 90));
  for (auto _ : state) {
    const int mix = v1::BlendButtonStateImages(b, 1, 2, 1, 0);
    benchmark::DoNotOptimize(mix);
    gfx::FreeImage(mix);
    set.mixes[0 * 125 + 1 * 25 + 2 * 5 + 1] = 0;  // a miss every time
  }
  for (int p : set.pictures) gfx::FreeImage(p);
}
BENCHMARK(BlendOneButtonMix)->Arg(80)->Arg(125)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
