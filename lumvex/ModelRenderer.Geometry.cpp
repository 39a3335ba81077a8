/*
 * Builds the preview's vertex buffer for a model part. For each triangle whose three vertices are
 * all present, ComputeTangentFrame derives one tangent and bitangent for the whole triangle, and
 * WriteTangentVertex appends one row per vertex. WriteModelPartRows declares the three columns and
 * fills the buffer's memory copy. ToVBO finds or creates the part's TPreviewVBO holder, empties
 * it, refills it and uploads it with two texture sets. The small vector helpers in the anonymous
 * namespace do the arithmetic on TGLVectorf3.
 */
#include "ModelRenderer.Geometry.h"

#include <cmath>

namespace lumvex {

using vesk::TGLVectorf3;
using vesk::TVEVBO;

namespace {

TGLVectorf3 Vec(const float* v) { return {v[0], v[1], v[2]}; }
TGLVectorf3 Sub(const TGLVectorf3& a, const TGLVectorf3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TGLVectorf3 Scale(const TGLVectorf3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(const TGLVectorf3& a, const TGLVectorf3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TGLVectorf3 Cross(const TGLVectorf3& a, const TGLVectorf3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
bool Finite(const TGLVectorf3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A zero (or non-finite) vector comes back as zero.
TGLVectorf3 Normalize(const TGLVectorf3& v) {
  const float length = std::sqrt(Dot(v, v));
  // The negated test also catches a NaN length, since every comparison with NaN is false.
  if (!(length > 0) || !std::isfinite(length)) return {};
  return Scale(v, 1.0f / length);
}

// Removes from v its part along n and normalises what is left; n is expected to be unit length,
// and a v parallel to n comes back as zero.
TGLVectorf3 Orthogonal(const TGLVectorf3& v, const TGLVectorf3& n) { return Normalize(Sub(v, Scale(n, Dot(v, n)))); }

bool IsZero(const TGLVectorf3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// Some direction orthogonal to n: the edge when it has one, else the axis
// least along n.
TGLVectorf3 FallbackTangent(const TGLVectorf3& edge, const TGLVectorf3& n) {
  // A non-finite edge is treated as zero, which leaves only the axis path below.
  TGLVectorf3 t = Orthogonal(Finite(edge) ? edge : TGLVectorf3{}, n);
  if (!IsZero(t)) return t;
  const TGLVectorf3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // The axis with the smallest |dot| against n is the one least parallel to it, with ties kept on
  // the lower index. For n = (0, 0, 1) the dots are 0, 0, 1, so x is chosen. A zero n projects
  // nothing away, so x comes back unchanged.
  int best = 0;
  for (int i = 1; i < 3; ++i)
    if (std::fabs(Dot(axes[i], n)) < std::fabs(Dot(axes[best], n))) best = i;
  return Orthogonal(axes[best], n);
}

}  // namespace

vesk::TVEVBO* PartVBO(const content::TModelPart& Part) {
  // dynamic_cast yields null both for a part without a VBO and for a VBO of another TEngineObject
  // kind.
  auto* holder = dynamic_cast<TPreviewVBO*>(Part.VBO());
  return holder ? &holder->VBO : nullptr;
}

void ComputeTangentFrame(const content::TVertex& A, const content::TVertex& B, const content::TVertex& C,
                         TGLVectorf3& Bitangent, TGLVectorf3& Tangent) {
  const TGLVectorf3 e1 = Sub(Vec(B.Position), Vec(A.Position));
  const TGLVectorf3 e2 = Sub(Vec(C.Position), Vec(A.Position));
  const float d1u = B.TexCoord[0] - A.TexCoord[0], d1v = B.TexCoord[1] - A.TexCoord[1];
  const float d2u = C.TexCoord[0] - A.TexCoord[0], d2v = C.TexCoord[1] - A.TexCoord[1];
  const TGLVectorf3 n = Normalize(Vec(A.Normal));
  // det is the signed area of the triangle in (u, v), and r scales the tangent solution (e1*d2v -
  // e2*d1v) * r. For example, uv A (0,0), B (1,0) and C (0,1) give det 1 and r 1, so the tangent
  // runs along e1.
  const float det = d1u * d2v - d2u * d1v;
  const float r = det != 0 ? 1.0f / det : 0.0f;
  TGLVectorf3 t{};
  // The scaled vector is normalised before projection, so only the sign of r affects its
  // direction. A det so small that r is infinite is rejected by the isfinite test.
  if (std::isfinite(r) && r != 0) t = Orthogonal(Normalize(Scale(Sub(Scale(e1, d2v), Scale(e2, d1v)), r)), n);
  // No area in texture space, or a tangent along the normal: any basis in the
  // surface beats NaN in every pixel the triangle covers.
  const bool fallback = IsZero(t) || !Finite(t);
  if (fallback) t = FallbackTangent(e1, n);
  Tangent = t;
  // With r > 0 the bitangent is flipped to n x t, otherwise it stays t x n; a fallback frame is
  // never flipped, whatever the sign of det.
  Bitangent = Cross(t, n);
  if (!fallback && r > 0) Bitangent = Scale(Bitangent, -1.0f);
}

void WriteTangentVertex(const content::TVertex& Vertex, TVEVBO& Buffer, const TGLVectorf3& Tangent,
                        const TGLVectorf3& Bitangent) {
  // Each row holds 3 position floats, 3 normal floats and 8 texture-set floats: 14 floats, or 56
  // bytes, which matches kPreviewRowBytes.
  Buffer.WriteVec3f(vesk::TVEVBOElementFormat::Vertex3f, Vec(Vertex.Position));
  Buffer.WriteVec3f(vesk::TVEVBOElementFormat::Vertex3f, Vec(Vertex.Normal));
  const float sets[8] = {Tangent.x,   Tangent.y,   Tangent.z,   Vertex.TexCoord[0],
                         Bitangent.x, Bitangent.y, Bitangent.z, Vertex.TexCoord[1]};
  Buffer.Write(vesk::TVEVBOElementFormat::TexCoord4f, sets, sizeof sets);
}

void WriteModelPartRows(const content::TModelPart& Part, TVEVBO& Buffer) {
  using vesk::TVEVBODataType;
  using vesk::TVEVBOElementFormat;
  using vesk::TVEVBOElementKind;
  // The estimate counts three full rows for every triangle; skipped triangles only leave it larger
  // than the data.
  Buffer.SetEstimatedDataSize(static_cast<std::uint32_t>(Part.Triangles().size()) * kPreviewTriangleBytes);
  Buffer.AddElementType(TVEVBOElementKind::Vertex, TVEVBOElementFormat::Vertex3f, TVEVBODataType::Float, 3);
  Buffer.AddElementType(TVEVBOElementKind::Normal, TVEVBOElementFormat::Vertex3f, TVEVBODataType::Float, 3);
  Buffer.AddElementType(TVEVBOElementKind::TexCoord, TVEVBOElementFormat::TexCoord4f, TVEVBODataType::Float, 4);
  for (const content::TTriangle& triangle : Part.Triangles()) {
    // Taking the vertices as 2, 1, 0 makes the triangle's last vertex the frame's A, so both edges
    // start there.
    const content::TVertex* a = triangle.Vertex[2];
    const content::TVertex* b = triangle.Vertex[1];
    const content::TVertex* c = triangle.Vertex[0];
    // A null vertex drops the whole triangle, which keeps the rows in whole triples.
    if (!a || !b || !c) continue;
    TGLVectorf3 tangent, bitangent;
    ComputeTangentFrame(*a, *b, *c, bitangent, tangent);
    WriteTangentVertex(*a, Buffer, tangent, bitangent);
    WriteTangentVertex(*b, Buffer, tangent, bitangent);
    WriteTangentVertex(*c, Buffer, tangent, bitangent);
  }
}

void ToVBO(content::TModelPart& Part) {
  TVEVBO* buffer = PartVBO(Part);
  // A part without a holder gets a new TPreviewVBO. One that has a holder frees its GL buffer and
  // clears its memory copy, so no rows from the previous build remain.
  if (!buffer) {
    Part.SetVBO(std::make_unique<TPreviewVBO>());
    buffer = PartVBO(Part);
  } else {
    buffer->FreeVBO();
    buffer->Clear();
  }
  WriteModelPartRows(Part, *buffer);
  // The buffer's default handlers bind set i to texture unit first + i and
  // tell the bound shader's "texture<unit>" sampler its unit.
  buffer->SetActivateElementHandler({});
  buffer->SetDeactivateElementHandler({});
  buffer->MakeVBO(kPreviewTextureSets, vesk::TVEVBOUsage::Static, true, false);
  // Leaves no array buffer bound after the upload, so later client-side vertex calls do not read
  // from this buffer.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace lumvex
