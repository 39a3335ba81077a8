#pragma once
// Level objects that place an engine service in a level: the trigger (a
// pickable anchor without geometry), the camera, the sound and the indirect
// light layer. Each is picked as a point: a line within 0.1 of where it is
// placed (cameras, sounds) or read (triggers, light layers).
#include <cstdint>
#include <memory>
#include <string_view>

#include "Engine/renderer/VEEGLContext.h"
#include "Engine/engine/scene/VELObject.h"

namespace vesk {

class TVECamera;
class TVEIndirectLightLayer;
class TVESoundContext;
class TVESoundEmitter;
class TVESoundResource;
struct TVELinkedListNode;

// True when the infinite line through start and end passes within 0.1 of
// point (also behind start); hit is then point.
bool LineNearPoint(const TGLVectorf3& start, const TGLVectorf3& end, const TGLVectorf3& point, TGLVectorf3& hit);
// Where a kind placed by a point (point light, camera, sound) is drawn:
// Translate plus the run-time matrix's translation (the matrix's turn and
// scale leave it).
TGLVectorf3 PlacedPosition(const TVELObject& object);

// The shared editor description of the service kinds, and their run-time moves.
class TVELServiceObject : public TVELObject {
 public:
  using TVELObject::TVELObject;
  // Each: inherited, marked changed, then PlacementChanged. MatTranslate,
  // MatRotate and the parent's moves come through MoveBy and MatMultiply.
  void MoveBy(const TGLVectorf3& v, bool withChildren) override;
  void MatMultiply(const TGLMatrixf4& m) override;
  void MatReset() override;

 protected:
  // The run-time matrix moved: kinds pass the new place on to their engine object.
  virtual void PlacementChanged() {}
  // Removes "Rendering", "Collision", "Transform" (with the flag) and "Texture".
  static void RemoveServiceCategories(TVEPropertyEditor& editor, std::int32_t transformFlag);
  // The engine data, while it is alive.
  TVEEngineData* LiveEngineData() const;
};

class TVELTrigger : public TVELServiceObject {
  VE_LOBJECT_KIND(TVELTrigger)

 public:
  using TVELServiceObject::TVELServiceObject;
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;

 protected:
  // Translate, in the run-time matrix's space: where CurrentPosition reads it.
  bool IntersectLocal(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) override;
};

class TVELCamera : public TVELServiceObject {
  VE_LOBJECT_KIND(TVELCamera)

 public:
  // Without engine data there is no engine camera and the camera operations do nothing.
  explicit TVELCamera(TVEEngineData* engineData);
  ~TVELCamera() override;

  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  void LoadFromStream(TVELoadContext& context) override;
  void SaveRecord(TStream& stream, bool vertexMode) const override;
  void Assign(const TVELObject& source) override;
  // Within 0.1 of PlacedPosition, where the camera looks from; the hit is that point.
  bool IntersectLine(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) override;
  // A pyramid of the view volume to the far plane, yellow lines, drawn in GizmoMatrix.
  void RenderSelection() override;
  // The frame the gizmo is drawn in: the run-time matrix moved by Translate,
  // so its apex is the camera's position.
  TGLMatrixf4 GizmoMatrix() const;
  void Apply(bool keepVertices, bool updateVertices) override;
  void Changed() override;
  // Position from Translate and the run-time matrix, rotation from Rotate.
  void UpdateCamera();

  // Nil without engine data or once the engine data cleared its cameras.
  TVECamera* Camera() const;

 protected:
  void PlacementChanged() override { UpdateCamera(); }

 private:
  TVECamera* FCamera = nullptr;  // owned by the engine data's camera library
  TGLVectorf2 FDepthRange{};     // the editor's copy of near and far
};

class TVELSound : public TVELServiceObject {
  VE_LOBJECT_KIND(TVELSound)

 public:
  explicit TVELSound(TVEEngineData* engineData);
  ~TVELSound() override;

  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  void LoadFromStream(TVELoadContext& context) override;
  void SaveRecord(TStream& stream, bool vertexMode) const override;
  void SaveStateToStream(TStream& stream) const override;
  void LoadStateFromStream(TStream& stream) override;
  void Assign(const TVELObject& source) override;
  void Apply(bool keepVertices, bool updateVertices) override;
  // Within 0.1 of PlacedPosition, where the emitter is heard; the hit is that point.
  bool IntersectLine(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) override;

  // Frees the emitter and makes one from the resource (nil: none).
  void SetResource(TVESoundResource* resource);
  void SetEnabled(bool value);
  void SetActive(bool value);
  void SetGlobalEmitter(bool value);
  void SetGain(float value);
  void SetRolloffFactor(float value);
  void SetMaxDistance(float value);
  void SetReferenceDistance(float value);
  void SetPitch(float value);
  // Passes position and settings to the emitter; it plays while Active and Enabled.
  void UpdateEmitter();

  TVESoundResource* Resource() const;
  TVESoundEmitter* Emitter() const;
  bool Enabled() const { return FEnabled; }
  bool Active() const { return FActive; }
  bool GlobalEmitter() const { return FGlobalEmitter; }
  float ReferenceDistance() const { return FReferenceDistance; }
  float Pitch() const { return FPitch; }
  float MaxDistance() const { return FMaxDistance; }
  float Gain() const { return FGain; }
  float RolloffFactor() const { return FRolloffFactor; }

 protected:
  void PlacementChanged() override { UpdateEmitter(); }

 private:
  TVESoundContext* Context() const;
  // Stores the value and updates the emitter.
  template <class V>
  void Store(V& field, V value) {
    field = value;
    UpdateEmitter();
  }

  friend class TVELevel;
  TVELinkedListNode* FLevelNode = nullptr;
  TVELevel* FLevel = nullptr;
  TVESoundResource* FResource = nullptr;  // not owned; checked before use
  TVESoundEmitter* FEmitter = nullptr;    // belongs to the context; freed here
  bool FEnabled = false, FActive = false, FGlobalEmitter = false;
  float FReferenceDistance = 1, FPitch = 1, FMaxDistance = 1000, FGain = 1, FRolloffFactor = 1;
};

class TVELIndirectLightLayer : public TVELServiceObject {
  VE_LOBJECT_KIND(TVELIndirectLightLayer)

 public:
  explicit TVELIndirectLightLayer(TVEEngineData* engineData);
  ~TVELIndirectLightLayer() override;

  void SetName(std::string_view name) override;
  void NameChanged() override;
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  void LoadFromStream(TVELoadContext& context) override;
  void SaveRecord(TStream& stream, bool vertexMode) const override;
  void SaveStateToStream(TStream& stream) const override;
  void LoadStateFromStream(TStream& stream) override;
  // Per cell of the built volume: a small sphere in the cell's light and
  // lines to the neighbours it reaches. Nothing before the grid is built.
  void RenderSelection() override;
  // Within 0.1 of Translate, where Apply puts the layer and its cells are
  // drawn; the hit is that point. No run-time move reaches the layer, so
  // none moves the pick.
  bool IntersectLine(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) override;
  // Moves and scales the layer to the object, without hearing it back.
  void Apply(bool keepVertices, bool updateVertices) override;
  // The layer's change: its position and scale become Translate and Scale.
  void SyncFromLayer();
  void ResizeLayerVolume();

  // Nil without engine data or once the engine data cleared its layers.
  TVEIndirectLightLayer* Layer() const;

 private:
  void BindLayer();
  TVEIndirectLightLayer* FLayer = nullptr;  // owned by the engine data's layer library
  std::uint32_t FSphereList = 0;            // the gizmo's sphere, compiled on first use
  std::weak_ptr<TVEGLShareGroup> FSphereShareGroup;  // where FSphereList was made
};

// TVELTrigger, TVELCamera, TVELSound, TVELIndirectLightLayer in this order,
// after RegisterLevelObjectClasses; a second call does nothing.
void RegisterSceneObjectClasses();

}  // namespace vesk
