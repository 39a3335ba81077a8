#pragma once
// The VBO library pairs each material with the vertex buffer that holds its
// geometry; the vertex cache recycles vertex records; TVEVertexVBO matches a
// buffer's layout to a kind of vertex.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/renderer/VEVBO.h"

namespace vesk {

class TVEMaterial;

struct TVEVBOLibEntry {
  TVEMaterial* Material = nullptr;  // not owned; may be nil
  TVEVBO* VBO = nullptr;
};

class TVEVBOLib {
 public:
  TVEVBOLib() = default;
  ~TVEVBOLib();
  TVEVBOLib(const TVEVBOLib&) = delete;
  TVEVBOLib& operator=(const TVEVBOLib&) = delete;

  TVEVBOLibEntry& AddNew();
  void Add(TVEMaterial* material);
  bool Delete(int index);
  bool Delete(TVEMaterial* material);
  void Clear();
  // Creates the material's entry when it has none.
  TVEVBO* GetVBO(TVEMaterial* material);
  TVEVBO* GetVBOi(int index) const;
  TVEMaterial* GetMati(int index) const;
  const TVEVBOLibEntry* GetItemI(int index) const;
  TVEVBO* GetVBON(const std::string& name) const;
  int IndexOf(const TVEMaterial* material) const;
  int IndexOf(const TVEVBO* vbo) const;
  int Count() const { return static_cast<int>(FEntries.size()); }
  void OrderByMaterial();
  void MarkVBOAsUnchanged();
  // Shares the source's buffers; the source should not own them too.
  void CopyFrom(const TVEVBOLib& source, bool onlyWithRows);
  bool HasVBOWithFixedMaterial() const;

  bool Changed = false;
  bool OwnsObjects = true;

 private:
  std::vector<std::unique_ptr<TVEVBOLibEntry>> FEntries;
};

struct TVEVertex {
  TGLVectorf3 Position{};
  TGLVectorf3 Normal{};
  std::vector<TGLVectorf4> TexCoords;  // one per texture set
  TGLVectorf4 Color{};
  bool HasColor = false;
  // Where the vertex was last written: set by the writers, not owned.
  TVEVBO* VBO = nullptr;
  std::uint32_t Row = 0;
};

struct TVETriangleIndex {
  std::uint32_t Index[3];
};
using TVETriangleIndexList = std::vector<TVETriangleIndex>;

// A block of preallocated vertex records with a free list, so records may
// come back in any order; past the block, records are allocated one by one.
class TVEVertexCache {
 public:
  TVEVertexCache() = default;
  ~TVEVertexCache() = default;
  TVEVertexCache(const TVEVertexCache&) = delete;
  TVEVertexCache& operator=(const TVEVertexCache&) = delete;

  // Replaces the block: records taken from the old one must be back.
  void SetCapacity(int capacity);
  int Capacity() const { return FCapacity; }
  // A cleared record.
  TVEVertex* GetVertex();
  // Clears a record of the block and puts it on the free list; frees any other.
  // A block record given back twice is put there once.
  void ReleaseVertex(TVEVertex* vertex);
  // The index of the last free entry: -1 when the block is used up.
  int NextFree() const { return static_cast<int>(FFree.size()) - 1; }

 private:
  std::unique_ptr<TVEVertex[]> FBlock;
  std::vector<TVEVertex*> FFree;  // taken from the back
  std::vector<bool> FIsFree;
  int FCapacity = 0;
};

class TVEVertexVBO {
 public:
  static bool IsCompatible(const TVEVBO& vbo, const TVEVertex& vertex);
  // Answers the row size in bytes.
  static std::uint32_t DeclareElements(TVEVBO& vbo, const TVEVertex& vertex);
};

}  // namespace vesk
