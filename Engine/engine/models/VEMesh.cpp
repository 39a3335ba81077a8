/*
 * Primitives hold pointers to vertex records drawn from a cache and write them into vertex buffers
 * as rows of position, normal, optional texture sets (one two-float set or several four-float
 * sets) and optional color. Upload takes its row layout from the buffer's columns and sizes the
 * buffer ahead. It writes the first row column by column to fix the row size, then fills the rest
 * with fixed-size copies when the columns match. Each written vertex records its buffer and row. A
 * mesh hooks each primitive while it uploads so that each new buffer starts a part, and the
 * library estimates every buffer's total size before any mesh uploads.
 */
#include "Engine/engine/models/VEMesh.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "Engine/vbo/VEVBO.h"
#include "Engine/vbo/VEVBOAdapter.h"
#include "Engine/foundation/util/VELogger.h"

namespace vesk {

namespace {

using F = TVEVBOElementFormat;

// The color written for a vertex without its own color, and the one AddVertex resets a record to.
constexpr TGLVectorf4 kWhite{1, 1, 1, 1};
// Tolerance for two face normals to count as one plane in CollectConnectedTriangles; the corner
// tolerance below serves OnEdge.
constexpr double kNormalTolerance = 0.0001;
constexpr double kCornerTolerance = 0.00001;
// Stands in for a nil entry of a vertex list.
const TVEVertex kEmptyVertex;

// Bytes of one row: 24 for position and normal, 8 for a single two-float set, 16 per set when
// there are two or more, 16 for color. Example: two sets with color give 24 + 32 + 16 = 72; one
// set without color gives 32.
std::uint32_t RowSizeOf(int sets, bool color) {
  std::uint32_t size = 24;
  if (sets == 1) size += 8;
  if (sets > 1) size += 16u * static_cast<std::uint32_t>(sets);
  return size + (color ? 16u : 0u);
}

// Whether corner lies on the edge (a, b) of a triangle.
bool OnEdge(const TGLVectorf3& corner, const TGLVectorf3& a, const TGLVectorf3& b) {
  // A corner matching either end counts as on the edge; otherwise it must lie in the edge's
  // direction from a and be no farther from a than b is.
  if (Vec3SameValue(corner, a, kCornerTolerance) || Vec3SameValue(corner, b, kCornerTolerance)) return true;
  const TGLVectorf3 toCorner = Vec3Sub(corner, a);
  const TGLVectorf3 edge = Vec3Sub(b, a);
  return Vec3SameValue(Vec3Normalize(toCorner), Vec3Normalize(edge), kCornerTolerance) &&
         Vec3Length(toCorner) <= Vec3Length(edge);
}

// Writes one row in the layout's columns into a buffer or a row writer.
template <class Sink>
void WriteRowTo(Sink& sink, const TVEVertex& v, int layoutSets, bool layoutColor) {
  // Column order here (position, normal, texture, color) must match HasRowColumns and the fixed
  // copies of FillRows.
  sink.Write(F::Vertex3f, &v.Position, 12);
  sink.Write(F::Vertex3f, &v.Normal, 12);
  const std::size_t have = v.TexCoords.size();
  // A single set writes only x and y of the vertex's first set, zeros when it has none.
  if (layoutSets == 1) {
    const float uv[2] = {have > 0 ? v.TexCoords[0].x : 0.0f, have > 0 ? v.TexCoords[0].y : 0.0f};
    sink.Write(F::TexCoord2f, uv, 8);
  } else if (layoutSets > 1) {
    const auto sets = static_cast<std::size_t>(layoutSets);
    // The byte count is 16 per layout set, so a vertex with more sets than the layout has its
    // extra sets dropped.
    if (have >= sets) {
      sink.Write(F::TexCoord4f, v.TexCoords.data(), static_cast<std::uint32_t>(16 * sets));
    } else {
      // Sets the vertex lacks are zeros, so the row keeps the layout's size.
      std::vector<TGLVectorf4> padded(sets);
      std::copy(v.TexCoords.begin(), v.TexCoords.end(), padded.begin());
      sink.Write(F::TexCoord4f, padded.data(), static_cast<std::uint32_t>(16 * sets));
    }
  }
  if (layoutColor) sink.Write(F::Color4f, v.HasColor ? &v.Color : &kWhite, 16);
}

// Records where the vertex goes; a nil entry writes a row of zeros.
const TVEVertex& Place(TVEVertex* v, TVEVBO& vbo, std::uint32_t row) {
  // Callers pass as row the buffer's row count before the write, or firstRow + i in bulk fills, so
  // Row is where this vertex's row starts.
  if (!v) return kEmptyVertex;
  v->VBO = &vbo;
  v->Row = row;
  return *v;
}

// A sink that copies each column into a row in memory.
struct TRowBytes {
  std::uint8_t* At;
  // The format is ignored; At advances by each column's size, so columns land back to back in the
  // order WriteRowTo emits them.
  void Write(TVEVBOElementFormat, const void* data, std::uint32_t bytes) {
    std::memcpy(At, data, bytes);
    At += bytes;
  }
};

// Whole rows of one layout straight into the buffer's memory: the layout is
// fixed per call, so a row is a few fixed-size copies.
template <int kSets, bool kColor>
void FillRows(std::uint8_t* out, TVEVertex* const* vertices, std::uint32_t count, TVEVBO& vbo,
              std::uint32_t firstRow) {
  // The single 24-byte copy below relies on Normal directly following Position.
  static_assert(offsetof(TVEVertex, Normal) == offsetof(TVEVertex, Position) + 12);
  // Only instantiated for zero or one set, where this equals RowSizeOf: for example, <1, true>
  // gives 24 + 8 + 16 = 48.
  constexpr std::uint32_t kRowSize = 24u + (kSets == 1 ? 8u : 0u) + (kColor ? 16u : 0u);
  for (std::uint32_t i = 0; i < count; ++i, out += kRowSize) {
    const TVEVertex& v = Place(vertices[i], vbo, firstRow + i);
    std::memcpy(out, &v.Position, 24);  // position and normal
    std::uint8_t* at = out + 24;
    if constexpr (kSets == 1) {
      // Only x and y of the first set (8 of its 16 bytes) are copied.
      const TGLVectorf4 set = v.TexCoords.empty() ? TGLVectorf4{} : v.TexCoords[0];
      std::memcpy(at, &set, 8);
      at += 8;
    }
    if constexpr (kColor) std::memcpy(at, v.HasColor ? &v.Color : &kWhite, 16);
  }
}

// Layouts with at most one set go to the fixed-copy templates; two or more sets fall back to
// WriteRowTo per row through TRowBytes, stepping by the rowSize the caller computed.
void FillRows(std::uint8_t* out, TVEVertex* const* vertices, std::uint32_t count, TVEVBO& vbo, std::uint32_t firstRow,
              int sets, bool color, std::uint32_t rowSize) {
  if (sets == 0 && !color) return FillRows<0, false>(out, vertices, count, vbo, firstRow);
  if (sets == 0) return FillRows<0, true>(out, vertices, count, vbo, firstRow);
  if (sets == 1 && !color) return FillRows<1, false>(out, vertices, count, vbo, firstRow);
  if (sets == 1) return FillRows<1, true>(out, vertices, count, vbo, firstRow);
  for (std::uint32_t i = 0; i < count; ++i, out += rowSize) {
    TRowBytes sink{out};
    WriteRowTo(sink, Place(vertices[i], vbo, firstRow + i), sets, color);
  }
}

// Whether the buffer's columns are exactly those rows of layout are written in.
template <class Layout>
bool HasRowColumns(const TVEVBO& vbo, const Layout& layout) {
  // The columns in write order: two Vertex3f, then at most one texture column, then color, so at
  // most four.
  F expected[4] = {F::Vertex3f, F::Vertex3f};
  std::uint32_t count = 2;
  if (layout.Sets == 1) expected[count++] = F::TexCoord2f;
  if (layout.Sets > 1) expected[count++] = F::TexCoord4f;
  if (layout.Color) expected[count++] = F::Color4f;
  // Bulk copies would misplace bytes if the buffer had any extra or missing column.
  if (vbo.GetElementCount() != count) return false;
  for (std::uint32_t i = 0; i < count; ++i)
    if (vbo.GetColumnDefinition(i).Format != expected[i]) return false;
  return true;
}

}  // namespace

// --- primitive ---

TVEPrimitive::TVEPrimitive() = default;

// Every vertex record goes back to the cache.
TVEPrimitive::~TVEPrimitive() { Clear(); }

TVEVertex* TVEPrimitive::Append() {
  // The primitive holds only the pointer; the record returns to the cache through Delete, SetCount
  // or Clear.
  TVEVertex* vertex = FCache.GetVertex();
  FVertices.push_back(vertex);
  return vertex;
}

TVEVertex* TVEPrimitive::Add(const TVEVertex& vertex) {
  TVEVertex* added = Append();
  CopyVertex(vertex, *added);
  return added;
}

TVEVertex* TVEPrimitive::AddVertex(const TGLVectorf3& position, const TGLVectorf3& normal) {
  TVEVertex* v = Append();
  v->Position = position;
  v->Normal = normal;
  // A cache record may be reused, so every field is reset, not only position and normal.
  v->HasColor = false;
  v->Color = kWhite;
  v->TexCoords.clear();
  return v;
}

TVEVertex* TVEPrimitive::AddVertex(const TGLVectorf3& position, const TGLVectorf3& normal, const TGLVectorf2& tex) {
  TVEVertex* v = AddVertex(position, normal);
  v->TexCoords.push_back({tex.x, tex.y, 0, 1});
  return v;
}

TVEVertex* TVEPrimitive::AddVertex(const TGLVectorf3& position, const TGLVectorf3& normal, const TGLVectorf2& tex0,
                                   const TGLVectorf2& tex1) {
  TVEVertex* v = AddVertex(position, normal);
  // Unlike the single-set overload, which stores w as 1, both sets here get z and w as 0.
  v->TexCoords = {{tex0.x, tex0.y, 0, 0}, {tex1.x, tex1.y, 0, 0}};
  return v;
}

TVEVertex* TVEPrimitive::AddVertex(const TGLVectorf3& position, const TGLVectorf3& normal, const TGLVectorf4& tex) {
  TVEVertex* v = AddVertex(position, normal);
  v->TexCoords.push_back(tex);
  return v;
}

TVEVertex* TVEPrimitive::AddVertex(const TGLVectorf3& position, const TGLVectorf3& normal, const TGLVectorf4& tex0,
                                   const TGLVectorf4& tex1) {
  TVEVertex* v = AddVertex(position, normal);
  v->TexCoords = {tex0, tex1};
  return v;
}

void TVEPrimitive::CopyVertex(const TVEVertex& source, TVEVertex& target) {
  target.Position = source.Position;
  target.Normal = source.Normal;
  target.HasColor = source.HasColor;
  target.Color = source.Color;
  target.TexCoords = source.TexCoords;
}

std::unique_ptr<TVEVertex> TVEPrimitive::CloneVertex(const TVEVertex& source) {
  auto clone = std::make_unique<TVEVertex>();
  CopyVertex(source, *clone);
  return clone;
}

void TVEPrimitive::AddPrimitive(const TVEPrimitive& other) {
  // Copied by index: other may be this primitive.
  const int count = other.GetCount();
  // The count is read before adding, so when other is this the loop stops at the original
  // vertices; nil entries are skipped, so fewer than count may be added.
  FVertices.reserve(FVertices.size() + static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    if (const TVEVertex* v = other.GetItem(i)) Add(*v);
}

bool TVEPrimitive::Delete(int index) {
  if (index < 0 || index >= GetCount()) return false;
  // The record goes back to the cache before its slot is erased.
  FCache.ReleaseVertex(FVertices[static_cast<std::size_t>(index)]);
  FVertices.erase(FVertices.begin() + index);
  return true;
}

void TVEPrimitive::Clear() {
  for (auto it = FVertices.rbegin(); it != FVertices.rend(); ++it) FCache.ReleaseVertex(*it);
  FVertices.clear();
}

void TVEPrimitive::Exchange(int i, int j) {
  if (i < 0 || j < 0 || i >= GetCount() || j >= GetCount()) return;
  std::swap(FVertices[static_cast<std::size_t>(i)], FVertices[static_cast<std::size_t>(j)]);
}

void TVEPrimitive::SetCount(int count) {
  count = std::max(count, 0);
  // Records cut off would be lost to the cache (and leak past its block).
  while (GetCount() > count) {
    FCache.ReleaseVertex(FVertices.back());
    FVertices.pop_back();
  }
  // Growing pads with nil entries, which GetItem returns as nullptr and uploads write through
  // kEmptyVertex.
  FVertices.resize(static_cast<std::size_t>(count), nullptr);
}

TVEVertex* TVEPrimitive::GetItem(int index) const {
  return index >= 0 && index < GetCount() ? FVertices[static_cast<std::size_t>(index)] : nullptr;
}

void TVEPrimitive::SetItem(int index, TVEVertex* vertex) {
  if (index >= 0 && index < GetCount()) FVertices[static_cast<std::size_t>(index)] = vertex;
}

int TVEPrimitive::GetTexCoordSetCount() const {
  const TVEVertex* first = GetItem(0);
  // The set count is judged from the first vertex alone; with no vertices or a nil first entry it
  // is 0.
  return first ? static_cast<int>(first->TexCoords.size()) : 0;
}

void TVEPrimitive::CalculateTangents() {
  const int count = GetCount();
  // Runs only when the first vertex already has two or more sets. Afterwards set 0 holds (tangent,
  // u) and set 1 holds (bitangent, v), so the texture coordinates survive only in the w
  // components.
  if (count < 3 || GetTexCoordSetCount() < 2) return;
  FHasTangents = true;
  // Vertices are read as a triangle list in threes; one or two trailing vertices are ignored, as
  // is any triangle with a nil corner.
  for (int j = 0; j + 2 < count; j += 3) {
    TVEVertex* corners[3] = {FVertices[static_cast<std::size_t>(j)], FVertices[static_cast<std::size_t>(j + 1)],
                             FVertices[static_cast<std::size_t>(j + 2)]};
    if (!corners[0] || !corners[1] || !corners[2]) continue;
    // u and v of every corner before any of them is overwritten.
    TGLVectorf2 uv[3];
    for (int c = 0; c < 3; ++c) {
      const auto& sets = corners[c]->TexCoords;
      uv[c] = sets.empty() ? TGLVectorf2{} : TGLVectorf2{sets[0].x, sets[0].y};
    }
    TGLVectorf3 tangent[3], bitangent[3];
    for (int c = 0; c < 3; ++c) {
      // Each corner gets its own basis, computed with itself first and the other two in winding
      // order.
      const int b = (c + 1) % 3, d = (c + 2) % 3;
      CalcTangentBasis(corners[c]->Position, corners[b]->Position, corners[d]->Position, corners[c]->Normal, uv[c],
                       uv[b], uv[d], tangent[c], bitangent[c]);
    }
    for (int c = 0; c < 3; ++c) {
      auto& sets = corners[c]->TexCoords;
      if (sets.size() < 2) sets.resize(2);
      sets[0] = {tangent[c].x, tangent[c].y, tangent[c].z, uv[c].x};
      sets[1] = {bitangent[c].x, bitangent[c].y, bitangent[c].z, uv[c].y};
    }
  }
}

// Triangles are the vertex triples (k, k+1, k+2). The list grows with every triangle that has the
// start's normal and touches a listed one, in repeated passes until a pass adds none. A shared
// corner lies at the end of two of t's edges and alone scores 2 hits, so triangles meeting at a
// single corner are joined as well as those sharing an edge.
void TVEPrimitive::CollectConnectedTriangles(const TVETriangleIndex& start, TVETriangleIndexList& list) const {
  list.assign(1, start);
  const int count = GetCount();
  const auto position = [&](std::uint32_t i) -> const TGLVectorf3* {
    const TVEVertex* v = GetItem(static_cast<int>(i));
    return v ? &v->Position : nullptr;
  };
  const auto normalOf = [&](const TVETriangleIndex& t, TGLVectorf3& normal) {
    const TGLVectorf3 *a = position(t.Index[0]), *b = position(t.Index[1]), *c = position(t.Index[2]);
    if (!a || !b || !c) return false;
    normal = TriangleNormal(*a, *b, *c);
    return true;
  };
  TGLVectorf3 plane;
  // When the start has a nil corner, the list holds only the start.
  if (!normalOf(start, plane)) return;
  bool added = true;
  while (added) {
    added = false;
    for (int k = 0; k + 2 < count; k += 3) {
      const TVETriangleIndex t{
          {static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(k + 1), static_cast<std::uint32_t>(k + 2)}};
      TGLVectorf3 normal;
      // Only the normal is compared, so a triangle in a parallel plane with the same facing passes
      // here and is then judged by contact alone.
      if (!normalOf(t, normal) || !Vec3SameValue(normal, plane, kNormalTolerance)) continue;
      const auto same = [&](const TVETriangleIndex& e) {
        return e.Index[0] == t.Index[0] && e.Index[1] == t.Index[1] && e.Index[2] == t.Index[2];
      };
      if (std::any_of(list.begin(), list.end(), same)) continue;
      const TGLVectorf3* edge[3] = {position(t.Index[0]), position(t.Index[1]), position(t.Index[2])};
      const auto touches = [&](const TVETriangleIndex& listed) {
        int hits = 0;
        for (const std::uint32_t corner : listed.Index) {
          const TGLVectorf3* p = position(corner);
          if (!p) continue;
          for (int e = 0; e < 3; ++e) hits += OnEdge(*p, *edge[e], *edge[(e + 1) % 3]) ? 1 : 0;
        }
        return hits > 1;
      };
      // The list grows while it is walked: by index.
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (!touches(list[i])) continue;
        list.push_back(t);
        added = true;
        break;
      }
    }
  }
}

const TVEVertex& TVEPrimitive::First() const {
  // With no vertices or a nil first entry, this is kEmptyVertex.
  return !FVertices.empty() && FVertices.front() ? *FVertices.front() : kEmptyVertex;
}

TVEPrimitive::TRowLayout TVEPrimitive::BufferLayout(const TVEVBO& vbo) const {
  TRowLayout layout;
  layout.Color = vbo.HasKind(TVEVBOElementKind::Color);
  // No texture column: Sets stays 0.
  const int tex = vbo.KindIndex(TVEVBOElementKind::TexCoord);
  if (tex < 0) return layout;
  const TVEVBOElement& e = vbo.GetColumnDefinition(static_cast<std::uint32_t>(tex));
  if (e.Format == F::TexCoord2f) {
    layout.Sets = 1;
  } else if (vbo.Rows() > 0) {
    // Four-float sets: as many as the rows already written hold.
    const std::uint32_t fixed = 24u + (layout.Color ? 16u : 0u);
    // Example: a row of 72 bytes with color leaves 72 - 40 = 32, so two sets.
    layout.Sets = vbo.RowSize() > fixed ? static_cast<int>((vbo.RowSize() - fixed) / 16u) : 0;
  } else {
    // With no rows yet, sets follow the first vertex, at least 2, so a four-float column is never
    // read as the single two-float layout.
    layout.Sets = std::max(2, static_cast<int>(First().TexCoords.size()));
  }
  return layout;
}

TVEPrimitive::TRowLayout TVEPrimitive::LayoutOf(TVEVBO& vbo) {
  // The first primitive to reach a buffer with no columns declares them from its first vertex, and
  // every later primitive writes in that layout.
  if (vbo.GetElementCount() == 0) TVEVertexVBO::DeclareElements(vbo, First());
  return BufferLayout(vbo);
}

void TVEPrimitive::WriteVertexToVBO(TVEVBO& vbo, int index, int expected) {
  if (index < 0 || index >= GetCount()) return;
  const TRowLayout layout = LayoutOf(vbo);
  // Only a write into an empty buffer presizes it, for the expected vertex count; an estimate past
  // 32 bits is skipped.
  if (vbo.Rows() == 0 && expected > 0) {
    const std::uint64_t bytes = static_cast<std::uint64_t>(expected) * RowSizeOf(layout.Sets, layout.Color);
    if (bytes <= UINT32_MAX) vbo.SetEstimatedDataSize(static_cast<std::uint32_t>(bytes));
  }
  WriteRowTo(vbo, Place(FVertices[static_cast<std::size_t>(index)], vbo, vbo.Rows()), layout.Sets, layout.Color);
}

void TVEPrimitive::Upload(TVEVBO& vbo) {
  const int count = GetCount();
  if (count == 0) return;
  TVELoggerPool& log = VEEventLog();
  if (log.WillLog(0)) log.Debug("Primitive", "Uploading " + std::to_string(count) + " vertice to vbo");
  // One layout for the whole primitive, as each vertex would find it.
  const TRowLayout layout = LayoutOf(vbo);
  // Bytes once this primitive is added: for example, 100 rows plus 50 vertices at 32 bytes a row
  // gives 4800. If the capacity is 4000, a non-empty buffer asks for the larger of 4800 and 8000.
  const std::uint64_t bytes = (static_cast<std::uint64_t>(vbo.Rows()) + static_cast<std::uint64_t>(count)) *
                              RowSizeOf(layout.Sets, layout.Color);
  // Many primitives of one material share a buffer: growing it by one
  // primitive at a time would copy it again for each.
  if (bytes > vbo.Capacity() && bytes <= UINT32_MAX)
    vbo.SetEstimatedDataSize(static_cast<std::uint32_t>(
        vbo.Rows() == 0 ? bytes
                        : std::min<std::uint64_t>(UINT32_MAX, std::max<std::uint64_t>(bytes, 2ull * vbo.Capacity()))));
  // next counts vertices already written. A buffer left partway through a row (CurrentColumn not
  // 0) also gets its first vertex column by column.
  std::size_t next = 0;
  // The first row of a buffer measures its row size; then whole rows at once
  // where the buffer's columns are the ones these rows are made of.
  if (vbo.Rows() == 0 || vbo.CurrentColumn() != 0)
    WriteRowTo(vbo, Place(FVertices[next++], vbo, vbo.Rows()), layout.Sets, layout.Color);
  const std::uint32_t rowSize = RowSizeOf(layout.Sets, layout.Color);
  const auto rest = static_cast<std::uint32_t>(FVertices.size() - next);
  // Bulk copying needs the measured row size to equal the layout's and the columns to match
  // exactly; otherwise every remaining vertex goes column by column.
  if (rest > 0 && vbo.RowSize() == rowSize && HasRowColumns(vbo, layout)) {
    const std::uint32_t firstRow = vbo.Rows();
    // When AppendRows yields no memory, the loop below writes the rest from next.
    std::uint8_t* out = vbo.AppendRows(rest);
    if (out) {
      FillRows(out, FVertices.data() + next, rest, vbo, firstRow, layout.Sets, layout.Color, rowSize);
      return;
    }
  }
  for (; next < FVertices.size(); ++next)
    WriteRowTo(vbo, Place(FVertices[next], vbo, vbo.Rows()), layout.Sets, layout.Color);
}

void TVEPrimitive::UploadToVBOLib(TVEVBOLib& lib) {
  if (FVertices.empty()) return;
  // The material picks the buffer; without a buffer nothing is written.
  TVEVBO* vbo = lib.GetVBO(Material);
  if (!vbo) return;
  // The hook runs before any row is added, so a mesh sees the buffer's row count from before this
  // primitive.
  BeforeUpload(*vbo);
  Upload(*vbo);
}

void TVEPrimitive::WriteToWriter(TVEVBOWriterBase& writer) {
  const int count = GetCount();
  if (count == 0) return;
  // Space for count rows is reserved before writing.
  writer.Reserve(static_cast<std::uint32_t>(count));
  // The writer's rows have the layout its adapter declared.
  const TRowLayout layout = BufferLayout(writer.VBO());
  // Each vertex's row is the writer's row before its own write.
  for (TVEVertex* v : FVertices) WriteRowTo(writer, Place(v, writer.VBO(), writer.GetRow()), layout.Sets, layout.Color);
}

void TVEPrimitive::BeforeUpload(TVEVBO& vbo) {
  if (OnUpload) OnUpload(*this, vbo);
}

// --- mesh ---

TVEMesh::TVEMesh(std::string name) : FName(std::move(name)) {}

TVEMesh::~TVEMesh() { Clear(); }

void TVEMesh::AddPrimitive(TVEPrimitive* primitive) { FPrimitives.push_back(primitive); }

// A part starts at the buffer's row count when it is made; the return value is the new part's
// index.
int TVEMesh::AddPart(TVEVBO* vbo, TVEMaterial* material) {
  auto part = std::make_unique<TVEMeshPart>();
  part->VBO = vbo;
  part->Material = material;
  part->FirstRow = vbo ? vbo->Rows() : 0;
  FParts.push_back(std::move(part));
  return PartCount() - 1;
}

int TVEMesh::IndexOfVBO(const TVEVBO* vbo) const {
  // The search runs from the last part, so the newest part of a buffer wins.
  for (int i = PartCount() - 1; i >= 0; --i)
    if (FParts[static_cast<std::size_t>(i)]->VBO == vbo) return i;
  return -1;
}

int TVEMesh::OnPrimitiveUpload(TVEPrimitive& primitive, TVEVBO& vbo) {
  const int index = IndexOfVBO(&vbo);
  // A buffer already in a part reuses it, so primitives sharing a buffer extend one part.
  return index >= 0 ? index : AddPart(&vbo, primitive.Material);
}

void TVEMesh::UploadToVBO(TVEVBOLib& lib) {
  for (TVEPrimitive* primitive : FPrimitives) {
    if (!primitive) continue;
    // The hook is the mesh's only while it uploads: a primitive the mesh
    // does not own may outlive it.
    TVEPrimitive::TUploadHook previous =
        std::exchange(primitive->OnUpload, [this](TVEPrimitive& p, TVEVBO& vbo) { OnPrimitiveUpload(p, vbo); });
    // The previous hook is restored after each primitive, whether it was empty or set by someone
    // else.
    primitive->UploadToVBOLib(lib);
    primitive->OnUpload = std::move(previous);
  }
  // After all uploads, each part's End is its buffer's final row count plus one.
  for (const auto& part : FParts)
    if (part->VBO) part->End = static_cast<std::int32_t>(part->VBO->Rows()) + 1;
}

void TVEMesh::Clear() {
  // Primitives are deleted only when the mesh owns them; parts are always freed.
  if (OwnsPrimitives)
    for (TVEPrimitive* primitive : FPrimitives) delete primitive;
  FPrimitives.clear();
  FParts.clear();
}

const TVEMeshPart* TVEMesh::GetPart(int index) const {
  return index >= 0 && index < PartCount() ? FParts[static_cast<std::size_t>(index)].get() : nullptr;
}

// --- library ---

void TVEMeshLib::UploadToVBO(TVEVBOLib& lib) {
  // The rows each buffer will get, and its row size as its first rows set it.
  struct TRows {
    std::uint64_t Count = 0;
    std::uint32_t Size = 0;
  };
  std::unordered_map<TVEVBO*, TRows> rows;
  for (const auto& mesh : FItems)
    for (const TVEPrimitive* primitive : mesh->Primitives()) {
      if (!primitive || primitive->GetCount() == 0) continue;
      TVEVBO* vbo = lib.GetVBO(primitive->Material);
      if (!vbo) continue;
      // The first primitive seen for a buffer seeds the count with the buffer's existing rows. It
      // also seeds the size with the buffer's row size, or with one derived from its first vertex
      // when the buffer has no rows yet.
      const auto [it, added] = rows.try_emplace(vbo);
      if (added) {
        const TVEVertex* first = primitive->GetItem(0);
        it->second.Count = vbo->Rows();
        it->second.Size = vbo->RowSize();
        if (it->second.Size == 0 && first)
          it->second.Size = RowSizeOf(static_cast<int>(first->TexCoords.size()), first->HasColor);
      }
      it->second.Count += static_cast<std::uint64_t>(primitive->GetCount());
    }
  for (const auto& [vbo, r] : rows) {
    // Example: 300 rows at 48 bytes ask for 14400 bytes; totals past 32 bits are not estimated.
    const std::uint64_t bytes = r.Count * r.Size;
    if (bytes <= UINT32_MAX) vbo->SetEstimatedDataSize(static_cast<std::uint32_t>(bytes));
  }
  // Meshes upload only after every estimate is set, so each buffer is sized once for all its rows.
  for (const auto& mesh : FItems) mesh->UploadToVBO(lib);
}

TVEMeshLib::~TVEMeshLib() { Clear(); }

TVEMesh* TVEMeshLib::Add(const std::string& name) {
  // A name already present adds nothing and returns nullptr.
  if (IndexOf(name) >= 0) return nullptr;
  return AddItem(std::make_unique<TVEMesh>(name));
}

TVEMesh* TVEMeshLib::AddItem(std::unique_ptr<TVEMesh> mesh) {
  if (!mesh) return nullptr;
  FItems.push_back(std::move(mesh));
  // A valid index gets the new entry in place; an invalid one is rebuilt whole on the next
  // IndexOf.
  if (FIndexValid) FIndex[FItems.back()->Name()] = GetCount() - 1;
  return FItems.back().get();
}

int TVEMeshLib::IndexOf(std::string_view name) const {
  // The index is rebuilt lazily from the items; with duplicate names, the later item wins.
  if (!FIndexValid) {
    FIndex.clear();
    for (int i = 0; i < GetCount(); ++i) FIndex[FItems[static_cast<std::size_t>(i)]->Name()] = i;
    FIndexValid = true;
  }
  const auto it = FIndex.find(name);
  return it == FIndex.end() ? -1 : it->second;
}

TVEMesh* TVEMeshLib::GetItemI(int index) const {
  return index >= 0 && index < GetCount() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
}

bool TVEMeshLib::Delete(int index) {
  if (index < 0 || index >= GetCount()) return false;
  FItems.erase(FItems.begin() + index);
  // Erasing shifts the indices of later items, so the name index must be rebuilt.
  FIndexValid = false;
  return true;
}

void TVEMeshLib::Clear() {
  while (!FItems.empty()) FItems.pop_back();
  FIndex.clear();
  // An empty library's index is trivially complete.
  FIndexValid = true;
}

}  // namespace vesk
