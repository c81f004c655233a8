// The H.264 arithmetic decoder alone, in loops that do nothing else, so that the cost of a bin is seen
// apart from the syntax around it. Each iteration decodes kBins bins from random bytes.
//
//   cabac_engine_bench [Google Benchmark's options]
#include "vdec/h264/cabac_engine.hpp"

#include <memory>
#include <optional>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace kpix::bench {
namespace {

constexpr int kBins = 4096;

class Engine {
 public:
  Engine() : data_(1 << 20), cabac_(std::make_unique<k264td_cabac>()) {
    std::mt19937 random;
    for (uint8_t& byte : data_) byte = static_cast<uint8_t>(random());
    for (int i = 0; i < std::ssize(cabac_->contexts); ++i) {
      cabac_->contexts[i] =
          h264::make_context(static_cast<int>(random() % 63), static_cast<int>(random() % 2));
    }
  }

  // From the start of the bytes again, well before their end.
  h264::BinDecoder& start() {
    cabac_->bits = BitReader(Bytes(data_));
    bins_.emplace(*cabac_);
    bins_->start();
    return *bins_;
  }

  bool near_end() const { return bins_->position() + 8 * 2 * kBins > 8 * data_.size(); }

 private:
  std::vector<uint8_t> data_;
  std::unique_ptr<k264td_cabac> cabac_;
  std::optional<h264::BinDecoder> bins_;
};

// Bins a second and, on x86-64, time-stamp counter ticks a bin.
template <class Decode>
void measure(benchmark::State& state, Decode decode) {
  Engine engine;
  h264::BinDecoder* bins = &engine.start();
  uint32_t seen = 0;
#if defined(__x86_64__)
  uint64_t ticks = 0;
#endif
  for (auto _ : state) {
    if (engine.near_end()) bins = &engine.start();
#if defined(__x86_64__)
    const uint64_t start = __rdtsc();
#endif
    seen += decode(*bins);
#if defined(__x86_64__)
    ticks += __rdtsc() - start;
#endif
  }
  benchmark::DoNotOptimize(seen);
  const auto total = static_cast<double>(state.iterations()) * kBins;
  state.counters["bins"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
#if defined(__x86_64__)
  state.counters["ticks_per_bin"] = static_cast<double>(ticks) / total;
#endif
}

// As a significance map reads them: each bin its own context, in turn.
void decisions(benchmark::State& state) {
  measure(state, [](h264::BinDecoder& bins) {
    uint32_t seen = 0;
    for (int i = 0; i < kBins; ++i) seen += bins.decision(134 + i % 15);
    return seen;
  });
}

// As the prefix of a level reads them: one context, over and over.
void one_context(benchmark::State& state) {
  measure(state, [](h264::BinDecoder& bins) {
    uint32_t seen = 0;
    for (int i = 0; i < kBins; ++i) seen += bins.decision(252);
    return seen;
  });
}

void bypass(benchmark::State& state) {
  measure(state, [](h264::BinDecoder& bins) {
    uint32_t seen = 0;
    for (int i = 0; i < kBins; ++i) seen = 2 * seen + bins.bypass();
    return seen;
  });
}

BENCHMARK(decisions);
BENCHMARK(one_context);
BENCHMARK(bypass);

}  // namespace
}  // namespace kpix::bench

BENCHMARK_MAIN();
