/*
 * Registers each comparison with Google Benchmark, runs both sides in turn, and prints the results
 * first as a plain table while the rows finish and then as a Markdown table for the README. Adding
 * a row notes its README line in file-level state, so rows must be added before the run starts.
 * The measuring functions hand medians and ratios on as named counters, and the reporter reads
 * them back by the same names; a row without the `ours` counter is listed as not measured. A row
 * over its limit is marked in the output and changes nothing else.
 */
#include "bench/report.hpp"

#include <malloc.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

namespace kpix::bench {
namespace {

constexpr double kMeanLimit = 0.67;
// Given to the timed rows as a fixed iteration count, so that Google Benchmark does not choose its
// own.
constexpr int kTurns = 15;
// Each turn of a memory row starts two processes, and what they hold varies by a few pages only.
constexpr int kMemoryTurns = 3;

// The README's lines in the order in which their first rows were added, and the line of each row.
std::vector<Line> lines;
// The values are indices into `lines`, which may therefore grow only at its end.
std::map<std::string, size_t> line_of_row;

// Rows share a line when their job texts are equal. The first such row also settles `as_range`,
// since a later Line with the same text is not stored.
void note_line(const std::string& row, const Line& line) {
  if (line.job.empty()) return;
  const auto known =
      std::find_if(lines.begin(), lines.end(), [&](const Line& l) { return l.job == line.job; });
  // For a new job this is the current size of `lines`, the index that the push_back below then
  // fills.
  line_of_row[row] = static_cast<size_t>(known - lines.begin());
  if (known == lines.end()) lines.push_back(line);
}

// Processor time, which other load on the machine disturbs less than the clock on the wall.
double now_ms() {
  timespec time;
  // This clock adds up all threads of the process, so work moved to another thread still counts.
  // One second and 500000 ns give 1000.5.
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
  return 1e3 * static_cast<double>(time.tv_sec) + 1e-6 * static_cast<double>(time.tv_nsec);
}

// The value below which `share` of the values lie.
double quantile(std::vector<double> values, double share) {
  // Picks the nearest rank and does not interpolate: of 15 values, a share of 0.25 takes index 4
  // (3.5 + 0.5) and 0.5 takes index 7. There must be at least one value, as size() - 1 would wrap
  // round on none.
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(share * static_cast<double>(values.size() - 1) + 0.5)];
}

double median(const std::vector<double>& values) { return quantile(values, 0.5); }

// Averages logarithms, so that ratios of 0.5 and 2 cancel out to 1, where a plain mean would give
// 1.25. The values must be above zero.
double geometric_mean(const std::vector<double>& values) {
  const double logs = std::accumulate(values.begin(), values.end(), 0.0,
                                      [](double sum, double value) { return sum + std::log(value); });
  return std::exp(logs / static_cast<double>(values.size()));
}

// The ratio is that of each turn, so that a change in the load of the machine between turns, which both
// sides of one turn meet alike, does not move it; its middle half shows how much the turns disagree.
void set_counters(benchmark::State& state, const std::vector<double> (&values)[2], double limit) {
  std::vector<double> ratios;
  // The median of these is not the quotient of the two medians. With ours 1, 4, 9 and the peer 2,
  // 4, 3 the ratios are 0.5, 1 and 3, so the median is 1, while the medians 4 and 3 would give
  // 1.33.
  for (size_t i = 0; i < values[0].size(); ++i) ratios.push_back(values[0][i] / values[1][i]);
  // This replaces the whole set of counters, so callers add their own after this call.
  state.counters = {{"ours", median(values[0])},
                    {"peer", median(values[1])},
                    {"ratio", median(ratios)},
                    {"ratio_low", quantile(ratios, 0.25)},
                    {"ratio_high", quantile(ratios, 0.75)},
                    {"limit", limit}};
}

// The two sides take turns, so that both meet the same state of the machine. Each runs twice a turn, and the
// second run counts: it finds the heap and the caches as its own last run left them.
void measure(benchmark::State& state, const Contest& contest, double limit) {
  std::vector<double> times[2];
  for (auto _ : state) {
    for (const int side : {0, 1}) {
      const Job& job = side == 0 ? contest.ours : contest.peer;
      // The untimed first run also proves that the job works. Leaving here skips set_counters, and
      // the missing `ours` counter tells the table that the row was not measured.
      if (!job || !job()) return state.SkipWithError(job ? "the job failed" : contest.remark.c_str());
      const double start = now_ms();
      job();
      times[side].push_back(now_ms() - start);
    }
  }
  set_counters(state, times, limit);
  // When nothing was counted the two counters are left out altogether, which the table finds out
  // with count().
  if (contest.ours_read_kb >= 0) {
    state.counters["ours_read_kb"] = static_cast<double>(contest.ours_read_kb);
    state.counters["peer_read_kb"] = static_cast<double>(contest.peer_read_kb);
  }
  state.SetLabel(contest.remark);
}

// What `program file` prints, as a number; nothing when it fails.
std::optional<double> number_printed_by(const std::string& program, const std::string& file) {
  int ends[2];
  if (pipe(ends) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  // posix_spawn wants pointers to writable characters, so the arguments are copied into strings
  // that live until the child has started.
  std::string arguments[] = {program, file};
  char* argv[] = {arguments[0].data(), arguments[1].data(), nullptr};
  pid_t child = 0;
  const bool spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  // Must come before the reading: while the parent holds a write end, read would never see the end
  // of the child's output and would wait for ever.
  close(ends[1]);
  char text[32] = {};
  // The text may arrive in pieces. At most 31 bytes are taken, so that the last byte stays zero
  // and ends the string for strtod.
  for (size_t length = 0; spawned && length + 1 < sizeof text;) {
    const ssize_t got = read(ends[0], text + length, sizeof text - 1 - length);
    if (got <= 0) break;
    length += static_cast<size_t>(got);
  }
  close(ends[0]);
  int status = 0;
  // Only a child that exited by itself with status 0 counts, so a number printed before a crash is
  // dropped. waitpid also clears the ended child away.
  if (!spawned || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return {};
  }
  return std::strtod(text, nullptr);
}

// Finds a program in the folder of the running one, whatever the working directory is: from
// `/a/b/bench` and `peak` it makes `/a/b/peak`. If the link cannot be read, `self` is empty, rfind
// gives npos, npos + 1 wraps to 0, and the bare name is left.
std::string beside_this_program(const std::string& name) {
  char path[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  const std::string self(path, static_cast<size_t>(std::max<ssize_t>(length, 0)));
  return self.substr(0, self.rfind('/') + 1) + name;
}

// Takes the first line that starts with `key` and holds the separator, and trims blanks and double
// quotes from both ends of the value, so `KEY="A b"` gives `A b`.
std::string first_value_of(const char* file, const std::string& key, char separator) {
  std::ifstream in(file);
  for (std::string text; std::getline(in, text);) {
    if (!text.starts_with(key)) continue;
    const size_t at = text.find(separator);
    if (at == std::string::npos) continue;
    const size_t start = text.find_first_not_of(" \t\"", at + 1);
    const size_t end = text.find_last_not_of(" \t\"");
    // There is no start when only blanks or quotes follow the separator; the value is then empty.
    return start == std::string::npos ? std::string() : text.substr(start, end + 1 - start);
  }
  return "an unknown processor";
}

// The level that this program was compiled for, and the highest that the processor has.
std::string x86_64_levels() {
#if defined(__x86_64__)
#if defined(__AVX2__) && defined(__BMI2__) && defined(__FMA__)
  const char* built = "x86-64-v3";
#elif defined(__SSE4_2__) && defined(__POPCNT__)
  const char* built = "x86-64-v2";
#else
  const char* built = "x86-64";
#endif
  // Asked of the processor at run time, from the highest level down, because a processor with a
  // high level passes the tests for the lower ones too.
  const char* has = __builtin_cpu_supports("x86-64-v4")   ? "x86-64-v4"
                    : __builtin_cpu_supports("x86-64-v3") ? "x86-64-v3"
                    : __builtin_cpu_supports("x86-64-v2") ? "x86-64-v2"
                                                          : "x86-64";
  return std::string(built) + " build, on a processor with " + has;
#else
  return "not an x86-64 build";
#endif
}

std::string core() {
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) != 0 || CPU_COUNT(&cores) != 1)
    return "not pinned to one core";
  // Needs no upper bound, since the check above made sure that exactly one bit is set.
  for (int i = 0;; ++i) {
    if (CPU_ISSET(i, &cores)) return "core " + std::to_string(i);
  }
}

std::string machine() {
  return first_value_of("/proc/cpuinfo", "model name", ':') + " (" + x86_64_levels() + ", " + core() +
         "), g++ " + __VERSION__ + ", " + first_value_of("/etc/os-release", "PRETTY_NAME", '=');
}

std::string printed(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Three figures or so, as a table shows them.
std::string milliseconds(double value) {
  // 12.34 shows as 12.3, 1.234 as 1.23 and 0.0123 as 0.012.
  return printed(value >= 10 ? "%.1f" : value >= 0.1 ? "%.2f" : "%.3f", value);
}

std::string megabytes(double kilobytes) { return printed("%.1f MB", kilobytes / 1e3); }

std::string ratio(double value) { return printed("%.2f", value); }

std::string limit_text(double value) {
  std::string text = printed("%.2f", value);
  // Drops one closing zero at most: 0.50 becomes 0.5 and 2.00 becomes 2.0, while 0.67 stays.
  return text.ends_with('0') ? text.substr(0, text.size() - 1) : text;
}

// One row, read back from its counters and kept for the Markdown table. `ours` and `peer` are in
// milliseconds, or in kB when `in_kilobytes` is set; `limit` is then a size in kB too, and
// otherwise a ratio.
struct Result {
  std::string name;
  bool measured = false;
  bool in_kilobytes = false;
  double ours = 0, peer = 0, ratio = 0, limit = 0;
  double ours_read_kb = -1, peer_read_kb = -1;
};

// Google Benchmark calls ReportContext first, ReportRuns as rows finish, and Finalize at the end.
// What needs the whole set of rows, the mean and the grouping by README line, waits for Finalize.
class Table : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override {
    std::printf("%s; each figure the median of %d turns\n", machine().c_str(), kTurns);
    std::printf("%-46s %9s %9s %6s %11s %6s\n", "", "ours", "peer", "ratio", "middle half", "limit");
    return true;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Stored before the counters are checked, so that a failed row still shows as n/a in the
      // README's table. The function name lacks the iteration suffix of the full name, and so
      // matches the keys of `line_of_row`.
      Result& result = results_.emplace_back(Result{.name = run.run_name.function_name});
      const std::string& name = result.name;
      const auto& counters = run.counters;
      if (!counters.count("ours")) {
        std::printf("%-46s not measured: a job failed, or the two gave different pictures\n", name.c_str());
        continue;
      }
      result.measured = true;
      result.in_kilobytes = counters.count("in_kilobytes") > 0;
      result.ours = counters.at("ours");
      result.peer = counters.at("peer");
      result.ratio = counters.at("ratio");
      result.limit = counters.at("limit");
      if (counters.count("ours_read_kb")) {
        result.ours_read_kb = counters.at("ours_read_kb");
        result.peer_read_kb = counters.at("peer_read_kb");
      }
      const auto shown = [&](double value) {
        return result.in_kilobytes ? megabytes(value) : milliseconds(value) + " ms";
      };
      // A memory row is held to the size of our process alone; its ratio is shown but not judged.
      const bool over = result.in_kilobytes ? result.ours > result.limit : result.ratio > result.limit;
      std::printf("%-46s %9s %9s %6.2f %5.2f-%-5.2f %6s%s %s\n", name.c_str(), shown(result.ours).c_str(),
                  shown(result.peer).c_str(), result.ratio, counters.at("ratio_low").value,
                  counters.at("ratio_high").value,
                  (result.in_kilobytes ? megabytes(result.limit) : limit_text(result.limit)).c_str(),
                  over ? " OVER" : "", run.report_label.c_str());
      // Lets each row be seen as soon as it is done, even when the output goes to a pipe or a
      // file.
      std::fflush(stdout);
      if (name.starts_with("thumbnail/")) {
        // Cuts off the clip, so `thumbnail/vp8/a.webm` and `thumbnail/vp8/b.webm` both go under
        // `thumbnail/vp8`.
        mean_ratios_[name.substr(0, name.rfind('/'))].push_back(result.ratio);
      }
    }
  }

  void Finalize() override {
    const std::optional<double> mean = geometric_mean_of_decoders();
    if (mean) {
      // The 66 columns are those of the name and both times with their gaps, 46 + 1 + 9 + 1 + 9,
      // so the mean lands under the ratios.
      std::printf("%-66s %6.2f %11s %6s%s\n", mean_line().c_str(), *mean, "", limit_text(kMeanLimit).c_str(),
                  *mean > kMeanLimit ? " OVER" : "");
    }
    print_markdown(mean);
  }

 private:
  // Takes a mean for each decoder first, so that one with many clips weighs no more than another.
  // With ratios 0.5 and 0.5 for one and 1 for a second, the result is 0.71; all three together
  // would give 0.63. Empty when no thumbnail row was measured.
  std::optional<double> geometric_mean_of_decoders() const {
    std::vector<double> means;
    for (const auto& [decoder, ratios] : mean_ratios_) means.push_back(geometric_mean(ratios));
    if (means.empty()) return {};
    return geometric_mean(means);
  }

  std::string mean_line() const {
    return "geometric mean over the " + std::to_string(mean_ratios_.size()) + " decoders";
  }

  // The rows shown on each line, in the order in which they ran.
  std::vector<std::vector<const Result*>> rows_by_line() const {
    // The pointers lead into `results_`, so this may be used only once no more rows are added to
    // it.
    std::vector<std::vector<const Result*>> rows(lines.size());
    for (const Result& result : results_) {
      if (const auto line = line_of_row.find(result.name); line != line_of_row.end()) {
        rows[line->second].push_back(&result);
      }
    }
    return rows;
  }

  // `value` picks the field and `show` formats it, so one function fills three columns. Values
  // 0.4, 0.6 and 0.5 give "0.40, 0.60, 0.50" as a list and "0.40 to 0.60" as a range. A range
  // passes over rows that were not measured, and with fewer than two values the list is shown
  // instead.
  static std::string cell(const Line& line, const std::vector<const Result*>& rows,
                          std::string (*show)(double), double Result::*value) {
    std::vector<double> values;
    std::string list;
    for (const Result* row : rows) {
      if (row->measured) values.push_back(row->*value);
      list += (list.empty() ? "" : ", ") + (row->measured ? show(row->*value) : std::string("n/a"));
    }
    if (!line.as_range || values.size() < 2) return list;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return show(*low) + " to " + show(*high);
  }

  void print_markdown(std::optional<double> mean) const {
    const auto rows = rows_by_line();
    // Starts one past the last index, which no line matches when no thumbnail row ran. Otherwise
    // the mean is printed right below the last line that has one.
    size_t last_with_thumbnails = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
      for (const Result* row : rows[i]) {
        if (row->name.starts_with("thumbnail/")) last_with_thumbnails = i;
      }
    }
    std::printf("\nFor the README, measured on %s:\n\n", machine().c_str());
    std::printf("| job | libkpix, ms | peer, ms | ratio | must reach |\n|---|---:|---:|---:|---:|\n");
    for (size_t i = 0; i < lines.size(); ++i) {
      // A line has no rows when the options filtered them all out.
      if (rows[i].empty()) continue;
      // The first row speaks for the whole line, so rows that share a line need the same unit and
      // the same limit.
      const bool in_kilobytes = rows[i].front()->in_kilobytes;
      const auto show = in_kilobytes ? megabytes : milliseconds;
      const double limit = rows[i].front()->limit;
      std::printf("| %s | %s | %s | %s | %s |\n", lines[i].job.c_str(),
                  cell(lines[i], rows[i], show, &Result::ours).c_str(),
                  cell(lines[i], rows[i], show, &Result::peer).c_str(),
                  cell(lines[i], rows[i], ratio, &Result::ratio).c_str(),
                  (in_kilobytes ? megabytes(limit) : limit_text(limit)).c_str());
      if (i == last_with_thumbnails && mean) {
        std::printf("| %s | | | %s | %s |\n", mean_line().c_str(), ratio(*mean).c_str(),
                    limit_text(kMeanLimit).c_str());
      }
    }
    print_reads();
  }

  // "a, b and c".
  static std::string listed(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
      text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    }
    return text;
  }

  void print_reads() const {
    std::vector<std::string> ours, peer;
    for (const Result& result : results_) {
      // The names given to add_row decide this: only rows under `two_hours/` that counted their
      // reads are listed.
      if (!result.measured || result.ours_read_kb < 0 || !result.name.starts_with("two_hours/")) continue;
      ours.push_back(printed("%.0f", result.ours_read_kb));
      peer.push_back(printed("%.0f", result.peer_read_kb));
    }
    if (!ours.empty()) {
      std::printf("\nFor the two-hour files libkpix reads %s kB, the peer %s kB.\n", listed(ours).c_str(),
                  listed(peer).c_str());
    }
  }

  std::vector<Result> results_;
  std::map<std::string, std::vector<double>> mean_ratios_;
};

}  // namespace

void add_row(const std::string& name, double limit, const Line& line, std::function<Contest()> prepare) {
  note_line(name, line);
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
    // The lambda holds copies of the arguments, as it runs long after add_row has returned.
    // `prepare` is called here, ahead of the loop, so its work is in no timing.
    measure(state, prepare(), limit);
  })->Iterations(kTurns);
}

void add_memory_row(const std::string& name, int64_t limit_kb, const Line& line, const std::string& program,
                    const std::string& peer_program, const std::string& file) {
  note_line(name, line);
  // Looked up once, when the row is added, and copied into the lambda.
  const std::string programs[] = {beside_this_program(program), beside_this_program(peer_program)};
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
    std::vector<double> kilobytes[2];
    for (auto _ : state) {
      for (const int side : {0, 1}) {
        const auto held = number_printed_by(programs[side], file);
        if (!held) return state.SkipWithError("the program failed");
        kilobytes[side].push_back(*held);
      }
    }
    // Here the limit is a size in kB, and the counter set below tells the table to read it so.
    set_counters(state, kilobytes, static_cast<double>(limit_kb));
    state.counters["in_kilobytes"] = 1;
    state.SetLabel("whole process");
  })->Iterations(kMemoryTurns);
}

void run_rows(int argc, char** argv) {
  // The heap keeps what is freed, as in a service that makes many thumbnails. Otherwise the peer, which asks
  // for more memory, spends most of its time in page faults on the large clips.
  mallopt(M_MMAP_MAX, 0);
  // -1 turns off giving the top of the heap back to the system, and the zero above makes large
  // blocks come from the heap too. Both have to be set before the jobs allocate.
  mallopt(M_TRIM_THRESHOLD, -1);
  benchmark::Initialize(&argc, argv);
  Table table;
  benchmark::RunSpecifiedBenchmarks(&table);
}

}  // namespace kpix::bench
