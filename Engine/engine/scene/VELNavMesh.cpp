/*
 * Builds the navigation mesh of a navigation-mesh level object from the final (transformed)
 * triangles of that object and of every object below it, and saves and loads the object's own
 * record after the base level-object record. A rebuild runs from the editor's Calculate action and
 * after a load that brought children. Clearing, adding faces and linking cells must happen in that
 * order.
 */
#include "Engine/engine/scene/VELNavMesh.h"

#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/engine/models/VEMesh.h"

namespace vesk {

namespace {

using H = TVEStreamHelper;

void AddFaces(TVENavMesh& mesh, const TVELObject& object) {
  const TVEPrimitive& triangles = object.Vertice.Final();
  // Rounds down to whole triangles. For example, 8 final vertices give 6, so vertices 6 and 7 add
  // no face.
  const int count = triangles.GetCount() / 3 * 3;
  for (int i = 0; i < count; i += 3)
    mesh.AddFace(triangles.GetItem(i)->Position, triangles.GetItem(i + 1)->Position, triangles.GetItem(i + 2)->Position);
  // The object's own faces go in before its children's, depth first, so face order follows tree
  // order.
  for (int i = 0; i < object.Count(); ++i) AddFaces(mesh, *object.Items(i));
}

}  // namespace

TVELNavMesh::TVELNavMesh(TVEEngineData* engineData)
    : TVELObject(engineData), FNavMesh(std::make_unique<TVENavMesh>()) {}

TVELNavMesh::~TVELNavMesh() = default;

void TVELNavMesh::CalculateNavMesh() {
  // Without the clear, each rebuild would add the same faces a second time.
  FNavMesh->Clear();
  AddFaces(*FNavMesh, *this);
  // Cells are linked only after every face is in, so neighbours can be found across objects.
  FNavMesh->LinkCells();
}

void TVELNavMesh::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVELObject::PublishProperties(parent, editor);
  TVEEditorHandle group = nullptr, entry = nullptr;
  editor.AddCategory(parent, "Base", group, 1);
  editor.AddAction(group, "Calculate", entry, [this] { CalculateNavMesh(); });
  // These editor groups are dropped from the published set, so only the Calculate action and the
  // rest of the base properties stay.
  for (const char* category : {"Rendering", "Collision", "Transform", "Texture"}) editor.RemoveCategory(category);
}

void TVELNavMesh::LoadFromStream(TVELoadContext& context) {
  TVELObject::LoadFromStream(context);
  if (H::ReadVersion(*context.Stream) != 1) H::RaiseVersionError();
  if (Count() > 0) CalculateNavMesh();
}

void TVELNavMesh::SaveRecord(TStream& s, bool vertexMode) const {
  TVELObject::SaveRecord(s, vertexMode);
  H::WriteVersion(s, 1);
}

void RegisterNavMeshObjectClass() { RegisterLObjectClass<TVELNavMesh>(); }

}  // namespace vesk
