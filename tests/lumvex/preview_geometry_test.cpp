// Preview rows of model parts and the preview texture cache (no GL: texture
// loading goes through a recording loader).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "ModelRenderer.Geometry.h"
#include "ModelRenderer.Textures.h"
#include "preview_model.h"

namespace lumvex {
namespace {

namespace fs = std::filesystem;
using content::TVertex;
using vesk::TGLVectorf3;

// Copies three position floats, three normal floats and two texture coordinates (12, 12 and 8
// bytes) into the vertex, so it relies on float being 4 bytes.
TVertex MakeVertex(std::array<float, 3> p, std::array<float, 3> n, std::array<float, 2> uv) {
  TVertex v;
  std::memcpy(v.Position, p.data(), 12);
  std::memcpy(v.Normal, n.data(), 12);
  std::memcpy(v.TexCoord, uv.data(), 8);
  return v;
}

// Used both for length checks (a vector dotted with itself is its squared length) and for
// orthogonality checks.
float Dot(const TGLVectorf3& a, const TGLVectorf3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The frame test asserts on this first, so a NaN or infinite component stops that case before the
// length and angle checks run on it.
bool Finite(const TGLVectorf3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Row r of a written buffer as its 14 floats.
std::array<float, 14> Row(const vesk::TVEVBO& buffer, int r) {
  std::array<float, 14> row;
  // Row r starts at r * kPreviewRowBytes, and 14 floats fill exactly one 56-byte row. As these
  // tests read it, floats 0..2 are the position, 3..5 the normal, 6..8 the tangent with u at 9,
  // and 10..12 the bitangent with v at 13.
  std::memcpy(row.data(), buffer.Data() + r * kPreviewRowBytes, sizeof row);
  return row;
}

// Two triangles give 6 rows of 56 bytes, so 2 * 168 = 336 bytes are written. Each triangle's three
// rows come from its vertices in reverse order.
TEST(PreviewGeometryTest, RowsAre56BytesInReversedVertexOrder) {
  test::TPreviewModel m;
  content::TModelPart& part = m.AddQuad(-1.0f);
  vesk::TVEVBO buffer;
  WriteModelPartRows(part, buffer);
  EXPECT_EQ(buffer.RowSize(), 56u);
  EXPECT_EQ(buffer.Rows(), 6u);
  EXPECT_EQ(buffer.Written(), 2 * 168u);
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < 3; ++i) {
      // Row i of triangle t comes from vertex 2 - i. For example, row 0 holds the third vertex and
      // row 2 the first.
      const TVertex& source = *part.Triangles()[t].Vertex[2 - i];
      const auto row = Row(buffer, t * 3 + i);
      SCOPED_TRACE("triangle " + std::to_string(t) + " row " + std::to_string(i));
      EXPECT_EQ(row[0], source.Position[0]);
      EXPECT_EQ(row[1], source.Position[1]);
      EXPECT_EQ(row[5], source.Normal[2]);
      EXPECT_EQ(row[9], source.TexCoord[0]) << "u follows the tangent";
      EXPECT_EQ(row[13], source.TexCoord[1]) << "v follows the bitangent";
    }
  // The three rows of a triangle share its frame.
  const auto a = Row(buffer, 0), c = Row(buffer, 2);
  // Floats 6..8 and 10..12 hold the frame, so the first and last rows of triangle 0 must agree on
  // them.
  for (int k : {6, 7, 8, 10, 11, 12}) EXPECT_EQ(a[k], c[k]);
}

// A part with no triangles writes no rows and no bytes, yet the buffer still reports 3 as its
// element count.
TEST(PreviewGeometryTest, PartWithoutTrianglesGetsAnEmptyBuffer) {
  content::TModelPart part;
  vesk::TVEVBO buffer;
  WriteModelPartRows(part, buffer);
  EXPECT_EQ(buffer.Rows(), 0u);
  EXPECT_EQ(buffer.Written(), 0u);
  EXPECT_EQ(buffer.GetElementCount(), 3u);
}

// Each case places its three texture coordinates on the corners (0,0,0), (1,0,0) and (0,1,0) and
// gives all three vertices the same normal.
struct TFrameCase {
  const char* Name;
  std::array<float, 2> UvA, UvB, UvC;
  std::array<float, 3> Normal;
  bool Mapped;  // texture coordinates with area: the tangent follows u
};

class TangentFrameTest : public ::testing::TestWithParam<TFrameCase> {};

TEST_P(TangentFrameTest, IsFiniteUnitAndOrthogonalToTheNormal) {
  const TFrameCase& c = GetParam();
  const TVertex a = MakeVertex({0, 0, 0}, c.Normal, c.UvA);
  const TVertex b = MakeVertex({1, 0, 0}, c.Normal, c.UvB);
  const TVertex d = MakeVertex({0, 1, 0}, c.Normal, c.UvC);
  TGLVectorf3 tangent, bitangent;
  // ComputeTangentFrame takes its outputs as bitangent first, then tangent.
  ComputeTangentFrame(a, b, d, bitangent, tangent);
  ASSERT_TRUE(Finite(tangent) && Finite(bitangent));
  EXPECT_NEAR(Dot(tangent, tangent), 1.0f, 1e-5f);
  EXPECT_NEAR(Dot(bitangent, bitangent), 1.0f, 1e-5f);
  const TGLVectorf3 n{c.Normal[0], c.Normal[1], c.Normal[2]};
  // Dividing by the normal's length makes this an angle check that does not depend on how long the
  // case's normal is.
  EXPECT_NEAR(Dot(tangent, n) / std::sqrt(Dot(n, n)), 0.0f, 1e-5f);
  // Only cases whose texture coordinates span an area pin the tangent's direction. In both
  // "mapped" and "mirroredV", u goes from 0 at x = 0 to 1 at x = 1, so the tangent must be +x even
  // though v runs the other way in "mirroredV".
  if (c.Mapped) {
    EXPECT_NEAR(tangent.x, 1.0f, 1e-5f) << "u grows along x";
  }
}

// "allUvEqual" and "uvOnALine" both give a texture triangle of zero area. One collapses to a
// point, the other to three collinear coordinates. Only direction-independent properties are
// checked for them.
INSTANTIATE_TEST_SUITE_P(
    Cases, TangentFrameTest,
    ::testing::Values(TFrameCase{"mapped", {0, 0}, {1, 0}, {0, 1}, {0, 0, 1}, true},
                      TFrameCase{"mirroredV", {0, 1}, {1, 1}, {0, 0}, {0, 0, 1}, true},
                      TFrameCase{"allUvEqual", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0, 1}, false},
                      TFrameCase{"uvOnALine", {0, 0}, {1, 1}, {2, 2}, {0, 0, 1}, false},
                      // The edge lies along the normal: the fallback picks an axis.
                      TFrameCase{"edgeAlongNormal", {0, 0}, {0, 0}, {0, 0}, {1, 0, 0}, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// All three vertices share the coordinate (0.2, 0.2), so the texture triangle has no area. Every
// float of all three rows must still be finite.
TEST(PreviewGeometryTest, DegenerateTextureCoordinatesWriteFiniteRows) {
  std::vector<TVertex> v = {MakeVertex({0, 0, 0}, {0, 0, 1}, {0.2f, 0.2f}),
                            MakeVertex({1, 0, 0}, {0, 0, 1}, {0.2f, 0.2f}),
                            MakeVertex({0, 1, 0}, {0, 0, 1}, {0.2f, 0.2f})};
  content::TModelPart part;
  // The part stores pointers into v, so v must outlive WriteModelPartRows.
  part.Triangles().push_back({{&v[0], &v[1], &v[2]}});
  vesk::TVEVBO buffer;
  WriteModelPartRows(part, buffer);
  for (int r = 0; r < 3; ++r)
    for (float f : Row(buffer, r)) EXPECT_TRUE(std::isfinite(f));
}

// ------------------------------------------------------------ texture cache

TEST(PreviewTextureNameTest, OnlyPlainFileNamesAreLookedUp) {
  // Names with any letter case pass. "..", the empty name, names with slashes or backslashes, the
  // drive-relative "C:x.bmp" and the double-backslash host path are refused. "a..b.bmp" shows that
  // two dots inside a name are allowed.
  const std::pair<const char*, bool> cases[] = {
      {"fuselage.bmp", true}, {"Wing_T.DDS", true},      {"..", false},           {"", false},
      {"..\\..\\x.bmp", false}, {"sub/x.dds", false},    {"C:x.bmp", false},      {"\\\\host\\x", false},
      {"a..b.bmp", true}};
  for (const auto& [name, plain] : cases) EXPECT_EQ(IsPlainTextureName(name), plain) << name;
}

// Texture files in a temporary folder, a model that names them and a loader
// that records what it loads.
class TextureCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the random seed and the test's name, so each test gets its own folder.
    // remove_all clears anything left there by an earlier run.
    FFolder = fs::temp_directory_path() / ("texture_cache_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(FFolder);
    fs::create_directories(FFolder);
  }
  void TearDown() override { fs::remove_all(FFolder); }

  void WriteFile(const std::string& name, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the next line reads it.
    std::ofstream(FFolder / name, std::ios::binary) << bytes;
  }
  content::TTextureInfo* Texture(const std::string& name) {
    // Every call adds a new texture description to the model, even for a name already added. The
    // pointer stays valid because the model holds it by unique_ptr.
    FModel.Model.Textures.push_back(std::make_unique<content::TTextureInfo>(name));
    return FModel.Model.Textures.back().get();
  }
  void Load() {
    // The progress callback records every reported value. The loader records the name of each
    // texture it is asked for and returns a TPreviewTexture without reading any pixels.
    LoadRequiredTextures(FModel.Model, Resolver(), [this](float p) { Progress.push_back(p); },
                         [this](const content::TModelTextureData& data) -> std::unique_ptr<content::TEngineObject> {
                           Loads.push_back(data.Name);
                           return std::make_unique<TPreviewTexture>();
                         });
  }
  TTextureResolver Resolver() {
    // A name resolves to the file in the test folder, or to a default path when no such file
    // exists.
    return [this](const std::string& name) -> fs::path {
      const fs::path file = FFolder / name;
      return fs::exists(file) ? file : fs::path();
    };
  }

  fs::path FFolder;
  test::TPreviewModel FModel;
  std::vector<std::string> Loads;
  std::vector<float> Progress;
};

// "shared.bmp" and "SHARED.BMP" name the same file, so only one load happens and both parts get
// the same entry. One texture means one progress step, reported as 1.
TEST_F(TextureCacheTest, TextureUsedAsDiffuseAndSpecularLoadsOnce) {
  WriteFile("shared.bmp", "BM-shared");
  content::TTextureInfo* shared = Texture("shared.bmp");
  content::TModelPart& a = FModel.AddQuad(-1);
  content::TModelPart& b = FModel.AddQuad(-2);
  a.DiffuseTexture = shared;
  // The cache is keyed by upper-case names (as the "B.BMP" and "OLD.BMP" lookups below show), so
  // this second name meets the first in one entry.
  b.SpecularTexture = Texture("SHARED.BMP");
  Load();
  EXPECT_THAT(Loads, ::testing::ElementsAre("shared.bmp"));
  ASSERT_NE(a.DiffuseRenderTexture, nullptr);
  EXPECT_EQ(a.DiffuseRenderTexture, b.SpecularRenderTexture);
  EXPECT_THAT(Progress, ::testing::ElementsAre(1.0f));
}

TEST_F(TextureCacheTest, TouchingOneFileReloadsOnlyThatTexture) {
  WriteFile("a.bmp", "BM-a");
  WriteFile("b.bmp", "BM-b");
  content::TModelPart& part = FModel.AddQuad(-1);
  part.DiffuseTexture = Texture("a.bmp");
  part.SpecularTexture = Texture("b.bmp");
  Load();
  ASSERT_EQ(Loads.size(), 2u);
  // Comparing this pointer after b is reloaded shows that a's entry was kept, not rebuilt.
  const content::TModelTextureData* keptEntry = part.DiffuseRenderTexture;

  Loads.clear();
  Load();
  EXPECT_TRUE(Loads.empty()) << "nothing changed, nothing is read";

  // Moving b's date forward by 2 s crosses a whole-second boundary, so b no longer counts as the
  // same file, while a stays untouched.
  fs::last_write_time(FFolder / "b.bmp", fs::last_write_time(FFolder / "b.bmp") + std::chrono::seconds(2));
  Load();
  EXPECT_THAT(Loads, ::testing::ElementsAre("b.bmp"));
  EXPECT_EQ(part.DiffuseRenderTexture, keptEntry);
  ASSERT_NE(part.SpecularRenderTexture, nullptr);
  EXPECT_EQ(part.SpecularRenderTexture, FModel.Model.RuntimeTextures.at("B.BMP").get());

  // Another size is another file, even within the same second.
  Loads.clear();
  // The date is saved and restored around the rewrite, so only the file's size tells the cache
  // that a has changed.
  const auto date = fs::last_write_time(FFolder / "a.bmp");
  WriteFile("a.bmp", "BM-a-longer");
  fs::last_write_time(FFolder / "a.bmp", date);
  Load();
  EXPECT_THAT(Loads, ::testing::ElementsAre("a.bmp"));
}

// Of three named textures, "two.bmp" is missing. Progress is a fraction of the three: 1/3 after
// the first load and 1 after the third, with no 2/3 report for the missing one.
TEST_F(TextureCacheTest, MissingTextureLeavesItsProgressStepOut) {
  WriteFile("one.bmp", "1");
  WriteFile("three.bmp", "3");
  content::TModelPart& part = FModel.AddQuad(-1);
  part.DiffuseTexture = Texture("one.bmp");
  part.SpecularTexture = Texture("two.bmp");
  part.NormalTexture = Texture("three.bmp");
  Load();
  EXPECT_THAT(Loads, ::testing::ElementsAre("one.bmp", "three.bmp"));
  EXPECT_THAT(Progress, ::testing::ElementsAre(::testing::FloatEq(1.0f / 3), ::testing::FloatEq(1.0f)));
  EXPECT_EQ(part.SpecularRenderTexture, nullptr);
  // A texture that is not found gets no cache entry, so the next Load looks for its file again.
  EXPECT_EQ(FModel.Model.RuntimeTextures.count("TWO.BMP"), 0u);

  // Once the file is there, it alone is loaded.
  WriteFile("two.bmp", "2");
  Loads.clear();
  Load();
  EXPECT_THAT(Loads, ::testing::ElementsAre("two.bmp"));
  EXPECT_NE(part.SpecularRenderTexture, nullptr);
}

TEST_F(TextureCacheTest, TexturesNoLongerNamedLeaveTheCacheAndTheParts) {
  WriteFile("old.bmp", "o");
  WriteFile("new.bmp", "n");
  content::TModelPart& part = FModel.AddQuad(-1);
  part.DiffuseTexture = Texture("old.bmp");
  Load();
  ASSERT_EQ(FModel.Model.RuntimeTextures.count("OLD.BMP"), 1u);
  part.DiffuseTexture = Texture("new.bmp");
  // The part is pointed back at the old entry to check that dropping that entry also moves the
  // part onto the texture it now names.
  part.DiffuseRenderTexture = FModel.Model.RuntimeTextures.at("OLD.BMP").get();
  Load();
  EXPECT_EQ(FModel.Model.RuntimeTextures.count("OLD.BMP"), 0u);
  ASSERT_NE(part.DiffuseRenderTexture, nullptr);
  EXPECT_EQ(part.DiffuseRenderTexture->Name, "new.bmp");
}

TEST_F(TextureCacheTest, FileIdentityNeedsBothFilesToExist) {
  WriteFile("x.bmp", "x");
  content::TModelTextureData a, b, missing, folder;
  // SetFileName fills Exists, FileSize and FileDate from the file system.
  SetFileName(a, FFolder / "x.bmp");
  SetFileName(b, FFolder / "X.BMP");
  // b's name differs from a's only in letter case. Exists and FileSize are copied from a, so b
  // describes the same file on either a case-sensitive or a case-blind file system.
  b.FileName = FFolder / "X.BMP";
  b.Exists = a.Exists;
  b.FileSize = a.FileSize;
  // a's date is rounded down to a whole second, so b, 300 ms later, falls in the same second and
  // counts as the same file. At one second later it no longer does.
  a.FileDate = std::chrono::floor<std::chrono::seconds>(a.FileDate);
  b.FileDate = a.FileDate + std::chrono::milliseconds(300);
  SetFileName(missing, FFolder / "none.bmp");
  SetFileName(folder, FFolder);
  EXPECT_TRUE(a.Exists);
  EXPECT_EQ(a.FileSize, 1);
  EXPECT_FALSE(missing.Exists);
  EXPECT_EQ(missing.FileSize, -1);
  EXPECT_FALSE(folder.Exists) << "a folder is no texture file";
  // Same name (case ignored), size and second: the same file.
  EXPECT_TRUE(IsEqual(a, b));
  b.FileDate = a.FileDate + std::chrono::seconds(1);
  EXPECT_FALSE(IsEqual(a, b));
  EXPECT_FALSE(IsEqual(a, missing));
  // A file that does not exist equals nothing, not even its own description.
  EXPECT_FALSE(IsEqual(missing, missing));
}

}  // namespace
}  // namespace lumvex
