#include "platform/targets.hpp"

#include <atomic>

namespace kpix {
namespace {

// No target yet: one is chosen on first use. A constant, so that nothing runs at load time.
constexpr int kUnchosen = -1;
std::atomic<int> chosen{kUnchosen};

#if defined(__x86_64__)

struct Registers {
  uint32_t eax, ebx, ecx, edx;
};

Registers cpuid(uint32_t leaf, uint32_t subleaf = 0) {
  Registers r;
  asm("cpuid" : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx) : "a"(leaf), "c"(subleaf));
  return r;
}

constexpr bool has(uint32_t word, uint32_t bits) { return (word & bits) == bits; }
constexpr uint32_t bit(int n) { return uint32_t{1} << n; }

// The levels of the x86-64 psABI, from the feature bits of the Intel SDM, volume 2A, CPUID.
Target probe_target() {
  const uint32_t top_leaf = cpuid(0).eax, top_extended = cpuid(0x80000000).eax;
  if (top_leaf < 1 || top_extended < 0x80000001) return Target::kBaseline;
  const Registers basic = cpuid(1), extended = cpuid(0x80000001);
  // SSE3, SSSE3, CMPXCHG16B, SSE4.1, SSE4.2, POPCNT; LAHF in 64-bit mode.
  const bool v2 =
      has(basic.ecx, bit(0) | bit(9) | bit(13) | bit(19) | bit(20) | bit(23)) && has(extended.ecx, bit(0));
  if (!v2) return Target::kBaseline;
  // FMA, MOVBE, OSXSAVE, AVX, F16C; LZCNT; then the system must save the SSE and AVX registers.
  if (top_leaf < 7 || !has(basic.ecx, bit(12) | bit(22) | bit(27) | bit(28) | bit(29)) ||
      !has(extended.ecx, bit(5))) {
    return Target::kV2;
  }
  uint32_t xcr0_low, xcr0_high;
  asm("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  // BMI1, AVX2, BMI2.
  const bool v3 = has(xcr0_low, bit(1) | bit(2)) && has(cpuid(7).ebx, bit(3) | bit(5) | bit(8));
  return v3 ? Target::kV3 : Target::kV2;
}

#else

Target probe_target() { return Target::kBaseline; }

#endif

// The newest build that a processor of level `target` can run.
Target runnable(Target target) {
  while (!built(target)) target = static_cast<Target>(static_cast<int>(target) - 1);
  return target;
}

}  // namespace

Target best_target() { return probe_target(); }

Target current_target() {
  int target = chosen.load(std::memory_order_relaxed);
  if (target == kUnchosen) {
    // Threads that meet here find the same answer, so whichever stores last does no harm.
    target = static_cast<int>(runnable(probe_target()));
    chosen.store(target, std::memory_order_relaxed);
  }
  return static_cast<Target>(target);
}

bool use_target(Target target) {
  if (!built(target) || static_cast<int>(target) > static_cast<int>(probe_target())) return false;
  chosen.store(static_cast<int>(target), std::memory_order_relaxed);
  return true;
}

#if defined(KPIX_TARGETS)

// Each build's entry of each road, under the names that cmake/targets.cmake gives them. The references are
// strong, so that a static link takes each build along.
extern "C" {
#define KPIX_DECLARE_ENTRIES(road, newest)    \
  extern const char kpix_road_##road;         \
  extern const char kpix_v2_kpix_road_##road; \
  extern const char kpix_v3_kpix_road_##road;
KPIX_ROADS(KPIX_DECLARE_ENTRIES)
#undef KPIX_DECLARE_ENTRIES
}

namespace {

constexpr int kRoadCount = 0
#define KPIX_COUNT_ROAD(road, newest) +1
    KPIX_ROADS(KPIX_COUNT_ROAD)
#undef KPIX_COUNT_ROAD
    ;

// By target, then by road. Where a level has no build of its own, or a road takes no build as new, the entry
// is null and the build below serves.
#if defined(KPIX_TARGET_V2)
constexpr bool kV2Built = true;
#else
constexpr bool kV2Built = false;
#endif
#if defined(KPIX_TARGET_V3)
constexpr bool kV3Built = true;
#else
constexpr bool kV3Built = false;
#endif
#define KPIX_BASELINE_ENTRY(road, newest) &kpix_road_##road,
#define KPIX_V2_ENTRY(road, newest) kV2Built ? &kpix_v2_kpix_road_##road : nullptr,
#define KPIX_V3_ENTRY(road, newest) \
  kV3Built &&Target::newest == Target::kV3 ? &kpix_v3_kpix_road_##road : nullptr,
constexpr const void* kEntries[kTargetCount][kRoadCount] = {
    {KPIX_ROADS(KPIX_BASELINE_ENTRY)},
    {KPIX_ROADS(KPIX_V2_ENTRY)},
    {KPIX_ROADS(KPIX_V3_ENTRY)},
};
#undef KPIX_BASELINE_ENTRY
#undef KPIX_V2_ENTRY
#undef KPIX_V3_ENTRY

}  // namespace

const void* road_entry(Road road) {
  const void* entry = nullptr;
  // The baseline build has every road, so the walk ends.
  for (int target = static_cast<int>(current_target()); !entry; --target) {
    entry = kEntries[target][static_cast<int>(road)];
  }
  return entry;
}

#endif

}  // namespace kpix
