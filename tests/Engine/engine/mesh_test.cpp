// Primitives, meshes and the mesh library: the rows a primitive writes into a
// vertex buffer's memory copy, the parts a mesh records, tangents and
// connected triangles, vertex records recycled in any order, and a mesh that
// the engine data uploads and draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Engine/engine/VEEngineData.h"
#include "Engine/engine/models/VEMesh.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/vbo/VEVBO.h"
#include "Engine/vbo/VEVBOAdapter.h"
#include "Engine/vbo/VEVBOLib.h"
#include "VEGLTestFixture.h"
#include "tests/Engine/foundation/util/log_capture.h"

namespace vesk {
namespace {

using K = TVEVBOElementKind;
using F = TVEVBOElementFormat;
using testing::CapturedLog;

// The floats of a buffer's memory copy from byte offset on.
std::vector<float> FloatsAt(const TVEVBO& vbo, std::uint32_t offset, int count) {
  // Sizes the result to count floats and copies raw bytes from Data() plus the byte offset. The
  // buffer must therefore still hold its memory copy, which the tests keep by setting
  // ReleaseDataAfterUpload to false, and offset + 4 * count must lie inside it.
  std::vector<float> out(static_cast<std::size_t>(count));
  std::memcpy(out.data(), vbo.Data() + offset, out.size() * sizeof(float));
  return out;
}

// Collects the kind and format of every declared column in declaration order, so comparing against
// a list also checks the order.
std::vector<std::pair<K, F>> Columns(const TVEVBO& vbo) {
  std::vector<std::pair<K, F>> out;
  for (std::uint32_t i = 0; i < vbo.GetElementCount(); ++i)
    out.emplace_back(vbo.GetColumnDefinition(i).Kind, vbo.GetColumnDefinition(i).Format);
  return out;
}

// A vertex numbered k: position (k, k, k), set s = (10s + 1, 10s + 2, 10s + 3, 10s + 4).
TVEVertex Numbered(int k, int sets, bool color) {
  // Color is filled even when HasColor is false, so a row that reads white instead proves the
  // writer honoured the flag. For k = 2 and sets = 2: position (2, 2, 2), sets (1, 2, 3, 4) and
  // (11, 12, 13, 14).
  TVEVertex v;
  v.Position = {float(k), float(k), float(k)};
  v.Normal = {0, 0, 1};
  for (int s = 0; s < sets; ++s) v.TexCoords.push_back({10.0f * s + 1, 10.0f * s + 2, 10.0f * s + 3, 10.0f * s + 4});
  v.HasColor = color;
  v.Color = {0.5f, 0.25f, 0.125f, 1};
  return v;
}

// Each case builds a primitive whose first vertex fixes the columns and row size; later vertices
// with more or fewer sets, or with or without colour, are written into that layout, padded with
// zeros or white, or cut short.
TEST(PrimitiveRowsTest, RowsFollowTheLayoutDeclaredFromTheFirstVertex) {
  struct Case {
    const char* name;
    int sets;
    bool color;
    std::vector<std::pair<int, bool>> later;  // further vertices: sets, colour
    std::uint32_t rowSize;
    std::vector<std::pair<K, F>> columns;
  };
  // Position and normal, three floats each, lead every layout: 24 bytes.
  const std::vector<std::pair<K, F>> base = {{K::Vertex, F::Vertex3f}, {K::Normal, F::Vertex3f}};
  auto with = [&](std::vector<std::pair<K, F>> more) {
    auto all = base;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // Row sizes: one set is a 2f column (24 + 8 = 32); two or more sets share a 4f column of 16
  // bytes per set (24 + 32 = 56, 24 + 48 = 72); colour adds 16 (24 + 16 = 40, 56 + 16 = 72). The
  // last two cases keep the first vertex's sizes, 56 and 24 + 8 + 16 = 48.
  const Case cases[] = {
      {"no sets", 0, false, {}, 24, base},
      {"one set", 1, false, {}, 32, with({{K::TexCoord, F::TexCoord2f}})},
      {"two sets", 2, false, {}, 56, with({{K::TexCoord, F::TexCoord4f}})},
      {"three sets", 3, false, {}, 72, with({{K::TexCoord, F::TexCoord4f}})},
      {"colour", 0, true, {}, 40, with({{K::Color, F::Color4f}})},
      {"two sets, colour", 2, true, {}, 72, with({{K::TexCoord, F::TexCoord4f}, {K::Color, F::Color4f}})},
      {"later vertices of other layouts", 2, false, {{1, true}, {3, false}, {0, false}}, 56,
       with({{K::TexCoord, F::TexCoord4f}})},
      {"later vertices without colour", 1, true, {{1, false}, {2, true}}, 48,
       with({{K::TexCoord, F::TexCoord2f}, {K::Color, F::Color4f}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVEPrimitive primitive;
    primitive.Add(Numbered(0, c.sets, c.color));
    for (std::size_t i = 0; i < c.later.size(); ++i)
      primitive.Add(Numbered(static_cast<int>(i) + 1, c.later[i].first, c.later[i].second));
    TVEVBO vbo;
    // Keeps the memory copy after upload so FloatsAt can read the rows back.
    vbo.ReleaseDataAfterUpload = false;
    primitive.Upload(vbo);
    EXPECT_EQ(Columns(vbo), c.columns);
    const auto rows = static_cast<std::uint32_t>(primitive.GetCount());
    ASSERT_EQ(vbo.Rows(), rows);
    EXPECT_EQ(vbo.RowSize(), c.rowSize);
    EXPECT_EQ(vbo.Written(), rows * c.rowSize);
    for (std::uint32_t r = 0; r < rows; ++r) {
      SCOPED_TRACE(r);
      // Every vertex records the buffer and row it was written to, numbered from 0 in list order.
      const TVEVertex& v = *primitive.GetItem(static_cast<int>(r));
      EXPECT_EQ(v.VBO, &vbo);
      EXPECT_EQ(v.Row, r);
      const std::uint32_t at = r * c.rowSize;
      EXPECT_EQ(FloatsAt(vbo, at, 6), (std::vector<float>{float(r), float(r), float(r), 0, 0, 1}));
      const auto have = static_cast<int>(v.TexCoords.size());
      // Byte offset of the first column after position and normal.
      std::uint32_t next = at + 24;
      // With one set the column carries only u and v; in the last case the third vertex's two sets
      // still give (1, 2), and a vertex with no sets writes (0, 0).
      if (c.sets == 1) {
        // Only the first two floats of set 0, zeros without a set.
        const std::vector<float> uv = have > 0 ? std::vector<float>{1, 2} : std::vector<float>{0, 0};
        EXPECT_EQ(FloatsAt(vbo, next, 2), uv);
        next += 8;
      } else if (c.sets > 1) {
        // Sets the layout has but the vertex lacks read as zeros; sets the vertex has beyond the
        // layout, as with the three-set later vertex, are not written.
        const std::vector<float> sets = FloatsAt(vbo, next, 4 * c.sets);
        for (int s = 0; s < c.sets; ++s)
          for (int f = 0; f < 4; ++f)
            EXPECT_EQ(sets[static_cast<std::size_t>(4 * s + f)], s < have ? 10.0f * s + f + 1 : 0.0f) << s;
        next += 16u * static_cast<std::uint32_t>(c.sets);
      }
      // A vertex without HasColor writes opaque white, not its Color field.
      if (c.color) {
        const std::vector<float> color =
            v.HasColor ? std::vector<float>{0.5f, 0.25f, 0.125f, 1} : std::vector<float>{1, 1, 1, 1};
        EXPECT_EQ(FloatsAt(vbo, next, 4), color);
      }
    }
  }
}

// The first upload declares the layout (three sets, no colour, 72 bytes); the second primitive,
// with two sets and colour, appends a row in that layout rather than declaring its own.
TEST(PrimitiveRowsTest, ASecondPrimitiveWritesInTheBuffersLayout) {
  TVEVBO vbo;
  vbo.ReleaseDataAfterUpload = false;
  TVEPrimitive first, second;
  first.Add(Numbered(0, 3, false));
  second.Add(Numbered(1, 2, true));
  first.Upload(vbo);
  second.Upload(vbo);
  ASSERT_EQ(vbo.Rows(), 2u);
  EXPECT_EQ(vbo.Written(), 2u * 72u);
  // Row numbering continues from the rows already in the buffer.
  EXPECT_EQ(second.GetItem(0)->Row, 1u);
  // Second row, past position, normal and two 16-byte sets: the third set, which the second vertex
  // lacks, reads as zeros, and its colour has no column to go to.
  EXPECT_EQ(FloatsAt(vbo, 72 + 24 + 32, 4), (std::vector<float>{0, 0, 0, 0}));
}

// WriteVertexToVBO takes a vertex index and the expected row count; written one at a time in
// order, the rows match a whole upload byte for byte.
TEST(PrimitiveRowsTest, VertexByVertexWritesWhatAWholeUploadWrites) {
  TVEPrimitive primitive;
  primitive.Add(Numbered(0, 2, true));
  primitive.Add(Numbered(1, 3, false));
  primitive.Add(Numbered(2, 1, true));
  TVEVBO whole, single;
  whole.ReleaseDataAfterUpload = single.ReleaseDataAfterUpload = false;
  primitive.Upload(whole);
  primitive.WriteVertexToVBO(single, 3, 3);
  EXPECT_EQ(single.GetElementCount(), 0u);  // out of range: not even declared
  primitive.WriteVertexToVBO(single, 0, 3);
  EXPECT_EQ(single.Capacity(), 3u * 72u);  // presized for the expected rows
  primitive.WriteVertexToVBO(single, 1, 3);
  primitive.WriteVertexToVBO(single, 2, 3);
  // Both buffers take their layout from vertex 0 (two sets and colour: 72 bytes), so the second
  // vertex's third set is dropped in each.
  ASSERT_EQ(single.Written(), whole.Written());
  EXPECT_EQ(std::memcmp(single.Data(), whole.Data(), whole.Written()), 0);
  EXPECT_EQ(primitive.GetItem(2)->VBO, &single);
  EXPECT_EQ(primitive.GetItem(2)->Row, 2u);
}

// DeclareElements returns the row size for a vertex's layout: one set and colour give 24 + 8 + 16
// = 48. The writer then appends rows of that size, and each vertex records where it went.
TEST(PrimitiveRowsTest, WriterRowsRecordTheirBufferAndRow) {
  TVEVBO vbo;
  vbo.ReleaseDataAfterUpload = false;
  const TVEVertex layout = Numbered(0, 1, true);
  const std::uint32_t rowSize = TVEVertexVBO::DeclareElements(vbo, layout);
  TVEPrimitive primitive;
  primitive.AddVertex({1, 2, 3}, {0, 1, 0}, TGLVectorf2{0.5f, 0.75f});
  primitive.Add(Numbered(1, 0, false));
  TVEVBOWriter writer(vbo, rowSize);
  primitive.WriteToWriter(writer);
  EXPECT_EQ(writer.RowsWritten(), 2u);
  EXPECT_EQ(primitive.GetItem(1)->Row, 1u);
  EXPECT_EQ(primitive.GetItem(1)->VBO, &vbo);
  // First row after position and normal: the 2D set (0.5, 0.75), then white because AddVertex
  // leaves HasColor false.
  EXPECT_EQ(FloatsAt(vbo, 24, 6), (std::vector<float>{0.5f, 0.75f, 1, 1, 1, 1}));
  // The second vertex has no sets, so its u and v read as zeros.
  EXPECT_EQ(FloatsAt(vbo, rowSize + 24, 2), (std::vector<float>{0, 0}));
}

TEST(PrimitiveUploadTest, EmptyPrimitiveDoesNothingAndUploadLogsAtDebug) {
  // Take drains lines logged earlier so only this test's lines are compared.
  CapturedLog::Get().Take();
  int hooked = 0;
  TVEPrimitive empty;
  empty.OnUpload = [&](TVEPrimitive&, TVEVBO&) { ++hooked; };
  EXPECT_EQ(empty.GetTexCoordSetCount(), 0);
  TVEVBOLib lib;
  // With no vertices neither call runs the hook, makes a buffer in the library or declares
  // columns, and nothing is logged.
  empty.UploadToVBOLib(lib);
  TVEVBO vbo;
  empty.Upload(vbo);
  EXPECT_EQ(hooked, 0);
  EXPECT_EQ(lib.Count(), 0);
  EXPECT_EQ(vbo.GetElementCount(), 0u);
  EXPECT_TRUE(CapturedLog::Get().Take().empty());

  TVEMaterial material;
  TVEPrimitive triangle;
  triangle.Material = &material;
  // The hook runs once per upload, with the primitive and its target, before any row is written.
  triangle.OnUpload = [&](TVEPrimitive& p, TVEVBO& target) {
    ++hooked;
    EXPECT_EQ(&p, &triangle);
    EXPECT_EQ(target.Rows(), 0u);  // before the rows are written
  };
  for (int i = 0; i < 3; ++i) triangle.AddVertex({float(i), 0, 0}, {0, 0, 1});
  triangle.UploadToVBOLib(lib);
  EXPECT_EQ(hooked, 1);
  // UploadToVBOLib writes into the library's buffer for the primitive's Material.
  EXPECT_EQ(lib.GetVBO(&material)->Rows(), 3u);
  // Exactly one line is logged, naming the vertex count.
  EXPECT_EQ(CapturedLog::Get().Take(), (std::vector<std::string>{"0|Primitive|Uploading 3 vertice to vbo"}));
}

TEST(MeshTest, PrimitivesOfOneMaterialShareOnePart) {
  TVEMaterial a, b;
  TVEVBOLib lib;
  // GetVBO makes or returns the buffer for a material; the seed row makes the mesh's part for a
  // begin at row 1.
  TVEVBO* before = lib.GetVBO(&a);
  TVEPrimitive seed;
  seed.AddVertex({0, 0, 0}, {0, 0, 1});
  seed.Upload(*before);  // the buffer holds a row before the mesh comes
  TVEMesh mesh("m");
  // Two primitives of a and one of b: the two a primitives merge into a single part.
  for (TVEMaterial* material : {&a, &b, &a}) {
    auto* p = new TVEPrimitive();
    p->Material = material;
    for (int i = 0; i < 3; ++i) p->AddVertex({float(i), 0, 0}, {0, 0, 1});
    mesh.AddPrimitive(p);
  }
  bool ownHook = false;
  mesh.Primitives()[0]->OnUpload = [&](TVEPrimitive&, TVEVBO&) { ownHook = true; };
  // Parts are recorded only by the upload, so the mesh knows no buffer yet.
  EXPECT_EQ(mesh.IndexOfVBO(before), -1);
  mesh.UploadToVBO(lib);
  ASSERT_EQ(mesh.PartCount(), 2);
  const TVEMeshPart* partA = mesh.GetPart(0);
  const TVEMeshPart* partB = mesh.GetPart(1);
  EXPECT_EQ(partA->VBO, before);
  EXPECT_EQ(partA->Material, &a);
  // Part a reuses the buffer that already held a row and starts after it.
  EXPECT_EQ(partA->FirstRow, 1u);
  EXPECT_EQ(partA->End, 8);  // 1 + 3 + 3 rows, plus one
  // Part b gets b's fresh buffer from row 0; its End of 4 is 3 rows plus one, the same rule as
  // part a's.
  EXPECT_EQ(partB->VBO, lib.GetVBO(&b));
  EXPECT_EQ(partB->FirstRow, 0u);
  EXPECT_EQ(partB->End, 4);
  EXPECT_EQ(mesh.IndexOfVBO(lib.GetVBO(&b)), 1);
  // The mesh's hook is gone after the upload; the primitive's own is back.
  EXPECT_FALSE(ownHook);
  mesh.Primitives()[0]->BeforeUpload(*before);
  EXPECT_TRUE(ownHook);

  // Clear drops parts and primitives; this mesh owned the three primitives made with new.
  mesh.Clear();
  EXPECT_EQ(mesh.PartCount(), 0);
  EXPECT_TRUE(mesh.Primitives().empty());
  TVEPrimitive kept;
  {
    TVEMesh borrowing("b");
    // kept lives on the stack, so the mesh must not free it when it leaves scope.
    borrowing.OwnsPrimitives = false;
    borrowing.AddPrimitive(&kept);
  }
  EXPECT_EQ(kept.GetCount(), 0);  // still alive for ASan
}

// Names match case-sensitively; Add refuses a taken name and returns nullptr, while AddItem
// accepts a duplicate.
TEST(MeshTest, LibraryNamesAreExactAndUnique) {
  TVEMeshLib lib;
  TVEMesh* wing = lib.Add("Wing");
  ASSERT_NE(wing, nullptr);
  EXPECT_EQ(lib.Add("Wing"), nullptr);
  EXPECT_EQ(lib.GetCount(), 1);
  TVEMesh* lower = lib.Add("wing");
  ASSERT_NE(lower, nullptr);
  EXPECT_NE(lower, wing);
  EXPECT_EQ(lib.GetItemN("Wing"), wing);
  EXPECT_EQ(lib.GetItemN("wing"), lower);
  EXPECT_EQ(lib.GetItemN("WING"), nullptr);
  // A second mesh of a name through AddItem: the last one is found.
  TVEMesh* again = lib.AddItem(std::make_unique<TVEMesh>("Wing"));
  // With two meshes named Wing, IndexOf and GetItemN find the later one at index 2.
  EXPECT_EQ(lib.IndexOf("Wing"), 2);
  EXPECT_EQ(lib.GetItemN("Wing"), again);
  // Deleting past the end returns false; once the duplicate is gone the first Wing is found again.
  EXPECT_TRUE(lib.Delete(2));
  EXPECT_FALSE(lib.Delete(2));
  EXPECT_EQ(lib.GetItemN("Wing"), wing);
  EXPECT_TRUE(lib.Delete(0));
  // Deleting index 0 shifts the rest down, so wing moves from 1 to 0.
  EXPECT_EQ(lib.IndexOf("wing"), 0);
  // Out-of-range indexes, negative or past the end, give nullptr.
  EXPECT_EQ(lib.GetItemI(1), nullptr);
  EXPECT_EQ(lib.GetItemI(-1), nullptr);
  lib.Clear();
  EXPECT_EQ(lib.IndexOf("wing"), -1);
  // After Clear a name can be added again.
  EXPECT_NE(lib.Add("wing"), nullptr);
}

// Each case adds one vertex through an AddVertex overload and checks the sets it stores: a single
// 2D set gets z 0 and w 1, two 2D sets get 0 and 0, and 4D sets are stored as given.
TEST(PrimitiveTest, VertexConstructorsCopiesAndCounts) {
  struct Case {
    const char* name;
    std::function<TVEVertex*(TVEPrimitive&)> add;
    std::vector<TGLVectorf4> sets;
  };
  const TGLVectorf3 p{1, 2, 3}, n{0, 1, 0};
  const Case cases[] = {
      {"none", [&](TVEPrimitive& pr) { return pr.AddVertex(p, n); }, {}},
      {"one 2D", [&](TVEPrimitive& pr) { return pr.AddVertex(p, n, TGLVectorf2{5, 6}); }, {{5, 6, 0, 1}}},
      {"two 2D", [&](TVEPrimitive& pr) { return pr.AddVertex(p, n, TGLVectorf2{5, 6}, TGLVectorf2{7, 8}); },
       {{5, 6, 0, 0}, {7, 8, 0, 0}}},
      {"one 4D", [&](TVEPrimitive& pr) { return pr.AddVertex(p, n, TGLVectorf4{1, 2, 3, 4}); }, {{1, 2, 3, 4}}},
      {"two 4D",
       [&](TVEPrimitive& pr) { return pr.AddVertex(p, n, TGLVectorf4{1, 2, 3, 4}, TGLVectorf4{5, 6, 7, 8}); },
       {{1, 2, 3, 4}, {5, 6, 7, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVEPrimitive primitive;
    // Sets the vertex cache's capacity to two for the records this case makes.
    primitive.VertexCache().SetCapacity(2);
    TVEVertex* v = c.add(primitive);
    ASSERT_EQ(primitive.GetItem(0), v);
    // New vertices have HasColor false and a white colour.
    EXPECT_FALSE(v->HasColor);
    EXPECT_TRUE(Vec4Equal(v->Color, {1, 1, 1, 1}));
    EXPECT_TRUE(Vec3Equal(v->Position, p));
    ASSERT_EQ(v->TexCoords.size(), c.sets.size());
    for (std::size_t s = 0; s < c.sets.size(); ++s) EXPECT_TRUE(Vec4Equal(v->TexCoords[s], c.sets[s])) << s;
    EXPECT_EQ(primitive.GetTexCoordSetCount(), static_cast<int>(c.sets.size()));
    // A copy of the primitive onto itself doubles it with equal records.
    primitive.AddPrimitive(primitive);
    ASSERT_EQ(primitive.GetCount(), 2);
    // The copy is a new record, not the same pointer.
    EXPECT_NE(primitive.GetItem(1), v);
    EXPECT_EQ(primitive.GetItem(1)->TexCoords.size(), c.sets.size());
  }
  TVEPrimitive primitive;
  TVEVBO written;
  TVEVertex colored = Numbered(4, 3, true);
  colored.VBO = &written;
  // CloneVertex copies colour and all three sets into a new record it returns as an owning
  // pointer.
  auto clone = TVEPrimitive::CloneVertex(colored);
  EXPECT_TRUE(clone->HasColor);
  EXPECT_EQ(clone->TexCoords.size(), 3u);
  EXPECT_EQ(clone->VBO, nullptr);  // where it was written is not copied
  TVEVertex target = Numbered(0, 5, false);
  // CopyVertex replaces the target's five sets with the source's one.
  TVEPrimitive::CopyVertex(Numbered(1, 1, false), target);
  EXPECT_EQ(target.TexCoords.size(), 1u);
  // A clone handed to a primitive is freed by it; SetCount cuts records back.
  primitive.SetCount(2);
  // SetCount grows an empty primitive with null slots.
  EXPECT_EQ(primitive.GetItem(1), nullptr);
  primitive.SetItem(1, clone.release());
  primitive.SetItem(5, nullptr);
  // The new vertex lands at index 2, after the two slots; SetCount(1) then leaves only the null
  // slot 0.
  primitive.AddVertex({0, 0, 0}, {0, 0, 1});
  primitive.SetCount(1);
  EXPECT_EQ(primitive.GetCount(), 1);
  EXPECT_EQ(primitive.GetItem(0), nullptr);
  // Exchange is given an index past the end; Delete then fails past the end and succeeds on the
  // null slot at 0.
  primitive.Exchange(0, 3);
  EXPECT_FALSE(primitive.Delete(1));
  EXPECT_TRUE(primitive.Delete(0));
}

// Tangents replace both sets on each vertex of a whole triangle: set 0 becomes tangent plus u, set
// 1 bitangent plus v.
TEST(PrimitiveTest, TangentsOnlyForWholeTrianglesWithTwoSets) {
  TVEPrimitive primitive;
  const TGLVectorf2 uv[] = {{0, 0}, {1, 0}, {0, 1}, {0.5f, 0.5f}};
  const TGLVectorf3 p[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}};
  for (int i = 0; i < 4; ++i) primitive.AddVertex(p[i], {0, 0, 1}, uv[i], uv[i]);
  TVEPrimitive oneSet;
  for (int i = 0; i < 3; ++i) oneSet.AddVertex(p[i], {0, 0, 1}, uv[i]);
  // With a single set CalculateTangents changes nothing: vertex 1 keeps the (1, 0, 0, 1) the 2D
  // overload gave it.
  oneSet.CalculateTangents();
  EXPECT_FALSE(oneSet.HasTangents());
  EXPECT_TRUE(Vec4Equal(oneSet.GetItem(1)->TexCoords[0], {1, 0, 0, 1}));

  primitive.CalculateTangents();
  EXPECT_TRUE(primitive.HasTangents());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const TVEVertex& v = *primitive.GetItem(i);
    TGLVectorf3 t, b;
    // Each corner's basis is computed with itself first and the other two corners in cyclic order;
    // corner 1, for example, uses 1, 2, 0.
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    CalcTangentBasis(p[i], p[j], p[k], {0, 0, 1}, uv[i], uv[j], uv[k], t, b);
    EXPECT_TRUE(Vec4Equal(v.TexCoords[0], {t.x, t.y, t.z, uv[i].x}));
    EXPECT_TRUE(Vec4Equal(v.TexCoords[1], {b.x, b.y, b.z, uv[i].y}));
  }
  // In the x/y plane with u along x and v along y.
  const TGLVectorf4& tangent = primitive.GetItem(1)->TexCoords[0];
  EXPECT_TRUE(Vec3SameValue({tangent.x, tangent.y, tangent.z}, {1, 0, 0}, 1e-5));
  // The fourth vertex is not part of a whole triangle, so it keeps its plain set (0.5, 0.5, 0, 0).
  EXPECT_TRUE(Vec4Equal(primitive.GetItem(3)->TexCoords[0], {0.5f, 0.5f, 0, 0}));
}

// Vertices are read three at a time as triangles, so the five triangles start at indexes 0, 3, 6,
// 9 and 12.
TEST(PrimitiveTest, ConnectedTrianglesShareThePlaneAndAnEdge) {
  TVEPrimitive primitive;
  const TGLVectorf3 triangles[][3] = {
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},     // start
      {{5, 5, 0}, {6, 5, 0}, {5, 6, 0}},     // coplanar, apart
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},     // at an angle, on the start's edge
      {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}},     // coplanar, shares the start's long edge
      {{0.5f, 0, 0}, {0, -1, 0}, {1, 0, 0}}  // coplanar, on half of the start's lower edge
  };
  for (const auto& t : triangles)
    for (const TGLVectorf3& p : t) primitive.AddVertex(p, {0, 0, 1});
  // The result begins with the seed at index 0 rather than the prefilled entry.
  TVETriangleIndexList list = {{{9, 9, 9}}};
  primitive.CollectConnectedTriangles({{0, 1, 2}}, list);
  std::vector<std::uint32_t> firsts;
  for (const TVETriangleIndex& t : list) firsts.push_back(t.Index[0]);
  // Found are the coplanar triangles at 9, sharing a whole edge, and at 12, lying along only half
  // of an edge; the distant one at 3 and the tilted one at 6 are not.
  EXPECT_EQ(firsts, (std::vector<std::uint32_t>{0, 9, 12}));
}

TEST(VertexRecyclingTest, DeletingInAnyOrderNeverHandsOutARecordInUse) {
  // A fixed seed makes the 200 rounds of random adds and deletes repeatable for each cache
  // capacity, including 0.
  std::mt19937 random(45);
  for (const int capacity : {0, 8, 64}) {
    SCOPED_TRACE(capacity);
    TVEPrimitive primitive;
    primitive.VertexCache().SetCapacity(capacity);
    std::vector<float> expected;  // the x of every live vertex, in list order
    for (int round = 0; round < 200; ++round) {
      // Adds while there are fewer than four vertices; otherwise adds two times in three and
      // deletes at a random index.
      const bool add = primitive.GetCount() < 4 || random() % 3 != 0;
      if (add) {
        const float x = static_cast<float>(round);
        primitive.AddVertex({x, 0, 0}, {0, 0, 1}, TGLVectorf2{x, x});
        expected.push_back(x);
      } else {
        const int index = static_cast<int>(random() % static_cast<unsigned>(primitive.GetCount()));
        ASSERT_TRUE(primitive.Delete(index));
        expected.erase(expected.begin() + index);
      }
      // As many distinct pointers as expected vertices means no record is listed twice.
      std::set<const TVEVertex*> live(primitive.Vertices().begin(), primitive.Vertices().end());
      ASSERT_EQ(live.size(), expected.size()) << "a record is listed twice";
    }
    // Positions in order prove the deletions removed the right vertices, and each record carries
    // exactly the one set it was given.
    for (int i = 0; i < primitive.GetCount(); ++i) {
      EXPECT_EQ(primitive.GetItem(i)->Position.x, expected[static_cast<std::size_t>(i)]);
      EXPECT_EQ(primitive.GetItem(i)->TexCoords.size(), 1u);
    }
  }
}

// The engine data's Prepare uploads the mesh library; the mesh's buffers draw.
class MeshDrawTest : public test::GLTest {};

TEST_F(MeshDrawTest, AMeshUploadedByPrepareDraws) {
  // Prepare uploads the mesh library into one buffer per material and gives both buffers a GL
  // name.
  TVEEngineData engine(nullptr, true);
  TVEMaterial* left = engine.Material().Add("left");
  TVEMaterial* right = engine.Material().Add("right");
  TVEMesh* mesh = engine.MeshLib().Add("quad halves");
  ASSERT_NE(mesh, nullptr);
  // Two triangles in clip space: the left one red through vertex colours, the
  // right one with a texture set and no colour column.
  auto* red = new TVEPrimitive();
  red->Material = left;
  for (const TGLVectorf3& p : {TGLVectorf3{-1, -1, 0}, TGLVectorf3{0, -1, 0}, TGLVectorf3{-1, 1, 0}}) {
    TVEVertex* v = red->AddVertex(p, {0, 0, 1});
    v->HasColor = true;
    v->Color = {1, 0, 0, 1};
  }
  auto* plain = new TVEPrimitive();
  plain->Material = right;
  for (const TGLVectorf3& p : {TGLVectorf3{0, -1, 0}, TGLVectorf3{1, -1, 0}, TGLVectorf3{1, 1, 0}})
    plain->AddVertex(p, {0, 0, 1}, TGLVectorf2{0, 0});
  mesh->AddPrimitive(red);
  mesh->AddPrimitive(plain);
  engine.Prepare(nullptr);
  ASSERT_EQ(mesh->PartCount(), 2);
  TVEVBO* redVBO = engine.VBO().GetVBO(left);
  TVEVBO* plainVBO = engine.VBO().GetVBO(right);
  ASSERT_NE(redVBO->ID(), 0u);
  ASSERT_NE(plainVBO->ID(), 0u);
  // The primitive's vertices record the engine library's buffer for their material.
  EXPECT_EQ(red->GetItem(2)->VBO, redVBO);

  // Identity matrices make positions clip coordinates: the red triangle spans x -1..0 and the
  // plain one 0..1.
  VERenderState().SetMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  VERenderState().SetMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // The colour column is activated for red so its vertex colours draw; elements are deactivated in
  // reverse order.
  redVBO->Bind();
  redVBO->ActivateElement(nullptr, K::Vertex, 0);
  redVBO->ActivateElement(nullptr, K::Color, 0);
  redVBO->Draw(GL_TRIANGLES);
  redVBO->DeactivateElement(nullptr, K::Color, 0);
  redVBO->DeactivateElement(nullptr, K::Vertex, 0);
  // The plain buffer has no colour column, so it draws with this current colour.
  VERenderState().SetColor4f(0, 1, 0, 1);
  plainVBO->Bind();
  plainVBO->ActivateElement(nullptr, K::Vertex, 0);
  plainVBO->Draw(GL_TRIANGLES);
  plainVBO->DeactivateElement(nullptr, K::Vertex, 0);
  plainVBO->Unbind();
  glFinish();
  // Pixels near the bottom corners fall inside each triangle; the pixel at column 6 on the top row
  // lies outside both and keeps the clear colour.
  EXPECT_EQ(ReadPixel(1, 1), (test::TRGBA{255, 0, 0, 255}));
  EXPECT_EQ(ReadPixel(kSize - 2, 1), (test::TRGBA{0, 255, 0, 255}));
  EXPECT_EQ(ReadPixel(kSize - 2, 12), (test::TRGBA{0, 255, 0, 255}));
  EXPECT_EQ(ReadPixel(6, kSize - 2), (test::TRGBA{0, 0, 0, 255}));
}

}  // namespace
}  // namespace vesk
