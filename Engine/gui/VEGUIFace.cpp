/*
 * Builds GUI face shapes as vertex batches and draws them in immediate mode. Shapes write vertices
 * into a TVEGUIGeometry, whose Begin and Close group them into batches by primitive mode;
 * VEGUIDrawGeometry replays each batch between glBegin and glEnd. Each vertex colour comes from
 * the shading: the live material's face colour, changed or replaced by an optional colour
 * function, then scaled by alpha. RenderLive builds into a per-thread scratch geometry and binds
 * the material around the draw. TVEGUIFace chooses a state from enabled, hover, focus and down
 * flags, skips faces with nothing to draw and hands the rest to its shape.
 */
#include "Engine/gui/VEGUIFace.h"

#include <algorithm>
#include <numbers>
#include <typeinfo>

#include "Engine/engine/VEEngineData.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/component/VEComponent.h"

namespace vesk {

// --- geometry --------------------------------------------------------------------------------

void TVEGUIGeometry::Begin(GLenum mode) {
  // Closing first fixes the previous batch's Count; the new batch starts at the current vertex
  // count.
  Close();
  Batches.push_back({mode, static_cast<std::uint32_t>(Vertices.size()), 0});
}

void TVEGUIGeometry::Close() {
  if (Batches.empty()) return;
  TVEGUIBatch& last = Batches.back();
  // E.g. First 4 with 10 vertices gives Count 6; a batch that received no vertices is dropped, so
  // two Begins in a row leave no empty batch.
  last.Count = static_cast<std::uint32_t>(Vertices.size()) - last.First;
  if (last.Count == 0) Batches.pop_back();
}

void VEGUIDrawGeometry(const TVEGUIGeometry& geometry, TVERenderInfo* info) {
  TVERenderState& state = VERenderState();
  for (std::size_t i = 0; i < geometry.Batches.size(); ++i) {
    glBegin(geometry.Batches[i].Mode);
    for (const TVEGUIVertex& v : geometry.Batch(i)) {
      // Colour goes through the render state for every vertex, so each corner can carry its own
      // colour.
      state.SetColor4fv(v.Color);
      glTexCoord2f(v.TexCoord.x, v.TexCoord.y);
      glVertex3f(v.Position.x, v.Position.y, v.Position.z);
    }
    glEnd();
    // One immediate batch is counted per glBegin/glEnd pair.
    if (info) info->Statistics().AddImmediateBatch();
  }
}

// fx and fy are the point's fractions across the face, 0 at the left or top and 1 at the right or
// bottom.
TGLVectorf4 GetCornerColor(const TVEGUIShading& shading, float fx, float fy) {
  TGLVectorf4 base = shading.Base;
  if (const TVEGUIColorFunction* f = shading.Function) {
    const TGLVectorf4 c = f->GetColor({fx, fy, 0});
    if (f->ReplaceColor) {
      base = c;
    } else {
      // Without ReplaceColor only the channels whose mask bit is set are multiplied, e.g. a mask
      // on alpha alone tints nothing and only fades.
      for (int i = 0; i < 4; ++i)
        if (f->ColorMask[static_cast<std::size_t>(i)]) base[i] *= c[i];
    }
  }
  // Alpha always applies last, even over a replaced colour: base alpha 0.8 with shading alpha 0.5
  // gives 0.4.
  base.w *= shading.Alpha;
  return base;
}

TVEMaterial* VEGUILiveMaterial(TVEMaterial* material) {
  // A material that is no longer alive is treated as none, so a stale pointer is never bound.
  return TVEComponentLibrary::IsAlive(material) ? material : nullptr;
}

TVEGUIShading VEGUIShading(TVEMaterial* material, const TVEGUIColorFunction* function, float alpha) {
  return VEGUIShadingOfLive(VEGUILiveMaterial(material), function, alpha);
}

TVEGUIShading VEGUIShadingOfLive(TVEMaterial* liveMaterial, const TVEGUIColorFunction* function, float alpha) {
  TVEGUIShading shading;
  // Without a live material with face properties, Base keeps its default value.
  if (liveMaterial && liveMaterial->FaceProperties) shading.Base = liveMaterial->FaceProperties->Color;
  shading.Function = function;
  shading.Alpha = alpha;
  return shading;
}

// --- shapes ----------------------------------------------------------------------------------

namespace {

// The drawing scratch of the (single) rendering thread.
TVEGUIGeometry& Scratch() {
  // One geometry per thread is reused across faces; RenderLive clears it before each build.
  thread_local TVEGUIGeometry geometry;
  return geometry;
}

}  // namespace

void TVEGUIRenderFace::Render(TVERenderInfo* info, TVEMaterial* material, float alpha, const TGLVectorf2& position,
                              const TGLVectorf3& size, const TVEGUIColorFunction* colorFunction,
                              const TVEGUIPlaneTexCoords& texCoords) const {
  RenderLive(info, VEGUILiveMaterial(material), alpha, position, size, colorFunction, texCoords);
}

void TVEGUIRenderFace::RenderLive(TVERenderInfo* info, TVEMaterial* material, float alpha,
                                  const TGLVectorf2& position, const TGLVectorf3& size,
                                  const TVEGUIColorFunction* colorFunction,
                                  const TVEGUIPlaneTexCoords& texCoords) const {
  TVEGUIGeometry& geometry = Scratch();
  geometry.Clear();
  BuildBatches(geometry, VEGUIShadingOfLive(material, colorFunction, alpha), position, size, texCoords);
  geometry.Close();
  TVEShaderLib* shaders = info && info->EngineData ? &info->EngineData->Shader() : nullptr;
  // Texture units already in use by info are skipped; without info binding starts at unit 0.
  const int firstUnit = info ? info->UsedTexUnits : 0;
  // Unbind takes the same arguments as Bind, so the state the bind changed is restored after the
  // draw.
  if (material) material->Bind(shaders, false, firstUnit, false);
  VEGUIDrawGeometry(geometry, info);
  if (material) material->Unbind(shaders, false, firstUnit, false);
}

bool TVEGUIRenderRectangle::PointInFace(const TGLVectorf3& point, const TGLVectorf2& position,
                                        const TGLVectorf3& size) const {
  // Edges count as inside; the point's z is ignored.
  return position.x <= point.x && point.x <= position.x + size.x && position.y <= point.y &&
         point.y <= position.y + size.y;
}

void TVEGUIRenderRectangle::BuildBatches(TVEGUIGeometry& out, const TVEGUIShading& shading,
                                         const TGLVectorf2& position, const TGLVectorf3& size,
                                         const TVEGUIPlaneTexCoords& tc) const {
  // The left vertices sit at depth 0 and the right ones at size.z; the vertex order is left top,
  // left bottom, right bottom, right top.
  const float x = position.x, y = position.y, w = size.x, h = size.y, d = size.z;
  out.Begin(GL_QUADS);
  out.Add({{x, y, 0}, tc.LeftTop, GetCornerColor(shading, 0, 0)});
  out.Add({{x, y + h, 0}, tc.LeftBottom, GetCornerColor(shading, 0, 1)});
  out.Add({{x + w, y + h, d}, tc.RightBottom, GetCornerColor(shading, 1, 1)});
  out.Add({{x + w, y, d}, tc.RightTop, GetCornerColor(shading, 1, 0)});
  out.Close();
}

namespace {

// One corner of a round rectangle: its arc points P0..Pn (n segments) in a
// shared point list, and its corner vertex (the centre when rounded).
struct TCorner {
  // Sharp corners have no arc points: Segments stays 0 and C is the face's own corner.
  bool Rounded = false;
  std::size_t First = 0;  // of P0 in the point list
  std::size_t Segments = 0;
  TVEGUIVertex C{};
};

class TRoundBuilder {
 public:
  TRoundBuilder(const TVEGUIShading& shading, const TGLVectorf2& position, const TGLVectorf3& size,
                const TVEGUIPlaneTexCoords& tc)
      : FPoints(Points()), FShading(shading), FPos(position), FW(size.x), FH(size.y), FTc(tc) {
    FPoints.clear();
  }

  // Arc point or centre at (x, y) relative to the face: colour and texture
  // coordinate at its own fractions.
  TVEGUIVertex At(float x, float y) const {
    // Texture coordinates interpolate from LeftTop toward RightTop in x and toward LeftBottom in
    // y; RightBottom is not used here.
    const float fx = x / FW, fy = y / FH;
    const TGLVectorf2 t{FTc.LeftTop.x + (FTc.RightTop.x - FTc.LeftTop.x) * fx,
                        FTc.LeftTop.y + (FTc.LeftBottom.y - FTc.LeftTop.y) * fy};
    return {{FPos.x + x, FPos.y + y, 0}, t, GetCornerColor(FShading, fx, fy)};
  }

  // corner: 0 top left, 1 top right, 2 bottom right, 3 bottom left.
  TCorner Make(int corner, std::int32_t radius) {
    TCorner c;
    // A radius below 2 gives a sharp corner with the colour and texture coordinate of the face
    // corner itself.
    if (radius < 2) {
      static constexpr float kFx[4] = {0, 1, 1, 0}, kFy[4] = {0, 0, 1, 1};
      const TGLVectorf2 tcs[4] = {FTc.LeftTop, FTc.RightTop, FTc.RightBottom, FTc.LeftBottom};
      c.C = {{FPos.x + kFx[corner] * FW, FPos.y + kFy[corner] * FH, 0}, tcs[corner],
             GetCornerColor(FShading, kFx[corner], kFy[corner])};
      return c;
    }
    const float r = static_cast<float>(radius);
    // One segment per pixel of radius up to the cap: radius 5 gives 5 segments and 6 arc points.
    const auto n = static_cast<std::size_t>(std::min(radius, TVEGUIRenderRoundRectangle::kMaxArcSegments));
    c.Rounded = true;
    // First is taken before pushing, so it indexes this corner's P0 in the shared list.
    c.First = FPoints.size();
    c.Segments = n;
    const float W = FW, H = FH;
    const std::vector<TGLVectorf2>& arc = UnitArc(n);
    for (std::size_t i = 0; i <= n; ++i) {
      // Each arc runs clockwise: P0 lies on the edge shared with the previous corner and Pr on the
      // edge shared with the next; e.g. corner 0 goes from (0, r) on the left edge to (r, 0) on
      // the top edge.
      const float ca = arc[i].x, sa = arc[i].y;
      switch (corner) {
        case 0: FPoints.push_back(At(r * (1 - ca), r * (1 - sa))); break;
        case 1: FPoints.push_back(At(W - r + r * sa, r * (1 - ca))); break;
        case 2: FPoints.push_back(At(W - r + r * ca, H - r + r * sa)); break;
        default: FPoints.push_back(At(r * (1 - sa), H - r + r * ca)); break;
      }
    }
    switch (corner) {
      // The centre sits r in from both edges of its corner.
      case 0: c.C = At(r, r); break;
      case 1: c.C = At(W - r, r); break;
      case 2: c.C = At(W - r, H - r); break;
      default: c.C = At(r, H - r); break;
    }
    return c;
  }

  // Indexes the shared point list; valid only until the next builder clears it.
  const TVEGUIVertex& P(const TCorner& c, std::size_t i) const { return FPoints[c.First + i]; }
  const TVEGUIVertex& P0(const TCorner& c) const { return P(c, 0); }
  const TVEGUIVertex& Pr(const TCorner& c) const { return P(c, c.Segments); }

 private:
  // (cos a, sin a) at the n + 1 arc points of a quarter circle of n
  // segments; the last table is kept, since corners mostly share one radius.
  static const std::vector<TGLVectorf2>& UnitArc(std::size_t n) {
    // Rebuilt only when n changes; radii 8, 8, 4, 8 rebuild it three times. n = 2 gives angles 0,
    // 45 and 90 degrees.
    thread_local std::vector<TGLVectorf2> table;
    if (table.size() != n + 1) {
      table.resize(n + 1);
      for (std::size_t i = 0; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const double a = double(t) * std::numbers::pi / 2;
        table[i] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
      }
    }
    return table;
  }
  // Arc points of the four corners, kept between faces so drawing does not allocate.
  static std::vector<TVEGUIVertex>& Points() {
    // Shared by every builder on the thread; the constructor clears it, so each face starts with
    // an empty list.
    thread_local std::vector<TVEGUIVertex> points;
    return points;
  }
  std::vector<TVEGUIVertex>& FPoints;
  const TVEGUIShading& FShading;
  TGLVectorf2 FPos;
  float FW, FH;
  const TVEGUIPlaneTexCoords& FTc;
};

}  // namespace

void TVEGUIRenderRoundRectangle::BuildBatches(TVEGUIGeometry& out, const TVEGUIShading& shading,
                                              const TGLVectorf2& position, const TGLVectorf3& size,
                                              const TVEGUIPlaneTexCoords& texCoords) const {
  TRoundBuilder b(shading, position, size, texCoords);
  // All four corners are made before anything is output, so the point list is complete when P
  // reads it.
  const TCorner corners[4] = {b.Make(0, RadiusTopLeft), b.Make(1, RadiusTopRight), b.Make(2, RadiusBottomRight),
                              b.Make(3, RadiusBottomLeft)};
  if (!Outline) {
    for (const TCorner& c : corners) {
      // Each corner's fill is a fan of triangles (C, P(k+1), P(k)); a sharp corner's batch stays
      // empty and Close drops it.
      out.Begin(GL_TRIANGLES);
      for (std::size_t k = c.Segments; k-- > 0;) {
        out.Add(c.C);
        out.Add(b.P(c, k + 1));
        out.Add(b.P(c, k));
      }
    }
    // The central quad joins the four corner vertices (centres for round corners) in the order 0,
    // 3, 2, 1.
    out.Begin(GL_QUADS);
    out.Add(corners[0].C);
    out.Add(corners[3].C);
    out.Add(corners[2].C);
    out.Add(corners[1].C);
    // Edges run 0 top, 1 right, 2 bottom, 3 left, from corner edge to corner edge + 1; each fills
    // the strip between the central quad and the outer edge.
    for (int edge = 0; edge < 4; ++edge) {
      const TCorner& A = corners[edge];
      const TCorner& B = corners[(edge + 1) % 4];
      // Both ends rounded: a quad from A's last arc point to B's first. With one end rounded the
      // strip narrows to a triangle; with neither, the central quad already reaches the edge and
      // nothing is added.
      if (A.Rounded && B.Rounded) {
        out.Begin(GL_QUADS);
        if (edge == 0) {
          out.Add(b.Pr(A));
          out.Add(A.C);
          out.Add(B.C);
          out.Add(b.P0(B));
        } else {
          out.Add(A.C);
          out.Add(B.C);
          out.Add(b.P0(B));
          out.Add(b.Pr(A));
        }
      } else if (A.Rounded) {
        out.Begin(GL_TRIANGLES);
        if (edge == 0) {
          out.Add(b.Pr(A));
          out.Add(A.C);
          out.Add(B.C);
        } else {
          out.Add(A.C);
          out.Add(B.C);
          out.Add(b.Pr(A));
        }
      } else if (B.Rounded) {
        out.Begin(GL_TRIANGLES);
        out.Add(A.C);
        out.Add(B.C);
        out.Add(b.P0(B));
      }
    }
  } else {
    for (const TCorner& c : corners) {
      // Outlines draw each arc as line pairs between consecutive arc points.
      out.Begin(GL_LINES);
      for (std::size_t k = c.Segments; k-- > 0;) {
        out.Add(b.P(c, k + 1));
        out.Add(b.P(c, k));
      }
    }
    out.Begin(GL_LINES);
    // Straight edges join arc ends or sharp corners, so the outline closes into one loop.
    for (int edge = 0; edge < 4; ++edge) {
      const TCorner& A = corners[edge];
      const TCorner& B = corners[(edge + 1) % 4];
      if (A.Rounded && B.Rounded) {
        if (edge == 0) {
          out.Add(b.Pr(A));
          out.Add(b.P0(B));
        } else {
          out.Add(b.P0(B));
          out.Add(b.Pr(A));
        }
      } else if (A.Rounded) {
        out.Add(b.Pr(A));
        out.Add(B.C);
      } else if (B.Rounded) {
        out.Add(A.C);
        out.Add(b.P0(B));
      } else {
        out.Add(A.C);
        out.Add(B.C);
      }
    }
  }
  // Fixes the count of the last batch.
  out.Close();
}

// --- face ------------------------------------------------------------------------------------

namespace {
TVEGUIFaceState* NewDisabledState() {
  auto* state = new TVEGUIFaceState();
  state->Enabled = false;
  return state;
}
}  // namespace

const TVEGUIFaceState& TVEGUIFace::UnmadeState() {
  // Never freed, as the default shape; only ever read.
  static const TVEGUIFaceState* const state = NewDisabledState();
  return *state;
}

TVEGUIFace::TOtherStates& TVEGUIFace::Others() {
  if (!FOthers) {
    // Made on first use, with every extra state disabled, so faces that never touch them stay
    // small.
    FOthers = std::make_unique<TOtherStates>();
    for (TVEGUIFaceState& s : *FOthers) s.Enabled = false;
  }
  return *FOthers;
}

const TVEGUIRenderFace& TVEGUIFace::DefaultShape() {
  // Never freed: faces may outlive static destruction order, and no script
  // reaches it (Renderer hands out a face's own shape).
  static const TVEGUIRenderRectangle* const shape = new TVEGUIRenderRectangle();
  return *shape;
}

TVEGUIRenderFace& TVEGUIFace::Renderer() {
  // Made on first use, so a caller can change this face's shape without touching the shared
  // default.
  if (!FRenderer) FRenderer = std::make_unique<TVEGUIRenderRectangle>();
  return *FRenderer;
}

void TVEGUIFace::Assign(const TVEGUIFace& source) {
  if (&source == this) return;
  const auto copyState = [](TVEGUIFaceState& to, const TVEGUIFaceState& from) {
    to.Enabled = from.Enabled;
    to.Material = from.Material;
    // The colour function is duplicated so the two faces never share one.
    to.SetColor(from.Color() ? from.Color()->Duplicate() : nullptr);
    to.TexCoords().Assign(from.TexCoords());
  };
  copyState(FNormal, source.FNormal);
  // States neither face has made stay unmade; states this face has made
  // stay its own (a script may hold them) and take the source's values.
  if (source.FOthers || FOthers)
    for (std::size_t i = 1; i <= std::tuple_size_v<TOtherStates>; ++i) {
      // Kinds 1 up to the number of extra states; on this face State creates them when needed.
      const auto kind = static_cast<TVEGUIFaceStateKind>(i);
      copyState(State(kind), source.State(kind));
    }
  const TVEGUIRenderFace& shape = source.Shape();
  if (const auto* round = dynamic_cast<const TVEGUIRenderRoundRectangle*>(&shape)) {
    // A round shape is copied with its radii; any other non-plain shape of this face is dropped,
    // and an own plain one is kept.
    FRenderer = std::make_unique<TVEGUIRenderRoundRectangle>(*round);
  } else if (const TVEGUIRenderFace* mine = FRenderer.get(); mine && typeid(*mine) != typeid(TVEGUIRenderRectangle)) {
    // Any other shape copies as a plain rectangle, which holds nothing to
    // copy: a plain one of ours stays, another goes back to the shared one.
    FRenderer.reset();
  }
}

void TVEGUIFace::SetRenderer(std::unique_ptr<TVEGUIRenderFace> shape) {
  // A null renderer is refused with EVEGUIException.
  if (!shape) throw EVEGUIException("The renderer can not be null");
  FRenderer = std::move(shape);
}

TVEGUIFaceStateKind TVEGUIFace::ChooseState(bool enabled, bool focused, bool mouseIn, bool down) const {
  using K = TVEGUIFaceStateKind;
  auto on = [&](K k) { return State(k).Enabled; };
  // A disabled item without an enabled Disabled state draws its Normal state.
  if (!enabled) return on(K::Disabled) ? K::Disabled : K::Normal;
  // Hover wins over focus, and focus over down: a focused item under the mouse with Hover enabled
  // draws Hover.
  if (mouseIn && on(K::Hover)) return K::Hover;
  if (focused && on(K::Focused)) return K::Focused;
  if (down && on(K::Down)) return K::Down;
  return K::Normal;
}

const TVEGUIFaceState* TVEGUIFace::DrawnState(const TGLVectorf3& size, bool enabled, bool focused, bool mouseIn,
                                              bool down, TVEMaterial*& liveMaterial) const {
  const TVEGUIFaceState& s = State(ChooseState(enabled, focused, mouseIn, down));
  liveMaterial = VEGUILiveMaterial(s.Material);
  // Nothing is drawn when the state has neither a live material nor a colour function.
  if (!liveMaterial && !s.Color()) return nullptr;
  // A width of 0 or a height below 1 also skips the face; a NaN height fails the test too.
  if (size.x == 0 || !(size.y >= 1)) return nullptr;
  return &s;
}

void TVEGUIFace::BuildBatches(TVEGUIGeometry& out, const TGLVectorf2& position, const TGLVectorf3& size,
                              float alpha, bool enabled, bool focused, bool mouseIn, bool down) const {
  TVEMaterial* material = nullptr;
  if (const TVEGUIFaceState* s = DrawnState(size, enabled, focused, mouseIn, down, material))
    Shape().BuildBatches(out, VEGUIShadingOfLive(material, s->Color(), alpha), position, size, s->TexCoords());
}

void TVEGUIFace::Render(TVERenderInfo* info, const TGLVectorf2& position, const TGLVectorf3& size, float alpha,
                        bool enabled, bool focused, bool mouseIn, bool down) const {
  TVEMaterial* material = nullptr;
  if (const TVEGUIFaceState* s = DrawnState(size, enabled, focused, mouseIn, down, material))
    Shape().RenderLive(info, material, alpha, position, size, s->Color(), s->TexCoords());
}

}  // namespace vesk
