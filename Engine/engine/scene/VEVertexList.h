#pragma once
// The geometry of a level object: the vertices as edited (base), the same
// vertices after the object's transform (final: drawn and collided with), the
// transform and the texture transform, the material with per-object shader
// properties, the rendering and collision flags, and the part of a shared
// vertex buffer that holds the final vertices.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <pugixml.hpp>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/component/VEPropertyEditor.h"
#include "Engine/engine/models/VEMesh.h"
#include "Engine/renderer/VECollisionInfo.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVEEngineData;
class TVEMaterial;
class TVEShaderProperties;
class TVEVBO;
class TVEVBOAdapter;
class TVEVBOAdapterLib;
class TVEVBOPart;

// A document as level records hold it: raw, without a declaration.
std::string RecordDocumentText(const pugi::xml_document& doc, pugi::xml_encoding encoding = pugi::encoding_auto);

// Five 3-vectors of 32-bit floats; streamed as these 60 bytes.
struct TVETransform {
  TGLVectorf3 Translate{};
  TGLVectorf3 Scale{1, 1, 1};
  TGLVectorf3 ScaleCenter{};
  TGLVectorf3 Rotate{};  // degrees per axis
  TGLVectorf3 RotateCenter{};

  static TVETransform Identity() { return {}; }
  static TGLMatrixf4 ToMatrix(const TVETransform& t, bool withScale);
  // The rotation about RotateCenter alone.
  static TGLMatrixf4 ToRotationMatrix(const TVETransform& t);
  static TGLMatrixf4 ToInverseMatrix(const TVETransform& t, bool withScale);
  // "Translate", "Rotate", "Scale"; in a sub-group "Advanced" "RotateCenter"
  // and "ScaleCenter"; every entry calls changed after an edit.
  static void PublishTransform(TVEPropertyEditor& editor, TVEEditorHandle group, TVETransform& t,
                               const std::function<void()>& changed);

  void Write(TStream& s) const;
  void Read(TStream& s);
};
static_assert(sizeof(TVETransform) == 60, "a transform is streamed as its 60 bytes");

class TVEVertexList {
 public:
  using TVertexAdded = std::function<TVEVertex*(TVEVertexList& list, TVEVertex* vertex)>;

  // adapters: the engine data's; nil for a list that never draws.
  explicit TVEVertexList(TVEVBOAdapterLib* adapters = nullptr);
  ~TVEVertexList();
  TVEVertexList(const TVEVertexList&) = delete;
  TVEVertexList& operator=(const TVEVertexList&) = delete;

  TVEVertex* Add(const TGLVectorf3& position, const TGLVectorf3& normal);
  TVEVertex* Add(const TGLVectorf3& position, const TGLVectorf3& normal, const TGLVectorf2& tex);
  TVEVertex* Add(const TGLVectorf3& position, const TGLVectorf3& normal, const TGLVectorf2& tex0,
                 const TGLVectorf2& tex1);
  // The same point for both sets when twoSets.
  TVEVertex* Add(const TGLVectorf3& position, const TGLVectorf3& normal, const TGLVectorf2& tex, bool twoSets);
  TVEVertex* Add(const TGLVectorf3& position, const TGLVectorf3& normal, const TGLVectorf4& tex);
  TVEVertex* Add(const TGLVectorf3& position, const TGLVectorf3& normal, const TGLVectorf4& tex0,
                 const TGLVectorf4& tex1);
  TVEVertex* Add(const TGLVectorf3& position, const TGLVectorf3& normal, const TGLVectorf4& tex, bool twoSets);
  TVEVertex* InternalAdd(const TVEVertex& vertex);

  bool Delete(int index) { return FBase->Delete(index); }
  bool FinalDelete(int index) { return FFinal->Delete(index); }
  void Exchange(int a, int b) { FBase->Exchange(a, b); }
  void Clear();
  void Assign(const TVEVertexList& source);

  void ResetTransform();
  void ResetTexTransform();
  void SetEnabled(bool value);
  void SetStaticGeometry(bool value) { StaticGeometry = value; }
  void SetIncludeVerticeColor(bool value);
  void SetMaterial(TVEMaterial* material);

  void UpdateVertice();
  void UpdateVBO();
  // Frees the part and forgets the adapter.
  void FreeVBOPart();

  TGLVectorf3 ApplyReverseTransform(const TGLVectorf3& point, bool withTranslation) const;
  TGLVectorf3 RotatePoint(const TGLVectorf3& point) const;
  TGLVectorf3 TransformPoint(const TGLVectorf3& point, bool withRotation) const;
  // A final vertex mapped back into base space (texture sets too).
  TVEVertex TransformVertex(const TVEVertex& vertex, bool packedTexture) const;
  void Tesselate();

  // "Incompatible stream version" outside 1..10; counts larger than the bytes
  // left could hold are refused before anything is allocated.
  void LoadFromStream(TStream& stream, TVEEngineData* engineData);
  // storeFlag false: both arrays; else none when Template, else the final ones.
  void SaveToStream(TStream& stream, bool storeFlag) const;

  int Count() const { return FBase->GetCount(); }
  int FinalCount() const { return FFinal->GetCount(); }
  TVEVertex* GetItem(int index) const { return FBase->GetItem(index); }
  TVEVertex* GetFinalItem(int index) const { return FFinal->GetItem(index); }
  TVEPrimitive& Base() { return *FBase; }
  TVEPrimitive& Final() { return *FFinal; }
  const TVEPrimitive& Base() const { return *FBase; }
  const TVEPrimitive& Final() const { return *FFinal; }
  TVEMaterial* Material() const { return FMaterial; }
  TVEShaderProperties& ShaderProperties() const { return *FShaderProperties; }
  TVEVBOPart* VBOPart() const { return FPart; }
  TVEVBOAdapter* VBOAdapter() const { return FAdapter; }
  TVEVBO* VBO() const;
  bool Enabled() const { return FEnabled; }
  bool IncludeVerticeColor() const { return FIncludeVerticeColor; }
  // What an editor edits in place; its change routine applies the value.
  bool& EnabledValue() { return FEnabled; }
  bool& IncludeVerticeColorValue() { return FIncludeVerticeColor; }
  TVEMaterial*& MaterialValue() { return FMaterial; }

  TVECollisionTypes Collisions;
  bool StaticGeometry = true;
  bool Template = false;
  bool ForceIncludeTangent = false;
  // The owner's spheres (local, current, previous); the part's bounds follow the first.
  const TGLVectorf4* BoundingSphere = nullptr;
  TVertexAdded OnVertexAdded;
  // While set the part's write callback writes nothing.
  bool Suspended = false;
  TVETransform Transform;
  TVEVectorOrder RotateOrder = TVEVectorOrder::orderXYZ;
  TVETransform Texture;

 private:
  TVEVertex* Added(TVEVertex* vertex);
  void FillShaderProperties();
  TVEVertex FinalOf(const TVEVertex& base) const;
  void LoadRecord(TStream& stream, TVEEngineData* engineData);
  void ReadVertices(TStream& stream, TVEPrimitive& into, int version);
  void WriteVertices(TStream& stream, const TVEPrimitive& from, int sets) const;

  TVEVBOAdapterLib* FAdapters;
  std::unique_ptr<TVEPrimitive> FBase;
  std::unique_ptr<TVEPrimitive> FFinal;
  std::unique_ptr<TVEShaderProperties> FShaderProperties;
  TVEVBOAdapter* FAdapter = nullptr;
  TVEVBOPart* FPart = nullptr;  // the adapter owns it; we free it through the adapter
  TVEMaterial* FMaterial = nullptr;
  // The material the shader properties were built for; an editor may have
  // changed FMaterial in place since.
  TVEMaterial* FPropertiesFor = nullptr;
  bool FEnabled = true;
  bool FIncludeVerticeColor = false;
};

}  // namespace vesk
