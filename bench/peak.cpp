// Makes one thumbnail, and prints the most memory that the process has held, in kB.
#include <cstdio>

#include "bench/jobs.hpp"

int main(int argc, char** argv) {
  using namespace kpix::bench;
  Thumbnail thumbnail;
  if (argc == 2) SIDE::thumbnail(argv[1], kMiddle, thumbnail);
  FILE* status = std::fopen("/proc/self/status", "r");
  int kilobytes = 0;
  for (char line[256]; status && std::fgets(line, sizeof line, status);)
    std::sscanf(line, "VmHWM: %d", &kilobytes);
  std::printf("%d\n", kilobytes);
  return thumbnail.made && kilobytes > 0 ? 0 : 1;
}
