#include "bench/report.hpp"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <numeric>
#include <vector>

#include <benchmark/benchmark.h>

namespace kpix::bench {
namespace {

constexpr double kMeanLimit = 0.67;

// Processor time, which other load on the machine disturbs less than the clock on the wall.
double now_ms() {
  timespec time;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
  return 1e3 * static_cast<double>(time.tv_sec) + 1e-6 * static_cast<double>(time.tv_nsec);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double geometric_mean(const std::vector<double>& values) {
  const double logs = std::accumulate(values.begin(), values.end(), 0.0,
                                      [](double sum, double value) { return sum + std::log(value); });
  return std::exp(logs / static_cast<double>(values.size()));
}

// The two sides take turns, so that both meet the same state of the machine. Each runs twice a turn, and the
// second run counts: it finds the heap and the caches as its own last run left them.
void measure(benchmark::State& state, const Contest& contest, double limit) {
  std::vector<double> times[2];
  for (auto _ : state) {
    for (const int side : {0, 1}) {
      const Job& job = side == 0 ? contest.ours : contest.peer;
      if (!job || !job()) return state.SkipWithError(job ? "the job failed" : contest.remark.c_str());
      const double start = now_ms();
      job();
      times[side].push_back(now_ms() - start);
    }
  }
  state.counters = {{"ours", median(times[0])}, {"peer", median(times[1])}, {"limit", limit}};
  state.SetLabel(contest.remark);
}

class Table : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override {
    std::printf("%-46s %9s %9s %6s %6s\n", "", "ours, ms", "peer, ms", "ratio", "limit");
    return true;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string& name = run.run_name.function_name;
      if (!run.counters.count("ours")) {
        std::printf("%-46s not measured: a job failed, or the two gave different pictures\n", name.c_str());
        continue;
      }
      const double ours = run.counters.at("ours"), peer = run.counters.at("peer");
      std::printf("%-46s %9.3f %9.3f", name.c_str(), ours, peer);
      print_ratio(ours / peer, run.counters.at("limit"), run.report_label);
      if (name.starts_with("thumbnail/")) ratios_[name.substr(0, name.rfind('/'))].push_back(ours / peer);
    }
  }

  void Finalize() override {
    std::vector<double> means;
    for (const auto& [decoder, ratios] : ratios_) means.push_back(geometric_mean(ratios));
    if (means.empty()) return;
    std::printf("%-66s", ("geometric mean over " + std::to_string(means.size()) + " decoders").c_str());
    print_ratio(geometric_mean(means), kMeanLimit, "");
  }

 private:
  static void print_ratio(double ratio, double limit, const std::string& remark) {
    std::printf(" %6.2f %6.2f%s %s\n", ratio, limit, ratio > limit ? " OVER" : "", remark.c_str());
    std::fflush(stdout);
  }

  std::map<std::string, std::vector<double>> ratios_;
};

}  // namespace

void add_row(const std::string& name, double limit, std::function<Contest()> prepare) {
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
    measure(state, prepare(), limit);
  })->Iterations(15);
}

void run_rows(int argc, char** argv) {
  // The heap keeps what is freed, as in a service that makes many thumbnails. Otherwise the peer, which asks
  // for more memory, spends most of its time in page faults on the large clips.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);
  benchmark::Initialize(&argc, argv);
  Table table;
  benchmark::RunSpecifiedBenchmarks(&table);
}

}  // namespace kpix::bench
