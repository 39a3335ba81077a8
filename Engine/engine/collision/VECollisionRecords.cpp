/*
 * Converts collision queries and hit records between their packed little-endian byte forms and the
 * engine's structs. Vectors are stored as three consecutive floats and flags as single bytes.
 * Object pointers (materials, material lists, level objects, nodes) travel as 32-bit handles: the
 * codec's table turns a handle and kind back into a pointer, and FHandleOf turns a pointer into a
 * handle. Handle 0 always stands for null in both directions.
 */
#include "Engine/engine/collision/VECollisionRecords.h"

#include <bit>
#include <cstring>

#include "Engine/qel/QelScriptHeap.h"

namespace vesk {

namespace {

// memcpy copies values in native byte order, so the packed layout only matches on little-endian
// hosts.
static_assert(std::endian::native == std::endian::little, "the packed records are little-endian");

// Field offsets of the packed forms.
constexpr std::size_t kQStart = 0, kQEnd = 12, kQAbort = 24, kQIgnore = 25, kQDiameter = 29, kQCulling = 33,
                      kQNodes = 34;
// Each vector takes 12 bytes and each handle 4, so the point fills 0..11, the normal 12..23 and
// the three handles follow back to back.
constexpr std::size_t kIPoint = 0, kINormal = 12, kIMat = 24, kIObj = 28, kINode = 32;

// memcpy rather than a pointer cast, because offsets such as 25 and 29 are not aligned for a
// uint32 or float.
template <class T>
T Load(const std::uint8_t* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

template <class T>
void Store(std::uint8_t* at, const T& v) {
  std::memcpy(at, &v, sizeof v);
}

TGLVectorf3 LoadVec(const std::uint8_t* at) { return {Load<float>(at), Load<float>(at + 4), Load<float>(at + 8)}; }

void StoreVec(std::uint8_t* at, const TGLVectorf3& v) {
  Store(at, v.x);
  Store(at + 4, v.y);
  Store(at + 8, v.z);
}

}  // namespace

// Zero short-circuits to null without consulting the table.
void* TVECollisionRecordCodec::Object(std::uint32_t handle, std::uint8_t kind) const {
  return handle == 0 ? nullptr : FTable.Get(handle, kind);
}

// A null object encodes as 0, matching Object, so null survives a round trip.
std::uint32_t TVECollisionRecordCodec::Handle(const void* object, std::uint8_t kind) const {
  return object ? FHandleOf(const_cast<void*>(object), kind) : 0;
}

TVECollisionQuery TVECollisionRecordCodec::DecodeQuery(const std::uint8_t* b) const {
  TVECollisionQuery q;
  q.StartPoint = LoadVec(b + kQStart);
  q.EndPoint = LoadVec(b + kQEnd);
  q.AbortOnFirst = b[kQAbort] != 0;
  q.IgnoreMaterials = static_cast<const TVEList*>(Object(Load<std::uint32_t>(b + kQIgnore), FKinds.MaterialList));
  q.RayDiameter = Load<float>(b + kQDiameter);
  q.UseCulling = b[kQCulling] != 0;
  q.OnlyCheckNodes = b[kQNodes] != 0;
  return q;
}

TVECollisionInfo TVECollisionRecordCodec::DecodeInfo(const std::uint8_t* b) const {
  TVECollisionInfo info;
  info.IntersectPoint = LoadVec(b + kIPoint);
  info.IntersectNormal = LoadVec(b + kINormal);
  info.IntersectMat = static_cast<TVEMaterial*>(Object(Load<std::uint32_t>(b + kIMat), FKinds.Material));
  info.IntersectObj = static_cast<TVELObject*>(Object(Load<std::uint32_t>(b + kIObj), FKinds.LevelObject));
  info.IntersectNode = static_cast<TVECollisionNode*>(Object(Load<std::uint32_t>(b + kINode), FKinds.Node));
  return info;
}

TVECollisionRecordCodec::TQueryBytes TVECollisionRecordCodec::EncodeQuery(const TVECollisionQuery& q) const {
  // Zero-initialized so any bytes not written by a field are zero.
  TQueryBytes b{};
  StoreVec(b.data() + kQStart, q.StartPoint);
  StoreVec(b.data() + kQEnd, q.EndPoint);
  b[kQAbort] = q.AbortOnFirst ? 1 : 0;
  Store(b.data() + kQIgnore, Handle(q.IgnoreMaterials, FKinds.MaterialList));
  Store(b.data() + kQDiameter, q.RayDiameter);
  b[kQCulling] = q.UseCulling ? 1 : 0;
  b[kQNodes] = q.OnlyCheckNodes ? 1 : 0;
  return b;
}

TVECollisionRecordCodec::TInfoBytes TVECollisionRecordCodec::EncodeInfo(const TVECollisionInfo& info) const {
  TInfoBytes b{};
  StoreVec(b.data() + kIPoint, info.IntersectPoint);
  StoreVec(b.data() + kINormal, info.IntersectNormal);
  Store(b.data() + kIMat, Handle(info.IntersectMat, FKinds.Material));
  Store(b.data() + kIObj, Handle(info.IntersectObj, FKinds.LevelObject));
  Store(b.data() + kINode, Handle(info.IntersectNode, FKinds.Node));
  return b;
}

}  // namespace vesk
