#pragma once
// The collision tree: an octree over the triangles of a level's static
// geometry. Leaves hold, per level object, index triples into the object's
// final (world-space) primitive. It answers which leaves a point, sphere,
// box, triangle or line may touch and finds the nearest triangle hit along a
// ray or segment. Read from the map's collision files or built from a level
// object hierarchy. Several threads may query one tree at once.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Engine/engine/collision/VECollisionBox.h"
#include "Engine/engine/collision/VECollisionRecords.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/util/VELists.h"

namespace vesk {

class TVECollisionTree;
class TVELObject;
class TVEPrimitive;
class TVERenderStatistics;

// Node records nest at most this deep; a float octree never needs more.
inline constexpr int kMaxCollisionTreeDepth = 64;

struct TVETriangleEntry {
  std::int32_t Index[3];
  friend bool operator==(const TVETriangleEntry&, const TVETriangleEntry&) = default;
};
static_assert(sizeof(TVETriangleEntry) == 12, "triangle entries are streamed as 12 bytes");

// Leaves the entries of a resized block as they are: the reader fills
// them at once, so zeroing would only cost a pass over the memory.
template <class T>
struct TVEUninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TVEUninitializedAllocator<U>;
  };
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) ::new (static_cast<void*>(p)) U;
    else ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// A block the loader read the tree file into. Lists keep their entries in
// it (no second copy of 30 MB); it goes with the last list that uses it.
struct TVETriangleBlock {
  TVETriangleBlock() = default;
  TVETriangleBlock(const TVETriangleBlock&) = delete;
  TVETriangleBlock& operator=(const TVETriangleBlock&) = delete;
  ~TVETriangleBlock() { std::free(Data); }
  void* Data = nullptr;  // malloc'ed; the loader may shrink (and so move) it
};

// The entries of one list: either kept in a read block, shared with the
// other lists loaded from it, or in storage of the list's own. Reading is
// const only, so queries on several threads never change a list; every
// change first moves entries kept in a block to storage of their own.
class TVETriangleEntries {
 public:
  using value_type = TVETriangleEntry;
  using const_iterator = const TVETriangleEntry*;
  using iterator = const_iterator;

  std::size_t size() const { return FBlock ? FCount : FOwn.size(); }
  bool empty() const { return size() == 0; }
  const TVETriangleEntry* data() const {
    return FBlock ? reinterpret_cast<const TVETriangleEntry*>(static_cast<const char*>(FBlock->Data) + FOffset)
                  : FOwn.data();
  }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }
  const TVETriangleEntry& operator[](std::size_t i) const { return data()[i]; }
  const TVETriangleEntry& front() const { return data()[0]; }
  const TVETriangleEntry& back() const { return data()[size() - 1]; }
  // True while the entries are kept in a read block.
  bool InReadBlock() const { return FBlock != nullptr; }

  void push_back(const TVETriangleEntry& t) { Own().push_back(t); }
  void pop_back() { Own().pop_back(); }
  // New entries are left unset, as the reader fills them at once.
  void resize(std::size_t n) { Own().resize(n); }
  void reserve(std::size_t n) { Own().reserve(n); }
  void assign(const_iterator first, const_iterator last) {
    Storage copy(first, last);  // the range may be this list's own
    Drop();
    FOwn = std::move(copy);
  }
  iterator insert(const_iterator at, const TVETriangleEntry& t) {
    const auto i = at - begin();
    const TVETriangleEntry copy = t;  // t may be one of the entries
    Storage& own = Own();
    own.insert(own.begin() + i, copy);
    return own.data() + i;
  }
  iterator erase(const_iterator first, const_iterator last) {
    const auto from = first - begin(), to = last - begin();
    Storage& own = Own();
    own.erase(own.begin() + from, own.begin() + to);
    return own.data() + from;
  }
  iterator erase(const_iterator at) { return erase(at, at + 1); }
  void clear() {
    Drop();
    FOwn.clear();
  }
  // Writable entries, in storage of the list's own.
  TVETriangleEntry* MutableData() { return Own().data(); }
  TVETriangleEntry& Edit(std::size_t i) { return Own()[i]; }

  // The loader's: count entries at offset (a multiple of 4) in the block.
  void KeepInBlock(std::shared_ptr<const TVETriangleBlock> block, std::size_t offset, std::size_t count) {
    FOwn = {};
    FBlock = std::move(block);
    FOffset = offset;
    FCount = count;
  }

  friend bool operator==(const TVETriangleEntries& a, const TVETriangleEntries& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  using Storage = std::vector<TVETriangleEntry, TVEUninitializedAllocator<TVETriangleEntry>>;
  Storage& Own() {
    if (FBlock) {
      Storage copy(begin(), end());
      Drop();
      FOwn = std::move(copy);
    }
    return FOwn;
  }
  void Drop() {
    FBlock.reset();
    FOffset = FCount = 0;
  }

  Storage FOwn;
  std::shared_ptr<const TVETriangleBlock> FBlock;
  std::size_t FOffset = 0, FCount = 0;
};

// The triangles of one level object inside one node.
class TVEVerticeList {
 public:
  TVETriangleEntries Triangles;
  TVEPrimitive* Primitive = nullptr;  // the object's final primitive, borrowed
  TVELObject* Object = nullptr;       // borrowed
};

using TVEVerticeListList = std::vector<std::unique_ptr<TVEVerticeList>>;

class TVECollisionNode {
 public:
  explicit TVECollisionNode(TVECollisionTree* tree, TVECollisionNode* parent = nullptr)
      : Parent(parent), FTree(tree) {}
  ~TVECollisionNode();
  TVECollisionNode(const TVECollisionNode&) = delete;
  TVECollisionNode& operator=(const TVECollisionNode&) = delete;

  // Centre c, half-size h: corners, planes and radius follow.
  void SetGeometry(const TGLVectorf3& centre, float halfSize);
  // A child's: its faces are the parent's faces and centre planes as they
  // are, so neighbours share each face exactly (c ± h rounded on its own
  // left gaps of a few ULP between them).
  void SetGeometry(const TGLVectorf3& centre, float halfSize, const TGLVectorf3& lo, const TGLVectorf3& hi);
  // The cube's lowest and highest corner.
  const TGLVectorf3& Lo() const { return Corners[0]; }
  const TGLVectorf3& Hi() const { return Corners[7]; }
  // Frees children and vertex lists; the tree reports a change.
  void Clear();
  // Drops the vertex list of the object's primitive here and below; emptied
  // nodes stay.
  void RemoveObject(TVELObject* object);

  bool ContainsPoint(const TGLVectorf3& p) const;
  bool TouchesSphere(const TGLVectorf4& sphere) const;
  bool TouchesTriangle(const TGLVectorf3& p1, const TGLVectorf3& p2, const TGLVectorf3& p3) const;
  bool TouchesLine(const TGLVectorf3& start, const TGLVectorf3& end) const;
  // With the unit direction from start to end, made once per query.
  bool TouchesLine(const TGLVectorf3& start, const TGLVectorf3& end, const TGLVectorf3& d) const;
  bool TouchesBox(const TGLVectorf3& p, const TGLVectorf3& half) const;
  // Whether a box of these half-extents moving from start to end may touch
  // the cube: the segment against the cube grown by them.
  bool TouchesSweptBox(const TGLVectorf3& start, const TGLVectorf3& end, const TGLVectorf3& half) const;
  bool IsLeaf() const { return Children.empty(); }
  TVECollisionTree* Tree() const { return FTree; }

  std::vector<std::unique_ptr<TVECollisionNode>> Children;
  TVECollisionNode* Parent = nullptr;
  TVEVerticeListList VertexLists;
  TVEBoxCorners Corners{};
  TVEBoxPlanes Planes{};
  TGLVectorf3 Centre{};
  float HalfSize = 0;
  float Radius = 0;  // HalfSize * sqrt(3), never streamed

 private:
  friend class TVECollisionTree;
  TVECollisionTree* FTree;
};

class TVECollisionTree {
 public:
  TVECollisionTree();
  ~TVECollisionTree();
  TVECollisionTree(const TVECollisionTree&) = delete;
  TVECollisionTree& operator=(const TVECollisionTree&) = delete;

  void Clear();
  // Reads the tree records; names and identifiers resolve under root. On an
  // error the tree stays as far as it was read and the exception passes on.
  void LoadFromStream(TStream& stream, TVELObject& root);
  void BuildTree(TVELObject& level, int minLevel, int maxLevel, int maxVertice, bool simpleCollision);
  // Extends min and max by every vertex of every visible object below root.
  static void GetMapDimension(const TVELObject& root, TGLVectorf3& minDimension, TGLVectorf3& maxDimension);

  // Node queries append leaves (with triangles) to the caller's list.
  void NodesInPoint(const TGLVectorf3& point, TVELinkedList& target) const;
  void NodesInSphere(const TGLVectorf4& sphere, TVELinkedList& target) const;
  void NodesInSpheres(const TGLVectorf4& start, const TGLVectorf4& end, TVELinkedList& target) const;
  void NodesInTriangle(const TGLVectorf3& p1, const TGLVectorf3& p2, const TGLVectorf3& p3,
                       TVELinkedList& target) const;
  void NodesInLine(const TGLVectorf3& start, const TGLVectorf3& end, TVELinkedList& target) const;
  void NodesInAABB(const TGLVectorf3& start, const TGLVectorf3& end, const TGLVectorf3& half,
                   TVELinkedList& target) const;
  // The leaves a box of these half-extents (a sphere: its radius on every
  // axis) may touch anywhere on its way from start to end; also from start to
  // the second end when one is given. What the entries sweep against.
  void NodesAlongMove(const TGLVectorf3& start, const TGLVectorf3& end, const TGLVectorf3& half,
                      TVELinkedList& target, const TGLVectorf3* secondEnd = nullptr) const;

  // start + normalise(direction) * 1000, or the nearest hit before it.
  TGLVectorf3 ShootRay(const TGLVectorf3& start, const TGLVectorf3& direction, bool* intersected = nullptr,
                       TGLVectorf3* intersectNormal = nullptr) const;
  TGLVectorf3 LineIntersection(const TGLVectorf3& start, const TGLVectorf3& end, bool* intersected = nullptr,
                               TVEMaterial** material = nullptr) const;
  bool LineIntersection(const TGLVectorf3& start, const TGLVectorf3& end, TVECollisionInfo& info) const;
  bool LineIntersection(const TVECollisionQuery& query, TVECollisionInfo& info) const;
  bool MoveIntersection(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& intersectPoint,
                        TGLVectorf3& intersectNormal) const;

  // Removes the object's triangles from every node; the nodes stay.
  void RemoveObject(TVELObject* object);

  // Query-record intersections are timed into it, on the thread that set it.
  // The level sets it every frame, also while the light job queries.
  void SetStatistics(TVERenderStatistics* statistics);
  TVERenderStatistics* Statistics() const { return FStatistics.load(std::memory_order_acquire); }

  TVECollisionNode& Root() { return *FRoot; }
  const TVECollisionNode& Root() const { return *FRoot; }
  // Raised by every change of content; the per-thread leaf caches follow it.
  std::uint64_t ChangeCount() const { return FChanges.load(std::memory_order_acquire); }
  // For a holder that changed nodes' vertex lists itself.
  void MarkChanged() { Changed(); }
  std::uint64_t Serial() const { return FSerial; }

  // The walk's own copy of the tree: the nodes' boxes in one array and the
  // leaves' triangle corners read straight through. Made at the first ray or
  // line query after a change of content; geometry moved later is seen
  // after the next build or load.
  struct TWalk;

 private:
  friend class TVECollisionNode;
  void Changed() { FChanges.fetch_add(1, std::memory_order_acq_rel); }
  const TWalk& Walk() const;

  std::unique_ptr<TVECollisionNode> FRoot;
  std::atomic<TVERenderStatistics*> FStatistics{nullptr};
  std::atomic<std::thread::id> FStatisticsThread{};
  std::atomic<std::uint64_t> FChanges{0};
  std::uint64_t FSerial;
  mutable std::mutex FWalkLock;
  mutable std::unique_ptr<TWalk> FWalk;
  mutable std::atomic<std::uint64_t> FWalkFor{0};  // change count + 1 it was made for
};

}  // namespace vesk
