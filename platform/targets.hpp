// The builds of the hot code, and the one that runs.
//
// On x86-64 the library is built for the processor that the compiler's flags name, the baseline unless they
// say otherwise, and the files that cmake/targets.cmake names hot are built once more for each of x86-64-v2
// and x86-64-v3 that lies above it. Each such build keeps its symbols to itself but for its roads: the few
// functions through which the rest of the library enters the hot code. A road is named once in KPIX_ROADS,
// defined in its hot file with KPIX_ROAD_ENTRY and entered with KPIX_ROAD, which takes the build that the
// processor can run. Elsewhere there is one build, and a road is a plain call.
#pragma once

#include <cstdint>

namespace kpix {

// From the oldest processor to the newest.
enum class Target : uint8_t { kBaseline, kV2, kV3 };
inline constexpr int kTargetCount = 3;

// The target whose build runs: the processor's best, chosen on first use, unless a test has chosen one.
// Thread-safe.
Target current_target();

// For tests: runs the build of `target` from now on, in every thread. False, and nothing changes, when this
// processor cannot run it or the library has no such build.
[[nodiscard]] bool use_target(Target target);

// The best target that this processor can run.
Target best_target();

// Whether the library holds a build of `target`. Levels at or below the compiler's flags have none: the
// baseline build serves them.
constexpr bool built(Target target) {
  switch (target) {
    case Target::kBaseline: return true;
    case Target::kV2:
#if defined(KPIX_TARGET_V2)
      return true;
#else
      return false;
#endif
    case Target::kV3:
#if defined(KPIX_TARGET_V3)
      return true;
#else
      return false;
#endif
  }
  return false;
}

// The roads into the hot code, each with the newest build that it takes. A road whose files are built only up
// to x86-64-v2 (kpix_hot_sources(UP_TO v2 ...) in cmake/targets.cmake), because v3 measured slower, takes the
// v2 build on later processors too.
#define KPIX_ROADS(X)      \
  X(h264_start_code, kV3)  \
  X(h264_unit, kV3)        \
  X(h264_macroblocks, kV3) \
  X(h264_deblock, kV3)     \
  X(vp8_frame, kV3)        \
  X(vp8_filter_frame, kV3) \
  X(mpeg4_decode, kV3)     \
  X(h263_decode, kV3)      \
  X(msmpeg4_decode, kV3)   \
  X(wmv7_decode, kV3)      \
  X(wmv8_decode, kV3)      \
  X(vc1_decode, kV3)       \
  X(rv_decode, kV3)        \
  X(inverse_dct, kV3)      \
  X(csc, kV3)              \
  X(rsz_plane, kV3)

enum class Road : uint8_t {
#define KPIX_ROAD_NAME(road, newest) road,
  KPIX_ROADS(KPIX_ROAD_NAME)
#undef KPIX_ROAD_NAME
};

#if defined(KPIX_TARGETS)

// Where the entry of `road` is in the build that runs: a pointer to the pointer that KPIX_ROAD_ENTRY defined.
const void* road_entry(Road road);

// In the hot file that defines `function`: makes it the entry of `road` in each build.
#define KPIX_ROAD_ENTRY(road, function)                   \
  extern "C" {                                            \
  extern decltype(&function) const kpix_road_##road;      \
  decltype(&function) const kpix_road_##road = &function; \
  }                                                       \
  static_assert(true)

// Where the road is entered, with the same `function`: what to call.
#define KPIX_ROAD(road, function) \
  (*static_cast<decltype(&function) const*>(::kpix::road_entry(::kpix::Road::road)))

#else

#define KPIX_ROAD_ENTRY(road, function) static_assert(true)
#define KPIX_ROAD(road, function) function

#endif

}  // namespace kpix
