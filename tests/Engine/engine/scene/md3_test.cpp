// MD3 model parts, characters and the human MD3 model kind, against files of
// the independent generator (tests/fixtures/scene/make_md3_files.py), without
// a GL context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>

#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/engine/models/VEMD3Character.h"
#include "Engine/engine/models/VEMD3Model.h"
#include "Engine/engine/models/VEModelImportConfig.h"
#include "Engine/renderer/VEFrustum.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/shading/VETexture.h"
#include "Engine/vbo/VEVBO.h"
#include "Engine/foundation/util/VEException.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

const fs::path kMD3Dir{VX_MD3_FIXTURES};

std::string MD3Bytes(const std::string& name) {
  std::ifstream in(kMD3Dir / "samples" / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::unique_ptr<TVEMD3Model> LoadPart(const std::string& name, TVEMD3ModelSettings* settings = nullptr) {
  auto part = std::make_unique<TVEMD3Model>(settings);
  part->LoadFromStream(std::make_unique<TMemoryStream>(MD3Bytes(name)));
  return part;
}

std::string FolderURL(const fs::path& folder) { return "file:///" + (folder / "model.md3").string(); }

constexpr float kStep = static_cast<float>(2 * std::numbers::pi / 255);

TEST(MD3Files, SamplesLoadWithTheirCountsOrStayEmpty) {
  BuildMD3NormalTable();
  struct Row {
    const char* file;
    int frames, tags, surfaces;  // frames -1: empty
  };
  const Row rows[] = {
      {"ten_frames.md3", 10, 2, 2},
      {"lower_ident.md3", 2, 1, 1},
      {"no_tags.md3", 2, 0, 1},
      {"shaders_last.md3", 3, 1, 2},
      {"bad_version.md3", -1, 0, 0},
      {"bad_ident.md3", -1, 0, 0},
      {"no_frames.md3", -1, 0, 0},
      {"truncated.md3", -1, 0, 0},
      {"header_only.md3", -1, 0, 0},
      {"frame_offset_past_end.md3", -1, 0, 0},
      {"negative_tag_offset.md3", -1, 0, 0},
      {"huge_surface_count.md3", -1, 0, 0},
      {"huge_tag_count.md3", -1, 0, 0},
      {"negative_frame_count.md3", -1, 0, 0},
      {"vertex_count_lie.md3", -1, 0, 0},
      {"triangle_index_out_of_range.md3", -1, 0, 0},
      {"negative_triangle_index.md3", -1, 0, 0},
      {"surface_end_zero.md3", -1, 0, 0},
      {"surface_end_past_file.md3", -1, 0, 0},
      {"vertices_past_surface.md3", -1, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    ASSERT_FALSE(MD3Bytes(row.file).empty());
    const std::unique_ptr<TVEMD3Model> part = LoadPart(row.file);
    if (row.frames < 0) {
      EXPECT_TRUE(part->IsEmpty());
      EXPECT_TRUE(part->Surfaces.empty());
      EXPECT_TRUE(part->Tags.empty());
      EXPECT_EQ(part->EndFrame, 0);
      continue;
    }
    EXPECT_EQ(part->DecodedFrames(), row.frames);
    EXPECT_EQ(part->Header.FrameCount, row.frames - 1);  // lowered
    EXPECT_EQ(part->StartFrame, 0);
    EXPECT_EQ(part->EndFrame, row.frames - 1);
    EXPECT_EQ(part->Tags.size(), static_cast<std::size_t>(row.frames * row.tags));
    EXPECT_EQ(part->TagLinks.size(), static_cast<std::size_t>(row.tags));
    ASSERT_EQ(part->Surfaces.size(), static_cast<std::size_t>(row.surfaces));
    for (const TVEMD3Mesh& mesh : part->Surfaces) {
      EXPECT_EQ(mesh.Vertices.size(), static_cast<std::size_t>(row.frames * 4));
      EXPECT_EQ(mesh.TexCoords.size(), 4u);
      EXPECT_EQ(mesh.Triangles.size(), 2u);
      EXPECT_EQ(mesh.Shaders.size(), 1u);
      EXPECT_FLOAT_EQ(mesh.TexCoords[2].S, 1.0f);
      EXPECT_FLOAT_EQ(mesh.TexCoords[2].Q, 1.0f);
      // The generator lifts every frame by a quarter unit.
      EXPECT_FLOAT_EQ(mesh.Vertices[4].Position.z - mesh.Vertices[0].Position.z, 0.25f);
    }
  }
  // A nil stream leaves a loaded part empty too.
  std::unique_ptr<TVEMD3Model> part = LoadPart("ten_frames.md3");
  part->LoadFromStream(nullptr);
  EXPECT_TRUE(part->IsEmpty());
}

TEST(MD3Files, ShaderBlockAnywhereInTheSurfaceReadsTheSameVertices) {
  const std::unique_ptr<TVEMD3Model> standard = LoadPart("shaders_standard.md3");
  ASSERT_EQ(standard->Surfaces.size(), 2u);
  for (const char* file : {"shaders_after_triangles.md3", "shaders_last.md3"}) {
    SCOPED_TRACE(file);
    const std::unique_ptr<TVEMD3Model> other = LoadPart(file);
    ASSERT_EQ(other->Surfaces.size(), 2u);
    for (std::size_t s = 0; s < 2; ++s) {
      const TVEMD3Mesh& a = standard->Surfaces[s];
      const TVEMD3Mesh& b = other->Surfaces[s];
      ASSERT_EQ(a.Vertices.size(), b.Vertices.size());
      for (std::size_t i = 0; i < a.Vertices.size(); ++i) {
        EXPECT_EQ(std::memcmp(&a.Vertices[i], &b.Vertices[i], sizeof a.Vertices[i]), 0) << i;
      }
      EXPECT_EQ(std::memcmp(a.Shaders.data(), b.Shaders.data(), a.Shaders.size() * sizeof a.Shaders[0]), 0);
      EXPECT_EQ(std::memcmp(a.Triangles.data(), b.Triangles.data(), a.Triangles.size() * sizeof a.Triangles[0]), 0);
    }
  }
}

// Decoded frames of a released part serve the next load of a like size; the
// cache stays within its limit and hands out no block that would waste more
// than a quarter of itself.
TEST(MD3Files, FrameBlocksComeBackWithinTheCacheLimit) {
  const std::size_t size = (std::size_t{3} << 20) + 12345;
  void* block = AcquireMD3FrameBlock(size);
  const std::size_t before = MD3FrameCacheBytes();
  ReleaseMD3FrameBlock(block, size);
  EXPECT_EQ(MD3FrameCacheBytes(), before + size);
  void* smaller = AcquireMD3FrameBlock(size - 1000);
  EXPECT_EQ(smaller, block);
  EXPECT_EQ(MD3FrameCacheBytes(), before);
  std::memset(smaller, 0x5a, size - 1000);
  ReleaseMD3FrameBlock(smaller, size - 1000);  // the block's whole size goes back
  EXPECT_EQ(MD3FrameCacheBytes(), before + size);
  void* half = AcquireMD3FrameBlock(size / 2);
  EXPECT_NE(half, block);
  ReleaseMD3FrameBlock(half, size / 2);

  // Blocks past the limit push the oldest out; one larger than the limit is never kept.
  const std::size_t large = kMD3FrameCacheLimit / 4 + 1;
  std::vector<void*> blocks;
  for (int i = 0; i < 5; ++i) blocks.push_back(AcquireMD3FrameBlock(large));
  for (void* b : blocks) {
    ReleaseMD3FrameBlock(b, large);
    EXPECT_LE(MD3FrameCacheBytes(), kMD3FrameCacheLimit);
  }
  EXPECT_GE(MD3FrameCacheBytes(), 3 * large);
  const std::size_t cached = MD3FrameCacheBytes();
  void* huge = AcquireMD3FrameBlock(kMD3FrameCacheLimit + 1);
  ReleaseMD3FrameBlock(huge, kMD3FrameCacheLimit + 1);
  EXPECT_EQ(MD3FrameCacheBytes(), cached);

  // A part loaded again decodes into the blocks its predecessor gave back,
  // the same as into fresh memory.
  auto first = LoadPart("grid_frames.md3");
  ASSERT_EQ(first->DecodedFrames(), 40);
  const TVEMD3FrameVector<TVEMD3VeskVertex> decoded = first->Surfaces[0].Vertices;
  ASSERT_EQ(decoded.size(), 40u * 144u);
  const void* used = first->Surfaces[0].Vertices.data();
  first.reset();
  const std::unique_ptr<TVEMD3Model> second = LoadPart("grid_frames.md3");
  EXPECT_EQ(second->Surfaces[0].Vertices.data(), used);
  ASSERT_EQ(second->Surfaces[0].Vertices.size(), decoded.size());
  EXPECT_EQ(std::memcmp(second->Surfaces[0].Vertices.data(), decoded.data(), decoded.size() * sizeof decoded[0]), 0);
}

TEST(MD3Files, NormalsDecodeWithinOneStepOfTheirDirections) {
  BuildMD3NormalTable();
  const TGLVectorf3 up = MD3Normal(0, 0);
  EXPECT_EQ(up.x, 0.0f);
  EXPECT_EQ(up.y, 0.0f);
  EXPECT_EQ(up.z, 1.0f);
  std::vector<TGLVectorf3> directions;
  std::ifstream manifest(kMD3Dir / "manifest.txt");
  std::string word;
  while (manifest >> word) {
    if (word != "direction") {
      std::getline(manifest, word);
      continue;
    }
    TGLVectorf3 d;
    manifest >> d.x >> d.y >> d.z;
    directions.push_back(d);
  }
  const std::unique_ptr<TVEMD3Model> part = LoadPart("directions.md3");
  ASSERT_EQ(part->Surfaces.size(), 1u);
  ASSERT_EQ(part->Surfaces[0].Vertices.size(), directions.size());
  ASSERT_GE(directions.size(), 4u);
  for (std::size_t i = 0; i < directions.size(); ++i) {
    const TGLVectorf3 n = part->Surfaces[0].Vertices[i].Normal;
    const float angle = std::acos(std::clamp(Vec3Dot(Vec3Normalize(n), directions[i]), -1.0f, 1.0f));
    EXPECT_LE(angle, kStep) << i;
  }
}

// A frame timer is not needed: the part advances by a delta time.
TEST(MD3Part, FramesAdvanceLoopOrHoldAndStopWithoutARate) {
  struct Row {
    const char* name;
    bool loop;
    int fps;
    double delta;
    int updates;
    bool result;
    int current, next;
    float factor;
  };
  // Frames 2..5 at 10 frames per second: 0.1 s per frame.
  const Row rows[] = {
      {"one frame and a half", false, 10, 0.15, 1, true, 2, 3, 0.5f},
      {"looping past the end", true, 10, 0.1, 4, true, 5, 2, 0.0f},
      {"holding at the end", false, 10, 0.1, 7, true, 5, 5, 0.0f},
      {"no rate", true, 0, 1.0, 3, false, 0, 2, 0.0f},
      {"negative rate", true, -10, 1.0, 3, false, 0, 2, 0.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<TVEMD3Model> part = LoadPart("ten_frames.md3");
    part->Loop = row.loop;
    part->FramesPerSecond = row.fps;
    part->StartFrame = part->NextFrame = 2;
    part->EndFrame = 5;
    part->Time = 0.0001f;  // keeps the steps clear of rounding at whole frames
    bool result = false;
    for (int i = 0; i < row.updates; ++i) result = part->Update(row.delta);
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(part->CurrentFrame, row.current);
    EXPECT_EQ(part->NextFrame, row.next);
    EXPECT_NEAR(part->FrameFactor, row.factor, 0.01f);
    if (!row.result) {
      EXPECT_FLOAT_EQ(part->Time, 0.0001f);  // nothing moved
    }
    // With one buffer the tags follow the mesh once it moved.
    EXPECT_EQ(part->TagCurrentFrame, row.result ? part->CurrentFrame : 0);
    EXPECT_EQ(part->TagNextFrame, row.result ? part->NextFrame : 0);
  }
  // A rate far beyond any frame still returns at once, inside the range.
  std::unique_ptr<TVEMD3Model> part = LoadPart("ten_frames.md3");
  part->Loop = true;
  part->FramesPerSecond = 2'000'000'000;
  part->StartFrame = part->NextFrame = 2;
  part->EndFrame = 5;
  EXPECT_TRUE(part->Update(1.0));
  EXPECT_GE(part->NextFrame, 2);
  EXPECT_LE(part->NextFrame, 5);
}

TEST(MD3Part, RowsRunLastTriangleFirstWithTheMaterialsTextureWidth) {
  TVEMD3ModelSettings settings;
  std::unique_ptr<TVEMD3Model> part = LoadPart("ten_frames.md3", &settings);
  part->CalculateTangents(9);
  part->CurrentFrame = 1;
  part->NextFrame = 3;
  part->FrameFactor = 0.5f;
  TVETexture t0, t1;
  TVEMaterial plain, layered;
  plain.Add(&t0);
  layered.Add(&t0);
  layered.Add(&t1);
  struct Row {
    const char* name;
    TVEMaterial* material;
    std::uint32_t texBytes;
  };
  const Row rows[] = {{"no material", nullptr, 16}, {"one texture", &plain, 16}, {"two textures", &layered, 32}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TVEVBO& vbo = *settings.BackBuffer;
    vbo.Clear();
    vbo.AddElementType(TVEVBOElementKind::TexCoord, TVEVBOElementFormat::TexCoord4f, TVEVBODataType::Float, 4);
    vbo.AddElementType(TVEVBOElementKind::Normal, TVEVBOElementFormat::Vertex3f, TVEVBODataType::Float, 3);
    vbo.AddElementType(TVEVBOElementKind::Vertex, TVEVBOElementFormat::Vertex3f, TVEVBODataType::Float, 3);
    for (TVEMD3Mesh& mesh : part->Surfaces) mesh.Material = row.material;
    part->WriteFrameRows();
    EXPECT_EQ(part->FirstRow, 0);
    ASSERT_EQ(part->RowCount, 12);  // two surfaces of two triangles
    ASSERT_EQ(vbo.Rows(), 12u);
    ASSERT_EQ(vbo.RowSize(), row.texBytes + 24);
    EXPECT_EQ(part->Surfaces[1].FirstRow, 6u);
    EXPECT_EQ(part->Surfaces[1].RowCount, 6u);
    for (std::uint32_t r = 0; r < vbo.Rows(); ++r) {
      const TVEMD3Mesh& mesh = part->Surfaces[r / 6];
      // Triangles from the last to the first, corners in order.
      const TVEMD3Triangle& tri = mesh.Triangles[1 - (r % 6) / 3];
      const std::int32_t index = tri.Index[r % 3];
      const TVEMD3VeskVertex& a = mesh.Vertices[4 * 1 + index];
      const TVEMD3VeskVertex& b = mesh.Vertices[4 * 3 + index];
      ASSERT_EQ(mesh.Tangents.size(), mesh.Vertices.size());
      const TVEMD3TangentFrame& ta = mesh.Tangents[4 * 1 + index];
      const TVEMD3TangentFrame& tb = mesh.Tangents[4 * 3 + index];
      float row_[14];
      std::memcpy(row_, vbo.Data() + r * vbo.RowSize(), vbo.RowSize());
      const float* normal = row_ + row.texBytes / 4;
      const float* position = normal + 3;
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(position[k], (a.Position[k] + b.Position[k]) / 2, 1e-5f) << r;
        EXPECT_NEAR(normal[k], (a.Normal[k] + b.Normal[k]) / 2, 1e-5f) << r;
      }
      const TVEMD3TexCoord& uv = mesh.TexCoords[static_cast<std::size_t>(index)];
      if (row.texBytes == 16) {
        EXPECT_EQ(row_[0], uv.S);
        EXPECT_EQ(row_[1], uv.T);
        EXPECT_EQ(row_[2], 0.0f);
        EXPECT_EQ(row_[3], 1.0f);
      } else {
        for (int k = 0; k < 3; ++k) {
          EXPECT_NEAR(row_[k], (ta.Tangent[k] + tb.Tangent[k]) / 2, 1e-5f);
          EXPECT_NEAR(row_[4 + k], (ta.Bitangent[k] + tb.Bitangent[k]) / 2, 1e-5f);
        }
        EXPECT_EQ(row_[3], uv.S);
        EXPECT_EQ(row_[7], uv.T);
        EXPECT_GT(Vec3Length({row_[0], row_[1], row_[2]}), 0.5f);  // the tangents were computed
      }
    }
  }
  // One buffer keeps one row size: a second part whose material has more
  // textures writes the width the rows already have.
  TVEVBO& vbo = *settings.BackBuffer;
  std::unique_ptr<TVEMD3Model> second = LoadPart("no_tags.md3", &settings);
  for (TVEMD3Mesh& mesh : part->Surfaces) mesh.Material = nullptr;
  vbo.Clear();
  vbo.AddElementType(TVEVBOElementKind::TexCoord, TVEVBOElementFormat::TexCoord4f, TVEVBODataType::Float, 4);
  vbo.AddElementType(TVEVBOElementKind::Normal, TVEVBOElementFormat::Vertex3f, TVEVBODataType::Float, 3);
  vbo.AddElementType(TVEVBOElementKind::Vertex, TVEVBOElementFormat::Vertex3f, TVEVBODataType::Float, 3);
  part->WriteFrameRows();
  second->Surfaces[0].Material = &layered;
  second->WriteFrameRows();
  EXPECT_EQ(second->FirstRow, 12);
  EXPECT_EQ(second->RowCount, 6);
  EXPECT_EQ(vbo.Rows(), 18u);
  EXPECT_EQ(vbo.Written(), 18u * 40u);
}

TEST(MD3Part, SkinLinesNameMaterialsOfSurfacesInAnyCase) {
  TVEEngineData engine{nullptr, true};
  TVEMaterial* head = engine.Material().Add("head_mat");
  ASSERT_NE(head, nullptr);
  TVEMD3ModelSettings settings{&engine};
  std::unique_ptr<TVEMD3Model> part = LoadPart("ten_frames.md3", &settings);
  ASSERT_EQ(part->Surfaces.size(), 2u);
  ASSERT_EQ(part->Surfaces[0].SurfaceName(), "h_Head_0");
  part->LoadSkinFromText(
      "tag_torso,head_mat\n"         // a tag line names no surface
      "  H_HEAD_0 , head_mat \r\n"   // trimmed; the name before the comma keeps its blank
      "h_head_0,head_mat\r\n"        // any case
      "H_head_1,\n"                  // nothing after the comma
      "h_head_1 head_mat\n"          // no comma
      "H_HEAD_1,missing\n");         // not in the library
  EXPECT_EQ(part->Surfaces[0].Material, head);
  EXPECT_TRUE(part->Surfaces[0].HasMaterial);
  EXPECT_EQ(part->Surfaces[1].Material, nullptr);
  EXPECT_FALSE(part->Surfaces[1].HasMaterial);
  ASSERT_EQ(settings.Materials.size(), 1u);  // listed once
  EXPECT_EQ(settings.Materials[0], head);

  // A material name that reads like a path is only looked up.
  part->LoadSkinFromText("h_head_0,../../etc/passwd\n");
  EXPECT_EQ(part->Surfaces[0].Material, nullptr);
  EXPECT_EQ(engine.Material().Count(), 1);
  // A missing skin file changes nothing.
  part->LoadSkin(TVEURL::URL("file:///" + (kMD3Dir / "none.skin").string()));
  EXPECT_EQ(part->Surfaces[0].Material, nullptr);
}

TEST(MD3Part, TagsExtentAndSegments) {
  std::unique_ptr<TVEMD3Model> legs = LoadPart("ten_frames.md3");
  std::unique_ptr<TVEMD3Model> torso = LoadPart("no_tags.md3");
  const std::vector<TVEMD3Model*> before = legs->TagLinks;
  legs->LinkTag("TAG_TORSO", torso.get());  // names match exactly
  legs->LinkTag("tag_none", torso.get());
  EXPECT_EQ(legs->TagLinks, before);

  // The legs: two unit squares (x 0..1 and 2..3), lifted to z 2.25 by frame 9.
  TGLVectorf3 alone;
  legs->GetExtent(TMatrix4::Identity(), alone);
  EXPECT_FLOAT_EQ(alone.x, 3.0f);
  EXPECT_FLOAT_EQ(alone.y, 1.0f);
  EXPECT_FLOAT_EQ(alone.z, 2.25f);
  legs->LinkTag("tag_torso", torso.get());
  EXPECT_EQ(legs->TagLinks[0], torso.get());
  EXPECT_EQ(legs->TagLinks[1], nullptr);
  // The torso (z up to 0.25) hangs at the tag, at z 1 + frame / 8: 2.125 at frame 9.
  TGLVectorf3 linked;
  legs->GetExtent(TMatrix4::Identity(), linked);
  EXPECT_FLOAT_EQ(linked.x, 3.0f);
  EXPECT_FLOAT_EQ(linked.z, 2.375f);
  legs->EndFrame = 3;  // only the played frames of the tag count
  legs->GetExtent(TMatrix4::Identity(), linked);
  EXPECT_FLOAT_EQ(linked.z, 2.25f);

  // A segment down through the first square at frame 0 (z 0).
  TVEMD3Hit hit;
  hit.Extra = {1, 1, 1};
  ASSERT_TRUE(legs->IntersectSegment({0.25f, 0.5f, 1}, {0.25f, 0.5f, -1}, hit));
  EXPECT_NEAR(hit.Point.x, 0.25f, 1e-5f);
  EXPECT_NEAR(hit.Point.y, 0.5f, 1e-5f);
  EXPECT_NEAR(hit.Point.z, 0.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(hit.Normal.z), 1.0f, 1e-5f);
  EXPECT_EQ(hit.Extra.x, 0.0f);
  EXPECT_FALSE(legs->IntersectSegment({5, 5, 1}, {5, 5, -1}, hit));
  legs->CurrentFrame = 8;  // z 2 now
  EXPECT_FALSE(legs->IntersectSegment({0.25f, 0.5f, 1}, {0.25f, 0.5f, -1}, hit));

  // Winding: the normal turns over.
  legs->CurrentFrame = 0;
  legs->IntersectSegment({0.25f, 0.5f, 1}, {0.25f, 0.5f, -1}, hit);
  const float z = hit.Normal.z;
  legs->FlipWinding();
  legs->IntersectSegment({0.25f, 0.5f, 1}, {0.25f, 0.5f, -1}, hit);
  EXPECT_FLOAT_EQ(hit.Normal.z, -z);

  // Transform moves positions and tag origins, normals stay unit length.
  legs->Transform(TMatrix4::Scale({2, 2, 2}));
  EXPECT_FLOAT_EQ(legs->Surfaces[0].Vertices[4].Position.z, 0.5f);
  EXPECT_FLOAT_EQ(legs->Tags[0].Origin.z, 2.0f);
  EXPECT_NEAR(Vec3Length(legs->Surfaces[0].Vertices[0].Normal), 1.0f, 1e-5f);
}

// Three parts each with one vertex at its origin; the legs' tag turns the
// torso a quarter turn about z and lifts it by 1, the torso's tag moves the
// head 2 along its own x. Nested as drawing nests them (the inner tag first,
// the outer matrix last) the head lies at (0, 2, 1) + the outer move.
TEST(MD3Part, ExtentNestsTheTagsAsDrawingDoes) {
  const auto part = [](std::vector<TVEMD3Tag> tags) {
    auto m = std::make_unique<TVEMD3Model>();
    m->Frames.resize(1);
    TVEMD3Mesh mesh;
    mesh.Vertices.push_back({{0, 0, 0}, {0, 0, 1}});
    m->Surfaces.push_back(std::move(mesh));
    m->Tags = std::move(tags);
    m->TagLinks.assign(m->Tags.size(), nullptr);
    return m;
  };
  const TGLMatrixf3 quarterTurn{0, 1, 0, -1, 0, 0, 0, 0, 1};  // x to y
  const std::unique_ptr<TVEMD3Model> legs = part({TVEMD3Tag{"tag_torso", {0, 0, 1}, quarterTurn}});
  const std::unique_ptr<TVEMD3Model> torso = part({TVEMD3Tag{"tag_head", {2, 0, 0}, TMatrix3::Identity()}});
  const std::unique_ptr<TVEMD3Model> head = part({});
  legs->TagLinks[0] = torso.get();
  torso->TagLinks[0] = head.get();
  TGLVectorf3 extent;
  legs->GetExtent(TMatrix4::Trans({10, 0, 0}), extent);
  EXPECT_NEAR(extent.x, 10.0f, 1e-5f);
  EXPECT_NEAR(extent.y, 2.0f, 1e-5f);
  EXPECT_NEAR(extent.z, 1.0f, 1e-5f);
}

// ---- characters

TEST(MD3Character, AnimationConfigLinesShiftAndLower) {
  TVEMD3Character character;
  std::string text =
      "// a comment line\n"
      "sex f\n"
      "headoffset 0 0 0\t\t\t// headoffset\n"
      "footsteps boot\t\t\t// footsteps\n"
      "\n"
      "1\t2\t3\t4\n"             // no comment
      "5\t//\t0\t10\n";           // comment within the first five characters
  for (int i = 0; i < 26; ++i)
    text += std::to_string(i == 13 ? 90 : 10 * i) + "\t" + std::to_string(i % 3) + "\t" + std::to_string(i % 2) +
            "\t" + (i == 7 ? std::string("x") : std::to_string(20 + i)) + "\t\t// entry\r\n";
  text += "999\t9\t9\t9\t\t// beyond the table\n";
  character.LoadAnimationConfigFromText(text);
  const auto& table = character.Animations;
  EXPECT_EQ(table[0].FirstFrame, 0);
  EXPECT_EQ(table[0].FrameCount, 0);  // 0 stays 0
  EXPECT_EQ(table[1].FrameCount, 0);  // 1 lowered
  EXPECT_EQ(table[2].FrameCount, 1);
  EXPECT_EQ(table[3].LoopingFrames, 1);
  EXPECT_EQ(table[7].FramesPerSecond, 1);  // not a number
  EXPECT_EQ(table[12].FirstFrame, 120);
  // 13 to 25 move by first(6) - first(13) = 60 - 90.
  EXPECT_EQ(table[13].FirstFrame, 60);
  EXPECT_EQ(table[14].FirstFrame, 140 - 30);
  EXPECT_EQ(table[25].FirstFrame, 250 - 30);
  EXPECT_EQ(table[25].FramesPerSecond, 45);

  // Index 25 is read but cannot be started.
  TVEMD3Model& legs = character.Legs();
  legs.FramesPerSecond = 3;
  legs.StartFrame = legs.NextFrame = 4;
  character.SetAnimation(25, 2.0f);
  character.SetAnimation(-1, 2.0f);
  EXPECT_EQ(legs.FramesPerSecond, 3);
  EXPECT_EQ(legs.StartFrame, 4);
  EXPECT_EQ(character.CurrentLegsAnimation, 0);
  // The ranges pick the parts.
  struct Row {
    int index;
    bool torso, legs;
  };
  for (const Row row : {Row{2, true, true}, Row{8, true, false}, Row{20, false, true}}) {
    SCOPED_TRACE(row.index);
    TVEMD3Character c;
    c.LoadAnimationConfigFromText(text);
    c.Torso().Speed = c.Legs().Speed = 1.0f;
    c.SetAnimation(row.index, 0.5f);
    const TVEMD3AnimationEntry& e = c.Animations[static_cast<std::size_t>(row.index)];
    EXPECT_EQ(c.Torso().StartFrame == e.FirstFrame, row.torso);
    EXPECT_EQ(c.Legs().StartFrame == e.FirstFrame, row.legs);
    if (row.legs) {
      EXPECT_EQ(c.Legs().EndFrame, e.FirstFrame + e.FrameCount);
    }
    EXPECT_EQ(c.Legs().Speed, row.legs ? 0.5f : 1.0f);
    // Both parts together keep the torso's speed.
    EXPECT_EQ(c.Torso().Speed, row.torso && !row.legs ? 0.5f : 1.0f);
    EXPECT_EQ(c.CurrentTorsoAnimation, row.torso ? row.index : 0);
    EXPECT_EQ(c.CurrentLegsAnimation, row.legs ? row.index : 0);
  }
}

class MD3CharacterLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearModelClasses();
    RegisterMD3Models();
    engine = std::make_unique<TVEEngineData>(nullptr, true);
    for (const char* name : {"md3_feet", "md3_body", "md3_head"}) materials.push_back(engine->Material().Add(name));
    std::ifstream manifest(kMD3Dir / "manifest.txt");
    std::string word;
    while (manifest >> word) {
      if (word == "part") {
        std::string name;
        std::array<int, 3> counts;
        manifest >> name >> counts[0] >> counts[1] >> counts[2];
        parts[name] = counts;
      } else if (word == "entry") {
        TVEMD3AnimationEntry e;
        manifest >> e.FirstFrame >> e.FrameCount >> e.LoopingFrames >> e.FramesPerSecond;
        entries.push_back(e);
      } else {
        std::getline(manifest, word);
      }
    }
  }
  void TearDown() override { ClearModelClasses(); }
  std::unique_ptr<TVEEngineData> engine;
  std::vector<TVEMaterial*> materials;
  std::map<std::string, std::array<int, 3>> parts;
  std::vector<TVEMD3AnimationEntry> entries;
};

TEST_F(MD3CharacterLoad, GeneratedCharacterLoadsAndPlaysEveryEntry) {
  ASSERT_EQ(parts.size(), 3u);
  ASSERT_EQ(entries.size(), 26u);
  TVEMD3Character character;
  EXPECT_THROW(character.Load(TVEURL::URL(FolderURL(kMD3Dir / "character")), nullptr), EVEException);
  character.Load(TVEURL::URL(FolderURL(kMD3Dir / "character")), engine.get());
  const std::pair<const char*, TVEMD3Model*> byFile[] = {
      {"feet", &character.Legs()}, {"body", &character.Torso()}, {"head", &character.Head()}};
  for (const auto& [file, part] : byFile) {
    SCOPED_TRACE(file);
    const std::array<int, 3>& counts = parts.at(file);
    EXPECT_EQ(part->DecodedFrames(), counts[0]);
    EXPECT_EQ(part->TagLinks.size(), static_cast<std::size_t>(counts[1]));
    ASSERT_EQ(part->Surfaces.size(), static_cast<std::size_t>(counts[2]));
    for (const TVEMD3Mesh& mesh : part->Surfaces) {
      EXPECT_TRUE(mesh.HasMaterial) << "skin names match in any case";
      for (const TVEMD3Triangle& t : mesh.Triangles)
        for (std::int32_t index : t.Index) EXPECT_LT(index, mesh.Header.VertexCount);
    }
  }
  EXPECT_EQ(character.Settings().Materials, materials);
  EXPECT_EQ(character.Legs().TagLinks[0], &character.Torso());
  EXPECT_EQ(character.Torso().TagLinks[1], &character.Head());  // "tag_head" is the second tag

  // The table as written, moved and lowered.
  const int shift = entries[6].FirstFrame - entries[13].FirstFrame;
  for (int i = 0; i < 26; ++i) {
    const TVEMD3AnimationEntry& e = character.Animations[static_cast<std::size_t>(i)];
    EXPECT_EQ(e.FirstFrame, entries[static_cast<std::size_t>(i)].FirstFrame + (i >= 13 ? shift : 0)) << i;
    EXPECT_EQ(e.FrameCount, entries[static_cast<std::size_t>(i)].FrameCount - 1) << i;
  }
  // Torso on entry 12, legs on entry 22, both at 0.7; the head on frame 0.
  EXPECT_EQ(character.CurrentTorsoAnimation, 12);
  EXPECT_EQ(character.CurrentLegsAnimation, 22);
  EXPECT_EQ(character.Torso().StartFrame, character.Animations[12].FirstFrame);
  EXPECT_EQ(character.Legs().StartFrame, character.Animations[22].FirstFrame);
  EXPECT_FLOAT_EQ(character.Torso().Speed, 0.7f);
  EXPECT_FLOAT_EQ(character.Legs().Speed, 0.7f);
  TVEMD3Model& head = character.Head();
  EXPECT_EQ(head.StartFrame, 0);
  EXPECT_EQ(head.EndFrame, 0);
  EXPECT_FALSE(head.Update(1.0));
  EXPECT_EQ(head.CurrentFrame, 0);

  character.Transform(TMatrix4::Identity());
  character.UpdateBounds();
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(std::isfinite(character.Extent[k]));
    EXPECT_GT(character.Extent[k], 0.0f);
  }
  EXPECT_NEAR(character.SphereRadius, Vec3Length(character.Extent) * 1.01f, 1e-5f);

  // Every entry plays inside its range and inside the decoded frames.
  for (int i = 0; i <= 24; ++i) {
    SCOPED_TRACE(i);
    character.SetAnimation(i, 1.0f);
    TVEMD3Model& part = i >= 6 && i <= 12 ? character.Torso() : character.Legs();
    for (int step = 0; step < 40; ++step) {
      ASSERT_TRUE(part.Update(0.05));
      ASSERT_GE(part.NextFrame, part.StartFrame);
      ASSERT_LE(part.NextFrame, part.EndFrame);
      ASSERT_LT(part.NextFrame, part.DecodedFrames());
      ASSERT_GE(part.CurrentFrame, 0);
    }
  }
}

TEST_F(MD3CharacterLoad, HumanModelLoadsThroughTheRegistryWithItsAnimations) {
  const fs::path dir = fs::temp_directory_path() / "HumanModelLoadsThroughTheRegistry";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy(kMD3Dir / "character", dir / "upper", fs::copy_options::recursive);
  fs::copy(kMD3Dir / "character", dir / "lower", fs::copy_options::recursive);
  {
    std::ifstream in(dir / "upper" / "import.config");
    std::stringstream text;
    text << in.rdbuf();
    std::string config = text.str();
    config.replace(config.find("\"md3\""), 5, "\"MD3\"");
    std::ofstream(dir / "lower" / "import.config", std::ios::trunc) << config;
  }
  ASSERT_EQ(ModelClasses().size(), 1u);
  EXPECT_STREQ(ModelClasses()[0].Name, "TVEHumanMD3Model");
  EXPECT_EQ(TVEModel::Load(FolderURL(dir / "lower"), engine.get()), nullptr);  // the type is case-sensitive

  std::unique_ptr<TVEModel> model = TVEModel::Load(FolderURL(dir / "upper"), engine.get());
  fs::remove_all(dir);
  ASSERT_NE(model, nullptr);
  auto* human = dynamic_cast<TVEHumanMD3Model*>(model.get());
  ASSERT_NE(human, nullptr);
  EXPECT_TRUE(human->IsAnimated());
  EXPECT_FLOAT_EQ(human->TimeScale(), 0.5f);
  EXPECT_EQ(human->GetMaterialCount(), 3);
  EXPECT_EQ(human->GetMaterial(2), materials[2]);
  EXPECT_THROW(human->GetMaterial(3), ERangeError);
  EXPECT_TRUE(human->UsesMaterial(materials[0]));
  EXPECT_FALSE(human->UsesMaterial(nullptr));

  // Animations with a name and a value, in file order.
  TVEModelAnimationLib& anims = human->Animations();
  ASSERT_EQ(anims.GetCount(), 4);
  const auto md3 = [&](int i) { return dynamic_cast<TVEMD3ModelAnimation*>(anims.GetItemByIndex(i)); };
  ASSERT_NE(md3(0), nullptr);
  EXPECT_EQ(md3(0)->AnimationIndex, 12);
  EXPECT_TRUE(md3(0)->Default);
  EXPECT_FLOAT_EQ(md3(1)->TimeScale, 2.0f);
  EXPECT_FLOAT_EQ(md3(2)->TimeScale, 1.0f);  // "fast" is no number
  EXPECT_FALSE(md3(2)->Default);
  EXPECT_EQ(md3(3)->Name(), "odd");
  EXPECT_EQ(md3(3)->AnimationIndex, 0);

  // Initialize starts the defaults, last to first, without an active one.
  TVEMD3Character& character = human->Character();
  character.SetAnimation(0, 1.0f);
  human->Initialize();
  EXPECT_EQ(anims.ActiveAnimation, nullptr);
  EXPECT_EQ(character.CurrentTorsoAnimation, 12);
  EXPECT_EQ(character.CurrentLegsAnimation, 22);
  EXPECT_FLOAT_EQ(character.Legs().Speed, 2.0f * 0.5f);
  // Starting through the library uses the time scales too.
  ASSERT_TRUE(anims.StartAnimation("jump"));
  EXPECT_EQ(character.CurrentLegsAnimation, 3);
  EXPECT_FLOAT_EQ(character.Legs().Speed, 0.5f);

  // The import matrix doubled the model.
  EXPECT_FLOAT_EQ(character.Legs().Surfaces[0].Vertices[1].Position.x, 2.0f);
  TGLVectorf3 extent;
  human->GetExtent(extent);
  EXPECT_GT(extent.z, 2.0f);

  // Update flags a rebuild.
  character.NeedsRebuild = false;
  TVEMD3Model& legs = character.Legs();
  legs.Update(0.0);
  struct StepTimer : TVEPerfTimer {
    StepTimer() {
      MaxDelta = 0;
      for (int i = 0; i < 4; ++i) TVEPerfTimer::Update(0.5);
    }
    void Tick() override {}
    std::int64_t Counter() const override { return 0; }
    std::int64_t ToMicroseconds(std::int64_t c) const override { return c; }
  } timer;
  human->Update(timer);
  EXPECT_TRUE(character.NeedsRebuild);

  // Rays: down through the legs' first square at the model's position.
  human->Position = {10, 0, 0};
  character.SetAnimation(3, 0.0f);  // frame of entry 3
  legs.CurrentFrame = legs.StartFrame;
  const float z = legs.Surfaces[0].Vertices[legs.CurrentFrame * 4].Position.z;
  TGLVectorf3 hit;
  ASSERT_TRUE(human->IntersectRay({10.5f, 1, z + 0.1f}, {10.5f, 1, z - 0.1f}, hit));
  EXPECT_NEAR(hit.x, 0.5f, 1e-4f);  // in model space
  EXPECT_NEAR(hit.z, z, 1e-4f);
  // The same ray misses when the bounding sphere is too small to reach it:
  // the triangles are not tested.
  const float radius = character.SphereRadius;
  character.SphereRadius = 0.1f;
  EXPECT_FALSE(human->IntersectRay({10.5f, 1, z + 0.1f}, {10.5f, 1, z - 0.1f}, hit));
  character.SphereRadius = radius;

  // Culling by the sphere at the position, or at the last drawn one.
  TVEFrustum frustum;
  frustum.CalcFrustumFromMatrices(TMatrix4::Identity(), TMatrix4::Identity());
  human->Position = {100, 0, 0};
  human->LastDrawnPosition = {100, 0, 0};
  EXPECT_FALSE(human->IsInFrustum(frustum));
  human->LastDrawnPosition = {0, 0, 0};
  EXPECT_TRUE(human->IsInFrustum(frustum));

  // Head and body rotations reach the torso's and the legs' tags.
  human->SetHeadRotation({1, 2, 3});
  human->SetBodyRotation({4, 5, 6});
  EXPECT_EQ(character.Torso().ExtraRotation.z, 3.0f);
  EXPECT_EQ(character.Legs().ExtraRotation.x, 4.0f);
  EXPECT_EQ(human->HeadRotation.y, 2.0f);
}

TEST_F(MD3CharacterLoad, NilEngineDataRaisesAndMissingFilesLeaveEmptyParts) {
  TVEHumanMD3Model model;
  EXPECT_THROW(model.LoadFromURL(TVEURL::URL(FolderURL(kMD3Dir / "character")), TVEModelLoadArgs{}), EVEException);
  TVEMD3Character character;
  character.Load(TVEURL::URL(FolderURL(kMD3Dir / "samples")), engine.get());
  EXPECT_TRUE(character.Legs().IsEmpty());
  EXPECT_TRUE(character.Head().IsEmpty());
  character.UpdateBounds();
  EXPECT_EQ(character.SphereRadius, 0.0f);
  TVEMD3Hit hit;
  EXPECT_FALSE(character.IntersectSegment({0, 0, 1}, {0, 0, -1}, hit));
}

}  // namespace
}  // namespace vesk
