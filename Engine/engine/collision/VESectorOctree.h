#pragma once
// The box tree over the triangles of a sector's static geometry. Each node
// keeps, per level object, the indices of its own triangles; BuildVBOs gives
// leaves their own buffers and inner nodes buffers merged from their
// descendants, so a subtree wholly in view draws with few calls.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Engine/engine/collision/VECollisionBox.h"
#include "Engine/services/VESectorVisibility.h"
#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TStream;
class TVEFrustum;
class TVELObject;
class TVEMaterial;
class TVEVBO;
class TVEVBOLib;

// Octree node records nest at most this deep: the builder takes MaxLevel as
// a byte and so never writes deeper.
inline constexpr int kMaxSectorOctreeDepth = 256;

using TVEInSectorEvent = std::function<bool(const TGLVectorf3& point)>;

// Leaves the elements that resize adds unset: a record's indices are read
// straight over them, and zeroing millions first cost more than the read.
template <class T>
struct TVEUnsetOnResize : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TVEUnsetOnResize<U>;
  };
  TVEUnsetOnResize() = default;
  template <class U>
  TVEUnsetOnResize(const TVEUnsetOnResize<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

struct TVENodeElementEntity {
  TVELObject* Object = nullptr;  // borrowed; nil when a record named none found
  // Three per triangle into the final primitive.
  std::vector<std::int32_t, TVEUnsetOnResize<std::int32_t>> Indices;
  // As read, until ResolveObjects: the name (content version 1) or the GUID.
  std::string PendingName;
  std::array<std::uint8_t, 16> PendingId{};
  bool Pending = false;
  bool ByName = false;
  void AddTriangle(std::int32_t i);
};

class TVENodeContent {
 public:
  explicit TVENodeContent(TVEVBOLib* vboLib) : FVBOLib(vboLib) {}
  ~TVENodeContent() { ReleaseVBOs(); }
  TVENodeContent(const TVENodeContent&) = delete;
  TVENodeContent& operator=(const TVENodeContent&) = delete;

  // Removes this node's VBOs from the library.
  void ReleaseVBOs();
  void Clear();
  TVENodeElementEntity* EntityOf(TVELObject* object);

  TVEVBOLib* VBOLib() const { return FVBOLib; }
  std::vector<std::unique_ptr<TVENodeElementEntity>> Elements;
  std::vector<TVENodeElementEntity*> Inherited;  // descendants' entities, not owned
  std::vector<TVEVBO*> VBOs;  // owned by the library

 private:
  TVEVBOLib* FVBOLib;
};

class TVESectorOctreeNode : public IVESectorNode {
 public:
  TVESectorOctreeNode(TVEVBOLib* vboLib, TVESectorOctreeNode* parent, TVEInSectorEvent inSector);
  // Scripts can hold nodes: their handles go with them.
  virtual ~TVESectorOctreeNode() { VEForgetHostObject(this); }

  void CalculateBounds();
  bool PointInNode(const TGLVectorf3& point) const;
  // True when node is a descendant of this one.
  bool IsParentOfNode(const IVESectorNode* node) const override;
  bool HasChildren() const;
  bool IsVisibleFromFrustum(const TVEFrustum& frustum) const;
  // Appends the nodes drawn with their own VBOs; true when this node is seen.
  bool CheckVisibility(const TVEFrustum& frustum, std::vector<IVESectorNode*>& list);
  // The nearest node with VBOs, from this one upwards, shows or hides them.
  void SetVBOsEnabled(bool value) override;
  bool TriangleInNode(const TGLVectorf3& a, const TGLVectorf3& b, const TGLVectorf3& c) const;

  std::array<std::unique_ptr<TVESectorOctreeNode>, 8> Children;
  TVESectorOctreeNode* Parent = nullptr;
  TVENodeContent Content;
  TVEBoxCorners Corners{};
  TVEBoxPlanes Planes{};
  TGLVectorf3 Position{};
  TGLVectorf3 HalfSize{};
  TVEInSectorEvent InSector;

 private:
  // inside: the node's box lies wholly in the frustum, so its children's do
  // too and need no test. prefix: the entries the caller's list held before.
  bool CheckVisibility(const TVEFrustum& frustum, std::vector<IVESectorNode*>& list, bool inside,
                       std::size_t prefix);
};

class TVESectorOctree {
 public:
  explicit TVESectorOctree(TVEVBOLib* vboLib = nullptr);
  ~TVESectorOctree();

  void Clear();
  // Raises "Can not build sector octree without event assignment" without an
  // in-sector event. Limits are taken as bytes.
  void BuildOctree(TVELObject* root, std::int32_t minLevel, std::int32_t maxLevel, std::int32_t maxVertice);
  void BuildVBOs();
  // upload false writes the buffers' rows only; true makes the buffers too,
  // at once with a context current, else at their first draw.
  void BuildVBOs(bool upload);
  // (sic) the name the sector code and scripts call.
  void CheckVisibilty(const TVEFrustum& frustum, std::vector<IVESectorNode*>& list);
  void MarkObjectsAsManaged(std::vector<TVEMapSector*>* sectors);
  void SetVBOsVisible(bool value);
  void SetMaterial(TVELObject* object, TVEMaterial* material);
  // Lines of every node's box in the colour given (editor highlight).
  void RenderBounds(const TGLVectorf4& colour) const;

  // Objects resolve under root; a record names them by absolute name
  // (content version 1) or GUID (2). Counts are checked against the bytes left.
  // Without a root the entities wait for ResolveObjects (a level resolves
  // once the whole tree has loaded).
  void LoadFromStream(TStream& stream, TVELObject* root);
  // Finds the objects read and checks every index against the object's
  // vertex count ("Invalid vertex index"); a name found nowhere leaves nil.
  void ResolveObjects(TVELObject* root);
  void SaveToStream(TStream& stream) const;

  TVESectorOctreeNode* RootNode() const { return FRoot.get(); }
  const std::vector<TVEVBO*>& VBOs() const { return FVBOs; }
  TVEVBOLib* VBOLib() const { return FVBOLib; }
  void SetVBOLib(TVEVBOLib* lib) { FVBOLib = lib; }
  TVEInSectorEvent OnInSector;

 private:
  TVEVBOLib* FVBOLib;
  std::unique_ptr<TVESectorOctreeNode> FRoot;
  std::vector<TVEVBO*> FVBOs;
};

}  // namespace vesk
