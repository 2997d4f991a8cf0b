/*
 * Checks that a fault-injecting wrapper refuses, shortens and logs file operations alike whichever
 * platform stands behind it. A typed test makes its files straight in the directory, adds faults,
 * drives the operations through the wrapper and then compares the results, the log and the bytes
 * left in the directory. A fault gives the kind of operation, a file name or an empty one, which
 * matching operation to strike counted from 1, the error and, for a write, how many bytes are
 * stored all the same. The last test uses the system's directory alone and looks at the text
 * belonging to a refusal.
 */
#include "platform/faults/fault_injecting_platform.h"

#include <gtest/gtest.h>

#include <string>

#include "support/platform_directories.h"

namespace brenthusk::platform {
namespace {

using Fault = FaultInjectingPlatform::Fault;
using Operation = FaultInjectingPlatform::Operation;

// The same faults in front of the in-memory platform and of the system's own in a scratch
// directory: they fail the same operations and leave the same bytes.
template <typename Directory>
class FaultsInFront : public ::testing::Test {
 protected:
  // Declared before the wrapper because members are built in order: the wrapper's initializer asks
  // this directory for its platform, and on teardown the wrapper goes first.
  Directory directory;
  FaultInjectingPlatform faults{directory.platform()};
};

using Directories = ::testing::Types<testing::MemoryDirectory, testing::SystemDirectory>;

// Gives each instantiation a readable suffix in the test's name. The index is the position in
// Directories, so the two must stay in the same order.
class DirectoryNames {
 public:
  template <typename Directory>
  static std::string GetName(int index) {
    return index == 0 ? "Memory" : "System";
  }
};

TYPED_TEST_SUITE(FaultsInFront, Directories, DirectoryNames);

// The fault strikes the second write on B.DAT and lets one byte through, so "22" goes in whole,
// "345" leaves only "3", and "67" follows directly behind it: "22367".
TYPED_TEST(FaultsInFront, ShortWriteStoresOnlyItsBytesOnTheNamedFileOnce) {
  this->directory.make("A.DAT", "");
  this->directory.make("B.DAT", "");
  // The name matches without regard to case, since the file is opened below as "b.dat".
  this->faults.add_fault({Fault::Kind::write, "B.DAT", 2, IoError::disk_full, 1});
  const FileHandle a = this->faults.open_file("A.DAT", FileAccess::write_only).handle;
  const FileHandle b = this->faults.open_file("b.dat", FileAccess::write_only).handle;
  EXPECT_EQ(this->faults.write_file(a, "11", 2).count, 2u);  // another file's writes do not count
  EXPECT_EQ(this->faults.write_file(b, "22", 2).count, 2u);
  const TransferResult short_write = this->faults.write_file(b, "345", 3);
  EXPECT_EQ(short_write.count, 1u);
  EXPECT_EQ(short_write.error, IoError::disk_full);
  // The fault is used up by the write it struck. This one succeeds and continues after the single
  // stored byte, which shows that the short write moved the position by 1 and not by 3.
  const TransferResult after = this->faults.write_file(b, "67", 2);
  EXPECT_EQ(after.count, 2u);
  EXPECT_EQ(after.error, IoError::none);
  this->faults.close_file(a);
  this->faults.close_file(b);
  EXPECT_EQ(this->directory.contents()["B.DAT"], "22367");
}

TYPED_TEST(FaultsInFront, FaultWithoutANameCountsOperationsOnEveryFile) {
  this->directory.make("A.DAT", "");
  // The second open of whatever file is refused. It falls on MISSING.DAT, whose result is then the
  // injected sharing_conflict and not file_missing.
  this->faults.add_fault({Fault::Kind::open, "", 2, IoError::sharing_conflict, 0});
  this->faults.add_fault({Fault::Kind::close, "", 1, IoError::device_failure, 0});
  const OpenResult first = this->faults.open_file("A.DAT", FileAccess::read_only);
  EXPECT_EQ(first.error, IoError::none);
  EXPECT_EQ(this->faults.open_file("MISSING.DAT", FileAccess::read_only).error,
            IoError::sharing_conflict);
  // The third open goes through, so a fault without a name also strikes once only.
  const OpenResult third = this->faults.open_file("A.DAT", FileAccess::read_only);
  EXPECT_EQ(third.error, IoError::none);
  EXPECT_EQ(this->faults.close_file(first.handle), IoError::device_failure);
  // A failed close still gives the handle back.
  EXPECT_EQ(this->faults.close_file(first.handle), IoError::other);
  // The other handle closes normally: the close fault was spent on the first close.
  EXPECT_EQ(this->faults.close_file(third.handle), IoError::none);
}

TYPED_TEST(FaultsInFront, RefusedWritesStoreNothing) {
  this->directory.make("A.DAT", "a");
  // Operations are counted by kind. The plain write is write 1; the first positioned write fails
  // at its seek and never counts as a write; the second one passes its seek and becomes write 2,
  // where disk_full waits. Were the failed seek counted as a write too, the last fault would not
  // be met where the test expects it.
  this->faults.add_fault({Fault::Kind::write, "A.DAT", 1, IoError::write_fault, 0});
  this->faults.add_fault({Fault::Kind::write, "A.DAT", 2, IoError::disk_full, 0});
  this->faults.add_fault({Fault::Kind::seek, "A.DAT", 1, IoError::other, 0});
  const FileHandle file = this->faults.open_file("A.DAT", FileAccess::read_write).handle;
  const TransferResult refused = this->faults.write_file(file, "bc", 2);
  EXPECT_EQ(refused.error, IoError::write_fault);
  EXPECT_EQ(refused.count, 0u);
  const PositionedTransfer seek_refused = this->faults.write_file_at(file, 9, "bc", 2);
  EXPECT_EQ(seek_refused.seek_error, IoError::other);
  const PositionedTransfer nothing_stored = this->faults.write_file_at(file, 9, "bc", 2);
  EXPECT_EQ(nothing_stored.written.error, IoError::disk_full);
  EXPECT_EQ(nothing_stored.written.count, 0u);
  this->faults.close_file(file);
  // Offset 9 lies past the end of the one-byte file, so this also shows that a refused positioned
  // write leaves no zero bytes filled in before it.
  EXPECT_EQ(this->directory.contents()["A.DAT"], "a");
}

// Traces "abcd" through the calls: the read moves the position to 1, "X" makes "aXcd", "YZ" at 3
// makes "aXcYZ", and the truncation empties the file.
TYPED_TEST(FaultsInFront, LogsEveryFileOperationWithWhereItsBytesWent) {
  this->directory.make("ART.DAT", "abcd");
  this->faults.add_fault({Fault::Kind::create, "", 1, IoError::directory_full, 0});
  EXPECT_EQ(this->faults.create_file("new.dat"), IoError::directory_full);
  const FileHandle file = this->faults.open_file("art.dat", FileAccess::read_write).handle;
  char byte = 0;
  EXPECT_EQ(this->faults.read_file(file, &byte, 1).count, 1u);
  EXPECT_EQ(this->faults.write_file(file, "X", 1).count, 1u);
  EXPECT_EQ(this->faults.write_file_at(file, 3, "YZ", 2).written.count, 2u);
  EXPECT_EQ(this->faults.truncate_file(file), IoError::none);
  EXPECT_EQ(this->faults.close_file(file), IoError::none);
  using Kind = Fault::Kind;
  // An entry is the kind, the name in upper case, the offset and the bytes. Only the writes here
  // carry an offset and bytes; the seek to 3 is logged with 0. A positioned write appears as a
  // seek followed by a write, and the refused create is logged like the rest.
  EXPECT_EQ(this->faults.operations(), (std::vector<Operation>{
                                           {Kind::create, "NEW.DAT", 0, ""},
                                           {Kind::open, "ART.DAT", 0, ""},
                                           {Kind::read, "ART.DAT", 0, ""},
                                           {Kind::write, "ART.DAT", 1, "X"},
                                           {Kind::seek, "ART.DAT", 0, ""},
                                           {Kind::write, "ART.DAT", 3, "YZ"},
                                           {Kind::truncate, "ART.DAT", 0, ""},
                                           {Kind::close, "ART.DAT", 0, ""},
                                       }));
  // Unlike the log, this list keeps the names as the caller spelled them, and it holds the refused
  // create as well as the open.
  EXPECT_EQ(this->faults.names_opened(), (std::vector<std::string>{"new.dat", "art.dat"}));
  EXPECT_EQ(this->directory.contents(), (testing::Files{{"ART.DAT", ""}}));
}

// Each request on an exact entry fails by its own kind, changes nothing and is logged, so that
// a sweep can fail each in turn.
TYPED_TEST(FaultsInFront, EachExactRequestFailsByItsKind) {
  using Kind = Fault::Kind;
  this->directory.make("A.DAT", "a");
  const Kind failing[] = {Kind::create, Kind::inspect, Kind::chmod,    Kind::touch,
                          Kind::flush,  Kind::rename,  Kind::readlink, Kind::symlink};
  for (const Kind kind : failing) {
    // A request that makes an entry is matched by the name it would make; the others are matched
    // by the file that is already there.
    const char* name = kind == Kind::create ? "NEW.LST" : kind == Kind::symlink ? "LINK" : "A.DAT";
    this->faults.add_fault({kind, name, 1, IoError::device_failure});
  }
  EXPECT_EQ(this->faults.create_exact("NEW.LST", 0644).error, IoError::device_failure);
  EXPECT_EQ(this->faults.inspect_exact("A.DAT").error, IoError::device_failure);
  // The open has no fault of its own, because the next three requests need a real handle to fail
  // on.
  const OpenResult opened = this->faults.open_exact("A.DAT", FileAccess::read_write);
  ASSERT_EQ(opened.error, IoError::none);
  EXPECT_EQ(this->faults.set_permissions(opened.handle, 0400), IoError::device_failure);
  EXPECT_EQ(this->faults.set_modified_time(opened.handle, 0), IoError::device_failure);
  EXPECT_EQ(this->faults.flush_handle(opened.handle), IoError::device_failure);
  EXPECT_EQ(this->faults.close_file(opened.handle), IoError::none);
  EXPECT_EQ(this->faults.rename_exclusively("A.DAT", "B.DAT"), IoError::device_failure);
  EXPECT_EQ(this->faults.read_link("A.DAT").error, IoError::device_failure);
  EXPECT_EQ(this->faults.make_link("LINK", "A.DAT"), IoError::device_failure);
  // Requests made through the handle are logged under the name it was opened by, the rename under
  // its old name, and the link under the name of the link and not its target.
  EXPECT_EQ(this->faults.operations(), (std::vector<Operation>{
                                           {Kind::create, "NEW.LST", 0, ""},
                                           {Kind::inspect, "A.DAT", 0, ""},
                                           {Kind::open, "A.DAT", 0, ""},
                                           {Kind::chmod, "A.DAT", 0, ""},
                                           {Kind::touch, "A.DAT", 0, ""},
                                           {Kind::flush, "A.DAT", 0, ""},
                                           {Kind::close, "A.DAT", 0, ""},
                                           {Kind::rename, "A.DAT", 0, ""},
                                           {Kind::readlink, "A.DAT", 0, ""},
                                           {Kind::symlink, "LINK", 0, ""},
                                       }));
  EXPECT_EQ(this->directory.contents(), (testing::Files{{"A.DAT", "a"}}));
}

// The words for a refusal come from the refusal itself: one injected without a code has none,
// even right after a real refusal of the same kind had some, and one injected with that
// refusal's code has its words.
TEST(FaultsInFrontOfTheSystem, AnInjectedRefusalHasItsOwnWordsAfterARealOne) {
  testing::SystemDirectory directory;
  directory.make("A.DAT", "a");
  FaultInjectingPlatform faults{directory.platform()};
  // A directory part that is a file: the system itself refuses.
  const Refusal real = faults.open_file("A.DAT/B.DAT", FileAccess::read_only).error;
  // A Refusal compares with an IoError by its kind, so this equality says nothing of the system's
  // code, which is what the words below depend on.
  ASSERT_EQ(real, IoError::directory_missing);
  const std::string real_words = faults.error_text(real);
  EXPECT_NE(real_words, "");
  // The first fault is given the bare kind and the second the whole refusal. Both come back as
  // directory_missing, yet only the second can be put into words.
  faults.add_fault({Fault::Kind::open, "C.DAT", 1, IoError::directory_missing});
  faults.add_fault({Fault::Kind::open, "D.DAT", 1, real});
  const Refusal injected = faults.open_file("C.DAT", FileAccess::read_only).error;
  EXPECT_EQ(injected, IoError::directory_missing);
  EXPECT_EQ(faults.error_text(injected), "");
  EXPECT_EQ(faults.error_text(faults.open_file("D.DAT", FileAccess::read_only).error), real_words);
  // Asked again after two injected refusals, the real one still yields its words: they do not
  // depend on which refusal came last.
  EXPECT_EQ(faults.error_text(real), real_words);
}

}  // namespace
}  // namespace brenthusk::platform
