/*
 * Turns the CSG boolean object's operand children into its result child and publishes its settings
 * to the property editor. Execute folds child 1 and each later child into child 0 through a
 * modeller from CSGModellerFactory. It can wrap the first operand in a 500-unit bounding cube
 * whose private material lets its faces be stripped again afterwards. Once the run lock is held, a
 * scoped Cleanup frees the cube, material and modeller, clears the CSG trash and raises child 0's
 * child-list event on every exit. Each of the four editor properties runs Execute again when
 * edited.
 */
#include "Engine/engine/scene/VELCSG.h"

#include "Engine/engine/collision/VECSG.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/engine/scene/VELPrimitives.h"

namespace vesk {

namespace {
using T = TVEEditorValueType;

// Deletes the objects below parent that carry the material, children from
// the last to the first, not descending into a match.
void DeleteCarrying(TVELObject& parent, const TVEMaterial* material) {
  // Going from the last child down keeps the indices still to visit valid after parent.Delete(i).
  for (int i = parent.Count() - 1; i >= 0; --i) {
    TVELObject* child = parent.Items(i);
    if (child->Vertice.Material() == material)
      parent.Delete(i);
    else
      DeleteCarrying(*child, material);
  }
}

void InvertTree(TVELObject& o) {
  o.InvertVerticeOrder();
  for (int i = 0; i < o.Count(); ++i) InvertTree(*o.Items(i));
}

void DisableTree(TVELObject& o) {
  o.Vertice.SetEnabled(false);
  for (int i = 0; i < o.Count(); ++i) DisableTree(*o.Items(i));
}
}  // namespace

void TVELevelCSGBoolean::Execute() {
  if (Count() == 0) return;
  TVELObject& result = *Items(0);
  result.Clear();
  // Child 0 is the result and child 1 the first operand, so with only two children there is
  // nothing to combine and child 0 is left empty.
  if (AType == TVECSGType::csgNone || Count() <= 2) {
    result.ChildListChanged();
    return;
  }
  // One run at a time: the trash cleared below belongs to this run alone.
  TVECSGRunLock lock;
  // These are declared before cleanup, so they are destroyed after it and are still alive when its
  // destructor resets them.
  std::unique_ptr<TVELObject> cube;
  std::unique_ptr<TVEMaterial> material;
  std::unique_ptr<IVECSGModeller> modeller;
  // Runs on success and on failure alike; the failure then goes on.
  struct Cleanup {
    std::unique_ptr<TVELObject>& cube;
    std::unique_ptr<TVEMaterial>& material;
    std::unique_ptr<IVECSGModeller>& modeller;
    TVELObject& result;
    ~Cleanup() {
      cube.reset();
      material.reset();
      modeller.reset();
      ClearCSGTrash();
      result.ChildListChanged();
    }
  } cleanup{cube, material, modeller, result};

  if (IncludeBounding) {
    TVELPrimitiveCube creator(nullptr, {});
    creator.Width = creator.Height = creator.Depth = 500;
    creator.Inner = InvertBounding;
    cube = creator.CreateObject();
    material = std::make_unique<TVEMaterial>();
    // The cube's own material is how DeleteCarrying later finds the faces that came from it.
    cube->SetMaterial(material.get(), true);
    cube->Apply(false, true);
  }
  modeller = CSGModellerFactory()();
  // This folds from the left: with children 0..4, pass 2 combines child 1 (with the cube) and
  // child 2, and passes 3 and 4 combine the result so far with child 3, then child 4.
  for (int i = 2; i < Count(); ++i) {
    modeller->Clear();
    if (i == 2) {
      if (cube) modeller->AddFirstObject(*cube);
      modeller->AddFirstObject(*Items(1));
    } else {
      modeller->AddFirstObject(result);
    }
    modeller->AddSecondObject(*Items(i));
    modeller->ClassifyFaces();
    // The result is cleared only after the modeller took and classified it, because on every pass
    // after the first the result is itself the first operand.
    result.Clear();
    switch (AType) {
      case TVECSGType::csgAdd: modeller->Union(result); break;
      case TVECSGType::csgSubstract: modeller->Intersection(result); break;
      case TVECSGType::csgDifference: modeller->Difference(result); break;
      case TVECSGType::csgNone: break;
    }
  }
  if (material) DeleteCarrying(result, material.get());
  if (Invert) InvertTree(result);
  // Operands are switched off once their shape lives in child 0; child 0 stays enabled.
  for (int i = 1; i < Count(); ++i) DisableTree(*Items(i));
}

void TVELevelCSGBoolean::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVELObject::PublishProperties(parent, editor);
  TVEEditorHandle csg = nullptr, bounding = nullptr, entry = nullptr;
  const auto execute = [this] { Execute(); };
  editor.AddCategory(parent, "CSG", csg, 0);
  editor.AddProperty(csg, "Operation", entry, execute, 0, &AType, T::CSGType);
  editor.AddProperty(csg, "Invert result", entry, execute, 0, &Invert, T::Boolean);
  editor.AddCategory(csg, "Bounding Volume", bounding, 0);
  editor.AddProperty(bounding, "Include", entry, execute, 0, &IncludeBounding, T::Boolean);
  editor.AddProperty(bounding, "Invert Bounding", entry, execute, 0, &InvertBounding, T::Boolean);
}

void RegisterCSGObjectClasses() { RegisterLObjectClass<TVELevelCSGBoolean>(); }

}  // namespace vesk
