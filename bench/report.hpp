// Times two ways of doing one job against each other, and prints the table of ratios.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kpix::bench {

// False when the job failed.
using Job = std::function<bool()>;

struct Contest {
  Job ours;
  Job peer;
  std::string remark;
  // Of the file, by each side's job; negative when not counted.
  int64_t ours_read_kb = -1;
  int64_t peer_read_kb = -1;
};

// The line of the README's table that a row is shown on. The rows of a line are listed in the order in which
// they were added, or shown as the range of their values. A row with no job is in the plain table only.
struct Line {
  std::string job;
  bool as_range = false;
};

// `prepare` runs only for a row that is asked for. Rows named "thumbnail/DECODER/..." also count towards the
// geometric mean, each decoder once.
void add_row(const std::string& name, double limit, const Line& line, std::function<Contest()> prepare);

// The most memory that a whole process holds while it runs `program FILE`, against `peer_program FILE`; the
// programs print it in kB. `limit` is ours, in kB.
void add_memory_row(const std::string& name, int64_t limit_kb, const Line& line, const std::string& program,
                    const std::string& peer_program, const std::string& file);

// Takes Google Benchmark's options.
void run_rows(int argc, char** argv);

}  // namespace kpix::bench
