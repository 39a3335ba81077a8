// Volumetric grids: cell addressing, range checks, building the packed values,
// the stream form and what a damaged stream is refused with.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/shading/VETextureData.h"
#include "Engine/services/VEVolumetricData.h"
#include "VEGLTestFixture.h"

namespace vesk {
namespace {

// Cells are stored x fastest, then y, then z. (1,2,3) in 4x5x6 is 1 + 2*4 + 3*20 = 69, and the
// length is 4*5*6 = 120. Upper bounds are exclusive, so z = 6 is outside a depth of 6.
TEST(VolumetricData, CellAddressing) {
  TVEVolumetricData grid;
  grid.Initialize(4, 5, 6);
  EXPECT_EQ(grid.IndexToArray(1, 2, 3), 69);
  const TGLVectori3 cell = grid.ArrayToIndex(69);
  EXPECT_EQ(cell.x, 1);
  EXPECT_EQ(cell.y, 2);
  EXPECT_EQ(cell.z, 3);
  EXPECT_EQ(grid.Length(), 120);
  EXPECT_EQ(grid.GetDimension(3), 120);
  EXPECT_FLOAT_EQ(grid.GetSize3f().y, 5);
  EXPECT_TRUE(grid.IsValid(3, 4, 5));
  EXPECT_FALSE(grid.IsValid(3, 4, 6));
}

TEST(VolumetricData, RangeChecksNameTheSizeAndTheCell) {
  TVEVolumetricData grid;
  grid.Initialize(4, 4, 4);
  // Index 4 equals the width of 4, so it is already out of range, and the message names both the
  // size and the requested cell.
  try {
    grid.GetData(4, 0, 0);
    FAIL() << "no range error";
  } catch (const ERangeError& e) {
    EXPECT_STREQ(e.what(), "Index out of range! Max size: (4 x 4 x 4), but got (4 x 0 x 0)");
  }
  EXPECT_THROW(grid.SetData(0, -1, 0, {}), ERangeError);
  EXPECT_THROW(grid.Increase(0, 0, 4, TGLVectorf3{}), ERangeError);
  EXPECT_THROW(grid.Increase(0, 0, 4, TGLVectorf4{}), ERangeError);
  EXPECT_THROW(grid.GetBuildValue(-1, 0, 0), ERangeError);
  // A smaller grid cannot be added cell by cell.
  TVEVolumetricData small;
  small.Initialize(2, 2, 2);
  EXPECT_THROW(grid.Increase(small), ERangeError);
  small.Increase(grid);  // a larger one can
}

// Adding a three-component vector adds it and 1 to the weight w. (1,2,3) + (1,0,0) gives (2,2,3)
// with w 2. Adding a whole grid adds its cells, weight included, so twice gives z 6 and w 4.
TEST(VolumetricData, IncreaseAccumulatesVectorAndWeight) {
  TVEVolumetricData grid;
  grid.Initialize(2, 1, 1);
  grid.Increase(1, 0, 0, TGLVectorf3{1, 2, 3});
  grid.Increase(1, 0, 0, TGLVectorf3{1, 0, 0});
  const TGLVectorf4 c = grid.GetData(1, 0, 0);
  EXPECT_FLOAT_EQ(c.x, 2);
  EXPECT_FLOAT_EQ(c.y, 2);
  EXPECT_FLOAT_EQ(c.w, 2);
  TVEVolumetricData twice;
  twice.Initialize(2, 1, 1);
  twice.Increase(grid);
  twice.Increase(grid);
  EXPECT_FLOAT_EQ(twice.GetData(1, 0, 0).z, 6);
  EXPECT_FLOAT_EQ(twice.GetData(1, 0, 0).w, 4);
}

// BuildData packs each cell as bytes: r in the lowest byte, then g and b, with alpha left alone.
// With weight the cell is divided by w first, and a cell of w 0 stays 0. Example: (0.5, 0.25, 1)
// becomes 128, 64, 255, and (2,2,2)/2 becomes 255 in each.
TEST(VolumetricData, BuildValues) {
  TVEVolumetricData grid;
  grid.Initialize(4, 1, 1);
  grid.SetData(0, 0, 0, {1, 1, 1, 0});         // weight 0: untouched with weight
  grid.SetData(1, 0, 0, {0.5f, 0.25f, 1, 1});  // r, g, b as fractions of 255
  grid.SetData(2, 0, 0, {2, 2, 2, 2});         // 1 after the weight
  grid.SetData(3, 0, 0, {-1, 0, 1, 1});        // a normal
  grid.BuildData(true, 0, 1);
  EXPECT_EQ(grid.GetBuildValue(0, 0, 0), 0u);
  EXPECT_EQ(grid.GetBuildValue(1, 0, 0), 128u | 64u << 8 | 255u << 16);  // r in the lowest byte
  EXPECT_EQ(grid.GetBuildValue(2, 0, 0), 0xFFFFFFu);
  // Added onto what is there, clamped at 255; alpha kept.
  grid.BuildData(true, 0, 1);
  // Second build: 128 + 128 clamps to 255, and 64 + 64 gives 128.
  EXPECT_EQ(grid.GetBuildValue(1, 0, 0), 255u | 128u << 8 | 255u << 16);
  EXPECT_EQ(grid.GetBuildValue(2, 0, 0), 0xFFFFFFu);
  EXPECT_TRUE(grid.BuildWithWeight());

  // The first flag clears the packed values and keeps the cells; the second flag clears the cells.
  grid.MakeZero(true, false);
  EXPECT_EQ(grid.GetBuildValue(1, 0, 0), 0u);
  EXPECT_FLOAT_EQ(grid.GetData(1, 0, 0).x, 0.5f);
  // Without weight, each component becomes (v + offset) * scale. Example: -1 → 0, 0 → 0.5 → 128,
  // and 1 → 1 → 255.
  grid.BuildData(false, 1, 0.5f);
  EXPECT_EQ(grid.GetBuildValue(3, 0, 0), 0u | 128u << 8 | 255u << 16);  // -1 -> 0, 0 -> 128, 1 -> 255
  // Without weight a zero-weight cell is built too.
  EXPECT_NE(grid.GetBuildValue(0, 0, 0), 0u);
  grid.MakeZero(false, true);
  EXPECT_FLOAT_EQ(grid.GetData(1, 0, 0).x, 0);
  EXPECT_FLOAT_EQ(grid.BuildOffset(), 1);
  EXPECT_FLOAT_EQ(grid.BuildScale(), 0.5f);
}

// CellStep is 2 divided by the cell count per axis: 2/2 = 1 and 2/8 = 0.25. Increase with two
// vectors adds the first to the Normal grid and the second to the Color grid, each with weight 1.
TEST(VolumetricData, LightDataPairsTwoGrids) {
  TVEVolumetricLightData light;
  light.Initialize(2, 4, 8);
  EXPECT_EQ(light.Length(), 64);
  EXPECT_EQ(light.Attributes().size(), 64u);
  EXPECT_FLOAT_EQ(light.CellStep().x, 1);
  EXPECT_FLOAT_EQ(light.CellStep().z, 0.25f);
  light.Increase(1, 3, 7, TGLVectorf3{0, 1, 0}, TGLVectorf3{1, 0.5f, 0});
  EXPECT_FLOAT_EQ(light.Normal().GetData(1, 3, 7).y, 1);
  EXPECT_FLOAT_EQ(light.Color().GetData(1, 3, 7).y, 0.5f);
  EXPECT_FLOAT_EQ(light.Color().GetData(1, 3, 7).w, 1);
  TVEVolumetricLightData sum;
  sum.Initialize(2, 4, 8);
  sum.Increase(light);
  EXPECT_FLOAT_EQ(sum.Normal().GetData(1, 3, 7).y, 1);

  TVEVolumetricAttribute a = 0;
  VolumetricSetDirection(a, vdNegY, true);
  VolumetricSetDirection(a, vdPosZ, true);
  // vdNegY and vdPosZ are the bits 8 and 16.
  EXPECT_EQ(a, 8 | 16);
  EXPECT_TRUE(VolumetricHasDirection(a, vdNegY));
  EXPECT_FALSE(VolumetricHasDirection(a, vdPosY));
  VolumetricSetDirection(a, vdNegY, false);
  EXPECT_EQ(a, 16);

  // Clear empties both grids, but the attribute list keeps its 64 entries until CheckAttrSize
  // matches it to the new length.
  light.Clear();
  EXPECT_EQ(light.Length(), 0);
  EXPECT_EQ(light.Attributes().size(), 64u);  // kept until checked
  light.CheckAttrSize();
  EXPECT_TRUE(light.Attributes().empty());
}

// Compares the raw bytes of each cell, so the values must match bit for bit, not just compare
// equal as floats.
void ExpectSameGrid(const TVEVolumetricData& a, const TVEVolumetricData& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  ASSERT_EQ(a.Depth(), b.Depth());
  EXPECT_EQ(a.BuildWithWeight(), b.BuildWithWeight());
  EXPECT_EQ(a.BuildOffset(), b.BuildOffset());
  EXPECT_EQ(a.BuildScale(), b.BuildScale());
  for (std::int64_t i = 0; i < a.Length(); ++i) {
    const TGLVectori3 c = a.ArrayToIndex(i);
    const TGLVectorf4 da = a.GetData(c.x, c.y, c.z), db = b.GetData(c.x, c.y, c.z);
    EXPECT_EQ(std::memcmp(&da, &db, sizeof da), 0) << "cell " << i;
  }
}

// The stream keeps cells and build settings but no packed values. Loading therefore rebuilds once
// over zero, even though Color was built twice here.
TEST(VolumetricData, StreamRoundTripRebuildsOverZero) {
  TVEVolumetricLightData light;
  light.Initialize(3, 2, 2);
  for (std::int64_t i = 0; i < light.Length(); ++i) {
    const TGLVectori3 c = light.ArrayToIndex(i);
    const float f = static_cast<float>(i) / 12.0f;
    light.Increase(c.x, c.y, c.z, TGLVectorf3{-f, 0, f}, TGLVectorf3{f, f * 0.5f, 1 - f});
  }
  light.Color().BuildData(true, 0, 1);
  light.Color().BuildData(true, 0, 1);  // twice: the stream keeps no build values
  light.Normal().BuildData(true, 1, 0.5f);
  TMemoryStream stream;
  light.SaveToStream(stream);
  stream.SetPosition(0);
  TVEVolumetricLightData back;
  back.LoadFromStream(stream);
  // Each grid reads exactly what it wrote, so nothing is left over.
  EXPECT_EQ(stream.GetPosition(), stream.GetSize());
  ExpectSameGrid(light.Color(), back.Color());
  ExpectSameGrid(light.Normal(), back.Normal());

  TVEVolumetricData once;
  once.Initialize(3, 2, 2);
  once.Increase(light.Color());
  once.BuildData(true, 0, 1);
  EXPECT_EQ(back.Color().BuildValues().size(), 12u);
  for (std::int64_t i = 0; i < 12; ++i) {
    const TGLVectori3 c = once.ArrayToIndex(i);
    EXPECT_EQ(back.Color().GetBuildValue(c.x, c.y, c.z), once.GetBuildValue(c.x, c.y, c.z)) << "cell " << i;
  }
}

// One grid stream, written here byte by byte.
std::string GridBytes(std::int32_t count, std::int32_t cellsWritten, std::int32_t w, std::int32_t h, std::int32_t d,
                      std::uint8_t version = 1) {
  std::string s(1, static_cast<char>(version));
  auto put = [&](const void* p, std::size_t n) { s.append(static_cast<const char*>(p), n); };
  put(&count, 4);
  const float cell[4] = {0.5f, 0.25f, 0, 1};
  for (std::int32_t i = 0; i < cellsWritten; ++i) put(cell, 16);
  put(&w, 4);
  put(&h, 4);
  put(&d, 4);
  s.push_back(1);
  const float offset = 0, scale = 1;
  put(&offset, 4);
  put(&scale, 4);
  return s;
}

// Every case must be refused with the grid keeping its 1x1x2 shape. Examples: a count of 2 against
// 2*2*2 = 8 cells; -2*-2*1 = 4, which matches the count yet is negative; 100^3 cells announced
// with one written; a 42-byte stream cut at 30, inside the dimensions.
TEST(VolumetricData, DamagedStreamsAreRefusedAndLeaveTheGrid) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"count differs from the size", GridBytes(2, 2, 2, 2, 2)},
      {"negative size", GridBytes(0, 0, -2, 2, 0)},
      {"negative size with matching product", GridBytes(4, 4, -2, -2, 1)},
      {"negative count", GridBytes(-1, 0, 1, 1, 1)},
      {"count beyond the bytes", GridBytes(1000000, 1, 100, 100, 100)},
      {"truncated settings", GridBytes(1, 1, 1, 1, 1).substr(0, 30)},
      {"huge size", GridBytes(8, 8, 65536, 65536, 65536)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TVEVolumetricData grid;
    grid.Initialize(1, 1, 2);
    TMemoryStream stream(c.bytes);
    EXPECT_THROW(grid.LoadFromStream(stream), EReadError);
    EXPECT_EQ(grid.Length(), 2);
    EXPECT_EQ(grid.Depth(), 2);
  }
  TVEVolumetricData grid;
  // The same bytes with version 2 fail before any cell is read.
  TMemoryStream wrongVersion(GridBytes(1, 1, 1, 1, 1, 2));
  try {
    grid.LoadFromStream(wrongVersion);
    FAIL() << "version accepted";
  } catch (const EVEException& e) {
    EXPECT_STREQ(e.what(), "Incompatible stream version");
  }
  // Loading builds the packed values with the stored settings. The cell (0.5, 0.25, 0, 1) gives
  // 128 and 64, and blue 0.
  TMemoryStream good(GridBytes(2, 2, 2, 1, 1));
  grid.LoadFromStream(good);
  EXPECT_EQ(grid.GetBuildValue(1, 0, 0), 128u | 64u << 8);
  // A pair whose second grid is damaged keeps both old grids.
  TVEVolumetricLightData light;
  light.Initialize(1, 1, 1);
  // A pair version byte, a good colour grid, then a normal grid announcing 3 cells for a size of
  // 1.
  TMemoryStream pair(std::string(1, '\1') + GridBytes(2, 2, 2, 1, 1) + GridBytes(3, 3, 1, 1, 1));
  EXPECT_THROW(light.LoadFromStream(pair), EReadError);
  EXPECT_EQ(light.Color().Length(), 1);
}

class VolumetricTextureTest : public test::GLTest {};

// Uploads each packed value as one RGBA texel in cell order. Cell (1,0,1) sits at 1 + 0 + 1*4 = 5,
// byte 20. The buffer is filled with 7 first, so any byte the read-back does not write would show.
TEST_F(VolumetricTextureTest, BuildValuesUploadAsRGBA3D) {
  TVEVolumetricData grid;
  grid.Initialize(2, 2, 2);
  grid.SetData(1, 0, 1, {1, 0.5f, 0, 1});
  grid.SetData(0, 1, 0, {0, 0, 1, 1});
  grid.BuildData(true, 0, 1);
  TVETextureData texture;
  ASSERT_TRUE(grid.RenderToTexture(texture));
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_3D, &bound);
  // The upload leaves no 3D texture bound.
  EXPECT_EQ(bound, 0);
  glBindTexture(GL_TEXTURE_3D, texture.TexID);
  std::vector<std::uint8_t> pixels(2 * 2 * 2 * 4, 7);
  glGetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_3D, 0);
  const std::size_t at = static_cast<std::size_t>(grid.IndexToArray(1, 0, 1)) * 4;
  EXPECT_EQ(pixels[at], 255);
  EXPECT_EQ(pixels[at + 1], 128);
  EXPECT_EQ(pixels[at + 2], 0);
  const std::size_t blue = static_cast<std::size_t>(grid.IndexToArray(0, 1, 0)) * 4;
  EXPECT_EQ(pixels[blue + 2], 255);
  EXPECT_EQ(pixels[0], 0);
  // A second upload of the same size replaces the content.
  grid.MakeZero(true, false);
  // Same size again: the existing texture's content is replaced by the zeroed values.
  ASSERT_TRUE(grid.RenderToTexture(texture));
  glBindTexture(GL_TEXTURE_3D, texture.TexID);
  glGetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_3D, 0);
  EXPECT_EQ(pixels[at], 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace vesk
