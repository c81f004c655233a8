// The desktop log: standard error, from the priority that the build chose.
#include "platform/log.hpp"

#include <string>

#include <gmock/gmock.h>

namespace kpix::test {
namespace {

// Each number serves twice: it is the argument that the format prints, and the value compared with
// KPIX_LOG_LOWEST. With a lowest of 5, the debug and info cases must leave standard error empty.
// Capture starts anew for each case, so lines can't mix.
TEST(Log, WritesTheLinesFromTheChosenPriorityUp) {
  const struct {
    Log priority;
    int android_number;
    const char* line;
  } cases[] = {{Log::kDebug, 3, "D/kpix_test: seen 3 times\n"},
               {Log::kInfo, 4, "I/kpix_test: seen 4 times\n"},
               {Log::kWarning, 5, "W/kpix_test: seen 5 times\n"},
               {Log::kError, 6, "E/kpix_test: seen 6 times\n"}};
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    log_line(c.priority, "kpix_test", "seen %d times", c.android_number);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.android_number >= KPIX_LOG_LOWEST ? c.line : "")
        << "priority " << c.android_number << ", lowest written " << KPIX_LOG_LOWEST;
  }
}

}  // namespace
}  // namespace kpix::test
