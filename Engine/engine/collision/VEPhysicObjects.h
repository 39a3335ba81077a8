#pragma once
// Level physics objects: dynamic bodies shaped as a box, cylinder, sphere or
// convex hull, a static body from the triangles of its children, and ball,
// hinge and universal joints between the bodies next to them in the tree.
// Each holds one body or joint of the engine data's physics world; the world
// is a shell, so no body ever moves and native handles stay nil.
#include <cstdint>
#include <functional>
#include <memory>

#include "Engine/engine/scene/VELObject.h"

namespace vesk {

class TVENewtonBody;
class TVENewtonCollisionHull;
class TVENewtonCollisionTree;
class TVENewtonJoint;
class TVENewtonWorld;
struct TVELinkedListNode;

class TVELPhysicBodyBase : public TVELSkipObject {
 public:
  // Joins the physics list of the engine data's current level.
  explicit TVELPhysicBodyBase(TVEEngineData* engineData);
  ~TVELPhysicBodyBase() override;

  // Frees the previous body (and the shape it was made with); the new body's
  // callback updates this object from it.
  void SetBody(std::unique_ptr<TVENewtonBody> body);
  TVENewtonBody* Body() const { return FBody.get(); }
  // The run-time matrix from the body's matrix.
  virtual void UpdateFromBody();
  virtual void BuildBody() = 0;
  // Base reset; a dynamic body goes back to the object's place and stops.
  void Reset() override;
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  void RenderSelection() override;
  // Hits when the infinite line passes within 0.1 of Translate.
  bool IntersectLocal(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) override;

  bool ResetFlag = true;

 protected:
  // The engine data's physics world while the engine data lives; nil otherwise.
  TVENewtonWorld* World() const;

 private:
  friend class TVELevel;
  std::unique_ptr<TVENewtonBody> FBody;
  TVELevel* FPhysicsLevel = nullptr;
  TVELinkedListNode* FPhysicsNode = nullptr;
};

class TVELPhysicObject : public TVELPhysicBodyBase {
  VE_LOBJECT_KIND(TVELPhysicObject)

 public:
  using TVELPhysicBodyBase::TVELPhysicBodyBase;

  void SetMass(float mass);
  void SetInteria(const TGLVectorf3& interia);
  void SetExactCalculation(bool value);
  virtual void ApplyExactCalculation();
  virtual void MassChanged() { PublishMass(); }
  virtual void PublishMass() {}
  // A new object of this kind fitted to the object's bounding box; nil here.
  virtual std::unique_ptr<TVELPhysicObject> CreateFitted(TVELObject& source) const;
  void BuildBody() override {}

  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  void Apply(bool keepVertices, bool updateVertices) override;
  void Assign(const TVELObject& source) override;
  void LoadFromStream(TVELoadContext& context) override;
  void SaveRecord(TStream& stream, bool vertexMode) const override;

  float Mass = 0;
  TGLVectorf3 Interia{};
  bool ExactCalculation = false;

 protected:
  // Makes the body with the shape, at Translate, for this object, then PublishMass.
  void MakeBody(class TVENewtonCollision* shape);
  // The object's bounding box centre and size; Mass 1 and the source's material.
  void FitTo(TVELObject& source, TGLVectorf3& centre, TGLVectorf3& size);
  // Builds its body at once and takes ExactCalculation from it.
  void Init();
};

class TVELPhysicBox : public TVELPhysicObject {
  VE_LOBJECT_KIND(TVELPhysicBox)

 public:
  explicit TVELPhysicBox(TVEEngineData* engineData) : TVELPhysicObject(engineData) { Init(); }
  void BuildBody() override;
  void PublishMass() override;
  std::unique_ptr<TVELPhysicObject> CreateFitted(TVELObject& source) const override;
};

class TVELPhysicCylinder : public TVELPhysicObject {
  VE_LOBJECT_KIND(TVELPhysicCylinder)

 public:
  explicit TVELPhysicCylinder(TVEEngineData* engineData) : TVELPhysicObject(engineData) { Init(); }
  void BuildBody() override;
  void PublishMass() override;
  std::unique_ptr<TVELPhysicObject> CreateFitted(TVELObject& source) const override;
};

class TVELPhysicSphere : public TVELPhysicObject {
  VE_LOBJECT_KIND(TVELPhysicSphere)

 public:
  explicit TVELPhysicSphere(TVEEngineData* engineData) : TVELPhysicObject(engineData) { Init(); }
  void BuildBody() override;
  void PublishMass() override;
  std::unique_ptr<TVELPhysicObject> CreateFitted(TVELObject& source) const override;
};

class TVELPhysicConvexHull : public TVELPhysicObject {
  VE_LOBJECT_KIND(TVELPhysicConvexHull)

 public:
  using TVELPhysicObject::TVELPhysicObject;
  // Built on request ("Build").
  void BuildBody() override {}
  void PublishMass() override;
  // A hull of the points of all its children and their geometric
  // descendants, in this object's base space.
  void BuildHull();
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;

  // Makes the hull shape BuildHull fills; tests look at what it receives.
  using THullFactory = std::function<TVENewtonCollisionHull*(TVENewtonWorld*)>;
  static THullFactory& HullFactory();
};

class TVELPhysicStaticObject : public TVELPhysicBodyBase {
  VE_LOBJECT_KIND(TVELPhysicStaticObject)

 public:
  explicit TVELPhysicStaticObject(TVEEngineData* engineData);
  int GetGeometryChildCount() const override { return Count(); }
  // Built on request ("Calculate").
  void BuildBody() override {}
  void BuildTree();
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;

  // Makes the tree shape BuildTree fills; tests count what it receives.
  using TTreeFactory = std::function<TVENewtonCollisionTree*(TVENewtonWorld*)>;
  static TTreeFactory& TreeFactory();
};

class TVELPhysicJointBase : public TVELSkipObject {
 public:
  explicit TVELPhysicJointBase(TVEEngineData* engineData);
  ~TVELPhysicJointBase() override;

  void SetStiffness(float value);
  // Frees the old joint; with a child body found, makes the new one.
  void BuildJoint();
  // The bodies the joint connects; false when no child body is found.
  bool FindBodies(TVENewtonBody*& parent, TVENewtonBody*& child) const;
  void Apply(bool keepVertices, bool updateVertices) override;
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  TVENewtonJoint* Joint() const { return FJoint.get(); }

  float Stiffness = 0.9f;

 protected:
  virtual std::unique_ptr<TVENewtonJoint> MakeJoint(TVENewtonWorld* world, TVENewtonBody* parent,
                                                    TVENewtonBody* child) const = 0;

 private:
  std::unique_ptr<TVENewtonJoint> FJoint;
};

class TVELPhysicBallJoint : public TVELPhysicJointBase {
  VE_LOBJECT_KIND(TVELPhysicBallJoint)

 public:
  using TVELPhysicJointBase::TVELPhysicJointBase;

 protected:
  std::unique_ptr<TVENewtonJoint> MakeJoint(TVENewtonWorld* world, TVENewtonBody* parent,
                                            TVENewtonBody* child) const override;
};

class TVELPhysicHingeJoint : public TVELPhysicJointBase {
  VE_LOBJECT_KIND(TVELPhysicHingeJoint)

 public:
  using TVELPhysicJointBase::TVELPhysicJointBase;

 protected:
  std::unique_ptr<TVENewtonJoint> MakeJoint(TVENewtonWorld* world, TVENewtonBody* parent,
                                            TVENewtonBody* child) const override;
};

class TVELPhysicUniversalJoint : public TVELPhysicJointBase {
  VE_LOBJECT_KIND(TVELPhysicUniversalJoint)

 public:
  using TVELPhysicJointBase::TVELPhysicJointBase;

 protected:
  std::unique_ptr<TVENewtonJoint> MakeJoint(TVENewtonWorld* world, TVENewtonBody* parent,
                                            TVENewtonBody* child) const override;
};

// The nine kinds in the order of TVELPhysicObject to TVELPhysicUniversalJoint.
void RegisterPhysicObjectClasses();

}  // namespace vesk
