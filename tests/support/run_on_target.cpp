// Runs a test program compiled for a later x86-64 level, where the code under test is inline and so takes the
// level of the program, not of the library. On a processor that cannot run that level it runs nothing and
// tells ctest that the test was skipped.
//
//   run_on_target v2|v3 PROGRAM [ARGUMENT...]
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "platform/targets.hpp"

int main(int argc, char** argv) {
  constexpr int kSkipped = 77;
  const std::string_view level = argc >= 3 ? argv[1] : "";
  if (level != "v2" && level != "v3") {
    std::fprintf(stderr, "usage: %s v2|v3 PROGRAM [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  const kpix::Target target = level == "v2" ? kpix::Target::kV2 : kpix::Target::kV3;
  if (static_cast<int>(kpix::best_target()) < static_cast<int>(target)) {
    std::printf("this processor cannot run x86-64-%s\n", argv[1]);
    return kSkipped;
  }
  execv(argv[2], argv + 2);
  std::perror(argv[2]);
  return 2;
}
