// Every refusal that a file, its entry or the interpreter shows ends the real run before its
// first write: its number and location as the step itself would report them, the report's
// exact bytes, a help line that names the cause, and the directory unchanged to the byte.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "e2e/e2e_support.h"

namespace brenthusk::e2e {
namespace {

namespace fs = std::filesystem;

// Records 1 and 3 reach TILES000.ART, record 2 TILES001.ART.
const std::string three_records = "A,1,0,10,1\r\nB,2,1,300,2\r\nC,3,0,20,3\r\n";

struct Layout {
  const ScratchDirectory& here;
  const ScratchDirectory& beside;
  RunOptions& options;
};

struct CheckCase {
  const char* name;
  std::function<void(Layout&)> arrange;
  int status;
  const char* message;
  const char* location;
  const char* help;           // a part of the help line
  bool unprivileged = false;  // file modes must bind the tool
  const char* unsaid = "";    // what the help line must not say, or ""
};

void PrintTo(const CheckCase& example, std::ostream* out) {
  *out << example.name;
}

void link_to(const ScratchDirectory& here, const std::string& target, const std::string& name) {
  fs::create_symlink(target, fs::path(here.path()) / name);
}

// The entries of a directory as they are, without following or opening any: a regular file by
// its bytes, anything else by its kind, so that a FIFO is never opened to compare it.
std::map<std::string, std::string> entries_of(const ScratchDirectory& directory) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(directory.path())) {
    const std::string name = entry.path().filename().string();
    const fs::file_status status = fs::symlink_status(entry.path());
    if (fs::is_regular_file(status)) {
      entries[name] = directory.read(name);
    } else if (fs::is_symlink(status)) {
      entries[name] = "<link to " + fs::read_symlink(entry.path()).string() + ">";
    } else {
      entries[name] = "<kind " + std::to_string(static_cast<int>(status.type())) + ">";
    }
  }
  return entries;
}

class ChecksE2e : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ChecksE2e, RefuseBeforeAnyWrite) {
  const CheckCase& example = GetParam();
  ScratchDirectory here;
  ScratchDirectory beside;
  here.write("VOXLIST.LST", three_records);
  here.write("TILES000.ART", std::string(2064, 'a'));
  // Records 1 and 3 may patch it whoever runs the tool.
  ASSERT_EQ(chmod((here.path() + "/TILES000.ART").c_str(), 0666), 0);
  beside.write("victim", "not the tool's\r\n");
  RunOptions options;
  if (example.unprivileged) {
    const UnprivilegedRun unprivileged = unprivileged_run(here);
    if (!unprivileged.skip_reason.empty()) GTEST_SKIP() << unprivileged.skip_reason;
    options = unprivileged.options;
  }
  Layout layout{here, beside, options};
  example.arrange(layout);
  const auto before = entries_of(here);
  const auto beside_before = entries_of(beside);

  const ToolRun run = run_tool(here.path(), options);

  // Modes the arrangement took away are given back before the directory is read.
  fs::permissions(here.path(), fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(run.exit_status, example.status) << run.error_output;
  EXPECT_EQ(run.output, failure_report_bytes(example.message, example.location));
  EXPECT_TRUE(run.error_output.starts_with("brenthusk: ")) << run.error_output;
  EXPECT_NE(run.error_output.find(example.help), std::string::npos) << run.error_output;
  if (*example.unsaid != '\0') {
    EXPECT_EQ(run.error_output.find(example.unsaid), std::string::npos) << run.error_output;
  }
  EXPECT_EQ(entries_of(here), before);
  EXPECT_EQ(entries_of(beside), beside_before);
}

INSTANTIATE_TEST_SUITE_P(
    Each, ChecksE2e,
    ::testing::Values(
        CheckCase{"SurfaceFileALink",
                  [](Layout& at) { link_to(at.here, at.beside.path() + "/victim", "surface.dat"); },
                  75, "Path/File access error", "0004:0000",
                  "opening surface.dat: it is a symbolic link"},
        CheckCase{"VoxelFileADirectory",
                  [](Layout& at) { fs::create_directory(at.here.path() + "/VOXEL.DAT"); }, 75,
                  "Path/File access error", "0005:0000", "opening VOXEL.DAT: it is a directory"},
        CheckCase{"ReportASocket",
                  [](Layout& at) {
                    const int unix_socket = socket(AF_UNIX, SOCK_STREAM, 0);
                    sockaddr_un address{};
                    address.sun_family = AF_UNIX;
                    const std::string path = at.here.path() + "/!SUMMARY.TXT";
                    ASSERT_LT(path.size(), sizeof address.sun_path);
                    path.copy(address.sun_path, path.size());
                    ASSERT_EQ(
                        bind(unix_socket, reinterpret_cast<sockaddr*>(&address), sizeof address),
                        0);
                    close(unix_socket);
                  },
                  68, "Device unavailable", "0006:0000", "it is not an ordinary file"},
        CheckCase{"ReportAHardLinkToAGameFile",
                  [](Layout& at) {
                    at.here.write("SURFACE.DAT", std::string(1000, 's'));
                    ASSERT_EQ(link((at.here.path() + "/SURFACE.DAT").c_str(),
                                   (at.here.path() + "/!SUMMARY.TXT").c_str()),
                              0);
                  },
                  75, "Path/File access error", "0006:0000", "hard links"},
        CheckCase{"ArtFileTwoADevice",
                  [](Layout& at) {
                    if (geteuid() != 0) {
                      link_to(at.here, "/dev/null", "TILES001.ART");  // refused as a link
                      return;
                    }
                    ASSERT_EQ(mknod((at.here.path() + "/TILES001.ART").c_str(), S_IFCHR | 0666,
                                    makedev(1, 3)),
                              0);
                  },
                  geteuid() == 0 ? 68 : 75,
                  geteuid() == 0 ? "Device unavailable" : "Path/File access error", "0073:0002",
                  "TILES001.ART: it is"},
        // A read-only file opens for update; the run would stop at its first write.
        CheckCase{"SurfaceFileReadOnly",
                  [](Layout& at) {
                    at.here.write("SURFACE.DAT", "surface that must stay");
                    ASSERT_EQ(chmod((at.here.path() + "/SURFACE.DAT").c_str(), 0444), 0);
                  },
                  75, "Path/File access error", "0004:0001",
                  "opening SURFACE.DAT: it may not be written", true},
        CheckCase{"VoxelFileReadOnly",
                  [](Layout& at) {
                    at.here.write("VOXEL.DAT", "voxels that must stay");
                    ASSERT_EQ(chmod((at.here.path() + "/VOXEL.DAT").c_str(), 0444), 0);
                  },
                  75, "Path/File access error", "0005:0001",
                  "opening VOXEL.DAT: it may not be written", true},
        // TILES000.ART, which the run would create for record 1, is not created either.
        CheckCase{"ArtFileTwoReadOnly",
                  [](Layout& at) {
                    fs::remove(at.here.path() + "/TILES000.ART");
                    at.here.write("TILES001.ART", "art that must stay");
                    ASSERT_EQ(chmod((at.here.path() + "/TILES001.ART").c_str(), 0444), 0);
                  },
                  75, "Path/File access error", "0073:0002",
                  "opening TILES001.ART: it may not be written", true},
        CheckCase{"ReportReadOnly",
                  [](Layout& at) {
                    at.here.write("!summary.txt", "an earlier run's report\r\n");
                    ASSERT_EQ(chmod((at.here.path() + "/!summary.txt").c_str(), 0444), 0);
                  },
                  75, "Path/File access error", "0006:0000",
                  "opening '!summary.txt': it may not be written", true},
        // The list is only read: the help asks for reading, which making it writable would not
        // give.
        CheckCase{
            "ListUnreadable",
            [](Layout& at) { ASSERT_EQ(chmod((at.here.path() + "/VOXLIST.LST").c_str(), 0), 0); },
            75, "Path/File access error", "0003:0000",
            "opening VOXLIST.LST: Permission denied; access was refused; make sure the file is an "
            "ordinary file that you may read",
            true, "written"},
        CheckCase{
            "NoEntryForAMissingArtFile",
            [](Layout& at) {
              // The journal too, else it would be the first file missing.
              for (const char* name : {"!UNDO.DAT", "SURFACE.DAT", "VOXEL.DAT", "!SUMMARY.TXT"}) {
                at.here.write(name, "");
                ASSERT_EQ(chmod((at.here.path() + "/" + name).c_str(), 0666), 0);
              }
              ASSERT_EQ(chmod(at.here.path().c_str(), 0555), 0);
            },
            75, "Path/File access error", "0073:0002", "opening TILES001.ART: Permission denied",
            true},
        // A run needs to read the directory before all else, for the lock that keeps other
        // runs out: so no other spelling of a file is ever created beside it.
        CheckCase{"OtherCaseInAnUnreadableDirectory",
                  [](Layout& at) {
                    at.here.write("Surface.Dat", "mixed case");
                    ASSERT_EQ(chmod((at.here.path() + "/Surface.Dat").c_str(), 0666), 0);
                    ASSERT_EQ(chmod(at.here.path().c_str(), 0333), 0);
                  },
                  75, "Path/File access error", "0003:0000",
                  "locking the current directory: Permission denied; brenthusk reads the current "
                  "directory",
                  true},
        // The journal is added to before the first patch, long before the interpreter starts.
        CheckCase{"JournalNotOursAndNoInterpreter",
                  [](Layout& at) {
                    at.here.write("!UNDO.DAT", "my own notes, kept here\n");
                    at.options.environment.push_back("COMSPEC=" + at.beside.path() + "/none");
                  },
                  75, "Path/File access error", "0004:0000",
                  "'!UNDO.DAT' is not an undo journal of brenthusk"},
        CheckCase{"InterpreterMissing",
                  [](Layout& at) {
                    at.options.environment.push_back("COMSPEC=" + at.beside.path() + "/none");
                  },
                  5, "Illegal function call", "0009:0000", "/none: No such file or directory"},
        CheckCase{"InterpreterNotRunnable",
                  [](Layout& at) {
                    at.options.environment.push_back("COMSPEC=" + at.beside.path() + "/victim");
                  },
                  5, "Illegal function call", "0009:0000", "/victim: Permission denied"},
        CheckCase{"InterpreterADirectory",
                  [](Layout& at) { at.options.environment.push_back("COMSPEC=/bin"); }, 5,
                  "Illegal function call", "0009:0000", "/bin: Is a directory"},
        CheckCase{"ModelNameTooLongForItsRow",
                  [](Layout& at) {
                    at.here.write("VOXLIST.LST",
                                  "A,1,0,10,1\r\n" + std::string(32764, 'N') + ",2,1,300,2\r\n");
                  },
                  5, "Illegal function call", "0072:0002", "Illegal function call"}),
    [](const auto& info) { return std::string(info.param.name); });

// A writer blocked on a FIFO under one of the tool's names waits for a reader; the tool looks
// at the entry without opening it, so the writer is still blocked afterwards.
TEST(ChecksEndToEnd, AFifoUnderAToolsNameIsNeverOpened) {
  ScratchDirectory here;
  here.write("VOXLIST.LST", three_records);
  const std::string fifo = here.path() + "/VOXEL.DAT";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    execl("/bin/sh", "sh", "-c", "echo written > \"$0\"", fifo.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // until it waits in its open

  const ToolRun run = run_tool(here.path());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  int status = 0;
  const pid_t ended = waitpid(writer, &status, WNOHANG);
  kill(writer, SIGKILL);
  waitpid(writer, &status, 0);

  EXPECT_EQ(run.exit_status, 68);
  EXPECT_EQ(run.output, failure_report_bytes("Device unavailable", "0005:0000"));
  EXPECT_EQ(ended, 0) << "the writer must still wait for a reader";
  EXPECT_FALSE(here.exists("SURFACE.DAT"));
}

}  // namespace
}  // namespace brenthusk::e2e
