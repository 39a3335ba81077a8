/*
 * Rebuilds a collision set so that each opposite pair holds exactly one member, and keeps the
 * other flags as they were.
 */
#include "Engine/renderer/VECollisionInfo.h"

namespace vesk {

TVECollisionTypes NormalizeCollisionTypes(TVECollisionTypes types) {
  static constexpr TVECollisionType kCopied[] = {ctSimple,    ctDetailed,  ctReserved1, ctReserved2,
                                                 ctReserved3, ctReserved4, ctCustom1,   ctCustom2};
  static constexpr TVECollisionType kPairs[][2] = {{ctStatic, ctDynamic},
                                                   {ctPhysics, ctNoPhysics},
                                                   {ctOpaque, ctTransparent},
                                                   {ctLightBlocker, ctLightTransparent},
                                                   {ctIncludeRaycast, ctIgnoreRaycast}};
  TVECollisionTypes result;
  for (auto t : kCopied)
    if (types.Contains(t)) result.Include(t);
  // The first member wins: a set with both ctStatic and ctDynamic gives ctStatic alone, and a set
  // with neither gives ctDynamic.
  for (const auto& pair : kPairs) result.Include(types.Contains(pair[0]) ? pair[0] : pair[1]);
  return result;
}

}  // namespace vesk
