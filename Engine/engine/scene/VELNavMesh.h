#pragma once
// The navigation-mesh level object: owns a navigation mesh built from the
// world-space triangles of itself and of every object below it.
#include <memory>

#include "Engine/engine/collision/VENavMesh.h"
#include "Engine/engine/scene/VELObject.h"

namespace vesk {

class TVELNavMesh : public TVELObject {
  VE_LOBJECT_KIND(TVELNavMesh)

 public:
  explicit TVELNavMesh(TVEEngineData* engineData);
  ~TVELNavMesh() override;

  // Clears the mesh, adds every transformed triangle of this object and its
  // descendants (in tree order), and links the cells.
  void CalculateNavMesh();

  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  // With children, a loaded object builds its mesh.
  void LoadFromStream(TVELoadContext& context) override;
  void SaveRecord(TStream& stream, bool vertexMode) const override;

  TVENavMesh* NavMesh() const { return FNavMesh.get(); }

 private:
  std::unique_ptr<TVENavMesh> FNavMesh;
};

// After RegisterLevelObjectClasses; a second call does nothing.
void RegisterNavMeshObjectClass();

}  // namespace vesk
