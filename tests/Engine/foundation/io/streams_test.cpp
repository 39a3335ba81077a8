/*
 * Checks the stream classes and adapters. For TVEBufferedStreamAdapter it covers the FIFO across
 * reads, writes and seeks, and inner writes that are short or stall. It also covers the progress
 * and compression adapters, TVEFileStream's replace-on-close writing and its logging of open
 * failures, temporary files, and TVEStreamReader's line and character reading. CountingStream
 * extends TMemoryStream to record each inner Read size and count writes and moves. It can also cap
 * writes by total size or per call, so each case can check how an adapter drives its inner stream.
 */
#include "Engine/foundation/io/VEStreams.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Engine/foundation/io/VEStreamReader.h"
#include "Engine/foundation/util/VELogger.h"
#include "io_test_util.h"

namespace fs = std::filesystem;
using namespace vesk;
using vesk::test::ReadAll;

namespace {

// A memory stream that records what its users asked of it.
class CountingStream : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  std::int32_t Read(void* buffer, std::int32_t count) override {
    ++reads;
    readSizes.push_back(count);
    return TMemoryStream::Read(buffer, count);
  }
  std::int32_t Write(const void* buffer, std::int32_t count) override {
    ++writes;
    // writeLimit caps the total size: with 1000 and an empty stream, a 5000-byte write takes 1000,
    // and every later write takes 0.
    if (writeLimit >= 0) count = std::min(count, writeLimit - static_cast<std::int32_t>(GetSize()));
    if (writeChunk >= 0) count = std::min(count, writeChunk);
    // A count of zero or less returns 0 without calling the base.
    return count > 0 ? TMemoryStream::Write(buffer, count) : 0;
  }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    // Seek(0, soCurrent) only asks for the position, so it does not count as a move.
    if (!(offset == 0 && origin == TSeekOrigin::soCurrent)) ++moves;
    return TMemoryStream::Seek(offset, origin);
  }
  int reads = 0, writes = 0, moves = 0;
  std::vector<std::int32_t> readSizes;
  std::int32_t writeLimit = -1;  // the stream takes no bytes beyond this size
  std::int32_t writeChunk = -1;  // nor more than this many in one call
};

// The value i*7 gains one extra step every 251 bytes, so bytes 256 apart differ: i=1 gives 7 and
// i=251 gives 1758 & 0xFF = 222.
std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

TEST(BufferedAdapter, SmallReadFillsTheFifoOnceFromTheInnerStream) {
  auto inner = std::make_unique<CountingStream>(Pattern(100));
  CountingStream* raw = inner.get();
  TVEBufferedStreamAdapter buffered(std::move(inner), true, false);
  EXPECT_EQ(buffered.ReadAhead, 8192);
  char head[10];
  // Ten bytes are asked for, but the one fill pulls all 100 from the inner stream.
  ASSERT_EQ(buffered.Read(head, 10), 10);
  EXPECT_EQ(std::string(head, 10), Pattern(100).substr(0, 10));
  EXPECT_EQ(raw->reads, 1);
  EXPECT_EQ(buffered.BytesRead, 100);
  EXPECT_EQ(buffered.GetPosition(), 10);
  EXPECT_EQ(raw->moves, 0);  // the position query never moved the inner stream
  EXPECT_EQ(ReadAll(buffered), Pattern(100).substr(10));
  EXPECT_EQ(buffered.GetPosition(), 100);
}

TEST(BufferedAdapter, ReadLargerThanTheFifoTakesTheRestStraightFromTheStream) {
  const std::string data = Pattern(300000);
  auto inner = std::make_unique<CountingStream>(data);
  CountingStream* raw = inner.get();
  TVEBufferedStreamAdapter buffered(std::move(inner), true, false);
  std::string got(200000, '\0');
  ASSERT_EQ(buffered.Read(got.data(), 200000), 200000);
  EXPECT_EQ(got, data.substr(0, 200000));
  // A full FIFO holds 131,071 bytes; the rest comes straight from the stream.
  EXPECT_EQ(raw->readSizes, (std::vector<std::int32_t>{131071, 200000 - 131071}));
  EXPECT_EQ(buffered.GetPosition(), 200000);
}

TEST(BufferedAdapter, AnyMixOfLargeAndSmallReadsGivesTheBytesInOrder) {
  // Reads of at least the read-ahead with nothing held go straight to the
  // inner stream; smaller ones, and any while bytes are held, through the FIFO.
  const std::string data = Pattern(60000);
  struct Case { std::vector<std::int32_t> reads; std::vector<std::int32_t> innerReads; };
  // Trace of the last case: the first 3 fill 8192 bytes, leaving 51808 in the source, and the
  // second 3 leave 8186 held. The 70000 then takes those 8186 and asks the inner stream for 70000,
  // which gives 51808. It then asks once more for the 10006 still missing, which gives 0.
  const Case cases[] = {
      {{8192, 8192, 100}, {8192, 8192, 8192}},
      {{10, 9000, 8192}, {8192, 9000, 8192}},  // 8182 held, the rest filled after them
      // Short at the end: the rest is asked for once more, as a fill would.
      {{50000, 20000}, {50000, 20000, 10000}},
      // At the end a memory stream says nothing is left: one read, no fill.
      {{60000, 10}, {60000, 10}},
      {{3, 3, 70000}, {8192, 70000, 70000 - (8186 + 51808)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.reads));
    auto inner = std::make_unique<CountingStream>(data);
    CountingStream* raw = inner.get();
    TVEBufferedStreamAdapter buffered(std::move(inner), true, false);
    std::string got;
    for (const std::int32_t n : c.reads) {
      std::string piece(static_cast<std::size_t>(n), '\0');
      const std::int32_t done = buffered.Read(piece.data(), n);
      // A negative return is counted as no bytes.
      got.append(piece.data(), static_cast<std::size_t>(std::max(done, 0)));
      EXPECT_EQ(buffered.GetPosition(), static_cast<std::int64_t>(got.size()));
    }
    EXPECT_EQ(got, data.substr(0, got.size()));
    std::size_t asked = 0;
    for (const std::int32_t n : c.reads) asked += static_cast<std::size_t>(n);
    EXPECT_EQ(got.size(), std::min(data.size(), asked));
    EXPECT_EQ(raw->readSizes, c.innerReads);
  }
}

TEST(BufferedAdapter, SeeksFromTheCurrentPositionAccountForBufferedBytes) {
  const std::string data = Pattern(1000);
  TVEBufferedStreamAdapter buffered(std::make_unique<CountingStream>(data), 64, false);
  char b[10];
  buffered.Read(b, 10);
  // The FIFO already holds bytes past 10, yet seeking 5 from the current position lands on 15, not
  // on 5 past the inner stream's position.
  EXPECT_EQ(buffered.Seek(5, TSeekOrigin::soCurrent), 15);
  ASSERT_EQ(buffered.Read(b, 1), 1);
  EXPECT_EQ(b[0], data[15]);
  EXPECT_EQ(buffered.Seek(-10, TSeekOrigin::soEnd), 990);
  EXPECT_EQ(ReadAll(buffered), data.substr(990));
}

TEST(BufferedAdapter, WritesAreQueuedAndAllReachTheInnerStream) {
  auto inner = std::make_unique<CountingStream>();
  CountingStream* raw = inner.get();
  const std::string data = Pattern(100000);
  {
    // The third argument turns on write buffering; reading is off.
    TVEBufferedStreamAdapter buffered(std::move(inner), false, true);
    for (std::size_t i = 0; i < data.size(); i += 10) ASSERT_EQ(buffered.Write(data.data() + i, 10), 10);
    EXPECT_EQ(buffered.GetPosition(), 100000);
    EXPECT_LT(raw->writes, 10);  // a few FIFO-sized writes, not ten thousand
    buffered.Flush();
    EXPECT_EQ(raw->Bytes(), data);
  }
}

TEST(BufferedAdapter, AStalledInnerStreamIsReportedNotDropped) {
  auto inner = std::make_unique<CountingStream>();
  inner->writeLimit = 1000;
  TVEBufferedStreamAdapter buffered(std::move(inner), false, true);
  // All 5000 bytes are taken into the FIFO. On Flush the inner stream takes only 1000, so the
  // adapter raises EWriteError instead of dropping the rest.
  ASSERT_EQ(buffered.Write(Pattern(5000).data(), 5000), 5000);  // queued
  EXPECT_THROW(buffered.Flush(), EWriteError);
  // A direct write larger than the FIFO reports the short count.
  TVEBufferedStreamAdapter direct(std::make_unique<CountingStream>(), false, false);
  static_cast<CountingStream&>(direct.Inner()).writeLimit = 10;
  // Without write buffering the inner stream's short count of 10 is returned as it is.
  EXPECT_EQ(direct.Write(Pattern(50).data(), 50), 10);
}

TEST(BufferedAdapter, ShortInnerWritesAreRepeatedUntilEverythingIsOut) {
  // A pipe or socket takes a few bytes per call; none may be lost in between.
  const std::string data = Pattern(50000);
  for (bool buffered : {true, false}) {
    auto inner = std::make_unique<CountingStream>();
    CountingStream* raw = inner.get();
    // Each inner write takes at most 7 bytes, so the 50000 bytes need at least 7143 inner calls,
    // with and without the FIFO.
    raw->writeChunk = 7;
    TVEBufferedStreamAdapter adapter(std::move(inner), false, buffered);
    ASSERT_EQ(adapter.Write(data.data(), 100), 100);
    ASSERT_EQ(adapter.Write(data.data() + 100, 49900), 49900);  // larger than the FIFO
    adapter.Flush();
    EXPECT_EQ(raw->Bytes(), data) << buffered;
    // BytesWritten counts every byte that reached the inner stream, not the number of calls.
    EXPECT_EQ(adapter.BytesWritten, 50000) << buffered;
  }
}

TEST(StreamAdapter, NeedsAnInnerStream) {
  try {
    TVEStreamAdapter adapter(nullptr, false);
    FAIL();
  } catch (const EVEException& e) {
    EXPECT_STREQ(e.what(), "\"Adapter\" Parameter of TVEStreamAdapter can not be nil");
  }
}

TEST(ProgressAdapter, ReportsOncePerChangedStepAndNeverDividesByZero) {
  TVEProgressStreamAdapter progress(std::make_unique<TMemoryStream>(Pattern(2000)));
  std::vector<std::int64_t> positions;
  progress.OnProgress = [&](TVEProgressStreamAdapter&, std::int64_t total, std::int64_t pos) {
    EXPECT_EQ(total, 2000);
    positions.push_back(pos);
  };
  char c;
  while (progress.Read(&c, 1) == 1) {
  }
  // Progress moves in thousandths, and a report is made only when the step changes, so 2000
  // one-byte reads give at most 1000 reports.
  EXPECT_LE(positions.size(), 1000u);
  EXPECT_GE(positions.size(), 999u);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_GE(positions.back(), 1999);  // step 1000 is reached at 1999.5 / 2000

  // A zero-size stream must neither report nor fail: its read returns 0 and its write returns 1.
  TVEProgressStreamAdapter empty(std::make_unique<TMemoryStream>());
  int events = 0;
  empty.OnProgress = [&](TVEProgressStreamAdapter&, std::int64_t, std::int64_t) { ++events; };
  EXPECT_EQ(empty.Read(&c, 1), 0);
  EXPECT_EQ(empty.Write("x", 1), 1);
  EXPECT_EQ(events, 0);
}

TEST(CompressAdapter, RoundTripsAndRefusesTheWrongDirection) {
  const std::string data = Pattern(70000);
  auto packed = std::make_unique<TMemoryStream>();
  TMemoryStream* packedRaw = packed.get();
  std::string compressed;
  {
    TVECompressStreamAdapter deflate(std::move(packed), 1);
    // A deflating adapter refuses reads with -1, and an inflating one refuses writes the same way.
    EXPECT_EQ(deflate.Read(nullptr, 1), -1);
    deflate.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
    deflate.Finish();
    compressed = packedRaw->Bytes();
  }
  EXPECT_LT(compressed.size(), data.size());
  EXPECT_EQ(static_cast<unsigned char>(compressed[0]), 0x78);  // zlib header
  TVECompressStreamAdapter inflate(std::make_unique<TMemoryStream>(compressed), 0);
  EXPECT_EQ(inflate.Write("x", 1), -1);
  EXPECT_EQ(ReadAll(inflate), data);
  // After everything is read, a seek back to 100 is still possible, and the next byte is
  // data[100].
  EXPECT_EQ(inflate.Seek(100, TSeekOrigin::soBeginning), 100);
  char c;
  inflate.Read(&c, 1);
  EXPECT_EQ(c, data[100]);
  try {
    // Only modes 0 and 1 are accepted.
    TVECompressStreamAdapter bad(std::make_unique<TMemoryStream>(), 2);
    FAIL();
  } catch (const EVEException& e) {
    EXPECT_STREQ(e.what(), "Invalid argument in CompressStreamAdapter: Mode");
  }
}

class FileStreamTest : public vesk::test::TempDirTest {};

TEST_F(FileStreamTest, MissingFileForReadingLogsThenRaises) {
  auto& pool = static_cast<TVELoggerPoolMngr&>(VEEventLog());
  pool.AddLogger(std::make_unique<TVEAppLogger>());
  pool.Logger(pool.LoggerCount() - 1)->Format = &TVEConsoleLoggerFormat::Instance();
  std::vector<std::string> lines;
  SetAppLogCallback([&](int, const std::string& line) { lines.push_back(line); });
  const TVEURL url = TVEURLHelper::FromPath(dir_ / "missing.txt");
  // Both calls raise EFCreateError, but only one log line results from the two attempts, as
  // checked below.
  EXPECT_THROW(TVEFileStream(url, false, true), EFCreateError);
  EXPECT_THROW(TVEFileStream(url, false, false), EFCreateError);
  SetAppLogCallback(nullptr);
  pool.LoadConfiguration(dir_ / "none.logging", dir_);  // back to no loggers
  ASSERT_EQ(lines.size(), 1u);
  // The logged line carries the full path of the missing file.
  EXPECT_NE(lines[0].find("[FileStream] Could not open " + (dir_ / "missing.txt").string()), std::string::npos)
      << lines[0];
}

TEST_F(FileStreamTest, WritingMakesFoldersAndReplacesTheFileWhole) {
  const fs::path target = dir_ / "new" / "sub" / "out.bin";
  vesk::test::WriteFileBytes(dir_ / "new" / "sub" / "keep.txt", "k");
  {
    // The second argument opens the file for writing.
    TVEFileStream out(TVEURLHelper::FromPath(target), true, true);
    out.WriteBuffer("hello world", 11);
    EXPECT_FALSE(fs::exists(target));  // nothing half-written is visible
  }
  EXPECT_EQ(vesk::test::FileBytes(target), "hello world");
  {
    TVEFileStream out(TVEURLHelper::FromPath(target), true, true);
    out.WriteBuffer("x", 1);
  }
  EXPECT_EQ(vesk::test::FileBytes(target), "x");  // cut to the new content
  TVEFileStream in(TVEURLHelper::FromPath(target), false, true);
  EXPECT_EQ(in.GetSize(), 1);
  EXPECT_EQ(ReadAll(in), "x");
  EXPECT_TRUE(in.IsSeekable());
  // A plain file stream can seek but does no buffering of its own; buffering comes only from the
  // adapter.
  EXPECT_FALSE(in.IsBuffered());
}

TEST_F(FileStreamTest, AWriterThatFailsHalfwayLeavesTheOldFile) {
  const fs::path target = dir_ / "keep.xml";
  vesk::test::WriteFileBytes(target, "<complete/>");
  const TVEURL url = TVEURLHelper::FromPath(target);
  try {
    TVEFileStream out(url, true, true);
    out.WriteBuffer("<half", 5);
    // The stream is destroyed during unwinding, before any normal close, and the old file must
    // still be whole.
    throw std::runtime_error("writer failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(vesk::test::FileBytes(target), "<complete/>");
  try {
    // The same must hold with a buffered adapter around the file stream, whose queued bytes are
    // also discarded.
    TVEBufferedStreamAdapter out(std::make_unique<TVEFileStream>(url, true, true), false, true);
    out.WriteBuffer("<half", 5);
    throw std::runtime_error("writer failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(vesk::test::FileBytes(target), "<complete/>");
  {
    // A normal end of scope replaces the file.
    TVEBufferedStreamAdapter out(std::make_unique<TVEFileStream>(url, true, true), false, true);
    out.WriteBuffer("<new/>", 6);
  }
  EXPECT_EQ(vesk::test::FileBytes(target), "<new/>");
}

TEST_F(FileStreamTest, AHundredByteFileIsReadAheadInOneInnerRead) {
  const std::string data = Pattern(100);
  vesk::test::WriteFileBytes(dir_ / "m.bin", data);
  TVEBufferedStreamAdapter buffered(
      std::make_unique<TVEFileStream>(TVEURLHelper::FromPath(dir_ / "m.bin"), false, true), true, false);
  std::string got(10, '\0');
  ASSERT_EQ(buffered.Read(got.data(), 10), 10);
  EXPECT_EQ(buffered.InnerReads, 1);
  EXPECT_EQ(buffered.BytesRead, 100);
  EXPECT_EQ(buffered.GetPosition(), 10);
  // The inner file stream stands at 100: the first read took the whole file.
  EXPECT_EQ(static_cast<TVEFileStream&>(buffered.Inner()).GetPosition(), 100);
  got.resize(90);
  // Ten reads of 9 bytes take the other 90 from the FIFO.
  for (std::size_t i = 0; i < 90; i += 9) ASSERT_EQ(buffered.Read(got.data() + i, 9), 9);
  EXPECT_EQ(got, data.substr(10));
  EXPECT_EQ(buffered.InnerReads, 1);  // the other reads came from the FIFO
}

TEST(TemporaryFile, IsNewEmptyAndPrefixed) {
  // Each call creates the file, so two calls give two existing, empty files.
  const fs::path a = TVETemporaryFileStream::GetTempFileName();
  const fs::path b = TVETemporaryFileStream::GetTempFileName();
  EXPECT_NE(a, b);
  // rfind with a start of 0 matches only at the beginning, so this tests the "DA" prefix.
  EXPECT_EQ(a.filename().string().rfind("DA", 0), 0u);
  EXPECT_TRUE(fs::is_regular_file(a));
  EXPECT_EQ(fs::file_size(a), 0u);
  fs::remove(a);
  fs::remove(b);
}

TEST(StreamReader, LinesAcrossTerminatorsAndChunkEdges) {
  struct Case { std::string bytes; std::vector<std::string> lines; };
  // CR LF, a lone CR and a lone LF each end a line, so CR CR gives an empty line between. An empty
  // input gives no lines.
  const Case cases[] = {
      {"a\r\nb\nc", {"a", "b", "c"}},
      {"a\r\rb\n", {"a", "", "b"}},
      {std::string(1023, 'x') + "\r\ny", {std::string(1023, 'x'), "y"}},  // CR LF split by the chunk edge
      {"\x80 caf\xE9", {"\xE2\x82\xAC caf\xC3\xA9"}},  // Windows-1252
      {"", {}},
  };
  for (const Case& c : cases) {
    TVEStreamReader reader(std::make_unique<TMemoryStream>(c.bytes));
    std::vector<std::string> lines;
    while (!reader.EndOfStream()) lines.push_back(reader.ReadLine());
    EXPECT_EQ(lines, c.lines) << c.bytes.substr(0, 20);
    // After the end, ReadLine gives an empty string and Peek gives -1.
    EXPECT_EQ(reader.ReadLine(), "");
    EXPECT_EQ(reader.Peek(), -1);
  }
}

TEST(StreamReader, CharactersBlocksAndTheRest) {
  TVEStreamReader reader(std::make_unique<TMemoryStream>(std::string("abcdef") + std::string(3000, 'z')));
  EXPECT_EQ(reader.Peek(), 'a');
  EXPECT_EQ(reader.Read(), 'a');
  char16_t block[8] = {};
  // The 3 characters are stored from index 2 of the block.
  EXPECT_EQ(reader.Read(block, 2, 3), 3);
  EXPECT_EQ(std::u16string(block + 2, 3), u"bcd");
  EXPECT_EQ(reader.ReadToEnd(), "ef" + std::string(3000, 'z'));
  EXPECT_TRUE(reader.EndOfStream());
  // At the end a block read returns -1, not 0.
  EXPECT_EQ(reader.Read(block, 0, 1), -1);
  // A null stream is refused when the reader is built.
  EXPECT_THROW(TVEStreamReader(nullptr, false), EVEException);
}

}  // namespace
