#include "Engine/foundation/io/VEVFS.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Engine/foundation/io/VEProtocols.h"
#include "io_test_util.h"

namespace fs = std::filesystem;
using namespace vesk;
using vesk::test::FileBytes;
using vesk::test::PackFixture;
using vesk::test::ReadAll;

namespace {

// Opens main.pack before each test; an ASSERT failing in SetUp stops the test before its body
// runs.
class MainPack : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(vfs_.Open(PackFixture("main.pack"))); }
  TVEVFS vfs_;
};

// The first three fixtures open successfully with an empty root. The last three make Open return
// false instead of throwing, and leave FileName empty.
TEST(PackHeader, EightBytesOpenEmptyAndWrongMarksAreRefused) {
  TVEVFS vfs;
  for (const char* name : {"empty8.pack", "emptydir0.pack", "emptydir.pack"}) {
    EXPECT_TRUE(vfs.Open(PackFixture(name))) << name;
    EXPECT_EQ(vfs.Root().GetFileCount() + vfs.Root().GetFolderCount(), 0) << name;
    EXPECT_EQ(vfs.FindFile("x"), nullptr) << name;
  }
  for (const char* name : {"swapped.pack", "badmagic.pack", "no-such.pack"}) {
    EXPECT_FALSE(vfs.Open(PackFixture(name))) << name;
    EXPECT_TRUE(vfs.FileName().empty());
  }
}

// Unlike a bad header, a faulty directory makes Open throw EVEException. After the throw the
// TVEVFS must have no file name and an empty root. A null message skips the text check, because
// that text comes from zlib.
TEST(PackHeader, MalformedDirectoriesRaiseAndLeaveThePackEmpty) {
  struct Case { const char* name; const char* message; };
  const Case cases[] = {
      {"bad_filecount.pack", "Corrupt VFS directory: count larger than the directory"},
      {"bad_foldercount.pack", "Corrupt VFS directory: count larger than the directory"},
      {"bad_namelength.pack", "Corrupt VFS directory: name longer than the directory"},
      {"bad_depth.pack", "Corrupt VFS directory: folders nested too deep"},
      {"bad_offset.pack", "Corrupt VFS directory: entry f lies outside the data area"},
      {"bad_stored.pack", "Corrupt VFS directory: entry f lies outside the data area"},
      {"bad_passsize.pack", "Corrupt VFS directory: entry f is larger than its stored bytes"},
      {"bad_folderversion.pack", "Incompatible stream"},
      {"bad_fileversion.pack", "Incompatible stream version"},
      {"bad_dirlength.pack", "Corrupt VFS directory: directory longer than the file"},
      {"bad_negdirlength.pack", "Corrupt VFS directory: directory longer than the file"},
      {"bad_zlib.pack", nullptr},  // zlib's own message
  };
  for (const Case& c : cases) {
    TVEVFS vfs;
    try {
      vfs.Open(PackFixture(c.name));
      // Reached only if Open returned without throwing.
      ADD_FAILURE() << c.name << " opened";
    } catch (const EVEException& e) {
      if (c.message) {
        EXPECT_STREQ(e.what(), c.message) << c.name;
      }
    }
    EXPECT_TRUE(vfs.FileName().empty()) << c.name;
    EXPECT_EQ(vfs.Root().GetFileCount() + vfs.Root().GetFolderCount(), 0) << c.name;
  }
}

// Lookup folds case, treats "\\" like "/", skips empty and "." segments, and applies ".." inside
// the path. A path that climbs above the root, starts with "/", is empty, or names a folder gives
// null.
TEST_F(MainPack, PathLookupNormalisesSeparatorsCaseAndDots) {
  struct Case { const char* path; const char* name; const char* parent; };
  const Case cases[] = {
      {"Shaders\\Sky.FRAG", "sky.frag", "shaders"},
      {"shaders//sky.frag", "sky.frag", "shaders"},
      {"./x", "x", ""},
      {"a/../b", "b", ""},
      {"..", "..", ""},  // a file named ".."
      {"a/b/c/../../dup.txt", "DUP.TXT", "a"},  // equal names: the last one wins
      {"v1folder/CAF\xC3\x89.txt", "Caf\xC3\xA9.txt", "v1folder"},  // 8-bit names, case folded
      {"../x", nullptr, nullptr},  // cannot climb out of the pack
      {"a/../../x", nullptr, nullptr},
      {"/x", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"shaders", nullptr, nullptr},  // a folder is no file
  };
  for (const Case& c : cases) {
    const TVEVFSFile* f = vfs_.FindFile(c.path);
    if (!c.name) {
      EXPECT_EQ(f, nullptr) << c.path;
      continue;
    }
    ASSERT_NE(f, nullptr) << c.path;
    EXPECT_EQ(f->Name, c.name) << c.path;
    EXPECT_EQ(f->Parent->Name, c.parent) << c.path;
  }
  // FindFolder accepts leading and trailing separators and either slash, so both spellings reach
  // the same folder; an empty path is the root itself.
  EXPECT_EQ(vfs_.FindFolder("/textures/cubemaps/"), vfs_.FindFolder("textures\\cubemaps"));
  ASSERT_NE(vfs_.FindFolder("textures/cubemaps"), nullptr);
  EXPECT_EQ(vfs_.FindFolder("textures/cubemaps")->GetFolderByIndex(0)->Name, "day");
  EXPECT_EQ(vfs_.FindFolder(""), &vfs_.Root());
  EXPECT_EQ(vfs_.FindFolder("nope/none"), nullptr);
}

// Byte i of data120.bin holds the value i, so buf[0] == 90 after seeking to 90 shows where the
// read began. Seek returns the new position and saturates instead of overflowing: 100 past
// INT64_MAX - 5 stays at INT64_MAX, and adding INT64_MIN from there clamps at 0. Reads past the
// 120-byte entry return 0.
TEST_F(MainPack, EntryReadsClampToTheEntrySize) {
  std::unique_ptr<TVEVFSStream> s = vfs_.Root().OpenFile("data120.bin");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetSize(), 120);
  char buf[100];
  EXPECT_EQ(s->Seek(90, TSeekOrigin::soBeginning), 90);
  EXPECT_EQ(s->Read(buf, 100), 30);
  EXPECT_EQ(buf[0], 90);
  EXPECT_EQ(s->Read(buf, 100), 0);
  EXPECT_EQ(s->Seek(-20, TSeekOrigin::soEnd), 100);
  EXPECT_EQ(s->Read(buf, 100), 20);
  EXPECT_EQ(buf[19], 119);
  // Offsets a reader took from a file may lie anywhere: far beyond the end reads nothing.
  const std::int64_t far = INT64_MAX - 5;
  EXPECT_EQ(s->Seek(far, TSeekOrigin::soBeginning), far);
  EXPECT_EQ(s->Read(buf, 100), 0);
  EXPECT_EQ(s->Seek(100, TSeekOrigin::soCurrent), INT64_MAX);
  EXPECT_EQ(s->Read(buf, 100), 0);
  EXPECT_EQ(s->Seek(INT64_MAX, TSeekOrigin::soEnd), INT64_MAX);
  EXPECT_EQ(s->Seek(INT64_MIN, TSeekOrigin::soCurrent), 0);
  EXPECT_EQ(s->Read(buf, 1), 1);
  EXPECT_EQ(buf[0], 0);
  // ReadHandles counts entry streams open on this pack, and Readers counts them per file; both
  // drop when the stream is destroyed.
  EXPECT_EQ(vfs_.ReadHandles, 1);
  s.reset();
  EXPECT_EQ(vfs_.ReadHandles, 0);
  EXPECT_EQ(vfs_.FindFile("data120.bin")->Readers, 0);
}

// ReadFileToMemory folds the name's case and returns a stream at position 0. For a missing name it
// throws EVEVFSException, whereas OpenFile returns null, as it also does for an entry whose coder
// has no decoder. None of these calls leaves a handle open.
TEST_F(MainPack, MemoryCopiesAndMisses) {
  std::unique_ptr<TMemoryStream> face = vfs_.FindFolder("textures/cubemaps/day")->ReadFileToMemory("POSX.jpg");
  EXPECT_EQ(face->GetPosition(), 0);
  EXPECT_EQ(face->Bytes(), FileBytes(PackFixture("posx.jpg")));
  EXPECT_THROW(vfs_.Root().ReadFileToMemory("missing"), EVEVFSException);
  EXPECT_EQ(vfs_.Root().OpenFile("missing"), nullptr);
  EXPECT_EQ(vfs_.FindFolder("odd")->OpenFile("unknown.bin"), nullptr);  // no decoder registered
  EXPECT_EQ(vfs_.ReadHandles, 0);
}

// deep.bin decodes to 300000 bytes, since seeking 500 before the end lands at 299500. A forward
// seek decodes up to the target, and the read at the end returns only the 500 bytes that remain.
TEST_F(MainPack, ZlibEntrySeeksKeepTheLogicalPosition) {
  const std::string plain = FileBytes(PackFixture("deep.bin"));
  std::unique_ptr<TVEVFSStream> s = vfs_.FindFolder("a/b/c")->OpenFile("deep.bin");
  ASSERT_TRUE(s);
  std::string part(1000, '\0');
  EXPECT_EQ(s->Seek(250000, TSeekOrigin::soBeginning), 250000);
  ASSERT_EQ(s->Read(part.data(), 1000), 1000);
  EXPECT_EQ(part, plain.substr(250000, 1000));
  EXPECT_EQ(s->Seek(-500, TSeekOrigin::soEnd), 299500);
  EXPECT_EQ(s->Read(part.data(), 1000), 500);  // clamped by the logical position
  EXPECT_EQ(part.substr(0, 500), plain.substr(299500));
  EXPECT_EQ(s->Seek(10, TSeekOrigin::soBeginning), 10);  // backwards restarts the stream
  ASSERT_EQ(s->Read(part.data(), 10), 10);
  EXPECT_EQ(part.substr(0, 10), plain.substr(10, 10));
}

// A pack the caller owns may be closed, re-opened or destroyed under an open
// entry stream: the stream keeps reading the entry it was opened on.
TEST(OwnedPack, EntryStreamsOutliveCloseReopenAndThePack) {
  // The text sky.frag holds in main.pack; main2.pack holds the same file with vec4(2).
  const std::string sky1 = "void main() { gl_FragColor = vec4(1); }\n";
  enum class Then { Close, ReopenOther, ReopenSame, Destroy };
  // Each action runs on a fresh TVEVFS; SCOPED_TRACE tags failures with the action's number.
  for (Then then : {Then::Close, Then::ReopenOther, Then::ReopenSame, Then::Destroy}) {
    SCOPED_TRACE(static_cast<int>(then));
    auto vfs = std::make_unique<TVEVFS>();
    ASSERT_TRUE(vfs->Open(PackFixture("main.pack")));
    TVEVFSFolder* oldShaders = vfs->FindFolder("shaders");
    std::unique_ptr<TVEVFSStream> s = oldShaders->OpenFile("sky.frag");
    ASSERT_TRUE(s);
    char first[5];
    // Reading five bytes before the action checks that the stream resumes mid-entry afterwards.
    ASSERT_EQ(s->Read(first, 5), 5);
    switch (then) {
      case Then::Close: vfs->Close(); break;
      case Then::ReopenOther: ASSERT_TRUE(vfs->Open(PackFixture("main2.pack"))); break;
      case Then::ReopenSame: ASSERT_TRUE(vfs->Open(PackFixture("main.pack"))); break;
      case Then::Destroy: vfs.reset(); break;
    }
    EXPECT_EQ(s->GetSize(), static_cast<std::int64_t>(sky1.size()));
    EXPECT_EQ(std::string(first, 5) + ReadAll(*s), sky1);
    // After Destroy there is no pack left to count handles on.
    if (!vfs) continue;
    // The stream opened before Close or Open still counts against this TVEVFS object.
    EXPECT_EQ(vfs->ReadHandles, 1);
    // The old tree lives only for the stream: it opens nothing from whatever the pack holds now.
    EXPECT_EQ(oldShaders->OpenFile("sky.frag"), nullptr);
    if (then == Then::ReopenOther) {
      // The new tree is the new pack's, untouched by the old stream.
      std::unique_ptr<TMemoryStream> fresh = vfs->FindFolder("shaders")->ReadFileToMemory("sky.frag");
      EXPECT_EQ(fresh->Bytes(), "void main() { gl_FragColor = vec4(2); }\n");
    }
    s.reset();
    EXPECT_EQ(vfs->ReadHandles, 0);
  }
}

// The zlib stream keeps decoding after its TVEVFS is destroyed, including a seek from the end and
// a restart from 0.
TEST(OwnedPack, ZlibEntryKeepsDecodingAfterThePackIsGone) {
  const std::string plain = FileBytes(PackFixture("deep.bin"));
  auto vfs = std::make_unique<TVEVFS>();
  ASSERT_TRUE(vfs->Open(PackFixture("main.pack")));
  std::unique_ptr<TVEVFSStream> s = vfs->FindFolder("a/b/c")->OpenFile("deep.bin");
  ASSERT_TRUE(s);
  vfs.reset();
  EXPECT_EQ(s->Seek(-1000, TSeekOrigin::soEnd), static_cast<std::int64_t>(plain.size()) - 1000);
  EXPECT_EQ(ReadAll(*s), plain.substr(plain.size() - 1000));
  EXPECT_EQ(s->Seek(0, TSeekOrigin::soBeginning), 0);
  EXPECT_EQ(ReadAll(*s), plain);
}

class VFSURLs : public vesk::test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directories(dir_ / "assets");
    fs::copy_file(PackFixture("main.pack"), dir_ / "assets" / "assets.pack");
    TVEFileManager::SetBaseDir(dir_);
  }
  void TearDown() override {
    TVEOpenVFSs::Instance().Clear();
    TVEFileManager::SetBaseDir({});
    TempDirTest::TearDown();
  }
  // With randomAccess the result is expected to be a TMemoryStream; without it, some other stream.
  static std::unique_ptr<TStream> Open(const std::string& entry, bool randomAccess = false) {
    return TVEFileManager::OpenRead(TVEURLHelper::Parse("vfs://assets/assets.pack:/" + entry), randomAccess);
  }
};

// Every entry is read both ways and must match byte for byte.
TEST_F(VFSURLs, EveryCoderReadsBackByteIdenticalFromNestedFolders) {
  struct Case { const char* entry; std::string expected; };
  const Case cases[] = {
      {"a/b/c/deep.bin", FileBytes(PackFixture("deep.bin"))},  // zlib
      {"a/b/c/xor.bin", FileBytes(PackFixture("xor.bin"))},    // XOR, parameter 0
      {"textures/cubemaps/day/posx.jpg", FileBytes(PackFixture("posx.jpg"))},
      {"shaders/sky.frag", "void main() { gl_FragColor = vec4(1); }\n"},  // pass-through
      {"shaders/sky.vert", "void main() { gl_Position = ftransform(); }\n"},
  };
  for (const Case& c : cases) {
    for (bool randomAccess : {false, true}) {
      std::unique_ptr<TStream> s = Open(c.entry, randomAccess);
      ASSERT_TRUE(s) << c.entry;
      EXPECT_EQ(dynamic_cast<TMemoryStream*>(s.get()) != nullptr, randomAccess) << c.entry;
      EXPECT_EQ(ReadAll(*s), c.expected) << c.entry;
    }
  }
  // A missing entry and an entry without a decoder give no stream, and a vfs URL cannot be opened
  // for writing.
  EXPECT_FALSE(Open("shaders/missing.frag"));
  EXPECT_FALSE(Open("odd/unknown.bin"));
  EXPECT_FALSE(TVEFileManager::OpenWrite(TVEURLHelper::Parse("vfs://assets/assets.pack:/x")));  // read-only
  // All the opens above share one cached pack.
  EXPECT_EQ(TVEOpenVFSs::Instance().Count(), 1);
}

// The old stream was opened on the file before the rename and keeps its bytes. The next Open sees
// the new file and reads main2.pack's text, while the cache still holds a single pack.
TEST_F(VFSURLs, APackReplacedOnDiskIsReReadWhileOpenStreamsKeepTheOldOne) {
  std::unique_ptr<TStream> old = Open("shaders/sky.frag");
  ASSERT_TRUE(old);
  char first[5];
  ASSERT_EQ(old->Read(first, 5), 5);
  // Replace the file the way an installer would: a new file renamed over it.
  fs::copy_file(PackFixture("main2.pack"), dir_ / "assets" / "new.pack");
  fs::rename(dir_ / "assets" / "new.pack", dir_ / "assets" / "assets.pack");

  std::unique_ptr<TStream> fresh = Open("shaders/sky.frag");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(ReadAll(*fresh), "void main() { gl_FragColor = vec4(2); }\n");
  EXPECT_EQ(std::string(first, 5) + ReadAll(*old), "void main() { gl_FragColor = vec4(1); }\n");
  EXPECT_EQ(TVEOpenVFSs::Instance().Count(), 1);
}

// Each case starts from a fresh copy of main.pack and an empty cache, opens once so the pack is
// cached, applies the change, then opens again. For the first case, the second pack must have the
// same size as the first so that only the contents and the write time differ.
TEST_F(VFSURLs, APackChangedOnDiskIsNoticedAtTheNextOpen) {
  const fs::path pack = dir_ / "assets" / "assets.pack";
  const std::string second = FileBytes(PackFixture("main2.pack"));
  ASSERT_EQ(second.size(), fs::file_size(pack));
  struct Case {
    const char* change;
    void (*apply)(const fs::path& pack, const std::string& second);
    const char* expected;  // null: the pack is gone
  };
  const Case cases[] = {
      {"written in place, same size",
       [](const fs::path& p, const std::string& bytes) {
         const auto before = fs::last_write_time(p);
         // Opening with in|out does not truncate, so the bytes are overwritten in place at the
         // same size.
         std::fstream(p, std::ios::in | std::ios::out | std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
         // A writer a clock tick later; the same tick cannot be told apart.
         fs::last_write_time(p, before + std::chrono::seconds(10));
       },
       "void main() { gl_FragColor = vec4(2); }\n"},
      {"deleted", [](const fs::path& p, const std::string&) { fs::remove(p); }, nullptr},
      {"moved away", [](const fs::path& p, const std::string&) { fs::rename(p, p.parent_path() / "old.pack"); },
       nullptr},
      {"its folder swapped for another holding a pack of that name",
       [](const fs::path& p, const std::string& bytes) {
         fs::rename(p.parent_path(), p.parent_path().parent_path() / "assets.old");
         fs::create_directories(p.parent_path());
         std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
       },
       "void main() { gl_FragColor = vec4(2); }\n"},
      {"given a second name",
       [](const fs::path& p, const std::string&) { fs::create_hard_link(p, p.parent_path() / "other.pack"); },
       "void main() { gl_FragColor = vec4(1); }\n"},
  };
  // Both folders are removed so the folder swap in an earlier case does not leak into the next
  // one.
  for (const Case& c : cases) {
    TVEOpenVFSs::Instance().Clear();
    fs::remove_all(dir_ / "assets");
    fs::remove_all(dir_ / "assets.old");
    fs::create_directories(dir_ / "assets");
    fs::copy_file(PackFixture("main.pack"), pack);
    std::unique_ptr<TStream> before = Open("shaders/sky.frag");
    ASSERT_TRUE(before) << c.change;
    EXPECT_EQ(ReadAll(*before), "void main() { gl_FragColor = vec4(1); }\n") << c.change;
    c.apply(pack, second);
    std::unique_ptr<TStream> after = Open("shaders/sky.frag");
    if (!c.expected) {
      EXPECT_FALSE(after) << c.change;
      continue;
    }
    ASSERT_TRUE(after) << c.change;
    EXPECT_EQ(ReadAll(*after), c.expected) << c.change;
    // A second entry from the re-read pack must also decode, not only sky.frag.
    EXPECT_EQ(ReadAll(*Open("a/b/c/deep.bin")), FileBytes(PackFixture("deep.bin"))) << c.change;
  }
}

// Four entries of one pack are read seven bytes at a time in rotation until a full round returns
// nothing. Each must still end up with exactly its own bytes.
TEST_F(VFSURLs, EntriesReadTurnAboutShareTheHandleWithoutMixingBytes) {
  const char* entries[] = {"a/b/c/deep.bin", "shaders/sky.frag", "a/b/c/xor.bin", "shaders/sky.vert"};
  std::vector<std::unique_ptr<TStream>> streams;
  std::vector<std::string> got(std::size(entries));
  for (const char* e : entries) streams.push_back(Open(e));
  for (bool any = true; any;) {
    any = false;
    for (std::size_t i = 0; i < streams.size(); ++i) {
      char chunk[7];
      const std::int32_t n = streams[i]->Read(chunk, sizeof chunk);
      // The comma runs both statements only when n > 0.
      if (n > 0) got[i].append(chunk, static_cast<std::size_t>(n)), any = true;
    }
  }
  EXPECT_EQ(got[0], FileBytes(PackFixture("deep.bin")));
  EXPECT_EQ(got[1], "void main() { gl_FragColor = vec4(1); }\n");
  EXPECT_EQ(got[2], FileBytes(PackFixture("xor.bin")));
  EXPECT_EQ(got[3], "void main() { gl_Position = ftransform(); }\n");
}

// Entry streams from the file manager come wrapped in TVEBufferedStreamAdapter. A read asking for
// more than the whole entry returns the entry's size using one inner read, and the next read
// returns 0.
TEST_F(VFSURLs, AnEntryReadWholeGoesStraightToTheCaller) {
  std::unique_ptr<TStream> s = Open("shaders/sky.vert");
  auto* buffered = dynamic_cast<TVEBufferedStreamAdapter*>(s.get());
  ASSERT_NE(buffered, nullptr);
  std::string whole(static_cast<std::size_t>(s->GetSize()), '\0');
  ASSERT_LT(whole.size(), 8192u);  // smaller than the read-ahead
  ASSERT_EQ(s->Read(whole.data(), static_cast<std::int32_t>(whole.size()) + 10), static_cast<std::int32_t>(whole.size()));
  EXPECT_EQ(whole, "void main() { gl_Position = ftransform(); }\n");
  EXPECT_EQ(buffered->InnerReads, 1);
  EXPECT_EQ(s->Read(whole.data(), 1), 0);

  // Even a 4-byte first read makes one inner read that takes the entire entry, since BytesRead
  // equals the entry's size.
  std::unique_ptr<TStream> part = Open("shaders/sky.vert");
  buffered = dynamic_cast<TVEBufferedStreamAdapter*>(part.get());
  char first[4];
  ASSERT_EQ(part->Read(first, 4), 4);  // less than the rest: the rest is read ahead into the FIFO
  EXPECT_EQ(buffered->InnerReads, 1);
  EXPECT_EQ(buffered->BytesRead, s->GetSize());
  EXPECT_EQ(std::string(first, 4) + ReadAll(*part), "void main() { gl_Position = ftransform(); }\n");
}

// A file of 600 K, more than two read-ahead blocks, in a pattern that repeats
// nowhere near a block's length.
class PackHandle : public vesk::test::TempDirTest {
 protected:
  // size is 600 K bytes, the length of the test file.
  static constexpr std::int64_t K = 1024, size = 600 * K;
  void SetUp() override {
    TempDirTest::SetUp();
    bytes.resize(static_cast<std::size_t>(size));
    // Byte i is (7i + i/251) mod 256, so a block read from the wrong offset shows up as wrong
    // bytes.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    vesk::test::WriteFileBytes(dir_ / "p.bin", bytes);
  }
  std::string bytes;
};

// Each row seeks, reads, and checks the count, the bytes against the file, and the position
// afterwards. The read at size - 10 returns 10 and the one at size returns 0.
TEST_F(PackHandle, ReadAheadAnswersEveryReadAsTheFileHasIt) {
  TVEVFSReadStream in(dir_ / "p.bin");
  struct Case { const char* read; std::int64_t position; std::int32_t count, expected; };
  const Case cases[] = {
      {"first", 0, 100, 100},
      {"follows on: a block is read", 100, 1000, 1000},
      {"inside the block", 5000, 3000, 3000},
      {"back inside the block", 200, 50, 50},
      {"past the block, elsewhere", 256 * K + 50, 100, 100},
      {"follows on across the block's end", 256 * K + 150, 4000, 4000},
      {"large", 10, static_cast<std::int32_t>(100 * K), static_cast<std::int32_t>(100 * K)},
      {"at the end of the file", size - 10, 100, 10},
      {"follows on beyond the end", size, 10, 0},
      {"back into the last block", 256 * K + 150 + 4000, 20, 20},
  };
  std::string got;
  for (const Case& c : cases) {
    got.assign(static_cast<std::size_t>(c.count), '\0');
    ASSERT_EQ(in.Seek(c.position, TSeekOrigin::soBeginning), c.position) << c.read;
    ASSERT_EQ(in.Read(got.data(), c.count), c.expected) << c.read;
    EXPECT_EQ(got.substr(0, static_cast<std::size_t>(c.expected)),
              bytes.substr(static_cast<std::size_t>(c.position), static_cast<std::size_t>(c.expected)))
        << c.read;
    EXPECT_EQ(in.GetPosition(), c.position + c.expected) << c.read;
  }
  // With the limit at 1000, a read of 500 from 900 returns only 100.
  in.SetReadLimit(1000);  // an entry's end stops a read that the block could answer further
  in.Seek(900, TSeekOrigin::soBeginning);
  EXPECT_EQ(in.Read(got.data(), 500), 100);
}

// Lend returns a view into the current read-ahead block and, through keep, an owner of that block.
// It returns nothing, and leaves keep null, before any read, for a 100 K request, or for a
// position outside the block that does not follow on from the last read. Every row checks the
// position afterwards.
TEST_F(PackHandle, LentBytesAreTheFilesAndOutliveTheBlockTheyCameFrom) {
  TVEVFSReadStream in(dir_ / "p.bin");
  // The block read at 100 ends at 100 + 256 K.
  struct Step { const char* what; bool lend; std::int64_t position; std::int32_t count, expected; };
  const Step steps[] = {
      {"nothing read yet, nothing to follow on", true, 0, 100, 0},
      {"first read", false, 0, 100, 100},
      {"follows on: a block is read and lent", true, 100, 1000, 1000},
      {"inside the block", true, 5000, 3000, 3000},
      {"large: never lent", true, 10, static_cast<std::int32_t>(100 * K), 0},
      {"past the block, not following on", true, 300 * K, 100, 0},
      {"copied from the block up to near its end", false, 256 * K, 56, 56},
      {"follows on across the block's end: a new block while the old one is lent", true, 256 * K + 56, 4000, 4000},
      {"near the end of the file", false, size - 20, 10, 10},
      {"follows on to the end", true, size - 10, 100, 10},
      {"follows on beyond the end", true, size, 10, 0},
  };
  // keep holds the lent block alive after the stream moves on, so bytes stays valid until the end
  // of the test.
  struct Lent { std::string_view bytes; std::shared_ptr<const void> keep; std::int64_t position; };
  std::vector<Lent> lent;
  std::string got;
  for (const Step& s : steps) {
    ASSERT_EQ(in.Seek(s.position, TSeekOrigin::soBeginning), s.position) << s.what;
    if (s.lend) {
      Lent l{{}, nullptr, s.position};
      l.bytes = in.Lend(s.count, l.keep);
      ASSERT_EQ(static_cast<std::int32_t>(l.bytes.size()), s.expected) << s.what;
      EXPECT_EQ(l.keep != nullptr, s.expected > 0) << s.what;
      if (s.expected > 0) lent.push_back(std::move(l));
    } else {
      got.assign(static_cast<std::size_t>(s.count), '\0');
      ASSERT_EQ(in.Read(got.data(), s.count), s.expected) << s.what;
    }
    EXPECT_EQ(in.GetPosition(), s.position + s.expected) << s.what;
  }
  // Every view still holds the file's bytes, though its block was replaced since.
  for (const Lent& l : lent)
    EXPECT_EQ(l.bytes, std::string_view(bytes).substr(static_cast<std::size_t>(l.position), l.bytes.size()))
        << l.position;
  // An entry's end stops a lend as it stops a read.
  TVEVFSReadStream entry(dir_ / "p.bin");
  char head[100];
  ASSERT_EQ(entry.Read(head, 100), 100);
  // After 100 bytes have been read, a limit of 150 leaves only 50 to lend.
  entry.SetReadLimit(150);
  std::shared_ptr<const void> keep;
  EXPECT_EQ(entry.Lend(100, keep), std::string_view(bytes).substr(100, 50));
}

// many.pack: a thousand small zlib entries in file order ("many/e0000.bin"...),
// several read-ahead blocks of them, and "broken.bin" with a wrong checksum
// after the 500th. Entry i is many.bin's next 1500 + (37 i mod 1000) bytes.
class ManyEntries : public VFSURLs {
 protected:
  // Cuts many.bin into the thousand expected entries in order: entry 0 is bytes 0 to 1499, and
  // entry 1 is the next 1537 bytes.
  void SetUp() override {
    VFSURLs::SetUp();
    fs::copy_file(PackFixture("many.pack"), dir_ / "assets" / "many.pack");
    const std::string all = FileBytes(PackFixture("many.bin"));
    for (std::size_t i = 0, at = 0; i < 1000; ++i) {
      const std::size_t n = 1500 + (i * 37) % 1000;
      expected_.push_back(all.substr(at, n));
      at += n;
    }
  }
  static std::unique_ptr<TStream> OpenEntry(const std::string& name, bool randomAccess = false) {
    return TVEFileManager::OpenRead(TVEURLHelper::Parse("vfs://assets/many.pack:/many/" + name), randomAccess);
  }
  // Gives "e0000.bin" for 0 and "e0999.bin" for 999.
  static std::string Name(std::size_t i) {
    char name[32];
    std::snprintf(name, sizeof name, "e%04zu.bin", i);
    return name;
  }
  // Reads GetSize bytes in one ReadBuffer call.
  static std::string ReadWhole(TStream& s) {
    std::string out(static_cast<std::size_t>(s.GetSize()), '\0');
    s.ReadBuffer(out.data(), s.GetSize());
    return out;
  }
  std::vector<std::string> expected_;
};

// Entries are read in file order. After entry 499, broken.bin must throw EStreamError with zlib's
// message, and a random-access open of it must return null. The loop then goes on to entries 500
// and up, so the failed entry must not disturb reads of the entries after it.
TEST_F(ManyEntries, ReadInFileOrderAcrossBlocksAndPastAWrongChecksum) {
  for (std::size_t i = 0; i < expected_.size(); ++i) {
    std::unique_ptr<TStream> s = OpenEntry(Name(i));
    ASSERT_TRUE(s) << i;
    ASSERT_EQ(ReadWhole(*s), expected_[i]) << i;
    if (i != 499) continue;
    // The next entry in the file: its bytes are there, its checksum is not theirs.
    std::unique_ptr<TStream> broken = OpenEntry("broken.bin");
    ASSERT_TRUE(broken);
    try {
      ReadWhole(*broken);
      ADD_FAILURE() << "broken.bin read without error";
    } catch (const EStreamError& e) {
      EXPECT_STREQ(e.what(), "zlib error -3: incorrect data check");
    }
    EXPECT_FALSE(OpenEntry("broken.bin", true));  // no copy in memory of what cannot be read
  }
}

// Input lent from the read-ahead and not yet inflated is the stream's to keep:
// the entries after it move the read-ahead on over the block it came from.
TEST_F(ManyEntries, AnEntryReadALittleAtATimeKeepsItsBytesWhileTheReadAheadMovesOn) {
  // Uses its own TVEVFS, not the file manager's cache.
  TVEVFS vfs;
  ASSERT_TRUE(vfs.Open(PackFixture("many.pack")));
  TVEVFSFolder* many = vfs.FindFolder("many");
  ASSERT_NE(many, nullptr);
  std::unique_ptr<TVEVFSStream> first = many->OpenFile(Name(0));
  ASSERT_TRUE(first);
  std::string got(100, '\0');
  ASSERT_EQ(first->Read(got.data(), 100), 100);
  for (std::size_t i = 1; i < expected_.size(); ++i) ASSERT_EQ(many->ReadFileToMemory(Name(i))->Bytes(), expected_[i]) << i;
  EXPECT_EQ(got + ReadAll(*first), expected_[0]);
}

// Streams open, read and close on any thread: the pack cache, the name index
// built on the first lookup and the handle counts are guarded, and entries
// lent from a block one thread decodes must survive the other thread moving
// the read-ahead on. The pack is not cached yet when both start.
TEST_F(ManyEntries, TwoThreadsOpenAndReadEntriesOfOnePackAtOnce) {
  // Counts failures from both threads; exceptions are caught and counted so none leaves the
  // thread, since an exception escaping a std::thread function calls std::terminate.
  std::atomic<int> wrong{0};
  const auto reader = [&](std::size_t first) {
    for (std::size_t k = 0; k < expected_.size(); ++k) {
      // One thread starts at entry 0 and the other at entry 3, so they read the same entries at
      // nearly the same time.
      const std::size_t i = (first + k) % expected_.size();
      try {
        std::unique_ptr<TStream> s = OpenEntry(Name(i));
        if (!s || ReadWhole(*s) != expected_[i]) ++wrong;
      } catch (const std::exception&) {
        ++wrong;
      }
    }
  };
  std::thread other(reader, 0);
  reader(3);
  other.join();
  EXPECT_EQ(wrong.load(), 0);
}

#ifdef VX_ASSETS_PACK
// Compiled only when VX_ASSETS_PACK is defined. Twelve shader names with two extensions each make
// the 24 files the shaders folder must hold, and each must contain "void main".
TEST(BuiltAssetPack, HoldsThePreviewShadersAndTheDayCubeMap) {
  TVEVFS vfs;
  ASSERT_TRUE(vfs.Open(VX_ASSETS_PACK));
  const TVEVFSFolder* shaders = vfs.FindFolder("shaders");
  ASSERT_NE(shaders, nullptr);
  for (const char* name : {"plain", "normals", "texture", "textureAlpha", "specularRed", "specularAlpha", "bumpMap",
                           "bumpMapDelta", "outputGlossiness", "outputMetallic", "previewNoBump", "preview"})
    for (const char* ext : {".vert", ".frag"}) {
      const TVEVFSFile* f = vfs.FindFile(std::string("shaders/") + name + ext);
      ASSERT_NE(f, nullptr) << name << ext;
      // The folder pointer is held as const, but ReadFileToMemory is called through a non-const
      // pointer.
      std::unique_ptr<TMemoryStream> text = const_cast<TVEVFSFolder*>(shaders)->ReadFileToMemory(f->Name);
      EXPECT_NE(text->Bytes().find("void main"), std::string::npos) << name << ext;
    }
  EXPECT_EQ(shaders->GetFileCount(), 24);
  TVEVFSFolder* day = vfs.FindFolder("textures/day");
  ASSERT_NE(day, nullptr);
  EXPECT_EQ(day->GetFileCount(), 6);
  for (const char* face : {"posx.jpg", "negx.jpg", "posy.jpg", "negy.jpg", "posz.jpg", "negz.jpg"}) {
    const std::string jpeg = day->ReadFileToMemory(face)->Bytes();
    // More than four bytes, so the checks on the first two and last two bytes look at different
    // bytes.
    ASSERT_GT(jpeg.size(), 4u) << face;
    EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8") << face;
    EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9") << face;
  }
}
#endif

// Builds a folder by hand with no parent. A lookup before IndexNames already ignores case. Files
// appended after indexing are still found, and when names are equal the one added last wins, both
// before and after re-indexing.
TEST(FolderLookup, AListChangedAfterIndexingIsStillSearchedWithoutRegardToCase) {
  TVEVFSFolder folder(nullptr, nullptr);
  const auto add = [&folder](const char* name) {
    folder.Files.push_back(std::make_unique<TVEVFSFile>());
    folder.Files.back()->Name = name;
    return folder.Files.back().get();
  };
  const TVEVFSFile* first = add("Tex.dds");
  EXPECT_EQ(folder.GetFileByName("TEX.DDS"), first);  // never indexed
  folder.IndexNames();
  const TVEVFSFile* later = add("tex.DDS");
  const TVEVFSFile* other = add("\xC3\x89t\xC3\xA9.txt");
  EXPECT_EQ(folder.GetFileByName("TEX.dds"), later);  // grown since: the last equal name still wins
  EXPECT_EQ(folder.GetFileByName("\xC3\xA9T\xC3\x89.TXT"), other);
  folder.IndexNames();
  EXPECT_EQ(folder.GetFileByName("tex.dds"), later);
  EXPECT_EQ(folder.GetFileByName("missing"), nullptr);
}

}  // namespace

namespace {

// Indexes 3000 names plus one equal to entry 17's, then looks each up in another case; entry 17
// must give the appended duplicate. Near misses, the empty name and "entry3000" find nothing. A
// file renamed after indexing can no longer be found by its old name.
TEST(FolderLookup, ThousandsOfIndexedNamesAreFoundInAnyCaseAndDuplicatesGiveTheLast) {
  TVEVFSFolder folder(nullptr, nullptr);
  for (int i = 0; i < 3000; ++i) {
    folder.Files.push_back(std::make_unique<TVEVFSFile>());
    folder.Files.back()->Name = "Entry" + std::to_string(i) + ".Txt";
  }
  folder.Files.push_back(std::make_unique<TVEVFSFile>());
  folder.Files.back()->Name = "ENTRY17.TXT";  // equal to an earlier name
  folder.IndexNames();
  for (int i = 0; i < 3000; ++i) {
    const TVEVFSFile* f = folder.GetFileByName("entry" + std::to_string(i) + ".TXT");
    ASSERT_NE(f, nullptr) << i;
    EXPECT_EQ(f, i == 17 ? folder.Files.back().get() : folder.Files[static_cast<std::size_t>(i)].get()) << i;
  }
  for (const char* missing : {"entry3000.txt", "entry1.tx", "", "ntry1.txt"})
    EXPECT_EQ(folder.GetFileByName(missing), nullptr) << missing;
  folder.Files[5]->Name = "renamed.txt";  // renamed after indexing: the old name finds nothing
  EXPECT_EQ(folder.GetFileByName("entry5.txt"), nullptr);
}

}  // namespace
