#include "Engine/engine/collision/VECollision.h"

#include "Engine/foundation/util/VEHostObjects.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/engine/collision/VELevelZone.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/foundation/util/VETimers.h"
#include "Engine/foundation/util/VEWatertight.h"
#include "Engine/qel/QelTryBlock.h"

namespace vesk {

namespace VECollisionClasses {
const TQelNativeClass Entry{"TVECollisionEntry", &QelHostClasses::Object};
const TQelNativeClass Point{"TVECollisionPoint", &Entry};
const TQelNativeClass Sphere{"TVECollisionSphere", &Entry};
const TQelNativeClass AABB{"TVECollisionAABB", &Entry};

const TQelNativeClass& Of(const TVECollisionEntry& entry) {
  if (dynamic_cast<const TVECollisionPoint*>(&entry)) return Point;
  if (dynamic_cast<const TVECollisionSphere*>(&entry)) return Sphere;
  if (dynamic_cast<const TVECollisionAABB*>(&entry)) return AABB;
  return Entry;
}
}  // namespace VECollisionClasses

namespace {

// Frames longer than this are processed as this long.
constexpr double kMaxFrameDelta = 0.1;
constexpr float kBoxTolerance = 1e-5f;

TGLVectorf3 Reflect(const TGLVectorf3& d, const TGLVectorf3& n) {
  const TGLVectorf3 dn = Vec3Normalize(d), nn = Vec3Normalize(n);
  return Vec3Sub(dn, Vec3Scale(nn, 2.0 * Vec3Dot(dn, nn)));
}

// The triangle's corners and their normals; false for an index beyond the
// primitive (it may have shrunk since the tree was made).
bool Triangle(const TVEVerticeList& list, const TVETriangleEntry& t, TGLVectorf3 (&p)[3], TGLVectorf3 (&n)[3]) {
  const std::vector<TVEVertex*>& v = list.Primitive->Vertices();
  for (const std::int32_t i : t.Index)
    if (i < 0 || static_cast<std::size_t>(i) >= v.size()) return false;
  for (int k = 0; k < 3; ++k) {
    const TVEVertex& vertex = *v[static_cast<std::size_t>(t.Index[k])];
    p[k] = vertex.Position;
    n[k] = vertex.Normal;
  }
  return true;
}

// How far a point stops off a surface it hit: a few ULP of its coordinates,
// so it stays on its side of the plane once its move is rounded and added.
float SurfaceMargin(const TGLVectorf3& p) {
  const float largest = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
  return std::max(1e-6f, 8 * std::numeric_limits<float>::epsilon() * largest);
}

template <class Visit>
void ForEachTriangle(const TVELinkedList& nodes, bool lastFirst, const Visit& visit) {
  for (TVELinkedListNode* at = lastFirst ? nodes.Tail() : nodes.Head(); at; at = lastFirst ? at->Prev : at->Next) {
    const auto* node = static_cast<const TVECollisionNode*>(at->Data);
    for (const auto& list : node->VertexLists)
      for (const TVETriangleEntry& t : list->Triangles) {
        TGLVectorf3 p[3], normals[3];
        if (Triangle(*list, t, p, normals)) visit(*list, p, normals);
      }
  }
}

}  // namespace

// ---- TVECollisionEntry

TVECollisionEntry::TVECollisionEntry() : FNodes(new TVELinkedListCache(32), true) {}

TVECollisionEntry::~TVECollisionEntry() {
  FLiveness.End();
  VEForgetHostObject(this);
  if (OnDestroy) {
    // The hook may reset OnDestroy while it runs.
    TVECollisionNotifyEvent hook = OnDestroy;
    hook(this);
  }
  // Each holder detaches itself while it lets the entry go.
  while (!FHolders.empty()) {
    IVECollisionEntryHolder* holder = FHolders.back();
    FHolders.pop_back();
    holder->EntryDestroyed(this);
  }
  // The bound object must not keep a pointer to a freed entry.
  if (Owner && Owner->CollisionEntry() == this) Owner->SetCollisionEntry(nullptr);
}

void TVECollisionEntry::AttachHolder(IVECollisionEntryHolder* holder) {
  if (std::find(FHolders.begin(), FHolders.end(), holder) == FHolders.end()) FHolders.push_back(holder);
}

void TVECollisionEntry::DetachHolder(IVECollisionEntryHolder* holder) {
  auto at = std::find(FHolders.begin(), FHolders.end(), holder);
  if (at != FHolders.end()) FHolders.erase(at);
}

void TVECollisionEntry::MoveBy(const TGLVectorf3& delta) {
  Position = Vec3Add(Position, delta);
  // A copy: the handler may free this entry, and its own function with it.
  if (const TVEMoveEvent handler = OnMove) handler(this, Position.x, Position.y, Position.z);
}

bool TVECollisionEntry::Overlaps(const TVECollisionEntry&) const { return false; }

bool TVECollisionEntry::IsInZone(const TVELZone& zone) const { return zone.EntryInArea(*this); }

bool TVECollisionEntry::MaxPossibleVelocity(const TVECollisionTree& tree, TGLVectorf3& velocity) {
  TVEMaterial* material = nullptr;
  return MaxPossibleVelocity(tree, velocity, material);
}

bool TVECollisionEntry::MaxPossibleVelocity(const TVECollisionTree& tree, TGLVectorf3& velocity,
                                            TVEMaterial*& material) {
  TVELObject* object = nullptr;
  return MaxPossibleVelocity(tree, velocity, material, object);
}

bool TVECollisionEntry::MaxPossibleVelocity(const TVECollisionTree& tree, TGLVectorf3& velocity,
                                            TVEMaterial*& material, TVELObject*& object) {
  material = nullptr;
  CollectNodes(tree, Vec3Add(Position, velocity));
  if (FNodes.Count() == 0) return false;
  return Sweep(velocity, material, object);
}

bool TVECollisionEntry::Process(const TVECollisionTree& tree, const TVEPerfTimer& timer) {
  double dt = timer.GetDeltaTime();
  if (dt > kMaxFrameDelta) dt = kMaxFrameDelta;
  TGLVectorf3 move = Vec3Scale(Velocity, dt);
  GravityStep = Vec3Scale(GravityStep, dt);
  bool any = false;
  FNudged = false;
  TVEMaterial* material = nullptr;
  TVELObject* object = nullptr;
  // At most six passes, each on the move the previous one rewrote.
  const auto passes = [&](bool& lastHit) {
    int count = 0;
    do {
      lastHit = false;
      CollectNodes(tree, Vec3Add(Position, move));
      if (FNodes.Count() > 0) lastHit = Sweep(move, material, object);
      any = any || lastHit;
      ++count;
    } while (lastHit && count <= 5 && Vec3Length(move) != 0);
    return count;
  };
  bool lastHit = false;
  // Nothing of the tree near the path: the entry falls.
  if (passes(lastHit) == 1 && !lastHit && FNodes.Count() == 0) {
    move = Vec3Add(move, GravityStep);
    passes(lastHit);
  }
  // The handler may free this entry: the step ends with it.
  if (any && !FLiveness.Fire(OnCollision, this)) return any;
  // A nudge off a surface places the entry: it is no speed, and friction
  // leaves it.
  TGLVectorf3 step = move;
  const TGLVectorf3 nudge = FNudged ? Vec3Sub(move, FUnnudgedMove) : TGLVectorf3{};
  if (FNudged) move = FUnnudgedMove;
  if (SpeedPowerLoose > 0) {
    TGLVectorf3 f = Vec3Scale(move, -(dt * SpeedPowerLoose));
    const float moveLength = Vec3Length(move);
    // Friction stops the move at most, never reverses it.
    if (Vec3Length(f) >= moveLength) f = Vec3Scale(move, -1.0);
    move = Vec3Add(move, f);
    step = Vec3Add(move, nudge);
  }
  // A zero frame has no speed to tell: the velocity stays.
  if (dt > 0) Velocity = Vec3Scale(move, 1.0 / dt);
  if (Vec3Length(step) > 0) MoveBy(step);
  return any;
}

// ---- TVECollisionPoint

namespace {

// The first plane a point's move meets.
struct TPlaneHit {
  double Time = 0;     // fraction of the move
  TGLVectorf3 At{};    // where the move meets the plane
  TGLVectord3 Side{};  // the plane's unit normal on the side the point comes from
  TGLVectord3 Corner{};
  TGLVectorf3 Normal{};  // the corner normal the rest of the move reflects about
  double OnPlane = 0;    // how near the plane a point lies on it
  bool Front = true;     // the point comes from the side the corner normal faces
  TVEMaterial* Material = nullptr;
  TVELObject* Object = nullptr;

  double Height(const TGLVectorf3& p) const { return Vec3dDot(Side, Vec3dSub(Vec3ToVec3d(p), Corner)); }
  // How far off the plane a point ending at p is kept. Behind the plane it
  // goes out twice as far as a point counts as on the plane, which would put
  // it in front.
  double Margin(const TGLVectorf3& p) const {
    return Front ? SurfaceMargin(p) : std::max<double>(SurfaceMargin(p), 2 * OnPlane);
  }
  // p moved along the normal to the margin on the side the point comes from.
  TGLVectorf3 KeptOff(const TGLVectorf3& p, double margin) const {
    return Vec3dToVec3(Vec3dAdd(Vec3ToVec3d(p), Vec3dScale(Side, margin - Height(p))));
  }
};

// How far a float query's hit may come from: the tree's ray looks 1000 units
// ahead, and a hit's rounding grows with how far its query came, whatever the
// size of the triangle it hit.
constexpr double kQueryReach = 1000;

// Heights are measured in double against the plane through the triangle's
// float corners, the plane the segment test sees: a float normal measured
// from a corner hundreds of units away is off by more than a margin. A point
// within the given margins of a plane, or within the rounding of a float
// query's hit on it, lies on it, on the side its corner normal faces, and
// hits it when it moves into it; a move ending exactly on a plane hits it
// too. That rounding is a few ULP of the distance to the triangle's corner
// the query measures from, and behind the plane also of the query's reach: a
// point a hair under a floor passes through it, one a hair above it meets it
// with its move. Inside or outside is decided by the watertight test of the
// move's line, the same line for every triangle.
bool FirstPlaneHit(const TVELinkedList& nodes, const TGLVectorf3& from, const TGLVectorf3& move, double margins,
                   TPlaneHit& hit) {
  const TVESegmentFrame frame(from, move);
  if (!frame.Valid()) return false;
  const TGLVectord3 a = Vec3ToVec3d(from), mv = Vec3ToVec3d(move);
  const double margin = margins * SurfaceMargin(from);
  bool found = false;
  ForEachTriangle(nodes, false, [&](const TVEVerticeList& list, const TGLVectorf3 (&p)[3], const TGLVectorf3 (&n)[3]) {
    const TGLVectord3 corner = Vec3ToVec3d(p[0]);
    TGLVectord3 normal = Vec3dCross(Vec3dSub(Vec3ToVec3d(p[1]), corner), Vec3dSub(Vec3ToVec3d(p[2]), corner));
    const double area = Vec3dLength(normal);
    if (!(area > 0)) return;
    normal = Vec3dScale(normal, 1 / area);
    const double start = Vec3dDot(normal, Vec3dSub(a, corner)), along = Vec3dDot(normal, mv);
    const double facing = Vec3dDot(normal, Vec3ToVec3d(n[0]));
    const double front = facing != 0 ? (facing > 0 ? 1 : -1) : (along < 0 ? 1 : -1);
    const double reach = std::max(start * front < 0 ? kQueryReach : 0, Vec3dLength(Vec3dSub(a, corner)));
    const double onPlane = std::max(margin, 2 * double(std::numeric_limits<float>::epsilon()) * reach);
    const bool on = std::fabs(start) <= onPlane;
    const double side = on ? front : (start > 0 ? 1 : -1);
    if (!(along * side < 0)) return;  // along the plane or away from it
    double t = 0;
    if (!on) {
      if ((start + along) * side > 0) return;  // ends before the plane
      t = start / -along;
    }
    if (found && t >= hit.Time) return;
    if (frame.Passes(p[0], p[1], p[2]) == 0) return;
    found = true;
    hit.Time = t;
    hit.At = on ? from : Vec3dToVec3(Vec3dAdd(a, Vec3dScale(mv, t)));
    hit.Side = Vec3dScale(normal, side);
    hit.Corner = corner;
    hit.Normal = n[0];
    hit.OnPlane = onPlane;
    hit.Front = side == front;
    hit.Material = list.Primitive->Material;
    hit.Object = list.Object;
  });
  return found;
}

}  // namespace

// The leaves along the move and, as for the sphere, along the move with its
// gravity step.
void TVECollisionPoint::CollectNodes(const TVECollisionTree& tree, const TGLVectorf3& end) {
  FNodes.Clear();
  const TGLVectorf3 fallen = Vec3Add(end, GravityStep);
  tree.NodesAlongMove(Position, end, {0, 0, 0}, FNodes, Vec3Equal(GravityStep, {0, 0, 0}) ? nullptr : &fallen);
}

bool TVECollisionPoint::Sweep(TGLVectorf3& move, TVEMaterial*& material, TVELObject*& object) {
  // Nothing in the way: the gravity step from where the move ends, as far as
  // it meets a plane, where the point ends kept off by the margin (left a
  // step above, it hovered for good). One within a margin and a half of the
  // plane, the margin and the rounding of where it was put, rests on it. As
  // after a hit, a resting end nearer than half the margin goes out to the
  // margin, unless its move goes into the plane, which it then meets next
  // (a point gliding along it, see below, does not): gliding along a plane,
  // a point sank into it by the rounding of its moves.
  const auto fall = [this, &move](bool glides) {
    if (Vec3Equal(GravityStep, {0, 0, 0})) return false;
    const TGLVectorf3 end = Vec3Add(Position, move);
    TPlaneHit hit;
    if (FirstPlaneHit(FNodes, end, GravityStep, 1.5, hit)) {
      const double margin = hit.Margin(hit.At), above = hit.Height(end);
      if (hit.Time > 0 && above > margin) {
        // Down to the margin, never off the plane: the way is speed.
        const TGLVectorf3 down = Vec3Sub(hit.KeptOff(hit.At, margin), end);
        move = Vec3Add(move, down);
        if (FNudged) FUnnudgedMove = Vec3Add(FUnnudgedMove, down);
      } else if (above < 0.5 * margin &&
                 (glides || Vec3dDot(hit.Side, Vec3ToVec3d(FNudged ? FUnnudgedMove : move)) >= 0)) {
        if (!FNudged) FUnnudgedMove = move;
        FNudged = true;
        move = Vec3Sub(hit.KeptOff(end, margin), Position);
      }
    } else {
      move = Vec3Add(move, GravityStep);
      if (FNudged) FUnnudgedMove = Vec3Add(FUnnudgedMove, GravityStep);
    }
    return false;
  };
  // A point placed at a ray's hit lies a hair above or under the plane: within
  // a quarter margin, or the rounding of the query, it is on it.
  TPlaneHit hit;
  if (!FirstPlaneHit(FNodes, Position, move, 0.25, hit)) return fall(false);
  TGLVectorf3 end = hit.At;
  // A point kept off the plane by the margin (within a margin and a half)
  // rests on it: its move meets the plane where it starts. Met a margin
  // further on, the part of the move before the plane would carry it along
  // the plane frame after frame.
  if (hit.Height(Position) <= 1.5 * SurfaceMargin(Position)) end = Position;
  const double length = Vec3Length(move);
  TGLVectorf3 r = Vec3Normalize(Reflect(move, hit.Normal));
  r = Vec3Scale(r, std::max(0.0, 1 - Vec3Length(Vec3Sub(Position, end)) / length));
  r = Vec3Scale(r, 1 - CollPowerLoose);
  r = Vec3Scale(r, length);
  end = Vec3Add(end, r);
  // A move along the plane, into it by less than the rounding of the
  // position, ends where it would have without the hit: it glides on. A hit
  // every frame held such a point, deaf to gravity.
  if (hit.Time == 0 && Vec3Equal(end, Vec3Add(Position, move))) return fall(true);
  material = hit.Material;
  object = hit.Object;
  FNudged = false;
  move = Vec3Sub(end, Position);
  // Not on the plane: a point left there would lie on it next frame. An end
  // nearer than half the margin goes out to the margin; the nudge is no speed.
  const double margin = hit.Margin(end);
  if (hit.Height(end) < 0.5 * margin) {
    FUnnudgedMove = move;
    FNudged = true;
    move = Vec3Sub(hit.KeptOff(end, margin), Position);
  }
  return true;
}

bool TVECollisionPoint::Overlaps(const TVECollisionEntry& other) const {
  if (dynamic_cast<const TVECollisionPoint*>(&other)) return Vec3Distance(Position, other.Position) < 1e-6f;
  if (const auto* sphere = dynamic_cast<const TVECollisionSphere*>(&other))
    return Vec3Distance(Position, sphere->Position) <= sphere->Radius;
  return false;
}

// ---- TVECollisionSphere

// The leaves of the whole swept volume, not only of the spheres at both
// ends: a sphere moving further than its diameter passed the floor between.
// Grown by the gravity step, which the sweep takes from where the move ends.
void TVECollisionSphere::CollectNodes(const TVECollisionTree& tree, const TGLVectorf3& end) {
  FNodes.Clear();
  const float reach = Radius + Vec3Length(GravityStep);
  tree.NodesAlongMove(Position, end, {reach, reach, reach}, FNodes);
}

bool TVECollisionSphere::FindContact(const TGLVectord3& from, const TGLVectorf3& move, double& time,
                                     TGLVectorf3& normal) const {
  const double r = Radius;
  const TGLVectord3& pos = from;
  const TGLVectord3 mv = Vec3ToVec3d(move);
  const double moveLength2 = Vec3dDot(mv, mv);
  const double rounding = 2 * double(std::numeric_limits<float>::epsilon()) *
                          std::max({std::fabs(pos.x), std::fabs(pos.y), std::fabs(pos.z)});
  bool found = false;
  ForEachTriangle(FNodes, false, [&](const TVEVerticeList&, const TGLVectorf3 (&pf)[3], const TGLVectorf3 (&normals)[3]) {
    const TGLVectorf3& nf = normals[0];
    const TGLVectord3 p[3] = {Vec3ToVec3d(pf[0]), Vec3ToVec3d(pf[1]), Vec3ToVec3d(pf[2])};
    const TGLVectord3 n = Vec3ToVec3d(nf);
    const double nv = Vec3dDot(n, mv);
    if (nv > 0) return;  // moving away from its front
    const double dist = Vec3dDot(n, pos) - Vec3dDot(n, p[0]);
    bool embedded = false;
    double t0 = 0;
    // Along the face: relative to the move, so a slow move towards the face
    // still meets it. A sphere in its plane no deeper than the rounding of its
    // coordinates touches none of it, its edges neither: resting on a floor
    // and moved along it, it stopped at the seam of two of its triangles.
    if (std::fabs(nv) <= 1e-6 * std::sqrt(moveLength2)) {
      if (std::fabs(dist) >= r - rounding) return;
      embedded = true;
    } else {
      t0 = (r - dist) / nv;
      const double t1 = (-r - dist) / nv;
      if (t0 > 1 || t1 < 0) return;
      if (t0 < 0) t0 = 0;
    }
    int kind = 0;
    double t = 1;
    TGLVectord3 touched{};  // the edge's or corner's point touched
    if (!embedded) {
      const TGLVectord3 q = Vec3dAdd(Vec3dSub(pos, Vec3dScale(n, r)), Vec3dScale(mv, t0));
      bool inside = true;
      for (int e = 0; e < 3 && inside; ++e) {
        const TGLVectord3& a = p[e];
        const TGLVectord3& b = p[(e + 1) % 3];
        const TGLVectord3 en = Vec3dNormalize(Vec3dCross(Vec3dSub(a, b), Vec3ToVec3d(normals[e])));
        inside = Vec3dDot(en, Vec3dSub(q, a)) >= 0;
      }
      if (inside) {
        kind = 1;
        t = t0;
      }
    }
    // As for the face: a sphere starting a hair inside an edge or a corner
    // touches it at once when it moves further in.
    if (kind == 0 && moveLength2 > 0) {
      for (const TGLVectord3& c : p) {
        const double B = 2 * Vec3dDot(mv, Vec3dSub(pos, c));
        const TGLVectord3 pc = Vec3dSub(c, pos);
        const double C = Vec3dDot(pc, pc) - r * r;
        const double D = B * B - 4 * moveLength2 * C;
        if (D < 0) continue;
        double when = (-B - std::sqrt(D)) / (2 * moveLength2);
        if (C <= 0) {
          if (B >= 0) continue;  // inside, moving out
          when = 0;
        }
        if (when >= 0 && when < t) {
          t = when;
          kind = 3;
          touched = c;
        }
      }
      for (int e = 0; e < 3; ++e) {
        const TGLVectord3& s = p[e];
        const TGLVectord3 edge = Vec3dSub(p[(e + 1) % 3], s);
        const TGLVectord3 b = Vec3dSub(s, pos);
        const double ee = Vec3dDot(edge, edge), em = Vec3dDot(edge, mv), eb = Vec3dDot(edge, b);
        const double a = ee * -moveLength2 + em * em;
        const double bq = 2 * (ee * Vec3dDot(mv, b) - em * eb);
        const double c = ee * (r * r - Vec3dDot(b, b)) + eb * eb;
        const double D = bq * bq - 4 * a * c;
        if (D < 0 || a == 0 || ee == 0) continue;
        double when = (std::sqrt(D) - bq) / (2 * a);
        if (c >= 0) {
          if (bq <= 0) continue;  // inside, moving out
          when = 0;
        }
        if (!(when >= 0 && when < t)) continue;
        const double f = (em * when - eb) / ee;
        if (f < 0 || f > 1) continue;
        t = when;
        kind = 2;
        touched = Vec3dAdd(s, Vec3dScale(edge, f));
      }
    }
    // The earliest touch wins: the nearest contact point may be met later.
    if (kind == 0 || (found && t >= time)) return;
    found = true;
    time = t;
    normal = nf;
    // An edge or a corner pushes from where it is touched, not along its
    // face's normal: a sphere rolling into a step as high as its radius met
    // the top's edge and went on into the riser.
    if (kind != 1) {
      const TGLVectord3 out = Vec3dSub(Vec3dAdd(pos, Vec3dScale(mv, t)), touched);
      if (Vec3dLength(out) > 0) normal = Vec3dToVec3(Vec3dNormalize(out));
    }
  });
  return found;
}

bool TVECollisionSphere::Sweep(TGLVectorf3& move, TVEMaterial*&, TVELObject*&) {
  double time = 0;
  TGLVectorf3 normal;
  if (FindContact(Vec3ToVec3d(Position), move, time, normal)) {
    // The centre where the sphere first touches, on the line of its move.
    const TGLVectorf3 c = Vec3dToVec3(Vec3dAdd(Vec3ToVec3d(Position), Vec3dScale(Vec3ToVec3d(move), time)));
    const double length = Vec3Length(move);
    TGLVectorf3 v{};
    if (length > 0) {
      v = Vec3Scale(Vec3Normalize(Reflect(move, normal)), 1 - time);
      v = Vec3Scale(v, 1 - CollPowerLoose);
      v = Vec3Scale(v, length);
    }
    move = Vec3Add(Vec3Sub(c, Position), v);
    return true;
  }
  // Nothing in the way: the gravity step from where the move ends, as far as
  // the sphere first touches, and the rest of it, less by CollPowerLoose,
  // along the face touched (its part into the face dropped), as far as that
  // first touches. Skipping the step left spheres resting up to a step above
  // a floor, and an elastic one on a slope glided at a frozen speed. The
  // slide is speed; the way to the touch only where it takes back a speed
  // away from the face, or a sphere on a slope hopped off it for good.
  const TGLVectord3 start = Vec3ToVec3d(Position), fall = Vec3ToVec3d(GravityStep);
  TGLVectord3 end = Vec3dAdd(start, Vec3ToVec3d(move)), speed = Vec3ToVec3d(move);
  if (!FindContact(end, GravityStep, time, normal)) {
    end = Vec3dAdd(end, fall);
    speed = Vec3dAdd(speed, fall);
  } else {
    const TGLVectord3 n = Vec3dNormalize(Vec3ToVec3d(normal)), way = Vec3dScale(fall, time);
    end = Vec3dAdd(end, way);
    const double away = Vec3dDot(n, speed);
    if (away > 0) speed = Vec3dAdd(speed, Vec3dScale(n, std::max(-away, Vec3dDot(n, way))));
    TGLVectord3 slide = Vec3dScale(fall, (1 - time) * (1 - CollPowerLoose));
    slide = Vec3dSub(slide, Vec3dScale(n, Vec3dDot(slide, n)));
    TGLVectord3 gain = slide;
    if (FindContact(end, Vec3dToVec3(slide), time, normal)) {
      // Stopped by a second face, as in a valley: no speed into it, which
      // the next move met, a hit every frame.
      slide = Vec3dScale(slide, time);
      const TGLVectord3 m = Vec3dNormalize(Vec3ToVec3d(normal));
      gain = Vec3dSub(slide, Vec3dScale(m, std::min(0.0, Vec3dDot(m, slide))));
    }
    end = Vec3dAdd(end, slide);
    speed = Vec3dAdd(speed, gain);
  }
  // The float position: far from the origin it loses the part of a move along
  // a face below a coordinate's ULP, and what is left runs into the face,
  // deeper every frame. When that rounding takes the sphere into a face, it
  // goes back out by what the rounding took, along the coordinate that moves
  // it off the face most finely, then by that coordinate's last ULP. This
  // places the sphere only; it is no speed. The end is where MoveBy puts it:
  // GCC's vectoriser at -O2 folds a double-to-float-to-double round trip
  // away, and the rounding so measured came out zero.
  TGLVectorf3 at = Vec3Add(Position, Vec3dToVec3(Vec3dSub(end, start)));
  if (FindContact(end, Vec3dToVec3(Vec3dSub(Vec3ToVec3d(at), end)), time, normal)) {
    const TGLVectord3 n = Vec3dNormalize(Vec3ToVec3d(normal));
    const auto ulp = [](float x) {
      return double(std::nextafter(std::fabs(x), std::numeric_limits<float>::infinity())) - std::fabs(x);
    };
    int i = -1;
    for (int k = 0; k < 3; ++k)
      if (std::fabs(n[k]) >= 0.3 && (i < 0 || std::fabs(n[k]) * ulp(at[k]) < std::fabs(n[i]) * ulp(at[i]))) i = k;
    for (int k = 0; i >= 0 && k < 2; ++k) {
      const double taken = Vec3dDot(n, Vec3dSub(end, Vec3ToVec3d(at)));
      if (!(taken > 0)) break;
      const float outwards = std::copysign(std::numeric_limits<float>::infinity(), float(n[i]));
      at[i] = k == 0 ? float(at[i] + taken / n[i]) : std::nextafter(at[i], outwards);
    }
  }
  move = Vec3Sub(at, Position);
  FUnnudgedMove = Vec3dToVec3(speed);
  FNudged = !Vec3Equal(move, FUnnudgedMove);
  return false;
}

bool TVECollisionSphere::Overlaps(const TVECollisionEntry& other) const {
  if (const auto* sphere = dynamic_cast<const TVECollisionSphere*>(&other))
    return Vec3Distance(Position, sphere->Position) <= Radius + sphere->Radius;
  if (dynamic_cast<const TVECollisionPoint*>(&other)) return Vec3Distance(Position, other.Position) <= Radius;
  return false;
}

// ---- TVECollisionAABB

namespace {

// Whether the move only grazes the triangle: the box comes within the
// tolerance of it but never deeper than that and the rounding of its
// coordinates, as one beside a step moves down along the top's edge. Such a
// touch holds no move; held there, boxes hung in the air. The rounding goes
// with each coordinate, so the box shrinks by it axis by axis.
bool BoxGrazes(const TGLVectorf3 (&p)[3], const TGLVectorf3& centre, const TGLVectorf3& half,
               const TGLVectorf3& move) {
  TGLVectorf3 inner;
  for (int i = 0; i < 3; ++i)
    inner[i] = std::max(0.0f, half[i] - std::numeric_limits<float>::epsilon() * std::fabs(centre[i]));
  double t = 0;
  return !SweptBoxFirstTouch(p[0], p[1], p[2], centre, inner, move, -kBoxTolerance, t);
}

}  // namespace

// As for the sphere: also the leaves of the move with its gravity step.
void TVECollisionAABB::CollectNodes(const TVECollisionTree& tree, const TGLVectorf3& end) {
  FNodes.Clear();
  const TGLVectorf3 fallen = Vec3Add(end, GravityStep);
  tree.NodesAlongMove(Position, end, Vec3Scale(Size, 1.05), FNodes,
                      Vec3Equal(GravityStep, {0, 0, 0}) ? nullptr : &fallen);
}

double TVECollisionAABB::FirstTouch(const TGLVectorf3& from, const TGLVectorf3& move) const {
  double first = 1;
  const double length = Vec3Length(move);
  if (length == 0) return first;
  ForEachTriangle(FNodes, true, [&](const TVEVerticeList&, const TGLVectorf3 (&p)[3], const TGLVectorf3 (&n)[3]) {
    if (!(Vec3Dot(n[0], Vec3Sub(p[0], from)) < 0 && Vec3Dot(move, n[0]) < 0)) return;
    if (!TriangleOverlapsSweptBox(p[0], p[1], p[2], from, Size, move, kBoxTolerance)) return;
    if (BoxGrazes(p, from, Size, move)) return;
    double t = 0;  // met by one test and not the other: where it is
    SweptBoxFirstTouch(p[0], p[1], p[2], from, Size, move, kBoxTolerance, t);
    first = std::min(first, t);
  });
  // A box stopped within the tolerance plus rounding touches already: the
  // last bit of such a move changed no coordinate and left a speed that
  // never reached zero, a hit every frame and no gravity step.
  if (first < 1 && (first * length <= kBoxTolerance || Vec3Equal(Vec3Add(from, Vec3Scale(move, first)), from)))
    return 0;
  return first;
}

void TVECollisionAABB::UpdateBox() {
  Corners = vesk::BoxCorners(Position, Size);
  Planes = vesk::BoxPlanes(Corners);
}

bool TVECollisionAABB::Sweep(TGLVectorf3& move, TVEMaterial*& material, TVELObject*& object) {
  UpdateBox();
  bool result = false;
  for (int pass = 0; pass < 3; ++pass) {
    bool found = false, stopped = false;
    TGLVectorf3 contact{}, normal{};
    const auto scan = [&](const TGLVectorf3& path) {
      const TGLVectorf3 d = Vec3Normalize(path);
      const TGLVectorf4 front = PlaneFromNormalPoint(d, Position);
      float best = 0;
      ForEachTriangle(FNodes, true, [&](const TVEVerticeList& list, const TGLVectorf3 (&p)[3],
                                        const TGLVectorf3 (&n)[3]) {
        if (stopped) return;
        const TGLVectorf3& nt = n[0];
        if (!(Vec3Dot(nt, Vec3Normalize(Vec3Sub(p[0], Position))) < 0 && Vec3Dot(d, nt) < 0)) return;
        // The box all along its move, not only where it ends: a box moving
        // further than its size passed through a thin floor.
        if (!TriangleOverlapsSweptBox(p[0], p[1], p[2], Position, Size, path, kBoxTolerance)) return;
        if (BoxGrazes(p, Position, Size, path)) return;
        material = list.Primitive->Material;
        object = list.Object;
        if (!UseReflection) {
          stopped = true;
          return;
        }
        const float side = Vec3Dot(nt, Position) - Vec3Dot(nt, p[0]);
        const TGLVectorf3 at = Vec3Add(Position, Vec3Scale(path, side));
        const float facing = std::fabs(Vec3Dot(d, nt));
        if (!found || (facing >= best && PlaneDistance(front, at) <= PlaneDistance(front, contact))) {
          contact = at;
          normal = nt;
          best = facing;
          found = true;
        }
      });
    };
    scan(move);
    // When the move itself touches nothing, the move as the float position
    // takes it: far from the origin a move along a slope loses its part below
    // a coordinate's ULP, and what is left runs into the slope, deeper every
    // frame.
    if (!found && !stopped) {
      const TGLVectorf3 taken = Vec3Sub(Vec3Add(Position, move), Position);
      if (!Vec3Equal(taken, move)) {
        scan(taken);
        if (found) move = taken;
      }
    }
    if (stopped) {
      move = {0, 0, 0};
      return true;
    }
    if (!found) break;
    result = true;
    // Still hitting: the box goes as far as it first touches.
    if (pass == 2) {
      move = Vec3Scale(move, FirstTouch(Position, move));
      break;
    }
    // The move loses its part along the horizontal direction of the normal.
    const TGLVectorf3 h = Vec3Normalize(TGLVectorf3{normal.x, 0, normal.z});
    move = Vec3Sub(move, Vec3Scale(h, Vec3Dot(move, h)));
  }
  if (result) return true;
  // Nothing in the way: the gravity step from where the move ends, as far as
  // the box first touches (not at all for one resting on something). Leaves
  // near but nothing below must not hold a box up.
  const TGLVectorf3 end = Vec3Add(Position, move);
  move = Vec3Add(move, Vec3Scale(GravityStep, FirstTouch(end, GravityStep)));
  return false;
}

TVEBoxCorners TVECollisionAABB::RotatedBoxCorners(const TGLVectorf3& centre, const TGLVectorf3& half,
                                                  const TGLVectorf3& angles) {
  TVEBoxCorners r;
  for (int i = 0; i < 8; ++i) {
    const float sx = i < 4 ? -1.0f : 1.0f;
    const float sy = (i & 2) ? -1.0f : 1.0f;
    const float sz = (i & 1) ? 1.0f : -1.0f;
    const TGLVectorf3 offset{sx * half.x, sy * half.y, sz * half.z};
    r[i] = Vec3Add(centre, TVector3::Rotate(offset, {0, 0, 0}, angles, false));
  }
  return r;
}

bool TVECollisionAABB::BoxesOverlap(const TGLVectorf3& centreA, const TGLVectorf3& centreB,
                                    const std::array<TGLVectorf3, 3>& axesA, const std::array<TGLVectorf3, 3>& axesB,
                                    const TGLVectorf3& halfA, const TGLVectorf3& halfB) {
  const TGLVectord3 t = Vec3ToVec3d(Vec3Sub(centreB, centreA));
  const auto separates = [&](const TGLVectord3& axis) {
    if (Vec3dDot(axis, axis) == 0) return false;  // parallel edges give no axis
    double ra = 0, rb = 0;
    for (int i = 0; i < 3; ++i) {
      ra += std::fabs(halfA[i] * Vec3dDot(Vec3ToVec3d(axesA[i]), axis));
      rb += std::fabs(halfB[i] * Vec3dDot(Vec3ToVec3d(axesB[i]), axis));
    }
    return std::fabs(Vec3dDot(t, axis)) > ra + rb;
  };
  for (int i = 0; i < 3; ++i)
    if (separates(Vec3ToVec3d(axesA[i])) || separates(Vec3ToVec3d(axesB[i]))) return false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (separates(Vec3dCross(Vec3ToVec3d(axesA[i]), Vec3ToVec3d(axesB[j])))) return false;
  return true;
}

void TVECollisionAABB::TrianglesInBox(const TVECollisionTree& tree, TVEList& target) {
  UpdateBox();
  TVELinkedList nodes;
  tree.NodesInAABB(Position, Position, Size, nodes);
  for (TVELinkedListNode* at = nodes.Tail(); at; at = at->Prev) {
    const auto* node = static_cast<const TVECollisionNode*>(at->Data);
    for (const auto& list : node->VertexLists) {
      const std::vector<TVEVertex*>& v = list->Primitive->Vertices();
      for (const TVETriangleEntry& t : list->Triangles) {
        TGLVectorf3 p[3], n[3];
        if (!Triangle(*list, t, p, n)) continue;
        if (!TriangleOverlapsBox(p[0], p[1], p[2], Planes, Corners, kBoxTolerance, TVEBoxEdgeTest::Polygon)) continue;
        for (const std::int32_t i : t.Index) target.Add(v[static_cast<std::size_t>(i)]);
      }
    }
  }
}

bool TVECollisionAABB::PointInBox(const TGLVectorf3& point) const {
  return PointInPlanes(Planes, point, kBoxTolerance);
}

bool TVECollisionAABB::ClipEdgesToBox(const TGLVectorf3& p, const TGLVectorf3& q, const TGLVectorf3& r,
                                      TGLVectorf3& crossPR, TGLVectorf3& crossQR) const {
  const auto crossing = [this](const TGLVectorf3& a, const TGLVectorf3& b, TGLVectorf3& at) {
    for (const auto& face : kBoxFaces) {
      const TGLVectorf3 quad[4] = {Corners[face[0]], Corners[face[1]], Corners[face[2]], Corners[face[3]]};
      if (SegmentPolygonIntersect(quad, a, b, &at)) return true;
    }
    return false;
  };
  crossing(p, r, crossPR);
  return crossing(q, r, crossQR);
}

// ---- spheres

bool RayCutsSphere(const TGLVectorf4& sphere, const TGLVectorf3& start, const TGLVectorf3& through) {
  const TGLVectord3 s = Vec3ToVec3d(start);
  TGLVectord3 d = Vec3dSub(Vec3ToVec3d(through), s);
  const double length = Vec3dLength(d);
  const TGLVectord3 m = Vec3dSub(s, TGLVectord3{sphere.x, sphere.y, sphere.z});
  const double r2 = static_cast<double>(sphere.w) * sphere.w;
  const double c = Vec3dDot(m, m) - r2;
  if (c <= 0) return true;  // start inside or on the sphere
  if (length == 0) return false;
  d = Vec3dScale(d, 1.0 / length);
  const double b = Vec3dDot(m, d);
  if (b > 0) return false;  // the sphere lies behind start
  return b * b - c >= 0;
}

}  // namespace vesk
