#pragma once
// Collision flags of level objects and their vertex lists. A complete set
// holds exactly one member of each opposite pair.
#include <cstdint>
#include <initializer_list>

namespace vesk {

enum TVECollisionType : std::uint8_t {
  ctSimple,
  ctDetailed,
  ctStatic,
  ctDynamic,
  ctPhysics,
  ctNoPhysics,
  ctOpaque,
  ctTransparent,
  ctLightBlocker,
  ctLightTransparent,
  ctIncludeRaycast,
  ctIgnoreRaycast,
  ctReserved1,
  ctReserved2,
  ctReserved3,
  ctReserved4,
  ctCustom1,
  ctCustom2,
};

// A set of collision types: bit i for ordinal i.
struct TVECollisionTypes {
  std::uint32_t Bits = 0;

  TVECollisionTypes() = default;
  TVECollisionTypes(std::initializer_list<TVECollisionType> types) {
    for (auto t : types) Include(t);
  }
  bool Contains(TVECollisionType t) const { return (Bits >> t) & 1u; }
  void Include(TVECollisionType t) { Bits |= 1u << t; }
  void Exclude(TVECollisionType t) { Bits &= ~(1u << t); }
  friend bool operator==(TVECollisionTypes a, TVECollisionTypes b) { return a.Bits == b.Bits; }
};

// The pairs (static/dynamic, physics/no physics, opaque/transparent, light
// blocker/light transparent, include/ignore raycast) keep their first member
// when present, else get their second; every other flag is copied.
TVECollisionTypes NormalizeCollisionTypes(TVECollisionTypes types);

}  // namespace vesk
