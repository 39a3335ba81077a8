#pragma once
// The CSG boolean object: combines the meshes of its children with a solid
// operation into its first child. Child 0 holds the result, child 1 is the
// first operand, every later child is applied against the result so far.
// The four settings are not part of the record: after a load AType is
// csgNone and the stored result and operands are ordinary children.
#include <cstdint>

#include "Engine/engine/scene/VELObject.h"

namespace vesk {

enum class TVECSGType : std::uint8_t { csgNone, csgAdd, csgSubstract, csgDifference };

class TVELevelCSGBoolean : public TVELObject {
  VE_LOBJECT_KIND(TVELevelCSGBoolean)

 public:
  using TVELObject::TVELObject;

  // Rebuilds child 0 from the operands through the modeller of
  // CSGModellerFactory; cleans up and raises child 0's child-list event also
  // when the modeller fails (the failure then goes on).
  void Execute();
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;

  TVECSGType AType = TVECSGType::csgNone;
  bool Invert = false;
  bool IncludeBounding = false;
  bool InvertBounding = false;
};

// TVELevelCSGBoolean, after RegisterSceneObjectClasses.
void RegisterCSGObjectClasses();

}  // namespace vesk
