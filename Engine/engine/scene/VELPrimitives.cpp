/*
 * Builds level objects from editable settings. Each creator kind publishes its settings to a
 * property editor and, in Build, makes objects through NewObject, which looks the class up and
 * runs Prepare. It then hands them on through Finish, or through FinishMesh for geometry. Prepare
 * hooks the new object's vertex list so that each added vertex passes through TransformVertex, and
 * Finish removes that hook across the whole object tree before calling OnCreated. CreateObject
 * runs Build with OnCreated redirected into a container, and RegisterPrimitiveCreators fills the
 * singleton TVELPrimitiveCreatorList once, in a fixed order.
 */
#include "Engine/engine/scene/VELPrimitives.h"

#include <cmath>
#include <numbers>

#include "Engine/engine/collision/VELevelZone.h"
#include "Engine/engine/collision/VEPhysicObjects.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/engine/VEDynamicLight.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/engine/scene/VEAnimation.h"
#include "Engine/engine/scene/VEAnimationSequence.h"
#include "Engine/engine/scene/VELCSG.h"
#include "Engine/engine/scene/VELCurves.h"
#include "Engine/engine/scene/VELLights.h"
#include "Engine/engine/scene/VELNavMesh.h"
#include "Engine/engine/scene/VELObjects.h"
#include "Engine/engine/scene/VEMapSector.h"
#include "Engine/sound/VESoundBase.h"

namespace vesk {

namespace {
using T = TVEEditorValueType;

constexpr double kPi = std::numbers::pi;

// Point on a circle in the XY plane: 0° lies on +X and angles grow toward +Y, so Polar(2, 90)
// gives about (0, 2, z).
TGLVectorf3 Polar(double radius, double degrees, float z = 0) {
  const double a = degrees * kPi / 180.0;
  return {static_cast<float>(radius * std::cos(a)), static_cast<float>(radius * std::sin(a)), z};
}

// Maps an angle onto the edge of a disc of radius 0.5 centred in texture space: 0° gives (1, 0.5)
// and 90° gives (0.5, 1).
TGLVectorf2 RimUV(double degrees) {
  const double a = degrees * kPi / 180.0;
  return {static_cast<float>(0.5 + 0.5 * std::cos(a)), static_cast<float>(0.5 + 0.5 * std::sin(a))};
}

// Recurses into children as well, because some creators, such as the cylinder with SingleMesh off,
// hang separately prepared children under the finished object, and each child carries its own
// hook.
void ClearVertexAdded(TVELObject& o) {
  o.Vertice.OnVertexAdded = nullptr;
  for (int i = 0; i < o.Count(); ++i) ClearVertexAdded(*o.Items(i));
}

// Binds the editor entry straight to value, so edits write into the creator's own field; the entry
// handle is not kept.
void AddFloat(TVEPropertyEditor& editor, TVEEditorHandle group, std::string_view name, float& value) {
  TVEEditorHandle entry = nullptr;
  editor.AddProperty(group, name, entry, {}, 0, &value, T::Float);
}
void AddInt(TVEPropertyEditor& editor, TVEEditorHandle group, std::string_view name, std::int32_t& value) {
  TVEEditorHandle entry = nullptr;
  editor.AddProperty(group, name, entry, {}, 0, &value, T::Int32);
}
void AddBool(TVEPropertyEditor& editor, TVEEditorHandle group, std::string_view name, bool& value) {
  TVEEditorHandle entry = nullptr;
  editor.AddProperty(group, name, entry, {}, 0, &value, T::Boolean);
}
}  // namespace

// ---- base

TVELPrimitiveCreator::TVELPrimitiveCreator(TVEEngineData* engineData, TVEPrimitiveCreated onCreated)
    : OnCreated(std::move(onCreated)), FEngineData(engineData) {
  // No virtual call reaches a derived class here: kinds set their name in their own constructor.
  Name = GetName();
}

// The Base group holds only Name, which Prepare later gives to each object made.
void TVELPrimitiveCreator::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVEEditorHandle group = nullptr, entry = nullptr;
  editor.AddGroup(parent, "Base", group, 0);
  editor.AddProperty(group, "Name", entry, {}, 0, &Name, T::String);
}

TVEEditorHandle TVELPrimitiveCreator::PublishGroup(TVEEditorHandle parent, TVEPropertyEditor& editor,
                                                   std::string_view name) {
  // Qualified call, so the base group is added without re-entering the derived PublishProperties,
  // which is itself the caller of PublishGroup.
  TVELPrimitiveCreator::PublishProperties(parent, editor);
  TVEEditorHandle group = nullptr;
  // own keeps GetName's result alive while the string_view handed to AddGroup points into it; an
  // empty name falls back to the kind's own name.
  const std::string own = GetName();
  editor.AddGroup(parent, name.empty() ? std::string_view(own) : name, group, 0);
  return group;
}

void TVELPrimitiveCreator::Prepare(TVELObject& object) {
  object.OnNameChanged = OnObjectNameChanged;
  object.SetName(Name);
  // The kind's ImageIndex is stored on every object it makes; kinds may overwrite it afterwards,
  // as the CSG creator does for its child.
  object.StoredValue = static_cast<std::uint32_t>(ImageIndex());
  // From here on, every vertex added to this object's list goes through TransformVertex until
  // Finish clears the hook. The lambda captures this, so the creator must outlive those additions.
  object.Vertice.OnVertexAdded = [this](TVEVertexList& list, TVEVertex* v) { return TransformVertex(list, v); };
}

std::unique_ptr<TVELObject> TVELPrimitiveCreator::NewObject(std::string_view className) {
  const TVELObjectClassList& list = TVELObjectClassList::Instance();
  // A class name that is not found ends in EReadError naming it; a found kind is built with this
  // creator's engine data, which may be null.
  const TVELObjectClassEntity* kind = list.Items(list.IndexOf(className));
  if (!kind) throw EReadError("Unknown level object class: " + std::string(className));
  std::unique_ptr<TVELObject> object = kind->Factory(FEngineData);
  Prepare(*object);
  return object;
}

TVEVertex* TVELPrimitiveCreator::TransformVertex(TVEVertexList& list, TVEVertex* vertex) const {
  (void)list;
  // The rotation applies only while UseRotation is set; position and normal are turned together,
  // and a null vertex is passed back unchanged.
  if (UseRotation && vertex) {
    vertex->Position = QuaternionRotateVec3(Rotation, vertex->Position);
    vertex->Normal = QuaternionRotateVec3(Rotation, vertex->Normal);
  }
  return vertex;
}

void TVELPrimitiveCreator::Finish(std::unique_ptr<TVELObject> object) {
  // Clearing first means vertices added after hand-off are no longer rotated by this creator. With
  // no OnCreated set, the object is destroyed when this returns.
  ClearVertexAdded(*object);
  if (OnCreated) OnCreated(*this, std::move(object));
}

void TVELPrimitiveCreator::FinishMesh(std::unique_ptr<TVELObject> object) {
  // Without engine data no material is set; Apply(false, true) then runs on the built vertices
  // before the object is handed on.
  if (FEngineData) object->SetMaterial(FEngineData->Material().GetItemN("textures/default.mat"), true);
  object->Apply(false, true);
  Finish(std::move(object));
}

void TVELPrimitiveCreator::AddVertex(TVELObject& o, const TGLVectorf3& p, const TGLVectorf3& n,
                                     const TGLVectorf2& uv) {
  o.Vertice.Add(p, n, uv, true);
}

std::unique_ptr<TVELObject> TVELPrimitiveCreator::CreateObject() {
  auto container = std::make_unique<TVELObject>(FEngineData);
  // The caller's OnCreated is parked while Build runs and restored on both the normal and the
  // throwing path, so a failing Build leaves the callback as it was.
  TVEPrimitiveCreated saved = std::move(OnCreated);
  // Each finished object is released from its unique_ptr and hung under the container; the lambda
  // refers to the local container, so it is valid only during this call.
  OnCreated = [&container](TVELPrimitiveCreator&, std::unique_ptr<TVELObject> object) {
    object.release()->SetParent(container.get());
  };
  try {
    Build();
  } catch (...) {
    OnCreated = std::move(saved);
    throw;
  }
  OnCreated = std::move(saved);
  // Exactly one result is detached and returned alone. Zero results (a cylinder whose radii are
  // both 0 or less finishes nothing) or several results come back inside the container.
  if (container->Count() != 1) return container;
  TVELObject* only = container->Items(0);
  only->SetParent(nullptr);
  return std::unique_ptr<TVELObject>(only);
}

// ---- mesh creators

TVELPrimitiveTriangle::TVELPrimitiveTriangle(TVEEngineData* e, TVEPrimitiveCreated c)
    : TVELPrimitiveCreator(e, std::move(c)) {
  Name = GetName();
}

void TVELPrimitiveTriangle::Build() {
  auto o = NewObject<TVELObject>();
  // Size is the full edge, so Size 2 gives corners (-1,1), (-1,-1) and (1,-1): a right triangle
  // facing +Z whose UVs match its corners.
  const float h = Size / 2;
  const TGLVectorf3 n{0, 0, 1};
  AddVertex(*o, {-h, h, 0}, n, {0, 1});
  AddVertex(*o, {-h, -h, 0}, n, {0, 0});
  AddVertex(*o, {h, -h, 0}, n, {1, 0});
  FinishMesh(std::move(o));
}

void TVELPrimitiveTriangle::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  AddFloat(editor, PublishGroup(parent, editor), "Size", Size);
}

TVELPrimitivePlane::TVELPrimitivePlane(TVEEngineData* e, TVEPrimitiveCreated c)
    : TVELPrimitiveCreator(e, std::move(c)) {
  Name = GetName();
}

void TVELPrimitivePlane::Build() {
  auto o = NewObject<TVELObject>();
  const float w = Width / 2, h = Height / 2;
  const TGLVectorf3 n{0, 0, 1};
  // Two triangles split along the BR–TL diagonal; each triangle lists its own three vertices, so
  // those two corners appear twice and six vertices are added.
  AddVertex(*o, {-w, h, 0}, n, {0, 1});
  AddVertex(*o, {-w, -h, 0}, n, {0, 0});
  AddVertex(*o, {w, -h, 0}, n, {1, 0});
  AddVertex(*o, {w, -h, 0}, n, {1, 0});
  AddVertex(*o, {w, h, 0}, n, {1, 1});
  AddVertex(*o, {-w, h, 0}, n, {0, 1});
  FinishMesh(std::move(o));
}

void TVELPrimitivePlane::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVEEditorHandle group = PublishGroup(parent, editor);
  AddFloat(editor, group, "Width", Width);
  AddFloat(editor, group, "Height", Height);
}

TVELPrimitiveCube::TVELPrimitiveCube(TVEEngineData* e, TVEPrimitiveCreated c) : TVELPrimitiveCreator(e, std::move(c)) {
  Name = GetName();
}

void TVELPrimitiveCube::SetDefaults() {
  Width = Height = Depth = 1;
  Inner = false;
}

void TVELPrimitiveCube::Build() {
  auto o = NewObject<TVELObject>();
  const float w = Width / 2, h = Height / 2, d = Depth / 2;
  struct Face {
    TGLVectorf3 normal, corners[4];  // TL, BL, BR, TR
    int mirror;                      // the coordinate "Inner" negates
  };
  const Face faces[6] = {
      {{0, 0, -1}, {{w, h, -d}, {w, -h, -d}, {-w, -h, -d}, {-w, h, -d}}, 0},
      {{-1, 0, 0}, {{-w, h, -d}, {-w, -h, -d}, {-w, -h, d}, {-w, h, d}}, 2},
      {{1, 0, 0}, {{w, h, d}, {w, -h, d}, {w, -h, -d}, {w, h, -d}}, 2},
      {{0, 0, 1}, {{-w, h, d}, {-w, -h, d}, {w, -h, d}, {w, h, d}}, 0},
      {{0, 1, 0}, {{-w, h, -d}, {-w, h, d}, {w, h, d}, {w, h, -d}}, 2},
      {{0, -1, 0}, {{-w, -h, d}, {-w, -h, -d}, {w, -h, -d}, {w, -h, d}}, 2},
  };
  const TGLVectorf2 uv[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  for (const Face& f : faces) {
    TGLVectorf3 c[4];
    for (int i = 0; i < 4; ++i) {
      c[i] = f.corners[i];
      // Inner negates one in-plane coordinate (x for the ±Z faces, z for the rest), mirroring the
      // face in place. This reverses its winding and, together with the flipped normal, turns it
      // to face into the box.
      if (Inner) c[i][f.mirror] = -c[i][f.mirror];
    }
    const TGLVectorf3 n = Inner ? Vec3Scale(f.normal, -1) : f.normal;
    // Each face is the two triangles TL-BL-BR and BR-TR-TL, so six vertices per face and 36 for
    // the cube.
    for (int i : {0, 1, 2, 2, 3, 0}) AddVertex(*o, c[i], n, uv[i]);
  }
  FinishMesh(std::move(o));
}

void TVELPrimitiveCube::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVEEditorHandle group = PublishGroup(parent, editor);
  AddFloat(editor, group, "Width", Width);
  AddFloat(editor, group, "Height", Height);
  AddFloat(editor, group, "Depth", Depth);
  AddBool(editor, group, "Inner", Inner);
}

TVELPrimitiveCircle::TVELPrimitiveCircle(TVEEngineData* e, TVEPrimitiveCreated c)
    : TVELPrimitiveCreator(e, std::move(c)) {
  Name = GetName();
}

void TVELPrimitiveCircle::SetDefaults() {
  Slices = 32;
  Radius = 1;
  InnerRadius = 0;
  MaxAlpha = 360;
}

void TVELPrimitiveCircle::Build() {
  // Both limits are written back to the fields, so the clamped values persist; InnerRadius stays
  // just under Radius, so the ring always keeps some width.
  MaxAlpha = ClampFloat(MaxAlpha, 0, 360);
  InnerRadius = ClampFloat(InnerRadius, 0, Radius - 0.0001f);
  auto o = NewObject<TVELObject>();
  const TGLVectorf3 n{0, 0, 1};
  const double R = Radius, r = InnerRadius, c = 1 - r / R;
  const auto innerUV = [c](double deg) {
    const double a = deg * kPi / 180.0;
    return TGLVectorf2{static_cast<float>(0.5 + 0.5 * c * std::cos(a)), static_cast<float>(0.5 + 0.5 * std::sin(a) * c)};
  };
  for (int k = 0; k < Slices; ++k) {
    // Angles are spread evenly from 0 to MaxAlpha. Slices 32 with MaxAlpha 360 steps 11.25° per
    // slice, and a MaxAlpha under 360 leaves an open sector. Slices of 0 or less adds no vertices,
    // but the empty mesh is still finished.
    const double t0 = static_cast<double>(k) / Slices * MaxAlpha, t1 = static_cast<double>(k + 1) / Slices * MaxAlpha;
    // A zero inner radius gives a full disc, built as a fan of triangles around the centre, which
    // takes the texture centre as its UV.
    if (r == 0) {
      AddVertex(*o, {0, 0, 0}, n, {0.5f, 0.5f});
      AddVertex(*o, Polar(R, t0), n, RimUV(t0));
      AddVertex(*o, Polar(R, t1), n, RimUV(t1));
      continue;
    }
    // Otherwise each slice is a quad between the inner and outer edges, split into two triangles;
    // the inner-edge UVs come from innerUV.
    AddVertex(*o, Polar(r, t0), n, innerUV(t0));
    AddVertex(*o, Polar(R, t0), n, RimUV(t0));
    AddVertex(*o, Polar(R, t1), n, RimUV(t1));
    AddVertex(*o, Polar(R, t1), n, RimUV(t1));
    AddVertex(*o, Polar(r, t1), n, innerUV(t1));
    AddVertex(*o, Polar(r, t0), n, innerUV(t0));
  }
  FinishMesh(std::move(o));
}

void TVELPrimitiveCircle::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVEEditorHandle group = PublishGroup(parent, editor);
  AddInt(editor, group, "Slices", Slices);
  AddFloat(editor, group, "Radius", Radius);
  AddFloat(editor, group, "Inner Radius", InnerRadius);
  AddFloat(editor, group, "MaxAlpha", MaxAlpha);
}

TVELPrimitiveCylinder::TVELPrimitiveCylinder(TVEEngineData* e, TVEPrimitiveCreated c)
    : TVELPrimitiveCreator(e, std::move(c)) {
  Name = GetName();
}

void TVELPrimitiveCylinder::SetDefaults() {
  Slices = 32;
  MaxAlpha = 360;
  Height = TopRadius = BottomRadius = 1;
  IncludeTop = IncludeBottom = SingleMesh = true;
}

void TVELPrimitiveCylinder::Build() {
  // Negative radii count as 0. With both at 0, Build returns before anything is finished, so
  // OnCreated is never called.
  const float rt = TopRadius > 0 ? TopRadius : 0, rb = BottomRadius > 0 ? BottomRadius : 0;
  if (rt == 0 && rb == 0) return;
  // The angle is clamped into a local without changing MaxAlpha, unlike Circle; Slices is used as
  // given, so 0 or less yields no caps and no sides.
  const float A = ClampFloat(MaxAlpha, 0, 360), h = Height;
  const int n = Slices;
  const auto angle = [&](int k) { return static_cast<double>(k) / n * A; };
  // Unlike Polar, rings lie in the XZ plane with height on Y, so the cylinder stands along the Y
  // axis.
  const auto ring = [](double radius, double deg, float y) {
    const double a = deg * kPi / 180.0;
    return TGLVectorf3{static_cast<float>(radius * std::cos(a)), y, static_cast<float>(radius * std::sin(a))};
  };
  // Caps are fans around the axis with normals pointing down; the top cap is built the same way
  // and flipped afterwards.
  const auto fan = [&](TVELObject& into, float radius, float y) {
    for (int k = 0; k < n; ++k) {
      AddVertex(into, {0, y, 0}, {0, -1, 0}, {0.5f, 0.5f});
      AddVertex(into, ring(radius, angle(k), y), {0, -1, 0}, RimUV(angle(k)));
      AddVertex(into, ring(radius, angle(k + 1), y), {0, -1, 0}, RimUV(angle(k + 1)));
    }
  };
  auto main = NewObject<TVELObject>();
  // With SingleMesh the caps go into the main object. Otherwise each cap is a named child made
  // through NewObject, so its vertices are also rotated by TransformVertex, and Finish later
  // clears the child's hook too.
  const auto capInto = [&](const char* name) -> TVELObject& {
    if (SingleMesh) return *main;
    TVELObject* child = NewObject<TVELObject>().release();
    child->SetName(name);
    child->SetParent(main.get());
    return *child;
  };
  if (IncludeTop && rt > 0) {
    TVELObject& top = capInto("Top");
    fan(top, rt, h / 2);
    top.InvertVerticeOrder();  // made facing down, turned to face up
  }
  if (IncludeBottom && rb > 0) fan(capInto("Bottom"), rb, -h / 2);
  for (int k = 0; k < n; ++k) {
    const double a0 = angle(k), a1 = angle(k + 1);
    // The side normal leans with the slope. For rt == rb its Y part is 0, so it is horizontal; for
    // a cone with rt 0, rb 1 and h 1 it is (cos a, 1, sin a) normalised, 45° above horizontal.
    const auto normal = [&](double deg) {
      const double a = deg * kPi / 180.0;
      return Vec3Normalize(TGLVectorf3{static_cast<float>(h * std::cos(a)), rb - rt, static_cast<float>(h * std::sin(a))});
    };
    // U runs from 0 to 1 around the side even when MaxAlpha is under 360; V is 1 on the top edge
    // and 0 on the bottom edge.
    const float u0 = static_cast<float>(k) / n, u1 = static_cast<float>(k + 1) / n;
    AddVertex(*main, ring(rt, a1, h / 2), normal(a1), {u1, 1});
    AddVertex(*main, ring(rb, a1, -h / 2), normal(a1), {u1, 0});
    AddVertex(*main, ring(rb, a0, -h / 2), normal(a0), {u0, 0});
    AddVertex(*main, ring(rb, a0, -h / 2), normal(a0), {u0, 0});
    AddVertex(*main, ring(rt, a0, h / 2), normal(a0), {u0, 1});
    AddVertex(*main, ring(rt, a1, h / 2), normal(a1), {u1, 1});
  }
  FinishMesh(std::move(main));
}

void TVELPrimitiveCylinder::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVEEditorHandle group = PublishGroup(parent, editor);
  AddInt(editor, group, "Slices", Slices);
  AddFloat(editor, group, "MaxAlpha", MaxAlpha);
  AddFloat(editor, group, "Height", Height);
  AddFloat(editor, group, "Top Radius", TopRadius);
  AddBool(editor, group, "Include Top", IncludeTop);
  AddFloat(editor, group, "Bottom Radius", BottomRadius);
  AddBool(editor, group, "Include Bottom", IncludeBottom);
  AddBool(editor, group, "Single Mesh", SingleMesh);
}

TVELPrimitiveSphere::TVELPrimitiveSphere(TVEEngineData* e, TVEPrimitiveCreated c)
    : TVELPrimitiveCreator(e, std::move(c)) {
  Name = GetName();
}

void TVELPrimitiveSphere::SetDefaults() {
  Radius = 1;
  Slices = 16;
  MaxHAlpha = 360;
  MinVAlpha = 0;
  MaxVAlpha = 180;
}

void TVELPrimitiveSphere::Build() {
  // Limits are written back: at least 4 slices, both sweep angles above 0, and a start angle
  // within 0–180.
  if (Slices < 4) Slices = 4;
  MaxVAlpha = ClampFloat(MaxVAlpha, 0.001f, 180);
  MaxHAlpha = ClampFloat(MaxHAlpha, 0.001f, 360);
  MinVAlpha = ClampFloat(MinVAlpha, 0, 180);
  auto o = NewObject<TVELObject>();
  const int S = Slices;
  // Rows are latitudes measured from the equator. MinVAlpha 0 starts at the north pole (90°), and
  // each of the S rows steps down by MaxVAlpha/S, so the defaults reach -90° in steps of 11.25°.
  const double top = 90.0 - MinVAlpha;
  // phi is latitude and theta longitude: phi 90 gives (0,1,0), and phi 0 with theta 0 gives
  // (0,0,1). The unit direction is also used as the normal.
  const auto direction = [](double phi, double theta) {
    const double p = phi * kPi / 180.0, t = theta * kPi / 180.0;
    return TGLVectorf3{static_cast<float>(std::cos(p) * std::sin(t)), static_cast<float>(std::sin(p)),
                       static_cast<float>(std::cos(p) * std::cos(t))};
  };
  const auto add = [&](double phi, double theta, const TGLVectorf2& uv) {
    const TGLVectorf3 d = direction(phi, theta);
    AddVertex(*o, Vec3Scale(d, Radius), d, uv);
  };
  for (int i = 0; i < S; ++i) {
    const double a = top - static_cast<double>(i) * MaxVAlpha / S, b = top - static_cast<double>(i + 1) * MaxVAlpha / S;
    const float va = static_cast<float>(i) / static_cast<float>(S - 1), vb = static_cast<float>(i + 1) / static_cast<float>(S - 1);
    // With MinVAlpha 0 and MaxVAlpha 180, the last row's lower edge is the south pole, where
    // (b,t0) and (b,t1) coincide, so the second triangle would have no area and is left out.
    const bool bottomPole = i == S - 1 && MaxVAlpha == 180;
    for (int k = 0; k < S; ++k) {
      // Longitude runs from 0 to MaxHAlpha across S columns, with U running from 0 to 1.
      const double t0 = static_cast<double>(k) * MaxHAlpha / S, t1 = static_cast<double>(k + 1) * MaxHAlpha / S;
      const float u0 = static_cast<float>(k) / S, u1 = static_cast<float>(k + 1) / S;
      add(a, t0, {u0, va});
      add(b, t0, {u0, vb});
      add(a, t1, {u1, va});
      if (bottomPole) continue;
      add(a, t1, {u1, va});
      add(b, t0, {u0, vb});
      add(b, t1, {u1, vb});
    }
  }
  FinishMesh(std::move(o));
}

void TVELPrimitiveSphere::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVEEditorHandle group = PublishGroup(parent, editor);
  AddFloat(editor, group, "Radius", Radius);
  AddInt(editor, group, "Slices", Slices);
  AddFloat(editor, group, "Max horizontal alpha", MaxHAlpha);
  AddFloat(editor, group, "Min vertical alpha", MinVAlpha);
  AddFloat(editor, group, "Max vertical alpha", MaxVAlpha);
}

TVELPrimitiveTorus::TVELPrimitiveTorus(TVEEngineData* e, TVEPrimitiveCreated c)
    : TVELPrimitiveCreator(e, std::move(c)) {
  Name = GetName();
}

void TVELPrimitiveTorus::SetDefaults() {
  OuterRadius = 1;
  InnerRadius = 0.5f;
  Slices = VSlices = 16;
  MaxHAlpha = MaxVAlpha = 360;
}

void TVELPrimitiveTorus::Build() {
  // Sweeps are kept above 0 and at most 360, slice counts at least 4, and InnerRadius between 0
  // and OuterRadius; all of these are written back.
  MaxHAlpha = ClampFloat(MaxHAlpha, 0.0001f, 360);
  MaxVAlpha = ClampFloat(MaxVAlpha, 0.0001f, 360);
  if (Slices < 4) Slices = 4;
  if (VSlices < 4) VSlices = 4;
  InnerRadius = ClampFloat(InnerRadius, 0, OuterRadius);
  if (OuterRadius < InnerRadius) OuterRadius = InnerRadius;
  auto o = NewObject<TVELObject>();
  const int S = Slices, V = VSlices;
  // OuterRadius places the centre of the tube, and OuterRadius minus InnerRadius is the tube's
  // radius: with the defaults 1 and 0.5, the surface spans 0.5 to 1.5 from the Y axis.
  const double R = OuterRadius, tube = OuterRadius - InnerRadius;
  struct GridPoint {
    TGLVectorf3 p, n;
    TGLVectorf2 uv;
  };
  // g(h, i) is grid point h around the Y axis and point i around the tube. The tube circle is
  // built in XY and then turned by angle b about Y.
  const auto g = [&](int h, int i) {
    const double a = i * MaxVAlpha / V * kPi / 180.0, b = h * MaxHAlpha / S * kPi / 180.0;
    const double nx = std::cos(a), ny = std::sin(a);
    const double px = R + tube * nx, py = tube * ny;
    const auto turn = [b](double x, double y) {
      return TGLVectorf3{static_cast<float>(x * std::cos(b)), static_cast<float>(y),
                         static_cast<float>(-x * std::sin(b))};
    };
    // The texture repeats 3 times around the ring and 1.5 times around the tube: h = S gives u =
    // 3, and i = V gives v = 1.5.
    return GridPoint{turn(px, py), turn(nx, ny),
                     {static_cast<float>(3.0 * h / S), static_cast<float>(1.5 * i / V)}};
  };
  const auto add = [&](const GridPoint& q) { AddVertex(*o, q.p, q.n, q.uv); };
  // Each cell uses indices up to h+1 and i+1, so the last column and row land exactly on MaxHAlpha
  // and MaxVAlpha; points are recomputed for each corner rather than shared.
  for (int h = 0; h < S; ++h)
    for (int i = 0; i < V; ++i) {
      add(g(h, i));
      add(g(h + 1, i));
      add(g(h, i + 1));
      add(g(h, i + 1));
      add(g(h + 1, i));
      add(g(h + 1, i + 1));
    }
  FinishMesh(std::move(o));
}

void TVELPrimitiveTorus::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVEEditorHandle group = PublishGroup(parent, editor);
  AddFloat(editor, group, "Outer Radius", OuterRadius);
  AddFloat(editor, group, "Innter Radius", InnerRadius);
  AddInt(editor, group, "Slices", Slices);
  AddInt(editor, group, "Vertical slices", VSlices);
  AddFloat(editor, group, "Max horz. Alpha", MaxHAlpha);
  AddFloat(editor, group, "Max vert. Alpha", MaxVAlpha);
}

// ---- creators of other kinds

namespace {

// Supplies the three identity overrides of a kind; through Prepare, ImageIndex ends up in each
// object's StoredValue, and the name becomes the object's first Name.
#define VE_CREATOR_IDENTITY(NAME, CATEGORY, IMAGE)                              \
  std::string GetName() const override { return NAME; }                         \
  std::int32_t ImageIndex() const override { return IMAGE; }                    \
  std::string GetCategory() const override { return CATEGORY; }

// One object of a kind, finished as it comes.
#define VE_SIMPLE_CREATOR(CLASS, KIND, NAME, CATEGORY, IMAGE)                     \
  class CLASS : public TVELPrimitiveCreator {                                     \
   public:                                                                        \
    CLASS(TVEEngineData* e, TVEPrimitiveCreated c) : TVELPrimitiveCreator(e, std::move(c)) { Name = GetName(); } \
    VE_CREATOR_IDENTITY(NAME, CATEGORY, IMAGE)                                    \
    void Build() override { Finish(NewObject<KIND>()); }                          \
  };

// Several kinds share an image index; these creators set no material and run no Apply, since they
// use Finish rather than FinishMesh.
VE_SIMPLE_CREATOR(TVELPrimitiveObject, TVELObject, "Object", "Base", 9)
VE_SIMPLE_CREATOR(TVELPrimitiveNullObject, TVELNullObject, "NullObject", "Base", 9)
VE_SIMPLE_CREATOR(TVELPrimitivePointLight, TVELPointLight, "PointLight", "Light", 7)
VE_SIMPLE_CREATOR(TVELPrimitiveLightLayer, TVELIndirectLightLayer, "LightLayer", "Light", 7)
VE_SIMPLE_CREATOR(TVELPrimitiveObjectAnimation, TVELObjectAnimation, "Object Animation", "Animations", 20)
VE_SIMPLE_CREATOR(TVELPrimitiveObjectAnimationSequence, TVELObjectAnimationSequence, "Animation Sequence",
                  "Animations", 20)
VE_SIMPLE_CREATOR(TVELPrimitiveNavMesh, TVELNavMesh, "NavMesh", "Base", 9)
VE_SIMPLE_CREATOR(TVELPrimitiveSector, TVEMapSector, "Sector", "Base", 10)
VE_SIMPLE_CREATOR(TVELPrimitivePortal, TVEMapPortal, "Portal", "Base", 15)
VE_SIMPLE_CREATOR(TVELPrimitiveCamera, TVELCamera, "Camera", "Base", 6)
VE_SIMPLE_CREATOR(TVELPrimitivePhysicBox, TVELPhysicBox, "PhysicBox", "Physics", 2)
VE_SIMPLE_CREATOR(TVELPrimitivePhysicCylinder, TVELPhysicCylinder, "PhysicCylinder", "Physics", 4)
VE_SIMPLE_CREATOR(TVELPrimitivePhysicSphere, TVELPhysicSphere, "PhysicSphere", "Physics", 13)
VE_SIMPLE_CREATOR(TVELPrimitivePhysicConvexHull, TVELPhysicConvexHull, "PhysicConvexHull", "Physics", 9)
VE_SIMPLE_CREATOR(TVELPrimitivePhysicStaticObject, TVELPhysicStaticObject, "PhysicStaticObject", "Physics", 10)
VE_SIMPLE_CREATOR(TVELPrimitivePhysicBallJoint, TVELPhysicBallJoint, "PhysicBallJoint", "Physics", 13)
VE_SIMPLE_CREATOR(TVELPrimitivePhysicHingeJoint, TVELPhysicHingeJoint, "PhysicHingeJoint", "Physics", 4)
VE_SIMPLE_CREATOR(TVELPrimitivePhysicUniversalJoint, TVELPhysicUniversalJoint, "PhysicUniversalJoint", "Physics", 9)

class TVELPrimitiveCSGBoolean : public TVELPrimitiveCreator {
 public:
  TVELPrimitiveCSGBoolean(TVEEngineData* e, TVEPrimitiveCreated c) : TVELPrimitiveCreator(e, std::move(c)) {
    Name = GetName();
  }
  VE_CREATOR_IDENTITY("CSG Boolean", "Base", 15)
  void Build() override {
    // The Result child is made and parented before Finish, so one pass clears the vertex hooks of
    // both, and OnCreated receives them as one tree.
    auto csg = NewObject<TVELevelCSGBoolean>();
    auto result = NewObject<TVELObject>();
    result->SetName("Result");
    // Set after Prepare, replacing the ImageIndex that Prepare stored on this child.
    result->StoredValue = 9;
    result.release()->SetParent(csg.get());
    Finish(std::move(csg));
  }
};

class TVELPrimitiveSpotLight : public TVELPrimitiveCreator {
 public:
  TVELPrimitiveSpotLight(TVEEngineData* e, TVEPrimitiveCreated c) : TVELPrimitiveCreator(e, std::move(c)) {
    Name = GetName();
  }
  VE_CREATOR_IDENTITY("SpotLight", "Light", 7)
  void Build() override {
    auto spot = NewObject<TVELSpotLight>();
    // Shader, spot texture and FOV are set only when the object has a spot light.
    if (TVEDynamicSpotLight* light = spot->SpotLight()) {
      TVEEngineData& engine = *EngineData();
      light->SetShader(engine.Shader().Items("shaders2/lighting/light_spot_shadow_texture.shader"));
      light->SpotTexture = engine.Material().GetItemN("textures/flashlight/normal_spot.mat");
      light->TextureFOV = 90;
    }
    // The scale is set before UpdateLight, so the refreshed light uses it; Finish is used, so no
    // default material is set and Apply is not run.
    spot->Vertice.Transform.Scale = {2, 1, 8};
    spot->UpdateLight();
    Finish(std::move(spot));
  }
};

// Spline objects go through FinishMesh, so like the mesh kinds they get the default material and
// an Apply.
class TVELPrimitiveSplineObject : public TVELPrimitiveCreator {
 public:
  TVELPrimitiveSplineObject(TVEEngineData* e, TVEPrimitiveCreated c) : TVELPrimitiveCreator(e, std::move(c)) {
    Name = GetName();
  }
  VE_CREATOR_IDENTITY("Spline", "Nurbs", 15)
  void Build() override { FinishMesh(NewObject<TVELSplineObject>()); }
};

class TVELPrimitiveSphereZone : public TVELPrimitiveCreator {
 public:
  TVELPrimitiveSphereZone(TVEEngineData* e, TVEPrimitiveCreated c) : TVELPrimitiveCreator(e, std::move(c)) {
    Name = GetName();
  }
  VE_CREATOR_IDENTITY("SphereZone", "Zone", 13)
  void SetDefaults() override { Radius = 1; }
  void Build() override {
    auto zone = NewObject<TVELSphereZone>();
    // Only Radius is passed to the zone; the creator keeps its own copy for the editor.
    zone->Radius = Radius;
    Finish(std::move(zone));
  }
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override {
    AddFloat(editor, PublishGroup(parent, editor, "Sphere Zone"), "Radius", Radius);
  }
  float Radius = 1;
};

class TVELPrimitiveCubeZone : public TVELPrimitiveCreator {
 public:
  TVELPrimitiveCubeZone(TVEEngineData* e, TVEPrimitiveCreated c) : TVELPrimitiveCreator(e, std::move(c)) {
    Name = GetName();
  }
  VE_CREATOR_IDENTITY("CubeZone", "Zone", 2)
  void SetDefaults() override {
    Size = {1, 1, 1};
    Rotation = {};
  }
  void Build() override {
    auto zone = NewObject<TVELCubeZone>();
    // The zone receives half of Size: the default 1,1,1 becomes 0.5 on each axis. Rotation is
    // copied as is.
    zone->Size = Vec3Scale(Size, 0.5f);
    zone->Rotation = Rotation;
    Finish(std::move(zone));
  }
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override {
    TVEEditorHandle group = PublishGroup(parent, editor, "Cube Zone"), entry = nullptr;
    editor.AddVec3Property(group, "Size", entry, {}, 0, &Size);
    editor.AddVec3Property(group, "Rotation", entry, {}, 0, &Rotation);
  }
  // This Rotation is the class's own vector and hides the Rotation that TransformVertex reads.
  TGLVectorf3 Size{1, 1, 1}, Rotation{};
};

class TVELPrimitiveParticle : public TVELPrimitiveCreator {
 public:
  TVELPrimitiveParticle(TVEEngineData* e, TVEPrimitiveCreated c) : TVELPrimitiveCreator(e, std::move(c)) {
    Name = GetName();
  }
  VE_CREATOR_IDENTITY("Particle", "Effects", 6)
  // The particle kind lives with the effects; found by its class name.
  void Build() override { Finish(NewObject("TVELParticle")); }
};

class TVELPrimitiveSound : public TVELPrimitiveCreator {
 public:
  TVELPrimitiveSound(TVEEngineData* e, TVEPrimitiveCreated c) : TVELPrimitiveCreator(e, std::move(c)) {
    Name = GetName();
  }
  VE_CREATOR_IDENTITY("Sound", "Base", 12)
  void Build() override {
    auto sound = NewObject<TVELSound>();
    // Without engine data the sound keeps its initial enabled state; otherwise it follows the
    // sound context's Enabled.
    if (EngineData()) sound->SetEnabled(EngineData()->SoundResource().SoundContext().Enabled());
    Finish(std::move(sound));
  }
};

// Selects which of the two post-effect object kinds Build makes.
enum class TVELPrimitivePostEffectType : std::uint8_t { peGlow, peLensflare };

class TVELPrimitivePostEffect : public TVELPrimitiveCreator {
 public:
  TVELPrimitivePostEffect(TVEEngineData* e, TVEPrimitiveCreated c) : TVELPrimitiveCreator(e, std::move(c)) {
    Name = GetName();
  }
  VE_CREATOR_IDENTITY("PostEffect", "Effects", 6)
  void SetDefaults() override { EffectType = TVELPrimitivePostEffectType::peGlow; }
  void Build() override {
    // Both kinds are looked up by class name, so an unregistered kind ends in EReadError from
    // NewObject; a value outside the enum falls past the switch to EVEException.
    switch (EffectType) {
      case TVELPrimitivePostEffectType::peGlow: Finish(NewObject("TVELPostEffectLightGlow")); return;
      case TVELPrimitivePostEffectType::peLensflare: Finish(NewObject("TVELPostEffectLensflare")); return;
    }
    throw EVEException("Unknown type selected");
  }
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override {
    TVEEditorHandle group = PublishGroup(parent, editor, "Post Effect"), entry = nullptr;
    editor.AddProperty(group, "Effect Type", entry, {}, 0, &EffectType, T::PostEffectType);
  }
  TVELPrimitivePostEffectType EffectType = TVELPrimitivePostEffectType::peGlow;
};

#undef VE_SIMPLE_CREATOR
#undef VE_CREATOR_IDENTITY

}  // namespace

// ---- list

TVELPrimitiveCreatorList& TVELPrimitiveCreatorList::Instance() {
  // Function-local static: made on the first call and shared by every caller after that.
  static TVELPrimitiveCreatorList list;
  return list;
}

void TVELPrimitiveCreatorList::Add(const char* className, TVEPrimitiveCreatorFactory factory) {
  // Appends without checking for duplicates, so a class's index is its position in registration
  // order.
  FClasses.push_back({className, factory});
}

const TVEPrimitiveCreatorClass* TVELPrimitiveCreatorList::GetClass(int index) const {
  // Any out-of-range index, negative ones included, returns null rather than throwing.
  return index >= 0 && index < ClassCount() ? &FClasses[static_cast<std::size_t>(index)] : nullptr;
}

TVELPrimitiveCreator* TVELPrimitiveCreatorList::GetItem(int index) const {
  return index >= 0 && index < ItemCount() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
}

void TVELPrimitiveCreatorList::Clear() {
  // Clearing the classes also re-arms RegisterPrimitiveCreators, whose guard looks only at
  // ClassCount.
  FItems.clear();
  FClasses.clear();
}

void RegisterPrimitiveCreators() {
  TVELPrimitiveCreatorList& list = TVELPrimitiveCreatorList::Instance();
  // Any registered class makes later calls return at once, so registration happens once per
  // cleared list.
  if (list.ClassCount() > 0) return;
// #CLASS turns each class name into the string it is registered under.
#define VE_REGISTER(CLASS) RegisterPrimitiveCreator<CLASS>(#CLASS)
  // The order of these calls fixes each kind's index as returned by GetClass.
  VE_REGISTER(TVELPrimitiveObject);
  VE_REGISTER(TVELPrimitiveNullObject);
  VE_REGISTER(TVELPrimitiveTriangle);
  VE_REGISTER(TVELPrimitiveCSGBoolean);
  VE_REGISTER(TVELPrimitivePlane);
  VE_REGISTER(TVELPrimitiveCube);
  VE_REGISTER(TVELPrimitiveCircle);
  VE_REGISTER(TVELPrimitiveCylinder);
  VE_REGISTER(TVELPrimitiveSphere);
  VE_REGISTER(TVELPrimitiveTorus);
  VE_REGISTER(TVELPrimitiveSpotLight);
  VE_REGISTER(TVELPrimitivePointLight);
  VE_REGISTER(TVELPrimitiveLightLayer);
  VE_REGISTER(TVELPrimitiveSplineObject);
  VE_REGISTER(TVELPrimitiveObjectAnimation);
  VE_REGISTER(TVELPrimitiveObjectAnimationSequence);
  VE_REGISTER(TVELPrimitiveNavMesh);
  VE_REGISTER(TVELPrimitiveSector);
  VE_REGISTER(TVELPrimitivePortal);
  VE_REGISTER(TVELPrimitiveSphereZone);
  VE_REGISTER(TVELPrimitiveCubeZone);
  VE_REGISTER(TVELPrimitiveParticle);
  VE_REGISTER(TVELPrimitiveCamera);
  VE_REGISTER(TVELPrimitiveSound);
  VE_REGISTER(TVELPrimitivePostEffect);
  VE_REGISTER(TVELPrimitivePhysicBox);
  VE_REGISTER(TVELPrimitivePhysicCylinder);
  VE_REGISTER(TVELPrimitivePhysicSphere);
  VE_REGISTER(TVELPrimitivePhysicConvexHull);
  VE_REGISTER(TVELPrimitivePhysicStaticObject);
  VE_REGISTER(TVELPrimitivePhysicBallJoint);
  VE_REGISTER(TVELPrimitivePhysicHingeJoint);
  VE_REGISTER(TVELPrimitivePhysicUniversalJoint);
#undef VE_REGISTER
}

}  // namespace vesk
