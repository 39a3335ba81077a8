#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Engine/vbo/VEVBO.h"
#include "VEGLTestFixture.h"
#include "tests/Engine/media/log_capture.h"

namespace vesk::test {
namespace {

using K = TVEVBOElementKind;
using F = TVEVBOElementFormat;
using D = TVEVBODataType;

// Position, normal, texture coordinates: the preview's layout.
void DeclarePreviewLayout(TVEVBO& vbo) {
  vbo.AddElementType(K::Vertex, F::Vertex3f, D::Float, 3);
  vbo.AddElementType(K::Normal, F::Vertex3f, D::Float, 3);
  vbo.AddElementType(K::TexCoord, F::TexCoord2f, D::Float, 2);
}

void WritePreviewRow(TVEVBO& vbo, float x) {
  vbo.WriteVec3f(F::Vertex3f, {x, 1, 2});
  vbo.WriteVec3f(F::Vertex3f, {0, 0, 1});
  vbo.WriteVec2f(F::TexCoord2f, {0.5f, x});
}

std::vector<std::uint8_t> ReadBuffer(const TVEVBO& vbo, std::size_t bytes) {
  std::vector<std::uint8_t> out(bytes);
  vbo.Bind();
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), out.data());
  vbo.Unbind();
  return out;
}

// Layout and write order need no context.
TEST(VBOLayoutTest, FirstRowMeasuresTheLayout) {
  TVEVBO vbo("mesh");
  DeclarePreviewLayout(vbo);
  for (int i = 0; i < 3; ++i) WritePreviewRow(vbo, static_cast<float>(i));
  EXPECT_EQ(vbo.RowSize(), 32u);
  ASSERT_EQ(vbo.GetElementCount(), 3u);
  EXPECT_EQ(vbo.GetColumnDefinition(0).Offset, 0u);
  EXPECT_EQ(vbo.GetColumnDefinition(1).Offset, 12u);
  EXPECT_EQ(vbo.GetColumnDefinition(2).Offset, 24u);
  EXPECT_EQ(vbo.Rows(), 3u);
  EXPECT_EQ(vbo.Written(), 96u);
  // After the first write, and for a kind already present, declaring does nothing.
  vbo.AddElementType(K::Color, F::Color4f, D::Float, 4);
  EXPECT_EQ(vbo.GetElementCount(), 3u);
  TVEVBO other;
  other.AddElementType(K::Vertex, F::Vertex3f, D::Float, 3);
  other.AddElementType(K::Vertex, F::Vertex2f, D::Float, 2);
  EXPECT_EQ(other.GetElementCount(), 1u);
}

TEST(VBOLayoutTest, WritesOutOfOrderAreRefusedAndLogged) {
  TVEVBO vbo;
  DeclarePreviewLayout(vbo);
  LogCapture log;
  vbo.WriteVec2f(F::TexCoord2f, {1, 2});
  EXPECT_EQ(log.At(3), std::vector<std::string>{
                           "[0] VBO elements out of order; Expected Vertex3f (Vertex), but found TexCoord2f instead"});
  EXPECT_EQ(vbo.Written(), 0u);
  EXPECT_EQ(vbo.CurrentColumn(), 0u);
  // Only the format is compared: a normal is accepted as the first column.
  vbo.WriteVec3f(F::Vertex3f, {0, 0, 1});
  EXPECT_EQ(vbo.CurrentColumn(), 1u);
}

TEST(VBOLayoutTest, TruncateRowsOnlyShrinks) {
  TVEVBO vbo;
  DeclarePreviewLayout(vbo);
  for (int i = 0; i < 4; ++i) WritePreviewRow(vbo, 1);
  EXPECT_THROW(
      {
        try {
          vbo.TruncateRows(5);
        } catch (const EVEVBOException& e) {
          EXPECT_STREQ(e.what(), "Can not set number of rows to a higher value");
          throw;
        }
      },
      EVEVBOException);
  const std::uint32_t changes = vbo.ModificationCount();
  vbo.TruncateRows(4);
  EXPECT_EQ(vbo.Rows(), 4u);
  vbo.TruncateRows(1);
  EXPECT_EQ(vbo.Rows(), 1u);
  EXPECT_EQ(vbo.Written(), 32u);
  EXPECT_EQ(vbo.ModificationCount(), changes);
  // The next write continues after the kept rows.
  WritePreviewRow(vbo, 7);
  EXPECT_EQ(vbo.Rows(), 2u);
  float x = 0;
  std::memcpy(&x, vbo.Data() + 32, 4);
  EXPECT_EQ(x, 7.0f);
}

TEST(VBOLayoutTest, UpdateWritesOnlyInsideTheMemoryCopy) {
  TVEVBO vbo;
  DeclarePreviewLayout(vbo);
  WritePreviewRow(vbo, 1);
  WritePreviewRow(vbo, 2);
  LogCapture log;
  vbo.UpdateVec2f(1, 2, F::TexCoord2f, {9, 8});
  float v[2];
  std::memcpy(v, vbo.Data() + 32 + 24, 8);
  EXPECT_EQ(v[0], 9.0f);
  EXPECT_EQ(v[1], 8.0f);
  EXPECT_TRUE(log.At(3).empty());
  struct Case {
    std::uint32_t row, column;
    F format;
    const char* message;
  };
  const Case cases[] = {
      {0, 2, F::Vertex3f, "[0] VBO update failed - wrong column"},
      {0, 7, F::Vertex3f, "[0] VBO update failed - wrong column"},
      {1000000, 0, F::Vertex3f, "[0] VBO update failed - row 1000000 is outside the data"},
  };
  for (const Case& c : cases) {
    LogCapture one;
    vbo.UpdateVec3f(c.row, c.column, c.format, {1, 1, 1});
    EXPECT_EQ(one.At(3), std::vector<std::string>{c.message}) << c.row << "/" << c.column;
  }
}

TEST(VBOLayoutTest, AppendRowsOnlyAfterAWholeMeasuredRow) {
  TVEVBO vbo;
  DeclarePreviewLayout(vbo);
  EXPECT_EQ(vbo.AppendRows(2), nullptr);
  WritePreviewRow(vbo, 1);
  vbo.WriteVec3f(F::Vertex3f, {0, 0, 0});
  EXPECT_EQ(vbo.AppendRows(2), nullptr);  // inside a row
  vbo.WriteVec3f(F::Vertex3f, {0, 0, 1});
  vbo.WriteVec2f(F::TexCoord2f, {0, 0});
  // Past the capacity: the buffer grows and keeps its rows.
  std::uint8_t* rows = vbo.AppendRows(1000);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows, vbo.Data() + 64);
  EXPECT_EQ(vbo.Rows(), 1002u);
  EXPECT_EQ(vbo.Written(), 1002u * 32u);
  EXPECT_GE(vbo.Capacity(), vbo.Written());
  const float x = 42;
  std::memcpy(rows + 999 * 32, &x, 4);
  WritePreviewRow(vbo, 3);
  float first = 0, last = 0, after = 0;
  std::memcpy(&first, vbo.Data(), 4);
  std::memcpy(&last, vbo.Data() + 1001 * 32, 4);
  std::memcpy(&after, vbo.Data() + 1002 * 32, 4);
  EXPECT_EQ(first, 1.0f);
  EXPECT_EQ(last, 42.0f);
  EXPECT_EQ(after, 3.0f);
}

TEST(VBOLayoutTest, CommitRowsNeedsABuffer) {
  TVEVBO vbo;
  DeclarePreviewLayout(vbo);
  WritePreviewRow(vbo, 1);
  EXPECT_THROW(vbo.CommitRows(0, 1), EVEVBOException);
}

using VBOTest = GLTest;

TEST_F(VBOTest, UploadDrawAndReadBack) {
  // A red quad over the left half, through position and colour arrays.
  TVEVBO vbo;
  vbo.AddElementType(K::Vertex, F::Vertex2f, D::Float, 2);
  vbo.AddElementType(K::Color, F::Color4f, D::Float, 4);
  const TGLVectorf2 corners[] = {{-1, -1}, {0, -1}, {0, 1}, {-1, 1}};
  for (const TGLVectorf2& c : corners) {
    vbo.WriteVec2f(F::Vertex2f, c);
    vbo.WriteVec4f(F::Color4f, {1, 0, 0, 1});
  }
  vbo.MakeVBO(0, TVEVBOUsage::Static, false, false);
  ASSERT_NE(vbo.ID(), 0u);
  // The static upload released the memory copy; the layout stays drawable.
  EXPECT_EQ(vbo.Capacity(), 0u);
  EXPECT_EQ(vbo.Rows(), 4u);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  vbo.Bind();
  vbo.ActivateElement(nullptr, K::Color, 0);
  vbo.ActivateElement(nullptr, K::Vertex, 0);
  vbo.Draw(GL_QUADS);
  vbo.DeactivateElement(nullptr, K::Vertex, 0);
  vbo.DeactivateElement(nullptr, K::Color, 0);
  vbo.Unbind();
  EXPECT_EQ(ReadPixel(3, 8), (TRGBA{255, 0, 0, 255}));
  EXPECT_EQ(ReadPixel(12, 8), (TRGBA{0, 0, 0, 255}));
  EXPECT_FALSE(GetBoolean(GL_VERTEX_ARRAY));
  EXPECT_FALSE(GetBoolean(GL_COLOR_ARRAY));

  // Once released, updates are refused and a static re-upload only counts.
  LogCapture log;
  vbo.UpdateVec2f(0, 0, F::Vertex2f, {5, 5});
  EXPECT_EQ(log.At(3), std::vector<std::string>{"[" + std::to_string(vbo.ID()) +
                                                "] VBO update failed - data was released after upload"});
  const GLuint id = vbo.ID();
  const std::uint32_t changes = vbo.ModificationCount();
  vbo.MakeVBO(0, TVEVBOUsage::Static, false, false);
  EXPECT_EQ(vbo.ID(), id);
  EXPECT_EQ(vbo.ModificationCount(), changes + 1);
  // A row written after the release: the rows whose copy is gone read as zeros.
  vbo.WriteVec2f(F::Vertex2f, {0.5f, 0.5f});
  vbo.WriteVec4f(F::Color4f, {0, 1, 0, 1});
  ASSERT_EQ(vbo.Written(), 5u * 24u);
  EXPECT_TRUE(std::all_of(vbo.Data(), vbo.Data() + 4 * 24, [](std::uint8_t b) { return b == 0; }));
  float x = 0;
  std::memcpy(&x, vbo.Data() + 4 * 24, 4);
  EXPECT_EQ(x, 0.5f);

  // A write far larger than the growth step, kept and committed in place.
  TVEVBO big;
  big.ReleaseDataAfterUpload = false;
  big.AddElementType(K::Vertex, F::Vertex3f, D::Float, 3);
  std::vector<float> rows(100000 * 3);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<float>(i);
  const auto bytes = static_cast<std::uint32_t>(rows.size() * sizeof(float));
  big.Write(F::Vertex3f, rows.data(), bytes);
  EXPECT_EQ(big.Written(), bytes);
  EXPECT_GE(big.Capacity(), bytes);
  big.MakeVBO(0, TVEVBOUsage::Dynamic, false, false);
  std::vector<std::uint8_t> back = ReadBuffer(big, bytes);
  EXPECT_EQ(std::memcmp(back.data(), rows.data(), bytes), 0);
  big.UpdateVec3f(0, 0, F::Vertex3f, {-1, -2, -3});
  big.CommitRows(0, 1);
  back = ReadBuffer(big, 12);
  const float expected[] = {-1, -2, -3};
  EXPECT_EQ(std::memcmp(back.data(), expected, 12), 0);
  EXPECT_THROW(big.CommitRows(0, 2), EVEVBOException);
}

TEST_F(VBOTest, DeactivationLeavesNoClientArrayEnabled) {
  TVEVBO vbo;
  vbo.AddElementType(K::Vertex, F::Vertex3f, D::Float, 3);
  vbo.AddElementType(K::Index, F::Coord1f, D::Float, 1);
  vbo.AddElementType(K::SecColor, F::Color3f, D::Float, 3);
  vbo.AddElementType(K::FogCoord, F::Coord1f, D::Float, 1);
  vbo.AddElementType(K::TexCoord, F::TexCoord2f, D::Float, 2);
  vbo.WriteVec3f(F::Vertex3f, {0, 0, 0});
  const float one = 1;
  vbo.Write(F::Coord1f, &one, 4);
  vbo.WriteVec3f(F::Color3f, {1, 1, 1});
  vbo.Write(F::Coord1f, &one, 4);
  vbo.WriteVec2f(F::TexCoord2f, {0, 0});
  vbo.MakeVBO(2, TVEVBOUsage::Static, false, false);
  const K kinds[] = {K::Vertex, K::Index, K::SecColor, K::FogCoord, K::TexCoord};
  const GLenum arrays[] = {GL_VERTEX_ARRAY, GL_INDEX_ARRAY, GL_SECONDARY_COLOR_ARRAY, GL_FOG_COORD_ARRAY};
  vbo.Bind();
  for (K k : kinds) vbo.ActivateElement(nullptr, k, 1);
  for (GLenum a : arrays) EXPECT_TRUE(GetBoolean(a)) << a;
  // Two texture sets from unit 1, the second 16 bytes further on.
  for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE2}) {
    glClientActiveTexture(unit);
    EXPECT_TRUE(GetBoolean(GL_TEXTURE_COORD_ARRAY)) << unit;
  }
  glClientActiveTexture(GL_TEXTURE2);
  GLvoid* pointer = nullptr;
  glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pointer), 32u + 16u);
  EXPECT_EQ(GetInteger(GL_TEXTURE_COORD_ARRAY_STRIDE), 40);
  for (K k : kinds) vbo.DeactivateElement(nullptr, k, 1);
  vbo.Unbind();
  for (GLenum a : arrays) EXPECT_FALSE(GetBoolean(a)) << a;
  for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE2}) {
    glClientActiveTexture(unit);
    EXPECT_FALSE(GetBoolean(GL_TEXTURE_COORD_ARRAY)) << unit;
  }
  // The default deactivation leaves the last unit selected through the cache.
  EXPECT_EQ(GetInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
}

// A buffer freed while no context is current (a level freed after its frame,
// or after its context went) calls no GL: the name waits for its contexts.
TEST_F(VBOTest, FreedWithNoContextCurrentWaitsForItsContexts) {
  const auto made = [](TVEVBO& vbo) {
    vbo.AddElementType(K::Vertex, F::Vertex2f, D::Float, 2);
    vbo.WriteVec2f(F::Vertex2f, {0, 0});
    vbo.MakeVBO(0, TVEVBOUsage::Dynamic, false, false);
    return vbo.ID();
  };
  // By FreeVBO and by the destructor: gone once the context is current again.
  GLuint freed = 0, destroyed = 0;
  {
    TVEVBO a, b;
    freed = made(a);
    destroyed = made(b);
    ASSERT_TRUE(glIsBuffer(freed) && glIsBuffer(destroyed));
    Context().DoneCurrent();
    a.FreeVBO();
    EXPECT_EQ(a.ID(), 0u);
  }
  Context().MakeCurrent();
  EXPECT_FALSE(glIsBuffer(freed));
  EXPECT_FALSE(glIsBuffer(destroyed));

  // Made in a context shared with this one that has ended: the survivor deletes it.
  GLuint shared = 0;
  {
    TVEVBO vbo;
    {
      std::unique_ptr<TVEEGLContext> other = TVEEGLContext::Create({}, 0, &Context());
      other->MakeCurrent();
      shared = made(vbo);
      other->DoneCurrent();
    }
    ASSERT_FALSE(TVEEGLContext::AnyCurrent());
  }
  Context().MakeCurrent();
  EXPECT_FALSE(glIsBuffer(shared));

  // Made in an unrelated context that has ended: its name means another buffer
  // here, which stays.
  TVEVBO mine;
  const GLuint kept = made(mine);
  {
    TVEVBO foreign;
    {
      std::unique_ptr<TVEEGLContext> other = TVEEGLContext::CreateOffscreen();
      GLuint name = 0;
      for (int i = 0; i < 64 && name < kept; ++i) glGenBuffers(1, &name);
      glBindBuffer(GL_ARRAY_BUFFER, name);
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      other->DoneCurrent();
      ASSERT_EQ(name, kept) << "the other context hands out names in ascending order";
      other->MakeCurrent();
      foreign.SetID(name);
      other->DoneCurrent();
    }
    ASSERT_FALSE(TVEEGLContext::AnyCurrent());
  }
  Context().MakeCurrent();
  EXPECT_TRUE(glIsBuffer(kept));
}

}  // namespace
}  // namespace vesk::test
