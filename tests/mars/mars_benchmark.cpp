// Speed of the simulator on real warriors at each hill size, and of assembling a pair.
// Built only with QUORVANE_BENCHMARKS=ON; run as mars_benchmark.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "mars.h"

namespace {

// Times whole fights and, separately, the assembling of two warriors by path. Both benchmarks take
// their limits from a row of the hill table through one settings function. The fight benchmark
// assembles its pair before the timed loop, so only the fights count, while the other assembles
// inside the loop.
const std::string kWarriors = std::string(QUORVANE_SHARED_DIR) + "/warriors/";

struct Hill {
  std::uint32_t core;
  std::uint32_t length;
  const char* first;
  const char* second;
};

// A row's position is the benchmark's first argument, so reordering rows changes what an index
// measures. The 80-cell row's names are never opened, as its warriors are built from inline
// source.
const Hill kHills[] = {
    {8000, 100, "test94/fixed.red", "bench94/bluefunk.red"},
    {800, 20, "tiny/stunner.red", "tiny/tinyshot.red"},
    {80, 5, "nano/", "nano/"},
    // The six '94 pairs of tools/mars/bench.sh.
    {8000, 100, "test94/barbarian3.red", "bench94/bluefunk.red"},
    {8000, 100, "test94/blizzard.red", "bench94/fstorm.red"},
    {8000, 100, "test94/cleaver75.red", "bench94/marcia13.red"},
    {8000, 100, "test94/deathwalker.red", "bench94/paperone.red"},
    {8000, 100, "test94/fragility.red", "bench94/rave.red"},
    {8000, 100, "test94/hfb.red", "bench94/time.red"},
};

// Limits scale with the core: 800 cells give 800 processes and 8000 cycles a round. The minimum
// distance equals the maximum length, so two warriors of full length cannot overlap.
quorvane::mars::Settings settingsFor(const Hill& h) {
  quorvane::mars::Settings s;
  s.coreSize = h.core;
  s.maxProcesses = h.core;
  s.maxCycles = h.core * 10;
  s.maxLength = h.length;
  s.minDistance = h.length;
  s.rounds = 200;
  s.pspaceSize = quorvane::mars::defaultPspaceSize(h.core);
  return s;
}

std::vector<quorvane::mars::Warrior> pair(const Hill& h, const quorvane::mars::Settings& s) {
  if (h.core == 80) {
    const auto a = quorvane::mars::assemble(";assert 1\nspl 0, >-2\nmov.i #1, {-1\ndjn.f -1, >-3", "nano1.red", s);
    const auto b = quorvane::mars::assemble(";assert 1\nmov 0, 1", "imp.red", s);
    return {a, b};
  }
  return {quorvane::mars::assembleFile(kWarriors + h.first, s), quorvane::mars::assembleFile(kWarriors + h.second, s)};
}

// 200 rounds; items are rounds, so the report shows rounds per second.
void Battle(benchmark::State& state) {
  const Hill& h = kHills[state.range(0)];
  const auto s = settingsFor(h);
  const auto ws = pair(h, s);
  quorvane::mars::BattleOptions o;
  o.seeding = quorvane::mars::Seeding::Checksum;
  // The second argument is 1 for a single thread or 0, which the label reports as all cores.
  o.threads = static_cast<unsigned>(state.range(1));
  const quorvane::mars::Mars mars(s);
  for (auto _ : state) benchmark::DoNotOptimize(mars.fight(ws, o));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(s.rounds));
  state.SetLabel(std::to_string(h.core) + " " + (h.core == 80 ? std::string("nano pair") : std::string(h.first) + " vs " + h.second) +
                 (state.range(1) == 1 ? ", one thread" : ", all cores"));
}
// Nine rows by two thread settings make 18 runs; a new row needs its index added here. Wall time
// is used because CPU time of the calling thread would leave out work done on other threads.
BENCHMARK(Battle)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

void AssembleTwo(benchmark::State& state) {
  // Row 0 supplies the 8000-cell limits, with warriors of up to 100 instructions.
  const auto s = settingsFor(kHills[0]);
  for (auto _ : state) {
    benchmark::DoNotOptimize(quorvane::mars::assembleFile(kWarriors + "bench94/marcia13.red", s));
    benchmark::DoNotOptimize(quorvane::mars::assembleFile(kWarriors + "test94/blacken.red", s));
  }
}
BENCHMARK(AssembleTwo)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
