/*
 * Checks that the file-backed model stream behaves like the in-memory one. Every model fixture is
 * parsed once through each stream and the parse results are compared. A patterned temporary file
 * is then read and seeked in step with a memory stream over the same bytes. A last test pins how
 * the memory stream's writes overwrite and append, and when View hands out a pointer.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "content/model/model_file_handler.h"
#include "content/model/model_stream.h"
#include "platform/safe_file.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using content::TCompleteModelData;
using modeltest::RecordingLog;

// What one parse leaves behind, compared field by field between the two streams. lastVertices
// holds three floats per non-empty vertex buffer, so the last vertex of each buffer is checked and
// not just the counts.
struct Outcome {
  bool ok = false;
  std::vector<std::string> log;
  int64_t position = -1;
  size_t vertices = 0, triangles = 0;
  std::vector<float> lastVertices;
};

// Parses the stream's materials, and the whole model too when withModel is set. With a null model
// pointer the handler only reaches the texture and material lists, so VertexBuffer and ModelParts
// stay empty and both geometry counts stay zero.
Outcome ReadThrough(std::unique_ptr<content::TModelStream> in, bool withModel) {
  Outcome o;
  RecordingLog log;
  content::TModelFileHandler handler(log.Proxy(), std::move(in));
  TCompleteModelData model;
  o.ok = handler.ReadMaterials(model.Textures, model.Materials, withModel ? &model : nullptr);
  o.log = log.lines;
  // The stream was moved into the handler, so its position is read back through the handler's
  // context.
  o.position = handler.Context().InStream->GetPosition();
  for (const auto& b : model.VertexBuffer) {
    o.vertices += b->VertexList.size();
    if (!b->VertexList.empty()) {
      const auto& v = b->VertexList.back();
      o.lastVertices.insert(o.lastVertices.end(), {v.Position[0], v.Normal[2], v.TexCoord[1]});
    }
  }
  for (const auto& p : model.ModelParts) o.triangles += p->Triangles().size();
  return o;
}

// Every committed model, good or malformed, and the large one read through the
// file stream log, answer and leave the position exactly as read from memory.
TEST(FileModelStream, EveryFixtureReadsAsFromMemory) {
  std::vector<std::string> files = {modeltest::BuiltFixture("large.mdl")};
  for (const auto& e : fs::directory_iterator(modeltest::SmallFixture("")))
    if (e.path().extension() == ".mdl") files.push_back(e.path().string());
  // Fails if the directory scan found too few fixtures, so a wrong fixture path cannot pass by
  // comparing nothing.
  ASSERT_GT(files.size(), 20u);
  for (const auto& file : files) {
    for (const bool withModel : {true, false}) {
      SCOPED_TRACE(file + (withModel ? " with model" : " without model"));
      std::string error;
      auto stream = content::TFileModelStream::Open(file, &error);
      ASSERT_TRUE(stream) << error;
      const Outcome fromFile = ReadThrough(std::move(stream), withModel);
      const Outcome fromMemory = ReadThrough(modeltest::Open(file), withModel);
      EXPECT_EQ(fromFile.ok, fromMemory.ok);
      EXPECT_EQ(fromFile.log, fromMemory.log);
      // Only the file stream's final position is checked, and it must be back at 0.
      EXPECT_EQ(fromFile.position, 0);
      EXPECT_EQ(fromFile.vertices, fromMemory.vertices);
      EXPECT_EQ(fromFile.triangles, fromMemory.triangles);
      EXPECT_EQ(fromFile.lastVertices, fromMemory.lastVertices);
    }
  }
}

class StreamFile : public testing::Test {
 protected:
  void SetUp() override {
    // A per-process folder name keeps parallel test processes from sharing or deleting each
    // other's file.
    dir_ = fs::temp_directory_path() / ("vx_model_stream_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // Longer than the read window, with a byte pattern that shows any misplaced copy.
    for (int i = 0; i < 200000; ++i) bytes_ += static_cast<char>((i * 7 + i / 251) & 0xFF);
    // Byte i is (7i + i/251) mod 256. Byte 0 is 0 but byte 256 is 1, so a copy off by a multiple
    // of 256 bytes still shows.
    std::ofstream(dir_ / "data.bin", std::ios::binary) << bytes_;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string bytes_;
};

TEST_F(StreamFile, ReadsAndSeeksLikeTheMemoryStream) {
  auto file = content::TFileModelStream::Open(dir_ / "data.bin");
  ASSERT_TRUE(file);
  content::TMemoryModelStream memory(bytes_);
  EXPECT_EQ(file->GetSize(), memory.GetSize());
  // Field-sized reads, reads across the window's edge, one larger than the
  // window, seeks back and forward, past the end and before the start.
  const struct { int64_t seek, size; } steps[] = {
      {-1, 4},      {-1, 2},      {-1, 1},  {65530, 12}, {-1, 70000}, {10, 3},   {-1, 65536},
      {199990, 40}, {250000, 10}, {-5, 8},  {131072, 1}, {-1, 131072}, {0, 200000},
  };
  // A seek of -1 means read on from where the last step stopped; -5 is a real seek before the
  // start. From 65530 the 12-byte read ends at 65542, and the next 70000 bytes run on from there.
  // At 199990 only 10 of the 40 bytes exist.
  for (const auto& step : steps) {
    SCOPED_TRACE(std::to_string(step.seek) + "/" + std::to_string(step.size));
    if (step.seek != -1) {
      file->SetPosition(step.seek);
      memory.SetPosition(step.seek);
    }
    // Both buffers start zeroed, so after a short read any bytes that either stream leaves
    // unwritten must agree too.
    std::string a(static_cast<size_t>(step.size), '\0'), b = a;
    // The returned counts must match, including short or zero counts at and past the end.
    EXPECT_EQ(file->Read(a.data(), step.size), memory.Read(b.data(), step.size));
    EXPECT_EQ(a, b);
    EXPECT_EQ(file->GetPosition(), memory.GetPosition());
  }
  // Writing to the file stream is refused with a count of 0.
  EXPECT_EQ(file->Write("x", 1), 0);
}

TEST_F(StreamFile, AMissingFileOrAFolderIsAnError) {
  for (const fs::path& path : {dir_ / "missing.mdl", dir_}) {
    std::string error;
    EXPECT_FALSE(content::TFileModelStream::Open(path, &error)) << path;
    // The error text has to name the path that failed.
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
  }
}

TEST(MemoryModelStream, WritesOverwriteInsideAndAppendAtTheEnd) {
  content::TMemoryModelStream out;
  // Reserving 4 bytes does not cap the stream: the 6-byte write that follows lands whole.
  out.Reserve(4);
  out.Write("abcdef", 6);
  out.SetPosition(2);
  out.Write("XY", 2);  // a length patch: inside only
  EXPECT_EQ(out.Bytes(), "abXYef");
  out.SetPosition(4);
  out.Write("1234", 4);  // half inside, half appended
  EXPECT_EQ(out.Bytes(), "abXY1234");
  EXPECT_EQ(out.GetPosition(), 8);
  // At position 8 no byte is left to view, so View gives null; from position 6 two bytes remain.
  EXPECT_EQ(out.View(1), nullptr);
  out.SetPosition(6);
  ASSERT_NE(out.View(2), nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(out.View(2)), 2), "34");
}

}  // namespace
