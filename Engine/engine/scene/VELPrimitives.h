#pragma once
// Primitive creators: small parameterised factories that make a new level
// object, either a mesh from a few parameters (triangle, plane, cube, circle,
// cylinder, sphere, torus) or an object of another kind with sensible
// defaults. The creator classes register in a process-wide list; each
// describes its parameters to an editor like level objects do.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/engine/scene/VELObject.h"

namespace vesk {

class TVELPrimitiveCreator;

// Takes the finished object.
using TVEPrimitiveCreated = std::function<void(TVELPrimitiveCreator& creator, std::unique_ptr<TVELObject> object)>;

class TVELPrimitiveCreator {
 public:
  TVELPrimitiveCreator(TVEEngineData* engineData, TVEPrimitiveCreated onCreated = {});
  virtual ~TVELPrimitiveCreator() = default;
  TVELPrimitiveCreator(const TVELPrimitiveCreator&) = delete;
  TVELPrimitiveCreator& operator=(const TVELPrimitiveCreator&) = delete;

  virtual std::string GetName() const { return "object"; }
  // The stored 32-bit value of every created object.
  virtual std::int32_t ImageIndex() const { return 9; }
  virtual std::string GetCategory() const { return {}; }
  virtual void SetDefaults() {}
  // Makes the objects and finishes each (OnCreated takes it).
  virtual void Build() {}
  virtual void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor);

  // The built object: the one object made, or a plain container holding
  // them all (empty when nothing was made).
  std::unique_ptr<TVELObject> CreateObject();

  // A new object of the kind, named and valued as this creator's, whose
  // vertex list passes every added vertex through TransformVertex.
  template <class T>
  std::unique_ptr<T> NewObject() {
    auto object = std::make_unique<T>(FEngineData);
    Prepare(*object);
    return object;
  }
  // By the registry's class name; EReadError for a name it does not hold.
  std::unique_ptr<TVELObject> NewObject(std::string_view className);
  // Clears the vertex-added events of the tree, then hands the object to OnCreated.
  void Finish(std::unique_ptr<TVELObject> object);
  // "textures/default.mat" on the tree when there is engine data, Apply, Finish.
  void FinishMesh(std::unique_ptr<TVELObject> object);
  // Rotates position and normal by Rotation when UseRotation is set.
  TVEVertex* TransformVertex(TVEVertexList& list, TVEVertex* vertex) const;

  TVEEngineData* EngineData() const { return FEngineData; }

  TVEPrimitiveCreated OnCreated;
  std::function<void(TVELObject&)> OnObjectNameChanged;
  std::string Name;
  bool UseRotation = false;
  TVEQuaternion Rotation;

 protected:
  // The creator's group with its parameters, named like the creator.
  TVEEditorHandle PublishGroup(TVEEditorHandle parent, TVEPropertyEditor& editor, std::string_view name = {});
  // A vertex with the same texture coordinate in both sets.
  static void AddVertex(TVELObject& o, const TGLVectorf3& p, const TGLVectorf3& n, const TGLVectorf2& uv);

 private:
  void Prepare(TVELObject& object);
  TVEEngineData* FEngineData;
};

using TVEPrimitiveCreatorFactory = std::unique_ptr<TVELPrimitiveCreator> (*)(TVEEngineData*, TVEPrimitiveCreated);

struct TVEPrimitiveCreatorClass {
  std::string ClassName;
  TVEPrimitiveCreatorFactory Create = nullptr;
};

class TVELPrimitiveCreatorList {
 public:
  static TVELPrimitiveCreatorList& Instance();
  void Add(const char* className, TVEPrimitiveCreatorFactory factory);
  // Nil out of range.
  const TVEPrimitiveCreatorClass* GetClass(int index) const;
  int ClassCount() const { return static_cast<int>(FClasses.size()); }
  // Instances an editor keeps; owned.
  TVELPrimitiveCreator* GetItem(int index) const;
  int ItemCount() const { return static_cast<int>(FItems.size()); }
  std::vector<std::unique_ptr<TVELPrimitiveCreator>>& Items() { return FItems; }
  void Clear();

 private:
  std::vector<TVEPrimitiveCreatorClass> FClasses;
  std::vector<std::unique_ptr<TVELPrimitiveCreator>> FItems;
};

template <class T>
void RegisterPrimitiveCreator(const char* className) {
  TVELPrimitiveCreatorList::Instance().Add(className,
                                           [](TVEEngineData* e, TVEPrimitiveCreated c) -> std::unique_ptr<TVELPrimitiveCreator> {
                                             return std::make_unique<T>(e, std::move(c));
                                           });
}

class TVELPrimitiveTriangle : public TVELPrimitiveCreator {
 public:
  TVELPrimitiveTriangle(TVEEngineData* e, TVEPrimitiveCreated c);
  std::string GetName() const override { return "Triangle"; }
  std::int32_t ImageIndex() const override { return 15; }
  std::string GetCategory() const override { return "Primitive"; }
  void SetDefaults() override { Size = 1; }
  void Build() override;
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  float Size = 1;
};

class TVELPrimitivePlane : public TVELPrimitiveCreator {
 public:
  TVELPrimitivePlane(TVEEngineData* e, TVEPrimitiveCreated c);
  std::string GetName() const override { return "Plane"; }
  std::int32_t ImageIndex() const override { return 8; }
  std::string GetCategory() const override { return "Primitive"; }
  void SetDefaults() override { Width = Height = 1; }
  void Build() override;
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  float Width = 1, Height = 1;
};

class TVELPrimitiveCube : public TVELPrimitiveCreator {
 public:
  TVELPrimitiveCube(TVEEngineData* e, TVEPrimitiveCreated c);
  std::string GetName() const override { return "Cube"; }
  std::int32_t ImageIndex() const override { return Inner ? 10 : 2; }
  std::string GetCategory() const override { return "Primitive"; }
  void SetDefaults() override;
  void Build() override;
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  float Width = 1, Height = 1, Depth = 1;
  bool Inner = false;
};

class TVELPrimitiveCircle : public TVELPrimitiveCreator {
 public:
  TVELPrimitiveCircle(TVEEngineData* e, TVEPrimitiveCreated c);
  std::string GetName() const override { return "Circle"; }
  std::int32_t ImageIndex() const override { return 0; }
  std::string GetCategory() const override { return "Primitive"; }
  void SetDefaults() override;
  // Clamps MaxAlpha to 0..360 and InnerRadius to 0..Radius - 0.0001 first.
  void Build() override;
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  std::int32_t Slices = 32;
  float Radius = 1, InnerRadius = 0, MaxAlpha = 360;
};

class TVELPrimitiveCylinder : public TVELPrimitiveCreator {
 public:
  TVELPrimitiveCylinder(TVEEngineData* e, TVEPrimitiveCreated c);
  std::string GetName() const override { return "Cylinder"; }
  std::int32_t ImageIndex() const override { return 4; }
  std::string GetCategory() const override { return "Primitive"; }
  void SetDefaults() override;
  void Build() override;
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  std::int32_t Slices = 32;
  float MaxAlpha = 360, Height = 1, TopRadius = 1, BottomRadius = 1;
  bool IncludeTop = true, IncludeBottom = true, SingleMesh = true;
};

class TVELPrimitiveSphere : public TVELPrimitiveCreator {
 public:
  TVELPrimitiveSphere(TVEEngineData* e, TVEPrimitiveCreated c);
  std::string GetName() const override { return "Sphere"; }
  std::int32_t ImageIndex() const override { return 13; }
  std::string GetCategory() const override { return "Primitive"; }
  void SetDefaults() override;
  // Slices below 4 become 4; the angles are clamped into their ranges first.
  void Build() override;
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  float Radius = 1;
  std::int32_t Slices = 16;
  float MaxHAlpha = 360, MinVAlpha = 0, MaxVAlpha = 180;
};

class TVELPrimitiveTorus : public TVELPrimitiveCreator {
 public:
  TVELPrimitiveTorus(TVEEngineData* e, TVEPrimitiveCreated c);
  std::string GetName() const override { return "Torus"; }
  std::int32_t ImageIndex() const override { return 16; }
  std::string GetCategory() const override { return "Primitive"; }
  void SetDefaults() override;
  void Build() override;
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  float OuterRadius = 1, InnerRadius = 0.5f;
  std::int32_t Slices = 16, VSlices = 16;
  float MaxHAlpha = 360, MaxVAlpha = 360;
};

// "Object", "NullObject", then the 31 creators of the module in their order;
// a second call does nothing.
void RegisterPrimitiveCreators();

}  // namespace vesk
