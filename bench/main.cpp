// brenthusk-bench: runs the release tool over scenario directories it builds itself, side by
// side with brenthusk-floor, a baseline that does the same job with the fewest system calls,
// and prints what a run costs: median wall time against the floor's, how much the
// directory's size matters, system calls per record, peak memory and intake speed, each
// beside its target. It measures and reports; it never fails on a figure.
//
//   brenthusk-bench [--runs N] [--keep] [TOOL_DIRECTORY]
//
// TOOL_DIRECTORY holds brenthusk and brenthusk-cmd (default: the benchmark's own directory,
// which also holds the floor programs). The scenarios are built in
// TOOL_DIRECTORY/bench-scenarios, on the same disk as the build, and removed at the end
// unless --keep is given.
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
// Lists for the linearity figures: long names make the list large while the record count,
// and with it the writing, stays within the tool's limits.
constexpr int intake_record_counts[] = {100, 250, 500};
constexpr int intake_name_length = 30000;
constexpr std::size_t dropped_list_bytes = 100u << 20;

// The targets the figures are read against.
constexpr double most_floor_ratio = 1.15;
constexpr double most_cpu_ratio = 1.3;
constexpr double most_one_record_ratio = 1.3;
constexpr double most_directory_ratio = 1.2;
constexpr double most_calls_above_floor = 0.2;
constexpr long most_peak_kib = 4096;
constexpr double least_intake_mb_per_s = 200;
constexpr double most_preview_ratio = 1.3;
constexpr double most_undo_ratio = 1.3;
constexpr double most_show_ratio = 1.3;
constexpr int shown_tiles = 5000;
constexpr double most_undo_preview_ratio = 1.3;
// --history of a journal near its bound reads the entries' beginnings alone.
constexpr double most_history_ms = 50;
constexpr int history_runs = 40;
constexpr std::size_t history_list_bytes = 256u << 10;

struct Options {
  std::string tool_directory;
  int runs = 21;
  bool keep = false;
};

struct Scenario {
  int records = 0;
  int extra_files = 0;
  Spelling spelling = Spelling::upper;
};

// What one program's runs over one scenario cost.
struct Figures {
  double median_ms = 0;
  double median_cpu_ms = 0;       // of the timed runs
  std::vector<double> cpu_times;  // each run's, the untimed one too
  long peak_kib = 0;
  std::optional<SyscallCount> calls;
  bool failed = false;
};

struct Measurement {
  Scenario scenario;
  Figures tool;
  Figures floor;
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

// The tool and the floor, run a few times each over one prepared directory.
class Runner {
 public:
  Runner(const Options& options, const std::string& work)
      : tool_(options.tool_directory + "/brenthusk"),
        floor_(own_directory() + "/brenthusk-floor"),
        floor_deleter_(own_directory() + "/brenthusk-floor-delete"),
        runs_(options.runs),
        output_file_(work + "/program-output"),
        strace_file_(work + "/strace-summary"),
        strace_(find_strace()) {}

  bool can_count_calls() const { return strace_.has_value(); }

  // Tool and floor take turns, so that a change in the machine's load falls on both alike.
  Measurement measure(const std::string& directory, const Scenario& scenario,
                      const std::string& list) {
    Measurement measurement;
    measurement.scenario = scenario;
    const std::vector<std::string> tool = {tool_};
    const std::vector<std::string> floor = floor_command(scenario.spelling);
    // An untimed first run of each settles the directory: the report and any created file
    // exist, and the programs are in the page cache.
    once(directory, scenario.spelling, list, tool, measurement.tool);
    once(directory, scenario.spelling, list, floor, measurement.floor);
    std::vector<double> tool_times;
    std::vector<double> floor_times;
    for (int run = 0; run < runs_; ++run) {
      tool_times.push_back(once(directory, scenario.spelling, list, tool, measurement.tool));
      floor_times.push_back(once(directory, scenario.spelling, list, floor, measurement.floor));
    }
    measurement.tool.median_ms = median_of(tool_times);
    measurement.floor.median_ms = median_of(floor_times);
    // The untimed first run of each stays out of the CPU time too.
    for (Figures* figures : {&measurement.tool, &measurement.floor}) {
      figures->cpu_times.erase(figures->cpu_times.begin());
      figures->median_cpu_ms = median_of(figures->cpu_times);
    }
    measurement.tool.calls = count_calls(directory, scenario.spelling, list, tool);
    measurement.floor.calls = count_calls(directory, scenario.spelling, list, floor);
    return measurement;
  }

  // The tool alone, for lists the floor does not read.
  Figures measure_tool(const std::string& directory, const std::string& list, int runs) {
    Figures figures;
    const std::vector<std::string> tool = {tool_};
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
      times.push_back(once(directory, Spelling::upper, list, tool, figures));
    }
    figures.median_ms = median_of(times);
    return figures;
  }

  // One use of the tool that must end with `status`, the list written afresh first unless
  // the use puts it back itself.
  struct Use {
    std::string list;
    std::vector<std::string> command;
    int status = 0;
    bool fresh_list = true;
  };

  // One use, untimed.
  void use_once(const std::string& directory, const Use& use) {
    Figures ignored;
    used(directory, use, ignored);
  }

  // Two such uses, taking turns, after an untimed one each; `runs` timed ones each, or as
  // many as the benchmark's runs.
  std::pair<Figures, Figures> measure_pair(const std::string& directory, const Use& first,
                                           const Use& second, int runs = 0) {
    std::pair<Figures, Figures> figures;
    std::vector<double> first_times;
    std::vector<double> second_times;
    const int timed = runs > 0 ? runs : runs_;
    for (int run = 0; run <= timed; ++run) {
      const double first_ms = used(directory, first, figures.first);
      const double second_ms = used(directory, second, figures.second);
      if (run == 0) continue;  // the programs and the files into the page cache
      first_times.push_back(first_ms);
      second_times.push_back(second_ms);
    }
    figures.first.median_ms = median_of(first_times);
    figures.second.median_ms = median_of(second_times);
    return figures;
  }

  // The same, with an untimed use before each turn that makes what both act on.
  std::pair<Figures, Figures> measure_pair_after(const std::string& directory, const Use& before,
                                                 const Use& first, const Use& second) {
    std::pair<Figures, Figures> figures;
    Figures ignored;
    std::vector<double> first_times;
    std::vector<double> second_times;
    for (int run = 0; run <= runs_; ++run) {
      used(directory, before, ignored);
      const double first_ms = used(directory, first, figures.first);
      const double second_ms = used(directory, second, figures.second);
      if (run == 0) continue;
      first_times.push_back(first_ms);
      second_times.push_back(second_ms);
    }
    figures.first.median_ms = median_of(first_times);
    figures.second.median_ms = median_of(second_times);
    return figures;
  }

  // One use alone, after an untimed one.
  Figures measure_use(const std::string& directory, const Use& use) {
    Figures figures;
    std::vector<double> times;
    for (int run = 0; run <= runs_; ++run) {
      const double ms = used(directory, use, figures);
      if (run > 0) times.push_back(ms);
    }
    figures.median_ms = median_of(times);
    return figures;
  }

 private:
  std::vector<std::string> floor_command(Spelling spelling) const {
    return {floor_, spelling_name(spelling), floor_deleter_};
  }

  // One run; gives its wall time and keeps its peak memory and any failure in `figures`.
  double once(const std::string& directory, Spelling spelling, const std::string& list,
              const std::vector<std::string>& command, Figures& figures) {
    prepare_run(directory, spelling, list);
    const ChildRun run = run_child(directory, command, output_file_);
    const bool list_gone = !std::filesystem::exists(directory + "/VOXLIST.LST");
    if ((run.exit_status != 0 || !list_gone) && !figures.failed) {
      figures.failed = true;
      std::printf("  ! %s in %s did not end normally (status %d): %s\n", command[0].c_str(),
                  directory.c_str(), run.exit_status, run.output.c_str());
    }
    figures.peak_kib = std::max(figures.peak_kib, run.peak_kib);
    figures.cpu_times.push_back(run.cpu_ms);
    return run.wall_ms;
  }

  double used(const std::string& directory, const Use& use, Figures& figures) {
    if (use.fresh_list) prepare_run(directory, Spelling::upper, use.list);
    const ChildRun run = run_child(directory, use.command, output_file_);
    if (run.exit_status != use.status && !figures.failed) {
      figures.failed = true;
      std::printf("  ! %s ended with status %d, not %d: %s\n", use.command.back().c_str(),
                  run.exit_status, use.status, run.output.c_str());
    }
    figures.peak_kib = std::max(figures.peak_kib, run.peak_kib);
    return run.wall_ms;
  }

  std::optional<SyscallCount> count_calls(const std::string& directory, Spelling spelling,
                                          const std::string& list,
                                          const std::vector<std::string>& command) {
    if (!strace_) return std::nullopt;
    prepare_run(directory, spelling, list);
    std::vector<std::string> traced = {*strace_, "-c", "-f", "-o", strace_file_};
    traced.insert(traced.end(), command.begin(), command.end());
    run_child(directory, traced, output_file_);
    std::string summary;
    if (std::FILE* file = std::fopen(strace_file_.c_str(), "rb")) {
      char buffer[4096];
      for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        summary.append(buffer, got);
      }
      std::fclose(file);
    }
    return parse_strace_summary(summary);
  }

  std::string tool_;
  std::string floor_;
  std::string floor_deleter_;
  int runs_;
  std::string output_file_;
  std::string strace_file_;
  std::optional<std::string> strace_;
};

std::string calls_text(const Figures& figures) {
  return figures.calls ? std::to_string(figures.calls->total) : std::string("-");
}

void print_row(const Measurement& m) {
  std::printf("%7d %6d  %-8s %8.2f %8.2f %6.2f %8ld %8ld %7s %7s%s\n", m.scenario.records,
              m.scenario.extra_files, spelling_name(m.scenario.spelling), m.tool.median_ms,
              m.floor.median_ms, m.tool.median_ms / m.floor.median_ms, m.tool.peak_kib,
              m.floor.peak_kib, calls_text(m.tool).c_str(), calls_text(m.floor).c_str(),
              m.tool.failed || m.floor.failed ? "  (failed)" : "");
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

void print_target(const std::string& what, const std::string& figure, const std::string& target,
                  std::optional<bool> holds) {
  std::printf("  %-58s %12s  %-9s %s\n", what.c_str(), figure.c_str(), target.c_str(),
              !holds   ? "-"
              : *holds ? "holds"
                       : "MISSED");
}

std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

constexpr int most_records = record_counts[std::size(record_counts) - 1];
constexpr int fewest_records = record_counts[0];
constexpr int most_extra_files = extra_file_counts[std::size(extra_file_counts) - 1];

void print_floor_ratios(const std::vector<Measurement>& all) {
  for (const Spelling spelling : {Spelling::upper, Spelling::lower}) {
    for (const int extra : extra_file_counts) {
      const Measurement* m = find(all, most_records, extra, spelling);
      if (!m) continue;
      const double ratio = m->tool.median_ms / m->floor.median_ms;
      print_target(formatted("tool / floor, %.0f records, ", most_records) +
                       spelling_name(spelling) + " case, " + std::to_string(extra) + " files",
                   formatted("%.2fx", ratio), formatted("<= %.2fx", most_floor_ratio),
                   ratio <= most_floor_ratio);
      const double cpu_ratio = m->tool.median_cpu_ms / m->floor.median_cpu_ms;
      print_target(formatted("  CPU time, tool %.2f ms / floor ", m->tool.median_cpu_ms) +
                       formatted("%.2f ms", m->floor.median_cpu_ms),
                   formatted("%.2fx", cpu_ratio), formatted("<= %.1fx", most_cpu_ratio),
                   cpu_ratio <= most_cpu_ratio);
    }
  }
}

void print_directory_ratios(const std::vector<Measurement>& all) {
  for (const Spelling spelling : spellings) {
    const Measurement* crowded = find(all, most_records, most_extra_files, spelling);
    const Measurement* empty = find(all, most_records, 0, spelling);
    if (!crowded || !empty) continue;
    const double ratio = crowded->tool.median_ms / empty->tool.median_ms;
    // Proving that no case variant of a missing file exists takes the one listing per run.
    const bool accepted_cost = spelling == Spelling::missing;
    print_target(
        std::to_string(most_extra_files) + " files / none, " + spelling_name(spelling) +
            (accepted_cost ? " (one listing per run)" : " case"),
        formatted("%.2fx", ratio),
        accepted_cost ? std::string("accepted") : formatted("<= %.1fx", most_directory_ratio),
        accepted_cost ? std::nullopt : std::optional<bool>(ratio <= most_directory_ratio));
  }
}

// The lists whose difference gives the calls per record: both reach every art file, so the
// run's fixed costs (start-up, the interpreter) and each art file's own (its first open, its
// creation, its flush) cancel out.
constexpr int fewer_records = record_counts[1];
static_assert(fewer_records >= art_files_reached);

double calls_per_record(const Figures& large, const Figures& small) {
  return static_cast<double>(large.calls->total - small.calls->total) /
         (most_records - fewer_records);
}

void print_calls_per_record(const std::vector<Measurement>& all, bool can_count) {
  if (!can_count) {
    print_target("system calls per record", "no strace", "", std::nullopt);
    return;
  }
  for (const Spelling spelling : spellings) {
    const Measurement* large = find(all, most_records, 0, spelling);
    const Measurement* small = find(all, fewer_records, 0, spelling);
    if (!large || !small || !large->tool.calls || !small->tool.calls || !large->floor.calls ||
        !small->floor.calls) {
      print_target(std::string("system calls per record, ") + spelling_name(spelling), "not traced",
                   "", std::nullopt);
      continue;
    }
    const double tool = calls_per_record(large->tool, small->tool);
    const double floor = calls_per_record(large->floor, small->floor);
    print_target(std::string("system calls per record, ") + spelling_name(spelling) +
                     formatted(": tool %.2f, floor ", tool) + formatted("%.2f", floor),
                 formatted("%+.2f", tool - floor), formatted("<= +%.1f", most_calls_above_floor),
                 tool - floor <= most_calls_above_floor + 1e-9);
  }
}

// The tool's calls per record by name, to see where any excess lies.
void print_call_breakdown(const std::vector<Measurement>& all) {
  std::printf(
      "\nthe tool's system calls per record, by name (%d against %d records, empty directory):\n",
      most_records, fewer_records);
  for (const Spelling spelling : spellings) {
    const Measurement* large = find(all, most_records, 0, spelling);
    const Measurement* small = find(all, fewer_records, 0, spelling);
    if (!large || !small || !large->tool.calls || !small->tool.calls) continue;
    std::printf("  %-8s", spelling_name(spelling));
    for (const auto& [name, calls] : large->tool.calls->by_name) {
      const auto fewer = small->tool.calls->by_name.find(name);
      const long base = fewer == small->tool.calls->by_name.end() ? 0 : fewer->second;
      const double per_record = static_cast<double>(calls - base) / (most_records - fewer_records);
      if (per_record >= 0.01) std::printf(" %s %.2f", name.c_str(), per_record);
    }
    std::printf("\n");
  }
}

void print_fixed_cost(const std::vector<Measurement>& all) {
  for (const Spelling spelling : {Spelling::upper, Spelling::lower}) {
    const Measurement* m = find(all, fewest_records, 0, spelling);
    if (!m) continue;
    const double ratio = m->tool.median_ms / m->floor.median_ms;
    print_target(std::string("one-record run, ") + spelling_name(spelling) +
                     formatted(" case: tool %.2f ms, floor ", m->tool.median_ms) +
                     formatted("%.2f ms", m->floor.median_ms),
                 formatted("%.2fx", ratio), formatted("<= %.1fx", most_one_record_ratio),
                 ratio <= most_one_record_ratio);
  }
}

void print_peak(const std::vector<Measurement>& all, const Figures& dropped) {
  long peak = dropped.peak_kib;
  for (const Measurement& m : all) peak = std::max(peak, m.tool.peak_kib);
  print_target("peak memory, largest of every scenario and the dropped-bytes list",
               formatted("%.2f MiB", static_cast<double>(peak) / 1024),
               formatted("< %.0f MiB", most_peak_kib / 1024.0), peak < most_peak_kib);
}

// The list of mostly dropped bytes, read by a preview (intake and the looks at the files, no
// write) and applied by a run, which also keeps the whole list in its undo journal.
struct DroppedFigures {
  Figures intake;
  Figures run;
};

DroppedFigures measure_dropped_intake(Runner& runner, const Options& options,
                                      const std::string& work) {
  const std::string directory = work + "/dropped";
  build_directory(directory, 0, Spelling::upper);
  const std::string list = dropped_bytes_list(dropped_list_bytes);
  const std::string tool = options.tool_directory + "/brenthusk";
  const auto [preview, run] = runner.measure_pair(directory, {list, {tool, "--preview"}, 0},
                                                  {list, {tool}, 0}, std::max(3, options.runs / 3));
  std::filesystem::remove_all(directory);
  return {preview, run};
}

double mb_per_s(const Figures& figures) {
  return static_cast<double>(dropped_list_bytes) / 1e6 / (figures.median_ms / 1e3);
}

void print_intake_target(const DroppedFigures& dropped) {
  const double rate = mb_per_s(dropped.intake);
  print_target(formatted("intake, %.0f MB list of mostly dropped bytes",
                         static_cast<double>(dropped_list_bytes) / 1e6) +
                   formatted(" (%.0f ms)", dropped.intake.median_ms),
               formatted("%.0f MB/s", rate), formatted(">= %.0f MB/s", least_intake_mb_per_s),
               !dropped.intake.failed && rate >= least_intake_mb_per_s);
  // Keeping so large a list in the journal is the accepted cost of its way back.
  print_target(
      formatted("  the run of it, the list kept in the journal (%.0f ms)", dropped.run.median_ms),
      formatted("%.0f MB/s", mb_per_s(dropped.run)), "accepted", std::nullopt);
}

// Long names make large lists that the run still writes little for: time per MiB should not
// grow with the list. Their peak is the names themselves, which the table holds for the report.
void print_intake_linearity(Runner& runner, const std::string& work, int runs) {
  const std::string directory = work + "/intake";
  build_directory(directory, 0, Spelling::upper);
  std::printf("\nintake is linear: lists of %d-character names (median ms, ms per MiB of list)\n",
              intake_name_length);
  for (const int records : intake_record_counts) {
    const std::string list = list_text(records, intake_name_length);
    const Figures figures = runner.measure_tool(directory, list, std::max(3, runs / 3));
    const double mebibytes = static_cast<double>(list.size()) / (1024.0 * 1024.0);
    std::printf("  %4d records, %6.2f MiB: %8.2f ms  %6.2f ms/MiB  peak %ld KiB%s\n", records,
                mebibytes, figures.median_ms, figures.median_ms / mebibytes, figures.peak_kib,
                figures.failed ? "  (failed)" : "");
    std::fflush(stdout);
  }
  std::filesystem::remove_all(directory);
}

// The preview of the largest list against a run of the same list that ends where intake
// ends: one record too many makes it stop with 9 once all the others are read.
void print_preview_target(Runner& runner, const Options& options, const std::string& work) {
  const std::string directory = work + "/preview";
  build_directory(directory, 0, Spelling::upper);
  const std::string list = list_text(most_records);
  const std::string tool = options.tool_directory + "/brenthusk";
  const auto [shown, intake] = runner.measure_pair(directory, {list, {tool, "--preview"}, 0},
                                                   {list + list_text(1), {tool}, 9});
  const double ratio = shown.median_ms / intake.median_ms;
  print_target(formatted("preview of %.0f records ", most_records) +
                   formatted("(%.2f ms) / the run's intake alone ", shown.median_ms) +
                   formatted("(%.2f ms)", intake.median_ms),
               formatted("%.2fx", ratio), formatted("<= %.1fx", most_preview_ratio),
               !shown.failed && !intake.failed && ratio <= most_preview_ratio);
  std::filesystem::remove_all(directory);
}

// --show over some thousands of tiles, in the art files the lists reach, against the preview
// of the largest list, taking turns.
void print_show_target(Runner& runner, const Options& options, const std::string& work) {
  const std::string directory = work + "/show";
  build_directory(directory, 0, Spelling::upper);
  const std::string list = list_text(most_records);
  const std::string tool = options.tool_directory + "/brenthusk";
  const std::string tiles = "0-" + std::to_string(shown_tiles - 1);
  const auto [shown, preview] = runner.measure_pair(directory, {list, {tool, "--show", tiles}, 0},
                                                    {list, {tool, "--preview"}, 0});
  const double ratio = shown.median_ms / preview.median_ms;
  print_target(formatted("--show of %.0f tiles ", shown_tiles) +
                   formatted("(%.2f ms) / ", shown.median_ms) +
                   formatted("the preview of %.0f records ", most_records) +
                   formatted("(%.2f ms)", preview.median_ms),
               formatted("%.2fx", ratio), formatted("<= %.1fx", most_show_ratio),
               !shown.failed && !preview.failed && ratio <= most_show_ratio);
  std::filesystem::remove_all(directory);
}

// An undo of a run of the largest list against that run, taking turns: each run is undone
// before the next. A run before them stays in the journal, as a user's earlier runs would, so
// that the journal is not made anew by each run nor removed by each undo.
void print_undo_target(Runner& runner, const Options& options, const std::string& work) {
  const std::string directory = work + "/undo";
  build_directory(directory, 0, Spelling::upper);
  const std::string list = list_text(most_records);
  const std::string tool = options.tool_directory + "/brenthusk";
  runner.use_once(directory, {list, {tool}, 0});
  const auto [run, undo] =
      runner.measure_pair(directory, {list, {tool}, 0}, {list, {tool, "--undo"}, 0, false});
  const double ratio = undo.median_ms / run.median_ms;
  print_target(formatted("undo of a %.0f-record run ", most_records) +
                   formatted("(%.2f ms) / the run ", undo.median_ms) +
                   formatted("(%.2f ms)", run.median_ms),
               formatted("%.2fx", ratio), formatted("<= %.1fx", most_undo_ratio),
               !run.failed && !undo.failed && ratio <= most_undo_ratio);
  std::filesystem::remove_all(directory);
}

// --undo --preview of a run of the largest list against the --undo that follows it; a run
// before each pair makes what both look at, and one before them all stays in the journal.
void print_undo_preview_target(Runner& runner, const Options& options, const std::string& work) {
  const std::string directory = work + "/undo-preview";
  build_directory(directory, 0, Spelling::upper);
  const std::string list = list_text(most_records);
  const std::string tool = options.tool_directory + "/brenthusk";
  runner.use_once(directory, {list, {tool}, 0});
  const auto [preview, undo] = runner.measure_pair_after(
      directory, {list, {tool}, 0}, {list, {tool, "--undo", "--preview"}, 0, false},
      {list, {tool, "--undo"}, 0, false});
  const double ratio = preview.median_ms / undo.median_ms;
  print_target(formatted("undo preview of a %.0f-record run ", most_records) +
                   formatted("(%.2f ms) / the undo ", preview.median_ms) +
                   formatted("(%.2f ms)", undo.median_ms),
               formatted("%.2fx", ratio), formatted("<= %.1fx", most_undo_preview_ratio),
               !preview.failed && !undo.failed && ratio <= most_undo_preview_ratio);
  std::filesystem::remove_all(directory);
}

// --history of a journal near its bound: forty runs of 500 records whose lists are padded
// with blanks, which intake passes over and the journal keeps whole, some 14 MiB.
void print_history_target(Runner& runner, const Options& options, const std::string& work) {
  const std::string directory = work + "/history";
  build_directory(directory, 0, Spelling::upper);
  const std::string list = list_text(most_records) + std::string(history_list_bytes, ' ');
  const std::string tool = options.tool_directory + "/brenthusk";
  for (int run = 0; run < history_runs; ++run) runner.use_once(directory, {list, {tool}, 0});
  std::error_code error;
  const auto journal_bytes = std::filesystem::file_size(directory + "/!UNDO.DAT", error);
  const Figures history = runner.measure_use(directory, {list, {tool, "--history"}, 0, false});
  print_target(formatted("--history of a %.1f MiB journal ",
                         static_cast<double>(error ? 0 : journal_bytes) / (1024.0 * 1024.0)) +
                   formatted("of %.0f runs", history_runs),
               formatted("%.2f ms", history.median_ms), formatted("< %.0f ms", most_history_ms),
               !history.failed && history.median_ms < most_history_ms);
  std::filesystem::remove_all(directory);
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

  std::printf(
      "brenthusk benchmark: %s against the floor, median of %d runs each after one untimed\n",
      tool.c_str(), options.runs);
  std::printf("%7s %6s  %-8s %8s %8s %6s %8s %8s %7s %7s\n", "records", "files", "spelling",
              "tool ms", "floor ms", "ratio", "tool KiB", "flr KiB", "calls", "flr cls");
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
      "(files: unrelated files beside the game's; spelling: how the game's files are stored, or"
      " missing before the run;\n peak: the program or its interpreter, whichever is larger;"
      " calls: every system call of one run, interpreter included)\n");
  const DroppedFigures dropped = measure_dropped_intake(runner, options, work);

  std::printf("\ntargets%*s %12s  %-9s\n", 52, "", "figure", "target");
  print_floor_ratios(all);
  print_directory_ratios(all);
  print_calls_per_record(all, runner.can_count_calls());
  print_fixed_cost(all);
  print_peak(all, dropped.run);
  print_intake_target(dropped);
  print_preview_target(runner, options, work);
  print_undo_target(runner, options, work);
  print_show_target(runner, options, work);
  print_undo_preview_target(runner, options, work);
  print_history_target(runner, options, work);
  if (runner.can_count_calls()) print_call_breakdown(all);
  print_intake_linearity(runner, work, options.runs);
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
