#pragma once
// The in-memory model: what the model file reader fills and the preview draws.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/model/engine_object.h"
#include "content/model/material_info.h"
#include "content/model/model_texture_data.h"

namespace content {

// Row-major 4x4, element [row*4+col], translation in elements 12..14; row
// vectors multiplied from the left, so A x B applies A first.
using TGLMatrixf4 = std::array<float, 16>;

TGLMatrixf4 IdentityMatrix();
TGLMatrixf4 MatrixMultiply(const TGLMatrixf4& a, const TGLMatrixf4& b);

// A VERT record exactly as the file stores it.
struct TVertex {
  // Left unset: a vertex list is sized and then read over whole, and filling
  // it with zeros first would cost as much as the read.
  TVertex() {}  // NOLINT(modernize-use-equals-default): = default would zero it in vector(n)
  float Position[3];
  float Normal[3];
  float TexCoord[2];
};
static_assert(sizeof(TVertex) == 32);

// One VERT section. The vertices are filled once; triangles point into them.
class TVertexBuffer {
 public:
  TVertexBuffer() = default;
  explicit TVertexBuffer(std::vector<TVertex> vertices) : VertexList(std::move(vertices)) {}
  const std::vector<TVertex> VertexList;
};

struct TTriangle {
  std::array<const TVertex*, 3> Vertex{};  // into a vertex buffer, not owned
};

class TSceneGraphNode {
 public:
  virtual ~TSceneGraphNode() = default;
  std::vector<TSceneGraphNode*> Children;  // not owned
  std::vector<TGLMatrixf4> Transforms;
};

// The root that the scene-graph build makes.
class TDummySceneGraphNode final : public TSceneGraphNode {};

// One PART record of a LODE section.
class TModelPart : public TSceneGraphNode {
 public:
  TModelPart();

  std::vector<TTriangle>& Triangles() { return FTriangles; }
  const std::vector<TTriangle>& Triangles() const { return FTriangles; }
  TEngineObject* VBO() const { return FVBO.get(); }
  void SetVBO(std::unique_ptr<TEngineObject> vbo) { FVBO = std::move(vbo); }

  int32_t MaterialIndex = 0;
  int32_t LOD = 0;
  int32_t HighlightMode = 0;
  TGLMatrixf4 Transform;
  TTextureInfo* DiffuseTexture = nullptr;  // references set by the preview
  TTextureInfo* SpecularTexture = nullptr;
  TTextureInfo* NormalTexture = nullptr;
  TMaterialInfo* Material = nullptr;       // set by the reader
  int32_t PartScenRefIndex = 0;
  std::array<float, 4> RenderColor{};
  int32_t TriangleType = 0;
  TModelTextureData* DiffuseRenderTexture = nullptr;
  TModelTextureData* SpecularRenderTexture = nullptr;
  TModelTextureData* NormalRenderTexture = nullptr;

 private:
  std::vector<TTriangle> FTriangles;
  std::unique_ptr<TEngineObject> FVBO;
};

class TModelData {
 public:
  TModelData() = default;
  virtual ~TModelData() = default;
  TModelData(const TModelData&) = delete;
  TModelData& operator=(const TModelData&) = delete;

  virtual void Clear();

  std::vector<std::unique_ptr<TVertexBuffer>> VertexBuffer;  // in VERT order
  std::vector<std::unique_ptr<TModelPart>> ModelParts;       // in LODE order
  std::vector<int32_t> PeerMap;          // SCEN peer per scene node, -1 none
  std::vector<int32_t> ChildMap;         // SCEN child per scene node, -1 none
  std::vector<int32_t> TransMap;         // AMAP matrix per scene node, -1 none
  std::vector<int32_t> PartScenRefList;  // scene node of each part
  std::map<std::string, std::unique_ptr<TModelTextureData>> RuntimeTextures;
  std::vector<int32_t> AnimMap;          // SGAL entry per scene node
  std::map<int32_t, std::string> RefpSceneDict;
  std::vector<int32_t> IndexList;
  std::vector<TGLMatrixf4> Transformations;
};

class TCompleteModelData : public TModelData {
 public:
  ~TCompleteModelData() override;
  void Clear() override;

  bool HasTexture(const std::string& name) const;
  std::string GenerateSummary() const;

  TTextureList Textures;
  TMaterialList Materials;
};

class TBglModelData : public TCompleteModelData {
 public:
  std::array<uint8_t, 16> Id{};
};

}  // namespace content
