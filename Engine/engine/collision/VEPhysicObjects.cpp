/*
 * Implements the level objects that stand for physics bodies and joints. Each body object
 * registers in its level's physics list and owns one body from the engine data's physics world.
 * The body's callback copies the body matrix back into the object's run-time matrix. Box, cylinder
 * and sphere objects build their shape from the transform scale when constructed or applied. Hull
 * and static objects build theirs from child geometry only when the editor action asks for it. A
 * joint takes its child body from its own children and its parent body from the siblings that
 * follow it.
 */
#include "Engine/engine/collision/VEPhysicObjects.h"

#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/engine/scene/VELObjects.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/services/VENewtonWorld.h"

namespace vesk {

namespace {
using H = TVEStreamHelper;
using T = TVEEditorValueType;

// What the skip object hides, except Transform: bodies and joints are placed
// by their transform. Their descriptions start at the level object's for that.
void HideGeometryCategories(TVEPropertyEditor& editor) {
  for (const char* category : {"Rendering", "Collision", "Texture", "Scripting"}) editor.RemoveCategory(category);
}

// Each object and its geometry children, depth first.
template <class Fn>
void ForGeometry(TVELObject& object, Fn fn) {
  fn(object);
  // Pre-order: the object is visited before its children. Items beyond Count are never visited,
  // even if GetGeometryChildCount reports more.
  for (int i = 0; i < object.GetGeometryChildCount() && i < object.Count(); ++i) ForGeometry(*object.Items(i), fn);
}
}  // namespace

// ---- body base

TVELPhysicBodyBase::TVELPhysicBodyBase(TVEEngineData* engineData) : TVELSkipObject(engineData) {
  // Without engine data or a level, FPhysicsNode stays nil, and the destructor then skips the list
  // removal.
  if (engineData && engineData->Level) {
    FPhysicsLevel = engineData->Level;
    FPhysicsNode = FPhysicsLevel->PhysicObjects.Add(this);
  }
}

TVELPhysicBodyBase::~TVELPhysicBodyBase() {
  // The list entry is removed before the body is freed.
  if (FPhysicsNode && FPhysicsLevel) FPhysicsLevel->PhysicObjects.RemoveEntity(FPhysicsNode);
  // Frees the body and its shape by the rules of SetBody.
  SetBody(nullptr);
}

TVENewtonWorld* TVELPhysicBodyBase::World() const {
  TVEEngineData* engine = EngineData();
  // IsAlive guards against engine data that was destroyed before this object.
  return TVEComponentLibrary::IsAlive(engine) ? engine->Physics() : nullptr;
}

void TVELPhysicBodyBase::SetBody(std::unique_ptr<TVENewtonBody> body) {
  // Covers SetBody(nullptr) when no body is held; there is nothing to free or install.
  if (body.get() == FBody.get()) return;
  if (FBody) {
    // The shape was made for this body alone; a world already gone freed it.
    TVENewtonCollision* shape = FBody->Collision();
    // The shape and the world are both read before reset, because the body cannot be asked once it
    // is freed.
    const bool worldAlive = FBody->World() != nullptr;
    FBody.reset();
    if (worldAlive) delete shape;
  }
  FBody = std::move(body);
  if (FBody) FBody->OnCallback = [this](TVENewtonBody&) { UpdateFromBody(); };
}

void TVELPhysicBodyBase::UpdateFromBody() {
  if (!FBody) return;
  // The run-time matrix is rebuilt from scratch on each callback. The body's matrix is combined
  // with the inverse of the object's transform, then reset and multiply install it and Changed is
  // raised.
  const TGLMatrixf4 m = TMatrix4::Mul(TVETransform::ToInverseMatrix(Vertice.Transform, false), FBody->CurrentMatrix);
  MatReset();
  MatMultiply(m);
  Changed();
}

void TVELPhysicBodyBase::Reset() {
  TVELSkipObject::Reset();
  // Static objects clear ResetFlag, so their body matrix is left untouched here.
  if (!ResetFlag || !FBody) return;
  // The order matters: the matrix is cleared, SetPosition writes Translate into it, and only then
  // is the rotation multiplied in. Scale is not applied, because the shapes are already sized from
  // Scale.
  FBody->CurrentMatrix = TMatrix4::Identity();
  FBody->SetPosition(Vertice.Transform.Translate);
  FBody->CurrentMatrix = TMatrix4::Mul(TVETransform::ToRotationMatrix(Vertice.Transform), FBody->CurrentMatrix);
  // All four motion vectors are zeroed through member pointers, so the body is still after a
  // reset.
  for (auto set : {&TVENewtonBody::SetForce, &TVENewtonBody::SetTorque, &TVENewtonBody::SetOmega,
                   &TVENewtonBody::SetVelocity})
    (FBody.get()->*set)({0, 0, 0});
}

void TVELPhysicBodyBase::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  // Calls TVELObject's version directly, passing over TVELSkipObject's, and then hides the
  // geometry categories.
  TVELObject::PublishProperties(parent, editor);
  TVEEditorHandle physics = nullptr, entry = nullptr;
  editor.AddCategory(parent, "Physics", physics, 0);
  editor.AddAction(physics, "Reset Position", entry, [this] { Reset(); });
  HideGeometryCategories(editor);
}

void TVELPhysicBodyBase::RenderSelection() {
  // The shell gives no collision geometry to outline.
  TVERenderState& state = VERenderState();
  // Only sets a 1-pixel line and a light blue colour; nothing is drawn here.
  state.SetLineWidth(1);
  state.SetColor4f(0.2f, 0.7f, 1, 1);
}

bool TVELPhysicBodyBase::IntersectLocal(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) {
  // Picking uses only Translate, so a large shape is hit near its origin and not over its extent.
  return LineNearPoint(start, end, Vertice.Transform.Translate, hit);
}

// ---- dynamic objects

void TVELPhysicObject::Init() {
  // Called from the box, cylinder and sphere constructors, where BuildBody already resolves to the
  // derived version.
  BuildBody();
  // The field starts from the new body's own setting, so the editor shows what the body uses.
  if (Body()) ExactCalculation = Body()->ExactCalculation;
}

void TVELPhysicObject::SetMass(float mass) {
  Mass = mass;
  // MassChanged goes through PublishMass, which pushes the value to the body when there is one.
  MassChanged();
}

void TVELPhysicObject::SetInteria(const TGLVectorf3& interia) {
  Interia = interia;
  MassChanged();
}

void TVELPhysicObject::SetExactCalculation(bool value) {
  ExactCalculation = value;
  ApplyExactCalculation();
}

void TVELPhysicObject::ApplyExactCalculation() {
  if (Body()) Body()->SetExactCalculation(ExactCalculation);
}

std::unique_ptr<TVELPhysicObject> TVELPhysicObject::CreateFitted(TVELObject& source) const {
  (void)source;
  return nullptr;
}

void TVELPhysicObject::MakeBody(TVENewtonCollision* shape) {
  TVENewtonWorld* world = World();
  // Callers check World first and pass a shape made in that world.
  auto body = std::make_unique<TVENewtonBody>(world, shape);
  body->SetPosition(Vertice.Transform.Translate);
  body->LevelObject = this;
  SetBody(std::move(body));
  // PublishMass must follow SetBody, because it reads Body().
  PublishMass();
}

void TVELPhysicObject::FitTo(TVELObject& source, TGLVectorf3& centre, TGLVectorf3& size) {
  TGLVectorf3 min{}, max{};
  source.CalculateBoundingBox(min, max, true, true);
  // Example: min (0,0,0) and max (2,4,6) give centre (1,2,3) and size (2,4,6).
  centre = Vec3Scale(Vec3Add(min, max), 0.5f);
  size = Vec3Sub(max, min);
  SetMaterial(source.Vertice.Material(), false);
  // Mass is set directly, not through SetMass, so the body sees it only when BuildBody runs
  // MakeBody and PublishMass.
  Mass = 1.0f;
}

void TVELPhysicObject::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVELPhysicBodyBase::PublishProperties(parent, editor);
  TVEEditorHandle physics = nullptr, entry = nullptr;
  editor.AddCategory(parent, "Physics", physics, 0);
  // The editor writes Mass through the pointer; the callback then pushes it to the body.
  editor.AddProperty(physics, "Mass", entry, [this] { MassChanged(); }, 0, &Mass, T::Float);
  editor.AddVec3Property(physics, "Interia", entry, [this] { MassChanged(); }, 0, &Interia);
  editor.AddProperty(physics, "Exact calculation", entry, [this] { ApplyExactCalculation(); }, 0, &ExactCalculation,
                     T::Boolean);
}

void TVELPhysicObject::Apply(bool keepVertices, bool updateVertices) {
  TVELPhysicBodyBase::Apply(keepVertices, updateVertices);
  // Rebuilds the shape from the current scale, then Reset places the new body at the transform.
  BuildBody();
  Reset();
}

void TVELPhysicObject::Assign(const TVELObject& source) {
  TVELPhysicBodyBase::Assign(source);
  const auto* other = dynamic_cast<const TVELPhysicObject*>(&source);
  if (!other) return;
  Mass = other->Mass;
  Interia = other->Interia;
  BuildBody();
  // The copy's body starts at the source body's current matrix, not at its own transform.
  if (Body() && other->Body()) Body()->CurrentMatrix = other->Body()->CurrentMatrix;
}

void TVELPhysicObject::LoadFromStream(TVELoadContext& context) {
  TVELPhysicBodyBase::LoadFromStream(context);
  TStream& s = *context.Stream;
  // Only version 1 is accepted. Fields are read in SaveRecord's order: mass, inertia, then a flag
  // byte where any nonzero value means true.
  if (H::ReadVersion(s) != 1) H::RaiseVersionError();
  Mass = H::ReadSingle(s);
  Interia = H::ReadVec3(s);
  ExactCalculation = H::ReadByte(s) != 0;
}

void TVELPhysicObject::SaveRecord(TStream& s, bool vertexMode) const {
  TVELPhysicBodyBase::SaveRecord(s, vertexMode);
  H::WriteVersion(s, 1);
  H::WriteSingle(s, Mass);
  H::WriteVec3(s, Interia);
  H::WriteByte(s, ExactCalculation ? 1 : 0);
}

// ---- box, cylinder, sphere

void TVELPhysicBox::BuildBody() {
  // Without a world, no body is made and any previous body stays.
  if (TVENewtonWorld* world = World()) MakeBody(new TVENewtonCollisionBox(world, Vertice.Transform.Scale));
}

void TVELPhysicBox::PublishMass() {
  if (Body()) {
    Body()->SetMassMatrixBox(Mass, Vertice.Transform.Scale);
    // The inertia computed by the body from mass and scale overwrites Interia, including any value
    // typed in the editor.
    Interia = Body()->Interia;
  }
}

std::unique_ptr<TVELPhysicObject> TVELPhysicBox::CreateFitted(TVELObject& source) const {
  auto o = std::make_unique<TVELPhysicBox>(source.EngineData());
  TGLVectorf3 centre{}, size{};
  o->FitTo(source, centre, size);
  o->Vertice.Transform.Translate = centre;
  o->Vertice.Transform.Scale = size;
  // Rebuilt because the constructor's Init already made a body from the default scale; SetBody
  // frees that old body.
  o->BuildBody();
  return o;
}

void TVELPhysicCylinder::BuildBody() {
  const TGLVectorf3& s = Vertice.Transform.Scale;
  if (TVENewtonWorld* world = World()) MakeBody(new TVENewtonCollisionCylinder(world, s.y, s.x));
}

void TVELPhysicCylinder::PublishMass() {
  if (Body()) Body()->SetMassMatrixGeneric(Mass);
}

std::unique_ptr<TVELPhysicObject> TVELPhysicCylinder::CreateFitted(TVELObject& source) const {
  auto o = std::make_unique<TVELPhysicCylinder>(source.EngineData());
  TGLVectorf3 centre{}, size{};
  o->FitTo(source, centre, size);
  o->Vertice.Transform.Translate = centre;
  // Example: size (2,4,6) gives Scale (4,1,1) with a 90° turn about Z, so BuildBody passes 1 and 4
  // to the cylinder shape.
  o->Vertice.Transform.Scale = {size.y, size.x / 2, 1};
  o->Vertice.Transform.Rotate = {0, 0, 90};
  o->BuildBody();
  return o;
}

void TVELPhysicSphere::BuildBody() {
  if (TVENewtonWorld* world = World()) MakeBody(new TVENewtonCollisionSphere(world, Vertice.Transform.Scale));
}

void TVELPhysicSphere::PublishMass() {
  if (Body()) Body()->SetMassMatrixGeneric(Mass);
}

std::unique_ptr<TVELPhysicObject> TVELPhysicSphere::CreateFitted(TVELObject& source) const {
  auto o = std::make_unique<TVELPhysicSphere>(source.EngineData());
  TGLVectorf3 centre{}, size{};
  o->FitTo(source, centre, size);
  o->Vertice.Transform.Translate = centre;
  // Only the X extent is used: size (2,4,6) gives Scale (1,1,1).
  o->Vertice.Transform.Scale = Vec3FromScalar(size.x / 2);
  o->BuildBody();
  return o;
}

// ---- convex hull

void TVELPhysicConvexHull::PublishMass() {
  if (Body()) Body()->SetMassMatrixGeneric(Mass);
}

void TVELPhysicConvexHull::BuildHull() {
  TVENewtonWorld* world = World();
  if (!world) return;
  TVENewtonCollisionHull* shape = HullFactory()(world);
  // Points are added between BeginUpdate and EndUpdate.
  shape->BeginUpdate();
  // All children: as a skip object the hull exposes none of them as geometry,
  // which would leave it a hull of nothing.
  for (int i = 0; i < Count(); ++i)
    ForGeometry(*Items(i), [&](TVELObject& o) {
      // Returning skips only this object's own vertices; ForGeometry still visits its geometry
      // children.
      if (o.Vertice.Template) return;
      for (int v = 0; v < o.Vertice.FinalCount(); ++v)
        shape->AddPoint(Vertice.TransformVertex(*o.Vertice.GetFinalItem(v), false).Position);
    });
  shape->EndUpdate();
  // When no collision results, the old body is dropped and the shape is freed here, since no body
  // took ownership of it.
  if (shape->Collision()) {
    MakeBody(shape);
    // Places the new hull body at the object's transform and stops it.
    Reset();
    return;
  }
  SetBody(nullptr);
  delete shape;
}

TVELPhysicConvexHull::THullFactory& TVELPhysicConvexHull::HullFactory() {
  // Built once; a factory stored by tests stays in use for every later build until it is replaced.
  static THullFactory factory = [](TVENewtonWorld* world) { return new TVENewtonCollisionHull(world); };
  return factory;
}

void TVELPhysicConvexHull::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVELPhysicObject::PublishProperties(parent, editor);
  TVEEditorHandle physics = nullptr, entry = nullptr;
  editor.AddCategory(parent, "Physics", physics, 0);
  editor.AddAction(physics, "Build", entry, [this] { BuildHull(); });
}

// ---- static object

TVELPhysicStaticObject::TVELPhysicStaticObject(TVEEngineData* engineData) : TVELPhysicBodyBase(engineData) {
  // Keeps Reset from moving the static body.
  ResetFlag = false;
}

TVELPhysicStaticObject::TTreeFactory& TVELPhysicStaticObject::TreeFactory() {
  static TTreeFactory factory = [](TVENewtonWorld* world) { return new TVENewtonCollisionTree(world); };
  return factory;
}

void TVELPhysicStaticObject::BuildTree() {
  TVENewtonWorld* world = World();
  if (!world) return;
  TVENewtonCollisionTree* shape = TreeFactory()(world);
  shape->BeginUpdate();
  for (int i = 0; i < Count(); ++i)
    ForGeometry(*Items(i), [&](TVELObject& o) {
      // Only non-template objects whose collision set contains ctPhysics contribute triangles.
      if (o.Vertice.Template || !o.Vertice.Collisions.Contains(ctPhysics)) return;
      const TVEVertexList& v = o.Vertice;
      // Vertices are taken in consecutive triples, and 1 or 2 left over are ignored. Example: 7
      // vertices give 2 triangles and drop vertex 6. Positions are used as stored, with no
      // transform applied, unlike BuildHull.
      for (int k = 0; k + 2 < v.FinalCount(); k += 3)
        shape->AddTriangle(v.GetFinalItem(k)->Position, v.GetFinalItem(k + 1)->Position,
                           v.GetFinalItem(k + 2)->Position, 0);
    });
  shape->EndUpdate(true);
  if (shape->Collision()) {
    // Made without MakeBody, so no position is set and no mass is published.
    auto body = std::make_unique<TVENewtonBody>(world, shape);
    body->LevelObject = this;
    SetBody(std::move(body));
    return;
  }
  SetBody(nullptr);
  delete shape;
}

void TVELPhysicStaticObject::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVELPhysicBodyBase::PublishProperties(parent, editor);
  TVEEditorHandle physics = nullptr, entry = nullptr;
  editor.AddCategory(parent, "Physics", physics, 0);
  editor.AddAction(physics, "Calculate", entry, [this] { BuildTree(); });
}

// ---- joints

TVELPhysicJointBase::TVELPhysicJointBase(TVEEngineData* engineData) : TVELSkipObject(engineData) {}

TVELPhysicJointBase::~TVELPhysicJointBase() { FJoint.reset(); }

void TVELPhysicJointBase::SetStiffness(float value) {
  Stiffness = value;
  // Stored even with no joint; Apply pushes it to the next joint it builds.
  if (FJoint) FJoint->SetStiffness(value);
}

namespace {
// The first body among the objects, looking into a joint object that comes first.
TVENewtonBody* FirstBody(const TVELObject& parent, int from) {
  // Bodies whose Body() is nil are passed over. Joint objects are searched from their first child;
  // any other kind of object is not looked into.
  for (int i = from; i < parent.Count(); ++i) {
    TVELObject* o = parent.Items(i);
    if (auto* body = dynamic_cast<TVELPhysicBodyBase*>(o); body && body->Body()) return body->Body();
    if (dynamic_cast<TVELPhysicJointBase*>(o))
      if (TVENewtonBody* inner = FirstBody(*o, 0)) return inner;
  }
  return nullptr;
}
}  // namespace

bool TVELPhysicJointBase::FindBodies(TVENewtonBody*& parent, TVENewtonBody*& child) const {
  parent = child = nullptr;
  // A joint with no children has no child body.
  if (Count() == 0) return false;
  child = FirstBody(*this, 0);
  if (const TVELObject* up = Parent()) {
    // Finds this joint among its parent's items. The parent body is the first later sibling body
    // that has a Body(); sibling joints are not looked into, unlike in FirstBody.
    for (int i = 0; i < up->Count(); ++i)
      if (up->Items(i) == this) {
        // Only body objects count among the siblings.
        for (int k = i + 1; k < up->Count() && !parent; ++k)
          if (auto* body = dynamic_cast<TVELPhysicBodyBase*>(up->Items(k)); body && body->Body()) parent = body->Body();
        break;
      }
  }
  // True with only a child body found, so MakeJoint may receive a nil parent.
  return child != nullptr;
}

void TVELPhysicJointBase::BuildJoint() {
  // Freed first, so a failed build leaves no joint.
  FJoint.reset();
  TVEEngineData* engine = EngineData();
  if (!TVEComponentLibrary::IsAlive(engine)) return;
  TVENewtonBody *parent = nullptr, *child = nullptr;
  if (!FindBodies(parent, child)) return;
  FJoint = MakeJoint(engine->Physics(), parent, child);
}

void TVELPhysicJointBase::Apply(bool keepVertices, bool updateVertices) {
  TVELSkipObject::Apply(keepVertices, updateVertices);
  BuildJoint();
  // Pushes the stored stiffness to the newly built joint.
  SetStiffness(Stiffness);
}

void TVELPhysicJointBase::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVELObject::PublishProperties(parent, editor);
  TVEEditorHandle physics = nullptr, entry = nullptr;
  editor.AddCategory(parent, "Physics", physics, 0);
  // The editor writes Stiffness through the pointer; the callback then pushes it to the joint.
  editor.AddProperty(physics, "Stiffness", entry, [this] { SetStiffness(Stiffness); }, 0, &Stiffness, T::Float);
  editor.AddAction(physics, "Update Joint", entry, [this] { BuildJoint(); });
  HideGeometryCategories(editor);
}

std::unique_ptr<TVENewtonJoint> TVELPhysicBallJoint::MakeJoint(TVENewtonWorld* world, TVENewtonBody* parent,
                                                              TVENewtonBody* child) const {
  // The pivot is the object's Translate.
  return std::make_unique<TVENewtonBallJoint>(world, Vertice.Transform.Translate, parent, child);
}

std::unique_ptr<TVENewtonJoint> TVELPhysicHingeJoint::MakeJoint(TVENewtonWorld* world, TVENewtonBody* parent,
                                                               TVENewtonBody* child) const {
  // The hinge axis is local Y turned by the object's rotation.
  return std::make_unique<TVENewtonHingeJoint>(world, Vertice.Transform.Translate, Vertice.RotatePoint({0, 1, 0}),
                                               parent, child);
}

std::unique_ptr<TVENewtonJoint> TVELPhysicUniversalJoint::MakeJoint(TVENewtonWorld* world, TVENewtonBody* parent,
                                                                   TVENewtonBody* child) const {
  // The two axes are local X and local Z, each turned by the object's rotation.
  return std::make_unique<TVENewtonUniversalJoint>(world, Vertice.Transform.Translate, Vertice.RotatePoint({1, 0, 0}),
                                                   Vertice.RotatePoint({0, 0, 1}), parent, child);
}

void RegisterPhysicObjectClasses() {
  RegisterLObjectClass<TVELPhysicObject>();
  RegisterLObjectClass<TVELPhysicBox>();
  RegisterLObjectClass<TVELPhysicCylinder>();
  RegisterLObjectClass<TVELPhysicSphere>();
  RegisterLObjectClass<TVELPhysicStaticObject>();
  RegisterLObjectClass<TVELPhysicConvexHull>();
  RegisterLObjectClass<TVELPhysicBallJoint>();
  RegisterLObjectClass<TVELPhysicHingeJoint>();
  RegisterLObjectClass<TVELPhysicUniversalJoint>();
}

}  // namespace vesk
