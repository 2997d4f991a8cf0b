#include "platform/faults/fault_injecting_platform.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/memory/memory_platform.h"

namespace brenthusk::platform {
namespace {

using Fault = FaultInjectingPlatform::Fault;
using Operation = FaultInjectingPlatform::Operation;

class FaultsInFrontOfMemory : public ::testing::Test {
 protected:
  MemoryPlatform memory;
  FaultInjectingPlatform system{memory};
};

TEST_F(FaultsInFrontOfMemory, ShortWriteStoresOnlyItsBytesOnTheNamedFileOnce) {
  memory.files()["A.DAT"] = {};
  memory.files()["B.DAT"] = {};
  system.add_fault({Fault::Kind::write, "B.DAT", 2, IoError::disk_full, 1});
  const FileHandle a = system.open_file("A.DAT", FileAccess::write_only).handle;
  const FileHandle b = system.open_file("b.dat", FileAccess::write_only).handle;
  EXPECT_EQ(system.write_file(a, "11", 2).count, 2u);  // another file's writes do not count
  EXPECT_EQ(system.write_file(b, "22", 2).count, 2u);
  const TransferResult short_write = system.write_file(b, "345", 3);
  EXPECT_EQ(short_write.count, 1u);
  EXPECT_EQ(short_write.error, IoError::disk_full);
  const TransferResult after = system.write_file(b, "67", 2);
  EXPECT_EQ(after.count, 2u);
  EXPECT_EQ(after.error, IoError::none);
  EXPECT_EQ(memory.files()["B.DAT"].bytes, "22367");
}

TEST_F(FaultsInFrontOfMemory, FaultWithoutANameCountsOperationsOnEveryFile) {
  memory.files()["A.DAT"] = {};
  system.add_fault({Fault::Kind::open, "", 2, IoError::sharing_conflict, 0});
  system.add_fault({Fault::Kind::close, "", 1, IoError::device_failure, 0});
  const OpenResult first = system.open_file("A.DAT", FileAccess::read_only);
  EXPECT_EQ(first.error, IoError::none);
  EXPECT_EQ(system.open_file("MISSING.DAT", FileAccess::read_only).error,
            IoError::sharing_conflict);
  EXPECT_EQ(system.open_file("A.DAT", FileAccess::read_only).error, IoError::none);
  EXPECT_EQ(system.close_file(first.handle), IoError::device_failure);
  EXPECT_EQ(memory.open_handles(), 1);  // a failed close still gives the handle back
}

TEST_F(FaultsInFrontOfMemory, RefusedWritesStoreNothing) {
  memory.files()["A.DAT"].bytes = "a";
  system.add_fault({Fault::Kind::write, "A.DAT", 1, IoError::write_fault, 0});
  system.add_fault({Fault::Kind::write, "A.DAT", 2, IoError::disk_full, 0});
  system.add_fault({Fault::Kind::seek, "A.DAT", 1, IoError::other, 0});
  const FileHandle file = system.open_file("A.DAT", FileAccess::read_write).handle;
  const TransferResult refused = system.write_file(file, "bc", 2);
  EXPECT_EQ(refused.error, IoError::write_fault);
  EXPECT_EQ(refused.count, 0u);
  const PositionedTransfer seek_refused = system.write_file_at(file, 9, "bc", 2);
  EXPECT_EQ(seek_refused.seek_error, IoError::other);
  const PositionedTransfer nothing_stored = system.write_file_at(file, 9, "bc", 2);
  EXPECT_EQ(nothing_stored.written.error, IoError::disk_full);
  EXPECT_EQ(nothing_stored.written.count, 0u);
  EXPECT_EQ(memory.files()["A.DAT"].bytes, "a");
}

TEST_F(FaultsInFrontOfMemory, LogsEveryFileOperationWithWhereItsBytesWent) {
  memory.files()["ART.DAT"].bytes = "abcd";
  system.add_fault({Fault::Kind::create, "", 1, IoError::directory_full, 0});
  EXPECT_EQ(system.create_file("new.dat"), IoError::directory_full);
  const FileHandle file = system.open_file("art.dat", FileAccess::read_write).handle;
  char byte = 0;
  EXPECT_EQ(system.read_file(file, &byte, 1).count, 1u);
  EXPECT_EQ(system.write_file(file, "X", 1).count, 1u);
  EXPECT_EQ(system.write_file_at(file, 3, "YZ", 2).written.count, 2u);
  EXPECT_EQ(system.truncate_file(file), IoError::none);
  EXPECT_EQ(system.close_file(file), IoError::none);
  using Kind = Fault::Kind;
  EXPECT_EQ(system.operations(), (std::vector<Operation>{
                                     {Kind::create, "NEW.DAT", 0, ""},
                                     {Kind::open, "ART.DAT", 0, ""},
                                     {Kind::read, "ART.DAT", 0, ""},
                                     {Kind::write, "ART.DAT", 1, "X"},
                                     {Kind::seek, "ART.DAT", 0, ""},
                                     {Kind::write, "ART.DAT", 3, "YZ"},
                                     {Kind::truncate, "ART.DAT", 0, ""},
                                     {Kind::close, "ART.DAT", 0, ""},
                                 }));
  EXPECT_EQ(system.names_opened(), (std::vector<std::string>{"new.dat", "art.dat"}));
  EXPECT_TRUE(memory.files().count("new.dat") == 0);
}

}  // namespace
}  // namespace brenthusk::platform
