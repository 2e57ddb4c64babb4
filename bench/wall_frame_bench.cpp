// The video wall's frame: the per-frame update of every tile plus the drawing pass, for walls
// of 100, 1,000 and 10,000 results on a 1920 x 1080 screen (one core), still and scrolling.
// The main process's part of a wheel scroll: the bottom bar's overview of the wall, redrawn
// every frame while the bar moves, for a tab of 100 to 3,000 results.
// At the start: the peak memory of a wall of 1,000 results whose tiles all carry their textures,
// as shown and after scrolling through it.
//
//   build-bench/bench/wall_frame_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/gfx/decode.h"
#include "platform/screen/screen.h"
#include "platform/screen/sprite.h"
#include "platform/screen/sprite3d.h"
#include "vidrella2/ui/frame/overview_strip.h"
#include "vidrella2/ui/frame/skin_gadgets.h"
#include "vidrella2/ui/skin/skin_file.h"
#include "vidrella2/ui/wall/wall_scrollbar.h"
#include "vidrella2/ui/wall/preview_images.h"
#include "vidrella2/ui/wall/wall_draw.h"
#include "vidrella2/ui/wall/wall_geometry.h"
#include "vidrella2/ui/wall/wall_model.h"

namespace {

std::string Picture() {
  std::ifstream f(std::string(VIDRELLA_SOURCE_DIR) + "/tests/fixtures/wall/red43.jpg", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// n results, 100 per portal (two wall rows each), at rest. With `ownTextures` every tile gets
// its own texture through the pipeline; otherwise the tiles share one picture (the frame costs
// the same, and a 10,000-tile wall needs no gigabyte of textures to be measured).
void BuildWall(int n, bool ownTextures) {
  wall::ResetWall();
  screen::FreeAllSprite3D();
  screen::FreeAllSprites();
  wall::SetWallSize(1920, 1080);
  wall::WallState& w = wall::Wall();
  w.currentTab = 1;
  w.allResults = true;
  std::string jpeg = Picture();
  int shared = 0;
  if (!ownTextures) {
    int image = wall::DecodePreviewPicture(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size());
    shared = screen::SpriteFromImage(gfx::kAny, image);
    gfx::FreeImage(image);
  }
  for (int i = 0; i < n; ++i) {
    wall::WallItem* it = wall::NewItem(wall::kResultItem);
    it->tab = 1;
    it->portal = i / 100;
    it->resultIndex = i % 100;
    it->info.title = u"A result title of ordinary length";
    wall::PlaceInGrid(*it, it->resultIndex, it->portal, 4.0f);
    it->quad = wall::SetItemPosition(wall::NewQuad3D(0, 100, 75), 0, 100, 75);
    it->mirrorWanted = (it->resultIndex % 2) && it->portal == n / 100 - 1;
    if (ownTextures) {
      it->decodedImage = wall::DecodePreviewPicture(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size());
      it->preview.imageState = wall::kImageReady;
      wall::LoadTileImages(it, 0);
      w.texturesThisFrame = 0;
    } else {
      it->sprite = shared;
      wall::SetItemPosition(it->quad, screen::CreateSprite3D(gfx::kAny, shared), 100, 75);
      it->hasTexture = 1;
      it->preview.imageState = wall::kImageReady;
    }
    it->depth = float(w.nearDepth);
    it->arrived = 1;
  }
  wall::RebuildWallList();
  for (int f = 0; f < 5; ++f) wall::UpdateVideoWall(wall::WallInput{});
}

void Frame(benchmark::State& state, bool scrolling) {
  const int n = int(state.range(0));
  BuildWall(n, false);
  wall::WallState& w = wall::Wall();
  wall::WallInput mouse;
  mouse.mouseX = 700;
  mouse.mouseY = 400;
  mouse.inside = true;
  float dir = 1;
  for (auto _ : state) {
    if (scrolling) {
      // A sideways scroll with its swing: every tile moves and turns.
      w.scrollX += 12 * dir;
      w.swingAngle = 0.05 * dir;
      if (w.scrollX > 600 || w.scrollX < -600) dir = -dir;
    }
    wall::UpdateVideoWall(mouse);
    w.redraw = 1;  // draw every frame: the worst case
    wall::DrawWallFrame();
  }
  int visible = 0;
  for (const wall::WallElement& e : w.list) visible += e.visible;
  state.counters["tiles"] = double(w.wallCount);
  state.counters["visible"] = double(visible);
}

// The per-frame update alone on a still wall: what the tiles off the wall still cost.
void BM_WallUpdateStill(benchmark::State& state) {
  BuildWall(int(state.range(0)), false);
  wall::WallInput mouse;
  mouse.mouseX = 700;
  mouse.mouseY = 400;
  mouse.inside = true;
  for (auto _ : state) wall::UpdateVideoWall(mouse);
  int visible = 0;
  for (const wall::WallElement& e : wall::Wall().list) visible += e.visible;
  state.counters["tiles"] = double(wall::Wall().wallCount);
  state.counters["visible"] = double(visible);
}

void BM_WallFrameStill(benchmark::State& s) { Frame(s, false); }
void BM_WallFrameScrolling(benchmark::State& s) { Frame(s, true); }
BENCHMARK(BM_WallUpdateStill)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WallFrameStill)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WallFrameScrolling)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_OverviewStripScrolling(benchmark::State& state) {
  v2::ui::Gadgets().bottomImage = gfx::CreateImage(gfx::kAny, 1280, 65);
  v2::skin::MainSkin& m = v2::skin::Main();
  m.scrollVideoVisible.image = gfx::CreateImage(gfx::kAny, 4, 3, gfx::Rgb(200, 200, 200));
  m.scrollAreaVisible.image = gfx::CreateImage(gfx::kAny, 4, 3, gfx::Rgb(90, 90, 90));
  wall::ScrollBar bar;
  wall::ViewState v;
  v.depth = 577;
  v.rowHeight = 4;
  v.counts = {int(state.range(0))};
  wall::ScrollBarInput in;
  in.width = 1280;
  in.height = 800;
  float step = -12;
  for (auto _ : state) {
    v.position += step;
    if (v.position < -150.0f * float(state.range(0)) / 2 || v.position > 0) step = -step;
    in.viewState = wall::ViewStateText(v);
    wall::UpdateWallScrollBar(bar, in, nullptr);
    v2::ui::DrawOverviewStrip(true, bar, {1280, 0, true});
  }
  for (int image : {v2::ui::Gadgets().bottomImage, m.scrollVideoVisible.image, m.scrollAreaVisible.image}) gfx::FreeImage(image);
  v2::ui::Gadgets().bottomImage = 0;
  m.scrollVideoVisible.image = m.scrollAreaVisible.image = 0;
}
BENCHMARK(BM_OverviewStripScrolling)->Arg(100)->Arg(3000)->Unit(benchmark::kMicrosecond);

long PeakKiB() {
  std::ifstream in("/proc/self/status");
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("VmHWM:", 0) == 0) return std::stol(l.substr(6));
  }
  return -1;
}

long CurrentKiB() {
  std::ifstream in("/proc/self/status");
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("VmRSS:", 0) == 0) return std::stol(l.substr(6));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!screen::OpenOffscreen(1920, 1080)) {
    std::fprintf(stderr, "no offscreen screen\n");
    return 1;
  }
  long before = CurrentKiB();
  BuildWall(1000, true);
  for (int f = 0; f < 20; ++f) {
    wall::UpdateVideoWall(wall::WallInput{});
    wall::Wall().redraw = 1;
    wall::DrawWallFrame();
  }
  std::printf("Wall of 1000 results, every tile textured: peak memory %.1f MB (process, %.1f MB before the wall)\n",
              PeakKiB() / 1024.0, before / 1024.0);
  // Then scrolled across and down, a column and five rows at a time and a few frames a stop, so
  // that every tile has been on the screen: what drawing them all leaves behind.
  float columns = 0, rows = 0;
  for (const wall::WallElement& e : wall::Wall().list)
    if (e.item) {
      columns = std::max(columns, e.item->column + 1);
      rows = std::max(rows, e.item->row + 1);
    }
  for (float y = 0; y > -rows * 90; y -= 450)
    for (float x = 0; x > -columns * 150; x -= 150) {
      wall::Wall().scrollX = x;
      wall::Wall().scrollY = y;
      for (int f = 0; f < 3; ++f) {
        wall::UpdateVideoWall(wall::WallInput{});
        wall::Wall().redraw = 1;
        wall::DrawWallFrame();
      }
    }
  wall::Wall().scrollX = 0;
  wall::Wall().scrollY = 0;
  std::printf("The same wall scrolled through (%.0f columns, %.0f rows): peak memory %.1f MB\n", columns, rows,
              PeakKiB() / 1024.0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  wall::ResetWall();
  screen::CloseScreen();
  return 0;
}
