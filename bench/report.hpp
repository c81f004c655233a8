// Times two ways of doing one job against each other, and prints the table of ratios.
#pragma once

#include <functional>
#include <string>

namespace kpix::bench {

// False when the job failed.
using Job = std::function<bool()>;

struct Contest {
  Job ours;
  Job peer;
  std::string remark;
};

// `prepare` runs only for a row that is asked for. Rows named "thumbnail/DECODER/..." also count towards the
// geometric mean, each decoder once.
void add_row(const std::string& name, double limit, std::function<Contest()> prepare);

// Takes Google Benchmark's options.
void run_rows(int argc, char** argv);

}  // namespace kpix::bench
