/*
 * Builds the curve objects' editor view, tube mesh and records. TVELNurbsObject works only through
 * the abstract CurvePointAt and point accessors. ParametersChanged and BuildVerticeChanged respond
 * to editor edits by rebuilding or dropping the generated vertices. BuildMesh sweeps a ring of
 * radial normals along the curve into triangles, with optional end caps, and RenderSelection draws
 * handles and a line strip. TVELSplineObject backs all of this with a TVECubicSpline whose
 * OnChanged hook rebuilds the mesh; offsetting, loading and assigning unhook it first and rehook
 * it afterwards. Each class writes a version-1 block after its base's record.
 */
#include "Engine/engine/scene/VELCurves.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/view/VECamera.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/renderer/VEPrimitiveRenderer.h"
#include "Engine/foundation/util/VECubicSpline.h"

namespace vesk {

namespace {
using H = TVEStreamHelper;
using T = TVEEditorValueType;

// A ring of radial vectors around a curve frame: R + 2 entries, so that step
// k and k + 1 are both at hand for k = 0..R.
void FrameRing(const TGLVectorf3& direction, const TGLVectorf3& up, int r, std::vector<TGLVectorf3>& normals) {
  // Angles run k / r × 360 for k = 0..r + 1, so with r = 4 they are 0, 90, 180, 270, 360 and 450
  // degrees: entry r closes the turn and entry r + 1 repeats entry 1.
  normals.resize(static_cast<std::size_t>(r) + 2);
  const TGLVectorf3 side = Vec3Normalize(Vec3Cross(up, direction));
  for (int k = 0; k <= r + 1; ++k) {
    const TVEQuaternion q = QuaternionFromAxisAngle(direction, static_cast<float>(k) / static_cast<float>(r) * 360.0f);
    normals[static_cast<std::size_t>(k)] = QuaternionRotateVec3(q, side);
  }
}
// Both vertex parts; the material stays.
void ClearVertexParts(TVEVertexList& list) {
  list.Base().Clear();
  list.Final().Clear();
}
}  // namespace

// ---- curve base

void TVELNurbsObject::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVELObject::PublishProperties(parent, editor);
  TVEEditorHandle c = nullptr, e = nullptr;
  const auto changed = [this] { ParametersChanged(); };
  editor.AddCategory(parent, "Nurbs", c, 0);
  editor.AddProperty(c, "BuildVertice", e, [this] { BuildVerticeChanged(); }, 0, &BuildVertice, T::Boolean);
  editor.AddProperty(c, "Resolution", e, changed, 0, &Resolution, T::Int32);
  editor.AddCategory(parent, "Mesh", c, 0);
  editor.AddProperty(c, "Close End", e, changed, 0, &CloseEnd, T::Boolean);
  editor.AddProperty(c, "Radial Mesh", e, changed, 0, &RadialMesh, T::Boolean);
  editor.AddProperty(c, "Radial Radius", e, changed, 0, &RadialRadius, T::Float);
  editor.AddProperty(c, "Radial Resolution", e, changed, 0, &RadialResolution, T::Int32);
}

void TVELNurbsObject::ParametersChanged() {
  // Resolution is clamped before the mesh is rebuilt, so 0 becomes 1 and 250 becomes 100.
  Resolution = ClampInt(Resolution, 1, 100);
  if (BuildVertice) BuildMesh();
}

void TVELNurbsObject::BuildVerticeChanged() {
  if (BuildVertice) {
    BuildMesh();
    return;
  }
  // When generation is switched off, the generated vertices are dropped and Apply pushes the
  // emptied parts.
  ClearVertexParts(Vertice);
  Apply(false, true);
}

void TVELNurbsObject::CurveFrame(TGLVectorf3& point, TGLVectorf3& direction, TGLVectorf3& up, float t2, float t) {
  point = CurvePointAt(t);
  direction = Vec3Sub(CurvePointAt(t2), point);
  // The direction is a forward difference. When t2 gives the same point, as with a two-point
  // spline whose CurvePointAt clamps t to 1, it falls back to the backward difference from t − (t2
  // − t).
  if (Vec3Length(direction) == 0) direction = Vec3Sub(point, CurvePointAt(t - (t2 - t)));
  direction = Vec3Normalize(direction);
  // The up vector is (0, 1, 0) pitched about x by the direction's elevation in degrees, so
  // direction.y = 0.5 gives 30; the clamp keeps a value just outside ±1 within the domain of asin.
  const float pitch = static_cast<float>(std::asin(ClampFloat(direction.y, -1, 1)) * 180.0 / std::numbers::pi);
  up = TVector3::Rotate({0, 1, 0}, {}, {pitch, 0, 0}, true);
}

void TVELNurbsObject::BuildMesh() {
  // Clearing first means every exit leaves only freshly generated vertices; fewer than two points,
  // or generation switched off, gives none.
  ClearVertexParts(Vertice);
  const std::int32_t n = PointCount();
  if (!BuildVertice || n <= 1) {
    Apply(false, true);
    return;
  }
  // A radial resolution of 0 or less counts as 1.
  const int r = RadialResolution > 0 ? RadialResolution : 1;
  const float radius = RadialRadius;
  std::vector<TGLVectorf3> ringA, ringB;
  TGLVectorf3 pa{}, da{}, ua{}, pb{}, db{}, ub{};
  const auto rim = [](const std::vector<TGLVectorf3>& ring, int k) { return ring[static_cast<std::size_t>(k)]; };
  const auto ringUV = [r](int j) {
    const double phi = 2 * std::numbers::pi * j / r;
    return TGLVectorf2{static_cast<float>(0.5 + 0.5 * std::cos(phi)), static_cast<float>(0.5 + 0.5 * std::sin(phi))};
  };
  if (RadialMesh) {
    // 3 points at Resolution 6 give 18 segments with a parameter step of a = 1/18.
    const std::int32_t segments = n * Resolution;
    const float a = 1.0f / static_cast<float>(segments);
    // The records come from one block of the base's cache (all are back
    // after the clear), not from an allocation each.
    const std::int64_t rows = std::int64_t{segments} * (r + 1) * 6 + (CloseEnd ? 2 * (r + 1) * 3 : 0);
    // The reserve matches the Add calls below, 6 per ring step per segment and 3 per step per cap:
    // 18 segments with r = 10 need 18 × 11 × 6 = 1188 plus 2 × 11 × 3 = 66, which is 1254 in all.
    // A count too large for an int leaves the capacity as it is.
    TVEVertexCache& cache = Vertice.Base().VertexCache();
    if (rows <= std::numeric_limits<int>::max() && cache.Capacity() != rows) cache.SetCapacity(static_cast<int>(rows));
    // Frame B of a segment is frame A of the next: each frame is made once.
    CurveFrame(pa, da, ua, a, 0);
    FrameRing(da, ua, r, ringA);
    for (std::int32_t s = 0; s < segments; ++s) {
      const float t0 = static_cast<float>(s) * a, t1 = t0 + a;
      // Each frame looks one step ahead, so on the last segment t1 = 1 looks past the end of the
      // curve.
      CurveFrame(pb, db, ub, t1 + a, t1);
      FrameRing(db, ub, r, ringB);
      for (int k = 0; k <= r; ++k) {
        const float v0 = static_cast<float>(k) / static_cast<float>(r);
        const float v1 = static_cast<float>(k + 1) / static_cast<float>(r);
        const TGLVectorf3 na0 = rim(ringA, k), na1 = rim(ringA, k + 1), nb0 = rim(ringB, k), nb1 = rim(ringB, k + 1);
        const auto at = [radius](const TGLVectorf3& p, const TGLVectorf3& nrm) {
          return Vec3Add(p, Vec3Scale(nrm, radius));
        };
        // Each ring step emits the quad between frame A and frame B as two triangles, (b0, a0, b1)
        // and (b1, a0, a1); u is the curve parameter and v the fraction of the way around the
        // ring.
        Vertice.Add(at(pb, nb0), nb0, TGLVectorf2{t1, v0}, true);
        Vertice.Add(at(pa, na0), na0, TGLVectorf2{t0, v0}, true);
        Vertice.Add(at(pb, nb1), nb1, TGLVectorf2{t1, v1}, true);
        Vertice.Add(at(pb, nb1), nb1, TGLVectorf2{t1, v1}, true);
        Vertice.Add(at(pa, na0), na0, TGLVectorf2{t0, v0}, true);
        Vertice.Add(at(pa, na1), na1, TGLVectorf2{t0, v1}, true);
      }
      // Only B's point and ring are read again, now as A's; the ring buffers are swapped rather
      // than copied.
      pa = pb;
      da = db;
      std::swap(ringA, ringB);
    }
    if (CloseEnd) {
      // Each cap is a fan of r + 1 triangles from the rim to the centre point. The start cap faces
      // back along the curve and lists its rim in reverse, so both caps wind the same way relative
      // to their normals. ringUV maps the rim angle onto a circle in texture space; j = 0 gives
      // (1, 0.5).
      const auto cap = [&](float t, bool start) {
        TGLVectorf3 p{}, d{}, u{};
        CurveFrame(p, d, u, t + a, t);
        std::vector<TGLVectorf3> ring;
        FrameRing(d, u, r, ring);
        const TGLVectorf3 normal = start ? Vec3Scale(d, -1) : d;
        for (int k = 0; k <= r; ++k) {
          const TGLVectorf3 p0 = Vec3Add(p, Vec3Scale(rim(ring, k), radius));
          const TGLVectorf3 p1 = Vec3Add(p, Vec3Scale(rim(ring, k + 1), radius));
          if (start) {
            Vertice.Add(p1, normal, ringUV(k + 1), true);
            Vertice.Add(p0, normal, ringUV(k), true);
          } else {
            Vertice.Add(p0, normal, ringUV(k), true);
            Vertice.Add(p1, normal, ringUV(k + 1), true);
          }
          Vertice.Add(p, normal, TGLVectorf2{0.5f, 0.5f}, true);
        }
      };
      cap(0, true);
      cap(1, false);
    }
  }
  Apply(false, true);
}

void TVELNurbsObject::LoadFromStream(TVELoadContext& context) {
  TVELObject::LoadFromStream(context);
  TStream& s = *context.Stream;
  // The curve block follows the base record, and any version other than 1 raises; the field order
  // must match SaveRecord.
  if (H::ReadVersion(s) != 1) H::RaiseVersionError();
  Resolution = H::ReadInteger(s);
  BuildVertice = H::ReadByte(s) != 0;
  RadialMesh = H::ReadByte(s) != 0;
  RadialRadius = H::ReadSingle(s);
  RadialResolution = H::ReadInteger(s);
  CloseEnd = H::ReadByte(s) != 0;
}

void TVELNurbsObject::SaveRecord(TStream& s, bool vertexMode) const {
  TVELObject::SaveRecord(s, vertexMode);
  H::WriteVersion(s, 1);
  H::WriteInteger(s, Resolution);
  H::WriteByte(s, BuildVertice ? 1 : 0);
  H::WriteByte(s, RadialMesh ? 1 : 0);
  H::WriteSingle(s, RadialRadius);
  H::WriteInteger(s, RadialResolution);
  H::WriteByte(s, CloseEnd ? 1 : 0);
}

// Settings are copied only from another curve object, and the mesh is not rebuilt here.
void TVELNurbsObject::Assign(const TVELObject& source) {
  TVELObject::Assign(source);
  if (const auto* other = dynamic_cast<const TVELNurbsObject*>(&source)) {
    Resolution = other->Resolution;
    BuildVertice = other->BuildVertice;
    RadialMesh = other->RadialMesh;
    RadialRadius = other->RadialRadius;
    RadialResolution = other->RadialResolution;
    CloseEnd = other->CloseEnd;
  }
}

void TVELNurbsObject::RenderSelection() {
  TVELObject::RenderSelection();
  const std::int32_t n = PointCount();
  TVERenderState& state = VERenderState();
  state.SetColor4f(1, 1, 0, 1);
  // Handles are drawn without the depth test so they show through geometry. They are sized 0.005 ×
  // the camera distance to keep their screen size, so 200 units away the size is 1; without engine
  // data the distance counts as 1.
  state.SetEnabled(GL_DEPTH_TEST, false);
  TVEEngineData* engine = EngineData();
  for (std::int32_t i = 0; i < n; ++i) {
    const TGLVectorf3 p = Vertice.TransformPoint(GetPoint(i), true);
    const float distance = engine ? Vec3Distance(engine->ViewPos().Position, p) : 1.0f;
    TVECubeRenderer::DrawCube(p, 0.005f * distance);
  }
  state.SetEnabled(GL_DEPTH_TEST, true);
  if (n < 2) return;
  state.SetColor4f(0.3f, 0.3f, 1, 1);
  // This takes steps + 1 samples from t = 0 to t = 1 inclusive, so 3 points at Resolution 6 draw
  // 19 line vertices.
  const std::int32_t steps = n * Resolution;
  glBegin(GL_LINE_STRIP);
  for (std::int32_t i = 0; i <= steps; ++i) {
    const TGLVectorf3 p =
        Vertice.TransformPoint(CurvePointAt(static_cast<float>(i) / static_cast<float>(steps)), true);
    glVertex3f(p.x, p.y, p.z);
  }
  glEnd();
}

// ---- spline

TVELSplineObject::TVELSplineObject(TVEEngineData* engineData)
    : TVELNurbsObject(engineData), FSpline(std::make_unique<TVECubicSpline>()) {
  // From here on, every change to the spline rebuilds the mesh.
  BindSpline();
}

// The hook is removed so no spline change event reaches this object once its destructor has begun.
TVELSplineObject::~TVELSplineObject() { UnbindSpline(); }

void TVELSplineObject::BindSpline() {
  FSpline->OnChanged = [this](TVECubicSpline&) { BuildMesh(); };
}

void TVELSplineObject::UnbindSpline() { FSpline->OnChanged = nullptr; }

TGLVectorf3 TVELSplineObject::CurvePointAt(float t) {
  TVEVectorList& points = FSpline->Points();
  // With two points the curve is linear and t is clamped to 0..1, so t = 1.2 gives the second
  // point; any other count goes to SplinePointAt.
  if (points.Count() == 2) {
    // The natural spline through two points is their segment.
    t = t > 1 ? 1.0f : (t >= 0 ? t : 0.0f);
    return Vec3Lerp(points[0], points[1], t);
  }
  return FSpline->SplinePointAt(t);
}

std::int32_t TVELSplineObject::PointCount() const { return FSpline->Points().Count(); }
TGLVectorf3 TVELSplineObject::GetPoint(std::int32_t index) const { return FSpline->Points().GetPoint(index); }
void TVELSplineObject::SetPoint(std::int32_t index, const TGLVectorf3& p) { FSpline->Points().SetPoint(index, p); }
std::int32_t TVELSplineObject::AddPoint(const TGLVectorf3& p) { return FSpline->Points().Add(p); }

void TVELSplineObject::DeletePoint(std::int32_t index) {
  // An index outside 0..PointCount() − 1 is ignored.
  if (index >= 0 && index < PointCount()) FSpline->Points().Delete(index);
}

void TVELSplineObject::OffsetVertices(const TGLVectorf3& v) {
  TVELNurbsObject::OffsetVertices(v);
  // The generated vertices moved with the others: no rebuild per point.
  UnbindSpline();
  // The hook is off while the points move, so SetPoint does not rebuild the mesh once for each
  // point.
  TVEVectorList& points = FSpline->Points();
  for (std::int32_t i = 0; i < points.Count(); ++i) points.SetPoint(i, Vec3Add(points[i], v));
  BindSpline();
}

void TVELSplineObject::LoadFromStream(TVELoadContext& context) {
  TVELNurbsObject::LoadFromStream(context);
  TStream& s = *context.Stream;
  if (H::ReadVersion(s) != 1) H::RaiseVersionError();
  // Peek at the point list's version and count: a count the bytes left
  // cannot hold is refused before the list grows.
  const std::int64_t at = s.GetPosition();
  // Worked check: with 100 bytes left, a count of 8 needs 96 > 95 and is refused, while 7 needs 84
  // and passes; a negative count is refused too. The position is then rewound so the point list
  // reads its own header. A stream whose size is unknown (left < 0) skips the check.
  const std::int64_t left = s.BytesLeft();
  if (left >= 0) {
    H::ReadVersion(s);
    const std::int32_t count = H::ReadInteger(s);
    if (count < 0 || static_cast<std::int64_t>(count) * 12 > left - 5)
      throw EReadError("Spline point count larger than the record");
    s.SetPosition(at);
  }
  // The record holds the built vertices already.
  UnbindSpline();
  // On failure the hook is restored before the error goes on, so the object never stays unhooked.
  try {
    FSpline->Points().LoadFromStream(s);
  } catch (...) {
    BindSpline();
    throw;
  }
  BindSpline();
}

void TVELSplineObject::SaveRecord(TStream& s, bool vertexMode) const {
  TVELNurbsObject::SaveRecord(s, vertexMode);
  H::WriteVersion(s, 1);
  FSpline->Points().SaveToStream(s);
}

void TVELSplineObject::Assign(const TVELObject& source) {
  TVELNurbsObject::Assign(source);
  const auto* other = dynamic_cast<const TVELSplineObject*>(&source);
  if (!other) return;
  UnbindSpline();
  // The source's points are added to this spline's list with the hook off, so no rebuild follows
  // each Add or the copy as a whole.
  TVEVectorList& from = other->FSpline->Points();
  for (std::int32_t i = 0; i < from.Count(); ++i) FSpline->Points().Add(from[i]);
  BindSpline();
}

void RegisterCurveObjectClasses() { RegisterLObjectClass<TVELSplineObject>(); }

}  // namespace vesk
