// The parsers of outside answers grow linearly with their input: kaptero's page walk, the
// second-interface entity decoder and torvex's reading of a JSON object with very many keys.
// Each runs at 1 MB and 4 MB; the fitted complexity and a time ratio near 4 show it.
#include <benchmark/benchmark.h>

#include <string>

#include "plugins/portal-a/kaptero/kaptero_search.h"
#include "plugins/portal-b/common/text_helpers.h"
#include "plugins/torvex/extractor_json.h"

namespace pa {
const PortalData& ThisLibrary() { return kKaptero; }
}  // namespace pa

namespace {

// kaptero's answer: items that each carry a link, a picture and a title, as a hostile
// portal would send them by the ten thousand.
txt::Text KapteroPage(size_t bytes) {
  std::string page = "{\"html\":\"<div>";
  for (size_t i = 0; page.size() < bytes; ++i)
    page += "\\n\\t<a href=\\\"http:\\/\\/www.kaptero.com\\/v" + std::to_string(i) +
            "\\\"><img src=\\\"http:\\/\\/img.kaptero.com\\/x.jpg\\\" alt=\\\"T&amp;" + std::to_string(i) + "\\\"><\\/a>";
  return txt::FromUtf8(page + "\"}");
}

void BM_KapteroPageWalk(benchmark::State& state) {
  const txt::Text page = KapteroPage(size_t(state.range(0)));
  for (auto _ : state) {
    txt::Text lastLink, record;
    kaptero::PageWalk walk(page, 1, lastLink);
    bool found = false;
    size_t records = 0;
    while (walk.Next(record, found)) ++records;
    benchmark::DoNotOptimize(records);
  }
  state.SetComplexityN(state.range(0));
}

void BM_EntityDecoder(benchmark::State& state) {
  std::string refs;
  while (refs.size() < size_t(state.range(0))) refs += "&#65;";
  const txt::Text text = txt::FromUtf8(refs);
  for (auto _ : state) benchmark::DoNotOptimize(portalb::ReplaceHTMLStrings(text));
  state.SetComplexityN(state.range(0));
}

void BM_JsonManyKeys(benchmark::State& state) {
  std::string json = "{\"fulltitle\": \"t\"";
  for (size_t i = 0; json.size() < size_t(state.range(0)); ++i) json += ",\"k" + std::to_string(i) + "\":0";
  const txt::Text answer = txt::FromUtf8(json + "}");
  for (auto _ : state) benchmark::DoNotOptimize(torvex::ReadExtractorAnswer(answer));
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_KapteroPageWalk)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_EntityDecoder)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_JsonManyKeys)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
