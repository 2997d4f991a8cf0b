// The journal's bytes: the layout pinned byte for byte, so that a journal written on one
// system reads the same on another, and every way an entry's bytes can be cut short, damaged
// or newer refused rather than read as something else.
#include "journal/journal_framing.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "journal/journal_framing.h"
#include "services/checksum.h"
#include "support/journal_bytes.h"

namespace brenthusk::journal_format {
namespace {

// The casts to unsigned char matter where char is signed: a byte such as 0xA3 would be negative
// there, and its shifted value would index before the digits. Here it gives 10 and 3, so "A3".
std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    text += digits[static_cast<unsigned char>(c) >> 4];
    text += digits[static_cast<unsigned char>(c) & 15];
  }
  return text;
}

// The patch at 3 replaces the one old byte up to the old end at 4 and runs on to 6, which is the
// new length. The overridden byte at 4 lies inside what that patch writes, so the record is
// consistent.
JournalFile small_file() {
  JournalFile file;
  file.entry = "SURFACE.DAT";
  file.existed = true;
  file.old_length = 4;
  file.new_length = 6;
  file.patches = {{3, "\x01", "\x07\x08\x09"}};
  file.overridden = {{4, "\x02"}};
  return file;
}

// What entries of versions 1 and 2 held.
RunRecord small_entry_of_version(std::uint32_t version) {
  RunRecord entry;
  entry.version = version;
  entry.files.push_back(small_file());
  entry.report_entry = "!SUMMARY.TXT";
  entry.list_entry = "VOXLIST.LST";
  entry.list_bytes = "A,1,0,3,7\r\n";
  return entry;
}

// Adds the fields that the bytes of versions 1 and 2 have no place for. The values differ from
// each other, so two fields of one width written in the wrong order would change the pinned bytes.
RunRecord small_entry() {
  RunRecord entry = small_entry_of_version(record_version);
  entry.run_time = 1'700'000'000'123'456'789;
  entry.record_count = 1;
  // Octal, as permissions are written: 0644 is 0x1A4, pinned below as A4010000.
  entry.files[0].old_permissions = 0644;
  entry.files[0].old_modified_time = 1'600'000'000'000'000'001;
  entry.report_permissions = 0600;
  // A time before the epoch: the field is signed and eight bytes wide, so -5 is laid out as FB and
  // seven FF.
  entry.report_modified_time = -5;
  entry.new_report = "the new report\r\n";
  entry.list_permissions = 0640;
  entry.list_modified_time = 7;
  // The third number, 11, is the length of list_bytes.
  entry.list_read_as = {0x801, 1234, 11, 1'700'000'000'000'000'000};
  return entry;
}

// Every kind of field: files found in lower case and created, patches below, across and past
// the old end, NUL bytes, an old report and a list with binary bytes.
RunRecord rich_entry() {
  RunRecord entry;
  entry.run_time = 99;
  entry.record_count = 3;
  // With an old length of 10, the patch at 9 has one old byte, "z", but three new ones, which end
  // at 12, the new length. Strings holding a NUL are given their length, since a bare literal
  // would end at the first NUL.
  entry.files.push_back(
      {"surface.dat",
       true,
       10,
       12,
       {{0, std::string("\0", 1), "\x03"}, {9, "z", std::string("\x05\0\x07", 3)}},
       {},
       0100644,
       12});
  // A created file has no old length and no old bytes, and its new length is where its last patch
  // ends: 901 + 1 = 902. The first overridden piece spans both patches, which touch at 901, and
  // the second starts at the same offset: both are allowed.
  entry.files.push_back({"VOXEL.DAT",
                         false,
                         0,
                         902,
                         {{900, "", "\x05"}, {901, "", "\x01"}},
                         {{900, std::string("\x07\0", 2)}, {900, "\x08"}},
                         0,
                         0});
  // A patch that ends exactly at the old end, 1819 + 1 = 1820, leaves the length as it was.
  entry.files.push_back({"TILES001.ART", true, 1820, 1820, {{1819, "p", "`"}}, {}, 0444, -1});
  entry.report_entry = "!summary.txt";
  entry.report_existed = true;
  entry.old_report = std::string("an old report\r\n\0\x1a", 17);
  entry.new_report = std::string("new\0", 4);
  entry.list_entry = "voxlist.lst";
  // A link must carry a target; the consistency cases below spoil this one in three ways.
  entry.list_kind = ListKind::symbolic_link;
  entry.list_link_target = "lists/mine.lst";
  entry.list_bytes = std::string("BARREL.KVX,5,0,450,3\r\n\xff\0", 24);
  return entry;
}

// Takes the digits in pairs, the inverse of hex(). Testing at + 1 rather than size() - 1 keeps an
// empty text from wrapping round; an odd last digit would be dropped.
std::string unhex(const std::string& text) {
  std::string bytes;
  for (std::size_t at = 0; at + 1 < text.size(); at += 2) {
    bytes += static_cast<char>(std::stoi(text.substr(at, 2), nullptr, 16));
  }
  return bytes;
}

// Numbers are little-endian. A record opens with "UNDO-RUN", its version, its length and a
// checksum, 24 bytes in all, and closes with the length again, two checksums and "UNDO-END", 24
// more. The length counts the whole record, frame included: 5601 is 0x156, or 342 bytes. These
// bytes are the format itself: a change to them needs a new version, or journals already written
// stop reading.
TEST(JournalFormat, LaysOutTheFileHeaderAndAnEntryByteForByte) {
  EXPECT_EQ(hex(file_header()), "4252454E544855534B20554E444F0D0A010000005A71FC49");
  EXPECT_EQ(hex(encode_run_record(small_entry())),
            "554E444F2D52554E030000005601000000000000313CFC9C0150000000000000"
            "0015CD853DFE9C9717010000000B00000000000000564F584C4953542E4C5354"
            "01000000000000000B00000000000000535552464143452E444154010C000000"
            "000000002153554D4D4152592E54585400040000000000000006000000000000"
            "00A40100000100A0D88557341601000000000000000300000000000000010000"
            "0000000000010300000000000000070809010000000000000004000000000000"
            "00010000000000000002000000000000000080010000FBFFFFFFFFFFFFFF1000"
            "000000000000746865206E6577207265706F72740D0A000000000000000000A0"
            "01000007000000000000000108000000000000D2040000000000000B00000000"
            "00000000002A36FE9C97170B00000000000000412C312C302C332C370D0A5601"
            "00000000000003960FA37263714A554E444F2D454E44");
}

// small_entry() as versions 1 and 2 wrote it: a body without its kind, then one with it.
const std::string small_entry_of_version_1 =
    "554E444F2D52554E01000000DC0000000000000008304B140100000000000000"
    "0B00000000000000535552464143452E44415401040000000000000006000000"
    "0000000001000000000000000300000000000000010000000000000001030000"
    "0000000000070809010000000000000004000000000000000100000000000000"
    "020C000000000000002153554D4D4152592E5458540000000000000000000B00"
    "000000000000564F584C4953542E4C53540B00000000000000412C312C302C33"
    "2C370D0ADC00000000000000688BFD71D54B81B7554E444F2D454E44";
// The kind byte, 01 before the count of files, makes this one byte longer than version 1: DD, or
// 221, against DC, or 220.
const std::string small_entry_of_version_2 =
    "554E444F2D52554E02000000DD0000000000000066E27FAF0101000000000000"
    "000B00000000000000535552464143452E444154010400000000000000060000"
    "0000000000010000000000000003000000000000000100000000000000010300"
    "0000000000000708090100000000000000040000000000000001000000000000"
    "00020C000000000000002153554D4D4152592E5458540000000000000000000B"
    "00000000000000564F584C4953542E4C53540B00000000000000412C312C302C"
    "332C370D0ADD000000000000008A631D8E7013DF84554E444F2D454E44";

// The tests below put this record on its own and inside an intent and a done record. What version
// 3 adds to it takes 41 bytes: one for the kind, eight for the length of an empty link target and
// four numbers of eight bytes, so 0x50 grows to 0x79.
const ListRecord list_record{"voxlist.lst", 22, 0xCBF43926, ListKind::file, "", {1, 2, 22, 3}};
// {"voxlist.lst", 22, 0xCBF43926} as version 2 recorded it.
const std::string list_record_of_version_2 =
    "554E444F2D52554E0200000050000000000000006D724167020B000000000000"
    "00766F786C6973742E6C737416000000000000002639F4CB5000000000000000"
    "EE29BDDE21F89276554E444F2D454E44";

TEST(JournalFormat, LaysOutTheRecordsOfAnUndoByteForByte) {
  EXPECT_EQ(hex(encode_list_record(list_record)),
            "554E444F2D52554E0300000079000000000000007F47DD1A020B000000000000"
            "00766F786C6973742E6C737416000000000000002639F4CB0000000000000000"
            "0001000000000000000200000000000000160000000000000003000000000000"
            "007900000000000000691F893E671F42B8554E444F2D454E44");
  // The list record is embedded without a kind byte of its own: after the intent's numbers and two
  // flags come the same 72 bytes that follow the 02 above.
  const UndoIntent intent{24, 300, 0xA1B2C3D4, 24, true, true, list_record};
  EXPECT_EQ(hex(encode_intent(intent)),
            "554E444F2D52554E0300000097000000000000002C70878C0318000000000000"
            "002C01000000000000D4C3B2A1180000000000000001010B0000000000000076"
            "6F786C6973742E6C737416000000000000002639F4CB00000000000000000001"
            "0000000000000002000000000000001600000000000000030000000000000097"
            "000000000000002517BA5379015F01554E444F2D454E44");
  // With the flag false no list record is written, not even an empty one: 24 + 1 + 8 + 1 + 24 =
  // 58, or 3A.
  EXPECT_EQ(hex(encode_done(UndoDone{324, false, {}})),
            "554E444F2D52554E030000003A000000000000007182CFBD0444010000000000"
            "00003A00000000000000288B84971230A93C554E444F2D454E44");
}

TEST(JournalFormat, ReadsEntriesOfEarlierVersions) {
  for (const auto& [version, bytes] :
       {std::pair{1u, small_entry_of_version_1}, std::pair{2u, small_entry_of_version_2}}) {
    const DecodedRecord decoded = decode_record(unhex(bytes));
    ASSERT_EQ(decoded.reading, RecordReading::sound) << version;
    EXPECT_EQ(decoded.version, version);
    EXPECT_EQ(decoded.kind, RecordKind::run);
    // The run keeps the version it was read from, and the fields that version lacks keep their
    // defaults; otherwise this comparison would fail.
    EXPECT_EQ(decoded.run, small_entry_of_version(version));
  }
  const std::string v1 = unhex(small_entry_of_version_1);
  // A body of version 1 has no kind byte, so the frame alone must settle the kind, even with no
  // byte of the body at hand.
  EXPECT_EQ(record_kind(*record_frame(v1.substr(0, record_header_size)), ""), RecordKind::run);
  const DecodedRecord record = decode_record(unhex(list_record_of_version_2));
  ASSERT_EQ(record.reading, RecordReading::sound);
  EXPECT_EQ(record.kind, RecordKind::list_put_back);
  // What version 2 did not record reads as a plain file, with no link target and an empty last
  // field.
  EXPECT_EQ(record.record, (ListRecord{"voxlist.lst", 22, 0xCBF43926, ListKind::file, "", {}}));
}

// Every kind, with every field set, comes back as it went.
TEST(JournalFormat, ReadsBackWhatItWrote) {
  for (const RunRecord& entry : {small_entry(), rich_entry()}) {
    const DecodedRecord decoded = decode_record(encode_run_record(entry));
    ASSERT_EQ(decoded.reading, RecordReading::sound);
    EXPECT_EQ(decoded.version, record_version);
    EXPECT_EQ(decoded.kind, RecordKind::run);
    EXPECT_EQ(decoded.run, entry);
  }
  const DecodedRecord record = decode_record(encode_list_record(list_record));
  ASSERT_EQ(record.reading, RecordReading::sound);
  EXPECT_EQ(record.kind, RecordKind::list_put_back);
  EXPECT_EQ(record.record, list_record);
  const UndoIntent intent{100, 200, 7, 60, false, true, list_record};
  const DecodedRecord read_intent = decode_record(encode_intent(intent));
  ASSERT_EQ(read_intent.reading, RecordReading::sound);
  EXPECT_EQ(read_intent.kind, RecordKind::undo_intent);
  EXPECT_EQ(read_intent.intent, intent);
  const UndoDone done{300, true, list_record};
  const DecodedRecord read_done = decode_record(encode_done(done));
  ASSERT_EQ(read_done.reading, RecordReading::sound);
  EXPECT_EQ(read_done.kind, RecordKind::undo_done);
  EXPECT_EQ(read_done.done, done);
  const RunsDropped dropped{4, -2};
  // This kind is framed here from its body by hand, the two steps that make a whole record of any
  // body.
  const DecodedRecord read_dropped = decode_record(framed_record(encode_body(dropped)));
  ASSERT_EQ(read_dropped.reading, RecordReading::sound);
  EXPECT_EQ(read_dropped.kind, RecordKind::runs_dropped);
  EXPECT_EQ(read_dropped.dropped, dropped);
}

// A run can be written as its start, the list's own bytes and a trailer, without a second copy of
// the list in memory. The result must not differ by a byte from encode_run_record(), or the reader
// would need to know which way was used.
TEST(JournalFormat, LaysOutAnEntryInThreePiecesAsInOne) {
  RunRecord entry = rich_entry();
  const std::string list = entry.list_bytes;
  // Cleared so that the start can learn the list's length only from its argument: it writes that
  // length, but none of the bytes.
  entry.list_bytes.clear();
  const std::string start = encode_run_record_start(entry, list.size());
  const std::uint64_t length = start.size() + list.size() + trailer_size;
  entry.list_bytes = list;
  // The checksum is carried on from the start into the list, which equals one taken over both
  // joined. The length includes the trailer, so it must be known before the trailer is made.
  EXPECT_EQ(start + list + encode_trailer(length, crc32(list, crc32(start))),
            encode_run_record(entry));
}

TEST(JournalFormat, ReadsBackAnEntryOfSeveralMegabytes) {
  RunRecord entry = rich_entry();
  entry.list_bytes.assign(5u << 20, 'L');
  entry.old_report.assign(3u << 20, '\0');
  const std::string bytes = encode_run_record(entry);
  // The length comes from the 24 header bytes alone, so a reader can tell where a large entry ends
  // before it reads the body.
  EXPECT_EQ(record_frame(bytes.substr(0, record_header_size))->length, bytes.size());
  const DecodedRecord decoded = decode_record(bytes);
  ASSERT_EQ(decoded.reading, RecordReading::sound);
  EXPECT_EQ(decoded.run, entry);
}

// One record each of kinds 1 to 4. The two tests below decode each of them once or twice for every
// byte it has, so keep them small.
std::vector<std::string> every_kind() {
  return {encode_run_record(rich_entry()), encode_list_record(list_record),
          encode_intent({100, 200, 7, 60, false, true, list_record}),
          encode_done({300, true, list_record})};
}

TEST(JournalFormat, RefusesAnEntryCutShortAnywhere) {
  for (const std::string& bytes : every_kind()) {
    // Starts at 0: no bytes at all are damaged too, not an absent entry.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      EXPECT_EQ(decode_record(bytes.substr(0, length)).reading, RecordReading::damaged) << length;
    }
  }
}

TEST(JournalFormat, RefusesAnEntryWithAnyByteChanged) {
  for (const std::string& bytes : every_kind()) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      // The lowest and the highest bit. On the version byte, 3 becomes 2, a version that can be
      // read, or 131, which looks newer; both must still come out as damaged, so the checksum has
      // to be judged before the version is believed.
      for (const unsigned char flip : {0x01, 0x80}) {
        std::string changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ flip);
        EXPECT_EQ(decode_record(changed).reading, RecordReading::damaged) << at;
      }
    }
  }
}

// Checksums made to hold over a body no version writes: a kind this version does not know,
// one that version 2 did not know, a record of a file that is not a list.
TEST(JournalFormat, RefusesAnUnknownKindAndARecordOfAnotherFile) {
  std::string unknown_kind = encode_list_record(list_record);
  // The kind is the first byte of the body, straight after the header; 6 is past the kinds in use.
  unknown_kind[record_header_size] = 6;
  unknown_kind = testing::entry_of_version(unknown_kind, record_version);
  EXPECT_EQ(decode_record(unknown_kind).reading, RecordReading::damaged);
  EXPECT_EQ(record_kind(*record_frame(unknown_kind.substr(0, record_header_size)), "\x06"),
            std::nullopt);
  // Kind 3, the intent, is known to version 3 but not to version 2, so a kind is judged together
  // with its version.
  EXPECT_EQ(body_kind(2, "\x03"), std::nullopt);
  EXPECT_EQ(decode_record(testing::entry_of_version(encode_done({300, false, {}}), 2)).reading,
            RecordReading::damaged);
  EXPECT_EQ(decode_record(encode_list_record({"GAME.EXE", 1, 2, ListKind::file, "", {}})).reading,
            RecordReading::damaged);
}

TEST(JournalFormat, TellsAnEntryOfANewerVersionFromADamagedOne) {
  const std::string bytes = encode_run_record(small_entry());
  // Version 4 is one past record_version. The checksums hold for it, which is what sets a newer
  // entry apart from a damaged one: the user can be told to update rather than that the journal is
  // broken.
  const DecodedRecord newer = decode_record(testing::entry_of_version(bytes, 4));
  EXPECT_EQ(newer.reading, RecordReading::newer_version);
  EXPECT_EQ(newer.version, 4u);
  // Version 0 does not count as an old one: its header gives no frame at all.
  EXPECT_EQ(record_frame(testing::entry_of_version(bytes, 0).substr(0, record_header_size)),
            std::nullopt);
}

// What a run stopped while appending leaves: the summary, once it is there whole, names every
// file; each file's patches follow as far as they were written.
TEST(JournalFormat, ReadsTheBeginningOfARunAsFarAsItGoes) {
  const RunRecord entry = rich_entry();
  const std::string body = encode_body(entry);
  // Holds the shortest length that gave a summary. Starting at the body's full size, it makes the
  // check below fail if even the whole body gives none, or if a longer beginning loses a summary
  // that a shorter one had.
  std::size_t summary_at = body.size();
  std::size_t files_before = 0;
  for (std::size_t length = 0; length <= body.size(); ++length) {
    const RunBeginning beginning = decode_run_beginning(record_version, body.substr(0, length));
    if (!beginning.summary) {
      EXPECT_LT(length, summary_at) << length;
      EXPECT_TRUE(beginning.run.files.empty());
      continue;
    }
    summary_at = std::min(summary_at, length);
    ASSERT_EQ(beginning.run.files.size(), entry.files.size()) << length;
    EXPECT_EQ(beginning.run.list_entry, entry.list_entry);
    EXPECT_EQ(beginning.run.run_time, entry.run_time);
    // More bytes must never give fewer finished files.
    EXPECT_GE(beginning.files_read, files_before) << length;
    files_before = beginning.files_read;
    for (std::size_t file = 0; file < entry.files.size(); ++file) {
      const auto& read = beginning.run.files[file];
      EXPECT_EQ(read.existed, entry.files[file].existed);
      // The file being read when the bytes ran out may have fewer patches than it should, but
      // those it has must be whole and in order; a patch cut in the middle is left out.
      ASSERT_LE(read.patches.size(), entry.files[file].patches.size());
      for (std::size_t patch = 0; patch < read.patches.size(); ++patch) {
        EXPECT_EQ(read.patches[patch], entry.files[file].patches[patch]) << length;
      }
      // Files below files_read are complete, overridden bytes and lengths included, so they can be
      // compared whole.
      if (file < beginning.files_read) {
        EXPECT_EQ(read, entry.files[file]) << length;
      }
    }
  }
  // The summary comes ahead of all patches, so its place depends on names alone: one byte of kind,
  // eight of length and 119 of summary end it at 128 here, however large the patches are.
  EXPECT_LT(summary_at, 160u);
  EXPECT_EQ(files_before, entry.files.size());
  // Version 2 has no summary at its front. These 80 bytes of its body stop inside the first patch,
  // before the report and the list are named.
  EXPECT_FALSE(decode_run_beginning(2, unhex(small_entry_of_version_2).substr(24, 80)).summary);
}

// The undo reads a run without its list's bytes: any beginning of the body that reaches them
// gives the whole entry but those, and where they lie; a shorter one asks for more.
TEST(JournalFormat, ReadsARunAsFarAsItsListAndPlacesTheListsBytes) {
  const std::pair<std::uint32_t, std::string> bodies[] = {
      {1, unhex(small_entry_of_version_1)},
      {2, unhex(small_entry_of_version_2)},
      {record_version, encode_run_record(small_entry())},
      {record_version, encode_run_record(rich_entry())}};
  for (const auto& [version, whole] : bodies) {
    const DecodedRecord decoded = decode_record(whole);
    ASSERT_EQ(decoded.reading, RecordReading::sound);
    RunRecord expected = decoded.run;
    expected.list_bytes.clear();
    // Twice the trailer's size stands for header and trailer together, which holds because both
    // are 24 bytes.
    const std::string body = whole.substr(record_header_size, whole.size() - 2 * trailer_size);
    // The list's bytes end the body in all three versions. For small_entry() the body has 342 - 48
    // = 294 bytes and the list 11, so they begin at 283.
    const std::size_t list_at = body.size() - decoded.run.list_bytes.size();
    for (std::size_t length = 0; length <= body.size(); ++length) {
      RunHead head;
      const HeadReading reading =
          decode_run_head(version, body.substr(0, length), body.size(), head);
      // One byte short of the list is still too little, since the list's length comes just before
      // it: in small_entry(), 282 bytes want more and 283 are enough.
      if (length < list_at) {
        EXPECT_EQ(reading, HeadReading::wants_more) << version << " " << length;
        continue;
      }
      ASSERT_EQ(reading, HeadReading::sound) << version << " " << length;
      EXPECT_EQ(head.run, expected);
      EXPECT_EQ(head.list_offset, list_at);
      EXPECT_EQ(head.list_length, decoded.run.list_bytes.size());
    }
  }
  RunRecord inconsistent = small_entry();
  // Two old bytes at 3 would end at 5, past the old length of 4: the head is checked for
  // consistency even though the list is not read.
  inconsistent.files[0].patches[0].old_bytes = "\x01\x02";
  const std::string body = encode_body(inconsistent);
  RunHead head;
  EXPECT_EQ(decode_run_head(record_version, body, body.size(), head), HeadReading::damaged);
  // A list's length that is not what the body has left, and a record's body.
  const std::string sound = encode_body(small_entry());
  // One byte more than the list's stated length would be left over: 12 against 11.
  EXPECT_EQ(decode_run_head(record_version, sound, sound.size() + 1, head), HeadReading::damaged);
  const std::string record = encode_body(list_record);
  EXPECT_EQ(decode_run_head(record_version, record, record.size(), head), HeadReading::damaged);
}

TEST(JournalFormat, RefusesAnEntryWhoseChecksumHoldsButWhoseRecordsDoNot) {
  RunRecord entry = small_entry();
  entry.files[0].patches[0].old_bytes = "\x01\x02";  // reaches past the old length of 4
  // The encoder writes the inconsistent run without complaint, checksums and all, so it is the
  // decoder that must check the run itself.
  EXPECT_EQ(decode_record(encode_run_record(entry)).reading, RecordReading::damaged);
}

// A plain function pointer is enough because the lambdas below capture nothing.
struct ConsistencyCase {
  const char* name;
  void (*change)(RunRecord&);
};

// GoogleTest finds this by its name and argument type, and then shows a failing case by name
// instead of by its raw bytes.
void PrintTo(const ConsistencyCase& c, std::ostream* out) {
  *out << c.name;
}

class JournalConsistency : public ::testing::TestWithParam<ConsistencyCase> {};

TEST_P(JournalConsistency, RefusesWhatNoRunDoes) {
  RunRecord entry = rich_entry();
  // Proves the entry sound first, so that the refusal below can only come from the one change.
  ASSERT_TRUE(is_consistent(entry));
  GetParam().change(entry);
  EXPECT_FALSE(is_consistent(entry));
}

// Each case breaks one rule of rich_entry() and refers to its files by index, so a change there
// must be checked against these. OffsetWraps puts a one-byte patch at the highest offset, whose
// end wraps to 0 and would pass a plain comparison with the new length.
const ConsistencyCase inconsistencies[] = {
    {"FileNotTheTools", [](RunRecord& e) { e.files[0].entry = "../GAME.EXE"; }},
    {"ArtFileWithoutDigits", [](RunRecord& e) { e.files[2].entry = "TILESABC.ART"; }},
    {"OneFileTwice", [](RunRecord& e) { e.files[1].entry = "Surface.Dat"; }},
    {"ReportNotTheTools", [](RunRecord& e) { e.report_entry = "REPORT.TXT"; }},
    {"ListNotTheTools", [](RunRecord& e) { e.list_entry = "OTHER.LST"; }},
    {"LengthShrinks", [](RunRecord& e) { e.files[2].new_length = 1819; }},
    {"NewLengthNotTheHighestEnd", [](RunRecord& e) { e.files[0].new_length = 13; }},
    {"CreatedFileWithAnOldLength", [](RunRecord& e) { e.files[1].old_length = 1; }},
    {"OldBytesShort", [](RunRecord& e) { e.files[0].patches[1].old_bytes.clear(); }},
    {"OldBytesPastTheOldEnd", [](RunRecord& e) { e.files[1].patches[0].old_bytes = "x"; }},
    {"EmptyPatch",
     [](RunRecord& e) {
       // The file's old and new lengths are equal, so the new length stays right without the
       // patch, and only its emptiness is wrong.
       e.files[2].patches[0] = {100, "", ""};
     }},
    {"PatchesOverlap",
     [](RunRecord& e) {
       // Now covers 900 and 901, of which patch 0 already writes 900. It still ends at 902, so the
       // new length does not give it away.
       e.files[1].patches[1] = {900, "", "\x01\x02"};
     }},
    {"OffsetWraps", [](RunRecord& e) { e.files[1].patches[0].offset = ~std::uint64_t{0}; }},
    {"OverriddenWhereNoPatchIs",
     [](RunRecord& e) {
       // Covers 899 and 900, but the patches begin at 900.
       e.files[1].overridden.push_back({899, "\x01\x02"});
     }},
    {"OverriddenPastThePatches",
     [](RunRecord& e) {
       // Covers 901 and 902, but the patches end before 902.
       e.files[1].overridden.push_back({901, "\x01\x02"});
     }},
    {"OverriddenEmpty",
     [](RunRecord& e) {
       e.files[1].overridden.push_back({900, ""});
     }},
    {"OldReportOfNoReport", [](RunRecord& e) { e.report_existed = false; }},
    // A link's target as no system gives it: the undo could never make that link again.
    {"LinkWithoutATarget", [](RunRecord& e) { e.list_link_target.clear(); }},
    {"LinkTargetWithANul", [](RunRecord& e) { e.list_link_target = std::string("A\0B", 3); }},
    {"LinkTargetTooLong", [](RunRecord& e) { e.list_link_target = std::string(4096, 'x'); }},
};

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, JournalConsistency, ::testing::ValuesIn(inconsistencies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JournalFormat, TellsWhatAFilesFirstBytesAre) {
  const std::string ours = file_header();
  EXPECT_EQ(file_header_kind(ours), FileHeader::ours);
  EXPECT_EQ(file_header_kind(ours + "more"), FileHeader::ours);
  for (std::size_t length = 0; length < ours.size(); ++length) {
    // Length 0 counts as well: an empty file is a header not yet written, not someone else's file.
    EXPECT_EQ(file_header_kind(ours.substr(0, length)), FileHeader::unfinished) << length;
  }
  // Zeros are no beginning of our header, yet they are taken for one never finished, as when a
  // file has grown but its bytes were not stored.
  EXPECT_EQ(file_header_kind(std::string(10, '\0')), FileHeader::unfinished);
  // Shorter than a header too, so being short is not enough: the bytes must match as far as they
  // go.
  EXPECT_EQ(file_header_kind("my notes"), FileHeader::foreign);
  EXPECT_EQ(file_header_kind(std::string(40, 'x')), FileHeader::foreign);
  std::string changed = ours;
  // Byte 17 is the second of the version's four, so the version reads as 257. With a checksum that
  // does not hold, that is foreign and not a newer layout.
  changed[17] = 1;  // the version, its checksum left as it was
  EXPECT_EQ(file_header_kind(changed), FileHeader::foreign);
  // The file's layout is numbered apart from its records: the layout is 1 while records are at
  // version 3.
  EXPECT_EQ(file_header_kind(testing::header_of_layout(2)), FileHeader::newer_layout);
  EXPECT_EQ(file_header_kind(testing::header_of_layout(0)), FileHeader::foreign);
}

}  // namespace
}  // namespace brenthusk::journal_format
