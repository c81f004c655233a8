#include "platform/targets.hpp"

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace kpix {
namespace {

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

#if defined(__x86_64__)
TEST(Targets, AreTheLevelsThatTheKernelReports) {
  const std::set<std::string> flags = cpu_flags();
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
  for (int k = 0; k < kTargetCount; ++k) {
    const auto target = static_cast<Target>(k);
    if (!use_target(target)) {
      EXPECT_GT(k, static_cast<int>(best));
      continue;
    }
    EXPECT_EQ(current_target(), target);
#if defined(KPIX_TARGETS)
    entries.insert(road_entry(Road::h264_macroblocks));
#endif
  }
#if defined(KPIX_TARGETS)
  EXPECT_EQ(entries.size(), static_cast<size_t>(best) + 1) << "each build has an entry of its own";
#endif
  ASSERT_TRUE(use_target(best));
}

}  // namespace
}  // namespace kpix
