#pragma once
// The hit and query records of collision line queries. Engine code passes
// them as these structs; scripts pass them packed (no padding), with every
// reference a 32-bit handle of the script machine's handle table, since
// script addresses stay 32-bit. One codec converts between the two forms.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TQelHandleTable;
class TVECollisionEntry;
class TVECollisionNode;
class TVELObject;
class TVEList;
class TVEMaterial;

struct TVECollisionInfo {
  TGLVectorf3 IntersectPoint{};
  TGLVectorf3 IntersectNormal{};  // of the hit triangle, length 1
  TVEMaterial* IntersectMat = nullptr;    // borrowed
  TVELObject* IntersectObj = nullptr;     // borrowed
  TVECollisionNode* IntersectNode = nullptr;  // the leaf that held the triangle
};

struct TVECollisionQuery {
  TGLVectorf3 StartPoint{};
  TGLVectorf3 EndPoint{};
  bool AbortOnFirst = false;
  // TVEMaterial pointers; nil or empty ignores no material.
  const TVEList* IgnoreMaterials = nullptr;
  float RayDiameter = 0;
  bool UseCulling = false;
  bool OnlyCheckNodes = false;
};

// Raised by an entry after it moved, with its new position.
using TVEMoveEvent = std::function<void(TVECollisionEntry* sender, float x, float y, float z)>;
using TVECollisionNotifyEvent = std::function<void(TVECollisionEntry* sender)>;

// The handle kinds under which the bindings keep the referenced objects.
struct TVECollisionHandleKinds {
  std::uint8_t Material = 0;
  std::uint8_t LevelObject = 0;
  std::uint8_t Node = 0;
  std::uint8_t MaterialList = 0;
};

class TVECollisionRecordCodec {
 public:
  static constexpr std::size_t kQuerySize = 35;
  static constexpr std::size_t kInfoSize = 36;
  using TQueryBytes = std::array<std::uint8_t, kQuerySize>;
  using TInfoBytes = std::array<std::uint8_t, kInfoSize>;
  // The handle a live object is written as (the bindings' own, one per object).
  using THandleOf = std::function<std::uint32_t(void* object, std::uint8_t kind)>;

  TVECollisionRecordCodec(const TQelHandleTable& table, TVECollisionHandleKinds kinds, THandleOf handleOf)
      : FTable(table), FKinds(kinds), FHandleOf(std::move(handleOf)) {}

  // Handle 0 reads as nil; an unknown, stale or wrongly-kinded handle raises
  // the table's EQelRunTimeError.
  TVECollisionQuery DecodeQuery(const std::uint8_t* bytes) const;
  TVECollisionInfo DecodeInfo(const std::uint8_t* bytes) const;
  TQueryBytes EncodeQuery(const TVECollisionQuery& query) const;
  TInfoBytes EncodeInfo(const TVECollisionInfo& info) const;

 private:
  void* Object(std::uint32_t handle, std::uint8_t kind) const;
  std::uint32_t Handle(const void* object, std::uint8_t kind) const;

  const TQelHandleTable& FTable;
  TVECollisionHandleKinds FKinds;
  THandleOf FHandleOf;
};

}  // namespace vesk
