/*
 * Adds to the visibility set each non-nil listed sector whose box passes the frustum test, without
 * clearing it first; position is unused. A box from (0,0,0) to (4,2,2) is tested as centre (2,1,1)
 * with half extents (2,1,1).
 */
#include "Engine/services/VEMapSector.h"

#include "Engine/renderer/VEFrustum.h"

namespace vesk {

void TVEMapSector::CheckVisibility(const TGLVectorf3& position, const TVEFrustum& frustum,
                                   TVEMapSectorVisibility& visibility, const TVEMapSectorList& sectors) {
  (void)position;
  for (const TVEMapSector* sector : sectors) {
    if (!sector) continue;
    const TGLVectorf3 centre = Vec3Scale(Vec3Add(sector->BoxMin, sector->BoxMax), 0.5);
    const TGLVectorf3 half = Vec3Scale(Vec3Sub(sector->BoxMax, sector->BoxMin), 0.5);
    if (frustum.IsAABBWithin(centre, half)) visibility.Add(sector);
  }
}

}  // namespace vesk
