#pragma once
// The CSG boolean modeller: union, intersection and difference of two
// triangle solids taken from level objects (their world-space vertices), in
// double precision. Each solid's faces are split along the other solid's
// faces, every face is classified as inside, outside or on the other's
// surface, and the faces an operation keeps become new level objects, one
// per material, under the target.
//
// A run (modeller, its operations, then ClearCSGTrash) holds one
// process-wide lock: CSG vertices and faces live in one process-wide trash
// arena that ClearCSGTrash frees whole, so two runs on different threads
// must never overlap.
#include <cstdint>
#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVELObject;
class TVEMaterial;
class TVEPrimitive;

// "Invalid face detected", "Invalid triangle detected".
class ECSGException : public EVEException {
 public:
  using EVEException::EVEException;
};

inline constexpr double kCSGTolerance = 1e-7;

namespace csg {
// Face and vertex statuses; a vertex marked from a face takes the face's value.
inline constexpr std::uint8_t kUnknown = 1;
inline constexpr std::uint8_t kInside = 2;
inline constexpr std::uint8_t kOutside = 3;
inline constexpr std::uint8_t kSame = 4;
inline constexpr std::uint8_t kOpposite = 5;
inline constexpr std::uint8_t kBoundary = 4;
// Segment end and middle types.
inline constexpr std::uint8_t kVertex = 1;
inline constexpr std::uint8_t kFace = 2;
inline constexpr std::uint8_t kEdge = 3;
}  // namespace csg

class TVECSGVertex {
 public:
  TGLVectord3 Position{};
  TGLVectord3 Normal{};
  TGLVectord2 Tex{};
  TVEMaterial* Material = nullptr;  // not owned
  std::uint8_t Status = csg::kUnknown;
  std::uint32_t Index = 0;  // order of addition in its solid
  std::vector<TVECSGVertex*> Adjacent;

  // Same material, positions within 1e-5, normals and texture coordinates within 1e-4.
  bool Equals(const TVECSGVertex& other) const;
  // Sets the status and spreads it to every adjacent vertex still unknown.
  void Mark(std::uint8_t status);
};

class TVECSGFace {
 public:
  // "Invalid face detected" when the corners' cross product is zero.
  TVECSGFace(TVECSGVertex* p1, TVECSGVertex* p2, TVECSGVertex* p3);
  TVECSGVertex* P1;
  TVECSGVertex* P2;
  TVECSGVertex* P3;
  std::uint8_t Status = csg::kUnknown;

  // "Invalid triangle detected" when not a number.
  TGLVectord3 Normal() const;
  double Area() const;
  // Equal vertices in the same cyclic order.
  bool Equals(const TVECSGFace& other) const;
  const TGLVectord3& BoxMin() const;
  const TGLVectord3& BoxMax() const;
  bool HasPoint(const TGLVectord3& point) const;
  void Invert() { std::swap(P2, P3); }

 private:
  void ComputeBox() const;
  mutable bool FHasBox = false;
  mutable TGLVectord3 FMin{};
  mutable TGLVectord3 FMax{};
};

class TVECSGLine {
 public:
  TVECSGLine() = default;
  TVECSGLine(const TGLVectord3& point, const TGLVectord3& direction);
  TGLVectord3 Point{};
  TGLVectord3 Direction{};  // unit length
  // Negative behind the point.
  double Distance(const TGLVectord3& p) const;
  // The line's point nearest the other line along the first coordinate pair
  // that determines it; all coordinates the largest double when none does.
  TGLVectord3 Intersection(const TVECSGLine& other) const;
  // False for no intersection (parallel, outside the plane).
  bool PlaneIntersection(const TGLVectord3& normal, const TGLVectord3& planePoint, TGLVectord3& hit) const;
};

// The part of a face that lies on a line.
class TVECSGSegment {
 public:
  TVECSGSegment(const TVECSGLine& line, const TVECSGFace& face, int sign1, int sign2, int sign3);
  TVECSGSegment() = default;
  bool Intersects(const TVECSGSegment& other) const;

  TVECSGLine Line;
  int Ends = 0;
  TVECSGVertex* StartVertex = nullptr;
  TVECSGVertex* EndVertex = nullptr;
  std::uint8_t StartType = 0;
  std::uint8_t MiddleType = 0;
  std::uint8_t EndType = 0;
  double StartDist = 0;
  double EndDist = 0;
  TGLVectord3 StartPos{};
  TGLVectord3 EndPos{};

 private:
  void SetVertex(TVECSGVertex* vertex);
  void SetEdge(TVECSGVertex* v1, TVECSGVertex* v2);
  void SwapEnds();
};

class TVECSGObject3D {
 public:
  TVECSGObject3D();
  // An equal vertex already present takes the status and is answered.
  TVECSGVertex* AddVertex(const TGLVectord3& position, const TGLVectord3& normal, const TGLVectord2& tex,
                          TVEMaterial* material, std::uint8_t status);
  // Nil (nothing added) for two equal corners, a zero cross product or an
  // area of at most 1e-7.
  TVECSGFace* AddFace(TVECSGVertex* p1, TVECSGVertex* p2, TVECSGVertex* p3);
  // Every whole triangle of the primitive, with this material.
  void AddTriangles(const TVEPrimitive& primitive, TVEMaterial* material);
  // Empties the lists and resets the box; the objects stay in the trash.
  void Clear();

  // Splits this solid's faces along the other's.
  void SplitFaces(TVECSGObject3D& other);
  void ClassifyFaces(TVECSGObject3D& other);
  // Splits face index by the two segments (s1 of the face, s2 of the other face).
  void SplitFace(int index, TVECSGSegment& s1, const TVECSGSegment& s2);

  std::vector<TVECSGVertex*> Vertices;
  std::vector<TVECSGFace*> Faces;
  TGLVectord3 BoundMin{};
  TGLVectord3 BoundMax{};

 private:
  TVECSGVertex* NewBoundaryVertex(const TVECSGFace& face, const TGLVectord3& position);
  void BreakInTwo(int index, const TGLVectord3& pos, int edge);
  void BreakInTwo(int index, const TGLVectord3& pos, const TVECSGVertex* corner);
  void BreakInThree(int index, const TGLVectord3& pos1, const TGLVectord3& pos2, int edge);
  void BreakInThree(int index, const TGLVectord3& pos, const TVECSGVertex* corner);
  void BreakInThree(int index, const TGLVectord3& pos1, const TGLVectord3& pos2, const TVECSGVertex* start,
                    const TVECSGVertex* end);
  void BreakInThree(int index, const TGLVectord3& pos);
  void BreakInFour(int index, const TGLVectord3& pos1, const TGLVectord3& pos2, const TVECSGVertex* corner);
  void BreakInFive(int index, const TGLVectord3& pos1, const TGLVectord3& pos2, int corner);
  // Replaces face index by the table's faces over its corners turned by
  // rotation and the new vertices at x (and y); swapXY exchanges X and Y.
  void Break(int index, const TGLVectord3* x, const TGLVectord3* y, int rotation,
             std::initializer_list<std::array<int, 3>> table, bool swapXY = false);
  void RayTraceClassify(TVECSGFace& face, const TVECSGObject3D& other) const;

  // Vertices by grid cell, so equal vertices are found without a scan.
  std::unordered_map<std::uint64_t, std::vector<TVECSGVertex*>> FCells;
};

// Holds the process-wide CSG lock for this thread (again on a thread that
// holds it already). CSG objects are made only while it is held.
class TVECSGRunLock {
 public:
  TVECSGRunLock();
  ~TVECSGRunLock();
  TVECSGRunLock(const TVECSGRunLock&) = delete;
  TVECSGRunLock& operator=(const TVECSGRunLock&) = delete;

 private:
  bool FOwns = false;
};

// Frees every CSG object made since the last call. Faces and vertices must
// not be used afterwards.
void ClearCSGTrash();
// Vertices and faces the trash holds now.
std::size_t CSGTrashCount();

// What the CSG boolean level object drives, one operand pair at a time.
class IVECSGModeller {
 public:
  virtual ~IVECSGModeller() = default;
  virtual void Clear() = 0;
  virtual void AddFirstObject(TVELObject& object) = 0;
  virtual void AddSecondObject(TVELObject& object) = 0;
  virtual void ClassifyFaces() = 0;
  virtual void Union(TVELObject& target) = 0;
  virtual void Intersection(TVELObject& target) = 0;
  virtual void Difference(TVELObject& target) = 0;
};

class TVECSGBooleanModeller : public IVECSGModeller {
 public:
  TVECSGBooleanModeller();
  void Clear() override;
  // The object's world-space triangles and those of its geometry children.
  void AddFirstObject(TVELObject& object) override;
  // The object's triangles and all its children's (of a CSG boolean object
  // with children: its result child only).
  void AddSecondObject(TVELObject& object) override;
  void ClassifyFaces() override;
  void Union(TVELObject& target) override;
  void Intersection(TVELObject& target) override;
  void Difference(TVELObject& target) override;

  TVECSGObject3D& SolidA() { return FA; }
  TVECSGObject3D& SolidB() { return FB; }

 private:
  void Compose(TVELObject& target, std::uint8_t a1, std::uint8_t a2, std::uint8_t b1, std::uint8_t b2);
  TVECSGRunLock FLock;
  TVECSGObject3D FA;
  TVECSGObject3D FB;
};

// A whole run: the lock, a modeller, and on destruction (also when an
// exception leaves the run) the modeller freed and the trash cleared before
// the lock is given up.
std::unique_ptr<IVECSGModeller> CreateCSGModeller();
// The CSG boolean object makes its modeller through this; tests put a
// recording modeller in.
using TVECSGModellerFactory = std::function<std::unique_ptr<IVECSGModeller>()>;
TVECSGModellerFactory& CSGModellerFactory();

// Merges coplanar triangle pairs of a result that form one triangle, until
// a pass merges nothing.
void MergeCSGTrianglePairs(TVEPrimitive& primitive);

}  // namespace vesk
