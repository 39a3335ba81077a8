#pragma once
// The VBO library pairs each material with the vertex buffer that holds its
// geometry; the vertex cache recycles vertex records; TVEVertexVBO matches a
// buffer's layout to a kind of vertex.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Engine/vbo/VEVBO.h"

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

// A vertex's texture sets: up to two in the record itself, more on the heap.
// Uploads read millions of vertices in a row, and a heap block per vertex
// cost a dependent cache miss each.
class TVETexCoordSets {
 public:
  static constexpr std::uint32_t kInline = 2;

  TVETexCoordSets() = default;
  TVETexCoordSets(std::initializer_list<TGLVectorf4> sets) { assign(sets.begin(), sets.end()); }
  TVETexCoordSets(const TVETexCoordSets& other) { assign(other.begin(), other.end()); }
  TVETexCoordSets(TVETexCoordSets&& other) noexcept { Take(other); }
  ~TVETexCoordSets() { delete[] FHeap; }
  TVETexCoordSets& operator=(const TVETexCoordSets& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  TVETexCoordSets& operator=(TVETexCoordSets&& other) noexcept {
    if (this != &other) {
      delete[] FHeap;
      Take(other);
    }
    return *this;
  }
  TVETexCoordSets& operator=(std::initializer_list<TGLVectorf4> sets) {
    assign(sets.begin(), sets.end());
    return *this;
  }

  std::size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  TGLVectorf4* data() { return FHeap ? FHeap : FInline; }
  const TGLVectorf4* data() const { return FHeap ? FHeap : FInline; }
  TGLVectorf4* begin() { return data(); }
  TGLVectorf4* end() { return data() + FSize; }
  const TGLVectorf4* begin() const { return data(); }
  const TGLVectorf4* end() const { return data() + FSize; }
  TGLVectorf4& operator[](std::size_t i) { return data()[i]; }
  const TGLVectorf4& operator[](std::size_t i) const { return data()[i]; }

  void clear() { FSize = 0; }
  // New sets are zeros.
  void resize(std::size_t count) {
    Reserve(count);
    TGLVectorf4* sets = data();
    for (std::size_t i = FSize; i < count; ++i) sets[i] = TGLVectorf4{};
    FSize = static_cast<std::uint32_t>(count);
  }
  void push_back(const TGLVectorf4& set) {
    const TGLVectorf4 copy = set;  // set may be one of ours, moved by Reserve
    Reserve(FSize + 1u);
    data()[FSize++] = copy;
  }
  void assign(std::size_t count, const TGLVectorf4& set) {
    const TGLVectorf4 copy = set;  // set may be one of ours, moved by Reserve
    Reserve(count);
    std::fill_n(data(), count, copy);
    FSize = static_cast<std::uint32_t>(count);
  }
  void assign(const TGLVectorf4* first, const TGLVectorf4* last) {
    const auto count = static_cast<std::size_t>(last - first);
    Reserve(count);
    std::copy(first, last, data());
    FSize = static_cast<std::uint32_t>(count);
  }

 private:
  void Reserve(std::size_t count) {
    if (count <= FCapacity) return;
    const std::size_t capacity = std::max<std::size_t>(count, 2u * FCapacity);
    auto* heap = new TGLVectorf4[capacity];
    std::copy(begin(), end(), heap);
    delete[] FHeap;
    FHeap = heap;
    FCapacity = static_cast<std::uint32_t>(capacity);
  }
  void Take(TVETexCoordSets& other) {
    FSize = other.FSize;
    FCapacity = other.FCapacity;
    FHeap = other.FHeap;
    std::copy(other.FInline, other.FInline + kInline, FInline);
    other.FHeap = nullptr;
    other.FSize = 0;
    other.FCapacity = kInline;
  }

  std::uint32_t FSize = 0;
  std::uint32_t FCapacity = kInline;
  TGLVectorf4* FHeap = nullptr;  // owned; nil while the sets fit inline
  TGLVectorf4 FInline[kInline]{};
};

struct TVEVertex {
  TGLVectorf3 Position{};
  TGLVectorf3 Normal{};
  TVETexCoordSets TexCoords;  // one per texture set
  TGLVectorf4 Color{};
  bool HasColor = false;
  // Where the vertex was last written: set by the writers. Row before VBO
  // fills the padding after HasColor (a smaller record reads faster).
  std::uint32_t Row = 0;
  TVEVBO* VBO = nullptr;  // not owned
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
  int NextFree() const { return static_cast<int>(FFree.size()) + FFresh - 1; }

 private:
  std::unique_ptr<TVEVertex[]> FBlock;
  // Records given back, taken from the back before the fresh ones; the block's
  // first FFresh records were never handed out and go from the last down, so
  // the order is that of one stack over the whole block, without filling it.
  std::vector<TVEVertex*> FFree;
  std::vector<bool> FIsFree;
  int FCapacity = 0;
  int FFresh = 0;
};

class TVEVertexVBO {
 public:
  static bool IsCompatible(const TVEVBO& vbo, const TVEVertex& vertex);
  // Answers the row size in bytes.
  static std::uint32_t DeclareElements(TVEVBO& vbo, const TVEVertex& vertex);
};

}  // namespace vesk
