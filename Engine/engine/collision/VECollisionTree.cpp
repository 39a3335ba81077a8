#include "Engine/engine/collision/VECollisionTree.h"

#include "Engine/foundation/util/VEHostObjects.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/renderer/VERenderStatistics.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VEWatertight.h"
#include "platform/codepage.h"

namespace vesk {

namespace {

constexpr float kNodeTolerance = 1e-6f;
constexpr float kSqrt3 = 1.7320508f;

std::atomic<std::uint64_t> gNextSerial{1};

// Positions of a triangle's corners; false when an index lies outside the
// primitive (it may have shrunk since the tree was made).
inline bool Corners(const TVEVerticeList& list, const TVETriangleEntry& t, TGLVectorf3& a, TGLVectorf3& b,
                    TGLVectorf3& c, TGLVectorf3* firstNormal = nullptr) {
  const std::vector<TVEVertex*>& v = list.Primitive->Vertices();
  const auto n = static_cast<std::uint32_t>(v.size());
  const auto i0 = static_cast<std::uint32_t>(t.Index[0]), i1 = static_cast<std::uint32_t>(t.Index[1]),
             i2 = static_cast<std::uint32_t>(t.Index[2]);
  if (i0 >= n || i1 >= n || i2 >= n) return false;
  a = v[i0]->Position;
  b = v[i1]->Position;
  c = v[i2]->Position;
  if (firstNormal) *firstNormal = v[i0]->Normal;
  return true;
}

inline TGLVectorf3 Sub(const TGLVectorf3& a, const TGLVectorf3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline TGLVectorf3 Add(const TGLVectorf3& a, const TGLVectorf3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline TGLVectorf3 Mul(const TGLVectorf3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(const TGLVectorf3& a, const TGLVectorf3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline TGLVectorf3 Cross(const TGLVectorf3& a, const TGLVectorf3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The segment against the triangle: it must cross the triangle's plane (an
// end on the plane is no hit) and its line must pass the triangle by the
// watertight edge test, which decides the edges from the segment and not
// from the rounded hit point. The hit and the unit normal on success.
bool SegmentHitsTriangle(const TGLVectorf3& p1, const TGLVectorf3& p2, const TGLVectorf3& p3,
                         const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit, TGLVectorf3& n) {
  const TGLVectorf3 m = Cross(Sub(p2, p1), Sub(p3, p1));
  const float ds = Dot(Sub(start, p1), m);
  const float de = Dot(Sub(end, p1), m);
  if (!(ds * de < 0)) return false;
  if (!TVESegmentFrame(start, Sub(end, start)).Passes(p1, p2, p3)) return false;
  hit = Add(start, Mul(Sub(end, start), -ds / (de - ds)));
  n = Vec3Normalize(m);
  return true;
}

// The ray from o along the unit direction d against a sphere (centre, radius).
bool RayMeetsSphere(const TGLVectorf3& o, const TGLVectorf3& d, const TGLVectorf3& m, float r) {
  const TGLVectorf3 a = Sub(o, m);
  const float b = 2 * Dot(d, a);
  const float c = Dot(a, a) - r * r;
  const float disc = b * b - 4 * c;
  if (disc < 0) return false;
  const float root = std::sqrt(disc);
  return (root - b) / 2 >= 0 || (-b - root) / 2 >= 0;
}

using TLeaves = std::vector<const TVECollisionNode*>;

template <class Test>
void Collect(const TVECollisionNode& node, const Test& test, TLeaves& out) {
  if (!test(node)) return;
  if (!node.Children.empty()) {
    // Nodes lie scattered on the heap and the walk waits on each one's
    // planes in turn: ask for all the children's at once.
    for (const auto& child : node.Children) {
      const char* planes = reinterpret_cast<const char*>(child->Planes.data());
      __builtin_prefetch(planes);
      __builtin_prefetch(planes + sizeof(child->Planes) - 1);
      __builtin_prefetch(&child->Radius);
    }
    for (auto it = node.Children.rbegin(); it != node.Children.rend(); ++it) Collect(**it, test, out);
  } else if (!node.VertexLists.empty()) {
    out.push_back(&node);
  }
}

void Append(const TLeaves& leaves, TVELinkedList& target) {
  for (const TVECollisionNode* n : leaves) target.Add(const_cast<TVECollisionNode*>(n));
}

TLeaves& ScratchLeaves() {
  thread_local TLeaves leaves;
  leaves.clear();
  return leaves;
}

void LineLeaves(const TVECollisionNode& root, const TGLVectorf3& start, const TGLVectorf3& end, TLeaves& out) {
  const TGLVectorf3 d = Vec3Normalize(Sub(end, start));
  Collect(root, [&](const TVECollisionNode& n) { return n.TouchesLine(start, end, d); }, out);
}

// Four indices at once; the compiler's loop vectoriser gave up on the
// overlapping loads and stores of the moving check.
using TIndexLanes = std::uint32_t __attribute__((vector_size(16)));

// Checks count indices at p, moving them down by shift bytes (0 to 3, so
// they end up aligned) when Move. The result has its top bit set when an
// index is negative or above last: last is the vertex count - 1, below 2^31,
// so (last - i) | i carries that bit exactly then. Source and target overlap
// by less than a lane, and each lane is loaded before it is stored.
template <bool Move>
std::uint32_t CheckIndices(char* p, std::size_t count, std::size_t shift, std::uint32_t last) {
  TIndexLanes any{};
  std::size_t k = 0;
  for (; k + 16 <= count; k += 16)
    for (std::size_t lane = 0; lane < 16; lane += 4) {
      TIndexLanes v;
      std::memcpy(&v, p + 4 * (k + lane), sizeof v);
      any |= (last - v) | v;
      if constexpr (Move) std::memcpy(p + 4 * (k + lane) - shift, &v, sizeof v);
    }
  std::uint32_t outside = any[0] | any[1] | any[2] | any[3];
  for (; k < count; ++k) {
    std::uint32_t v;
    std::memcpy(&v, p + 4 * k, 4);
    outside |= (last - v) | v;
    if constexpr (Move) std::memcpy(p + 4 * k - shift, &v, 4);
  }
  return outside;
}

std::uint32_t CheckAndAlign(char* p, std::size_t count, std::size_t shift, std::uint32_t last) {
  return shift ? CheckIndices<true>(p, count, shift, last) : CheckIndices<false>(p, count, 0, last);
}

// Reads the tree records through blocks sized for the cache; counts are
// checked against the bytes left before anything is sized from them. The
// blocks become the lists' storage: a list's entries are checked where they
// were read and stay there, so a load copies each byte once, as a plain read
// does. Each block is cut back to what the tree used of it when the reader
// leaves it, so all blocks together hold no more than the file.
class TTreeInput {
 public:
  explicit TTreeInput(TStream& s) : FStream(s) {
    FStreamLeft = s.BytesLeft();
    if (FStreamLeft < 0) {
      try {
        const std::int64_t size = s.GetSize();
        const std::int64_t pos = s.GetPosition();
        FStreamLeft = size >= pos && pos >= 0 ? size - pos : -1;
      } catch (const std::exception&) {
        FStreamLeft = -1;
      }
    }
  }
  ~TTreeInput() { LeaveBlock(); }
  TTreeInput(const TTreeInput&) = delete;
  TTreeInput& operator=(const TTreeInput&) = delete;

  // -1 when the stream cannot tell.
  std::int64_t BytesLeft() const { return FStreamLeft < 0 ? -1 : Buffered() + FStreamLeft; }

  void Read(void* to, std::size_t count) {
    auto* out = static_cast<char*>(to);
    while (count > 0) {
      // A long read with nothing buffered goes straight to its place, not
      // through a block it would then be copied out of.
      if (Buffered() == 0 && count >= kBlock) return ReadStream(out, count);
      if (Buffered() == 0) Need(count);
      const std::size_t step = std::min(Buffered(), count);
      std::memcpy(out, FData + FPos, step);
      FPos += step;
      out += step;
      count -= step;
    }
  }
  std::uint8_t Byte() {
    if (Buffered() < 1) Need(1);
    return static_cast<std::uint8_t>(FData[FPos++]);
  }
  std::int32_t Integer() {
    std::int32_t v;
    if (Buffered() < 4) Need(4);
    std::memcpy(&v, FData + FPos, 4);
    FPos += 4;
    return v;
  }
  // A count of records of at least `minBytes` each: negative or more than the
  // bytes left could hold is a read error.
  std::int32_t Count(std::int64_t minBytes) {
    const std::int32_t n = Integer();
    const std::int64_t left = BytesLeft();
    if (n < 0 || (left >= 0 && n * minBytes > left)) throw EReadError("Stream read error");
    return n;
  }

  // Without a known end the text grows only with the bytes that arrive.
  void ReadBytes(std::int32_t count, std::string& out) {
    for (std::size_t done = 0, n = static_cast<std::size_t>(count); done < n;) {
      const std::size_t step = std::min(n - done, kBlock);
      out.resize(done + step);
      Read(out.data() + done, step);
      done += step;
    }
  }

  // Reads count entries into the list, checked against last (see
  // CheckIndices); the result's top bit tells an index outside.
  std::uint32_t ReadEntries(std::size_t count, std::uint32_t last, TVETriangleEntries& list) {
    if (count == 0) return 0;
    const std::size_t bytes = count * sizeof(TVETriangleEntry);
    if (bytes <= kBlock) {
      Need(bytes);
      const std::size_t shift = reinterpret_cast<std::uintptr_t>(FData + FPos) % alignof(TVETriangleEntry);
      // The 4 bytes before the entries are their count, already read: room
      // to move them down onto an aligned address.
      const std::uint32_t outside = CheckAndAlign(FData + FPos, count * 3, shift, last);
      list.KeepInBlock(FBlock, FPos - shift, count);
      FPos += bytes;
      return outside;
    }
    if (FStreamLeft < 0) return ReadEntriesGrowing(count, last, list);
    // A list larger than a block gets one of its own, read a block at a time
    // so each part is checked while it is in the cache. Its size was checked
    // against the bytes left.
    auto own = NewBlock(bytes);
    char* to = static_cast<char*>(own->Data);
    // Every byte buffered belongs to the list, as it is longer than a block;
    // the block is cut back to before them.
    const std::size_t have = Buffered();
    if (have > 0) std::memcpy(to, FData + FPos, have);
    LeaveBlock();
    std::uint32_t outside = CheckAndAlign(to, have / 4, 0, last);
    std::size_t done = have;
    while (done < bytes) {
      const std::size_t step = std::min(bytes - done, kBlock);
      ReadStream(to + done, step);
      const std::size_t from = done / 4 * 4;  // a part may end within an index
      const std::size_t upto = (done + step) / 4 * 4;
      outside |= CheckAndAlign(to + from, (upto - from) / 4, 0, last);
      done += step;
    }
    list.KeepInBlock(std::move(own), 0, count);
    return outside;
  }

  // Gives back what was read ahead, so the stream stands after the tree.
  void Finish() {
    const std::size_t rest = Buffered();
    LeaveBlock();
    if (rest == 0) return;
    try {
      FStream.Seek(-static_cast<std::int64_t>(rest), TSeekOrigin::soCurrent);
    } catch (const std::exception&) {
      // a stream that cannot seek has lost those bytes to the tree anyway
    }
  }

  // Below the allocator's threshold for mapping fresh pages per request, so
  // the blocks of a load reuse the heap the last tree freed.
  static constexpr std::size_t kBlock = (std::size_t{1} << 17) - 4096;

 private:
  std::size_t Buffered() const { return FLength - FPos; }

  static std::shared_ptr<TVETriangleBlock> NewBlock(std::size_t bytes) {
    auto block = std::make_shared<TVETriangleBlock>();
    block->Data = std::malloc(std::max<std::size_t>(bytes, 1));
    if (!block->Data) throw std::bad_alloc();
    return block;
  }

  // Makes n bytes (at most a block) readable at FData + FPos. What is
  // buffered moves to a new block when the current one has no room.
  void Need(std::size_t n) {
    if (Buffered() >= n) return;
    if (FStreamLeft >= 0 && std::int64_t(n) > BytesLeft()) throw EReadError("Stream read error");
    if (!FBlock || FPos + n > FCapacity) {
      std::size_t capacity = kBlock;
      if (FStreamLeft >= 0) capacity = std::min<std::size_t>(capacity, Buffered() + FStreamLeft);
      auto block = NewBlock(capacity);
      const std::size_t rest = Buffered();
      if (rest > 0) std::memcpy(block->Data, FData + FPos, rest);
      LeaveBlock();
      FBlock = std::move(block);
      FData = static_cast<char*>(FBlock->Data);
      FCapacity = capacity;
      FLength = rest;
    }
    while (Buffered() < n) {
      std::size_t want = FCapacity - FLength;
      if (FStreamLeft >= 0) want = std::min<std::size_t>(want, static_cast<std::size_t>(FStreamLeft));
      const std::int32_t got =
          want > 0 ? FStream.Read(FData + FLength, static_cast<std::int32_t>(want)) : 0;
      if (got <= 0) throw EReadError("Stream read error");
      if (FStreamLeft >= 0) FStreamLeft = std::max<std::int64_t>(FStreamLeft - got, 0);
      FLength += static_cast<std::size_t>(got);
    }
  }

  // Drops the reader's hold on the current block. Lists kept in it keep it,
  // cut back to the bytes read up to here: what lies beyond is either
  // another block's copy or read past the tree.
  void LeaveBlock() {
    if (FBlock && FBlock.use_count() > 1 && FPos < FCapacity) {
      if (void* cut = std::realloc(FBlock->Data, std::max<std::size_t>(FPos, 1))) FBlock->Data = cut;
    }
    FBlock.reset();
    FData = nullptr;
    FPos = FLength = FCapacity = 0;
  }

  void ReadStream(char* out, std::size_t count) {
    while (count > 0) {
      const auto n = static_cast<std::int32_t>(std::min<std::size_t>(count, INT32_MAX));
      const std::int32_t got = FStream.Read(out, n);
      if (got <= 0) throw EReadError("Stream read error");
      if (FStreamLeft >= 0) FStreamLeft = std::max<std::int64_t>(FStreamLeft - got, 0);
      out += got;
      count -= static_cast<std::size_t>(got);
    }
  }

  // Without a known end a long list's storage grows only with the entries
  // that arrive: a false count costs no more memory than the bytes sent.
  std::uint32_t ReadEntriesGrowing(std::size_t count, std::uint32_t last, TVETriangleEntries& list) {
    constexpr std::size_t kStep = kBlock / sizeof(TVETriangleEntry);
    std::uint32_t outside = 0;
    for (std::size_t done = 0; done < count;) {
      const std::size_t n = std::min(kStep, count - done);
      list.resize(done + n);
      char* to = reinterpret_cast<char*>(list.MutableData() + done);
      Read(to, n * sizeof(TVETriangleEntry));
      outside |= CheckAndAlign(to, n * 3, 0, last);
      done += n;
    }
    return outside;
  }

  TStream& FStream;
  std::shared_ptr<TVETriangleBlock> FBlock;
  char* FData = nullptr;
  std::size_t FPos = 0;
  std::size_t FLength = 0;
  std::size_t FCapacity = 0;
  std::int64_t FStreamLeft;
};

constexpr std::int64_t kNodeFixedBytes = 1 + 96 + 96 + 16;
// The smallest node: the fixed part, an empty list record and no children.
constexpr std::int64_t kMinNodeBytes = kNodeFixedBytes + 5 + 4;
// The smallest vertex-list record: version, an empty name, no triangles.
constexpr std::int64_t kMinListBytes = 1 + 4 + 4;

// Names and identifiers resolved once per load: a tree names the same few
// objects in thousands of leaves.
struct TObjectResolver {
  // What a list record needs of its object, kept together: the object, its
  // primitive and the primitive's last vertex index live scattered on the heap
  // and were a cache miss each per list.
  struct TResolved {
    TVELObject* Object = nullptr;
    TVEPrimitive* Primitive = nullptr;
    std::uint32_t Last = 0;  // vertex count - 1; none: every index is outside
  };
  using TId = std::array<std::uint8_t, 16>;

  explicit TObjectResolver(TVELObject& root) : Root(root) {}

  TVELObject& Root;
  std::unordered_map<std::string, TResolved> ByName{};

  const TResolved& Name(const std::string& bytes) {
    const auto known = ByName.find(bytes);
    if (known != ByName.end()) return known->second;
    const std::string name = platform::AnsiToUtf8(bytes);
    TVELObject* object = Root.FindItem(name);
    if (!object) throw EVEException("Invalid object name: " + name);
    return ByName[bytes] = Resolve(*object);
  }

  // Identifiers by their 16 bytes in one small open table: a tree names the
  // same few objects in thousands of leaves, and a node-based map missed the
  // cache on each of them.
  const TResolved& Id(const TId& id) {
    for (std::size_t i = Slot(id);; i = (i + 1) & (FIds.size() - 1)) {
      if (!FIds[i].Used) break;
      if (FIds[i].Id == id) return FIds[i].Value;
    }
    TVELObject* object = Root.FindChildByGUID(TGUID::FromBytes(id));
    if (!object) throw EVEException("Invalid object id");
    if (2 * (FIdCount + 1) > FIds.size()) {
      std::vector<TIdSlot> old(FIds.size() * 2);
      old.swap(FIds);
      for (const TIdSlot& s : old)
        if (s.Used) Place(s);
    }
    ++FIdCount;
    return Place({id, Resolve(*object), true}).Value;
  }

 private:
  struct TIdSlot {
    TId Id{};
    TResolved Value{};
    bool Used = false;
  };

  static TResolved Resolve(TVELObject& object) {
    TVEPrimitive& primitive = object.Vertice.Final();
    return {&object, &primitive, static_cast<std::uint32_t>(primitive.GetCount()) - 1};
  }
  std::size_t Slot(const TId& id) const {
    std::uint64_t a, b;
    std::memcpy(&a, id.data(), 8);
    std::memcpy(&b, id.data() + 8, 8);
    return static_cast<std::size_t>((a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull >> 29) &
           (FIds.size() - 1);
  }
  TIdSlot& Place(const TIdSlot& slot) {
    std::size_t i = Slot(slot.Id);
    while (FIds[i].Used) i = (i + 1) & (FIds.size() - 1);
    return FIds[i] = slot;
  }

  std::vector<TIdSlot> FIds = std::vector<TIdSlot>(64);  // a power of two, at most half used
  std::size_t FIdCount = 0;
};

// Reads the entries and checks every index against the primitive's vertex
// count ("Invalid vertex index" once all are read).
void ReadTriangles(TTreeInput& in, std::int32_t count, std::uint32_t last, TVEVerticeList& list) {
  const std::int64_t left = in.BytesLeft();
  if (left >= 0 && std::int64_t{count} * 12 > left) throw EReadError("Stream read error");
  const std::uint32_t outside = in.ReadEntries(static_cast<std::size_t>(count), last, list.Triangles);
  if (outside & 0x80000000u) throw EVEException("Invalid vertex index");
}

std::unique_ptr<TVEVerticeList> ReadVertexList(TTreeInput& in, TObjectResolver& objects) {
  const std::uint8_t version = in.Byte();
  const TObjectResolver::TResolved* object = nullptr;
  if (version == 1) {
    std::string bytes;
    in.ReadBytes(in.Count(1), bytes);
    object = &objects.Name(bytes);
  } else if (version == 2) {
    TObjectResolver::TId id;
    in.Read(id.data(), id.size());
    object = &objects.Id(id);
  } else {
    TVEStreamHelper::RaiseVersionError();
  }
  auto list = std::make_unique<TVEVerticeList>();
  list->Object = object->Object;
  list->Primitive = object->Primitive;
  ReadTriangles(in, in.Count(12), object->Last, *list);
  return list;
}

void ReadNode(TTreeInput& in, TVECollisionNode& node, TObjectResolver& objects, int depth) {
  if (depth >= kMaxCollisionTreeDepth) throw EVEException("Collision tree nested too deep");
  if (in.Byte() != 1) TVEStreamHelper::RaiseVersionError();
  float fixed[52];
  in.Read(fixed, sizeof fixed);
  for (int i = 0; i < 8; ++i) node.Corners[i] = {fixed[i * 3], fixed[i * 3 + 1], fixed[i * 3 + 2]};
  for (int i = 0; i < 6; ++i)
    node.Planes[i] = {fixed[24 + i * 4], fixed[25 + i * 4], fixed[26 + i * 4], fixed[27 + i * 4]};
  node.Centre = {fixed[48], fixed[49], fixed[50]};
  node.HalfSize = fixed[51];
  node.Radius = node.HalfSize * kSqrt3;
  if (in.Byte() != 1) TVEStreamHelper::RaiseVersionError();
  const std::int32_t lists = in.Count(kMinListBytes);
  node.VertexLists.reserve(static_cast<std::size_t>(std::min(lists, 64)));
  for (std::int32_t i = 0; i < lists; ++i) node.VertexLists.push_back(ReadVertexList(in, objects));
  const std::int32_t children = in.Count(kMinNodeBytes);
  node.Children.reserve(static_cast<std::size_t>(std::min(children, 8)));
  for (std::int32_t i = 0; i < children; ++i) {
    node.Children.push_back(std::make_unique<TVECollisionNode>(node.Tree(), &node));
    ReadNode(in, *node.Children.back(), objects, depth + 1);
  }
}

}  // namespace

// ---- TVECollisionNode

void TVECollisionNode::SetGeometry(const TGLVectorf3& centre, float halfSize) {
  Centre = centre;
  HalfSize = halfSize;
  Radius = halfSize * kSqrt3;
  Corners = BoxCorners(centre, {halfSize, halfSize, halfSize});
  Planes = BoxPlanes(Corners);
}

void TVECollisionNode::SetGeometry(const TGLVectorf3& centre, float halfSize, const TGLVectorf3& lo,
                                   const TGLVectorf3& hi) {
  Centre = centre;
  HalfSize = halfSize;
  Radius = halfSize * kSqrt3;
  Corners = BoxCornersOfBounds(lo, hi);
  Planes = BoxPlanes(Corners);
}

void TVECollisionNode::Clear() {
  Children.clear();
  VertexLists.clear();
  if (FTree) FTree->Changed();
}

namespace {
void RemoveFrom(TVECollisionNode& node, const TVEPrimitive* primitive) {
  std::erase_if(node.VertexLists, [primitive](const auto& l) { return l->Primitive == primitive; });
  for (auto& c : node.Children) RemoveFrom(*c, primitive);
}
}  // namespace

void TVECollisionNode::RemoveObject(TVELObject* object) {
  if (!object) return;
  RemoveFrom(*this, &object->Vertice.Final());
  if (FTree) FTree->Changed();
}

bool TVECollisionNode::ContainsPoint(const TGLVectorf3& p) const {
  const TGLVectorf3 &lo = Lo(), &hi = Hi();
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

bool TVECollisionNode::TouchesSphere(const TGLVectorf4& s) const {
  float d2 = 0;
  for (int i = 0; i < 3; ++i) {
    const float lo = Lo()[i], hi = Hi()[i];
    const float v = s[i] < lo ? lo - s[i] : (s[i] > hi ? s[i] - hi : 0.0f);
    d2 += v * v;
  }
  return d2 <= s.w * s.w;
}

bool TVECollisionNode::TouchesTriangle(const TGLVectorf3& p1, const TGLVectorf3& p2, const TGLVectorf3& p3) const {
  return TriangleOverlapsBox(p1, p2, p3, Planes, Corners, kNodeTolerance, TVEBoxEdgeTest::Triangle);
}

bool TVECollisionNode::TouchesLine(const TGLVectorf3& start, const TGLVectorf3& end) const {
  return TouchesLine(start, end, Vec3Normalize(Sub(end, start)));
}

bool TVECollisionNode::TouchesLine(const TGLVectorf3& start, const TGLVectorf3& end, const TGLVectorf3& d) const {
  // The planes first: they reject most nodes without a square root.
  for (const TGLVectorf4& plane : Planes)
    if (PlaneSide(plane, start) > kNodeTolerance && PlaneSide(plane, end) > kNodeTolerance) return false;
  return RayMeetsSphere(start, d, Centre, Radius);
}

bool TVECollisionNode::TouchesBox(const TGLVectorf3& p, const TGLVectorf3& s) const {
  if (Vec3Length(Sub(Centre, p)) > Vec3Length(s) + Radius) return false;
  const TGLVectorf3 lo = Sub(p, s), hi = Add(p, s);
  for (const TGLVectorf4& plane : Planes)
    if (PlaneSide(plane, lo) > kNodeTolerance && PlaneSide(plane, hi) > kNodeTolerance) return false;
  for (const TGLVectorf3& corner : BoxCorners(p, s))
    if (ContainsPoint(corner)) return true;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(Centre[i] - p[i]) > 2 * HalfSize + 2 * s[i]) return false;
  return true;
}

bool TVECollisionNode::TouchesSweptBox(const TGLVectorf3& start, const TGLVectorf3& end,
                                       const TGLVectorf3& half) const {
  // Slabs of the grown cube along the segment, in double with the node
  // tolerance: a box that only touches the cube counts.
  double t0 = 0, t1 = 1;
  for (int k = 0; k < 3; ++k) {
    const double lo = double(Lo()[k]) - half[k] - kNodeTolerance, hi = double(Hi()[k]) + half[k] + kNodeTolerance;
    const double s = start[k], d = double(end[k]) - s;
    if (d == 0) {
      if (s < lo || s > hi) return false;
      continue;
    }
    double a = (lo - s) / d, b = (hi - s) / d;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (t0 > t1) return false;
  }
  return true;
}

// ---- the walk's copy

struct TVECollisionTree::TWalk {
  struct TNode {
    float Lo[3], Hi[3];         // the box of the triangles below, a little widened
    std::uint32_t First = 0;    // inner: the first child in Nodes; leaf: the first run
    std::uint32_t Count = 0;    // children or runs
    bool Leaf = false;
    const TVECollisionNode* Source = nullptr;
  };
  // The triangles of one vertex list, in its order.
  struct TRun {
    std::uint32_t First = 0, Count = 0;
    const TVEVerticeList* List = nullptr;
    TGLVectorf4 Sphere{};  // the object's bounding sphere
  };
  struct TTriangle {
    TGLVectorf3 A, B, C;
  };
  std::vector<TNode> Nodes;  // children of a node next to each other
  std::vector<TRun> Runs;
  std::vector<TTriangle> Triangles;
};

namespace {

using TWalk = TVECollisionTree::TWalk;

void CountWalk(const TVECollisionNode& n, std::size_t& nodes, std::size_t& runs, std::size_t& triangles) {
  ++nodes;
  if (n.Children.empty()) {
    runs += n.VertexLists.size();
    for (const auto& l : n.VertexLists) triangles += l->Triangles.size();
  }
  for (const auto& c : n.Children) CountWalk(*c, nodes, runs, triangles);
}

// Widened so rounding in the slab test loses no node a hit lies in.
void Widen(TWalk::TNode& n) {
  if (n.Lo[0] > n.Hi[0] || n.Lo[1] > n.Hi[1] || n.Lo[2] > n.Hi[2]) return;
  float size = 0;
  for (int k = 0; k < 3; ++k)
    size = std::max({size, n.Hi[k] - n.Lo[k], std::fabs(n.Lo[k]), std::fabs(n.Hi[k])});
  const float pad = 1e-5f * size + 1e-6f;
  for (int k = 0; k < 3; ++k) {
    n.Lo[k] -= pad;
    n.Hi[k] += pad;
  }
}

void Include(TWalk::TNode& n, const float (&lo)[3], const float (&hi)[3]) {
  for (int k = 0; k < 3; ++k) {
    n.Lo[k] = std::min(n.Lo[k], lo[k]);
    n.Hi[k] = std::max(n.Hi[k], hi[k]);
  }
}

// A node's box is that of the triangles of the leaves below it within its
// cube, not the cube: a hit lies on a triangle inside some leaf's cube, and
// the builder puts a triangle into every leaf whose cube it touches. So a
// ray over a terrain passes the cubes it crosses above the ground by.
void FillWalk(TWalk& w, std::size_t at, const TVECollisionNode& n) {
  TWalk::TNode out;
  for (int k = 0; k < 3; ++k) {
    out.Lo[k] = INFINITY;
    out.Hi[k] = -INFINITY;
  }
  out.Source = &n;
  if (n.Children.empty()) {
    out.Leaf = true;
    out.First = static_cast<std::uint32_t>(w.Runs.size());
    out.Count = static_cast<std::uint32_t>(n.VertexLists.size());
    for (const auto& list : n.VertexLists) {
      TWalk::TRun run;
      run.First = static_cast<std::uint32_t>(w.Triangles.size());
      run.Count = static_cast<std::uint32_t>(list->Triangles.size());
      run.List = list.get();
      if (list->Object) run.Sphere = list->Object->BoundingSphere[0];
      for (const TVETriangleEntry& t : list->Triangles) {
        // A corner beyond the primitive makes a triangle of one point, which
        // nothing hits; the runs stay parallel to the entries.
        TWalk::TTriangle tri{};
        if (list->Primitive && Corners(*list, t, tri.A, tri.B, tri.C))
          for (const TGLVectorf3* p : {&tri.A, &tri.B, &tri.C}) Include(out, {p->x, p->y, p->z}, {p->x, p->y, p->z});
        w.Triangles.push_back(tri);
      }
      w.Runs.push_back(run);
    }
    for (int k = 0; k < 3; ++k) {
      out.Lo[k] = std::max(out.Lo[k], n.Lo()[k]);
      out.Hi[k] = std::min(out.Hi[k], n.Hi()[k]);
    }
    Widen(out);
    w.Nodes[at] = out;
    return;
  }
  out.First = static_cast<std::uint32_t>(w.Nodes.size());
  out.Count = static_cast<std::uint32_t>(n.Children.size());
  w.Nodes[at] = out;
  w.Nodes.resize(w.Nodes.size() + n.Children.size());
  for (std::size_t i = 0; i < n.Children.size(); ++i) {
    FillWalk(w, out.First + i, *n.Children[i]);
    Include(out, w.Nodes[out.First + i].Lo, w.Nodes[out.First + i].Hi);
  }
  w.Nodes[at] = out;
}

// A segment from Start to End walked through the copy. Best is the fraction
// of the segment at the nearest hit so far (above 1 while there is none).
struct TSegment {
  TSegment(const TGLVectorf3& start, const TGLVectorf3& end)
      : Start(start), End(end), Dir(Sub(end, start)), Frame(start, Dir) {
    for (int k = 0; k < 3; ++k) Inv[k] = Dir[k] != 0 ? 1 / Dir[k] : std::copysign(1e30f, Dir[k]);
  }
  TGLVectorf3 Start, End, Dir;
  float Inv[3];
  TVESegmentFrame Frame;
  float Best = 2;
};

// The fraction at which the segment enters the node's box, when it does
// before limit.
inline bool Enters(const TWalk::TNode& n, const TSegment& s, float limit, float& enter) {
  float t0 = 0, t1 = limit;
  for (int k = 0; k < 3; ++k) {
    float a = (n.Lo[k] - s.Start[k]) * s.Inv[k], b = (n.Hi[k] - s.Start[k]) * s.Inv[k];
    if (a > b) std::swap(a, b);
    t0 = a > t0 ? a : t0;
    t1 = b < t1 ? b : t1;
  }
  enter = t0;
  return t0 <= t1;
}

// The triangle crossed nearer than the best so far: its fraction and its
// unnormalised normal.
inline bool Crosses(const TWalk::TTriangle& tri, const TSegment& s, float& t, TGLVectorf3& m) {
  m = Cross(Sub(tri.B, tri.A), Sub(tri.C, tri.A));
  const float ds = Dot(Sub(s.Start, tri.A), m);
  const float de = Dot(Sub(s.End, tri.A), m);
  if (!(ds * de < 0)) return false;
  t = -ds / (de - ds);
  if (!(t < s.Best)) return false;
  return s.Frame.Passes(tri.A, tri.B, tri.C) != 0;
}

struct TWalkEntry {
  std::uint32_t Node;
  float Enter;
};

// Leaves along the segment, nearest first; a node is left out once the best
// hit lies before it. visit(leaf) returns true to stop.
template <class Visit>
void WalkSegment(const TWalk& w, const TSegment& s, const Visit& visit) {
  if (w.Nodes.empty()) return;
  thread_local std::vector<TWalkEntry> stack;
  stack.clear();
  const auto limit = [&s] { return s.Best < 1 ? s.Best : 1.0f; };
  float enter;
  if (!Enters(w.Nodes[0], s, limit(), enter)) return;
  stack.push_back({0, enter});
  while (!stack.empty()) {
    const TWalkEntry e = stack.back();
    stack.pop_back();
    if (e.Enter >= s.Best) continue;
    const TWalk::TNode& n = w.Nodes[e.Node];
    if (n.Leaf) {
      if (visit(n)) return;
      continue;
    }
    // The children met, sorted so the nearest is taken first.
    const std::size_t base = stack.size();
    for (std::uint32_t c = n.First; c < n.First + n.Count; ++c)
      if (Enters(w.Nodes[c], s, limit(), enter)) {
        std::size_t i = stack.size();
        stack.push_back({c, enter});
        for (; i > base && stack[i - 1].Enter < enter; --i) stack[i] = stack[i - 1];
        stack[i] = {c, enter};
      }
  }
}

struct THit {
  bool Any = false;
  TGLVectorf3 Point{};
  TGLVectorf3 Normal{};
  const TVEVerticeList* List = nullptr;
  const TVECollisionNode* Node = nullptr;
  std::uint32_t Triangle = 0;  // in the list
};

// The nearest hit of the segment, or with first the first one met. skipRun
// (run) and skipTriangle (run, triangle index) leave parts out.
template <class SkipRun, class SkipTriangle>
THit FindHit(const TWalk& w, const TGLVectorf3& start, const TGLVectorf3& end, bool first, const SkipRun& skipRun,
             const SkipTriangle& skipTriangle) {
  THit hit;
  if (Vec3Equal(start, end)) return hit;  // crosses no plane
  TSegment s(start, end);
  TGLVectorf3 m{};
  WalkSegment(w, s, [&](const TWalk::TNode& leaf) {
    for (std::uint32_t r = leaf.First; r < leaf.First + leaf.Count; ++r) {
      const TWalk::TRun& run = w.Runs[r];
      if (run.Count == 0 || skipRun(run)) continue;
      for (std::uint32_t i = run.First; i < run.First + run.Count; ++i) {
        float t;
        TGLVectorf3 normal;
        if (!Crosses(w.Triangles[i], s, t, normal) || skipTriangle(run, i - run.First)) continue;
        s.Best = t;
        m = normal;
        hit.Any = true;
        hit.List = run.List;
        hit.Node = leaf.Source;
        hit.Triangle = i - run.First;
        if (first) return true;
      }
    }
    return false;
  });
  if (hit.Any) {
    hit.Point = Add(start, Mul(s.Dir, s.Best));
    hit.Normal = Vec3Normalize(m);
  }
  return hit;
}

constexpr auto kNoRunSkipped = [](const TWalk::TRun&) { return false; };
constexpr auto kNoTriangleSkipped = [](const TWalk::TRun&, std::uint32_t) { return false; };

}  // namespace

const TVECollisionTree::TWalk& TVECollisionTree::Walk() const {
  const std::uint64_t want = ChangeCount() + 1;
  if (FWalkFor.load(std::memory_order_acquire) != want) {
    std::lock_guard<std::mutex> lock(FWalkLock);
    if (FWalkFor.load(std::memory_order_relaxed) != want) {
      auto walk = std::make_unique<TWalk>();
      std::size_t nodes = 0, runs = 0, triangles = 0;
      CountWalk(*FRoot, nodes, runs, triangles);
      walk->Nodes.reserve(nodes);
      walk->Runs.reserve(runs);
      walk->Triangles.reserve(triangles);
      walk->Nodes.resize(1);
      FillWalk(*walk, 0, *FRoot);
      FWalk = std::move(walk);
      FWalkFor.store(want, std::memory_order_release);
    }
  }
  return *FWalk;
}

// ---- TVECollisionTree

TVECollisionTree::TVECollisionTree()
    : FRoot(std::make_unique<TVECollisionNode>(this)), FSerial(gNextSerial.fetch_add(1)) {}

TVECollisionTree::~TVECollisionTree() = default;

// Scripts hold leaves found by queries; theirs go stale with the node.
TVECollisionNode::~TVECollisionNode() { VEForgetHostObject(this); }

void TVECollisionTree::Clear() {
  FRoot->Clear();
  Changed();
}

void TVECollisionTree::SetStatistics(TVERenderStatistics* statistics) {
  FStatisticsThread.store(std::this_thread::get_id(), std::memory_order_release);
  FStatistics.store(statistics, std::memory_order_release);
}

void TVECollisionTree::RemoveObject(TVELObject* object) { FRoot->RemoveObject(object); }

void TVECollisionTree::LoadFromStream(TStream& stream, TVELObject& root) {
  TTreeInput in(stream);
  if (in.Byte() != 1) TVEStreamHelper::RaiseVersionError();
  Clear();
  TObjectResolver objects(root);
  try {
    ReadNode(in, *FRoot, objects, 0);
  } catch (...) {
    Changed();
    throw;
  }
  Changed();
  in.Finish();
}

// ---- building

namespace {

void ExtendDimension(const TVELObject& o, TGLVectorf3& lo, TGLVectorf3& hi) {
  if (o.GetVisible())
    for (const TVEVertex* v : o.Vertice.Final().Vertices()) {
      lo = Vec3Min(lo, v->Position);
      hi = Vec3Max(hi, v->Position);
    }
  for (int i = 0; i < o.Count(); ++i) ExtendDimension(*o.Items(i), lo, hi);
}

void SelectObjects(TVELObject& o, bool simple, std::vector<TVELObject*>& out) {
  const TVEVertexList& v = o.Vertice;
  if (!v.Template && v.Collisions.Contains(ctStatic) && v.Collisions.Contains(simple ? ctSimple : ctDetailed) &&
      v.Final().GetCount() > 0)
    out.push_back(&o);
  const int geometric = std::min(o.GetGeometryChildCount(), o.Count());
  for (int i = 0; i < geometric; ++i) SelectObjects(*o.Items(i), simple, out);
}

// Each node tests only the triangles that touched its parent (a triangle
// that misses a node misses its children), kept as indices on one stack:
// a node's candidates are a range of it, its children's follow above it.
// A triangle's box decides at once for most nodes; the full test runs only
// for what straddles a face.
struct TBuilder {
  TVECollisionTree* Tree;
  int MinLevel, MaxLevel, MaxVertice;

  struct TTriangle {
    TGLVectorf3 P[3];
    TGLVectorf3 Lo, Hi;
    std::uint32_t Object;  // in Objects
    std::int32_t Index;    // its first vertex
  };
  std::vector<TVELObject*> Objects;
  std::vector<TTriangle> Triangles;
  std::vector<std::uint32_t> Stack;

  explicit TBuilder(TVECollisionTree* tree, int minLevel, int maxLevel, int maxVertice, std::vector<TVELObject*> objects)
      : Tree(tree), MinLevel(minLevel), MaxLevel(maxLevel), MaxVertice(maxVertice), Objects(std::move(objects)) {
    std::size_t count = 0;
    for (TVELObject* o : Objects) count += o->Vertice.Final().Vertices().size() / 3;
    Triangles.reserve(count);
    Stack.reserve(count * 4);
    for (std::size_t k = 0; k < Objects.size(); ++k) {
      const std::vector<TVEVertex*>& v = Objects[k]->Vertice.Final().Vertices();
      // i + 2 < count: a trailing partial triangle is no triangle.
      for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
        TTriangle t{{v[i]->Position, v[i + 1]->Position, v[i + 2]->Position}, {}, {}, static_cast<std::uint32_t>(k),
                    static_cast<std::int32_t>(i)};
        t.Lo = Vec3Min(Vec3Min(t.P[0], t.P[1]), t.P[2]);
        t.Hi = Vec3Max(Vec3Max(t.P[0], t.P[1]), t.P[2]);
        Triangles.push_back(t);
        Stack.push_back(static_cast<std::uint32_t>(Triangles.size() - 1));
      }
    }
  }

  void Run(TVECollisionNode& root) { Subdivide(root, 0, 0, Stack.size()); }

  bool Touches(const TVECollisionNode& node, const TTriangle& t) const {
    // Beyond the node by more than the node test's margin and its rounding:
    // its face planes separate them.
    const float h = node.HalfSize;
    const float margin =
        1e-6f + 4e-6f * (h + std::max({std::fabs(node.Centre.x), std::fabs(node.Centre.y), std::fabs(node.Centre.z)}));
    const TGLVectorf3 &lo = node.Lo(), &hi = node.Hi();
    for (int k = 0; k < 3; ++k)
      if (t.Lo[k] > hi[k] + margin || t.Hi[k] < lo[k] - margin) return false;
    // A corner well inside the node.
    for (const TGLVectorf3& p : t.P) {
      bool inside = true;
      for (int k = 0; k < 3; ++k) inside = inside && p[k] > lo[k] + margin && p[k] < hi[k] - margin;
      if (inside) return true;
    }
    return node.TouchesTriangle(t.P[0], t.P[1], t.P[2]);
  }

  void Split(TVECollisionNode& node, int depth, std::size_t from, std::size_t count) {
    const float h = node.HalfSize / 2;
    const TGLVectorf3 &lo = node.Lo(), &mid = node.Centre, &hi = node.Hi();
    for (int k = 0; k < 8; ++k) {
      const bool px = k & 2, py = k & 4, pz = k & 1;
      const float sx = px ? 1.0f : -1.0f, sy = py ? 1.0f : -1.0f, sz = pz ? 1.0f : -1.0f;
      auto child = std::make_unique<TVECollisionNode>(Tree, &node);
      child->SetGeometry({node.Centre.x + h * sx, node.Centre.y + h * sy, node.Centre.z + h * sz}, h,
                         {px ? mid.x : lo.x, py ? mid.y : lo.y, pz ? mid.z : lo.z},
                         {px ? hi.x : mid.x, py ? hi.y : mid.y, pz ? hi.z : mid.z});
      Subdivide(*child, depth + 1, from, count);
      node.Children.push_back(std::move(child));
    }
    std::erase_if(node.Children, [](const auto& c) { return c->VertexLists.empty() && c->Children.empty(); });
  }

  // The node's candidates are Stack[from, from + count), in object order.
  void Subdivide(TVECollisionNode& node, int depth, std::size_t from, std::size_t count) {
    node.Clear();
    if (depth < MinLevel && depth < kMaxCollisionTreeDepth - 1) {
      Split(node, depth, from, count);
      return;
    }
    const bool canSplit = depth < MaxLevel && depth < kMaxCollisionTreeDepth - 1;
    // Every triangle that touches the node; an object whose bounding sphere
    // lies apart from it gives none.
    const std::size_t mark = Stack.size();
    std::uint32_t object = UINT32_MAX;
    bool skipObject = false;
    for (std::size_t i = from; i < from + count; ++i) {
      const TTriangle& t = Triangles[Stack[i]];
      if (t.Object != object) {
        object = t.Object;
        const TGLVectorf4& s = Objects[object]->BoundingSphere[0];
        skipObject = s.w > 0 && Vec3Distance(node.Centre, {s.x, s.y, s.z}) > node.Radius + s.w;
      }
      if (!skipObject && Touches(node, t)) Stack.push_back(Stack[i]);
    }
    const std::size_t taken = Stack.size() - mark;
    // More corners than MaxVertice: the node splits, its children take from
    // what touched it.
    if (canSplit && std::int64_t(taken) * 3 > MaxVertice) {
      Split(node, depth, mark, taken);
    } else {
      TVEVerticeList* list = nullptr;
      for (std::size_t i = mark; i < mark + taken; ++i) {
        const TTriangle& t = Triangles[Stack[i]];
        TVEPrimitive* primitive = &Objects[t.Object]->Vertice.Final();
        if (!list || list->Primitive != primitive) {
          list = nullptr;
          for (auto it = node.VertexLists.rbegin(); it != node.VertexLists.rend() && !list; ++it)
            if ((*it)->Primitive == primitive) list = it->get();
          if (!list) {
            node.VertexLists.push_back(std::make_unique<TVEVerticeList>());
            list = node.VertexLists.back().get();
            list->Primitive = primitive;
            list->Object = Objects[t.Object];
          }
          // An object's triangles follow each other: the list is sized once.
          std::size_t same = i;
          while (same < mark + taken && Triangles[Stack[same]].Object == t.Object) ++same;
          list->Triangles.reserve(list->Triangles.size() + (same - i));
        }
        list->Triangles.push_back({{t.Index, t.Index + 1, t.Index + 2}});
      }
    }
    Stack.resize(mark);
  }
};

bool Mixed(const TVECollisionNode& node) {
  if (!node.Children.empty() && !node.VertexLists.empty()) return true;
  for (const auto& c : node.Children)
    if (Mixed(*c)) return true;
  return false;
}

}  // namespace

void TVECollisionTree::GetMapDimension(const TVELObject& root, TGLVectorf3& minDimension, TGLVectorf3& maxDimension) {
  ExtendDimension(root, minDimension, maxDimension);
}

void TVECollisionTree::BuildTree(TVELObject& level, int minLevel, int maxLevel, int maxVertice,
                                 bool simpleCollision) {
  Clear();
  TGLVectorf3 lo{}, hi{};
  ExtendDimension(level, lo, hi);
  float largest = 0;
  for (int i = 0; i < 3; ++i) largest = std::max({largest, std::fabs(lo[i]), std::fabs(hi[i])});
  FRoot->SetGeometry({0, 0, 0}, 1 + largest);
  std::vector<TVELObject*> objects;
  SelectObjects(level, simpleCollision, objects);
  TBuilder(this, minLevel, maxLevel, maxVertice, std::move(objects)).Run(*FRoot);
  Changed();
  if (Mixed(*FRoot)) throw EVEException("Assertion failure");
}

// ---- queries

void TVECollisionTree::NodesInPoint(const TGLVectorf3& point, TVELinkedList& target) const {
  TLeaves& leaves = ScratchLeaves();
  Collect(*FRoot, [&](const TVECollisionNode& n) { return n.ContainsPoint(point); }, leaves);
  Append(leaves, target);
}

void TVECollisionTree::NodesInSphere(const TGLVectorf4& sphere, TVELinkedList& target) const {
  TLeaves& leaves = ScratchLeaves();
  Collect(*FRoot, [&](const TVECollisionNode& n) { return n.TouchesSphere(sphere); }, leaves);
  Append(leaves, target);
}

void TVECollisionTree::NodesInSpheres(const TGLVectorf4& start, const TGLVectorf4& end, TVELinkedList& target) const {
  TLeaves& leaves = ScratchLeaves();
  Collect(*FRoot, [&](const TVECollisionNode& n) { return n.TouchesSphere(start) || n.TouchesSphere(end); }, leaves);
  Append(leaves, target);
}

void TVECollisionTree::NodesInTriangle(const TGLVectorf3& p1, const TGLVectorf3& p2, const TGLVectorf3& p3,
                                       TVELinkedList& target) const {
  TLeaves& leaves = ScratchLeaves();
  Collect(*FRoot, [&](const TVECollisionNode& n) { return n.TouchesTriangle(p1, p2, p3); }, leaves);
  Append(leaves, target);
}

void TVECollisionTree::NodesInLine(const TGLVectorf3& start, const TGLVectorf3& end, TVELinkedList& target) const {
  TLeaves& leaves = ScratchLeaves();
  LineLeaves(*FRoot, start, end, leaves);
  Append(leaves, target);
}

void TVECollisionTree::NodesInAABB(const TGLVectorf3& start, const TGLVectorf3& end, const TGLVectorf3& half,
                                   TVELinkedList& target) const {
  TLeaves& leaves = ScratchLeaves();
  if (Vec3Equal(start, end))
    Collect(*FRoot, [&](const TVECollisionNode& n) { return n.TouchesBox(start, half); }, leaves);
  else
    Collect(*FRoot, [&](const TVECollisionNode& n) { return n.TouchesBox(start, half) || n.TouchesBox(end, half); },
            leaves);
  Append(leaves, target);
}

void TVECollisionTree::NodesAlongMove(const TGLVectorf3& start, const TGLVectorf3& end, const TGLVectorf3& half,
                                      TVELinkedList& target, const TGLVectorf3* secondEnd) const {
  TLeaves& leaves = ScratchLeaves();
  Collect(
      *FRoot,
      [&](const TVECollisionNode& n) {
        return n.TouchesSweptBox(start, end, half) || (secondEnd && n.TouchesSweptBox(start, *secondEnd, half));
      },
      leaves);
  Append(leaves, target);
}

TGLVectorf3 TVECollisionTree::ShootRay(const TGLVectorf3& start, const TGLVectorf3& direction, bool* intersected,
                                       TGLVectorf3* intersectNormal) const {
  const TGLVectorf3 end = Add(start, Mul(Vec3Normalize(direction), 1000));
  const THit hit = FindHit(Walk(), start, end, false, kNoRunSkipped, kNoTriangleSkipped);
  if (intersected) *intersected = hit.Any;
  if (hit.Any && intersectNormal) *intersectNormal = hit.Normal;
  return hit.Any ? hit.Point : end;
}

TGLVectorf3 TVECollisionTree::LineIntersection(const TGLVectorf3& start, const TGLVectorf3& end, bool* intersected,
                                               TVEMaterial** material) const {
  if (material) *material = nullptr;
  const THit hit = FindHit(Walk(), start, end, false, kNoRunSkipped, kNoTriangleSkipped);
  if (intersected) *intersected = hit.Any;
  if (hit.Any && material) *material = hit.List->Object->Vertice.Material();
  return hit.Any ? hit.Point : end;
}

bool TVECollisionTree::LineIntersection(const TGLVectorf3& start, const TGLVectorf3& end,
                                        TVECollisionInfo& info) const {
  info.IntersectPoint = end;
  const THit hit = FindHit(Walk(), start, end, false, kNoRunSkipped, kNoTriangleSkipped);
  if (hit.Any) {
    info.IntersectPoint = hit.Point;
    info.IntersectNormal = hit.Normal;
    info.IntersectMat = hit.List->Object->Vertice.Material();
    info.IntersectObj = hit.List->Object;
    info.IntersectNode = const_cast<TVECollisionNode*>(hit.Node);
  }
  return hit.Any;
}

// The walk follows the segment itself: the leaves of the segment widened by
// 0.01 at both ends hold no triangle that the segment crosses and these miss.
bool TVECollisionTree::MoveIntersection(const TGLVectorf3& start, const TGLVectorf3& end,
                                        TGLVectorf3& intersectPoint, TGLVectorf3& intersectNormal) const {
  const THit hit = FindHit(Walk(), start, end, false, kNoRunSkipped, kNoTriangleSkipped);
  intersectPoint = hit.Any ? hit.Point : end;
  if (hit.Any) intersectNormal = hit.Normal;
  return hit.Any;
}

namespace {
class TCollisionTiming {
 public:
  explicit TCollisionTiming(TVERenderStatistics* s) : FStatistics(s) {
    if (FStatistics) FStatistics->BeginCollisionTiming();
  }
  ~TCollisionTiming() {
    if (FStatistics) FStatistics->EndCollisionTiming();
  }

 private:
  TVERenderStatistics* FStatistics;
};
}  // namespace

bool TVECollisionTree::LineIntersection(const TVECollisionQuery& query, TVECollisionInfo& info) const {
  // Statistics belong to the thread that runs the frame; a job thread's
  // queries go untimed.
  TVERenderStatistics* statistics = FStatistics.load(std::memory_order_acquire);
  TCollisionTiming timing(
      statistics && std::this_thread::get_id() == FStatisticsThread.load(std::memory_order_acquire) ? statistics
                                                                                                    : nullptr);
  const TGLVectorf3 start = query.StartPoint;
  const TGLVectorf3 d = Vec3Normalize(Sub(query.EndPoint, start));
  info.IntersectPoint = query.EndPoint;
  if (query.OnlyCheckNodes) {
    TLeaves& leaves = ScratchLeaves();
    LineLeaves(*FRoot, start, query.EndPoint, leaves);
    return !leaves.empty();
  }
  const bool ignoring = query.IgnoreMaterials && query.IgnoreMaterials->Count() > 0;
  // An uncomputed sphere (radius 0) filters nothing: it is only a shortcut.
  const auto skipList = [&](const TVEVerticeList& list, const TGLVectorf4& sphere) {
    if (ignoring && query.IgnoreMaterials->IndexOf(list.Primitive->Material) >= 0) return true;
    return sphere.w > 0 && !RayMeetsSphere(start, d, {sphere.x, sphere.y, sphere.z}, sphere.w);
  };
  const auto firstNormal = [](const TVEVerticeList& list, const TVETriangleEntry& t, TGLVectorf3& n) {
    TGLVectorf3 a, b, c;
    return Corners(list, t, a, b, c, &n);
  };
  const auto fill = [&](const TVEVerticeList& list, const TVECollisionNode* node, const TGLVectorf3& at,
                        const TGLVectorf3& n) {
    info.IntersectPoint = at;
    info.IntersectNormal = n;
    info.IntersectMat = list.Object->Vertice.Material();
    info.IntersectObj = list.Object;
    info.IntersectNode = const_cast<TVECollisionNode*>(node);
  };

  const auto thin = [&] {
    return FindHit(
        Walk(), start, query.EndPoint, query.AbortOnFirst,
        [&](const TWalk::TRun& run) { return skipList(*run.List, run.Sphere); },
        [&](const TWalk::TRun& run, std::uint32_t i) {
          TGLVectorf3 n1;
          return query.UseCulling && (!firstNormal(*run.List, run.List->Triangles[i], n1) || Dot(n1, d) > 0);
        });
  };
  const float r = query.RayDiameter;
  if (r == 0) {
    const THit hit = thin();
    if (hit.Any) fill(*hit.List, hit.Node, hit.Point, hit.Normal);
    return hit.Any;
  }

  // A thick ray moves the segment along each triangle's first-corner normal:
  // a segment per triangle, tested in leaf order.
  TLeaves& leaves = ScratchLeaves();
  LineLeaves(*FRoot, start, query.EndPoint, leaves);
  TGLVectorf3 end = query.EndPoint;
  bool any = false;
  for (const TVECollisionNode* node : leaves)
    for (const auto& list : node->VertexLists) {
      if (skipList(*list, list->Object->BoundingSphere[0])) continue;
      for (const TVETriangleEntry& t : list->Triangles) {
        TGLVectorf3 a, b, c, n1, at, n;
        if (!Corners(*list, t, a, b, c, &n1)) continue;
        if (query.UseCulling && Dot(n1, d) > 0) continue;
        const TGLVectorf3 shift = Mul(n1, r);
        if (!SegmentHitsTriangle(a, b, c, Add(start, shift), Sub(end, shift), at, n)) continue;
        at = Add(at, shift);
        end = at;
        any = true;
        fill(*list, node, at, n);
        if (query.AbortOnFirst) return true;
      }
    }
  // Each triangle's own offset segment leaves the seams between triangles of
  // different normals open; the thin segment's watertight walk closes them,
  // so the thick ray hits at least what the thin one hits. Its hit is
  // reported off the surface as the thick hits are.
  const THit hit = thin();
  if (hit.Any) {
    TGLVectorf3 n1{};
    firstNormal(*hit.List, hit.List->Triangles[hit.Triangle], n1);
    const TGLVectorf3 at = Add(hit.Point, Mul(n1, r));
    if (!any || Dot(Sub(at, start), d) < Dot(Sub(info.IntersectPoint, start), d))
      fill(*hit.List, hit.Node, at, hit.Normal);
    any = true;
  }
  return any;
}

}  // namespace vesk
