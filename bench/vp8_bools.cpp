// The VP8 boolean decoder alone, in loops that do nothing else: what each bool costs without the work of the
// token loop around it. Bytes and probabilities are random, so branches on the bools are mispredicted as
// often as their probabilities say.
//
//   kpix_vp8_bools [Google Benchmark's options]
#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "vdec/vp8/bool_decoder.hpp"
#include "vdec/vp8/tables.hpp"

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace kpix::vp8 {
namespace {

constexpr int kBools = 1 << 20;

const std::vector<uint8_t>& random_bytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> out(kBools);
    std::minstd_rand random;
    for (uint8_t& byte : out) byte = static_cast<uint8_t>(random());
    return out;
  }();
  return bytes;
}

// Those of the coefficient tokens by default, in a random order: as skewed as a stream's.
const std::vector<uint8_t>& token_probs() {
  static const std::vector<uint8_t> probs = [] {
    const uint8_t* all = &kDefaultTokenProbs[0][0][0][0];
    std::vector<uint8_t> out(all, all + sizeof kDefaultTokenProbs);
    std::shuffle(out.begin(), out.end(), std::minstd_rand());
    return out;
  }();
  return probs;
}

// The time stamp counter, where there is one: cycles at the processor's nominal rate.
uint64_t ticks() {
#if defined(__x86_64__)
  return __rdtsc();
#else
  return 0;
#endif
}

template <class Decode>
void run(benchmark::State& state, int bools_per_call, Decode decode) {
  const std::vector<uint8_t>& bytes = random_bytes();
  const uint8_t* probs = token_probs().data();
  const int count = static_cast<int>(token_probs().size());
  uint64_t elapsed = 0;
  double seconds = 0;
  for (auto _ : state) {
    BoolDecoder reader(Bytes(bytes.data(), bytes.size()));
    const auto started = std::chrono::steady_clock::now();
    const uint64_t start = ticks();
    int sum = 0;
    for (int i = 0; i < kBools / bools_per_call; ++i) sum += decode(reader, probs + i % (count - 11));
    elapsed += ticks() - start;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    benchmark::DoNotOptimize(sum);
  }
  const double bools = static_cast<double>(state.iterations()) * kBools;
  state.counters["ns_per_bool"] = seconds * 1e9 / bools;
  if (elapsed) state.counters["ticks_per_bool"] = static_cast<double>(elapsed) / bools;
}

// Each bool waits for the one before: the length of the engine's dependency chain.
void Chain(benchmark::State& state) {
  run(state, BoolDecoder::kBoolsPerFill, [](BoolDecoder& reader, const uint8_t* probs) {
    reader.fill();
    int bits = 0;
    for (int k = 0; k < BoolDecoder::kBoolsPerFill; ++k) bits = 2 * bits + reader.take_bit(probs[k]);
    return bits;
  });
}

// A branch on each bool, as the token loop takes them.
void Branches(benchmark::State& state) {
  run(state, BoolDecoder::kBoolsPerFill, [](BoolDecoder& reader, const uint8_t* probs) {
    reader.fill();
    int ones = 0;
    for (int k = 0; k < BoolDecoder::kBoolsPerFill; ++k) {
      if (reader.take(probs[k])) ones += k;
    }
    return ones;
  });
}

// Signs: bools of even probability that only go into a value.
void Signs(benchmark::State& state) {
  run(state, BoolDecoder::kBoolsPerFill, [](BoolDecoder& reader, const uint8_t*) {
    reader.fill();
    int value = 1;
    for (int k = 0; k < BoolDecoder::kBoolsPerFill; ++k) value = reader.take_sign(value) + k;
    return value;
  });
}

BENCHMARK(Chain);
BENCHMARK(Branches);
BENCHMARK(Signs);

}  // namespace
}  // namespace kpix::vp8

BENCHMARK_MAIN();
