/*
 * Checks the choice of instruction-set level against a second source, then switches through the
 * levels. On x86-64, best_target() must agree with the flags in /proc/cpuinfo. The other test asks
 * use_target() for every level and expects success just for those that are built and no higher
 * than the best. The selection outlives a call, so that test ends by choosing a level again.
 */
#include "platform/targets.hpp"

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace kpix {
namespace {

#if defined(__x86_64__)
// The flags of the first processor, as the kernel found them.
std::set<std::string> cpu_flags() {
  std::ifstream info("/proc/cpuinfo");
  std::set<std::string> flags;
  for (std::string line; std::getline(info, line);) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    for (std::string word; words >> word;) flags.insert(word);
    break;
  }
  return flags;
}

TEST(Targets, AreTheLevelsThatTheKernelReports) {
  const std::set<std::string> flags = cpu_flags();
  // Without this, an unreadable /proc/cpuinfo would look like a processor of the baseline level.
  ASSERT_FALSE(flags.empty());
  const auto all = [&](std::initializer_list<const char*> names) {
    for (const char* name : names) {
      if (!flags.contains(name)) return false;
    }
    return true;
  };
  const bool v2 = all({"cx16", "lahf_lm", "popcnt", "pni", "sse4_1", "sse4_2", "ssse3"});
  const bool v3 = v2 && all({"avx", "avx2", "bmi1", "bmi2", "f16c", "fma", "abm", "movbe", "xsave"});
  EXPECT_EQ(best_target(), v3 ? Target::kV3 : v2 ? Target::kV2 : Target::kBaseline);
}
#endif

TEST(Targets, RunTheBuildThatIsChosenAndRefuseWhatTheProcessorLacks) {
  const Target best = best_target();
  std::set<const void*> entries;
  size_t accepted = 0;
  for (int k = 0; k < kTargetCount; ++k) {
    const auto target = static_cast<Target>(k);
    // Levels compare as numbers, so a newer one needs a greater enumerator.
    const bool runs = built(target) && k <= static_cast<int>(best);
    ASSERT_EQ(use_target(target), runs) << k;
    if (!runs) continue;
    ++accepted;
    EXPECT_EQ(current_target(), target);
#if defined(KPIX_TARGETS)
    entries.insert(road_entry(Road::h264_macroblocks));
#endif
  }
#if defined(KPIX_TARGETS)
  EXPECT_EQ(entries.size(), accepted) << "each build has an entry of its own";
#endif
  // Back to the newest build that this processor runs.
  for (int k = static_cast<int>(best); k >= 0; --k) {
    // The best level may not be built, in which case the loop falls to the next lower one that is.
    if (use_target(static_cast<Target>(k))) break;
  }
}

}  // namespace
}  // namespace kpix
