#pragma once
// Primitives (vertex lists of one material, drawn as triangles), meshes (named
// arrays of primitives) and the engine data's mesh library, which the engine
// data uploads into its VBO library when it prepares rendering.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Engine/vbo/VEVBOLib.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVEMaterial;
class TVEVBO;
class TVEVBOWriterBase;

class TVEPrimitive {
 public:
  using TUploadHook = std::function<void(TVEPrimitive& primitive, TVEVBO& vbo)>;

  TVEPrimitive();
  virtual ~TVEPrimitive();
  TVEPrimitive(const TVEPrimitive&) = delete;
  TVEPrimitive& operator=(const TVEPrimitive&) = delete;

  // Appends a record of the cache filled with a copy of vertex.
  TVEVertex* Add(const TVEVertex& vertex);
  // Colour off and white; texture sets as the arguments give them: a 2D point
  // p becomes (p, 0, 1) alone and (p, 0, 0) as one of two.
  TVEVertex* AddVertex(const TGLVectorf3& position, const TGLVectorf3& normal);
  TVEVertex* AddVertex(const TGLVectorf3& position, const TGLVectorf3& normal, const TGLVectorf2& tex);
  TVEVertex* AddVertex(const TGLVectorf3& position, const TGLVectorf3& normal, const TGLVectorf2& tex0,
                       const TGLVectorf2& tex1);
  TVEVertex* AddVertex(const TGLVectorf3& position, const TGLVectorf3& normal, const TGLVectorf4& tex);
  TVEVertex* AddVertex(const TGLVectorf3& position, const TGLVectorf3& normal, const TGLVectorf4& tex0,
                       const TGLVectorf4& tex1);
  // Position, normal, colour and texture sets; not where it was written.
  static void CopyVertex(const TVEVertex& source, TVEVertex& target);
  // A record of no cache; a primitive that is handed it (SetItem) frees it.
  static std::unique_ptr<TVEVertex> CloneVertex(const TVEVertex& source);
  void AddPrimitive(const TVEPrimitive& other);

  bool Delete(int index);
  void Clear();
  void Exchange(int i, int j);
  // New entries are nil; entries cut off go back to the cache.
  void SetCount(int count);
  int GetCount() const { return static_cast<int>(FVertices.size()); }
  // Nil out of range.
  TVEVertex* GetItem(int index) const;
  // Replaces the pointer only: the record it held is the caller's again.
  void SetItem(int index, TVEVertex* vertex);
  // Of the first vertex; 0 when empty.
  int GetTexCoordSetCount() const;

  // Per corner of each whole triangle: set 0 := (tangent, u), set 1 :=
  // (bitangent, v). Nothing below 3 vertices or 2 sets.
  void CalculateTangents();
  // The triangles (k, k+1, k+2) that lie in the start triangle's plane and
  // touch it or another collected one, start first.
  void CollectConnectedTriangles(const TVETriangleIndex& start, TVETriangleIndexList& list) const;

  // Rows follow the buffer's layout, declared from the first vertex when the
  // buffer has none; expected is the row count to presize for.
  void WriteVertexToVBO(TVEVBO& vbo, int index, int expected);
  void Upload(TVEVBO& vbo);
  void UploadToVBOLib(TVEVBOLib& lib);
  void WriteToWriter(TVEVBOWriterBase& writer);
  virtual void BeforeUpload(TVEVBO& vbo);

  TVEVertexCache& VertexCache() { return FCache; }
  const std::vector<TVEVertex*>& Vertices() const { return FVertices; }
  bool HasTangents() const { return FHasTangents; }

  TVEMaterial* Material = nullptr;  // not owned
  // Kept for the level objects, which give them their meaning.
  bool Flag1 = true;
  bool Flag2 = true;
  std::int32_t LevelValues[4] = {0, 0, 0, 0};
  TUploadHook OnUpload;

 private:
  // The texture sets and colour of the rows a buffer holds.
  struct TRowLayout {
    int Sets = 0;
    bool Color = false;
  };
  const TVEVertex& First() const;
  TRowLayout BufferLayout(const TVEVBO& vbo) const;
  // Declares the buffer's columns when it has none.
  TRowLayout LayoutOf(TVEVBO& vbo);
  TVEVertex* Append();

  TVEVertexCache FCache;
  std::vector<TVEVertex*> FVertices;
  bool FHasTangents = false;
};

using TVEPrimitives = std::vector<TVEPrimitive*>;

struct TVEMeshPart {
  TVEVBO* VBO = nullptr;            // not owned
  TVEMaterial* Material = nullptr;  // not owned
  std::uint32_t FirstRow = 0;
  // -1 until uploaded; then the buffer's row count after the mesh plus one.
  std::int32_t End = -1;
};

class TVEMesh {
 public:
  explicit TVEMesh(std::string name = {});
  ~TVEMesh();
  TVEMesh(const TVEMesh&) = delete;
  TVEMesh& operator=(const TVEMesh&) = delete;

  void AddPrimitive(TVEPrimitive* primitive);
  int AddPart(TVEVBO* vbo, TVEMaterial* material);
  // From the last part; -1 when none.
  int IndexOfVBO(const TVEVBO* vbo) const;
  int OnPrimitiveUpload(TVEPrimitive& primitive, TVEVBO& vbo);
  void UploadToVBO(TVEVBOLib& lib);
  void Clear();

  // A library finds meshes by the name they were made with: no renaming.
  const std::string& Name() const { return FName; }
  const TVEPrimitives& Primitives() const { return FPrimitives; }
  int PartCount() const { return static_cast<int>(FParts.size()); }
  const TVEMeshPart* GetPart(int index) const;

  bool OwnsPrimitives = true;

 private:
  std::vector<std::unique_ptr<TVEMeshPart>> FParts;
  std::string FName;
  TVEPrimitives FPrimitives;
};

class TVEMeshLib {
 public:
  TVEMeshLib() = default;
  ~TVEMeshLib();
  TVEMeshLib(const TVEMeshLib&) = delete;
  TVEMeshLib& operator=(const TVEMeshLib&) = delete;

  // Nil when a mesh of that name (case-sensitive) exists.
  TVEMesh* Add(const std::string& name);
  TVEMesh* AddItem(std::unique_ptr<TVEMesh> mesh);
  // The last mesh of that name; -1 when none.
  int IndexOf(std::string_view name) const;
  TVEMesh* GetItemN(std::string_view name) const { return GetItemI(IndexOf(name)); }
  TVEMesh* GetItemI(int index) const;
  bool Delete(int index);
  void Clear();
  int GetCount() const { return static_cast<int>(FItems.size()); }
  // Every mesh in order (TVEMesh::UploadToVBO), each buffer sized for all of
  // its rows first.
  void UploadToVBO(TVEVBOLib& lib);

 private:
  struct THash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<std::unique_ptr<TVEMesh>> FItems;
  // Name to the last position; rebuilt after a deletion.
  mutable std::unordered_map<std::string, int, THash, std::equal_to<>> FIndex;
  mutable bool FIndexValid = true;
};

}  // namespace vesk
