// Files the tool may not write, on the real file system. Read-only modes bind only a user
// without privileges, so a root test run drops them for the tool with setpriv.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace brenthusk::e2e {
namespace {

constexpr const char* setpriv = "/usr/bin/setpriv";
const std::vector<std::string> as_nobody = {"--reuid=65534", "--regid=65534", "--clear-groups"};

struct UnprivilegedRun {
  RunOptions options;
  std::string skip_reason;  // empty when the tool can run without privileges
};

// Runs `program` with its arguments as the unprivileged user and tells whether it succeeded.
bool succeeds_as_nobody(const ScratchDirectory& directory, std::vector<std::string> command) {
  RunOptions probe;
  probe.program = setpriv;
  probe.arguments = as_nobody;
  probe.arguments.insert(probe.arguments.end(), command.begin(), command.end());
  return run_tool(directory.path(), probe).exit_status == 0;
}

// How to run the tool in `directory` so that file modes bind it.
UnprivilegedRun unprivileged_run(const ScratchDirectory& directory) {
  UnprivilegedRun run;
  if (geteuid() != 0) return run;  // already bound by file modes
  if (access(setpriv, X_OK) != 0) {
    run.skip_reason = std::string(setpriv) + " is missing, so privileges cannot be dropped";
    return run;
  }
  // The tool runs as another user: it must be able to create files here.
  if (chmod(directory.path().c_str(), 0777) != 0) {
    run.skip_reason = "cannot open the scratch directory to other users";
    return run;
  }
  if (!succeeds_as_nobody(directory, {"/bin/true"})) {
    run.skip_reason = "setpriv cannot drop privileges to uid 65534 here";
    return run;
  }
  for (const std::string& binary : {tool_path(), interpreter_path()}) {
    if (!succeeds_as_nobody(directory, {"/usr/bin/test", "-x", binary})) {
      run.skip_reason = binary +
                        " is not executable by uid 65534 (is the build directory "
                        "inside one that others may not enter?)";
      return run;
    }
  }
  run.options.program = setpriv;
  run.options.arguments = as_nobody;
  run.options.arguments.push_back(tool_path());
  return run;
}

void make_read_only(const ScratchDirectory& directory, const std::string& name) {
  ASSERT_EQ(chmod((directory.path() + "/" + name).c_str(), 0444), 0) << name;
}

std::string row_of(const std::string& art, int tile) {
  const std::string pic = std::to_string(tile);
  return " BARREL.KVX " + art + "   " + std::string(5 - pic.size(), ' ') + pic +
         "   WOOD        5   No\r\n";
}

// The report's rows, after its seven header lines.
std::string rows_of(const std::string& report) {
  const std::string dashes = " " + std::string(50, '-') + "\r\n";
  const std::size_t header_end = report.find(dashes);
  if (!report.starts_with(" =") || header_end == std::string::npos) return "<no header>";
  return report.substr(header_end + dashes.size());
}

// Surface and voxel bytes of records for `tiles`, each with surface 3 and voxel id 5.
std::string surface_of(std::initializer_list<int> tiles, int length) {
  std::string bytes(static_cast<std::size_t>(length), '\0');
  for (const int tile : tiles) bytes[static_cast<std::size_t>(tile)] = 3;
  return bytes;
}
std::string voxel_of(std::initializer_list<int> tiles, int length) {
  std::string bytes(2 * static_cast<std::size_t>(length), '\0');
  for (const int tile : tiles) bytes[2 * static_cast<std::size_t>(tile)] = 5;
  return bytes;
}

const std::string three_records =
    "BARREL.KVX,5,0,1,3\r\nBARREL.KVX,5,0,300,3\r\nBARREL.KVX,5,0,600,3\r\n";

TEST(FileAccessEndToEnd, ReadOnlyArtFileStopsTheRunAfterItsRecordsRow) {
  ScratchDirectory directory;
  directory.write("VOXLIST.LST", three_records);
  const std::string protected_art = "art that must stay";
  directory.write("TILES001.ART", protected_art);
  make_read_only(directory, "TILES001.ART");
  const UnprivilegedRun unprivileged = unprivileged_run(directory);
  if (!unprivileged.skip_reason.empty()) GTEST_SKIP() << unprivileged.skip_reason;

  const ToolRun run = run_tool(directory.path(), unprivileged.options);

  EXPECT_EQ(run.output, failure_report_bytes("Path/File access error", "0073:0002"));
  EXPECT_EQ(run.exit_status, 75);
  EXPECT_EQ(directory.read("VOXLIST.LST"), three_records);
  EXPECT_EQ(directory.read("SURFACE.DAT"), surface_of({1, 300, 600}, 601));
  EXPECT_EQ(directory.read("VOXEL.DAT"), voxel_of({1, 300, 600}, 601));
  std::string patched(1043 + 4 + 1, '\0');
  patched.back() = 96;
  EXPECT_EQ(directory.read("TILES000.ART"), patched);
  EXPECT_EQ(directory.read("TILES001.ART"), protected_art);
  EXPECT_FALSE(directory.exists("TILES002.ART"));
  EXPECT_EQ(rows_of(directory.read("!SUMMARY.TXT")),
            row_of("TILES000", 1) + row_of("TILES001", 300));
}

TEST(FileAccessEndToEnd, ReadOnlyReportStopsTheRunBeforeAnyArtFile) {
  ScratchDirectory directory;
  directory.write("VOXLIST.LST", three_records);
  const std::string old_report = "an earlier run's report\r\n";
  directory.write("!summary.txt", old_report);
  make_read_only(directory, "!summary.txt");
  const UnprivilegedRun unprivileged = unprivileged_run(directory);
  if (!unprivileged.skip_reason.empty()) GTEST_SKIP() << unprivileged.skip_reason;

  const ToolRun run = run_tool(directory.path(), unprivileged.options);

  EXPECT_EQ(run.output, failure_report_bytes("Path/File access error", "0006:0000"));
  EXPECT_EQ(run.exit_status, 75);
  const std::map<std::string, std::string> expected = {
      {"!summary.txt", old_report},
      {"SURFACE.DAT", surface_of({1, 300, 600}, 601)},
      {"VOXEL.DAT", voxel_of({1, 300, 600}, 601)},
      {"VOXLIST.LST", three_records}};
  EXPECT_EQ(directory.contents(), expected);
}

}  // namespace
}  // namespace brenthusk::e2e
