// The record framework: body layout, registration per version, scratch fields,
// bounded reading and the saving through a temporary file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "RecordTestSupport.h"
#include "platform/WinTypes.h"
#include "records/DataRecord.h"
#include "support/BytesRead.h"
#include "support/TempDir.h"

using recordtest::ByteBuilder;
using recordtest::Bytes;
using recordtest::LogCapture;

namespace {

// A record with one four-byte field and one string; its saved body puts the field count and fields
// first, then the string count and strings, as the ByteBuilder forms below spell out.
class cIntAndString : public cDataRecord {
 public:
  int nValue = 0;
  std::string text;
  // ClearFields comes first so that registering again for another version replaces the list rather
  // than adding to it; the order of the Add calls is the order on disk.
  void RegisterFields(int nVersion) override {
    ClearFields(nVersion);
    AddField4(nValue);
    AddStrField(text);
  }
};

// A class whose layout changed: two ints dropped at 61 for two doubles, a
// member added at 100.
class cVersioned : public cDataRecord {
 public:
  short nShort = 0;
  // Loading a file older than 61 leaves these defaults in place, while ResetFields sets them to
  // zero.
  double dPair[2] = {0.5, 0.25};
  BYTE byFlag = 0;
  // A body with fewer fields than registered leaves this at 77.
  int nAdded = 77;
  std::string name;
  std::string note;
  // A second argument marks the version threshold: AddScratch4(2, 61) counts two four-byte fields
  // only below 61, AddField8(dPair, 61) takes their place from 61, and nAdded and note count from
  // 100. At 60 that is short, scratch, scratch, byte: 4 fields of 2+4+4+1 = 11 bytes.
  void RegisterFields(int nVersion) override {
    ClearFields(nVersion);
    AddField2(nShort);
    AddScratch4(2, 61);
    AddField8(dPair, 61);
    AddField1(byFlag);
    AddField4(nAdded, 100);
    AddStrField(name);
    AddStrField(note, 100);
  }
};

// The current version is written before the body, as a file holds it, so the result can be fed
// straight back through Load.
Bytes Save(cDataRecord& record) {
  cRecordWriter out;
  out.WriteI32(nCurVersion);
  record.Save(out, cLoadContext{});
  return out.Bytes();
}

bool Load(cDataRecord& record, const Bytes& bytes) {
  // The name given here is the one the log lines carry; the result is false when reading the body
  // fails, which the damage tests count on.
  return LoadDataBytes(bytes, "test.dat", [&](cRecordReader& in) { record.Load(in, cLoadContext{}); });
}

TEST(DataRecord, IntAndStringIsTheDocumented24Bytes) {
  cIntAndString record;
  record.nValue = 5;
  record.text = "abc";
  Bytes expected = {0xB8, 0x02, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 0x61, 0x62, 0x63, 0};
  EXPECT_EQ(Save(record), expected);

  cIntAndString loaded;
  ASSERT_TRUE(Load(loaded, expected));
  EXPECT_EQ(loaded.nValue, 5);
  EXPECT_EQ(loaded.text, "abc");
}

TEST(DataRecord, EmptyStringIsLengthOneWithoutBytes) {
  cIntAndString record;
  Bytes bytes = Save(record);
  // The empty string is still written with a length of one and no bytes after it: 16 bytes of
  // version, counts and field, plus a four-byte length, make 20.
  EXPECT_EQ(bytes, ByteBuilder().I32(696).U32(1).I32(0).U32(1).Str("").Get());
  EXPECT_EQ(bytes.size(), 20u);
}

TEST(DataRecord, StringsAreSavedWholeAndEndAtTheirFirstNul) {
  cIntAndString record;
  // Nine thousand characters come back at full size: saving does not shorten a long string.
  record.text = std::string(9000, 'x');
  cIntAndString loaded;
  ASSERT_TRUE(Load(loaded, Save(record)));
  EXPECT_EQ(loaded.text.size(), 9000u);

  record.text = std::string("ab\0cd", 5);
  // A string with an embedded nul is saved only up to it, and the member itself is cut to match,
  // so memory and file agree.
  EXPECT_EQ(Save(record), ByteBuilder().I32(696).U32(1).I32(0).U32(1).Str("ab").Get());
  EXPECT_EQ(record.text, "ab");
}

TEST(DataRecord, CarriageReturnsAreStrippedOnLoadWhileSwitchedOn) {
  Bytes bytes = ByteBuilder().I32(696).U32(1).I32(0).U32(1).Str("a\r\nb").Get();
  cIntAndString record;
  ASSERT_TRUE(Load(record, bytes));
  EXPECT_EQ(record.text, "a\nb");

  // bStripCR is a global switch, turned back on right after the load so other tests keep
  // stripping.
  bStripCR = false;
  ASSERT_TRUE(Load(record, bytes));
  bStripCR = true;
  EXPECT_EQ(record.text, "a\r\nb");
  // StripStrCR applies the same stripping afterwards, to a record already loaded.
  record.StripStrCR();
  EXPECT_EQ(record.text, "a\nb");
}

TEST(DataRecord, RegistrationFollowsTheVersionThresholds) {
  struct Case {
    int version;
    std::size_t fields;
    std::size_t bytes;
    std::size_t strings;
  };
  cVersioned record;
  // At 60 the dropped ints are two four-byte fields; at 61 the doubles replace them as one 16-byte
  // field; from 100 nAdded and note join, giving 23 bytes and two strings.
  for (Case c : {Case{60, 4, 2 + 4 + 4 + 1, 1}, Case{61, 3, 2 + 16 + 1, 1}, Case{99, 3, 19, 1}, Case{100, 4, 23, 2},
                 Case{696, 4, 23, 2}}) {
    record.RegisterFields(c.version);
    EXPECT_EQ(record.Fields().size(), c.fields) << c.version;
    EXPECT_EQ(record.FieldBytes(), c.bytes) << c.version;
    EXPECT_EQ(record.StrFields().size(), c.strings) << c.version;
  }
}

TEST(DataRecord, OldFilesFillScratchAndKeepNewerMembers) {
  // Version 60: the short, two dropped ints (a field each), the byte; one string.
  Bytes bytes = ByteBuilder().I32(60).U32(4).I16(-3).I32(111).I32(222).U8(9).U32(1).Str("old").Get();
  cVersioned record;
  record.nAdded = 41;
  ASSERT_TRUE(Load(record, bytes));
  EXPECT_EQ(record.nShort, -3);
  EXPECT_EQ(record.byFlag, 9);
  EXPECT_EQ(record.dPair[0], 0.5);
  // nAdded was set to 41 before loading; a member the old file lacks keeps its value.
  EXPECT_EQ(record.nAdded, 41);
  EXPECT_EQ(record.name, "old");
  // nFileVersion is global and holds the version read from the last body loaded.
  EXPECT_EQ(nFileVersion, 60);

  // Saving writes the current layout and version.
  Bytes saved = Save(record);
  // The scratch values 111 and 222 go nowhere: dPair keeps its defaults, and note, missing from
  // the old file, is written empty.
  EXPECT_EQ(saved,
            ByteBuilder().I32(696).U32(4).I16(-3).F64(0.5).F64(0.25).U8(9).I32(41).U32(2).Str("old").Str("").Get());
}

TEST(DataRecord, FewerFieldsThanRegisteredLeaveTheRestUnchanged) {
  // One field where four are registered, and no strings: only nShort is read.
  Bytes bytes = ByteBuilder().I32(696).U32(1).I16(12).U32(0).Get();
  cVersioned record;
  record.byFlag = 4;
  ASSERT_TRUE(Load(record, bytes));
  EXPECT_EQ(record.nShort, 12);
  EXPECT_EQ(record.byFlag, 4);
  EXPECT_EQ(record.nAdded, 77);
}

TEST(DataRecord, StringLengthsZeroAndOneAreTheEmptyString) {
  for (std::uint32_t length : {0u, 1u}) {
    cIntAndString record;
    record.text = "before";
    // Lengths 0 and 1 both load as empty and replace the earlier text.
    ASSERT_TRUE(Load(record, ByteBuilder().I32(696).U32(1).I32(5).U32(1).U32(length).Get())) << length;
    EXPECT_EQ(record.text, "") << length;
  }
}

TEST(DataRecord, DamagedBodiesFailWithOneLineNamingFileAndOffset) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* reason;
  };
  // Each case trips a different check: a field count above what the version registers, counts
  // larger than the bytes left could hold, and a string length beyond the limit or the rest of the
  // body.
  const Case cases[] = {
      {"surplus field", ByteBuilder().I32(696).U32(2).I32(1).I32(2).U32(0).Get(), "2 fields where version 696"},
      {"huge field count", ByteBuilder().I32(696).U32(0xFFFFFFFF).Get(), "fields where"},
      {"huge string count", ByteBuilder().I32(696).U32(1).I32(1).U32(0xFFFFFFFF).Get(), "strings where"},
      {"string past the end", ByteBuilder().I32(696).U32(1).I32(1).U32(1).U32(0xFFFFFFFF).Get(), "beyond the limit"},
      {"string longer than the rest", ByteBuilder().I32(696).U32(1).I32(1).U32(1).U32(9).U8('a').Get(), "bytes left"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    cIntAndString record;
    EXPECT_FALSE(Load(record, c.bytes)) << c.what;
    ASSERT_EQ(log.Lines().size(), 1u) << c.what;
    // Every failure line names the file and the offset where reading stopped.
    EXPECT_NE(log.Lines()[0].find("test.dat: offset "), std::string::npos) << log.Lines()[0];
    EXPECT_NE(log.Lines()[0].find(c.reason), std::string::npos) << log.Lines()[0];
  }
}

TEST(DataRecord, EveryCutOfAValidFileFailsCleanly) {
  cVersioned record;
  record.name = "name";
  record.note = "note";
  Bytes whole = Save(record);
  // Every prefix short of the whole, from zero bytes up, must fail with exactly one log line.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    LogCapture log;
    cVersioned loaded;
    EXPECT_FALSE(Load(loaded, Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)))) << cut;
    EXPECT_EQ(log.Lines().size(), 1u) << cut;
  }
  cVersioned loaded;
  EXPECT_TRUE(Load(loaded, whole));
}

TEST(DataRecord, ResetAndCopyWalkTheCurrentRegistration) {
  cVersioned a;
  a.nShort = 3;
  a.name = "x";
  a.ResetFields();
  // ResetFields sets registered members to zero, not to their declared defaults, as dPair[1] and
  // nAdded show.
  EXPECT_EQ(a.nShort, 0);
  EXPECT_EQ(a.dPair[1], 0.0);
  EXPECT_EQ(a.nAdded, 0);
  EXPECT_EQ(a.name, "");

  cVersioned b;
  b.nShort = 8;
  b.dPair[1] = 2.5;
  b.note = "n";
  a.CopyFields(b);
  EXPECT_EQ(a.nShort, 8);
  EXPECT_EQ(a.dPair[1], 2.5);
  EXPECT_EQ(a.note, "n");

  // A copied record never walks the descriptors of its original.
  cVersioned copy = b;
  copy.ResetFields();
  EXPECT_EQ(b.nShort, 8);
}

TEST(DataRecord, NestingBeyondItsLimitFails) {
  cRecordReader in(Bytes{}, "nest");
  std::function<void(int)> descend = [&](int depth) {
    // Each level lives until its scope ends, with a limit of 3: descend(2) makes three levels and
    // passes, descend(3) makes a fourth and throws, and passing again afterwards shows that
    // unwinding lowered the depth.
    cRecordReader::cNesting level(in, 3, "flow");
    if (depth) descend(depth - 1);
  };
  EXPECT_NO_THROW(descend(2));
  EXPECT_THROW(descend(3), cLoadError);
  EXPECT_NO_THROW(descend(2));
}

TEST(DataRecord, CountsAreBoundedByTheBytesLeft) {
  // Three four-byte entries need 12 of the 16 bytes left after the count and pass; below, four
  // entries would need 16 of 12 and throw.
  cRecordReader in(ByteBuilder().U32(3).U32(0).U32(0).U32(0).U32(4).Get(), "count");
  EXPECT_EQ(in.ReadCount(4, "entry"), 3u);
  // A zero-length read into a null buffer must not throw.
  in.ReadBytes(nullptr, 0);
  cRecordReader tooMany(ByteBuilder().U32(4).U32(0).U32(0).U32(0).Get(), "count");
  EXPECT_THROW(tooMany.ReadCount(4, "entry"), cLoadError);
}

class DataRecordFiles : public ::testing::Test {
 protected:
  testsupport::TempDir dir{true};
};

TEST_F(DataRecordFiles, SaveGoesThroughATemporaryFileAndWritesTheCurrentVersion) {
  dir.Write("rec.dat", recordtest::AsString(ByteBuilder().I32(60).U32(1).I16(1).U32(0).Get()));
  cVersioned record;
  // LoadFromFile and SaveToFile return 1 on success and 0 on failure.
  ASSERT_EQ(record.LoadFromFile("rec.dat", cLoadContext{}), 1);
  ASSERT_EQ(record.SaveToFile("rec.dat", cLoadContext{}), 1);
  std::string saved = dir.Read("rec.dat");
  ASSERT_GE(saved.size(), 4u);
  EXPECT_EQ(saved.substr(0, 4), std::string("\xB8\x02\0\0", 4));
  int files = 0;
  // Only rec.dat remains, so the temporary file the save went through is gone.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "rec.dat");
  }
  EXPECT_EQ(files, 1);
}

TEST_F(DataRecordFiles, MissingFilesAndFoldersFailWithoutTouchingAnything) {
  cIntAndString record;
  record.nValue = 9;
  EXPECT_EQ(record.LoadFromFile("absent.dat", cLoadContext{}), 0);
  EXPECT_EQ(record.nValue, 9);
  // Backslashes separate folders; a save into a folder that is not there fails and creates
  // nothing.
  EXPECT_EQ(record.SaveToFile("no\\such\\folder.dat", cLoadContext{}), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  // An empty path names the file "err".
  dir.Write("err", std::string("\xB8\x02\0\0\1\0\0\0\7\0\0\0\0\0\0\0", 16));
  EXPECT_EQ(record.LoadFromFile("", cLoadContext{}), 1);
  EXPECT_EQ(record.nValue, 7);
}

// A failed save tells why through the writer's result, the first failing
// step's reason, even after the temporary file it made is cleaned up.
TEST_F(DataRecordFiles, AFailedSaveKeepsItsReason) {
  // Writing a file inside taken.dat makes taken.dat a folder.
  dir.Write("taken.dat/inside", "a folder stands at the name");
  const struct {
    const char* path;
    int reason;
  } cases[] = {{"no\\such\\folder.dat", ENOENT}, {"taken.dat", EISDIR}};
  cIntAndString record;
  for (const auto& c : cases) {
    EXPECT_EQ(record.SaveToFile(c.path, cLoadContext{}), 0) << c.path;
    // The error is the first failing step's, kept even after the temporary file is cleaned up.
    EXPECT_EQ(LastWriteFailure().error, c.reason) << c.path;
  }
  EXPECT_EQ(dir.Read("taken.dat/inside"), "a folder stands at the name");
}

// A file far over the size a record may have (50 GB, sparse) is refused from
// its size alone: none of it is read.
TEST_F(DataRecordFiles, AFileFarOverTheSizeCapIsRefusedUnread) {
  recordtest::LogCapture log;
  dir.Write("huge.dat", "");
  // 50LL << 30 is 53,687,091,200 bytes, made sparse by truncate so it takes no disk space.
  ASSERT_EQ(truncate((dir / "huge.dat").c_str(), 50LL << 30), 0) << std::strerror(errno);
  const long long before = testsupport::BytesRead();
  ASSERT_GE(before, 0) << "this process's read count cannot be had";
  cIntAndString record;
  EXPECT_EQ(record.LoadFromFile("huge.dat", cLoadContext{}), 0);
  // Fewer than 64 KiB read by the process shows that the size is checked before any reading.
  EXPECT_LT(testsupport::BytesRead() - before, 64 * 1024) << "bytes read";
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"huge.dat: file larger than 268435456 bytes"});
}

}  // namespace
