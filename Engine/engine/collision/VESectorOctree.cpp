/*
 * Builds, stores and queries an octree over the triangles of a sector's static geometry.
 * BuildOctree gathers the qualifying objects under a root and fits the root box to their vertices
 * that the in-sector event accepts. Fill and Split then descend: below MinLevel a node always
 * splits, and from there a node keeps, per object, the index triples of the triangles touching its
 * box. It splits into eight children once one object's triangles there would exceed MaxVertice,
 * unless depth has reached MaxLevel. BuildVBOs then gives every node per-object buffers in the
 * node's library, and CheckVisibility lists the nodes whose buffers draw for a frustum.
 * SaveToStream and LoadFromStream write and read a versioned recursive record, with object
 * references resolved by name or GUID afterwards.
 */
#include "Engine/engine/collision/VESectorOctree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>

#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/renderer/VEFrustum.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/vbo/VEVBO.h"
#include "Engine/vbo/VEVBOLib.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEUniqueId.h"

namespace vesk {

namespace {

using H = TVEStreamHelper;

// A vertex counts as beyond a face plane only when its PlaneSide exceeds this, so a triangle lying
// on a face within rounding still goes on to the finer tests.
constexpr float kOutsideMargin = 1e-5f;
// Child centres in slot order, as signs of (x, y, z).
constexpr int kChildSigns[8][3] = {{-1, 1, -1}, {-1, 1, 1}, {1, 1, -1}, {1, 1, 1},
                                   {-1, -1, -1}, {-1, -1, 1}, {1, -1, -1}, {1, -1, 1}};

// The index comes from Fill's triangle loop, which keeps i + 2 below the vertex count.
const TGLVectorf3& CornerOf(const TVELObject& object, std::int32_t index) {
  return object.Vertice.Final().GetItem(index)->Position;
}

// The object, then its geometric children.
void CollectObjects(TVELObject* object, std::vector<TVELObject*>& out) {
  // Preorder walk: the children are still visited when their parent is left out for being dynamic,
  // disabled, a template or empty.
  if (!object) return;
  const TVEPrimitive& final = object->Vertice.Final();
  if (object->StaticGeometry() && object->Vertice.Enabled() && !object->Vertice.Template && final.GetCount() > 0)
    out.push_back(object);
  for (int i = 0; i < object->GetGeometryChildCount(); ++i) CollectObjects(object->Items(i), out);
}

// MinLevel forces splitting down to that depth, MaxLevel ends splitting, and MaxVertice is the
// index count one object may hold in one node before the node splits.
struct TBuildLimits {
  int MinLevel, MaxLevel, MaxVertice;
};

// A node with no entities of its own still counts when any descendant holds some.
bool SubtreeHasElements(const TVESectorOctreeNode& node) {
  if (!node.Content.Elements.empty()) return true;
  for (const auto& child : node.Children)
    if (child && SubtreeHasElements(*child)) return true;
  return false;
}

void Fill(TVESectorOctreeNode& node, int depth, const std::vector<TVELObject*>& objects, const TBuildLimits& limits);

// Each child has half the parent's half-size, and its centre is moved by that half along each
// axis. For example, a parent at the origin with half-size 4 gives slot 0 the centre (-2, 2, -2)
// and half-size 2. A child is filled before it is kept, and an empty one is dropped, so its slot
// stays null; HasChildren and the VBO walk rely on that.
void Split(TVESectorOctreeNode& node, int depth, const std::vector<TVELObject*>& objects,
           const TBuildLimits& limits) {
  const TGLVectorf3 half = Vec3Scale(node.HalfSize, 0.5f);
  for (int slot = 0; slot < 8; ++slot) {
    auto child = std::make_unique<TVESectorOctreeNode>(node.Content.VBOLib(), &node, node.InSector);
    child->HalfSize = half;
    child->Position = {node.Position.x + kChildSigns[slot][0] * half.x, node.Position.y + kChildSigns[slot][1] * half.y,
                       node.Position.z + kChildSigns[slot][2] * half.z};
    child->CalculateBounds();
    Fill(*child, depth + 1, objects, limits);
    if (SubtreeHasElements(*child)) node.Children[static_cast<std::size_t>(slot)] = std::move(child);
  }
}

// Every object of the whole list is tested again at each node; TriangleInNode alone decides which
// triangles land here.
void Fill(TVESectorOctreeNode& node, int depth, const std::vector<TVELObject*>& objects, const TBuildLimits& limits) {
  if (depth < limits.MinLevel) {
    Split(node, depth, objects, limits);
    return;
  }
  for (TVELObject* object : objects) {
    int taken = 0;
    TVENodeElementEntity* entity = nullptr;
    try {
      const std::int32_t count = object->Vertice.Final().GetCount();
      // Vertices past the last full triple are ignored: with 8 vertices, only the triangles at 0
      // and 3 are tested.
      for (std::int32_t i = 0; i + 2 < count; i += 3) {
        if (!node.TriangleInNode(CornerOf(*object, i), CornerOf(*object, i + 1), CornerOf(*object, i + 2))) continue;
        // `taken` counts one object only. With MaxVertice 6, the third triangle found gives 6 + 3
        // > 6, so the node splits. Clear throws away what earlier objects left here too, because
        // Split refills the children from the full list.
        if (limits.MaxVertice < taken + 3 && depth < limits.MaxLevel) {
          node.Content.Clear();
          Split(node, depth, objects, limits);
          return;
        }
        if (!entity) {
          node.Content.Elements.push_back(std::make_unique<TVENodeElementEntity>());
          entity = node.Content.Elements.back().get();
          entity->Object = object;
          // count - i bounds what the rest of the object can add; the shrink after the loop hands
          // back the unused part.
          entity->Indices.reserve(static_cast<std::size_t>(count - i));
        }
        entity->AddTriangle(i);
        taken += 3;
      }
    } catch (...) {
      std::string text = "Octree Build: Obj = " + (object ? object->GetAbsoluteName() : std::string("(null)")) +
                         " Vertice added: " + std::to_string(taken);
      if (entity) text += " Elem Cache: " + std::to_string(entity->Indices.capacity());
      VEEventLog().Error("Exception", text);
      throw;
    }
    if (entity) entity->Indices.shrink_to_fit();
  }
}

// Layout: version 1, six floats for the centre and then the half-size, content version 2, an
// entity count, and per entity a 16-byte GUID, an index count and the raw 4-byte indices. Then
// come eight presence bytes, each followed by the child's record when it is 1.
void WriteNode(TStream& s, const TVESectorOctreeNode& node) {
  H::WriteVersion(s, 1);
  for (float v : {node.Position.x, node.Position.y, node.Position.z, node.HalfSize.x, node.HalfSize.y,
                  node.HalfSize.z})
    H::WriteSingle(s, v);
  H::WriteVersion(s, 2);
  // An entity read by a GUID found nowhere keeps it; one read by a name
  // found nowhere has no GUID to write and is left out.
  const auto written = [](const TVENodeElementEntity& e) { return e.Object || !e.ByName; };
  // Counted with the same predicate as the loop below, so the count matches the entries written.
  std::int32_t count = 0;
  for (const auto& e : node.Content.Elements) count += written(*e) ? 1 : 0;
  H::WriteInteger(s, count);
  for (const auto& e : node.Content.Elements) {
    if (!written(*e)) continue;
    if (e->Object)
      VEUniqueID::WriteToStream(e->Object->GUID(), s);
    else
      s.WriteBuffer(e->PendingId.data(), 16);
    H::WriteInteger(s, static_cast<std::int32_t>(e->Indices.size()));
    if (!e->Indices.empty()) s.WriteBuffer(e->Indices.data(), static_cast<std::int64_t>(e->Indices.size()) * 4);
  }
  for (const auto& child : node.Children) {
    H::WriteByte(s, child ? 1 : 0);
    if (child) WriteNode(s, *child);
  }
}

// Reads a count of items of `size` bytes each; refuses what the bytes left
// could not hold (the stream's read error).
std::int32_t ReadCount(TStream& s, std::int64_t size) {
  // A negative `left` means the stream cannot tell its size, and then only the sign is checked.
  // Otherwise, for example, a count of 1000 items of 4 bytes with 100 bytes left throws before
  // anything is allocated from it.
  const std::int32_t n = H::ReadInteger(s);
  const std::int64_t left = s.BytesLeft();
  if (n < 0 || (left >= 0 && std::int64_t{n} * size > left)) throw EReadError("Stream read error");
  return n;
}

// The bytes left of a file read through a handle, which the stream does not
// tell for free: two system calls, worth it for a long index list (read in
// blocks it would be copied again at every growth of the list); -1 for
// every other stream that does not know them.
std::int64_t FileBytesLeft(TStream& s) {
  const std::int64_t left = s.BytesLeft();
  if (left >= 0 || !dynamic_cast<TVEHandleStream*>(&s)) return left;
  const std::int64_t size = s.GetSize(), at = s.GetPosition();
  // A negative position, or a size short of it, gives -1, and the caller then reads in blocks.
  return at >= 0 && size >= at ? size - at : -1;
}

// Mirrors WriteNode, and also accepts content version 1, where an entity names its object by
// string. Every entity waits, marked Pending, for ResolveObjects. The depth check stops a crafted
// record from nesting without limit.
void ReadNode(TStream& s, TVESectorOctreeNode& node, int depth) {
  if (depth >= kMaxSectorOctreeDepth) throw EReadError("Sector octree nested too deep");
  if (H::ReadVersion(s) != 1) H::RaiseVersionError();
  node.Position = H::ReadVec3(s);
  node.HalfSize = H::ReadVec3(s);
  const std::uint8_t content = H::ReadVersion(s);
  if (content != 1 && content != 2) H::RaiseVersionError();
  // 8 is the fewest bytes an entity can take: a 4-byte name length or more, then its 4-byte index
  // count.
  const std::int32_t entities = ReadCount(s, 8);
  for (std::int32_t e = 0; e < entities; ++e) {
    auto entity = std::make_unique<TVENodeElementEntity>();
    entity->Pending = true;
    if (content == 1) {
      const std::int32_t chars = ReadCount(s, 2);
      H::ReadChars(s, chars, entity->PendingName);
      entity->ByName = true;
    } else {
      s.ReadBuffer(entity->PendingId.data(), 16);
    }
    const std::int32_t count = ReadCount(s, 4);
    // One read when the bytes left are known and hold the list; else in
    // blocks, so memory grows only with the bytes that arrived.
    constexpr std::int32_t kSmall = 1 << 16;
    // Example: 100000 indices exceed 1 << 16, so a handle stream's real size is asked for. With
    // 400000 bytes or more left, the list is read in one block; otherwise it is read in blocks of
    // 65536, and a truncated stream fails at ReadBuffer after at most one block too many has been
    // allocated.
    const std::int64_t left = count > kSmall ? FileBytesLeft(s) : s.BytesLeft();
    // max keeps the block positive for an empty list, though the loop then does not run.
    const std::int32_t kBlock = left >= std::int64_t{count} * 4 ? std::max(count, 1) : kSmall;
    for (std::int32_t done = 0; done < count;) {
      const std::int32_t k = std::min(kBlock, count - done);
      if (done == 0) entity->Indices.reserve(static_cast<std::size_t>(k));
      // The allocator leaves the added elements unset; ReadBuffer overwrites all of them.
      entity->Indices.resize(static_cast<std::size_t>(done + k));
      s.ReadBuffer(entity->Indices.data() + done, std::int64_t{k} * 4);
      done += k;
    }
    node.Content.Elements.push_back(std::move(entity));
  }
  for (int slot = 0; slot < 8; ++slot) {
    const std::uint8_t present = H::ReadByte(s);
    // Only 0 and 1 are valid presence bytes.
    if (present > 1) throw EReadError("Invalid octree node");
    if (!present) continue;
    auto child = std::make_unique<TVESectorOctreeNode>(node.Content.VBOLib(), &node, node.InSector);
    ReadNode(s, *child, depth + 1);
    node.Children[static_cast<std::size_t>(slot)] = std::move(child);
  }
  node.CalculateBounds();
}

// Preorder: a parent is visited before its children.
template <class Visit>
void EachNode(TVESectorOctreeNode& node, const Visit& visit) {
  visit(node);
  for (auto& child : node.Children)
    if (child) EachNode(*child, visit);
}

// Children first: inherited entities, then this node's VBOs.
void BuildNodeVBOs(TVESectorOctreeNode& node, bool upload) {
  TVENodeContent& content = node.Content;
  // Old buffers are released and Inherited is rebuilt, so calling again does not duplicate either.
  content.ReleaseVBOs();
  content.Inherited.clear();
  for (auto& child : node.Children) {
    if (!child) continue;
    BuildNodeVBOs(*child, upload);
    // A child with children has already gathered all its leaves' entities, so Inherited only ever
    // holds leaf entities. An inner node's own Elements are never drawn.
    if (child->HasChildren())
      content.Inherited.insert(content.Inherited.end(), child->Content.Inherited.begin(),
                               child->Content.Inherited.end());
    else
      for (auto& e : child->Content.Elements) content.Inherited.push_back(e.get());
  }
  TVEVBOLib* lib = content.VBOLib();
  // Without a library, Inherited is still built but no buffers are made.
  if (!lib) return;
  // Per object in order of first appearance: its entities' vertices in one VBO.
  std::vector<std::pair<TVELObject*, std::vector<const TVENodeElementEntity*>>> groups;
  const auto add = [&groups](const TVENodeElementEntity* e) {
    if (!e->Object || e->Indices.empty()) return;  // an unresolved name draws nothing
    // The linear search keeps first-appearance order, and one buffer per object per node, however
    // many leaves hold that object.
    auto at = std::find_if(groups.begin(), groups.end(), [e](const auto& g) { return g.first == e->Object; });
    if (at == groups.end()) {
      groups.push_back({e->Object, {}});
      at = groups.end() - 1;
    }
    at->second.push_back(e);
  };
  if (node.HasChildren())
    for (const TVENodeElementEntity* e : content.Inherited) add(e);
  else
    for (const auto& e : content.Elements) add(e.get());
  for (const auto& [object, entities] : groups) {
    TVEVBOLibEntry& entry = lib->AddNew();
    entry.Material = object->Vertice.Material();
    auto* vbo = new TVEVBO();
    entry.VBO = vbo;
    vbo->AObject = object;
    vbo->Enabled = true;
    vbo->Hidden = true;  // until the visibility pass shows it
    // Objects the builder collects are static, so this is false for them; a loaded record may
    // resolve to other objects.
    vbo->DynamicData = !object->StaticGeometry();
    TVEPrimitive& primitive = object->Vertice.Final();
    int expected = 0;
    // The total of the group's indices, for example 3 + 6 = 9 for two entities, is passed with
    // every vertex write.
    for (const TVENodeElementEntity* e : entities) expected += static_cast<int>(e->Indices.size());
    for (const TVENodeElementEntity* e : entities)
      for (std::int32_t index : e->Indices) primitive.WriteVertexToVBO(*vbo, index, expected);
    if (upload) vbo->RequestVBO(primitive.GetTexCoordSetCount(), TVEVBOUsage::Static);
    // Drawn with a material, its texture sets go through the material's handlers.
    if (entry.Material) {
      vbo->SetActivateElementHandler(&BindTexCoordArrays);
      vbo->SetDeactivateElementHandler(&UnbindTexCoordArrays);
    }
    content.VBOs.push_back(vbo);
  }
}

// The frustum's box test (some corner in front of every plane), and whether
// every corner is. Per plane only the corner furthest along the normal and
// the one furthest against it count: the same sums the frustum's own test
// forms for those corners, so both answers agree with it.
bool BoxInFrustum(const TVEFrustumPlanes& planes, const TGLVectorf3& c, const TGLVectorf3& size, bool& inside) {
  // The same eight corners, whatever the signs a record gave the half-sizes.
  const TGLVectorf3 h{std::abs(size.x), std::abs(size.y), std::abs(size.z)};
  inside = true;
  for (const auto& plane : planes) {
    const float a = float(plane.x), b = float(plane.y), cz = float(plane.z), d = float(plane.w);
    // This is the corner furthest along the plane's normal. If even it is not in front, the box is
    // outside. For the plane (1, 0, 0, -1) with c at the origin and h.x = 2, fx = 2 gives 1 > 0,
    // so the test passes.
    const float fx = c.x + (a > 0 ? h.x : -h.x), fy = c.y + (b > 0 ? h.y : -h.y), fz = c.z + (cz > 0 ? h.z : -h.z);
    // The assignment also clears `inside` for the caller before returning false.
    if (!(a * fx + b * fy + cz * fz + d > 0)) return inside = false;
    if (inside) {
      // In the same example, nx = -2 gives -3, so the box is not wholly in front. Once `inside` is
      // false, later planes skip this second sum.
      const float nx = c.x + (a > 0 ? -h.x : h.x), ny = c.y + (b > 0 ? -h.y : h.y), nz = c.z + (cz > 0 ? -h.z : h.z);
      inside = a * nx + b * ny + cz * nz + d > 0;
    }
  }
  return true;
}

}  // namespace

// ---- entities and content

void TVENodeElementEntity::AddTriangle(std::int32_t i) {
  // Capacity grows 1024 at a time instead of by the vector's doubling. Fill's reserve usually
  // makes this branch rare.
  if (Indices.size() + 3 > Indices.capacity()) Indices.reserve(Indices.capacity() + 1024);
  Indices.insert(Indices.end(), {i, i + 1, i + 2});
}

// Only buffers still found in the library are deleted; the list is emptied either way. The
// destructor calls this too.
void TVENodeContent::ReleaseVBOs() {
  if (FVBOLib)
    for (TVEVBO* vbo : VBOs) {
      const int index = FVBOLib->IndexOf(vbo);
      if (index >= 0) FVBOLib->Delete(index);
    }
  VBOs.clear();
}

void TVENodeContent::Clear() {
  ReleaseVBOs();
  Elements.clear();
  Inherited.clear();
}

// Returns the first entity for the object, or nullptr when there is none.
TVENodeElementEntity* TVENodeContent::EntityOf(TVELObject* object) {
  for (auto& e : Elements)
    if (e->Object == object) return e.get();
  return nullptr;
}

// ---- node

TVESectorOctreeNode::TVESectorOctreeNode(TVEVBOLib* vboLib, TVESectorOctreeNode* parent, TVEInSectorEvent inSector)
    : Parent(parent), Content(vboLib), InSector(std::move(inSector)) {}

void TVESectorOctreeNode::CalculateBounds() {
  Corners = BoxCorners(Position, HalfSize);
  Planes = BoxPlanes(Corners);
}

// The bounds are inclusive, so a point on a face counts as inside.
bool TVESectorOctreeNode::PointInNode(const TGLVectorf3& p) const {
  const TGLVectorf3 d = Vec3Sub(p, Position);
  return std::abs(d.x) <= HalfSize.x && std::abs(d.y) <= HalfSize.y && std::abs(d.z) <= HalfSize.z;
}

// The walk starts at the other node's parent, so a node is not its own parent. A node of another
// kind gives false.
bool TVESectorOctreeNode::IsParentOfNode(const IVESectorNode* other) const {
  const auto* node = dynamic_cast<const TVESectorOctreeNode*>(other);
  for (const TVESectorOctreeNode* at = node ? node->Parent : nullptr; at; at = at->Parent)
    if (at == this) return true;
  return false;
}

bool TVESectorOctreeNode::HasChildren() const {
  return std::any_of(Children.begin(), Children.end(), [](const auto& c) { return c != nullptr; });
}

bool TVESectorOctreeNode::IsVisibleFromFrustum(const TVEFrustum& frustum) const {
  return frustum.IsAABBWithin(Position, HalfSize);
}

bool TVESectorOctreeNode::CheckVisibility(const TVEFrustum& frustum, std::vector<IVESectorNode*>& list) {
  // The list's current size marks the entries the caller already held.
  return CheckVisibility(frustum, list, false, list.size());
}

bool TVESectorOctreeNode::CheckVisibility(const TVEFrustum& frustum, std::vector<IVESectorNode*>& list, bool inside,
                                          std::size_t prefix) {
  // Once an ancestor's box lies wholly inside the frustum, descendants skip the plane test.
  if (!inside && !BoxInFrustum(frustum.Planes(), Position, HalfSize, inside)) return false;
  const std::size_t mark = list.size();
  // With no children, `all` stays true. A child returns false only when its box is outside the
  // frustum.
  bool all = true, any = false;
  for (auto& child : Children)
    if (child) {
      any = true;
      if (!child->CheckVisibility(frustum, list, inside, prefix)) all = false;
    }
  // A node lists itself only when every present child is seen and it has buffers. Its merged
  // buffers then replace its children's entries: two seen children that listed themselves are
  // erased and the parent takes their place.
  if (all && !Content.VBOs.empty()) {
    if (any) {
      // A child is listed only by its own call, after mark, unless the caller
      // listed it before; comparing with the children costs no cast.
      const auto isChild = [this](const IVESectorNode* n) {
        return std::any_of(Children.begin(), Children.end(),
                           [n](const auto& c) { return c && static_cast<const IVESectorNode*>(c.get()) == n; });
      };
      list.erase(std::remove_if(list.begin() + static_cast<std::ptrdiff_t>(mark), list.end(), isChild), list.end());
      if (prefix > 0)
        list.erase(std::remove_if(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(prefix), isChild),
                   list.begin() + static_cast<std::ptrdiff_t>(prefix));
    }
    list.push_back(this);
  }
  // True even when some children were not seen; those seen are then drawn on their own.
  return true;
}

void TVESectorOctreeNode::SetVBOsEnabled(bool value) {
  // Walks up to the first node with buffers, itself included, and does nothing when no node on the
  // way has any.
  for (TVESectorOctreeNode* at = this; at; at = at->Parent)
    if (!at->Content.VBOs.empty()) {
      for (TVEVBO* vbo : at->Content.VBOs) vbo->Hidden = !value;
      return;
    }
}

bool TVESectorOctreeNode::TriangleInNode(const TGLVectorf3& a, const TGLVectorf3& b, const TGLVectorf3& c) const {
  // Quick rejection: all three corners lie beyond the same face plane.
  for (const TGLVectorf4& plane : Planes)
    if (PlaneSide(plane, a) > kOutsideMargin && PlaneSide(plane, b) > kOutsideMargin &&
        PlaneSide(plane, c) > kOutsideMargin)
      return false;
  if (PointInNode(a) || PointInNode(b) || PointInNode(c)) return true;
  // Reached only when no corner is inside the box: a triangle whose corners are all outside the
  // sector is then dropped even if it crosses the box.
  if (InSector && !InSector(a) && !InSector(b) && !InSector(c)) return false;
  const TGLVectorf3 triangle[3] = {a, b, c};
  // Each triangle edge is tested against each box face; then each box edge against the triangle,
  // for a box piercing the triangle's interior.
  for (const auto& face : kBoxFaces) {
    const TGLVectorf3 polygon[4] = {Corners[face[0]], Corners[face[1]], Corners[face[2]], Corners[face[3]]};
    for (int e = 0; e < 3; ++e)
      if (SegmentPolygonIntersect(std::span<const TGLVectorf3>(polygon), triangle[e], triangle[(e + 1) % 3]))
        return true;
  }
  const TGLVectorf3 normal = Vec3Normalize(Vec3Cross(Vec3Sub(b, a), Vec3Sub(c, a)));
  for (const auto& edge : kBoxEdges)
    if (SegmentTriangleIntersect(a, b, c, normal, Corners[edge[0]], Corners[edge[1]])) return true;
  return false;
}

// ---- octree

TVESectorOctree::TVESectorOctree(TVEVBOLib* vboLib)
    : FVBOLib(vboLib), FRoot(std::make_unique<TVESectorOctreeNode>(vboLib, nullptr, nullptr)) {}

// Visibility sets may list the nodes: they must not keep them once freed.
TVESectorOctree::~TVESectorOctree() {
  VEForgetHostObject(this);
  TVEMapSectorVisibility::ForgetNodes(FRoot.get());
}

void TVESectorOctree::Clear() {
  // No set can hide the dropped buffers once their nodes are gone.
  SetVBOsVisible(false);
  FVBOs.clear();
  TVEMapSectorVisibility::ForgetNodes(FRoot.get());
  // The new root carries the current OnInSector, which Split passes on to every child.
  FRoot = std::make_unique<TVESectorOctreeNode>(FVBOLib, nullptr, OnInSector);
}

void TVESectorOctree::BuildOctree(TVELObject* root, std::int32_t minLevel, std::int32_t maxLevel,
                                  std::int32_t maxVertice) {
  if (!OnInSector) throw EVEException("Can not build sector octree without event assignment");
  Clear();
  std::vector<TVELObject*> objects;
  CollectObjects(root, objects);
  // If no vertex passes the event, lo stays above hi and the root keeps a zero size. Example: lo
  // (0, 0, 0) and hi (10, 4, 2) give half-size (5, 2, 1) centred at (5, 2, 1).
  TGLVectorf3 lo{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
  TGLVectorf3 hi{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
  for (TVELObject* object : objects) {
    const TVEPrimitive& final = object->Vertice.Final();
    for (int i = 0; i < final.GetCount(); ++i) {
      const TGLVectorf3& p = final.GetItem(i)->Position;
      if (!OnInSector(p)) continue;
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
  }
  if (lo.x > hi.x) return;  // nothing inside the sector
  FRoot->HalfSize = Vec3Scale(Vec3Sub(hi, lo), 0.5f);
  FRoot->Position = Vec3Add(lo, FRoot->HalfSize);
  FRoot->CalculateBounds();
  for (TVELObject* object : objects) object->CalculateBoundingSphere(object->BoundingSphere[0], true);
  // The byte casts wrap: 300 becomes 44 and -1 becomes 255, so MaxLevel never passes 255.
  const TBuildLimits limits{static_cast<std::uint8_t>(minLevel), static_cast<std::uint8_t>(maxLevel), maxVertice};
  Fill(*FRoot, 0, objects, limits);
}

void TVESectorOctree::BuildVBOs() { BuildVBOs(true); }

void TVESectorOctree::BuildVBOs(bool upload) {
  // Each node's old buffers are released inside BuildNodeVBOs. FVBOs then lists every node's
  // buffers once, in preorder.
  FVBOs.clear();
  BuildNodeVBOs(*FRoot, upload);
  EachNode(*FRoot, [this](TVESectorOctreeNode& node) {
    for (TVEVBO* vbo : node.Content.VBOs)
      if (std::find(FVBOs.begin(), FVBOs.end(), vbo) == FVBOs.end()) FVBOs.push_back(vbo);
  });
}

void TVESectorOctree::CheckVisibilty(const TVEFrustum& frustum, std::vector<IVESectorNode*>& list) {
  FRoot->CheckVisibility(frustum, list);
}

void TVESectorOctree::MarkObjectsAsManaged(std::vector<TVEMapSector*>* sectors) {
  // Entities whose object was not found are skipped.
  EachNode(*FRoot, [sectors](TVESectorOctreeNode& node) {
    for (auto& e : node.Content.Elements)
      if (e->Object) e->Object->Sectors = sectors;
  });
}

void TVESectorOctree::SetVBOsVisible(bool value) {
  for (TVEVBO* vbo : FVBOs) vbo->Hidden = !value;
}

// Without a library, nothing changes. Otherwise the object's entries in every node are changed;
// GetItemI gives a const entry, hence the cast.
void TVESectorOctree::SetMaterial(TVELObject* object, TVEMaterial* material) {
  if (!FVBOLib) return;
  EachNode(*FRoot, [&](TVESectorOctreeNode& node) {
    for (TVEVBO* vbo : node.Content.VBOs) {
      if (vbo->AObject != object) continue;
      const int index = FVBOLib->IndexOf(vbo);
      if (index >= 0) const_cast<TVEVBOLibEntry*>(FVBOLib->GetItemI(index))->Material = material;
    }
  });
}

// Each kBoxEdges pair emits two vertices, so each box edge is one line, drawn for every node,
// empty inner ones included.
void TVESectorOctree::RenderBounds(const TGLVectorf4& colour) const {
  TVERenderState& state = VERenderState();
  state.SetColor4fv(colour);
  state.SetEnabled(GL_TEXTURE_2D, false);
  glBegin(GL_LINES);
  EachNode(*FRoot, [](TVESectorOctreeNode& node) {
    for (const auto& edge : kBoxEdges)
      for (int k : edge) glVertex3f(node.Corners[k].x, node.Corners[k].y, node.Corners[k].z);
  });
  glEnd();
}

void TVESectorOctree::LoadFromStream(TStream& stream, TVELObject* root) {
  // Clearing first means a read that throws leaves a partial tree.
  Clear();
  if (H::ReadVersion(stream) != 1) H::RaiseVersionError();
  ReadNode(stream, *FRoot, 0);
  if (root) ResolveObjects(root);
}

void TVESectorOctree::ResolveObjects(TVELObject* root) {
  // Pending is cleared before the lookup, so an object not found stays nil and is never looked up
  // again. An empty name finds nothing.
  EachNode(*FRoot, [root](TVESectorOctreeNode& node) {
    for (auto& e : node.Content.Elements) {
      if (!e->Pending) continue;
      e->Pending = false;
      TVELObject* object = nullptr;
      if (root && e->ByName)
        object = e->PendingName.empty() ? nullptr : root->FindItem(e->PendingName);
      else if (root)
        object = root->FindChildByGUID(TGUID::FromBytes(e->PendingId));
      if (!object) continue;
      // (last - i) | i has its top bit set exactly for an i outside
      // 0..last (all of them when there is no vertex): no branch, so the
      // pass over millions of indices vectorises.
      const auto last = static_cast<std::uint32_t>(object->Vertice.Final().GetCount() - 1);
      std::uint32_t outside = 0;
      // With 10 vertices, last is 9. Index 9 gives 0 | 9, top bit clear; index 10 gives 9 - 10,
      // which wraps to 0xFFFFFFFF; and -1 is itself 0xFFFFFFFF. A throw here leaves earlier
      // entities already resolved.
      for (const std::int32_t index : e->Indices) outside |= (last - std::uint32_t(index)) | std::uint32_t(index);
      if (outside >> 31) throw EReadError("Invalid vertex index");
      e->Object = object;
    }
  });
}

void TVESectorOctree::SaveToStream(TStream& stream) const {
  // The outer version byte that LoadFromStream checks before the root record.
  H::WriteVersion(stream, 1);
  WriteNode(stream, *FRoot);
}

}  // namespace vesk
