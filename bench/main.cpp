// brenthusk-bench: runs the release tool over scenario directories it builds itself and prints
// what a run costs: median wall time, how much the directory's size matters, system calls
// per record and peak memory. It measures and reports; it never fails on a figure.
//
//   brenthusk-bench [--runs N] [--keep] [TOOL_DIRECTORY]
//
// TOOL_DIRECTORY holds brenthusk and brenthusk-cmd (default: the benchmark's own directory).
// The scenarios are built in TOOL_DIRECTORY/bench-scenarios, on the same disk as the build,
// and removed at the end unless --keep is given.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_runs.h"
#include "scenarios.h"
#include "syscall_count.h"

namespace brenthusk::bench {

namespace {

constexpr int record_counts[] = {1, 50, 500};
constexpr int extra_file_counts[] = {0, 50000};
constexpr Spelling spellings[] = {Spelling::upper, Spelling::lower, Spelling::missing};
// Lists for the intake figures: long names make the list large while the record count, and
// with it the writing, stays within the tool's limits.
constexpr int intake_record_counts[] = {100, 250, 500};
constexpr int intake_name_length = 30000;

struct Options {
  std::string tool_directory;
  int runs = 7;
  bool keep = false;
};

struct Scenario {
  int records = 0;
  int extra_files = 0;
  Spelling spelling = Spelling::upper;
};

struct Measurement {
  Scenario scenario;
  double median_ms = 0;
  long peak_kib = 0;
  std::optional<SyscallCount> calls;
  bool failed = false;
};

std::string own_directory() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : self.parent_path().string();
}

Options options_of(int argc, char** argv) {
  Options options;
  options.tool_directory = own_directory();
  for (int index = 1; index < argc; ++index) {
    const std::string word = argv[index];
    if (word == "--runs" && index + 1 < argc) {
      options.runs = std::max(1, std::atoi(argv[++index]));
    } else if (word == "--keep") {
      options.keep = true;
    } else {
      options.tool_directory = word;
    }
  }
  return options;
}

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The tool, run a few times over one prepared directory.
class Runner {
 public:
  Runner(const Options& options, const std::string& work)
      : tool_(options.tool_directory + "/brenthusk"),
        runs_(options.runs),
        output_file_(work + "/tool-output"),
        strace_file_(work + "/strace-summary"),
        strace_(find_strace()) {}

  bool can_count_calls() const { return strace_.has_value(); }

  Measurement measure(const std::string& directory, const Scenario& scenario,
                      const std::string& list) {
    Measurement measurement;
    measurement.scenario = scenario;
    // An untimed first run settles the directory: the report and any created file exist.
    once(directory, scenario.spelling, list, measurement);
    std::vector<double> times;
    for (int run = 0; run < runs_; ++run) {
      const ChildRun timed = once(directory, scenario.spelling, list, measurement);
      times.push_back(timed.wall_ms);
      measurement.peak_kib = std::max(measurement.peak_kib, timed.peak_kib);
    }
    measurement.median_ms = median_of(times);
    if (strace_) {
      prepare_run(directory, scenario.spelling, list);
      run_child(directory, {*strace_, "-c", "-f", "-o", strace_file_, tool_}, output_file_);
      std::string summary;
      if (std::FILE* file = std::fopen(strace_file_.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
          summary.append(buffer, got);
        }
        std::fclose(file);
      }
      measurement.calls = parse_strace_summary(summary);
    }
    return measurement;
  }

 private:
  ChildRun once(const std::string& directory, Spelling spelling, const std::string& list,
                Measurement& measurement) {
    prepare_run(directory, spelling, list);
    const ChildRun run = run_child(directory, {tool_}, output_file_);
    const bool list_gone = !std::filesystem::exists(directory + "/VOXLIST.LST");
    if ((run.exit_status != 0 || !list_gone) && !measurement.failed) {
      measurement.failed = true;
      std::printf("  ! the run in %s did not end normally (status %d): %s\n", directory.c_str(),
                  run.exit_status, run.output.c_str());
    }
    return run;
  }

  std::string tool_;
  int runs_;
  std::string output_file_;
  std::string strace_file_;
  std::optional<std::string> strace_;
};

void print_row(const Measurement& m) {
  std::printf("%8d %7d  %-8s %10.2f %9ld", m.scenario.records, m.scenario.extra_files,
              spelling_name(m.scenario.spelling), m.median_ms, m.peak_kib);
  if (m.calls) {
    std::printf(" %9ld %11.1f", m.calls->total,
                static_cast<double>(m.calls->total) / m.scenario.records);
  }
  std::printf("%s\n", m.failed ? "  (failed)" : "");
  std::fflush(stdout);
}

const Measurement* find(const std::vector<Measurement>& all, int records, int extra_files,
                        Spelling spelling) {
  for (const Measurement& m : all) {
    if (m.scenario.records == records && m.scenario.extra_files == extra_files &&
        m.scenario.spelling == spelling) {
      return &m;
    }
  }
  return nullptr;
}

void print_directory_ratios(const std::vector<Measurement>& all) {
  const int records = record_counts[std::size(record_counts) - 1];
  const int extra = extra_file_counts[std::size(extra_file_counts) - 1];
  std::printf("\n%d files / empty directory, %d records:", extra, records);
  for (const Spelling spelling : spellings) {
    const Measurement* crowded = find(all, records, extra, spelling);
    const Measurement* empty = find(all, records, 0, spelling);
    if (crowded && empty) {
      std::printf("  %s %.2fx", spelling_name(spelling), crowded->median_ms / empty->median_ms);
    }
  }
  std::printf("\n");
}

// What each record beyond the first adds, by call name: the run's fixed costs (start-up, the
// interpreter, creating files) cancel out between the largest and the smallest list.
void print_calls_per_record(const std::vector<Measurement>& all, bool can_count) {
  if (!can_count) {
    std::printf("\nsystem calls: strace not available\n");
    return;
  }
  const int most = record_counts[std::size(record_counts) - 1];
  const int fewest = record_counts[0];
  std::printf("\nsystem calls per further record (%d against %d records, empty directory):\n", most,
              fewest);
  for (const Spelling spelling : spellings) {
    const Measurement* large = find(all, most, 0, spelling);
    const Measurement* small = find(all, fewest, 0, spelling);
    if (!large || !small || !large->calls || !small->calls) {
      std::printf("  %-8s strace could not trace here\n", spelling_name(spelling));
      continue;
    }
    const double span = most - fewest;
    std::printf("  %-8s %5.2f:", spelling_name(spelling),
                static_cast<double>(large->calls->total - small->calls->total) / span);
    for (const auto& [name, calls] : large->calls->by_name) {
      const auto fewer = small->calls->by_name.find(name);
      const long base = fewer == small->calls->by_name.end() ? 0 : fewer->second;
      const double per_record = static_cast<double>(calls - base) / span;
      if (per_record >= 0.01) std::printf(" %s %.2f", name.c_str(), per_record);
    }
    std::printf("\n");
  }
}

void print_intake(Runner& runner, const std::string& work) {
  const std::string directory = work + "/intake";
  build_directory(directory, 0, Spelling::upper);
  std::printf("\nintake: lists of %d-character names (median ms, ms per MiB of list)\n",
              intake_name_length);
  for (const int records : intake_record_counts) {
    const std::string list = list_text(records, intake_name_length);
    const Measurement m = runner.measure(directory, {records, 0, Spelling::upper}, list);
    const double mebibytes = static_cast<double>(list.size()) / (1024.0 * 1024.0);
    std::printf("  %4d records, %6.2f MiB: %8.2f ms  %6.2f ms/MiB  peak %ld KiB%s\n", records,
                mebibytes, m.median_ms, m.median_ms / mebibytes, m.peak_kib,
                m.failed ? "  (failed)" : "");
    std::fflush(stdout);
  }
}

int run_benchmark(const Options& options) {
  const std::string tool = options.tool_directory + "/brenthusk";
  if (::access(tool.c_str(), X_OK) != 0 ||
      ::access((options.tool_directory + "/brenthusk-cmd").c_str(), X_OK) != 0) {
    std::fprintf(stderr, "brenthusk-bench: no brenthusk and brenthusk-cmd in %s\n",
                 options.tool_directory.c_str());
    return 2;
  }
  const std::string work = options.tool_directory + "/bench-scenarios";
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work);
  Runner runner(options, work);

  std::printf("brenthusk benchmark: %s, median of %d runs after one untimed run\n", tool.c_str(),
              options.runs);
  std::printf("%8s %7s  %-8s %10s %9s %9s %11s\n", "records", "files", "spelling", "median ms",
              "peak KiB", "syscalls", "per record");
  std::vector<Measurement> all;
  for (const int extra_files : extra_file_counts) {
    for (const Spelling spelling : spellings) {
      const std::string directory =
          work + "/" + spelling_name(spelling) + "-" + std::to_string(extra_files);
      build_directory(directory, extra_files, spelling);
      for (const int records : record_counts) {
        all.push_back(
            runner.measure(directory, {records, extra_files, spelling}, list_text(records)));
        print_row(all.back());
      }
      std::filesystem::remove_all(directory);
    }
  }
  std::printf(
      "(files: unrelated files beside the tool's own; peak: the tool or its interpreter,"
      " whichever is larger)\n");
  print_directory_ratios(all);
  print_calls_per_record(all, runner.can_count_calls());
  print_intake(runner, work);
  if (!options.keep) std::filesystem::remove_all(work);
  return 0;
}

}  // namespace

}  // namespace brenthusk::bench

int main(int argc, char** argv) {
  try {
    return brenthusk::bench::run_benchmark(brenthusk::bench::options_of(argc, argv));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "brenthusk-bench: %s\n", error.what());
    return 2;
  }
}
