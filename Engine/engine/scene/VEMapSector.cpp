/*
 * Implements the portal sectors a level is split into, the portals joining them, and the path tree
 * that portal searches build. Each sector and portal joins the current level's Sectors or Portals
 * list when made and leaves it when freed. A portal names its two sides by pointer, or by name
 * until ResolveReferences runs, and is listed in each side's Portals. Visibility starts in the
 * sectors holding the viewpoint and recurses through portals, narrowing a screen rectangle at each
 * step. Every sector then culls its octree against the frustum. Line-of-sight tests build every
 * loop-free portal path between two sectors and require the line to cross each portal on one path.
 */
#include "Engine/engine/scene/VEMapSector.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/renderer/VEFrustum.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/component/VEPropertyEditor.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/foundation/util/VELiveRegistry.h"

namespace vesk {

namespace {

using H = TVEStreamHelper;
using T = TVEEditorValueType;

// Every triangle's plane (first corner, its normal) has the point in front.
bool PointInsideHull(const TVELObject& object, const TGLVectorf3& p) {
  // Only the final primitive's triangles are tested, taking the first corner's normal as the plane
  // normal; a point on a plane counts as outside. An object with no triangles and no children
  // passes, so it holds every point.
  const std::vector<TVEVertex*>& vertices = object.Vertice.Final().Vertices();
  for (std::size_t i = 0; i + 2 < vertices.size(); i += 3) {
    const TVEVertex& v = *vertices[i];
    if (Vec3Dot(Vec3Sub(p, v.Position), v.Normal) <= 0) return false;
  }
  // Children must hold the point too, so the hull is the intersection of all planes in the
  // subtree.
  for (int i = 0; i < object.Count(); ++i)
    if (!PointInsideHull(*object.Items(i), p)) return false;
  return true;
}

void ProjectVertices(const TVELObject& object, const TGLMatrixf4& m, bool& inFront, TVEPortalRect& r) {
  const TVEPrimitive& final = object.Vertice.Final();
  for (int i = 0; i < final.GetCount(); ++i) {
    const TGLVectorf3& p = final.GetItem(i)->Position;
    // The point is multiplied as a row vector, so m is applied with modelview first and projection
    // second (see CurrentGLMatrix).
    TGLVectorf4 v = TMatrix4::Mul(TGLVectorf4{p.x, p.y, p.z, 1}, m);
    if (v.w != 0) {
      v.x /= v.w;
      v.y /= v.w;
      // This gives |z|/w, so the sign of the stored z follows w: positive in front of the viewer,
      // negative behind. When w is 0 the raw z is kept.
      v.z = (v.z > 0 ? 1.0f : v.z < 0 ? -1.0f : 0.0f) * (v.z / v.w);
    }
    if (v.z > 0) inFront = true;
    // Points behind the viewer are thrown to the opposite edge.
    if (v.z < 0) {
      // Example: x 0.5 becomes -1.5 and x -0.3 becomes 1.3, so a point behind the viewer widens
      // the rectangle past the far edge instead of landing inside it.
      v.x = v.x > 0 ? -1 - v.x : 1 - v.x;
      v.y = v.y > 0 ? -1 - v.y : 1 - v.y;
    }
    r.MinX = std::min(r.MinX, v.x);
    r.MaxX = std::max(r.MaxX, v.x);
    r.MinY = std::min(r.MinY, v.y);
    r.MaxY = std::max(r.MaxY, v.y);
  }
  // Children's vertices extend the same rectangle and the same inFront flag.
  for (int i = 0; i < object.Count(); ++i) ProjectVertices(*object.Items(i), m, inFront, r);
}

// Reads the fixed-function matrices of the current GL context, so a context must be current on
// this thread.
TGLMatrixf4 CurrentGLMatrix() {
  TGLMatrixf4 modelview, projection;
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview.m);
  glGetFloatv(GL_PROJECTION_MATRIX, projection.m);
  return TMatrix4::Mul(modelview, projection);
}

// Only emits vertices, so it must run inside glBegin(GL_TRIANGLES)/glEnd. A trailing one or two
// vertices that do not form a triangle are skipped.
void DrawGeometry(const TVELObject& object) {
  const TVEPrimitive& final = object.Vertice.Final();
  for (int i = 0; i + 2 < final.GetCount(); i += 3)
    for (int k = 0; k < 3; ++k) {
      const TGLVectorf3& p = final.GetItem(i + k)->Position;
      glVertex3f(p.x, p.y, p.z);
    }
  for (int i = 0; i < object.Count(); ++i) DrawGeometry(*object.Items(i));
}

void HighlightGeometry(const TVELObject& object, float r, float g, float b) {
  TVERenderState& state = VERenderState();
  state.SetColor4f(r, g, b, 0.08f);
  state.SetLineWidth(2);
  // Culling is off so the translucent fill shows from both sides. Afterwards culling is switched
  // on and blending off, whatever they were before.
  state.SetEnabled(GL_CULL_FACE, false);
  state.SetEnabled(GL_BLEND, true);
  state.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBegin(GL_TRIANGLES);
  DrawGeometry(object);
  glEnd();
  state.SetEnabled(GL_CULL_FACE, true);
  state.SetEnabled(GL_BLEND, false);
}

void RemoveSectorCategories(TVEPropertyEditor& editor) {
  // Runs after the base class has published, removing base categories that sectors and portals do
  // not use.
  for (const char* category : {"Rendering", "Collision", "Transform", "Texture"}) editor.RemoveCategory(category);
}

// Every portal alive in the process, for the sectors freed while one names them.
TVELiveRegistry<TVEMapPortal>& LivePortals() { return TVELiveRegistry<TVEMapPortal>::Instance(); }

template <class List, class Item>
void LeaveList(List& list, Item* item) {
  // Erases every occurrence of the item; an absent item is a no-op.
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

// ---- path tree

TVESectorPathNode::~TVESectorPathNode() {
  VEForgetHostObject(this);
  // FNamedBy lists only the nodes attached by SetParent. A node made by Add is not in it, so for
  // such a node this removal finds nothing.
  if (FParent) LeaveList(FParent->FNamedBy, this);
  for (TVESectorPathNode* named : FNamedBy) named->FParent = nullptr;
  // Children are freed after this body runs. Clearing their parent link stops their destructors
  // from reaching into this node's lists while it is being torn down.
  for (const auto& sub : SubNodes)
    if (sub->FParent == this) sub->FParent = nullptr;
}

void TVESectorPathNode::SetParent(TVESectorPathNode* parent) {
  // Refuses a parent that is this node or one of its descendants. For example, with B under A,
  // A.SetParent(B) walks B, then A, and returns unchanged.
  for (const TVESectorPathNode* at = parent; at; at = at->FParent)
    if (at == this) return;
  if (FParent) LeaveList(FParent->FNamedBy, this);
  FParent = parent;
  if (parent) parent->FNamedBy.push_back(this);
}

TVESectorPathNode* TVESectorPathNode::Add(TVEMapSector* sector, TVEMapPortal* portal) {
  // The new node is owned by SubNodes and lives as long as this node. The returned pointer is not
  // owned by the caller.
  SubNodes.push_back(std::make_unique<TVESectorPathNode>(nullptr, sector, portal));
  SubNodes.back()->FParent = this;
  return SubNodes.back().get();
}

void TVESectorPathNode::CollectNodesWithSector(const TVEMapSector* sector, std::vector<TVESectorPathNode*>& list) {
  if (Sector == sector) list.push_back(this);
  for (auto& sub : SubNodes) sub->CollectNodesWithSector(sector, list);
}

bool TVESectorPathNode::SectorInTree(const TVEMapSector* sector) const {
  // Only checks this node and its ancestors, that is the current branch. The same sector may still
  // appear on other branches.
  for (const TVESectorPathNode* at = this; at; at = at->FParent)
    if (at->Sector == sector) return true;
  return false;
}

bool TVESectorPathNode::ReachesSector(const TVEMapSector* sector) const {
  if (Sector == sector) return true;
  // Searches this node's subtree, unlike SectorInTree, which walks upward.
  return std::any_of(SubNodes.begin(), SubNodes.end(), [sector](const auto& s) { return s->ReachesSector(sector); });
}

// ---- sector

TVEMapSector::TVEMapSector(TVEEngineData* engineData)
    : TVELObject(engineData), Octree(engineData ? &engineData->VBO() : nullptr) {
  // The octree asks this sector's hull whether a point lies inside it.
  Octree.OnInSector = [this](const TGLVectorf3& p) { return PointInSector(p); };
  if (engineData && engineData->Level) {
    FLevel = engineData->Level;
    // FLevel remembers which list was joined, so the destructor leaves the same one even if the
    // engine's current level has changed.
    FLevel->Sectors.push_back(this);
  }
}

TVEMapSector::~TVEMapSector() {
  // Sets that list the sector would hand out it and its freed octree nodes.
  TVEMapSectorVisibility::ForgetSector(this);
  // No portal keeps a freed sector as a side, whoever set it (a name
  // resolved, a copy, a pick): so a portal's sides are always alive.
  LivePortals().ForEach([this](TVEMapPortal& portal) {
    if (portal.FrontSector == this) portal.FrontSector = nullptr;
    if (portal.BackSector == this) portal.BackSector = nullptr;
  });
  // The level's list is left last, after the visibility sets and portals have dropped this sector.
  if (FLevel) LeaveList(FLevel->Sectors, this);
}

bool TVEMapSector::PointInSector(const TGLVectorf3& point) const { return PointInsideHull(*this, point); }

void TVEMapSector::BuildOctree(TVELObject* root) {
  Octree.BuildOctree(root, OctreeMinLevel, OctreeMaxLevel, OctreeVertice);
}

void TVEMapSector::StartQuery(const TGLVectorf3& viewpoint, TVEMapSectorVisibility& visibility) {
  // Uses whatever GL matrices are current at the time of the call.
  StartQuery(viewpoint, CurrentGLMatrix(), visibility);
}

void TVEMapSector::StartQuery(const TGLVectorf3& viewpoint, const TGLMatrixf4& matrix,
                              TVEMapSectorVisibility& visibility) {
  // The starting sector is added before the recursion, so portals leading back to it are skipped.
  visibility.AddSector(this);
  TVESectorQuery query;
  query.Viewpoint = viewpoint;
  query.Matrix = matrix;
  ExecuteQuery(query, visibility);
}

void TVEMapSector::ExecuteQuery(const TVESectorQuery& r, TVEMapSectorVisibility& visibility) {
  for (TVEMapPortal* portal : Portals) {
    if (!portal || !portal->Enabled) continue;
    const bool front = portal->PointInFront(r.Viewpoint);
    // The viewer sees through to the side it is not on: from in front, the back sector. The
    // matching enabled flag gates that direction.
    TVEMapSector* far = front ? portal->BackSector : portal->FrontSector;
    const bool open = front ? portal->BackEnabled : portal->FrontEnabled;
    // A sector already in the set is not entered again. This ends cycles, but it also means a
    // sector reached first through a narrow window is not widened by a later, wider one.
    if (!open || !far || far == this || visibility.IndexOf(far) >= 0) continue;
    bool inFront = false;
    TVEPortalRect rect;
    portal->Portal2D(r.Matrix, inFront, rect);
    if (!inFront) continue;
    // The test is strict, so a portal rectangle that only touches the window edge is skipped.
    if (!(r.Left < rect.MaxX && r.Right > rect.MinX && r.Bottom < rect.MaxY && r.Top > rect.MinY)) continue;
    visibility.AddSector(far);
    TVESectorQuery narrowed = r;
    // Example: a window from -1 to 1 and a portal from -0.2 to 1.5 give -0.2 to 1 for the far
    // sector's own portals.
    narrowed.Left = std::max(r.Left, rect.MinX);
    narrowed.Right = std::min(r.Right, rect.MaxX);
    narrowed.Bottom = std::max(r.Bottom, rect.MinY);
    narrowed.Top = std::min(r.Top, rect.MaxY);
    far->ExecuteQuery(narrowed, visibility);
  }
}

void TVEMapSector::PathToSector(TVEMapSector* target, TVESectorPathNode& node) {
  for (TVEMapPortal* portal : Portals) {
    if (!portal || !portal->Enabled) continue;
    const bool fromFront = portal->FrontSector == this;
    TVEMapSector* far = fromFront ? portal->BackSector : portal->FrontSector;
    const bool open = fromFront ? portal->BackEnabled : portal->FrontEnabled;
    // The side is chosen by whether this sector is the portal's FrontSector, not by the viewpoint.
    // Sectors already on the current branch are skipped, so every loop-free path is listed.
    if (!open || !far || node.SectorInTree(far)) continue;
    TVESectorPathNode* sub = node.Add(far, portal);
    // Recursion stops at the target, so nodes for the target are always leaves.
    if (far != target) far->PathToSector(target, *sub);
  }
}

void TVEMapSector::CheckVisibility(const TGLVectorf3& viewpoint, const TVEFrustum& frustum,
                                   TVEMapSectorVisibility& visibility, const TVEMapSectorList& sectors) {
  CheckVisibility(viewpoint, CurrentGLMatrix(), frustum, visibility, sectors);
}

void TVEMapSector::CheckVisibility(const TGLVectorf3& viewpoint, const TGLMatrixf4& matrix,
                                   const TVEFrustum& frustum, TVEMapSectorVisibility& visibility,
                                   const TVEMapSectorList& sectors) {
  // The set is cleared first, so the result depends only on this call.
  visibility.Clear();
  // Starting from each sector holding the viewpoint as it is found gives the
  // set that collecting them first would: the test does not read the set.
  for (TVEMapSector* sector : sectors)
    if (sector && sector->PointInSector(viewpoint) && visibility.IndexOf(sector) < 0)
      sector->StartQuery(viewpoint, matrix, visibility);
  for (std::int32_t i = 0; i < visibility.Count(); ++i) {
    TVEMapSector* sector = visibility.Sectors(i);
    // Each visible sector culls its own octree into the node set the visibility object keeps for
    // it.
    sector->Octree.CheckVisibilty(frustum, *visibility.Nodes(sector));
  }
}

bool TVEMapSector::PointMightSeePoint(const TGLVectorf3& a, const TGLVectorf3& b, const TVEMapSectorList& sectors) {
  TVEMapSector *sa = nullptr, *sb = nullptr;
  for (TVEMapSector* s : sectors) {
    if (!s) continue;
    // The first sector in list order that holds each point is taken.
    if (!sa && s->PointInSector(a)) sa = s;
    if (!sb && s->PointInSector(b)) sb = s;
  }
  // Conservative: points in the same sector, or outside every sector, are reported as possibly
  // visible.
  if (sa == sb || !sa || !sb) return true;
  TVESectorPathTree tree(sa);
  sa->PathToSector(sb, tree.RootNode);
  std::vector<TVESectorPathNode*> ends;
  tree.RootNode.CollectNodesWithSector(sb, ends);
  for (TVESectorPathNode* end : ends) {
    bool crossed = true;
    // Walks from the end back to the root; the root carries no portal, so the walk stops there.
    // The line must cross every portal on the path.
    for (TVESectorPathNode* at = end; at && at->Portal && crossed; at = at->Parent()) {
      TGLVectorf3 hit{};
      crossed = at->Portal->IntersectLine(a, b, hit);
    }
    if (crossed) return true;
  }
  return false;
}

void TVEMapSector::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVELObject::PublishProperties(parent, editor);
  TVEEditorHandle group = nullptr, entry = nullptr;
  editor.AddCategory(parent, "Octree", group, 0);
  // The editor writes straight into these fields; they take effect at the next BuildOctree.
  editor.AddProperty(group, "Min Level", entry, {}, 0, &OctreeMinLevel, T::Int32);
  editor.AddProperty(group, "Max Level", entry, {}, 0, &OctreeMaxLevel, T::Int32);
  editor.AddProperty(group, "Max Vertice / Object", entry, {}, 0, &OctreeVertice, T::Int32);
  RemoveSectorCategories(editor);
}

void TVEMapSector::RenderSelection() {
  HighlightGeometry(*this, 0, 1, 0);
  // The octree's bounds are drawn in cyan over the sector's green fill.
  Octree.RenderBounds({0, 1, 1, 1});
}

void TVEMapSector::LoadFromStream(TVELoadContext& context) {
  TVELObject::LoadFromStream(context);
  TStream& s = *context.Stream;
  if (H::ReadVersion(s) != 1) H::RaiseVersionError();
  // The read order must match SaveRecord: min level, max level, then vertex limit, then the
  // octree.
  OctreeMinLevel = H::ReadInteger(s);
  OctreeMaxLevel = H::ReadInteger(s);
  OctreeVertice = H::ReadInteger(s);
  // Objects resolve once the whole tree has loaded (ResolveReferences).
  Octree.LoadFromStream(s, nullptr);
}

void TVEMapSector::SaveRecord(TStream& s, bool vertexMode) const {
  TVELObject::SaveRecord(s, vertexMode);
  H::WriteVersion(s, 1);
  H::WriteInteger(s, OctreeMinLevel);
  H::WriteInteger(s, OctreeMaxLevel);
  H::WriteInteger(s, OctreeVertice);
  // Written after the base record, mirroring LoadFromStream's order.
  Octree.SaveToStream(s);
}

void TVEMapSector::ResolveReferences(TVELObject& root) {
  TVELObject::ResolveReferences(root);
  // Runs after the base class resolves, with the loaded tree's root, to bind the octree's objects.
  Octree.ResolveObjects(&root);
}

// ---- portal

TVEMapPortal::TVEMapPortal(TVEEngineData* engineData) : TVELObject(engineData) {
  // Joining the process-wide registry lets a freed sector find and clear this portal's sides.
  LivePortals().Join(this);
  if (engineData && engineData->Level) {
    FLevel = engineData->Level;
    FLevel->Portals.push_back(this);
  }
}

TVEMapPortal::~TVEMapPortal() {
  LivePortals().Leave(this);
  // Both sides drop this portal from their Portals list; a portal with the same sector on both
  // sides is erased from it in one pass.
  for (TVEMapSector* sector : {FrontSector, BackSector})
    if (sector) LeaveList(sector->Portals, this);
  if (FLevel) LeaveList(FLevel->Portals, this);
}

void TVEMapPortal::SetFrontSector(TVEMapSector* sector) { Relink(FrontSector, FFrontName, sector); }
void TVEMapPortal::SetBackSector(TVEMapSector* sector) { Relink(BackSector, FBackName, sector); }

void TVEMapPortal::Relink(TVEMapSector*& side, std::string& name, TVEMapSector* sector) {
  // An explicit side replaces any unresolved name, so ResolveReferences cannot later overwrite it.
  name.clear();
  TVEMapSector* previous = side;
  side = sector;
  // A sector lists the portal while one of its sides names it.
  if (previous && previous != FrontSector && previous != BackSector) LeaveList(previous->Portals, this);
  // The find check keeps a sector from listing the portal twice when both sides name it.
  if (sector && std::find(sector->Portals.begin(), sector->Portals.end(), this) == sector->Portals.end())
    sector->Portals.push_back(this);
}

// Front means in front of every triangle of the portal and its children (see PointInsideHull).
bool TVEMapPortal::PointInFront(const TGLVectorf3& point) const { return PointInsideHull(*this, point); }

void TVEMapPortal::Portal2D(const TGLMatrixf4& matrix, bool& inFront, TVEPortalRect& rect) const {
  inFront = false;
  // The rectangle and flag are reset on every call, so results never carry over between calls.
  rect = TVEPortalRect{};
  ProjectVertices(*this, matrix, inFront, rect);
}

bool TVEMapPortal::IntersectLine(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) {
  if (TVELObject::IntersectLine(start, end, hit)) return true;
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->IntersectLine(start, end, hit)) return true;
  return false;
}

bool TVEMapPortal::IntersectLocal(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) {
  const TVEPrimitive& final = Vertice.Final();
  for (int i = 0; i + 2 < final.GetCount(); i += 3) {
    const TGLVectorf3 t[3] = {final.GetItem(i)->Position, final.GetItem(i + 1)->Position,
                              final.GetItem(i + 2)->Position};
    // Stops at the first triangle the segment crosses; only whole triangles are tested.
    if (SegmentPolygonIntersect(std::span<const TGLVectorf3>(t), start, end, &hit)) return true;
  }
  return false;
}

void TVEMapPortal::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVELObject::PublishProperties(parent, editor);
  TVEEditorHandle group = nullptr, entry = nullptr;
  editor.AddCategory(parent, "Portal", group, 0);
  editor.AddProperty(group, "Enabled", entry, {}, 0, &Enabled, T::Boolean);
  FEditedFront = FrontSector;
  // The editor edits these copies. The callbacks apply a pick through
  // SetFrontSector/SetBackSector, so the sectors' Portals lists follow the change.
  FEditedBack = BackSector;
  editor.AddProperty(group, "Front Sector", entry, [this] { SetFrontSector(FEditedFront); }, 0, &FEditedFront,
                     T::MapSector);
  editor.AddProperty(group, "Back Sector", entry, [this] { SetBackSector(FEditedBack); }, 0, &FEditedBack,
                     T::MapSector);
  editor.AddProperty(group, "Front Enabled", entry, {}, 0, &FrontEnabled, T::Boolean);
  editor.AddProperty(group, "Back Enabled", entry, {}, 0, &BackEnabled, T::Boolean);
  RemoveSectorCategories(editor);
}

void TVEMapPortal::RenderSelection() { HighlightGeometry(*this, 0, 0, 1); }

void TVEMapPortal::Assign(const TVELObject& source) {
  TVELObject::Assign(source);
  if (const auto* portal = dynamic_cast<const TVEMapPortal*>(&source)) {
    FrontSector = portal->FrontSector;
    BackSector = portal->BackSector;
    // Unresolved names are copied with the pointers, so the copy saves the same sides.
    FFrontName = portal->FFrontName;
    FBackName = portal->FBackName;
    Enabled = portal->Enabled;
    FrontEnabled = portal->FrontEnabled;
    BackEnabled = portal->BackEnabled;
  }
}

void TVEMapPortal::LoadFromStream(TVELoadContext& context) {
  TVELObject::LoadFromStream(context);
  TStream& s = *context.Stream;
  const std::uint8_t version = H::ReadVersion(s);
  if (version != 1 && version != 2) H::RaiseVersionError();
  H::ReadString(s, FFrontName);
  H::ReadString(s, FBackName);
  // Sides stay null until ResolveReferences finds the sectors by name.
  FrontSector = BackSector = nullptr;
  Enabled = H::ReadByte(s) != 0;
  // Version 1 records have no per-side flags, so both sides load as enabled.
  FrontEnabled = BackEnabled = true;
  if (version >= 2) {
    FrontEnabled = H::ReadByte(s) != 0;
    BackEnabled = H::ReadByte(s) != 0;
  }
}

void TVEMapPortal::SaveRecord(TStream& s, bool vertexMode) const {
  TVELObject::SaveRecord(s, vertexMode);
  H::WriteVersion(s, 2);
  // A live side saves its current absolute name. An unresolved name is written back as it was, so
  // it survives a round trip.
  H::WriteString(s, FrontSector ? FrontSector->GetAbsoluteName() : FFrontName);
  H::WriteString(s, BackSector ? BackSector->GetAbsoluteName() : FBackName);
  H::WriteByte(s, Enabled ? 1 : 0);
  H::WriteByte(s, FrontEnabled ? 1 : 0);
  H::WriteByte(s, BackEnabled ? 1 : 0);
}

void TVEMapPortal::ResolveReferences(TVELObject& root) {
  TVELObject::ResolveReferences(root);
  auto resolve = [&root](std::string& name, TVEMapSector*& sector) {
    if (name.empty()) return;
    // Only a sector found under that name is taken. On failure the name is kept for saving and for
    // a later resolve.
    if (auto* found = dynamic_cast<TVEMapSector*>(root.FindItem(name))) {
      sector = found;
      name.clear();
    }
  };
  resolve(FFrontName, FrontSector);
  resolve(FBackName, BackSector);
}

}  // namespace vesk
