// Runs a test program on the build of the hot code that KPIX_TEST_TARGET names (baseline, v2 or v3), so that
// ctest can hold each build to the same expectations. Without it, the processor's best build runs.
#include <cstdlib>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/targets.hpp"

namespace kpix::test {
namespace {

class TargetSwitch : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* name = std::getenv("KPIX_TEST_TARGET");
    if (!name) return;
    constexpr std::string_view kNames[kTargetCount] = {"baseline", "v2", "v3"};
    for (int k = 0; k < kTargetCount; ++k) {
      if (kNames[k] != name) continue;
      if (!use_target(static_cast<Target>(k))) GTEST_SKIP() << "this processor or build has no " << name;
      return;
    }
    FAIL() << "KPIX_TEST_TARGET names no build: " << name;
  }
};

const auto* const kSwitch = ::testing::AddGlobalTestEnvironment(new TargetSwitch);

}  // namespace
}  // namespace kpix::test
