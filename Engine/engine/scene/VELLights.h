#pragma once
// Level lights: level objects that own one engine light each (a spot light or
// a point light of six faces), keep it registered with the engine data's light
// library and frustum collection, drive it from their transform and store it
// as XML text inside their record. Made without engine data they have no
// engine light: the light operations do nothing and they report invisible.
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/engine/scene/VELObject.h"

namespace vesk {

class TVEDynamicLight;
class TVEDynamicPointLight;
class TVEDynamicSpotLight;
class TVEIndirectLightLayer;
class TVEPointView;
class TVEShaderAccess;
struct TVELightLibraries;
struct TVELinkedListNode;

class TVELLight : public TVELObject {
 public:
  // Joins the light list of the engine data's current level.
  explicit TVELLight(TVEEngineData* engineData);
  ~TVELLight() override;

  // Translate becomes the point (no vertex moves), then UpdateLight.
  void Move(float x, float y, float z) override;
  // Hits when the infinite line passes within 0.1 of Translate; the hit is Translate.
  bool IntersectLocal(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) override;
  // Keeps the animation transform as it is.
  void ApplyMatrix(const TGLMatrixf4& m) override;
  // An animation's step: its transform scales the spot light's values.
  void ApplyMatrix(const TVETransform& transform, const TGLMatrixf4& m);
  void SetAnimationTransform(const TVETransform& t) override { AnimationTransform = t; }
  void MatRotate(const TGLVectorf3& centre, float x, float y, float z) override;
  // MatTranslate and the parent's moves come through it.
  void MoveBy(const TGLVectorf3& v, bool withChildren) override;
  void MatMultiply(const TGLMatrixf4& m) override;
  void MatReset() override;
  bool GetVisible() const override;
  void SetVisible(bool value) override;
  void SaveStateToStream(TStream& stream) const override;
  void LoadStateFromStream(TStream& stream) override;
  // UpdateLight, then inherited.
  void Apply(bool keepVertices, bool updateVertices) override;
  // Inherited, a new shadow map asked for, then Apply.
  void Changed() override;
  // From a light of the same kind: its engine light through a "Root"/"Light"
  // document, shadow resources prepared again; then inherited.
  void Assign(const TVELObject& source) override;

  // Copies the object's placement into the engine light.
  virtual void UpdateLight() {}
  // Translate and Rotate from the view, then UpdateLight.
  virtual void SetFromPointView(const TVEPointView& view);

  // Nil without engine data, or once the engine data freed its lights.
  TVEDynamicLight* Light() const;
  TVETransform AnimationTransform;

 protected:
  // Registers a new light: depth pass, shadow size 512, enabled, shadow
  // resources, the light library and the frustum collection.
  void AdoptLight(TVEDynamicLight* light);
  // The libraries the light's XML names things in.
  TVELightLibraries Libraries() const;
  // Reads the "Light" child of an 8-bit XML text; false when the text does
  // not parse or has none (the light is then left as it is).
  bool ReadLightText(const std::string& ansiText);
  // The light as an 8-bit XML text, root "root" with the child "Light".
  std::string LightText() const;
  TVEEngineData* LiveEngineData() const;
  void RemoveEditorCategories(TVEPropertyEditor& editor);
  void PublishGlow(TVEEditorHandle parent, TVEPropertyEditor& editor);
  // "Shader": the editor's copy, set on the light with its usage count.
  void PublishShader(TVEEditorHandle category, TVEPropertyEditor& editor);

 private:
  friend class TVELevel;
  void Unregister();
  TVEDynamicLight* FLight = nullptr;  // owned by the engine data's light library
  TVELevel* FLightLevel = nullptr;
  TVELinkedListNode* FLightListNode = nullptr;
  TVEShaderAccess* FShaderEdit = nullptr;
};

class TVELSpotLight : public TVELLight {
  VE_LOBJECT_KIND(TVELSpotLight)

 public:
  explicit TVELSpotLight(TVEEngineData* engineData);

  TVEDynamicSpotLight* SpotLight() const;
  void UpdateLight() override;
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  void MaterialChanged() override;
  void LoadFromStream(TVELoadContext& context) override;
  void SaveRecord(TStream& stream, bool vertexMode) const override;
  void CheckMaterial() override;
  // The cone's rim and four edges to the light, in its frame.
  void RenderSelection() override;
  void ResolveReferences(TVELObject& root) override;
  void SaveStateToStream(TStream& stream) const override;
  void LoadStateFromStream(TStream& stream) override;

  std::string PendingLightXml;
  // One length factor per indirect-light probe; a probe without one uses 1.
  std::vector<float> ProbeDistances;

 private:
  void EnabledChanged();
  // A typed direction: Rotate turned to face it (its turn about z kept),
  // then UpdateLight, so the direction is kept through the next move.
  void DirectionChanged();
  // Scale such that UpdateLight gives back the light's cone, intensity and
  // reach under the current animation scale: typed or loaded values survive
  // the next move.
  void ScaleFromLight();
  // The editor's copies of values the light keeps behind setters.
  bool FEnabledEdit = true;
  bool FOnlyOneEdit = false;
  TVEIndirectLightLayer* FLayerEdit = nullptr;
  TVEShaderAccess* FShaftShaderEdit = nullptr;
};

class TVELPointLight : public TVELLight {
  VE_LOBJECT_KIND(TVELPointLight)

 public:
  explicit TVELPointLight(TVEEngineData* engineData);

  TVEDynamicPointLight* PointLight() const;
  // Within 0.1 of where it shines from and is drawn (PlacedPosition), which
  // is the hit.
  bool IntersectLine(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) override;
  void UpdateLight() override;
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  void MaterialChanged() override;
  void LoadFromStream(TVELoadContext& context) override;
  void SaveRecord(TStream& stream, bool vertexMode) const override;
  void CheckMaterial() override;
  // A sphere of the light's reach.
  void RenderSelection() override;

 private:
  // The point light's colours and attenuation to its six faces.
  void CopyPropertiesToFaces();
  TVEMaterial* FMaterialEdit = nullptr;
  double FScalingEdit = 0;
  bool FEnabledEdit = true;
};

// TVELSpotLight, TVELPointLight in this order, after RegisterSceneObjectClasses.
void RegisterLevelLightClasses();

}  // namespace vesk
